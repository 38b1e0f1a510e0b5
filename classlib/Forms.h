#pragma once
// Forms and windowed controls: the least of them that engine forms build on. A form
// owns one top-level or child window, created on first use from CreateParams.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "classlib/Component.h"
#include "classlib/Events.h"
#include "classlib/Menus.h"

namespace vcl {

class TControl;
class TWinControl;

struct TCreateParams {
  DWORD Style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
  DWORD ExStyle = 0;
  int X = CW_USEDEFAULT;
  int Y = CW_USEDEFAULT;
  int Width = 0;
  int Height = 0;
  HWND WndParent = nullptr;
};

// The class library's own notifications.
constexpr UINT CM_BASE = 0xB000;
constexpr UINT CM_ACTIVATE = CM_BASE + 0;
constexpr UINT CM_DEACTIVATE = CM_BASE + 1;
// A key or character a dialog would handle (default and cancel buttons, accelerators);
// above 0 when the form used it.
constexpr UINT CM_DIALOGKEY = CM_BASE + 5;
constexpr UINT CM_DIALOGCHAR = CM_BASE + 6;
constexpr UINT CM_BORDERCHANGED = CM_BASE + 59;

enum TWindowState { wsNormal, wsMinimized, wsMaximized };
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TModalResult { mrNone = 0, mrOk = 1 };

// Stored values as form resources write them ("True", "wsNormal", "bsNone"); any other
// text throws an invalid property value.
bool StoredBoolean(const std::wstring& value);
TWindowState StoredWindowState(const std::wstring& value);
TFormBorderStyle StoredBorderStyle(const std::wstring& value);

class TForm : public TComponent {
 public:
  explicit TForm(TComponent* owner);
  ~TForm() override;

  std::wstring ClassName() const override { return L"TForm"; }

  // Reads the stored settings of the form's classes (FormResourceChain), base first.
  void AfterConstruction() override;
  void Loaded() noexcept override;
  // The classes whose stored settings make this form, base first; none by default.
  virtual std::vector<std::wstring> FormResourceChain() const { return {}; }
  bool SetStoredProperty(const std::wstring& name, const std::wstring& value) override;

  // Creates the window when it does not exist yet.
  HWND Handle();
  bool HandleAllocated() const noexcept { return FHandle != nullptr; }
  void DestroyHandle() noexcept;

  virtual void SetBounds(int left, int top, int width, int height);
  int Left() const noexcept { return FLeft; }
  int Top() const noexcept { return FTop; }
  int Width() const noexcept { return FWidth; }
  int Height() const noexcept { return FHeight; }
  int ClientWidth() const noexcept;
  int ClientHeight() const noexcept;

  bool GetFormVisible() const noexcept { return FVisible; }
  void SetFormVisible(bool value);
  virtual void Show() { SetFormVisible(true); }
  void FormHide() { SetFormVisible(false); }

  std::wstring GetText() const;
  void SetText(const std::wstring& text);

  COLORREF Color() const noexcept { return FColor; }
  void SetColor(COLORREF color);
  void SetClientWidth(int value);
  void SetClientHeight(int value);
  // The window's frame around its client area: width and height.
  SIZE FrameSize() const noexcept;

  int BorderWidth() const noexcept { return FBorderWidth; }
  void SetFormBorderWidth(int value) noexcept { FBorderWidth = value; }
  TWindowState FormWindowState() const noexcept { return FFormWindowState; }
  void SetFormWindowState(TWindowState state) noexcept { FFormWindowState = state; }
  bool AutoScroll() const noexcept { return FAutoScroll; }
  void SetAutoScroll(bool value) noexcept { FAutoScroll = value; }

  // The form's icon in the layout of a .ico file; empty for none.
  const std::vector<std::uint8_t>& Icon() const noexcept { return FIcon; }
  void SetIcon(std::vector<std::uint8_t> data);
  TNotifyEvent OnIconChange;

  // Straight to the form's procedure, as a control performs a message on itself. What a
  // handler throws comes back to the caller.
  LRESULT Perform(UINT msg, WPARAM wParam, LPARAM lParam);
  // The focused window inside the form; the edit of a drop-down combo box stands for
  // its box. Null when the focus is elsewhere.
  HWND ActiveControl() const noexcept;
  void SetFocus() noexcept;
  // The form's own pop-up menu and those of its controls; not owned.
  TPopupMenu* PopupMenu = nullptr;
  void SetControlPopupMenu(HWND control, TPopupMenu* menu);
  TPopupMenu* ControlPopupMenu(HWND control) const noexcept;
  // The controls drawn on the form, in the order they joined it; not owned.
  int ControlCount() const noexcept { return static_cast<int>(FControls.size()); }
  TControl* Control(int index) const { return FControls.at(static_cast<size_t>(index)); }
  // The windowed controls in tab order.
  const std::vector<TWinControl*>& TabList() const noexcept { return FTabList; }
  // The windowed control that has the focus or holds it in a window of its own; null when
  // none has.
  TWinControl* FocusedControl() const noexcept;
  // Gives the focus to the control after (or before) current in tab order, wrapping
  // round; with checkTabStop only to tab stops. From no control it starts at either end.
  // False when no control can take the focus.
  bool SelectNext(TWinControl* current, bool forward, bool checkTabStop);

  // The form's own short-cut test; these forms have no main menu, so OnShortCut decides.
  virtual bool IsShortCut(const TWMKey& message);
  std::function<void(const TWMKey& message, bool& handled)> OnShortCut;

 protected:
  virtual void CreateParams(TCreateParams& params);
  // The instance procedure; the default answer is the system's. A handler's exception
  // goes back to the caller; the window's own entry stops it there.
  virtual LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam);
  // CM_DIALOGKEY: Tab and Shift+Tab move the focus through the tab stops; any other key
  // is offered to the controls in turn (default and cancel buttons). Above 0 when used.
  virtual LRESULT DialogKey(WPARAM key, LPARAM keyData);
  // CM_DIALOGCHAR: the character is offered to the controls in turn (accelerators).
  virtual LRESULT DialogChar(WPARAM character, LPARAM keyData);
  LRESULT DefaultHandler(UINT msg, WPARAM wParam, LPARAM lParam) noexcept;

 private:
  friend class TControl;
  friend class TWinControl;
  static LRESULT CALLBACK Trampoline(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
  void InsertControl(TControl* control);
  void RemoveControl(TControl* control) noexcept;
  void InsertTabControl(TWinControl* control);
  void RemoveTabControl(TWinControl* control) noexcept;
  void SetTabOrderOf(TWinControl* control, int order);
  int TabOrderOf(const TWinControl* control) const noexcept;
  TWinControl* WinControlOf(HWND window) const noexcept;
  void CreateHandle();
  void ReadBounds() noexcept;
  // Whether the window stands at these bounds (in its parent's client coordinates).
  bool HasBounds(int left, int top, int width, int height) const noexcept;

  HWND FHandle = nullptr;
  int FLeft = 0;
  int FTop = 0;
  int FWidth = 320;
  int FHeight = 240;
  bool FVisible = false;
  // Bounds set while loading, not yet given to the window.
  bool FBoundsPending = false;
  // The caption read while loading, given to the window once at the end: a derived
  // form's stored caption replaces its base's, and each title is a round trip.
  std::wstring FPendingText;
  bool FTextPending = false;
  COLORREF FColor = 0x00F0F0F0;
  HBRUSH FBrush = nullptr;
  int FBorderWidth = 0;
  TWindowState FFormWindowState = wsNormal;
  bool FAutoScroll = false;
  std::vector<std::uint8_t> FIcon;
  std::vector<std::pair<HWND, TPopupMenu*>> FControlMenus;
  std::vector<TControl*> FControls;
  std::vector<TWinControl*> FTabList;
};

}  // namespace vcl
