// The floor of the add-in's start-up: the stand-in host started without add-ins, and then
// the windows the add-in makes before start-up complete made by plain code, with the
// same classes of window (top-level or child), styles, owners, order and placements, and
// nothing else: no library of the add-in, no engine, no settings, no painting of chrome.
// Under Wine each window made as a child of the desktop costs a round trip to the X
// server and several to the window server, so these alone cost the host a share of its
// own start. Prints the lines xlhost prints, so bench/startup_footprint.py times it the
// same way.
//
//   startup_floor [--version TEXT] [--settle MS] [--exit-after-startup]
#include <windows.h>
#include <ole2.h>

#include <cstdio>
#include <string>

#include "xlhost/host.h"
#include "xlhost/startup_report.h"

namespace {

// Takes every drop and wants none, as a target that is only registered.
class PlainDropTarget final : public IDropTarget {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDropTarget)) {
      *out = static_cast<IDropTarget*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs_; }  // lives as long as the program
  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject*, DWORD, POINTL, DWORD* effect) override {
    *effect = DROPEFFECT_NONE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* effect) override {
    *effect = DROPEFFECT_NONE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragLeave() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Drop(IDataObject*, DWORD, POINTL, DWORD* effect) override {
    *effect = DROPEFFECT_NONE;
    return S_OK;
  }

 private:
  ULONG refs_ = 1;
};

// The hook set's hooks are in place before the form is made, and under Wine every
// message sent to a window of a thread with a call-window-procedure hook asks the
// window server for the hook chain.
LRESULT CALLBACK PassOn(int code, WPARAM wParam, LPARAM lParam) { return CallNextHookEx(nullptr, code, wParam, lParam); }

LRESULT CALLBACK PaneProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_ERASEBKGND) return 1;  // the pane paints all of itself from its buffer
  return DefWindowProcW(window, msg, wParam, lParam);
}

void RegisterPlainClass(const wchar_t* name, WNDPROC procedure, UINT style = 0, HBRUSH background = nullptr) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.style = style;
  wc.lpfnWndProc = procedure;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.hbrBackground = background;
  wc.lpszClassName = name;
  RegisterClassExW(&wc);
}

HWND Make(DWORD exStyle, const wchar_t* className, const wchar_t* text, DWORD style, RECT at, HWND parent) {
  return CreateWindowExW(exStyle, className, text, style, at.left, at.top, at.right - at.left, at.bottom - at.top,
                         parent, nullptr, GetModuleHandleW(nullptr), nullptr);
}

HHOOK g_hooks[2];

// The add-in's windows in the order it makes them: its receiver, then (after the hook
// set's keyboard and call-window-procedure hooks, with the host's main window locked
// against updates as the panes are shown) its form moved to its stored bounds with its
// label, the theme-change windows of the form's theme and of the pane, the pane with its
// drop target, the form's theme window; then the host's workbook area gives the pane its
// room, the pane joins the main window at the top of the area and the form joins the
// pane, both are shown, and the main window is unlocked (which repaints all of it).
void MakeTheAddInsWindows(const xlhost::Host& host) {
  static PlainDropTarget target;
  RegisterPlainClass(L"FloorReceiver", DefWindowProcW);
  RegisterPlainClass(L"FloorForm", DefWindowProcW, 0, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
  RegisterPlainClass(L"FloorLabel", DefWindowProcW);
  RegisterPlainClass(L"FloorThemeChanged", DefWindowProcW);
  RegisterPlainClass(L"FloorPane", PaneProc, CS_DBLCLKS);
  RegisterPlainClass(L"FloorTheme", DefWindowProcW);
  const HWND desktop = GetDesktopWindow();
  const HWND main = host.MainWindow();
  Make(0, L"FloorReceiver", L"VLMXlReceiverWindowCaption", WS_POPUP, {}, desktop);
  g_hooks[0] = SetWindowsHookExW(WH_KEYBOARD, PassOn, nullptr, GetCurrentThreadId());
  g_hooks[1] = SetWindowsHookExW(WH_CALLWNDPROC, PassOn, nullptr, GetCurrentThreadId());
  LockWindowUpdate(main);
  const DWORD formStyle = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
  const HWND form = Make(WS_EX_TOOLWINDOW, L"FloorForm", L"", formStyle, {487, 310, 487 + 320, 310 + 240}, desktop);
  SetWindowPos(form, nullptr, 487, 310, 368, 261, SWP_NOZORDER | SWP_NOACTIVATE);
  SetWindowTextW(form, L"vlmExcelTaskPane1");
  Make(0, L"FloorLabel", L"Label1", WS_CHILD | WS_VISIBLE, {32, 32, 32 + 129, 32 + 25}, form);
  Make(0, L"FloorThemeChanged", L"", WS_POPUP, {}, desktop);
  Make(0, L"FloorThemeChanged", L"", WS_POPUP, {}, desktop);
  const HWND pane = Make(0, L"FloorPane", L"VlmTaskPane", WS_CHILD | WS_CLIPSIBLINGS, {}, desktop);
  RegisterDragDrop(pane, &target);
  Make(0, L"FloorTheme", L"", WS_CHILD | WS_CLIPSIBLINGS, {}, form);

  const HWND desk = host.Desk();
  RECT area{};
  GetWindowRect(desk, &area);
  MapWindowPoints(nullptr, main, reinterpret_cast<POINT*>(&area), 2);
  const int paneHeight = 267;
  SetWindowPos(desk, nullptr, area.left, area.top + paneHeight, area.right - area.left,
               area.bottom - area.top - paneHeight, SWP_NOZORDER | SWP_NOACTIVATE);
  SetParent(pane, main);
  SetWindowPos(pane, HWND_BOTTOM, area.left, area.top, area.right - area.left, paneHeight,
               SWP_NOACTIVATE | SWP_NOOWNERZORDER);
  ShowWindow(pane, SW_SHOWNA);
  SetParent(form, pane);
  SetWindowPos(form, nullptr, 1, 1, area.right - area.left - 2, paneHeight - 6,
               SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
  ShowWindow(form, SW_SHOWNA);
  LockWindowUpdate(nullptr);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  xlhost::Options options;
  DWORD settle = 1000;
  for (int i = 1; i < argc; ++i) {
    const std::wstring arg = argv[i];
    if (arg == L"--version" && i + 1 < argc) {
      options.version = argv[++i];
    } else if (arg == L"--settle" && i + 1 < argc) {
      settle = static_cast<DWORD>(_wtoi(argv[++i]));
    } else if (arg != L"--exit-after-startup") {
      fwprintf(stderr, L"usage: startup_floor [--version TEXT] [--settle MS] [--exit-after-startup]\n");
      return 2;
    }
  }
  xlhost::Host host(options);
  const bool started = xlhost::StartAndReport(host, [&host] {
    MakeTheAddInsWindows(host);
    xlhost::Host::Pump();
  });
  if (!started) return 1;
  fflush(stdout);
  xlhost::Host::Pump(settle);
  for (HHOOK hook : g_hooks) UnhookWindowsHookEx(hook);
  host.Shutdown();
  fwprintf(stdout, L"xlhost: shut down\n");
  return 0;
}
