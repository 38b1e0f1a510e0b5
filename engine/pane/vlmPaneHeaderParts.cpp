// The header's parts: which of them a header of each state holds, their sizes for the
// box layout, their pictures and the pane operations their clicks call.
#include "engine/pane/vlmPaneHeaderParts.h"

#include "engine/base/vlmGlobals.h"
#include "engine/pane/vlmContainerPane.h"

namespace vlm {
namespace {

// The click of a part calls one operation of its pane.
TvlmPanePartEvent PaneClick(TvlmContainerPane* pane, void (TvlmContainerPane::*operation)(TvlmPanePart*)) {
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
    } else if (canToggle) {
      AddPart<TvlmPanePartSeparator>(1);
      AddPart<TvlmPanePartMinimizeButton>(2);
    }
    return;
  }
  if (pane->HasSeveralForms()) AddPart<TvlmPanePartNavigateButtons>(0);
  AddPart<TvlmPanePartMenuAndCaptionEx>(3);
  if (pane->GetCloseButton()) AddPart<TvlmPanePartCloseButton>(1);
  if (canToggle) AddPart<TvlmPanePartMinimizeButton>(2);
}

void TvlmPanePartHeader::Paint(TvlmGPGraphics& graphics) {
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
  Sprite = 6;
}

void TvlmPanePartButton::PaintGlyph(TvlmGPGraphics& graphics, int sprite) {
  TvlmContainerPane* pane = Pane();
  if (pane) pane->DrawPaneButton(&graphics, Bounds, pane->GetHeaderStyle(), sprite, State, 0);
}

void TvlmPanePartButton::Paint(TvlmGPGraphics& graphics) { PaintGlyph(graphics, Sprite); }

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
    DefaultWidth = HeaderHeight(pane) - 5;
    DefaultHeight = DefaultWidth;
  }
  OnClick = PaneClick(pane, &TvlmContainerPane::MinimizeButtonClick);
}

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
  if (pane->HasPicture(-1)) AddPart<TvlmPanePartIconPlace>(0);
  AddPart<TvlmPanePartCaption>(1);
  if (pane->HasSeveralForms()) AddPart<TvlmPanePartMenuButton>(2);
}

// One target: the arrow and the caption open the same menu.
TvlmPanePart* TvlmPanePartMenuAndCaptionEx::HitTest(POINT point) { return PtInRect(&Bounds, point) ? this : nullptr; }

void TvlmPanePartMenuAndCaptionEx::SetState(PanePartState state) {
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
  if (Pane()) Pane()->DrawFormIconAt(graphics, Bounds, -1);
}

void TvlmPanePartCaption::InitParams() {
  TvlmPanePart::InitParams();
  MarginX = 0;
  DefaultWidth = 0;
  Stretch = true;
}

void TvlmPanePartCaption::Paint(TvlmGPGraphics& graphics) {
  TvlmPanePart::Paint(graphics);
  TvlmContainerPane* pane = Pane();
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

}  // namespace vlm
