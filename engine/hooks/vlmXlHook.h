#pragma once
// Excel's hook set. Excel's message loop sees the keys typed into a docked pane first and
// would run them as worksheet commands; its keyboard hook hands them to the pane form. Its
// call-window-procedure hook follows the focus in Excel's thread: which engine form is
// active, when Excel is in menu or ribbon mode, and when a cell edit begins and ends.
#include <windows.h>

#include <cstdint>
#include <functional>

#include "engine/hooks/vlmHooks.h"

namespace vlm {

class TvlmXlHook;

class TvlmXLKeyBoardHook : public TvlmKeyboardHook {
 public:
  TvlmXLKeyBoardHook(HWND mainWindow, TvlmXlHook* owner) noexcept : FMainWindow(mainWindow), FOwner(owner) {}
  HWND GetFormWindow() override;
  LRESULT CallbackFunction(int code, WPARAM wParam, LPARAM lParam) override;

 private:
  LRESULT Route(int code, WPARAM wParam, LPARAM lParam);

  HWND FMainWindow;
  TvlmXlHook* FOwner;
};

class TvlmXLMessageHook : public TvlmMessageHook {
 public:
  TvlmXLMessageHook(HWND mainWindow, TvlmXlHook* owner) noexcept : FMainWindow(mainWindow), FOwner(owner) {}
  LRESULT CallbackFunction(int code, WPARAM wParam, LPARAM lParam) override;
  bool CellEditing() const noexcept { return FCellEditing; }

 private:
  void Watch(const CWPSTRUCT& message);
  void OnActivate(const CWPSTRUCT& message);
  void OnSetFocus(const CWPSTRUCT& message);
  void OnKillFocus(const CWPSTRUCT& message);
  // True when it gave the focus back to the pane that lost it to the ribbon.
  bool RibbonTest(const CWPSTRUCT& message);
  void OnParentNotify(const CWPSTRUCT& message);
  // The engine form that holds the window, also kept as the found form; 0 when none.
  HWND FormOf(HWND window) noexcept;

  HWND FMainWindow;
  HWND FRestoreFocusForm = nullptr;
  HWND FLastFocused = nullptr;
  HWND FPreRibbonWindow = nullptr;
  HWND FFoundForm = nullptr;
  TvlmXlHook* FOwner;
  bool FCellEditing = false;
};

class TvlmXlHook : public TvlmCustomHook {
 public:
  using CellEditEvent = std::function<void()>;

  // Keyboard hook with ehKeyboard in the flags, message hook with ehCallWndProc.
  TvlmXlHook(int32_t hostVersion, HWND mainWindow, CellEditEvent beforeCellEdit, CellEditEvent afterCellEdit,
             uint32_t hookFlags);
  ~TvlmXlHook() override;

  // Enabling creates the Excel hook of that type when it is missing.
  void SetHookEnabled(int32_t hookType, bool enable) override;
  // Announces the change to the previous and to the new form (vlmActiveChanged).
  void SetActiveForm(HWND window);
  void SetMenuMode(bool value) noexcept { FMenuMode = value; }
  void SetImeComposition(bool value) noexcept { FImeComposition = value; }
  bool MenuMode() const noexcept { return FMenuMode; }
  HWND MainWindow() const noexcept { return FMainWindow; }
  void CellEditBegin();
  void CellEditEnd();

 private:
  static void SendActiveChanged(HWND form, bool active);

  CellEditEvent FBeforeCellEdit;
  CellEditEvent FAfterCellEdit;
  HWND FMainWindow;
  bool FMenuMode = false;
};

}  // namespace vlm
