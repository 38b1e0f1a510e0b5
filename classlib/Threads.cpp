#include "classlib/Threads.h"

#include "classlib/Exceptions.h"

namespace vcl {

namespace {

int SystemPriority(TThreadPriority priority) noexcept {
  switch (priority) {
    case tpIdle:
      return THREAD_PRIORITY_IDLE;
    case tpLowest:
      return THREAD_PRIORITY_LOWEST;
    case tpLower:
      return THREAD_PRIORITY_BELOW_NORMAL;
    case tpHigher:
      return THREAD_PRIORITY_ABOVE_NORMAL;
    case tpHighest:
      return THREAD_PRIORITY_HIGHEST;
    case tpTimeCritical:
      return THREAD_PRIORITY_TIME_CRITICAL;
    case tpNormal:
    default:
      return THREAD_PRIORITY_NORMAL;
  }
}

}  // namespace

TThread::TThread() {
  FHandle = CreateThread(nullptr, 0, &TThread::ThreadProc, this, CREATE_SUSPENDED, &FThreadID);
  if (!FHandle) throw Exception(L"TThread: thread not created, error " + std::to_wstring(GetLastError()));
}

TThread::~TThread() {
  if (!FHandle) return;
  Terminate();
  // A thread that never ran must still leave Execute unrun and end.
  if (!FStarted) {
    FStarted = true;
    ResumeThread(FHandle);
  }
  WaitFor();
  CloseHandle(FHandle);
}

void TThread::Start() {
  if (FStarted || !FHandle) return;
  FStarted = true;
  ResumeThread(FHandle);
}

void TThread::WaitFor() noexcept {
  if (FHandle && FStarted) WaitForSingleObject(FHandle, INFINITE);
}

void TThread::SetPriority(TThreadPriority priority) noexcept {
  if (FHandle) SetThreadPriority(FHandle, SystemPriority(priority));
}

DWORD WINAPI TThread::ThreadProc(void* parameter) {
  auto* self = static_cast<TThread*>(parameter);
  try {
    if (!self->Terminated()) self->Execute();
  } catch (...) {
    // Nothing to report to here: Execute catches what it wants told.
  }
  self->FFinished = true;
  return 0;
}

}  // namespace vcl
