#pragma once
// Running another process that posts and sends to this one: its command line carries
// addresses as hexadecimal lists, and this thread pumps while it runs so that its sends
// are answered.
#include <windows.h>

#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

#include "xlhost/host.h"

namespace vlmtest {

inline std::wstring Hex(ULONG_PTR value) {
  wchar_t text[24];
  swprintf(text, 24, L"%llX", static_cast<unsigned long long>(value));
  return text;
}

template <class T>
ULONG_PTR HexValue(T v) {
  if constexpr (std::is_pointer_v<T>)
    return reinterpret_cast<ULONG_PTR>(v);
  else
    return static_cast<ULONG_PTR>(v);
}

template <class T>
std::wstring HexList(const std::vector<T>& values) {
  std::wstring list;
  for (const T& v : values) list += (list.empty() ? L"" : L",") + Hex(HexValue(v));
  return list;
}

// Runs the other process and pumps this thread's messages until it has ended (ended by
// force after two minutes); returns its exit code, or -1 when it could not start.
inline DWORD RunPumping(std::wstring commandLine) {
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return static_cast<DWORD>(-1);
  CloseHandle(process.hThread);
  const DWORD start = GetTickCount();
  while (MsgWaitForMultipleObjects(1, &process.hProcess, FALSE, 100, QS_ALLINPUT) != WAIT_OBJECT_0) {
    xlhost::Host::Pump(0);
    if (GetTickCount() - start > 120000) TerminateProcess(process.hProcess, 3);
  }
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  return code;
}

}  // namespace vlmtest
