#pragma once
// Fixtures the engine test programs share: a host window tree for the forms to dock
// beside, the placement record that points a form at it, and small window helpers.
#include <windows.h>

#include <cstdint>
#include <string>

#include "engine/base/vlmCore.h"

namespace vlmtest {

// Registers a window class of this module; a second registration of the name is a no-op.
inline void RegisterTestClass(const wchar_t* className, WNDPROC proc = DefWindowProcW) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = className;
  RegisterClassW(&wc);
}

// A window of a class registered for the test, with that procedure.
inline HWND CreateTestWindow(const wchar_t* className, WNDPROC proc, DWORD style, int x, int y, int cx, int cy,
                             HWND parent = nullptr) {
  RegisterTestClass(className, proc);
  return CreateWindowExW(0, className, L"", style, x, y, cx, cy, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
}

// A window's rectangle in the client coordinates of another (its parent, usually).
inline RECT RectIn(HWND window, HWND parent) {
  RECT rect{};
  GetWindowRect(window, &rect);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

// A frame with one child host window, laid out as XLMAIN lays out XLDESK. Frame and host
// share one class unless the host is given a class (and procedure) of its own; an ANSI
// host registers that class through the ANSI functions, so its procedure is an ANSI one.
class HostTree {
 public:
  static constexpr int kWidth = 800;  // the host's size inside the 900 x 700 frame
  static constexpr int kHeight = 600;
  enum Charset { kUnicodeHost, kAnsiHost };

  // A captioned frame is a bordered top-level window away from the screen's origin, as
  // a real host's is; the host's place in the frame's client area is the same.
  explicit HostTree(const wchar_t* frameClass, const wchar_t* hostClass = nullptr, WNDPROC hostProc = DefWindowProcW,
                    Charset charset = kUnicodeHost, bool captioned = false) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    RegisterTestClass(frameClass);
    frame_ = captioned ? CreateWindowExW(0, frameClass, L"frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN, 40,
                                         30, 900, 700, nullptr, nullptr, instance, nullptr)
                       : CreateWindowExW(0, frameClass, L"frame", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 900,
                                         700, nullptr, nullptr, instance, nullptr);
    if (!hostClass) hostClass = frameClass;
    if (charset == kAnsiHost) {
      std::string name;
      for (const wchar_t* c = hostClass; *c; ++c) name += static_cast<char>(*c);
      WNDCLASSA wc{};
      wc.lpfnWndProc = hostProc;
      wc.hInstance = instance;
      wc.lpszClassName = name.c_str();
      RegisterClassA(&wc);
      host_ = CreateWindowExA(0, name.c_str(), "", WS_CHILD | WS_VISIBLE, 0, 0, kWidth, kHeight, frame_, nullptr,
                              instance, nullptr);
    } else {
      RegisterTestClass(hostClass, hostProc);
      host_ = CreateWindowExW(0, hostClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, kWidth, kHeight, frame_, nullptr,
                              instance, nullptr);
    }
    original_ = Proc();
  }
  ~HostTree() { DestroyWindow(frame_); }
  HostTree(const HostTree&) = delete;
  HostTree& operator=(const HostTree&) = delete;

  HWND frame() const { return frame_; }
  HWND host() const { return host_; }
  // The host's own procedure, and the one it has now.
  WNDPROC original() const { return original_; }
  WNDPROC Proc() const {
    return reinterpret_cast<WNDPROC>(IsWindowUnicode(host_) ? GetWindowLongPtrW(host_, GWLP_WNDPROC)
                                                            : GetWindowLongPtrA(host_, GWLP_WNDPROC));
  }
  bool Restored() const { return Proc() == original_; }
  // The frame asks for the host's position, as XLMAIN does when it lays out XLDESK.
  void Layout(int x = 0, int y = 0, int cx = kWidth, int cy = kHeight, UINT flags = 0) {
    SetWindowPos(host_, nullptr, x, y, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE | flags);
  }
  RECT HostRect() const { return RectIn(host_, frame_); }

 private:
  HWND frame_ = nullptr;
  HWND host_ = nullptr;
  WNDPROC original_ = nullptr;
};

// The record that places a form beside the target window (an Excel 12 workbook area
// unless said otherwise); tests set any further fields on the copy.
inline vlm::AppWindowProperty Placement(HWND target, HWND parent, int32_t layout,
                                        int32_t itemType = vlm::itExcelWorkbookArea,
                                        int32_t hostVersion = vlm::hvVersion12, const std::wstring& caption = {}) {
  vlm::AppWindowProperty prop{};
  vlm::InitAppWindowProperty(prop);
  prop.TargetWindow = target;
  prop.ParentWindow = parent;
  prop.Layout = layout;
  prop.ItemType = itemType;
  prop.HostVersion = hostVersion;
  vlm::SetRecordCaption(prop.Caption, caption);
  return prop;
}

inline vlm::AppWindowProperty Placement(const HostTree& tree, int32_t layout,
                                        int32_t itemType = vlm::itExcelWorkbookArea, const std::wstring& caption = {}) {
  return Placement(tree.host(), tree.frame(), layout, itemType, vlm::hvVersion12, caption);
}

// Forgets, when made and when gone, the region sizes and states that forms store under
// the engine's default key, so that earlier tests do not decide later ones.
class StoredRegionsForgotten {
 public:
  static constexpr wchar_t kKey[] = L"Software\\Microsoft\\Office\\Outlook\\AddIns\\VLMForm";
  StoredRegionsForgotten() { RegDeleteTreeW(HKEY_CURRENT_USER, kKey); }
  ~StoredRegionsForgotten() { RegDeleteTreeW(HKEY_CURRENT_USER, kKey); }
  StoredRegionsForgotten(const StoredRegionsForgotten&) = delete;
  StoredRegionsForgotten& operator=(const StoredRegionsForgotten&) = delete;
};

// The whole text, however long, as the window answers WM_GETTEXT.
inline std::wstring WindowText(HWND window) {
  const LRESULT length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  const LRESULT copied = SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(copied));
  return text;
}

inline std::wstring WindowClass(HWND window) {
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  return name;
}

}  // namespace vlmtest
