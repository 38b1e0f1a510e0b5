// The splitter ruler: the inverted bar on the host's parent window while the splitter
// is dragged, the limits of the drag, the size applied on release (and kept across a
// restart), the live mode, and the capture lost in the middle of a drag.
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "classlib/Component.h"
#include "engine/base/vlmGlobals.h"
#include "engine/forms/vlmForm.h"
#include "engine/forms/vlmFormRegion.h"
#include "engine/host/vlmAppWindow.h"
#include "engine/pane/vlmContainerPane.h"
#include "engine/pane/vlmContainerPaneRuler.h"
#include "engine/pane/vlmPaneParts.h"
#include "tests/engine/engine_environment.h"
#include "tests/engine/engine_test_support.h"
#include "tests/engine/pane/pane_test_support.h"

using namespace vlm;

namespace {

using vlmtest::RectIn;

class Frame : public vlmtest::HostTree {
 public:
  Frame() : vlmtest::HostTree(L"VlmRulerTestWindow") {}
};

// A pane that applies every move at once instead of drawing a ruler.
class LivePane : public TvlmContainerPane {
 public:
  using TvlmContainerPane::TvlmContainerPane;
  bool GetRulerMode() override { return false; }
};

// CreatePane is the hook that decides the pane's class. Replacing it here is enough to run the
// shared Place helper, as Place<LiveForm>, with a live pane.
class LiveForm : public TvlmForm {
 public:
  using TvlmForm::TvlmForm;

 protected:
  TvlmContainerPane* CreatePane() override { return vcl::Create<LivePane>(FContainer); }
};

// No position is given, so the click lands wherever the cursor stands: move it first. SendInput
// merely queues the event, and the pane sees it once messages are pumped.
void SendButton(DWORD flags) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = flags;
  SendInput(1, &input, sizeof(INPUT));
}

// The pixels of one row of the frame, read from its window DC, where the ruler draws.
std::vector<COLORREF> Row(HWND frame, int y, int from, int to) {
  std::vector<COLORREF> pixels;
  // A window DC counts from the frame's outer corner, not from its client area, so x and y here
  // are window coordinates.
  HDC dc = GetWindowDC(frame);
  // The end is exclusive: 206 to 208 reads columns 206 and 207. The mask leaves the three colour
  // bytes that RGB() fills, so the values compare directly with the constants below.
  for (int x = from; x < to; ++x) pixels.push_back(GetPixel(dc, x, y) & 0xFFFFFF);
  ReleaseDC(frame, dc);
  return pixels;
}

class RulerTest : public vlmtest::ErrorFreePaneTest {
 protected:
  // Builds and shows a form on the given side, then fetches its pane. The old pointer is
  // overwritten without being freed, so a test that calls this again must free the form first.
  template <class Form = TvlmForm>
  void Place(int32_t layout, bool splitter = true, int32_t state = 1) {
    auto* made = vcl::Create<vlmtest::StateForm<Form>>(nullptr);
    made->startState = state;
    form = made;
    AppWindowProperty prop = vlmtest::Placement(frame, layout);
    prop.Splitter = splitter ? 1 : 0;
    prop.IsHiddenStateAllowed = 1;
    prop.AlwaysShowHeader = 1;
    form->ApplyAppWindowProperty(&prop);
    // A new form starts from known sizes; a region width of 200 gives the left pane its 206
    // pixels. After a restart these lines are skipped, so that the width can come from what the
    // previous form kept.
    if (!restart) {
      form->FRegionWidth = 200;
      form->FRegionHeight = 150;
    }
    form->ShowInternal();
    pane = form->FContainerPane;
    // Pending paints must run before the host is filled, or they would cover the colour that the
    // pixel checks rely on.
    vlmtest::PumpPaneMessages();
    // The host shows one colour, so that an inverted bar over it can be told.
    HDC dc = GetDC(frame.host());
    // Covers the whole 800 by 600 area; whatever exceeds the host's client area is clipped by its
    // DC.
    RECT all{0, 0, 800, 600};
    HBRUSH brush = CreateSolidBrush(kHostColor);
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    ReleaseDC(frame.host(), dc);
  }
  void TearDown() override {
    // A test stopped by a failed assertion may still hold the mouse. The looping tests set form to
    // null after freeing it, so that it is not destroyed a second time here.
    if (GetCapture()) ReleaseCapture();
    vcl::Free(form);
    vlmtest::ErrorFreePaneTest::TearDown();
  }
  // The real cursor at a point of the pane, and the moves it makes.
  void CursorTo(int x, int y) {
    // The point is turned into screen coordinates at the moment of the call, from where the pane
    // lies then. It may lie outside the pane: x = 253 is past the edge of a pane 206 wide.
    POINT screen{x, y};
    ClientToScreen(pane->Handle(), &screen);
    SetCursorPos(screen.x, screen.y);
    vlmtest::PumpPaneMessages();
  }
  void Press(int x, int y) {
    // A window's capture reaches beyond its own area while it belongs to the foreground, and the
    // drags here leave the pane.
    SetForegroundWindow(frame.frame());
    CursorTo(x, y);
    // Fails if another window covers the point. The assertion leaves this helper and not the test,
    // which is why callers check afterwards that a ruler exists.
    ASSERT_EQ(WindowFromPoint(Screen(x, y)), pane->Handle());
    SendButton(MOUSEEVENTF_LEFTDOWN);
    vlmtest::PumpPaneMessages();
  }
  void Release() {
    SendButton(MOUSEEVENTF_LEFTUP);
    vlmtest::PumpPaneMessages();
  }
  POINT Screen(int x, int y) const {
    POINT point{x, y};
    ClientToScreen(pane->Handle(), &point);
    return point;
  }
  RECT PaneRect() const { return RectIn(pane->Handle(), frame.frame()); }
  int PaneWidth() const { return PaneRect().right - PaneRect().left; }
  int PaneHeight() const { return PaneRect().bottom - PaneRect().top; }
  // The middle of the splitter bar, where the top and bottom tests press it; the sides
  // press it at a height of 100.
  POINT BarPoint() const {
    // Bounds are pane coordinates, as Press expects. For a left pane the bar spans 202 to 206,
    // which gives the point (204, 100).
    const RECT bar = pane->MainParts()->Splitter->Bounds;
    const bool sideways = pane->GetLayout() == wlLeft || pane->GetLayout() == wlRight;
    return sideways ? POINT{(bar.left + bar.right) / 2, 100} : POINT{100, (bar.top + bar.bottom) / 2};
  }

  static constexpr COLORREF kHostColor = RGB(40, 120, 200);
  // Works out to RGB(215, 135, 55). It differs from the host colour in all three channels, so a
  // pixel cannot pass for both.
  static constexpr COLORREF kInverted = RGB(255 - 40, 255 - 120, 255 - 200);
  Frame frame;
  TvlmForm* form = nullptr;
  // Refreshed by Place and not to be used once the form has been freed.
  TvlmContainerPane* pane = nullptr;
  bool restart = false;
};

// The frame lies at the screen's origin and is the host's parent: the ruler's numbers
// are frame coordinates.
TEST_F(RulerTest, DraggingTheBarDrawsTheRulerAndTheReleaseResizesByTheDistance) {
  Place(wlLeft);
  ASSERT_EQ(PaneWidth(), 206);
  const RECT bar = pane->MainParts()->Splitter->Bounds;
  ASSERT_EQ(bar.left, 202);
  Press(203, 100);
  ASSERT_NE(pane->SplitterRuler(), nullptr);
  EXPECT_TRUE(pane->SplitterRuler()->Started);
  EXPECT_EQ(pane->SplitterRuler()->RulerRect, bar) << "the pane lies at the parent's origin";
  // The bar is one pixel wider than the splitter: its last column lies over the host.
  EXPECT_EQ(Row(frame.frame(), 100, 206, 208), (std::vector<COLORREF>{kInverted, kHostColor}));

  CursorTo(253, 100);
  EXPECT_EQ(pane->SplitterRuler()->Offset.x, 50);
  EXPECT_EQ(Row(frame.frame(), 100, 250, 259),
            (std::vector<COLORREF>{kHostColor, kHostColor, kInverted, kInverted, kInverted, kInverted, kInverted,
                                   kHostColor, kHostColor}))
      << "the bar at 252 .. 256";
  EXPECT_EQ(Row(frame.frame(), 100, 206, 207), (std::vector<COLORREF>{kHostColor})) << "erased where it was";
  CursorTo(283, 100);
  EXPECT_EQ(Row(frame.frame(), 100, 252, 257), std::vector<COLORREF>(5, kHostColor)) << "each move erases";
  EXPECT_EQ(Row(frame.frame(), 100, 282, 287), std::vector<COLORREF>(5, kInverted));
  EXPECT_EQ(PaneWidth(), 206) << "nothing is applied while the button is held";

  // The distance counts from the press and not from the previous stop: 283 - 203 = 80, and 206 +
  // 80 = 286. The stop at 253 adds nothing of its own.
  Release();
  EXPECT_EQ(pane->SplitterRuler(), nullptr);
  EXPECT_EQ(PaneWidth(), 286);
  EXPECT_EQ(frame.HostRect(), (RECT{286, 0, 800, 600}));
  // The distance has gone into the width and must not remain as an offset too.
  EXPECT_EQ(pane->GetSplitterOffset().x, 0);
  EXPECT_EQ(Row(frame.frame(), 300, 290, 300), std::vector<COLORREF>(10, kHostColor)) << "no bar is left";
}

// A pane grows when the bar moves away from its docked edge, so the sign depends on the side: -48
// widens a right pane by 48, while +20 narrows it by 20.
TEST_F(RulerTest, TheOtherSidesFollowTheMouseAlongTheirAxis) {
  struct Case {
    int32_t layout;
    POINT delta;
    int growth;  // of the width or height after the release
  } cases[] = {{wlRight, {-48, 0}, 48}, {wlTop, {0, 40}, 40}, {wlBottom, {0, -30}, 30}, {wlRight, {20, 0}, -20}};
  for (const Case& c : cases) {
    Place(c.layout);
    // The table holds no left pane, so the right one is the sole case measured by width.
    const bool sideways = c.layout == wlRight;
    const int before = sideways ? PaneWidth() : PaneHeight();
    const POINT press = BarPoint();
    Press(press.x, press.y);
    ASSERT_NE(pane->SplitterRuler(), nullptr) << c.layout;
    CursorTo(press.x + c.delta.x, press.y + c.delta.y);
    Release();
    EXPECT_EQ(sideways ? PaneWidth() : PaneHeight(), before + c.growth) << c.layout;
    vcl::Free(form);
    form = nullptr;
  }
}

TEST_F(RulerTest, TheSizeSurvivesARestart) {
  Place(wlLeft);
  Press(203, 100);
  CursorTo(263, 100);
  Release();
  ASSERT_EQ(PaneWidth(), 266);
  form->SetVisible(false);
  vcl::Free(form);
  form = nullptr;
  // Place now sets no region size, so 266, the 206 plus the 60 dragged, has to come from what the
  // first form stored.
  restart = true;
  Place(wlLeft);
  EXPECT_EQ(PaneWidth(), 266) << "the region read the size back from the registry";
}

TEST_F(RulerTest, LosingTheCaptureErasesTheBarAndAppliesNothing) {
  Place(wlLeft);
  Press(203, 100);
  CursorTo(253, 100);
  ASSERT_EQ(Row(frame.frame(), 100, 252, 257), std::vector<COLORREF>(5, kInverted));
  // Another window of the thread takes the mouse, as a menu or a message box would.
  const HWND thief = vlmtest::CreateTestWindow(L"VlmRulerThief", DefWindowProcW, WS_POPUP, 0, 0, 1, 1);
  // Taking the capture makes the system send WM_CAPTURECHANGED to the pane, which held it until
  // now.
  SetCapture(thief);
  vlmtest::PumpPaneMessages();
  EXPECT_EQ(pane->SplitterRuler(), nullptr);
  EXPECT_EQ(Row(frame.frame(), 100, 252, 257), std::vector<COLORREF>(5, kHostColor)) << "the bar is gone";
  ReleaseCapture();
  // The button is still down from Press. Had the ruler survived, this release would add the 50
  // pixels and make the pane 256 wide.
  Release();
  EXPECT_EQ(PaneWidth(), 206);
  EXPECT_EQ(pane->GetSplitterOffset().x, 0);
  DestroyWindow(thief);
}

TEST_F(RulerTest, ALiveSplitterResizesAtEveryMove) {
  Place<LiveForm>(wlLeft);
  Press(203, 100);
  ASSERT_NE(pane->SplitterRuler(), nullptr);
  EXPECT_FALSE(pane->SplitterRuler()->RulerMode);
  EXPECT_EQ(Row(frame.frame(), 100, 206, 207), (std::vector<COLORREF>{kHostColor})) << "no bar is drawn";
  CursorTo(233, 100);
  // The move of 30 is in the width at once, 206 + 30 = 236, and the offset stays zero, so the
  // release has nothing left to apply.
  EXPECT_EQ(PaneWidth(), 236);
  EXPECT_EQ(pane->GetSplitterOffset().x, 0);
  Release();
  EXPECT_EQ(PaneWidth(), 236) << "the release adds nothing";
}

// ---- the rules, with the ruler driven directly ----

// The mouse must stay 10 pixels inside the pane's outer edge (the header's height for a
// top or bottom pane with a header) and more than 10 pixels before the host's far edge.
TEST_F(RulerTest, TheLimitsOfTheDrag) {
  // The cases stand on both sides of each limit. In frame coordinates the accepted span includes
  // its low end and excludes its high end: x from 10 to 789 for left and right panes, y from 26 to
  // 589 for a top pane and from 10 to 573 for a bottom one.
  struct Case {
    const char* name;
    int32_t layout;
    POINT mouse;  // frame coordinates
    bool accepted;
  } cases[] = {
      {"left: 10 pixels from the pane's outer edge", wlLeft, {10, 100}, true},
      {"left: 9 pixels", wlLeft, {9, 100}, false},
      {"left: 11 pixels before the host's far edge", wlLeft, {789, 100}, true},
      {"left: 10 pixels before it", wlLeft, {790, 100}, false},
      {"left: below the pane", wlLeft, {300, 600}, false},
      {"left: above the pane", wlLeft, {300, -1}, false},
      {"right: 11 pixels from the pane's outer edge", wlRight, {789, 100}, true},
      {"right: 10 pixels", wlRight, {790, 100}, false},
      {"right: 10 pixels from the host's far edge", wlRight, {10, 100}, true},
      {"right: 9 pixels", wlRight, {9, 100}, false},
      {"top: just below the header", wlTop, {100, 26}, true},
      {"top: on the header", wlTop, {100, 25}, false},
      {"top: 11 pixels before the host's bottom", wlTop, {100, 589}, true},
      {"top: 10 pixels", wlTop, {100, 590}, false},
      {"bottom: just above the header", wlBottom, {100, 573}, true},
      {"bottom: on the header", wlBottom, {100, 574}, false},
      {"bottom: 10 pixels from the host's top", wlBottom, {100, 10}, true},
      {"bottom: 9 pixels", wlBottom, {100, 9}, false},
  };
  for (const Case& c : cases) {
    Place(c.layout);
    pane->CreateSplitterRuler(pane->MainParts()->Splitter->Bounds);
    TvlmSplitterRuler* ruler = pane->SplitterRuler();
    ASSERT_NE(ruler, nullptr);
    const POINT press = BarPoint();
    ruler->BeginResize(press);
    const RECT at = PaneRect();
    // CheckPosition takes the distance from the press, so the pane's origin and the press point
    // are both subtracted. For a left pane, mouse x = 10 gives 10 - 0 - 204 = -194.
    const POINT delta{c.mouse.x - at.left - press.x, c.mouse.y - at.top - press.y};
    EXPECT_EQ(ruler->CheckPosition(delta), c.accepted) << c.name;
    pane->CancelSplitterRuler();
    vcl::Free(form);
    form = nullptr;
  }
}

TEST_F(RulerTest, OnlyTheLeftButtonAloneMovesTheBar) {
  Place(wlLeft);
  pane->CreateSplitterRuler(pane->MainParts()->Splitter->Bounds);
  TvlmSplitterRuler* ruler = pane->SplitterRuler();
  ruler->BeginResize({203, 100});
  // The key state must equal MK_LBUTTON exactly: an added key or button, or no button at all,
  // leaves the offset at zero. The ruler is not ended by such moves, since the plain one below
  // still yields 240 - 203 = 37.
  for (WPARAM keys : {WPARAM(MK_LBUTTON | MK_SHIFT), WPARAM(MK_LBUTTON | MK_CONTROL), WPARAM(MK_LBUTTON | MK_RBUTTON),
                      WPARAM(MK_LBUTTON | MK_MBUTTON), WPARAM(0)}) {
    ruler->MoveTo(keys, {240, 100});
    EXPECT_EQ(ruler->Offset.x, 0) << keys;
  }
  ruler->MoveTo(MK_LBUTTON, {240, 100});
  EXPECT_EQ(ruler->Offset.x, 37);
  pane->CancelSplitterRuler();
}

TEST_F(RulerTest, ARefusedPositionKeepsTheLastAcceptedOne) {
  Place(wlLeft);
  // The handler writes cancel on each call, so one refusal does not carry over to the next move.
  form->OnVLMSplitterMove = [](int32_t width, int32_t, bool& cancel) { cancel = width > 240; };
  pane->CreateSplitterRuler(pane->MainParts()->Splitter->Bounds);
  TvlmSplitterRuler* ruler = pane->SplitterRuler();
  ruler->BeginResize({203, 100});
  ruler->MoveTo(MK_LBUTTON, {223, 100});
  ruler->MoveTo(MK_LBUTTON, {263, 100});
  EXPECT_EQ(ruler->Offset.x, 20) << "the handler refused 60";
  // Applies the offset still held, 20, and not the mouse's last position: 206 + 20 = 226. The
  // cancel that follows removes the ruler without undoing the width.
  ruler->EndResize();
  pane->CancelSplitterRuler();
  EXPECT_EQ(PaneWidth(), 226);
}

TEST_F(RulerTest, APressThatMayNotResizeDrawsNothing) {
  struct Case {
    const char* name;
    bool splitter;
    int32_t state;
  } cases[] = {{"a form without a splitter", false, 1}, {"a minimized region", true, 3}};
  for (const Case& c : cases) {
    Place(wlLeft, c.splitter, c.state);
    const int before = PaneWidth();
    // This row crosses the pane as well as the host, so it is compared with its own earlier pixels
    // and not with one known colour.
    const std::vector<COLORREF> row = Row(frame.frame(), 100, 0, 300);
    // The bar is given by hand as the pane's last four columns, because one of these forms has no
    // splitter to ask for its bounds.
    pane->CreateSplitterRuler({before - 4, 0, before, 600});
    TvlmSplitterRuler* ruler = pane->SplitterRuler();
    ruler->BeginResize({before - 3, 100});
    EXPECT_FALSE(ruler->Started) << c.name;
    ruler->MoveTo(MK_LBUTTON, {before + 40, 100});
    EXPECT_EQ(ruler->Offset.x, 0) << c.name;
    EXPECT_EQ(Row(frame.frame(), 100, 0, 300), row) << c.name << ": nothing drawn";
    // Ending a resize that did not start must leave the width as it was.
    ruler->EndResize();
    pane->CancelSplitterRuler();
    EXPECT_EQ(PaneWidth(), before) << c.name;
    vcl::Free(form);
    form = nullptr;
  }
}

}  // namespace
