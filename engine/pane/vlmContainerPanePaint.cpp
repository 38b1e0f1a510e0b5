// The pane's painting: the part tree rendered into a 32-bit ARGB back buffer, copied to
// the window with one BitBlt that leaves out the form's area, and the chrome operations
// the parts call.
#include <chrono>
#include <cmath>
#include <exception>

#include "engine/base/vlmGlobals.h"
#include "engine/forms/vlmContainer.h"
#include "engine/forms/vlmForm.h"
#include "engine/pane/vlmContainerPane.h"
#include "engine/pane/vlmContainerPaneRuler.h"

namespace vlm {
namespace {

// PaintHeader cuts a column of this height, one pixel wide, from the theme bitmap and stretches it
// by ScaleFactor().
constexpr int kHeaderStripHeight = 26;
constexpr int kHeaderImageWidth = 64;
constexpr int kHeaderImageHeight = 24;
constexpr TvlmColor kBlack = MakeColorRGB(0, 0, 0);
constexpr TvlmColor kWhite = MakeColorRGB(255, 255, 255);
// Colour-table entries of the splitter grip's gradient.
constexpr int kGripLight = 57;
constexpr int kGripDark = 59;

// Halves to even, as the chrome rounds everywhere.
int RoundEven(double value) noexcept { return static_cast<int>(std::nearbyint(value)); }

// A DC of the pane window, released when done with.
class WindowDC {
 public:
  // GetDC(nullptr) would give the DC of the whole screen, so a missing window becomes a null DC,
  // which Paint tests.
  explicit WindowDC(HWND window) noexcept : window_(window), dc_(window ? GetDC(window) : nullptr) {}
  ~WindowDC() {
    if (dc_) ReleaseDC(window_, dc_);
  }
  WindowDC(const WindowDC&) = delete;
  WindowDC& operator=(const WindowDC&) = delete;
  HDC get() const noexcept { return dc_; }

 private:
  HWND window_;
  HDC dc_;
};

// Fills and image stretches use no smoothing; everything else is drawn in high quality.
class NoSmoothing {
 public:
  // The destructor sets HighQuality, the mode RenderBuffer hands to the parts, rather than the
  // mode found here. A guard inside another would therefore turn smoothing on again for the rest
  // of the outer one.
  explicit NoSmoothing(TvlmGPGraphics& graphics) noexcept : graphics_(graphics) {
    graphics_.SetSmoothingMode(Gdiplus::SmoothingModeNone);
  }
  ~NoSmoothing() { graphics_.SetSmoothingMode(Gdiplus::SmoothingModeHighQuality); }
  NoSmoothing(const NoSmoothing&) = delete;
  NoSmoothing& operator=(const NoSmoothing&) = delete;

 private:
  TvlmGPGraphics& graphics_;
};

}  // namespace


// ---- the paint path ----

// A ruler bar over the pane leaves while the pane paints under it: painted over and then
// erased, it would leave an inverted copy behind.
void TvlmContainerPane::Paint() {
  const std::shared_ptr<TvlmSplitterRuler> ruler = FSplitterRuler;
  if (ruler) ruler->HideBar();
  {
    WindowDC dc(FPaneHandle);
    if (dc.get()) PaintTo(dc.get(), 0, 0);
  }
  if (ruler) ruler->ShowBar();
}

void TvlmContainerPane::PaintTo(HDC dc, int32_t x, int32_t y) {
  PaintLock lock(FPaintMutex, kPaintWaitMs);
  // Dropped: the pane stays marked changed and the next WM_PAINT paints it.
  if (!lock.Owned() || !dc) return;
  RECT client{};
  if (FPaneHandle) GetClientRect(FPaneHandle, &client);
  std::exception_ptr error;
  try {
    RenderBuffer(client.right - client.left, client.bottom - client.top);
  } catch (...) {
    error = std::current_exception();
  }
  // The buffer is copied even when its rebuild failed: a stale frame beats a hole.
  if (FBitmap) FBitmap->CopyTo(dc, x, y);
  if (error) {
    FChanged = true;
    std::rethrow_exception(error);
  }
}

// The mark is taken before the parts paint: a change marked meanwhile (the user
// interface thread while another paints) stays for the next paint instead of being lost.
// The form's area, left out of every copy, is taken with the frame it belongs to.
// A buffer of the same size is drawn over again rather than made anew.
void TvlmContainerPane::RenderBuffer(int32_t width, int32_t height) {
  if (!FChanged.exchange(false) && FBitmap) return;
  if (width <= 0 || height <= 0) {
    FBitmap.reset();
    return;
  }
  if (FBitmap && FBitmap->Width() == width && FBitmap->Height() == height) {
    FBitmap->Clear();
  } else {
    FBitmap.reset();
    auto buffer = std::make_unique<TvlmPaneBackBuffer>(width, height);
    if (!buffer->Valid()) return;
    FBitmap = std::move(buffer);
  }
  ++FRenderCount;
  std::unique_ptr<TvlmGPGraphics> graphics = TvlmGPGraphics::CreateFromImage(FBitmap->Bitmap());
  // First, so that a frame whose parts fail to paint still leaves the form out.
  if (FMainParts) {
    TvlmGPRegion copied(MakeRect(0, 0, width, height));
    FMainParts->ClipRegion(copied, 0, 0);
    FBitmap->SetCopyRegion(copied.GetHRGN(*graphics));
  } else {
    FBitmap->SetCopyRegion(nullptr);
  }
  graphics->SetSmoothingMode(Gdiplus::SmoothingModeHighQuality);
  struct Rendering {
    TvlmGPGraphics*& slot;
    ~Rendering() { slot = nullptr; }
  } rendering{FRenderGraphics = graphics.get()};
  const RECT all{0, 0, width, height};
  const uint8_t style = GetHeaderStyle();
  if (style == 0 || style == 1) PaintBackground(*graphics, all, style == 0);
  if (FMainParts) FMainParts->Paint(*graphics);
}

// ---- the six virtual paint operations ----

void TvlmContainerPane::PaintBackground(TvlmGPGraphics& graphics, const RECT& rect, bool useSystemColors) {
  const TvlmColor color = useSystemColors ? SysColorToARGB(COLOR_BTNFACE) : FBackgroundColor;
  // In the back buffer, which has no transform or clip while it is rendered, an opaque
  // fill without smoothing is the colour in every pixel: written directly, it costs a
  // fraction of the same fill through GDI+.
  if (FBitmap && &graphics == FRenderGraphics && (color >> 24) == 0xFF && rect.right >= rect.left &&
      rect.bottom >= rect.top && FBitmap->Fill(rect, color))
    return;
  TvlmGPSolidBrush brush(color);
  NoSmoothing fill(graphics);
  graphics.FillRectangle(&brush, RectToGPRect(rect));
}

void TvlmContainerPane::PaintFrame(TvlmGPGraphics& graphics, const RECT& rect, bool useSystemColors) {
  PaintBackground(graphics, rect, useSystemColors);
  const int32_t w = RectWidth(rect);
  const int32_t h = RectHeight(rect);
  // A one-pixel outline covers one pixel more than its width, hence w - 1. For a rect from 0 to
  // 100, outer draws columns 0 and 99, and inner, 97 wide from column 1, draws columns 1 and 98.
  const TGPRect outer = MakeRect(rect.left, rect.top, w - 1, h - 1);
  const TGPRect inner = MakeRect(rect.left + 1, rect.top + 1, w - 3, h - 3);
  TvlmGPSolidBrush face(useSystemColors ? SysColorToARGB(COLOR_BTNFACE) : FFrameFaceColor);
  graphics.FillRectangle(&face, useSystemColors ? RectToGPRect(rect) : outer);
  TvlmGPPen line(useSystemColors ? SysColorToARGB(COLOR_BTNSHADOW) : FFrameLineColor, 1.0f);
  graphics.DrawRectangle(&line, outer);
  // The inner line is white except in the black theme, where it takes the hot border colour.
  const bool black = !useSystemColors && GetThemeIndex() == tiOffice14Black;
  TvlmGPPen light(black ? FHotBorderColor : kWhite, 1.0f);
  graphics.DrawRectangle(&light, inner);
}

void TvlmContainerPane::PaintHotBorder(TvlmGPGraphics* graphics, const RECT& rect, uint8_t state) {
  if (IsMinimized()) return;
  TvlmTheme::PaintHotBorder(graphics, rect, state);
}

void TvlmContainerPane::PaintHeaderBackground(TvlmGPGraphics& graphics, const RECT& rect, int32_t count,
                                              bool useSystemColors) {
  // The bevel omits flag 8 and so stays open below, while the themed frame's rectangle reaches one
  // row further down than rect.
  if (count <= 0) return;
  if (useSystemColors)
    DrawBevel(&graphics, rect, count, 4, 1 | 2 | 4);
  else
    DrawFrames(&graphics, {rect.left, rect.top, rect.right, rect.bottom + 1}, count, FBorderColor);
}

// The Excel header frame is a pixel narrower and shorter, and its bevel closes below.
void TvlmXLContainerPane::PaintHeaderBackground(TvlmGPGraphics& graphics, const RECT& rect, int32_t count,
                                                bool useSystemColors) {
  if (count <= 0) return;
  const RECT r{rect.left, rect.top, rect.right - 1, rect.bottom};
  if (useSystemColors)
    DrawBevel(&graphics, r, count, 4, 1 | 2 | 4 | 8);
  else
    DrawFrames(&graphics, r, count, FBorderColor);
}

void TvlmContainerPane::PaintFormAreaBorder(TvlmGPGraphics& graphics, const RECT& rect, int32_t count) {
  // Styles other than 0 and 1 get no border.
  const uint8_t style = GetHeaderStyle();
  if (style == 0)
    DrawBevel(&graphics, rect, count, 2, 1 | 2 | 4 | 8);
  else if (style == 1)
    DrawFrames(&graphics, rect, count, FBorderColor);
}

// Any version not named keeps the back buffer's background under the bar.
void TvlmContainerPane::PaintSplitter(TvlmGPGraphics& graphics, const RECT& rect) {
  // A pane without a form counts as not exempt. The flag matters for two versions: in hvVersion11
  // it picks system colours over the theme background, in hvVersion12 it decides whether the bar
  // is filled at all.
  const bool exempt = Form() && Form()->IsExemptItemType();
  switch (FHostVersion) {
    case hvVersion9:
    case hvVersion10:
    case 106:
    case 107:
      PaintBackground(graphics, rect, true);
      break;
    case hvVersion11:
      PaintBackground(graphics, rect, exempt);
      break;
    case hvVersion12:
      if (exempt) PaintBackground(graphics, rect, false);
      break;
    default:
      break;
  }
}

void TvlmXLContainerPane::PaintSplitter(TvlmGPGraphics& graphics, const RECT& rect) {
  // These two versions fill with the theme background whether or not the form is exempt; the
  // others follow the base rules.
  if (FHostVersion == hvVersion12 || FHostVersion == hvVersion14)
    PaintBackground(graphics, rect, false);
  else
    TvlmContainerPane::PaintSplitter(graphics, rect);
}

// ---- drawing operations of the parts ----

void TvlmContainerPane::PaintHeaderArea(TvlmGPGraphics& graphics, const RECT& rect) {
  const uint8_t style = GetHeaderStyle();
  if (style != 0 && style != 1) return;
  const bool useSystemColors = style == 0;
  if (IsMinimized())
    PaintFrame(graphics, rect, useSystemColors);
  else
    PaintHeader(graphics, rect, useSystemColors, 1);
}

void TvlmContainerPane::PaintHeader(TvlmGPGraphics& graphics, const RECT& rect, bool useSystemColors, int32_t count) {
  // System colours skip the theme bitmap. A theme whose bitmap cannot be had gets the same flat
  // fill, in FBackgroundColor, and in each case the frame or bevel goes on top last.
  TvlmGPBitmap* bitmap = useSystemColors ? nullptr : LoadThemeBitmap();
  const ThemeIndex index = GetThemeIndex();
  if (!bitmap) {
    PaintBackground(graphics, rect, useSystemColors);
  } else if (!IsHeaderHighlighted() && index >= tiOffice14Blue) {
    // The Office 14 schemes stretch a picture instead of tiling a strip.
    int sourceX = 60;
    int sourceY = 90;
    if (index == tiOffice14Silver) sourceX = 130;
    if (index == tiOffice14Black) sourceY = 117;
    NoSmoothing stretch(graphics);
    graphics.DrawImageRectRect(bitmap, MakeRect(rect.left + 1, rect.top + 1, RectWidth(rect) - 1, RectHeight(rect) - 1),
                               sourceX, sourceY, kHeaderImageWidth, kHeaderImageHeight, Gdiplus::UnitPixel);
  } else {
    // The theme index is itself the column in the bitmap, with negative values taken as 0. A
    // highlighted header uses column 5, or 6 in the black theme.
    int column = index > 0 ? static_cast<int>(index) : 0;
    if (IsHeaderHighlighted()) column = index == tiOffice14Black ? 6 : 5;
    TvlmGPTextureBrush brush(bitmap, nullptr, MakeRect(column, 0, 1, kHeaderStripHeight));
    // By GDI+'s default order the later scale applies first, so the strip starts at rect.top
    // unscaled. With top 10 and factor 1.5, its 26 rows run from 10 to 49; swapped calls would
    // scale the top as well.
    brush.TranslateTransform(0.0f, static_cast<float>(rect.top));
    brush.ScaleTransform(1.0f, ScaleFactor());
    graphics.FillRectangle(&brush, rect.left, rect.top, RectWidth(rect) - 1, RectHeight(rect));
  }
  PaintHeaderBackground(graphics, rect, count, useSystemColors);
}

TvlmGPFont* TvlmContainerPane::CaptionFont(bool fallback) { return FCaptions.Font(Font(), ScaleFactor(), fallback); }

namespace {

// The text shortened behind an ellipsis until its measure is below the limit.
template <class Measure>
std::wstring Fit(const Measure& measure, const std::wstring& text, int32_t limit, SIZE& size) {
  std::wstring rest = text;
  std::wstring suffix;
  for (;;) {
    size = measure(rest + suffix);
    if (size.cx < limit) break;
    suffix = L"\u2026";
    if (rest.empty()) break;
    rest.pop_back();
  }
  return rest.empty() ? std::wstring() : rest + suffix;
}

}  // namespace

std::wstring TvlmContainerPane::FitCaption(TvlmGPGraphics& graphics, TvlmGPFont& font, const std::wstring& text,
                                           int32_t limit, SIZE& size) {
  return Fit([&](const std::wstring& shown) { return MeasureText(shown, &graphics, &font); }, text, limit, size);
}

void TvlmContainerPane::DrawCaptionText(TvlmGPGraphics& graphics, const RECT& rect, const std::wstring& text,
                                        PanePartState state) {
  PaintLock lock(FPaintMutex, INFINITE);  // the caption cache is shared by every paint
  TvlmGPFont* font = CaptionFont(true);
  if (!font) return;
  const bool light = GetThemeIndex() == tiOffice14Black && state == psNormal && !IsHeaderHighlighted();
  TvlmGPSolidBrush brush(light ? kWhite : kBlack);
  const int32_t orientation = GetPartsOrientation();
  const int32_t limit = orientation == 0 ? RectHeight(rect) : RectWidth(rect);
  SIZE size{};
  // Measured on the pane canvas, as the gallery's layout measures the same captions.
  const std::wstring shown =
      Fit([&](const std::wstring& candidate) { return FCaptions.Measure(font, candidate); }, text, limit, size);
  if (shown.empty()) return;

  if (orientation == 1) {
    const int32_t spare = RectHeight(rect) - size.cy;
    const int32_t top = rect.top + spare / 2 + (spare % 2 != 0 ? 1 : 0);
    graphics.DrawString(shown.c_str(), -1, font, {static_cast<float>(rect.left), static_cast<float>(top)},
                        &brush);
    return;
  }
  // A vertical strip: the text is drawn level into a bitmap of its own and turned.
  const int32_t layout = GetLayout();
  if ((layout != wlLeft && layout != wlRight) || size.cx <= 0 || size.cy <= 0) return;
  TvlmGPBitmap text32(size.cx, size.cy, PixelFormat32bppARGB);
  if (!text32.NativeHandle()) return;
  {
    std::unique_ptr<TvlmGPGraphics> level = TvlmGPGraphics::CreateFromImage(&text32);
    level->SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAliasGridFit);
    level->DrawString(shown.c_str(), -1, font, {0.0f, 0.0f}, &brush);
  }
  // Turned, the bitmap is as wide as the text is high.
  const int32_t turnedWidth = size.cy;
  int32_t x = rect.left + RoundEven((RectWidth(rect) - turnedWidth) / 2.0);
  if (layout == wlLeft) {
    // Read from bottom to top.
    text32.RotateFlip(Gdiplus::Rotate270FlipNone);
    if ((RectWidth(rect) - size.cy) % 2 != 0) ++x;
  } else {
    text32.RotateFlip(Gdiplus::Rotate90FlipNone);
  }
  graphics.DrawImageRect(&text32, x, rect.top, turnedWidth, size.cx);
}

void TvlmContainerPane::DrawFormCaption(TvlmGPGraphics& graphics, const RECT& rect, int index, PanePartState state) {
  // An index without an entry falls back to the pane's own caption.
  const FormParam* entry = GetFormEntry(index);
  DrawCaptionText(graphics, rect, entry ? GetRecordCaption(entry->Caption) : FCaption, state);
}

bool TvlmContainerPane::MeasureCaption(int index, SIZE& size) {
  size = {0, 0};
  PaintLock lock(FPaintMutex, INFINITE);
  TvlmGPFont* font = CaptionFont(false);
  if (!font) return false;
  const FormParam* entry = GetFormEntry(index);
  size = FCaptions.Measure(font, entry ? GetRecordCaption(entry->Caption) : FCaption);
  return true;
}

void TvlmContainerPane::DrawFormIcon(TvlmGPGraphics& graphics, const RECT& rect) {
  if (!FForm) return;
  if (TvlmGPBitmap* icon = FForm->GetIconBitmap()) graphics.DrawImageRect(icon, RectToGPRect(rect));
}

void TvlmContainerPane::DrawFormIconAt(TvlmGPGraphics& graphics, const RECT& rect, int index) {
  // Without an entry the shown form's icon is drawn. An entry that has no picture draws nothing,
  // rather than borrowing that icon.
  if (!FContainer || !GetFormEntry(index)) {
    DrawFormIcon(graphics, rect);
    return;
  }
  if (TvlmGPBitmap* picture = FContainer->Picture(index)) graphics.DrawImageRect(picture, RectToGPRect(rect));
}

void TvlmContainerPane::GetDividerColors(TvlmColor& dark, TvlmColor& light) noexcept {
  const bool older = GetHeaderStyle() == 0;
  dark = older ? SysColorToARGB(COLOR_BTNSHADOW) : FFrameLineColor;
  light = !older && GetThemeIndex() == tiOffice14Black ? FHotBorderColor : kWhite;
}

void TvlmContainerPane::DrawDivider(TvlmGPGraphics& graphics, const RECT& rect) {
  TvlmColor first = 0;
  TvlmColor second = 0;
  GetDividerColors(first, second);
  TvlmGPPen dark(first, 1.0f);
  TvlmGPPen light(second, 1.0f);
  if (GetPartsOrientation() == 1) {
    // DrawLine includes both end points, so bottom - 2 leaves one pixel free at each end: in a
    // rect from 0 to 20 the line covers rows 1 to 18.
    graphics.DrawLine(&dark, rect.left + 1, rect.top + 1, rect.left + 1, rect.bottom - 2);
    graphics.DrawLine(&light, rect.left + 2, rect.top + 1, rect.left + 2, rect.bottom - 2);
  } else {
    graphics.DrawLine(&dark, rect.left + 1, rect.top + 1, rect.right - 2, rect.top + 1);
    graphics.DrawLine(&light, rect.left + 1, rect.top + 2, rect.right - 2, rect.top + 2);
  }
}

// Unlike the gallery's divider, the separator's lines lie on its first two rows or columns.
void TvlmContainerPane::DrawSeparator(TvlmGPGraphics& graphics, const RECT& rect) {
  TvlmColor first = 0;
  TvlmColor second = 0;
  GetDividerColors(first, second);
  TvlmGPPen dark(first, 1.0f);
  TvlmGPPen light(second, 1.0f);
  if (GetPartsOrientation() == 1) {
    graphics.DrawLine(&dark, rect.left, rect.bottom - 2, rect.left, rect.top + 1);
    graphics.DrawLine(&light, rect.left + 1, rect.bottom - 2, rect.left + 1, rect.top + 1);
  } else {
    graphics.DrawLine(&dark, rect.left + 1, rect.top, rect.right - 2, rect.top);
    graphics.DrawLine(&light, rect.left + 1, rect.top + 1, rect.right - 2, rect.top + 1);
  }
}

// Step 0 gives start, and end is reached only at step == count. From 200 to 100 in 4 steps, steps
// 0 to 3 give 200, 175, 150 and 125. A count of 0 would divide by zero, so it returns start made
// opaque.
TvlmColor TvlmContainerPane::InterpolateColor(TvlmColor start, TvlmColor end, int step, int count) noexcept {
  if (count == 0) return start | 0xFF000000u;
  auto channel = [&](uint8_t from, uint8_t to) {
    const int value = RoundEven(from + (static_cast<double>(to) - from) / count * step);
    // The double remainder brings negative values into 0 to 255 too, since % keeps the sign in
    // C++.
    return static_cast<uint32_t>(((value % 256) + 256) % 256);
  };
  return MakeColorRGB(channel(GetRed(start), GetRed(end)), channel(GetGreen(start), GetGreen(end)),
                      channel(GetBlue(start), GetBlue(end)));
}

void TvlmContainerPane::PaintSplitterButton(TvlmGPGraphics& graphics, const RECT& rect, PanePartState state) {
  const bool lit = IsSplitterHighlighted();
  const bool hidden = IsHidden();
  // The bar's thickness is also the number of gradient lines, one pixel each.
  const int count = hidden ? GetSplitterSize().Hidden : GetSplitterSize().Normal;
  const TvlmThemeColor& table = ThemeColors();
  const bool pressed = state == psPressed;
  // Pressing swaps the two ends, so the gradient runs the other way.
  const TvlmColor from = table[pressed ? kGripDark : kGripLight];
  const TvlmColor to = table[pressed ? kGripLight : kGripDark];
  const int32_t layout = GetLayout();
  const bool vertical = layout == wlLeft || layout == wlRight;
  // A pane docked to none of the four sides gets neither gradient nor grip.
  if (!vertical && layout != wlTop && layout != wlBottom) return;
  if (state != psNormal || lit) {
    for (int step = 0; step < count; ++step) {
      // The first and last lines are a pixel shorter at each end, which rounds the bar's corners;
      // a hidden pane's bar stays square. Over a height of 40, a full line covers rows 0 to 39 and
      // a short one 1 to 38.
      const int inset = !hidden && (step == 0 || step == count - 1) ? 1 : 0;
      TvlmGPPen pen(InterpolateColor(from, to, step, count), 1.0f);
      if (vertical)
        graphics.DrawLine(&pen, rect.left + step, rect.top + inset, rect.left + step, rect.bottom - inset - 1);
      else
        graphics.DrawLine(&pen, rect.left + inset, rect.top + step, rect.right - inset - 1, rect.top + step);
    }
  }
  // The grip is drawn last, over the gradient, and also on an idle bar that has none.
  DrawGrip(&graphics, rect, vertical ? 1 : 0, pressed ? 1 : 0);
}

}  // namespace vlm
