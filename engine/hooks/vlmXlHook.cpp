#include "engine/hooks/vlmXlHook.h"

#include <cwchar>
#include <string>
#include <utility>

#include "classlib/Exceptions.h"
#include "engine/base/vlmGlobals.h"
#include "engine/base/vlmLog.h"
#include "engine/base/vlmRegistrySettings.h"
#include "engine/host/vlmFindWindow.h"

namespace vlm {

namespace {

// A null handle matches no class, so handles taken from a message or from GetParent can be passed
// without a test of their own.
bool HasClass(HWND window, const wchar_t* name) {
  return window && GetWindowClassName(window) == name;
}

// The key filter's answer that hands the key, and the focus, back to Excel.
constexpr LRESULT kKeyFilterToHost = 3;

// These versions learn of menu mode from menu messages in Watch. Versions 4 and 14 learn of it
// from the ribbon's focus changes in RibbonTest.
bool IsMenuVersion(int32_t version) noexcept { return version >= 1 && version <= 3; }

// The ribbon's focusable control: a "NetUIHWND" in a "NUIPane".
bool IsRibbonControl(HWND window) {
  return HasClass(window, L"NetUIHWND") && HasClass(GetParent(window), L"NUIPane");
}

// Call it inside a catch block, since it reads the current exception. The longest prefix used here
// is 105 characters with two 16-digit values, so 160 hold it.
std::wstring HookFailure(const wchar_t* where, int code, WPARAM wParam, LPARAM lParam) {
  wchar_t text[160];
  std::swprintf(text, std::size(text), L"%ls(code= %x, wParam= %llx, lParam= %llx). ", where, static_cast<unsigned>(code),
                static_cast<unsigned long long>(wParam), static_cast<unsigned long long>(lParam));
  return text + vcl::CurrentExceptionMessage();
}

}  // namespace

// ---- keyboard hook ----

HWND TvlmXLKeyBoardHook::GetFormWindow() {
  // A form once found stays in FFormWindow; the owner is asked again here only while that field is
  // null.
  if (!FFormWindow && FOwner) FFormWindow = FOwner->ActiveForm();
  return FFormWindow;
}

LRESULT TvlmXLKeyBoardHook::CallbackFunction(int code, WPARAM wParam, LPARAM lParam) {
  // An exception must not unwind into the system code that calls a hook. The failure is logged and
  // the key goes on to the next hook.
  try {
    return Route(code, wParam, lParam);
  } catch (...) {
    LogException(HookFailure(L"TvlmXLKeyBoardHook.CallbackFunction", code, wParam, lParam));
    // The object may have gone inside the procedure: the handle argument is not needed.
    return CallNextHookEx(nullptr, code, wParam, lParam);
  }
}

LRESULT TvlmXLKeyBoardHook::Route(int code, WPARAM wParam, LPARAM lParam) {
  if (code != HC_ACTION || !CheckHookAtom()) return CallNextHookEx(FHook.get(), code, wParam, lParam);
  const UINT vk = static_cast<UINT>(wParam & 0xFF);
  // The key itself by its transition bit: the thread's key state may not have taken it in
  // yet when the hook runs.
  const bool keyDown = (static_cast<uint32_t>(lParam) & 0x80000000u) == 0;
  const auto held = [vk](UINT modifier) { return vk != modifier && (GetKeyState(static_cast<int>(modifier)) & 0x8000); };
  const bool alt = held(VK_MENU);
  const bool shift = held(VK_SHIFT);
  const bool ctrl = held(VK_CONTROL);
  const bool altOnly = alt && !shift && !ctrl;
  const bool special = alt || shift || ctrl || vk == VK_END || vk == VK_HOME || vk == VK_INSERT || vk == VK_DELETE ||
                       (vk >= VK_F1 && vk <= VK_F24);
  const bool letterOrDigit = vk >= 0x30 && vk <= 0x5A;
  const bool arrow = vk >= VK_LEFT && vk <= VK_DOWN;
  // A form that hears of the key may free this hook set; nothing of it is touched then.
  const TvlmLifeWatch alive = FAlive.Watch();
  const auto run = [&] { return ProcessKey(wParam, lParam, alt); };

  SetKeyRoutingMode(kmNone);
  bool consumed = false;
  if (!(FOwner->MenuMode() || (vk == VK_MENU && keyDown))) {
    if (special && GetFormWindow()) {
      SetKeyRoutingMode(arrow && altOnly ? kmFocusedWindow : letterOrDigit && altOnly ? kmDialogChar : kmShortCut);
      consumed = run();
      if (!alive.Alive()) return consumed ? 1 : CallNextHookEx(nullptr, code, wParam, lParam);
    }
    // An Alt+letter that the form did not take stays Excel's.
    if (!consumed && !(letterOrDigit && altOnly)) {
      LRESULT action = kKeyFilterDefault;
      if (special && GetFormWindow()) {
        FKeyFilter.Alt = alt ? 1 : 0;
        FKeyFilter.Ctrl = ctrl ? 1 : 0;
        FKeyFilter.Shift = shift ? 1 : 0;
        FKeyFilter.VirtualKey = static_cast<uint8_t>(vk);
        FKeyFilter.KeyData = static_cast<uint32_t>(lParam);
        FKeyFilter.KeyState = keyDown ? kKeyStateDown : kKeyStateUp;
        action = FilterKey();
        if (!alive.Alive()) return CallNextHookEx(nullptr, code, wParam, lParam);
      }
      if (action == kKeyFilterToHost) {
        if (IsWindowVisible(FMainWindow)) SetFocus(FMainWindow);
        consumed = false;
      } else if (action == kKeyFilterDefault && IsSpecialFocusWindow()) {
        const bool clipboard = ctrl && (vk == 'C' || vk == 'V' || vk == 'X');
        if (!letterOrDigit || clipboard) {
          SetKeyRoutingMode(kmPostToFocused);
          consumed = GetFormWindow() != nullptr;
          run();
        }
      } else if (action == kKeyFilterDefault) {
        if (vk == VK_TAB) {
          SetKeyRoutingMode(kmDialogKey);
        } else if (vk == VK_RETURN) {
          SetKeyRoutingMode(kmDialogKey);
          run();
          if (!alive.Alive()) return CallNextHookEx(nullptr, code, wParam, lParam);
          SetKeyRoutingMode(kmFocusedWindow);
        } else {
          SetKeyRoutingMode(kmFocusedWindow);
        }
        consumed = run();
      }
      if (!alive.Alive()) return consumed ? 1 : CallNextHookEx(nullptr, code, wParam, lParam);
    }
  }
  // Every released key takes the active form anew next time, also one that ran no handler
  // (menu mode, a letter left to a list view).
  if (!keyDown) FFormWindow = nullptr;
  if (consumed) {
    // The next hooks still see the key; Excel's window does not.
    CallNextHookEx(FHook.get(), code, wParam, lParam);
    return 1;
  }
  return CallNextHookEx(FHook.get(), code, wParam, lParam);
}

// ---- call-window-procedure hook ----

LRESULT TvlmXLMessageHook::CallbackFunction(int code, WPARAM wParam, LPARAM lParam) {
  // The announcements and callbacks reach user code, which may free this hook set.
  const TvlmLifeWatch alive = FAlive.Watch();
  try {
    if (code == HC_ACTION && lParam) Watch(*reinterpret_cast<const CWPSTRUCT*>(lParam));
  } catch (...) {
    LogException(HookFailure(L"TvlmXLMessageHook.CallbackFunction", code, wParam, lParam));
  }
  return CallNextHookEx(alive.Alive() ? FHook.get() : nullptr, code, wParam, lParam);
}

// Each call overwrites FFoundForm, with null when there is no form, so it must be read before the
// next call.
HWND TvlmXLMessageHook::FormOf(HWND window) noexcept {
  HWND form = nullptr;
  FFoundForm = IsVlmFormHandle(window, form) ? form : nullptr;
  return FFoundForm;
}

void TvlmXLMessageHook::Watch(const CWPSTRUCT& message) {
  const int32_t version = FOwner->HostVersion();
  switch (message.message) {
    case WM_ACTIVATE:
      OnActivate(message);
      break;
    case WM_SETFOCUS:
      OnSetFocus(message);
      break;
    case WM_KILLFOCUS:
      OnKillFocus(message);
      break;
    case WM_IME_STARTCOMPOSITION:
      FOwner->SetImeComposition(true);
      break;
    case WM_IME_ENDCOMPOSITION:
      FOwner->SetImeComposition(false);
      break;
    case WM_SYSCOMMAND:
      if (IsMenuVersion(version) && message.wParam == SC_KEYMENU) FOwner->SetMenuMode(true);
      break;
    case WM_ENTERIDLE:
      // Catches a menu that is already open without SC_KEYMENU having been seen, for instance one
      // opened with the mouse.
      if (IsMenuVersion(version) && !FOwner->MenuMode() && message.wParam == MSGF_MENU &&
          HasClass(message.hwnd, L"XLMAIN"))
        FOwner->SetMenuMode(true);
      break;
    case WM_PARENTNOTIFY:
      OnParentNotify(message);
      break;
    case WM_CAPTURECHANGED:
      // A zero lParam means that no window takes the capture, so the menu has closed. A capture
      // that moves to another window leaves menu mode on.
      if (IsMenuVersion(version) && FOwner->MenuMode() && message.lParam == 0 &&
          (HasClass(message.hwnd, L"MsoCommandBar") || HasClass(message.hwnd, L"MsoCommandBarPopup")))
        FOwner->SetMenuMode(false);
      break;
    default:
      break;
  }
}

void TvlmXLMessageHook::OnActivate(const CWPSTRUCT& message) {
  if (!HasClass(message.hwnd, L"XLMAIN")) return;
  if (LOWORD(message.wParam) != WA_INACTIVE && HIWORD(message.wParam) == 0) {
    if (!FRestoreFocusForm) return;
    // Posted, so the form acts after Excel has finished its activation. Clearing the field makes
    // one deactivation restore the focus once.
    PostMessageA(FRestoreFocusForm, WM_VLMCOMMAND, vlmRestoreFocus, 0);
    FRestoreFocusForm = nullptr;
    return;
  }
  // Reached on deactivation and also for a minimized window, where the high word is not zero. If
  // the last focus was outside the forms, an earlier remembered form is kept.
  if (FormOf(FLastFocused)) FRestoreFocusForm = FFoundForm;
}

void TvlmXLMessageHook::OnSetFocus(const CWPSTRUCT& message) {
  const HWND losing = reinterpret_cast<HWND>(message.wParam);
  FLastFocused = message.hwnd;
  const TvlmLifeWatch alive = FAlive.Watch();
  FOwner->SetActiveForm(FormOf(message.hwnd));
  if (!alive.Alive()) return;
  // An edit left through another window (a pane control) never sees the grid take the
  // focus from it: the edit ends when the grid gets the focus back, whoever had it.
  if (FCellEditing && HasClass(message.hwnd, L"EXCEL7")) {
    FCellEditing = false;
    FOwner->CellEditEnd();
    return;
  }
  if (FCellEditing) return;
  if ((HasClass(losing, L"EXCEL7") && HasClass(message.hwnd, L"EXCEL6")) || HasClass(message.hwnd, L"EXCEL<")) {
    FCellEditing = true;
    FOwner->CellEditBegin();
  }
}

void TvlmXLMessageHook::OnKillFocus(const CWPSTRUCT& message) {
  const HWND getting = reinterpret_cast<HWND>(message.wParam);
  const int32_t version = FOwner->HostVersion();
  // The focus given back from the ribbon made its form active already; the window named
  // in this message no longer gets the focus.
  const TvlmLifeWatch alive = FAlive.Watch();
  if ((version == 4 || version == 14) && RibbonTest(message)) return;
  if (!alive.Alive()) return;
  FOwner->SetActiveForm(FormOf(getting));
  if (!alive.Alive() || !FCellEditing) return;
  if (HasClass(getting, L"EXCEL7") && (HasClass(message.hwnd, L"EXCEL6") || HasClass(message.hwnd, L"EXCEL<"))) {
    FCellEditing = false;
    FOwner->CellEditEnd();
  }
}

bool TvlmXLMessageHook::RibbonTest(const CWPSTRUCT& message) {
  const HWND getting = reinterpret_cast<HWND>(message.wParam);
  if (IsRibbonControl(message.hwnd)) {
    FOwner->SetMenuMode(false);
    if (FormOf(FPreRibbonWindow) && IsWindowVisible(FPreRibbonWindow)) {
      // The focus moves inside this hook: its own messages may free the hook set.
      const HWND back = FPreRibbonWindow;
      SetFocus(back);
      return GetFocus() == back;
    }
    return false;
  }
  if (IsRibbonControl(getting)) {
    FOwner->SetMenuMode(true);
    FPreRibbonWindow = message.hwnd;
  }
  return false;
}

void TvlmXLMessageHook::OnParentNotify(const CWPSTRUCT& message) {
  const UINT event = LOWORD(message.wParam);
  if (event != WM_LBUTTONDOWN && event != WM_RBUTTONDOWN && event != WM_MBUTTONDOWN) return;
  if (!message.hwnd || message.hwnd != FMainWindow) return;
  FOwner->SetMenuMode(false);
  POINT cursor{};
  if (!GetCursorPos(&cursor)) return;
  // A click in Excel outside the engine forms moves the focus to the main window, so that a form
  // does not go on receiving the keys.
  if (!FormOf(WindowFromPoint(cursor)) && IsWindowVisible(FMainWindow)) SetFocus(FMainWindow);
}

// ---- the hook set ----

TvlmXlHook::TvlmXlHook(int32_t hostVersion, HWND mainWindow, CellEditEvent beforeCellEdit,
                       CellEditEvent afterCellEdit, uint32_t hookFlags)
    : TvlmCustomHook(hostVersion),
      FBeforeCellEdit(std::move(beforeCellEdit)),
      FAfterCellEdit(std::move(afterCellEdit)),
      FMainWindow(mainWindow) {
  // Within the constructor the virtual call runs this class's version, which needs FMainWindow
  // already set.
  if (hookFlags & ehKeyboard) SetHookEnabled(htKeyboard, true);
  if (hookFlags & ehCallWndProc) SetHookEnabled(htCallWndProc, true);
}

TvlmXlHook::~TvlmXlHook() {
  FAlive.End();
  try {
    // The hooks call back into this object: they go before its fields do.
    FKeyboardHook.reset();
    FMessageHook.reset();
  } catch (...) {
    LogException(L"TvlmXlHook.Destroy " + vcl::CurrentExceptionMessage());
  }
}

void TvlmXlHook::SetHookEnabled(int32_t hookType, bool enable) {
  if (!enable) {
    TvlmCustomHook::SetHookEnabled(hookType, enable);
    return;
  }
  // A type that already has its hook is left alone, so no second one sees the same messages.
  if (hookType == htKeyboard && !FKeyboardHook) FKeyboardHook = CreateHook<TvlmXLKeyBoardHook>(FMainWindow, this);
  if (hookType == htCallWndProc && !FMessageHook) FMessageHook = CreateHook<TvlmXLMessageHook>(FMainWindow, this);
}

void TvlmXlHook::SendActiveChanged(HWND form, bool active) {
  SendMessageA(form, WM_VLMCOMMAND, vlmActiveChanged, active ? 1 : 0);
}

void TvlmXlHook::SetActiveForm(HWND window) {
  if (window == FActiveForm) return;
  const HWND previous = FActiveForm;
  // Stored first: a form that moves the focus while it hears of the change must not
  // have the same change announced again.
  FActiveForm = window;
  // A form that hears it may free this hook set; the new form is told only by a live one.
  const TvlmLifeWatch alive = FAlive.Watch();
  if (previous) SendActiveChanged(previous, false);
  if (window && alive.Alive()) SendActiveChanged(window, true);
}

// The callbacks are copied: what they raise may free this hook set with its fields.
void TvlmXlHook::CellEditBegin() {
  if (!FBeforeCellEdit) return;
  const CellEditEvent callback = FBeforeCellEdit;
  callback();
}

void TvlmXlHook::CellEditEnd() {
  if (!FAfterCellEdit) return;
  const CellEditEvent callback = FAfterCellEdit;
  callback();
}

}  // namespace vlm
