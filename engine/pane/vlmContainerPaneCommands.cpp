// The pane's commands: the header buttons' clicks, the refresh of pictures, captions and
// highlight, and the OLE drag over the pane.
#include <cwchar>
#include <memory>

#include "classlib/Exceptions.h"
#include "engine/base/vlmGlobals.h"
#include "engine/base/vlmLog.h"
#include "engine/forms/vlmContainer.h"
#include "engine/forms/vlmForm.h"
#include "engine/host/vlmAppWindow.h"
#include "engine/pane/vlmContainerPane.h"
#include "engine/pane/vlmContainerPaneMenu.h"
#include "engine/pane/vlmPaneHeaderParts.h"
#include "engine/pane/vlmPaneScopes.h"

namespace vlm {
namespace {

HRESULT DropTargetFailed(const wchar_t* method) noexcept {
  try {
    LogException(std::wstring(L"TvlmContainerPane.") + method + L": " + vcl::CurrentExceptionMessage());
  } catch (...) {
  }
  return E_UNEXPECTED;
}

}  // namespace

// ---- header buttons ----

void TvlmContainerPane::BackButtonClick(TvlmPanePart*) { SwitchForm(-1); }

void TvlmContainerPane::NextButtonClick(TvlmPanePart*) { SwitchForm(1); }

void TvlmContainerPane::SwitchForm(int step) {
  if (!FForm || !FContainer || !FForm->FormParam) return;
  const int index = FContainer->IndexOf(*FForm->FormParam);
  if (index < 0) return;
  const int target = index + step;
  if (target < 0 || target > FContainer->Count() - 1) return;
  if (ListControl) {
    if (vcl::TMenuItem* item = ListControl->Item(target)) item->SetDefault(true);
  }
  FForm->VlmExtract(target);
}

void TvlmContainerPane::CloseButtonClick(TvlmPanePart*) {
  if (!FForm || !FForm->FAppWindowProperty || WM_VLMCLOSEBUTTONCLICK == 0) return;
  const HWND receiver = FForm->FAppWindowProperty->ReceiverWindow;
  // Posted to no window, the click would land in this thread's queue.
  if (!receiver) return;
  if (!IsWindow(receiver)) {
    LogWarning(ClassName() + L".CloseButtonClick: the receiver window no longer exists; nothing posted");
    return;
  }
  PostMessageW(receiver, WM_VLMCLOSEBUTTONCLICK, reinterpret_cast<WPARAM>(FForm->Handle()), 0);
}

void TvlmContainerPane::MinimizeButtonClick(TvlmPanePart*) {
  if (!FForm) return;
  TvlmPaneLockScope lock(*this, FParentWindow);
  if (IsNormal())
    FForm->SetRegionState(3);
  else if (IsMinimized())
    RestoreFromMinimized();
}

// The form shown floating, when it is another form of the place, takes the place back
// in the normal state; else the own form does.
void TvlmContainerPane::RestoreFromMinimized() {
  HWND floating = GetFloatingForm();
  SetFloatingForm(nullptr);
  const HWND own = FForm->Handle();
  // A floating form that is gone since cannot take the place: the own form does.
  if (floating && !IsWindowOfThisProcess(floating)) floating = nullptr;
  if (floating && floating != own) {
    // That form's activation runs user code, which may free this pane with its form.
    const TvlmLifeWatch alive = AliveToken();
    if (SendMessageW(floating, WM_VLMCOMMAND, vlmActivate, 0) == VlmMessageAck && alive.Alive() && FForm)
      FForm->EndFloating();
    return;
  }
  FForm->Activate();
}

// ---- refresh ----

WPARAM TvlmContainerPane::ContainerRefreshParam(uint32_t kinds, int32_t layout) noexcept {
  kinds &= ~0xFFu;
  if (layout > 0 && layout <= 0xFF) return static_cast<WPARAM>(kinds) | static_cast<WPARAM>(layout);
  if (layout > 0 && layout <= 0xFF00 && (layout & 0xFF) == 0)
    return (static_cast<WPARAM>(kinds) << 8) | static_cast<WPARAM>(layout);
  return 0;
}

void TvlmContainerPane::ReadContainerRefreshParam(WPARAM wParam, int32_t& layout, uint32_t& kinds) noexcept {
  const auto value = static_cast<uint32_t>(wParam);
  if ((value & 0xFF) != 0) {
    layout = static_cast<int32_t>(value & 0xFF);
    kinds = value & ~0xFFu;
  } else {
    layout = static_cast<int32_t>(value & 0xFF00);
    kinds = (value >> 8) & ~0xFFu;
  }
}

void TvlmContainerPane::PostRefresh(uint32_t kinds, bool viaHost, HWND formWindow) {
  if (viaHost && FAppWindow) {
    const HWND host = FAppWindow->FHandle;
    const WPARAM param = ContainerRefreshParam(kinds, GetLayout());
    if (host && param != 0 && WM_VLMCONTAINERREFRESH != 0) {
      PostMessageW(host, WM_VLMCONTAINERREFRESH, param, reinterpret_cast<LPARAM>(formWindow));
      return;
    }
    if (param == 0)
      LogWarning(ClassName() + L".PostRefresh: layout " + std::to_wstring(GetLayout()) +
                 L" cannot be posted; the pane refreshes itself");
  }
  RefreshHere(kinds, formWindow);
}

void TvlmContainerPane::RefreshHere(uint32_t kinds, HWND formWindow) {
  if (kinds & (kRefreshPictures | kRefreshCaptions)) {
    if (FContainer) {
      if (kinds & kRefreshPictures) FContainer->Refresh(kRefreshPictures, formWindow);
      if (kinds & kRefreshCaptions) FContainer->Refresh(kRefreshCaptions, formWindow);
    }
    if (FMainParts) {
      PaintLock lock(FPaintMutex, INFINITE);  // see LayoutParts
      FMainParts->SetBounds(FMainParts->Bounds);
    }
    MarkChanged();
    if (FPaneHandle) Paint();
  }
  if (kinds & kRefreshHighlightEnd) StopHighlight(formWindow);
}

// ---- the OLE drag over the pane ----

void TvlmContainerPane::DataObjectRef::Adopt(IDataObject* object) noexcept {
  IDataObject* old = object_;
  object_ = object;
  if (old) old->Release();
}

void TvlmContainerPane::DataObjectRef::Reset(IDataObject* object) noexcept {
  if (object == object_) return;
  if (object) object->AddRef();
  IDataObject* old = object_;
  object_ = object;
  if (old) old->Release();
}

HWND TvlmContainerPane::GalleryItemForm(const TvlmPanePart* part) const noexcept {
  const auto* item = dynamic_cast<const TvlmPanePartGalleryItem*>(part);
  if (!item) return nullptr;
  const FormParam* entry = GetFormEntry(item->FormIndex);
  const HWND window = entry ? entry->FormWindow : (FForm ? FForm->Handle() : nullptr);
  // The record of the drag goes to that window by pointer: only to a form of this process.
  return window && IsWindowOfThisProcess(window) ? window : nullptr;
}

void TvlmContainerPane::SetDragOverPart(TvlmPanePart* part) {
  if (part == FDragOverPart) return;
  FDragOverPart = part;
  FDragOverForm = GalleryItemForm(part);
}
// OLE calls these while its drag runs, and the forms asked meanwhile run user code: a
// handler may free this pane or run a message loop, inside which OLE's tracking calls the
// target again. After each call that may run such code nothing of the pane is touched
// unless it still lives, and a form's answer counts only for the item still under the
// cursor. A pane that went takes nothing.
HRESULT TvlmContainerPane::DragEnter(IDataObject* data, DWORD, POINTL, DWORD* effect) noexcept {
  if (!effect) return E_INVALIDARG;
  const TvlmLifeWatch alive = AliveToken();
  try {
    *effect = DROPEFFECT_MOVE;
    // Counted here, not by the holder: the source's AddRef may run code that frees the pane.
    if (data) data->AddRef();
    if (!alive.Alive()) {
      *effect = DROPEFFECT_NONE;
      if (data) data->Release();
      return S_OK;
    }
    FDataObject.Adopt(data);
    return S_OK;
  } catch (...) {
    return DropTargetFailed(L"DragEnter");
  }
}

// Only a gallery item of a minimized pane takes the drag: its form hears of it and may
// ask to float up, so that the drop lands on the form itself.
HRESULT TvlmContainerPane::DragOver(DWORD keys, POINTL point, DWORD* effect) noexcept {
  if (!effect) return E_INVALIDARG;
  const TvlmLifeWatch alive = AliveToken();
  try {
    *effect = DROPEFFECT_NONE;
    TvlmPaneUpdateScope kept(*this);
    POINT inPane{point.x, point.y};
    RECT window{};
    if (FPaneHandle && GetWindowRect(FPaneHandle, &window)) {
      inPane.x -= window.left;
      inPane.y -= window.top;
    }
    SetDragOverPart(HitTestParts(inPane));
    if (!FDragOverForm) return S_OK;
    *effect = DROPEFFECT_MOVE;
    if (GetFloatingForm()) return S_OK;
    TvlmPanePart* const item = FDragOverPart;
    const HWND form = FDragOverForm;
    DragOverMinimizedParams params{keys, point.x, point.y, FDataObject.get(), DROPEFFECT_MOVE, FALSE};
    const LRESULT answer = SendMessageW(form, WM_VLMDRAGOVERMINIMIZED, 0, reinterpret_cast<LPARAM>(&params));
    if (!alive.Alive()) {
      *effect = DROPEFFECT_NONE;
      return S_OK;
    }
    if (answer != VlmMessageAck || !params.Expand) return S_OK;
    // Meanwhile the cursor may have left the item, the gallery changed or a form floated up.
    if (FDragOverPart != item || GalleryItemForm(item) != form || GetFloatingForm()) return S_OK;
    SetHotPart(item);
    GalleryItemClick(item);
    if (!alive.Alive()) *effect = DROPEFFECT_NONE;
    return S_OK;
  } catch (...) {
    if (!alive.Alive()) *effect = DROPEFFECT_NONE;
    return DropTargetFailed(L"DragOver");
  }
}

HRESULT TvlmContainerPane::DragLeave() noexcept {
  const TvlmLifeWatch alive = AliveToken();
  try {
    // The source's object may run anything when it is released.
    FDataObject.Reset(nullptr);
    if (alive.Alive()) SetDragOverPart(nullptr);
    return S_OK;
  } catch (...) {
    return DropTargetFailed(L"DragLeave");
  }
}

// The pane takes no data: a drop only ends the floating display. The source is told
// that nothing was moved, so it keeps what it dragged.
HRESULT TvlmContainerPane::Drop(IDataObject*, DWORD, POINTL, DWORD* effect) noexcept {
  const TvlmLifeWatch alive = AliveToken();
  try {
    if (effect) *effect = DROPEFFECT_NONE;
    FDataObject.Reset(nullptr);
    if (!alive.Alive()) return S_OK;
    SetDragOverPart(nullptr);
    // The floating form hears that it ends; its answer may free this pane.
    SetFloatingForm(nullptr);
    return S_OK;
  } catch (...) {
    return DropTargetFailed(L"Drop");
  }
}

}  // namespace vlm
