#pragma once
// What a user's hand does, for the tests that drive the mouse: a frame where a host puts
// its main window (captioned, bordered, away from the screen's origin, so that client,
// window and screen coordinates differ), and real mouse input through SendInput, in as
// many moves as a hand makes, with the queue pumped between them.
#include <windows.h>

namespace vlmtest {

// Gives a test frame a caption and a sizing border and moves it off the origin.
inline void MakeUserFrame(HWND frame, int x = 117, int y = 83, int cx = 900, int cy = 700) {
  SetWindowLongPtrW(frame, GWL_STYLE, WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN);
  SetWindowPos(frame, nullptr, x, y, cx, cy, SWP_NOZORDER | SWP_FRAMECHANGED);
}

// The client area's top-left corner in the coordinates of the window's own window DC.
inline POINT ClientOrigin(HWND window) {
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  RECT rect{};
  GetWindowRect(window, &rect);
  return {origin.x - rect.left, origin.y - rect.top};
}

// Runs what is queued for a few rounds, input included.
inline void PumpInput(int rounds = 3) {
  MSG msg;
  for (int round = 0; round < rounds; ++round) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    Sleep(5);
  }
}

class HandMouse {
 public:
  static constexpr int kSteps = 20;  // a drag, as a hand makes it

  // One real move to the screen point.
  static void MoveTo(POINT screen) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = MulDiv(screen.x, 65536, GetSystemMetrics(SM_CXSCREEN)) + 1;
    input.mi.dy = MulDiv(screen.y, 65536, GetSystemMetrics(SM_CYSCREEN)) + 1;
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    SendInput(1, &input, sizeof(INPUT));
    PumpInput();
  }
  // From where the cursor is to the screen point, in even steps; the last lands on it.
  static void Glide(POINT screen, int steps = kSteps) {
    POINT from{};
    GetCursorPos(&from);
    for (int step = 1; step <= steps; ++step)
      MoveTo({from.x + MulDiv(screen.x - from.x, step, steps), from.y + MulDiv(screen.y - from.y, step, steps)});
  }
  static void Button(DWORD flags) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    SendInput(1, &input, sizeof(INPUT));
    PumpInput();
  }
  static void Press() { Button(MOUSEEVENTF_LEFTDOWN); }
  static void Release() { Button(MOUSEEVENTF_LEFTUP); }
  // A case that stopped half-way leaves the button up for the next one.
  static void ReleaseIfHeld() {
    if (GetAsyncKeyState(VK_LBUTTON) & 0x8000) Release();
  }
};

}  // namespace vlmtest
