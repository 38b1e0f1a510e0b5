#pragma once
// The pane's highlight blinking a given number of times at a given interval, on request
// of another window (vlmHighlight). A timer thread counts the intervals; every tick is
// handed to the user-interface thread, which alone touches the pane and its part tree.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "classlib/Threads.h"

namespace vlm {

class TvlmContainerPane;
struct HighlightParams;

class TvlmHighlightTimer : public vcl::TThread {
 public:
  // Created suspended: OnTick is set before Resume and cleared only once the thread
  // has ended, so the thread never reads it while it changes.
  explicit TvlmHighlightTimer(uint32_t interval);
  // Asks the thread to end, wakes it from its wait and waits for it.
  ~TvlmHighlightTimer() override;
  // The wait in progress starts again with the new interval; the thread is never
  // suspended, since it may hold a lock of the process at that moment.
  void SetInterval(uint32_t interval) noexcept;
  uint32_t Interval() const noexcept { return FInterval; }
  void Stop() noexcept;

  std::function<void(TvlmHighlightTimer* sender)> OnTick;  // called on the timer thread

 protected:
  void Execute() override;

 private:
  struct HandleCloser {
    void operator()(HANDLE handle) const noexcept { CloseHandle(handle); }
  };
  std::atomic<uint32_t> FInterval;
  std::unique_ptr<void, HandleCloser> FWake;
};

class TvlmHighlightController {
 public:
  // Limits of a request: other add-ins send these, and an interval of 0 would spin the
  // timer while one of days would keep its thread for days.
  static constexpr uint32_t kMinInterval = 10;
  static constexpr uint32_t kMaxInterval = 10000;
  static constexpr uint32_t kMaxCount = 256;

  // Switches the pane's highlight off.
  explicit TvlmHighlightController(TvlmContainerPane* pane);
  ~TvlmHighlightController();
  TvlmHighlightController(const TvlmHighlightController&) = delete;
  TvlmHighlightController& operator=(const TvlmHighlightController&) = delete;

  // Restarts the blinking unless the same interval blinks already.
  void Start(const HighlightParams& params);
  // One interval passed: on the user-interface thread.
  void Tick();
  // Ends the timer; its thread is gone when this returns.
  void Stop() noexcept;
  void StartTimer();

  HWND FormWindow() const noexcept { return FFormWindow; }
  uint32_t Interval() const noexcept { return FInterval; }
  int32_t Remaining() const noexcept { return FRemaining; }
  bool Stopped() const noexcept { return FStopped; }
  bool TimerRunning() const noexcept { return FTimer != nullptr; }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
  bool EnsureWindow();
  // On the timer thread: one tick message at a time waits in the queue.
  void PostTick() noexcept;

  TvlmContainerPane* Pane;
  HWND FWindow = nullptr;  // message-only, of the user-interface thread
  bool FWindowFailed = false;  // warned once
  HWND FFormWindow = nullptr;
  uint32_t FInterval = 0;
  int32_t FRemaining = 0;
  std::unique_ptr<TvlmHighlightTimer> FTimer;
  bool FStopped = false;
  std::atomic<bool> FTickPosted{false};
};

}  // namespace vlm
