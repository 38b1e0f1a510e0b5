#pragma once
// The exports of the peer library: forms of a second engine copy, driven by tests.
#include <windows.h>

#include <cstdint>

extern "C" {
struct PeerFormInfo {
  HWND formWindow;
  WNDPROC thunk;
  int32_t injected;
  int32_t shown;
  int32_t containerCount;
  int32_t regionWidth;
};

using PeerInitializeFn = int(__cdecl*)();
using PeerCreateFormFn = void*(__cdecl*)(HWND host, HWND parent, int32_t layout, int32_t itemType,
                                         const wchar_t* caption);
using PeerFormActionFn = int(__cdecl*)(void* form);
using PeerFormInfoFn = int(__cdecl*)(void* form, PeerFormInfo* info);
// The procedure that the form's container lists for a member form window (null: none).
using PeerEntryProcFn = WNDPROC(__cdecl*)(void* form, HWND memberWindow);
// The caption the form's pane shows, cut to size - 1 characters and ended by a zero.
using PeerPaneCaptionFn = int(__cdecl*)(void* form, wchar_t* buffer, int32_t size);

// Hooks of the peer's engine, by type: 1 keyboard, 4 call-window-procedure, 8 mouse.
struct PeerHookInfo {
  HHOOK hook;
  int32_t atomClaimed;  // the hook holds its process atom
};
using PeerCreateHookFn = void*(__cdecl*)(int32_t type);
using PeerHookFn = int(__cdecl*)(void* hook, int32_t type);
using PeerHookInfoFn = int(__cdecl*)(void* hook, int32_t type, PeerHookInfo* info);
}
