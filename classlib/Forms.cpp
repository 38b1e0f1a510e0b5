#include "classlib/Forms.h"

#include "classlib/Application.h"
#include "classlib/Exceptions.h"
#include "classlib/WindowClasses.h"
#include "classlib/FormResources.h"
#include "classlib/StdCtrls.h"

#include <utility>

namespace vcl {
namespace {

constexpr wchar_t kFormClass[] = L"TVclForm";

// The index of value among the names of an enumeration, in its order.
template <class Enum, size_t N>
Enum StoredName(const std::wstring& value, const wchar_t* const (&names)[N]) {
  // The position in the table becomes the enumeration value, so the names must stay in the
  // enumeration's order: "wsMaximized" is found at 2, the value of wsMaximized. The match is
  // case-sensitive.
  for (size_t i = 0; i < N; ++i)
    if (value == names[i]) return static_cast<Enum>(i);
  throw Exception(L"Invalid property value");
}

}  // namespace

bool StoredBoolean(const std::wstring& value) {
  static const wchar_t* const kNames[] = {L"False", L"True"};
  return StoredName<int>(value, kNames) != 0;
}

TWindowState StoredWindowState(const std::wstring& value) {
  static const wchar_t* const kNames[] = {L"wsNormal", L"wsMinimized", L"wsMaximized"};
  return StoredName<TWindowState>(value, kNames);
}

TFormBorderStyle StoredBorderStyle(const std::wstring& value) {
  static const wchar_t* const kNames[] = {L"bsNone",   L"bsSingle",     L"bsSizeable",
                                          L"bsDialog", L"bsToolWindow", L"bsSizeToolWin"};
  return StoredName<TFormBorderStyle>(value, kNames);
}

TForm::TForm(TComponent* owner) : TComponent(owner) {}

void TForm::AfterConstruction() {
  TComponent::AfterConstruction();
  const std::vector<std::wstring> chain = FormResourceChain();
  if (!chain.empty()) ReadFormResources(*this, ModuleInstance(), chain);
}

// The stored bounds are taken while loading and given to the window once at the end, as
// each move of a top-level window is a round trip to the display.
void TForm::Loaded() noexcept {
  if (FBoundsPending) {
    FBoundsPending = false;
    if (FHandle) SetWindowPos(FHandle, nullptr, FLeft, FTop, FWidth, FHeight, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (FTextPending) {
    FTextPending = false;
    if (FHandle) SetWindowTextW(FHandle, FPendingText.c_str());
    FPendingText.clear();
  }
  for (size_t i = 0; i < FControls.size(); ++i) FControls[i]->ParentLoaded();
}

bool TForm::SetStoredProperty(const std::wstring& name, const std::wstring& value) {
  auto number = [&value] { return std::stoi(value); };
  if (name == L"Left") return SetBounds(number(), FTop, FWidth, FHeight), true;
  if (name == L"Top") return SetBounds(FLeft, number(), FWidth, FHeight), true;
  if (name == L"Width") return SetBounds(FLeft, FTop, number(), FHeight), true;
  if (name == L"Height") return SetBounds(FLeft, FTop, FWidth, number()), true;
  if (name == L"ClientWidth") return SetClientWidth(number()), true;
  if (name == L"ClientHeight") return SetClientHeight(number()), true;
  // SetText needs a window, so a stored caption creates it here with the settings read so far;
  // later ones act on the live window.
  if (name == L"Caption") return SetText(value), true;
  if (name == L"BorderWidth") return SetFormBorderWidth(number()), true;
  if (name == L"Visible") return SetFormVisible(StoredBoolean(value)), true;
  if (name == L"Color") {
    COLORREF color;
    if (!ColorFromText(value, color)) throw Exception(L"Invalid property value");
    SetColor(color);
    return true;
  }
  // Settings of the designer and of font and frame handling that these forms draw
  // without: accepted so that stored forms read, and otherwise left alone.
  static const wchar_t* const kAccepted[] = {L"BorderIcons", L"BorderStyle",    L"OldCreateOrder", L"PixelsPerInch",
                                             L"TextHeight",  L"WindowState",    L"Font.Charset",   L"Font.Color",
                                             L"Font.Height", L"Font.Name",      L"Font.Style"};
  for (const wchar_t* accepted : kAccepted)
    if (name == accepted) return true;
  // Left and Top were taken above, so TComponent's design placement is not set for a form.
  return TComponent::SetStoredProperty(name, value);
}

// The frame around the client area, from the window as it is: the size may still wait
// for the end of loading.
void TForm::SetClientWidth(int value) { SetBounds(FLeft, FTop, value + FrameSize().cx, FHeight); }

void TForm::SetClientHeight(int value) { SetBounds(FLeft, FTop, FWidth, value + FrameSize().cy); }

SIZE TForm::FrameSize() const noexcept {
  RECT window{}, client{};
  if (!FHandle || !GetWindowRect(FHandle, &window) || !GetClientRect(FHandle, &client)) return {0, 0};
  return {(window.right - window.left) - client.right, (window.bottom - window.top) - client.bottom};
}

void TForm::SetIcon(std::vector<std::uint8_t> data) {
  FIcon = std::move(data);
  if (OnIconChange) OnIconChange(this);
}

LRESULT TForm::Perform(UINT msg, WPARAM wParam, LPARAM lParam) {
  return FHandle ? WndProc(msg, wParam, lParam) : 0;
}

// ---- controls ----

void TForm::InsertControl(TControl* control) { FControls.push_back(control); }

void TForm::RemoveControl(TControl* control) noexcept {
  std::erase(FControls, control);
  for (TControl* other : FControls) other->ControlRemoved(control);
}

void TForm::InsertTabControl(TWinControl* control) { FTabList.push_back(control); }

void TForm::RemoveTabControl(TWinControl* control) noexcept { std::erase(FTabList, control); }

void TForm::SetTabOrderOf(TWinControl* control, int order) {
  const int current = TabOrderOf(control);
  if (current < 0) return;
  FTabList.erase(FTabList.begin() + current);
  if (order < 0 || order > static_cast<int>(FTabList.size())) order = static_cast<int>(FTabList.size());
  FTabList.insert(FTabList.begin() + order, control);
}

int TForm::TabOrderOf(const TWinControl* control) const noexcept {
  for (size_t i = 0; i < FTabList.size(); ++i)
    if (FTabList[i] == control) return static_cast<int>(i);
  return -1;
}

TWinControl* TForm::WinControlOf(HWND window) const noexcept {
  for (; window && window != FHandle; window = GetParent(window))
    for (TWinControl* control : FTabList)
      if (control->Handle() == window) return control;
  return nullptr;
}

TWinControl* TForm::FocusedControl() const noexcept {
  const HWND focus = GetFocus();
  if (!FHandle || !focus || !IsChild(FHandle, focus)) return nullptr;
  return WinControlOf(focus);
}

bool TForm::SelectNext(TWinControl* current, bool forward, bool checkTabStop) {
  const int count = static_cast<int>(FTabList.size());
  if (count == 0) return false;
  int at = current ? TabOrderOf(current) : -1;
  if (at < 0) at = forward ? count - 1 : 0;  // the first step lands on either end
  for (int step = 1; step <= count; ++step) {
    const int index = ((at + (forward ? step : -step)) % count + count) % count;
    TWinControl* candidate = FTabList[static_cast<size_t>(index)];
    if (candidate == current && step < count) continue;
    if (!candidate->CanFocus() || (checkTabStop && !candidate->TabStop())) continue;
    candidate->SetFocus();
    return true;
  }
  return false;
}

LRESULT TForm::DialogKey(WPARAM key, LPARAM keyData) {
  const bool alt = (GetKeyState(VK_MENU) & 0x8000) != 0;
  const bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
  if (key == VK_TAB && !alt && !ctrl) {
    // A form where nothing can take the focus leaves the key to whoever asked.
    const bool forward = (GetKeyState(VK_SHIFT) & 0x8000) == 0;
    return SelectNext(FocusedControl(), forward, true) ? 1 : 0;
  }
  // A control that takes the key may have run a handler that freed the form: its answer
  // goes back at once.
  for (size_t i = 0; i < FControls.size(); ++i)
    if (const LRESULT answer = FControls[i]->DialogKey(key, keyData); answer > 0) return answer;
  return 0;
}

LRESULT TForm::DialogChar(WPARAM character, LPARAM keyData) {
  for (size_t i = 0; i < FControls.size(); ++i)
    if (const LRESULT answer = FControls[i]->DialogChar(character, keyData); answer > 0) return answer;
  return 0;
}

HWND TForm::ActiveControl() const noexcept {
  const HWND focus = GetFocus();
  if (!FHandle || !focus || !IsChild(FHandle, focus)) return nullptr;
  const HWND parent = GetParent(focus);
  wchar_t name[16] = {};
  if (parent && parent != FHandle && GetClassNameW(parent, name, 16) && lstrcmpiW(name, L"ComboBox") == 0)
    return parent;
  return focus;
}

void TForm::SetFocus() noexcept {
  if (FHandle) ::SetFocus(FHandle);
}

void TForm::SetControlPopupMenu(HWND control, TPopupMenu* menu) {
  for (auto& entry : FControlMenus)
    if (entry.first == control) {
      // One entry is kept per control, so the lookup finds the latest menu.
      entry.second = menu;
      return;
    }
  FControlMenus.emplace_back(control, menu);
}

TPopupMenu* TForm::ControlPopupMenu(HWND control) const noexcept {
  for (const auto& entry : FControlMenus)
    if (entry.first == control) return entry.second;
  return nullptr;
}

bool TForm::IsShortCut(const TWMKey& message) {
  bool handled = false;
  if (OnShortCut) OnShortCut(message, handled);
  return handled;
}

TForm::~TForm() {
  // Controls that outlive the form (or go after it with its owner) forget it.
  for (TControl* control : FControls) control->FParent = nullptr;
  FControls.clear();
  FTabList.clear();
  DestroyHandle();
  if (FBrush) DeleteObject(FBrush);
}

void TForm::CreateParams(TCreateParams& params) {
  // These replace the CW_USEDEFAULT defaults; an override that calls this first can change them
  // again.
  params.X = FLeft;
  params.Y = FTop;
  params.Width = FWidth;
  params.Height = FHeight;
}

HWND TForm::Handle() {
  if (!FHandle) CreateHandle();
  return FHandle;
}

void TForm::CreateHandle() {
  const HINSTANCE module = vcl::ModuleInstance();
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = &TForm::Trampoline;
  wc.cbWndExtra = sizeof(TForm*);  // the object; GWLP_USERDATA is the engine's
  wc.hInstance = module;
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.lpszClassName = kFormClass;
  if (!RegisterModuleWindowClass(wc)) throw Exception(L"TForm: window class not registered");
  TCreateParams params;
  CreateParams(params);
  // SetFormVisible may have run before there was a window; its value takes effect here.
  if (FVisible) params.Style |= WS_VISIBLE;
  // The last argument travels in lpCreateParams to Trampoline, which runs before this call returns
  // and so has already set FHandle.
  const HWND window = CreateWindowExW(params.ExStyle, kFormClass, L"", params.Style, params.X, params.Y, params.Width,
                                      params.Height, params.WndParent, nullptr, module, this);
  if (!window) throw Exception(L"TForm: window not created");
  FHandle = window;
  // The system may have placed or sized the window differently from the request.
  ReadBounds();
}

void TForm::DestroyHandle() noexcept {
  if (!FHandle) return;
  // Order matters: with the slot empty, the messages of DestroyWindow go to DefWindowProcW, and
  // with FHandle null a nested call returns at once.
  const HWND window = FHandle;
  SetWindowLongPtrW(window, 0, 0);  // no more dispatch to this object
  FHandle = nullptr;
  DestroyWindow(window);
}

LRESULT CALLBACK TForm::Trampoline(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    auto* created = reinterpret_cast<CREATESTRUCTW*>(lParam);
    auto* self = static_cast<TForm*>(created->lpCreateParams);
    SetWindowLongPtrW(window, 0, reinterpret_cast<LONG_PTR>(self));
    self->FHandle = window;
  }
  auto* self = reinterpret_cast<TForm*>(GetWindowLongPtrW(window, 0));
  if (!self) return DefWindowProcW(window, msg, wParam, lParam);
  if (msg == WM_NCDESTROY) {
    // Destroyed with a parent: the object outlives its window.
    SetWindowLongPtrW(window, 0, 0);
    self->FHandle = nullptr;
    return DefWindowProcW(window, msg, wParam, lParam);
  }
  try {
    return self->WndProc(msg, wParam, lParam);
  } catch (...) {
    // Nothing leaves into the system's dispatch; forms that report errors catch earlier.
    return 0;
  }
}

LRESULT TForm::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case CM_DIALOGKEY:
      return DialogKey(wParam, lParam);
    case CM_DIALOGCHAR:
      return DialogChar(wParam, lParam);
    case WM_COMMAND:
      // A control's notification goes to its object; the handler may free the form.
      if (lParam != 0) {
        if (TWinControl* control = WinControlOf(reinterpret_cast<HWND>(lParam))) {
          if (control->Handle() == reinterpret_cast<HWND>(lParam)) control->Notify(HIWORD(wParam));
          return 0;
        }
      }
      return DefaultHandler(msg, wParam, lParam);
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      // Check boxes and buttons stand on the form's own colour.
      if (!FBrush) FBrush = CreateSolidBrush(FColor);
      SetBkColor(reinterpret_cast<HDC>(wParam), FColor);
      return reinterpret_cast<LRESULT>(FBrush);
    case WM_ERASEBKGND: {
      RECT rect{};
      GetClientRect(FHandle, &rect);
      if (!FBrush) FBrush = CreateSolidBrush(FColor);
      FillRect(reinterpret_cast<HDC>(wParam), &rect, FBrush);
      return 1;
    }
    case CM_BORDERCHANGED:
      // The frame's width changed: the system asks for the client area again.
      SetWindowPos(FHandle, nullptr, 0, 0, 0, 0,
                   SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE | SWP_FRAMECHANGED);
      if (IsWindowVisible(FHandle)) InvalidateRect(FHandle, nullptr, TRUE);
      return 0;
    case WM_WINDOWPOSCHANGED: {
      const LRESULT answer = DefaultHandler(msg, wParam, lParam);
      ReadBounds();
      return answer;
    }
    default:
      return DefaultHandler(msg, wParam, lParam);
  }
}

LRESULT TForm::DefaultHandler(UINT msg, WPARAM wParam, LPARAM lParam) noexcept {
  return DefWindowProcW(FHandle, msg, wParam, lParam);
}

void TForm::ReadBounds() noexcept {
  if (!FHandle) return;
  RECT rect{};
  if (!GetWindowRect(FHandle, &rect)) return;
  const HWND parent = GetParent(FHandle);
  // GetParent also returns the owner of a top-level window, so the style decides. A child's bounds
  // are kept relative to its parent's client area: screen position (130, 90) under a client origin
  // at (100, 50) gives (30, 40).
  if (parent && (GetWindowLongPtrW(FHandle, GWL_STYLE) & WS_CHILD))
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
  FLeft = rect.left;
  FTop = rect.top;
  FWidth = rect.right - rect.left;
  FHeight = rect.bottom - rect.top;
}

void TForm::SetBounds(int left, int top, int width, int height) {
  FLeft = left;
  FTop = top;
  FWidth = width;
  FHeight = height;
  if (State() & csLoading)
    FBoundsPending = true;
  else if (FHandle && !HasBounds(left, top, width, height))  // a form already there is not asked again
    // What the move uncovers is erased with the parent's next paint.
    SetWindowPos(FHandle, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE | SWP_DEFERERASE);
}

bool TForm::HasBounds(int left, int top, int width, int height) const noexcept {
  RECT rect{};
  if (!FHandle || !GetWindowRect(FHandle, &rect)) return false;
  // The desktop for a top-level window, which leaves screen coordinates as they are.
  MapWindowPoints(HWND_DESKTOP, GetAncestor(FHandle, GA_PARENT), reinterpret_cast<POINT*>(&rect), 2);
  return rect.left == left && rect.top == top && rect.right - rect.left == width && rect.bottom - rect.top == height;
}

int TForm::ClientWidth() const noexcept {
  RECT rect{};
  // A client rectangle starts at 0, so right is its width.
  if (FHandle && GetClientRect(FHandle, &rect)) return rect.right;
  return FWidth;
}

int TForm::ClientHeight() const noexcept {
  RECT rect{};
  if (FHandle && GetClientRect(FHandle, &rect)) return rect.bottom;
  return FHeight;
}

void TForm::SetFormVisible(bool value) {
  FVisible = value;
  // SW_SHOWNA shows the window without activating it.
  if (FHandle) ShowWindow(FHandle, value ? SW_SHOWNA : SW_HIDE);
}

std::wstring TForm::GetText() const {
  if (FTextPending) return FPendingText;
  if (!FHandle) return {};
  const int length = GetWindowTextLengthW(FHandle);
  if (length <= 0) return {};
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  const int copied = GetWindowTextW(FHandle, text.data(), length + 1);
  text.resize(static_cast<size_t>(copied > 0 ? copied : 0));
  return text;
}

void TForm::SetText(const std::wstring& text) {
  // The window is made here as ever: the stored client size that follows is measured on it.
  const HWND window = Handle();
  if (State() & csLoading) {
    FPendingText = text;
    FTextPending = true;
    return;
  }
  FTextPending = false;
  FPendingText.clear();
  SetWindowTextW(window, text.c_str());
}

void TForm::SetColor(COLORREF color) {
  FColor = color;
  // The next WM_ERASEBKGND makes a brush of the new color.
  if (FBrush) DeleteObject(FBrush);
  FBrush = nullptr;
  if (FHandle) InvalidateRect(FHandle, nullptr, TRUE);
}

}  // namespace vcl
