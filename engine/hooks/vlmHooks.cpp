#include "engine/hooks/vlmHooks.h"

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "classlib/Exceptions.h"
#include "engine/base/vlmLog.h"
#include "engine/base/vlmRegistrySettings.h"
#include "engine/host/vlmFindWindow.h"

namespace vlm {

namespace {

// The static entry of every hook thunk. A negative code is passed on untouched, whatever
// a derived procedure would do; nothing a procedure throws reaches the host's thread.
template <class Hook>
struct HookEntry {
  static LRESULT Dispatch(Hook* self, int code, WPARAM wParam, LPARAM lParam, const wchar_t* where) noexcept {
    if (code < 0) return CallNextHookEx(self->HookHandle(), code, wParam, lParam);
    try {
      return self->CallbackFunction(code, wParam, lParam);
    } catch (...) {
      LogException(std::wstring(where) + L" " + vcl::CurrentExceptionMessage());
      // The object may have gone inside the procedure: the handle argument is not needed.
      return CallNextHookEx(nullptr, code, wParam, lParam);
    }
  }
};

#if defined(_WIN64)
// With self last, the three hook arguments stay in the registers where the Win64 convention put
// them and self is the fourth register argument. The parameter order has to agree with what the
// thunk passes.
LRESULT CALLBACK KeyboardEntry(int code, WPARAM wParam, LPARAM lParam, TvlmKeyboardHook* self) {
  return HookEntry<TvlmKeyboardHook>::Dispatch(self, code, wParam, lParam, L"TvlmKeyboardHook.CallbackFunction");
}
LRESULT CALLBACK MessageEntry(int code, WPARAM wParam, LPARAM lParam, TvlmMessageHook* self) {
  return HookEntry<TvlmMessageHook>::Dispatch(self, code, wParam, lParam, L"TvlmMessageHook.CallbackFunction");
}
LRESULT CALLBACK MouseEntry(int code, WPARAM wParam, LPARAM lParam, TvlmMouseHook* self) {
  return HookEntry<TvlmMouseHook>::Dispatch(self, code, wParam, lParam, L"TvlmMouseHook.CallbackFunction");
}
#else
// On 32 bits the arguments lie on the stack, so self comes first, next to the return address, with
// the hook's own arguments behind it.
LRESULT CALLBACK KeyboardEntry(TvlmKeyboardHook* self, int code, WPARAM wParam, LPARAM lParam) {
  return HookEntry<TvlmKeyboardHook>::Dispatch(self, code, wParam, lParam, L"TvlmKeyboardHook.CallbackFunction");
}
LRESULT CALLBACK MessageEntry(TvlmMessageHook* self, int code, WPARAM wParam, LPARAM lParam) {
  return HookEntry<TvlmMessageHook>::Dispatch(self, code, wParam, lParam, L"TvlmMessageHook.CallbackFunction");
}
LRESULT CALLBACK MouseEntry(TvlmMouseHook* self, int code, WPARAM wParam, LPARAM lParam) {
  return HookEntry<TvlmMouseHook>::Dispatch(self, code, wParam, lParam, L"TvlmMouseHook.CallbackFunction");
}
#endif

// A hook for one thread of this process: a thread id of 0 would make it global, and a
// thread of another process would need the hook's code mapped there.
HHOOK InstallThreadHook(int type, const SubclassThunk& thunk, DWORD threadId, const wchar_t* where) {
  if (threadId == 0) {
    LogWarning(std::wstring(where) + L": no thread to hook; a global hook is never installed");
    return nullptr;
  }
  if (threadId != GetCurrentThreadId()) {
    // When the thread cannot be opened, process stays 0, which no running program has as its id,
    // so the failure is refused like a foreign thread.
    const HANDLE thread = OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, threadId);
    const DWORD process = thread ? GetProcessIdOfThread(thread) : 0;
    if (thread) CloseHandle(thread);
    if (process != GetCurrentProcessId()) {
      LogWarning(std::wstring(where) + L": thread " + std::to_wstring(threadId) + L" is not of this process");
      return nullptr;
    }
  }
  // The module handle is null because the procedure lies in this process and the thread belongs to
  // it. A failure comes back as null and leaves the caller's FHook empty.
  return SetWindowsHookExA(type, thunk.AsHookProc(), nullptr, threadId);
}

// Runs the thread's pending posted and sent messages, as the host's loop would, from
// inside a hook. Input stays queued: the key being hooked has not left the queue yet, and
// taken here it would reach its window a second time. Thread messages (no window) belong
// to the host's loop or to another add-in's: they are put back, in their order, once the
// window messages ran, and so is WM_QUIT, which ends the run.
void ProcessPendingMessages() {
  std::vector<MSG> threadMessages;
  MSG msg;
  bool quit = false;
  int quitCode = 0;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE | PM_QS_POSTMESSAGE | PM_QS_SENDMESSAGE)) {
    if (msg.message == WM_QUIT) {
      quit = true;
      quitCode = static_cast<int>(msg.wParam);
      break;
    }
    if (!msg.hwnd) {
      threadMessages.push_back(msg);
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  for (const MSG& kept : threadMessages) PostThreadMessageW(GetCurrentThreadId(), kept.message, kept.wParam, kept.lParam);
  if (quit) PostQuitMessage(quitCode);
}

// Raises the log's indent for one destructor, and lowers it again however it ends.
class LogIndentScope {
 public:
  // If either call throws, the object was never constructed and its destructor does not run, so
  // the indent is not lowered without having been raised.
  explicit LogIndentScope(const wchar_t* text) {
    Log()->AddMessage(text);
    Log()->IncIndent();
  }
  ~LogIndentScope() {
    try {
      Log()->DecIndent();
    } catch (...) {
    }
  }
  LogIndentScope(const LogIndentScope&) = delete;
  LogIndentScope& operator=(const LogIndentScope&) = delete;
};

}  // namespace

// ---- process atoms ----

bool THookAtom::Check() noexcept {
  // With two engine copies, the first finds no atom, adds it and gets True; the second finds it
  // and gets False. Once the first gives up its claim, the second's next Check takes it over,
  // which is why the hooks ask again on each action.
  if (FClaimed) return true;
  if (const ATOM found = FindAtomA(FName)) {
    FAtom = found;
    return false;
  }
  FAtom = AddAtomA(FName);
  // AddAtomA gives 0 on failure; the claim then stays open and a later Check tries again.
  FClaimed = FAtom != 0;
  return FClaimed;
}

void THookAtom::Set(bool claim) noexcept {
  if (claim) {
    if (FClaimed) return;
    // Unlike Check, this does not look for another holder first. Atoms are counted, so two claims
    // can exist side by side, and each gives back one reference.
    FAtom = AddAtomA(FName);
    FClaimed = FAtom != 0;
    return;
  }
  // Without this test, a copy that merely found the atom would delete the other copy's reference.
  // FAtom keeps its last value after a release, so FClaimed is what tells whether the claim
  // stands.
  if (!FClaimed) return;
  if (const ATOM found = FindAtomA(FName)) DeleteAtom(found);
  FClaimed = false;
}

// ---- keyboard hook ----

TvlmKeyboardHook::TvlmKeyboardHook() : FThunk(std::make_unique<SubclassThunk>()) {
  // The thunk holds this object's address, so the object must stay where it is for as long as the
  // hook is installed.
  MakeHookInstanceThunk(*FThunk, this, reinterpret_cast<const void*>(&KeyboardEntry));
}

void TvlmKeyboardHook::Install() {
  if (FHook) return;
  FHook.reset(InstallThreadHook(WH_KEYBOARD, *FThunk, GetCurrentThreadId(), L"TvlmKeyboardHook.Create"));
}

TvlmKeyboardHook::~TvlmKeyboardHook() {
  FAlive.End();
  try {
    LogIndentScope scope(L"TvlmKeyboardHook.Destroy");
    // Unhooked before the thunk goes, so that no call can reach released code.
    FHook.reset();
    FThunk.reset();
    FAtom.Set(false);
  } catch (...) {
    LogException(L"TvlmKeyboardHook.Destroy " + vcl::CurrentExceptionMessage());
  }
}

HWND TvlmKeyboardHook::GetFormWindow() {
  HWND form = nullptr;
  // Works from the stored focus window, so FFocusWindow has to be set first. A window outside any
  // engine form clears the form left from an earlier key.
  FFormWindow = IsVlmFormHandle(FFocusWindow, form) ? form : nullptr;
  return FFormWindow;
}

LRESULT TvlmKeyboardHook::CallbackFunction(int code, WPARAM wParam, LPARAM lParam) {
  // The answer is ignored here: the base claims the atom if it can, but routes no key and passes
  // each one on.
  if (code == HC_ACTION) CheckHookAtom();
  return CallNextHookEx(FHook.get(), code, wParam, lParam);
}

void TvlmKeyboardHook::SetKeyRoutingMode(uint8_t mode) noexcept {
  FRoutingMode = mode;
  // The mode is the index, so the rows must keep the order of KeyRoutingMode. Modes 3 to 5 have no
  // release handler, and their releases are not consumed.
  static constexpr struct {
    KeyHandler down;
    KeyHandler up;
  } kHandlers[] = {
      {nullptr, nullptr},
      {&TvlmKeyboardHook::KeyDownToForm, &TvlmKeyboardHook::KeyUpToForm},
      {&TvlmKeyboardHook::KeyDownToFocused, &TvlmKeyboardHook::KeyUpToFocused},
      {&TvlmKeyboardHook::KeyAsShortCut, nullptr},
      {&TvlmKeyboardHook::KeyAsDialogChar, nullptr},
      {&TvlmKeyboardHook::KeyAsDialogKey, nullptr},
      {&TvlmKeyboardHook::KeyDownPosted, &TvlmKeyboardHook::KeyUpPosted},
  };
  // The table has 7 rows, so a mode of 7 or above leaves the handlers of the previous mode in
  // place.
  if (mode >= std::size(kHandlers)) return;
  FKeyDown = kHandlers[mode].down;
  FKeyUp = kHandlers[mode].up;
}

std::pair<bool, bool> TvlmKeyboardHook::ReadKeyState(UINT virtualKey) noexcept {
  const SHORT state = virtualKey >= 1 && virtualKey <= 255 ? GetKeyState(static_cast<int>(virtualKey)) : 0;
  // The high bit means down and the low bit toggled: a state of 0xFF81 gives True for both.
  FKeyDownState = (state & 0x8000) != 0;
  FKeyToggled = (state & 1) != 0;
  return {FKeyDownState, FKeyToggled};
}

bool TvlmKeyboardHook::ProcessKey(WPARAM virtualKey, LPARAM keyData, bool alt) {
  if (!FKeyDown && !FKeyUp) return false;
  // A key that this hook posted comes through the hook again while it runs the pending
  // messages; routed once more, it would be posted again and again.
  if (FDeliveringPosted) return false;
  if ((virtualKey & 0xFFFF) >= kHighKey) {
    Log()->AddWarning(L"VKey(" + std::to_wstring(virtualKey & 0xFFFF) + L") >= HIGHKEY");
    return false;
  }
  const UINT vk = static_cast<UINT>(virtualKey);
  ReadKeyState(vk);
  // Some systems call the hook before the thread's key state takes the key in (Wine does),
  // others after: the key data's transition bit tells the direction at either time.
  const bool down = vk >= 1 && vk <= 255 && (static_cast<uint32_t>(keyData) & 0x80000000u) == 0;
  if (down) {
    FFocusWindow = GetFocus();
    if (GetFormWindow() && FKeyDown) return (this->*FKeyDown)(vk, keyData, alt);
    return false;
  }
  if (!GetFormWindow()) return false;
  bool consumed = false;
  if (FKeyUp) {
    const TvlmLifeWatch alive = FAlive.Watch();
    consumed = (this->*FKeyUp)(vk, keyData, alt);
    if (!alive.Alive()) return consumed;
  }
  FFormWindow = nullptr;
  return consumed;
}

bool TvlmKeyboardHook::IsSpecialFocusWindow() {
  // This replaces the stored focus window, which a following key release or FilterKey will then
  // use. The class name must match exactly.
  FFocusWindow = GetFocus();
  if (!FFocusWindow) return false;
  const std::wstring name = GetWindowClassName(FFocusWindow);
  return name == L"Internet Explorer_Server" || name == L"SysListView32";
}

LRESULT TvlmKeyboardHook::FilterKey() noexcept {
  try {
    const HWND form = GetFormWindow();
    if (!form) return kKeyFilterDefault;
    // The form is given the address of a field of this object; that works because SendMessageA
    // returns only after the form has handled the command.
    return SendMessageA(form, WM_VLMCOMMAND, vlmKeyFilter, reinterpret_cast<LPARAM>(&FKeyFilter));
  } catch (...) {
    LogException(L"TvlmKeyboardHook.FilterKey " + vcl::CurrentExceptionMessage());
    return kKeyFilterDefault;
  }
}

// ---- routing handlers ----

LRESULT TvlmKeyboardHook::SendKeyMessage(UINT msg, WPARAM wParam, LPARAM keyData) {
  // Lives on this stack while the form reads it: sent, never posted.
  KeyMessageRecord record{};
  // The record's time and pt stay zero. FFormWindow must be set already, as ProcessKey does before
  // it calls a handler.
  record.hwnd = FFocusWindow;
  record.message = msg;
  record.wParam = wParam;
  record.lParam = keyData;
  return SendMessageA(FFormWindow, WM_VLMCOMMAND, vlmKeyMessage, reinterpret_cast<LPARAM>(&record));
}

bool TvlmKeyboardHook::SendChars(UINT virtualKey, LPARAM keyData, bool alt, bool toForm, LRESULT& answer) {
  wchar_t buffer[kKeyTextSize] = {};
  const int count = KeyToUnicode(virtualKey, keyData, buffer, alt ? 1 : 0);
  if (count == 0) return false;
  const UINT msg = count < 0 ? WM_DEADCHAR : (alt ? WM_SYSCHAR : WM_CHAR);
  const int sent = count < 0 ? 1 : (count > static_cast<int>(kKeyTextSize) ? static_cast<int>(kKeyTextSize) : count);
  const TvlmLifeWatch alive = FAlive.Watch();
  for (int i = 0; i < sent && alive.Alive(); ++i) {
    const WPARAM character = buffer[i];
    answer = toForm ? SendKeyMessage(msg, character, keyData) : SendMessageW(FFocusWindow, msg, character, keyData);
  }
  return true;
}

bool TvlmKeyboardHook::KeyDownToForm(UINT virtualKey, LPARAM keyData, bool alt) {
  const TvlmLifeWatch alive = FAlive.Watch();
  LRESULT answer = SendKeyMessage(alt ? WM_SYSKEYDOWN : WM_KEYDOWN, virtualKey, keyData);
  if (answer != VlmMessageAck && alive.Alive()) SendChars(virtualKey, keyData, alt, true, answer);
  return answer == VlmMessageAck;
}

bool TvlmKeyboardHook::KeyUpToForm(UINT virtualKey, LPARAM keyData, bool alt) {
  return SendKeyMessage(alt ? WM_SYSKEYUP : WM_KEYUP, virtualKey, keyData) == VlmMessageAck;
}

bool TvlmKeyboardHook::KeyDownToFocused(UINT virtualKey, LPARAM keyData, bool alt) {
  const TvlmLifeWatch alive = FAlive.Watch();
  SendMessageW(FFocusWindow, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, virtualKey, keyData);
  if (!alive.Alive()) return true;
  LRESULT answer = 0;
  SendChars(virtualKey, keyData, alt, false, answer);
  return true;
}

bool TvlmKeyboardHook::KeyUpToFocused(UINT virtualKey, LPARAM keyData, bool alt) {
  SendMessageW(FFocusWindow, alt ? WM_SYSKEYUP : WM_KEYUP, virtualKey, keyData);
  return true;
}

bool TvlmKeyboardHook::KeyAsShortCut(UINT virtualKey, LPARAM keyData, bool) {
  // The window and message fields stay zero, since the command itself tells the form what the
  // record means. Alt is not passed separately; bit 29 of the key data carries it.
  KeyMessageRecord record{};
  record.wParam = virtualKey;
  record.lParam = keyData;
  return SendMessageA(FFormWindow, WM_VLMCOMMAND, vlmShortCut, reinterpret_cast<LPARAM>(&record)) == VlmMessageAck;
}

bool TvlmKeyboardHook::KeyAsDialogChar(UINT virtualKey, LPARAM keyData, bool) {
  BYTE state[256] = {};
  GetKeyboardState(state);
  WORD characters[2] = {};
  // Bits 16 to 23 hold the scan code: 0x001E0001 gives 0x1E.
  const UINT scanCode = static_cast<UINT>((keyData >> 16) & 0xFF);
  // Below 1 covers both a key without a character (0) and a dead key (negative); neither is
  // consumed. Of two characters, only the first is used.
  if (ToAscii(virtualKey, scanCode, state, characters, 0) < 1) return false;
  KeyMessageRecord record{};
  record.hwnd = FFocusWindow;
  record.wParam = characters[0] & 0xFF;
  // Bit 29 is the Alt bit of a key message. It is set even when Alt was up, so 0x001E0001 becomes
  // 0x201E0001 and the form sees the character as typed with Alt.
  record.lParam = keyData | (LPARAM{1} << 29);
  return SendMessageA(FFormWindow, WM_VLMCOMMAND, vlmDialogChar, reinterpret_cast<LPARAM>(&record)) == VlmMessageAck;
}

bool TvlmKeyboardHook::KeyAsDialogKey(UINT virtualKey, LPARAM keyData, bool) {
  KeyMessageRecord record{};
  record.wParam = virtualKey;
  record.lParam = keyData;
  return SendMessageA(FFormWindow, WM_VLMCOMMAND, vlmDialogKey, reinterpret_cast<LPARAM>(&record)) == VlmMessageAck;
}

bool TvlmKeyboardHook::PostAndDeliver(UINT msg, UINT virtualKey, LPARAM keyData) {
  const bool posted = PostMessageA(FFocusWindow, msg, virtualKey, keyData) != FALSE;
  const TvlmLifeWatch alive = FAlive.Watch();
  FDeliveringPosted = true;
  try {
    ProcessPendingMessages();
  } catch (...) {
    if (alive.Alive()) FDeliveringPosted = false;
    throw;
  }
  // The messages run may have destroyed this hook.
  if (alive.Alive()) FDeliveringPosted = false;
  return posted;
}

bool TvlmKeyboardHook::KeyDownPosted(UINT virtualKey, LPARAM keyData, bool alt) {
  // No characters are sent here: TranslateMessage in the pending loop makes them from the posted
  // press.
  return PostAndDeliver(alt ? WM_SYSKEYDOWN : WM_KEYDOWN, virtualKey, keyData);
}

bool TvlmKeyboardHook::KeyUpPosted(UINT virtualKey, LPARAM keyData, bool alt) {
  // Tab has moved the focus by the time it is released.
  if (virtualKey == VK_TAB) FFocusWindow = GetFocus();
  return PostAndDeliver(alt ? WM_SYSKEYUP : WM_KEYUP, virtualKey, keyData);
}

// ---- call-window-procedure hook ----

TvlmMessageHook::TvlmMessageHook() : FThunk(std::make_unique<SubclassThunk>()) {
  MakeHookInstanceThunk(*FThunk, this, reinterpret_cast<const void*>(&MessageEntry));
}

void TvlmMessageHook::Install() {
  if (FHook) return;
  // GetThreadId is virtual, so a derived hook can name another thread. If it names 0 or a thread
  // of another process, FHook stays empty and a later Install may try again.
  FHook.reset(InstallThreadHook(WH_CALLWNDPROC, *FThunk, GetThreadId(), L"TvlmMessageHook.Create"));
}

TvlmMessageHook::~TvlmMessageHook() {
  FAlive.End();
  try {
    LogIndentScope scope(L"TvlmMessageHook.Destroy");
    FHook.reset();
    FThunk.reset();
    FAtom.Set(false);
  } catch (...) {
    LogException(L"TvlmMessageHook.Destroy " + vcl::CurrentExceptionMessage());
  }
}

LRESULT TvlmMessageHook::CallbackFunction(int code, WPARAM wParam, LPARAM lParam) {
  // The message is passed on whether or not the claim succeeded.
  if (code == HC_ACTION) CheckHookAtom();
  return CallNextHookEx(FHook.get(), code, wParam, lParam);
}

// ---- mouse hook ----

TvlmMouseHook::TvlmMouseHook() : FThunk(std::make_unique<SubclassThunk>()) {
  MakeHookInstanceThunk(*FThunk, this, reinterpret_cast<const void*>(&MouseEntry));
}

void TvlmMouseHook::Install() {
  if (FHook) return;
  FHook.reset(InstallThreadHook(WH_MOUSE, *FThunk, GetThreadId(), L"TvlmMouseHook.Create"));
}

TvlmMouseHook::~TvlmMouseHook() {
  try {
    Log()->AddMessage(L"TvlmPostMessageHook.Destroy");
    // This hook claims no atom, so only the hook and its thunk are released, in that order.
    FHook.reset();
    FThunk.reset();
  } catch (...) {
    LogException(L"TvlmPostMessageHook.Destroy " + vcl::CurrentExceptionMessage());
  }
}

LRESULT TvlmMouseHook::CallbackFunction(int code, WPARAM wParam, LPARAM lParam) {
  return CallNextHookEx(FHook.get(), code, wParam, lParam);
}

// ---- the holder ----

TvlmCustomHook::~TvlmCustomHook() {
  FAlive.End();
  try {
    FKeyboardHook.reset();
    FMessageHook.reset();
    FMouseHook.reset();
  } catch (...) {
    LogException(L"TvlmCustomHook.Destroy " + vcl::CurrentExceptionMessage());
  }
}

void TvlmCustomHook::SetHookEnabled(int32_t hookType, bool enable) {
  // The base cannot create a hook, so enabling does nothing here and a hook once freed stays gone
  // unless a derived class makes a new one.
  if (enable) return;
  switch (hookType) {
    case htKeyboard:
      FKeyboardHook.reset();
      break;
    case htCallWndProc:
      FMessageHook.reset();
      break;
    case htMouse:
      FMouseHook.reset();
      break;
    default:
      break;
  }
}

void TvlmCustomHook::ApplyHookFlags(uint32_t flags) {
  // Each call goes through the virtual SetHookEnabled, so a derived set also hears of the hooks
  // that are allowed. With flags of 0 the base frees all three; freeing an empty one does nothing.
  SetHookEnabled(htKeyboard, (flags & ehKeyboard) != 0);
  SetHookEnabled(htCallWndProc, (flags & ehCallWndProc) != 0);
  SetHookEnabled(htMouse, (flags & ehMouse) != 0);
}

}  // namespace vlm
