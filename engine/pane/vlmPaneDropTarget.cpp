// The counted drop target that OLE holds for a pane.
#include "engine/pane/vlmPaneDropTarget.h"

#include "engine/pane/vlmContainerPane.h"

namespace vlm {
namespace {

// Without its pane the target takes nothing, so the source keeps what it dragged.
HRESULT TakeNothing(DWORD* effect) noexcept {
  if (!effect) return E_INVALIDARG;
  *effect = DROPEFFECT_NONE;
  return S_OK;
}

}  // namespace

HRESULT TvlmPaneDropTarget::QueryInterface(REFIID riid, void** object) noexcept {
  if (!object) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDropTarget)) {
    *object = static_cast<IDropTarget*>(this);
    // The pointer handed out is a reference of its own, which the caller gives back with Release.
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG TvlmPaneDropTarget::AddRef() noexcept { return ++FRefCount; }

ULONG TvlmPaneDropTarget::Release() noexcept {
  // The new count is kept in a local: after the delete the member is gone and could no longer be
  // returned.
  const ULONG count = --FRefCount;
  // The destructor is private, so the last Release is what ends the object; the pane lets go of
  // its reference the same way.
  if (count == 0) delete this;
  return count;
}

HRESULT TvlmPaneDropTarget::DragEnter(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) noexcept {
  return FPane ? FPane->DragEnter(data, keys, point, effect) : TakeNothing(effect);
}

HRESULT TvlmPaneDropTarget::DragOver(DWORD keys, POINTL point, DWORD* effect) noexcept {
  return FPane ? FPane->DragOver(keys, point, effect) : TakeNothing(effect);
}

// A leave has no effect to report, so without a pane plain success is the whole answer.
HRESULT TvlmPaneDropTarget::DragLeave() noexcept { return FPane ? FPane->DragLeave() : S_OK; }

HRESULT TvlmPaneDropTarget::Drop(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) noexcept {
  return FPane ? FPane->Drop(data, keys, point, effect) : TakeNothing(effect);
}

}  // namespace vlm
