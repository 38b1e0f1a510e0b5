// The pane's part tree: the box layout of a part's children, the main part's placement
// of header, splitter and form area, hit-testing, the splitter's clicks and the header
// that comes and goes with the forms of a place.
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "classlib/Component.h"
#include "classlib/Exceptions.h"
#include "engine/base/vlmErrors.h"
#include "engine/base/vlmGlobals.h"
#include "engine/forms/vlmContainer.h"
#include "engine/forms/vlmForm.h"
#include "engine/forms/vlmFormRegion.h"
#include "engine/host/vlmAppWindow.h"
#include "engine/pane/vlmContainerPane.h"
#include "engine/pane/vlmPaneHeaderParts.h"
#include "engine/pane/vlmPaneParts.h"
#include "tests/engine/engine_environment.h"
#include "tests/engine/engine_test_support.h"
#include "tests/engine/pane/pane_test_support.h"
#include "tests/engine/peer/peer_library.h"

using namespace vlm;

namespace {

using vlmtest::StateForm;

using PartsTest = vlmtest::ErrorFreePaneTest;

using vlmtest::Placement;
using vlmtest::RectIn;

// Each test builds its own host windows through this tree. It must outlive the forms placed in it,
// so the tests free the form before the frame goes out of scope.
class Frame : public vlmtest::HostTree {
 public:
  Frame() : vlmtest::HostTree(L"VlmPartsTestWindow") {}
};

// ---- box layout ----

struct BoxChild {
  // When the row is too long for its bounds, the child with the lowest number is left out first;
  // among equal numbers it is the earlier one.
  int32_t priority;
  // The extent along the layout axis, even in a column: there a DefaultWidth of 17 becomes a
  // height of 17.
  int32_t along;   // DefaultWidth
  int32_t across;  // DefaultHeight
  // A stretching child takes the room the others leave; several of them share it.
  bool stretch = false;
  // Reaches the layout through Leaf::IsHidden.
  bool hidden = false;
};

// One layout case: the bounds and children given to a Box, and the rectangles expected back.
struct BoxRow {
  const char* name;
  // 1 lays the children out left to right, 0 top to bottom.
  int32_t orientation;
  RECT bounds;
  int32_t marginX;
  int32_t spacing;
  std::vector<BoxChild> children;
  // In layout order. A child missing here is one the layout must have dropped, so the list checks
  // the dropping as well as the rectangles.
  std::vector<std::pair<int, RECT>> placed;  // child index in the row, rectangle
};

// A child that remembers which entry of the row it came from. Dropped children shift the positions
// in the parent, so the position alone could not tell which ones were kept.
class Leaf : public TvlmPanePart {
 public:
  using TvlmPanePart::TvlmPanePart;
  // The base class gives the layout its answer here, so the row can hide a child without any real
  // reason for hiding.
  bool IsHidden() override { return hidden; }
  int index = -1;
  bool hidden = false;
};

// Builds its children from the row on every layout, as every part builds its own.
class Box : public TvlmPanePart {
 public:
  using TvlmPanePart::TvlmPanePart;
  // InitParams and CreateParts take no arguments, so the row reaches them through this static. It
  // must be set before Make, which already builds the children, and the row must stay alive as
  // long as the box does.
  static inline const BoxRow* row = nullptr;
  void InitParams() override {
    TvlmPanePart::InitParams();
    // Set after the inherited call, so that the row's values replace the defaults. The leaves do
    // not come through here and keep the default margin and spacing.
    MarginX = row->marginX;
    MarginY = 0;
    Spacing = row->spacing;
  }
  void CreateParts() override {
    // Children are added in row order, which is what makes the earlier of two equal priorities
    // well defined.
    for (size_t i = 0; i < row->children.size(); ++i) {
      const BoxChild& c = row->children[i];
      auto* leaf = AddPart<Leaf>(c.priority);
      leaf->index = static_cast<int>(i);
      leaf->DefaultWidth = c.along;
      leaf->DefaultHeight = c.across;
      leaf->Stretch = c.stretch;
      leaf->hidden = c.hidden;
    }
  }
};

// GoogleTest finds this overload by the argument's type and prints the case name in a failure
// instead of the raw bytes of the struct.
void PrintTo(const BoxRow& row, std::ostream* out) { *out << row.name; }

class BoxLayout : public PartsTest, public ::testing::WithParamInterface<BoxRow> {};

TEST_P(BoxLayout, ChildrenGetTheirRectangles) {
  const BoxRow& row = GetParam();
  Frame frame;
  // Parts lie left to right, except in a minimized left pane.
  auto* form = vcl::Create<TvlmForm>(nullptr);
  // The form only supplies a pane with a known side and state. It is never shown, and the box
  // under test is not part of the pane's own tree.
  const AppWindowProperty prop = Placement(frame, wlLeft);
  form->ApplyAppWindowProperty(&prop);
  // State 3 is minimized and 1 is normal. For a left pane that is the switch between top to bottom
  // and left to right.
  form->GetFormRegion()->SetState(row.orientation == 0 ? 3 : 1);
  TvlmContainerPane* pane = form->FContainerPane;
  // Stops here if the pane has the other axis, since every rectangle of the row would then be
  // wrong for a reason outside the box layout.
  ASSERT_EQ(pane->GetPartsOrientation(), row.orientation);
  {
    Box::row = &row;
    // The box has no parent and belongs to this block, so it is gone before the form it was made
    // for is freed.
    std::unique_ptr<TvlmPanePart> box = TvlmPanePart::Make<Box>(pane, 0, nullptr);
    // Setting the bounds runs the layout; the children read below are the ones that survived it.
    box->SetBounds(row.bounds);
    std::vector<std::pair<int, RECT>> placed;
    for (int i = 0; i < box->ChildCount(); ++i) {
      auto* leaf = static_cast<Leaf*>(box->GetChild(i));
      placed.emplace_back(leaf->index, leaf->Bounds);
      EXPECT_EQ(leaf->Parent(), box.get());
      // Positions are counted again after dropping: in AColumnDropsAChildWithNoWidth the child
      // with index 1 is left at position 0.
      EXPECT_EQ(leaf->IndexInParent(), i);
    }
    EXPECT_EQ(placed, row.placed);
  }
  vcl::Free(form);
}

// In MarginsSpacingAndAStretchBetween the width is 100. Less two margins of 4, two gaps of 1 and
// two buttons of 17, 56 pixels are left for the stretching child, from 32 to 88. In
// TheLowestPriorityGoesFirst three buttons need 3 * 17 + 2 = 53 of 40 pixels; without the one of
// priority 0 the rest needs 35 and fits. In AHiddenChildGivesItsRoomToTheOthers the stretching
// child gets 50 - 10 - 1 = 39, with no gap left for the hidden one.
INSTANTIATE_TEST_SUITE_P(
    Rows, BoxLayout,
    ::testing::Values(
        // 10 / 3 rounds to 3; the last takes what is left.
        BoxRow{"ThreeStretchingShareTen",
               1,
               {0, 0, 10, 20},
               0,
               0,
               {{0, 0, 20, true}, {0, 0, 20, true}, {0, 0, 20, true}},
               {{0, {0, 0, 3, 20}}, {1, {3, 0, 6, 20}}, {2, {6, 0, 10, 20}}}},
        // 5 / 2 = 2.5 goes to the even 2.
        BoxRow{"TwoStretchingShareFive",
               1,
               {0, 0, 5, 20},
               0,
               0,
               {{0, 0, 20, true}, {0, 0, 20, true}},
               {{0, {0, 0, 2, 20}}, {1, {2, 0, 5, 20}}}},
        // (20 - 15) / 2 = 2.5 gives 2, (20 - 17) / 2 = 1.5 gives 2.
        BoxRow{"CentredAcrossHalvesToEven",
               1,
               {0, 0, 60, 20},
               0,
               0,
               {{0, 20, 15}, {0, 20, 17}, {0, 20, 20}},
               {{0, {0, 2, 20, 17}}, {1, {20, 2, 40, 19}}, {2, {40, 0, 60, 20}}}},
        BoxRow{"MarginsSpacingAndAStretchBetween",
               1,
               {10, 5, 110, 25},
               4,
               1,
               {{0, 17, 17}, {0, 0, 20, true}, {0, 17, 17}},
               {{0, {14, 7, 31, 24}}, {1, {32, 5, 88, 25}}, {2, {89, 7, 106, 24}}}},
        BoxRow{"ALoneButtonSitsAtTheRightMargin", 1, {0, 0, 100, 20}, 4, 1, {{0, 17, 17}}, {{0, {79, 2, 96, 19}}}},
        BoxRow{"ALoneStretchingChildStaysLeft", 1, {0, 0, 100, 20}, 4, 1, {{0, 0, 20, true}}, {{0, {4, 0, 96, 20}}}},
        BoxRow{"TheLowestPriorityGoesFirst",
               1,
               {0, 0, 40, 17},
               0,
               1,
               {{1, 17, 17}, {0, 17, 17}, {2, 17, 17}},
               {{0, {0, 0, 17, 17}}, {2, {18, 0, 35, 17}}}},
        BoxRow{"OfEqualPrioritiesTheEarlierGoesFirst",
               1,
               {0, 0, 40, 17},
               0,
               1,
               {{0, 17, 17}, {0, 17, 17}, {1, 17, 17}},
               {{1, {0, 0, 17, 17}}, {2, {18, 0, 35, 17}}}},
        BoxRow{"NothingFits", 1, {0, 0, 10, 17}, 0, 1, {{0, 17, 17}}, {}},
        // The empty child is dropped after placing: its room stays.
        BoxRow{"AColumnDropsAChildWithNoWidth",
               0,
               {0, 0, 30, 100},
               4,
               1,
               {{0, 17, 0}, {0, 17, 20}},
               {{1, {9, 18, 29, 35}}}},
        // A hidden child is dropped and the others are laid out again in its room.
        BoxRow{"AHiddenChildGivesItsRoomToTheOthers",
               1,
               {0, 0, 50, 20},
               0,
               1,
               {{0, 0, 20, true}, {0, 17, 20, false, true}, {0, 10, 20}},
               {{0, {0, 0, 39, 20}}, {2, {40, 0, 50, 20}}}}),
    [](const ::testing::TestParamInfo<BoxRow>& info) { return std::string(info.param.name); });

// Sizes of a part with children come from its children; margins count along the axis.
TEST_F(PartsTest, SizesOfAPartWithChildren) {
  // Static because Box::row still points to it after the test ends. Bounds and expected rectangles
  // stay empty: this test sets no bounds and only asks for sizes.
  static const BoxRow row{"sizes", 1, {}, 4, 1, {{0, 17, 17}, {0, 10, 20, true}, {0, 17, 15}}, {}};
  auto* pane = vcl::Create<TvlmContainerPane>(nullptr);
  manager.locations.clear();  // no link
  {
    Box::row = &row;
    // Make alone creates the children, so the sizes can be asked for before the box has any
    // bounds.
    std::unique_ptr<TvlmPanePart> box = TvlmPanePart::Make<Box>(pane, 0, nullptr);
    EXPECT_EQ(box->ChildCount(), 3);
    // The stretching child counts with its default 10, and three children have two gaps: 44 + 8 +
    // 2 = 54.
    EXPECT_EQ(box->GetWidth(), 17 + 10 + 17 + 2 * 4 + 2);
    // The minimum is the same 54, so the stretching child's default size is not given up to make
    // the box smaller.
    EXPECT_EQ(box->GetMinWidth(), 17 + 10 + 17 + 2 * 4 + 2);
    // Across the axis the tallest child decides, here 20; Box sets MarginY to 0, so nothing is
    // added.
    EXPECT_EQ(box->GetHeight(), 20);
    int32_t along = 0, across = 0;
    box->GetNaturalSize(along, across);
    EXPECT_EQ(along, 54);
    EXPECT_EQ(across, 20);
    EXPECT_TRUE(box->HasStretch());
    // An index outside the children, on either side, gives null, so callers can probe for a child
    // without asking for the count first.
    EXPECT_EQ(box->GetChild(3), nullptr);
    EXPECT_EQ(box->GetChild(-1), nullptr);
    // A null part is refused and leaves the children as they were.
    EXPECT_EQ(box->AddPart(nullptr, 0), nullptr);
    EXPECT_EQ(box->ChildCount(), 3);
    // Defaults of a part: one button, the margin of the pane.
    TvlmPanePart* leaf = box->GetChild(0);
    EXPECT_EQ(leaf->MarginX, 4);
    EXPECT_EQ(leaf->Spacing, 1);
    EXPECT_TRUE(leaf->AllowDrag);
  }
  vcl::Free(pane);
}

// ---- the main part ----

std::optional<RECT> BoundsOf(TvlmPanePart* part) {
  // A missing part gives no value rather than an empty rectangle, so one comparison checks both
  // that the part exists as expected and where it lies.
  if (!part) return std::nullopt;
  return part->Bounds;
}

// One side and state of a pane with the parts it must have. An empty optional means that the part
// must not exist.
struct MainRow {
  const char* name;
  int32_t layout;
  // 1 is normal, 2 hidden and 3 minimized.
  int32_t state;
  // Only a request: the minimized rows have a header without it, and the hidden ones have none in
  // spite of it.
  bool header;  // AlwaysShowHeader
  std::optional<RECT> headerRect, splitter, area, grip, formRect;
  bool excel = false;  // the Excel pane of version 11: 2 pixels of top margin
};

void PrintTo(const MainRow& row, std::ostream* out) { *out << row.name; }

class MainPlacement : public PartsTest, public ::testing::WithParamInterface<MainRow> {};

// Region 200 x 150 with a single border and a splitter: the strip is 206 pixels across
// (or 156 down, plus the 26-pixel header) beside the 800 x 600 host window.
TEST_P(MainPlacement, PartsPerSideAndState) {
  const MainRow& row = GetParam();
  Frame frame;
  TvlmForm* form = nullptr;
  if (row.excel) {
    auto* f = vcl::Create<StateForm<TvlmXLCustomForm>>(nullptr);
    // Set before the form is shown, so that the pane is laid out in this state from the start and
    // not changed to it later.
    f->startState = row.state;
    form = f;
  } else {
    auto* f = vcl::Create<StateForm<TvlmForm>>(nullptr);
    f->startState = row.state;
    form = f;
  }
  AppWindowProperty prop =
      Placement(frame.host(), frame.frame(), row.layout, itExcelWorkbookArea, row.excel ? hvVersion11 : hvVersion12);
  prop.Splitter = 1;
  prop.IsHiddenStateAllowed = 1;
  prop.AlwaysShowHeader = row.header ? 1 : 0;
  form->ApplyAppWindowProperty(&prop);
  // A left or right pane takes the width and fills the host's height; a top or bottom pane takes
  // the height and fills the width. A client pane uses neither.
  form->FRegionWidth = 200;
  form->FRegionHeight = 150;
  form->ShowInternal();
  // The rectangles below mean something only if the form really came up in the row's state.
  ASSERT_EQ(form->RegionState(), row.state);
  TvlmContainerPane* pane = form->FContainerPane;
  TvlmPanePartMain* main = pane->MainParts();
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(BoundsOf(main->Header), row.headerRect);
  EXPECT_EQ(BoundsOf(main->Splitter), row.splitter);
  EXPECT_EQ(BoundsOf(main->FormArea), row.area);
  // A client pane has no splitter to ask for a grip, and a minimized pane has a splitter without
  // one; both compare as no value.
  EXPECT_EQ(BoundsOf(main->Splitter ? main->Splitter->Grip : nullptr), row.grip);
  if (row.formRect) {
    ASSERT_NE(main->FormArea, nullptr);
    // The area's own rectangle and the real window are checked separately, so a right calculation
    // that never reaches the window still fails.
    EXPECT_EQ(main->FormArea->FormRect, *row.formRect);
    EXPECT_EQ(RectIn(form->Handle(), pane->Handle()), *row.formRect) << "the form window is where its area says";
  }
  vcl::Free(form);
}

// Marks in the table below a part that must not exist.
constexpr std::nullopt_t none = std::nullopt;

// LeftNormal, traced: the area is 1 + 200 + 1 = 202 wide, and the splitter's 4 pixels end at 206.
// The grip is 36 long in a bar of 600, so it starts at (600 - 36) / 2 = 282. The splitter lies on
// the side facing the host, so in right and bottom panes it comes first and moves the other parts
// by 4. Minimized, the strip is 26 + 4 = 30 pixels; hidden, it is 6.
INSTANTIATE_TEST_SUITE_P(
    Sides, MainPlacement,
    ::testing::Values(
        MainRow{"LeftNormal", wlLeft, 1, true, RECT{0, 0, 202, 26}, RECT{202, 0, 206, 600}, RECT{0, 26, 202, 600},
                RECT{202, 282, 205, 318}, RECT{1, 27, 201, 599}},
        MainRow{"LeftNormalWithoutHeader", wlLeft, 1, false, none, RECT{202, 0, 206, 600}, RECT{0, 0, 202, 600},
                RECT{202, 282, 205, 318}, RECT{1, 1, 201, 599}},
        MainRow{"RightNormal", wlRight, 1, true, RECT{4, 0, 206, 26}, RECT{0, 0, 4, 600}, RECT{4, 26, 206, 600},
                RECT{0, 282, 3, 318}, RECT{5, 27, 205, 599}},
        MainRow{"TopNormal", wlTop, 1, true, RECT{0, 0, 800, 26}, RECT{0, 178, 800, 182}, RECT{0, 26, 800, 178},
                RECT{382, 178, 418, 181}, RECT{1, 27, 799, 177}},
        MainRow{"BottomNormal", wlBottom, 1, true, RECT{0, 4, 800, 30}, RECT{0, 0, 800, 4}, RECT{0, 30, 800, 182},
                RECT{382, 0, 418, 3}, RECT{1, 31, 799, 181}},
        MainRow{"LeftMinimized", wlLeft, 3, false, RECT{0, 0, 26, 600}, RECT{26, 0, 30, 600}, none, none, none},
        MainRow{"RightMinimized", wlRight, 3, false, RECT{4, 0, 30, 600}, RECT{0, 0, 4, 600}, none, none, none},
        MainRow{"TopMinimized", wlTop, 3, false, RECT{0, 0, 800, 26}, RECT{0, 26, 800, 30}, none, none, none},
        MainRow{"BottomMinimized", wlBottom, 3, false, RECT{0, 4, 800, 30}, RECT{0, 0, 800, 4}, none, none, none},
        // Hidden: only the splitter, its grip over all of it.
        MainRow{"LeftHidden", wlLeft, 2, true, none, RECT{0, 0, 6, 600}, none, RECT{0, 0, 6, 600}, none},
        MainRow{"TopHidden", wlTop, 2, true, none, RECT{0, 0, 800, 6}, none, RECT{0, 0, 800, 6}, none},
        // A client pane cannot dock, so it has no splitter.
        MainRow{"ClientNormal", wlClient, 1, true, RECT{0, 0, 800, 26}, none, RECT{0, 26, 800, 600}, none,
                RECT{1, 27, 799, 599}},
        // The pane is one pixel lower and shorter; the content starts 2 pixels down.
        MainRow{"Excel11LeftNormal", wlLeft, 1, true, RECT{0, 2, 202, 28}, RECT{202, 2, 206, 599},
                RECT{0, 28, 202, 599}, RECT{202, 282, 205, 318}, RECT{1, 29, 201, 598}, true}),
    [](const ::testing::TestParamInfo<MainRow>& info) { return std::string(info.param.name); });

// A form without a border keeps its area, less the line under a visible header.
TEST_F(PartsTest, FormRectWithoutBorder) {
  Frame frame;
  for (bool header : {false, true}) {
    // A new form for each pass, so the second layout takes nothing over from the first.
    auto* form = vcl::Create<TvlmForm>(nullptr);
    AppWindowProperty prop = Placement(frame, wlLeft);
    prop.RegionBorder = rbsNone;
    prop.AlwaysShowHeader = header ? 1 : 0;
    form->ApplyAppWindowProperty(&prop);
    form->FRegionWidth = 200;
    form->ShowInternal();
    TvlmPanePartFormArea* area = form->FContainerPane->MainParts()->FormArea;
    ASSERT_NE(area, nullptr);
    // With a header the form starts at 26 + 1 = 27, below the header and its line; at the other
    // edges it fills the area.
    EXPECT_EQ(area->FormRect, header ? (RECT{0, 27, 200, 600}) : (RECT{0, 0, 200, 600}));
    vcl::Free(form);
  }
}

// ---- hit tests and clicks ----

// A left pane beside the host, with a header, a splitter with a grip and the form area.
class SplitterTest : public PartsTest {
 protected:
  // Makes and shows a new form and overwrites the pointers, so a test that calls this in a loop
  // must free the previous form first.
  void Place(int32_t layout, bool hiddenAllowed = true, bool header = true) {
    RegDeleteTreeW(HKEY_CURRENT_USER, vlmtest::StoredRegionsForgotten::kKey);  // no state of the form before
    form = vcl::Create<TvlmForm>(nullptr);
    AppWindowProperty prop = Placement(frame, layout);
    prop.Splitter = 1;
    prop.IsHiddenStateAllowed = hiddenAllowed ? 1 : 0;
    prop.AlwaysShowHeader = header ? 1 : 0;
    form->ApplyAppWindowProperty(&prop);
    form->FRegionWidth = 200;
    form->FRegionHeight = 150;
    form->ShowInternal();
    pane = form->FContainerPane;
    vlmtest::PumpPaneMessages();
  }
  void TearDown() override {
    // Frees the form of the last Place. Loops that free their own form set the pointer to null, so
    // that it is not freed a second time here.
    vcl::Free(form);
    PartsTest::TearDown();
  }
  // A layout replaces the splitter and its grip, so tests ask for them through here again after a
  // click instead of keeping old pointers.
  TvlmPanePartMain* Main() const { return pane->MainParts(); }
  // Puts the cursor over the pane's point and sends the message with that point.
  void Mouse(UINT msg, int x, int y, WPARAM keys = 0) {
    // WM_SETCURSOR carries no position, so a handler can learn the point only from the real
    // cursor; it is moved for the other messages too, to keep both in agreement.
    POINT screen{x, y};
    ClientToScreen(pane->Handle(), &screen);
    SetCursorPos(screen.x, screen.y);
    // For WM_SETCURSOR the low word is the hit-test code and the high word the mouse message
    // behind it; the button messages carry client coordinates instead.
    const LPARAM where = msg == WM_SETCURSOR ? MAKELPARAM(HTCLIENT, WM_MOUSEMOVE) : MAKELPARAM(x, y);
    const WPARAM w = msg == WM_SETCURSOR ? reinterpret_cast<WPARAM>(pane->Handle()) : keys;
    // Sent, not posted: the pane has handled the message when this returns, so a test can check
    // the result at once.
    SendMessageW(pane->Handle(), msg, w, where);
  }
  void Click(int x, int y) {
    Mouse(WM_LBUTTONDOWN, x, y, MK_LBUTTON);
    // No key flag here, because at the button-up message the left button is no longer down.
    Mouse(WM_LBUTTONUP, x, y);
  }
  int PaneWidth() const {
    return RectIn(pane->Handle(), frame.frame()).right - RectIn(pane->Handle(), frame.frame()).left;
  }

  // As a member it is destroyed after TearDown, so the host windows still exist while the form is
  // freed.
  Frame frame;
  TvlmForm* form = nullptr;
  TvlmContainerPane* pane = nullptr;
};

TEST_F(SplitterTest, HitTestFindsTheGripFirstAndNeverTheFormArea) {
  Place(wlLeft);
  TvlmPanePartMain* main = Main();
  ASSERT_NE(main->Splitter, nullptr);
  ASSERT_NE(main->Splitter->Grip, nullptr);
  ASSERT_NE(main->Header, nullptr);
  TvlmPanePart* caption = main->Header->GetChild(0);  // the caption area, one target with its children
  ASSERT_NE(caption, nullptr);
  TvlmPanePart* bar = main->Splitter;
  TvlmPanePart* grip = main->Splitter->Grip;
  // The grip's rectangle is {202, 282, 205, 318}, but it answers one pixel further on each side,
  // from 201 to 205 across and 281 to 318 down. So 281 still finds the grip and 280 the bar, and
  // 201 finds it although the bar starts at 202. Points over the form area or outside the pane
  // give null.
  struct Row {
    POINT point;
    TvlmPanePart* part;
  } rows[] = {
      {{100, 10}, caption}, {{0, 0}, nullptr},     {{203, 100}, bar},     {{203, 300}, grip},
      {{201, 300}, grip},  {{205, 318}, grip},    {{203, 281}, grip},    {{203, 280}, bar},
      {{203, 319}, bar},   {{100, 300}, nullptr}, {{206, 300}, nullptr}, {{205, 599}, bar},
  };
  for (const Row& row : rows) EXPECT_EQ(main->HitTest(row.point), row.part) << row.point.x << ", " << row.point.y;
}

// The grip is 3 x 36 plain pixels at the bar's start, centred along it (halves to even).
TEST_F(SplitterTest, GripSitsInTheMiddleOfTheBar) {
  struct Row {
    int32_t layout;
    RECT bar;
    RECT grip;
  } rows[] = {
      {wlLeft, {10, 0, 14, 100}, {10, 32, 13, 68}}, {wlLeft, {10, 0, 14, 101}, {10, 32, 13, 68}},     // 50.5 gives 50
      {wlRight, {0, 5, 4, 108}, {0, 39, 3, 75}},                                                      // 51.5 gives 52
      {wlBottom, {0, 0, 200, 4}, {82, 0, 118, 3}},  {wlTop, {20, 96, 221, 100}, {102, 96, 138, 99}},  // 100.5 gives 100
  };
  for (const Row& row : rows) {
    // The placed form only gives the pane its side; the bar measured below is a separate one with
    // the row's bounds.
    Place(row.layout);
    std::unique_ptr<TvlmPanePart> bar = TvlmPanePart::Make<TvlmPanePartSplitter>(pane, 0, nullptr);
    // Setting the bounds creates and places the grip. For the bar from 5 to 108, half of 103 is
    // 51.5 and rounds to 52; less 18, half the grip, and plus 5 the grip starts at 39.
    bar->SetBounds(row.bar);
    auto* splitter = static_cast<TvlmPanePartSplitter*>(bar.get());
    ASSERT_NE(splitter->Grip, nullptr);
    EXPECT_EQ(splitter->Grip->Bounds, row.grip) << row.layout;
    // Parts allow dragging by default, so both have to turn it off themselves.
    EXPECT_FALSE(splitter->AllowDrag);
    EXPECT_FALSE(splitter->Grip->AllowDrag);
    // The bar was made for this form's pane, so it goes before the form does.
    bar.reset();
    vcl::Free(form);
    form = nullptr;
  }
}

TEST_F(SplitterTest, CursorFollowsBarAndGrip) {
  struct Row {
    int32_t layout;
    POINT bar, grip, area;
    TvlmCursor barCursor;
  } rows[] = {
      {wlLeft, {203, 100}, {203, 300}, {100, 300}, crHSplit},
      {wlTop, {100, 180}, {400, 179}, {100, 100}, crVSplit},
  };
  for (const Row& row : rows) {
    Place(row.layout);
    // The order matters: bar, grip, bar again and then the area cover both ways of leaving the
    // bar, onto its own child and onto no part at all.
    Mouse(WM_SETCURSOR, row.bar.x, row.bar.y);
    EXPECT_EQ(pane->GetHotPart(), Main()->Splitter);
    EXPECT_EQ(Main()->Splitter->State, psHot);
    EXPECT_EQ(pane->GetPaneCursor(), row.barCursor) << row.layout;
    Mouse(WM_SETCURSOR, row.grip.x, row.grip.y);
    EXPECT_EQ(pane->GetHotPart(), Main()->Splitter->Grip);
    // Only one part is hot at a time: the bar goes back to normal although the grip is its child
    // and lies on it.
    EXPECT_EQ(Main()->Splitter->State, psNormal);
    EXPECT_EQ(pane->GetPaneCursor(), crDefault) << "the grip shows the arrow";
    Mouse(WM_SETCURSOR, row.bar.x, row.bar.y);
    EXPECT_EQ(pane->GetPaneCursor(), row.barCursor) << row.layout;
    // The message goes straight to the pane, so it arrives although the form's window covers this
    // point.
    Mouse(WM_SETCURSOR, row.area.x, row.area.y);
    EXPECT_EQ(pane->GetHotPart(), nullptr);
    EXPECT_EQ(pane->GetPaneCursor(), crDefault) << "leaving the bar gives the arrow back";
    vcl::Free(form);
    form = nullptr;
  }
}

TEST_F(SplitterTest, HotAndPressedFollowTheMouse) {
  Place(wlLeft);
  // The header's minimize button, 181 to 198 across; released off it, it clicks nothing.
  TvlmPanePart* button = Main()->HitTest({190, 10});
  ASSERT_NE(button, nullptr);
  Mouse(WM_SETCURSOR, 190, 10);
  EXPECT_EQ(pane->GetHotPart(), button);
  EXPECT_EQ(button->State, psHot);
  Mouse(WM_LBUTTONDOWN, 190, 10, MK_LBUTTON);
  EXPECT_EQ(button->State, psPressed);
  // The button goes up over the splitter, not over the pressed button, so neither of them gets a
  // click.
  Mouse(WM_LBUTTONUP, 203, 100);
  Mouse(WM_SETCURSOR, 203, 100);
  EXPECT_EQ(button->State, psNormal) << "the previous hot part is set back";
  EXPECT_EQ(Main()->Splitter->State, psHot);
  // WM_MOUSELEAVE has no position either, so the real cursor is first put outside the 206-pixel
  // pane to agree with the message.
  POINT outside{300, 300};
  ClientToScreen(pane->Handle(), &outside);
  SetCursorPos(outside.x, outside.y);
  SendMessageW(pane->Handle(), WM_MOUSELEAVE, 0, 0);
  EXPECT_EQ(pane->GetHotPart(), nullptr);
  EXPECT_EQ(Main()->Splitter->State, psNormal);
  EXPECT_EQ(form->RegionState(), 1) << "nothing of this clicks";
}

TEST_F(SplitterTest, ClickRules) {
  struct Row {
    const char* name;
    bool hiddenAllowed;
    std::vector<std::pair<UINT, POINT>> input;
    int32_t state;
  } rows[] = {
      {"a click on the grip hides the region", true, {{WM_LBUTTONDOWN, {203, 300}}, {WM_LBUTTONUP, {203, 300}}}, 2},
      {"a press on the grip released on the bar clicks nothing",
       true,
       {{WM_LBUTTONDOWN, {203, 300}}, {WM_LBUTTONUP, {203, 100}}},
       1},
      {"a click on the bar does nothing", true, {{WM_LBUTTONDOWN, {203, 100}}, {WM_LBUTTONUP, {203, 100}}}, 1},
      {"a double click on the bar hides the region", true, {{WM_LBUTTONDBLCLK, {203, 100}}}, 2},
      {"a double click on a bar without a grip does nothing", false, {{WM_LBUTTONDBLCLK, {203, 100}}}, 1},
      {"a click on the form area does nothing", true, {{WM_LBUTTONDOWN, {100, 300}}, {WM_LBUTTONUP, {100, 300}}}, 1},
  };
  // A row can leave the region hidden, so each one starts with a new form in the normal state.
  for (const Row& row : rows) {
    Place(wlLeft, row.hiddenAllowed);
    // The grip exists only where the hidden state is allowed; the double-click row without it
    // shows that the bar then has nothing to do.
    EXPECT_EQ(Main()->Splitter->Grip != nullptr, row.hiddenAllowed) << row.name;
    // The double click is sent as a single message, which tests the pane's answer to it apart from
    // how the system makes one.
    for (const auto& [msg, point] : row.input) Mouse(msg, point.x, point.y, msg == WM_LBUTTONUP ? 0 : MK_LBUTTON);
    EXPECT_EQ(form->RegionState(), row.state) << row.name;
    // Hidden, only the 6-pixel bar is left; otherwise it is 200 + 2 of border + 4 of splitter.
    EXPECT_EQ(PaneWidth(), row.state == 2 ? 6 : 206) << row.name;
    vcl::Free(form);
    form = nullptr;
  }
}

TEST_F(SplitterTest, TheHiddenBarsGripBringsTheRegionBack) {
  Place(wlLeft);
  Click(203, 300);
  ASSERT_EQ(form->RegionState(), 2);
  EXPECT_EQ(frame.HostRect(), (RECT{6, 0, 800, 600})) << "the host window gets the room";
  ASSERT_NE(Main()->Splitter->Grip, nullptr);
  // In the normal state this height is far above the grip, which starts at 282; the hidden bar is
  // grip over its whole length.
  Click(3, 10);
  EXPECT_EQ(form->RegionState(), 1);
  EXPECT_EQ(frame.HostRect(), (RECT{206, 0, 800, 600})) << "and gives it back";
  EXPECT_EQ(PaneWidth(), 206);
}

// A part whose click relays the pane out, as the grip's click does; it records when it
// is freed.
class ProbePart : public TvlmPanePart {
 public:
  using TvlmPanePart::TvlmPanePart;
  // The flag is static, so it can still be read after the part is gone.
  ~ProbePart() override { freed = true; }
  // The inherited call runs OnClick, which rebuilds the tree this part belongs to; the flag is
  // copied after that returns, while the handler is still on the stack.
  void Click(TvlmPanePart* sender, POINT point) override {
    TvlmPanePart::Click(sender, point);
    // Still here after its own handler rebuilt the tree.
    freedDuringClick = freed;
  }
  static inline bool freed = false;
  // Starts as true, so that the test also fails if the click never arrives and nothing sets it.
  static inline bool freedDuringClick = true;
};

TEST_F(SplitterTest, APartIsNotFreedWhileItsHandlerRuns) {
  Place(wlLeft);
  ProbePart::freed = false;
  ProbePart::freedDuringClick = true;
  bool relaidOut = false;
  // Added by hand after the layout, so the next layout does not build it again and has to discard
  // it.
  TvlmPanePart* probe = Main()->AddPart<ProbePart>(9);
  // Lies over the form area, where no other part answers a hit test, so the click at 55, 305 can
  // only find the probe.
  probe->SetBounds({50, 300, 60, 310});
  probe->OnClick = [&](TvlmPanePart*) {
    TvlmPanePartSplitter* before = Main()->Splitter;
    // The size is the one the pane already has; the tree is rebuilt all the same, which the
    // changed splitter pointer shows.
    pane->UpdatePartBounds(206, 600);
    relaidOut = Main()->Splitter != before;
  };
  Click(55, 305);
  EXPECT_TRUE(relaidOut);
  EXPECT_FALSE(ProbePart::freedDuringClick);
  EXPECT_TRUE(ProbePart::freed) << "freed once the input was handled";
  // The hot part must not keep pointing to the probe, which is freed by now.
  EXPECT_EQ(pane->GetHotPart(), nullptr);
}

// ---- real input ----

void SendButton(DWORD flags) {
  // No position is given, so the press or release happens wherever the cursor is; callers move it
  // first.
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = flags;
  // The event only enters the system's input stream here. The window sees it when the test pumps
  // messages.
  SendInput(1, &input, sizeof(INPUT));
}

// The system makes the double click from two clicks: the pane's class asks for them.
TEST_F(SplitterTest, ADoubleClickOnTheBarHidesTheRegion) {
  Place(wlLeft, true, false);
  // Windows sends WM_LBUTTONDBLCLK only to windows whose class has this style; without it the
  // second press would be another plain button-down.
  EXPECT_NE(GetClassLongPtrW(pane->Handle(), GCL_STYLE) & CS_DBLCLKS, 0u);
  SetForegroundWindow(frame.frame());
  POINT screen{203, 100};
  ClientToScreen(pane->Handle(), &screen);
  SetCursorPos(screen.x, screen.y);
  vlmtest::PumpPaneMessages();
  // Real input goes to the window under the cursor, so a window covering the pane would take the
  // clicks and make the checks below meaningless.
  ASSERT_EQ(WindowFromPoint(screen), pane->Handle());
  // Both clicks go in without a pause and at the same point, as the system requires to join them
  // into a double click.
  for (int click = 0; click < 2; ++click) {
    SendButton(MOUSEEVENTF_LEFTDOWN);
    SendButton(MOUSEEVENTF_LEFTUP);
  }
  vlmtest::PumpPaneMessages();
  EXPECT_EQ(form->RegionState(), 2);
  EXPECT_EQ(PaneWidth(), 6);
  EXPECT_EQ(frame.HostRect(), (RECT{6, 0, 800, 600}));
  // The hidden bar is all grip: one click gives the room back.
  POINT hidden{3, 100};
  // The pane is now 6 pixels wide, so the old point at 203 no longer lies in it and the cursor has
  // to move.
  ClientToScreen(pane->Handle(), &hidden);
  SetCursorPos(hidden.x, hidden.y);
  vlmtest::PumpPaneMessages();
  Sleep(GetDoubleClickTime() + 50);  // not a second double click
  SendButton(MOUSEEVENTF_LEFTDOWN);
  SendButton(MOUSEEVENTF_LEFTUP);
  vlmtest::PumpPaneMessages();
  EXPECT_EQ(form->RegionState(), 1);
  EXPECT_EQ(frame.HostRect(), (RECT{206, 0, 800, 600}));
}

// ---- the header comes with a second form ----

TEST_F(PartsTest, ASecondFormOfThePlaceShowsTheHeaderAtOnce) {
  // The second form comes from the peer library, so the two forms of the place are not made by the
  // same code; without the library there is nothing to test.
  const vlmtest::PeerLibrary& peer = vlmtest::PeerLibrary::Instance();
  ASSERT_TRUE(peer.Loaded());
  struct Row {
    int32_t layout;
    RECT alone, shared;  // the form window in the pane
  } rows[] = {
      {wlLeft, {1, 1, 201, 599}, {1, 27, 201, 599}},
      {wlRight, {5, 1, 205, 599}, {5, 27, 205, 599}},
      // A top pane grows by the header.
      {wlTop, {1, 1, 799, 151}, {1, 27, 799, 177}},
  };
  for (const Row& row : rows) {
    Frame frame;
    auto* form = vcl::Create<TvlmForm>(nullptr);
    const AppWindowProperty prop = Placement(frame, row.layout);
    form->ApplyAppWindowProperty(&prop);
    form->FRegionWidth = 200;
    form->FRegionHeight = 150;
    form->ShowInternal();
    TvlmContainerPane* pane = form->FContainerPane;
    // The main part itself stays while its header comes and goes, so this pointer is kept and its
    // fields are read again after each change.
    TvlmPanePartMain* main = pane->MainParts();
    // Default item settings: one form has no header, only the splitter strip.
    EXPECT_EQ(main->Header, nullptr) << row.layout;
    EXPECT_NE(main->Splitter, nullptr) << row.layout;
    EXPECT_EQ(RectIn(form->Handle(), pane->Handle()), row.alone) << row.layout;
    // Taken while the form is alone, to be compared once the header is there.
    const RECT paneBefore = RectIn(pane->Handle(), frame.frame());

    // Same host, frame, side and item type as the first form, which puts both into one container.
    void* other = peer.Create(frame.host(), frame.frame(), row.layout, itExcelWorkbookArea, L"peer");
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(form->FContainer ? form->FContainer->Count() : 0, 2) << row.layout;
    ASSERT_NE(main->Header, nullptr) << row.layout;
    EXPECT_EQ(main->Header->Bounds.bottom - main->Header->Bounds.top, 26);
    // In a side pane the form's top moves from 1 to 27 and its bottom stays at 599, so the form
    // gives up the header's 26 pixels. In a top pane both edges move by 26, to 27 and 177, and the
    // form keeps its height of 150.
    EXPECT_EQ(RectIn(form->Handle(), pane->Handle()), row.shared) << row.layout << ": no resize needed";
    if (row.layout != wlTop) {
      EXPECT_EQ(RectIn(pane->Handle(), frame.frame()), paneBefore) << "a side pane keeps its size";
    }

    peer.Hide(other);
    peer.Free(other);
    // The header must go as soon as the second form does, and the first form gets back exactly the
    // rectangle it had before.
    EXPECT_EQ(main->Header, nullptr) << row.layout << ": alone again";
    EXPECT_EQ(RectIn(form->Handle(), pane->Handle()), row.alone) << row.layout;
    vcl::Free(form);
  }
}

}  // namespace
