// The splitter ruler: the inverted bar on the host's parent window while the splitter
// is dragged, the limits of the drag, the size applied on release (and kept across a
// restart), the live mode, the capture lost in the middle of a drag, and handlers that
// show a message box, fail or free the pane in the middle of one.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <stdexcept>
#include <thread>
#include <vector>

#include "classlib/Component.h"
#include "engine/base/vlmGlobals.h"
#include "engine/forms/vlmForm.h"
#include "engine/forms/vlmFormRegion.h"
#include "engine/host/vlmAppWindow.h"
#include "engine/pane/vlmContainerPane.h"
#include "engine/pane/vlmContainerPaneRuler.h"
#include "engine/pane/vlmPaneHeaderParts.h"
#include "engine/pane/vlmPaneParts.h"
#include "tests/common/user_answers.h"
#include "tests/engine/engine_environment.h"
#include "tests/engine/engine_test_support.h"
#include "tests/engine/guarded_memory.h"
#include "tests/engine/hand_input.h"
#include "tests/engine/pane/pane_test_support.h"

using namespace vlm;

namespace {

using vlmtest::HandMouse;
using vlmtest::RectIn;

// Where a host's main window is: captioned, bordered, off the screen's origin.
class Frame : public vlmtest::HostTree {
 public:
  Frame() : vlmtest::HostTree(L"VlmRulerTestWindow") { vlmtest::MakeUserFrame(frame()); }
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

// The pixels of one row of the frame's client area, read from its window DC, where the
// ruler draws.
std::vector<COLORREF> Row(HWND frame, int y, int from, int to) {
  const POINT origin = vlmtest::ClientOrigin(frame);
  std::vector<COLORREF> pixels;
  HDC dc = GetWindowDC(frame);
  for (int x = from; x < to; ++x) pixels.push_back(GetPixel(dc, origin.x + x, origin.y + y) & 0xFFFFFF);
  ReleaseDC(frame, dc);
  return pixels;
}

constexpr wchar_t kBoxCaption[] = L"Splitter handler";

class RulerTest : public vlmtest::ErrorFreePaneTest {
 protected:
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
    if (!restart) {
      form->FRegionWidth = 200;
      form->FRegionHeight = 150;
    }
    form->ShowInternal();
    pane = form->FContainerPane;
    vlmtest::PumpPaneMessages();
    // The host shows one colour, so that an inverted bar over it can be told.
    HDC dc = GetDC(frame.host());
    RECT all{0, 0, 800, 600};
    HBRUSH brush = CreateSolidBrush(kHostColor);
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    ReleaseDC(frame.host(), dc);
  }
  void TearDown() override {
    HandMouse::ReleaseIfHeld();
    if (GetCapture()) ReleaseCapture();
    vcl::Free(form);
    vlmtest::ErrorFreePaneTest::TearDown();
  }
  // The real cursor moved by hand to a point of the pane (client coordinates).
  void CursorTo(int x, int y) { HandMouse::Glide(Screen(x, y)); }
  void Press(int x, int y) {
    SetForegroundWindow(frame.frame());
    CursorTo(x, y);
    ASSERT_EQ(WindowFromPoint(Screen(x, y)), pane->Handle());
    HandMouse::Press();
  }
  void Release() { HandMouse::Release(); }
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
    const RECT bar = pane->MainParts()->Splitter->Bounds;
    const bool sideways = pane->GetLayout() == wlLeft || pane->GetLayout() == wlRight;
    return sideways ? POINT{(bar.left + bar.right) / 2, 100} : POINT{100, (bar.top + bar.bottom) / 2};
  }

  // The bar's row over the host, right of a left pane, holds nothing inverted.
  bool NoBarOverTheHost(int y) const {
    for (COLORREF pixel : Row(frame.frame(), y, PaneWidth(), 780))
      if (pixel != kHostColor) return false;
    return true;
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

// The host's parent is the frame: the ruler's rectangle is relative to its window
// rectangle, the pixels below are read in its client coordinates.
TEST_F(RulerTest, DraggingTheBarDrawsTheRulerAndTheReleaseResizesByTheDistance) {
  Place(wlLeft);
  ASSERT_EQ(PaneWidth(), 206);
  const RECT bar = pane->MainParts()->Splitter->Bounds;
  ASSERT_EQ(bar.left, 202);
  Press(203, 100);
  ASSERT_NE(pane->SplitterRuler(), nullptr);
  EXPECT_TRUE(pane->SplitterRuler()->Started);
  RECT relative = bar;
  const POINT origin = vlmtest::ClientOrigin(frame.frame());
  OffsetRect(&relative, origin.x, origin.y);
  EXPECT_EQ(pane->SplitterRuler()->RulerRect, relative) << "the pane lies at the parent's client origin";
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

  Release();
  EXPECT_EQ(pane->SplitterRuler(), nullptr);
  EXPECT_EQ(PaneWidth(), 286);
  EXPECT_EQ(frame.HostRect(), (RECT{286, 0, 800, 600}));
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

// ---- user code in the middle of a drag ----

// The splitter-move handler is user code. Each case presses the bar of a left pane and
// moves 60 pixels right in 20 steps of 3; the handler acts at its tenth call, when the
// bar stands 27 pixels right. The pane and the ruler live on pages that fault once freed.
void SendRelease() {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(1, &input, sizeof(INPUT));
}

// A handler that runs the message loop itself (as a busy handler keeps its program
// answering) meets the release there.
TEST_F(RulerTest, AReleaseInAHandlersOwnLoopEndsTheDragWhereItWas) {
  vlmtest::GuardedObjects heap;
  ASSERT_TRUE(heap.Works());
  Place(wlLeft);
  int calls = 0;
  std::atomic<bool> looping{false};
  form->OnVLMSplitterMove = [&calls, &looping](int32_t, int32_t, bool&) {
    if (++calls != 10) return;
    looping = true;
    for (int round = 0; round < 40; ++round) vlmtest::PumpPaneMessages();
    looping = false;
  };
  std::thread user([&looping] {
    for (int round = 0; round < 500 && !looping; ++round) Sleep(10);
    Sleep(30);
    SendRelease();
  });
  Press(203, 100);
  CursorTo(263, 100);
  user.join();
  vlmtest::PumpPaneMessages();
  EXPECT_EQ(heap.Faults(), 0);
  EXPECT_EQ(pane->SplitterRuler(), nullptr);
  EXPECT_NE(GetCapture(), pane->Handle());
  EXPECT_EQ(PaneWidth(), 206 + 27) << "the release applied the last place drawn";
  EXPECT_TRUE(NoBarOverTheHost(300)) << testing::PrintToString(Row(frame.frame(), 300, PaneWidth(), PaneWidth() + 60));
}

// A handler's message box whose button is pressed takes the mouse from the pane.
TEST_F(RulerTest, AHandlersMessageBoxThatTakesTheMouseCancelsTheDrag) {
  vlmtest::GuardedObjects heap;
  Place(wlLeft);
  int calls = 0;
  form->OnVLMSplitterMove = [&calls](int32_t, int32_t, bool&) {
    if (++calls == 10) MessageBoxW(nullptr, L"moved", kBoxCaption, MB_OK);
  };
  {
    // A press on the box's button takes the capture from the pane.
    vlmtest::BoxAnswerer answerer(kBoxCaption, [](HWND box) {
      const HWND button = GetDlgItem(box, IDOK);
      PostMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
      Sleep(50);
      PostMessageW(button, WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
    });
    Press(203, 100);
    CursorTo(263, 100);
    EXPECT_TRUE(answerer.Answered());
  }
  Release();
  EXPECT_EQ(heap.Faults(), 0);
  EXPECT_EQ(pane->SplitterRuler(), nullptr);
  EXPECT_EQ(PaneWidth(), 206) << "a cancelled drag applies nothing";
  EXPECT_EQ(pane->GetSplitterOffset().x, 0);
  EXPECT_TRUE(NoBarOverTheHost(300));
}

TEST_F(RulerTest, AHandlerThatFreesThePaneEndsTheDrag) {
  vlmtest::GuardedObjects heap;
  Place(wlLeft);
  int calls = 0;
  // The handler lives in the form it frees: nothing of it is read after the free.
  form->OnVLMSplitterMove = [this, &calls](int32_t, int32_t, bool&) {
    if (++calls != 10) return;
    auto* self = this;
    TvlmForm* going = self->form;
    self->form = nullptr;
    self->pane = nullptr;
    vcl::Free(going);
  };
  Press(203, 100);
  const POINT press = Screen(203, 100);
  HandMouse::Glide({press.x + 60, press.y});
  ASSERT_EQ(form, nullptr);
  Release();
  EXPECT_EQ(heap.Faults(), 0);
  EXPECT_EQ(GetCapture(), nullptr);
  for (COLORREF pixel : Row(frame.frame(), 300, 0, 780)) ASSERT_EQ(pixel, kHostColor) << "no bar is left";
}

TEST_F(RulerTest, AFailingHandlerIsReportedAndEndsTheDragCleanly) {
  Place(wlLeft);
  int calls = 0;
  form->OnVLMSplitterMove = [&calls](int32_t, int32_t, bool&) {
    if (++calls == 10) throw std::runtime_error("handler failed");
  };
  Press(203, 100);
  const POINT press = Screen(203, 100);
  HandMouse::Glide({press.x + 60, press.y});
  EXPECT_EQ(pane->SplitterRuler(), nullptr) << "the drag ended at the failure";
  EXPECT_NE(GetCapture(), pane->Handle()) << "and gave the capture back";
  EXPECT_TRUE(NoBarOverTheHost(300));
  Release();
  EXPECT_EQ(PaneWidth(), 206);
  EXPECT_EQ(calls, 10) << "no later move asked the handler";
  ASSERT_EQ(manager.locations.size(), 1u);
  EXPECT_EQ(manager.locations[0], L"TvlmSplitterRuler.MoveTo: handler failed");
  manager.locations.clear();
}

// ---- the bar never stays on the screen ----

// The header blinks while the bar crosses it: each repaint of the pane takes the bar off
// first and puts it back, so that moving the bar away leaves the header as it is painted.
TEST_F(RulerTest, AHeaderRepaintedUnderTheBarKeepsNoInvertedCopy) {
  Place(wlLeft);
  const int y = 10;  // a row of the header
  ASSERT_LT(y, pane->MainParts()->Header->Bounds.bottom);
  Press(203, 100);
  CursorTo(143, 100);  // the bar over the header at 142 .. 146
  ASSERT_EQ(pane->SplitterRuler()->Offset.x, -60);
  const HighlightParams blink{20, 3, wlLeft, 0, form->Handle()};
  pane->Highlight(blink);
  for (int round = 0; round < 30; ++round) {
    vlmtest::PumpPaneMessages();
    Sleep(5);
  }
  ASSERT_TRUE(pane->IsHeaderHighlighted()) << "the blinking is over and the header stays lit";
  CursorTo(203, 100);
  const std::vector<COLORREF> under = Row(frame.frame(), y, 140, 150);
  EXPECT_EQ(under, std::vector<COLORREF>(10, Row(frame.frame(), y, 120, 121)[0]))
      << "where the bar was, the header as at its left";
  Release();
  EXPECT_EQ(PaneWidth(), 206);
  EXPECT_TRUE(NoBarOverTheHost(300));
}

// Resizing switched off in the middle of a drag: the bar that was drawn still goes.
TEST_F(RulerTest, ResizingSwitchedOffMidDragStillErasesTheBar) {
  struct Case {
    const char* name;
    bool releaseAtOnce;  // the next thing is the release, not another move
  } cases[] = {{"then moved", false}, {"then released", true}};
  for (const Case& c : cases) {
    Place(wlLeft);
    Press(203, 100);
    CursorTo(253, 100);
    ASSERT_EQ(Row(frame.frame(), 300, 252, 257), std::vector<COLORREF>(5, kInverted)) << c.name;
    form->FSplitter = 0;
    ASSERT_TRUE(pane->HasNoSplitter());
    if (!c.releaseAtOnce) CursorTo(283, 100);
    Release();
    EXPECT_EQ(pane->SplitterRuler(), nullptr) << c.name;
    EXPECT_EQ(PaneWidth(), 206) << c.name << ": nothing applied";
    EXPECT_TRUE(NoBarOverTheHost(300)) << c.name << testing::PrintToString(Row(frame.frame(), 300, 250, 290));
    vcl::Free(form);
    form = nullptr;
  }
}

// ---- what another add-in answers ----

// The add-in that owns the client layout names the window that limits the move; only a
// window of this process is taken, anything else leaves the limit to the host.
HWND g_limitAnswer = nullptr;
WNDPROC g_hostNext = nullptr;

LRESULT CALLBACK AnsweringHost(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_VLMEXISTLAYOUT && WM_VLMEXISTLAYOUT != 0 && wParam == static_cast<WPARAM>(wlClient)) {
    *reinterpret_cast<HWND*>(lParam) = g_limitAnswer;
    return VlmMessageAck;
  }
  return CallWindowProcW(g_hostNext, window, msg, wParam, lParam);
}

TEST_F(RulerTest, OnlyAWindowOfThisProcessNamedByAnotherAddInLimitsTheMove) {
  Place(wlLeft);
  // A client-layout pane of this process over the left half of the host.
  const HWND client = vlmtest::CreateTestWindow(L"VlmRulerClientPane", DefWindowProcW, WS_CHILD | WS_VISIBLE, 0, 0,
                                                400, 600, frame.frame());
  // Another process's window over the same screen rectangle.
  RECT screen{};
  GetWindowRect(client, &screen);
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring command = path;
  command.resize(command.find_last_of(L'\\') + 1);
  command = L"\"" + command + L"foreign_window.exe\" VlmRulerForeign " + std::to_wstring(screen.left) + L" " +
            std::to_wstring(screen.top) + L" 400 600";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));
  CloseHandle(process.hThread);
  HWND foreign = nullptr;
  for (int round = 0; round < 1000 && !foreign; ++round) {
    foreign = FindWindowW(L"VlmForeignWindow", L"VlmRulerForeign");
    if (!foreign) vlmtest::PumpPaneMessages();
  }
  ASSERT_NE(foreign, nullptr);
  g_hostNext = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(frame.host(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AnsweringHost)));
  struct Case {
    const char* name;
    HWND answer;
    bool limits;  // the named window limits, not the host
  } cases[] = {
      {"a window of this process", client, true},
      {"another process's window", foreign, false},
      {"no window", reinterpret_cast<HWND>(static_cast<uintptr_t>(0x7FFF0)), false},
      {"none", nullptr, false},
  };
  for (const Case& c : cases) {
    g_limitAnswer = c.answer;
    pane->CreateSplitterRuler(pane->MainParts()->Splitter->Bounds);
    TvlmSplitterRuler* ruler = pane->SplitterRuler();
    ruler->BeginResize({203, 100});
    // 500 lies inside the host's limit and past the client pane's.
    EXPECT_EQ(ruler->CheckPosition({500 - 203, 0}), !c.limits) << c.name;
    EXPECT_TRUE(ruler->CheckPosition({380 - 203, 0})) << c.name;
    pane->CancelSplitterRuler();
  }
  SetWindowLongPtrW(frame.host(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_hostNext));
  DestroyWindow(client);
  PostMessageW(foreign, WM_CLOSE, 0, 0);
  WaitForSingleObject(process.hProcess, 5000);
  CloseHandle(process.hProcess);
}

}  // namespace
