// Where the pane goes beside the host window and what room the host window keeps: in
// the stand-in host for every side, region state and host version, and the rules behind.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "classlib/Component.h"
#include "classlib/Exceptions.h"
#include "engine/base/vlmErrors.h"
#include "engine/base/vlmGlobals.h"
#include "engine/forms/vlmForm.h"
#include "engine/forms/vlmFormRegion.h"
#include "engine/host/vlmAppWindow.h"
#include "engine/pane/vlmContainerPane.h"
#include "tests/engine/engine_environment.h"
#include "tests/engine/engine_test_support.h"
#include "tests/engine/hand_input.h"
#include "tests/engine/pane/pane_test_support.h"
#include "xlhost/host.h"

using namespace vlm;

namespace {

using vlmtest::StateForm;

using LayoutTest = vlmtest::ErrorFreePaneTest;

using vlmtest::Placement;
using vlmtest::RectIn;

const wchar_t* HostVersionText(int32_t version) {
  switch (version) {
    case hvVersion11:
      return L"11.0";
    case hvVersion12:
      return L"12.0";
    default:
      return L"14.0";
  }
}

// One form placed on XLDESK of a stand-in host, its region 200 x 150 with a single
// border: a strip of 206 pixels across, or 156 down (region, border and splitter).
class ExcelPlace {
 public:
  // Builds the whole scene in a fixed order: the host starts first because its window handles go
  // into the placement, and the region's size is set before the form is shown so that the first
  // layout already works with 200 x 150. With the 2 border pixels and the 4-pixel splitter this
  // gives the strips of 206 and 156.
  ExcelPlace(int32_t version, int32_t layout, int32_t state, bool excel)
      : host_(xlhost::Options{.version = HostVersionText(version), .loadAddIns = false}) {
    host_.Start();
    // Both branches differ only in the form's class. startState belongs to StateForm, so it has to
    // be set through the derived pointer before that is stored as a plain TvlmForm.
    if (excel) {
      auto* form = vcl::Create<StateForm<TvlmXLCustomForm>>(nullptr);
      form->startState = state;
      form_ = form;
    } else {
      auto* form = vcl::Create<StateForm<TvlmForm>>(nullptr);
      form->startState = state;
      form_ = form;
    }
    const AppWindowProperty prop = Placement(host_.Desk(), host_.MainWindow(), layout, itExcelWorkbookArea, version);
    form_->ApplyAppWindowProperty(&prop);
    form_->FRegionWidth = 200;
    form_->FRegionHeight = 150;
    form_->ShowInternal();
    // A form that did not come up in the wanted state is switched through its region, so the
    // rectangles measured later belong to the state of the row.
    if (form_->RegionState() != state) form_->GetFormRegion()->SetState(state);
    // XLDESK starts below the formula bar.
    top_ = RectIn(host_.FormulaBarEdit(), host_.MainWindow()).bottom;
  }
  // The form goes first, while the host windows its pane sits beside still exist; only then is the
  // host shut down.
  ~ExcelPlace() {
    vcl::Free(form_);
    host_.Shutdown();
  }
  // The object owns a running host and a form, and a copy would free both a second time.
  ExcelPlace(const ExcelPlace&) = delete;
  ExcelPlace& operator=(const ExcelPlace&) = delete;

  // Sizes XLMAIN so that its layout asks XLDESK for (0, top, width, height). A menu bar
  // may wrap when the window narrows, so the frame is measured again on every try.
  bool RequestDesk(int width, int height) {
    const HWND main = host_.MainWindow();
    for (int attempt = 0; attempt < 5; ++attempt) {
      RECT window{};
      RECT client{};
      GetWindowRect(main, &window);
      GetClientRect(main, &client);
      // The client area is what the request is about, but only the outer window can be sized, so
      // the missing client pixels are added to the outer size. The height also includes the bars
      // above XLDESK: if top_ were 100, a request for 500 would need a client area 600 high.
      const int dw = width - client.right;
      const int dh = top_ + height - client.bottom;
      if (dw == 0 && dh == 0) return true;
      host_.Resize(window.right - window.left + dw, window.bottom - window.top + dh);
      // The host handles its pending messages before the next measurement; without this the next
      // try could measure a layout that is still unfinished.
      xlhost::Host::Pump(0);
    }
    // Giving up is reported instead of asserted, so callers wrap the call in ASSERT_TRUE and do
    // not compare rectangles of a wrong size.
    return false;
  }
  // Rectangles relative to the request's top-left corner.
  RECT Pane() const { return Relative(form_->FContainerPane->Handle()); }
  RECT Desk() const { return Relative(host_.Desk()); }
  TvlmForm* form() const { return form_; }
  TvlmContainerPane* pane() const { return form_->FContainerPane; }
  xlhost::Host& host() { return host_; }

 private:
  // Pane and desk are both measured against XLMAIN and then moved up by top_, so y = 0 is the
  // lower edge of the formula bar. The expected rectangles therefore do not depend on how tall the
  // bars are, and a value of -1 means one pixel above that edge.
  RECT Relative(HWND window) const {
    RECT rect = RectIn(window, host_.MainWindow());
    OffsetRect(&rect, 0, -top_);
    return rect;
  }
  xlhost::Host host_;
  TvlmForm* form_ = nullptr;
  int top_ = 0;
};

// One expectation per side, state and version. In Xl12LeftNormal the 206-pixel strip is moved
// right by one, so the pane covers 1 to 207 and the desk starts at 207. In Xl11TopNormal the
// 2-pixel margin makes the strip 158 high: the pane covers 1 to 159 and the desk starts at 158,
// overlapping by a pixel.
struct LayoutRow {
  const char* name;
  bool excel;
  int32_t layout;
  int32_t state;  // 1 normal, 2 hidden, 3 minimized
  int32_t version;
  SIZE request;  // XLDESK's size as XLMAIN asks for it
  RECT pane;
  RECT desk;
};

// GoogleTest finds this function by the argument's type and prints the row's name in failure
// messages; otherwise it would dump the bytes of the structure.
void PrintTo(const LayoutRow& row, std::ostream* out) { *out << row.name; }

// The base fixture is already a test class, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second testing::Test base.
class HostLayout : public LayoutTest, public ::testing::WithParamInterface<LayoutRow> {};

// In Xl12LeftNarrowHost the host is 150 wide and 10 pixels are held back, so the pane gets 140 of
// its 206 pixels; moved by one it ends at 141. In Xl11TopLowHost 90 of the 100 pixels remain for
// the strip, the 2-pixel margin comes on top, and the pane ends at 93.
TEST_P(HostLayout, PaneAndDeskAfterEveryResize) {
  const LayoutRow& row = GetParam();
  ExcelPlace place(row.version, row.layout, row.state, row.excel);
  // The state is checked before anything is measured, as a form in another state would only show
  // up as a puzzling difference in pixels.
  ASSERT_EQ(place.form()->RegionState(), row.state);
  ASSERT_EQ(GetParent(place.pane()->Handle()), place.host().MainWindow()) << "a sibling of XLDESK";
  ASSERT_TRUE(place.RequestDesk(row.request.cx, row.request.cy));
  EXPECT_EQ(place.Pane(), row.pane);
  EXPECT_EQ(place.Desk(), row.desk);
  // Larger and back: nothing of the first layout sticks.
  ASSERT_TRUE(place.RequestDesk(row.request.cx + 97, row.request.cy + 55));
  // Going back to the first size must give the first rectangles again. A pane that computed its
  // place from its previous rectangle instead of from the request would drift here.
  ASSERT_TRUE(place.RequestDesk(row.request.cx, row.request.cy));
  EXPECT_EQ(place.Pane(), row.pane);
  EXPECT_EQ(place.Desk(), row.desk);
  EXPECT_TRUE(IsWindowVisible(place.pane()->Handle()));
}

// Excel panes: version 11 has a 2-pixel top margin (not at the bottom) and moves the
// pane by a pixel; 12 and 14 have their own pixel corrections.
INSTANTIATE_TEST_SUITE_P(
    Sides, HostLayout,
    ::testing::Values(
        // Excel 11.
        LayoutRow{"Xl11LeftNormal", true, wlLeft, 1, hvVersion11, {800, 500}, {1, 1, 207, 500}, {206, 0, 800, 500}},
        LayoutRow{"Xl11RightNormal", true, wlRight, 1, hvVersion11, {800, 500}, {593, 1, 799, 500}, {0, 0, 593, 500}},
        LayoutRow{"Xl11TopNormal", true, wlTop, 1, hvVersion11, {800, 500}, {1, 1, 800, 159}, {0, 158, 800, 500}},
        LayoutRow{"Xl11BottomNormal", true, wlBottom, 1, hvVersion11, {800, 500}, {1, 344, 800, 500}, {0, 0, 800, 344}},
        LayoutRow{"Xl11LeftMinimized", true, wlLeft, 3, hvVersion11, {800, 500}, {1, 1, 31, 500}, {30, 0, 800, 500}},
        LayoutRow{
            "Xl11RightMinimized", true, wlRight, 3, hvVersion11, {800, 500}, {769, 1, 799, 500}, {0, 0, 769, 500}},
        LayoutRow{"Xl11TopMinimized", true, wlTop, 3, hvVersion11, {800, 500}, {1, 1, 800, 33}, {0, 32, 800, 500}},
        LayoutRow{
            "Xl11BottomMinimized", true, wlBottom, 3, hvVersion11, {800, 500}, {1, 470, 800, 500}, {0, 0, 800, 470}},
        LayoutRow{"Xl11LeftHidden", true, wlLeft, 2, hvVersion11, {800, 500}, {1, 1, 7, 500}, {6, 0, 800, 500}},
        LayoutRow{"Xl11RightHidden", true, wlRight, 2, hvVersion11, {800, 500}, {793, 1, 799, 500}, {0, 0, 793, 500}},
        LayoutRow{"Xl11TopHidden", true, wlTop, 2, hvVersion11, {800, 500}, {1, 1, 800, 9}, {0, 8, 800, 500}},
        LayoutRow{"Xl11BottomHidden", true, wlBottom, 2, hvVersion11, {800, 500}, {1, 494, 800, 500}, {0, 0, 800, 494}},
        // Excel 12.
        LayoutRow{"Xl12LeftNormal", true, wlLeft, 1, hvVersion12, {800, 500}, {1, 0, 207, 500}, {207, 0, 800, 500}},
        LayoutRow{"Xl12RightNormal", true, wlRight, 1, hvVersion12, {800, 500}, {594, 0, 800, 500}, {0, 0, 594, 500}},
        LayoutRow{"Xl12TopNormal", true, wlTop, 1, hvVersion12, {800, 500}, {0, 0, 800, 156}, {0, 156, 800, 500}},
        LayoutRow{"Xl12BottomNormal", true, wlBottom, 1, hvVersion12, {800, 500}, {0, 344, 800, 500}, {0, 0, 800, 344}},
        LayoutRow{"Xl12LeftMinimized", true, wlLeft, 3, hvVersion12, {800, 500}, {1, 0, 31, 500}, {31, 0, 800, 500}},
        LayoutRow{
            "Xl12RightMinimized", true, wlRight, 3, hvVersion12, {800, 500}, {770, 0, 800, 500}, {0, 0, 770, 500}},
        LayoutRow{"Xl12TopMinimized", true, wlTop, 3, hvVersion12, {800, 500}, {0, 0, 800, 30}, {0, 30, 800, 500}},
        LayoutRow{
            "Xl12BottomMinimized", true, wlBottom, 3, hvVersion12, {800, 500}, {0, 470, 800, 500}, {0, 0, 800, 470}},
        LayoutRow{"Xl12LeftHidden", true, wlLeft, 2, hvVersion12, {800, 500}, {1, 0, 7, 500}, {7, 0, 800, 500}},
        LayoutRow{"Xl12RightHidden", true, wlRight, 2, hvVersion12, {800, 500}, {793, 0, 799, 500}, {0, 0, 793, 500}},
        LayoutRow{"Xl12TopHidden", true, wlTop, 2, hvVersion12, {800, 500}, {0, 1, 800, 7}, {0, 7, 800, 500}},
        LayoutRow{"Xl12BottomHidden", true, wlBottom, 2, hvVersion12, {800, 500}, {0, 494, 800, 500}, {0, 0, 800, 494}},
        // Excel 14.
        LayoutRow{"Xl14LeftNormal", true, wlLeft, 1, hvVersion14, {800, 500}, {-1, -1, 205, 501}, {205, 0, 800, 500}},
        LayoutRow{"Xl14RightNormal", true, wlRight, 1, hvVersion14, {800, 500}, {595, -1, 801, 501}, {0, 0, 595, 500}},
        LayoutRow{"Xl14TopNormal", true, wlTop, 1, hvVersion14, {800, 500}, {0, -1, 800, 155}, {0, 155, 800, 500}},
        LayoutRow{"Xl14BottomNormal", true, wlBottom, 1, hvVersion14, {800, 500}, {0, 345, 800, 501}, {0, 0, 800, 345}},
        LayoutRow{"Xl14LeftMinimized", true, wlLeft, 3, hvVersion14, {800, 500}, {-1, -1, 29, 501}, {29, 0, 800, 500}},
        LayoutRow{
            "Xl14RightMinimized", true, wlRight, 3, hvVersion14, {800, 500}, {771, -1, 801, 501}, {0, 0, 771, 500}},
        LayoutRow{"Xl14TopMinimized", true, wlTop, 3, hvVersion14, {800, 500}, {0, -1, 800, 29}, {0, 29, 800, 500}},
        LayoutRow{
            "Xl14BottomMinimized", true, wlBottom, 3, hvVersion14, {800, 500}, {0, 471, 800, 501}, {0, 0, 800, 471}},
        LayoutRow{"Xl14LeftHidden", true, wlLeft, 2, hvVersion14, {800, 500}, {-1, -1, 5, 501}, {5, 0, 800, 500}},
        LayoutRow{"Xl14RightHidden", true, wlRight, 2, hvVersion14, {800, 500}, {795, -1, 801, 501}, {0, 0, 795, 500}},
        LayoutRow{"Xl14TopHidden", true, wlTop, 2, hvVersion14, {800, 500}, {0, -1, 800, 5}, {0, 5, 800, 500}},
        LayoutRow{"Xl14BottomHidden", true, wlBottom, 2, hvVersion14, {800, 500}, {0, 495, 800, 501}, {0, 0, 800, 495}},
        // The host is too small for the region: the pane leaves it 10 pixels.
        LayoutRow{"Xl12LeftNarrowHost", true, wlLeft, 1, hvVersion12, {150, 500}, {1, 0, 141, 500}, {141, 0, 150, 500}},
        LayoutRow{"Xl11TopLowHost", true, wlTop, 1, hvVersion11, {800, 100}, {1, 1, 800, 93}, {0, 92, 800, 100}},
        // The generic pane: no margins, no corrections.
        LayoutRow{"BaseLeftNormal", false, wlLeft, 1, hvVersion12, {800, 500}, {0, 0, 206, 500}, {206, 0, 800, 500}},
        LayoutRow{"BaseTopMinimized", false, wlTop, 3, hvVersion11, {800, 500}, {0, 0, 800, 30}, {0, 30, 800, 500}},
        LayoutRow{
            "BaseBottomHidden", false, wlBottom, 2, hvVersion14, {800, 500}, {0, 494, 800, 500}, {0, 0, 800, 494}}),
    [](const ::testing::TestParamInfo<LayoutRow>& info) { return std::string(info.param.name); });

// The pane's size is compared with its window after the pixel corrections: Excel 14
// makes a left pane 2 pixels taller than the host, so a host 2 pixels taller asks for
// exactly the pane's current computed height, which is still a change.
TEST_F(LayoutTest, SizeDecisionSeesTheHostOffsets) {
  // At a height of 500 the pane spans -1 to 501, which is 502 pixels. The next request is for 502
  // as well, so comparing the uncorrected height with the window would find no difference and
  // leave the pane at 502, while the right result is 504, from -1 to 503.
  ExcelPlace place(hvVersion14, wlLeft, 1, true);
  ASSERT_TRUE(place.RequestDesk(800, 500));
  EXPECT_EQ(place.Pane(), (RECT{-1, -1, 205, 501}));
  ASSERT_TRUE(place.RequestDesk(800, 502));
  EXPECT_EQ(place.Pane(), (RECT{-1, -1, 205, 503}));
  EXPECT_EQ(place.Desk(), (RECT{205, 0, 800, 502}));
  // Unchanged size: only then is the size left out.
  place.form()->FAppWindow->VlmRefresh();
  // The refresh repeats the same layout, so the computed position must carry SWP_NOSIZE. The flag
  // is read from FPanePos because the window's rectangle looks the same with or without it.
  EXPECT_NE(place.pane()->FPanePos.flags & SWP_NOSIZE, 0u);
}

// The Excel pane leaves SWP_NOZORDER out of its position, so each layout also puts it at the
// bottom of the stack. GW_HWNDLAST returns the lowest sibling, which has to be the pane itself.
TEST_F(LayoutTest, ExcelPaneGoesToTheBottomOfItsSiblingsEveryTime) {
  ExcelPlace place(hvVersion12, wlRight, 1, true);
  ASSERT_TRUE(place.RequestDesk(700, 400));
  const HWND pane = place.pane()->Handle();
  EXPECT_EQ(place.pane()->FPanePos.flags & SWP_NOZORDER, 0u);
  EXPECT_EQ(GetWindow(pane, GW_HWNDLAST), pane);
  // Raises the pane behind the engine's back. The width then changes from 700 to 720 so that a
  // layout really runs and has to lower it again.
  SetWindowPos(pane, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  ASSERT_TRUE(place.RequestDesk(720, 400));
  EXPECT_EQ(GetWindow(pane, GW_HWNDLAST), pane);
}

// What the first show asks of the window manager beyond the pane's own placement: a form
// waiting under the desktop is not moved there (it is placed once it is the pane's child),
// and a pane the placement put at the bottom of its siblings is not sent there again (each
// request lays the parts out anew).
struct FirstShowRequests {
  int waitingFormMoves = 0;
  int paneZOrderOnly = 0;
};
FirstShowRequests g_firstShow;
LRESULT CALLBACK CountFirstShow(int code, WPARAM wParam, LPARAM lParam) {
  const auto* message = reinterpret_cast<const CWPSTRUCT*>(lParam);
  if (code >= 0 && message->message == WM_WINDOWPOSCHANGING) {
    const auto* pos = reinterpret_cast<const WINDOWPOS*>(message->lParam);
    wchar_t name[64] = {};
    GetClassNameW(message->hwnd, name, 64);
    const bool moves = !(pos->flags & SWP_NOMOVE) || !(pos->flags & SWP_NOSIZE);
    if (wcscmp(name, L"TVclForm") == 0 && moves && GetAncestor(message->hwnd, GA_PARENT) == GetDesktopWindow())
      ++g_firstShow.waitingFormMoves;
    if (wcscmp(name, L"TvlmXLContainerPane") == 0 && !moves && !(pos->flags & (SWP_NOZORDER | SWP_SHOWWINDOW)))
      ++g_firstShow.paneZOrderOnly;
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST_F(LayoutTest, FirstShowPlacesTheFormOnceAndThePaneAtTheBottomOnce) {
  g_firstShow = {};
  const HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, &CountFirstShow, nullptr, GetCurrentThreadId());
  ASSERT_NE(hook, nullptr);
  ExcelPlace place(hvVersion12, wlLeft, 1, true);
  UnhookWindowsHookEx(hook);
  EXPECT_EQ(g_firstShow.waitingFormMoves, 0);
  EXPECT_EQ(g_firstShow.paneZOrderOnly, 0);
  // And the user sees the same: the pane below the host's windows, the form in its place.
  const HWND pane = place.pane()->Handle();
  EXPECT_EQ(GetWindow(pane, GW_HWNDLAST), pane);
  const HWND form = place.form()->Handle();
  ASSERT_EQ(GetParent(form), pane);
  const WINDOWPOS& in = place.form()->FFormPos;
  EXPECT_EQ(RectIn(form, pane), (RECT{in.x, in.y, in.x + in.cx, in.y + in.cy}));
  EXPECT_GT(in.cx, 0);
  EXPECT_TRUE(IsWindowVisible(form));
}

// ---- a plain frame with one host window ----

class Frame : public vlmtest::HostTree {
 public:
  Frame() : vlmtest::HostTree(L"VlmLayoutTestWindow") {}
};

struct Placed {
  TvlmForm* form;
  RECT Pane(const Frame& frame) const { return RectIn(form->FContainerPane->Handle(), frame.frame()); }
};

// The counterpart of ExcelPlace for the plain frame, whose host area is 800 x 600 unless a test
// lays it out differently. The caller owns the returned form and frees it while the frame still
// exists. The splitter argument sets only the property: with it off and a single border a left
// pane still takes 200 + 2 + 4 = 206 pixels.
TvlmForm* Place(const Frame& frame, int32_t layout, int32_t state = 1, bool splitter = false,
                uint8_t border = rbsSingle, int32_t width = 200, int32_t height = 150) {
  auto* form = vcl::Create<StateForm<TvlmForm>>(nullptr);
  form->startState = state;
  AppWindowProperty prop = Placement(frame, layout);
  prop.Splitter = splitter ? 1 : 0;
  prop.RegionBorder = static_cast<TvlmRegionBorderStyle>(border);
  form->ApplyAppWindowProperty(&prop);
  form->FRegionWidth = width;
  form->FRegionHeight = height;
  form->ShowInternal();
  if (form->RegionState() != state) form->GetFormRegion()->SetState(state);
  return form;
}

// Without a border the region of 300 asks for 304 pixels, but the host of 250 keeps 10, so the
// pane shows at 240. A layout alone leaves the stored 300 untouched; only one with a splitter
// offset writes the size back.
TEST_F(LayoutTest, SplitterMoveStoresTheClampedRegionWidth) {
  Frame frame;
  frame.Layout(0, 0, 250, 600);
  TvlmForm* form = Place(frame, wlLeft, 1, true, rbsNone, 300);
  TvlmContainerPane* pane = form->FContainerPane;
  EXPECT_EQ(RectIn(pane->Handle(), frame.frame()), (RECT{0, 0, 240, 600})) << "the host keeps 10 pixels";
  EXPECT_EQ(frame.HostRect(), (RECT{240, 0, 250, 600}));
  EXPECT_EQ(form->FRegionWidth, 300) << "no splitter move: the stored width stays";
  // Pulling 5 pixels towards the host cannot pass the limit of 240, so the stored width becomes
  // 240 less the 4-pixel splitter, 236. The offset is cleared afterwards so that a later layout
  // does not apply the move again.
  pane->SetSplitterOffset(5, 0);
  pane->RefreshHost();
  pane->SetSplitterOffset(0, 0);
  EXPECT_EQ(form->FRegionWidth, 236);
  vcl::Free(form);
}

// A pane that its host's room holds below its stored size moves its splitter from where
// it shows: the user's new size is the pane as seen plus the move.
TEST_F(LayoutTest, SplitterMoveStartsFromThePaneAsItShows) {
  // In the first row the stored 300 asks for 304, yet the pane shows at 240. A move of -40 gives
  // 200 and a stored width of 196. Counted from 304 it would give 264, be cut back to 240, and the
  // splitter would seem stuck.
  struct Row {
    int32_t layout;
    SIZE host;
    // The sign depends on the side: a left or top pane shrinks with a negative offset, a right or
    // bottom pane with a positive one.
    POINT offset;  // towards the pane: 40 pixels smaller
    RECT pane;
    int32_t region;
  } rows[] = {
      {wlLeft, {250, 600}, {-40, 0}, {0, 0, 200, 600}, 196},
      {wlRight, {250, 600}, {40, 0}, {50, 0, 250, 600}, 196},
      {wlTop, {800, 200}, {0, -40}, {0, 0, 800, 150}, 146},
      {wlBottom, {800, 200}, {0, 40}, {0, 50, 800, 200}, 146},
  };
  for (const Row& row : rows) {
    Frame frame;
    frame.Layout(0, 0, row.host.cx, row.host.cy);
    TvlmForm* form = Place(frame, row.layout, 1, true, rbsNone, 300, 300);
    TvlmContainerPane* pane = form->FContainerPane;
    pane->SetSplitterOffset(row.offset.x, row.offset.y);
    pane->RefreshHost();
    pane->SetSplitterOffset(0, 0);
    EXPECT_EQ(RectIn(pane->Handle(), frame.frame()), row.pane) << row.layout;
    // Only the extent across the strip follows the splitter: the width for left and right panes,
    // the height for top and bottom ones.
    const bool sideways = row.layout == wlLeft || row.layout == wlRight;
    EXPECT_EQ(sideways ? form->FRegionWidth : form->FRegionHeight, row.region) << row.layout;
    vcl::Free(form);
  }
}

// A splitter dragged far towards the pane cannot make it narrower than its minimum.
TEST_F(LayoutTest, NarrowPanesAreWidenedToTheirMinimum) {
  // The offsets are larger than the panes, so the plain sum is negative: 50 + 4 - 150 is -96 for
  // the left pane, which is raised to 10. With a header the minimum is 26 + 4 + 1 = 31, so the
  // bottom pane starts at 600 - 31 = 569.
  struct Row {
    int32_t layout;
    bool alwaysHeader;
    POINT offset;
    RECT pane;
  } rows[] = {
      {wlLeft, false, {-150, 0}, {0, 0, 10, 600}},
      {wlRight, false, {150, 0}, {790, 0, 800, 600}},
      {wlTop, false, {0, -100}, {0, 0, 800, 10}},
      // With the header: its 26 pixels, the splitter and one more.
      {wlBottom, true, {0, 100}, {0, 569, 800, 600}},
  };
  for (const Row& row : rows) {
    Frame frame;
    auto* form = vcl::Create<TvlmForm>(nullptr);
    AppWindowProperty prop = Placement(frame, row.layout);
    prop.AlwaysShowHeader = row.alwaysHeader;
    prop.RegionBorder = rbsNone;
    form->ApplyAppWindowProperty(&prop);
    form->FRegionWidth = 50;
    form->FRegionHeight = 40;
    form->ShowInternal();
    TvlmContainerPane* pane = form->FContainerPane;
    // Makes sure the row really tests the minimum it names, since a visible header raises it from
    // 10 to 31.
    EXPECT_EQ(pane->IsHeaderVisible(), row.alwaysHeader);
    pane->SetSplitterOffset(row.offset.x, row.offset.y);
    pane->RefreshHost();
    pane->SetSplitterOffset(0, 0);
    EXPECT_EQ(RectIn(pane->Handle(), frame.frame()), row.pane) << row.layout;
    EXPECT_EQ(form->FRegionWidth, 50) << "a form without splitter keeps its size";
    vcl::Free(form);
  }
}

// A request with SWP_FRAMECHANGED repeats the place the host already has, which is its area less
// the strip. It must not be reduced again: a left host at 206 would otherwise lose another 206
// pixels. The engine grows it instead, so 206 to 800 is recorded as a wanted area of 0 to 800.
TEST_F(LayoutTest, FrameChangeLeavesTheHostWhereRequested) {
  struct Row {
    int32_t layout;
    RECT host;    // where the layout put the host, and where the request leaves it
    RECT wanted;  // the wanted position grown by the strip
  } rows[] = {
      {wlLeft, {206, 0, 800, 600}, {0, 0, 800, 600}},
      {wlRight, {0, 0, 594, 600}, {0, 0, 800, 600}},
      {wlTop, {0, 156, 800, 600}, {0, 0, 800, 600}},
      {wlBottom, {0, 0, 800, 444}, {0, 0, 800, 600}},
  };
  for (const Row& row : rows) {
    Frame frame;
    TvlmForm* form = Place(frame, row.layout);
    ASSERT_EQ(frame.HostRect(), row.host) << row.layout;
    const RECT& h = row.host;
    frame.Layout(h.left, h.top, h.right - h.left, h.bottom - h.top, SWP_FRAMECHANGED);
    EXPECT_EQ(frame.HostRect(), row.host) << row.layout;
    // WINDOWPOS holds a corner and a size, so it is turned into edges before it is compared with
    // the expected rectangle.
    const WINDOWPOS& w = form->FAppWindow->FWantedPosition;
    EXPECT_EQ((RECT{w.x, w.y, w.x + w.cx, w.y + w.cy}), row.wanted) << row.layout;
    vcl::Free(form);
  }
}

// With wlClient the pane takes the whole area and the host shrinks to zero width but keeps its
// height. There is no edge left to drag, so the requested splitter is dropped from the form.
TEST_F(LayoutTest, ClientLayoutCoversTheHostAndDropsTheSplitter) {
  Frame frame;
  TvlmForm* form = Place(frame, wlClient, 1, true);
  EXPECT_EQ(form->FSplitter, 0);
  EXPECT_EQ(frame.HostRect(), (RECT{0, 0, 0, 600}));
  EXPECT_EQ(RectIn(form->FContainerPane->Handle(), frame.frame()), (RECT{0, 0, 800, 600}));
  vcl::Free(form);
}

// A host smaller than the pane's minimum never asks either window for a negative size.
TEST_F(LayoutTest, TinyHostsClampAtZero) {
  // In the normal state the 10 pixels kept for the host exceed its 5, so the pane gets 0 instead
  // of -5 and the host keeps all 5. A hidden strip holds on to its 6 pixels: with a width of 4 the
  // host ends at 0 instead of -2, and at the bottom the pane starts at 4 - 6 = -2.
  struct Row {
    int32_t layout;
    int32_t state;
    SIZE request;
    RECT pane;
    RECT host;
  } rows[] = {
      {wlLeft, 1, {5, 600}, {0, 0, 0, 600}, {0, 0, 5, 600}},
      {wlRight, 1, {5, 600}, {5, 0, 5, 600}, {0, 0, 5, 600}},
      {wlTop, 1, {800, 4}, {0, 0, 800, 0}, {0, 0, 800, 4}},
      {wlBottom, 1, {800, 4}, {0, 4, 800, 4}, {0, 0, 800, 4}},
      // The 6-pixel hidden strip is wider than the host: the host keeps nothing.
      {wlLeft, 2, {4, 600}, {0, 0, 6, 600}, {6, 0, 6, 600}},
      {wlBottom, 2, {800, 4}, {0, -2, 800, 4}, {0, 0, 800, 0}},
  };
  for (const Row& row : rows) {
    Frame frame;
    TvlmForm* form = Place(frame, row.layout, row.state);
    frame.Layout(0, 0, row.request.cx, row.request.cy);
    const WINDOWPOS& pane = form->FContainerPane->FPanePos;
    const WINDOWPOS& reduced = form->FAppWindow->FReducedPosition;
    // The computed requests are checked as well as the windows, because a window's final rectangle
    // need not reveal that a negative size was asked for.
    EXPECT_GE(pane.cx, 0) << row.layout << "/" << row.state;
    EXPECT_GE(pane.cy, 0) << row.layout << "/" << row.state;
    EXPECT_GE(reduced.cx, 0) << row.layout << "/" << row.state;
    EXPECT_GE(reduced.cy, 0) << row.layout << "/" << row.state;
    EXPECT_EQ(RectIn(form->FContainerPane->Handle(), frame.frame()), row.pane) << row.layout << "/" << row.state;
    EXPECT_EQ(frame.HostRect(), row.host) << row.layout << "/" << row.state;
    vcl::Free(form);
  }
}

// Counts the positioning requests the pane window receives.
class PositionCounter {
 public:
  // The property is set before the window procedure is replaced, because Proc reaches its object
  // through it and uses the pointer without a test. The destructor undoes the two steps in the
  // opposite order for the same reason.
  explicit PositionCounter(HWND window) : window_(window) {
    SetPropW(window, L"VlmTestCounter", this);
    next_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&PositionCounter::Proc)));
  }
  ~PositionCounter() {
    SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(next_));
    RemovePropW(window_, L"VlmTestCounter");
  }
  PositionCounter(const PositionCounter&) = delete;
  PositionCounter& operator=(const PositionCounter&) = delete;
  int count = 0;

 private:
  static LRESULT CALLBACK Proc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = static_cast<PositionCounter*>(GetPropW(window, L"VlmTestCounter"));
    // Windows sends this message for a SetWindowPos call even when the rectangle stays the same,
    // so needless requests are counted too. Every message is passed on, which leaves the pane's
    // behaviour as it was.
    if (msg == WM_WINDOWPOSCHANGING) ++self->count;
    return CallWindowProcW(self->next_, window, msg, wParam, lParam);
  }
  HWND window_;
  WNDPROC next_ = nullptr;
};

TEST_F(LayoutTest, ApplyPositionMovesOnlyWhatChanged) {
  Frame frame;
  TvlmForm* form = Place(frame, wlLeft);
  TvlmContainerPane* pane = form->FContainerPane;
  EXPECT_EQ(pane->FPanePos.flags & SWP_NOZORDER, static_cast<UINT>(SWP_NOZORDER))
      << "the generic pane keeps its z-order";
  // Counting begins after the form is shown, so the positioning done by the first layout is not
  // included.
  PositionCounter counter(pane->Handle());
  pane->ApplyPosition();
  pane->ApplyPosition();
  EXPECT_EQ(counter.count, 0) << "already in place";
  // Changing FPanePos alone is enough for the next ApplyPosition to see a difference from the
  // window. The call after it finds the pane in place and sends nothing, hence one request for two
  // calls.
  pane->FPanePos.x += 5;
  pane->ApplyPosition();
  pane->ApplyPosition();
  EXPECT_EQ(counter.count, 1);
  // Forces a request although the position is unchanged. The mark is used up by the next
  // ApplyPosition, so the count goes from 1 to 2 and stays there.
  pane->SetPositionChanged();
  pane->ApplyPosition();
  EXPECT_EQ(counter.count, 2) << "a forced move happens once";
  pane->ApplyPosition();
  EXPECT_EQ(counter.count, 2);
  vcl::Free(form);
}

// A host resize moves the pane and the form inside it once each: the pane's own move lays
// its parts out and places the form, and the placement after it finds the form in place.
TEST_F(LayoutTest, AHostResizeMovesPaneAndFormOnceEach) {
  Frame frame;
  TvlmForm* form = Place(frame, wlLeft);
  TvlmContainerPane* pane = form->FContainerPane;
  vlmtest::PumpPaneMessages();
  PositionCounter paneMoves(pane->Handle());
  PositionCounter formMoves(form->Handle());
  const int sizes[][2] = {{760, 560}, {820, 620}, {700, 500}};
  int resizes = 0;
  for (const auto& size : sizes) {
    frame.Layout(0, 0, size[0], size[1]);
    ++resizes;
    EXPECT_EQ(paneMoves.count, resizes) << size[1];
    EXPECT_EQ(formMoves.count, resizes) << size[1];
    EXPECT_EQ(RectIn(pane->Handle(), frame.frame()), (RECT{0, 0, 206, size[1]}));
    EXPECT_EQ(RectIn(form->Handle(), pane->Handle()), (RECT{1, 1, 201, size[1] - 1})) << "the form follows";
  }
  vcl::Free(form);
}

// A host that moves and keeps its size moves the panes beside it, never the forms inside
// them: a form's place in its pane stays the same. A pane at the right moves with the
// host's right edge; one at the left with its left edge.
TEST_F(LayoutTest, AHostMoveThatKeepsItsSizeMovesNoForm) {
  for (const int32_t layout : {wlLeft, wlRight}) {
    Frame frame;
    vlmtest::MakeUserFrame(frame.frame());
    TvlmForm* form = Place(frame, layout);
    TvlmContainerPane* pane = form->FContainerPane;
    vlmtest::PumpPaneMessages();
    const RECT formInPane = RectIn(form->Handle(), pane->Handle());
    PositionCounter paneMoves(pane->Handle());
    PositionCounter formMoves(form->Handle());
    const int origins[][2] = {{8, 6}, {0, 0}, {30, 20}};
    int moves = 0;
    for (const auto& origin : origins) {
      frame.Layout(origin[0], origin[1]);
      ++moves;
      EXPECT_EQ(paneMoves.count, moves) << layout << " " << origin[0];
      EXPECT_EQ(formMoves.count, 0) << layout << " " << origin[0];
      const RECT paneRect = RectIn(pane->Handle(), frame.frame());
      const RECT host = RectIn(frame.host(), frame.frame());
      EXPECT_EQ(layout == wlLeft ? paneRect.right : paneRect.left, layout == wlLeft ? host.left : host.right)
          << "the pane lies along the host";
      EXPECT_EQ(paneRect.top, origin[1]);
      EXPECT_EQ(RectIn(form->Handle(), pane->Handle()), formInPane) << "the form keeps its place in the pane";
    }
    vcl::Free(form);
  }
}

// The region's extent ignores the state: a hidden right pane still reports 206. The chain's extent
// is the room taken at the moment, 6 when hidden and 30 when minimized, and it lies in cx or cy
// depending on the side. A client pane takes no room in either.
TEST_F(LayoutTest, ExtentsForTheChainAndTheRegionMessages) {
  struct Row {
    int32_t layout;
    int32_t state;
    int32_t region;  // GetRegionExtent
    SIZE chain;      // GetChainExtent
  } rows[] = {
      {wlLeft, 1, 206, {206, 0}},   {wlRight, 2, 206, {6, 0}}, {wlTop, 3, 156, {0, 30}},
      {wlBottom, 1, 156, {0, 156}}, {wlClient, 1, 0, {0, 0}},
  };
  for (const Row& row : rows) {
    Frame frame;
    TvlmForm* form = Place(frame, row.layout, row.state);
    TvlmContainerPane* pane = form->FContainerPane;
    EXPECT_EQ(pane->GetRegionExtent(), row.region) << row.layout;
    pane->SetSplitterOffset(3, 3);
    const SIZE chain = pane->GetChainExtent();
    // In these rows the offset of 3 counts only for the two normal panes with an edge to drag. The
    // left one grows to 209, the bottom one shrinks to 153 as its splitter moves down, and the
    // hidden and minimized ones stay as they are.
    EXPECT_EQ(chain.cx, row.chain.cx + (row.layout == wlLeft ? 3 : 0)) << row.layout;
    EXPECT_EQ(chain.cy, row.chain.cy - (row.layout == wlBottom ? 3 : 0)) << row.layout;
    // This has to come after GetChainExtent, which clears the offset as it reports the extent; a
    // second call would no longer include the move.
    EXPECT_EQ(pane->GetSplitterOffset().x, 0) << "the chain's extent resets the offset";
    // Whatever strip the pane takes, the host's full area of 800 x 600 must come back, even for
    // the client layout where the host itself has no width.
    const RECT wanted = pane->QueryHostPosition();
    EXPECT_EQ(wanted, (RECT{0, 0, 800, 600})) << row.layout;
    vcl::Free(form);
  }
}

// ---- size rules ----

class ScaledPane : public TvlmContainerPane {
 public:
  using TvlmContainerPane::TvlmContainerPane;
  // A fixed factor makes the scaled sizes independent of the display the tests run on.
  float GetScaleFactor() override { return 1.25f; }
};

TEST_F(LayoutTest, SizeRulesAtTwoScales) {
  auto* plain = vcl::Create<TvlmContainerPane>(nullptr);
  auto* scaled = vcl::Create<ScaledPane>(nullptr);
  manager.locations.clear();  // neither has a link
  struct Row {
    TvlmContainerPane* pane;
    int32_t button, icon, menuItem, header, newerHeader;
  } rows[] = {
      {plain, 17, 16, 22, 19, 26},
      // 17 x 1.25 = 21.25, 22 x 1.25 x 0.92 = 25.3, 19 x 1.25 = 23.75, 26 x 1.25 = 32.5 (to even).
      {scaled, 21, 20, 25, 24, 32},
  };
  for (const Row& row : rows) {
    TvlmContainerPane* pane = row.pane;
    EXPECT_EQ(pane->GetButtonWidth(), row.button);
    EXPECT_EQ(pane->GetButtonHeight(), row.button);
    EXPECT_EQ(pane->GetIconWidth(), row.icon);
    EXPECT_EQ(pane->GetIconHeight(), row.icon);
    // The factor 0.92 applies only to the scaled pane: at scale 1 the height stays at 22, where
    // the factor would have given about 20.
    EXPECT_EQ(pane->GetMenuItemHeight(), row.menuItem);
    // The margin, the base button size and both splitter sizes are expected to be the same for the
    // two panes: they are not scaled, unlike the sizes above.
    EXPECT_EQ(pane->GetPartMargin(), 4);
    EXPECT_EQ(pane->GetBaseButtonSize(), 17);
    EXPECT_EQ(pane->GetSplitterSize().Normal, 4);
    EXPECT_EQ(pane->GetSplitterSize().Hidden, 6);
    EXPECT_EQ(pane->GetHeaderHeight(), row.header);
    // The style switches between the two header heights, 19 and 26 before scaling. It is set back
    // to 0 so that the pane leaves the loop as it came.
    pane->SetHeaderStyle(1);
    EXPECT_EQ(pane->GetHeaderHeight(), row.newerHeader);
    pane->SetHeaderStyle(0);
  }
  vcl::Free(plain);
  vcl::Free(scaled);
}

// The form is never shown: applying the property already creates the pane, and its header height
// follows from the start state and the host version. Version 10 gives 20 when minimized and 19 in
// the normal state.
TEST_F(LayoutTest, OlderHeaderIsTallerWhenMinimized) {
  Frame frame;
  for (int32_t state : {1, 3}) {
    auto* form = vcl::Create<StateForm<TvlmForm>>(nullptr);
    form->startState = state;
    AppWindowProperty prop = Placement(frame, wlTop);
    prop.HostVersion = hvVersion10;
    form->ApplyAppWindowProperty(&prop);
    EXPECT_EQ(form->FContainerPane->GetHeaderHeight(), state == 3 ? 20 : 19);
    vcl::Free(form);
  }
}

}  // namespace
