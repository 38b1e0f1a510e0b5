// The drop-target nodes: their rectangles, hit-testing, painting and drop information.
#include "engine/drag/vlmDragNodes.h"

#include <string>

#include "engine/base/vlmGlobals.h"
#include "engine/drag/vlmDrag.h"
#include "engine/drawing/vlmGdiPAPI.h"
#include "engine/host/vlmFindWindow.h"

namespace vlm {
namespace {

constexpr int32_t kCompassSize = 88;
constexpr int32_t kCompassInset = 28;
// Gap in pixels between a target's edge and an arrow that stands alone. Compass buttons and
// reading-pane arrows are placed inside the 88-pixel square and don't use it.
constexpr int32_t kArrowMargin = 20;

// The top-left corner of the client area of the window's parent, in screen coordinates;
// (0, 0) for a top-level window.
POINT ParentClientOrigin(HWND window) noexcept {
  // GA_PARENT leaves owners out, where GetParent would return the owner of a popup. For a
  // top-level window it gives the desktop window, hence the second test below.
  const HWND parent = window ? GetAncestor(window, GA_PARENT) : nullptr;
  if (!parent || parent == GetDesktopWindow()) return {0, 0};
  WINDOWINFO info{};
  info.cbSize = sizeof(info);
  if (!GetWindowInfo(parent, &info)) return {0, 0};
  return {info.rcClient.left, info.rcClient.top};
}

// Unlike ParentClientOrigin this takes the window's own client area, for positions that are
// relative to the window itself.
POINT ClientOrigin(HWND window) noexcept {
  WINDOWINFO info{};
  info.cbSize = sizeof(info);
  if (!window || !GetWindowInfo(window, &info)) return {0, 0};
  return {info.rcClient.left, info.rcClient.top};
}

RECT WindowRect(HWND window) noexcept {
  RECT rect{};
  // A failed read gives an empty rectangle. It stays empty when ToOverlay shifts it, and
  // CalcControlButtonRect then makes no button for it.
  if (window && !GetWindowRect(window, &rect)) rect = RECT{};
  return rect;
}

// Turns x, y, cx, cy into edges and shifts them to screen coordinates: x 10 and cx 300 with an
// origin at 100 give left 110 and right 410.
RECT PositionRect(const WINDOWPOS& position, POINT origin) noexcept {
  return {position.x + origin.x, position.y + origin.y, position.x + position.cx + origin.x,
          position.y + position.cy + origin.y};
}

// A reading-pane region's rectangle in screen coordinates: its host position for the
// target rectangle, else (and for the client rectangle) its window rectangle.
RECT ReadingPaneRect(HWND target, int32_t layout) {
  RECT rect{};
  WINDOWPOS position{};
  if (target && layout == 0 && GetHostPosition(target, position)) rect = PositionRect(position, ParentClientOrigin(target));
  // This also catches a host position that was read but has no width or height, so such a region
  // falls back on its window.
  if (IsRectEmpty(&rect)) rect = WindowRect(target);
  return rect;
}

}  // namespace

// ---- the base node ----

TvlmDragCustomControl::~TvlmDragCustomControl() = default;

void TvlmDragCustomControl::Store(TvlmDragCustomControl* parent, TvlmRegionDragContainer* overlay, int32_t itemType,
                                  int32_t layout, HWND targetWindow) noexcept {
  FParentNode = parent;
  FOverlay = overlay;
  FOverlayAlive = overlay ? overlay->AliveToken() : TvlmLifeWatch();
  FNodeItemType = itemType;
  FNodeLayout = layout;
  FNodeTarget = targetWindow;
}

void TvlmDragCustomControl::Create(TvlmDragCustomControl* parent, TvlmRegionDragContainer* overlay, int32_t itemType,
                                   int32_t layout, HWND targetWindow) {
  Store(parent, overlay, itemType, layout, targetWindow);
  GetTargetRect(wlClient, FClientRect);
  if (OverlayGone()) return;
  GetTargetRect(0, FTargetRect);
  if (OverlayGone()) return;
  CalcButtonRect();
}

// The node takes ownership; a null child is ignored. The order of adding is the order of
// hit-testing and of painting.
void TvlmDragCustomControl::AddChild(std::unique_ptr<TvlmDragCustomControl> child) {
  if (child) FChildren.push_back(std::move(child));
}

TvlmDragCustomControl* TvlmDragCustomControl::FindNodeAt(POINT point) {
  // A node with children is never hit itself. A leaf with an empty button, such as a root without
  // targets, gives null, and where buttons overlap the child added first wins.
  if (FChildren.empty()) return PtInRect(&FButtonRect, point) ? this : nullptr;
  for (const auto& child : FChildren)
    if (TvlmDragCustomControl* found = child->FindNodeAt(point)) return found;
  return nullptr;
}

void TvlmDragCustomControl::SetHotState(uint8_t state) {
  // The overlay is told of changes only, so moving within one button does not query the form
  // again. The new state is stored before the query, so a nested call with the same state returns
  // here.
  if (state == FHotState) return;
  FHotState = state;
  if (FOverlay) {
    FOverlay->MarkDirty();
    if (state == 1) FOverlay->QueryDragLayout(this);
  }
}

// The record starts as a refusal with size 0. Reserved is not touched and keeps what the caller
// put there.
void TvlmDragCustomControl::GetDropInfo(DragLayoutParams& params) {
  params.ItemType = FNodeItemType;
  params.Layout = FNodeLayout;
  params.Deny = 1;
  params.Size = 0;
  params.TargetWindow = FNodeTarget;
}

void TvlmDragCustomControl::ToOverlay(RECT& rect) const noexcept {
  const RECT overlay = OverlayAlive() ? WindowRect(FOverlay->Handle()) : RECT{};
  OffsetRect(&rect, -overlay.left, -overlay.top);
}

void TvlmDragCustomControl::HostPositionRect(int32_t layout, RECT& rect) {
  WINDOWPOS position{};
  if (FNodeTarget && SendMessageW(FNodeTarget, WM_VLMGETAPPWINDOWPOS, static_cast<WPARAM>(layout),
                                  reinterpret_cast<LPARAM>(&position)) == VlmMessageAck &&
      IsMeaningfulPosition(position, L"WM_VLMGETAPPWINDOWPOS"))
    rect = PositionRect(position, ParentClientOrigin(FNodeTarget));
  else
    rect = WindowRect(FNodeTarget);
  ToOverlay(rect);
}

void TvlmDragCustomControl::GetTargetRect(int32_t layout, RECT& rect) { HostPositionRect(layout, rect); }

// The pane leaving its own place frees its room: a target on the pane's own host window
// may take it too.
void TvlmDragCustomControl::AdjustPreviewRect(RECT& rect) {
  // With two or more forms the pane stays where it is when one is dragged out, so no room is
  // freed.
  if (!FOverlay || FOverlay->FormCount() >= 2 || FOverlay->HostWindow() != FNodeTarget) return;
  switch (FOverlay->DragLayout()) {
    case wlLeft:
      // If the target starts at 0 and a preview would start at 200, beside the pane docked left,
      // the preview now starts at 0.
      rect.left = FTargetRect.left;
      break;
    case wlRight:
      rect.right = FTargetRect.right;
      break;
    case wlTop:
      // Height freed at the top or bottom goes to the centre target; the other targets keep their
      // preview as it is.
      if (FNodeLayout == wlClient) rect.top = FTargetRect.top;
      break;
    case wlBottom:
      if (FNodeLayout == wlClient) rect.bottom = FTargetRect.bottom;
      break;
    default:
      break;
  }
}

void TvlmDragCustomControl::Paint(TvlmGPGraphics* graphics) {
  for (const auto& child : FChildren) child->Paint(graphics);
}

void TvlmDragCustomControl::PlaceAsCompassButton(RECT& button, int32_t spriteWidth,
                                                 int32_t spriteHeight) const noexcept {
  const int32_t w = RectWidth(FTargetRect);
  const int32_t h = RectHeight(FTargetRect);
  const int32_t left = AtHalf(FTargetRect.left, w - kCompassSize);
  const int32_t top = AtHalf(FTargetRect.top, h - kCompassSize);
  const RECT c{left, top, left + kCompassSize, top + kCompassSize};
  POINT at{0, 0};
  switch (FNodeLayout) {
    case wlLeft:
      at = {c.left, AtHalf(c.top, kCompassSize - spriteHeight)};
      break;
    case wlRight:
      at = {c.right - spriteWidth, AtHalf(c.top, kCompassSize - spriteHeight)};
      break;
    case wlTop:
      at = {AtHalf(c.left, kCompassSize - spriteWidth), c.top};
      break;
    case wlBottom:
      at = {AtHalf(c.left, kCompassSize - spriteWidth), c.bottom - spriteHeight};
      break;
    case wlClient:
      // The compass picture less its arrows: the 32-pixel centre button.
      button = {0, 0, kCompassSize - 2 * kCompassInset, kCompassSize - 2 * kCompassInset};
      at = {c.left + kCompassInset, c.top + kCompassInset};
      break;
    default:
      break;
  }
  OffsetRect(&button, at.x, at.y);
}

void TvlmDragCustomControl::CalcControlButtonRect(bool asCompassButton) {
  if (IsRectEmpty(&FTargetRect)) return;
  const RECT sprite = TvlmRegionDragContainer::GetButtonSprite(FNodeLayout);
  const int32_t wb = RectWidth(sprite);
  const int32_t hb = RectHeight(sprite);
  FButtonRect = {0, 0, wb, hb};
  if (asCompassButton) {
    PlaceAsCompassButton(FButtonRect, wb, hb);
  } else {
    const RECT& t = FTargetRect;
    const int32_t w = RectWidth(t);
    const int32_t h = RectHeight(t);
    POINT at{0, 0};
    switch (FNodeLayout) {
      case wlLeft:
        at = {t.left + kArrowMargin, AtHalf(t.top, h - hb)};
        break;
      case wlRight:
        at = {t.right - kArrowMargin - wb, AtHalf(t.top, h - hb)};
        break;
      case wlTop:
        at = {AtHalf(t.left, w - wb), t.top + kArrowMargin};
        break;
      case wlBottom:
        at = {AtHalf(t.left, w - wb), t.bottom - kArrowMargin - hb};
        break;
      case wlClient:
        at = {AtHalf(t.left, w - wb), AtHalf(t.top, h - hb)};
        break;
      default:
        break;
    }
    OffsetRect(&FButtonRect, at.x, at.y);
  }
  --FButtonRect.right;
  --FButtonRect.bottom;
}

void TvlmDragCustomControl::CalcCompassCorner() {
  if (IsRectEmpty(&FTargetRect)) return;
  const int32_t left = AtHalf(FTargetRect.left, RectWidth(FTargetRect) - kCompassSize);
  const int32_t top = AtHalf(FTargetRect.top, RectHeight(FTargetRect) - kCompassSize);
  // Only the corner is used, for painting; a compass itself is never hit.
  FButtonRect = {left, top, left, top};
}

void TvlmDragCustomControl::PaintCompass(TvlmGPGraphics* graphics) {
  // The picture goes first, because the children draw their hot outline on top of it.
  if (FOverlay) FOverlay->DrawButtonSprite(graphics, FButtonRect.left, FButtonRect.top, wlClient);
  // The qualified call goes to the base version, which paints the children; a virtual call would
  // come back here through the compass's own Paint.
  TvlmDragCustomControl::Paint(graphics);
}

// ---- arrows and compass buttons of plain targets ----

void TvlmDragControl::CalcButtonRect() { CalcControlButtonRect(FParentNode != nullptr); }

void TvlmDragControl::Paint(TvlmGPGraphics* graphics) {
  // A compass button is part of the compass picture.
  if (!FParentNode && FOverlay) FOverlay->DrawButtonSprite(graphics, FButtonRect.left, FButtonRect.top, FNodeLayout);
  if (FHotState != 1 || !graphics) return;
  POINT shift{1, 1};
  // In a compass the outline moves by one pixel along the arrow's axis only: (1, 0) for left and
  // right, (0, 1) for top and bottom. The centre button and arrows standing alone keep (1, 1).
  if (FParentNode) {
    if (FNodeLayout == wlLeft || FNodeLayout == wlRight) --shift.y;
    if (FNodeLayout == wlTop || FNodeLayout == wlBottom) --shift.x;
  }
  RECT outline = FButtonRect;
  // For a 32-pixel centre button at 100, stored as 100 to 131, the inset gives 104 to 127 and the
  // shift 105 to 128.
  InflateRect(&outline, -4, -4);
  OffsetRect(&outline, shift.x, shift.y);
  TvlmGPPen pen(MakeColor(255, 255, 255, 255), 1.0f);
  graphics->DrawRectangle(&pen, outline.left, outline.top, RectWidth(outline), RectHeight(outline));
}

void TvlmDragControlTotal::Create(TvlmDragCustomControl* parent, TvlmRegionDragContainer* overlay, int32_t itemType,
                                  int32_t layout, HWND targetWindow) {
  TvlmDragCustomControl::Create(parent, overlay, itemType, layout, targetWindow);
  for (int32_t child : {wlLeft, wlRight, wlTop, wlBottom, wlClient})
    if (!OverlayGone()) AddChild(Make<TvlmDragControl>(this, overlay, itemType, child, targetWindow));
}

void TvlmDragControlTotal::CalcButtonRect() { CalcCompassCorner(); }

void TvlmDragControlTotal::Paint(TvlmGPGraphics* graphics) { PaintCompass(graphics); }

// ---- custom-task-pane dock sites ----

void TvlmDragControlCTP::Create(TvlmDragCustomControl* parent, TvlmRegionDragContainer* overlay, int32_t itemType,
                                int32_t layout, HWND) {
  Store(parent, overlay, itemType, layout, nullptr);
  FServiceWindow = nullptr;
  if (const HWND host = overlay ? overlay->HostParent() : nullptr) {
    const std::wstring site = std::wstring(L"MsoDock") + LayoutName(layout);
    FNodeTarget = FindVisibleChildWindow(host, site, {}, false, false);
    if (FNodeTarget && !OverlayGone())
      FServiceWindow = FindVisibleChildWindow(FNodeTarget, L"VlmServiceTP", {}, false, false);
  }
  if (OverlayGone()) return;
  GetTargetRect(0, FTargetRect);
  FClientRect = FTargetRect;
  CalcButtonRect();
}

void TvlmDragControlCTP::GetDropInfo(DragLayoutParams& params) {
  TvlmDragCustomControl::GetDropInfo(params);
  // Moving the side up by eight bits keeps a dock site apart from a plain side with the same
  // layout: 3 becomes 768.
  params.Layout = FNodeLayout << 8;
  // Replaces the dock site stored by the base call. It is null when the site holds no service
  // pane.
  params.TargetWindow = FServiceWindow;
}

void TvlmDragControlCTP::GetTargetRect(int32_t layout, RECT& rect) {
  rect = RECT{};
  WINDOWPOS position{};
  if (FServiceWindow && SendMessageW(FServiceWindow, WM_VLMGETAPPWINDOWPOS, static_cast<WPARAM>(layout),
                                     reinterpret_cast<LPARAM>(&position)) == VlmMessageAck &&
      IsMeaningfulPosition(position, L"WM_VLMGETAPPWINDOWPOS")) {
    rect = PositionRect(position, ClientOrigin(FNodeTarget));
  } else if (FNodeTarget) {
    // The room beyond the dock site, up to the edge of the host's client area.
    rect = WindowRect(FNodeTarget);
    WINDOWINFO host{};
    host.cbSize = sizeof(host);
    if (!OverlayAlive() || !GetWindowInfo(FOverlay->HostParent(), &host)) host.rcClient = rect;
    const RECT& client = host.rcClient;
    switch (FNodeLayout) {
      case wlLeft:
        rect.left = rect.right;
        rect.right = client.right;
        break;
      case wlRight:
        rect.right = rect.left;
        rect.left = client.left;
        break;
      case wlTop:
        rect.top = rect.bottom;
        rect.bottom = client.bottom;
        break;
      case wlBottom:
        rect.bottom = rect.top;
        rect.top = client.top;
        break;
      default:
        break;
    }
  } else {
    return;  // no dock site: never hit
  }
  ToOverlay(rect);
}

// A pane leaving the top or bottom dock gives its height back: a preview starting at 150 with a
// pane 90 high then starts at 60. Other docks change nothing, nor does a pane with more than one
// form.
void TvlmDragControlCTP::AdjustPreviewRect(RECT& rect) {
  if (!FOverlay || FOverlay->FormCount() > 1) return;
  if (FOverlay->DragLayout() == wlDockTop) rect.top -= FOverlay->PanePos().cy;
  if (FOverlay->DragLayout() == wlDockBottom) rect.bottom += FOverlay->PanePos().cy;
}

// ---- reading-pane regions ----

void TvlmDragControlRP::CalcButtonRect() { CalcControlButtonRect(true); }

void TvlmDragControlRP::GetTargetRect(int32_t layout, RECT& rect) {
  // Arrows of a compass copy the rectangles their parent has already computed, which are overlay
  // coordinates, so no further shift is applied. For other layouts the rectangle is left as it
  // was.
  if (FParentNode) {
    if (layout == 0) rect = FParentNode->TargetRect();
    if (layout == wlClient) rect = FParentNode->ClientRect();
    return;
  }
  rect = ReadingPaneRect(FNodeTarget, layout);
  ToOverlay(rect);
}

void TvlmDragControlRP::AdjustPreviewRect(RECT& rect) {
  if (!FOverlay || FOverlay->HostWindow() != FNodeTarget || FOverlay->FormCount() > 1) return;
  RECT pane = WindowRect(FOverlay->PaneWindow());
  const RECT host = WindowRect(FOverlay->HostParent());
  // The overlay covers the host's main window, so subtracting that window's corner gives overlay
  // coordinates.
  OffsetRect(&pane, -host.left, -host.top);
  switch (FOverlay->DragLayout()) {
    case wlLeft:
      // The room freed on the left does not touch a preview at the right edge, so that one stays
      // as it is; the others stretch to the pane's outer edge. The three cases below mirror this.
      if (FNodeLayout != wlRight) rect.left = pane.left;
      break;
    case wlRight:
      if (FNodeLayout != wlLeft) rect.right = pane.right;
      break;
    case wlTop:
      if (FNodeLayout != wlBottom) rect.top = pane.top;
      break;
    case wlBottom:
      if (FNodeLayout != wlTop) rect.bottom = pane.bottom;
      break;
    default:
      break;
  }
}

void TvlmDragControlTotalRP::Create(TvlmDragCustomControl* parent, TvlmRegionDragContainer* overlay, int32_t itemType,
                                    int32_t layout, HWND targetWindow) {
  TvlmDragCustomControl::Create(parent, overlay, itemType, layout, targetWindow);
  for (int32_t child : {wlLeft, wlRight, wlTop, wlBottom})
    if (!OverlayGone()) AddChild(Make<TvlmDragControlRP>(this, overlay, itemType, child, targetWindow));
}

void TvlmDragControlTotalRP::CalcButtonRect() { CalcCompassCorner(); }

void TvlmDragControlTotalRP::Paint(TvlmGPGraphics* graphics) { PaintCompass(graphics); }

void TvlmDragControlTotalRP::GetTargetRect(int32_t layout, RECT& rect) {
  // Does the same as a reading-pane arrow without a parent; the arrows of this compass take their
  // rectangles from the result.
  rect = ReadingPaneRect(FNodeTarget, layout);
  ToOverlay(rect);
}

}  // namespace vlm
