// Panes beside one host child window share it through their controllers: the layout and
// placing passes for chains of two and three, leaving the chain, and input from windows
// and records that are no part of it.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "classlib/Component.h"
#include "engine/base/vlmGlobals.h"
#include "engine/base/vlmLog.h"
#include "engine/forms/vlmContainer.h"
#include "engine/forms/vlmForm.h"
#include "engine/host/vlmAppWindow.h"
#include "engine/host/vlmAppWindowController.h"
#include "engine/pane/vlmContainerPane.h"
#include "tests/engine/bad_addresses.h"
#include "tests/engine/engine_environment.h"
#include "tests/engine/engine_test_support.h"
#include "tests/engine/pane/pane_test_support.h"

using namespace vlm;

namespace {

// A reading-pane region form: it places its pane through the controller chain.
class TReadingForm : public vlmtest::StateForm<TvlmForm> {
 public:
  using StateForm::StateForm;
  bool IsReadingPaneStyle() override { return true; }
};

struct PaneSpec {
  int32_t layout;
  int32_t size;   // region width (sides) or height (top, bottom), single border
  int32_t state;  // 1 normal, 2 hidden
};

// A frame with a caption and borders, so that its window and client coordinates differ,
// holding one host child window of 800 x 600 at its client origin.
class ChainHost {
 public:
  static constexpr int kWidth = 800;
  static constexpr int kHeight = 600;
  ChainHost() {
    vlmtest::RegisterTestClass(L"VlmChainFrame");
    frame_ = CreateWindowExW(0, L"VlmChainFrame", L"frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN, 30, 30,
                             1000, 800, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    host_ = CreateWindowExW(0, L"VlmChainFrame", L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, kWidth, kHeight,
                            frame_, nullptr, GetModuleHandleW(nullptr), nullptr);
  }
  ~ChainHost() {
    for (auto it = forms_.rbegin(); it != forms_.rend(); ++it) vcl::Free(*it);
    DestroyWindow(frame_);
  }
  ChainHost(const ChainHost&) = delete;
  ChainHost& operator=(const ChainHost&) = delete;

  TReadingForm* Place(const PaneSpec& spec, bool show = true) {
    auto* form = vcl::Create<TReadingForm>(nullptr);
    form->startState = spec.state;
    forms_.push_back(form);
    const AppWindowProperty prop =
        vlmtest::Placement(host_, frame_, spec.layout, itReadingPaneRegion, hvVersion12);
    form->ApplyAppWindowProperty(&prop);
    form->FRegionWidth = spec.size;
    form->FRegionHeight = spec.size;
    if (show) form->ShowInternal();
    return form;
  }
  // A form of the same place whose pane uses no controller (no reading-pane style).
  TvlmForm* PlacePlain(int32_t layout) {
    auto* form = vcl::Create<TvlmForm>(nullptr);
    forms_.push_back(form);
    const AppWindowProperty prop = vlmtest::Placement(host_, frame_, layout, itReadingPaneRegion, hvVersion12);
    form->ApplyAppWindowProperty(&prop);
    form->ShowInternal();
    return form;
  }
  void Free(TvlmForm* form) {
    std::erase(forms_, form);
    vcl::Free(form);
  }
  // The frame asks for the host window's whole place.
  void Request() { SetWindowPos(host_, nullptr, 0, 0, kWidth, kHeight, SWP_NOZORDER | SWP_NOACTIVATE); }
  RECT Host() const { return vlmtest::RectIn(host_, frame_); }
  static HWND Pane(TvlmForm* form) { return form->FContainerPane->Handle(); }
  RECT PaneRect(TvlmForm* form) const { return vlmtest::RectIn(Pane(form), frame_); }
  static TAppWindowController& Controller(TvlmForm* form) { return *form->FContainerPane->AppController(); }
  HWND frame() const { return frame_; }
  HWND host() const { return host_; }

 private:
  HWND frame_ = nullptr;
  HWND host_ = nullptr;
  std::vector<TvlmForm*> forms_;
};

LRESULT Chain(HWND window, int32_t command, LPARAM lParam) {
  return SendMessageW(window, WM_VLMCONTROLLERCHAIN, static_cast<WPARAM>(command), lParam);
}

using ControllerTest = vlmtest::ErrorFreePaneTest;

// ---- layouts of two and three panes -------------------------------------------------

struct ChainRow {
  const char* name;
  std::vector<PaneSpec> panes;  // oldest first; the last one is the head
  RECT host;
  std::vector<RECT> paneRects;
};

void PrintTo(const ChainRow& row, std::ostream* out) { *out << row.name; }

class ChainLayout : public ControllerTest, public ::testing::WithParamInterface<ChainRow> {};

TEST_P(ChainLayout, HostKeepsWhatThePanesLeaveAndEachPaneLiesOutsideTheNewerOnes) {
  const ChainRow& row = GetParam();
  ChainHost tree;
  std::vector<TvlmForm*> forms;
  for (const PaneSpec& spec : row.panes) forms.push_back(tree.Place(spec));

  // The newest pane is the head; each older one follows it.
  for (size_t i = 0; i < forms.size(); ++i) {
    const TAppWindowController& c = ChainHost::Controller(forms[i]);
    EXPECT_TRUE(c.Attached()) << i;
    EXPECT_EQ(c.Previous(), i + 1 < forms.size() ? ChainHost::Pane(forms[i + 1]) : nullptr) << i;
    EXPECT_EQ(c.Next(), i > 0 ? ChainHost::Pane(forms[i - 1]) : nullptr) << i;
  }
  // Once as the panes laid the chain out when they came, once as the frame asks.
  for (const char* pass : {"shown", "requested"}) {
    if (std::string(pass) == "requested") tree.Request();
    EXPECT_EQ(tree.Host(), row.host) << pass;
    for (size_t i = 0; i < forms.size(); ++i) EXPECT_EQ(tree.PaneRect(forms[i]), row.paneRects[i]) << pass << " " << i;
    const TAppWindowController& head = ChainHost::Controller(forms.back());
    EXPECT_EQ(head.RequestedRect(), (RECT{0, 0, ChainHost::kWidth, ChainHost::kHeight})) << pass;
    EXPECT_EQ(head.AppliedRect(), row.host) << pass;
    for (TvlmForm* form : forms) {
      EXPECT_GE(ChainHost::Controller(form).PaneExtent().cx, 0);
      EXPECT_GE(ChainHost::Controller(form).PaneExtent().cy, 0);
    }
  }
}

// Region 200 with a single border and the 4-pixel splitter: a strip of 206.
INSTANTIATE_TEST_SUITE_P(
    Table, ChainLayout,
    ::testing::Values(
        ChainRow{"LeftThenRight",
                 {{wlLeft, 200, 1}, {wlRight, 100, 1}},
                 {206, 0, 694, 600},
                 {{0, 0, 206, 600}, {694, 0, 800, 600}}},
        ChainRow{"TopLeftBottom",
                 {{wlTop, 150, 1}, {wlLeft, 200, 1}, {wlBottom, 100, 1}},
                 {206, 156, 800, 494},
                 {{0, 0, 800, 156}, {0, 156, 206, 600}, {206, 494, 800, 600}}},
        // A pane takes at most what the older ones left; the host may keep nothing.
        ChainRow{"RightThenLeftWantMoreThanTheHostHas",
                 {{wlRight, 500, 1}, {wlLeft, 500, 1}},
                 {294, 0, 294, 600},
                 {{294, 0, 800, 600}, {0, 0, 294, 600}}},
        ChainRow{"BottomThenTopWantMoreThanTheHostHas",
                 {{wlBottom, 400, 1}, {wlTop, 400, 1}, {wlLeft, 100, 1}},
                 {106, 194, 800, 194},
                 {{0, 194, 800, 600}, {0, 0, 800, 194}, {0, 194, 106, 194}}},
        // A hidden pane keeps its 6-pixel splitter; a pane under 30 pixels keeps nothing.
        ChainRow{"HiddenKeepsItsSplitterANarrowOneNothing",
                 {{wlLeft, 200, 2}, {wlRight, 20, 1}},
                 {6, 0, 800, 600},
                 {{0, 0, 6, 600}, {800, 0, 800, 600}}},
        ChainRow{"HiddenWithoutRoomKeepsNothing",
                 {{wlRight, 800, 1}, {wlTop, 100, 1}, {wlLeft, 200, 2}},
                 {0, 106, 0, 600},
                 {{0, 0, 800, 600}, {0, 0, 0, 106}, {0, 106, 0, 600}}}),
    [](const ::testing::TestParamInfo<ChainRow>& info) { return std::string(info.param.name); });

// ---- leaving the chain ------------------------------------------------------------------

TEST_F(ControllerTest, PanesLeavingFromTheMiddleTheHeadAndTheTailCloseTheChain) {
  ChainHost tree;
  TReadingForm* a = tree.Place({wlLeft, 100, 1});
  TReadingForm* b = tree.Place({wlTop, 100, 1});
  TReadingForm* c = tree.Place({wlRight, 100, 1});
  EXPECT_EQ(tree.Host(), (RECT{106, 106, 694, 600}));

  b->Hide();
  EXPECT_FALSE(ChainHost::Controller(b).Attached());
  EXPECT_EQ(ChainHost::Controller(c).Next(), ChainHost::Pane(a));
  EXPECT_EQ(ChainHost::Controller(a).Previous(), ChainHost::Pane(c));
  EXPECT_EQ(tree.Host(), (RECT{106, 0, 694, 600}));
  EXPECT_EQ(tree.PaneRect(c), (RECT{694, 0, 800, 600}));
  EXPECT_EQ(tree.PaneRect(a), (RECT{0, 0, 106, 600}));

  c->Hide();  // the head: the tail is alone and speaks for the host window
  EXPECT_EQ(ChainHost::Controller(a).Previous(), nullptr);
  EXPECT_EQ(tree.Host(), (RECT{106, 0, 800, 600}));
  tree.Request();
  EXPECT_EQ(tree.Host(), (RECT{106, 0, 800, 600}));

  tree.Free(a);  // the last: the host window gets its whole place back
  EXPECT_EQ(tree.Host(), (RECT{0, 0, 800, 600}));
  tree.Request();
  EXPECT_EQ(tree.Host(), (RECT{0, 0, 800, 600}));
}

TEST_F(ControllerTest, APaneWindowGoneWithoutLeavingStopsNoOtherPane) {
  ChainHost tree;
  TReadingForm* a = tree.Place({wlLeft, 100, 1});
  TReadingForm* b = tree.Place({wlRight, 100, 1});
  TReadingForm* c = tree.Place({wlTop, 100, 1});
  DestroyWindow(ChainHost::Pane(b));  // as when the add-in of the middle pane fails
  tree.Request();
  EXPECT_EQ(tree.Host(), (RECT{106, 106, 800, 600}));
  EXPECT_EQ(tree.PaneRect(c), (RECT{0, 0, 800, 106}));
  EXPECT_EQ(tree.PaneRect(a), (RECT{0, 106, 106, 600}));
  // The middle one's form still leaves as it should, and the two ends meet again.
  tree.Free(b);
  EXPECT_EQ(ChainHost::Controller(c).Next(), ChainHost::Pane(a));
  EXPECT_EQ(ChainHost::Controller(a).Previous(), ChainHost::Pane(c));
  tree.Request();
  EXPECT_EQ(tree.Host(), (RECT{106, 106, 800, 600}));
}

TEST_F(ControllerTest, APaneAboveTheChainLeavingLessThanItWantsLeavesTheHostEmptyNotInsideOut) {
  ChainHost tree;
  TReadingForm* right = tree.Place({wlRight, 500, 1});
  // A form of another kind at the left: its link, above the chain's, takes 706 of 800 first.
  auto* left = vcl::Create<TvlmForm>(nullptr);
  const AppWindowProperty prop = vlmtest::Placement(tree.host(), tree.frame(), wlLeft);
  left->ApplyAppWindowProperty(&prop);
  left->FRegionWidth = 700;
  left->ShowInternal();
  tree.Request();
  const RECT host = tree.Host();
  EXPECT_GE(host.right, host.left);
  EXPECT_GE(host.bottom, host.top);
  const RECT applied = ChainHost::Controller(right).AppliedRect();
  EXPECT_GE(applied.right, applied.left);
  vcl::Free(left);
}

TEST_F(ControllerTest, OnlyTheHeadChangesTheRequestAndAnEqualRequestOnlyPlacesThePanes) {
  ChainHost tree;
  TReadingForm* a = tree.Place({wlLeft, 100, 1});
  TReadingForm* b = tree.Place({wlTop, 100, 1});
  WINDOWPOS p{tree.host(), nullptr, 0, 0, 800, 600, SWP_NOZORDER};
  EXPECT_EQ(ChainHost::Controller(a).ControllerEvent(WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&p)), 1);
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(p.cx, 800);
  WINDOWPOS still = p;
  still.flags |= SWP_NOMOVE | SWP_NOSIZE;
  EXPECT_EQ(ChainHost::Controller(b).ControllerEvent(WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&still)), 1);
  EXPECT_EQ(still.x, 0);  // neither moves nor sizes: passed as it is
  EXPECT_EQ(still.cx, 800);

  // The host is given what the chain set itself: not reduced again, the panes placed anew.
  SetWindowPos(ChainHost::Pane(a), nullptr, 300, 300, 10, 10, SWP_NOZORDER | SWP_NOACTIVATE);
  const RECT applied = ChainHost::Controller(b).AppliedRect();
  WINDOWPOS again{tree.host(), nullptr, applied.left, applied.top, RectWidth(applied), RectHeight(applied), 0};
  ChainHost::Controller(b).ControllerEvent(WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&again));
  EXPECT_EQ(again.x, 106);
  EXPECT_EQ(again.y, 106);
  EXPECT_EQ(tree.PaneRect(a), (RECT{0, 0, 106, 600}));
}

// A request without an origin or a size takes them from the rectangle the host asked for
// last, not from the host window's rectangle, which the panes have already reduced; and
// what the chain gives back when the panes leave always has a size.
struct KeepRow {
  const char* name;
  int x, y, cx, cy;
  UINT flags;
  RECT requested;  // the head's requested rectangle afterwards
  RECT host;
  RECT top;   // the head's pane, beside the host window
  RECT left;  // the older pane, outside it
};

void PrintTo(const KeepRow& row, std::ostream* out) { *out << row.name; }

class KeepingRequest : public ControllerTest, public ::testing::WithParamInterface<KeepRow> {};

TEST_P(KeepingRequest, TakesWhatTheRequestKeepsFromTheRequestedRectangle) {
  const KeepRow& row = GetParam();
  ChainHost tree;
  TReadingForm* left = tree.Place({wlLeft, 100, 1});
  TReadingForm* top = tree.Place({wlTop, 100, 1});
  ASSERT_EQ(tree.Host(), (RECT{106, 106, 800, 600}));
  // The head's region grows before the request: the host window's origin and size change.
  top->FRegionHeight = 150;
  SetWindowPos(tree.host(), nullptr, row.x, row.y, row.cx, row.cy, row.flags | SWP_NOZORDER | SWP_NOACTIVATE);
  const TAppWindowController& head = ChainHost::Controller(top);
  EXPECT_EQ(head.RequestedRect(), row.requested);
  EXPECT_EQ(tree.Host(), row.host);
  EXPECT_EQ(tree.PaneRect(top), row.top);
  EXPECT_EQ(tree.PaneRect(left), row.left);
  const WINDOWPOS& wanted = top->FAppWindow->FWantedPosition;
  EXPECT_EQ((RECT{wanted.x, wanted.y, wanted.x + wanted.cx, wanted.y + wanted.cy}), row.requested);
  // Asked again as it is now, the chain keeps its place.
  tree.Request();
  EXPECT_EQ(tree.Host(), (RECT{106, 156, 800, 600}));
  SetWindowPos(tree.host(), nullptr, row.x, row.y, row.cx, row.cy, row.flags | SWP_NOZORDER | SWP_NOACTIVATE);
  // Both leave before any other layout: the host window gets back what was asked for.
  tree.Free(top);
  tree.Free(left);
  EXPECT_EQ(tree.Host(), row.requested);
}

INSTANTIATE_TEST_SUITE_P(
    Table, KeepingRequest,
    ::testing::Values(KeepRow{"ResizedInPlace", 0, 0, 700, 500, SWP_NOMOVE, {0, 0, 700, 500}, {106, 156, 700, 500},
                              {106, 0, 700, 156}, {0, 0, 106, 500}},
                      KeepRow{"MovedWithItsSize", 20, 10, 0, 0, SWP_NOSIZE, {20, 10, 820, 610}, {126, 166, 820, 610},
                              {126, 10, 820, 166}, {20, 10, 126, 610}},
                      KeepRow{"NeitherMovedNorSized", 50, 50, 10, 10, SWP_NOMOVE | SWP_NOSIZE, {0, 0, 800, 600},
                              {106, 106, 800, 600}, {106, 0, 800, 106}, {0, 0, 106, 600}}),
    [](const ::testing::TestParamInfo<KeepRow>& info) { return std::string(info.param.name); });

TEST_F(ControllerTest, APaneTakingAPlaceFromTheSwapRecordSitsWhereTheSenderSat) {
  ChainHost tree;
  TReadingForm* a = tree.Place({wlLeft, 100, 1});
  TReadingForm* b = tree.Place({wlRight, 100, 1});
  TReadingForm* c = tree.Place({wlTop, 100, 1});
  TReadingForm* heir = tree.Place({wlBottom, 100, 1}, false);
  // Mode 0: the heir takes the middle place; both neighbours now name it.
  const TAppWindowController& sender = ChainHost::Controller(b);
  TvlmControllerSwapRecord record{sender.RequestedRect(), sender.AppliedRect(), sender.Previous(), sender.Next()};
  TAppWindowController& taker = ChainHost::Controller(heir);
  taker.Swap(nullptr, 0, reinterpret_cast<LPARAM>(&record));
  EXPECT_TRUE(taker.Attached());
  EXPECT_EQ(taker.Previous(), ChainHost::Pane(c));
  EXPECT_EQ(taker.Next(), ChainHost::Pane(a));
  EXPECT_EQ(ChainHost::Controller(c).Next(), ChainHost::Pane(heir));
  EXPECT_EQ(ChainHost::Controller(a).Previous(), ChainHost::Pane(heir));
  EXPECT_EQ(taker.RequestedRect(), (RECT{0, 0, 800, 600}));

  // Mode 1 (the sender's link was the window's procedure): the middle place closes and
  // the taker becomes the one head, followed by the old one.
  TReadingForm* later = tree.Place({wlBottom, 100, 1}, false);
  const TAppWindowController& middle = ChainHost::Controller(heir);
  TvlmControllerSwapRecord second{middle.RequestedRect(), middle.AppliedRect(), middle.Previous(), middle.Next()};
  TAppWindowController& head = ChainHost::Controller(later);
  head.Swap(nullptr, 1, reinterpret_cast<LPARAM>(&second));
  EXPECT_EQ(head.Previous(), nullptr);
  EXPECT_EQ(head.Next(), ChainHost::Pane(c));
  EXPECT_EQ(ChainHost::Controller(c).Previous(), ChainHost::Pane(later));
  EXPECT_EQ(ChainHost::Controller(c).Next(), ChainHost::Pane(a));
  EXPECT_EQ(ChainHost::Controller(a).Previous(), ChainHost::Pane(c));

  // A record whose neighbours are no engine panes, or that cannot be read, is refused.
  TvlmControllerSwapRecord foreign = record;
  foreign.Next = tree.host();
  TAppWindowController& idle = ChainHost::Controller(tree.Place({wlBottom, 50, 1}, false));
  idle.Swap(nullptr, 0, reinterpret_cast<LPARAM>(&foreign));
  const vlmtest::BadAddresses bad;
  for (const vlmtest::BadAddress& address : bad.Unreadable()) idle.Swap(nullptr, 0, address.value);
  EXPECT_FALSE(idle.Attached());
  EXPECT_EQ(idle.Next(), nullptr);
  EXPECT_EQ(ChainHost::Controller(a).Previous(), ChainHost::Pane(c));
}

// ---- handing a place on through the form ------------------------------------------------

// A tab of the owner's place is activated: the owner's VlmExtract hands its position in
// the host window's chain and, through WM_VLMSWAPCONTROLLER, its place in the controller
// chain to the tab's pane. In the middle of the chain the owner's link is called by the
// head's; at the head it is the window's procedure.
struct HandOverRow {
  const char* name;
  bool ownerIsHead;
};

void PrintTo(const HandOverRow& row, std::ostream* out) { *out << row.name; }

class HandOver : public ControllerTest, public ::testing::WithParamInterface<HandOverRow> {};

TEST_P(HandOver, TheTabTakesTheOwnersPlaceAndTheOwnerForgetsIt) {
  const HandOverRow& row = GetParam();
  ChainHost tree;
  TReadingForm* older = tree.Place({wlLeft, 100, 1});
  TReadingForm* owner = tree.Place({wlTop, 100, 1});
  TReadingForm* tab = tree.Place({wlTop, 100, 1});
  ASSERT_FALSE(tab->FInjected);
  ASSERT_EQ(owner->FContainer->Count(), 2);
  TReadingForm* newer = row.ownerIsHead ? nullptr : tree.Place({wlRight, 100, 1});
  ASSERT_EQ(owner->FAppWindow->IsTopOfChain(), row.ownerIsHead);
  tree.Request();  // the owner's pane shows the header of its two tabs
  const TAppWindowController& sender = ChainHost::Controller(owner);
  const RECT requested = sender.RequestedRect();
  const RECT applied = sender.AppliedRect();
  const HWND previous = sender.Previous();
  const HWND next = sender.Next();
  const RECT ownerPane = tree.PaneRect(owner);
  const RECT host = tree.Host();

  ASSERT_EQ(SendMessageW(tab->Handle(), WM_VLMCOMMAND, vlmActivate, 0), 77);
  EXPECT_TRUE(tab->FInjected);
  EXPECT_FALSE(owner->FInjected);
  // The record's values reached the tab's controller.
  const TAppWindowController& heir = ChainHost::Controller(tab);
  EXPECT_TRUE(heir.Attached());
  EXPECT_EQ(heir.HostWindow(), tree.host());
  EXPECT_EQ(heir.RequestedRect(), requested);
  EXPECT_EQ(heir.AppliedRect(), applied);
  EXPECT_EQ(heir.Previous(), previous);
  EXPECT_EQ(heir.Next(), next);
  EXPECT_EQ(ChainHost::Controller(older).Previous(), ChainHost::Pane(tab));
  if (newer) {
    EXPECT_EQ(ChainHost::Controller(newer).Next(), ChainHost::Pane(tab));
  }
  // The owner keeps nothing of the place.
  EXPECT_FALSE(sender.Attached());
  EXPECT_EQ(sender.HostWindow(), nullptr);
  EXPECT_EQ(sender.Previous(), nullptr);
  EXPECT_EQ(sender.Next(), nullptr);
  EXPECT_EQ(sender.RequestedRect(), (RECT{}));
  EXPECT_EQ(tree.Host(), host);
  EXPECT_EQ(tree.PaneRect(tab), ownerPane);

  // The frame asks for less, then the old owner goes: the host keeps what was asked for.
  SetWindowPos(tree.host(), nullptr, 0, 0, 700, 500, SWP_NOZORDER | SWP_NOACTIVATE);
  const RECT reduced = tree.Host();
  EXPECT_EQ(reduced.right, newer ? 594 : 700);
  EXPECT_EQ(reduced.bottom, 500);
  tree.Free(owner);
  EXPECT_EQ(tree.Host(), reduced);
  EXPECT_EQ(ChainHost::Controller(newer ? newer : tab).RequestedRect(), (RECT{0, 0, 700, 500}));
}

INSTANTIATE_TEST_SUITE_P(Places, HandOver,
                         ::testing::Values(HandOverRow{"MiddleOfTheChain", false}, HandOverRow{"HeadOfTheChain", true}),
                         [](const ::testing::TestParamInfo<HandOverRow>& info) {
                           return std::string(info.param.name);
                         });

// The tab's pane takes part in no chain: the owner's pane leaves the chain as in Detach,
// its neighbours meet, and both still reserve their room beside the tab's own strip.
TEST_F(ControllerTest, APlaceHandedToAFormWithoutControllerClosesTheChainBehindIt) {
  ChainHost tree;
  TReadingForm* left = tree.Place({wlLeft, 100, 1});
  TReadingForm* owner = tree.Place({wlTop, 100, 1});
  TvlmForm* plain = tree.PlacePlain(wlTop);
  TReadingForm* right = tree.Place({wlRight, 100, 1});
  ASSERT_FALSE(plain->FInjected);
  ASSERT_EQ(owner->FContainer->Count(), 2);

  ASSERT_EQ(SendMessageW(plain->Handle(), WM_VLMCOMMAND, vlmActivate, 0), 77);
  EXPECT_TRUE(plain->FInjected);
  const TAppWindowController& sender = ChainHost::Controller(owner);
  EXPECT_FALSE(sender.Attached());
  EXPECT_EQ(sender.HostWindow(), nullptr);
  EXPECT_EQ(ChainHost::Controller(right).Previous(), nullptr);
  EXPECT_EQ(ChainHost::Controller(right).Next(), ChainHost::Pane(left));
  EXPECT_EQ(ChainHost::Controller(left).Previous(), ChainHost::Pane(right));
  EXPECT_FALSE(ChainHost::Controller(plain).Attached());

  tree.Request();
  const RECT host = tree.Host();
  const RECT strip = tree.PaneRect(plain);
  EXPECT_EQ(tree.PaneRect(left), (RECT{0, 0, 106, 600}));
  EXPECT_EQ(tree.PaneRect(right), (RECT{694, 0, 800, 600}));
  EXPECT_EQ(host.left, 106);
  EXPECT_EQ(host.right, 694);
  EXPECT_EQ(strip, (RECT{106, 0, 694, host.top}));
  EXPECT_GT(host.top, 0);
  EXPECT_TRUE(IsWindowVisible(ChainHost::Pane(plain)));
  EXPECT_FALSE(IsWindowVisible(ChainHost::Pane(owner)));
}

// ---- what is no part of a chain ---------------------------------------------------------

// A sibling that answers the chain's number as a pane would, with its own window.
LRESULT CALLBACK ImpostorProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_VLMCONTROLLERCHAIN) return (wParam & 7) == vlmChainAttach ? reinterpret_cast<LRESULT>(window) : 0;
  return DefWindowProcW(window, msg, wParam, lParam);
}

TEST_F(ControllerTest, OnlyEnginePanesOfThisProcessJoinAndBadRecordsChangeNothing) {
  ChainHost tree;
  TReadingForm* a = tree.Place({wlLeft, 100, 1});
  TReadingForm* b = tree.Place({wlRight, 100, 1});
  const HWND impostor = vlmtest::CreateTestWindow(L"VlmChainImpostor", ImpostorProc, WS_CHILD | WS_VISIBLE, 0, 0, 5, 5,
                                                  tree.frame());
  SetWindowPos(impostor, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  ASSERT_EQ(GetWindow(tree.frame(), GW_CHILD), impostor);  // asked first
  EXPECT_FALSE(IsEnginePaneWindow(impostor));
  EXPECT_TRUE(IsEnginePaneWindow(ChainHost::Pane(a)));

  TReadingForm* c = tree.Place({wlTop, 100, 1});
  EXPECT_EQ(ChainHost::Controller(c).Next(), ChainHost::Pane(b));
  EXPECT_EQ(ChainHost::Controller(b).Previous(), ChainHost::Pane(c));
  EXPECT_EQ(tree.Host(), (RECT{106, 106, 694, 600}));

  // Neighbours that are no other engine pane are refused; so are records nobody may use.
  Chain(ChainHost::Pane(a), vlmChainSetNext, reinterpret_cast<LPARAM>(impostor));
  Chain(ChainHost::Pane(a), vlmChainSetPrevious, reinterpret_cast<LPARAM>(tree.host()));
  Chain(ChainHost::Pane(a), vlmChainSetPrevious, reinterpret_cast<LPARAM>(ChainHost::Pane(a)));
  Chain(ChainHost::Pane(a), vlmChainSetNext, reinterpret_cast<LPARAM>(GetDesktopWindow()));
  EXPECT_EQ(ChainHost::Controller(a).Next(), nullptr);
  EXPECT_EQ(ChainHost::Controller(a).Previous(), ChainHost::Pane(b));
  EXPECT_EQ(Chain(ChainHost::Pane(c), vlmChainAttach, reinterpret_cast<LPARAM>(impostor)), 0);
  EXPECT_EQ(ChainHost::Controller(c).Previous(), nullptr);
  const vlmtest::BadAddresses bad;
  for (const vlmtest::BadAddress& address : bad.Unwritable()) {
    for (int32_t command : {vlmChainCalcLayout, vlmChainApply, vlmChainGetHostRect})
      EXPECT_EQ(Chain(ChainHost::Pane(c), command, address.value), 0) << address.name << " " << command;
  }
  // A pane whose controller is in no chain takes no newcomer.
  TReadingForm* idle = tree.Place({wlLeft, 100, 1}, false);
  EXPECT_EQ(Chain(ChainHost::Pane(idle), vlmChainAttach, reinterpret_cast<LPARAM>(ChainHost::Pane(c))), 0);
  EXPECT_EQ(ChainHost::Controller(idle).Previous(), nullptr);

  tree.Request();
  EXPECT_EQ(tree.Host(), (RECT{106, 106, 694, 600}));
  EXPECT_EQ(tree.PaneRect(a), (RECT{0, 0, 106, 600}));
  EXPECT_EQ(tree.PaneRect(c), (RECT{106, 0, 694, 106}));
  DestroyWindow(impostor);
}

// Readable chain records that say nothing a pane could take: a rectangle beyond 32767 or
// inverted, margins below 0, a handed-on place with such rectangles.
TEST_F(ControllerTest, ChainRecordsThatMeanNothingChangeNothing) {
  ChainHost tree;
  TReadingForm* a = tree.Place({wlLeft, 100, 1});
  TReadingForm* b = tree.Place({wlTop, 100, 1});
  const RECT host = tree.Host();
  const RECT paneA = tree.PaneRect(a);
  const RECT paneB = tree.PaneRect(b);
  for (RECT rect : {RECT{0, 0, 70000, 600}, RECT{0, 0, -10, 600}, RECT{-40000, 0, 100, 100}}) {
    Log()->Clear();
    EXPECT_EQ(Chain(ChainHost::Pane(a), vlmChainApply, reinterpret_cast<LPARAM>(&rect)), 0);
    EXPECT_NE(Log()->GetText().find(L"*!* WM_VLMCONTROLLERCHAIN(vlmChainApply)"), std::wstring::npos);
  }
  TvlmChainMargins margins{-5, 0, 0, 0};
  EXPECT_EQ(Chain(ChainHost::Pane(a), vlmChainCalcLayout, reinterpret_cast<LPARAM>(&margins)), 0);
  EXPECT_EQ(margins.Left, -5);
  TAppWindowController& head = ChainHost::Controller(b);
  const HWND previous = head.Previous();
  const HWND next = head.Next();
  TvlmControllerSwapRecord odd{{0, 0, 800, 40000}, {0, 0, 800, 600}, nullptr, ChainHost::Pane(a)};
  head.Swap(nullptr, 0, reinterpret_cast<LPARAM>(&odd));
  EXPECT_EQ(head.Previous(), previous);
  EXPECT_EQ(head.Next(), next);
  EXPECT_EQ(tree.PaneRect(a), paneA);
  EXPECT_EQ(tree.PaneRect(b), paneB);
  EXPECT_EQ(tree.Host(), host);
  tree.Request();
  EXPECT_EQ(tree.Host(), host);
}

TEST_F(ControllerTest, AChainThatRunsInACircleCrashesNothing) {
  ChainHost tree;
  TReadingForm* a = tree.Place({wlLeft, 100, 1});
  TReadingForm* b = tree.Place({wlRight, 100, 1});
  Log()->Clear();
  // The tail names the head as its next: the layout meets the head again and gives up,
  // and the request passes as it came.
  Chain(ChainHost::Pane(a), vlmChainSetNext, reinterpret_cast<LPARAM>(ChainHost::Pane(b)));
  SetWindowPos(tree.host(), nullptr, 0, 0, 700, 500, SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_EQ(tree.Host(), (RECT{0, 0, 700, 500}));
  EXPECT_NE(Log()->GetText().find(L"layout pass runs in a circle"), std::wstring::npos);
  // Each names the other as its previous: a relayout goes round once and stops.
  Chain(ChainHost::Pane(b), vlmChainSetPrevious, reinterpret_cast<LPARAM>(ChainHost::Pane(a)));
  ChainHost::Controller(a).Relayout();
  EXPECT_NE(Log()->GetText().find(L"Relayout: the chain runs in a circle"), std::wstring::npos);
  // Mended by hand, the chain lays out again.
  Chain(ChainHost::Pane(a), vlmChainSetNext, 0);
  Chain(ChainHost::Pane(b), vlmChainSetPrevious, 0);
  tree.Request();
  EXPECT_EQ(tree.Host(), (RECT{106, 0, 694, 600}));
}

}  // namespace
