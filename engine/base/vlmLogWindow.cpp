/*
 * Shows a text in a resizable window with a read-only edit and blocks the caller until the user
 * closes it. ShowLogWindowModal builds a LogWindow on the stack; its Run registers the window
 * class, creates the window and pumps messages while the thread's other windows are disabled. The
 * window procedure finds the object through the window's user data, stored at WM_NCCREATE. A close
 * only raises closed_; Run then enables the other windows and destroys its own, in that order. The
 * save item hands the chosen file name to the caller's function.
 */
#include "engine/base/vlmLogWindow.h"

#include <windows.h>
// commdlg.h needs the types of windows.h.
#include <commdlg.h>

#include <vector>

#include "classlib/Application.h"
#include "classlib/Exceptions.h"
#include "engine/base/vlmErrors.h"
#include "engine/base/vlmLogImpl.h"

namespace vlm {
namespace {

constexpr wchar_t kWindowClass[] = L"TvlmLogWindow";
constexpr UINT_PTR kSaveAsCommand = 1;
constexpr int kWidth = 640;
constexpr int kHeight = 480;

// Modal as the class library's forms are: every other enabled, visible top-level
// window of the thread is disabled while the log window runs.
class ThreadWindowsDisabled {
 public:
  // Collects first and disables afterwards, so the enumeration sees the states from before any
  // change. A window that was already disabled is not recorded and therefore stays disabled at the
  // end.
  explicit ThreadWindowsDisabled(HWND except) : except_(except) {
    EnumThreadWindows(GetCurrentThreadId(), &Collect, reinterpret_cast<LPARAM>(this));
    for (HWND window : disabled_) EnableWindow(window, FALSE);
  }
  ~ThreadWindowsDisabled() {
    for (HWND window : disabled_) {
      // A recorded window may have been destroyed while the log window ran.
      if (IsWindow(window)) EnableWindow(window, TRUE);
    }
  }
  ThreadWindowsDisabled(const ThreadWindowsDisabled&) = delete;
  ThreadWindowsDisabled& operator=(const ThreadWindowsDisabled&) = delete;

 private:
  static BOOL CALLBACK Collect(HWND window, LPARAM param) noexcept {
    auto* self = reinterpret_cast<ThreadWindowsDisabled*>(param);
    try {
      if (window != self->except_ && IsWindowVisible(window) && IsWindowEnabled(window)) {
        self->disabled_.push_back(window);
      }
    } catch (...) {
      // No exception may pass through the system's enumeration. Running out of memory just ends
      // it; the windows recorded so far are still disabled and later enabled again.
      return FALSE;
    }
    return TRUE;
  }

  HWND except_;
  std::vector<HWND> disabled_;
};

class LogWindow {
 public:
  LogWindow(const std::wstring& text, const std::function<void(const std::wstring&)>& saveAs)
      : text_(WithCrLfBreaks(text)), saveAs_(saveAs) {}

  void Run(const std::wstring& caption);

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) noexcept;
  LRESULT OnCreate();
  void OnSize();
  void OnSaveAs();
  void OnClose();

  std::wstring text_;
  // A reference, not a copy: the caller's function has to outlive this object, which holds because
  // ShowLogWindowModal returns only after Run is done.
  const std::function<void(const std::wstring&)>& saveAs_;
  HWND window_ = nullptr;
  HWND edit_ = nullptr;
  // Ends the loop in Run; set by OnClose, or by WM_NCDESTROY when the window goes away some other
  // way.
  bool closed_ = false;
};

LRESULT CALLBACK LogWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<LogWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    self->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  // Messages that arrive before WM_NCCREATE, such as WM_GETMINMAXINFO, find no object yet and get
  // the default handling.
  auto* self = reinterpret_cast<LogWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  return self ? self->WindowProc(message, wParam, lParam) : DefWindowProcW(window, message, wParam, lParam);
}

LRESULT LogWindow::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) noexcept {
  switch (message) {
    case WM_CREATE:
      return OnCreate();
    case WM_SIZE:
      OnSize();
      return 0;
    case WM_SETFOCUS:
      // The frame passes the focus on, so that the keyboard scrolls and copies in the edit.
      if (edit_) SetFocus(edit_);
      return 0;
    case WM_COMMAND:
      // A high word of 0 means a menu item; notifications from the edit carry their code there.
      if (HIWORD(wParam) == 0 && LOWORD(wParam) == kSaveAsCommand) {
        OnSaveAs();
        return 0;
      }
      break;
    case WM_CLOSE:
      OnClose();
      return 0;
    case WM_NCDESTROY:
      SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
      window_ = nullptr;
      edit_ = nullptr;
      closed_ = true;
      break;
  }
  return DefWindowProcW(window_, message, wParam, lParam);
}

LRESULT LogWindow::OnCreate() {
  HMENU menu = CreateMenu();
  // Once SetMenu succeeds the window owns the menu and destroys it with itself; before that it has
  // to be destroyed here. Returning -1 makes CreateWindowExW destroy the window and fail.
  if (!menu || !AppendMenuW(menu, MF_STRING, kSaveAsCommand, L"Save as ...") || !SetMenu(window_, menu)) {
    if (menu) DestroyMenu(menu);
    return -1;
  }
  // Created with no size; the WM_SIZE that follows WM_CREATE stretches it over the client area.
  edit_ = CreateWindowExW(
      WS_EX_CLIENTEDGE, L"EDIT", nullptr,
      WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | ES_AUTOHSCROLL, 0,
      0, 0, 0, window_, nullptr, vcl::ModuleInstance(), nullptr);
  if (!edit_) return -1;
  SendMessageW(edit_, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
  // A multi-line edit keeps only 32K characters unless told otherwise; a full log is more.
  SendMessageW(edit_, EM_SETLIMITTEXT, 0, 0);
  SetWindowTextW(edit_, text_.c_str());
  return 0;
}

void LogWindow::OnSize() {
  RECT client;
  if (edit_ && GetClientRect(window_, &client)) {
    MoveWindow(edit_, 0, 0, client.right - client.left, client.bottom - client.top, TRUE);
  }
}

// Catches everything because it is called from the noexcept window procedure, where an escaping
// exception would end the process.
void LogWindow::OnSaveAs() {
  try {
    // Room for 1040 characters, the unit nMaxFile counts in. The zeroed start makes the dialog
    // open without a proposed name.
    wchar_t fileName[MAX_PATH * 4] = {};
    OPENFILENAMEW dialog = {};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = window_;
    dialog.lpstrFilter = L"Text files (*.txt)\0*.TXT\0";
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = fileName;
    dialog.nMaxFile = static_cast<DWORD>(std::size(fileName));
    dialog.lpstrDefExt = L"txt";
    dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING;
    // Loaded on first use: comdlg32 brings in the shell, the common controls and the
    // print spooler, which would otherwise load with every host that loads the add-in.
    HMODULE comdlg = LoadLibraryW(L"comdlg32.dll");
    const auto getSaveFileName = comdlg ? reinterpret_cast<decltype(&GetSaveFileNameW)>(
                                              reinterpret_cast<void (*)()>(GetProcAddress(comdlg, "GetSaveFileNameW")))
                                        : nullptr;
    if (!getSaveFileName) throw vcl::Exception(L"comdlg32.dll: GetSaveFileNameW is not available");
    if (getSaveFileName(&dialog)) saveAs_(fileName);
  } catch (...) {
    ReportCurrentError(L"TLog.SaveAsClick");
  }
}

// Does not destroy the window: Run does that once the other windows are enabled again.
void LogWindow::OnClose() {
  closed_ = true;
  // A close sent from another thread is handled inside GetMessage, which would keep
  // waiting: wake the loop so that it sees the flag.
  PostMessageW(window_, WM_NULL, 0, 0);
}

void LogWindow::Run(const std::wstring& caption) {
  const HINSTANCE module = vcl::ModuleInstance();
  WNDCLASSEXW windowClass = {};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = &Procedure;
  windowClass.hInstance = module;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = kWindowClass;
  // An existing class is accepted, as happens when a second log window opens while the first still
  // runs.
  if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    throw vcl::Exception(L"Cannot register the log window class");
  }
  // Classes a library registers outlive it; drop ours once no window uses it.
  struct ClassRegistration {
    HINSTANCE module;
    ~ClassRegistration() { UnregisterClassW(kWindowClass, module); }
  } registration{module};

  // Centred on the primary screen: at 1920 by 1080 the corner is at (1920 - 640) / 2 = 640 and
  // (1080 - 480) / 2 = 300.
  const int left = (GetSystemMetrics(SM_CXSCREEN) - kWidth) / 2;
  const int top = (GetSystemMetrics(SM_CYSCREEN) - kHeight) / 2;
  CreateWindowExW(0, kWindowClass, caption.c_str(), WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, left, top,
                  kWidth, kHeight, nullptr, nullptr, module, this);
  // Checks the member instead of the returned handle: WM_NCCREATE fills it, and WM_NCDESTROY
  // empties it again when OnCreate fails.
  if (!window_) throw vcl::Exception(L"Cannot create the log window");
  {
    ThreadWindowsDisabled modal(window_);
    ShowWindow(window_, SW_SHOWNORMAL);
    SetForegroundWindow(window_);
    MSG message;
    while (!closed_) {
      const BOOL got = GetMessageW(&message, nullptr, 0, 0);
      if (got == -1) break;
      if (got == 0) {
        // Not ours to take: the thread's own loop must see the quit request too.
        PostQuitMessage(static_cast<int>(message.wParam));
        break;
      }
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    // Others are enabled again before ours goes, so that activation returns to them.
  }
  // Already null when the window was destroyed during the loop.
  if (window_) DestroyWindow(window_);
}

}  // namespace

void ShowLogWindowModal(const std::wstring& caption, const std::wstring& text,
                        const std::function<void(const std::wstring& fileName)>& saveAs) {
  LogWindow(text, saveAs).Run(caption);
}

}  // namespace vlm
