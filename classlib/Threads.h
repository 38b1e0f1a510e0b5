#pragma once
// A thread object: Execute runs on a thread of its own, started suspended or at once.
// A thread that frees itself must not be touched once it may have ended; one that does
// not is waited for (WaitFor) and then freed by its owner.
#include <windows.h>

#include <atomic>
#include <utility>

namespace vcl {

class TThread {
 public:
  // Start the thread with Resume when it was created suspended.
  explicit TThread(bool createSuspended);
  virtual ~TThread();
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  // Makes the thread. Run right after the most derived constructor (vcl::Create does
  // not apply: a thread is no component), so that Execute reaches the override.
  void AfterConstruction();
  void Resume() noexcept;
  void Terminate() noexcept { FTerminated = true; }
  bool Terminated() const noexcept { return FTerminated; }
  // Waits for Execute to return; not for a thread that frees itself.
  void WaitFor() noexcept;
  void SetFreeOnTerminate(bool value) noexcept { FFreeOnTerminate = value; }
  bool SetPriority(int priority) noexcept;
  HANDLE Handle() const noexcept { return FHandle; }
  bool Finished() const noexcept { return FFinished; }

 protected:
  virtual void Execute() = 0;

 private:
  static DWORD WINAPI ThreadProc(void* parameter);

  HANDLE FHandle = nullptr;
  DWORD FThreadID = 0;
  bool FCreateSuspended;
  bool FSuspended = false;
  std::atomic<bool> FTerminated{false};
  std::atomic<bool> FFinished{false};
  std::atomic<bool> FFreeOnTerminate{false};
};

// Makes a thread object and its thread.
template <typename T, typename... Args>
T* CreateThread(Args&&... args) {
  T* thread = new T(std::forward<Args>(args)...);
  try {
    thread->AfterConstruction();
  } catch (...) {
    delete thread;
    throw;
  }
  return thread;
}

}  // namespace vcl
