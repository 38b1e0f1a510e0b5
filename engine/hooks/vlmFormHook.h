#pragma once
// The watch over a form shown floating beside its minimized pane: the form is closed,
// through its pane, on a click outside both, when the application loses the
// activation, and (for forms of window kind 13) after the cursor went onto another
// program, at the next click anywhere.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>

#include "classlib/Threads.h"
#include "engine/base/vlmCore.h"
#include "engine/hooks/vlmHooks.h"

namespace vlm {

class TvlmFormHook;

class TvlmFormMouseHook : public TvlmMouseHook {
 public:
  explicit TvlmFormMouseHook(TvlmFormHook* owner) noexcept : FOwner(owner) {}
  LRESULT CallbackFunction(int code, WPARAM wParam, LPARAM lParam) override;

 private:
  TvlmFormHook* FOwner;
};

class TvlmFormMessageHook : public TvlmMessageHook {
 public:
  explicit TvlmFormMessageHook(TvlmFormHook* owner) noexcept : FOwner(owner) {}
  LRESULT CallbackFunction(int code, WPARAM wParam, LPARAM lParam) override;

 private:
  TvlmFormHook* FOwner;
};

// Follows the cursor every 10 ms and posts WM_VLMMOUSELEAVE to the form once each time
// the cursor goes from a window of this process onto another process's window or none.
class TvlmFormMouseLeave : public vcl::TThread {
 public:
  explicit TvlmFormMouseLeave(HWND formWindow);
  ~TvlmFormMouseLeave() override;

  // Stores the value; posts on a change to True.
  void PostMouseLeave(bool outside) noexcept;
  bool Outside() const noexcept { return FOutside; }

  static constexpr DWORD kIntervalMs = 10;

 protected:
  void Execute() override;

 private:
  std::atomic<bool> FOutside{false};
  HWND FFormWindow;  // the owner's form window: all the thread reads of it
  DWORD FProcessId;
};

class TvlmFormHook : public TvlmObject {
 public:
  // Mode of a form of window kind 13: watch the cursor leaving for another program.
  static constexpr uint8_t kWatchMouseLeave = 0;
  static constexpr uint8_t kPlain = 1;
  static uint8_t ModeFor(int32_t itemType) noexcept { return itemType == 13 ? kWatchMouseLeave : kPlain; }

  // Hooks the calling thread; the owner window is the pane that showed the form.
  TvlmFormHook(HWND ownerWindow, HWND formWindow, uint8_t mode);
  // Closes the form towards a pane that still exists.
  ~TvlmFormHook() override;
  TvlmFormHook(const TvlmFormHook&) = delete;
  TvlmFormHook& operator=(const TvlmFormHook&) = delete;

  // Asks the pane to end the floating display. The pane's answer may free this object:
  // callers touch nothing of it afterwards.
  void CloseForm() const noexcept;
  // Takes the mouse capture for the form window, or gives it up.
  void SetCapture(bool value) noexcept;

  HWND FormWindow() const noexcept { return FFormWindow; }
  HWND OwnerWindow() const noexcept { return FOwnerWindow; }
  uint8_t Mode() const noexcept { return FMode; }
  bool CaptureTaken() const noexcept { return FCaptureTaken; }
  TvlmFormMouseHook* MouseHook() const noexcept { return FMouseHook.get(); }
  TvlmFormMessageHook* MessageHook() const noexcept { return FMessageHook.get(); }
  TvlmFormMouseLeave* Watcher() const noexcept { return FWatcher.get(); }

 private:
  HWND FFormWindow;
  HWND FOwnerWindow;
  std::unique_ptr<TvlmFormMouseHook> FMouseHook;
  std::unique_ptr<TvlmFormMessageHook> FMessageHook;
  std::unique_ptr<TvlmFormMouseLeave> FWatcher;
  uint8_t FMode;
  bool FCaptureTaken = false;
};

}  // namespace vlm
