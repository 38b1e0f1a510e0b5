#include "engine/hooks/vlmFormHook.h"

#include <string>

#include "classlib/Exceptions.h"
#include "engine/base/vlmGlobals.h"
#include "engine/base/vlmLog.h"

namespace vlm {

namespace {

bool IsButtonDown(WPARAM msg) noexcept {
  switch (msg) {
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
    case WM_NCMBUTTONDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      return true;
    default:
      return false;
  }
}

bool IsInWindow(HWND window, POINT point) noexcept {
  RECT rect{};
  return window && GetWindowRect(window, &rect) && PtInRect(&rect, point);
}

}  // namespace

// ---- the hooks ----

// The next hook is called before the form is closed: closing frees this hook (its pane
// ends the floating display, and the form frees its watch), so nothing of it may be
// read afterwards.
LRESULT TvlmFormMouseHook::CallbackFunction(int code, WPARAM wParam, LPARAM lParam) {
  TvlmFormHook* const owner = FOwner;
  bool close = false;
  if (code == HC_ACTION && IsButtonDown(wParam) && lParam) {
    const POINT point = reinterpret_cast<const MOUSEHOOKSTRUCT*>(lParam)->pt;
    close = !IsInWindow(owner->FormWindow(), point) && !IsInWindow(owner->OwnerWindow(), point);
  }
  const LRESULT next = CallNextHookEx(FHook.get(), code, wParam, lParam);
  if (close) owner->CloseForm();
  return next;
}

// Both actions come after the next hook, as in the mouse hook: giving up the capture
// sends WM_CAPTURECHANGED, whose handlers may end the display as well.
LRESULT TvlmFormMessageHook::CallbackFunction(int code, WPARAM wParam, LPARAM lParam) {
  TvlmFormHook* const owner = FOwner;
  bool close = false;
  bool release = false;
  if (code == HC_ACTION && lParam) {
    const auto* message = reinterpret_cast<const CWPSTRUCT*>(lParam);
    close = message->message == WM_ACTIVATEAPP && message->wParam == 0;
    // The cursor is back over a window of the thread: it gets its input the usual way.
    release = message->message == WM_NCHITTEST && owner->Mode() == TvlmFormHook::kWatchMouseLeave;
  }
  const LRESULT next = CallNextHookEx(FHook.get(), code, wParam, lParam);
  if (close)
    owner->CloseForm();
  else if (release)
    owner->SetCapture(false);
  return next;
}

// ---- the watcher ----

TvlmFormMouseLeave::TvlmFormMouseLeave(HWND formWindow) : FFormWindow(formWindow), FProcessId(GetCurrentProcessId()) {
  SetPriority(vcl::tpLower);
  Start();
}

TvlmFormMouseLeave::~TvlmFormMouseLeave() {
  // Execute reads this object's fields: it ends before they go.
  Terminate();
  WaitFor();
}

void TvlmFormMouseLeave::Execute() {
  while (!Terminated()) {
    try {
      POINT point{};
      DWORD process = 0;
      if (GetCursorPos(&point)) {
        if (const HWND window = WindowFromPoint(point)) GetWindowThreadProcessId(window, &process);
        PostMouseLeave(process != FProcessId);
      }
    } catch (...) {
      LogException(L"TvlmFormMouseLeave.Execute " + vcl::CurrentExceptionMessage());
    }
    Sleep(kIntervalMs);
  }
}

void TvlmFormMouseLeave::PostMouseLeave(bool outside) noexcept {
  if (FOutside.exchange(outside) == outside) return;
  if (outside && WM_VLMMOUSELEAVE != 0) PostMessageA(FFormWindow, WM_VLMMOUSELEAVE, 0, 0);
}

// ---- the watch ----

TvlmFormHook::TvlmFormHook(HWND ownerWindow, HWND formWindow, uint8_t mode)
    : FFormWindow(formWindow), FOwnerWindow(ownerWindow), FMode(mode) {
  FMouseHook = CreateHook<TvlmFormMouseHook>(this);
  FMessageHook = CreateHook<TvlmFormMessageHook>(this);
  if (FMode == kWatchMouseLeave) FWatcher = std::make_unique<TvlmFormMouseLeave>(FFormWindow);
}

TvlmFormHook::~TvlmFormHook() {
  try {
    if (FOwnerWindow && IsWindow(FOwnerWindow)) CloseForm();
    FMouseHook.reset();
    FMessageHook.reset();
    FWatcher.reset();  // waits for its loop, at most about one interval
    if (FMode == kWatchMouseLeave) SetCapture(false);
  } catch (...) {
    LogException(L"TvlmFormHook.Destroy " + vcl::CurrentExceptionMessage());
  }
}

void TvlmFormHook::CloseForm() const noexcept {
  if (WM_VLMCONTAINERHIDEFLOATING == 0) return;
  SendMessageA(FOwnerWindow, WM_VLMCONTAINERHIDEFLOATING, reinterpret_cast<WPARAM>(FFormWindow), 0);
}

void TvlmFormHook::SetCapture(bool value) noexcept {
  if (value == FCaptureTaken) return;
  FCaptureTaken = value;
  if (value)
    ::SetCapture(FFormWindow);
  else if (GetCapture() == FFormWindow)
    ReleaseCapture();  // a capture that another window took meanwhile is not ours to end
}

}  // namespace vlm
