#include "peer.h"

#include "classlib/Component.h"
#include "engine/base/vlmCore.h"
#include "engine/base/vlmEngine.h"
#include "engine/vlmWSbcls.h"

using namespace vlm;

namespace {

TvlmForm* AsForm(void* form) noexcept { return static_cast<TvlmForm*>(form); }

}  // namespace

extern "C" {

__declspec(dllexport) int __cdecl PeerInitialize() {
  try {
    InitializeEngineModule();
    return 1;
  } catch (...) {
    return 0;
  }
}

__declspec(dllexport) void* __cdecl PeerCreateForm(HWND host, HWND parent, int32_t layout, int32_t itemType,
                                                   const wchar_t* caption) {
  TvlmForm* form = nullptr;
  try {
    form = vcl::Create<TvlmForm>(nullptr);
    AppWindowProperty prop{};
    InitAppWindowProperty(prop);
    prop.TargetWindow = host;
    prop.ParentWindow = parent;
    prop.Layout = layout;
    prop.ItemType = itemType;
    prop.HostVersion = hvVersion12;
    SetRecordCaption(prop.Caption, caption ? caption : L"");
    form->ApplyAppWindowProperty(&prop);
    form->ShowInternal();
    return form;
  } catch (...) {
    vcl::Free(form);
    return nullptr;
  }
}

__declspec(dllexport) int __cdecl PeerHideForm(void* form) {
  try {
    AsForm(form)->Hide();
    return 1;
  } catch (...) {
    return 0;
  }
}

__declspec(dllexport) int __cdecl PeerFreeForm(void* form) {
  vcl::Free(AsForm(form));
  return 1;
}

__declspec(dllexport) int __cdecl PeerGetFormInfo(void* form, PeerFormInfo* info) {
  if (!form || !info) return 0;
  try {
    TvlmForm* f = AsForm(form);
    info->formWindow = f->Handle();
    info->thunk = f->FAppWindow ? f->FAppWindow->ThunkProc() : nullptr;
    info->injected = f->FInjected;
    info->shown = f->FShown;
    info->containerCount = f->FContainer ? f->FContainer->Count() : 0;
    info->regionWidth = f->GetRegionWidth();
    return 1;
  } catch (...) {
    return 0;
  }
}

__declspec(dllexport) WNDPROC __cdecl PeerGetEntryProc(void* form, HWND memberWindow) {
  try {
    TvlmForm* f = AsForm(form);
    if (!f || !f->FContainer) return nullptr;
    const FormParam* entry = f->FContainer->Entry(f->FContainer->IndexOfHandle(memberWindow));
    return entry ? entry->WindowProc : nullptr;
  } catch (...) {
    return nullptr;
  }
}
}
