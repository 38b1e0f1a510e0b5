#pragma once
// The pane's OLE drop target as OLE holds it: a counted object that hands each call to its
// pane while the pane lives. OLE may keep its reference past RevokeDragDrop (a drag under
// way holds the target until it ends), so the object outlives a pane freed meanwhile and
// then answers as a window that takes nothing.
#include <windows.h>
#include <ole2.h>

#include <atomic>

namespace vlm {

class TvlmContainerPane;

class TvlmPaneDropTarget final : public IDropTarget {
 public:
  // Made with one reference, the pane's.
  explicit TvlmPaneDropTarget(TvlmContainerPane* pane) noexcept : FPane(pane) {}
  TvlmPaneDropTarget(const TvlmPaneDropTarget&) = delete;
  TvlmPaneDropTarget& operator=(const TvlmPaneDropTarget&) = delete;

  // The pane is going: later calls reach it no more.
  void Detach() noexcept { FPane = nullptr; }
  TvlmContainerPane* Pane() const noexcept { return FPane; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) noexcept override;
  ULONG STDMETHODCALLTYPE AddRef() noexcept override;
  ULONG STDMETHODCALLTYPE Release() noexcept override;
  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) noexcept override;
  HRESULT STDMETHODCALLTYPE DragOver(DWORD keys, POINTL point, DWORD* effect) noexcept override;
  HRESULT STDMETHODCALLTYPE DragLeave() noexcept override;
  HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) noexcept override;

 private:
  ~TvlmPaneDropTarget() = default;

  std::atomic<ULONG> FRefCount{1};
  TvlmContainerPane* FPane;
};

}  // namespace vlm
