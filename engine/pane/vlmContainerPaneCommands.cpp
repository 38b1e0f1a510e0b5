// The pane's commands: the header buttons' clicks, the refresh of pictures, captions and
// highlight, and the OLE drag over the pane.
#include <cwchar>

#include "classlib/Exceptions.h"
#include "engine/base/vlmGlobals.h"
#include "engine/base/vlmLog.h"
#include "engine/forms/vlmContainer.h"
#include "engine/forms/vlmForm.h"
#include "engine/host/vlmAppWindow.h"
#include "engine/pane/vlmContainerPane.h"
#include "engine/pane/vlmContainerPaneMenu.h"
#include "engine/pane/vlmPaneHeaderParts.h"

namespace vlm {
namespace {

// Window updates stay locked while a command changes the region, and are unlocked even
// when the change throws.
class UpdateLockScope {
 public:
  UpdateLockScope(TvlmContainerPane& pane, HWND window) : pane_(pane) { pane_.LockUpdate(window); }
  ~UpdateLockScope() {
    try {
      pane_.LockUpdate(nullptr);
    } catch (...) {
      LogException(L"TvlmContainerPane.LockUpdate(0): " + vcl::CurrentExceptionMessage());
    }
  }
  UpdateLockScope(const UpdateLockScope&) = delete;
  UpdateLockScope& operator=(const UpdateLockScope&) = delete;

 private:
  TvlmContainerPane& pane_;
};

// A part freed while a drag event relays the pane out outlives the event's use of it.
class PartsKept {
 public:
  explicit PartsKept(TvlmContainerPane& pane) noexcept : pane_(pane) { pane_.BeginUpdate(); }
  ~PartsKept() { pane_.EndUpdate(); }
  PartsKept(const PartsKept&) = delete;
  PartsKept& operator=(const PartsKept&) = delete;

 private:
  TvlmContainerPane& pane_;
};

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
  UpdateLockScope lock(*this, FParentWindow);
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
    if (SendMessageW(floating, WM_VLMCOMMAND, vlmActivate, 0) == VlmMessageAck) FForm->EndFloating();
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

void TvlmContainerPane::DataObjectRef::Reset(IDataObject* object) noexcept {
  if (object == object_) return;
  if (object) object->AddRef();
  IDataObject* old = object_;
  object_ = object;
  if (old) old->Release();
}

void TvlmContainerPane::SetDragOverPart(TvlmPanePart* part) {
  if (part == FDragOverPart) return;
  FDragOverPart = part;
  FDragOverForm = nullptr;
  const auto* item = dynamic_cast<const TvlmPanePartGalleryItem*>(part);
  if (!item) return;
  const FormParam* entry = GetFormEntry(item->FormIndex);
  const HWND window = entry ? entry->FormWindow : (FForm ? FForm->Handle() : nullptr);
  // The record of the drag goes to that window by pointer: only to a form of this process.
  if (window && IsWindowOfThisProcess(window)) FDragOverForm = window;
}

HRESULT TvlmContainerPane::DragEnter(IDataObject* data, DWORD, POINTL, DWORD* effect) noexcept {
  if (!effect) return E_INVALIDARG;
  try {
    *effect = DROPEFFECT_MOVE;
    FDataObject.Reset(data);
    return S_OK;
  } catch (...) {
    return DropTargetFailed(L"DragEnter");
  }
}

// Only a gallery item of a minimized pane takes the drag: its form hears of it and may
// ask to float up, so that the drop lands on the form itself.
HRESULT TvlmContainerPane::DragOver(DWORD keys, POINTL point, DWORD* effect) noexcept {
  if (!effect) return E_INVALIDARG;
  try {
    *effect = DROPEFFECT_NONE;
    PartsKept kept(*this);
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
    DragOverMinimizedParams params{keys, point.x, point.y, FDataObject.get(), DROPEFFECT_MOVE, FALSE};
    const LRESULT answer = SendMessageW(FDragOverForm, WM_VLMDRAGOVERMINIMIZED, 0, reinterpret_cast<LPARAM>(&params));
    if (answer == VlmMessageAck && params.Expand && FDragOverPart) {
      TvlmPanePart* item = FDragOverPart;
      SetHotPart(item);
      GalleryItemClick(item);
    }
    return S_OK;
  } catch (...) {
    return DropTargetFailed(L"DragOver");
  }
}

HRESULT TvlmContainerPane::DragLeave() noexcept {
  try {
    FDataObject.Reset(nullptr);
    SetDragOverPart(nullptr);
    return S_OK;
  } catch (...) {
    return DropTargetFailed(L"DragLeave");
  }
}

// The pane takes no data: a drop only ends the floating display. The source is told
// that nothing was moved, so it keeps what it dragged.
HRESULT TvlmContainerPane::Drop(IDataObject*, DWORD, POINTL, DWORD* effect) noexcept {
  try {
    if (effect) *effect = DROPEFFECT_NONE;
    FDataObject.Reset(nullptr);
    SetDragOverPart(nullptr);
    SetFloatingForm(nullptr);
    return S_OK;
  } catch (...) {
    return DropTargetFailed(L"Drop");
  }
}

}  // namespace vlm
