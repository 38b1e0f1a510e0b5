#pragma once
// The engine's unnamed mutexes (paint, log, form container) are locks of this process:
// recursive, with a timed wait. A kernel mutex would cost a round trip to the window
// server on every wait and release under Wine, and nothing outside the process ever
// names them.
#include <windows.h>

#include <atomic>
#include <chrono>
#include <mutex>

namespace vlm {

// Takes the mutex within the wait (INFINITE: no limit); true when it was had.
inline bool TimedAcquire(std::recursive_timed_mutex& mutex, DWORD waitMs) noexcept {
  // The plain attempt first: uncontended, it reads no clock and never waits.
  try {
    if (mutex.try_lock()) return true;
    if (waitMs != INFINITE) return mutex.try_lock_for(std::chrono::milliseconds(waitMs));
    mutex.lock();
    return true;
  } catch (...) {
    return false;  // the system refused the lock: treated as a wait that failed
  }
}

// Holds the mutex while it lives, when it could be had within the wait.
class TvlmTimedLock {
 public:
  TvlmTimedLock(std::recursive_timed_mutex& mutex, DWORD waitMs) noexcept
      : mutex_(mutex), owned_(TimedAcquire(mutex, waitMs)) {}
  ~TvlmTimedLock() {
    if (owned_) mutex_.unlock();
  }
  TvlmTimedLock(const TvlmTimedLock&) = delete;
  TvlmTimedLock& operator=(const TvlmTimedLock&) = delete;
  bool Owned() const noexcept { return owned_; }

 private:
  std::recursive_timed_mutex& mutex_;
  bool owned_;
};

// A mutex taken and released by separate calls, as a kernel mutex is: a release by a
// thread that does not hold it (its wait timed out) does nothing.
class TvlmTimedMutex {
 public:
  bool Acquire(DWORD waitMs) noexcept {
    if (!TimedAcquire(mutex_, waitMs)) return false;
    const DWORD self = GetCurrentThreadId();
    if (owner_.load(std::memory_order_relaxed) == self) {
      ++depth_;
    } else {
      owner_.store(self, std::memory_order_relaxed);
      depth_ = 1;
    }
    return true;
  }
  void Release() noexcept {
    if (owner_.load(std::memory_order_relaxed) != GetCurrentThreadId()) return;
    if (--depth_ == 0) owner_.store(0, std::memory_order_relaxed);
    mutex_.unlock();
  }

 private:
  std::recursive_timed_mutex mutex_;
  std::atomic<DWORD> owner_{0};
  int depth_ = 0;  // touched only by the owner
};

}  // namespace vlm
