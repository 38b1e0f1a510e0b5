// The drag overlay: its nodes' rectangles and hit-testing, the hover query and its
// preview, the drop, the records other add-ins may send, the drag cursors and painting.
#include <gtest/gtest.h>
#include <windows.h>

#include <cmath>
#include <atomic>
#include <functional>
#include <thread>
#include <optional>
#include <string>
#include <vector>

#include "classlib/Cursors.h"
#include "engine/base/vlmGlobals.h"
#include "engine/base/vlmLog.h"
#include "engine/drag/vlmDrag.h"
#include "engine/drag/vlmDragNodes.h"
#include "engine/drawing/vlmGdiPAPI.h"
#include "engine/forms/vlmContainer.h"
#include "engine/forms/vlmForm.h"
#include "engine/forms/vlmFormRegion.h"
#include "engine/pane/vlmContainerPane.h"
#include "engine/pane/vlmPaneHeaderParts.h"
#include "engine/pane/vlmPaneParts.h"
#include "tests/engine/bad_addresses.h"
#include "tests/common/user_answers.h"
#include "tests/engine/engine_environment.h"
#include "tests/engine/engine_test_support.h"
#include "tests/engine/gdiplus_environment.h"
#include "tests/engine/guarded_memory.h"
#include "tests/engine/pane/pane_test_support.h"
#include "tests/engine/peer/peer_library.h"

using namespace vlm;

namespace {

using vlmtest::Placement;

// A form whose drop targets and answers the case chooses.
class DragForm : public TvlmForm {
 public:
  using TvlmForm::TvlmForm;
  void GetDragItems(std::vector<DragItem*>& list) override {
    if (onItems) onItems();
    for (const DragItem& item : items) list.push_back(new DragItem(item));
  }
  void GetDragLayoutParams(DragLayoutParams& params) override {
    ++queries;
    asked = params;
    if (freeInQuery) {
      // The form is gone once this returns: nothing of it is read afterwards.
      const std::function<void()> free = freeInQuery;
      free();
      return;
    }
    if (onQuery) onQuery();
    if (!accept) return;
    params.Deny = 0;
    params.Size = size;
  }
  void SetDragForm(int32_t itemType, int32_t layout) override { dropped.push_back({itemType, layout}); }
  bool IsReadingPaneStyle() override { return readingPane; }
  bool GetIsDragDropAllowed() override { return allowed; }

  std::vector<DragItem> items;
  bool accept = false;
  int32_t size = 0;
  bool readingPane = false;
  bool allowed = true;
  int queries = 0;
  DragLayoutParams asked{};
  std::vector<std::pair<int32_t, int32_t>> dropped;
  // User code run in the middle of the answers.
  std::function<void()> onItems;
  std::function<void()> onQuery;
  // An answer that frees the form.
  std::function<void()> freeInQuery;
  // User code in the form's answer to one message; true when it freed the form, which
  // then answers 77 without its own handling.
  UINT answerMessage = 0;
  std::function<bool()> onAnswer;

 protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) noexcept override {
    if (msg != 0 && msg == answerMessage && onAnswer) {
      const std::function<bool()> action = onAnswer;
      if (action()) return VlmMessageAck;
    }
    return TvlmForm::WndProc(msg, wParam, lParam);
  }
};

// A service task pane that reports where its link wants it: the top strip of its site.
LRESULT CALLBACK ServicePaneProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != 0 && msg == WM_VLMGETAPPWINDOWPOS) {
    auto* position = reinterpret_cast<WINDOWPOS*>(lParam);
    position->x = 0;
    position->y = 0;
    position->cx = 900;
    position->cy = 50;
    return VlmMessageAck;
  }
  return DefWindowProcW(window, msg, wParam, lParam);
}

// The rounding the nodes use: to the nearest integer, halves to even.
int32_t Rounded(double value) { return static_cast<int32_t>(std::nearbyint(value)); }

// The host frame where a host puts it: captioned and bordered, its 900 by 700 client area
// away from the screen's origin. A pane form docked at its right, and a plain 400 by 300
// target inside it whose top-left corner lies at kTarget in overlay coordinates (relative
// to the frame's window rectangle).
class DragTest : public vlmtest::ErrorFreePaneTest {
 protected:
  static constexpr POINT kTarget{100, 50};

  void SetUp() override {
    vlmtest::ErrorFreePaneTest::SetUp();
    Log()->Clear();
    PlaceFrame();
    form = vcl::Create<DragForm>(nullptr);
    const AppWindowProperty prop = Placement(frame, wlRight);
    form->ApplyAppWindowProperty(&prop);
    pane = form->FContainerPane;
    form->ShowInternal();
    target = MakeTarget(kTarget, {400, 300});
  }
  void TearDown() override {
    overlay.reset();
    if (form) vcl::Free(form);
    vlmtest::ErrorFreePaneTest::TearDown();
  }
  void PlaceFrame() {
    const DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN;
    SetWindowLongPtrW(frame.frame(), GWL_STYLE, style);
    RECT bounds{0, 0, 900, 700};
    AdjustWindowRect(&bounds, style, FALSE);
    SetWindowPos(frame.frame(), nullptr, 137, 91, RectWidth(bounds), RectHeight(bounds),
                 SWP_FRAMECHANGED | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT window{};
    GetWindowRect(frame.frame(), &window);
    origin = {window.left, window.top};
    POINT client{0, 0};
    ClientToScreen(frame.frame(), &client);
    inset = {client.x - window.left, client.y - window.top};
    ASSERT_GT(origin.x, 0);
    ASSERT_GT(inset.y, inset.x) << "the frame has a caption";
  }
  // A plain child of the frame whose top-left corner lies at the overlay point.
  HWND MakeTarget(POINT at, SIZE size) {
    return vlmtest::CreateTestWindow(L"VlmDragTarget", DefWindowProcW, WS_CHILD | WS_VISIBLE, at.x - inset.x,
                                     at.y - inset.y, size.cx, size.cy, frame.frame());
  }
  // A rectangle of the frame's client area in overlay coordinates.
  RECT FromClient(RECT r) const {
    OffsetRect(&r, inset.x, inset.y);
    return r;
  }
  void Offer(int32_t layouts, int32_t itemType = itExcelMainWindow, HWND window = nullptr) {
    form->items.push_back(DragItem{layouts, itemType, 0, window ? window : target, 0});
  }
  TvlmRegionDragContainer& Start() {
    overlay = std::make_unique<TvlmRegionDragContainer>(pane, form->Handle());
    return *overlay;
  }
  TvlmDragCustomControl* Node(const std::vector<int>& path) const {
    TvlmDragCustomControl* node = overlay->RootNode();
    for (int index : path) {
      if (index >= static_cast<int>(node->Children().size())) return nullptr;
      node = node->Children()[index].get();
    }
    return node;
  }
  POINT ScreenOf(POINT overlayPoint) const { return {origin.x + overlayPoint.x, origin.y + overlayPoint.y}; }
  POINT Middle(TvlmDragCustomControl* node) const {
    const RECT& b = node->ButtonRect();
    return {(b.left + b.right) / 2, (b.top + b.bottom) / 2};
  }
  // Moves the cursor to the middle of the node's button and lets the overlay see it.
  void Hover(TvlmDragCustomControl* node) {
    const POINT at = ScreenOf(Middle(node));
    SetCursorPos(at.x, at.y);
    overlay->MouseMove();
  }
  void HoverAt(POINT overlayPoint) {
    const POINT at = ScreenOf(overlayPoint);
    SetCursorPos(at.x, at.y);
    overlay->MouseMove();
  }
  // The drop the overlay posted to the form, taken off the queue.
  std::optional<std::pair<WPARAM, LPARAM>> Posted() {
    MSG msg;
    if (!PeekMessageW(&msg, form->Handle(), WM_VLMSETDRAGFORM, WM_VLMSETDRAGFORM, PM_REMOVE)) return std::nullopt;
    return std::make_pair(msg.wParam, msg.lParam);
  }
  // Where the preview stands, in overlay coordinates.
  RECT PreviewRect() const {
    RECT r{};
    GetWindowRect(overlay->Preview()->Handle(), &r);
    OffsetRect(&r, -origin.x, -origin.y);
    return r;
  }

  vlmtest::HostTree frame{L"VlmDragTestWindow"};
  POINT origin{};  // the frame's window rectangle on the screen
  POINT inset{};   // its client area's corner in overlay coordinates
  DragForm* form = nullptr;
  TvlmContainerPane* pane = nullptr;
  HWND target = nullptr;
  std::unique_ptr<TvlmRegionDragContainer> overlay;
};

RECT Shifted(RECT r, POINT by) {
  OffsetRect(&r, by.x, by.y);
  return r;
}

// ---- the overlay window ----

TEST_F(DragTest, OverlayCoversTheHostFrameWithAColourKeyedLayeredWindow) {
  Offer(31);
  TvlmRegionDragContainer& o = Start();
  ASSERT_TRUE(o.HasTargets());
  EXPECT_TRUE(IsWindowVisible(o.Handle()));
  EXPECT_EQ(vlmtest::RectIn(o.Handle(), nullptr), vlmtest::RectIn(frame.frame(), nullptr));
  EXPECT_EQ(GetParent(o.Handle()), nullptr);
  EXPECT_NE(GetWindowLongPtrW(o.Handle(), GWL_EXSTYLE) & WS_EX_LAYERED, 0);
  EXPECT_NE(GetWindowLongPtrW(o.Handle(), GWL_EXSTYLE) & WS_EX_TOOLWINDOW, 0);
  EXPECT_EQ(GetWindowLongPtrW(o.Handle(), GWL_STYLE) & (WS_CAPTION | WS_THICKFRAME | WS_CHILD), 0);
  // The background is the bitmap's corner colour, and that colour is see-through.
  COLORREF key = 0;
  BYTE alpha = 0;
  DWORD flags = 0;
  ASSERT_TRUE(GetLayeredWindowAttributes(o.Handle(), &key, &alpha, &flags));
  EXPECT_EQ(key, RGB(255, 0, 255));
  EXPECT_EQ(flags, static_cast<DWORD>(LWA_COLORKEY));
  EXPECT_EQ(o.Color(), RGB(255, 0, 255));
  // The preview: translucent blue, no key, hidden until a target is accepted.
  ASSERT_TRUE(GetLayeredWindowAttributes(o.Preview()->Handle(), &key, &alpha, &flags));
  EXPECT_EQ(alpha, 100);
  EXPECT_EQ(flags, static_cast<DWORD>(LWA_ALPHA));
  EXPECT_EQ(o.Preview()->Color(), RGB(77, 122, 209));
  EXPECT_FALSE(o.Preview()->Visible());
  // The overlay remembers where the dragged pane sits.
  EXPECT_EQ(o.HostParent(), frame.frame());
  EXPECT_EQ(o.HostWindow(), frame.host());
  EXPECT_EQ(o.DragLayout(), wlRight);
  EXPECT_TRUE(form->FInjected);
  EXPECT_EQ(o.FormCount(), pane->GetContainer()->Count());
  EXPECT_EQ(o.PaneWindow(), pane->Handle());
}

TEST_F(DragTest, AFormThatRefusesDraggingLeavesTheOverlayHiddenAndInert) {
  Offer(31);
  form->allowed = false;
  TvlmRegionDragContainer& o = Start();
  EXPECT_FALSE(o.HasTargets());
  EXPECT_FALSE(IsWindowVisible(o.Handle()));
  EXPECT_TRUE(o.RootNode()->Children().empty());
  HoverAt({kTarget.x + 200, kTarget.y + 150});
  EXPECT_EQ(form->queries, 0);
  o.Drop();
  EXPECT_FALSE(Posted());
}

// ---- node rectangles and hit-testing ----

struct NodeRow {
  const char* name;
  int32_t itemType;
  int32_t layouts;
  bool readingPane;
  std::vector<int> path;  // child indexes from the root
  RECT button;            // relative to the target's top-left corner
  int32_t covered = 0;    // pixels of each edge that buttons before it cover
  POINT origin = {100, 50};  // the target's top-left corner in overlay coordinates
  SIZE size = {400, 300};
};
void PrintTo(const NodeRow& row, std::ostream* out) { *out << row.name; }

class NodeTable : public DragTest, public ::testing::WithParamInterface<NodeRow> {};

TEST_P(NodeTable, ButtonAndHits) {
  const NodeRow& row = GetParam();
  DestroyWindow(target);
  target = MakeTarget(row.origin, row.size);
  Offer(row.layouts, row.itemType);
  form->readingPane = row.readingPane;
  Start();
  TvlmDragCustomControl* node = Node(row.path);
  ASSERT_NE(node, nullptr);
  ASSERT_TRUE(node->Children().empty());
  const RECT b = Shifted(row.button, row.origin);
  EXPECT_EQ(node->ButtonRect(), b);
  EXPECT_EQ(node->TargetRect(),
            (RECT{row.origin.x, row.origin.y, row.origin.x + row.size.cx, row.origin.y + row.size.cy}));
  // Along the button's middle lines: right and bottom were already reduced by one and
  // stay outside the hit. (Compass buttons overlap at their corners; the first wins.)
  TvlmDragCustomControl* root = overlay->RootNode();
  const int32_t cx = (b.left + b.right) / 2;
  const int32_t cy = (b.top + b.bottom) / 2;
  const int32_t c = row.covered;
  for (POINT inside : {POINT{b.left + c, cy}, POINT{b.right - 1 - c, cy}, POINT{cx, b.top + c}, POINT{cx, b.bottom - 1 - c}})
    EXPECT_EQ(root->FindNodeAt(inside), node) << inside.x << ", " << inside.y;
  for (POINT outside : {POINT{b.left - 1, cy}, POINT{b.right, cy}, POINT{cx, b.top - 1}, POINT{cx, b.bottom}})
    EXPECT_NE(root->FindNodeAt(outside), node) << outside.x << ", " << outside.y;
}

INSTANTIATE_TEST_SUITE_P(
    Target400x300, NodeTable,
    ::testing::Values(NodeRow{"PlainLeftArrow", itExcelMainWindow, 1, false, {0}, {20, 136, 51, 164}},
                      NodeRow{"PlainRightArrow", itExcelMainWindow, 2, false, {0}, {348, 136, 379, 164}},
                      NodeRow{"PlainTopArrow", itExcelMainWindow, 4, false, {0}, {186, 20, 214, 51}},
                      NodeRow{"PlainBottomArrow", itExcelMainWindow, 8, false, {0}, {186, 248, 214, 279}},
                      NodeRow{"CompassLeft", itExcelMainWindow, 31, false, {0, 0}, {156, 136, 187, 164}},
                      NodeRow{"CompassRight", itExcelMainWindow, 31, false, {0, 1}, {212, 136, 243, 164}},
                      NodeRow{"CompassTop", itExcelMainWindow, 31, false, {0, 2}, {186, 106, 214, 137}},
                      NodeRow{"CompassBottom", itExcelMainWindow, 31, false, {0, 3}, {186, 162, 214, 193}},
                      // The arrows lie over the centre button's outer three pixels.
                      NodeRow{"CompassCentre", itExcelMainWindow, 31, false, {0, 4}, {184, 134, 215, 165}, 3},
                      NodeRow{"ReadingPaneCompassLeft", itReadingPaneRegion, 31, true, {0, 0}, {156, 136, 187, 164}},
                      NodeRow{"ReadingPaneCompassBottom", itReadingPaneRegion, 31, true, {0, 3}, {186, 162, 214, 193}},
                      // A lone reading-pane arrow stands where it would in a compass.
                      NodeRow{"LoneReadingPaneTopArrow", itReadingPaneRegion, 4, true, {0}, {186, 106, 214, 137}},
                      // Without the reading-pane style the region is a plain target.
                      NodeRow{"ReadingPaneRegionOfAPlainForm", itReadingPaneRegion, 1, false, {0}, {20, 136, 51, 164}},
                      // At an odd origin a half rounds the other way: 51 + 135.5 is 186.
                      NodeRow{"OddOriginLeftArrow", itExcelMainWindow, 1, false, {0}, {20, 135, 51, 163}, 0, {101, 51}},
                      NodeRow{"OddOriginRightArrow", itExcelMainWindow, 2, false, {0}, {348, 135, 379, 163}, 0, {101, 51}},
                      NodeRow{"OddOriginTopArrow", itExcelMainWindow, 4, false, {0}, {185, 20, 213, 51}, 0, {101, 51}},
                      NodeRow{"OddOriginBottomArrow", itExcelMainWindow, 8, false, {0}, {185, 248, 213, 279}, 0, {101, 51}},
                      NodeRow{"OddOriginCompassLeft", itExcelMainWindow, 31, false, {0, 0}, {156, 135, 187, 163}, 0,
                              {101, 51}},
                      NodeRow{"OddOriginCompassTop", itExcelMainWindow, 31, false, {0, 2}, {185, 106, 213, 137}, 0,
                              {101, 51}},
                      NodeRow{"OddOriginCompassCentre", itExcelMainWindow, 31, false, {0, 4}, {184, 134, 215, 165}, 3,
                              {101, 51}},
                      NodeRow{"OddOriginReadingPaneTopArrow", itReadingPaneRegion, 4, true, {0}, {185, 106, 213, 137}, 0,
                              {101, 51}},
                      // An odd target at an odd origin: the compass square itself starts on a
                      // half, 101 + 156.5 and 51 + 106.5, rounded to 258 and 158.
                      NodeRow{"OddTargetCompassCentre", itExcelMainWindow, 31, false, {0, 4}, {185, 135, 216, 166}, 3,
                              {101, 51}, {401, 301}},
                      NodeRow{"OddTargetCompassLeft", itExcelMainWindow, 31, false, {0, 0}, {157, 137, 188, 165}, 0,
                              {101, 51}, {401, 301}},
                      NodeRow{"OddTargetCompassTop", itExcelMainWindow, 31, false, {0, 2}, {187, 107, 215, 138}, 0,
                              {101, 51}, {401, 301}}),
    [](const ::testing::TestParamInfo<NodeRow>& info) { return std::string(info.param.name); });

TEST_F(DragTest, CompassesHoldTheirButtonsAndAreNeverHitThemselves) {
  Offer(31);
  Offer(31, itReadingPaneRegion);
  form->readingPane = true;
  Start();
  TvlmDragCustomControl* compass = Node({0});
  TvlmDragCustomControl* readingCompass = Node({1});
  ASSERT_EQ(compass->Children().size(), 5u);
  ASSERT_EQ(readingCompass->Children().size(), 4u);
  for (const auto& child : readingCompass->Children()) EXPECT_NE(child->NodeLayout(), wlClient);
  EXPECT_EQ(compass->NodeLayout(), wlClient);
  // Only the compass square's corner is kept, for painting.
  EXPECT_EQ(compass->ButtonRect().left, kTarget.x + 156);
  EXPECT_EQ(compass->ButtonRect().top, kTarget.y + 106);
  // The centre of both compasses: the plain one's centre button, nothing for the other.
  EXPECT_EQ(overlay->RootNode()->FindNodeAt({kTarget.x + 200, kTarget.y + 150}), Node({0, 4}));
  EXPECT_EQ(readingCompass->FindNodeAt({kTarget.x + 200, kTarget.y + 150}), nullptr);
  // Layouts other than the four sides and the compass make no node.
  form->items.clear();
  Offer(16);
  Offer(3);
  Offer(0);
  Start();
  EXPECT_TRUE(overlay->RootNode()->Children().empty());
}

// Office custom-task-pane dock sites are found by their window text among the frame's
// children; the target is the room beyond a site, or its service task pane.
TEST_F(DragTest, DockSiteTargetsAreFoundByWindowText) {
  HWND left = CreateWindowExW(0, L"Static", L"MsoDockLeft", WS_CHILD | WS_VISIBLE, 0, 0, 60, 700, frame.frame(), nullptr,
                              nullptr, nullptr);
  HWND top = CreateWindowExW(0, L"Static", L"MsoDockTop", WS_CHILD | WS_VISIBLE, 0, 0, 900, 50, frame.frame(), nullptr,
                             nullptr, nullptr);
  HWND service = vlmtest::CreateTestWindow(L"VlmDragServicePane", ServicePaneProc, WS_CHILD | WS_VISIBLE, 0, 0, 900,
                                           50, top);
  SetWindowTextW(service, L"VlmServiceTP");
  for (int32_t layout : {1, 4, 8}) Offer(layout, itServiceTaskPane, HWND(nullptr));
  Start();
  ASSERT_EQ(overlay->RootNode()->Children().size(), 3u);
  auto* leftNode = static_cast<TvlmDragControlCTP*>(Node({0}));
  auto* topNode = static_cast<TvlmDragControlCTP*>(Node({1}));
  auto* bottomNode = static_cast<TvlmDragControlCTP*>(Node({2}));
  // Left: the room right of the site, up to the frame's client edge.
  EXPECT_EQ(leftNode->NodeTarget(), left);
  EXPECT_EQ(leftNode->ServiceWindow(), nullptr);
  EXPECT_EQ(leftNode->TargetRect(), FromClient({60, 0, 900, 700}));
  const int32_t arrowTop = Rounded(inset.y + (700 - 29) / 2.0);
  EXPECT_EQ(leftNode->ButtonRect(), (RECT{inset.x + 80, arrowTop, inset.x + 111, arrowTop + 28}));
  // Top: where the service pane's link wants it.
  EXPECT_EQ(topNode->NodeTarget(), top);
  EXPECT_EQ(topNode->ServiceWindow(), service);
  EXPECT_EQ(topNode->TargetRect(), FromClient({0, 0, 900, 50}));
  const int32_t arrowLeft = Rounded(inset.x + (900 - 29) / 2.0);
  EXPECT_EQ(topNode->ButtonRect(), (RECT{arrowLeft, inset.y + 20, arrowLeft + 28, inset.y + 51}));
  DragLayoutParams info{};
  topNode->GetDropInfo(info);
  EXPECT_EQ(info.ItemType, itServiceTaskPane);
  EXPECT_EQ(info.Layout, 1024);
  EXPECT_EQ(info.TargetWindow, service);
  EXPECT_EQ(info.Deny, 1);
  EXPECT_EQ(info.Size, 0);
  leftNode->GetDropInfo(info);
  EXPECT_EQ(info.Layout, 256);
  EXPECT_EQ(info.TargetWindow, nullptr);
  // No bottom site: an empty button that is never hit.
  EXPECT_EQ(bottomNode->NodeTarget(), nullptr);
  EXPECT_TRUE(IsRectEmpty(&bottomNode->ButtonRect()));
  EXPECT_EQ(overlay->RootNode()->FindNodeAt({0, 0}), nullptr);
}

// ---- the hover query and the drop ----

struct DropRow {
  const char* name;
  int32_t itemType;
  int32_t layouts;
  std::vector<int> path;
  bool accept;
  int32_t size;
  int32_t defaultSize;  // the form's default width and height
  std::optional<std::pair<WPARAM, LPARAM>> posted;
  std::optional<RECT> preview;  // overlay coordinates; none when hidden
  bool readingPane = false;
  bool previewFromClient = false;  // the preview given in the frame's client coordinates
};
void PrintTo(const DropRow& row, std::ostream* out) { *out << row.name; }

class DropTable : public DragTest, public ::testing::WithParamInterface<DropRow> {};

TEST_P(DropTable, ReleaseOverTheNode) {
  const DropRow& row = GetParam();
  if (row.itemType == itServiceTaskPane)
    CreateWindowExW(0, L"Static", L"MsoDockLeft", WS_CHILD | WS_VISIBLE, 0, 0, 60, 700, frame.frame(), nullptr,
                    nullptr, nullptr);
  Offer(row.layouts, row.itemType);
  form->accept = row.accept;
  form->size = row.size;
  form->FDefaultWidth = form->FDefaultHeight = row.defaultSize;
  form->readingPane = row.readingPane;
  Start();
  TvlmDragCustomControl* node = Node(row.path);
  ASSERT_NE(node, nullptr);
  Hover(node);
  EXPECT_EQ(overlay->HotNode(), node);
  EXPECT_EQ(form->queries, 1);
  const bool accepted = row.posted.has_value();
  EXPECT_EQ(node->HotState(), accepted ? 1 : 3);
  const int16_t cursor = accepted ? VlmCursors->GetValidCursor() : VlmCursors->GetInvalidCursor();
  EXPECT_EQ(overlay->ShownCursor(), cursor);
  EXPECT_EQ(pane->GetPaneCursor(), cursor);
  EXPECT_EQ(overlay->Preview()->Visible(), row.preview.has_value());
  if (row.preview) {
    EXPECT_EQ(PreviewRect(), row.previewFromClient ? FromClient(*row.preview) : *row.preview);
  }
  overlay->Drop();
  EXPECT_EQ(Posted(), row.posted);
  EXPECT_FALSE(Posted());
}

constexpr int32_t kMain = itExcelMainWindow;
INSTANTIATE_TEST_SUITE_P(
    Nodes, DropTable,
    ::testing::Values(
        DropRow{"LeftArrow", kMain, 1, {0}, true, 150, 0, std::make_pair(20, 1), RECT{100, 50, 250, 350}},
        DropRow{"TopArrow", kMain, 4, {0}, true, 80, 0, std::make_pair(20, 4), RECT{100, 50, 500, 130}},
        DropRow{"BottomArrow", kMain, 8, {0}, true, 80, 0, std::make_pair(20, 8), RECT{100, 270, 500, 350}},
        // Never wider than the target less 10 pixels.
        DropRow{"LeftArrowOversize", kMain, 1, {0}, true, 1000, 0, std::make_pair(20, 1), RECT{100, 50, 490, 350}},
        DropRow{"RightArrowDefaultWidth", kMain, 2, {0}, true, 0, 120, std::make_pair(20, 2), RECT{380, 50, 500, 350}},
        DropRow{"LeftArrowNoSizeAtAll", kMain, 1, {0}, true, 0, 0, std::nullopt, std::nullopt},
        DropRow{"RefusedArrow", kMain, 1, {0}, false, 150, 0, std::nullopt, std::nullopt},
        // The centre needs no size: it takes the whole client rectangle.
        DropRow{"CompassCentreWithoutSize", kMain, 31, {0, 4}, true, 0, 0, std::make_pair(20, 16),
                RECT{100, 50, 500, 350}},
        DropRow{"CompassTop", kMain, 31, {0, 2}, true, 60, 0, std::make_pair(20, 4), RECT{100, 50, 500, 110}},
        // Exactly as wide as asked, beyond the 60-pixel dock site.
        DropRow{"DockSiteLeft", itServiceTaskPane, 1, {0}, true, 500, 0, std::make_pair(110, 256),
                RECT{60, 0, 560, 700}, false, true},
        // A reading-pane region's sides start from its client rectangle.
        DropRow{"ReadingPaneCompassRight", itReadingPaneRegion, 31, {0, 1}, true, 1000, 0,
                std::make_pair(10, 2), RECT{110, 50, 500, 350}, true},
        DropRow{"ReadingPaneBottomArrow", itReadingPaneRegion, 8, {0}, true, 40, 0, std::make_pair(10, 8),
                RECT{100, 310, 500, 350}, true}),
    [](const ::testing::TestParamInfo<DropRow>& info) { return std::string(info.param.name); });

// The window a reading-pane region names for a layout; the test sets it.
HWND g_layoutWindow = nullptr;
LRESULT CALLBACK ReadingPaneProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != 0 && msg == WM_VLMEXISTLAYOUT && lParam) {
    *reinterpret_cast<HWND*>(lParam) = g_layoutWindow;
    return VlmMessageAck;
  }
  return DefWindowProcW(window, msg, wParam, lParam);
}

// A reading-pane side starts from the room of the pane already at that layout (the
// parent of the window the region names), when that window is one of ours.
TEST_F(DragTest, AReadingPaneSideStartsFromTheRegionOfItsLayout) {
  HWND region = CreateWindowExW(0, L"Static", L"", WS_CHILD | WS_VISIBLE, 150, 80, 300, 250, frame.frame(), nullptr,
                                nullptr, nullptr);
  HWND inner = CreateWindowExW(0, L"Static", L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, region, nullptr, nullptr, nullptr);
  HWND reading = vlmtest::CreateTestWindow(L"VlmDragReadingPane", ReadingPaneProc, WS_CHILD | WS_VISIBLE,
                                           kTarget.x - inset.x, kTarget.y - inset.y, 400, 300, frame.frame());
  Offer(1, itReadingPaneRegion, reading);
  form->readingPane = true;
  form->accept = true;
  form->size = 100;
  g_layoutWindow = inner;
  Start();
  Hover(Node({0}));
  EXPECT_EQ(PreviewRect(), FromClient({150, 80, 250, 330}));
  // A handle that is no window of this process names no room: the client rectangle.
  g_layoutWindow = GetDesktopWindow();
  Start();
  Hover(Node({0}));
  EXPECT_EQ(PreviewRect(), (RECT{100, 50, 200, 350}));
  g_layoutWindow = nullptr;
}

TEST_F(DragTest, NothingIsPostedWithoutAnAcceptedHoveredTarget) {
  Offer(1);
  form->accept = true;
  form->size = 100;
  Start();
  // Before any move, and over empty overlay space.
  overlay->Drop();
  EXPECT_FALSE(Posted());
  HoverAt({kTarget.x + 200, kTarget.y + 150});
  EXPECT_EQ(overlay->HotNode(), nullptr);
  EXPECT_EQ(pane->GetPaneCursor(), VlmCursors->GetInvalidCursor());
  overlay->Drop();
  EXPECT_FALSE(Posted());
  // Accepted, then left for empty space: the hot node is gone with its preview.
  Hover(Node({0}));
  EXPECT_TRUE(overlay->Preview()->Visible());
  HoverAt({kTarget.x + 200, kTarget.y + 150});
  EXPECT_EQ(Node({0})->HotState(), 0);
  EXPECT_FALSE(overlay->Preview()->Visible());
  overlay->Drop();
  EXPECT_FALSE(Posted());
}

TEST_F(DragTest, AnAcceptedTargetIsAskedOnceARefusedOneOnEveryMove) {
  Offer(1);
  Offer(2);
  form->accept = true;
  form->size = 100;
  Start();
  for (int move = 0; move < 3; ++move) Hover(Node({0}));
  EXPECT_EQ(form->queries, 1);
  EXPECT_EQ(form->asked.ItemType, kMain);
  EXPECT_EQ(form->asked.Layout, 1);
  EXPECT_EQ(form->asked.Deny, 1);
  EXPECT_EQ(form->asked.Size, 0);
  EXPECT_EQ(form->asked.TargetWindow, target);
  form->accept = false;
  for (int move = 0; move < 3; ++move) Hover(Node({1}));
  EXPECT_EQ(form->queries, 4);
  EXPECT_EQ(Node({0})->HotState(), 0);
  EXPECT_EQ(Node({1})->HotState(), 3);
}

// The pane's cursor goes back to what it was when the drag ends.
TEST_F(DragTest, TheDragEndRestoresThePaneCursor) {
  Offer(1);
  form->accept = true;
  form->size = 100;
  pane->SetDragCursor(crHSplit);
  Start();
  Hover(Node({0}));
  EXPECT_EQ(pane->GetPaneCursor(), VlmCursors->GetValidCursor());
  overlay.reset();
  EXPECT_EQ(pane->GetPaneCursor(), crHSplit);
}

// ---- records from other add-ins ----

TEST_F(DragTest, DragItemRecordsThatCannotBeTrustedAreRefusedWhole) {
  form->allowed = false;
  Start();
  const HWND window = overlay->Handle();
  auto send = [&](const DragItems& items) {
    return SendMessageW(window, WM_VLMSETDRAGITEMS, 0, reinterpret_cast<LPARAM>(&items));
  };
  DragItem good{1, kMain, 0, target, 0};
  vlmtest::BadAddresses bad;
  EXPECT_EQ(SendMessageW(window, WM_VLMSETDRAGITEMS, 0, 0), 0);
  EXPECT_EQ(send(DragItems{&good, -1, -1}), 0);
  EXPECT_EQ(send(DragItems{&good, kMaxDragItems + 1, -1}), 0);
  EXPECT_EQ(send(DragItems{&good, INT32_MAX, -1}), 0);
  EXPECT_EQ(send(DragItems{nullptr, 3, -1}), 0);
  // Two records where only one is readable.
  EXPECT_EQ(send(DragItems{reinterpret_cast<DragItem*>(bad.Straddling()), 1, -1}), 0);
  for (const vlmtest::BadAddress& address : bad.Unreadable())
    EXPECT_EQ(SendMessageW(window, WM_VLMSETDRAGITEMS, 0, address.value), 0) << address.name;
  EXPECT_TRUE(overlay->RootNode()->Children().empty());
  EXPECT_FALSE(overlay->HasTargets());
  EXPECT_NE(Log()->GetText().find(L"*!* WM_VLMSETDRAGITEMS"), std::wstring::npos);
  // A target that is no window of this process makes no node; the others still do.
  DragItem mixed[2] = {{1, kMain, 0, GetDesktopWindow(), 0}, good};
  EXPECT_EQ(send(DragItems{mixed, 2, -1}), VlmMessageAck);
  ASSERT_EQ(overlay->RootNode()->Children().size(), 1u);
  EXPECT_EQ(Node({0})->NodeTarget(), target);
  EXPECT_TRUE(overlay->HasTargets());
  // An empty list is a list.
  EXPECT_EQ(send(DragItems{nullptr, 0, -1}), VlmMessageAck);
}

// A readable item that names no window kind makes no node.
TEST_F(DragTest, DragItemsThatMeanNothingMakeNoNode) {
  form->allowed = false;
  Start();
  const HWND window = overlay->Handle();
  DragItem items[2] = {{1, 999, 0, target, 0}, {1, kMain, 0, target, 0}};
  const DragItems list{items, 2, -1};
  Log()->Clear();
  EXPECT_EQ(SendMessageW(window, WM_VLMSETDRAGITEMS, 0, reinterpret_cast<LPARAM>(&list)), VlmMessageAck);
  ASSERT_EQ(overlay->RootNode()->Children().size(), 1u) << "only the second item says something";
  EXPECT_NE(Log()->GetText().find(L"*!* WM_VLMSETDRAGITEMS"), std::wstring::npos);
}

TEST_F(DragTest, TheFormAnswersTheOverlaysQueriesOnlyWithRecordsItMayUse) {
  const HWND window = form->Handle();
  vlmtest::BadAddresses bad;
  int32_t pair[2] = {-5, -5};
  form->FDefaultWidth = 210;
  form->FDefaultHeight = 140;
  EXPECT_EQ(SendMessageW(window, WM_VLMGETFORMDEFAULTSIZE, 0, reinterpret_cast<LPARAM>(pair)), VlmMessageAck);
  EXPECT_EQ(pair[0], 210);
  EXPECT_EQ(pair[1], 140);
  EXPECT_EQ(SendMessageW(window, WM_VLMGETFORMDEFAULTSIZE, 0, 0), 0);
  DragLayoutParams params{kMain, 1, 1, {}, 0, target};
  form->accept = true;
  form->size = 77;
  EXPECT_EQ(SendMessageW(window, WM_VLMGETDRAGLAYOUTPARAMS, 0, reinterpret_cast<LPARAM>(&params)), VlmMessageAck);
  EXPECT_EQ(params.Deny, 0);
  EXPECT_EQ(params.Size, 77);
  EXPECT_EQ(SendMessageW(window, WM_VLMGETDRAGLAYOUTPARAMS, 0, 0), 0);
  for (const vlmtest::BadAddress& address : bad.Unwritable()) {
    EXPECT_EQ(SendMessageW(window, WM_VLMGETDRAGLAYOUTPARAMS, 0, address.value), 0) << address.name;
    EXPECT_EQ(SendMessageW(window, WM_VLMGETFORMDEFAULTSIZE, 0, address.value), 0) << address.name;
  }
  // A target of another process is not asked about its regions.
  params = DragLayoutParams{kMain, 1, 1, {}, 0, GetDesktopWindow()};
  EXPECT_EQ(SendMessageW(window, WM_VLMGETDRAGLAYOUTPARAMS, 0, reinterpret_cast<LPARAM>(&params)), 0);
  EXPECT_EQ(params.Deny, 1);
  EXPECT_EQ(form->queries, 1);
  // The targets go back by pointer, so only to an overlay of this process.
  EXPECT_EQ(SendMessageW(window, WM_VLMSETDRAGITEMS, 0, 0), 0);
  EXPECT_EQ(SendMessageW(window, WM_VLMSETDRAGITEMS, static_cast<WPARAM>(-1), 0), 0);
  EXPECT_EQ(SendMessageW(window, WM_VLMSETDRAGITEMS, reinterpret_cast<WPARAM>(GetDesktopWindow()), 0), 0);
  // The drop carries values only.
  EXPECT_EQ(SendMessageW(window, WM_VLMSETDRAGFORM, 110, 512), VlmMessageAck);
  ASSERT_EQ(form->dropped.size(), 1u);
  EXPECT_EQ(form->dropped[0], std::make_pair(110, 512));
}

// ---- cursors ----

TEST(DragCursors, TheFirstRequestedGetsIndexOneAndTheOtherTwo) {
  for (bool validFirst : {true, false}) {
    TvlmCursors cursors;
    const int16_t first = validFirst ? cursors.GetValidCursor() : cursors.GetInvalidCursor();
    const int16_t second = validFirst ? cursors.GetInvalidCursor() : cursors.GetValidCursor();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    EXPECT_EQ(cursors.GetValidCursor(), validFirst ? 1 : 2);
    EXPECT_NE(vcl::ScreenCursor(1), LoadCursorW(nullptr, IDC_ARROW));
    EXPECT_NE(vcl::ScreenCursor(1), vcl::ScreenCursor(2));
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(vcl::ScreenCursor(validFirst ? 1 : 2), &info));
    EXPECT_FALSE(info.fIcon);
    EXPECT_EQ(info.xHotspot, 16u);
    EXPECT_EQ(info.yHotspot, 13u);
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
  }
  // Gone with their holder: the indexes show the default again.
  EXPECT_EQ(vcl::ScreenCursor(1), LoadCursorW(nullptr, IDC_ARROW));
  // The engine's own holder lives from load to unload.
  ASSERT_NE(VlmCursors, nullptr);
}

// ---- painting ----

// The pixel of a 32-bit GDI+ bitmap, without alpha.
COLORREF PixelAt(TvlmGPBitmap& bitmap, int x, int y) {
  TvlmColor color = 0;
  bitmap.GetPixel(x, y, color);
  return ARGBToColorRef(color);
}

TEST_F(DragTest, NodesPaintTheirSpritesAndTheHotOneItsOutline) {
  Offer(1);
  Offer(31);
  form->accept = true;
  form->size = 100;
  Start();
  TvlmGPBitmap canvas(900, 700, PixelFormat32bppARGB);
  std::unique_ptr<TvlmGPGraphics> graphics = TvlmGPGraphics::CreateFromImage(&canvas);
  auto paint = [&] {
    TvlmGPSolidBrush background(MakeColorRGB(255, 0, 255));
    graphics->FillRectangle(&background, 0, 0, 900, 700);
    overlay->PaintNodesTo(*graphics);
  };
  const COLORREF magenta = RGB(255, 0, 255);
  const COLORREF frameColour = RGB(96, 108, 128);
  const COLORREF white = RGB(255, 255, 255);
  paint();
  // The arrow's sprite, drawn with its one-pixel margin: its frame starts one pixel in.
  const RECT arrow = Node({0})->ButtonRect();
  EXPECT_EQ(PixelAt(canvas, arrow.left, arrow.top), magenta);
  EXPECT_EQ(PixelAt(canvas, arrow.left + 1, arrow.top + 1), frameColour);
  // The compass picture at its square's corner; the corner itself is see-through.
  const RECT compass = Node({1})->ButtonRect();
  EXPECT_EQ(PixelAt(canvas, compass.left + 1, compass.top + 1), magenta);
  EXPECT_EQ(PixelAt(canvas, compass.left + 1 + 28 + 10, compass.top + 1 + 28 + 10), RGB(77, 122, 209));
  EXPECT_NE(PixelAt(canvas, arrow.left + 5, arrow.top + 5), white);
  // Hovered and accepted: a white outline 4 pixels in, moved by one.
  Hover(Node({0}));
  paint();
  EXPECT_EQ(PixelAt(canvas, arrow.left + 5, arrow.top + 5), white);
  EXPECT_EQ(PixelAt(canvas, arrow.left + 5, arrow.bottom - 3), white);
  // A compass button outlines only itself, moved as the compass picture needs.
  Hover(Node({1, 0}));
  paint();
  const RECT left = Node({1, 0})->ButtonRect();
  EXPECT_EQ(PixelAt(canvas, left.left + 5, left.top + 4), white);
  EXPECT_NE(PixelAt(canvas, arrow.left + 5, arrow.top + 5), white);
  const RECT centre = Node({1, 4})->ButtonRect();
  EXPECT_NE(PixelAt(canvas, centre.left + 5, centre.top + 5), white);
}

// What the overlay window shows after a paint: the background erased to the key colour,
// then the targets on it.
TEST_F(DragTest, APaintOfTheOverlayKeepsItsTargetsOnScreen) {
  Offer(1);
  Start();
  RedrawWindow(overlay->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  const RECT arrow = Node({0})->ButtonRect();
  const HDC dc = GetDC(overlay->Handle());
  const COLORREF background = GetPixel(dc, 5, 5);
  const COLORREF sprite = GetPixel(dc, arrow.left + 1, arrow.top + 1);
  ReleaseDC(overlay->Handle(), dc);
  EXPECT_EQ(background, RGB(255, 0, 255));
  EXPECT_EQ(sprite, RGB(96, 108, 128));
}

// ---- the pane's side ----

// Real input, as the queue delivers it, each step worked off before the next.
void SendMouse(DWORD flags, POINT screen = {}) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = flags;
  if (flags & MOUSEEVENTF_MOVE) {
    input.mi.dx = MulDiv(screen.x, 65536, GetSystemMetrics(SM_CXSCREEN)) + 1;
    input.mi.dy = MulDiv(screen.y, 65536, GetSystemMetrics(SM_CYSCREEN)) + 1;
    input.mi.dwFlags |= MOUSEEVENTF_ABSOLUTE;
  }
  SendInput(1, &input, sizeof(INPUT));
  vlmtest::PumpPaneMessages();
}

constexpr wchar_t kBoxCaption[] = L"VlmDragTestQuestion";

class PaneDragTest : public DragTest {
 protected:
  void SetUp() override {
    vlmtest::ErrorFreePaneTest::SetUp();
    Log()->Clear();
    PlaceFrame();
    form = vcl::Create<DragForm>(nullptr);
    AppWindowProperty prop = Placement(frame, wlRight);
    prop.AlwaysShowHeader = 1;
    prop.Splitter = 1;
    form->ApplyAppWindowProperty(&prop);
    form->FRegionWidth = 200;
    form->ShowInternal();
    pane = form->FContainerPane;
    target = frame.host();
    SetForegroundWindow(frame.frame());
    vlmtest::PumpPaneMessages();
  }
  void TearDown() override {
    // A case that stopped half-way must not leave the button down for the next one.
    if (GetAsyncKeyState(VK_LBUTTON) & 0x8000) SendMouse(MOUSEEVENTF_LEFTUP);
    DragTest::TearDown();
  }
  // A header point where a drag may start, in screen coordinates.
  POINT HeaderPoint() const {
    for (int x = 100; x > 0; x -= 3) {
      TvlmPanePart* part = pane->MainParts()->HitTest({x, 8});
      if (part && part->AllowDrag) return OnPane({x, 8});
    }
    ADD_FAILURE() << "no part of the header starts a drag";
    return {0, 0};
  }
  POINT OnPane(POINT client) const {
    ClientToScreen(pane->Handle(), &client);
    return client;
  }
  static void MoveTo(POINT screen) { SendMouse(MOUSEEVENTF_MOVE, screen); }
  static void Press(POINT screen) {
    MoveTo(screen);
    SendMouse(MOUSEEVENTF_LEFTDOWN);
  }
  static void Release() { SendMouse(MOUSEEVENTF_LEFTUP); }
  // As a hand moves: the steps on the straight line, the last one on the point.
  static void MoveAlong(POINT from, POINT to, int steps = 20) {
    for (int step = 1; step <= steps; ++step)
      MoveTo({from.x + (to.x - from.x) * step / steps, from.y + (to.y - from.y) * step / steps});
  }
  // The press on the header and the moves that start the drag: the first six only count.
  POINT BeginDrag() {
    const POINT at = HeaderPoint();
    Press(at);
    EXPECT_EQ(GetCapture(), pane->Handle());
    for (int move = 1; move <= 6; ++move) MoveTo({at.x - move, at.y});
    EXPECT_EQ(pane->DragContainer(), nullptr);
    MoveTo({at.x - 7, at.y});
    return {at.x - 7, at.y};
  }
  static BOOL CALLBACK CountOverlay(HWND window, LPARAM counter) {
    if (vlmtest::WindowClass(window) == L"TvlmRegionDragContainer") ++*reinterpret_cast<int*>(counter);
    return TRUE;
  }
  // The overlay windows of this thread, shown or not.
  static int OverlayWindows() {
    int count = 0;
    EnumThreadWindows(GetCurrentThreadId(), CountOverlay, reinterpret_cast<LPARAM>(&count));
    return count;
  }
};

TEST_F(PaneDragTest, TheSeventhMoveStartsTheDragAndTheCaptureLossDrops) {
  Offer(31);
  form->accept = true;
  form->size = 100;
  const POINT start = BeginDrag();
  TvlmRegionDragContainer* drag = pane->DragContainer();
  ASSERT_NE(drag, nullptr);
  EXPECT_EQ(drag->DragForm(), form->Handle());
  EXPECT_TRUE(drag->Visible());
  // Later moves reach the overlay: over the compass centre the form is asked.
  const POINT centre = ScreenOf(Middle(drag->RootNode()->Children()[0]->Children()[4].get()));
  MoveAlong(start, centre);
  EXPECT_EQ(form->queries, 1);
  EXPECT_EQ(pane->DragContainer(), drag);
  const HWND overlayWindow = drag->Handle();
  // Losing the capture ends the drag as a release does: the drop is posted, then the
  // overlay goes.
  SetCapture(frame.frame());
  EXPECT_EQ(pane->DragContainer(), nullptr);
  EXPECT_FALSE(IsWindow(overlayWindow));
  ASSERT_EQ(Posted(), std::make_optional(std::make_pair(WPARAM(itExcelMainWindow), LPARAM(16))));
  ReleaseCapture();
  // With the button still down the moves over the header start nothing: the count starts
  // again with the next press on the pane, and without the capture there is no drag.
  MoveAlong(centre, HeaderPoint());
  EXPECT_EQ(pane->DragContainer(), nullptr);
  EXPECT_EQ(OverlayWindows(), 0);
  // The release finds nothing left to drop; the next press drags again.
  Release();
  EXPECT_FALSE(Posted());
  BeginDrag();
  EXPECT_NE(pane->DragContainer(), nullptr);
  Release();
  EXPECT_EQ(pane->DragContainer(), nullptr);
}

// The host window's link answers for the whole area, the pane's room included; the
// window itself is what is left beside the pane.
TEST_F(PaneDragTest, APreviewOnThePanesOwnHostTakesTheRoomThePaneLeaves) {
  Offer(4);
  Offer(1);
  Offer(31);
  form->accept = true;
  form->size = 100;
  Start();
  const RECT host = frame.HostRect();
  ASSERT_LT(host.right, 800);
  TvlmDragCustomControl* top = Node({0});
  EXPECT_EQ(top->TargetRect(), FromClient({0, 0, 800, 600}));
  EXPECT_EQ(top->ClientRect(), FromClient(host));
  // Top: as wide as the host window, then out to where the pane stands now.
  Hover(top);
  EXPECT_EQ(PreviewRect(), FromClient({0, 0, 800, 100}));
  // Left: a side arrow keeps its own rectangle.
  Hover(Node({1}));
  EXPECT_EQ(PreviewRect(), FromClient({0, 0, 100, 600}));
  // The compass centre: the host window, out to the pane's side.
  Hover(Node({2, 4}));
  EXPECT_EQ(PreviewRect(), FromClient({0, 0, 800, 600}));
}

// A reading-pane side on the pane's own host reaches out to the pane's far edge, except
// towards the side the pane leaves.
TEST_F(PaneDragTest, AReadingPanePreviewOnThePanesOwnHostReachesItsFarEdge) {
  Offer(4, itReadingPaneRegion);
  Offer(1, itReadingPaneRegion);
  form->readingPane = true;
  form->accept = true;
  form->size = 100;
  Start();
  ASSERT_LT(frame.HostRect().right, 800);
  ASSERT_EQ(vlmtest::RectIn(pane->Handle(), frame.frame()).right, 800);
  Hover(Node({0}));
  EXPECT_EQ(PreviewRect(), FromClient({0, 0, 800, 100}));
  Hover(Node({1}));
  EXPECT_EQ(PreviewRect(), FromClient({0, 0, 100, 600}));
}

// In the minimized strip the gallery item under the button is the form that is dragged,
// another add-in's form included.
TEST_F(PaneDragTest, AGalleryItemDragsItsOwnForm) {
  const vlmtest::PeerLibrary& peer = vlmtest::PeerLibrary::Instance();
  ASSERT_TRUE(peer.Loaded());
  void* other = peer.Create(frame.host(), frame.frame(), wlRight, itExcelWorkbookArea, L"peer");
  form->GetFormRegion()->SetState(3);
  vlmtest::PumpPaneMessages();
  ASSERT_TRUE(pane->IsMinimized());
  ASSERT_EQ(pane->GetContainer()->Count(), 2);
  const FormParam* entry = pane->GetFormEntry(1);
  ASSERT_NE(entry, nullptr);
  // The peer's gallery item, found by walking the minimized header's parts.
  std::function<TvlmPanePartGalleryItem*(TvlmPanePart*)> find = [&](TvlmPanePart* part) -> TvlmPanePartGalleryItem* {
    if (auto* item = dynamic_cast<TvlmPanePartGalleryItem*>(part); item && item->FormIndex == 1) return item;
    for (int i = 0; i < part->ChildCount(); ++i)
      if (TvlmPanePartGalleryItem* found = find(part->GetChild(i))) return found;
    return nullptr;
  };
  TvlmPanePartGalleryItem* item = find(pane->MainParts());
  ASSERT_NE(item, nullptr);
  const POINT at =
      OnPane({(item->Bounds.left + item->Bounds.right) / 2, (item->Bounds.top + item->Bounds.bottom) / 2});
  Press(at);
  MoveAlong(at, {at.x, at.y + 20});
  ASSERT_NE(pane->DragContainer(), nullptr);
  EXPECT_EQ(pane->DragContainer()->DragForm(), entry->FormWindow);
  EXPECT_NE(entry->FormWindow, form->Handle());
  Release();
  EXPECT_EQ(pane->DragContainer(), nullptr);
  peer.Hide(other);
  peer.Free(other);
}

TEST_F(PaneDragTest, NoDragStartsFromAButtonOrForAFormThatOffersNone) {
  Offer(31);
  form->allowed = false;
  const POINT start = BeginDrag();
  // The overlay exists but stays hidden, and later moves do not reach it.
  ASSERT_NE(pane->DragContainer(), nullptr);
  EXPECT_FALSE(pane->DragContainer()->Visible());
  MoveAlong(start, {start.x - 100, start.y + 100});
  Release();
  EXPECT_EQ(pane->DragContainer(), nullptr);
  EXPECT_FALSE(Posted());
  // A part that does not allow dragging: the close or minimize button at the right end.
  RECT client{};
  GetClientRect(pane->Handle(), &client);
  POINT button{-1, -1};
  for (int x = client.right - 2; x > client.right - 60 && button.x < 0; --x) {
    TvlmPanePart* part = pane->MainParts()->HitTest({x, 8});
    if (part && !part->AllowDrag) button = {x, 8};
  }
  ASSERT_GE(button.x, 0);
  form->allowed = true;
  const POINT at = OnPane(button);
  Press(at);
  MoveAlong(at, {at.x - 200, at.y + 20});
  EXPECT_EQ(pane->DragContainer(), nullptr);
  Release();
  // Moves with the button down that did not start on the pane start nothing either.
  Press(OnPane({client.right / 2, client.bottom - 40}));
  MoveTo({at.x - 300, at.y});
  ReleaseCapture();
  MoveAlong({at.x - 300, at.y}, HeaderPoint());
  EXPECT_EQ(pane->DragContainer(), nullptr);
  Release();
}

TEST_F(PaneDragTest, FreeingTheFormMidDragEndsTheDragFirst) {
  Offer(1);
  BeginDrag();
  ASSERT_NE(pane->DragContainer(), nullptr);
  const HWND overlayWindow = pane->DragContainer()->Handle();
  const HWND previewWindow = pane->DragContainer()->Preview()->Handle();
  vcl::Free(form);
  form = nullptr;
  EXPECT_FALSE(IsWindow(overlayWindow));
  EXPECT_FALSE(IsWindow(previewWindow));
}

// OLE keeps its reference to a pane's drop target while a drag it started is under way,
// also past the pane: the target object outlives a pane freed meanwhile and then takes
// nothing, until the last reference goes.
TEST_F(PaneDragTest, TheDropTargetOutlivesAPaneFreedDuringAnOleDrag) {
  vlmtest::GuardedObjects guarded;
  DragForm* other = vcl::Create<DragForm>(nullptr);
  const AppWindowProperty prop = Placement(frame, wlLeft);
  other->ApplyAppWindowProperty(&prop);
  other->ShowInternal();
  TvlmContainerPane* otherPane = other->FContainerPane;
  ASSERT_NE(otherPane, nullptr);
  ASSERT_TRUE(otherPane->DropTargetRegistered());
  IDropTarget* target = nullptr;
  ASSERT_EQ(otherPane->QueryInterface(IID_IDropTarget, reinterpret_cast<void**>(&target)), S_OK);
  RECT window{};
  GetWindowRect(otherPane->Handle(), &window);
  const POINTL over{window.left + 20, window.top + 8};
  DWORD effect = DROPEFFECT_MOVE | DROPEFFECT_COPY;
  EXPECT_EQ(target->DragEnter(nullptr, MK_LBUTTON, over, &effect), S_OK);
  EXPECT_EQ(target->DragOver(MK_LBUTTON, over, &effect), S_OK);
  EXPECT_GE(target->AddRef(), 4u) << "the pane's, OLE's and ours twice";
  vcl::Free(other);
  // The pane is gone (its pages inaccessible) and so are its and OLE's references; the
  // object still answers, taking nothing.
  EXPECT_EQ(target->Release(), 1u);
  effect = DROPEFFECT_MOVE;
  EXPECT_EQ(target->DragOver(MK_LBUTTON, over, &effect), S_OK);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
  effect = DROPEFFECT_MOVE;
  EXPECT_EQ(target->Drop(nullptr, 0, over, &effect), S_OK);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
  EXPECT_EQ(target->DragLeave(), S_OK);
  EXPECT_EQ(target->DragEnter(nullptr, MK_LBUTTON, over, &effect), S_OK);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
  // Ours is the last reference: the pane's went with it and OLE's with its revocation.
  EXPECT_EQ(target->Release(), 0u);
}

// ---- the dragged form's code in the middle of the drag ----

// The form asks its user a question while the overlay waits for its answer; meanwhile the
// user lets the button go. The drag ends inside the form's answer, and the overlay that
// asked is gone when the answer comes back.
TEST_F(PaneDragTest, AMessageBoxInTheHoverAnswerMayEndTheDrag) {
  Offer(1);
  form->accept = true;
  form->size = 100;
  form->onQuery = [] { MessageBoxW(nullptr, L"Dock here?", kBoxCaption, MB_OK); };
  // The overlay and its nodes are made on pages that fault once freed.
  vlmtest::GuardedObjects guarded;
  const POINT start = BeginDrag();
  ASSERT_NE(pane->DragContainer(), nullptr);
  const POINT arrow = ScreenOf(Middle(pane->DragContainer()->RootNode()->Children()[0].get()));
  {
    vlmtest::BoxAnswerer answerer(kBoxCaption, [](HWND) { SendMouse(MOUSEEVENTF_LEFTUP); });
    MoveAlong(start, arrow);
    EXPECT_EQ(answerer.Answered(), 1);
  }
  EXPECT_EQ(guarded.Faults(), 0);
  EXPECT_EQ(form->queries, 1);
  EXPECT_EQ(pane->DragContainer(), nullptr);
  EXPECT_EQ(OverlayWindows(), 0);
  EXPECT_NE(GetCapture(), pane->Handle());
  // The form had not accepted the target when the drag ended: nothing is dropped.
  vlmtest::PumpPaneMessages();
  EXPECT_TRUE(form->dropped.empty());
  EXPECT_EQ(pane->GetPaneCursor(), crDefault);
}

// The same question while the targets are collected, before the overlay is the pane's:
// the drag ended meanwhile, so no overlay stays behind.
TEST_F(PaneDragTest, AMessageBoxWhileTheTargetsAreCollectedMayEndTheDrag) {
  Offer(31);
  form->onItems = [] { MessageBoxW(nullptr, L"Which sides?", kBoxCaption, MB_OK); };
  const POINT at = HeaderPoint();
  Press(at);
  {
    vlmtest::BoxAnswerer answerer(kBoxCaption, [](HWND) { SendMouse(MOUSEEVENTF_LEFTUP); });
    vlmtest::GuardedObjects guarded;
    MoveAlong(at, {at.x - 100, at.y + 60});
    EXPECT_EQ(answerer.Answered(), 1);
    EXPECT_EQ(guarded.Faults(), 0);
  }
  EXPECT_EQ(pane->DragContainer(), nullptr);
  EXPECT_EQ(OverlayWindows(), 0);
  EXPECT_NE(GetCapture(), pane->Handle());
  // The form takes the capture away while it collects them: no overlay either, and the
  // moves on with the button down start none.
  form->onItems = [this] { SetCapture(frame.frame()); };
  Press(at);
  {
    vlmtest::GuardedObjects guarded;
    MoveAlong(at, {at.x - 100, at.y + 60});
    ReleaseCapture();
    MoveAlong({at.x - 100, at.y + 60}, at);
    EXPECT_EQ(guarded.Faults(), 0);
  }
  EXPECT_EQ(pane->DragContainer(), nullptr);
  EXPECT_EQ(OverlayWindows(), 0);
  Release();
  form->onItems = nullptr;
  // Afterwards a drag starts as ever.
  BeginDrag();
  EXPECT_NE(pane->DragContainer(), nullptr);
  Release();
}

// The form ends the drag itself from its answer by taking the capture away.
TEST_F(PaneDragTest, AFormThatEndsTheDragInItsAnswerEndsItThere) {
  Offer(1);
  Offer(2);
  form->accept = true;
  form->size = 100;
  form->onQuery = [this] { SetCapture(frame.frame()); };
  vlmtest::GuardedObjects guarded;
  const POINT start = BeginDrag();
  ASSERT_NE(pane->DragContainer(), nullptr);
  const POINT arrow = ScreenOf(Middle(pane->DragContainer()->RootNode()->Children()[0].get()));
  MoveAlong(start, arrow);
  EXPECT_EQ(guarded.Faults(), 0);
  EXPECT_EQ(form->queries, 1);
  EXPECT_EQ(pane->DragContainer(), nullptr);
  EXPECT_EQ(OverlayWindows(), 0);
  ReleaseCapture();
  // The button is still down: moving on over the header starts no second overlay.
  MoveAlong(arrow, HeaderPoint());
  EXPECT_EQ(pane->DragContainer(), nullptr);
  Release();
  vlmtest::PumpPaneMessages();
  EXPECT_TRUE(form->dropped.empty());
}

// A form whose answer fails: the failure is logged and routed, the target refused, and
// the release ends the drag cleanly.
TEST_F(PaneDragTest, AFailingAnswerIsReportedAndTheDragEndsCleanly) {
  Offer(1);
  form->accept = true;
  form->size = 100;
  form->onQuery = [] { throw vcl::Exception(L"the handler failed"); };
  const POINT start = BeginDrag();
  ASSERT_NE(pane->DragContainer(), nullptr);
  TvlmDragCustomControl* node = pane->DragContainer()->RootNode()->Children()[0].get();
  MoveAlong(start, ScreenOf(Middle(node)));
  EXPECT_EQ(node->HotState(), 3);
  EXPECT_EQ(pane->GetPaneCursor(), VlmCursors->GetInvalidCursor());
  EXPECT_NE(Log()->GetText().find(L"the handler failed"), std::wstring::npos);
  ASSERT_EQ(manager.locations.size(), 1u);
  EXPECT_NE(manager.locations[0].find(L"the handler failed"), std::wstring::npos);
  manager.locations.clear();
  Release();
  EXPECT_EQ(pane->DragContainer(), nullptr);
  EXPECT_EQ(OverlayWindows(), 0);
  EXPECT_NE(GetCapture(), pane->Handle());
  EXPECT_EQ(pane->GetPaneCursor(), crDefault);
  vlmtest::PumpPaneMessages();
  EXPECT_TRUE(form->dropped.empty());
}

// The form and its pane are made on pages of their own, so that any touch of them once
// freed faults at once.
class GuardedPaneDragTest : public PaneDragTest {
 protected:
  void SetUp() override {
    guarded.emplace();
    PaneDragTest::SetUp();
  }
  void TearDown() override {
    PaneDragTest::TearDown();
    guarded.reset();
  }
  std::optional<vlmtest::GuardedObjects> guarded;
};

// The form frees itself (and with it the pane and the overlay) in its answer to the
// hover query of a real drag: the overlay that asked, the pane and the form are gone
// when the answer comes back, and nothing of them is touched afterwards.
TEST_F(GuardedPaneDragTest, AFormFreedInItsOwnDragAnswerEndsTheDrag) {
  Offer(1);
  Offer(2);
  form->accept = true;
  form->size = 100;
  const POINT start = BeginDrag();
  ASSERT_NE(pane->DragContainer(), nullptr);
  const HWND paneWindow = pane->Handle();
  const HWND formWindow = form->Handle();
  const POINT arrow = ScreenOf(Middle(pane->DragContainer()->RootNode()->Children()[0].get()));
  form->freeInQuery = [this] {
    DragForm* gone = form;
    form = nullptr;
    pane = nullptr;
    vcl::Free(gone);
  };
  MoveAlong(start, arrow);
  ASSERT_EQ(form, nullptr) << "the form was never asked";
  // The moves and the release that follow reach no freed object.
  MoveAlong(arrow, {arrow.x + 40, arrow.y + 30});
  Release();
  EXPECT_FALSE(IsWindow(paneWindow));
  EXPECT_FALSE(IsWindow(formWindow));
  EXPECT_EQ(OverlayWindows(), 0);
  EXPECT_EQ(GetCapture(), nullptr);
  vlmtest::PumpPaneMessages();
}

// The form runs a message loop of its own while it collects its targets (the pane keeps
// the capture meanwhile) and the user moves on: those moves reach the pane inside that
// loop and start no second drag, so the form is not asked twice.
TEST_F(GuardedPaneDragTest, MovesInALoopWhileTheTargetsAreCollectedStartNoSecondDrag) {
  Offer(31);
  int asked = 0;
  const POINT at = HeaderPoint();
  const POINT away{at.x - 100, at.y + 60};
  form->onItems = [&asked, away] {
    ++asked;
    std::atomic<bool> done{false};
    std::thread hand([&done, away] {
      for (int step = 1; step <= 20; ++step) {
        SendMouse(MOUSEEVENTF_MOVE, {away.x - step * 3, away.y + step});
        Sleep(10);
      }
      done = true;
    });
    while (!done) vlmtest::PumpPaneMessages();
    hand.join();
    vlmtest::PumpPaneMessages();
  };
  Press(at);
  MoveAlong(at, away);
  EXPECT_EQ(asked, 1);
  // The drag goes on with the button still down, and its release ends it.
  ASSERT_NE(pane->DragContainer(), nullptr);
  EXPECT_EQ(OverlayWindows(), 1);
  Release();
  EXPECT_EQ(pane->DragContainer(), nullptr);
  EXPECT_EQ(OverlayWindows(), 0);
}

// ---- user code inside the OLE drag over the minimized gallery ----

// A data object whose reference counting runs the drag source's code.
class CountedDataObject : public IDataObject {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IDataObject)) return E_NOINTERFACE;
    *object = static_cast<IDataObject*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override {
    ++count;
    if (onAddRef) std::exchange(onAddRef, nullptr)();
    return count;
  }
  ULONG STDMETHODCALLTYPE Release() override {
    --count;
    if (onRelease) std::exchange(onRelease, nullptr)();
    return count;
  }
  HRESULT STDMETHODCALLTYPE GetData(FORMATETC*, STGMEDIUM*) override { return DV_E_FORMATETC; }
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return DV_E_FORMATETC; }
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC*) override { return DV_E_FORMATETC; }
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
    if (out) out->ptd = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
    return OLE_E_ADVISENOTSUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

  ULONG count = 1;
  std::function<void()> onAddRef;
  std::function<void()> onRelease;
};

// What the user code does inside one step of an OLE drag over the pane's own gallery item.
enum class OleStep { Enter, Over, Leave, Drop };
enum class UserCode { FreesTheForm, ShowsABox };
enum class Where { DataObject, DragOverAnswer, FloatAnswer, HideAnswer };

struct OleRow {
  const char* name;
  OleStep step;
  Where where;
  UserCode code;
};

class OleDropTable : public GuardedPaneDragTest, public ::testing::WithParamInterface<OleRow> {
 protected:
  // The own form's gallery item in the minimized strip, in screen coordinates.
  POINTL GalleryPoint() {
    std::function<TvlmPanePartGalleryItem*(TvlmPanePart*)> find = [&](TvlmPanePart* part) -> TvlmPanePartGalleryItem* {
      if (auto* item = dynamic_cast<TvlmPanePartGalleryItem*>(part)) return item;
      for (int i = 0; i < part->ChildCount(); ++i)
        if (TvlmPanePartGalleryItem* found = find(part->GetChild(i))) return found;
      return nullptr;
    };
    TvlmPanePartGalleryItem* item = find(pane->MainParts());
    EXPECT_NE(item, nullptr);
    if (!item) return {0, 0};
    const POINT at = OnPane({(item->Bounds.left + item->Bounds.right) / 2, (item->Bounds.top + item->Bounds.bottom) / 2});
    return {at.x, at.y};
  }
  // Frees the form, and with it the pane; its window procedure answers for it.
  void FreeForm() {
    DragForm* gone = std::exchange(form, nullptr);
    pane = nullptr;
    vcl::Free(gone);
  }
};

TEST_P(OleDropTable, UserCodeInTheFormsAnswer) {
  const OleRow& row = GetParam();
  form->GetFormRegion()->SetState(3);
  vlmtest::PumpPaneMessages();
  ASSERT_TRUE(pane->IsMinimized());
  const HWND paneWindow = pane->Handle();
  const POINTL over = GalleryPoint();
  IDropTarget* target = nullptr;
  ASSERT_EQ(pane->QueryInterface(IID_IDropTarget, reinterpret_cast<void**>(&target)), S_OK);
  CountedDataObject data;
  bool boxShown = false;
  // The user code: the form frees itself, or asks a question that the user answers.
  std::function<bool()> code = [this, &row, &boxShown] {
    if (row.code == UserCode::FreesTheForm) {
      FreeForm();
      return true;
    }
    boxShown = MessageBoxW(nullptr, L"Take it?", kBoxCaption, MB_OK) == IDOK;
    return false;
  };
  std::unique_ptr<vlmtest::BoxAnswerer> answerer;
  if (row.code == UserCode::ShowsABox) answerer = std::make_unique<vlmtest::BoxAnswerer>(kBoxCaption);
  // Every answer but the one under test asks the form up, so that the drop has a
  // floating form to end.
  form->OnVLMDragOverMinimized = [&](IDataObject*, DWORD, POINT, DWORD&, BOOL& expand) {
    expand = TRUE;
    if (row.where == Where::DragOverAnswer) code();
  };
  if (row.where == Where::FloatAnswer) {
    form->answerMessage = WM_VLMSHOWFLOATING;
    form->onAnswer = code;
  }
  DWORD effect = DROPEFFECT_MOVE;
  const bool enterCodes = row.step == OleStep::Enter && row.where == Where::DataObject;
  if (enterCodes) data.onAddRef = [&code] { code(); };
  EXPECT_EQ(target->DragEnter(&data, MK_LBUTTON, over, &effect), S_OK);
  if (row.step != OleStep::Enter) {
    if (row.step == OleStep::Over || row.step == OleStep::Drop) {
      effect = DROPEFFECT_MOVE;
      EXPECT_EQ(target->DragOver(MK_LBUTTON, over, &effect), S_OK);
    }
    if (row.step == OleStep::Drop) {
      ASSERT_NE(form, nullptr);
      ASSERT_EQ(pane->GetFloatingForm(), form->Handle()) << "the form floated up over its item";
      form->answerMessage = WM_VLMHIDEFLOATING;
      form->onAnswer = code;
    }
    if (row.where == Where::DataObject) data.onRelease = [&code] { code(); };
    if (row.step == OleStep::Leave) { EXPECT_EQ(target->DragLeave(), S_OK); }
    if (row.step == OleStep::Drop) {
      effect = DROPEFFECT_MOVE;
      EXPECT_EQ(target->Drop(&data, 0, over, &effect), S_OK);
    }
  }
  if (row.code == UserCode::FreesTheForm) {
    ASSERT_EQ(form, nullptr) << "the user code never ran";
    EXPECT_FALSE(IsWindow(paneWindow));
    EXPECT_TRUE(IsWindowEnabled(frame.host())) << "a floating display that never came keeps the host disabled";
    if (row.step != OleStep::Leave) { EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE)); }
    // OLE's later calls reach no freed pane: the target takes nothing.
    effect = DROPEFFECT_MOVE;
    EXPECT_EQ(target->DragOver(MK_LBUTTON, over, &effect), S_OK);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
    EXPECT_EQ(target->DragLeave(), S_OK);
  } else {
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(boxShown);
    EXPECT_EQ(answerer->Answered(), 1);
    // The pane goes on: a drag over the item still reaches the form.
    EXPECT_EQ(target->DragLeave(), S_OK);
    EXPECT_EQ(pane->GetDragOverPart(), nullptr);
  }
  answerer.reset();
  EXPECT_EQ(data.count, 1u) << "the pane holds no reference to the data object";
  // Ours is the last reference once the pane is gone; else the pane's and OLE's remain.
  const ULONG left = target->Release();
  if (row.code == UserCode::FreesTheForm) { EXPECT_EQ(left, 0u); }
  vlmtest::PumpPaneMessages();
}

INSTANTIATE_TEST_SUITE_P(
    Paths, OleDropTable,
    ::testing::Values(OleRow{"EnterAddRefFrees", OleStep::Enter, Where::DataObject, UserCode::FreesTheForm},
                      OleRow{"OverAnswerFrees", OleStep::Over, Where::DragOverAnswer, UserCode::FreesTheForm},
                      OleRow{"OverAnswerShowsABox", OleStep::Over, Where::DragOverAnswer, UserCode::ShowsABox},
                      OleRow{"OverFloatAnswerFrees", OleStep::Over, Where::FloatAnswer, UserCode::FreesTheForm},
                      OleRow{"OverFloatAnswerShowsABox", OleStep::Over, Where::FloatAnswer, UserCode::ShowsABox},
                      OleRow{"LeaveReleaseFrees", OleStep::Leave, Where::DataObject, UserCode::FreesTheForm},
                      OleRow{"DropHideAnswerFrees", OleStep::Drop, Where::HideAnswer, UserCode::FreesTheForm},
                      OleRow{"DropHideAnswerShowsABox", OleStep::Drop, Where::HideAnswer, UserCode::ShowsABox},
                      OleRow{"DropReleaseFrees", OleStep::Drop, Where::DataObject, UserCode::FreesTheForm}),
    [](const ::testing::TestParamInfo<OleRow>& info) { return std::string(info.param.name); });

}  // namespace
