// The pane window: its class and styles, its life, repaint batching and mouse input.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "classlib/Component.h"
#include "classlib/Exceptions.h"
#include "engine/vlmEngine.h"
#include "engine/base/vlmErrors.h"
#include "engine/base/vlmGlobals.h"
#include "engine/base/vlmLog.h"
#include "engine/forms/vlmForm.h"
#include "engine/forms/vlmFormRegion.h"
#include "engine/host/vlmAppWindow.h"
#include "engine/pane/vlmContainerPane.h"
#include "tests/engine/engine_environment.h"
#include "tests/engine/engine_test_support.h"
#include "tests/engine/pane/pane_test_support.h"

using namespace vlm;

namespace {

// Takes the place of the engine's error handler, so a case can check which error was reported and
// from where. The two lists grow together: messages[i] and locations[i] belong to the same report,
// and a case that clears one should clear the other.
class RecordingManager : public TvlmExceptionManager {
 public:
  void ProcessError(const std::exception& error, const std::wstring& location) override {
    messages.push_back(vcl::ExceptionMessage(error));
    locations.push_back(location);
  }
  std::vector<std::wstring> messages;
  std::vector<std::wstring> locations;
};

// Errors are recorded instead of shown in a box; region states stored by earlier forms
// are forgotten.
class PaneTest : public ::testing::Test {
 protected:
  void SetUp() override { ExceptionManagerInstance = &manager; }
  // Runs while manager is still alive. The fixture's members are destroyed after TearDown, so
  // leaving the global pointer set would let it outlive the object it points to.
  void TearDown() override { ClearExceptionManagerInstance(); }
  vlmtest::StoredRegionsForgotten forgotten;
  RecordingManager manager;
};

using vlmtest::Placement;
using vlmtest::WindowClass;
using vlmtest::WindowText;

// A frame with one child that the forms dock beside.
class HostTree : public vlmtest::HostTree {
 public:
  HostTree() : vlmtest::HostTree(L"VlmPaneTestWindow") {}
};

// Windows this thread owns at the top level, which is where a pane lives until shown.
BOOL CALLBACK CollectWindow(HWND window, LPARAM list) {
  // The callback gets the caller's vector through the LPARAM. This is sound because
  // EnumThreadWindows calls back before it returns, while the vector is still in scope. Returning
  // TRUE keeps the enumeration going.
  reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
  return TRUE;
}

std::vector<HWND> ThreadWindows() {
  std::vector<HWND> windows;
  EnumThreadWindows(GetCurrentThreadId(), CollectWindow, reinterpret_cast<LPARAM>(&windows));
  return windows;
}

// Recognises panes by their window text, which stays "VlmTaskPane" whatever caption is set. A pane
// that has been shown sits under its host's parent and is not counted here.
int CountPaneWindows() {
  int count = 0;
  for (HWND window : ThreadWindows())
    if (WindowText(window) == L"VlmTaskPane") ++count;
  return count;
}

// ---- class, styles and host versions ----

TEST_F(PaneTest, WindowIsAHiddenChildOfTheDesktopWithExactlyItsStyles) {
  struct Row {
    bool excel;
    const wchar_t* className;
  } rows[] = {{false, L"TvlmContainerPane"}, {true, L"TvlmXLContainerPane"}};
  for (const Row& row : rows) {
    TvlmForm* form = row.excel ? vcl::Create<TvlmXLCustomForm>(nullptr) : vcl::Create<TvlmForm>(nullptr);
    TvlmContainerPane* pane = form->FContainerPane;
    const HWND window = pane->Handle();
    ASSERT_TRUE(IsWindow(window));
    EXPECT_EQ(WindowClass(window), row.className);
    EXPECT_EQ(WindowText(window), L"VlmTaskPane");
    // Compares the whole style word, not single bits, so an extra WS_VISIBLE or WS_BORDER fails
    // the case too. This equality is also what proves that the pane starts hidden.
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)), static_cast<DWORD>(WS_CHILD | WS_CLIPSIBLINGS));
    EXPECT_EQ(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_CONTROLPARENT, 0);
    // GA_PARENT gives the real parent and never an owner, which GetParent may return instead.
    EXPECT_EQ(GetAncestor(window, GA_PARENT), GetDesktopWindow());
    EXPECT_FALSE(pane->PaneShown());
    EXPECT_EQ(pane->Caption(), L"");
    EXPECT_EQ(pane->CaptionHeight(), 19);
    EXPECT_EQ(pane->GetHeaderStyle(), 0);
    // A new pane counts as changed from the start, so its first BeginUpdate and EndUpdate pair
    // repaints without a MarkChanged call. The batching fixture has to use up that repaint before
    // it counts.
    EXPECT_TRUE(pane->Changed());
    EXPECT_TRUE(manager.locations.empty()) << "the form's link exists before its pane";
    vcl::Free(form);
    EXPECT_FALSE(IsWindow(window));
  }
}

// The header style and caption height move together: header 0 goes with 19 pixels and header 1
// with 26. The frame style depends on the form as well: from hvVersion12 on, the plain form
// expects 3 and the Excel form 2. The last row uses 7, which matches none of the named versions in
// the table, and expects frame 0 and header 0.
TEST_F(PaneTest, HostVersionSetsFrameAndHeader) {
  struct Row {
    int32_t version;
    uint8_t frame, header, xlFrame;
    int32_t caption;
  } rows[] = {
      {hvVersion9, 1, 0, 1, 19},  {hvVersion10, 1, 0, 1, 19}, {hvVersion11, 1, 1, 1, 26},
      {hvVersion12, 3, 1, 2, 26}, {hvVersion14, 3, 1, 2, 26}, {7, 0, 0, 0, 19},
  };
  for (const Row& row : rows) {
    for (bool excel : {false, true}) {
      // A new form for each combination keeps values set by an earlier Initialize from leaking
      // into the next row.
      TvlmForm* form = excel ? vcl::Create<TvlmXLCustomForm>(nullptr) : vcl::Create<TvlmForm>(nullptr);
      TvlmContainerPane* pane = form->FContainerPane;
      pane->Initialize(row.version, itExcelWorkbookArea, nullptr);
      EXPECT_EQ(pane->FHostVersion, row.version);
      EXPECT_EQ(pane->FrameStyle(), excel ? row.xlFrame : row.frame) << row.version << excel;
      EXPECT_EQ(pane->GetHeaderStyle(), row.header) << row.version << excel;
      EXPECT_EQ(pane->CaptionHeight(), row.caption) << row.version << excel;
      vcl::Free(form);
    }
  }
}

TEST_F(PaneTest, CaptionHeightNeverBelow15) {
  TvlmForm* form = vcl::Create<TvlmForm>(nullptr);
  TvlmContainerPane* pane = form->FContainerPane;
  // A height under the minimum is raised rather than refused: 10 becomes 15, while 30 is kept as
  // given.
  pane->SetCaptionHeight(10);
  EXPECT_EQ(pane->CaptionHeight(), 15);
  pane->SetCaptionHeight(30);
  EXPECT_EQ(pane->CaptionHeight(), 30);
  vcl::Free(form);
}

// ---- life cycle ----

TEST_F(PaneTest, WithoutALinkItIsReportedAndStillBuilt) {
  HostTree tree;
  // Created directly, without a form to supply the link to the host. The pane reports this once
  // through the exception manager and carries on, so Create returns a usable object instead of
  // throwing.
  auto* pane = vcl::Create<TvlmContainerPane>(nullptr);
  ASSERT_EQ(manager.messages.size(), 1u);
  EXPECT_EQ(manager.messages[0], L"AppWindow is nil");
  EXPECT_EQ(manager.locations[0], L"TvlmContainerPane.CreateEx");
  ASSERT_TRUE(IsWindow(pane->Handle()));
  // Everything that needs the link does nothing.
  pane->ShowPane();
  EXPECT_FALSE(pane->PaneShown());
  EXPECT_FALSE(IsWindowVisible(pane->Handle()));
  EXPECT_EQ(GetAncestor(pane->Handle(), GA_PARENT), GetDesktopWindow());
  pane->RecalcScreenPosition();
  pane->RefreshHost();
  // Without a link the queries fall back to fixed answers: an empty rectangle, the left layout, no
  // header and no splitter.
  const RECT none = pane->QueryHostPosition();
  EXPECT_TRUE(IsRectEmpty(&none));
  EXPECT_EQ(pane->GetLayout(), wlLeft);
  EXPECT_FALSE(pane->IsHeaderVisible());
  EXPECT_TRUE(pane->HasNoSplitter());
  const HWND window = pane->Handle();
  vcl::Free(pane);
  EXPECT_FALSE(IsWindow(window));
}

// A pane whose construction fails after its window exists.
class FailingPane : public TvlmContainerPane {
 public:
  using TvlmContainerPane::TvlmContainerPane;
  std::wstring ClassName() const override { return L"TFailingPane"; }

 protected:
  // Reached while vcl::Create is still building the pane. The exception has to leave Create, and
  // the window made before it has to be destroyed on the way out, since the caller never receives
  // a pointer to free.
  void CreateMainPart() override { throw vcl::Exception(L"no parts"); }
};

TEST_F(PaneTest, FailedConstructionLeavesNoWindowBehind) {
  // Both counts are compared with their values from before the attempt, because the test thread
  // may own other windows. The count by title covers the pane itself; the total also catches
  // helper windows with another title.
  const size_t before = ThreadWindows().size();
  const int panes = CountPaneWindows();
  EXPECT_THROW(vcl::Create<FailingPane>(nullptr), vcl::Exception);
  EXPECT_EQ(CountPaneWindows(), panes);
  EXPECT_EQ(ThreadWindows().size(), before) << "nor the theme's notification window";
}

TEST_F(PaneTest, ShowParentsToTheHostsParentAndHideUnparents) {
  HostTree tree;
  TvlmForm* form = vcl::Create<TvlmForm>(nullptr);
  TvlmContainerPane* pane = form->FContainerPane;
  const AppWindowProperty prop = Placement(tree, wlLeft);
  // The placement comes before the show, because it tells the pane which host window it belongs
  // to.
  form->ApplyAppWindowProperty(&prop);
  form->ShowInternal();
  EXPECT_TRUE(pane->PaneShown());
  EXPECT_EQ(GetParent(pane->Handle()), tree.frame()) << "a sibling of the host window";
  EXPECT_TRUE(IsWindowVisible(pane->Handle()));
  EXPECT_EQ(GetParent(form->Handle()), pane->Handle());
  // Hiding does not destroy the pane window. It moves back under the desktop and can be found
  // there by its old handle.
  form->Hide();
  EXPECT_FALSE(pane->PaneShown());
  EXPECT_FALSE(IsWindowVisible(pane->Handle()));
  EXPECT_EQ(GetAncestor(pane->Handle(), GA_PARENT), GetDesktopWindow());
  vcl::Free(form);
}

// ---- queries of the parts ----

// A form placed but not shown, in the given region state.
TvlmForm* PlacedForm(const AppWindowProperty& prop, int32_t state) {
  // The caller owns the returned form and must release it with vcl::Free. The tables below pass
  // state 1 for a normal region and 3 for a minimized one.
  TvlmForm* form = vcl::Create<TvlmForm>(nullptr);
  form->ApplyAppWindowProperty(&prop);
  form->GetFormRegion()->SetState(state);
  return form;
}

// The orientation is 0 only for a minimized pane on the left or right; a minimized pane at the top
// keeps 1, as do the normal ones. Client and dock-left layouts cannot be toggled. With a single
// form there is nothing to navigate to, and entry 0 is null.
TEST_F(PaneTest, QueriesFollowLayoutAndRegionState) {
  struct Row {
    int32_t layout;
    bool minimized;
    int32_t orientation;
    bool header;   // shown with one form only when minimized
    bool toggles;  // normal and minimized can be swapped
  } rows[] = {
      {wlLeft, false, 1, false, true},      {wlLeft, true, 0, true, true},     {wlRight, true, 0, true, true},
      {wlTop, true, 1, true, true},         {wlBottom, false, 1, false, true}, {wlClient, false, 1, false, false},
      {wlDockLeft, false, 1, false, false},
  };
  for (const Row& row : rows) {
    HostTree tree;
    TvlmForm* form = PlacedForm(Placement(tree, row.layout), row.minimized ? 3 : 1);
    TvlmContainerPane* pane = form->FContainerPane;
    EXPECT_EQ(pane->GetLayout(), row.layout);
    EXPECT_EQ(pane->IsMinimized(), row.minimized) << row.layout;
    EXPECT_EQ(pane->GetPartsOrientation(), row.orientation) << row.layout << row.minimized;
    EXPECT_EQ(pane->IsHeaderVisible(), row.header) << row.layout << row.minimized;
    EXPECT_EQ(pane->CanToggleMinimized(), row.toggles) << row.layout << row.minimized;
    EXPECT_FALSE(pane->HasSeveralForms());
    EXPECT_FALSE(pane->CanNavigate(true));
    EXPECT_EQ(pane->GetFormEntry(0), nullptr);
    vcl::Free(form);
  }
}

TEST_F(PaneTest, SplitterCursorOnlyWithASplitterAndNotMinimized) {
  HostTree tree;
  struct Row {
    bool splitter;
    bool minimized;
    TvlmCursor expected;
  } rows[] = {{true, false, crHSplit}, {false, false, crDefault}, {true, true, crDefault}};
  for (const Row& row : rows) {
    AppWindowProperty prop = Placement(tree, wlLeft);
    prop.Splitter = row.splitter ? 1 : 0;
    TvlmForm* form = PlacedForm(prop, row.minimized ? 3 : 1);
    TvlmContainerPane* pane = form->FContainerPane;
    // The same cursor is stored in each row, so the differing results come from the query:
    // crHSplit is returned only with a splitter and a region that is not minimized, and otherwise
    // crDefault.
    pane->SetSplitterCursor(crHSplit);
    EXPECT_EQ(pane->GetPaneCursor(), row.expected) << row.splitter << row.minimized;
    vcl::Free(form);
  }
}

// ---- the drop target ----

// A form whose pane cannot register its drop target, as without OLE on the thread.
class RefusedDropPane : public TvlmContainerPane {
 public:
  using TvlmContainerPane::TvlmContainerPane;

 protected:
  // Stands in for the real registration call and fails with a fixed code, so the case does not
  // depend on whether OLE is running on the thread.
  HRESULT RegisterDropTargetWindow() override { return E_OUTOFMEMORY; }
};

class RefusedDropForm : public TvlmForm {
 public:
  using TvlmForm::TvlmForm;

 protected:
  // Replaces the pane the form would normally build, so the refusal happens inside the form's
  // ordinary construction.
  TvlmContainerPane* CreatePane() override { return vcl::Create<RefusedDropPane>(FContainer); }
};

TEST_F(PaneTest, FailingDropRegistrationIsLoggedAndThePaneWorksWithoutIt) {
  HostTree tree;
  // Emptied first so that the text searched below comes from this form's construction. The
  // expected 0x8007000E is E_OUTOFMEMORY, the code returned by the override.
  Log()->Clear();
  TvlmForm* form = vcl::Create<RefusedDropForm>(nullptr);
  TvlmContainerPane* pane = form->FContainerPane;
  EXPECT_FALSE(pane->DropTargetRegistered());
  EXPECT_NE(Log()->GetText().find(L"TvlmContainerPane.CreateEx: RegisterDragDrop failed (0x8007000E)"),
            std::wstring::npos);
  // A refused registration goes to the log alone; the exception manager hears nothing, so no error
  // box would appear.
  EXPECT_TRUE(manager.locations.empty());
  const AppWindowProperty prop = Placement(tree, wlLeft);
  form->ApplyAppWindowProperty(&prop);
  form->ShowInternal();
  EXPECT_TRUE(IsWindowVisible(pane->Handle()));
  RECT host{};
  GetWindowRect(tree.host(), &host);
  EXPECT_GT(host.left, 0) << "the pane still takes its strip";
  // Cleared again so that what follows covers the destruction only. A pane that never registered
  // must not try to revoke.
  Log()->Clear();
  const HWND window = pane->Handle();
  vcl::Free(form);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(Log()->GetText().find(L"RevokeDragDrop"), std::wstring::npos) << "nothing to revoke";
}

TEST_F(PaneTest, WithOleTheDropTargetIsRegisteredAndRevoked) {
  StartupPaneEngine();
  TvlmForm* form = vcl::Create<TvlmForm>(nullptr);
  TvlmContainerPane* pane = form->FContainerPane;
  const HWND window = pane->Handle();
  EXPECT_TRUE(pane->DropTargetRegistered());
  // Asks the system itself rather than trusting the pane's own flag: a second registration for the
  // same window is refused only if the first one really took place.
  EXPECT_EQ(RegisterDragDrop(window, pane), DRAGDROP_E_ALREADYREGISTERED);
  vcl::Free(form);
  EXPECT_FALSE(IsWindow(window));
  ShutdownPaneEngine();
}

// ---- repaint batching ----

// A pane that counts the repaints it receives.
class CountingPane : public TvlmContainerPane {
 public:
  using TvlmContainerPane::TvlmContainerPane;
  std::wstring ClassName() const override { return L"TCountingPane"; }
  int paints = 0;

 protected:
  // Counts first and then lets the base class paint, so the pane behaves as it would without the
  // counter.
  void Paint() override {
    ++paints;
    TvlmContainerPane::Paint();
  }
};

// Measures how many repaints an action causes. SetUp brings the pane to an unchanged state with an
// empty queue; otherwise the repaint due to a new pane would be added to the first measurement.
class BatchingTest : public PaneTest {
 protected:
  void SetUp() override {
    PaneTest::SetUp();
    // Built without a form, so the missing link is recorded in manager. The batching cases do not
    // look at those lists.
    pane = vcl::Create<CountingPane>(nullptr);
    // The pane starts out changed: let the first repaint happen.
    pane->BeginUpdate();
    pane->EndUpdate();
    vlmtest::PumpPaneMessages();
    pane->paints = 0;
  }
  void TearDown() override {
    // The pane goes before the base TearDown, so an error raised during its destruction still
    // reaches the recording manager.
    vcl::Free(pane);
    PaneTest::TearDown();
  }
  // Returns the number of paints caused by the action. The messages are pumped only after the
  // action has finished, so repaints requested within it can merge into one.
  int PaintsAfter(const std::function<void()>& action) {
    pane->paints = 0;
    action();
    vlmtest::PumpPaneMessages();
    return pane->paints;
  }
  CountingPane* pane = nullptr;
};

TEST_F(BatchingTest, OneRepaintPerOutermostEndUpdate) {
  EXPECT_EQ(PaintsAfter([&] {
              pane->BeginUpdate();
              pane->BeginUpdate();
              pane->MarkChanged();
              pane->EndUpdate();
              pane->MarkChanged();
              // The inner EndUpdate has lowered the count from 2 to 1, so nothing is repainted
              // yet. Both changes, one made at each depth, are served by the single repaint of the
              // outer EndUpdate.
              EXPECT_EQ(pane->UpdateCount(), 1);
              pane->EndUpdate();
            }),
            1);
  EXPECT_FALSE(pane->Changed());
  EXPECT_EQ(PaintsAfter([&] {
              pane->BeginUpdate();
              pane->EndUpdate();
            }),
            0)
      << "nothing changed";
  // Brackets that follow each other before the repaint is served share it.
  EXPECT_EQ(PaintsAfter([&] {
              for (int i = 0; i < 5; ++i) {
                pane->BeginUpdate();
                pane->MarkChanged();
                pane->EndUpdate();
              }
            }),
            1);
}

// The counter must not drop below zero. If the two extra EndUpdate calls left it at -2, the next
// BeginUpdate would give -1 instead of 1, and later brackets would repaint at the wrong moment.
TEST_F(BatchingTest, UnbalancedEndUpdateResetsTheCounterAndStillRepaints) {
  EXPECT_EQ(PaintsAfter([&] {
              pane->MarkChanged();
              pane->EndUpdate();
              pane->EndUpdate();
            }),
            1);
  EXPECT_EQ(pane->UpdateCount(), 0);
  pane->BeginUpdate();
  EXPECT_EQ(pane->UpdateCount(), 1);
  pane->EndUpdate();
}

TEST_F(BatchingTest, CaptionRepaintsOnlyWhenItChanges) {
  EXPECT_EQ(PaintsAfter([&] { pane->SetCaption(L" Book"); }), 1);
  // Setting an equal caption is no change, so callers may repeat the call without causing a
  // repaint.
  EXPECT_EQ(PaintsAfter([&] { pane->SetCaption(L" Book"); }), 0);
  EXPECT_EQ(pane->Caption(), L" Book");
  EXPECT_EQ(WindowText(pane->Handle()), L"VlmTaskPane") << "the caption is drawn, not the window text";
}

TEST_F(BatchingTest, EraseBackgroundIsAnsweredWithoutErasing) {
  HDC dc = GetDC(pane->Handle());
  // A nonzero answer to WM_ERASEBKGND tells Windows that the background has been dealt with, so
  // the default fill before painting is skipped.
  EXPECT_EQ(SendMessageW(pane->Handle(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0), 1);
  ReleaseDC(pane->Handle(), dc);
}

// ---- mouse input ----

// Three parts side by side, 100 pixels each, in a pane of 300 x 40; the pane records
// what its parts are told.
class PartsPane : public TvlmContainerPane {
 public:
  using TvlmContainerPane::TvlmContainerPane;
  std::wstring ClassName() const override { return L"TPartsPane"; }

  // The parts are made-up pointers that serve only as identities and must never be dereferenced.
  // The index is shifted by one because part 0 would otherwise be null, which means "no part" in
  // HitTestParts.
  static TvlmPanePart* Part(int index) { return reinterpret_cast<TvlmPanePart*>(static_cast<intptr_t>(index + 1)); }
  static int Index(TvlmPanePart* part) { return static_cast<int>(reinterpret_cast<intptr_t>(part)) - 1; }

  std::vector<std::string> events;
  // Holds the latest state of each part, keyed by index; earlier states are overwritten.
  std::map<int, PanePartState> states;
  int drags = 0;
  int layouts = 0;
  SIZE laidOut{};
  bool throwOnClick = false;

 protected:
  TvlmPanePart* HitTestParts(POINT point) override {
    // The right and bottom edges are exclusive. Inside, integer division picks the part: x 50
    // gives 0, 150 gives 1 and 250 gives 2, while 350 lies outside and gives null.
    if (point.y < 0 || point.y >= 40 || point.x < 0 || point.x >= 300) return nullptr;
    return Part(point.x / 100);
  }
  void PartSetState(TvlmPanePart* part, PanePartState state) override {
    states[Index(part)] = state;
    MarkChanged();
  }
  void PartMouseMove(TvlmPanePart* part, UINT, POINT) override { PartSetState(part, psHot); }
  void PartMouseDown(TvlmPanePart* part, WPARAM, POINT) override {
    PartSetState(part, psPressed);
    events.push_back("down " + std::to_string(Index(part)));
  }
  void PartClick(TvlmPanePart* part, POINT) override {
    // Throws before recording, so a failed click leaves no "click" event.
    if (throwOnClick) throw vcl::Exception(L"click failed");
    events.push_back("click " + std::to_string(Index(part)));
  }
  void PartDblClick(TvlmPanePart* part, POINT) override { events.push_back("dblclick " + std::to_string(Index(part))); }
  void DoActionDraggingForm(POINT) override { ++drags; }
  void LayoutParts(int32_t width, int32_t height) override {
    ++layouts;
    laidOut = {width, height};
  }
};

// Puts the pane into a real visible frame, so that client points can be turned into screen points
// and the cursor can be placed over a part.
class InputTest : public PaneTest {
 protected:
  void SetUp() override {
    PaneTest::SetUp();
    frame = vlmtest::CreateTestWindow(L"VlmPaneInputFrame", DefWindowProcW, WS_POPUP | WS_VISIBLE, 100, 100, 400, 200);
    pane = vcl::Create<PartsPane>(nullptr);
    // A new pane lies under the desktop, and without a link it cannot be shown through the engine,
    // so the fixture moves it into the frame by hand. The size of 300 by 40 has to match the
    // bounds in HitTestParts.
    SetParent(pane->Handle(), frame);
    SetWindowPos(pane->Handle(), nullptr, 10, 10, 300, 40, SWP_NOZORDER | SWP_SHOWWINDOW | SWP_NOACTIVATE);
    // Messages caused by showing the pane are handled before the records are cleared, so each case
    // starts with empty lists.
    vlmtest::PumpPaneMessages();
    pane->events.clear();
    manager.locations.clear();  // the pane has no link
    manager.messages.clear();
  }
  void TearDown() override {
    // The pane is freed before its frame, because DestroyWindow on the frame would also destroy
    // the child window while the pane object still uses it.
    vcl::Free(pane);
    DestroyWindow(frame);
    PaneTest::TearDown();
  }
  // Puts the cursor over the pane's point and sends the message with that point.
  LRESULT Mouse(UINT msg, int x, int y, WPARAM keys = 0) {
    // Moves the real cursor as well as passing the point, so a handler that asks for the cursor
    // position gets the same place as one that reads lParam. SendMessageW returns after the
    // handler has run, so results can be checked at once.
    POINT screen{x, y};
    ClientToScreen(pane->Handle(), &screen);
    SetCursorPos(screen.x, screen.y);
    return SendMessageW(pane->Handle(), msg, keys, MAKELPARAM(x, y));
  }
  void Press(int x) { Mouse(WM_LBUTTONDOWN, x, 20, MK_LBUTTON); }
  void Drag(int x, int moves) {
    for (int i = 0; i < moves; ++i) Mouse(WM_MOUSEMOVE, x, 20, MK_LBUTTON);
  }
  void Release(int x) { Mouse(WM_LBUTTONUP, x, 20); }

  HWND frame = nullptr;
  PartsPane* pane = nullptr;
};

// A click needs press and release on the same part with no drag between them. The first six moves
// are only counted and the drag begins with the seventh, so ten moves give 10 - 6 = 4 drag calls.
// After a drag, releasing over the pressed part fires no click.
TEST_F(InputTest, ClickFiresOnlyOnThePressedPartWithoutADrag) {
  struct Row {
    const char* name;
    int pressX;
    int moves;
    int releaseX;
    std::vector<std::string> events;
    int drags;
  } rows[] = {
      {"same part", 50, 0, 60, {"down 0", "click 0"}, 0},
      {"six moves only count", 50, 6, 60, {"down 0", "click 0"}, 0},
      {"released over another part", 50, 0, 150, {"down 0"}, 0},
      {"pressed elsewhere, released over the close button", 150, 3, 250, {"down 1"}, 0},
      {"the seventh move drags", 250, 7, 250, {"down 2"}, 1},
      {"every later move is passed to the drag", 250, 10, 250, {"down 2"}, 4},
      {"pressed outside any part", 350, 0, 50, {}, 0},
  };
  for (const Row& row : rows) {
    pane->events.clear();
    pane->drags = 0;
    Press(row.pressX);
    Drag(row.pressX, row.moves);
    Release(row.releaseX);
    EXPECT_EQ(pane->events, row.events) << row.name;
    EXPECT_EQ(pane->drags, row.drags) << row.name;
    // The pane must have given up the mouse after the release, whichever way the press ended;
    // otherwise later input would keep going to it.
    EXPECT_NE(GetCapture(), pane->Handle()) << row.name;
  }
}

TEST_F(InputTest, ReleaseResetsTheDragCount) {
  Press(50);
  Drag(50, 6);
  Release(50);
  pane->events.clear();
  Press(50);
  // If the first six moves were still counted, these would be moves 7 to 12 and give six drag
  // calls and no click.
  Drag(50, 6);
  EXPECT_EQ(pane->drags, 0);
  Release(50);
  EXPECT_EQ(pane->events, (std::vector<std::string>{"down 0", "click 0"}));
}

TEST_F(InputTest, HotPartFollowsTheCursorAndLeavesWithIt) {
  Mouse(WM_SETCURSOR, 50, 20);
  EXPECT_EQ(pane->GetHotPart(), PartsPane::Part(0));
  EXPECT_EQ(pane->states[0], psHot);
  // Moving from part 0 to part 1 takes two state changes: the old part returns to normal and the
  // new one becomes hot. Without the first, two parts would look hot at once.
  Mouse(WM_SETCURSOR, 150, 20);
  EXPECT_EQ(pane->GetHotPart(), PartsPane::Part(1));
  EXPECT_EQ(pane->states[0], psNormal);
  EXPECT_EQ(pane->states[1], psHot);
  SendMessageW(pane->Handle(), WM_MOUSELEAVE, 0, 0);
  EXPECT_EQ(pane->GetHotPart(), nullptr);
  EXPECT_EQ(pane->states[1], psNormal);
}

// The pressed state is set without PartMouseDown being called, as the event list holds the double
// click and no "down 1".
TEST_F(InputTest, DoubleClickPressesThePartAndPassesTheClick) {
  Mouse(WM_LBUTTONDBLCLK, 150, 20, MK_LBUTTON);
  EXPECT_EQ(pane->states[1], psPressed);
  EXPECT_EQ(pane->events, (std::vector<std::string>{"dblclick 1"}));
}

TEST_F(InputTest, PartsAreLaidOutOnlyForARealSize) {
  pane->layouts = 0;
  // The height is still 40 here; a width of zero alone is enough to skip the layout. SetWindowPos
  // delivers the size change before it returns, so no pumping is needed.
  SetWindowPos(pane->Handle(), nullptr, 0, 0, 0, 40, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
  EXPECT_EQ(pane->layouts, 0);
  SetWindowPos(pane->Handle(), nullptr, 0, 0, 120, 30, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
  EXPECT_EQ(pane->layouts, 1);
  EXPECT_EQ(pane->laidOut.cx, 120);
  EXPECT_EQ(pane->laidOut.cy, 30);
  EXPECT_EQ(pane->GetHotPart(), nullptr);
}

TEST_F(InputTest, ErrorInAHandlerIsReportedAndStaysInside) {
  pane->throwOnClick = true;
  Press(50);
  EXPECT_EQ(Mouse(WM_LBUTTONUP, 50, 20), 0);
  ASSERT_EQ(manager.locations.size(), 1u) << testing::PrintToString(manager.locations);
  // The numbers are hexadecimal: 202 is WM_LBUTTONUP, 0 the key state, and 140032 the packed
  // point, with y 20 as 14 in the high word and x 50 as 0032 in the low word. The class part comes
  // from the ClassName override.
  EXPECT_EQ(manager.locations[0], L"TPartsPane.WndProc(202, 0, 140032).");
  EXPECT_EQ(manager.messages[0], L"click failed");
}

// ---- the engine's messages ----

TEST_F(PaneTest, FloatingAndRedesignMessages) {
  HostTree tree;
  TvlmForm* form = vcl::Create<TvlmForm>(nullptr);
  const AppWindowProperty prop = Placement(tree, wlLeft);
  form->ApplyAppWindowProperty(&prop);
  TvlmContainerPane* pane = form->FContainerPane;
  const HWND window = pane->Handle();
  const HWND floating = form->Handle();
  // wParam selects the request: 2 is acknowledged, while 1 gets 0.
  EXPECT_EQ(SendMessageW(window, WM_VLMREDESIGNSUPPORT, 2, 0), VlmMessageAck);
  EXPECT_EQ(SendMessageW(window, WM_VLMREDESIGNSUPPORT, 1, 0), 0);

  EXPECT_EQ(SendMessageW(window, WM_VLMCONTAINERSHOWFLOATING, reinterpret_cast<WPARAM>(floating), 0), VlmMessageAck);
  EXPECT_EQ(pane->GetFloatingForm(), floating);
  // A hide request counts only if it names the window that is floating now, so a request for
  // another window changes nothing.
  SendMessageW(window, WM_VLMCONTAINERHIDEFLOATING, reinterpret_cast<WPARAM>(tree.host()), 0);
  EXPECT_EQ(pane->GetFloatingForm(), floating) << "another window";
  // A disabled frame, as while a modal dialog is open, keeps the floating form in place. The same
  // request succeeds once the frame is enabled again.
  EnableWindow(tree.frame(), FALSE);
  SendMessageW(window, WM_VLMCONTAINERHIDEFLOATING, reinterpret_cast<WPARAM>(floating), 0);
  EXPECT_EQ(pane->GetFloatingForm(), floating) << "the host's frame is disabled";
  EnableWindow(tree.frame(), TRUE);
  SendMessageW(window, WM_VLMCONTAINERHIDEFLOATING, reinterpret_cast<WPARAM>(floating), 0);
  EXPECT_EQ(pane->GetFloatingForm(), nullptr);

  // Only a window of this process floats; anything else is refused with a warning.
  SendMessageW(window, WM_VLMCONTAINERSHOWFLOATING, reinterpret_cast<WPARAM>(floating), 0);
  // The form was set floating again just above, so a wrongly accepted value would replace a known
  // handle. Clearing the log ties the warning found below to the bad values.
  Log()->Clear();
  for (const LONG_PTR garbage : {LONG_PTR{1}, LONG_PTR{0x1234}}) {
    EXPECT_EQ(SendMessageW(window, WM_VLMCONTAINERSHOWFLOATING, static_cast<WPARAM>(garbage), 0), 0);
    // Each bad value is sent and also posted, so both ways of delivery are covered; the loop below
    // hands out the posted ones.
    PostMessageW(window, WM_VLMCONTAINERSHOWFLOATING, static_cast<WPARAM>(garbage), 0);
  }
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  EXPECT_EQ(pane->GetFloatingForm(), floating);
  EXPECT_NE(Log()->GetText().find(L"*!* WM_VLMCONTAINERSHOWFLOATING"), std::wstring::npos);
  vcl::Free(form);
}

TEST_F(PaneTest, ThemeChangeMarksTheShownPaneChanged) {
  HostTree tree;
  TvlmForm* form = vcl::Create<TvlmForm>(nullptr);
  const AppWindowProperty prop = Placement(tree, wlLeft);
  form->ApplyAppWindowProperty(&prop);
  form->ShowInternal();
  TvlmContainerPane* pane = form->FContainerPane;
  vlmtest::PumpPaneMessages();
  // Uses up any change left over from showing the form. Changed() is then false, so its later
  // value can come only from the theme message.
  pane->BeginUpdate();
  pane->EndUpdate();
  vlmtest::PumpPaneMessages();
  ASSERT_FALSE(pane->Changed());
  SendMessageW(pane->Handle(), WM_THEMECHANGED, 0, 0);
  EXPECT_TRUE(pane->Changed());
  // Checked before any pumping, since a served WM_PAINT would empty the update region. Passing
  // FALSE asks for the region without erasing the background.
  RECT update{};
  EXPECT_TRUE(GetUpdateRect(pane->Handle(), &update, FALSE)) << "the shown pane is invalidated";
  vcl::Free(form);
}

}  // namespace
