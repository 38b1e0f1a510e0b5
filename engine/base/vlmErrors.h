#pragma once
// Error routing, the scope around user event handlers and the trace sink.
#include <cstdint>
#include <exception>
#include <string>

namespace vlm {

// The trace sink: the log copies every line here, other parts write trace texts.
class TDebug {
 public:
  static void Output(const std::wstring& text) noexcept;
};

// A message box without owner window, with the error icon and an OK button.
void ShowErrorBox(const std::wstring& text, const std::wstring& caption);

// The installed manager decides how caught errors reach the user.
class TvlmExceptionManager {
 public:
  virtual ~TvlmExceptionManager() = default;
  // Called only by ProcessVLMXError.
  virtual void ProcessError(const std::exception& error, const std::wstring& location) = 0;
  // The single entry for caught errors: the installed manager, or else an error box
  // "location: message". Only the error's message is used; the caller keeps the error.
  static void ProcessVLMXError(const std::exception& error, const std::wstring& location);
};

// Inside a catch block: the error being handled goes to ProcessVLMXError with the location,
// its message after the prefix. Nothing leaves; a failure while reporting is logged.
void ReportCurrentError(const std::wstring& location, const std::wstring& prefix = L"") noexcept;

// The installed manager, not owned: whoever installs one frees it and clears this.
extern TvlmExceptionManager* ExceptionManagerInstance;
// Engine load and unload: forget the installed manager without freeing it.
void ClearExceptionManagerInstance() noexcept;

// Process-wide counters of how deeply event handlers are nested.
class TvlmRegionStateGuard {
 public:
  void Lock() noexcept { ++FLockCount; }
  void Unlock() noexcept { --FLockCount; }
  int LockCount() const noexcept { return FLockCount; }

 private:
  int32_t FLockCount = 0;
};

class TvlmRefreshInspectorTabStateGuard {
 public:
  void Lock() noexcept { ++FLockCount; }
  void Unlock() noexcept { --FLockCount; }
  int LockCount() const noexcept { return FLockCount; }

 private:
  int32_t FLockCount = 0;
};

// Created on first use. The region-state guard is freed at engine unload; the other
// lives as long as the library.
TvlmRegionStateGuard& RegionStateGuard();
void FreeRegionStateGuard() noexcept;
TvlmRefreshInspectorTabStateGuard& RefreshInspectorTabStateGuard();

// Option bits of TvlmEventRaising; the value 4 is accepted and has no effect.
enum : uint8_t {
  erNone = 0,
  erRegionStateLock = 2,
  erRefreshInspectorTabLock = 8,
};

// Lives exactly as long as one call of a user event handler: writes "raise ..." and
// "after ... raising" around it and holds the locks its flags ask for.
class TvlmEventRaising {
 public:
  TvlmEventRaising(std::wstring eventName, uint8_t flags);
  ~TvlmEventRaising();
  TvlmEventRaising(const TvlmEventRaising&) = delete;
  TvlmEventRaising& operator=(const TvlmEventRaising&) = delete;

 private:
  std::wstring FEventName;
  uint8_t FFlags;
};

}  // namespace vlm
