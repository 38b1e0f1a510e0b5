#pragma once
// The peer library loaded into the test process: a second engine copy whose forms join
// the places of this one, as another add-in's forms do.
#include <windows.h>

#include <string>

#include "tests/engine/peer/peer.h"

namespace vlmtest {

class PeerLibrary {
 public:
  // One of the peer libraries by file name; each carries its own engine copy.
  explicit PeerLibrary(const wchar_t* name = L"engine_peer.dll") {
    module_ = LoadLibraryW(name);
    if (!module_) return;
    init_ = Get<PeerInitializeFn>("PeerInitialize");
    create_ = Get<PeerCreateFormFn>("PeerCreateForm");
    hide_ = Get<PeerFormActionFn>("PeerHideForm");
    free_ = Get<PeerFormActionFn>("PeerFreeForm");
    info_ = Get<PeerFormInfoFn>("PeerGetFormInfo");
    entryProc_ = Get<PeerEntryProcFn>("PeerGetEntryProc");
    paneCaption_ = Get<PeerPaneCaptionFn>("PeerGetPaneCaption");
    if (init_) init_();
  }
  PeerLibrary(const PeerLibrary&) = delete;
  PeerLibrary& operator=(const PeerLibrary&) = delete;

  bool Loaded() const { return module_ && init_ && create_ && hide_ && free_ && info_ && entryProc_; }
  void* Create(HWND host, HWND parent, int layout, int itemType, const wchar_t* caption) const {
    return create_(host, parent, layout, itemType, caption);
  }
  void Hide(void* form) const { hide_(form); }
  void Free(void* form) const { free_(form); }
  PeerFormInfo Info(void* form) const {
    PeerFormInfo info{};
    info_(form, &info);
    return info;
  }
  // The procedure the peer form's container entry names for the form of memberWindow.
  WNDPROC EntryProc(void* form, HWND memberWindow) const { return entryProc_(form, memberWindow); }
  std::wstring PaneCaption(void* form) const {
    wchar_t buffer[128] = {};
    if (!paneCaption_ || !paneCaption_(form, buffer, 128)) return L"(no caption)";
    return buffer;
  }

  // A library stays loaded for the whole program: parked blocks may point into it.
  static const PeerLibrary& Instance() {
    static PeerLibrary peer;
    return peer;
  }

 private:
  template <class F>
  F Get(const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module_, name)));
  }
  HMODULE module_ = nullptr;
  PeerInitializeFn init_ = nullptr;
  PeerCreateFormFn create_ = nullptr;
  PeerFormActionFn hide_ = nullptr;
  PeerFormActionFn free_ = nullptr;
  PeerFormInfoFn info_ = nullptr;
  PeerEntryProcFn entryProc_ = nullptr;
  PeerPaneCaptionFn paneCaption_ = nullptr;
};

}  // namespace vlmtest
