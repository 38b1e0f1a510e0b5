#pragma once
// Where the time of a benchmark's stretch goes: chosen user32 calls of chosen modules are
// timed (their import slots point at timing stand-ins) while a profiling pass runs.
#include <windows.h>

#include <cstdio>

#include "bench/bench_calls.h"
#include "bench/bench_clock.h"

namespace vlmbench {

struct TimedCall {
  const char* name;
  long calls = 0;
  double us = 0;
};

inline bool& Profiling() {
  static bool on = false;
  return on;
}

// One stand-in per entry point: counts the call and adds its time (nested calls count in
// the caller too, so the rows overlap where one calls the other).
#define VLMBENCH_TIMED(fn, ret, params, args)                                              \
  inline TimedCall& Timed_##fn() {                                                         \
    static TimedCall t{#fn};                                                               \
    return t;                                                                              \
  }                                                                                        \
  inline void* real_##fn = nullptr;                                                        \
  inline ret WINAPI Timing_##fn params {                                                   \
    if (!Profiling()) return reinterpret_cast<decltype(&fn)>(real_##fn) args;             \
    const double start = NowMicroseconds();                                                \
    ret result_ = reinterpret_cast<decltype(&fn)>(real_##fn) args;                              \
    ++Timed_##fn().calls;                                                                  \
    Timed_##fn().us += NowMicroseconds() - start;                                          \
    return result_;                                                                        \
  }

VLMBENCH_TIMED(RedrawWindow, BOOL, (HWND w, const RECT* r, HRGN g, UINT f), (w, r, g, f))
VLMBENCH_TIMED(PostMessageW, BOOL, (HWND w, UINT m, WPARAM a, LPARAM b), (w, m, a, b))
VLMBENCH_TIMED(SendMessageW, LRESULT, (HWND w, UINT m, WPARAM a, LPARAM b), (w, m, a, b))
VLMBENCH_TIMED(GetWindowRect, BOOL, (HWND w, RECT* r), (w, r))
VLMBENCH_TIMED(GetClientRect, BOOL, (HWND w, RECT* r), (w, r))
VLMBENCH_TIMED(MapWindowPoints, int, (HWND a, HWND b, POINT* p, UINT n), (a, b, p, n))
VLMBENCH_TIMED(GetAncestor, HWND, (HWND w, UINT f), (w, f))
VLMBENCH_TIMED(IsWindowVisible, BOOL, (HWND w), (w))
VLMBENCH_TIMED(IsWindow, BOOL, (HWND w), (w))
VLMBENCH_TIMED(GetWindowLongPtrW, LONG_PTR, (HWND w, int i), (w, i))
VLMBENCH_TIMED(InvalidateRect, BOOL, (HWND w, const RECT* r, BOOL e), (w, r, e))
VLMBENCH_TIMED(GetParent, HWND, (HWND w), (w))
VLMBENCH_TIMED(ClientToScreen, BOOL, (HWND w, POINT* p), (w, p))
VLMBENCH_TIMED(IsWindowUnicode, BOOL, (HWND w), (w))
VLMBENCH_TIMED(CallWindowProcW, LRESULT, (WNDPROC p, HWND w, UINT m, WPARAM a, LPARAM b), (p, w, m, a, b))
VLMBENCH_TIMED(DefWindowProcW, LRESULT, (HWND w, UINT m, WPARAM a, LPARAM b), (w, m, a, b))

// SetWindowPos by the kind of window placed.
inline TimedCall& TimedPlace(int kind) {
  static TimedCall t[3] = {{"SetWindowPos host"}, {"SetWindowPos pane"}, {"SetWindowPos form"}};
  return t[kind];
}
inline HWND& ProfiledHost() {
  static HWND h = nullptr;
  return h;
}
inline void* real_SetWindowPos = nullptr;
inline BOOL WINAPI Timing_SetWindowPos(HWND w, HWND after, int x, int y, int cx, int cy, UINT flags) {
  if (!Profiling()) return reinterpret_cast<decltype(&SetWindowPos)>(real_SetWindowPos)(w, after, x, y, cx, cy, flags);
  const int kind = w == ProfiledHost() ? 0 : GetParent(w) == GetParent(ProfiledHost()) ? 1 : 2;
  const double start = NowMicroseconds();
  BOOL r = reinterpret_cast<decltype(&SetWindowPos)>(real_SetWindowPos)(w, after, x, y, cx, cy, flags);
  ++TimedPlace(kind).calls;
  TimedPlace(kind).us += NowMicroseconds() - start;
  return r;
}

inline void ProfileCallsOf(HMODULE module) {
#define VLMBENCH_PATCH(fn) PatchImport(module, #fn, reinterpret_cast<void*>(&Timing_##fn), &real_##fn)
  VLMBENCH_PATCH(RedrawWindow);
  VLMBENCH_PATCH(PostMessageW);
  VLMBENCH_PATCH(SendMessageW);
  VLMBENCH_PATCH(GetWindowRect);
  VLMBENCH_PATCH(GetClientRect);
  VLMBENCH_PATCH(MapWindowPoints);
  VLMBENCH_PATCH(GetAncestor);
  VLMBENCH_PATCH(IsWindowVisible);
  VLMBENCH_PATCH(IsWindow);
  VLMBENCH_PATCH(GetWindowLongPtrW);
  VLMBENCH_PATCH(InvalidateRect);
  VLMBENCH_PATCH(GetParent);
  VLMBENCH_PATCH(ClientToScreen);
  VLMBENCH_PATCH(IsWindowUnicode);
  VLMBENCH_PATCH(CallWindowProcW);
  VLMBENCH_PATCH(DefWindowProcW);
  VLMBENCH_PATCH(SetWindowPos);
#undef VLMBENCH_PATCH
}

inline void PrintProfile(int resizes) {
  auto row = [&](const TimedCall& t) {
    if (t.calls) std::wprintf(L"      %-22hs %6.2f calls %9.2f us per resize\n", t.name, t.calls / double(resizes), t.us / resizes);
  };
  for (int k = 0; k < 3; ++k) row(TimedPlace(k));
  row(Timed_RedrawWindow()); row(Timed_PostMessageW()); row(Timed_SendMessageW()); row(Timed_GetWindowRect());
  row(Timed_GetClientRect()); row(Timed_MapWindowPoints()); row(Timed_GetAncestor()); row(Timed_IsWindowVisible());
  row(Timed_IsWindow()); row(Timed_GetWindowLongPtrW()); row(Timed_InvalidateRect()); row(Timed_GetParent());
  row(Timed_ClientToScreen()); row(Timed_IsWindowUnicode()); row(Timed_CallWindowProcW()); row(Timed_DefWindowProcW());
}

inline void ResetProfile() {
  for (int k = 0; k < 3; ++k) TimedPlace(k).calls = 0, TimedPlace(k).us = 0;
  TimedCall* all[] = {&Timed_RedrawWindow(), &Timed_PostMessageW(), &Timed_SendMessageW(), &Timed_GetWindowRect(),
                      &Timed_GetClientRect(), &Timed_MapWindowPoints(), &Timed_GetAncestor(), &Timed_IsWindowVisible(),
                      &Timed_IsWindow(), &Timed_GetWindowLongPtrW(), &Timed_InvalidateRect(), &Timed_GetParent(),
                      &Timed_ClientToScreen(), &Timed_IsWindowUnicode(), &Timed_CallWindowProcW(), &Timed_DefWindowProcW()};
  for (TimedCall* t : all) t->calls = 0, t->us = 0;
}

}  // namespace vlmbench
