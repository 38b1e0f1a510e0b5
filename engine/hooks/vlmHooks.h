#pragma once
// The engine's thread hooks. The host's own message loop retrieves the keys typed into a
// pane, so a keyboard hook takes keys away from the host and hands them to the pane form;
// a call-window-procedure hook follows focus and activation, a mouse hook the pointer.
// Every hook watches one thread of this process, never the whole desktop.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

#include "engine/base/vlmGlobals.h"
#include "engine/base/vlmLifetime.h"

namespace vlm {

// The key messages that go to a form through WM_VLMCOMMAND point at a record laid out as
// a MSG; other add-ins' forms read it, so its layout is fixed between engine copies.
using KeyMessageRecord = MSG;

#if !defined(_WIN64)
static_assert(sizeof(KeyMessageRecord) == 28);
static_assert(offsetof(MSG, hwnd) == 0);
static_assert(offsetof(MSG, message) == 4);
static_assert(offsetof(MSG, wParam) == 8);
static_assert(offsetof(MSG, lParam) == 12);
static_assert(offsetof(MSG, time) == 16);
static_assert(offsetof(MSG, pt) == 20);
#endif

// How the keyboard hook delivers a key that it takes from the host.
enum KeyRoutingMode : uint8_t {
  kmNone = 0,
  kmFormKeyMessage = 1,  // to the form as vlmKeyMessage, then its characters
  kmFocusedWindow = 2,   // sent to the focused window, then its characters
  kmShortCut = 3,        // to the form as vlmShortCut
  kmDialogChar = 4,      // its character to the form as vlmDialogChar
  kmDialogKey = 5,       // to the form as vlmDialogKey
  kmPostToFocused = 6,   // posted to the focused window
};

// Hook types of TvlmCustomHook::SetHookEnabled.
enum : int32_t { htKeyboard = 1, htCallWndProc = 4, htMouse = 8 };

// The claim of a process atom that decides which engine copy's hook acts. Local atoms are
// shared by every module of the process, and no other coordination between engines exists.
class THookAtom {
 public:
  explicit THookAtom(const char* name) noexcept : FName(name) {}
  ~THookAtom() { Set(false); }
  THookAtom(const THookAtom&) = delete;
  THookAtom& operator=(const THookAtom&) = delete;

  // True while this claim holds the atom; claims it when nobody holds it.
  bool Check() noexcept;
  // True claims (when not claimed already); False gives up this claim only.
  void Set(bool claim) noexcept;
  bool Claimed() const noexcept { return FClaimed; }
  ATOM Atom() const noexcept { return FAtom; }

 private:
  const char* FName;
  ATOM FAtom = 0;
  bool FClaimed = false;
};

struct HookUnhooker {
  void operator()(HHOOK hook) const noexcept { UnhookWindowsHookEx(hook); }
};
using UniqueHook = std::unique_ptr<std::remove_pointer_t<HHOOK>, HookUnhooker>;

// Hooks are made in two steps, because installing asks a virtual (the thread to hook).
template <class Hook, class... Args>
std::unique_ptr<Hook> CreateHook(Args&&... args) {
  auto hook = std::make_unique<Hook>(std::forward<Args>(args)...);
  hook->Install();
  return hook;
}

class TvlmKeyboardHook {
 public:
  TvlmKeyboardHook();
  virtual ~TvlmKeyboardHook();
  TvlmKeyboardHook(const TvlmKeyboardHook&) = delete;
  TvlmKeyboardHook& operator=(const TvlmKeyboardHook&) = delete;

  // WH_KEYBOARD for the calling thread. A failure leaves no hook: the object gets no calls.
  void Install();

  // The engine form window that should receive the current key, or 0.
  virtual HWND GetFormWindow();
  // Only reached with a code of 0 or above: the entry passes a negative code straight on.
  virtual LRESULT CallbackFunction(int code, WPARAM wParam, LPARAM lParam);

  // Runs the current mode's handler for one key, pressed or released as the key data's
  // transition bit says; True when the key was consumed.
  bool ProcessKey(WPARAM virtualKey, LPARAM keyData, bool alt);
  // A mode above kmPostToFocused is stored but installs no handlers.
  void SetKeyRoutingMode(uint8_t mode) noexcept;
  uint8_t GetKeyRoutingMode() const noexcept { return FRoutingMode; }
  // The key's GetKeyState bits (codes 1 to 255; any other is up), also kept in the object.
  std::pair<bool, bool> ReadKeyState(UINT virtualKey) noexcept;
  // Reads the focus; True in a browser or list-view control, which want keys posted.
  bool IsSpecialFocusWindow();
  // The form's answer to the key-filter record; kKeyFilterDefault when it cannot be asked.
  LRESULT FilterKey() noexcept;

  bool CheckHookAtom() noexcept { return FAtom.Check(); }
  void SetHookAtom(bool claim) noexcept { FAtom.Set(claim); }
  bool AtomClaimed() const noexcept { return FAtom.Claimed(); }
  HHOOK HookHandle() const noexcept { return FHook.get(); }
  HWND FocusWindow() const noexcept { return FFocusWindow; }
  HWND FormWindowField() const noexcept { return FFormWindow; }

  static constexpr const char* kAtomName = "$VCLKeyboardHookAtom$";
  static constexpr UINT kHighKey = 512;

 protected:
  using KeyHandler = bool (TvlmKeyboardHook::*)(UINT virtualKey, LPARAM keyData, bool alt);

  bool KeyDownToForm(UINT virtualKey, LPARAM keyData, bool alt);
  bool KeyUpToForm(UINT virtualKey, LPARAM keyData, bool alt);
  bool KeyDownToFocused(UINT virtualKey, LPARAM keyData, bool alt);
  bool KeyUpToFocused(UINT virtualKey, LPARAM keyData, bool alt);
  bool KeyAsShortCut(UINT virtualKey, LPARAM keyData, bool alt);
  bool KeyAsDialogChar(UINT virtualKey, LPARAM keyData, bool alt);
  bool KeyAsDialogKey(UINT virtualKey, LPARAM keyData, bool alt);
  bool KeyDownPosted(UINT virtualKey, LPARAM keyData, bool alt);
  bool KeyUpPosted(UINT virtualKey, LPARAM keyData, bool alt);
  // The key's characters, to the form as vlmKeyMessage or straight to the focused window.
  // False when the key has none; answer is then left alone. Each send may reach code that
  // frees this hook: the rest are not sent then.
  bool SendChars(UINT virtualKey, LPARAM keyData, bool alt, bool toForm, LRESULT& answer);
  LRESULT SendKeyMessage(UINT msg, WPARAM wParam, LPARAM keyData);
  // Posts the key to the focused window and runs the thread's pending messages.
  bool PostAndDeliver(UINT msg, UINT virtualKey, LPARAM keyData);

  THookAtom FAtom{kAtomName};
  KeyHandler FKeyUp = nullptr;
  KeyHandler FKeyDown = nullptr;
  bool FKeyDownState = false;
  bool FKeyToggled = false;
  KeyFilterRecord FKeyFilter{};
  std::unique_ptr<SubclassThunk> FThunk;
  uint8_t FRoutingMode = kmNone;
  UniqueHook FHook;
  HWND FFocusWindow = nullptr;
  HWND FFormWindow = nullptr;
  bool FDeliveringPosted = false;  // running the pending messages after posting a key
  // Cleared when the object goes: a handler that processed pending messages learns from
  // it that its hook was destroyed meanwhile and touches nothing more.
  TvlmLifeToken FAlive;
};

class TvlmMessageHook {
 public:
  TvlmMessageHook();
  virtual ~TvlmMessageHook();
  TvlmMessageHook(const TvlmMessageHook&) = delete;
  TvlmMessageHook& operator=(const TvlmMessageHook&) = delete;

  // WH_CALLWNDPROC for the thread that GetThreadId names.
  void Install();
  virtual DWORD GetThreadId() { return GetCurrentThreadId(); }
  virtual LRESULT CallbackFunction(int code, WPARAM wParam, LPARAM lParam);

  bool CheckHookAtom() noexcept { return FAtom.Check(); }
  void SetHookAtom(bool claim) noexcept { FAtom.Set(claim); }
  bool AtomClaimed() const noexcept { return FAtom.Claimed(); }
  HHOOK HookHandle() const noexcept { return FHook.get(); }

  static constexpr const char* kAtomName = "$VCLMessageHookAtom$";

 protected:
  THookAtom FAtom{kAtomName};
  std::unique_ptr<SubclassThunk> FThunk;
  UniqueHook FHook;
  // Cleared when the object goes: a procedure whose messages reached user code learns
  // from it that its hook was destroyed meanwhile.
  TvlmLifeToken FAlive;
};

class TvlmMouseHook {
 public:
  TvlmMouseHook();
  virtual ~TvlmMouseHook();
  TvlmMouseHook(const TvlmMouseHook&) = delete;
  TvlmMouseHook& operator=(const TvlmMouseHook&) = delete;

  // WH_MOUSE for the thread that GetThreadId names.
  void Install();
  virtual DWORD GetThreadId() { return GetCurrentThreadId(); }
  virtual LRESULT CallbackFunction(int code, WPARAM wParam, LPARAM lParam);
  HHOOK HookHandle() const noexcept { return FHook.get(); }

 protected:
  std::unique_ptr<SubclassThunk> FThunk;
  UniqueHook FHook;
};

// The hooks of one host, as a form obtains them with QueryObject(240). Owns every hook it
// holds; the base creates none, its derived hook sets do.
class TvlmCustomHook : public TvlmObject {
 public:
  explicit TvlmCustomHook(int32_t hostVersion = 0) noexcept : FHostVersion(hostVersion) {}
  virtual ~TvlmCustomHook();
  TvlmCustomHook(const TvlmCustomHook&) = delete;
  TvlmCustomHook& operator=(const TvlmCustomHook&) = delete;

  // Type htKeyboard, htCallWndProc or htMouse. Disabling frees that hook.
  virtual void SetHookEnabled(int32_t hookType, bool enable);
  // Each hook enabled or removed as the add-in's switches (TRegistrySettings) allow.
  void ApplyHookFlags(uint32_t flags);

  int32_t HostVersion() const noexcept { return FHostVersion; }
  HWND ActiveForm() const noexcept { return FActiveForm; }
  bool ImeComposition() const noexcept { return FImeComposition; }
  TvlmKeyboardHook* KeyboardHook() const noexcept { return FKeyboardHook.get(); }
  TvlmMessageHook* MessageHook() const noexcept { return FMessageHook.get(); }
  TvlmMouseHook* MouseHook() const noexcept { return FMouseHook.get(); }

 protected:
  int32_t FHostVersion;
  HWND FActiveForm = nullptr;
  bool FImeComposition = false;
  std::unique_ptr<TvlmKeyboardHook> FKeyboardHook;
  std::unique_ptr<TvlmMessageHook> FMessageHook;
  std::unique_ptr<TvlmMouseHook> FMouseHook;
  // Cleared when the holder goes; its announcements reach user code that may free it.
  TvlmLifeToken FAlive;
};

}  // namespace vlm
