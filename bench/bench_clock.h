#pragma once
// What the benchmark programs share: a microsecond clock and a pump for queued messages.
#include <windows.h>

namespace vlmbench {

// Microseconds since an arbitrary start, from the performance counter.
inline double NowMicroseconds() {
  static const double frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return static_cast<double>(f.QuadPart);
  }();
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return static_cast<double>(t.QuadPart) * 1000000.0 / frequency;
}

// Serves what is queued (repaints, posted refreshes), outside any timed stretch.
inline void PumpMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

}  // namespace vlmbench
