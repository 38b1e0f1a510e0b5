// The theme's drawing primitives and the sprite button of the pane.
#include <cmath>
#include <cstdint>

#include "classlib/Application.h"
#include "classlib/Exceptions.h"
#include "engine/base/vlmLog.h"
#include "engine/drawing/vlmTheme.h"

namespace vlm {

namespace {

constexpr int kCell = 17;  // glyphs and button strips are 17 pixels
constexpr TvlmColor kGripDark = MakeColorRGB(95, 95, 95);

// Halves to even, as the chrome rounds everywhere.
int RoundEven(double value) noexcept { return static_cast<int>(std::nearbyint(value)); }

RECT Shrunk(const RECT& rect, int by) noexcept {
  return {rect.left + by, rect.top + by, rect.right - by, rect.bottom - by};
}

// Outlines of this many pixels or more are drawn side by side (DrawBandedFrame).
constexpr int64_t kBandedFrameArea = 256 * 256;
constexpr int kFrameBand = 3;

// GDI+ draws an outline through scratch pixels as large as its rectangle: for the form
// area's frame, a block the size of the back buffer, allocated and freed again. A large
// outline is drawn instead as four narrow rectangles that share its sides, each clipped
// to the band around its own side (within the clip already set). The bands do not meet,
// so each pixel is drawn once, as by the outline; a pen of the frames' one pixel, with
// smoothing, reaches well under kFrameBand from its line.
bool DrawBandedFrame(TvlmGPGraphics& graphics, TvlmGPPen& pen, const RECT& r) {
  constexpr int m = kFrameBand;
  constexpr int d = 2 * kFrameBand;
  const int w = RectWidth(r);
  const int h = RectHeight(r);
  if (w < 4 * d || h < 4 * d || static_cast<int64_t>(w) * h < kBandedFrameArea) return false;
  TvlmGPRegion clip(MakeRect(0, 0, 0, 0));
  if (!clip.NativeHandle() || graphics.GetClip(clip) != Gdiplus::Ok) return false;
  const struct {
    RECT band, shape;
  } sides[] = {
      {{r.left - m, r.top - m, r.right + m, r.top + m}, {r.left, r.top, r.right, r.top + d}},
      {{r.left - m, r.bottom - m, r.right + m, r.bottom + m}, {r.left, r.bottom - d, r.right, r.bottom}},
      {{r.left - m, r.top + m, r.left + m, r.bottom - m}, {r.left, r.top, r.left + d, r.bottom}},
      {{r.right - m, r.top + m, r.right + m, r.bottom - m}, {r.right - d, r.top, r.right, r.bottom}},
  };
  for (const auto& side : sides) {
    graphics.SetClip(&clip);
    graphics.SetClip(RectToGPRect(side.band), Gdiplus::CombineModeIntersect);
    graphics.DrawRectangle(&pen, RectToGPRect(side.shape));
  }
  graphics.SetClip(&clip);
  return true;
}

}  // namespace

// The resource is tried once: FThemeBitmapTried stays set after a failed load, so later calls
// return null at once instead of searching again. The theme keeps ownership of the bitmap
// returned.
TvlmGPBitmap* TvlmTheme::LoadThemeBitmap() {
  if (!FVlmThemeBitmap && !FThemeBitmapTried) {
    FThemeBitmapTried = true;
    std::unique_ptr<TvlmGPBitmap> bitmap = TvlmGPBitmap::CreateFromResource(vcl::ModuleInstance(), L"VLMTHEMEBITMAP");
    if (bitmap && bitmap->NativeHandle()) FVlmThemeBitmap = std::move(bitmap);
  }
  return FVlmThemeBitmap.get();
}

// Handing over null also counts as tried, so the resource is not loaded afterwards and
// DrawPaneButton draws nothing. The previous bitmap is freed here, which ends the life of pointers
// taken earlier from LoadThemeBitmap.
void TvlmTheme::AdoptThemeBitmap(std::unique_ptr<TvlmGPBitmap> bitmap) {
  FVlmThemeBitmap = std::move(bitmap);
  FThemeBitmapTried = true;
}

// The bits of sides choose the lines: 1 left, 2 top, 4 right, 8 bottom, so 15 draws a closed
// frame. Left and top share one pen, right and bottom the other: style 2 puts the highlight at the
// lower right, style 4 at the upper left, and other styles use the shadow colour all round.
void TvlmTheme::DrawBevel(TvlmGPGraphics* graphics, const RECT& rect, int count, uint8_t style, uint8_t sides) {
  if (count <= 0 || !graphics) return;
  int first = COLOR_BTNSHADOW;
  int second = COLOR_BTNSHADOW;
  if (style == 2) {
    second = COLOR_BTNHIGHLIGHT;
  } else if (style == 4) {
    first = COLOR_BTNHIGHLIGHT;
  }
  TvlmGPPen firstPen(SysColorToARGB(first), 1.0f);
  TvlmGPPen secondPen(SysColorToARGB(second), 1.0f);
  // Each pass lies one pixel further in: for 0, 0, 20, 10 the second pass runs along 1, 1, 19, 9.
  for (int k = 0; k < count; ++k) {
    const RECT r = Shrunk(rect, k);
    if (sides & 1) graphics->DrawLine(&firstPen, r.left, r.bottom, r.left, r.top);
    if (sides & 2) graphics->DrawLine(&firstPen, r.left, r.top, r.right, r.top);
    if (sides & 4) graphics->DrawLine(&secondPen, r.right, r.top, r.right, r.bottom);
    if (sides & 8) graphics->DrawLine(&secondPen, r.left, r.bottom, r.right, r.bottom);
  }
}

void TvlmTheme::DrawFrames(TvlmGPGraphics* graphics, const RECT& rect, int count, TvlmColor color) {
  if (!graphics) return;
  TvlmGPPen pen(color, 1.0f);
  for (int k = 0; k < count; ++k) {
    const RECT r = Shrunk(rect, k);
    if (!DrawBandedFrame(*graphics, pen, r)) graphics->DrawRectangle(&pen, RectToGPRect(r));
  }
}

// Draws up to five dots, four pixels apart and centred along the bar. A horizontal bar 12 wide
// gives 6 / 4 = 1.5, rounded to 2 dots, and starts them at (12 - 8) / 2 = 2, so they stand at 2
// and 6. At a length of 8 or less n is zero or negative and no dot is set.
void TvlmTheme::DrawGrip(TvlmGPGraphics* graphics, const RECT& rect, uint8_t vertical, uint8_t flat) {
  if (!graphics) return;
  const int w = RectWidth(rect);
  const int h = RectHeight(rect);
  if (w <= 0 || h <= 0) return;
  int n, x0, y0;
  if (!vertical) {
    n = std::min(5, RoundEven((w - 6) / 4.0));
    x0 = RoundEven((w - 4 * n) / 2.0);
    y0 = RoundEven((h - 3) / 2.0);
  } else {
    n = std::min(5, RoundEven((h - 6) / 4.0));
    y0 = RoundEven((h - 4 * n) / 2.0);
    x0 = RoundEven((w - 3) / 2.0);
  }
  // GDI+ graphics cannot set a single pixel, so the dots go into a bitmap of the bar's size. Their
  // coordinates therefore count from the bar's corner, not from rect.left and rect.top.
  TvlmGPBitmap dots(w, h, PixelFormat32bppARGB);
  if (!dots.NativeHandle()) return;
  const TvlmColor window = SysColorToARGB(COLOR_WINDOW);
  const TvlmColor face = SysColorToARGB(COLOR_BTNFACE);
  for (int i = 0; i < n; ++i) {
    int x = vertical ? x0 : x0 + 4 * i;
    int y = vertical ? y0 + 4 * i : y0;
    // A flat dot is 2 by 2 pixels, moved one pixel across the bar because x0 and y0 were centred
    // for the 3 pixel raised dot.
    if (flat) {
      if (vertical) {
        ++x;
      } else {
        ++y;
      }
      for (int dx = 0; dx < 2; ++dx) {
        for (int dy = 0; dy < 2; ++dy) dots.SetPixel(x + dx, y + dy, kGripDark);
      }
    } else {
      // The raised dot has a light upper left edge and a dark lower right one; the other two
      // corners of its 3 by 3 square are not set.
      dots.SetPixel(x, y, window);
      dots.SetPixel(x + 1, y, window);
      dots.SetPixel(x, y + 1, window);
      dots.SetPixel(x + 1, y + 1, face);
      dots.SetPixel(x + 2, y + 1, kGripDark);
      dots.SetPixel(x + 1, y + 2, kGripDark);
      dots.SetPixel(x + 2, y + 2, kGripDark);
    }
  }
  graphics->DrawImageRect(&dots, RectToGPRect(rect));
}

void TvlmTheme::PaintHotBorder(TvlmGPGraphics* graphics, const RECT& rect, uint8_t state) {
  (void)state;
  DrawFrames(graphics, rect, 1, FHotBorderColor);
}

// Paints in three layers: background, glyph, border. The background and border appear for states 1
// and 2, and a negative sprite leaves the glyph out. Without the theme bitmap nothing is drawn,
// not even the plain fill.
void TvlmTheme::DrawPaneButton(TvlmGPGraphics* graphics, const RECT& rect, uint8_t newerLook, int sprite, uint8_t state,
                               uint8_t placement) {
  try {
    const int w = RectWidth(rect);
    const int h = RectHeight(rect);
    if (!graphics || w <= 0 || h <= 0) return;
    TvlmGPBitmap* bitmap = LoadThemeBitmap();
    if (!bitmap) return;

    // Each theme has two neighbouring strip columns, the second for state 2: theme index 3 uses
    // columns 6 and 7.
    int stripColumn = 2 * FThemeIndex;
    const int stripRow = newerLook ? 90 : 120;
    // The glyph variants lie 17 pixels below each other: from 30, states 0 and 1 read row 30,
    // state 2 row 47 and state 3 row 64.
    int glyphRow = FThemeIndex == tiOffice14Black && !PaneHeaderHighlighted() ? 160 : 30;
    const int glyphColumn = kCell * sprite;
    bool fill = false;
    TvlmColor fillColor = 0;
    if (state == 1) {
      fill = true;
      fillColor = FButtonHotColor;
    } else if (state == 2) {
      fill = true;
      fillColor = FButtonDownColor;
      ++stripColumn;
      glyphRow += kCell;
    } else if (state == 3) {
      glyphRow += 2 * kCell;
    }

    if (fill) {
      if (FThemeIndex == tiNone) {
        TvlmGPSolidBrush brush(fillColor);
        graphics->FillRectangle(&brush, RectToGPRect(rect));
      } else {
        // The 1 by 17 strip, stretched over the button's height and repeated across.
        TvlmGPTextureBrush brush(bitmap, nullptr, MakeRect(stripColumn, stripRow, 1, kCell));
        // GDI+ puts each new transform in front of the earlier ones, so the strip is scaled first
        // and then moved to the button's top. In the other order rect.top would be scaled too. A
        // button 34 high gives a scale of 2.
        brush.TranslateTransform(0.0f, static_cast<float>(rect.top));
        brush.ScaleTransform(1.0f, static_cast<float>(h) / kCell);
        graphics->FillRectangle(&brush, RectToGPRect(rect));
      }
    }

    if (sprite >= 0) {
      int dx = RoundEven((w - kCell) / 2.0);
      int dy = RoundEven((h - kCell) / 2.0);
      int x = rect.left + dx;
      int y = rect.top + dy;
      // Placements 1 to 4 hold the glyph at the top, bottom, left or right edge, with the margin
      // it has in a button of normal size; others centre it. For a PaneButtonHeight of 21 the
      // margin is 2, so placement 2 starts the glyph 19 pixels above rect.bottom.
      switch (placement) {
        case 1:
          dy = RoundEven((PaneButtonHeight() - kCell) / 2.0);
          y = rect.top + dy;
          break;
        case 2:
          dy = RoundEven((PaneButtonHeight() - kCell) / 2.0);
          y = rect.bottom - kCell - dy;
          break;
        case 3:
          dx = RoundEven((PaneButtonWidth() - kCell) / 2.0);
          x = rect.left + dx;
          break;
        case 4:
          dx = RoundEven((PaneButtonWidth() - kCell) / 2.0);
          x = rect.right - kCell - dx;
          break;
        default:
          break;
      }
      // A sprite beyond the bitmap's width is skipped, while the fill and border are still
      // painted.
      if (glyphColumn < static_cast<int>(bitmap->GetWidth())) {
        // The glyph's upper left pixel names the transparent colour. Both ends of the key are
        // equal, so just that exact colour drops out, and the corner of a glyph must show
        // background.
        TvlmColor key = 0;
        bitmap->GetPixel(glyphColumn, glyphRow, key);
        TvlmGPImageAttributes attributes;
        attributes.SetColorKey(key, key);
        graphics->DrawImageRectRect(bitmap, MakeRect(x, y, kCell, kCell), glyphColumn, glyphRow, kCell, kCell,
                                    Gdiplus::UnitPixel, &attributes);
      }
    }

    if (fill) PaintHotBorder(graphics, rect, state);
  } catch (...) {
    Log()->AddException(L"VLMTheme.DrawPaneButton: " + vcl::CurrentExceptionMessage());
    throw;
  }
}

}  // namespace vlm
