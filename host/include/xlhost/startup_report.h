#pragma once
// Starts the host, timed, and prints the lines the xlhost program prints for it; the
// start-up bench reads them from xlhost and from its floor program alike.
#include <windows.h>

#include <cstdio>
#include <functional>

#include "xlhost/host.h"

namespace xlhost {

// `more` runs inside the clock, after Host::Start. False when the host has no window.
inline bool StartAndReport(Host& host, const std::function<void()>& more = {}) {
  LARGE_INTEGER frequency, started, completed;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&started);
  host.Start();
  if (more) more();
  QueryPerformanceCounter(&completed);
  if (!host.MainWindow()) return false;
  fwprintf(stdout, L"xlhost: start-up complete (version %ls)\n", host.Version().c_str());
  const double ticks = static_cast<double>(completed.QuadPart - started.QuadPart);
  fwprintf(stdout, L"xlhost: start-up took %.3f ms\n", ticks * 1000.0 / static_cast<double>(frequency.QuadPart));
  return true;
}

}  // namespace xlhost
