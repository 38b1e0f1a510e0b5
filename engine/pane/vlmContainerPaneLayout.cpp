// Where the pane goes beside the host window and how much room the host window keeps.
#include <algorithm>
#include <cmath>

#include "classlib/Exceptions.h"
#include "engine/base/vlmGlobals.h"
#include "engine/base/vlmLog.h"
#include "engine/forms/vlmContainer.h"
#include "engine/forms/vlmForm.h"
#include "engine/forms/vlmFormRegion.h"
#include "engine/host/vlmAppWindow.h"
#include "engine/pane/vlmContainerPane.h"
#include "engine/pane/vlmContainerPaneRuler.h"

namespace vlm {
namespace {

// Halves go to the even neighbour.
int32_t Round(double value) noexcept { return static_cast<int32_t>(std::nearbyint(value)); }

// The window's rectangle in the client coordinates of its current parent; SetParent
// keeps these numbers, so they compare with a position computed before the pane was
// given the host's parent.
RECT RectInParent(HWND window) noexcept {
  RECT rect{};
  if (!window) return rect;
  GetWindowRect(window, &rect);
  MapWindowPoints(HWND_DESKTOP, GetAncestor(window, GA_PARENT), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

// The extent as the host's room allows it. The upper limit is tested first, so a host
// too small for both limits gives the pane what the host leaves.
int32_t FitExtent(int32_t extent, int32_t least, int32_t most) noexcept {
  if (extent > most) return most;
  if (extent < least) return least;
  return extent;
}

}  // namespace

// ---- size rules ----

int32_t TvlmContainerPane::GetButtonHeight() { return Round(ScaleFactor() * 17.0); }
int32_t TvlmContainerPane::GetButtonWidth() { return Round(ScaleFactor() * 17.0); }
int32_t TvlmContainerPane::GetIconWidth() const noexcept { return Round(ScaleFactor() * 16.0); }
int32_t TvlmContainerPane::GetIconHeight() const noexcept { return Round(ScaleFactor() * 16.0); }

int32_t TvlmContainerPane::GetMenuItemHeight() {
  const double scale = ScaleFactor();
  if (Round(scale * 100.0) == 100) return 22;
  return Round(scale * 22.0 * 0.92);
}

int32_t TvlmContainerPane::GetMinimizedHeaderHeight() {
  return GetHeaderStyle() == 0 && IsMinimized() ? Round(ScaleFactor() * 20.0) : 0;
}

int32_t TvlmContainerPane::GetHeaderHeight() {
  return std::max(Round(FCaptionHeight * static_cast<double>(ScaleFactor())), GetMinimizedHeaderHeight());
}

int32_t TvlmContainerPane::GetRegionWidthWithSplitter() const noexcept {
  return FForm ? 4 + FForm->GetRegionWidth() : 0;
}

int32_t TvlmContainerPane::GetRegionHeightWithSplitter() const noexcept {
  return FForm ? 4 + FForm->GetRegionHeight() : 0;
}

void TvlmContainerPane::SetRegionWidthFromPane(int32_t width) {
  if (!FForm) return;
  if (FForm->IsServiceTaskPane())
    FForm->SetRegionWidth(width);
  else if (FForm->FSplitter != 0)
    FForm->SetRegionWidth(width - 4);
}

void TvlmContainerPane::SetRegionHeightFromPane(int32_t height) {
  if (!FForm) return;
  if (FForm->IsServiceTaskPane())
    FForm->SetRegionHeight(height);
  else if (FForm->FSplitter != 0)
    FForm->SetRegionHeight(height - 4);
}

// ---- the layout ----

void TvlmContainerPane::RecalcScreenPosition() {
  TAppWindow* link = FAppWindow;
  if (!link || !link->FHandle) return;
  try {
    WINDOWPOS& wanted = link->FWantedPosition;
    WINDOWPOS& reduced = link->FReducedPosition;
    const bool frameChanged = (wanted.flags & SWP_FRAMECHANGED) != 0;
    const TvlmContentMargins margins = GetContentMargins();
    const TvlmSplitterSize splitter = GetSplitterSize();
    const bool hidden = IsHidden();
    const bool minimized = IsMinimized();
    const int32_t s = hidden ? splitter.Hidden : splitter.Normal;
    const bool headerVisible = IsHeaderVisible();
    const int32_t h = headerVisible ? GetHeaderHeight() : 0;
    const int32_t minExtent = headerVisible ? h + s + 1 : 10;
    const bool injected = FForm && FForm->FInjected;
    const RECT current = RectInParent(FPaneHandle);
    FPanePos = wanted;
    reduced = wanted;

    const int32_t layout = FForm ? FForm->FLayout : 0;
    switch (layout) {
      case wlLeft:
      case wlRight: {
        const bool left = layout == wlLeft;
        const int32_t move = left ? FSplitterOffset.x : -FSplitterOffset.x;
        int32_t cx = GetRegionWidthWithSplitter() + move;
        if (frameChanged) {
          // The request is the host's reduced place again: only the wanted place grows.
          if (left) {
            FPanePos.x = current.left;
            wanted.x = current.left;
          }
          wanted.cx += cx;
        }
        if (move != 0) {
          // The ruler moved the splitter where it shows, which the host's room may hold
          // short of the stored size: the user's new size is the shown one plus the move.
          cx = FitExtent(GetRegionWidthWithSplitter(), 10, wanted.cx - 10) + move;
          if (injected) SetRegionWidthFromPane(cx);
        }
        if (const int32_t fitted = FitExtent(cx, 10, wanted.cx - 10); fitted != cx) {
          cx = fitted;
          if (move != 0) SetRegionWidthFromPane(cx);
        }
        // A host narrower than the two minimums leaves the pane nothing, not less.
        cx = std::max(cx, 0);
        if (hidden) cx = s;
        if (minimized) cx = h + s;
        cx += margins.Left + margins.Right;
        FPanePos.cx = cx;
        if (!left) FPanePos.x = wanted.x + wanted.cx - cx;
        if (!frameChanged) {
          if (left) reduced.x += cx;
          reduced.cx -= cx;
        }
        break;
      }
      case wlTop:
      case wlBottom: {
        const bool top = layout == wlTop;
        const int32_t move = top ? FSplitterOffset.y : -FSplitterOffset.y;
        int32_t cy = GetRegionHeightWithSplitter() + move;
        if (frameChanged) {
          if (top) {
            FPanePos.y = current.top;
            wanted.y = current.top;
          }
          wanted.cy += cy;
        }
        if (move != 0) {
          // As for the sides: the move starts from the pane as it shows, header included.
          cy = FitExtent(GetRegionHeightWithSplitter() + h, minExtent, wanted.cy - 10) - h + move;
          if (injected) SetRegionHeightFromPane(cy);
        }
        cy += h;
        if (const int32_t fitted = FitExtent(cy, minExtent, wanted.cy - 10); fitted != cy) {
          cy = fitted;
          if (move != 0) SetRegionHeightFromPane(cy - h);
        }
        cy = std::max(cy, 0);
        if (hidden) cy = s;
        if (minimized) cy = h + s;
        cy += margins.Top + margins.Bottom;
        FPanePos.cy = cy;
        if (!top) FPanePos.y = wanted.y + wanted.cy - cy;
        if (!frameChanged) {
          if (top) reduced.y += cy;
          reduced.cy -= cy;
        }
        break;
      }
      case wlClient:
        FForm->FSplitter = 0;
        reduced.cx = 0;
        break;
      case wlDockLeft:
        reduced.x += reduced.cx;
        reduced.cx = 0;
        SetRegionWidthFromPane(FPanePos.cx - margins.Left - margins.Right);
        break;
      case wlDockRight:
        reduced.cx = 0;
        SetRegionWidthFromPane(FPanePos.cx - margins.Left - margins.Right);
        break;
      case wlDockTop:
        reduced.y += reduced.cy;
        reduced.cy = 0;
        SetRegionHeightFromPane(FPanePos.cy - h - margins.Top - margins.Bottom);
        break;
      case wlDockBottom:
        reduced.cy = 0;
        SetRegionHeightFromPane(FPanePos.cy - h - margins.Top - margins.Bottom);
        break;
      default:
        break;
    }

    FPanePos.flags = SWP_NOACTIVATE;
    if (!GetInsertAfter()) FPanePos.flags |= SWP_NOZORDER;
    AdjustHostOffsets();
    // Neither window is ever asked for a negative size.
    FPanePos.cx = std::max(FPanePos.cx, 0);
    FPanePos.cy = std::max(FPanePos.cy, 0);
    reduced.cx = std::max(reduced.cx, 0);
    reduced.cy = std::max(reduced.cy, 0);
    // Decided on the final size: the host offsets may still change it.
    if (FPanePos.cx == current.right - current.left && FPanePos.cy == current.bottom - current.top)
      FPanePos.flags |= SWP_NOSIZE;
    if (FFloatingForm) {
      // The host window goes behind the form that floats beside the pane.
      reduced.hwndInsertAfter = FFloatingForm;
      reduced.flags &= ~SWP_NOZORDER;
    }
  } catch (...) {
    LogException(ClassName() + L".RecalcScreenPosition: " + vcl::CurrentExceptionMessage());
    throw;
  }
}

void TvlmContainerPane::ApplyPosition() {
  if (!FPaneHandle) return;
  const RECT current = RectInParent(FPaneHandle);
  if (current.left != FPanePos.x || current.top != FPanePos.y || current.right - current.left != FPanePos.cx ||
      current.bottom - current.top != FPanePos.cy)
    FPositionChanged = true;
  if (!FPositionChanged) return;
  // A pane not yet shown waits under the desktop: moving it there costs a top-level move
  // the host's start pays for. It is placed when it joins the host's parent.
  if (FAppWindow && FAppWindow->FParentHandle && !IsWindowVisible(FPaneHandle) &&
      GetAncestor(FPaneHandle, GA_PARENT) != FAppWindow->FParentHandle) {
    FPlacementHeld = true;
    return;
  }
  FPlacementHeld = false;
  MarkChanged();
  FPositionChanged = false;
  // What the move uncovers is erased with the next paint, not inside the host's layout:
  // with several panes beside one host the uncovered parts are erased once.
  SetWindowPos(FPaneHandle, GetInsertAfter(), FPanePos.x, FPanePos.y, std::max(FPanePos.cx, 0),
               std::max(FPanePos.cy, 0), FPanePos.flags | SWP_DEFERERASE);
  // The move queued the pane's whole repaint already; what the system marked for erasing
  // would otherwise be erased (a no-op for the pane) inside the host's own move.
  RedrawWindow(FPaneHandle, nullptr, nullptr, RDW_VALIDATE | RDW_NOFRAME | RDW_NOERASE | RDW_NOCHILDREN);
  if (!FForm) return;
  const WINDOWPOS& form = FForm->FFormPos;
  const HWND formWindow = FForm->Handle();
  // The own form floating beside the strip is not inside the pane: it is placed below. A
  // form about to join the pane gets its place there (`EndJoiningPane`).
  if (formWindow != FFloatingForm && !FForm->FJoiningPane) {
    // The pane's own move has usually laid its parts out and placed the form already;
    // asking again would only send the form another round of position messages. A form
    // still waiting under the desktop keeps these coordinates when it joins the pane.
    const RECT now = RectInParent(formWindow);
    if (now.left != form.x || now.top != form.y || now.right - now.left != std::max(form.cx, 0) ||
        now.bottom - now.top != std::max(form.cy, 0))
      SetWindowPos(formWindow, nullptr, form.x, form.y, std::max(form.cx, 0), std::max(form.cy, 0),
                   SWP_NOZORDER | SWP_NOACTIVATE);
    if (FHostVersion == hvVersion14) UpdateWindow(formWindow);
  }
  if (IsMinimized() && FFloatingForm && WM_VLMSETFLOATINGPOS != 0) {
    // The form's in-pane position is relative to the pane; the floating form is a child
    // of the host's parent and follows the strip beside which it floats.
    WINDOWPOS copy = FloatingPosition(FFloatingForm);
    SendMessageW(FFloatingForm, WM_VLMSETFLOATINGPOS, 0, reinterpret_cast<LPARAM>(&copy));
  }
}

SIZE TvlmContainerPane::GetChainExtent() {
  SIZE size{0, 0};
  const TvlmContentMargins margins = GetContentMargins();
  const TvlmSplitterSize splitter = GetSplitterSize();
  const bool hidden = IsHidden();
  const int32_t s = hidden ? splitter.Hidden : splitter.Normal;
  const bool headerVisible = IsHeaderVisible();
  const int32_t h = headerVisible ? GetHeaderHeight() : 0;
  const bool injected = FForm && FForm->FInjected;
  const int32_t layout = FForm ? FForm->FLayout : 0;
  if (layout == wlLeft || layout == wlRight) {
    int32_t cx = layout == wlLeft ? GetRegionWidthWithSplitter() + FSplitterOffset.x
                                  : GetRegionWidthWithSplitter() - FSplitterOffset.x;
    if (FSplitterOffset.x != 0 && injected) SetRegionWidthFromPane(cx);
    if (hidden) cx = s;
    if (IsMinimized()) cx = s + h;
    size.cx = std::max(cx + margins.Left + margins.Right, 0);
  } else if (layout == wlTop || layout == wlBottom) {
    int32_t cy = layout == wlTop ? GetRegionHeightWithSplitter() + FSplitterOffset.y
                                 : GetRegionHeightWithSplitter() - FSplitterOffset.y;
    if (FSplitterOffset.y != 0 && injected) SetRegionHeightFromPane(cy);
    cy += h;
    if (hidden) cy = s;
    if (IsMinimized()) cy = s + h;
    size.cy = std::max(cy + margins.Top + margins.Bottom, 0);
  }
  FSplitterOffset = {0, 0};
  return size;
}

void TvlmContainerPane::GetRegionExtent(int32_t& size) const {
  switch (FForm ? FForm->FLayout : 0) {
    case wlLeft:
    case wlRight:
    case wlDockLeft:
    case wlDockRight:
      size = GetRegionWidthWithSplitter();
      break;
    case wlTop:
    case wlBottom:
    case wlDockTop:
    case wlDockBottom:
      size = GetRegionHeightWithSplitter();
      break;
    case wlClient:
      size = 0;
      break;
    default:
      break;
  }
}

int32_t TvlmContainerPane::GetRegionExtent() const {
  int32_t size = 0;
  GetRegionExtent(size);
  return size;
}

void TvlmContainerPane::UpdatePartBounds(int32_t width, int32_t height) {
  MarkChanged();
  // The parts are rebuilt: forget them without touching their state.
  HotPart = nullptr;
  FPressedPart = nullptr;
  LayoutParts(width, height);
  PostRepaint();
}

// The whole tree is rebuilt from the pane's current state.
void TvlmContainerPane::LayoutParts(int32_t width, int32_t height) {
  if (!FMainParts) return;
  // A paint on another thread walks the tree under this mutex; it never waits for this
  // thread while holding it, so the wait has no limit.
  PaintLock lock(FPaintMutex, INFINITE);
  FMainParts->InitParams();
  FMainParts->SetBounds({0, 0, width, height});
}

void TvlmContainerPane::ApplyFormRect(const RECT& rect) {
  if (!FForm) return;
  // A pane too small for its chrome gives the form no room, never less.
  RECT area = rect;
  area.right = std::max(area.right, area.left);
  area.bottom = std::max(area.bottom, area.top);
  FForm->ApplyFormRect(area);
}

// ---- splitter resizing ----

void TvlmContainerPane::DrawSplitterRuler(POINT offset, const RECT& rect, bool store) {
  if (!FAppWindow || !FForm || HasNoSplitter()) return;
  const int32_t layout = FForm->FLayout;
  const bool sideways = layout == wlLeft || layout == wlRight;
  if (!sideways && layout != wlTop && layout != wlBottom) return;
  InvertSplitterBar(FAppWindow->FParentHandle, layout, rect, offset);
  if (!store) return;
  if (sideways)
    SetSplitterOffset(offset.x, 0);
  else
    SetSplitterOffset(0, offset.y);
}

void TvlmContainerPane::RefreshHost() {
  if (!FAppWindow) return;
  LockUpdate(FAppWindow->FParentHandle);
  try {
    FAppWindow->VlmRefresh();
  } catch (...) {
    LockUpdate(nullptr);
    throw;
  }
  LockUpdate(nullptr);
}

RECT TvlmContainerPane::QueryHostPosition() {
  RECT rect{0, 0, 0, 0};
  if (!FAppWindow || !FAppWindow->FHandle || WM_VLMGETAPPWINDOWPOS == 0) return rect;
  WINDOWPOS position{};
  if (SendMessageW(FAppWindow->FHandle, WM_VLMGETAPPWINDOWPOS, 0, reinterpret_cast<LPARAM>(&position)) == VlmMessageAck &&
      IsMeaningfulPosition(position, L"WM_VLMGETAPPWINDOWPOS"))
    rect = {position.x, position.y, position.x + position.cx, position.y + position.cy};
  return rect;
}

// ---- the Excel variant ----

TvlmContentMargins TvlmXLContainerPane::GetContentMargins() {
  int32_t top = 2;
  if ((FrameStyle() & 2) != 0 || GetLayout() == wlBottom) top = 0;
  return {0, top, 0, 0};
}

void TvlmXLContainerPane::AdjustHostOffsets() {
  TvlmForm* form = Form();
  TAppWindow* link = Link();
  if (!form || !link) return;
  WINDOWPOS& pane = FPanePos;
  WINDOWPOS& host = link->FReducedPosition;
  const bool hidden = IsHidden();
  switch (form->FHostVersion) {
    case hvVersion12:
      if (form->FLayout == wlLeft) {
        pane.x += 1;
        host.x += 1;
        host.cx -= 1;
      } else if (form->FLayout == wlRight && hidden) {
        pane.x -= 1;
        host.cx -= 1;
      } else if (form->FLayout == wlTop && hidden) {
        pane.y += 1;
        host.y += 1;
        host.cy -= 1;
      }
      break;
    case hvVersion14:
      if (form->FLayout == wlLeft) {
        pane.x -= 1;
        pane.y -= 1;
        pane.cy += 2;
        host.x -= 1;
        host.cx += 1;
      } else if (form->FLayout == wlRight) {
        pane.x += 1;
        pane.y -= 1;
        pane.cy += 2;
        host.cx += 1;
      } else if (form->FLayout == wlTop) {
        pane.y -= 1;
        host.y -= 1;
        host.cy += 1;
      } else if (form->FLayout == wlBottom) {
        pane.y += 1;
        host.cy += 1;
      }
      break;
    default:
      if (form->FLayout == wlLeft) {
        pane.x += 1;
        pane.y += 1;
        pane.cy -= 1;
      } else if (form->FLayout == wlRight) {
        pane.x -= 1;
        pane.y += 1;
        pane.cy -= 1;
        host.cx -= 1;
      } else if (form->FLayout == wlTop) {
        pane.x += 1;
        pane.y += 1;
        pane.cx -= 1;
      } else if (form->FLayout == wlBottom) {
        pane.x += 1;
        pane.cx -= 1;
      }
      break;
  }
}

}  // namespace vlm
