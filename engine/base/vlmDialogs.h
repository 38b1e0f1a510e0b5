#pragma once
// Message boxes and the modal log window go through these entries, so that tests can
// answer them instead of a person. Without a handler the real window is shown.
#include <windows.h>

#include <functional>
#include <string>

namespace vlm {

using MessageBoxHandler =
    std::function<int(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type)>;
// Shows the log window modally; text is the log's text when the window opened.
using LogWindowHandler = std::function<void(const std::wstring& caption, const std::wstring& text)>;

int ShowMessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type);
void SetMessageBoxHandler(MessageBoxHandler handler);  // empty restores the real box

void ShowLogWindow(const std::wstring& caption, const std::wstring& text,
                   const std::function<void(const std::wstring& fileName)>& saveAs);
void SetLogWindowHandler(LogWindowHandler handler);  // empty restores the real window

}  // namespace vlm
