#pragma once
// The library's application object: only its window handle is used (the framework
// sets it to the host's main window; the task-pane manager clears it while showing).
#include <windows.h>

namespace vcl {

class TApplication {
 public:
  HWND Handle() const { return handle_; }
  void SetHandle(HWND handle) { handle_ = handle; }

 private:
  HWND handle_ = nullptr;
};

TApplication& Application();

// The module (library or program) that this code is linked into.
HINSTANCE ModuleInstance();

}  // namespace vcl
