/*
 * Sends each message box and log window either to an installed handler or, while the handler is
 * empty, to the real window; the two handlers are process-wide and independent of each other.
 */
#include "engine/base/vlmDialogs.h"

#include "engine/base/vlmLogWindow.h"

namespace vlm {
namespace {

MessageBoxHandler& BoxHandler() {
  static MessageBoxHandler handler;
  return handler;
}

LogWindowHandler& WindowHandler() {
  static LogWindowHandler handler;
  return handler;
}

}  // namespace

int ShowMessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type) {
  if (BoxHandler()) return BoxHandler()(owner, text, caption, type);
  return MessageBoxW(owner, text.c_str(), caption.c_str(), type);
}

void SetMessageBoxHandler(MessageBoxHandler handler) { BoxHandler() = std::move(handler); }

void ShowLogWindow(const std::wstring& caption, const std::wstring& text,
                   const std::function<void(const std::wstring& fileName)>& saveAs) {
  if (WindowHandler()) {
    // The handler is not given saveAs, so nothing is saved through it on this path.
    WindowHandler()(caption, text);
    return;
  }
  ShowLogWindowModal(caption, text, saveAs);
}

void SetLogWindowHandler(LogWindowHandler handler) { WindowHandler() = std::move(handler); }

}  // namespace vlm
