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
  Release();
  if (FOwner) {
    SetWindowLongPtrW(FOwner, GWLP_USERDATA, 0);
    DestroyWindow(FOwner);
  }
}

// Before the owned components go: the items cleared while shown are still owned, and
// must leave the retired list before anything frees them.
void TPopupMenu::BeforeDestruction() {
  Release();
  TComponent::BeforeDestruction();
}

void TPopupMenu::Release() noexcept {
  // Freed by a handler while shown: the system's menu closes with its owner window, and
  // Popup returns at once.
  *FAlive = false;
  FTracking = 0;
  FShown.clear();
  FreeRetired();
  Clear();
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
  std::replace(FShown.begin(), FShown.end(), item, static_cast<TMenuItem*>(nullptr));
}

void TPopupMenu::Clear() noexcept {
  std::vector<TMenuItem*> items;
  items.swap(FItems);
  for (TMenuItem* item : items) {
    item->FMenu = nullptr;
    if (FTracking > 0) {
      try {
        FRetired.push_back(item);
        continue;
      } catch (...) {
        std::replace(FShown.begin(), FShown.end(), item, static_cast<TMenuItem*>(nullptr));
      }
    }
    Free(item);
  }
}

void TPopupMenu::FreeRetired() noexcept {
  std::vector<TMenuItem*> retired;
  retired.swap(FRetired);
  for (TMenuItem* item : retired) Free(item);
}

TMenuItem* TPopupMenu::ChosenItem(UINT command) const noexcept {
  const size_t position = static_cast<size_t>(command) - kFirstCommand;
  if (command < kFirstCommand || position >= FShown.size()) return nullptr;
  TMenuItem* shown = FShown[position];
  if (!shown) return nullptr;
  if (IndexOf(shown) >= 0) return shown;
  // Refilled meanwhile: the new item that stands for the same thing, or none.
  if (shown->Tag == 0) return nullptr;
  for (TMenuItem* item : FItems)
    if (item->Tag == shown->Tag) return item;
  return nullptr;
}

TMenuItem* TPopupMenu::DefaultItem() const noexcept {
  for (TMenuItem* item : FItems)
    if (item->Default()) return item;
  return nullptr;
}

TMenuItem* TPopupMenu::ItemOfData(ULONG_PTR data) const noexcept {
  for (const std::vector<TMenuItem*>* list : {&FItems, &FRetired})
    for (TMenuItem* item : *list)
      if (reinterpret_cast<ULONG_PTR>(item) == data) return item;
  return nullptr;
}

namespace {

wchar_t Lower(wchar_t letter) noexcept {
  CharLowerBuffW(&letter, 1);
  return letter;
}

// The letter after a single '&' ("&&" is an ampersand), 0 for none.
wchar_t Mnemonic(const std::wstring& caption) noexcept {
  for (size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != L'&') continue;
    if (caption[i + 1] != L'&') return Lower(caption[i + 1]);
    ++i;
  }
  return 0;
}

wchar_t FirstLetter(const std::wstring& caption) noexcept {
  for (size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == L'&' && i + 1 < caption.size()) ++i;
    return Lower(caption[i]);
  }
  return 0;
}

}  // namespace

LRESULT TPopupMenu::MenuChar(wchar_t letter, HMENU menu) const {
  const int count = menu ? GetMenuItemCount(menu) : 0;
  if (count <= 0 || letter == 0) return MAKELRESULT(0, MNC_IGNORE);
  letter = Lower(letter);
  int selected = -1;
  std::vector<const TMenuItem*> items(static_cast<size_t>(count), nullptr);
  for (int position = 0; position < count; ++position) {
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_ID | MIIM_STATE;
    if (!GetMenuItemInfoW(menu, static_cast<UINT>(position), TRUE, &info)) continue;
    if (info.fState & MFS_HILITE) selected = position;
    const size_t shown = static_cast<size_t>(info.wID) - kFirstCommand;
    if (info.wID >= kFirstCommand && shown < FShown.size()) items[static_cast<size_t>(position)] = FShown[shown];
  }
  // The items after the selected one, round to it.
  auto next = [&](auto matches) -> int {
    for (int step = 1; step <= count; ++step) {
      const int position = (selected + step) % count;
      const TMenuItem* item = items[static_cast<size_t>(position)];
      if (item && matches(*item)) return position;
    }
    return -1;
  };
  auto byMnemonic = [&](const TMenuItem& item) { return Mnemonic(item.Caption()) == letter; };
  const int mnemonic = next(byMnemonic);
  if (mnemonic >= 0) {
    int others = 0;
    for (const TMenuItem* item : items) others += item && byMnemonic(*item) ? 1 : 0;
    // One item with that mnemonic is chosen; several take turns being selected.
    return MAKELRESULT(mnemonic, others == 1 ? MNC_EXECUTE : MNC_SELECT);
  }
  const int starting = next([&](const TMenuItem& item) { return FirstLetter(item.Caption()) == letter; });
  return starting >= 0 ? MAKELRESULT(starting, MNC_SELECT) : MAKELRESULT(0, MNC_IGNORE);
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

// The menu loop runs whatever arrives meanwhile, so user code may free the menu (with the
// pane that owns it) or pop it up again. A menu shows once at a time, as the system's do;
// once freed, nothing of it is touched.
void TPopupMenu::Popup(int x, int y) {
  if (FTracking > 0) return;
  const HWND owner = OwnerWindow();
  HMENU menu = CreatePopupMenu();
  if (!menu || !owner) {
    if (menu) DestroyMenu(menu);
    return;
  }
  UINT command = 0;
  const std::shared_ptr<const bool> alive = FAlive;
  FShown = FItems;
  ++FTracking;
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
    UINT flags = TPM_RETURNCMD | TPM_NONOTIFY | TPM_LEFTBUTTON;
    flags |= Alignment == paRight ? TPM_RIGHTALIGN : Alignment == paCenter ? TPM_CENTERALIGN : TPM_LEFTALIGN;
    command = Tracker()(menu, flags, x, y, owner);
    if (!*alive) {
      DestroyMenu(menu);
      return;
    }
  } catch (...) {
    DestroyMenu(menu);
    if (!*alive) throw;
    if (--FTracking == 0) {
      FShown.clear();
      FreeRetired();
    }
    throw;
  }
  DestroyMenu(menu);
  TMenuItem* chosen = ChosenItem(command);
  if (--FTracking == 0) {
    FShown.clear();
    FreeRetired();
  }
  if (chosen) chosen->Click();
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
      try {
        item->MeasureItem(dc, width, height);
      } catch (...) {
        ReleaseDC(window, dc);
        throw;
      }
      ReleaseDC(window, dc);
      measure->itemWidth = static_cast<UINT>(std::max(width, 0));
      measure->itemHeight = static_cast<UINT>(std::max(height, 0));
      return TRUE;
    }
    if (self && msg == WM_MENUCHAR && self->OwnerDraw) return self->MenuChar(LOWORD(wParam), reinterpret_cast<HMENU>(lParam));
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
