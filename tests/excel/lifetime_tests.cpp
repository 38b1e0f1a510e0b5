// Event handlers are the add-in's own code: they free their pane, its item, or disconnect
// the add-in, which frees the manager, its receiver window and every pane at once. Each
// path that raises a handler runs here with one that does the freeing; the freed objects
// have pages of their own that become unreadable, so any later touch faults.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "classlib/Application.h"
#include "classlib/ClassRegistry.h"
#include "engine/vlmEngine.h"
#include "engine/base/vlmGlobals.h"
#include "engine/base/vlmLog.h"
#include "engine/pane/vlmContainerPane.h"
#include "engine/pane/vlmPaneParts.h"
#include "excel/vlmxlFormsManager.h"
#include "excel/vlmxlReceiver.h"
#include "excel/vlmxlTaskPane.h"
#include "xlhost/host.h"

#include "excel_session.h"
#include "tests/common/guarded_memory.h"

// For the whole program, receiver tests included.
VLMTEST_GUARDED_OPERATORS

namespace {

using excel_tests::Dialogs;
using excel_tests::ParentRect;
using vlmxl::TvlmExcelTaskPane;
using Item = vlmxl::TvlmExcelTaskPanesCollectionItem;

// The test's pane class; a test hears of each pane as it is made, to give it handlers.
class TLifePane : public TvlmExcelTaskPane {
 public:
  using TvlmExcelTaskPane::TvlmExcelTaskPane;
  std::wstring ClassName() const override { return L"TLifePane"; }
  void CreateEx(vlmxl::TvlmExcelTaskPanesManager* owner, vlmxl::TvlmExcelTaskPanesCollectionItem* item) override {
    TvlmExcelTaskPane::CreateEx(owner, item);
    ++made;
    if (onMade) onMade(this);
  }
  static inline int made = 0;
  static inline std::function<void(TLifePane*)> onMade;
};

class TOtherLifePane : public TLifePane {
 public:
  using TLifePane::TLifePane;
  std::wstring ClassName() const override { return L"TOtherLifePane"; }
};

class Environment : public ::testing::Environment {
 public:
  void SetUp() override {
    vlm::InitializeEngineModule();
    vlmxl::InitializeExcelModule();
    vcl::RegisterComponentClass(L"TLifePane", vcl::ComponentClass<TLifePane>());
    vcl::RegisterComponentClass(L"TOtherLifePane", vcl::ComponentClass<TOtherLifePane>());
    // What a handler can free gets pages of its own.
    vlmtest::guarded_memory::Guard(sizeof(TLifePane));
    vlmtest::guarded_memory::Guard(sizeof(TOtherLifePane));
    vlmtest::guarded_memory::Guard(sizeof(Item));
    vlmtest::guarded_memory::Guard(sizeof(vlmxl::TvlmExcelTaskPanesManagerList));
    vlmtest::guarded_memory::Guard(sizeof(vlmxl::TvlmExcelTaskPanesCollection));
    vlmtest::guarded_memory::Guard(sizeof(vlmxl::TvlmExcelTaskPanesManager));
    vlmtest::guarded_memory::Guard(sizeof(vlmxl::TvlmReceiverWindow));
    vlmtest::guarded_memory::Guard(sizeof(vlmxl::TRegionCloseButtonClickMessage));
    vlmtest::guarded_memory::Guard(sizeof(vlmfw::TvlmCOMAddInModule));
  }
  void TearDown() override { vlm::FinalizeEngineModule(); }
};
::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new Environment);

constexpr wchar_t kAddInName[] = L"coVlmLifetimeTest";

bool LogHas(const std::wstring& text) { return vlm::Log()->GetText().find(text) != std::wstring::npos; }

class Session : public excel_tests::Connected {
 public:
  explicit Session(const wchar_t* version = L"12.0") : excel_tests::Connected(version, true, kAddInName) {}
  Item* AddItem(vlmxl::TvlmExcelTaskPanePosition position) {
    auto* item = manager->Items()->Add();
    item->SetPosition(position);
    item->SetTaskPaneClassName(L"TLifePane");
    return item;
  }
  TvlmExcelTaskPane* Pane(int item = 0) const { return manager->Items()->Item(item)->FirstInstance(); }
  // As the host carries out COMAddIn.Connect = False: at once, and only the first time.
  void Disconnect() {
    vlmfw::TvlmCOMAddInModule* connected = module;
    if (!connected) return;
    module = nullptr;
    manager = nullptr;
    try {
      connected->Disconnect();
    } catch (...) {
    }
    vcl::Free(connected);
  }
};

// No window of the process is locked against updates any more.
bool NothingLocked(HWND any) {
  if (!LockWindowUpdate(any)) return false;
  LockWindowUpdate(nullptr);
  return true;
}

class LifetimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vlm::Log()->Clear();
    excel_tests::DeleteAddInKeys(kAddInName);
    TLifePane::made = 0;
    TLifePane::onMade = nullptr;
    faults = vlmtest::guarded_memory::FaultsSeen();
  }
  void TearDown() override {
    TLifePane::onMade = nullptr;
    excel_tests::DeleteAddInKeys(kAddInName);
    EXPECT_EQ(vlmtest::guarded_memory::FaultsSeen(), faults) << "freed memory was touched where the fault was swallowed";
  }
  size_t faults = 0;
};

// The guard itself: a freed manager, receiver and pane are unreadable, not merely freed.
TEST_F(LifetimeTest, FreedObjectsOfTheAddInBecomeUnreadable) {
  Dialogs dialogs;
  Session s;
  s.AddItem(vlmxl::pTop);
  s.Start();
  const void* manager = s.manager;
  const void* module = s.module;
  const void* pane = s.Pane();
  ASSERT_NE(pane, nullptr);
  EXPECT_FALSE(vlmtest::guarded_memory::IsFreedGuarded(manager));
  const size_t before = vlmtest::guarded_memory::GuardedCount();
  s.Disconnect();
  EXPECT_TRUE(vlmtest::guarded_memory::IsFreedGuarded(manager));
  EXPECT_TRUE(vlmtest::guarded_memory::IsFreedGuarded(module));
  EXPECT_TRUE(vlmtest::guarded_memory::IsFreedGuarded(pane));
  EXPECT_GT(before, 5u);
}

// --- the close button -------------------------------------------------------------------

struct CloseCase {
  const char* name;
  // What the close handler does; the session, its item and the clicked pane.
  void (*handler)(Session&, Item*, TvlmExcelTaskPane*, vlmxl::TvlmExcelCloseButtonClickEventArgs&);
  bool disconnects;
};

class CloseHandlerFrees : public LifetimeTest, public ::testing::WithParamInterface<CloseCase> {};

// The click reaches the receiver as the engine sends it, posted; the handler runs inside
// the receiver's window procedure.
TEST_P(CloseHandlerFrees, WhatRaisedItIsNotTouchedAgain) {
  const CloseCase& c = GetParam();
  Dialogs dialogs;
  Session s;
  Item* item = s.AddItem(vlmxl::pTop);
  item->SetCloseButton(true);
  const RECT deskBefore = ParentRect(s.host->Desk());
  s.Start();
  TvlmExcelTaskPane* pane = s.Pane();
  ASSERT_NE(pane, nullptr);
  const HWND form = pane->Handle();
  const HWND receiver = s.manager->GetReceiverHandle();
  const void* manager = s.manager;
  int calls = 0;
  pane->OnVLMCloseButtonClick = [&s, item, pane, &calls, &c](vcl::TComponent*,
                                                             vlmxl::TvlmExcelCloseButtonClickEventArgs& args) {
    ++calls;
    c.handler(s, item, pane, args);
  };
  const UINT closeClick = RegisterWindowMessageW(L"WM_VLMCLOSEBUTTONCLICK");
  ASSERT_TRUE(PostMessageW(receiver, closeClick, reinterpret_cast<WPARAM>(form), 0));
  xlhost::Host::Pump(100);
  EXPECT_EQ(calls, 1) << c.name;
  EXPECT_TRUE(vlmtest::guarded_memory::IsFreedGuarded(pane)) << c.name;
  EXPECT_FALSE(IsWindow(form)) << c.name;
  const RECT deskAfter = ParentRect(s.host->Desk());
  EXPECT_TRUE(EqualRect(&deskAfter, &deskBefore)) << c.name << ": the workbook area has its room again";
  if (c.disconnects) {
    EXPECT_TRUE(vlmtest::guarded_memory::IsFreedGuarded(manager)) << c.name;
    EXPECT_FALSE(IsWindow(receiver)) << c.name;
  } else {
    ASSERT_NE(s.manager, nullptr);
    // The receiver still answers the next click, and nothing is left busy.
    PostMessageW(receiver, closeClick, reinterpret_cast<WPARAM>(form), 0);
    xlhost::Host::Pump(50);
    EXPECT_FALSE(LogHas(L"TvlmReceiverWindow.WndProc Executing")) << c.name;
  }
  EXPECT_TRUE(NothingLocked(s.host->MainWindow())) << c.name;
  EXPECT_TRUE(dialogs.boxes.empty()) << c.name << ": " << (dialogs.boxes.empty() ? "" : "a box");
}

INSTANTIATE_TEST_SUITE_P(
    Handlers, CloseHandlerFrees,
    ::testing::Values(
        CloseCase{"disables its item", [](Session&, Item* item, TvlmExcelTaskPane*,
                                          vlmxl::TvlmExcelCloseButtonClickEventArgs&) { item->SetEnabled(false); },
                  false},
        CloseCase{"frees its pane", [](Session&, Item*, TvlmExcelTaskPane* pane,
                                       vlmxl::TvlmExcelCloseButtonClickEventArgs&) { vcl::Free(pane); },
                  false},
        CloseCase{"changes the item's class",
                  [](Session&, Item* item, TvlmExcelTaskPane*, vlmxl::TvlmExcelCloseButtonClickEventArgs&) {
                    item->SetTaskPaneClassName(L"TOtherLifePane");
                  },
                  false},
        CloseCase{"asks for the item to be disabled and disables it itself",
                  [](Session&, Item* item, TvlmExcelTaskPane*, vlmxl::TvlmExcelCloseButtonClickEventArgs& args) {
                    args.DisableItem = true;
                    item->SetEnabled(false);
                  },
                  false},
        CloseCase{"clears the items",
                  [](Session& s, Item*, TvlmExcelTaskPane*, vlmxl::TvlmExcelCloseButtonClickEventArgs&) {
                    s.manager->Items()->Clear();
                  },
                  false},
        CloseCase{"disconnects the add-in",
                  [](Session& s, Item*, TvlmExcelTaskPane*, vlmxl::TvlmExcelCloseButtonClickEventArgs&) {
                    s.Disconnect();
                  },
                  true},
        // The manager disables the item; the pane goes with its hide event, whose handler
        // disconnects while the pane is being freed.
        CloseCase{"asks for the item to be disabled, and the hide handler disconnects",
                  [](Session& s, Item*, TvlmExcelTaskPane* pane, vlmxl::TvlmExcelCloseButtonClickEventArgs& args) {
                    args.CloseTaskPane = false;
                    args.DisableItem = true;
                    pane->OnVLMAfterTaskPaneHide = [&s](vcl::TComponent*, auto&) { s.Disconnect(); };
                  },
                  true}),
    [](const ::testing::TestParamInfo<CloseCase>& info) { return "Case" + std::to_string(info.index); });

using excel_tests::FindPart;

// The user's own click on the close button, to a handler that ends the add-in.
TEST_F(LifetimeTest, ClickOnTheCloseButtonWhoseHandlerDisconnects) {
  Dialogs dialogs;
  Session s;
  Item* item = s.AddItem(vlmxl::pTop);
  item->SetCloseButton(true);
  const RECT deskBefore = ParentRect(s.host->Desk());
  s.Start();
  TvlmExcelTaskPane* pane = s.Pane();
  ASSERT_NE(pane, nullptr);
  const void* manager = s.manager;
  pane->OnVLMCloseButtonClick = [&s](vcl::TComponent*, auto&) { s.Disconnect(); };
  vlm::TvlmContainerPane* enginePane = pane->FContainerPane;
  ASSERT_NE(enginePane, nullptr);
  const HWND paneWindow = enginePane->Handle();
  vlm::TvlmPanePart* close = FindPart(enginePane->MainParts(), L"TvlmPanePartCloseButton");
  ASSERT_NE(close, nullptr);
  POINT at{(close->Bounds.left + close->Bounds.right) / 2, (close->Bounds.top + close->Bounds.bottom) / 2};
  ClientToScreen(paneWindow, &at);
  SetForegroundWindow(s.host->MainWindow());
  SetCursorPos(at.x, at.y);
  xlhost::Host::Pump(50);
  ASSERT_EQ(WindowFromPoint(at), paneWindow);
  INPUT input[2] = {};
  input[0].type = input[1].type = INPUT_MOUSE;
  input[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  input[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(2, input, sizeof(INPUT));
  xlhost::Host::Pump(150);
  EXPECT_TRUE(vlmtest::guarded_memory::IsFreedGuarded(manager));
  EXPECT_TRUE(vlmtest::guarded_memory::IsFreedGuarded(pane));
  EXPECT_FALSE(IsWindow(paneWindow));
  const RECT deskAfter = ParentRect(s.host->Desk());
  EXPECT_TRUE(EqualRect(&deskAfter, &deskBefore));
  EXPECT_TRUE(dialogs.boxes.empty());
}

// --- showing ------------------------------------------------------------------------------

struct ShowCase {
  const char* name;
  bool before;       // the before-show handler acts, else the after-show one
  bool disconnects;  // else it disables its item
};

class ShowHandlerFrees : public LifetimeTest, public ::testing::WithParamInterface<ShowCase> {};

TEST_P(ShowHandlerFrees, ThePaneIsNotTouchedAgain) {
  const ShowCase& c = GetParam();
  Dialogs dialogs;
  Session s;
  Item* item = s.AddItem(vlmxl::pTop);
  const RECT deskBefore = ParentRect(s.host->Desk());
  s.Start();
  TvlmExcelTaskPane* pane = s.Pane();
  ASSERT_NE(pane, nullptr);
  pane->Hide();
  const void* manager = s.manager;
  auto act = [&s, item, &c] {
    if (c.disconnects)
      s.Disconnect();
    else
      item->SetEnabled(false);
  };
  if (c.before)
    pane->OnVLMBeforeTaskPaneShow = [act](vcl::TComponent*, auto&) { act(); };
  else
    pane->OnVLMAfterTaskPaneShow = [act](vcl::TComponent*, auto&) { act(); };
  pane->Show();
  xlhost::Host::Pump(50);
  EXPECT_TRUE(vlmtest::guarded_memory::IsFreedGuarded(pane)) << c.name;
  EXPECT_EQ(vlmtest::guarded_memory::IsFreedGuarded(manager), c.disconnects) << c.name;
  const RECT deskAfter = ParentRect(s.host->Desk());
  EXPECT_TRUE(EqualRect(&deskAfter, &deskBefore)) << c.name;
  EXPECT_TRUE(dialogs.boxes.empty()) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Handlers, ShowHandlerFrees,
                         ::testing::Values(ShowCase{"before show, disables its item", true, false},
                                           ShowCase{"before show, disconnects", true, true}),
                         [](const ::testing::TestParamInfo<ShowCase>& info) {
                           return std::string(info.param.before ? "Before" : "After") +
                                  (info.param.disconnects ? "Disconnects" : "Disables");
                         });

// --- re-docking -----------------------------------------------------------------------------

struct RedockCase {
  const char* name;
  bool onHide;       // the hide handler acts, else the before-show handler of the re-show
  bool disconnects;  // else it disables its item
};

class RedockHandlerFrees : public LifetimeTest, public ::testing::WithParamInterface<RedockCase> {};

// The drop is posted to the pane's form as the drag overlay posts it.
TEST_P(RedockHandlerFrees, ThePaneIsNotShownAgain) {
  const RedockCase& c = GetParam();
  Dialogs dialogs;
  Session s;
  Item* item = s.AddItem(vlmxl::pTop);
  item->SetIsDragDropAllowed(true);
  item->SetAllowedDropPositions(vlmxl::DropSet(vlmxl::dpTop) | vlmxl::DropSet(vlmxl::dpLeft));
  const RECT deskBefore = ParentRect(s.host->Desk());
  s.Start();
  TvlmExcelTaskPane* pane = s.Pane();
  ASSERT_NE(pane, nullptr);
  const void* manager = s.manager;
  int raised = 0;
  auto act = [&s, item, &c, &raised] {
    if (raised++) return;
    if (c.disconnects)
      s.Disconnect();
    else
      item->SetEnabled(false);
  };
  if (c.onHide)
    pane->OnVLMAfterTaskPaneHide = [act](vcl::TComponent*, auto&) mutable { act(); };
  else
    pane->OnVLMBeforeTaskPaneShow = [act](vcl::TComponent*, auto&) mutable { act(); };
  ASSERT_TRUE(PostMessageW(pane->Handle(), vlm::WM_VLMSETDRAGFORM, vlm::itExcelMainWindow, vlm::wlLeft));
  xlhost::Host::Pump(100);
  EXPECT_EQ(raised, 1) << c.name;
  EXPECT_TRUE(vlmtest::guarded_memory::IsFreedGuarded(pane)) << c.name;
  EXPECT_EQ(vlmtest::guarded_memory::IsFreedGuarded(manager), c.disconnects) << c.name;
  if (!c.disconnects) {
    // The new side is still the item's and saved.
    EXPECT_EQ(item->Position(), vlmxl::pLeft) << c.name;
    EXPECT_EQ(item->FirstInstance(), nullptr) << c.name;
  }
  const RECT deskAfter = ParentRect(s.host->Desk());
  EXPECT_TRUE(EqualRect(&deskAfter, &deskBefore)) << c.name;
  EXPECT_TRUE(NothingLocked(s.host->MainWindow())) << c.name;
  EXPECT_TRUE(dialogs.boxes.empty()) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Handlers, RedockHandlerFrees,
                         ::testing::Values(RedockCase{"hide handler disables its item", true, false},
                                           RedockCase{"hide handler disconnects", true, true},
                                           RedockCase{"show handler disables its item", false, false},
                                           RedockCase{"show handler disconnects", false, true}),
                         [](const ::testing::TestParamInfo<RedockCase>& info) {
                           return std::string(info.param.onHide ? "Hide" : "Show") +
                                  (info.param.disconnects ? "Disconnects" : "Disables");
                         });

// --- cell editing ---------------------------------------------------------------------------

// The hook procedure that sees the focus move calls the handler; the handler ends the add-in,
// its hook set with it. The focus move itself still happens.
TEST_F(LifetimeTest, CellEditHandlerThatDisconnects) {
  Dialogs dialogs;
  Session s;
  s.AddItem(vlmxl::pTop);
  s.AddItem(vlmxl::pBottom);
  s.Start();
  TvlmExcelTaskPane* first = s.Pane(0);
  TvlmExcelTaskPane* second = s.Pane(1);
  ASSERT_TRUE(first && second);
  const void* manager = s.manager;
  int firstHeard = 0;
  int secondHeard = 0;
  first->OnVLMBeforeCellEdit = [&](vcl::TComponent*, auto&) {
    ++firstHeard;
    s.Disconnect();
  };
  second->OnVLMBeforeCellEdit = [&](vcl::TComponent*, auto&) { ++secondHeard; };
  s.host->BeginCellEdit(true);
  EXPECT_EQ(firstHeard, 1);
  EXPECT_EQ(secondHeard, 0) << "the second pane went with the add-in";
  EXPECT_TRUE(vlmtest::guarded_memory::IsFreedGuarded(manager));
  EXPECT_TRUE(vlmtest::guarded_memory::IsFreedGuarded(second));
  EXPECT_EQ(GetFocus(), s.host->InCellEdit());
  s.host->EndCellEdit();
  EXPECT_EQ(GetFocus(), s.host->Workbook());
  EXPECT_TRUE(dialogs.boxes.empty());
}

// --- start-up and shut-down -------------------------------------------------------------------

enum class StartupHandler { Initialize, InstanceCreate, AfterShow };

struct StartupCase {
  const char* name;
  StartupHandler handler;
  int panesMade;
};

class StartupHandlerDisconnects : public LifetimeTest, public ::testing::WithParamInterface<StartupCase> {};

TEST_P(StartupHandlerDisconnects, StartupEndsWithTheAddIn) {
  const StartupCase& c = GetParam();
  Dialogs dialogs;
  Session s;
  s.AddItem(vlmxl::pTop);
  s.AddItem(vlmxl::pBottom);
  const RECT deskBefore = ParentRect(s.host->Desk());
  const void* manager = s.manager;
  const void* module = s.module;
  switch (c.handler) {
    case StartupHandler::Initialize:
      s.manager->OnVLMInitialize = [&s](vcl::TComponent*, auto&) { s.Disconnect(); };
      break;
    case StartupHandler::InstanceCreate:
      s.manager->OnVLMBeforeTaskPaneInstanceCreate = [&s](vcl::TComponent*, auto&) { s.Disconnect(); };
      break;
    case StartupHandler::AfterShow:
      TLifePane::onMade = [&s](TLifePane* pane) {
        pane->OnVLMAfterTaskPaneShow = [&s](vcl::TComponent*, auto&) { s.Disconnect(); };
      };
      break;
  }
  s.Start();
  EXPECT_TRUE(vlmtest::guarded_memory::IsFreedGuarded(manager)) << c.name;
  EXPECT_TRUE(vlmtest::guarded_memory::IsFreedGuarded(module)) << c.name;
  EXPECT_EQ(TLifePane::made, c.panesMade) << c.name;
  const RECT deskAfter = ParentRect(s.host->Desk());
  EXPECT_TRUE(EqualRect(&deskAfter, &deskBefore)) << c.name;
  EXPECT_TRUE(NothingLocked(s.host->MainWindow())) << c.name << ": the update lock of the first showing ended";
  EXPECT_EQ(vcl::Application().Handle(), nullptr) << c.name << ": as the disconnection left it";
  EXPECT_TRUE(dialogs.boxes.empty()) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Handlers, StartupHandlerDisconnects,
                         ::testing::Values(StartupCase{"initialize", StartupHandler::Initialize, 0},
                                           StartupCase{"instance create", StartupHandler::InstanceCreate, 0},
                                           StartupCase{"after show", StartupHandler::AfterShow, 1}),
                         [](const ::testing::TestParamInfo<StartupCase>& info) {
                           return "Case" + std::to_string(info.index);
                         });

// The host reports its begin shut-down; the first pane's hide handler disconnects the
// add-in before the manager has hidden the second one.
TEST_F(LifetimeTest, HideHandlerThatDisconnectsDuringBeginShutdown) {
  Dialogs dialogs;
  Session s;
  s.AddItem(vlmxl::pTop);
  s.AddItem(vlmxl::pBottom);
  const RECT deskBefore = ParentRect(s.host->Desk());
  s.Start();
  TvlmExcelTaskPane* first = s.Pane(0);
  TvlmExcelTaskPane* second = s.Pane(1);
  ASSERT_TRUE(first && second);
  const HWND firstForm = first->Handle();
  const HWND secondForm = second->Handle();
  const void* manager = s.manager;
  int secondHidden = 0;
  first->OnVLMAfterTaskPaneHide = [&s](vcl::TComponent*, auto&) { s.Disconnect(); };
  second->OnVLMAfterTaskPaneHide = [&secondHidden](vcl::TComponent*, auto&) { ++secondHidden; };
  vlmfw::TvlmCOMAddInModule* module = s.module;
  module->BeginShutdown();  // as the add-in object passes the host's call on
  EXPECT_TRUE(vlmtest::guarded_memory::IsFreedGuarded(manager));
  EXPECT_TRUE(vlmtest::guarded_memory::IsFreedGuarded(module));
  EXPECT_TRUE(vlmtest::guarded_memory::IsFreedGuarded(first));
  EXPECT_TRUE(vlmtest::guarded_memory::IsFreedGuarded(second));
  EXPECT_EQ(secondHidden, 1) << "the second pane still hid with its event";
  EXPECT_FALSE(IsWindow(firstForm));
  EXPECT_FALSE(IsWindow(secondForm));
  // The finalize that came inside begin shut-down freed the panes before the engine stopped.
  EXPECT_TRUE(LogHas(L"TvlmExcelTaskPanesManager.DoAddInFinalize: begin shut-down not finished"));
  const RECT deskAfter = ParentRect(s.host->Desk());
  EXPECT_TRUE(EqualRect(&deskAfter, &deskBefore));
  EXPECT_TRUE(dialogs.boxes.empty());
}

}  // namespace
