// A form shown floating beside its minimized pane: placing it, its painted frame, and
// ending the display.
#include <utility>

#include "classlib/Exceptions.h"
#include "engine/base/vlmGlobals.h"
#include "engine/base/vlmLog.h"
#include "engine/drawing/vlmGdiPAPI.h"
#include "engine/drawing/vlmTheme.h"
#include "engine/forms/vlmForm.h"
#include "engine/forms/vlmFormRegion.h"
#include "engine/hooks/vlmFormHook.h"
#include "engine/host/vlmAppWindow.h"
#include "engine/pane/vlmContainerPane.h"

namespace vlm {

namespace {

// The frame of a floating form, on every side; the position adds it twice to the region.
constexpr int32_t kFloatingFrame = 6;

// The window's whole device context, released after the drawing objects made on it.
class WindowDC {
 public:
  explicit WindowDC(HWND window) noexcept : window_(window), dc_(GetWindowDC(window)) {}
  ~WindowDC() {
    if (dc_) ReleaseDC(window_, dc_);
  }
  WindowDC(const WindowDC&) = delete;
  WindowDC& operator=(const WindowDC&) = delete;
  HDC Get() const noexcept { return dc_; }

 private:
  HWND window_;
  HDC dc_;
};

}  // namespace

WINDOWPOS TvlmForm::GetFloatingPosition(HWND paneWindow, const WINDOWPOS& pos) {
  // A pane of the newer design has the header outside the position it gives.
  int32_t h = 0;
  if (FContainerPane && paneWindow && WM_VLMREDESIGNSUPPORT != 0 &&
      SendMessageW(paneWindow, WM_VLMREDESIGNSUPPORT, 2, 0) == VlmMessageAck)
    h = FContainerPane->GetHeaderHeight();
  const TvlmContentMargins m = FContainerPane ? FContainerPane->GetContentMargins() : TvlmContentMargins{0, 0, 0, 0};
  const int32_t w = GetRegionWidth() + 2 * kFloatingFrame;
  const int32_t v = GetRegionHeight() + 2 * kFloatingFrame;
  WINDOWPOS p = pos;
  switch (FLayout) {
    case wlLeft:
      p.x = p.x + h + m.Left - 1;
      p.cx = w;
      p.y = p.y + m.Top;
      p.cy = p.cy - (m.Top + m.Bottom);
      break;
    case wlRight:
      p.x = p.x + p.cx - w - h - m.Right + 1;
      p.cx = w;
      p.y = p.y + m.Top;
      p.cy = p.cy - (m.Top + m.Bottom);
      break;
    case wlTop:
      p.y = p.y + h + m.Top - 1;
      p.cy = v;
      p.x = p.x + m.Left;
      p.cx = p.cx - (m.Left + m.Right);
      break;
    case wlBottom:
      p.y = p.y + p.cy - v - h - m.Bottom + 1;
      p.cy = v;
      p.x = p.x + m.Left;
      p.cx = p.cx - (m.Left + m.Right);
      break;
    default:
      break;
  }
  return p;
}

void TvlmForm::ShowFloating(HWND paneWindow, const WINDOWPOS& pos) {
  // The activation raises the form's handler, which may free the form.
  const TvlmLifeWatch alive = AliveToken();
  try {
    if (FFormRegion) FFormRegion->Refresh();
    const WINDOWPOS p = GetFloatingPosition(paneWindow, pos);
    EndFloating();
    FFloating = true;
    const HWND window = Handle();
    SetParent(window, FAppWindow ? FAppWindow->ParentHandle() : nullptr);
    SetWindowPos(window, HWND_TOP, p.x, p.y, p.cx, p.cy, SWP_NOACTIVATE);
    SendMessageW(window, vcl::CM_BORDERCHANGED, 0, 0);
    if (FAppWindow) FAppWindow->SetClipStyles();
    DoSetVisible(true);
    ActivateForm();
    if (!alive.Alive()) return;
    FFormHook = new TvlmFormHook(paneWindow, window, TvlmFormHook::ModeFor(FItemType));
  } catch (...) {
    LogException(LoggedClassName(this, alive) + L".ShowFloating: " + vcl::CurrentExceptionMessage());
    throw;
  }
}

void TvlmForm::HideAsModal() {
  const TvlmLifeWatch alive = AliveToken();
  try {
    FFloating = false;
    if (FAppWindow) FAppWindow->RestoreClipStyles();
    DeactivateForm();
    if (!alive.Alive()) return;
    DoSetVisible(false);
    SetParent(Handle(), nullptr);
    EndFloating();
  } catch (...) {
    LogException(LoggedClassName(this, alive) + L".HideAsModal: " + vcl::CurrentExceptionMessage());
    throw;
  }
}

void TvlmForm::EndFloating() {
  // Taken out first: freeing the watch closes the form towards its pane, which may end
  // the display again from inside.
  if (TvlmFormHook* hook = std::exchange(FFormHook, nullptr)) {
    delete hook;
    if (FParentWindow && IsWindowVisible(FParentWindow)) ::SetFocus(FParentWindow);
  }
  FFloating = false;
}

void TvlmForm::SetFloatingPosition(const WINDOWPOS& pos) {
  int32_t cx = pos.cx;
  int32_t cy = pos.cy;
  if (IsFixedSize()) {
    if (FLayout == wlLeft || FLayout == wlRight) cx = Width();
    if (FLayout == wlTop || FLayout == wlBottom) cy = Height();
  }
  SetWindowPos(Handle(), nullptr, pos.x, pos.y, cx, cy, SWP_NOACTIVATE | SWP_NOZORDER);
}

LRESULT TvlmForm::FloatingMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) {
  handled = true;
  if (msg == 0) {
    handled = false;
    return 0;
  }
  if (msg == WM_VLMMOUSELEAVE) {
    // The cursor left for another program: the next click anywhere comes to this thread.
    if (FFormHook) FFormHook->SetCapture(true);
    return 0;
  }
  if (msg == WM_VLMREDESIGNSUPPORT) return SupportsRedesign(static_cast<int32_t>(wParam)) ? VlmMessageAck : 0;
  if (msg == WM_VLMSHOWFLOATING) {
    const auto paneWindow = reinterpret_cast<HWND>(wParam);
    const WINDOWPOS* pos = MessageRecord<WINDOWPOS>(lParam, L"WM_VLMSHOWFLOATING");
    if (!pos || !IsMessageWindow(paneWindow, L"WM_VLMSHOWFLOATING") ||
        !IsMeaningfulPosition(*pos, L"WM_VLMSHOWFLOATING"))
      return 0;
    if (GetRestoreFromMinimizedState()) {
      // The pane disabled the host window for the display that does not come; the form
      // restores its region once this message is done.
      if (FAppWindow && FAppWindow->FHandle) EnableWindow(FAppWindow->FHandle, TRUE);
      if (WM_VLMCOMMAND != 0) PostMessageW(Handle(), WM_VLMCOMMAND, vlmActivate, 0);
      return 0;
    }
    ShowFloating(paneWindow, *pos);
    return VlmMessageAck;
  }
  // Only a pane that floats the form has reason to hide or move it so; from anyone else
  // these would take a docked form out of its pane.
  if (msg == WM_VLMHIDEFLOATING) {
    if (FFloating) HideAsModal();
    return VlmMessageAck;
  }
  if (msg == WM_VLMSETFLOATINGPOS) {
    const WINDOWPOS* pos = MessageRecord<WINDOWPOS>(lParam, L"WM_VLMSETFLOATINGPOS");
    if (!pos || !FFloating || !IsMeaningfulPosition(*pos, L"WM_VLMSETFLOATINGPOS")) return 0;
    SetFloatingPosition(*pos);
    return VlmMessageAck;
  }
  handled = false;
  return 0;
}

void TvlmForm::PaintMinimized() {
  if (!FTheme) return;
  const HWND window = Handle();
  const WindowDC dc(window);
  if (!dc.Get()) return;
  TvlmColor line = SysColorToARGB(COLOR_BTNSHADOW);
  TvlmColor face = DarkenColor(SysColorToARGB(COLOR_BTNFACE), 3);
  if (FHostVersion == hvVersion11 || FHostVersion == hvVersion12 || FHostVersion == hvVersion14) {
    line = FTheme->FFrameLineColor;
    face = FTheme->FFrameFaceColor;
  }
  RECT r{};
  GetWindowRect(window, &r);
  OffsetRect(&r, -r.left, -r.top);
  const int32_t b = GetBorderWidth();
  RECT i = r;
  InflateRect(&i, -b, -b);

  TvlmGPGraphics graphics(dc.Get());
  TvlmGPRegion band(RectToGPRect(r));
  band.Combine(RectToGPRect(i));
  TvlmGPSolidBrush brush(face);
  graphics.FillRegion(&brush, &band);
  TvlmGPPen pen(line, 1);
  // Outlines cover their right and bottom edges: the outer one is drawn one pixel in,
  // the inner one one pixel out on its left and top.
  graphics.DrawRectangle(&pen, r.left, r.top, r.right - 1 - r.left, r.bottom - 1 - r.top);
  graphics.DrawRectangle(&pen, i.left - 1, i.top - 1, i.right - (i.left - 1), i.bottom - (i.top - 1));
  if (FHostVersion == hvVersion9 || FHostVersion == hvVersion10) {
    pen.SetColor(0xFFFFFFFF);
    RECT white{r.left, r.top, r.right - 1, r.bottom - 1};
    for (const int inset : {1, 3}) {
      InflateRect(&white, -inset, -inset);
      graphics.DrawRectangle(&pen, white.left, white.top, white.right - white.left, white.bottom - white.top);
    }
  }
}

}  // namespace vlm
