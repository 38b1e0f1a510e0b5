// The host's window tree: XLMAIN > (NUIPane > NetUIHWND), EXCEL6, XLDESK > EXCEL7 > EXCEL<.
// XLMAIN lays XLDESK out with SetWindowPos, so a subclasser of XLDESK sees
// WM_WINDOWPOSCHANGING and the host keeps whatever rectangle comes back.
#include <algorithm>
#include <string>

#include "impl.h"

namespace xlhost {
namespace {

constexpr wchar_t kImplProp[] = L"xlhost.impl";
constexpr wchar_t kTextProp[] = L"xlhost.text";
constexpr int kRibbonHeight = 92;
constexpr int kFormulaBarHeight = 22;
constexpr int kCellWidth = 64;
constexpr int kCellHeight = 20;

// Null while CreateWindowExW is still running, since the property is attached only after it
// returns; window procedures therefore test the result.
Host::Impl* ImplOf(HWND hwnd) { return static_cast<Host::Impl*>(GetPropW(hwnd, kImplProp)); }

void RecordKey(HWND hwnd, UINT msg, WPARAM wParam) {
  // Other messages are passed over, key releases included. One typed letter can add two entries,
  // WM_KEYDOWN and the WM_CHAR that TranslateMessage makes from it.
  if (msg != WM_KEYDOWN && msg != WM_SYSKEYDOWN && msg != WM_CHAR) return;
  if (Host::Impl* impl = ImplOf(hwnd)) impl->keys.push_back({hwnd, msg, wParam});
}

// Edits keep their text in a heap string owned through a window property.
std::wstring* TextOf(HWND hwnd) { return static_cast<std::wstring*>(GetPropW(hwnd, kTextProp)); }

void FillSolid(HDC dc, const RECT& r, COLORREF color) {
  HBRUSH brush = CreateSolidBrush(color);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

void PaintGrid(HWND hwnd, HDC dc) {
  RECT client;
  GetClientRect(hwnd, &client);
  FillSolid(dc, client, RGB(255, 255, 255));
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(208, 215, 229));
  HGDIOBJ old = SelectObject(dc, pen);
  // The first line stands half a cell in and the rest a full cell apart: x = 32, 96, 160. The
  // horizontal lines start a full cell down, at y = 20, 40, 60.
  for (int x = kCellWidth / 2; x < client.right; x += kCellWidth) {
    MoveToEx(dc, x, 0, nullptr);
    LineTo(dc, x, client.bottom);
  }
  for (int y = kCellHeight; y < client.bottom; y += kCellHeight) {
    MoveToEx(dc, 0, y, nullptr);
    LineTo(dc, client.right, y);
  }
  // The pen must be out of the device context before it is deleted; GDI does not delete an object
  // that is still selected.
  SelectObject(dc, old);
  DeleteObject(pen);
}

void PaintEdit(HWND hwnd, HDC dc) {
  RECT client;
  GetClientRect(hwnd, &client);
  FillSolid(dc, client, RGB(255, 255, 255));
  FrameRect(dc, &client, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
  if (std::wstring* text = TextOf(hwnd)) {
    RECT inner = client;
    InflateRect(&inner, -3, 0);
    SetBkMode(dc, TRANSPARENT);
    // DT_NOPREFIX draws an ampersand as typed instead of underlining the character after it.
    DrawTextW(dc, text->c_str(), static_cast<int>(text->size()), &inner, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  }
}

// BeginPaint validates the update region. Without it Windows would go on sending WM_PAINT, so each
// painter runs between this pair of calls.
template <typename Paint>
LRESULT OnPaint(HWND hwnd, Paint paint) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  paint(hwnd, dc);
  EndPaint(hwnd, &ps);
  return 0;
}

LRESULT CALLBACK MainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  RecordKey(hwnd, msg, wParam);
  Host::Impl* impl = ImplOf(hwnd);
  switch (msg) {
    case WM_SIZE:
      // The WM_SIZE sent during creation finds no host yet, which is why CreateWindows calls
      // LayoutMain itself at the end.
      if (impl) impl->LayoutMain();
      return 0;
    case WM_SETFOCUS:
      // As the real host: the main window hands its focus to the active workbook.
      if (impl && impl->workbook && IsWindow(impl->workbook)) SetFocus(impl->workbook);
      return 0;
    case WM_CLOSE:
      // Shutdown runs while the message loop is still alive, and the quit message is posted after
      // it. The case returns without DefWindowProcW, whose default for WM_CLOSE would destroy the
      // window here.
      if (impl) impl->owner.Shutdown();
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

LRESULT CALLBACK DeskProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_SIZE:
      if (Host::Impl* impl = ImplOf(hwnd)) impl->LayoutDesk();
      return 0;
    // WM_DESTROY reaches a parent before its children are destroyed. Clearing the three handles
    // now keeps layout and focus code from using the desk or the windows inside it, also when
    // something other than DestroyWindows removes the desk.
    case WM_DESTROY:
      if (Host::Impl* impl = ImplOf(hwnd)) {
        impl->desk = nullptr;
        impl->workbook = nullptr;
        impl->inCell = nullptr;
      }
      break;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

LRESULT CALLBACK WorkbookProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  RecordKey(hwnd, msg, wParam);
  switch (msg) {
    case WM_PAINT:
      return OnPaint(hwnd, PaintGrid);
    case WM_ERASEBKGND:
      // Claims the background as erased. PaintGrid fills the whole client area anyway, so a
      // separate erase would only add flicker.
      return 1;
    case WM_LBUTTONDOWN:
      SetFocus(hwnd);
      return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

LRESULT CALLBACK EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  RecordKey(hwnd, msg, wParam);
  switch (msg) {
    case WM_CREATE:
      // Allocated during creation, before the host property exists, and freed in WM_NCDESTROY, the
      // last message a window gets. The formula bar and the in-cell editor share this procedure
      // but have a string each.
      SetPropW(hwnd, kTextProp, new std::wstring);
      return 0;
    case WM_NCDESTROY:
      delete TextOf(hwnd);
      RemovePropW(hwnd, kTextProp);
      break;
    case WM_PAINT:
      return OnPaint(hwnd, PaintEdit);
    case WM_CHAR:
      if (std::wstring* text = TextOf(hwnd)) {
        if (wParam == VK_BACK) {
          // Backspace arrives as character 8 and has to be tested before the range check below,
          // which drops control characters such as Enter (0x0D). On empty text it does nothing.
          if (!text->empty()) text->pop_back();
        } else if (wParam >= 0x20) {
          text->push_back(static_cast<wchar_t>(wParam));
        }
        InvalidateRect(hwnd, nullptr, TRUE);
      }
      return 0;
    case WM_GETTEXT:
      if (std::wstring* text = TextOf(hwnd); text && lParam && wParam > 0) {
        // wParam is the buffer size including the terminator. For "hello" and a buffer of 4, n is
        // min(5, 3) = 3: "hel" is copied, the zero goes to index 3 and 3 is returned. The wParam >
        // 0 test above keeps the subtraction from wrapping.
        const size_t n = std::min<size_t>(text->size(), wParam - 1);
        wcsncpy(reinterpret_cast<wchar_t*>(lParam), text->c_str(), n);
        reinterpret_cast<wchar_t*>(lParam)[n] = 0;
        return static_cast<LRESULT>(n);
      }
      return 0;
    case WM_GETTEXTLENGTH:
      if (std::wstring* text = TextOf(hwnd)) return static_cast<LRESULT>(text->size());
      return 0;
    case WM_LBUTTONDOWN:
      SetFocus(hwnd);
      return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

LRESULT CALLBACK RibbonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // WM_SIZE carries the new client width in the low word of lParam and the height in the high
  // word; the first child is stretched to fill both.
  if (msg == WM_SIZE) {
    if (HWND child = GetWindow(hwnd, GW_CHILD)) {
      SetWindowPos(child, nullptr, 0, 0, LOWORD(lParam), HIWORD(lParam), SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

LRESULT CALLBACK RibbonControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  RecordKey(hwnd, msg, wParam);
  if (msg == WM_LBUTTONDOWN) {
    SetFocus(hwnd);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// A window class belongs to the process and not to one host, so the flag keeps a second host from
// registering the names again.
void RegisterClasses() {
  static bool done = false;
  if (done) return;
  struct Class {
    const wchar_t* name;
    WNDPROC proc;
    int background;  // system colour index + 1, 0 for none
  };
  const Class classes[] = {
      {L"XLMAIN", MainProc, COLOR_BTNFACE + 1}, {L"XLDESK", DeskProc, COLOR_APPWORKSPACE + 1},
      {L"EXCEL7", WorkbookProc, 0},             {L"EXCEL6", EditProc, 0},
      {L"EXCEL<", EditProc, 0},                 {L"NUIPane", RibbonProc, COLOR_BTNFACE + 1},
      {L"NetUIHWND", RibbonControlProc, COLOR_3DLIGHT + 1},
  };
  for (const Class& c : classes) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = c.proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // Windows accepts a system colour index plus 1 in place of a brush handle. With a null brush
    // there is no default erase, which suits the two procedures that paint their whole client
    // area.
    wc.hbrBackground = c.background ? reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(c.background)) : nullptr;
    wc.lpszClassName = c.name;
    RegisterClassExW(&wc);
  }
  done = true;
}

HMENU CreateMenuBar() {
  HMENU bar = CreateMenu();
  for (const wchar_t* title : {L"&File", L"&Edit", L"&View", L"&Insert", L"F&ormat", L"&Tools", L"&Data",
                               L"&Window", L"&Help"}) {
    HMENU popup = CreatePopupMenu();
    AppendMenuW(popup, MF_STRING, 100, L"Item");
    // With MF_POPUP the id argument carries the submenu handle. The bar then owns the popup, and
    // destroying the window destroys its menu along with it.
    AppendMenuW(bar, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(popup), title);
  }
  return bar;
}

// Starts at zero size; the layout functions place the window later. Since the host property is set
// only after creation, messages sent during creation find no host.
HWND Child(HWND parent, const wchar_t* cls, const wchar_t* text, DWORD style, Host::Impl* impl) {
  HWND hwnd = CreateWindowExW(0, cls, text, WS_CHILD | WS_CLIPSIBLINGS | style, 0, 0, 0, 0, parent, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
  if (hwnd) SetPropW(hwnd, kImplProp, impl);
  return hwnd;
}

}  // namespace

void Host::Impl::CreateWindows() {
  RegisterClasses();
  const RECT& b = options.bounds;
  // The bounds are edges while the call wants a size: left 100 and right 900 give a width of 800.
  // The menu bar is built only without a ribbon, so the window has one or the other.
  main = CreateWindowExW(0, L"XLMAIN", L"Microsoft Excel - Book1", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, b.left,
                         b.top, b.right - b.left, b.bottom - b.top, nullptr, HasRibbon() ? nullptr : CreateMenuBar(),
                         GetModuleHandleW(nullptr), nullptr);
  if (!main) {
    Report(L"host: cannot create XLMAIN (error " + std::to_wstring(GetLastError()) + L")");
    // The child handles stay null, and LayoutMain and DestroyWindows both cope with that.
    return;
  }
  SetPropW(main, kImplProp, this);
  if (HasRibbon()) {
    ribbon = Child(main, L"NUIPane", L"", WS_VISIBLE | WS_CLIPCHILDREN, this);
    ribbonControl = Child(ribbon, L"NetUIHWND", L"Ribbon", WS_VISIBLE | WS_TABSTOP, this);
  }
  formulaBar = Child(main, L"EXCEL6", L"", WS_VISIBLE, this);
  desk = Child(main, L"XLDESK", L"", WS_VISIBLE | WS_CLIPCHILDREN, this);
  workbook = Child(desk, L"EXCEL7", L"Book1", WS_VISIBLE | WS_CLIPCHILDREN, this);
  // Created without WS_VISIBLE, so unlike its siblings the in-cell editor starts hidden.
  inCell = Child(workbook, L"EXCEL<", L"", 0, this);
  // Sizing the desk sends it WM_SIZE, and DeskProc answers with LayoutDesk, so this one call also
  // fits the workbook window.
  LayoutMain();
  if (options.visible) {
    ShowWindow(main, SW_SHOWNORMAL);
    SetForegroundWindow(main);
    UpdateWindow(main);
  }
}

void Host::Impl::DestroyWindows() {
  if (main && IsWindow(main)) {
    RemovePropW(main, kImplProp);  // no shut-down from WM_CLOSE of a dying window
    // Destroys the child windows too, so it is enough to clear their handles afterwards.
    DestroyWindow(main);
  }
  main = desk = workbook = formulaBar = inCell = ribbon = ribbonControl = nullptr;
}

// Stacks the parts from the top, each moving y down by its height. In a client area 600 high with
// a ribbon, the ribbon takes 0 to 92, the formula bar 92 to 114 and the desk the remaining 486.
// Without a ribbon the desk starts at 22.
void Host::Impl::LayoutMain() {
  if (!main) return;
  RECT client;
  GetClientRect(main, &client);
  int y = 0;
  if (ribbon && IsWindow(ribbon)) {
    SetWindowPos(ribbon, nullptr, 0, 0, client.right, kRibbonHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    y += kRibbonHeight;
  }
  if (formulaBar && IsWindow(formulaBar)) {
    SetWindowPos(formulaBar, nullptr, 0, y, client.right, kFormulaBarHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    y += kFormulaBarHeight;
  }
  if (desk && IsWindow(desk)) {
    // In a window shorter than the bars above, client.bottom - y is negative; the height is then
    // held at 0.
    SetWindowPos(desk, nullptr, 0, y, client.right, std::max<LONG>(0, client.bottom - y),
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void Host::Impl::LayoutDesk() {
  // The desk's own WM_SIZE can arrive before the workbook exists, and WM_DESTROY clears both
  // handles.
  if (!desk || !workbook) return;
  RECT client;
  GetClientRect(desk, &client);
  SetWindowPos(workbook, nullptr, 0, 0, client.right, client.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace xlhost
