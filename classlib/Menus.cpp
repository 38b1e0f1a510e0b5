#include "classlib/Menus.h"

namespace vcl {

TShortCut ShortCutOfKey(const TWMKey& message) noexcept {
  TShortCut shortCut = message.CharCode & 0x1FFF;
  if (GetKeyState(VK_SHIFT) < 0) shortCut |= scShift;
  if (GetKeyState(VK_CONTROL) < 0) shortCut |= scCtrl;
  if (message.KeyData & (LPARAM{1} << 29)) shortCut |= scAlt;
  return shortCut;
}

bool TPopupMenu::IsShortCut(const TWMKey& message) {
  const TShortCut shortCut = ShortCutOfKey(message);
  for (const TMenuItem& item : Items) {
    if (item.ShortCut != shortCut || !item.Enabled) continue;
    if (item.OnClick) item.OnClick(this);
    return true;
  }
  return false;
}

}  // namespace vcl
