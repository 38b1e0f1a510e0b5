// A form of the place shown floating beside the minimized pane, asked for from the
// gallery of forms.
#include <memory>
#include <utility>

#include "engine/base/vlmGlobals.h"
#include "engine/base/vlmLog.h"
#include "engine/forms/vlmContainer.h"
#include "engine/forms/vlmForm.h"
#include "engine/host/vlmAppWindow.h"
#include "engine/pane/vlmContainerPane.h"
#include "engine/pane/vlmPaneHeaderParts.h"
#include "engine/pane/vlmPaneScopes.h"

namespace vlm {

bool TvlmContainerPane::IsFormOfPlace(HWND window) const noexcept {
  if (!window) return false;
  if (FForm && FForm->HandleAllocated() && FForm->Handle() == window) return true;
  return FContainer && FContainer->IndexOfHandle(window) >= 0;
}

// Every form asked here runs its own code, which may free this pane.
void TvlmContainerPane::GalleryItemClick(TvlmPanePart* sender) {
  const TvlmLifeWatch alive = AliveToken();
  // Parts the click frees (the place may go to another form) outlive the handler; a form
  // asked meanwhile may free the pane, and the bracket then leaves it alone.
  TvlmPaneUpdateScope update(*this);
  int index = -1;
  HWND window = nullptr;
  if (auto* item = dynamic_cast<TvlmPanePartGalleryItem*>(sender); item && FForm) {
    index = item->FormIndex;
    if (const FormParam* entry = GetFormEntry(index)) {
      window = entry->FormWindow;
    } else {
      window = FForm->Handle();
      index = -1;
    }
  }
  // Without a form to show nothing changes: the pane must not hide for a stray click.
  if (window) {
    if (window == FFloatingForm) {
      SetFloatingForm(nullptr);
    } else {
      const bool floats =
          WM_VLMSUPPORTMINIMIZE != 0 && SendMessageW(window, WM_VLMSUPPORTMINIMIZE, 0, 0) == VlmMessageAck;
      if (!alive.Alive()) return;
      if (floats) {
        SetFloatingForm(window);
      } else {
        // A form that cannot float gets the place. The pane goes with the place: a refused
        // hand-over leaves the form in its place and the pane with it.
        SetFloatingForm(nullptr);
        if (alive.Alive() && FForm) FForm->VlmExtract(index);
        if (alive.Alive() && (!FForm || !FForm->FInjected)) HidePane();
      }
    }
    if (!alive.Alive()) return;
  }
  if (sender) sender->SetState(psNormal);
}

bool TvlmContainerPane::ShowFloatingForm(HWND window) {
  const TvlmLifeWatch alive = AliveToken();
  WINDOWPOS pos = FPanePos;
  // A form of the older design expects the position inside the header.
  const bool redesigned = WM_VLMREDESIGNSUPPORT != 0 && SendMessageW(window, WM_VLMREDESIGNSUPPORT, 2, 0) == VlmMessageAck;
  if (!alive.Alive()) return false;
  if (!redesigned) {
    const int32_t h = GetHeaderHeight();
    switch (GetLayout()) {
      case wlLeft:
        pos.x += h;
        break;
      case wlRight:
        pos.x -= h;
        break;
      case wlTop:
        pos.y += h;
        break;
      case wlBottom:
        pos.y -= h;
        break;
      default:
        break;
    }
  }
  return WM_VLMSHOWFLOATING != 0 && SendMessageW(window, WM_VLMSHOWFLOATING, reinterpret_cast<WPARAM>(FPaneHandle),
                                                 reinterpret_cast<LPARAM>(&pos)) == VlmMessageAck;
}

// As the form placed itself when it began to float: beside the header strip, the header
// counted once, inside the content margins.
WINDOWPOS TvlmContainerPane::FloatingPosition(HWND window) {
  WINDOWPOS pos = FPanePos;
  RECT current{};
  if (window && GetWindowRect(window, &current)) {
    const int32_t w = current.right - current.left;
    const int32_t v = current.bottom - current.top;
    const int32_t h = GetHeaderHeight();
    const TvlmContentMargins m = GetContentMargins();
    switch (GetLayout()) {
      case wlLeft:
      case wlRight:
        pos.x = GetLayout() == wlLeft ? FPanePos.x + h + m.Left - 1 : FPanePos.x + FPanePos.cx - w - h - m.Right + 1;
        pos.cx = w;
        pos.y = FPanePos.y + m.Top;
        pos.cy = FPanePos.cy - (m.Top + m.Bottom);
        break;
      case wlTop:
      case wlBottom:
        pos.y = GetLayout() == wlTop ? FPanePos.y + h + m.Top - 1 : FPanePos.y + FPanePos.cy - v - h - m.Bottom + 1;
        pos.cy = v;
        pos.x = FPanePos.x + m.Left;
        pos.cx = FPanePos.cx - (m.Left + m.Right);
        break;
      default:
        break;
    }
  }
  pos.hwnd = window;
  return pos;
}

// The floating forms' answers may free this pane.
void TvlmContainerPane::SetFloatingForm(HWND window) {
  if (window == FFloatingForm) return;
  const TvlmLifeWatch alive = AliveToken();
  if (FFloatingForm) {
    // Cleared before the form hears of it: the form's watch closes it towards this pane
    // once more on its way out, which must find nothing left to end.
    const HWND previous = std::exchange(FFloatingForm, nullptr);
    if (WM_VLMHIDEFLOATING != 0) SendMessageW(previous, WM_VLMHIDEFLOATING, 0, 0);
    if (!alive.Alive()) return;
    if (FAppWindow && FAppWindow->FHandle) PaintWindowTree(FAppWindow->FHandle);
    EnableHostWindow(true);
    BeginUpdate();
    if (FMainParts) FMainParts->SetChildrenState(psNormal, nullptr, true);
    MarkChanged();
    EndUpdate();
  }
  if (window) {
    EnableHostWindow(false);
    const bool shown = ShowFloatingForm(window);
    if (!alive.Alive()) return;
    if (!shown) {
      // Nothing floats, so nothing may keep the host window disabled.
      EnableHostWindow(true);
      window = nullptr;
    }
  }
  FFloatingForm = window;
}

}  // namespace vlm
