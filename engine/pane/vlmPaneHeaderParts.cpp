// The header's parts: which of them a header of each state holds, their sizes for the
// box layout, their pictures and the pane operations their clicks call.
#include "engine/pane/vlmPaneHeaderParts.h"

#include <algorithm>
#include <limits>

#include "classlib/Exceptions.h"
#include "engine/base/vlmGlobals.h"
#include "engine/base/vlmLog.h"
#include "engine/forms/vlmContainer.h"
#include "engine/pane/vlmContainerPane.h"

namespace vlm {
namespace {

// The click of a part calls one operation of its pane.
TvlmPanePartEvent PaneClick(TvlmContainerPane* pane, void (TvlmContainerPane::*operation)(TvlmPanePart*)) {
  // The handler keeps a bare pointer to the pane, so it must not be called once the pane is gone.
  // The null test covers a part that was made without one.
  return [pane, operation](TvlmPanePart* sender) {
    if (pane) (pane->*operation)(sender);
  };
}

int32_t HeaderHeight(TvlmContainerPane* pane) { return pane ? pane->GetHeaderHeight() : 0; }

}  // namespace

// ---- the header ----

void TvlmPanePartHeader::InitParams() {
  TvlmPanePart::InitParams();
  TvlmContainerPane* pane = Pane();
  if (!pane || !pane->IsMinimized()) return;
  // The base has set the margins of a full header. A minimized strip keeps 2 pixels only along its
  // length: MarginY for orientation 0, the strip at a side edge, and MarginX otherwise.
  MarginX = 0;
  MarginY = 0;
  (Orientation() == 0 ? MarginY : MarginX) = 2;
}

void TvlmPanePartHeader::CreateParts() {
  TvlmContainerPane* pane = Pane();
  if (!pane) return;
  const bool canToggle = pane->CanToggleMinimized();
  if (pane->IsMinimized()) {
    // Along a side edge the minimize button is on top; along the top or bottom edge it
    // is at the right end.
    if (Orientation() == 0) {
      if (canToggle) {
        AddPart<TvlmPanePartMinimizeButton>(2);
        AddPart<TvlmPanePartSeparator>(1);
      }
      AddPart<TvlmPanePartGallery>(0);
    } else {
      AddPart<TvlmPanePartGallery>(0);
      if (canToggle) {
        AddPart<TvlmPanePartSeparator>(1);
        AddPart<TvlmPanePartMinimizeButton>(2);
      }
    }
    return;
  }
  // The order of the calls is the order along the header, while the number is a priority: the
  // caption area has 3, the highest, yet stands after the browse buttons.
  if (pane->HasSeveralForms()) AddPart<TvlmPanePartNavigateButtons>(0);
  AddPart<TvlmPanePartMenuAndCaptionEx>(3);
  if (pane->GetCloseButton()) AddPart<TvlmPanePartCloseButton>(1);
  if (canToggle) AddPart<TvlmPanePartMinimizeButton>(2);
}

void TvlmPanePartHeader::Paint(TvlmGPGraphics& graphics) {
  // The background goes first, so that it lies under whatever the base Paint draws.
  if (Pane()) Pane()->PaintHeaderArea(graphics, Bounds);
  TvlmPanePart::Paint(graphics);
}

// ---- the browse buttons ----

void TvlmPanePartNavigateButtons::InitParams() {
  TvlmPanePart::InitParams();
  MarginX = 0;
}

void TvlmPanePartNavigateButtons::CreateParts() {
  AddPart<TvlmPanePartBackButton>(0);
  AddPart<TvlmPanePartNextButton>(1);
}

// ---- the picture buttons ----

void TvlmPanePartButton::InitParams() {
  TvlmPanePart::InitParams();
  MarginX = 0;
  Stretch = false;
  // A default for a button that sets none: the derived classes call this method first and then put
  // their own number over it, so the order of the two matters.
  Sprite = 6;
}

void TvlmPanePartButton::PaintGlyph(TvlmGPGraphics& graphics, int sprite) {
  TvlmContainerPane* pane = Pane();
  if (pane) pane->DrawPaneButton(&graphics, Bounds, pane->GetHeaderStyle(), sprite, State, 0);
}

void TvlmPanePartButton::Paint(TvlmGPGraphics& graphics) { PaintGlyph(graphics, Sprite); }

// The argument is the direction, false for back and true for next. The pane is asked at each call,
// and a button without a pane counts as disabled.
bool TvlmPanePartBackButton::IsDisabled() { return !Pane() || !Pane()->CanNavigate(false); }

void TvlmPanePartBackButton::InitParams() {
  TvlmPanePartButton::InitParams();
  Sprite = 1;
  AllowDrag = false;
  OnClick = PaneClick(Pane(), &TvlmContainerPane::BackButtonClick);
}

bool TvlmPanePartNextButton::IsDisabled() { return !Pane() || !Pane()->CanNavigate(true); }

void TvlmPanePartNextButton::InitParams() {
  TvlmPanePartButton::InitParams();
  Sprite = 0;
  AllowDrag = false;
  OnClick = PaneClick(Pane(), &TvlmContainerPane::NextButtonClick);
}

void TvlmPanePartCloseButton::InitParams() {
  TvlmPanePartButton::InitParams();
  Sprite = 3;
  AllowDrag = false;
  OnClick = PaneClick(Pane(), &TvlmContainerPane::CloseButtonClick);
}

void TvlmPanePartMenuButton::InitParams() {
  TvlmPanePartButton::InitParams();
  Sprite = 2;
  OnClick = PaneClick(Pane(), &TvlmContainerPane::MenuButtonClick);
}

void TvlmPanePartMinimizeButton::InitParams() {
  TvlmPanePartButton::InitParams();
  Sprite = 4;
  AllowDrag = false;
  TvlmContainerPane* pane = Pane();
  if (pane && pane->IsMinimized()) {
    // In the strip the button is a square as high as the gallery entries: a header height of 24
    // gives 19 by 19. In a full header the size stays as the base set it.
    DefaultWidth = HeaderHeight(pane) - 5;
    DefaultHeight = DefaultWidth;
  }
  OnClick = PaneClick(pane, &TvlmContainerPane::MinimizeButtonClick);
}

// Paint uses this result instead of Sprite, so the picture follows the pane's layout and state
// without InitParams running again. Sprites 4 and 5 serve the side edges, 6 and 7 the top and
// bottom; opposite edges use their pair the other way round, so a minimized left pane shows the
// same 5 as an open right one.
int TvlmPanePartMinimizeButton::GlyphSprite() const {
  TvlmContainerPane* pane = Pane();
  if (!pane) return 4;
  const bool minimized = pane->IsMinimized();
  switch (pane->GetLayout()) {
    case wlLeft:
      return minimized ? 5 : 4;
    case wlRight:
      return minimized ? 4 : 5;
    case wlTop:
      return minimized ? 7 : 6;
    case wlBottom:
      return minimized ? 6 : 7;
    default:
      return 4;
  }
}

void TvlmPanePartMinimizeButton::Paint(TvlmGPGraphics& graphics) { PaintGlyph(graphics, GlyphSprite()); }

// ---- the caption area ----

void TvlmPanePartMenuAndCaptionEx::InitParams() {
  TvlmPanePart::InitParams();
  Spacing = 0;
  MarginX = 0;
  Stretch = true;
  OnClick = PaneClick(Pane(), &TvlmContainerPane::MenuButtonClick);
}

void TvlmPanePartMenuAndCaptionEx::CreateParts() {
  TvlmContainerPane* pane = Pane();
  if (!pane) return;
  // The same test as in TvlmPanePartIcon::IsDisabled, so the place is made just when its icon
  // would be enabled. The -1 stands where gallery items pass their form's index.
  if (pane->HasPicture(-1)) AddPart<TvlmPanePartIconPlace>(0);
  AddPart<TvlmPanePartCaption>(1);
  if (pane->HasSeveralForms()) AddPart<TvlmPanePartMenuButton>(2);
}

// One target: the arrow and the caption open the same menu.
TvlmPanePart* TvlmPanePartMenuAndCaptionEx::HitTest(POINT point) { return PtInRect(&Bounds, point) ? this : nullptr; }

void TvlmPanePartMenuAndCaptionEx::SetState(PanePartState state) {
  // With a single form there is no menu button, and the request is dropped: State stays as it was
  // and the area does not light up under the mouse.
  if (Pane() && Pane()->HasSeveralForms()) TvlmPanePart::SetState(state);
}

void TvlmPanePartMenuAndCaptionEx::Paint(TvlmGPGraphics& graphics) {
  TvlmContainerPane* pane = Pane();
  if (pane) pane->DrawPaneButton(&graphics, Bounds, pane->GetHeaderStyle(), -1, State, 0);
  TvlmPanePart::Paint(graphics);
}

void TvlmPanePartIconPlace::InitParams() {
  TvlmPanePart::InitParams();
  MarginX = 4;
  // The odd pixel of the header height becomes the margin: 25 gives 1, 24 gives 0.
  MarginY = HeaderHeight(Pane()) % 2;
}

void TvlmPanePartIconPlace::CreateParts() { AddPart<TvlmPanePartIcon>(0); }

bool TvlmPanePartIcon::IsDisabled() { return !Pane() || !Pane()->HasPicture(-1); }

void TvlmPanePartIcon::InitParams() {
  TvlmPanePart::InitParams();
  MarginX = 0;
  if (!Pane()) return;
  DefaultWidth = Pane()->GetIconWidth();
  DefaultHeight = Pane()->GetIconHeight();
}

void TvlmPanePartIcon::Paint(TvlmGPGraphics& graphics) {
  TvlmPanePart::Paint(graphics);
  if (Pane()) Pane()->DrawFormIcon(graphics, Bounds);
}

void TvlmPanePartCaption::InitParams() {
  TvlmPanePart::InitParams();
  MarginX = 0;
  // The text has no say in the default width, so a long caption does not ask for more room than a
  // short one.
  DefaultWidth = 0;
  Stretch = true;
}

void TvlmPanePartCaption::Paint(TvlmGPGraphics& graphics) {
  TvlmPanePart::Paint(graphics);
  TvlmContainerPane* pane = Pane();
  // Nothing is drawn when the margins use up the width, as with bounds from 10 to 14 and a margin
  // of 2.
  if (!pane || Bounds.right - Bounds.left - 2 * MarginX <= 0) return;
  const RECT text{Bounds.left + MarginX, Bounds.top, Bounds.right - MarginX, Bounds.bottom};
  pane->DrawCaptionText(graphics, text, pane->Caption(), State);
}

// ---- the minimized strip ----

void TvlmPanePartSeparator::InitParams() {
  TvlmPanePart::InitParams();
  Stretch = false;
  DefaultHeight = HeaderHeight(Pane()) - 4;
  DefaultWidth = 2;
}

void TvlmPanePartSeparator::Paint(TvlmGPGraphics& graphics) {
  TvlmPanePart::Paint(graphics);
  if (Pane()) Pane()->DrawSeparator(graphics, Bounds);
}

// ---- the gallery ----

void TvlmPanePartGallery::InitParams() {
  TvlmPanePart::InitParams();
  Stretch = true;
  MarginX = 0;
  MarginY = 0;
  // Cleared before CreateParts fills it, since UpdateBounds and the next button's IsHidden test it
  // for null.
  Items = nullptr;
  DefaultHeight = HeaderHeight(Pane()) - 5;
}

// The row is made first, so the next button can count its items, but sits between the
// scroll buttons.
void TvlmPanePartGallery::CreateParts() {
  std::unique_ptr<TvlmPanePart> row = PartClass<TvlmPanePartGalleryItems>()(Pane(), 0, this);
  AddPart<TvlmPanePartGalleryButtonBack>(2);
  // The parts take over the row and Items only points at it. It is set before the next button is
  // added, because that button's IsHidden answers true while Items is null.
  Items = static_cast<TvlmPanePartGalleryItems*>(AddChild(std::move(row)));
  AddPart<TvlmPanePartGalleryButtonNext>(1);
}

void TvlmPanePartGallery::UpdateBounds() {
  TvlmPanePart::UpdateBounds();
  // Only after the base layout is it known whether the row kept an item. An empty row has nothing
  // to scroll, so the buttons beside it go and it gets their room.
  if (Items && Items->ChildCount() > 0) return;
  bool removed = false;
  for (size_t i = 0; i < Parts.size(); ++i) {
    if (!Parts[i] || Parts[i].get() == Items) continue;
    RemoveChildAt(i);
    removed = true;
  }
  // RemoveChildAt empties a slot but leaves it in the vector, which keeps the loop's index right;
  // the empty slots are taken out together afterwards.
  Parts.erase(std::remove(Parts.begin(), Parts.end(), nullptr), Parts.end());
  if (!removed || !Items) return;
  // Only the ends along the strip change; across it the row keeps what the base layout gave it.
  RECT row = Items->Bounds;
  if (Orientation() == 1) {
    row.left = Bounds.left + MarginX;
    row.right = Bounds.right - MarginX;
  } else {
    row.top = Bounds.top + MarginY;
    row.bottom = Bounds.bottom - MarginY;
  }
  Items->SetBounds(row);
}

void TvlmPanePartGallery::ChildRemoved(TvlmPanePart* child) noexcept {
  // Items owns nothing, so it has to be cleared when the row goes, or the null tests would let a
  // dangling pointer through.
  if (child == Items) Items = nullptr;
}

void TvlmPanePartGalleryButtonBack::InitParams() {
  TvlmPanePart::InitParams();
  DefaultWidth = 8;
  DefaultHeight = HeaderHeight(Pane()) - 5;
  TvlmContainerPane* pane = Pane();
  OnClick = [pane](TvlmPanePart*) {
    if (pane) pane->SetFirstGalleryIndex(pane->GetFirstGalleryIndex() - 1);
  };
}

// The click steps down by one without a limit of its own; hiding the button at index 0 is what
// ends the scrolling here.
bool TvlmPanePartGalleryButtonBack::IsHidden() { return !Pane() || Pane()->GetFirstGalleryIndex() <= 0; }

void TvlmPanePartGalleryButtonBack::Paint(TvlmGPGraphics& graphics) {
  TvlmContainerPane* pane = Pane();
  // The back button has sprite 8 in a horizontal strip and 10 in a vertical one; the next button
  // has 9 and 11.
  if (pane) pane->DrawPaneButton(&graphics, Bounds, pane->GetHeaderStyle(), Orientation() == 1 ? 8 : 10, State, 0);
}

void TvlmPanePartGalleryButtonNext::InitParams() {
  TvlmPanePart::InitParams();
  DefaultWidth = 8;
  DefaultHeight = HeaderHeight(Pane()) - 5;
  TvlmContainerPane* pane = Pane();
  OnClick = [pane](TvlmPanePart*) {
    if (pane) pane->SetFirstGalleryIndex(pane->GetFirstGalleryIndex() + 1);
  };
}

bool TvlmPanePartGalleryButtonNext::IsHidden() {
  auto* gallery = dynamic_cast<TvlmPanePartGallery*>(Parent());
  TvlmContainerPane* pane = Pane();
  if (!gallery || !gallery->Items || !pane || !pane->GetContainer()) return true;
  // Counts the items the row holds now. With 10 forms and 5 items, first index 3 gives 8 and the
  // button shows; first index 5 gives 10, the last form is in view and it hides.
  return pane->GetFirstGalleryIndex() + gallery->Items->ChildCount() >= pane->GetContainer()->Count();
}

void TvlmPanePartGalleryButtonNext::Paint(TvlmGPGraphics& graphics) {
  TvlmContainerPane* pane = Pane();
  if (pane) pane->DrawPaneButton(&graphics, Bounds, pane->GetHeaderStyle(), Orientation() == 1 ? 9 : 11, State, 0);
}

void TvlmPanePartGalleryItems::InitParams() {
  TvlmPanePart::InitParams();
  Stretch = true;
  MarginX = 0;
  MarginY = 0;
  DefaultHeight = HeaderHeight(Pane()) - 5;
  Spacing = 4;
}

// The earlier forms get the higher priorities.
void TvlmPanePartGalleryItems::CreateParts() {
  TvlmContainer* container = Pane() ? Pane()->GetContainer() : nullptr;
  const int32_t count = container ? container->Count() : 0;
  // Without forms the row still gets one item, for index 0, so it does not start out empty.
  if (count <= 0) {
    auto* item = AddPart<TvlmPanePartGalleryItem>(1);
    item->FormIndex = 0;
    item->CreateParts();
    return;
  }
  for (int32_t i = 0; i < count; ++i) {
    // Three forms get the priorities 3, 2 and 1. FormIndex must be set before CreateParts, which
    // makes nothing while it is still -1.
    auto* item = AddPart<TvlmPanePartGalleryItem>(count - i);
    item->FormIndex = i;
    item->CreateParts();
  }
}

// The row asks for no more than its first item's compact size: the rest scrolls.
int32_t TvlmPanePartGalleryItems::GetWidth() {
  if (Parts.empty() || !Parts.front()) return DefaultWidth;
  return Parts.front()->GetWidth() + 2 * MarginAlong();
}

void TvlmPanePartGalleryItems::UpdateBounds() {
  try {
    LayoutItems();
  } catch (...) {
    // Logged and thrown on, so the caller still learns that the layout did not finish.
    LogException(L"TvlmPanePartGalleryItems.UpdateBounds_1: " + vcl::CurrentExceptionMessage());
    throw;
  }
}

// Works in three passes: drops items from the front up to the pane's first index, cuts the tail
// that does not fit, then places the rest. Mind the names: for an item GetMinWidth gives the full
// size with its text, and GetWidth the smaller compact one.
void TvlmPanePartGalleryItems::LayoutItems() {
  TvlmContainerPane* pane = Pane();
  FirstIndex = 0;
  LastIndex = std::numeric_limits<int32_t>::max();
  const int32_t margin = MarginAlong();
  const int32_t room = GetExtent() - 2 * margin;
  int32_t need = 0;
  // All items count in full except the last, which may be compact: three items of 100 full and 24
  // compact need 224.
  for (size_t i = 0; i < Parts.size(); ++i)
    need += i + 1 < Parts.size() ? Parts[i]->GetMinWidth() : Parts[i]->GetWidth();

  const int32_t firstWanted = pane ? pane->GetFirstGalleryIndex() : 0;
  // The need is not worked out again inside the loop, so the test decides once: with too little
  // room the front goes up to the wanted index, and with enough room nothing is dropped and the
  // row starts at form 0.
  while (FirstIndex < firstWanted && !Parts.empty() && room < need) {
    ++FirstIndex;
    RemoveChildAt(0);
    Parts.erase(Parts.begin());
  }

  // Full entries while they fit; the first that does not may stay in its compact size.
  // When not even the first item fits, none stays: an item must never reach past the row.
  int32_t last = -1;
  int32_t p = 0;
  // With room 250, spacing 4 and items of 100 full and 24 compact, the first two take 0 to 204 and
  // p becomes 208. The third would end at 308 in full but at 232 compact, so it stays as the last
  // one and the loop stops.
  for (size_t i = 0; i < Parts.size(); ++i) {
    TvlmPanePart& item = *Parts[i];
    const int32_t full = item.GetMinWidth();
    if (p + full <= room) {
      p += full + Spacing;
      last = static_cast<int32_t>(i);
      continue;
    }
    if (p + item.GetWidth() <= room) last = static_cast<int32_t>(i);
    break;
  }
  // A position among the items still in Parts, whereas FirstIndex counts those dropped before
  // them. At -1 the loop below empties the row.
  LastIndex = last;
  while (!Parts.empty() && static_cast<int32_t>(Parts.size()) - 1 > LastIndex) {
    RemoveChildAt(Parts.size() - 1);
    Parts.pop_back();
  }
  // The pane learns the index really used: if it wanted 3 but everything fitted, it is told 0.
  if (pane) pane->KeepFirstGalleryIndex(FirstIndex);

  const bool horizontal = Orientation() == 1;
  const int32_t ownAcross = horizontal ? Bounds.bottom - Bounds.top : Bounds.right - Bounds.left;
  const LONG farEdge = horizontal ? Bounds.right - MarginX : Bounds.bottom - MarginY;
  POINT cursor{Bounds.left + MarginX, Bounds.top + MarginY};
  for (size_t i = 0; i < Parts.size(); ++i) {
    TvlmPanePart* item = Parts[i].get();
    int32_t a = 0;
    int32_t c = 0;
    item->GetSize(a, c);
    // Centred across the strip: an item of 19 in a row of 25 starts 3 pixels in.
    const int32_t offset = (ownAcross - c) / 2;
    const bool lastOfRow = i + 1 == Parts.size();
    RECT r{};
    if (horizontal) {
      // The last item runs to the far edge whatever size it asked for, and the others are cut
      // there. In the example above the third item gets 208 to 250, not just its compact 24.
      r = {cursor.x, cursor.y + offset, lastOfRow ? farEdge : std::min<LONG>(cursor.x + a, farEdge), cursor.y + offset + c};
      if (r.right - r.left > 0) cursor.x = r.right + Spacing;
    } else {
      r = {cursor.x + offset, cursor.y, cursor.x + offset + c, lastOfRow ? farEdge : std::min<LONG>(cursor.y + a, farEdge)};
      if (r.bottom - r.top > 0) cursor.y = r.bottom + Spacing;
    }
    // An item left without any extent is removed and has not moved the cursor. Its empty slot
    // stays until the loop is over, so the test for the last item keeps working.
    if (r.right - r.left <= 0 || r.bottom - r.top <= 0)
      RemoveChildAt(i);
    else
      item->SetBounds(r);
  }
  Parts.erase(std::remove(Parts.begin(), Parts.end(), nullptr), Parts.end());
}

void TvlmPanePartGalleryItems::Paint(TvlmGPGraphics& graphics) {
  TvlmContainerPane* pane = Pane();
  const bool horizontal = Orientation() == 1;
  for (size_t i = 0; i < Parts.size(); ++i) {
    if (!Parts[i]) continue;
    Parts[i]->Paint(graphics);
    if (!pane || i + 1 == Parts.size()) continue;
    const RECT& r = Parts[i]->Bounds;
    // For an item ending at 100 and a spacing of 4 the divider's area is 101 to 105. The last item
    // has no neighbour and gets none.
    const RECT gap = horizontal ? RECT{r.right + 1, r.top, r.right + Spacing + 1, r.bottom}
                                : RECT{r.left, r.bottom + 1, r.right, r.bottom + Spacing + 1};
    pane->DrawDivider(graphics, gap);
  }
}

void TvlmPanePartGalleryItem::InitParams() {
  TvlmPanePart::InitParams();
  Stretch = true;
  MarginX = 0;
  MarginY = 0;
  (Orientation() == 0 ? MarginY : MarginX) = 4;
  FormIndex = -1;
  Spacing = 4;
  DefaultHeight = HeaderHeight(Pane()) - 5;
  OnClick = PaneClick(Pane(), &TvlmContainerPane::GalleryItemClick);
}

// Made again once the item knows its form.
void TvlmPanePartGalleryItem::CreateParts() {
  TvlmContainerPane* pane = Pane();
  if (FormIndex < 0 || !pane) return;
  // The icon has to be the first part, because GetWidth takes the front part for the compact size.
  // Without a picture the caption stands in front, with its default width of 0.
  if (pane->HasPicture(FormIndex)) AddPart<TvlmPanePartGalleryItemIcon>(2);
  AddPart<TvlmPanePartGalleryItemCaption>(1);
}

// The compact size: the icon, or nothing without one, and one margin.
int32_t TvlmPanePartGalleryItem::GetWidth() {
  if (Parts.empty() || !Parts.front()) return DefaultWidth;
  // A 16 pixel icon and the margin of 4 make 20.
  return Parts.front()->GetWidth() + MarginAlong();
}

// The icon and caption are never hit themselves, so the click handler gets the item as its sender
// and the item alone carries the mouse state.
TvlmPanePart* TvlmPanePartGalleryItem::HitTest(POINT point) { return PtInRect(&Bounds, point) ? this : nullptr; }

void TvlmPanePartGalleryItem::Paint(TvlmGPGraphics& graphics) {
  TvlmContainerPane* pane = Pane();
  if (pane) {
    const TGPRect rect = RectToGPRect(Bounds);
    if (pane->IsFloatingIndex(FormIndex)) {
      TvlmGPSolidBrush fill(pane->FSelectedColor);
      graphics.FillRectangle(&fill, rect);
      TvlmGPPen frame(DarkenColor(pane->FSelectedColor, 10), 1.0f);
      // GDI+ draws the right and bottom lines at the position plus the size, so one less keeps the
      // frame inside: bounds from 10 to 50 give 39 and a line at 49.
      graphics.DrawRectangle(&frame, Bounds.left, Bounds.top, Bounds.right - Bounds.left - 1,
                             Bounds.bottom - Bounds.top - 1);
    }
    const bool lit = State == psHot || State == psPressed || pane->IsHighlightedIndex(FormIndex);
    if (lit) {
      // The mouse state wins over the highlight: a highlighted item under the mouse has the hot
      // colour. This fill comes after the floating one and covers the same rectangle.
      const TvlmColor color = State == psHot       ? pane->FItemHotColor
                              : State == psPressed ? pane->FItemDownColor
                                                   : pane->FSelectedColor;
      TvlmGPSolidBrush fill(color);
      graphics.FillRectangle(&fill, rect);
    }
  }
  TvlmPanePart::Paint(graphics);
}

void TvlmPanePartGalleryItemCaption::InitParams() {
  TvlmPanePart::InitParams();
  Stretch = true;
  DefaultWidth = 0;
  DefaultHeight = HeaderHeight(Pane()) - 5;
}

int32_t TvlmPanePartGalleryItemCaption::GetMinWidth() {
  SIZE size{};
  // The caption's parent is the item, so the index is the item's in its row. Without a pane or
  // parent the text counts as 0 and only the spacing remains.
  if (Pane() && Parent()) Pane()->MeasureCaption(Parent()->IndexInParent(), size);
  return size.cx + Spacing;
}

void TvlmPanePartGalleryItemCaption::GetSize(int32_t& along, int32_t& across) {
  // The text's full width, not the default of 0.
  along = GetMinWidth();
  across = DefaultHeight;
}

void TvlmPanePartGalleryItemCaption::Paint(TvlmGPGraphics& graphics) {
  TvlmPanePart* item = Parent();
  // Takes the item's state instead of its own, since hit testing stops at the item.
  if (Pane() && item) Pane()->DrawFormCaption(graphics, Bounds, item->IndexInParent(), item->State);
}

void TvlmPanePartGalleryItemIcon::InitParams() {
  TvlmPanePart::InitParams();
  if (!Pane()) return;
  DefaultWidth = Pane()->GetIconWidth();
  DefaultHeight = Pane()->GetIconHeight();
}

void TvlmPanePartGalleryItemIcon::Paint(TvlmGPGraphics& graphics) {
  if (Pane() && Parent()) Pane()->DrawFormIconAt(graphics, Bounds, Parent()->IndexInParent());
}

}  // namespace vlm
