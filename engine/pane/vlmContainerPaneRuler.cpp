// The splitter ruler: the bar drawn while the splitter is dragged, the limits of the
// drag and the size applied on release.
#include "engine/pane/vlmContainerPaneRuler.h"

#include <memory>

#include "classlib/Exceptions.h"
#include "engine/base/vlmGlobals.h"
#include "engine/base/vlmLog.h"
#include "engine/forms/vlmForm.h"
#include "engine/host/vlmAppWindow.h"
#include "engine/pane/vlmContainerPane.h"

namespace vlm {
namespace {

// The screen rectangle of a window, or an empty one at the origin when there is none.
RECT ScreenRect(HWND window) noexcept {
  RECT rect{};
  if (window) GetWindowRect(window, &rect);
  return rect;
}

// Only the left button, no other button and neither Shift nor Ctrl.
constexpr WPARAM kLeftButtonAlone = MK_LBUTTON;

}  // namespace

TvlmSplitterRuler::TvlmSplitterRuler(TvlmContainerPane* pane, const RECT& splitterRect)
    : RulerMode(pane ? pane->GetRulerMode() : true), SplitterRect(splitterRect), Pane(pane) {}

bool TvlmSplitterRuler::ResizingOn() const noexcept { return Pane && !Pane->HasNoSplitter(); }

void TvlmSplitterRuler::BeginResize(POINT point) {
  Offset = {0, 0};
  if (!Pane || Pane->IsMinimized() || !ResizingOn()) return;
  Tracking = true;
  StartPoint = point;
  TAppWindow* link = Pane->Link();
  const RECT pane = ScreenRect(Pane->Handle());
  const RECT parent = ScreenRect(link ? link->FParentHandle : nullptr);
  RulerRect = SplitterRect;
  OffsetRect(&RulerRect, pane.left - parent.left, pane.top - parent.top);
  Started = true;
  if (RulerMode) {
    // A repaint still queued would paint over the bar, and the first erase would then
    // leave an inverted copy behind: the pane is painted before the bar goes on it.
    MSG msg;
    for (int round = 0; round < 4 && Pane->Handle() && PeekMessageW(&msg, Pane->Handle(), WM_PAINT, WM_PAINT, PM_REMOVE); ++round)
      DispatchMessageW(&msg);
    Pane->DrawSplitterRuler(Offset, RulerRect, false);
    FBarShown = true;
  }
}

void TvlmSplitterRuler::MoveTo(WPARAM keys, POINT point) {
  if (keys != kLeftButtonAlone || !Tracking || !Started) return;
  const POINT delta{point.x - StartPoint.x, point.y - StartPoint.y};
  if (!CheckPosition(delta)) return;
  if (RulerMode) {
    // Drawn twice at one place the bar is gone: erase the old, draw the new.
    Pane->DrawSplitterRuler(Offset, RulerRect, false);
    Pane->DrawSplitterRuler(delta, RulerRect, false);
    FBarShown = true;
    Offset = delta;
    return;
  }
  if (Busy) return;
  Busy = true;
  try {
    Pane->SetSplitterOffset(delta.x, delta.y);
    Pane->RefreshHost();
    Pane->SetSplitterOffset(0, 0);
  } catch (...) {
    Pane->SetSplitterOffset(0, 0);
    Busy = false;
    throw;
  }
  Busy = false;
}

void TvlmSplitterRuler::EndResize() {
  if (!Started || !ResizingOn()) return;
  Tracking = false;
  try {
    if (RulerMode) {
      // Erases the bar and leaves the move for the layout that follows.
      Pane->DrawSplitterRuler(Offset, RulerRect, true);
      FBarShown = false;
      Pane->RefreshHost();
    }
  } catch (...) {
    Pane->SetSplitterOffset(0, 0);
    throw;
  }
  Pane->SetSplitterOffset(0, 0);
}

void TvlmSplitterRuler::Cancel() noexcept {
  Tracking = false;
  Started = false;
  if (!FBarShown || !Pane) return;
  FBarShown = false;
  try {
    Pane->DrawSplitterRuler(Offset, RulerRect, false);
  } catch (...) {
    try {
      LogException(L"TvlmSplitterRuler.Cancel: " + vcl::CurrentExceptionMessage());
    } catch (...) {
    }
  }
  Pane->SetSplitterOffset(0, 0);
}

HWND TvlmSplitterRuler::LimitWindow() const noexcept {
  TAppWindow* link = Pane->Link();
  const HWND host = link->FHandle;
  if (WM_VLMEXISTLAYOUT == 0) return host;
  HWND slot = host;
  const LRESULT answer = SendMessageW(host, WM_VLMEXISTLAYOUT, static_cast<WPARAM>(wlClient), reinterpret_cast<LPARAM>(&slot));
  // The slot is written by whichever add-in owns the client layout: only a window of
  // this process may limit the move.
  if (answer == VlmMessageAck && slot && IsWindowOfThisProcess(slot)) return slot;
  return host;
}

bool TvlmSplitterRuler::CheckPosition(POINT delta) {
  if (!Pane) return false;
  if (TvlmForm* form = Pane->Form(); form && !form->DoVlmSplitterMove(delta)) return false;
  TAppWindow* link = Pane->Link();
  if (!link || !link->FHandle) return true;
  const RECT origin = ScreenRect(link->FParentHandle);
  RECT limit = ScreenRect(LimitWindow());
  RECT pane = ScreenRect(Pane->Handle());
  OffsetRect(&limit, -origin.left, -origin.top);
  OffsetRect(&pane, -origin.left, -origin.top);
  const int32_t w = Pane->FPanePos.cx;
  const int32_t h = Pane->FPanePos.cy;
  const bool header = Pane->IsHeaderVisible();
  const int32_t headerHeight = header ? Pane->GetHeaderHeight() : 0;
  switch (Pane->GetLayout()) {
    case wlLeft:
    case wlRight:
      if (Pane->GetLayout() == wlLeft)
        limit.left -= w;
      else
        limit.right += w;
      limit.top = pane.top;
      limit.bottom = pane.bottom;
      InflateRect(&limit, -10, 0);
      break;
    case wlTop:
      limit.top -= h;
      if (header) limit.top += headerHeight - 10;
      InflateRect(&limit, 0, -10);
      break;
    case wlBottom:
      limit.bottom += h;
      if (header) limit.bottom -= headerHeight - 10;
      InflateRect(&limit, 0, -10);
      break;
    default:
      break;
  }
  const POINT at{pane.left + StartPoint.x + delta.x, pane.top + StartPoint.y + delta.y};
  return PtInRect(&limit, at) != FALSE;
}

// ---- the pane's side ----

void TvlmContainerPane::CreateSplitterRuler(const RECT& rect) {
  if (FSplitterRuler) return;
  FSplitterRuler = std::make_unique<TvlmSplitterRuler>(this, rect);
}

bool TvlmContainerPane::SplitterRulerActive() { return FSplitterRuler != nullptr; }

void TvlmContainerPane::SplitterRulerMoveTo(WPARAM keys, POINT point) {
  if (FSplitterRuler) FSplitterRuler->MoveTo(keys, point);
}

void TvlmContainerPane::SplitterRulerBeginResize(POINT point) {
  if (FSplitterRuler) FSplitterRuler->BeginResize(point);
}

// The ruler goes whatever its end did.
void TvlmContainerPane::SplitterRulerEndResize() {
  std::unique_ptr<TvlmSplitterRuler> ruler = std::move(FSplitterRuler);
  if (ruler) ruler->EndResize();
}

void TvlmContainerPane::CancelSplitterRuler() noexcept {
  std::unique_ptr<TvlmSplitterRuler> ruler = std::move(FSplitterRuler);
  if (ruler) ruler->Cancel();
}

}  // namespace vlm
