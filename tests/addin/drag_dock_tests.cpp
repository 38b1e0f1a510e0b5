// The second add-in library alone in the stand-in host, its pane at the top: a user presses
// on the header's caption and drags it with the mouse to another side of the workbook area.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "tests/addin/addin_support.h"
#include "xlhost/host.h"

inline bool operator==(const RECT& a, const RECT& b) { return EqualRect(&a, &b) != FALSE; }
inline void PrintTo(const RECT& r, std::ostream* out) {
  *out << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}

namespace {

using addin_support::DialogWatcher;
using addin_support::ScratchLibrary;

constexpr wchar_t kProgId[] = L"Alderwick.coAlderwick";
using addin_support::kSharedSizeKey;
constexpr wchar_t kOwnKey[] = L"Software\\coAlderwick";
constexpr wchar_t kItemKey[] = L"Software\\coAlderwick\\VLMXLForm\\TvlmExcelTaskPanesCollectionItem0";

void ForgetStoredPanes() {
  RegDeleteTreeW(HKEY_CURRENT_USER, kSharedSizeKey);
  RegDeleteTreeW(HKEY_CURRENT_USER, kOwnKey);
}

DWORD StoredPosition() {
  DWORD value = 0;
  DWORD bytes = sizeof(value);
  if (RegGetValueW(HKEY_CURRENT_USER, kItemKey, L"Position", RRF_RT_REG_DWORD, nullptr, &value, &bytes) != ERROR_SUCCESS)
    return 0;
  return value;
}

RECT ScreenRect(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return r;
}

RECT RectInParent(HWND window) {
  RECT r = ScreenRect(window);
  MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

std::wstring ClassOf(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

// The one pane shown in the host's main window, or null.
HWND ShownPane(HWND main) {
  HWND found = nullptr;
  for (HWND child = GetWindow(main, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    if (ClassOf(child) == L"TvlmXLContainerPane" && IsWindowVisible(child)) {
      if (found) return nullptr;
      found = child;
    }
  return found;
}

BOOL CALLBACK FindShownOverlay(HWND window, LPARAM found) {
  if (ClassOf(window) == L"TvlmRegionDragContainer" && IsWindowVisible(window)) *reinterpret_cast<HWND*>(found) = window;
  return TRUE;
}

// The drag overlay of this thread while it is shown.
HWND ShownOverlay() {
  HWND found = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FindShownOverlay, reinterpret_cast<LPARAM>(&found));
  return found;
}

void Button(DWORD flags) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = flags;
  SendInput(1, &input, sizeof(INPUT));
  xlhost::Host::Pump(40);
}

void MoveTo(POINT point) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dx = MulDiv(point.x, 65536, GetSystemMetrics(SM_CXSCREEN)) + 1;
  input.mi.dy = MulDiv(point.y, 65536, GetSystemMetrics(SM_CYSCREEN)) + 1;
  input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  SendInput(1, &input, sizeof(INPUT));
  xlhost::Host::Pump(15);
}

// As a hand moves: twenty steps on the straight line from one point to the other.
void MoveAlong(POINT from, POINT to, int steps = 20) {
  for (int step = 1; step <= steps; ++step)
    MoveTo({from.x + (to.x - from.x) * step / steps, from.y + (to.y - from.y) * step / steps});
}

COLORREF ScreenPixel(POINT at) {
  const HDC dc = GetDC(nullptr);
  const COLORREF colour = GetPixel(dc, at.x, at.y);
  ReleaseDC(nullptr, dc);
  return colour;
}

struct Side {
  const char* name;
  DWORD position;  // the stored ordinal
};
void PrintTo(const Side& side, std::ostream* out) { *out << side.name; }

class DragToSide : public ::testing::TestWithParam<Side> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    ForgetStoredPanes();
    library.WriteIni("[CONFIG]\r\nPRIVILEGES=USER\r\n");
    ASSERT_EQ(library.Register(), S_OK);
    library.Unload();  // the host loads it itself
  }
  void TearDown() override {
    if (GetAsyncKeyState(VK_LBUTTON) & 0x8000) Button(MOUSEEVENTF_LEFTUP);
    library.Unregister();
    ForgetStoredPanes();
    CoUninitialize();
  }

  ScratchLibrary library{L"Alderwick.dll"};
};

// Where the overlay's arrow for a side stands over the workbook area and the pane's room,
// in screen coordinates: 20 pixels inside its edge and centred along it; the arrows to
// the left and right are 32 by 29 pixels, those to the top and bottom 29 by 32.
RECT ArrowOf(const RECT& area, DWORD position) {
  const int w = area.right - area.left;
  const int h = area.bottom - area.top;
  const bool across = position == 3 || position == 4;
  const int bw = across ? 32 : 29;
  const int bh = across ? 29 : 32;
  int x = area.left + (w - bw) / 2;
  int y = area.top + (h - bh) / 2;
  if (position == 1) y = area.top + 20;
  if (position == 2) y = area.bottom - 20 - bh;
  if (position == 3) x = area.right - 20 - bw;
  if (position == 4) x = area.left + 20;
  return {x, y, x + bw, y + bh};
}

// The sprites' frame colour somewhere near the button's corner.
bool ShowsSpriteFrame(const RECT& button) {
  for (int dy = 0; dy < 4; ++dy)
    for (int dx = 0; dx < 4; ++dx)
      if (ScreenPixel({button.left + dx, button.top + dy}) == RGB(96, 108, 128)) return true;
  return false;
}

TEST_P(DragToSide, TheCaptionDraggedToTheSideArrowDocksThePaneThereForGood) {
  const Side& side = GetParam();
  DialogWatcher dialogs;
  {
    xlhost::Options options;
    options.bounds = {61, 47, 1061, 767};
    xlhost::Host host(options);
    host.Start();
    ASSERT_TRUE(host.IsStartupComplete());
    xlhost::Host::Pump(200);
    const HWND main = host.MainWindow();
    SetForegroundWindow(main);
    xlhost::Host::Pump(50);
    const HWND pane = ShownPane(main);
    ASSERT_NE(pane, nullptr);
    const RECT paneBefore = RectInParent(pane);
    const RECT deskBefore = RectInParent(host.Desk());
    ASSERT_LE(paneBefore.bottom, deskBefore.top + 1) << "the pane starts at the top";
    RECT area = ScreenRect(pane);
    const RECT deskScreen = ScreenRect(host.Desk());
    UnionRect(&area, &area, &deskScreen);

    // The caption: left in the header strip, clear of the buttons at its right end.
    const RECT paneScreen = ScreenRect(pane);
    const POINT caption{paneScreen.left + 40, paneScreen.top + 10};
    MoveTo(caption);
    ASSERT_EQ(WindowFromPoint(caption), pane);
    Button(MOUSEEVENTF_LEFTDOWN);
    ASSERT_EQ(GetCapture(), pane);
    const RECT button = ArrowOf(area, side.position);
    const POINT arrow{(button.left + button.right) / 2, (button.top + button.bottom) / 2};
    MoveAlong(caption, arrow);
    // Held: the overlay covers the main window and its arrow shows on the screen.
    const HWND overlay = ShownOverlay();
    ASSERT_NE(overlay, nullptr);
    RECT overlayRect = ScreenRect(overlay);
    RECT mainRect = ScreenRect(main);
    EXPECT_TRUE(EqualRect(&overlayRect, &mainRect));
    EXPECT_EQ(GetCapture(), pane);
    EXPECT_TRUE(ShowsSpriteFrame(button)) << "no arrow on the screen at " << testing::PrintToString(button);
    Button(MOUSEEVENTF_LEFTUP);
    xlhost::Host::Pump(300);
    EXPECT_EQ(ShownOverlay(), nullptr);
    EXPECT_NE(GetCapture(), pane);

    // Docked at that side: the workbook area gave up room there only.
    const HWND docked = ShownPane(main);
    ASSERT_NE(docked, nullptr);
    const RECT paneAfter = RectInParent(docked);
    const RECT deskAfter = RectInParent(host.Desk());
    RECT whole{};
    UnionRect(&whole, &paneBefore, &deskBefore);
    switch (side.position) {
      case 2:
        EXPECT_GE(paneAfter.top, deskAfter.bottom - 1);
        EXPECT_EQ(deskAfter.top, whole.top);
        EXPECT_LT(deskAfter.bottom, whole.bottom);
        EXPECT_EQ(deskAfter.left, whole.left);
        EXPECT_EQ(deskAfter.right, whole.right);
        break;
      case 3:
        EXPECT_GE(paneAfter.left, deskAfter.right - 1);
        EXPECT_LT(deskAfter.right, whole.right);
        EXPECT_EQ(deskAfter.left, whole.left);
        EXPECT_EQ(deskAfter.top, whole.top);
        EXPECT_EQ(deskAfter.bottom, whole.bottom);
        break;
      default:
        EXPECT_LE(paneAfter.right, deskAfter.left + 1);
        EXPECT_GT(deskAfter.left, whole.left);
        EXPECT_EQ(deskAfter.right, whole.right);
        EXPECT_EQ(deskAfter.top, whole.top);
        EXPECT_EQ(deskAfter.bottom, whole.bottom);
        break;
    }
    EXPECT_EQ(StoredPosition(), side.position);

    // Disconnected and connected again: the pane comes back at that side.
    ASSERT_EQ(host.SetConnected(kProgId, false), S_OK);
    xlhost::Host::Pump(100);
    EXPECT_EQ(ShownPane(main), nullptr);
    ASSERT_EQ(host.SetConnected(kProgId, true), S_OK);
    xlhost::Host::Pump(200);
    const HWND again = ShownPane(main);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(RectInParent(again), paneAfter);
    EXPECT_EQ(RectInParent(host.Desk()), deskAfter);
    host.Shutdown();
  }
  const auto seen = dialogs.Seen();
  EXPECT_TRUE(seen.empty()) << testing::PrintToString(seen);
}

INSTANTIATE_TEST_SUITE_P(OtherSides, DragToSide,
                         ::testing::Values(Side{"Bottom", 2}, Side{"Right", 3}, Side{"Left", 4}),
                         [](const ::testing::TestParamInfo<Side>& info) { return std::string(info.param.name); });

}  // namespace
