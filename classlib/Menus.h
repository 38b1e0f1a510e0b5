#pragma once
// Popup menus whose items may draw themselves: the menu makes a system popup menu from
// its items each time it pops up, and its hidden owner window passes the owner-draw
// questions to the items. A key message runs the item whose short cut it is.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "classlib/Component.h"
#include "classlib/Events.h"

namespace vcl {

// A key message as the class library's key handling reads it.
struct TWMKey {
  UINT Msg;
  WORD CharCode;  // the virtual key
  LPARAM KeyData;
};

// A virtual key with the modifiers held: scShift, scCtrl, scAlt.
using TShortCut = uint16_t;
constexpr TShortCut scShift = 0x2000;
constexpr TShortCut scCtrl = 0x4000;
constexpr TShortCut scAlt = 0x8000;

// The short cut of a key message: its key, Shift and Ctrl as the keyboard holds them,
// Alt from the key data (context bit).
TShortCut ShortCutOfKey(const TWMKey& message) noexcept;

class TPopupMenu;

class TMenuItem : public TComponent {
 public:
  explicit TMenuItem(TComponent* owner);
  // Leaves its menu.
  ~TMenuItem() override;
  std::wstring ClassName() const override { return L"TMenuItem"; }

  const std::wstring& Caption() const noexcept { return FCaption; }
  void SetCaption(const std::wstring& caption) { FCaption = caption; }
  // The default item is drawn bold.
  bool Default() const noexcept { return FDefault; }
  void SetDefault(bool value);
  // The item's place in its menu, -1 outside one.
  int MenuIndex() const noexcept;
  TPopupMenu* Menu() const noexcept { return FMenu; }

  // Raises OnClick. The handler may free the item (a menu refilled by the choice), so
  // nothing of the item is touched after it.
  virtual void Click();
  // Owner drawing: the size the item needs, and the item drawn into the rectangle with
  // the ODS_ state bits.
  virtual void MeasureItem(HDC dc, int& width, int& height);
  virtual void AdvancedDrawItem(HDC dc, const RECT& rect, UINT state);

  TNotifyEvent OnClick;
  TShortCut ShortCut = 0;
  bool Enabled = true;
  // What the item stands for (0: nothing in particular). A menu refilled while it is
  // shown maps the choice to the new item with the shown item's tag.
  intptr_t Tag = 0;

 private:
  friend class TPopupMenu;
  TPopupMenu* FMenu = nullptr;
  std::wstring FCaption;
  bool FDefault = false;
};

enum TPopupAlignment { paLeft, paRight, paCenter };

class TPopupMenu : public TComponent {
 public:
  explicit TPopupMenu(TComponent* owner);
  ~TPopupMenu() override;
  std::wstring ClassName() const override { return L"TPopupMenu"; }

  int Count() const noexcept { return static_cast<int>(FItems.size()); }
  TMenuItem* Item(int index) const noexcept;
  int IndexOf(const TMenuItem* item) const noexcept;
  // The menu takes the item (an item made with another owner moves to the menu).
  void Add(TMenuItem* item);
  // Frees every item; while the menu is shown, once it has closed, since the system
  // still draws and answers the items it shows.
  void Clear() noexcept;
  TMenuItem* DefaultItem() const noexcept;
  // True when the key is the short cut of an enabled item, whose click then runs.
  bool IsShortCut(const TWMKey& message);

  // Shows the menu at the screen point, aligned by Alignment, and clicks the chosen item
  // once the menu has closed. A menu already shown is not shown again; a menu freed while
  // shown closes, and its Popup returns touching nothing.
  virtual void Popup(int x, int y);

  TPopupAlignment Alignment = paLeft;
  bool OwnerDraw = false;

  // The modal part of Popup: shows the system menu and answers the chosen command, 0 for
  // none. Replaceable, as modal things are, by programs that cannot answer a menu.
  using TTracker = std::function<UINT(HMENU menu, UINT flags, int x, int y, HWND owner)>;
  static TTracker& Tracker();
  // Item commands are their index plus this.
  static constexpr UINT kFirstCommand = 1;

 private:
  friend class TMenuItem;
  static LRESULT CALLBACK OwnerProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
  void BeforeDestruction() override;
  // Closes a shown menu and frees the items, retired ones too.
  void Release() noexcept;
  HWND OwnerWindow();
  // The item the owner-draw data names, when it still is one of ours.
  TMenuItem* ItemOfData(ULONG_PTR data) const noexcept;
  void Forget(TMenuItem* item) noexcept;
  // The item of the chosen command among those shown, or the one that took its place.
  TMenuItem* ChosenItem(UINT command) const noexcept;
  // WM_MENUCHAR of an owner-drawn menu, which the system cannot read: the item whose
  // mnemonic the letter is, else the next item beginning with it.
  LRESULT MenuChar(wchar_t letter, HMENU menu) const;
  void FreeRetired() noexcept;

  std::vector<TMenuItem*> FItems;
  std::vector<TMenuItem*> FShown;    // the items of the menu being shown, by position
  std::vector<TMenuItem*> FRetired;  // cleared while shown, freed when it closes
  int FTracking = 0;
  HWND FOwner = nullptr;
  // Cleared when the menu is freed, for a Popup still on the stack.
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

}  // namespace vcl
