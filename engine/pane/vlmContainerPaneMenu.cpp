// The forms menu: filling it from the container, the choice of a form, the items'
// measuring and drawing, and the pane's operations around it.
#include "engine/pane/vlmContainerPaneMenu.h"

#include <cmath>

#include "engine/base/vlmGlobals.h"
#include "engine/drawing/vlmGdiPAPIObjects.h"
#include "engine/forms/vlmContainer.h"
#include "engine/forms/vlmForm.h"
#include "engine/pane/vlmContainerPane.h"

namespace vlm {
namespace {

// Lists the container's forms in a popup menu, switches to the chosen one and draws the items
// itself. Fill rebuilds the items from the container's entries, and ItemClick turns the clicked
// item's position back into a container index for VlmExtract. MeasureItem sizes an item, while
// AdvancedDrawItem passes the drawing on to the pane's DrawMenuItem; both get their font from
// MakeFont, so the measured and the drawn text agree in weight.
constexpr int kDefaultItemHeight = 22;
// Room beside the text: the icon strip and the gap at the right end.
constexpr int kItemTextPadding = 22 + 17;
constexpr TvlmColor kBlack = MakeColorRGB(0, 0, 0);

// Unlocks the container also when filling fails.
class ContainerLock {
 public:
  explicit ContainerLock(TvlmContainer& container) noexcept : container_(container) { container_.Lock(); }
  ~ContainerLock() { container_.Unlock(); }
  // A copy would unlock the container a second time.
  ContainerLock(const ContainerLock&) = delete;
  ContainerLock& operator=(const ContainerLock&) = delete;

 private:
  TvlmContainer& container_;
};

}  // namespace

// ---- the menu ----

TvlmContextMenu::TvlmContextMenu(TvlmContainerPane* pane) : vcl::TPopupMenu(nullptr), Pane(pane) {
  Alignment = vcl::paRight;
  OwnerDraw = true;
}

void TvlmContextMenu::Fill(TvlmContainer& container, TvlmForm& form) {
  ContainerLock lock(container);
  Clear();
  const HWND own = form.HandleAllocated() ? form.Handle() : nullptr;
  TvlmMenuItem* current = nullptr;
  for (int i = 0; i < container.Count(); ++i) {
    const FormParam* entry = container.Entry(i);
    if (!entry) continue;
    auto* item = new TvlmMenuItem(Pane, this);
    item->SetCaption(GetRecordCaption(entry->Caption));
    item->Tag = reinterpret_cast<intptr_t>(entry->FormWindow);
    Add(item);
    item->OnClick = [this](vcl::TComponent* sender) { ItemClick(sender); };
    if (own && entry->FormWindow == own) current = item;
  }
  if (current) current->SetDefault(true);
}

// The place may go to another form: nothing of the menu or the item is touched after,
// since handing the place on clears this menu.
void TvlmContextMenu::ItemClick(vcl::TComponent* sender) {
  auto* item = dynamic_cast<vcl::TMenuItem*>(sender);
  // The position in the menu is taken as the container index, relying on the order in which Fill
  // added the entries.
  const int index = IndexOf(item);
  if (index < 0) return;
  item->SetDefault(true);
  TvlmContainer* container = Pane ? Pane->GetContainer() : nullptr;
  TvlmForm* form = container ? container->GetOwner() : nullptr;
  if (!form || !form->FormParam) return;
  // Choosing the form that already holds the place does nothing.
  if (index != container->IndexOf(*form->FormParam)) form->VlmExtract(index);
}

// ---- the items ----

TvlmMenuItem::TvlmMenuItem(TvlmContainerPane* pane, TvlmContextMenu* menu) : vcl::TMenuItem(menu), Pane(pane) {
  if (pane) Font = pane->Font();
}

// Tries the non-client font first, then the font copied from the pane, both bold for the default
// item. The result is null when neither gives a usable font, so callers must test it.
std::unique_ptr<TvlmGPFont> TvlmMenuItem::MakeFont(HDC dc) const {
  {
    FontHandle menu(GetNonClientFont(1, Default() ? FW_BOLD : FW_NORMAL));
    if (menu.get()) {
      auto font = std::make_unique<TvlmGPFont>(dc, menu.get());
      if (font->NativeHandle()) return font;
    }
  }
  LOGFONTW own = Font;
  own.lfWeight = Default() ? FW_BOLD : FW_NORMAL;
  FontHandle fallback(CreateFontIndirectW(&own));
  auto font = std::make_unique<TvlmGPFont>(dc, fallback.get());
  return font->NativeHandle() ? std::move(font) : nullptr;
}

void TvlmMenuItem::MeasureItem(HDC dc, int& width, int& height) {
  std::unique_ptr<TvlmGPFont> font = MakeFont(dc);
  TvlmGPGraphics graphics(dc);
  // Without a font the text counts as 0 wide and just the padding of 39 remains; a text 100 wide
  // gives 139.
  const SIZE size = font ? MeasureText(Caption(), &graphics, font.get()) : SIZE{0, 0};
  width = size.cx + kItemTextPadding;
  height = Pane ? Pane->GetMenuItemHeight() : kDefaultItemHeight;
}

void TvlmMenuItem::AdvancedDrawItem(HDC dc, const RECT& rect, UINT state) {
  if (Pane) Pane->DrawMenuItem(dc, *this, rect, state);
}

// ---- the pane's side ----

void TvlmContainerPane::MenuFree::operator()(TvlmContextMenu* menu) const noexcept { vcl::Free(menu); }

void TvlmContainerPane::MenuButtonClick(TvlmPanePart* sender) {
  if (!sender || !ListControl || !FPaneHandle) return;
  POINT corner{sender->Bounds.right, sender->Bounds.bottom};
  ClientToScreen(FPaneHandle, &corner);
  ListControl->Popup(corner.x + 1, corner.y);
}

void TvlmContainerPane::ClearFormsMenu() {
  if (ListControl) ListControl->Clear();
}

void TvlmContainerPane::DrawMenuItem(HDC dc, const TvlmMenuItem& item, const RECT& rect, UINT state) {
  const int32_t itemHeight = GetMenuItemHeight();
  const int32_t strip = static_cast<int32_t>(std::nearbyint(itemHeight * 1.2));
  const int32_t iconWidth = GetIconWidth();
  const int32_t iconHeight = GetIconHeight();
  const int index = item.MenuIndex();
  const bool lit = IsHighlightedIndex(index) || (state & ODS_SELECTED) != 0;
  const bool older = GetHeaderStyle() == 0;
  const int32_t w = RectWidth(rect);
  const int32_t h = RectHeight(rect);
  TvlmGPGraphics graphics(dc);
  if (lit) {
    TvlmGPSolidBrush fill(older ? MakeColorRGB(193, 210, 238) : FMenuHotColor);
    TvlmGPPen line(older ? MakeColorRGB(49, 106, 197) : FMenuHotBorderColor, 1.0f);
    graphics.FillRectangle(&fill, MakeRect(rect.left, rect.top, w - 1, h - 1));
    graphics.DrawRectangle(&line, MakeRect(rect.left, rect.top, w - 1, h - 1));
  } else {
    TvlmGPSolidBrush fill(FMenuColor);
    TvlmGPSolidBrush stripFill(older ? SysColorToARGB(COLOR_BTNFACE) : FMenuStripColor);
    graphics.FillRectangle(&fill, RectToGPRect(rect));
    graphics.FillRectangle(&stripFill, MakeRect(rect.left, rect.top, strip, h));
  }
  const FormParam* entry = index >= 0 ? GetFormEntry(index) : nullptr;
  // An item of a menu refilled while it shows is no longer in the menu, but is still
  // shown until the menu closes: it keeps its own caption.
  if (!entry && (item.Menu() || item.Caption().empty())) return;
  if (TvlmGPBitmap* picture = entry ? FContainer->Picture(index) : nullptr)
    graphics.DrawImageRect(picture, MakeRect(rect.left + (strip - iconWidth) / 2, rect.top + (itemHeight - iconHeight) / 2,
                                             iconWidth, iconHeight));
  std::unique_ptr<TvlmGPFont> font = item.MakeFont(dc);
  if (!font) return;
  const std::wstring text = entry ? GetRecordCaption(entry->Caption) : item.Caption();
  const SIZE size = MeasureText(text, &graphics, font.get());
  TvlmGPSolidBrush brush(kBlack);
  const float x = static_cast<float>(rect.left + strip + GetPartMargin());
  const float y = static_cast<float>(rect.top) + static_cast<float>(h - size.cy) / 2.0f;
  graphics.DrawString(text.c_str(), -1, font.get(), {x, y}, &brush);
}

}  // namespace vlm
