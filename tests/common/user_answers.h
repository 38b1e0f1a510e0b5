#pragma once
// A user at the screen while the code under test runs a nested loop: waits for a system
// window (a message box, a menu) to show, and answers message boxes, from a thread of its
// own, so the loop that shows them is the one that serves the answer.
#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <utility>

namespace vlmtest {

// The first visible window of the class (and caption, if given), waiting up to the time
// given; null when none showed.
inline HWND WaitForShownWindow(const wchar_t* className, const wchar_t* caption, int milliseconds = 3000,
                               const std::atomic<bool>* stop = nullptr) {
  for (int waited = 0; waited < milliseconds && !(stop && *stop); waited += 10) {
    const HWND window = FindWindowW(className, caption);
    if (window && IsWindowVisible(window)) return window;
    Sleep(10);
  }
  return nullptr;
}

// Answers every message box of the caption that shows while it lives: first what the user
// does meanwhile (real input reaches the box's loop), then OK.
class BoxAnswerer {
 public:
  explicit BoxAnswerer(std::wstring caption, std::function<void(HWND box)> action = {})
      : caption_(std::move(caption)), action_(std::move(action)), thread_([this] { Watch(); }) {}
  ~BoxAnswerer() {
    stop_ = true;
    thread_.join();
  }
  BoxAnswerer(const BoxAnswerer&) = delete;
  BoxAnswerer& operator=(const BoxAnswerer&) = delete;
  // How many boxes were answered.
  int Answered() const { return answered_; }

 private:
  void Watch() {
    while (!stop_) {
      const HWND box = WaitForShownWindow(L"#32770", caption_.c_str(), 1 << 30, &stop_);
      if (!box) return;
      Sleep(50);
      if (action_) action_(box);
      Sleep(100);
      ++answered_;
      PostMessageW(box, WM_COMMAND, IDOK, 0);
      while (!stop_ && IsWindow(box)) Sleep(10);
    }
  }
  std::wstring caption_;
  std::function<void(HWND)> action_;
  std::atomic<bool> stop_{false};
  std::atomic<int> answered_{0};
  std::thread thread_;
};

}  // namespace vlmtest
