#pragma once
// Pop-up menus as far as their short cuts go: a key message runs the item whose short
// cut it is.
#include <windows.h>

#include <cstdint>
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

class TPopupMenu : public TComponent {
 public:
  struct TMenuItem {
    TShortCut ShortCut = 0;
    bool Enabled = true;
    TNotifyEvent OnClick;
  };

  explicit TPopupMenu(TComponent* owner) : TComponent(owner) {}
  std::wstring ClassName() const override { return L"TPopupMenu"; }

  // True when the key is the short cut of an enabled item, whose click then runs.
  bool IsShortCut(const TWMKey& message);

  std::vector<TMenuItem> Items;
};

}  // namespace vcl
