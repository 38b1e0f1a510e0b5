// The splitter ruler: the bar drawn while the splitter is dragged, the limits of the
// drag and the size applied on release.
#include "engine/pane/vlmContainerPaneRuler.h"

#include <exception>
#include <memory>

#include "classlib/Exceptions.h"
#include "engine/base/vlmErrors.h"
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

void InvertSplitterBar(HWND parent, int32_t layout, const RECT& rect, POINT offset) noexcept {
  const bool sideways = layout == wlLeft || layout == wlRight;
  if (!parent || (!sideways && layout != wlTop && layout != wlBottom)) return;
  HDC dc = GetWindowDC(parent);
  if (!dc) return;
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  if (sideways)
    PatBlt(dc, rect.left + offset.x, rect.top, width + 1, height, PATINVERT);
  else
    PatBlt(dc, rect.left, rect.top + offset.y, width, height + 1, PATINVERT);
  ReleaseDC(parent, dc);
}

TvlmSplitterRuler::TvlmSplitterRuler(TvlmContainerPane* pane, const RECT& splitterRect)
    : RulerMode(pane ? pane->GetRulerMode() : true), SplitterRect(splitterRect), Pane(pane) {}

TvlmSplitterRuler::~TvlmSplitterRuler() { EraseBar(); }

bool TvlmSplitterRuler::ResizingOn() const noexcept { return Pane && !Pane->HasNoSplitter(); }

// The bar lies where it was drawn: the window and layout of the press erase it, even
// when the pane has lost its link or resizing since.
void TvlmSplitterRuler::InvertBar(POINT offset) noexcept { InvertSplitterBar(FBarWindow, FBarLayout, RulerRect, offset); }

void TvlmSplitterRuler::EraseBar() noexcept {
  if (!FBarShown) return;
  if (!FBarHidden) InvertBar(Offset);
  FBarShown = false;
  FBarHidden = false;
}

// Drawn only while the pane is linked and may be resized, as the pane draws it.
void TvlmSplitterRuler::DrawBar(POINT offset) noexcept {
  EraseBar();
  Offset = offset;
  if (!Pane || !Pane->Link() || !Pane->Form() || !ResizingOn() || !IsWindow(FBarWindow)) return;
  InvertBar(Offset);
  FBarShown = true;
}

void TvlmSplitterRuler::HideBar() noexcept {
  if (!FBarShown || FBarHidden) return;
  InvertBar(Offset);
  FBarHidden = true;
}

void TvlmSplitterRuler::ShowBar() noexcept {
  if (!FBarShown || !FBarHidden) return;
  FBarHidden = false;
  InvertBar(Offset);
}

void TvlmSplitterRuler::BeginResize(POINT point) {
  Offset = {0, 0};
  if (!Pane || Pane->IsMinimized() || !ResizingOn()) return;
  Tracking = true;
  StartPoint = point;
  TAppWindow* link = Pane->Link();
  FBarWindow = link ? link->FParentHandle : nullptr;
  FBarLayout = Pane->GetLayout();
  const RECT pane = ScreenRect(Pane->Handle());
  const RECT parent = ScreenRect(FBarWindow);
  RulerRect = SplitterRect;
  OffsetRect(&RulerRect, pane.left - parent.left, pane.top - parent.top);
  Started = true;
  if (RulerMode) {
    // A repaint still queued would paint over the bar, and the first erase would then
    // leave an inverted copy behind: the pane is painted before the bar goes on it.
    MSG msg;
    for (int round = 0; round < 4 && Pane && Pane->Handle() &&
                        PeekMessageW(&msg, Pane->Handle(), WM_PAINT, WM_PAINT, PM_REMOVE);
         ++round)
      DispatchMessageW(&msg);
    DrawBar(Offset);
  }
}

void TvlmSplitterRuler::MoveTo(WPARAM keys, POINT point) noexcept {
  // A move that a handler's message loop delivers while the check runs is dropped.
  if (keys != kLeftButtonAlone || !Tracking || !Started || !Pane || Busy) return;
  const POINT delta{point.x - StartPoint.x, point.y - StartPoint.y};
  // The check runs user code: the bar is off the screen meanwhile, so that nothing
  // painted while it runs is inverted by the next erase.
  const POINT shown = Offset;
  const bool wasShown = FBarShown;
  EraseBar();
  bool accepted = false;
  Busy = true;
  try {
    accepted = CheckPosition(delta);
  } catch (...) {
    Busy = false;
    Fail(L"TvlmSplitterRuler.MoveTo");
    return;
  }
  Busy = false;
  // The handler's loop may have brought the release or a capture loss, or freed the pane.
  if (!Pane || !Tracking || !Started) return;
  if (RulerMode) {
    if (accepted || wasShown) DrawBar(accepted ? delta : shown);
    return;
  }
  if (!accepted) return;
  Busy = true;
  const RECT before = ScreenRect(Pane->Handle());
  try {
    Pane->SetSplitterOffset(delta.x, delta.y);
    Pane->RefreshHost();
  } catch (...) {
    Busy = false;
    Fail(L"TvlmSplitterRuler.MoveTo");
    return;
  }
  Busy = false;
  if (!Pane) return;
  Pane->SetSplitterOffset(0, 0);
  // The layout adds each offset to the size the pane has, so the next move counts from
  // where the splitter stands now. A right or bottom pane moved its own origin with the
  // splitter, which the press point in its coordinates already follows.
  const RECT after = ScreenRect(Pane->Handle());
  if (FBarLayout == wlLeft) StartPoint.x += (after.right - after.left) - (before.right - before.left);
  if (FBarLayout == wlTop) StartPoint.y += (after.bottom - after.top) - (before.bottom - before.top);
}

void TvlmSplitterRuler::EndResize() noexcept {
  TvlmContainerPane* pane = Pane;
  const bool apply = Started && ResizingOn();
  Tracking = false;
  Started = false;
  // Whatever resizing says now, the bar goes.
  EraseBar();
  if (!pane) return;
  try {
    if (apply && RulerMode) {
      // The move is left for the layout that follows.
      if (FBarLayout == wlLeft || FBarLayout == wlRight)
        pane->SetSplitterOffset(Offset.x, 0);
      else if (FBarLayout == wlTop || FBarLayout == wlBottom)
        pane->SetSplitterOffset(0, Offset.y);
      pane->RefreshHost();
    }
  } catch (...) {
    ReportCurrentError(L"TvlmSplitterRuler.EndResize");
  }
  // The layout may have freed the pane, which then cancelled the ruler.
  if (Pane) Pane->SetSplitterOffset(0, 0);
  Pane = nullptr;
}

void TvlmSplitterRuler::Cancel() noexcept {
  Tracking = false;
  Started = false;
  EraseBar();
  TvlmContainerPane* pane = Pane;
  Pane = nullptr;
  if (pane) pane->SetSplitterOffset(0, 0);
}

void TvlmSplitterRuler::Fail(const wchar_t* location) noexcept {
  const std::exception_ptr error = std::current_exception();
  TvlmContainerPane* pane = Pane;
  Cancel();
  // The pane hears of the capture's loss and drops the ruler.
  if (pane && pane->Handle() && GetCapture() == pane->Handle()) ReleaseCapture();
  try {
    std::rethrow_exception(error);
  } catch (...) {
    ReportCurrentError(location);
  }
}

HWND TvlmSplitterRuler::LimitWindow() const noexcept {
  TAppWindow* link = Pane->Link();
  const HWND host = link->FHandle;
  if (WM_VLMEXISTLAYOUT == 0) return host;
  HWND slot = host;
  const LRESULT answer = SendMessageW(host, WM_VLMEXISTLAYOUT, static_cast<WPARAM>(wlClient), reinterpret_cast<LPARAM>(&slot));
  // The slot is written by whichever add-in owns the client layout: only a window of
  // this process may limit the move.
  if (answer != VlmMessageAck || slot == host) return host;
  if (slot && IsWindowOfThisProcess(slot)) return slot;
  if (!FLimitRefused) {
    FLimitRefused = true;
    LogWarning(L"WM_VLMEXISTLAYOUT: the client-layout window is no window of this process; the host limits the move");
  }
  return host;
}

bool TvlmSplitterRuler::CheckPosition(POINT delta) {
  if (!Pane) return false;
  if (TvlmForm* form = Pane->Form(); form && !form->DoVlmSplitterMove(delta)) return false;
  // The handler may have ended the drag or freed the pane.
  if (!Pane || !Started) return false;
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
  FSplitterRuler = std::make_shared<TvlmSplitterRuler>(this, rect);
}

bool TvlmContainerPane::SplitterRulerActive() { return FSplitterRuler != nullptr; }

// Each operation holds the ruler while it runs: the handler it calls may end the drag
// (which drops the ruler) or free the pane (whose destructor cancels it).
void TvlmContainerPane::SplitterRulerMoveTo(WPARAM keys, POINT point) {
  const std::shared_ptr<TvlmSplitterRuler> ruler = FSplitterRuler;
  if (ruler) ruler->MoveTo(keys, point);
}

void TvlmContainerPane::SplitterRulerBeginResize(POINT point) {
  const std::shared_ptr<TvlmSplitterRuler> ruler = FSplitterRuler;
  if (ruler) ruler->BeginResize(point);
}

// The ruler stays the pane's while it ends, so that a pane freed by the layout it starts
// still cancels it, and goes afterwards whatever its end did.
void TvlmContainerPane::SplitterRulerEndResize() {
  const std::shared_ptr<TvlmSplitterRuler> ruler = FSplitterRuler;
  if (!ruler) return;
  const std::weak_ptr<int> alive = FLifeToken;
  ruler->EndResize();
  if (!alive.expired() && FSplitterRuler == ruler) FSplitterRuler.reset();
}

void TvlmContainerPane::CancelSplitterRuler() noexcept {
  const std::shared_ptr<TvlmSplitterRuler> ruler = std::move(FSplitterRuler);
  if (ruler) ruler->Cancel();
}

}  // namespace vlm
