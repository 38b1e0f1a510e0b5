#pragma once
// The standard controls of a form: a label drawn on its own small child window, and the
// windowed controls (edit box, push button, check box), each a window of the system's
// class inside its form. A form offers them its dialog keys and characters.
#include <windows.h>

#include <string>

#include "classlib/Component.h"
#include "classlib/Events.h"

namespace vcl {

class TForm;
class TWinControl;

// Colours of the class library that stored settings name.
constexpr COLORREF clSkyBlue = RGB(0xA6, 0xCA, 0xF0);
bool ColorFromText(const std::wstring& text, COLORREF& color);

// The accelerator of a caption: the character after a single "&" ("&&" is a plain "&"),
// 0 when there is none.
wchar_t AcceleratorOf(const std::wstring& caption) noexcept;
// True when the character is the caption's accelerator, whatever its case.
bool IsAccel(WPARAM character, const std::wstring& caption) noexcept;
// No Shift, Ctrl or Alt with the key: the key data's context bit says Alt.
bool NoShiftState(LPARAM keyData) noexcept;

// Something drawn on a form. The form lists its controls in the order they joined it and
// offers them, in that order, the dialog keys and characters it does not take itself.
class TControl : public TComponent {
 public:
  explicit TControl(TComponent* owner) : TComponent(owner) {}
  ~TControl() override;

  TForm* Parent() const noexcept { return FParent; }
  // The form the control is drawn on, or none; its window follows.
  virtual void SetParent(TForm* parent) = 0;
  // Above 0 when the control used the key (CM_DIALOGKEY) or the character (CM_DIALOGCHAR).
  virtual LRESULT DialogKey(WPARAM key, LPARAM keyData);
  virtual LRESULT DialogChar(WPARAM character, LPARAM keyData);
  // Another control of the form goes.
  virtual void ControlRemoved(TControl* control) noexcept { (void)control; }
  // The form finished reading its stored settings (the control's among them).
  virtual void ParentLoaded() noexcept {}

 protected:
  // Joins the form's list (leaving the previous one); the window follows in derived classes.
  void JoinParent(TForm* parent);

 private:
  friend class TForm;
  TForm* FParent = nullptr;
};

class TLabel : public TControl {
 public:
  explicit TLabel(TComponent* owner);
  ~TLabel() override;
  std::wstring ClassName() const override { return L"TLabel"; }

  // The label's window lives inside the parent's; it is made when the parent has one.
  void SetParent(TForm* parent) override;
  HWND Handle() const noexcept { return FHandle; }

  void SetBounds(int left, int top, int width, int height);
  int Left() const noexcept { return FLeft; }
  int Top() const noexcept { return FTop; }
  int Width() const noexcept { return FWidth; }
  int Height() const noexcept { return FHeight; }
  const std::wstring& Caption() const noexcept { return FCaption; }
  void SetCaption(const std::wstring& caption);
  COLORREF Color() const noexcept { return FColor; }
  void SetColor(COLORREF color);
  bool ParentColor() const noexcept { return FParentColor; }
  void SetParentColor(bool value);
  // An "&" in the caption marks the accelerator (drawn underlined); off, it is shown.
  bool ShowAccelChar() const noexcept { return FShowAccelChar; }
  void SetShowAccelChar(bool value);
  // The control that gets the focus for the label's accelerator. Stored settings name it,
  // and the name is looked up among the owner's components when the accelerator is typed.
  TWinControl* FocusControl() const;
  void SetFocusControl(TWinControl* control) noexcept;

  bool SetStoredProperty(const std::wstring& name, const std::wstring& value) override;
  LRESULT DialogChar(WPARAM character, LPARAM keyData) override;
  void ControlRemoved(TControl* control) noexcept override;
  void ParentLoaded() noexcept override;

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
  void Paint(HDC dc) const;
  void CreateHandle();
  void DestroyHandle() noexcept;

  HWND FHandle = nullptr;
  int FLeft = 0;
  int FTop = 0;
  int FWidth = 65;
  int FHeight = 17;
  std::wstring FCaption;
  COLORREF FColor = GetSysColor(COLOR_BTNFACE);
  bool FParentColor = true;
  bool FShowAccelChar = true;
  TWinControl* FFocusControl = nullptr;
  std::wstring FFocusControlName;
};

// A control with a window of a system class, subclassed so that the keys its form must
// see reach it. It has a place in the form's tab order.
class TWinControl : public TControl {
 public:
  explicit TWinControl(TComponent* owner) : TControl(owner) {}
  ~TWinControl() override;

  // Joins the form's controls at the end of its tab order; the window is made when the
  // form has one.
  void SetParent(TForm* parent) override;
  HWND Handle() const noexcept { return FHandle; }

  void SetBounds(int left, int top, int width, int height);
  int Left() const noexcept { return FLeft; }
  int Top() const noexcept { return FTop; }
  int Width() const noexcept { return FWidth; }
  int Height() const noexcept { return FHeight; }
  // The window's text: a button's or check box's caption, an edit box's text.
  std::wstring GetText() const;
  void SetText(const std::wstring& text);
  // Its index in the form's tab order; setting it moves the control there.
  int TabOrder() const noexcept;
  void SetTabOrder(int order);
  bool TabStop() const noexcept { return FTabStop; }
  void SetTabStop(bool value);
  bool Enabled() const noexcept { return FEnabled; }
  void SetEnabled(bool value);
  // The window exists, is shown with all its parents and takes input.
  bool CanFocus() const noexcept;
  bool Focused() const noexcept;
  void SetFocus() noexcept;

  bool SetStoredProperty(const std::wstring& name, const std::wstring& value) override;
  // A notification its window sends to the form (the code of WM_COMMAND).
  virtual void Notify(WORD code);

 protected:
  virtual const wchar_t* SystemClass() const = 0;
  virtual DWORD Style() const = 0;
  virtual DWORD ExStyle() const { return 0; }
  // The messages of the control's window; by default the system class's own procedure.
  virtual LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT DefaultHandler(UINT msg, WPARAM wParam, LPARAM lParam) noexcept;

 private:
  static LRESULT CALLBACK SubclassProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
  void CreateHandle();
  void DestroyHandle() noexcept;

  HWND FHandle = nullptr;
  WNDPROC FDefaultProc = nullptr;
  int FLeft = 0;
  int FTop = 0;
  int FWidth = 121;
  int FHeight = 21;
  std::wstring FText;
  bool FTabStop = true;
  bool FEnabled = true;
};

class TEdit : public TWinControl {
 public:
  explicit TEdit(TComponent* owner) : TWinControl(owner) {}
  std::wstring ClassName() const override { return L"TEdit"; }
  bool SetStoredProperty(const std::wstring& name, const std::wstring& value) override;

 protected:
  const wchar_t* SystemClass() const override { return L"EDIT"; }
  DWORD Style() const override { return ES_AUTOHSCROLL; }
  DWORD ExStyle() const override { return WS_EX_CLIENTEDGE; }
};

// A push button. Enter presses the focused button, or the default one when the focus is
// on a control that is no button; Esc presses the cancel button.
class TButton : public TWinControl {
 public:
  explicit TButton(TComponent* owner);
  std::wstring ClassName() const override { return L"TButton"; }

  bool Default() const noexcept { return FDefault; }
  void SetDefault(bool value);
  bool Cancel() const noexcept { return FCancel; }
  void SetCancel(bool value) noexcept { FCancel = value; }
  // Runs OnClick. The handler may free the form and the button with it.
  virtual void Click();
  TNotifyEvent OnClick;

  bool SetStoredProperty(const std::wstring& name, const std::wstring& value) override;
  LRESULT DialogKey(WPARAM key, LPARAM keyData) override;
  LRESULT DialogChar(WPARAM character, LPARAM keyData) override;
  void Notify(WORD code) override;

 protected:
  const wchar_t* SystemClass() const override { return L"BUTTON"; }
  DWORD Style() const override;

 private:
  bool FDefault = false;
  bool FCancel = false;
};

class TCheckBox : public TWinControl {
 public:
  explicit TCheckBox(TComponent* owner);
  std::wstring ClassName() const override { return L"TCheckBox"; }

  bool Checked() const noexcept { return FChecked; }
  // Runs OnClick when the state changes.
  void SetChecked(bool value);
  void Toggle() { SetChecked(!FChecked); }
  TNotifyEvent OnClick;

  bool SetStoredProperty(const std::wstring& name, const std::wstring& value) override;
  // Its accelerator gives it the focus and toggles it.
  LRESULT DialogChar(WPARAM character, LPARAM keyData) override;
  void Notify(WORD code) override;

 protected:
  const wchar_t* SystemClass() const override { return L"BUTTON"; }
  DWORD Style() const override { return BS_CHECKBOX; }

 private:
  bool FChecked = false;
};

}  // namespace vcl
