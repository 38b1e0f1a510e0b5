#include "classlib/Threads.h"

#include <string>

#include "classlib/Exceptions.h"

namespace vcl {

TThread::TThread(bool createSuspended) : FCreateSuspended(createSuspended) {}

void TThread::AfterConstruction() {
  FHandle = ::CreateThread(nullptr, 0, &TThread::ThreadProc, this, CREATE_SUSPENDED, &FThreadID);
  if (!FHandle) throw Exception(L"TThread: CreateThread failed, error " + std::to_wstring(GetLastError()));
  FSuspended = true;
  if (!FCreateSuspended) Resume();
}

// The owner waits first: a thread that frees itself is never freed from outside.
TThread::~TThread() {
  if (FHandle) {
    if (FSuspended && !FFreeOnTerminate) {
      // Never started: it is let run to its end, which sees the termination at once.
      FTerminated = true;
      Resume();
    }
    if (!FFreeOnTerminate) WaitFor();
    CloseHandle(FHandle);
  }
}

void TThread::Resume() noexcept {
  if (!FHandle || !FSuspended) return;
  FSuspended = false;
  ResumeThread(FHandle);
}

void TThread::WaitFor() noexcept {
  if (FHandle && !FFreeOnTerminate && GetCurrentThreadId() != FThreadID) WaitForSingleObject(FHandle, INFINITE);
}

bool TThread::SetPriority(int priority) noexcept { return FHandle && SetThreadPriority(FHandle, priority) != FALSE; }

DWORD WINAPI TThread::ThreadProc(void* parameter) {
  auto* self = static_cast<TThread*>(parameter);
  try {
    if (!self->FTerminated) self->Execute();
  } catch (...) {
    // Nothing leaves a thread procedure; Execute reports its own errors.
  }
  self->FFinished = true;
  if (self->FFreeOnTerminate) delete self;
  return 0;
}

}  // namespace vcl
