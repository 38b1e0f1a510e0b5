/*
 * Builds a fresh system menu for each popup, runs it modally and turns the returned command back
 * into an item click. Commands are positions in FItems offset by kFirstCommand. For owner drawing
 * each entry carries its item's address, which comes back in the owner window's measure and draw
 * messages and is looked up in the list before use. Menu and items point at each other, so either
 * destructor undoes the link.
 */
#include "classlib/Menus.h"

#include <algorithm>

#include "classlib/Application.h"
#include "classlib/WindowClasses.h"

namespace vcl {

TShortCut ShortCutOfKey(const TWMKey& message) noexcept {
  // The low 13 bits hold the key and the top three the modifiers: Ctrl+Shift+A is 0x41 + 0x2000 +
  // 0x4000 = 0x6041.
  TShortCut shortCut = message.CharCode & 0x1FFF;
  if (GetKeyState(VK_SHIFT) < 0) shortCut |= scShift;
  if (GetKeyState(VK_CONTROL) < 0) shortCut |= scCtrl;
  if (message.KeyData & (LPARAM{1} << 29)) shortCut |= scAlt;
  return shortCut;
}

bool TPopupMenu::IsShortCut(const TWMKey& message) {
  const TShortCut shortCut = ShortCutOfKey(message);
  for (TMenuItem* item : FItems) {
    // A disabled item does not end the search, so a later enabled one with the same short cut
    // still runs.
    if (item->ShortCut != shortCut || !item->Enabled) continue;
    // The loop must end with the click: the handler may change FItems and invalidate the
    // iterators.
    item->Click();
    return true;
  }
  return false;
}
namespace {

constexpr wchar_t kOwnerClass[] = L"TPopupMenuOwner";

}  // namespace

// ---- items ----

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner) {}

TMenuItem::~TMenuItem() {
  if (FMenu) FMenu->Forget(this);
}

void TMenuItem::SetDefault(bool value) {
  // Clears the mark on the whole menu first, so this item ends as the only default; switching it
  // off touches no other item.
  if (value && FMenu)
    for (TMenuItem* other : FMenu->FItems) other->FDefault = false;
  FDefault = value;
}

int TMenuItem::MenuIndex() const noexcept { return FMenu ? FMenu->IndexOf(this) : -1; }

void TMenuItem::Click() {
  if (!OnClick) return;
  // Runs a copy, because the handler may free this item and OnClick with it.
  const TNotifyEvent handler = OnClick;
  handler(this);
}

void TMenuItem::MeasureItem(HDC, int& width, int& height) {
  // An estimate from the caption length, not a text measurement: five characters give 5 * 8 + 16 =
  // 56 pixels.
  width = static_cast<int>(FCaption.size()) * 8 + 16;
  height = GetSystemMetrics(SM_CYMENU);
}

void TMenuItem::AdvancedDrawItem(HDC dc, const RECT& rect, UINT state) {
  FillRect(dc, &rect, GetSysColorBrush((state & ODS_SELECTED) ? COLOR_HIGHLIGHT : COLOR_MENU));
  RECT text = rect;
  text.left += 8;
  SetBkMode(dc, TRANSPARENT);
  DrawTextW(dc, FCaption.c_str(), -1, &text, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
}

// ---- the menu ----

TPopupMenu::TPopupMenu(TComponent* owner) : TComponent(owner) {}

TPopupMenu::~TPopupMenu() {
  Clear();
  if (FOwner) {
    // With the back pointer gone, messages sent during destruction get default handling instead of
    // reaching a menu half torn down.
    SetWindowLongPtrW(FOwner, GWLP_USERDATA, 0);
    DestroyWindow(FOwner);
  }
}

TMenuItem* TPopupMenu::Item(int index) const noexcept {
  return index >= 0 && index < Count() ? FItems[static_cast<size_t>(index)] : nullptr;
}

int TPopupMenu::IndexOf(const TMenuItem* item) const noexcept {
  const auto it = std::find(FItems.begin(), FItems.end(), item);
  return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

void TPopupMenu::Add(TMenuItem* item) {
  // An item already here is ignored, so it is not listed twice.
  if (!item || item->FMenu == this) return;
  FItems.push_back(item);
  InsertComponent(item);
  item->FMenu = this;
}

void TPopupMenu::Forget(TMenuItem* item) noexcept {
  const auto it = std::find(FItems.begin(), FItems.end(), item);
  if (it != FItems.end()) FItems.erase(it);
}

void TPopupMenu::Clear() noexcept {
  std::vector<TMenuItem*> items;
  // The list is emptied and each item's link cut before the item is freed, so its destructor does
  // not call Forget on this menu.
  items.swap(FItems);
  for (TMenuItem* item : items) {
    item->FMenu = nullptr;
    Free(item);
  }
}

TMenuItem* TPopupMenu::DefaultItem() const noexcept {
  for (TMenuItem* item : FItems)
    if (item->Default()) return item;
  return nullptr;
}

// Compares addresses without following data, so a pointer to an item no longer listed is simply
// not found.
TMenuItem* TPopupMenu::ItemOfData(ULONG_PTR data) const noexcept {
  for (TMenuItem* item : FItems)
    if (reinterpret_cast<ULONG_PTR>(item) == data) return item;
  return nullptr;
}

TPopupMenu::TTracker& TPopupMenu::Tracker() {
  static TTracker tracker = [](HMENU menu, UINT flags, int x, int y, HWND owner) -> UINT {
    return static_cast<UINT>(TrackPopupMenuEx(menu, flags, x, y, owner, nullptr));
  };
  return tracker;
}

HWND TPopupMenu::OwnerWindow() {
  if (FOwner) return FOwner;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = &TPopupMenu::OwnerProc;
  wc.hInstance = ModuleInstance();
  wc.lpszClassName = kOwnerClass;
  if (!RegisterModuleWindowClass(wc)) return nullptr;
  // A hidden top-level window: a menu needs an owner that is no child.
  FOwner = CreateWindowExW(WS_EX_TOOLWINDOW, kOwnerClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                           ModuleInstance(), nullptr);
  // Set after creation, so messages that arrive during CreateWindowExW find no menu and get
  // default handling.
  if (FOwner) SetWindowLongPtrW(FOwner, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  return FOwner;
}

void TPopupMenu::Popup(int x, int y) {
  const HWND owner = OwnerWindow();
  HMENU menu = CreatePopupMenu();
  if (!menu || !owner) {
    if (menu) DestroyMenu(menu);
    return;
  }
  UINT command = 0;
  try {
    for (size_t i = 0; i < FItems.size(); ++i) {
      TMenuItem* item = FItems[i];
      const UINT id = static_cast<UINT>(i) + kFirstCommand;
      if (OwnerDraw)
        AppendMenuW(menu, MF_OWNERDRAW, id, reinterpret_cast<LPCWSTR>(item));
      else
        AppendMenuW(menu, MF_STRING, id, item->Caption().c_str());
      if (item->Default()) SetMenuDefaultItem(menu, id, FALSE);
    }
    // TPM_RETURNCMD makes the call answer the chosen id itself, and 0 when nothing was chosen,
    // which is why ids start above 0.
    UINT flags = TPM_RETURNCMD | TPM_NONOTIFY | TPM_LEFTBUTTON;
    flags |= Alignment == paRight ? TPM_RIGHTALIGN : Alignment == paCenter ? TPM_CENTERALIGN : TPM_LEFTALIGN;
    command = Tracker()(menu, flags, x, y, owner);
  } catch (...) {
    DestroyMenu(menu);
    throw;
  }
  DestroyMenu(menu);
  // Command 3 gives index 2; no choice gives 0 - 1 = -1, for which Item answers null. The system
  // menu is already destroyed, so the handler may refill the items.
  if (TMenuItem* chosen = Item(static_cast<int>(command) - static_cast<int>(kFirstCommand))) chosen->Click();
}

LRESULT CALLBACK TPopupMenu::OwnerProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<TPopupMenu*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  try {
    if (self && msg == WM_MEASUREITEM) {
      auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
      TMenuItem* item = measure && measure->CtlType == ODT_MENU ? self->ItemOfData(measure->itemData) : nullptr;
      if (!item) return FALSE;
      HDC dc = GetDC(window);
      int width = 0;
      int height = 0;
      // The DC has to be released even when an override throws; the outer handler then answers
      // FALSE.
      try {
        item->MeasureItem(dc, width, height);
      } catch (...) {
        ReleaseDC(window, dc);
        throw;
      }
      ReleaseDC(window, dc);
      // Clamped before the cast, since a negative size would wrap to a huge unsigned one.
      measure->itemWidth = static_cast<UINT>(std::max(width, 0));
      measure->itemHeight = static_cast<UINT>(std::max(height, 0));
      return TRUE;
    }
    if (self && msg == WM_DRAWITEM) {
      auto* draw = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
      TMenuItem* item = draw && draw->CtlType == ODT_MENU ? self->ItemOfData(draw->itemData) : nullptr;
      if (!item) return FALSE;
      item->AdvancedDrawItem(draw->hDC, draw->rcItem, draw->itemState);
      return TRUE;
    }
  } catch (...) {
    // A menu item that fails to measure or draw stays blank; the menu still works.
    return FALSE;
  }
  return DefWindowProcW(window, msg, wParam, lParam);
}

}  // namespace vcl
