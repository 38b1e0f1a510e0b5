#pragma once
// The class library's thread: a system thread that runs Execute until it returns. Its
// owner frees it, which tells it to terminate and waits for it; nothing a thread
// procedure throws leaves it.
#include <windows.h>

#include <atomic>

namespace vcl {

enum TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

class TThread {
 public:
  // Made suspended: it runs once Start is called, which only a complete object may do,
  // since Execute belongs to the derived class.
  TThread();
  // Terminates and waits. A derived class whose Execute reads its own fields must do
  // the same in its own destructor, before those fields go.
  virtual ~TThread();
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  void Start();
  void Terminate() noexcept { FTerminated = true; }
  bool Terminated() const noexcept { return FTerminated; }
  // Waits until Execute has returned; at once when the thread never started.
  void WaitFor() noexcept;
  void SetPriority(TThreadPriority priority) noexcept;
  HANDLE Handle() const noexcept { return FHandle; }
  DWORD ThreadID() const noexcept { return FThreadID; }
  bool Finished() const noexcept { return FFinished; }

 protected:
  // Runs on the thread. Should look at Terminated often enough for its owner to wait.
  virtual void Execute() = 0;

 private:
  static DWORD WINAPI ThreadProc(void* parameter);

  HANDLE FHandle = nullptr;
  DWORD FThreadID = 0;
  bool FStarted = false;
  std::atomic<bool> FTerminated{false};
  std::atomic<bool> FFinished{false};
};

}  // namespace vcl
