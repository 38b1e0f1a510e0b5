// The shipped add-in library in the stand-in host, its pane's splitter dragged by a
// user's hand: the pane takes the size it is dragged to, the workbook area gives the
// room up, and the size comes back at the next start.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "tests/addin/addin_support.h"
#include "tests/addin/user_addin_test.h"
#include "tests/engine/hand_input.h"
#include "xlhost/host.h"

namespace {

using addin_support::DialogWatcher;
using vlmtest::HandMouse;

constexpr wchar_t kOwnKey[] = L"Software\\coMarrowick";

HWND ShownPane(HWND main) {
  for (HWND child = GetWindow(main, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    wchar_t name[64] = {};
    GetClassNameW(child, name, 64);
    if (wcscmp(name, L"TvlmXLContainerPane") == 0 && IsWindowVisible(child)) return child;
  }
  return nullptr;
}

using addin_support::RectInParent;

void Pump() { xlhost::Host::Pump(30); }

class SplitterDrag : public addin_support::UserAddInTest {
 protected:
  SplitterDrag() : UserAddInTest(L"Marrowick.dll", kOwnKey) {}
  void TearDown() override {
    HandMouse::ReleaseIfHeld();
    UserAddInTest::TearDown();
  }
};

TEST_F(SplitterDrag, ThePaneTakesTheSizeItIsDraggedToAndKeepsIt) {
  DialogWatcher dialogs;
  int dragged = 0;
  {
    xlhost::Host host{xlhost::Options{}};
    host.Start();
    const HWND pane = ShownPane(host.MainWindow());
    ASSERT_NE(pane, nullptr);
    SetForegroundWindow(host.MainWindow());
    Pump();
    const RECT before = RectInParent(pane);
    const RECT deskBefore = RectInParent(host.Desk());
    ASSERT_GT(before.bottom - before.top, 10);
    // The splitter is the pane's bottom edge, as it lies at the top; its grip, which
    // hides the region, sits in the middle.
    POINT bar{(before.right - before.left) / 4, before.bottom - before.top - 2};
    ClientToScreen(pane, &bar);
    HandMouse::Glide(bar);
    Pump();
    ASSERT_EQ(WindowFromPoint(bar), pane);
    HandMouse::Press();
    ASSERT_EQ(GetCapture(), pane);
    HandMouse::Glide({bar.x, bar.y + 60});
    HandMouse::Release();
    Pump();
    const RECT after = RectInParent(pane);
    dragged = after.bottom - after.top;
    EXPECT_EQ(dragged, before.bottom - before.top + 60);
    const RECT deskAfter = RectInParent(host.Desk());
    EXPECT_EQ(deskAfter.top, deskBefore.top + 60) << "the workbook area gives the room up at the top";
    EXPECT_EQ(deskAfter.bottom, deskBefore.bottom);
    host.Shutdown();
  }
  {
    xlhost::Host host{xlhost::Options{}};
    host.Start();
    const HWND pane = ShownPane(host.MainWindow());
    ASSERT_NE(pane, nullptr);
    const RECT again = RectInParent(pane);
    EXPECT_EQ(again.bottom - again.top, dragged) << "the size came back";
    host.Shutdown();
  }
  EXPECT_TRUE(dialogs.Seen().empty()) << testing::PrintToString(dialogs.Seen());
}

}  // namespace
