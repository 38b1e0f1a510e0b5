// Excel's workbook area destroyed under the shown panes of two add-ins: every pane is
// hidden, shut-down is clean, and a new window tree takes the add-in again.
#include <gtest/gtest.h>

#include <string>

#include "classlib/ClassRegistry.h"
#include "engine/base/vlmCore.h"
#include "engine/vlmEngine.h"
#include "engine/base/vlmLog.h"
#include "engine/forms/vlmContainer.h"
#include "excel/vlmxlFormsManager.h"
#include "excel/vlmxlTaskPane.h"
#include "tests/engine/peer/peer_library.h"
#include "xlhost/host.h"

#include "excel_session.h"

namespace {

using excel_tests::Dialogs;
using vlmxl::TvlmExcelTaskPane;

// The class name is the link between three places: this override, the registration in Environment
// and the item set up in Session. All of them have to use the same text.
class TWorkbookPane : public TvlmExcelTaskPane {
 public:
  using TvlmExcelTaskPane::TvlmExcelTaskPane;
  std::wstring ClassName() const override { return L"TWorkbookPane"; }
};

// Runs once around all tests of the program. Both modules are initialized before the pane class is
// registered, and that happens before a Session names the class.
class Environment : public ::testing::Environment {
 public:
  void SetUp() override {
    vlm::InitializeEngineModule();
    vlmxl::InitializeExcelModule();
    vcl::RegisterComponentClass(L"TWorkbookPane", vcl::ComponentClass<TWorkbookPane>());
  }
  void TearDown() override { vlm::FinalizeEngineModule(); }
};
::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new Environment);

constexpr wchar_t kAddInName[] = L"coVlmWorkbookAreaTest";

bool LogHas(const std::wstring& text) { return vlm::Log()->GetText().find(text) != std::wstring::npos; }

// InternalGetWindowText reads the caption without sending the window a message, so no window
// procedure runs during the count. A caption of more than 31 characters is cut and cannot match.
// Returning TRUE keeps the enumeration going.
BOOL CALLBACK CountPaneWindow(HWND window, LPARAM counter) {
  wchar_t text[32] = {};
  InternalGetWindowText(window, text, 32);
  if (std::wstring(text) == L"VlmTaskPane") ++*reinterpret_cast<int*>(counter);
  return TRUE;
}

// Pane windows of any engine copy left on this thread.
int PaneWindowCount() {
  // EnumThreadWindows passes over child windows, so a pane window still inside the main window is
  // not counted, while one left without a parent is.
  int count = 0;
  EnumThreadWindows(GetCurrentThreadId(), CountPaneWindow, reinterpret_cast<LPARAM>(&count));
  return count;
}

// The item is added before the test calls Start(), with its place at the top and the class of the
// pane to make.
class Session : public excel_tests::Connected {
 public:
  Session() : excel_tests::Connected(L"12.0", true, kAddInName) {
    auto* item = manager->Items()->Add();
    item->SetPosition(vlmxl::pTop);
    item->SetTaskPaneClassName(L"TWorkbookPane");
  }
  // The result can be null, so the tests assert on it before they use the pane.
  TvlmExcelTaskPane* Pane() const { return manager->Items()->Item(0)->FirstInstance(); }
};

class WorkbookAreaTest : public ::testing::Test {
 protected:
  // The keys are deleted before as well as after each test, so that what an interrupted run left
  // behind does not reach the next one.
  void SetUp() override {
    vlm::Log()->Clear();
    excel_tests::DeleteAddInKeys(kAddInName);
  }
  void TearDown() override { excel_tests::DeleteAddInKeys(kAddInName); }
};

TEST_F(WorkbookAreaTest, DestroyedUnderThePanesOfTwoAddInsHidesThemAllAndTheAddInComesBack) {
  const vlmtest::PeerLibrary& peer = vlmtest::PeerLibrary::Instance();
  ASSERT_TRUE(peer.Loaded());
  // Outlives both sessions, so the check at the end covers a box shown in either of them.
  Dialogs dialogs;
  {
    Session s;
    s.Start();
    TvlmExcelTaskPane* pane = s.Pane();
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(pane->FInjected);
    // Taken while the windows exist: the old handle is needed afterwards to see that the workbook
    // area is really gone.
    const HWND desk = s.host->Desk();
    const HWND main = s.host->MainWindow();
    // Another add-in's panes: one at a place of its own, one joining ours as a tab.
    void* left = peer.Create(desk, main, vlm::wlLeft, vlm::itExcelWorkbookArea, L"peer left");
    // The same place as our own pane, the top, so it joins that pane's container, which then
    // counts 2. The pane at the left gets none of ours.
    void* tab = peer.Create(desk, main, vlm::wlTop, vlm::itExcelWorkbookArea, L"peer tab");
    ASSERT_TRUE(left && tab);
    ASSERT_TRUE(peer.Info(left).injected);
    ASSERT_EQ(pane->FContainer->Count(), 2);

    // Cleared so that the lines looked for below can only come from the destruction.
    vlm::Log()->Clear();
    s.host->DestroyWorkbookArea();
    EXPECT_FALSE(IsWindow(desk));
    EXPECT_TRUE(LogHas(L"TExcelAppWindowBehaviour.WM_DESTROY"));
    EXPECT_TRUE(LogHas(L"TAppWindowBehaviour.HideAllFormsInAllAddins"));
    EXPECT_FALSE(LogHas(L"CheckVLMMessageResult Error")) << vlm::Log()->GetText();
    // Only the workbook area went. The pane object is still there to be asked, and it has to know
    // that it is neither shown nor injected.
    EXPECT_FALSE(pane->FShown);
    EXPECT_FALSE(pane->FInjected);
    EXPECT_FALSE(IsWindowVisible(pane->Handle()));
    EXPECT_FALSE(peer.Info(left).shown);
    EXPECT_FALSE(peer.Info(tab).shown);
    EXPECT_FALSE(peer.Info(left).injected);
    // Nothing of the panes is left on the main window.
    for (HWND child = GetWindow(main, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
      wchar_t text[32] = {};
      InternalGetWindowText(child, text, 32);
      // A pane window may still be a child here as long as it is hidden; only a visible one with
      // this caption fails.
      EXPECT_FALSE(IsWindowVisible(child) && std::wstring(text) == L"VlmTaskPane");
    }
    // Messages still waiting are handled while the other add-in's panes exist, and only then are
    // these freed.
    xlhost::Host::Pump(20);
    peer.Free(tab);
    peer.Free(left);

    s.Stop();
    s.host->Shutdown();
    EXPECT_EQ(PaneWindowCount(), 0);
  }
  {
    // A new window tree, and the add-in connected to it again.
    Session s;
    s.Start();
    TvlmExcelTaskPane* pane = s.Pane();
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(pane->FInjected);
    // The pane's own handle is not a direct child of the main window: it sits in a pane window,
    // and that one is the child.
    const HWND paneWindow = GetParent(pane->Handle());
    ASSERT_NE(paneWindow, nullptr);
    EXPECT_EQ(GetParent(paneWindow), s.host->MainWindow());
    EXPECT_TRUE(IsWindowVisible(paneWindow));
    // The pane lies above the workbook area, with one pixel of overlap allowed: if the area starts
    // at 120, the pane may end at 121 but not at 122.
    EXPECT_LE(excel_tests::ParentRect(paneWindow).bottom, excel_tests::ParentRect(s.host->Desk()).top + 1);
    s.Stop();
    s.host->Shutdown();
  }
  // Counted again after the second session has been destroyed.
  EXPECT_EQ(PaneWindowCount(), 0);
  EXPECT_TRUE(dialogs.boxes.empty()) << (dialogs.boxes.empty() ? std::wstring() : dialogs.boxes[0].text);
}

}  // namespace
