/*
 * Draws a caption on a child window made when the label gets a parent. Setters store the value
 * first and update the window only if there is one, so a label can be set up before SetParent, and
 * CreateHandle then uses the stored bounds and caption. The window finds its label through a
 * pointer in its extra bytes, and that link is cut whichever of the two goes first. Stored
 * properties arrive as text and run through the same setters.
 */
#include "classlib/StdCtrls.h"

#include "classlib/Application.h"
#include "classlib/Exceptions.h"
#include "classlib/Forms.h"
#include "classlib/WindowClasses.h"

namespace vcl {
namespace {

constexpr wchar_t kLabelClass[] = L"TVclLabel";

}  // namespace

// Names must match exactly, case included; an unknown one leaves color untouched. The table holds
// functions, so system colours are read at each call and follow a change of theme.
bool ColorFromText(const std::wstring& text, COLORREF& color) {
  static const struct {
    const wchar_t* name;
    COLORREF (*value)();
  } kColors[] = {
      {L"clSkyBlue", [] { return clSkyBlue; }},
      {L"clBtnFace", [] { return GetSysColor(COLOR_BTNFACE); }},
      {L"clWindow", [] { return GetSysColor(COLOR_WINDOW); }},
      {L"clWindowText", [] { return GetSysColor(COLOR_WINDOWTEXT); }},
      {L"clWhite", [] { return RGB(255, 255, 255); }},
      {L"clBlack", [] { return RGB(0, 0, 0); }},
  };
  for (const auto& c : kColors) {
    if (text == c.name) {
      color = c.value();
      return true;
    }
  }
  return false;
}

TLabel::TLabel(TComponent* owner) : TComponent(owner) {}

TLabel::~TLabel() { DestroyHandle(); }

void TLabel::SetParent(TForm* parent) {
  if (parent == FParent) return;
  // The window is made anew under the new parent, not moved. FParent must be set before
  // CreateHandle, which reads the parent's handle.
  DestroyHandle();
  FParent = parent;
  if (FParent) CreateHandle();
}

void TLabel::CreateHandle() {
  const HINSTANCE module = ModuleInstance();
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = &TLabel::WindowProc;
  // Room for one pointer at offset 0, where WindowProc keeps the label.
  wc.cbWndExtra = sizeof(TLabel*);
  wc.hInstance = module;
  wc.lpszClassName = kLabelClass;
  if (!RegisterModuleWindowClass(wc)) throw Exception(L"TLabel: window class not registered");
  FHandle = CreateWindowExW(0, kLabelClass, FCaption.c_str(), WS_CHILD | WS_VISIBLE, FLeft, FTop, FWidth, FHeight,
                            FParent->Handle(), nullptr, module, this);
  if (!FHandle) throw Exception(L"TLabel: window not created");
}

void TLabel::DestroyHandle() noexcept {
  if (!FHandle) return;
  // Cuts the window off from the label first, so messages sent by DestroyWindow no longer reach
  // it.
  SetWindowLongPtrW(FHandle, 0, 0);
  if (IsWindow(FHandle)) DestroyWindow(FHandle);
  FHandle = nullptr;
}

void TLabel::SetBounds(int left, int top, int width, int height) {
  FLeft = left;
  FTop = top;
  FWidth = width;
  FHeight = height;
  if (FHandle) SetWindowPos(FHandle, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void TLabel::SetCaption(const std::wstring& caption) {
  FCaption = caption;
  if (FHandle) {
    SetWindowTextW(FHandle, caption.c_str());
    InvalidateRect(FHandle, nullptr, TRUE);
  }
}

void TLabel::SetColor(COLORREF color) {
  FColor = color;
  // Without this Paint would go on using the parent's colour.
  FParentColor = false;
  if (FHandle) InvalidateRect(FHandle, nullptr, TRUE);
}

void TLabel::SetParentColor(bool value) {
  FParentColor = value;
  if (FHandle) InvalidateRect(FHandle, nullptr, TRUE);
}

bool TLabel::SetStoredProperty(const std::wstring& name, const std::wstring& value) {
  // The comma expression runs the setter and then returns true. std::stoi throws on text that does
  // not start with a number.
  if (name == L"Left") return SetBounds(std::stoi(value), FTop, FWidth, FHeight), true;
  if (name == L"Top") return SetBounds(FLeft, std::stoi(value), FWidth, FHeight), true;
  if (name == L"Width") return SetBounds(FLeft, FTop, std::stoi(value), FHeight), true;
  if (name == L"Height") return SetBounds(FLeft, FTop, FWidth, std::stoi(value)), true;
  if (name == L"Caption") return SetCaption(value), true;
  if (name == L"ParentColor") return SetParentColor(StoredBoolean(value)), true;
  if (name == L"Color") {
    COLORREF color;
    if (!ColorFromText(value, color)) throw Exception(L"Invalid property value");
    // SetColor switches ParentColor off, so the flag is put back; otherwise the result would
    // depend on which of the two settings is loaded first.
    const bool parentColor = FParentColor;
    SetColor(color);
    FParentColor = parentColor;  // stored settings name ParentColor on their own
    return true;
  }
  return TComponent::SetStoredProperty(name, value);
}

void TLabel::Paint(HDC dc) const {
  RECT r{0, 0, FWidth, FHeight};
  // The parent's colour is read at each paint and not copied, so the label shows the current one
  // whenever it is redrawn.
  const COLORREF back = FParentColor && FParent ? FParent->Color() : FColor;
  HBRUSH brush = CreateSolidBrush(back);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  DrawTextW(dc, FCaption.c_str(), static_cast<int>(FCaption.size()), &r, DT_LEFT | DT_TOP | DT_NOPREFIX | DT_WORDBREAK);
  SelectObject(dc, old);
}

LRESULT CALLBACK TLabel::WindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  try {
    if (msg == WM_NCCREATE) {
      auto* created = reinterpret_cast<CREATESTRUCTW*>(lParam);
      // lpCreateParams is the label CreateHandle passed. Messages that come before this one find a
      // null pointer and get default handling.
      SetWindowLongPtrW(window, 0, reinterpret_cast<LONG_PTR>(created->lpCreateParams));
    }
    auto* self = reinterpret_cast<TLabel*>(GetWindowLongPtrW(window, 0));
    if (self && msg == WM_PAINT) {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(window, &ps);
      self->Paint(dc);
      EndPaint(window, &ps);
      return 0;
    }
    // Here the caller supplies the DC in wParam, so BeginPaint and EndPaint are not used.
    if (self && msg == WM_PRINTCLIENT) {
      self->Paint(reinterpret_cast<HDC>(wParam));
      return 0;
    }
    // Paint fills the whole rectangle, so reporting the background as erased avoids flicker.
    if (self && msg == WM_ERASEBKGND) return 1;
    if (self && msg == WM_NCDESTROY) {
      // Reached only when the window goes without DestroyHandle, which clears the pointer
      // beforehand. Resetting FHandle keeps later setters and the destructor off a dead handle.
      SetWindowLongPtrW(window, 0, 0);
      self->FHandle = nullptr;  // destroyed with its parent
    }
  } catch (...) {
    // Nothing leaves a window procedure.
  }
  return DefWindowProcW(window, msg, wParam, lParam);
}

}  // namespace vcl
