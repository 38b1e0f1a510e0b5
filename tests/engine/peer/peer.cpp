#include "peer.h"

#include <algorithm>
#include <string>

#include "classlib/Component.h"
#include "engine/base/vlmCore.h"
#include "engine/vlmEngine.h"
#include "engine/hooks/vlmHooks.h"
#include "engine/pane/vlmContainerPane.h"
#include "engine/vlmWSbcls.h"

using namespace vlm;

namespace {

// An unchecked cast: the pointer must come from PeerCreateForm. Null stays null.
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
  // Declared outside the try block so that the handler can free a form whose setup failed halfway.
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
    // A missing app window or container is reported as null or zero, not as a failure.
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
    // A window the container does not list gives no entry, and so a null procedure.
    return entry ? entry->WindowProc : nullptr;
  } catch (...) {
    return nullptr;
  }
}

__declspec(dllexport) int __cdecl PeerGetPaneCaption(void* form, wchar_t* buffer, int32_t size) {
  // A size of at least 1 leaves room for the ending zero and keeps size - 1 from turning into a
  // huge unsigned number.
  if (!form || !buffer || size <= 0) return 0;
  try {
    TvlmForm* f = AsForm(form);
    const std::wstring caption = f->FContainerPane ? f->FContainerPane->Caption() : std::wstring();
    // With a size of 128, at most 127 characters are copied and the zero lands at index 127 or
    // before.
    const size_t count = std::min(caption.size(), static_cast<size_t>(size - 1));
    caption.copy(buffer, count);
    buffer[count] = L'\0';
    return 1;
  } catch (...) {
    return 0;
  }
}

__declspec(dllexport) void* __cdecl PeerCreateHook(int32_t type) {
  try {
    switch (type) {
      case htKeyboard:
        // release() passes ownership to the caller, who must remember the type: the bare pointer
        // does not carry it.
        return CreateHook<TvlmKeyboardHook>().release();
      case htCallWndProc:
        return CreateHook<TvlmMessageHook>().release();
      case htMouse:
        return CreateHook<TvlmMouseHook>().release();
      default:
        return nullptr;
    }
  } catch (...) {
    return nullptr;
  }
}

__declspec(dllexport) int __cdecl PeerGetHookInfo(void* hook, int32_t type, PeerHookInfo* info) {
  if (!hook || !info) return 0;
  switch (type) {
    case htKeyboard:
      info->hook = static_cast<TvlmKeyboardHook*>(hook)->HookHandle();
      info->atomClaimed = static_cast<TvlmKeyboardHook*>(hook)->AtomClaimed();
      return 1;
    case htCallWndProc:
      info->hook = static_cast<TvlmMessageHook*>(hook)->HookHandle();
      info->atomClaimed = static_cast<TvlmMessageHook*>(hook)->AtomClaimed();
      return 1;
    case htMouse:
      info->hook = static_cast<TvlmMouseHook*>(hook)->HookHandle();
      // The mouse hook is not asked about an atom, so zero is reported.
      info->atomClaimed = 0;
      return 1;
    default:
      return 0;
  }
}

__declspec(dllexport) int __cdecl PeerFreeHook(void* hook, int32_t type) {
  switch (type) {
    case htKeyboard:
      // Deleting through the concrete class runs its destructor, inside the library that created
      // the hook. The type must be the one given at creation.
      delete static_cast<TvlmKeyboardHook*>(hook);
      return 1;
    case htCallWndProc:
      delete static_cast<TvlmMessageHook*>(hook);
      return 1;
    case htMouse:
      delete static_cast<TvlmMouseHook*>(hook);
      return 1;
    default:
      return 0;
  }
}
}
