// Dragging a pane by its header to another side of Excel, with real mouse input in the
// stand-in host: the pane docks there, the workbook area makes room, and the side is
// stored and comes back at the next start.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "classlib/ClassRegistry.h"
#include "engine/vlmEngine.h"
#include "engine/base/vlmGlobals.h"
#include "engine/base/vlmLog.h"
#include "engine/drag/vlmDrag.h"
#include "engine/drag/vlmDragNodes.h"
#include "engine/pane/vlmContainerPane.h"
#include "engine/pane/vlmPaneParts.h"
#include "excel/vlmxlFormsManager.h"
#include "excel/vlmxlTaskPane.h"
#include "xlhost/host.h"

#include "excel_session.h"

namespace {

using vlmxl::TvlmExcelTaskPane;

class TDragPane : public TvlmExcelTaskPane {
 public:
  using TvlmExcelTaskPane::TvlmExcelTaskPane;
  std::wstring ClassName() const override { return L"TDragPane"; }
};

class Environment : public ::testing::Environment {
 public:
  void SetUp() override {
    vlm::InitializeEngineModule();
    vlmxl::InitializeExcelModule();
    vcl::RegisterComponentClass(L"TDragPane", vcl::ComponentClass<TDragPane>());
  }
  void TearDown() override { vlm::FinalizeEngineModule(); }
};
::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new Environment);

constexpr wchar_t kAddInName[] = L"coVlmDragTest";

// An item at the right that may be dragged to the left.
class Session : public excel_tests::Connected {
 public:
  Session() : excel_tests::Connected(L"12.0", true, kAddInName) {
    item = manager->Items()->Add();
    item->SetPosition(vlmxl::pRight);
    item->SetTaskPaneClassName(L"TDragPane");
    item->SetIsDragDropAllowed(true);
    item->SetAllowedDropPositions(vlmxl::DropSet(vlmxl::dpLeft) | vlmxl::DropSet(vlmxl::dpRight));
  }
  TvlmExcelTaskPane* Pane() const { return item->FirstInstance(); }
  vlmxl::TvlmExcelTaskPanesCollectionItem* item = nullptr;
};

void Pump() { xlhost::Host::Pump(30); }

void Button(DWORD flags) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = flags;
  SendInput(1, &input, sizeof(INPUT));
}

// A real move of the mouse to the screen point, as the queue delivers it.
void MoveTo(POINT point) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dx = MulDiv(point.x, 65536, GetSystemMetrics(SM_CXSCREEN)) + 1;
  input.mi.dy = MulDiv(point.y, 65536, GetSystemMetrics(SM_CYSCREEN)) + 1;
  input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  SendInput(1, &input, sizeof(INPUT));
  Pump();
}

// A point of the pane's header where a drag may start, in screen coordinates.
bool DragPoint(vlm::TvlmContainerPane* pane, POINT& screen) {
  RECT client{};
  GetClientRect(pane->Handle(), &client);
  for (int y = 4; y < 24; y += 4) {
    for (int x = client.right / 2; x > 0; x -= 3) {
      vlm::TvlmPanePart* part = pane->MainParts()->HitTest({x, y});
      if (part && part->AllowDrag) {
        screen = {x, y};
        ClientToScreen(pane->Handle(), &screen);
        return true;
      }
    }
  }
  return false;
}

DWORD StoredPosition(const std::wstring& key) {
  DWORD value = 0;
  DWORD bytes = sizeof(value);
  if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), L"Position", RRF_RT_REG_DWORD, nullptr, &value, &bytes) !=
      ERROR_SUCCESS)
    return 0;
  return value;
}

class DragTest : public ::testing::Test {
 protected:
  void SetUp() override { excel_tests::DeleteAddInKeys(kAddInName); }
  void TearDown() override {
    // A case that stopped half-way must not leave the button down for the next one.
    if (GetAsyncKeyState(VK_LBUTTON) & 0x8000) Button(MOUSEEVENTF_LEFTUP);
    excel_tests::DeleteAddInKeys(kAddInName);
  }
};

TEST_F(DragTest, DroppingTheHeaderOnTheLeftArrowDocksThePaneLeftAndTheSideComesBack) {
  excel_tests::Dialogs dialogs;
  std::wstring key;
  {
    Session s;
    s.Start();
    TvlmExcelTaskPane* form = s.Pane();
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(form->FLayout, vlm::wlRight);
    vlm::TvlmContainerPane* pane = form->FContainerPane;
    const RECT deskBefore = excel_tests::ParentRect(s.host->Desk());
    const RECT mainClient = [&] {
      RECT r{};
      GetClientRect(s.host->MainWindow(), &r);
      return r;
    }();
    EXPECT_GT(deskBefore.right - deskBefore.left, 0);
    SetForegroundWindow(s.host->MainWindow());
    Pump();

    // Press on the header and move: six moves only count, the seventh starts the drag.
    POINT start{};
    ASSERT_TRUE(DragPoint(pane, start));
    MoveTo(start);
    ASSERT_EQ(WindowFromPoint(start), pane->Handle());
    Button(MOUSEEVENTF_LEFTDOWN);
    Pump();
    ASSERT_EQ(GetCapture(), pane->Handle());
    for (int move = 1; move <= 6; ++move) MoveTo({start.x - move, start.y});
    EXPECT_EQ(pane->DragContainer(), nullptr);
    MoveTo({start.x - 7, start.y});
    vlm::TvlmRegionDragContainer* overlay = pane->DragContainer();
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(IsWindowVisible(overlay->Handle()));
    RECT overlayRect{};
    RECT mainRect{};
    GetWindowRect(overlay->Handle(), &overlayRect);
    GetWindowRect(s.host->MainWindow(), &mainRect);
    EXPECT_TRUE(EqualRect(&overlayRect, &mainRect));

    // The targets are the workbook area's sides the item allows: left, then right.
    ASSERT_EQ(overlay->RootNode()->Children().size(), 2u);
    vlm::TvlmDragCustomControl* left = overlay->RootNode()->Children()[0].get();
    EXPECT_EQ(left->NodeLayout(), vlm::wlLeft);
    EXPECT_EQ(left->NodeTarget(), s.host->Desk());
    const RECT button = left->ButtonRect();
    const POINT arrow{overlayRect.left + (button.left + button.right) / 2,
                      overlayRect.top + (button.top + button.bottom) / 2};
    // On to the arrow as a hand moves: twenty moves in all.
    const POINT from{start.x - 7, start.y};
    for (int step = 1; step <= 13; ++step)
      MoveTo({from.x + (arrow.x - from.x) * step / 13, from.y + (arrow.y - from.y) * step / 13});
    EXPECT_EQ(overlay->HotNode(), left);
    EXPECT_EQ(left->HotState(), 1);
    EXPECT_EQ(pane->GetPaneCursor(), vlm::VlmCursors->GetValidCursor());
    // The preview stands at the left of the workbook area, the form's width wide.
    ASSERT_TRUE(overlay->Preview()->Visible());
    RECT preview{};
    GetWindowRect(overlay->Preview()->Handle(), &preview);
    POINT deskCorner{deskBefore.left, deskBefore.top};
    ClientToScreen(s.host->MainWindow(), &deskCorner);
    EXPECT_EQ(preview.left, deskCorner.x);
    EXPECT_EQ(preview.right - preview.left, form->FDefaultWidth);

    Button(MOUSEEVENTF_LEFTUP);
    Pump();
    Pump();
    EXPECT_EQ(pane->DragContainer(), nullptr);
    EXPECT_NE(GetCapture(), pane->Handle());

    // Docked at the left: the workbook area gives up its left and gets its right back.
    EXPECT_EQ(s.item->Position(), vlmxl::pLeft);
    EXPECT_EQ(form->FLayout, vlm::wlLeft);
    EXPECT_TRUE(form->GetVisible());
    const RECT deskAfter = excel_tests::ParentRect(s.host->Desk());
    EXPECT_GT(deskAfter.left, deskBefore.left);
    EXPECT_GT(deskAfter.right, deskBefore.right);
    EXPECT_LE(deskAfter.right, mainClient.right);
    const RECT paneRect = excel_tests::ParentRect(form->FContainerPane->Handle());
    EXPECT_LE(paneRect.right, deskAfter.left + 1);
    EXPECT_TRUE(IsWindowVisible(form->FContainerPane->Handle()));
    key = s.item->GetRegistryKey();
    EXPECT_EQ(StoredPosition(key), static_cast<DWORD>(vlmxl::pLeft));
    s.module->BeginShutdown();
  }
  // The next start: the item still says right, the stored side wins.
  {
    Session s;
    s.Start();
    TvlmExcelTaskPane* form = s.Pane();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(s.item->Position(), vlmxl::pLeft);
    EXPECT_EQ(form->FLayout, vlm::wlLeft);
    const RECT desk = excel_tests::ParentRect(s.host->Desk());
    const RECT paneRect = excel_tests::ParentRect(form->FContainerPane->Handle());
    EXPECT_GT(desk.left, 0);
    EXPECT_LE(paneRect.right, desk.left + 1);
  }
  EXPECT_TRUE(dialogs.boxes.empty()) << (dialogs.boxes.empty() ? std::wstring() : dialogs.boxes[0].text);
}

// Released over empty overlay space: nothing moves and nothing is stored.
TEST_F(DragTest, ReleasingOverEmptySpaceLeavesThePaneWhereItWas) {
  excel_tests::Dialogs dialogs;
  Session s;
  s.Start();
  TvlmExcelTaskPane* form = s.Pane();
  ASSERT_NE(form, nullptr);
  vlm::TvlmContainerPane* pane = form->FContainerPane;
  const RECT deskBefore = excel_tests::ParentRect(s.host->Desk());
  SetForegroundWindow(s.host->MainWindow());
  Pump();
  POINT start{};
  ASSERT_TRUE(DragPoint(pane, start));
  MoveTo(start);
  Button(MOUSEEVENTF_LEFTDOWN);
  Pump();
  for (int move = 1; move <= 20; ++move) MoveTo({start.x - 3 * move, start.y + move});
  vlm::TvlmRegionDragContainer* overlay = pane->DragContainer();
  ASSERT_NE(overlay, nullptr);
  EXPECT_EQ(overlay->HotNode(), nullptr);
  EXPECT_EQ(pane->GetPaneCursor(), vlm::VlmCursors->GetInvalidCursor());
  Button(MOUSEEVENTF_LEFTUP);
  Pump();
  EXPECT_EQ(pane->DragContainer(), nullptr);
  EXPECT_EQ(s.item->Position(), vlmxl::pRight);
  EXPECT_EQ(form->FLayout, vlm::wlRight);
  const RECT deskAfter = excel_tests::ParentRect(s.host->Desk());
  EXPECT_TRUE(EqualRect(&deskAfter, &deskBefore));
  EXPECT_EQ(StoredPosition(s.item->GetRegistryKey()), 0u);
  // The pane's own cursor is back.
  EXPECT_EQ(pane->GetPaneCursor(), vlm::crDefault);
  EXPECT_TRUE(dialogs.boxes.empty()) << (dialogs.boxes.empty() ? std::wstring() : dialogs.boxes[0].text);
}

}  // namespace
