/*
 * Routes caught errors to the installed manager or to an error box, and brackets event handler
 * calls with log lines and nesting counters. ReportCurrentError turns the exception in flight into
 * a message and passes it to ProcessVLMXError, which picks the receiver. TvlmEventRaising raises
 * the counters in its constructor and lowers the same ones in its destructor, so they balance even
 * when the handler throws.
 */
#include "engine/base/vlmErrors.h"

#include <windows.h>

#include <memory>

#include "classlib/Exceptions.h"
#include "engine/base/vlmDialogs.h"
#include "engine/base/vlmLog.h"

namespace vlm {

TvlmExceptionManager* ExceptionManagerInstance = nullptr;

namespace {

std::unique_ptr<TvlmRegionStateGuard> g_regionStateGuard;

// The scope's lines must never stop its destructor from restoring the counters.
void Message(const wchar_t* head, const std::wstring& name, const wchar_t* tail = L"") noexcept {
  try {
    Log()->AddMessage(head + name + tail);
  } catch (...) {
  }
}

}  // namespace

// Discards the text.
void TDebug::Output(const std::wstring&) noexcept {}

void ShowErrorBox(const std::wstring& text, const std::wstring& caption) {
  ShowMessageBox(nullptr, text, caption, MB_ICONERROR | MB_OK);
}

void TvlmExceptionManager::ProcessVLMXError(const std::exception& error, const std::wstring& location) {
  if (ExceptionManagerInstance) {
    ExceptionManagerInstance->ProcessError(error, location);
    return;
  }
  ShowErrorBox(location + L": " + vcl::ExceptionMessage(error), L"TVLMXExceptionManager.ProcessVLMXError");
}

void ReportCurrentError(const std::wstring& location, const std::wstring& prefix) noexcept {
  try {
    // Only the message text travels on, wrapped in a new vcl::Exception; the original type is lost
    // to the manager.
    TvlmExceptionManager::ProcessVLMXError(vcl::Exception(prefix + vcl::CurrentExceptionMessage()), location);
  } catch (...) {
    LogException(location + L": error while reporting an error");
  }
}

void ClearExceptionManagerInstance() noexcept { ExceptionManagerInstance = nullptr; }

TvlmRegionStateGuard& RegionStateGuard() {
  if (!g_regionStateGuard) g_regionStateGuard = std::make_unique<TvlmRegionStateGuard>();
  // The reference dangles after FreeRegionStateGuard, so fetch it anew for each use.
  return *g_regionStateGuard;
}

void FreeRegionStateGuard() noexcept { g_regionStateGuard.reset(); }

TvlmRefreshInspectorTabStateGuard& RefreshInspectorTabStateGuard() {
  static TvlmRefreshInspectorTabStateGuard guard;
  return guard;
}

TvlmEventRaising::TvlmEventRaising(std::wstring eventName, uint8_t flags)
    : FEventName(std::move(eventName)), FFlags(flags) {
  Message(L"raise ", FEventName);
  // The flags are independent bits: 10, which is 2 plus 8, takes both locks.
  if (FFlags & erRegionStateLock) {
    Message(L"RegionState Lock: ", FEventName);
    RegionStateGuard().Lock();
  }
  if (FFlags & erRefreshInspectorTabLock) {
    Message(L"RefreshInspectorTab Lock: ", FEventName);
    RefreshInspectorTabStateGuard().Lock();
  }
}

TvlmEventRaising::~TvlmEventRaising() {
  Message(L"after ", FEventName, L" raising");
  if (FFlags & erRegionStateLock) {
    // The accessor may have to allocate the guard and can throw, which must not escape a
    // destructor.
    try {
      RegionStateGuard().Unlock();
    } catch (...) {
    }
    Message(L"RegionState UnLock: ", FEventName);
  }
  if (FFlags & erRefreshInspectorTabLock) {
    RefreshInspectorTabStateGuard().Unlock();
    Message(L"RefreshInspectorTab UnLock: ", FEventName);
  }
}

}  // namespace vlm
