// A form of the place shown floating beside the minimized pane, asked for from the
// gallery of forms.
#include <utility>

#include "engine/base/vlmGlobals.h"
#include "engine/base/vlmLog.h"
#include "engine/forms/vlmContainer.h"
#include "engine/forms/vlmForm.h"
#include "engine/host/vlmAppWindow.h"
#include "engine/pane/vlmContainerPane.h"
#include "engine/pane/vlmPaneHeaderParts.h"

namespace vlm {

namespace {

// Parts that the click frees (the place may go to another form) outlive the handler.
class UpdateBracket {
 public:
  explicit UpdateBracket(TvlmContainerPane& pane) noexcept : pane_(pane) { pane_.BeginUpdate(); }
  ~UpdateBracket() { pane_.EndUpdate(); }
  UpdateBracket(const UpdateBracket&) = delete;
  UpdateBracket& operator=(const UpdateBracket&) = delete;

 private:
  TvlmContainerPane& pane_;
};

}  // namespace

bool TvlmContainerPane::IsFormOfPlace(HWND window) const noexcept {
  if (!window) return false;
  if (FForm && FForm->HandleAllocated() && FForm->Handle() == window) return true;
  return FContainer && FContainer->IndexOfHandle(window) >= 0;
}

void TvlmContainerPane::GalleryItemClick(TvlmPanePart* sender) {
  UpdateBracket update(*this);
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
    } else if (WM_VLMSUPPORTMINIMIZE != 0 && SendMessageW(window, WM_VLMSUPPORTMINIMIZE, 0, 0) == VlmMessageAck) {
      SetFloatingForm(window);
    } else {
      // A form that cannot float gets the place.
      SetFloatingForm(nullptr);
      HidePane();
      if (FForm) FForm->VlmExtract(index);
    }
  }
  if (sender) sender->SetState(psNormal);
}

bool TvlmContainerPane::ShowFloatingForm(HWND window) {
  WINDOWPOS pos = FPanePos;
  // A form of the older design expects the position inside the header.
  if (WM_VLMREDESIGNSUPPORT == 0 || SendMessageW(window, WM_VLMREDESIGNSUPPORT, 2, 0) != VlmMessageAck) {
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

void TvlmContainerPane::SetFloatingForm(HWND window) {
  if (window == FFloatingForm) return;
  if (FFloatingForm) {
    // Cleared before the form hears of it: the form's watch closes it towards this pane
    // once more on its way out, which must find nothing left to end.
    const HWND previous = std::exchange(FFloatingForm, nullptr);
    if (WM_VLMHIDEFLOATING != 0) SendMessageW(previous, WM_VLMHIDEFLOATING, 0, 0);
    if (FAppWindow && FAppWindow->FHandle) PaintWindowTree(FAppWindow->FHandle);
    EnableHostWindow(true);
    BeginUpdate();
    if (FMainParts) FMainParts->SetChildrenState(psNormal, nullptr, true);
    MarkChanged();
    EndUpdate();
  }
  if (window) {
    EnableHostWindow(false);
    if (!ShowFloatingForm(window)) {
      // Nothing floats, so nothing may keep the host window disabled.
      EnableHostWindow(true);
      window = nullptr;
    }
  }
  FFloatingForm = window;
}

}  // namespace vlm
