/*
 * Sends message boxes to a replaceable handler, or to the system box while none is set, and stores
 * a log window handler; both sit in function-local statics, built on first use.
 */
#include "vlmDialogs.h"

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

void SetLogWindowHandler(LogWindowHandler handler) { WindowHandler() = std::move(handler); }

}  // namespace vlm
