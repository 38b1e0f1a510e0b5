// The Excel task pane and the manager's show path, in the stand-in host.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "classlib/ClassRegistry.h"
#include "classlib/Exceptions.h"
#include "engine/base/vlmDialogs.h"
#include "engine/vlmEngine.h"
#include "engine/base/vlmGlobals.h"
#include "engine/base/vlmLog.h"
#include "engine/forms/vlmFormRegion.h"
#include "engine/pane/vlmContainerPane.h"
#include "excel/vlmxlFormsManager.h"
#include "excel/vlmxlTaskPane.h"
#include "framework/AddInModule.h"
#include "sdk/addin_connection.h"
#include "xlhost/host.h"

#include "excel_session.h"
#include "tests/engine/bad_addresses.h"

namespace {

using excel_tests::Dialogs;
using vlmxl::TvlmExcelTaskPane;

// A pane form class of the test, registered by name as an add-in registers its own.
class TTestPane : public TvlmExcelTaskPane {
 public:
  using TvlmExcelTaskPane::TvlmExcelTaskPane;
  // The pane's log lines start with this name; the test of the posted block looks for
  // "TTestPane.DoReceiveVlmPostMessageCluster".
  std::wstring ClassName() const override { return L"TTestPane"; }
};

// Not a pane: an item naming it must not get one.
class TNotAPane : public vcl::TComponent {
 public:
  using vcl::TComponent::TComponent;
};

// Runs once for the whole test program, before the first test and after the last. GoogleTest takes
// ownership of the object registered below, so nothing here deletes it. The pane classes are
// registered here because items refer to them by name.
class Environment : public ::testing::Environment {
 public:
  void SetUp() override {
    vlm::InitializeEngineModule();
    vlmxl::InitializeExcelModule();
    vcl::RegisterComponentClass(L"TTestPane", vcl::ComponentClass<TTestPane>());
    vcl::RegisterComponentClass(L"TNotAPane", vcl::ComponentClass<TNotAPane>());
  }
  void TearDown() override { vlm::FinalizeEngineModule(); }
};
::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new Environment);

// Part of the registry paths that the tests expect and of the keys that the fixture deletes, so
// all of them must use this constant.
constexpr wchar_t kAddInName[] = L"coVlmPaneTest";

bool LogHas(const std::wstring& text) { return vlm::Log()->GetText().find(text) != std::wstring::npos; }

void DeleteKeys() { excel_tests::DeleteAddInKeys(kAddInName); }

using excel_tests::ParentRect;

// A manager with items on a module, connected to a stand-in host.
class Session : public excel_tests::Connected {
 public:
  // Passes the test's own add-in name on, so that settings saved by a pane land under the keys
  // that PaneTest clears.
  explicit Session(const wchar_t* version = L"12.0", bool visible = true)
      : excel_tests::Connected(version, visible, kAddInName) {}
  // Call it before Start to have the pane shown during start-up; an item added later needs its own
  // DoShowForm. The collection owns the item, so the returned pointer is good only as long as the
  // collection is.
  vlmxl::TvlmExcelTaskPanesCollectionItem* AddItem(vlmxl::TvlmExcelTaskPanePosition position,
                                                   const wchar_t* className = L"TTestPane") {
    auto* item = manager->Items()->Add();
    item->SetPosition(position);
    item->SetTaskPaneClassName(className);
    return item;
  }
  // Null while the item has no pane. The pane can be freed by a shut-down, a close click or a
  // change of items, so fetch it again after such a step instead of keeping the pointer.
  TvlmExcelTaskPane* Pane(int item = 0) const { return manager->Items()->Item(item)->FirstInstance(); }
};

// The keys are deleted before each test as well as after it, because settings left by a run that
// was cut short could change where a pane is shown.
class PaneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vlm::Log()->Clear();
    DeleteKeys();
  }
  void TearDown() override { DeleteKeys(); }
};

// --- the show path ---------------------------------------------------------------------

TEST_F(PaneTest, ShowsOnePaneAtTheTopAndGivesTheAreaBackAtShutdown) {
  Dialogs dialogs;
  Session s(L"12.0");
  s.AddItem(vlmxl::pTop);
  // Measured before Start, because start-up already shows the pane and shrinks the area.
  const RECT deskBefore = ParentRect(s.host->Desk());
  s.Start();
  TvlmExcelTaskPane* pane = s.Pane();
  ASSERT_NE(pane, nullptr);
  EXPECT_EQ(s.manager->Items()->Item(0)->Forms().Count(), 1);
  EXPECT_TRUE(pane->GetVisible());
  EXPECT_TRUE(pane->FInjected);
  EXPECT_EQ(pane->FTargetWindow, s.host->Desk());
  EXPECT_EQ(pane->TargetWindow(), s.host->Desk());
  EXPECT_EQ(pane->FLayout, vlm::wlTop);

  // The pane window lives beside XLDESK and takes a strip at its top.
  HWND paneWindow = GetParent(pane->Handle());
  ASSERT_NE(paneWindow, nullptr);
  // The form sits in a pane window whose parent is the main window, so there are two levels
  // between the form and Excel.
  EXPECT_EQ(GetParent(paneWindow), s.host->MainWindow());
  EXPECT_TRUE(IsWindowVisible(paneWindow));
  EXPECT_TRUE(IsWindowVisible(pane->Handle()));
  const RECT paneRect = ParentRect(paneWindow);
  const RECT desk = ParentRect(s.host->Desk());
  EXPECT_GT(paneRect.bottom - paneRect.top, 0);
  // Allows an overlap of one pixel: with the area starting at 100, the pane may end at 101.
  EXPECT_LE(paneRect.bottom, desk.top + 1);
  // An unchanged bottom together with a smaller height means that the room was taken from the top
  // alone.
  EXPECT_EQ(desk.bottom, deskBefore.bottom);
  EXPECT_LT(desk.bottom - desk.top, deskBefore.bottom - deskBefore.top);

  // Showing again while the pane is visible does nothing but log.
  const vlmxl::TExcelContextArgs context(s.host->MainWindow());
  s.manager->DoShowForm(*s.manager->Items()->Item(0), &context);
  EXPECT_EQ(s.manager->Items()->Item(0)->Forms().Count(), 1);
  EXPECT_EQ(s.Pane(), pane);

  // Kept because the shut-down destroys the pane; afterwards only the bare handle can still be
  // asked about.
  HWND form = pane->Handle();
  s.module->BeginShutdown();
  EXPECT_EQ(s.manager->Items()->Item(0)->FirstInstance(), nullptr);
  EXPECT_FALSE(IsWindow(form));
  const RECT deskAfter = ParentRect(s.host->Desk());
  EXPECT_EQ(deskAfter.top, deskBefore.top);
  EXPECT_EQ(deskAfter.bottom, deskBefore.bottom);
  EXPECT_TRUE(dialogs.boxes.empty()) << (dialogs.boxes.empty() ? std::wstring() : dialogs.boxes[0].text);
}

TEST_F(PaneTest, ItemsThatMayNotShowGetNoPane) {
  Dialogs dialogs;
  Session s;
  // The first three items are turned down by the check of their properties and leave only a log
  // line. The last two pass it and fail when their class is looked up, so two boxes are expected
  // for five items.
  s.AddItem(vlmxl::pUnknown);
  s.AddItem(vlmxl::pTop, L"");
  s.AddItem(vlmxl::pTop)->SetEnabled(false);
  s.AddItem(vlmxl::pLeft, L"TNotAPane");
  s.AddItem(vlmxl::pLeft, L"TNoSuchClass");
  s.Start();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(s.Pane(i), nullptr) << i;
  EXPECT_TRUE(LogHas(L"not PropertiesIsSetToShowUpForm"));
  // A class that is missing or no pane is reported with the show's location.
  ASSERT_EQ(dialogs.boxes.size(), 2u);
  // Both bad items are reported, so the failure of one does not keep the next from being tried.
  EXPECT_TRUE(dialogs.Said(L"(DoShowForm)"));
  EXPECT_TRUE(dialogs.Said(L"TvlmXlFormsCollectionItem.CreateForm: Class TNotAPane is not a TvlmExcelTaskPane"));
  EXPECT_TRUE(dialogs.Said(L"TvlmXlFormsCollectionItem.CreateForm: Class TNoSuchClass not found"));
}

TEST_F(PaneTest, CreateEventCanCancelAndIsAskedAgain) {
  Dialogs dialogs;
  Session s;
  auto* item = s.AddItem(vlmxl::pBottom);
  int asked = 0;
  // Captured by reference, so the handler's answer can be changed between the two shows without
  // setting a new handler.
  bool cancel = true;
  s.manager->OnVLMBeforeTaskPaneInstanceCreate = [&](vcl::TComponent* sender,
                                                     vlmxl::TvlmBeforeTaskPaneInstanceCreateEventArgs& args) {
    EXPECT_EQ(sender, s.manager);
    EXPECT_EQ(args.Item, item);
    ++asked;
    args.Cancel = cancel;
  };
  s.Start();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(s.Pane(), nullptr);
  cancel = false;
  const vlmxl::TExcelContextArgs context(s.host->MainWindow());
  // Start-up shows each item once, so the second attempt has to be made by hand. A cancelled
  // creation is not remembered: the handler is asked again, and this time the pane is made.
  s.manager->DoShowForm(*item, &context);
  EXPECT_EQ(asked, 2);
  ASSERT_NE(s.Pane(), nullptr);
  EXPECT_TRUE(s.Pane()->GetVisible());
  EXPECT_EQ(s.Pane()->FLayout, vlm::wlBottom);
}

TEST_F(PaneTest, MissingWorkbookAreaOnlyWarns) {
  Dialogs dialogs;
  Session s;
  auto* item = s.AddItem(vlmxl::pTop);
  bool asked = false;
  s.manager->OnVLMBeforeTaskPaneInstanceCreate = [&](vcl::TComponent*, auto&) { asked = true; };
  s.Start();
  // Frees the pane made at start-up. With no pane left, the show below would have to create one,
  // and so would have to raise the create event if it got that far.
  s.module->BeginShutdown();
  vlm::Log()->Clear();
  // Removes the workbook area but leaves the main window, so the context below is still valid.
  s.host->DestroyWorkbookArea();
  const vlmxl::TExcelContextArgs context(s.host->MainWindow());
  // Start has already set the flag when it made the first pane.
  asked = false;
  s.manager->DoShowForm(*item, &context);
  EXPECT_FALSE(asked);
  EXPECT_EQ(s.Pane(), nullptr);
  wchar_t expected[128];
  // The handle in the warning is that of the main window that was searched, not of the area that
  // is missing.
  swprintf(expected, 128, L"DoShowForm:  Window not found. Handle: %llX ItemType = 21",
           static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(s.host->MainWindow())));
  EXPECT_TRUE(LogHas(expected)) << vlm::Log()->GetText();
}

TEST_F(PaneTest, ShowEventsAndACancelledShow) {
  Dialogs dialogs;
  Session s;
  s.AddItem(vlmxl::pTop);
  std::vector<std::string> events;
  bool cancel = true;
  s.Start();
  TvlmExcelTaskPane* pane = s.Pane();
  ASSERT_NE(pane, nullptr);
  // The pane is already visible after Start. Hiding it first, before any handler is set, makes the
  // next Show a real one and keeps this hide out of the recorded events.
  pane->Hide();
  ASSERT_FALSE(pane->GetVisible());
  pane->OnVLMBeforeTaskPaneShow = [&](vcl::TComponent* sender, vlmxl::TvlmBeforeTaskPaneShowEventArgs&) {
    EXPECT_EQ(sender, pane);
    events.push_back("before");
    // The event arguments are not used to cancel: a handler refuses the show by making the pane
    // invisible from within the event.
    if (cancel) pane->SetVisible(false);
  };
  pane->OnVLMAfterTaskPaneShow = [&](vcl::TComponent*, vlmxl::TvlmAfterTaskPaneShowEventArgs&) {
    events.push_back("after");
  };
  pane->OnVLMAfterTaskPaneHide = [&](vcl::TComponent*, vlmxl::TvlmAfterTaskPaneHideEventArgs&) {
    events.push_back("hidden");
  };
  pane->Show();
  // A cancelled show ends after "before": there is no "after", and the pane is not put into
  // Excel's window.
  EXPECT_EQ(events, (std::vector<std::string>{"before"}));
  EXPECT_FALSE(pane->GetVisible());
  EXPECT_FALSE(pane->FInjected);
  cancel = false;
  pane->Show();
  EXPECT_EQ(events, (std::vector<std::string>{"before", "before", "after"}));
  EXPECT_TRUE(pane->GetVisible());
  EXPECT_TRUE(pane->FInjected);
  pane->Hide();
  EXPECT_EQ(events.back(), "hidden");
  // Hiding a pane that is not shown raises nothing.
  pane->HideTaskPane(true);
  // Still the four from above: before, before, after, hidden.
  EXPECT_EQ(events.size(), 4u);
}

TEST_F(PaneTest, ShowOfAnItemWithoutSideIsReported) {
  Dialogs dialogs;
  Session s;
  auto* item = s.AddItem(vlmxl::pTop);
  s.Start();
  TvlmExcelTaskPane* pane = s.Pane();
  ASSERT_NE(pane, nullptr);
  pane->Hide();
  vlm::AppWindowProperty prop;
  vlm::InitAppWindowProperty(prop);
  const vlmxl::TExcelContextArgs context(s.host->MainWindow());
  // The record is filled while the item still has a side, and the side is taken away only
  // afterwards. The failure therefore arises inside VlmXlShow and not while the record is
  // prepared.
  item->SetAppWindowProperty(context, prop);
  item->SetPosition(vlmxl::pUnknown);
  // The error is reported in a box and does not reach the caller; the pane stays hidden.
  pane->VlmXlShow(prop, true);
  EXPECT_FALSE(pane->GetVisible());
  ASSERT_EQ(dialogs.boxes.size(), 1u);
  EXPECT_TRUE(dialogs.Said(L"(VlmXlShow)"));
  EXPECT_TRUE(dialogs.Said(L"VlmXlShow: GetVlmLayout: The accordance not found."));
}

TEST_F(PaneTest, CaptionReachesTheRecordCut) {
  Dialogs dialogs;
  Session s;
  s.AddItem(vlmxl::pTop);
  s.Start();
  TvlmExcelTaskPane* pane = s.Pane();
  ASSERT_NE(pane, nullptr);
  // Longer than the record can hold: of these 70 characters the first 59 arrive and the rest are
  // dropped.
  pane->SetText(std::wstring(70, L'c'));
  vlm::AppWindowProperty prop;
  vlm::InitAppWindowProperty(prop);
  pane->UpdateAppWindowProperty(prop);
  EXPECT_EQ(vlm::GetRecordCaption(prop.Caption), std::wstring(59, L'c'));
  EXPECT_EQ(prop.Splitter, 1);
}

// --- the close button ----------------------------------------------------------------

TEST_F(PaneTest, CloseButtonHidesOrDisablesAsTheHandlerSays) {
  Dialogs dialogs;
  Session s;
  auto* item = s.AddItem(vlmxl::pTop);
  s.Start();
  TvlmExcelTaskPane* pane = s.Pane();
  ASSERT_NE(pane, nullptr);
  // A window of no pane finds nothing and does nothing.
  s.manager->CloseButtonClicked(s.host->Desk());
  EXPECT_TRUE(pane->GetVisible());
  // Without a handler: hidden. The engine posts the click to the receiver window.
  const UINT closeClick = RegisterWindowMessageW(L"WM_VLMCLOSEBUTTONCLICK");
  ASSERT_TRUE(PostMessageW(s.manager->GetReceiverHandle(), closeClick, reinterpret_cast<WPARAM>(pane->Handle()), 0));
  // The click is posted, not sent, so nothing happens until the message loop has run.
  xlhost::Host::Pump(50);
  EXPECT_FALSE(pane->GetVisible());
  // A hidden pane is kept with its item still enabled, so the same object can be shown again.
  pane->Show();
  ASSERT_TRUE(pane->GetVisible());
  // A handler that keeps the pane open but disables the item: the pane is freed.
  pane->OnVLMCloseButtonClick = [&](vcl::TComponent* sender, vlmxl::TvlmExcelCloseButtonClickEventArgs& args) {
    EXPECT_EQ(sender, pane);
    // The values a handler starts from: without any change the pane is hidden and the item stays
    // enabled.
    EXPECT_TRUE(args.CloseTaskPane);
    EXPECT_FALSE(args.DisableItem);
    args.CloseTaskPane = false;
    args.DisableItem = true;
  };
  HWND form = pane->Handle();
  // Called directly, so it is finished on return. The pane that raised the event no longer exists
  // then, so the checks go by the item and the saved handle.
  s.manager->CloseButtonClicked(form);
  EXPECT_FALSE(item->Enabled());
  EXPECT_EQ(item->FirstInstance(), nullptr);
  EXPECT_FALSE(IsWindow(form));
  EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(PaneTest, CellEditAndFocusReachThePanes) {
  Dialogs dialogs;
  Session s;
  s.AddItem(vlmxl::pTop);
  s.AddItem(vlmxl::pUnknown);  // no pane: skipped
  s.AddItem(vlmxl::pLeft);
  s.Start();
  std::vector<std::string> heard;
  for (int i : {0, 2}) {
    TvlmExcelTaskPane* pane = s.Pane(i);
    ASSERT_NE(pane, nullptr);
    const std::string name = std::to_string(i);
    // The name is captured by value because it ends with each turn of the loop, while the list is
    // shared by reference.
    pane->OnVLMBeforeCellEdit = [&heard, name](vcl::TComponent*, auto&) { heard.push_back("before " + name); };
    pane->OnVLMAfterCellEdit = [&heard, name](vcl::TComponent*, auto&) {
      heard.push_back("after " + name);
      // Thrown after the entry is made, so the list can show that both handlers ran although the
      // first one failed.
      throw std::runtime_error("after-edit broke");
    };
    pane->OnVLMEnter = [&heard, name](vcl::TComponent*, auto&) { heard.push_back("enter " + name); };
    pane->OnVLMExit = [&heard, name](vcl::TComponent*, auto&) { heard.push_back("exit " + name); };
  }
  s.manager->DoBeforeCellEdit();
  s.manager->DoAfterCellEdit();
  s.Pane(2)->SetActiveState(true);
  s.Pane(2)->SetActiveState(false);
  // All panes hear "before" in the order of their items, and then all hear "after". Enter and exit
  // come only from the pane whose state changed.
  EXPECT_EQ(heard, (std::vector<std::string>{"before 0", "before 2", "after 0", "after 2", "enter 2", "exit 2"}));
  // Each failing handler is reported with its raiser's location; the others still ran.
  EXPECT_EQ(dialogs.boxes.size(), 2u);
  EXPECT_TRUE(dialogs.Said(L"(DoAfterCellEdit)"));
}

// --- freeing items and the manager while panes live --------------------------------------

// Destruction without a begin shut-down is allowed: whoever frees the items frees their
// panes, and the workbook area gets its room back.
class FreedWithPane : public PaneTest, public ::testing::WithParamInterface<const char*> {};

// The same checks for two ways of destroying the owner while the pane is shown. The handle is
// saved first, as the pane is gone by the time it is checked.
TEST_P(FreedWithPane, FreesThePaneAndGivesTheAreaBack) {
  Dialogs dialogs;
  Session s;
  s.AddItem(vlmxl::pTop);
  const RECT deskBefore = ParentRect(s.host->Desk());
  s.Start();
  ASSERT_NE(s.Pane(), nullptr);
  HWND form = s.Pane()->Handle();
  ASSERT_TRUE(IsWindow(form));
  if (std::string(GetParam()) == "Items") {
    s.manager->Items()->Clear();
    EXPECT_EQ(s.manager->Items()->Count(), 0);
  } else {
    vcl::Free(s.manager);
    // The manager is destroyed, so the session must not go on using its pointer when it stops.
    s.manager = nullptr;
  }
  EXPECT_FALSE(IsWindow(form));
  const RECT deskAfter = ParentRect(s.host->Desk());
  EXPECT_EQ(deskAfter.top, deskBefore.top);
  EXPECT_EQ(deskAfter.bottom, deskBefore.bottom);
  // Stops the session explicitly rather than in its destructor, so that an error box raised on the
  // way would be seen by the check below.
  s.Stop();
  EXPECT_TRUE(dialogs.boxes.empty()) << (dialogs.boxes.empty() ? std::wstring() : dialogs.boxes[0].text);
}

// The last argument uses the parameter as the test's name, so a failure shows which owner was
// freed.
INSTANTIATE_TEST_SUITE_P(Owners, FreedWithPane, ::testing::Values("Items", "Manager"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// Writing the items stores the given collection in place of the old one, whose panes go;
// a missing collection or one made for another manager is refused with a warning.
TEST_F(PaneTest, ItemsCanBeReplacedByAnotherCollection) {
  Dialogs dialogs;
  Session s;
  s.AddItem(vlmxl::pTop);
  s.Start();
  ASSERT_NE(s.Pane(), nullptr);
  HWND oldForm = s.Pane()->Handle();
  // Used only to compare addresses, while the manager still holds this collection.
  vlmxl::TvlmExcelTaskPanesCollection* old = s.manager->Items();

  s.manager->SetItems(nullptr);
  // Made without a manager, so it does not belong to the one it is given to.
  auto foreign = std::make_unique<vlmxl::TvlmExcelTaskPanesCollection>(nullptr);
  s.manager->SetItems(std::move(foreign));
  EXPECT_EQ(s.manager->Items(), old);
  // The refused calls must leave the old collection and its pane untouched.
  EXPECT_TRUE(IsWindow(oldForm));
  EXPECT_TRUE(LogHas(L"*!* TvlmExcelTaskPanesManager.SetItems: no collection"));
  EXPECT_TRUE(LogHas(L"*!* TvlmExcelTaskPanesManager.SetItems: the collection belongs to another manager"));

  auto items = std::make_unique<vlmxl::TvlmExcelTaskPanesCollection>(s.manager);
  auto* item = items->Add();
  item->SetPosition(vlmxl::pBottom);
  item->SetTaskPaneClassName(L"TTestPane");
  // Taken before the move, which leaves items empty. The item pointer stays good, as the item
  // belongs to the collection and not to the smart pointer.
  vlmxl::TvlmExcelTaskPanesCollection* given = items.get();
  s.manager->SetItems(std::move(items));
  EXPECT_EQ(s.manager->Items(), given);
  // Replacing the collection destroys the old one, and with it the pane that its item held.
  EXPECT_FALSE(IsWindow(oldForm));

  const vlmxl::TExcelContextArgs context(s.host->MainWindow());
  // The new item missed start-up, so it has to be shown by hand.
  s.manager->DoShowForm(*item, &context);
  ASSERT_NE(s.Pane(), nullptr);
  EXPECT_TRUE(s.Pane()->GetVisible());
  EXPECT_EQ(s.Pane()->FLayout, vlm::wlBottom);
  HWND newForm = s.Pane()->Handle();
  s.Stop();  // the manager frees the collection it holds, and the pane with it
  EXPECT_FALSE(IsWindow(newForm));
  EXPECT_TRUE(dialogs.boxes.empty()) << (dialogs.boxes.empty() ? std::wstring() : dialogs.boxes[0].text);
}

// Excel's own focus moves reach the panes through the hook set that the manager makes at
// start-up and frees at begin shut-down.
TEST_F(PaneTest, CellEditsInExcelReachThePanesThroughTheHookSet) {
  Dialogs dialogs;
  Session s;
  s.AddItem(vlmxl::pTop);
  s.Start();
  TvlmExcelTaskPane* pane = s.Pane();
  ASSERT_NE(pane, nullptr);
  vlm::TvlmXlHook* hook = s.manager->XlHook();
  ASSERT_NE(hook, nullptr);
  // The pane shares the manager's hook set and has none of its own.
  EXPECT_EQ(pane->FHook, hook);
  EXPECT_EQ(hook->HostVersion(), s.manager->ExcelVersion());
  EXPECT_EQ(hook->MainWindow(), s.host->MainWindow());
  EXPECT_NE(hook->KeyboardHook(), nullptr);
  EXPECT_NE(hook->MessageHook(), nullptr);
  // For host version 12.0 the set has a keyboard and a message hook but no mouse hook.
  EXPECT_EQ(hook->MouseHook(), nullptr);

  std::vector<std::string> heard;
  pane->OnVLMBeforeCellEdit = [&heard](vcl::TComponent*, auto&) { heard.push_back("before"); };
  pane->OnVLMAfterCellEdit = [&heard](vcl::TComponent*, auto&) { heard.push_back("after"); };
  // Both ways of starting an edit must give the same pair of events, with nothing doubled or left
  // out.
  s.host->BeginCellEdit(true);
  s.host->EndCellEdit();
  s.host->BeginCellEdit(false);
  s.host->EndCellEdit();
  EXPECT_EQ(heard, (std::vector<std::string>{"before", "after", "before", "after"}));

  s.manager->DoAddInBeginShutdown();
  EXPECT_EQ(s.manager->XlHook(), nullptr);
  EXPECT_TRUE(dialogs.boxes.empty());
}

// --- hiding and deleting past a failing item ---------------------------------------------

TEST_F(PaneTest, HideAndDeleteCarryOnPastAFailingItem) {
  Dialogs dialogs;
  Session s;
  s.AddItem(vlmxl::pTop);
  s.AddItem(vlmxl::pBottom);
  s.Start();
  TvlmExcelTaskPane* first = s.Pane(0);
  TvlmExcelTaskPane* second = s.Pane(1);
  ASSERT_TRUE(first && second);
  // This is the event of the engine's form, not one of the pane's own events, so the exception is
  // thrown in the middle of hiding.
  first->OnDeactivate = [](vlm::TvlmForm*) { throw std::runtime_error("deactivation broke"); };
  s.manager->HideAllForms();
  // The second pane is hidden although the first one failed, so the loop catches the errors of
  // each item separately.
  EXPECT_FALSE(second->GetVisible());
  ASSERT_EQ(dialogs.boxes.size(), 1u);
  EXPECT_TRUE(dialogs.Said(L"(HideAllForms)"));
  EXPECT_TRUE(dialogs.Said(L"HideAllForms: deactivation broke"));
  // Even the pane that could not be hidden properly has to be freed.
  s.manager->DeleteAllForms();
  EXPECT_EQ(s.Pane(0), nullptr);
  EXPECT_EQ(s.Pane(1), nullptr);
}

// --- the key filter and the posted block ---------------------------------------------

struct KeyCase {
  const char* name;
  int handler;  // 0 none, 1 answers 3, 2 raises, 3 changes the key fields only
  // Sends 0 in place of the record's address.
  bool nullRecord;
  LRESULT answer;
  bool reported;
};

class KeyFilter : public PaneTest, public ::testing::WithParamInterface<KeyCase> {};

// Sends one key record to the pane and checks four things: the answer, whether the handler ran,
// that the sender's record is unchanged, and whether an error was reported.
TEST_P(KeyFilter, AnswersTheAction) {
  const KeyCase& c = GetParam();
  Dialogs dialogs;
  Session s;
  s.AddItem(vlmxl::pTop);
  s.Start();
  TvlmExcelTaskPane* pane = s.Pane();
  ASSERT_NE(pane, nullptr);
  int calls = 0;
  if (c.handler)
    pane->OnVLMKeyFilter = [&](vcl::TComponent* sender, vlmxl::TvlmKeyFilterEventArgs& args) {
      ++calls;
      EXPECT_EQ(sender, pane);
      EXPECT_EQ(args.KeyInfo.VirtualKey, 'A');
      EXPECT_EQ(args.KeyInfo.Ctrl, 1);
      EXPECT_EQ(args.KeyData, 0x001E0001u);
      EXPECT_EQ(args.KeyState, 15u);
      // The action a handler finds is 48, and this is also the answer when it leaves the value
      // alone, raises, or is not set.
      EXPECT_EQ(args.Action, 48);
      if (c.handler == 1) args.Action = 3;
      if (c.handler == 2) throw std::runtime_error("filter broke");
      // Changes only the handler's own copy: the action is still 48, and the sender's record must
      // keep 'A'.
      if (c.handler == 3) args.KeyInfo.VirtualKey = 'B', args.KeyData = 7;
    };
  vlmxl::KeyFilterRecord record{0, 1, 0, 'A', 0x001E0001u, 15};
  // A copy for the byte comparison below, which shows that no handler can write through to the
  // sender.
  const vlmxl::KeyFilterRecord sent = record;
  // Sent, not posted, so the record on this stack stays valid until the answer is back.
  const LRESULT answer = SendMessageW(pane->Handle(), vlm::WM_VLMCOMMAND, vlm::vlmKeyFilter,
                                      c.nullRecord ? 0 : reinterpret_cast<LPARAM>(&record));
  EXPECT_EQ(answer, c.answer) << c.name;
  // With a null record the handler is not called even when one is set.
  EXPECT_EQ(calls, c.handler && !c.nullRecord ? 1 : 0) << c.name;
  EXPECT_EQ(std::memcmp(&record, &sent, sizeof(record)), 0) << c.name << ": the record is the sender's";
  EXPECT_EQ(dialogs.Said(L"(DoVLMKeyFilter)"), c.reported) << c.name;
  EXPECT_EQ(dialogs.Said(L"filter broke"), c.reported) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, KeyFilter,
                         ::testing::Values(KeyCase{"no handler", 0, false, 48, false},
                                           KeyCase{"handler answers 3", 1, false, 3, false},
                                           KeyCase{"handler raises", 2, false, 48, true},
                                           KeyCase{"key fields stay the sender's", 3, false, 48, false},
                                           KeyCase{"null record", 1, true, 48, false}));

TEST_F(PaneTest, PostedBlockIsReadAndFreedWithTheProcessHeap) {
  Dialogs dialogs;
  Session s;
  s.AddItem(vlmxl::pTop);
  s.Start();
  TvlmExcelTaskPane* pane = s.Pane();
  ASSERT_NE(pane, nullptr);
  std::vector<std::pair<int32_t, int32_t>> received;
  pane->OnVLMPostMessageReceived = [&](vlmxl::TvlmExcelPostMessageReceivedEventArgs& args) {
    received.emplace_back(args.Param1, args.Param2);
  };
  const LPARAM block = vlm::PackPostMessageCluster(5, -1);
  ASSERT_NE(block, 0);
  ASSERT_TRUE(PostMessageW(pane->Handle(), vlm::WM_VLMCOMMAND, vlm::vlmPostMessageCluster, block));
  xlhost::Host::Pump(50);
  EXPECT_EQ(received, (std::vector<std::pair<int32_t, int32_t>>{{5, -1}}));
  // A block the engine did not make is left alone and raises nothing; a zero block gives 0, 0.
  vlmxl::PostMessageCluster onStack{9, 9};
  SendMessageW(pane->Handle(), vlm::WM_VLMCOMMAND, vlm::vlmPostMessageCluster, reinterpret_cast<LPARAM>(&onStack));
  SendMessageW(pane->Handle(), vlm::WM_VLMCOMMAND, vlm::vlmPostMessageCluster, 0);
  EXPECT_EQ(received, (std::vector<std::pair<int32_t, int32_t>>{{5, -1}, {0, 0}}));
  EXPECT_EQ(onStack.Param1, 9);
  EXPECT_TRUE(LogHas(L"TTestPane.DoReceiveVlmPostMessageCluster"));
}

// Registered numbers are known to every process, and a posted message looks like one
// sent from this thread: what the pane's and the receiver's messages carry is checked.
TEST_F(PaneTest, GarbageToThePaneAndTheReceiverChangesNothing) {
  Dialogs dialogs;
  Session s;
  s.AddItem(vlmxl::pTop);
  s.Start();
  TvlmExcelTaskPane* pane = s.Pane();
  ASSERT_NE(pane, nullptr);
  int filtered = 0;
  pane->OnVLMKeyFilter = [&](vcl::TComponent*, vlmxl::TvlmKeyFilterEventArgs& args) {
    ++filtered;
    args.Action = 3;
  };
  std::vector<std::pair<int32_t, int32_t>> received;
  pane->OnVLMPostMessageReceived = [&](vlmxl::TvlmExcelPostMessageReceivedEventArgs& args) {
    received.emplace_back(args.Param1, args.Param2);
  };
  const HWND paneWindow = GetParent(pane->Handle());
  const RECT paneBefore = ParentRect(paneWindow);
  const UINT closeClick = RegisterWindowMessageW(L"WM_VLMCLOSEBUTTONCLICK");
  vlmtest::BadAddresses bad;
  for (const vlmtest::BadAddress& b : bad.Unreadable()) {
    vlm::Log()->Clear();
    EXPECT_EQ(SendMessageW(pane->Handle(), vlm::WM_VLMCOMMAND, vlm::vlmKeyFilter, b.value), 48) << b.name;
    EXPECT_TRUE(LogHas(L"*!* WM_VLMCOMMAND vlmKeyFilter")) << b.name;
    PostMessageW(pane->Handle(), vlm::WM_VLMCOMMAND, vlm::vlmKeyFilter, b.value);
    PostMessageW(pane->Handle(), vlm::WM_VLMCOMMAND, vlm::vlmPostMessageCluster, b.value);
    PostMessageW(s.manager->GetReceiverHandle(), closeClick, static_cast<WPARAM>(b.value), 0);
  }
  // Readable records that are no key-filter record: this program's own image, odd bytes.
  const auto image = reinterpret_cast<LPARAM>(GetModuleHandleW(nullptr));
  vlm::KeyFilterRecord oddModifier{5, 0, 0, VK_TAB, 0x000F0001, vlm::kKeyStateDown};
  vlm::KeyFilterRecord oddState{0, 0, 0, VK_TAB, 0x000F0001, 7};
  for (const LPARAM at : {image, image + 0x40, reinterpret_cast<LPARAM>(&oddModifier),
                          reinterpret_cast<LPARAM>(&oddState)}) {
    vlm::Log()->Clear();
    EXPECT_EQ(SendMessageW(pane->Handle(), vlm::WM_VLMCOMMAND, vlm::vlmKeyFilter, at), 48);
    EXPECT_TRUE(LogHas(L"*!* WM_VLMCOMMAND vlmKeyFilter"));
    PostMessageW(pane->Handle(), vlm::WM_VLMCOMMAND, vlm::vlmPostMessageCluster, at);
  }
  xlhost::Host::Pump(50);
  EXPECT_EQ(filtered, 0);
  EXPECT_TRUE(received.empty()) << "a block the engine did not make raises nothing";
  vlm::KeyFilterRecord tab{0, 0, 0, VK_TAB, 0x000F0001, vlm::kKeyStateDown};
  EXPECT_EQ(SendMessageW(pane->Handle(), vlm::WM_VLMCOMMAND, vlm::vlmKeyFilter, reinterpret_cast<LPARAM>(&tab)), 3);
  EXPECT_EQ(filtered, 1) << "a record that says a key is filtered";
  // A close click for a window of no process is refused before any pane is looked for.
  vlm::Log()->Clear();
  PostMessageW(s.manager->GetReceiverHandle(), closeClick, 0x1234, 0);
  xlhost::Host::Pump(50);
  EXPECT_TRUE(LogHas(L"*!* WM_VLMCLOSEBUTTONCLICK"));
  EXPECT_TRUE(pane->GetVisible());
  EXPECT_TRUE(pane->FInjected);
  const RECT paneAfter = ParentRect(paneWindow);
  EXPECT_TRUE(EqualRect(&paneBefore, &paneAfter));
  EXPECT_TRUE(dialogs.boxes.empty()) << (dialogs.boxes.empty() ? std::wstring() : dialogs.boxes[0].text);
}

// --- answers to the engine form --------------------------------------------------------

TEST_F(PaneTest, AnswersTheEngineFromItsItem) {
  Dialogs dialogs;
  Session s;
  auto* item = s.AddItem(vlmxl::pRight);
  s.Start();
  TvlmExcelTaskPane* pane = s.Pane();
  ASSERT_NE(pane, nullptr);
  // The default is 1, and rsMinimized on the item below reads as 3 through the pane: the pane
  // takes the answer from its item at each call.
  EXPECT_EQ(pane->GetDefaultRegionState(), 1);
  item->SetDefaultRegionState(vlm::rsMinimized);
  EXPECT_EQ(pane->GetDefaultRegionState(), 3);
  item->SetIsHiddenStateAllowed(false);
  // Forbidding the hidden state rules out 2 only; other numbers, even 7, are still allowed.
  EXPECT_FALSE(pane->IsRegionStateAllowed(2));
  EXPECT_TRUE(pane->IsRegionStateAllowed(1));
  EXPECT_TRUE(pane->IsRegionStateAllowed(7));
  // Derived from the item's side. The same prefix starts the name of a stored size, as in
  // "Left_Size" below.
  EXPECT_EQ(pane->GetRegionValuePrefix(), L"Right");
  EXPECT_EQ(pane->RegistryKey(), std::wstring(L"Software\\") + kAddInName);
  EXPECT_EQ(pane->GetRegionStateKey(), std::wstring(L"Software\\") + kAddInName + L"\\VLMXLForm");
  // Names the key that is created further down without the outer backslashes. It holds no add-in
  // name, unlike the state key above.
  EXPECT_EQ(pane->GetRegionSizeKey(), L"\\Software\\Microsoft\\Office\\Excel\\AddIns\\VLMXLForm\\");
  EXPECT_EQ(pane->QueryObject(240), s.manager->XlHook());
  EXPECT_EQ(pane->QueryObject(7), nullptr);

  // Drag items: only with dragging allowed, in the order bottom, top, left, right.
  std::vector<vlm::DragItem*> list;
  pane->GetDragItems(list);
  EXPECT_TRUE(list.empty());
  item->SetIsDragDropAllowed(true);  // adds the item's own side
  item->SetAllowedDropPositions(vlmxl::DropSet(vlmxl::dpTop) | vlmxl::DropSet(vlmxl::dpLeft));
  pane->GetDragItems(list);
  // Three sides, although the call above names two: the item's own side, right, is listed as well,
  // and bottom is missing because it was not allowed.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]->Layouts, vlm::wlTop);
  EXPECT_EQ(list[1]->Layouts, vlm::wlLeft);
  EXPECT_EQ(list[2]->Layouts, vlm::wlRight);
  for (vlm::DragItem* d : list) {
    EXPECT_EQ(d->ItemType, vlm::itExcelMainWindow);
    EXPECT_EQ(d->TargetWindow, s.host->Desk());
    // GetDragItems hands over new objects, so the caller has to delete them.
    delete d;
  }

  // The drop question: allowed sides accept, the size comes from the shared key.
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Office\\Excel\\AddIns\\VLMXLForm", 0, nullptr, 0,
                            KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const DWORD size = 140;
  RegSetValueExW(key, L"Left_Size", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&size), sizeof(size));
  RegCloseKey(key);
  vlm::DragLayoutParams params{vlm::itExcelMainWindow, vlm::wlLeft, 1, {}, 0, s.host->Desk()};
  pane->GetDragLayoutParams(params);
  EXPECT_EQ(params.Deny, 0);
  // The size stored above as "Left_Size", because the question is about the left side.
  EXPECT_EQ(params.Size, 140);
  params = {vlm::itExcelMainWindow, vlm::wlBottom, 1, {}, 0, s.host->Desk()};
  pane->GetDragLayoutParams(params);
  // Bottom is not among the allowed sides, so the drop is denied.
  EXPECT_EQ(params.Deny, 1);

  // Dropping on the side it already has does nothing; another side re-docks and saves it.
  pane->SetDragForm(vlm::itExcelMainWindow, vlm::wlRight);
  EXPECT_EQ(item->Position(), vlmxl::pRight);
  pane->SetDragForm(vlm::itExcelMainWindow, vlm::wlLeft);
  EXPECT_EQ(item->Position(), vlmxl::pLeft);
  EXPECT_TRUE(pane->GetVisible());
  EXPECT_EQ(pane->FLayout, vlm::wlLeft);
  DWORD saved = 0;
  DWORD bytes = sizeof(saved);
  // Reads the side back from the item's own key, which shows that the drop was saved and not just
  // applied to the running pane.
  EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, item->GetRegistryKey().c_str(), L"Position", RRF_RT_REG_DWORD, nullptr,
                         &saved, &bytes),
            ERROR_SUCCESS);
  EXPECT_EQ(saved, static_cast<DWORD>(vlmxl::pLeft));
  EXPECT_TRUE(dialogs.boxes.empty()) << (dialogs.boxes.empty() ? std::wstring() : dialogs.boxes[0].text);
}

// --- re-docking keeps each side's own size and state ------------------------------------

constexpr wchar_t kSharedSizeKey[] = L"Software\\Microsoft\\Office\\Excel\\AddIns\\VLMXLForm";

void WriteStored(const std::wstring& key, const std::wstring& name, DWORD value) {
  HKEY handle = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle, nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(handle, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
  RegCloseKey(handle);
}

DWORD ReadStored(const std::wstring& key, const std::wstring& name) {
  DWORD value = 0;
  DWORD bytes = sizeof(value);
  if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name.c_str(), RRF_RT_REG_DWORD, nullptr, &value, &bytes) !=
      ERROR_SUCCESS)
    return 0;
  return value;
}

int32_t LayoutOf(vlmxl::TvlmExcelTaskPanePosition side) {
  switch (side) {
    case vlmxl::pTop:
      return vlm::wlTop;
    case vlmxl::pBottom:
      return vlm::wlBottom;
    case vlmxl::pRight:
      return vlm::wlRight;
    default:
      return vlm::wlLeft;
  }
}

DWORD StoredSize(vlmxl::TvlmExcelTaskPanePosition side) {
  switch (side) {
    case vlmxl::pTop:
      return 120;
    case vlmxl::pBottom:
      return 130;
    case vlmxl::pRight:
      return 260;
    default:
      return 250;
  }
}

struct SidePair {
  vlmxl::TvlmExcelTaskPanePosition from;
  vlmxl::TvlmExcelTaskPanePosition to;
};

class RedockSizes : public PaneTest, public ::testing::WithParamInterface<SidePair> {};

// The pane starts normal at one side and is moved to another, where the user left it
// minimized, then dropped back: each side's size and state stay that side's, in the pane
// and in the values shared with every add-in of the layer.
TEST_P(RedockSizes, EachSideKeepsItsOwnSizeAndState) {
  const SidePair& c = GetParam();
  Dialogs dialogs;
  const std::wstring stateKey = std::wstring(L"Software\\") + kAddInName + L"\\VLMXLForm";
  const std::wstring from = vlmxl::PositionToString(c.from);
  const std::wstring to = vlmxl::PositionToString(c.to);
  for (auto side : {vlmxl::pTop, vlmxl::pBottom, vlmxl::pRight, vlmxl::pLeft})
    WriteStored(kSharedSizeKey, vlmxl::PositionToString(side) + L"_Size", StoredSize(side));
  WriteStored(stateKey, from + L"_State", 1);
  WriteStored(stateKey, to + L"_State", 3);
  Session s;
  auto* item = s.AddItem(c.from);
  item->SetIsDragDropAllowed(true);
  item->SetAllowedDropPositions(0x0F);
  s.Start();
  TvlmExcelTaskPane* pane = s.Pane();
  ASSERT_NE(pane, nullptr);
  auto extent = [pane] {
    int32_t value = 0;
    pane->GetRegionExtent(value);
    return value;
  };
  ASSERT_EQ(extent(), static_cast<int32_t>(StoredSize(c.from)));
  ASSERT_EQ(pane->RegionState(), 1);
  auto check = [&](const char* when) {
    for (auto side : {vlmxl::pTop, vlmxl::pBottom, vlmxl::pRight, vlmxl::pLeft})
      EXPECT_EQ(ReadStored(kSharedSizeKey, vlmxl::PositionToString(side) + L"_Size"), StoredSize(side))
          << when << ": " << static_cast<int>(side);
    EXPECT_EQ(ReadStored(stateKey, from + L"_State"), 1u) << when;
    EXPECT_EQ(ReadStored(stateKey, to + L"_State"), 3u) << when;
  };

  // The side changes as a saved side is loaded.
  item->SetPosition(c.to);
  EXPECT_EQ(pane->FLayout, LayoutOf(c.to));
  EXPECT_EQ(extent(), static_cast<int32_t>(StoredSize(c.to)));
  EXPECT_EQ(pane->RegionState(), 3);
  check("moved");

  // Dropped back by the user, as the drag overlay posts it; the drop activates the pane.
  ASSERT_TRUE(PostMessageW(pane->Handle(), vlm::WM_VLMSETDRAGFORM, vlm::itExcelMainWindow, LayoutOf(c.from)));
  xlhost::Host::Pump(50);
  ASSERT_EQ(item->Position(), c.from);
  EXPECT_EQ(extent(), static_cast<int32_t>(StoredSize(c.from)));
  EXPECT_EQ(pane->RegionState(), 1);
  check("dropped back");
  EXPECT_TRUE(dialogs.boxes.empty()) << (dialogs.boxes.empty() ? std::wstring() : dialogs.boxes[0].text);
}

std::vector<SidePair> EveryPairOfSides() {
  std::vector<SidePair> pairs;
  for (auto a : {vlmxl::pTop, vlmxl::pBottom, vlmxl::pRight, vlmxl::pLeft})
    for (auto b : {vlmxl::pTop, vlmxl::pBottom, vlmxl::pRight, vlmxl::pLeft})
      if (a != b) pairs.push_back({a, b});
  return pairs;
}

INSTANTIATE_TEST_SUITE_P(Sides, RedockSizes, ::testing::ValuesIn(EveryPairOfSides()),
                         [](const ::testing::TestParamInfo<SidePair>& info) {
                           std::wstring name = vlmxl::PositionToString(info.param.from) + L"To" +
                                               vlmxl::PositionToString(info.param.to);
                           return std::string(name.begin(), name.end());
                         });

// --- the first showing with a hidden main window -----------------------------------------

struct HiddenHostCase {
  const wchar_t* version;
  bool shown;
};

class HiddenHost : public PaneTest, public ::testing::WithParamInterface<HiddenHostCase> {};

// Versions with a ribbon show their panes whether or not the main window is visible at
// start-up; the earlier ones get none then, and nothing shows one later.
TEST_P(HiddenHost, ShowsThePanesOnlyWithARibbon) {
  const HiddenHostCase& c = GetParam();
  Dialogs dialogs;
  Session s(c.version, false);
  s.AddItem(vlmxl::pTop);
  s.Start();
  ASSERT_FALSE(IsWindowVisible(s.host->MainWindow()));
  ASSERT_NE(s.manager->GetReceiverHandle(), nullptr);
  TvlmExcelTaskPane* pane = s.Pane();
  if (c.shown) {
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(pane->GetVisible());
    EXPECT_TRUE(pane->FInjected);
  } else {
    EXPECT_EQ(pane, nullptr);
  }
  EXPECT_TRUE(dialogs.boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Versions, HiddenHost,
                         ::testing::Values(HiddenHostCase{L"12.0", true}, HiddenHostCase{L"14.0", true},
                                           HiddenHostCase{L"11.0", false}, HiddenHostCase{L"9.0", false}),
                         [](const ::testing::TestParamInfo<HiddenHostCase>& info) {
                           std::wstring v = info.param.version;
                           std::string name = "Version";
                           for (wchar_t ch : v)
                             if (ch != L'.') name += static_cast<char>(ch);
                           return name;
                         });

// A pane that joined another pane's place is shown but not placed in the host window
// itself: hiding it raises no hide event, and the manager's first hiding pass takes it.
TEST_F(PaneTest, HidingAPaneNotPlacedInTheHostWindowRaisesNoHideEvent) {
  Dialogs dialogs;
  Session s;
  s.AddItem(vlmxl::pTop);
  s.AddItem(vlmxl::pTop);
  s.Start();
  TvlmExcelTaskPane* owner = s.Pane(0);
  TvlmExcelTaskPane* entry = s.Pane(1);
  ASSERT_TRUE(owner && entry);
  ASSERT_TRUE(owner->FInjected);
  ASSERT_TRUE(entry->GetVisible());
  ASSERT_FALSE(entry->FInjected);
  int hidden = 0;
  entry->OnVLMAfterTaskPaneHide = [&hidden](vcl::TComponent*, auto&) { ++hidden; };
  entry->HideTaskPane(true);
  EXPECT_FALSE(entry->GetVisible());
  EXPECT_EQ(hidden, 0);
  // Shown again as an entry, the manager's hiding takes it first, still without the event.
  entry->Show();
  ASSERT_TRUE(entry->GetVisible());
  ASSERT_FALSE(entry->FInjected);
  vlm::Log()->Clear();
  s.manager->HideAllForms();
  EXPECT_FALSE(entry->GetVisible());
  EXPECT_EQ(hidden, 0);
  EXPECT_FALSE(owner->GetVisible());
  EXPECT_TRUE(dialogs.boxes.empty());
}

// The manager adds its close-button object to the receiver once.
TEST_F(PaneTest, TheReceiverGetsOneCloseButtonObject) {
  Dialogs dialogs;
  Session s;
  s.Start();
  s.manager->AddCloseButtonClickMessageToReceiver();
  const std::wstring log = vlm::Log()->GetText();
  const std::wstring line = L"TvlmReceiverWindow.AddReceiverCustomMessage(TRegionCloseButtonClickMessage)";
  const size_t first = log.find(line);
  ASSERT_NE(first, std::wstring::npos);
  EXPECT_EQ(log.find(line, first + 1), std::wstring::npos);
}

// --- a theme change ------------------------------------------------------------------------

// Counts the position requests the workbook area gets, as a foreign subclass on top.
WNDPROC g_deskNext = nullptr;
int g_deskPositionRequests = 0;
LRESULT CALLBACK CountDeskPositions(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_WINDOWPOSCHANGING) ++g_deskPositionRequests;
  return CallWindowProcW(g_deskNext, window, msg, wParam, lParam);
}

struct ThemeCase {
  const wchar_t* version;
  bool laysOut;
};

class ThemeChange : public PaneTest, public ::testing::WithParamInterface<ThemeCase> {};

// Office 2010's scheme changes the pane's frame: the host is laid out again then, and only
// then; the pane repaints in every version.
TEST_P(ThemeChange, LaysTheHostOutAgainOnlyUnderOffice2010) {
  const ThemeCase& c = GetParam();
  Dialogs dialogs;
  Session s(c.version);
  s.AddItem(vlmxl::pTop);
  s.Start();
  TvlmExcelTaskPane* pane = s.Pane();
  ASSERT_NE(pane, nullptr);
  ASSERT_NE(pane->FContainerPane, nullptr);
  const HWND paneWindow = pane->FContainerPane->Handle();
  xlhost::Host::Pump(30);
  g_deskPositionRequests = 0;
  g_deskNext = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(s.host->Desk(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CountDeskPositions)));
  SendMessageW(paneWindow, WM_THEMECHANGED, 0, 0);
  xlhost::Host::Pump(30);
  SetWindowLongPtrW(s.host->Desk(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_deskNext));
  EXPECT_EQ(g_deskPositionRequests > 0, c.laysOut) << g_deskPositionRequests;
  EXPECT_TRUE(dialogs.boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Versions, ThemeChange,
                         ::testing::Values(ThemeCase{L"14.0", true}, ThemeCase{L"12.0", false},
                                           ThemeCase{L"11.0", false}),
                         [](const ::testing::TestParamInfo<ThemeCase>& info) {
                           std::wstring v = info.param.version;
                           std::string name = "Version";
                           for (wchar_t ch : v)
                             if (ch != L'.') name += static_cast<char>(ch);
                           return name;
                         });

// A form floating beside a minimized pane lies over the workbook area: when the host lays
// its windows out again, the workbook area is placed right behind the floating form.
TEST_F(PaneTest, TheWorkbookAreaGoesBehindAFormFloatingBesideTheMinimizedPane) {
  Dialogs dialogs;
  Session s;
  auto* item = s.AddItem(vlmxl::pLeft);
  item->SetDefaultRegionState(vlm::rsMinimized);
  s.Start();
  TvlmExcelTaskPane* pane = s.Pane();
  ASSERT_NE(pane, nullptr);
  ASSERT_EQ(pane->RegionState(), 3);
  vlm::TvlmContainerPane* enginePane = pane->FContainerPane;
  ASSERT_NE(enginePane, nullptr);
  const HWND desk = s.host->Desk();
  // The workbook area starts at the bottom of its siblings, away from the form.
  SetWindowPos(desk, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  enginePane->SetFloatingForm(pane->Handle());
  ASSERT_EQ(enginePane->GetFloatingForm(), pane->Handle());
  ASSERT_EQ(GetParent(pane->Handle()), GetParent(desk));
  ASSERT_NE(GetWindow(pane->Handle(), GW_HWNDNEXT), desk);
  s.host->Resize(1000, 700);
  xlhost::Host::Pump(30);
  EXPECT_EQ(GetWindow(pane->Handle(), GW_HWNDNEXT), desk);
  enginePane->SetFloatingForm(nullptr);
  EXPECT_TRUE(dialogs.boxes.empty()) << (dialogs.boxes.empty() ? std::wstring() : dialogs.boxes[0].text);
}

TEST_F(PaneTest, ThemeBackgroundFollowsTheItem) {
  Dialogs dialogs;
  Session s(L"14.0");
  auto* item = s.AddItem(vlmxl::pTop);
  s.Start();
  TvlmExcelTaskPane* pane = s.Pane();
  ASSERT_NE(pane, nullptr);
  // Taken before the theme is switched on: this is the colour the pane must return to.
  const COLORREF plain = pane->FSavedColor;
  EXPECT_EQ(pane->Color(), plain);
  item->SetUseOfficeThemeForBackground(true);
  // The item's setter reaches the living pane at once, without a new show.
  EXPECT_EQ(pane->Color(), pane->GetBackgroundColor());
  item->SetUseOfficeThemeForBackground(false);
  EXPECT_EQ(pane->Color(), plain);
}

}  // namespace
