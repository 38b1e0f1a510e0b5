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

wchar_t AcceleratorOf(const std::wstring& caption) noexcept {
  for (size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != L'&') continue;
    if (caption[i + 1] != L'&') return caption[i + 1];
    ++i;  // "&&" is a plain "&"
  }
  return 0;
}

bool IsAccel(WPARAM character, const std::wstring& caption) noexcept {
  const wchar_t accelerator = AcceleratorOf(caption);
  if (accelerator == 0 || character == 0 || character > 0xFFFF) return false;
  wchar_t a[2] = {accelerator, 0};
  wchar_t b[2] = {static_cast<wchar_t>(character), 0};
  return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a, 1, b, 1) == CSTR_EQUAL;
}

bool NoShiftState(LPARAM keyData) noexcept {
  constexpr LPARAM kAltContext = LPARAM{1} << 29;
  return (keyData & kAltContext) == 0 && (GetKeyState(VK_SHIFT) & 0x8000) == 0 &&
         (GetKeyState(VK_CONTROL) & 0x8000) == 0;
}

// ---- controls ----

TControl::~TControl() {
  if (FParent) FParent->RemoveControl(this);
}

void TControl::JoinParent(TForm* parent) {
  if (FParent) FParent->RemoveControl(this);
  FParent = nullptr;
  if (parent) parent->InsertControl(this);
  FParent = parent;
}

LRESULT TControl::DialogKey(WPARAM, LPARAM) { return 0; }

LRESULT TControl::DialogChar(WPARAM, LPARAM) { return 0; }

// ---- the label ----

TLabel::TLabel(TComponent* owner) : TControl(owner) {}

TLabel::~TLabel() { DestroyHandle(); }

void TLabel::SetParent(TForm* parent) {
  if (parent == Parent()) return;
  DestroyHandle();
  JoinParent(parent);
  // A form reading its stored settings gets the window once they are all in: made with
  // its bounds and caption, not moved and retitled once for each of them.
  if (parent && !(parent->State() & csLoading)) CreateHandle();
}

void TLabel::ParentLoaded() noexcept {
  if (FHandle || !Parent()) return;
  try {
    CreateHandle();
  } catch (...) {
    // Without its window the label only draws nothing; the form still works.
  }
}

void TLabel::SetShowAccelChar(bool value) {
  FShowAccelChar = value;
  if (FHandle) InvalidateRect(FHandle, nullptr, TRUE);
}

TWinControl* TLabel::FocusControl() const {
  if (FFocusControl || FFocusControlName.empty() || !Owner()) return FFocusControl;
  return dynamic_cast<TWinControl*>(Owner()->FindComponent(FFocusControlName));
}

void TLabel::SetFocusControl(TWinControl* control) noexcept {
  FFocusControl = control;
  FFocusControlName.clear();
}

void TLabel::ControlRemoved(TControl* control) noexcept {
  if (control == FFocusControl) FFocusControl = nullptr;
}

LRESULT TLabel::DialogChar(WPARAM character, LPARAM) {
  if (!FShowAccelChar || !IsAccel(character, FCaption)) return 0;
  TWinControl* target = FocusControl();
  // A control named by stored settings must still be one of the form's.
  if (!target || target->Parent() != Parent() || !target->CanFocus()) return 0;
  target->SetFocus();
  return 1;
}

void TLabel::CreateHandle() {
  const HINSTANCE module = ModuleInstance();
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = &TLabel::WindowProc;
  wc.cbWndExtra = sizeof(TLabel*);
  wc.hInstance = module;
  wc.lpszClassName = kLabelClass;
  if (!RegisterModuleWindowClass(wc)) throw Exception(L"TLabel: window class not registered");
  FHandle = CreateWindowExW(0, kLabelClass, FCaption.c_str(), WS_CHILD | WS_VISIBLE, FLeft, FTop, FWidth, FHeight,
                            Parent()->Handle(), nullptr, module, this);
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
  if (name == L"Left") return SetBounds(std::stoi(value), FTop, FWidth, FHeight), true;
  if (name == L"Top") return SetBounds(FLeft, std::stoi(value), FWidth, FHeight), true;
  if (name == L"Width") return SetBounds(FLeft, FTop, std::stoi(value), FHeight), true;
  if (name == L"Height") return SetBounds(FLeft, FTop, FWidth, std::stoi(value)), true;
  if (name == L"Caption") return SetCaption(value), true;
  if (name == L"ParentColor") return SetParentColor(StoredBoolean(value)), true;
  if (name == L"ShowAccelChar") return SetShowAccelChar(StoredBoolean(value)), true;
  if (name == L"FocusControl") {
    FFocusControl = nullptr;
    FFocusControlName = value;
    return true;
  }
  if (name == L"Color") {
    COLORREF color;
    if (!ColorFromText(value, color)) throw Exception(L"Invalid property value");
    const bool parentColor = FParentColor;
    SetColor(color);
    FParentColor = parentColor;  // stored settings name ParentColor on their own
    return true;
  }
  return TComponent::SetStoredProperty(name, value);
}

void TLabel::Paint(HDC dc) const {
  RECT r{0, 0, FWidth, FHeight};
  const COLORREF back = FParentColor && Parent() ? Parent()->Color() : FColor;
  HBRUSH brush = CreateSolidBrush(back);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  DrawTextW(dc, FCaption.c_str(), static_cast<int>(FCaption.size()), &r, DT_LEFT | DT_TOP | DT_WORDBREAK | (FShowAccelChar ? 0u : static_cast<UINT>(DT_NOPREFIX)));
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

// ---- windowed controls ----

namespace {

constexpr wchar_t kControlProperty[] = L"TVclControl";

}  // namespace

TWinControl::~TWinControl() {
  DestroyHandle();
  if (Parent()) Parent()->RemoveTabControl(this);
}

void TWinControl::SetParent(TForm* parent) {
  if (parent == Parent()) return;
  DestroyHandle();
  if (Parent()) Parent()->RemoveTabControl(this);
  JoinParent(parent);
  if (!parent) return;
  parent->InsertTabControl(this);
  CreateHandle();
}

void TWinControl::CreateHandle() {
  DWORD style = WS_CHILD | WS_VISIBLE | Style();
  if (FTabStop) style |= WS_TABSTOP;
  if (!FEnabled) style |= WS_DISABLED;
  const HWND window = CreateWindowExW(ExStyle(), SystemClass(), FText.c_str(), style, FLeft, FTop, FWidth, FHeight,
                                      Parent()->Handle(), nullptr, ModuleInstance(), nullptr);
  if (!window) throw Exception(ClassName() + L": window not created");
  SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
  // The system class's procedure stays the default handling; ours sees the keys first.
  SetPropW(window, kControlProperty, this);
  FDefaultProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TWinControl::SubclassProc)));
  FHandle = window;
}

void TWinControl::DestroyHandle() noexcept {
  if (!FHandle) return;
  const HWND window = FHandle;
  FHandle = nullptr;
  if (!IsWindow(window)) return;
  SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FDefaultProc));
  RemovePropW(window, kControlProperty);
  DestroyWindow(window);
}

LRESULT CALLBACK TWinControl::SubclassProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = static_cast<TWinControl*>(GetPropW(window, kControlProperty));
  if (!self) return DefWindowProcW(window, msg, wParam, lParam);
  if (msg == WM_NCDESTROY) {
    // Destroyed with its form: the object outlives the window.
    const WNDPROC next = self->FDefaultProc;
    SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(next));
    RemovePropW(window, kControlProperty);
    self->FHandle = nullptr;
    return CallWindowProcW(next, window, msg, wParam, lParam);
  }
  try {
    return self->WndProc(msg, wParam, lParam);
  } catch (...) {
    // Nothing leaves into the system's dispatch.
    return 0;
  }
}

LRESULT TWinControl::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_KEYDOWN && (wParam == VK_ESCAPE || wParam == VK_CANCEL) && Parent()) {
    // No loop translates keys for a form inside a window it does not own: the hook hands
    // Tab and Enter to the form as dialog keys, but Esc arrives here as a plain key. A
    // control that does not want it passes it to its form, as the dialog manager would.
    MSG message{FHandle, msg, wParam, lParam, 0, {}};
    const LRESULT wants = DefaultHandler(WM_GETDLGCODE, wParam, reinterpret_cast<LPARAM>(&message));
    // The form's handler may free the form and this control with it.
    if (!(wants & (DLGC_WANTALLKEYS | DLGC_WANTMESSAGE)) && Parent()->Perform(CM_DIALOGKEY, wParam, lParam) > 0)
      return 0;
  }
  return DefaultHandler(msg, wParam, lParam);
}

LRESULT TWinControl::DefaultHandler(UINT msg, WPARAM wParam, LPARAM lParam) noexcept {
  if (!FHandle) return 0;
  return FDefaultProc ? CallWindowProcW(FDefaultProc, FHandle, msg, wParam, lParam)
                      : DefWindowProcW(FHandle, msg, wParam, lParam);
}

void TWinControl::SetBounds(int left, int top, int width, int height) {
  FLeft = left;
  FTop = top;
  FWidth = width;
  FHeight = height;
  if (FHandle) SetWindowPos(FHandle, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

std::wstring TWinControl::GetText() const {
  if (!FHandle) return FText;
  const int length = GetWindowTextLengthW(FHandle);
  std::wstring text(static_cast<size_t>(length > 0 ? length : 0) + 1, L'\0');
  const int copied = GetWindowTextW(FHandle, text.data(), length + 1);
  text.resize(static_cast<size_t>(copied > 0 ? copied : 0));
  return text;
}

void TWinControl::SetText(const std::wstring& text) {
  FText = text;
  if (FHandle) SetWindowTextW(FHandle, text.c_str());
}

int TWinControl::TabOrder() const noexcept { return Parent() ? Parent()->TabOrderOf(this) : -1; }

void TWinControl::SetTabOrder(int order) {
  if (Parent()) Parent()->SetTabOrderOf(this, order);
}

void TWinControl::SetTabStop(bool value) {
  FTabStop = value;
  if (!FHandle) return;
  LONG_PTR style = GetWindowLongPtrW(FHandle, GWL_STYLE);
  style = value ? (style | WS_TABSTOP) : (style & ~static_cast<LONG_PTR>(WS_TABSTOP));
  SetWindowLongPtrW(FHandle, GWL_STYLE, style);
}

void TWinControl::SetEnabled(bool value) {
  FEnabled = value;
  if (FHandle) EnableWindow(FHandle, value ? TRUE : FALSE);
}

bool TWinControl::CanFocus() const noexcept {
  return FHandle && IsWindowVisible(FHandle) && IsWindowEnabled(FHandle) && Parent() &&
         IsWindowEnabled(GetParent(FHandle));
}

bool TWinControl::Focused() const noexcept {
  const HWND focus = GetFocus();
  return FHandle && focus && (focus == FHandle || IsChild(FHandle, focus));
}

void TWinControl::SetFocus() noexcept {
  if (FHandle) ::SetFocus(FHandle);
}

bool TWinControl::SetStoredProperty(const std::wstring& name, const std::wstring& value) {
  if (name == L"Left") return SetBounds(std::stoi(value), FTop, FWidth, FHeight), true;
  if (name == L"Top") return SetBounds(FLeft, std::stoi(value), FWidth, FHeight), true;
  if (name == L"Width") return SetBounds(FLeft, FTop, std::stoi(value), FHeight), true;
  if (name == L"Height") return SetBounds(FLeft, FTop, FWidth, std::stoi(value)), true;
  if (name == L"TabOrder") return SetTabOrder(std::stoi(value)), true;
  if (name == L"TabStop") return SetTabStop(StoredBoolean(value)), true;
  if (name == L"Enabled") return SetEnabled(StoredBoolean(value)), true;
  return TControl::SetStoredProperty(name, value);
}

void TWinControl::Notify(WORD) {}

// ---- edit box ----

bool TEdit::SetStoredProperty(const std::wstring& name, const std::wstring& value) {
  if (name == L"Text") return SetText(value), true;
  return TWinControl::SetStoredProperty(name, value);
}

// ---- push button ----

TButton::TButton(TComponent* owner) : TWinControl(owner) { SetBounds(0, 0, 75, 25); }

DWORD TButton::Style() const { return FDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON; }

void TButton::SetDefault(bool value) {
  FDefault = value;
  if (Handle()) SendMessageW(Handle(), BM_SETSTYLE, Style(), TRUE);
}

void TButton::Click() {
  if (!OnClick) return;
  const TNotifyEvent handler = OnClick;  // the handler may free the button
  handler(this);
}

void TButton::Notify(WORD code) {
  if (code == BN_CLICKED) Click();
}

LRESULT TButton::DialogKey(WPARAM key, LPARAM keyData) {
  // Enter is the focused button's, else the default button's.
  bool pressed = false;
  if (key == VK_RETURN) {
    TWinControl* focused = Parent() ? Parent()->FocusedControl() : nullptr;
    pressed = dynamic_cast<TButton*>(focused) ? focused == this : FDefault;
  } else if (key == VK_ESCAPE) {
    pressed = FCancel;
  }
  if (!pressed || !NoShiftState(keyData) || !CanFocus()) return 0;
  Click();
  return 1;
}

LRESULT TButton::DialogChar(WPARAM character, LPARAM) {
  if (!IsAccel(character, GetText()) || !CanFocus()) return 0;
  Click();
  return 1;
}

bool TButton::SetStoredProperty(const std::wstring& name, const std::wstring& value) {
  if (name == L"Caption") return SetText(value), true;
  if (name == L"Default") return SetDefault(StoredBoolean(value)), true;
  if (name == L"Cancel") return SetCancel(StoredBoolean(value)), true;
  return TWinControl::SetStoredProperty(name, value);
}

// ---- check box ----

TCheckBox::TCheckBox(TComponent* owner) : TWinControl(owner) { SetBounds(0, 0, 97, 17); }

void TCheckBox::SetChecked(bool value) {
  if (value == FChecked) {
    if (Handle()) SendMessageW(Handle(), BM_SETCHECK, value ? BST_CHECKED : BST_UNCHECKED, 0);
    return;
  }
  FChecked = value;
  if (Handle()) SendMessageW(Handle(), BM_SETCHECK, value ? BST_CHECKED : BST_UNCHECKED, 0);
  if (OnClick) {
    const TNotifyEvent handler = OnClick;  // the handler may free the box
    handler(this);
  }
}

void TCheckBox::Notify(WORD code) {
  // The box is checked by us, not by the system: a click toggles it once.
  if (code == BN_CLICKED) Toggle();
}

LRESULT TCheckBox::DialogChar(WPARAM character, LPARAM) {
  if (!IsAccel(character, GetText()) || !CanFocus()) return 0;
  SetFocus();
  if (Focused()) Toggle();
  return 1;
}

bool TCheckBox::SetStoredProperty(const std::wstring& name, const std::wstring& value) {
  if (name == L"Caption") return SetText(value), true;
  if (name == L"Checked") return SetChecked(StoredBoolean(value)), true;
  return TWinControl::SetStoredProperty(name, value);
}

}  // namespace vcl
