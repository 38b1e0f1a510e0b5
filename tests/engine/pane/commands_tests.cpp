// The pane's commands: the header buttons clicked with the real mouse (close, minimize
// and restore, back and next between two libraries' forms, the splitter grip), the
// refresh that reaches the pane of a place through the host window, and the OLE drag
// over a minimized pane's gallery.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "classlib/Component.h"
#include "engine/base/vlmGlobals.h"
#include "engine/base/vlmLog.h"
#include "engine/forms/vlmContainer.h"
#include "engine/forms/vlmForm.h"
#include "engine/forms/vlmFormRegion.h"
#include "engine/host/vlmAppWindow.h"
#include "engine/pane/vlmContainerPane.h"
#include "engine/pane/vlmPaneHeaderParts.h"
#include "engine/pane/vlmPaneParts.h"
#include "tests/engine/engine_environment.h"
#include "tests/engine/engine_test_support.h"
#include "tests/engine/pane/pane_test_support.h"
#include "tests/engine/peer/peer_library.h"

using namespace vlm;

namespace {

using CommandsTest = vlmtest::ErrorFreePaneTest;

class Frame : public vlmtest::HostTree {
 public:
  Frame() : vlmtest::HostTree(L"VlmCommandsTestWindow") {}
};

// A pane that records the gallery clicks an OLE drag asks for.
class RecordingPane : public TvlmContainerPane {
 public:
  using TvlmContainerPane::TvlmContainerPane;
  // Records the click and does not pass it to the base pane, so a drag that asks to expand leaves
  // the form where it is. The hot part is read during the call because the test wants its value at
  // the moment of the click, not after it.
  void GalleryItemClick(TvlmPanePart* sender) override {
    galleryClicks.push_back(sender);
    hotAtClick = GetHotPart();
  }
  std::vector<TvlmPanePart*> galleryClicks;
  TvlmPanePart* hotAtClick = nullptr;
};

class RecordingForm : public TvlmForm {
 public:
  using TvlmForm::TvlmForm;
  int32_t GetDefaultRegionState() override { return startState; }
  int32_t startState = 1;
  bool failHiding = false;  // hiding the window raises, as a handler of it might
  void DoSetVisible(bool value) override {
    if (!value && failHiding) throw std::runtime_error("hiding broke");
    TvlmForm::DoSetVisible(value);
  }

 protected:
  // Place casts FContainerPane to RecordingPane without a check. That cast holds only as long as
  // this override creates that class.
  TvlmContainerPane* CreatePane() override { return vcl::Create<RecordingPane>(FContainer); }
};

// Tests fill this with designated initializers, which C++20 accepts only in declaration order.
// Moving a member breaks calls such as {.state = 3, .second = true}.
struct PlaceOptions {
  int32_t layout = wlLeft;
  // The tests use 1 for the normal pane, 2 for the hidden one and 3 for the minimized strip.
  int32_t state = 1;
  bool second = false;  // a form of the peer library joins the place
  HWND receiver = nullptr;
  bool hiddenAllowed = false;
};

// One form at a side of the 800 x 600 host, region 200 x 150, with a splitter, a close
// button and the header always shown.
class Place {
 public:
  // The order matters: the window property and the region size are in place before ShowInternal,
  // and the peer form joins only after the own form is shown. That is why the own form has index 0
  // in the container and the peer index 1, which the back and next test and the drag tests rely
  // on.
  explicit Place(const PlaceOptions& options) {
    auto* f = vcl::Create<RecordingForm>(nullptr);
    f->startState = options.state;
    form = f;
    AppWindowProperty prop = vlmtest::Placement(frame.host(), frame.frame(), options.layout, itExcelWorkbookArea,
                                                hvVersion12, L"own");
    prop.Splitter = 1;
    prop.AlwaysShowHeader = 1;
    prop.CloseButton = 1;
    prop.IsHiddenStateAllowed = options.hiddenAllowed ? 1 : 0;
    prop.ReceiverWindow = options.receiver;
    form->ApplyAppWindowProperty(&prop);
    form->FRegionWidth = 200;
    form->FRegionHeight = 150;
    form->ShowInternal();
    // The starting state is only a default the form may replace while it is shown. If it came up
    // in another state, the region is moved to the requested one, so a test with state 3 starts
    // minimized either way.
    if (form->RegionState() != options.state) form->GetFormRegion()->SetState(options.state);
    pane = static_cast<RecordingPane*>(form->FContainerPane);
    if (options.second) {
      other = vlmtest::PeerLibrary::Instance().Create(frame.host(), frame.frame(), options.layout,
                                                      itExcelWorkbookArea, L"peer");
    }
    // Posted messages from showing both forms are handled here, so a test reads settled rectangles
    // and container counts.
    vlmtest::PumpPaneMessages();
  }
  // The peer form is hidden and freed through its own library, then the own form is freed. Members
  // are destroyed after this body, so the host windows in frame still exist while both forms go.
  ~Place() {
    if (other) {
      vlmtest::PeerLibrary::Instance().Hide(other);
      vlmtest::PeerLibrary::Instance().Free(other);
    }
    vcl::Free(form);
  }
  Place(const Place&) = delete;
  Place& operator=(const Place&) = delete;

  // Gives null while the pane has no parts, which FindPart accepts. Use the result at once: a
  // relayout frees the whole tree and leaves an older pointer dangling.
  TvlmPanePart* Header() const { return pane->MainParts() ? pane->MainParts()->Header : nullptr; }
  HWND OtherWindow() const { return other ? vlmtest::PeerLibrary::Instance().Info(other).formWindow : nullptr; }
  RECT PaneRect() const { return vlmtest::RectIn(pane->Handle(), frame.frame()); }

  // Declared before frame, so it is built before the host windows and destroyed after them. It
  // therefore spans the whole life of the forms.
  vlmtest::StoredRegionsForgotten forgotten;
  Frame frame;
  TvlmForm* form = nullptr;
  RecordingPane* pane = nullptr;
  void* other = nullptr;
};

// Depth first: every part of that class.
void CollectParts(TvlmPanePart* part, const std::wstring& name, std::vector<TvlmPanePart*>& out) {
  // Null is allowed, so callers can hand over Header() without a check; the list then stays as it
  // was. Matches are appended, never cleared, and the starting part itself is not compared.
  if (!part) return;
  for (int32_t i = 0; i < part->ChildCount(); ++i) {
    TvlmPanePart* child = part->GetChild(i);
    if (!child) continue;
    if (name == child->ClassName()) out.push_back(child);
    // The child is added before its own children are searched, so the results come in tree order.
    // The drag tests take items[0] as the first form's item on that ground.
    CollectParts(child, name, out);
  }
}

// Gives the first match in tree order, or null when there is none or the tree is missing. Tests
// also use the null to prove that a part is absent.
TvlmPanePart* FindPart(TvlmPanePart* part, const std::wstring& name) {
  std::vector<TvlmPanePart*> found;
  CollectParts(part, name, found);
  return found.empty() ? nullptr : found.front();
}

POINT Center(const RECT& rect) { return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2}; }

// The point is taken by value, so the caller's client coordinates stay unchanged.
POINT ScreenPoint(HWND window, POINT client) {
  ClientToScreen(window, &client);
  return client;
}

// Sends only the button change, with no position, so it acts wherever the cursor is. Callers must
// place the cursor first.
void SendButton(DWORD flags) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = flags;
  SendInput(1, &input, sizeof(INPUT));
}

// The real cursor and button: the system makes the messages. Two clicks close together
// in time and place would make a double click, so the second one waits.
void RealClick(HWND topWindow, POINT screen) {
  // Kept from one test to the next, since the system's double click detection knows nothing of
  // test boundaries. A click at the same spot in the next test has to wait too.
  static POINT last{-1000, -1000};
  static DWORD lastTime = 0;
  // With a double click time of 500 ms, a click 5 pixels away and 300 ms after the last one sleeps
  // 550 ms first; one 20 pixels away goes at once. The unsigned subtraction stays right when the
  // tick count wraps.
  if (std::abs(screen.x - last.x) <= 8 && std::abs(screen.y - last.y) <= 8 &&
      GetTickCount() - lastTime < GetDoubleClickTime() + 50)
    Sleep(GetDoubleClickTime() + 50);
  SetForegroundWindow(topWindow);
  SetCursorPos(screen.x, screen.y);
  // The pane handles the cursor's arrival before the button goes down, as it would with a user's
  // hand. The second pump, after the release, lets the click and whatever it posted take effect
  // before the function returns.
  vlmtest::PumpPaneMessages();
  SendButton(MOUSEEVENTF_LEFTDOWN);
  SendButton(MOUSEEVENTF_LEFTUP);
  vlmtest::PumpPaneMessages();
  last = screen;
  lastTime = GetTickCount();
}

// Clicks the centre of the pane's first part of that class.
bool ClickPart(const Place& place, const std::wstring& name) {
  // The part is looked up on every call, because a click can rebuild the tree and free the parts
  // found earlier.
  TvlmPanePart* part = FindPart(place.Header(), name);
  if (!part) return false;
  const POINT screen = ScreenPoint(place.pane->Handle(), Center(part->Bounds));
  // A window lying over the pane would take the click. Returning false makes the caller's
  // ASSERT_TRUE stop there, instead of failing later on a state that did not change.
  if (WindowFromPoint(screen) != place.pane->Handle()) return false;
  RealClick(place.frame.frame(), screen);
  return true;
}

bool LogHas(const std::wstring& text) { return Log()->GetText().find(text) != std::wstring::npos; }

// ---- the close button ----

struct Posted {
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};
// Shared by all tests through the window procedure, which has no other place to put its results.
// Each use clears it before the action it measures.
std::vector<Posted> g_received;

LRESULT CALLBACK ReceiverProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  // If the message id were 0, every WM_NULL would match it, so 0 is ruled out first.
  if (msg != 0 && msg == WM_VLMCLOSEBUTTONCLICK) g_received.push_back({msg, wParam, lParam});
  return DefWindowProcW(window, msg, wParam, lParam);
}

// Messages posted to this thread rather than to a window.
int ThreadMessages() {
  // A window handle of -1 makes PeekMessage return only messages whose window is null, which is
  // where a post to a null window ends up. The messages are removed, so the function also serves
  // to empty the queue before a measurement.
  int count = 0;
  MSG msg;
  while (PeekMessageW(&msg, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE)) ++count;
  return count;
}

TEST_F(CommandsTest, TheCloseButtonPostsTheFormWindowToTheReceiver) {
  const HWND receiver = vlmtest::CreateTestWindow(L"VlmCommandsReceiver", ReceiverProc, WS_POPUP, 0, 0, 0, 0);
  ASSERT_NE(receiver, nullptr);
  g_received.clear();
  {
    Place place({.receiver = receiver});
    const RECT before = place.PaneRect();
    ASSERT_TRUE(ClickPart(place, L"TvlmPanePartCloseButton"));
    // The message was posted, not sent, yet it is here already: RealClick pumps after the release.
    ASSERT_EQ(g_received.size(), 1u);
    EXPECT_EQ(g_received[0].wParam, reinterpret_cast<WPARAM>(place.form->Handle()));
    EXPECT_EQ(g_received[0].lParam, 0);
    // What closing means is the host layer's: the engine changes nothing itself.
    EXPECT_TRUE(IsWindowVisible(place.pane->Handle()));
    EXPECT_EQ(place.PaneRect(), before);
    EXPECT_EQ(place.form->RegionState(), 1);
  }
  DestroyWindow(receiver);
  // A receiver that is gone, or none: nothing is posted, not even to the thread.
  struct Row {
    const char* name;
    HWND receiver;
    bool warned;
  } rows[] = {{"no receiver", nullptr, false}, {"a destroyed receiver", receiver, true}};
  // The second row uses the receiver destroyed above, so its handle is not null but names no
  // window. Only that case is expected to leave a line in the log.
  for (const Row& row : rows) {
    Place place({.receiver = row.receiver});
    g_received.clear();
    Log()->Clear();
    // Drops what creating the Place may have left, so the count after the click belongs to the
    // click alone. That count is taken before the pump, which would remove thread messages as
    // well.
    ThreadMessages();
    place.pane->CloseButtonClick(nullptr);
    EXPECT_EQ(ThreadMessages(), 0) << row.name;
    vlmtest::PumpPaneMessages();
    EXPECT_TRUE(g_received.empty()) << row.name;
    EXPECT_EQ(LogHas(L"*!* TvlmContainerPane.CloseButtonClick"), row.warned) << row.name;
  }
}

// ---- minimize and restore ----

struct SideRow {
  int32_t layout;
  RECT minimizedHost;  // the host's rectangle beside the 30-pixel strip
};

// GoogleTest finds this by name and prints the layout in a failure instead of the raw bytes of the
// row.
void PrintTo(const SideRow& row, std::ostream* out) { *out << "layout " << row.layout; }

class MinimizeSides : public CommandsTest, public ::testing::WithParamInterface<SideRow> {};

TEST_P(MinimizeSides, TheStripTakesTheHeaderOnlyAndRestoreBringsTheSizeBack) {
  const SideRow& row = GetParam();
  Place place({.layout = row.layout});
  const RECT paneBefore = place.PaneRect();
  const RECT hostBefore = place.frame.HostRect();
  ASSERT_TRUE(ClickPart(place, L"TvlmPanePartMinimizeButton"));
  ASSERT_EQ(place.form->RegionState(), 3);
  const RECT strip = place.PaneRect();
  const bool vertical = row.layout == wlLeft || row.layout == wlRight;
  // The strip's thickness is its width at the left and right and its height at the top and bottom.
  // For the left pane the host then begins at x 30, so header height and splitter add up to 30.
  const int32_t extent = vertical ? strip.right - strip.left : strip.bottom - strip.top;
  EXPECT_EQ(extent, place.pane->GetHeaderHeight() + place.pane->GetSplitterSize().Normal);
  EXPECT_EQ(place.frame.HostRect(), row.minimizedHost) << "the workbook area gets the room";
  // The missing caption shows that the tree was rebuilt for the strip and not just squeezed into a
  // smaller rectangle.
  EXPECT_EQ(FindPart(place.Header(), L"TvlmPanePartCaption"), nullptr) << "the strip shows the gallery";
  // The same button on the strip brings the stored size back.
  ASSERT_TRUE(ClickPart(place, L"TvlmPanePartMinimizeButton"));
  EXPECT_EQ(place.form->RegionState(), 1);
  EXPECT_EQ(place.PaneRect(), paneBefore);
  EXPECT_EQ(place.frame.HostRect(), hostBefore);
}

// The host is 800 x 600 and gives up 30 pixels on the pane's side: at the right its edge moves to
// 800 - 30 = 770, at the bottom to 600 - 30 = 570. At the left and top its origin moves to 30
// instead.
INSTANTIATE_TEST_SUITE_P(Sides, MinimizeSides,
                         ::testing::Values(SideRow{wlLeft, {30, 0, 800, 600}}, SideRow{wlRight, {0, 0, 770, 600}},
                                           SideRow{wlTop, {0, 30, 800, 600}}, SideRow{wlBottom, {0, 0, 800, 570}}));

TEST_F(CommandsTest, RestoringWhileAFormFloatsGivesThePlaceToThatForm) {
  const vlmtest::PeerLibrary& peer = vlmtest::PeerLibrary::Instance();
  ASSERT_TRUE(peer.Loaded());
  {
    // None floating, the own form, or a window that is gone since: the own form is restored.
    enum Floating { kNone, kOwn, kGone };
    for (Floating floating : {kNone, kOwn, kGone}) {
      Place place({.state = 3});
      ASSERT_EQ(place.form->RegionState(), 3);
      if (floating == kOwn) place.pane->SetFloatingForm(place.form->Handle());
      // The window is destroyed after the pane has stored it, so the pane holds a handle that was
      // valid once. Restoring must notice this, fall back to the own form and forget the handle.
      if (floating == kGone) {
        const HWND gone = vlmtest::CreateTestWindow(L"VlmCommandsGone", DefWindowProcW, WS_POPUP, 0, 0, 0, 0);
        place.pane->SetFloatingForm(gone);
        DestroyWindow(gone);
      }
      place.pane->MinimizeButtonClick(nullptr);
      EXPECT_EQ(place.form->RegionState(), 1) << floating;
      EXPECT_EQ(place.pane->GetFloatingForm(), nullptr) << floating;
    }
  }
  Place place({.state = 3, .second = true});
  ASSERT_EQ(place.pane->GetContainer()->Count(), 2);
  // The own form is still the one shown even though the peer joined later. Without this the checks
  // below could pass with no change of form.
  ASSERT_TRUE(place.form->FInjected);
  place.pane->SetFloatingForm(place.OtherWindow());
  place.pane->MinimizeButtonClick(nullptr);
  vlmtest::PumpPaneMessages();
  EXPECT_EQ(place.pane->GetFloatingForm(), nullptr);
  EXPECT_TRUE(peer.Info(place.other).injected) << "the floating form took the place";
  EXPECT_FALSE(place.form->FInjected);
  EXPECT_FALSE(IsWindowVisible(place.pane->Handle()));
}

// Two commands that do not apply to the current state: the splitter button in state 3 and the
// minimize button in state 2. The handlers are called directly, so the result does not depend on a
// button being drawn there.
TEST_F(CommandsTest, TheHiddenStateCommandsLeaveAMinimizedPaneAlone) {
  Place place({.state = 3, .hiddenAllowed = true});
  ASSERT_EQ(place.form->RegionState(), 3);
  place.pane->SplitterButtonClick(nullptr);
  EXPECT_EQ(place.form->RegionState(), 3);
  // The state is set on the form itself, because the splitter button has just been shown not to
  // lead from 3 to 2.
  place.form->SetRegionState(2);
  place.pane->MinimizeButtonClick(nullptr);
  EXPECT_EQ(place.form->RegionState(), 2) << "the minimize button does nothing while hidden";
}

TEST_F(CommandsTest, TheGripTogglesNormalAndHidden) {
  Place place({.hiddenAllowed = true});
  TvlmPanePartSplitter* splitter = place.pane->MainParts()->Splitter;
  ASSERT_NE(splitter, nullptr);
  ASSERT_NE(splitter->Grip, nullptr);
  const RECT hostBefore = place.frame.HostRect();
  RealClick(place.frame.frame(), ScreenPoint(place.pane->Handle(), Center(splitter->Grip->Bounds)));
  EXPECT_EQ(place.form->RegionState(), 2);
  // Only a strip 6 pixels wide stays of the hidden pane, so the host starts at x 6. The grip
  // remains on that strip and is the way back.
  EXPECT_EQ(place.frame.HostRect(), (RECT{6, 0, 800, 600}));
  // Fetched again because a relayout frees the parts and the grip has moved with the pane. The
  // earlier pointer and its bounds must not be used for the second click.
  splitter = place.pane->MainParts()->Splitter;
  ASSERT_NE(splitter, nullptr);
  ASSERT_NE(splitter->Grip, nullptr);
  RealClick(place.frame.frame(), ScreenPoint(place.pane->Handle(), Center(splitter->Grip->Bounds)));
  EXPECT_EQ(place.form->RegionState(), 1);
  EXPECT_EQ(place.frame.HostRect(), hostBefore);
}

// Hiding by the grip gives the focus from the form's control back to the host's window,
// and a hide that raises still unlocks the window updates.
TEST_F(CommandsTest, TheGripHandsTheFocusBackAndUnlocksUpdatesWhenHidingFails) {
  for (const bool fail : {false, true}) {
    SCOPED_TRACE(fail ? "hiding raises" : "hiding works");
    Place place({.hiddenAllowed = true});
    static_cast<RecordingForm*>(place.form)->failHiding = fail;
    const HWND control = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE, 4, 4, 60, 20, place.form->Handle(),
                                         nullptr, GetModuleHandleW(nullptr), nullptr);
    SetFocus(control);
    ASSERT_EQ(GetFocus(), control);
    TvlmPanePartSplitter* splitter = place.pane->MainParts()->Splitter;
    ASSERT_TRUE(splitter && splitter->Grip);
    RealClick(place.frame.frame(), ScreenPoint(place.pane->Handle(), Center(splitter->Grip->Bounds)));
    if (!fail) {
      EXPECT_EQ(place.form->RegionState(), 2);
      EXPECT_EQ(GetFocus(), place.form->FParentWindow) << "the host's window has the focus again";
    } else {
      ASSERT_EQ(manager.locations.size(), 1u);
      EXPECT_NE(manager.locations[0].find(L"hiding broke"), std::wstring::npos) << "reported where it was caught";
      manager.locations.clear();
    }
    // Another window can be locked only when no window is.
    const HWND other = place.frame.frame();
    EXPECT_TRUE(LockWindowUpdate(other)) << "window updates were left locked";
    LockWindowUpdate(nullptr);
    DestroyWindow(control);
  }
}

// ---- back and next ----

// The place's forms of two libraries: back and next hand the pane from one to the other,
// the shown pane's caption is the shown form's, and the ends of the list go nowhere.
TEST_F(CommandsTest, BackAndNextSwitchTheShownForm) {
  const vlmtest::PeerLibrary& peer = vlmtest::PeerLibrary::Instance();
  ASSERT_TRUE(peer.Loaded());
  Place place({.second = true});
  TvlmContainer* container = place.pane->GetContainer();
  ASSERT_EQ(container->Count(), 2);
  ASSERT_EQ(container->IndexOfHandle(place.form->Handle()), 0);
  // The pane puts a space before the form's caption; the container entry holds it without one.
  EXPECT_EQ(place.pane->Caption(), L" own");
  TvlmPanePart* back = FindPart(place.Header(), L"TvlmPanePartBackButton");
  TvlmPanePart* next = FindPart(place.Header(), L"TvlmPanePartNextButton");
  ASSERT_NE(back, nullptr);
  ASSERT_NE(next, nullptr);
  // The peer's pane is laid out by the same code at the same side: its buttons lie where
  // these do.
  const POINT backAt = ScreenPoint(place.pane->Handle(), Center(back->Bounds));
  // Both points are turned into screen coordinates now, while the own pane is shown, and reused
  // after the switch. The peer's parts cannot be reached through pointers from here.
  const POINT nextAt = ScreenPoint(place.pane->Handle(), Center(next->Bounds));
  const HWND top = place.frame.frame();

  RealClick(top, backAt);
  EXPECT_TRUE(place.form->FInjected) << "back on the first form does nothing";
  EXPECT_FALSE(peer.Info(place.other).injected);
  EXPECT_EQ(WindowFromPoint(backAt), place.pane->Handle());

  RealClick(top, nextAt);
  EXPECT_FALSE(place.form->FInjected);
  EXPECT_TRUE(peer.Info(place.other).injected);
  EXPECT_FALSE(IsWindowVisible(place.pane->Handle()));
  // The peer's pane belongs to another library, so its window is found through the screen. The
  // click point itself proves that its button took the place of this one.
  const HWND peerPane = WindowFromPoint(nextAt);
  ASSERT_NE(peerPane, place.pane->Handle());
  EXPECT_EQ(vlmtest::WindowText(peerPane), L"VlmTaskPane");
  EXPECT_EQ(peer.PaneCaption(place.other), L" peer");
  EXPECT_EQ(peer.Info(place.other).containerCount, 2);

  RealClick(top, nextAt);
  EXPECT_TRUE(peer.Info(place.other).injected) << "next on the last form does nothing";
  EXPECT_FALSE(place.form->FInjected);

  RealClick(top, backAt);
  EXPECT_TRUE(place.form->FInjected);
  EXPECT_FALSE(peer.Info(place.other).injected);
  EXPECT_EQ(WindowFromPoint(backAt), place.pane->Handle());
  EXPECT_EQ(place.pane->Caption(), L" own");
}

// ---- refresh ----

TEST_F(CommandsTest, RefreshParamKeepsLayoutAndKindsApart) {
  const uint32_t kinds[] = {0, TvlmContainerPane::kRefreshPictures, TvlmContainerPane::kRefreshCaptions,
                            TvlmContainerPane::kRefreshHighlightEnd,
                            TvlmContainerPane::kRefreshPictures | TvlmContainerPane::kRefreshCaptions};
  const int32_t layouts[] = {wlLeft,     wlRight,     wlTop,     wlBottom,     wlClient,
                             wlDockLeft, wlDockRight, wlDockTop, wlDockBottom};
  for (int32_t layout : layouts) {
    for (uint32_t kind : kinds) {
      const WPARAM param = TvlmContainerPane::ContainerRefreshParam(kind, layout);
      // Zero is the answer for a layout that cannot be encoded, so even kind 0 must give a nonzero
      // parameter.
      ASSERT_NE(param, 0u) << layout;
      // Start values that differ from the expected ones: no layout is -1, and for kind 0 a
      // leftover 1 would show. A read that leaves its outputs alone therefore fails.
      int32_t readLayout = -1;
      uint32_t readKinds = 1;
      TvlmContainerPane::ReadContainerRefreshParam(param, readLayout, readKinds);
      EXPECT_EQ(readLayout, layout) << layout << " " << kind;
      EXPECT_EQ(readKinds, kind) << layout << " " << kind;
    }
  }
  // Side layouts keep the form every library reads: the layout in the low byte.
  EXPECT_EQ(TvlmContainerPane::ContainerRefreshParam(512, wlTop), static_cast<WPARAM>(512 | wlTop));
  // A layout that fits neither form cannot be posted.
  EXPECT_EQ(TvlmContainerPane::ContainerRefreshParam(512, 0), 0u);
  // 0x10000 needs a 17th bit. Zero would leave nothing to tell which link the message is for.
  EXPECT_EQ(TvlmContainerPane::ContainerRefreshParam(512, 0x10000), 0u);
  // 0x180 is 384: too large for the low byte, yet not accepted as a code above it either. A cut to
  // one byte would turn it into 0x80, a different layout.
  EXPECT_EQ(TvlmContainerPane::ContainerRefreshParam(512, 0x180), 0u);
}

// The form window answers WM_VLMGETCAPTION with a caption of the test's choosing, as a
// member form of any library answers its container.
class CaptionAnswer {
 public:
  // Replaces the window's procedure. The previous procedure and the caption are static, so only
  // one instance may live at a time; a second would overwrite the first one's way back. Only the
  // caption's pointer is kept, so the text must outlive the object, as the literals here do.
  CaptionAnswer(HWND window, const char* caption) : window_(window) {
    caption_ = caption;
    next_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CaptionAnswer::Proc)));
  }
  // Must run while the window still exists. Tests declare the answer after the Place, so it is
  // destroyed first and the form gets its own procedure back before it is freed.
  ~CaptionAnswer() { SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(next_)); }
  CaptionAnswer(const CaptionAnswer&) = delete;
  CaptionAnswer& operator=(const CaptionAnswer&) = delete;
  static void Say(const char* caption) { caption_ = caption; }

 private:
  static LRESULT CALLBACK Proc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg != 0 && msg == WM_VLMGETCAPTION && lParam) {
      // The buffer belongs to the sender and holds kRecordCaptionSize bytes. strncpy writes no
      // terminator when the text fills its limit, so the last byte is set separately and a longer
      // caption is cut.
      strncpy(reinterpret_cast<char*>(lParam), caption_, kRecordCaptionSize - 1);
      reinterpret_cast<char*>(lParam)[kRecordCaptionSize - 1] = '\0';
      return 0;  // in place of the form's own answer
    }
    return CallWindowProcW(next_, window, msg, wParam, lParam);
  }
  HWND window_;
  static inline WNDPROC next_ = nullptr;
  static inline const char* caption_ = "";
};

// A window with no entry gives a text that matches no caption used here. The comparison then fails
// with a readable message instead of reading through null.
std::wstring EntryCaption(const TvlmContainer& container, HWND window) {
  const FormParam* entry = container.Entry(container.IndexOfHandle(window));
  return entry ? GetRecordCaption(entry->Caption) : L"(no entry)";
}

// The refresh goes through the host window to the link of the form's layout, which
// refreshes its pane: for the dock layouts too, whose codes lie above the low byte.
TEST_F(CommandsTest, ARefreshViaTheHostReachesThePaneOfEveryLayout) {
  ASSERT_TRUE(vlmtest::PeerLibrary::Instance().Loaded());
  for (int32_t layout : {wlLeft, wlBottom, wlClient, wlDockLeft, wlDockRight, wlDockTop, wlDockBottom}) {
    Place place({.layout = layout, .second = true});
    ASSERT_TRUE(place.form->FInjected) << layout;
    ASSERT_EQ(place.pane->GetContainer()->Count(), 2) << layout;
    TvlmContainer& container = *place.pane->GetContainer();
    const HWND window = place.form->Handle();
    ASSERT_EQ(EntryCaption(container, window), L"own") << layout;
    CaptionAnswer answer(window, "renamed");
    place.pane->PostRefresh(TvlmContainerPane::kRefreshCaptions, true, window);
    EXPECT_EQ(EntryCaption(container, window), L"own") << layout << ": posted, not done at once";
    // The refresh waits in the queue until this pump, and only then is the caption asked for and
    // stored. The check before it shows the old text.
    vlmtest::PumpPaneMessages();
    EXPECT_EQ(EntryCaption(container, window), L"renamed") << layout;
    // Another layout's code is not this link's: passed on, unanswered by the host.
    const int32_t otherLayout = layout == wlDockTop ? wlDockBottom : wlDockTop;
    const WPARAM foreign = TvlmContainerPane::ContainerRefreshParam(TvlmContainerPane::kRefreshCaptions, otherLayout);
    EXPECT_EQ(SendMessageW(place.frame.host(), WM_VLMCONTAINERREFRESH, foreign, 0), 0) << layout;
    // The acknowledgement comes back only for the layout the link serves. Together with the 0
    // above it shows that the full code is compared, since both messages carry the same kind.
    const WPARAM own = TvlmContainerPane::ContainerRefreshParam(TvlmContainerPane::kRefreshCaptions, layout);
    EXPECT_EQ(SendMessageW(place.frame.host(), WM_VLMCONTAINERREFRESH, own, 0), VlmMessageAck) << layout;
  }
}

TEST_F(CommandsTest, ARefreshHereRebuildsThePartsAndPaints) {
  Place place({.second = true});
  ASSERT_EQ(place.pane->GetContainer()->Count(), 2);
  TvlmContainer& container = *place.pane->GetContainer();
  const HWND window = place.form->Handle();
  CaptionAnswer answer(window, "renamed");
  // The count is compared with its earlier value, not with a fixed number, because showing the
  // form has already painted some times. No pump follows the refresh, so the increase must come
  // from the call itself.
  uint32_t rendered = place.pane->BufferRenderCount();
  place.pane->PostRefresh(TvlmContainerPane::kRefreshCaptions, false, window);
  EXPECT_EQ(EntryCaption(container, window), L"renamed");
  EXPECT_GT(place.pane->BufferRenderCount(), rendered) << "painted at once";
  ASSERT_NE(place.Header(), nullptr) << "the tree is built again";
  // The end of a highlight touches neither the entries nor the picture.
  CaptionAnswer::Say("again");
  rendered = place.pane->BufferRenderCount();
  place.pane->PostRefresh(TvlmContainerPane::kRefreshHighlightEnd, false, window);
  EXPECT_EQ(EntryCaption(container, window), L"renamed");
  EXPECT_EQ(place.pane->BufferRenderCount(), rendered);
}

// ---- the OLE drag over the pane ----

// A data object that only counts its references.
class CountedData : public IDataObject {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDataObject)) {
      *object = this;
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // The object lives in the test, so Release never deletes it. The count starts at 1 for the test
  // itself: 2 means the pane holds it, and 1 again means the pane gave its reference back.
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  HRESULT STDMETHODCALLTYPE GetData(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
    // COM asks for a null device pointer here even when the call fails, since the caller may try
    // to free it.
    if (out) out->ptd = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }
  ULONG refs = 1;
};

// The pointer is stored without a reference and serves for comparison only, so recording a drag
// does not disturb the count the tests check.
struct Heard {
  IDataObject* data;
  DWORD keys;
  POINT point;
};

// Part bounds are in the pane's client coordinates, while the drop target methods take screen
// coordinates.
POINTL AtPart(const Place& place, const TvlmPanePart* part) {
  const POINT screen = ScreenPoint(place.pane->Handle(), Center(part->Bounds));
  return {screen.x, screen.y};
}

// Starts each test with a minimized pane whose gallery has two items: the own form's first, the
// peer's second. The own form records each drag it hears of and answers with expandAnswer, which a
// test may change at any time.
class DragOverTest : public CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    ASSERT_TRUE(vlmtest::PeerLibrary::Instance().Loaded());
    place = std::make_unique<Place>(PlaceOptions{.state = 3, .second = true});
    ASSERT_EQ(place->form->RegionState(), 3);
    place->form->OnVLMDragOverMinimized = [this](IDataObject* dataObj, DWORD keys, POINT pt, DWORD&, BOOL& expand) {
      heard.push_back({dataObj, keys, pt});
      expand = expandAnswer;
    };
    // These pointers hold only until the next relayout. A test that causes one must take the
    // points it needs from them beforehand.
    CollectParts(place->Header(), L"TvlmPanePartGalleryItem", items);
    ASSERT_EQ(items.size(), 2u);
    ASSERT_EQ(static_cast<TvlmPanePartGalleryItem*>(items[0])->FormIndex, 0);
    minimizeButton = FindPart(place->Header(), L"TvlmPanePartMinimizeButton");
    ASSERT_NE(minimizeButton, nullptr);
  }
  void TearDown() override {
    // The Place goes first, so the pane has had its last chance to release the data. A count above
    // 1 after that is a reference nobody will return. GoogleTest runs this even when SetUp stopped
    // early, and resetting an empty pointer does nothing.
    place.reset();
    EXPECT_EQ(data.refs, 1u) << "the pane keeps no reference";
    CommandsTest::TearDown();
  }
  // Offers move and copy, so the returned effect is the pane's own choice. DragOver carries no
  // data object, so the form is given the one from an earlier DragEnter.
  DWORD Over(const TvlmPanePart* part, DWORD keys = MK_LBUTTON) {
    DWORD effect = DROPEFFECT_MOVE | DROPEFFECT_COPY;
    EXPECT_EQ(place->pane->DragOver(keys, AtPart(*place, part), &effect), S_OK);
    return effect;
  }

  std::unique_ptr<Place> place;
  CountedData data;
  std::vector<Heard> heard;
  bool expandAnswer = false;
  std::vector<TvlmPanePart*> items;
  TvlmPanePart* minimizeButton = nullptr;
};

TEST_F(DragOverTest, OnlyAGalleryItemTakesTheDragAndItsFormHearsOfIt) {
  IDropTarget* target = place->pane;
  DWORD effect = DROPEFFECT_MOVE | DROPEFFECT_COPY;
  // Entering answers with move even over a part that takes no drag. The refusal comes with the
  // first DragOver at the same point.
  ASSERT_EQ(target->DragEnter(&data, MK_LBUTTON, AtPart(*place, minimizeButton), &effect), S_OK);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_MOVE));
  EXPECT_EQ(data.refs, 2u) << "held for the drag";

  EXPECT_EQ(Over(minimizeButton), static_cast<DWORD>(DROPEFFECT_NONE));
  EXPECT_TRUE(heard.empty());
  EXPECT_EQ(place->pane->GetDragOverForm(), nullptr);

  const POINTL at = AtPart(*place, items[0]);
  // Shift is added to show that the key state reaches the form unchanged, next to the untouched
  // screen point.
  EXPECT_EQ(Over(items[0], MK_LBUTTON | MK_SHIFT), static_cast<DWORD>(DROPEFFECT_MOVE));
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].data, &data);
  EXPECT_EQ(heard[0].keys, static_cast<DWORD>(MK_LBUTTON | MK_SHIFT));
  EXPECT_EQ(heard[0].point.x, at.x);
  EXPECT_EQ(heard[0].point.y, at.y);
  EXPECT_EQ(place->pane->GetDragOverForm(), place->form->Handle());
  EXPECT_TRUE(place->pane->galleryClicks.empty()) << "the form did not ask to float";

  // The peer's item: its form is asked, not this one.
  EXPECT_EQ(Over(items[1]), static_cast<DWORD>(DROPEFFECT_MOVE));
  // The count stays at 1 from the previous step: the own form was not asked again, and
  // GetDragOverForm names the peer's window.
  EXPECT_EQ(heard.size(), 1u);
  EXPECT_EQ(place->pane->GetDragOverForm(), place->OtherWindow());

  EXPECT_EQ(target->DragLeave(), S_OK);
  EXPECT_EQ(data.refs, 1u);
  EXPECT_EQ(place->pane->GetDragOverPart(), nullptr);
  EXPECT_EQ(place->pane->GetDragOverForm(), nullptr);
}

TEST_F(DragOverTest, AFormThatAsksToExpandFloatsUpThroughItsItem) {
  expandAnswer = true;
  DWORD effect = DROPEFFECT_MOVE;
  ASSERT_EQ(place->pane->DragEnter(&data, MK_LBUTTON, AtPart(*place, items[0]), &effect), S_OK);
  EXPECT_EQ(Over(items[0]), static_cast<DWORD>(DROPEFFECT_MOVE));
  ASSERT_EQ(place->pane->galleryClicks.size(), 1u);
  EXPECT_EQ(place->pane->galleryClicks[0], items[0]);
  EXPECT_EQ(place->pane->hotAtClick, items[0]);
  // While a form floats the drag still lands on the items, but no form is asked.
  place->pane->SetFloatingForm(place->form->Handle());
  heard.clear();
  EXPECT_EQ(Over(items[1]), static_cast<DWORD>(DROPEFFECT_MOVE));
  EXPECT_EQ(Over(items[0]), static_cast<DWORD>(DROPEFFECT_MOVE));
  EXPECT_TRUE(heard.empty());
  EXPECT_EQ(place->pane->galleryClicks.size(), 1u);
  // The drop takes no data and ends the floating display; the source keeps its data.
  effect = DROPEFFECT_MOVE | DROPEFFECT_COPY;
  // The effect comes back as none although move was offered. A source deletes its data after a
  // move, so this answer matters as much as the released reference.
  EXPECT_EQ(place->pane->Drop(&data, MK_LBUTTON, AtPart(*place, items[0]), &effect), S_OK);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
  EXPECT_EQ(place->pane->GetFloatingForm(), nullptr);
  EXPECT_EQ(data.refs, 1u);
}

// Drops when the button comes up, and gives up after a while so a lost release cannot
// keep the test in OLE's loop.
class ButtonDropSource : public IDropSource {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDropSource)) {
      *object = this;
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // The source lives on the test's stack and outlasts the drag, so the counts are fixed and
  // QueryInterface adds none.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escape, DWORD keys) override {
    // The time runs from construction, so the source is created right before the drag starts.
    // Escape or more than 5000 ms cancels; otherwise the drag goes on while the left button is
    // down.
    if (escape || GetTickCount() - start_ > 5000) return DRAGDROP_S_CANCEL;
    return (keys & MK_LBUTTON) ? S_OK : DRAGDROP_S_DROP;
  }
  HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD effect) override {
    feedback.push_back(effect);
    return DRAGDROP_S_USEDEFAULTCURSORS;
  }
  std::vector<DWORD> feedback;

 private:
  DWORD start_ = GetTickCount();
};

// Moves the cursor relative to where it is, which makes the system produce real mouse input for
// the drag loop.
void SendMove(int dx) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dx = dx;
  input.mi.dwFlags = MOUSEEVENTF_MOVE;
  SendInput(1, &input, sizeof(INPUT));
}

// OLE's own drag loop, driven by the real mouse: the pane registered as its window's
// drop target hears the drag over its gallery item and passes it to that item's form.
TEST_F(DragOverTest, ARealOleDragReachesTheFormOfTheItemUnderTheCursor) {
  ASSERT_TRUE(place->pane->DropTargetRegistered());
  // OLE's drag loop needs OLE started on the thread, which the add-in's start-up does.
  ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
  // Balances OleInitialize on every way out, including the return a failed ASSERT makes.
  struct OleStop {
    ~OleStop() { OleUninitialize(); }
  } oleStop;
  const POINT start = ScreenPoint(place->frame.host(), {400, 300});
  const POINTL over = AtPart(*place, items[0]);
  SetForegroundWindow(place->frame.frame());
  SetCursorPos(start.x, start.y);
  vlmtest::PumpPaneMessages();
  // The button must be down before DoDragDrop starts, or the first question to the source would
  // already be answered with a drop. It goes down over the middle of the host, away from the pane,
  // so the drag has to enter the pane.
  SendButton(MOUSEEVENTF_LEFTDOWN);
  vlmtest::PumpPaneMessages();
  // DoDragDrop blocks this thread, so the mouse is driven from another. No ASSERT may stand
  // between here and the join: returning with the thread still joinable ends the program.
  std::thread mouse([over] {
    Sleep(200);
    SetCursorPos(over.x, over.y);
    for (int step = 0; step < 4; ++step) {
      // The four steps are +1, -1, +1 and -1, which add up to 0. The cursor ends on the item's
      // centre, the point expected in the last record.
      SendMove(step % 2 ? -1 : 1);
      Sleep(100);
    }
    SendButton(MOUSEEVENTF_LEFTUP);
  });
  ButtonDropSource source;
  DWORD effect = 0;
  const HRESULT hr = DoDragDrop(&data, &source, DROPEFFECT_MOVE | DROPEFFECT_COPY, &effect);
  mouse.join();
  vlmtest::PumpPaneMessages();
  EXPECT_EQ(hr, DRAGDROP_S_DROP);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE)) << "the pane took nothing";
  ASSERT_FALSE(heard.empty()) << "the form under the cursor heard of the drag";
  EXPECT_EQ(heard.back().data, &data);
  EXPECT_EQ(heard.back().point.x, over.x);
  EXPECT_EQ(heard.back().point.y, over.y);
  EXPECT_EQ(place->pane->GetDragDataObject(), nullptr);
}

TEST_F(DragOverTest, TheTreeRebuiltUnderTheDragLeavesNoStalePart) {
  DWORD effect = DROPEFFECT_MOVE;
  ASSERT_EQ(place->pane->DragEnter(&data, MK_LBUTTON, AtPart(*place, items[0]), &effect), S_OK);
  // Taken before the relayout: afterwards items[0] points to a freed part and its bounds cannot be
  // read.
  const POINTL at = AtPart(*place, items[0]);
  EXPECT_EQ(Over(items[0]), static_cast<DWORD>(DROPEFFECT_MOVE));
  ASSERT_EQ(place->pane->GetDragOverPart(), items[0]);
  // A relayout frees every part: the pane forgets the one under the drag.
  RECT client{};
  GetClientRect(place->pane->Handle(), &client);
  // The size is unchanged, so the new item lies where the old one did and the same screen point
  // must find it. The form is then asked once more through the new part.
  place->pane->UpdatePartBounds(client.right, client.bottom);
  EXPECT_EQ(place->pane->GetDragOverPart(), nullptr);
  EXPECT_EQ(place->pane->GetDragOverForm(), nullptr);
  heard.clear();
  effect = DROPEFFECT_MOVE;
  EXPECT_EQ(place->pane->DragOver(MK_LBUTTON, at, &effect), S_OK);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_MOVE));
  EXPECT_EQ(heard.size(), 1u);
  EXPECT_EQ(place->pane->DragLeave(), S_OK);
}

// A container entry whose window is no window of this process gets no record of the
// drag: the item takes no drag.
TEST_F(CommandsTest, AnItemOfAForeignWindowTakesNoDrag) {
  Place place({.state = 3});
  // A form alone in its place has no entry here, so the one added below is the only gallery item
  // FindPart can return.
  ASSERT_EQ(place.pane->GetContainer()->Count(), 0);
  FormParam foreign{};
  foreign.FormWindow = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(0x1234));
  SetRecordCaption(foreign.Caption, L"foreign");
  place.pane->GetContainer()->AddForm(foreign);
  RECT client{};
  GetClientRect(place.pane->Handle(), &client);
  // Adding an entry to the container does not build its part; this relayout does.
  place.pane->UpdatePartBounds(client.right, client.bottom);
  TvlmPanePart* item = FindPart(place.Header(), L"TvlmPanePartGalleryItem");
  ASSERT_NE(item, nullptr);
  int heard = 0;
  place.form->OnVLMDragOverMinimized = [&](IDataObject*, DWORD, POINT, DWORD&, BOOL&) { ++heard; };
  CountedData data;
  DWORD effect = DROPEFFECT_MOVE;
  const POINTL at = AtPart(place, item);
  ASSERT_EQ(place.pane->DragEnter(&data, MK_LBUTTON, at, &effect), S_OK);
  effect = DROPEFFECT_MOVE;
  EXPECT_EQ(place.pane->DragOver(MK_LBUTTON, at, &effect), S_OK);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
  // The item is still remembered as the part under the drag, so the refusal comes from its window
  // and not from missing the item.
  EXPECT_EQ(place.pane->GetDragOverPart(), item);
  EXPECT_EQ(place.pane->GetDragOverForm(), nullptr);
  EXPECT_EQ(heard, 0);
  EXPECT_EQ(place.pane->DragLeave(), S_OK);
  EXPECT_EQ(data.refs, 1u);
}

TEST_F(CommandsTest, ANormalPaneTakesNoDrag) {
  Place place({});
  CountedData data;
  DWORD effect = DROPEFFECT_MOVE;
  RECT client{};
  GetClientRect(place.pane->Handle(), &client);
  ASSERT_EQ(place.pane->DragEnter(&data, MK_LBUTTON, {10, 10}, &effect), S_OK);
  // Client points near the top left corner, inside the pane's area and 2 pixels from its right
  // edge. The effect is reset for each, since a none left by the previous point would hide a wrong
  // answer.
  for (POINT p : {POINT{10, 10}, POINT{100, 300}, POINT{client.right - 2, 300}}) {
    effect = DROPEFFECT_MOVE | DROPEFFECT_COPY;
    const POINT screen = ScreenPoint(place.pane->Handle(), p);
    EXPECT_EQ(place.pane->DragOver(MK_LBUTTON, {screen.x, screen.y}, &effect), S_OK);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE)) << p.x << ", " << p.y;
  }
  effect = DROPEFFECT_COPY;
  EXPECT_EQ(place.pane->Drop(&data, MK_LBUTTON, {10, 10}, &effect), S_OK);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
  EXPECT_EQ(data.refs, 1u);
  // Without a place for the effect OLE gets an error, not a crash.
  EXPECT_EQ(place.pane->DragEnter(&data, 0, {0, 0}, nullptr), E_INVALIDARG);
  // The count is still 1 after both calls, so the pane refuses a null effect before it takes a
  // reference to the data.
  EXPECT_EQ(place.pane->DragOver(0, {0, 0}, nullptr), E_INVALIDARG);
  EXPECT_EQ(data.refs, 1u);
}

}  // namespace
