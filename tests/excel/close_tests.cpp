// The close button of an Excel task pane, clicked with the real mouse in the stand-in
// host: the engine's pane tells the manager's receiver window, which hides the pane, and
// the workbook area gets its room back.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "classlib/ClassRegistry.h"
#include "engine/vlmEngine.h"
#include "engine/pane/vlmContainerPane.h"
#include "engine/pane/vlmPaneParts.h"
#include "excel/vlmxlFormsManager.h"
#include "excel/vlmxlTaskPane.h"
#include "xlhost/host.h"

#include "excel_session.h"

namespace {

using excel_tests::Dialogs;
using excel_tests::ParentRect;
using vlmxl::TvlmExcelTaskPane;

class TClosePane : public TvlmExcelTaskPane {
 public:
  using TvlmExcelTaskPane::TvlmExcelTaskPane;
  // This name must match the one registered in SetUp and the one given to the item, since the
  // pane's class is looked up by it.
  std::wstring ClassName() const override { return L"TClosePane"; }
};

class Environment : public ::testing::Environment {
 public:
  void SetUp() override {
    vlm::InitializeEngineModule();
    vlmxl::InitializeExcelModule();
    vcl::RegisterComponentClass(L"TClosePane", vcl::ComponentClass<TClosePane>());
  }
  void TearDown() override { vlm::FinalizeEngineModule(); }
};
::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new Environment);

constexpr wchar_t kAddInName[] = L"coVlmCloseTest";

using excel_tests::FindPart;

void SendButton(DWORD flags) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = flags;
  SendInput(1, &input, sizeof(INPUT));
}

class CloseTest : public ::testing::Test {
 protected:
  // Cleared before as well as after, so that settings left by an aborted run cannot change where
  // or whether the pane appears.
  void SetUp() override { excel_tests::DeleteAddInKeys(kAddInName); }
  void TearDown() override { excel_tests::DeleteAddInKeys(kAddInName); }
};

TEST_F(CloseTest, TheCloseButtonHidesThePaneAndTheWorkbookAreaGetsTheRoom) {
  // Declared before the session, so it is still there while the session is torn down.
  Dialogs dialogs;
  excel_tests::Connected s(L"12.0", true, kAddInName);
  auto* item = s.manager->Items()->Add();
  item->SetPosition(vlmxl::pTop);
  item->SetTaskPaneClassName(L"TClosePane");
  item->SetCloseButton(true);
  // Measured before Start, while the pane has taken no room yet; the final comparison relies on
  // it.
  const RECT deskBefore = ParentRect(s.host->Desk());
  s.Start();
  TvlmExcelTaskPane* pane = item->FirstInstance();
  ASSERT_NE(pane, nullptr);
  ASSERT_TRUE(pane->GetVisible());
  // The task pane's form sits inside the engine's pane, so its parent window is the one with the
  // header and the close button. The handle check below confirms it.
  const HWND paneWindow = GetParent(pane->Handle());
  ASSERT_NE(paneWindow, nullptr);
  // The pane is docked at the top, so the room it takes shows in the height.
  EXPECT_LT(ParentRect(s.host->Desk()).bottom - ParentRect(s.host->Desk()).top, deskBefore.bottom - deskBefore.top);
  vlm::TvlmContainerPane* enginePane = pane->FContainerPane;
  ASSERT_NE(enginePane, nullptr);
  ASSERT_EQ(enginePane->Handle(), paneWindow);
  vlm::TvlmPanePart* close = FindPart(enginePane->MainParts(), L"TvlmPanePartCloseButton");
  ASSERT_NE(close, nullptr);
  // Bounds are relative to the pane's window, while the cursor needs screen coordinates.
  POINT at{(close->Bounds.left + close->Bounds.right) / 2, (close->Bounds.top + close->Bounds.bottom) / 2};
  ClientToScreen(paneWindow, &at);
  SetForegroundWindow(s.host->MainWindow());
  SetCursorPos(at.x, at.y);
  // Lets the pane handle the mouse move before the click is queued.
  xlhost::Host::Pump(50);
  ASSERT_EQ(WindowFromPoint(at), paneWindow);
  SendButton(MOUSEEVENTF_LEFTDOWN);
  SendButton(MOUSEEVENTF_LEFTUP);
  // Press and release are both queued by now; pumping delivers them in order and gives the hiding
  // and the new layout time to finish.
  xlhost::Host::Pump(100);
  EXPECT_FALSE(pane->GetVisible());
  EXPECT_FALSE(IsWindowVisible(paneWindow));
  const RECT deskAfter = ParentRect(s.host->Desk());
  EXPECT_TRUE(EqualRect(&deskAfter, &deskBefore)) << "the workbook area has all its room again";
  EXPECT_TRUE(dialogs.boxes.empty()) << (dialogs.boxes.empty() ? std::wstring() : dialogs.boxes[0].text);
}

}  // namespace
