// The sprite bitmap of the pane chrome as the build writes it: size, the regions the
// drawing reads, the glyph cells' key colour and which way the glyphs point.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/drawing/vlmGdiPAPI.h"
#include "tests/engine/gdiplus_environment.h"

namespace {

constexpr int kWidth = 212;
constexpr int kHeight = 213;
constexpr int kCell = 17;
constexpr COLORREF kWhite = RGB(255, 255, 255);

// The bitmap's pixels, top row first, as 0x00RRGGBB.
class SpriteBitmap {
 public:
  SpriteBitmap() {
    // LR_CREATEDIBSECTION keeps the pixel format of the resource. Without it the bitmap would be
    // converted to suit the display, and the check for 24 bits per pixel would depend on the
    // machine.
    bitmap_ = static_cast<HBITMAP>(
        LoadImageW(GetModuleHandleW(nullptr), L"VLMTHEMEBITMAP", IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    // On failure pixels_ stays empty and Loaded() is false. At does no bounds check, so it may
    // only be called on a loaded sprite.
    if (!bitmap_) return;
    GetObjectW(bitmap_, sizeof(info_), &info_);
    BITMAPINFO request{};
    request.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    request.bmiHeader.biWidth = info_.bmWidth;
    // The negative height asks GetDIBits for rows from the top down. With a positive one, row 0
    // would be the bottom row and each probe would read a vertically mirrored position.
    request.bmiHeader.biHeight = -info_.bmHeight;
    request.bmiHeader.biPlanes = 1;
    request.bmiHeader.biBitCount = 32;
    request.bmiHeader.biCompression = BI_RGB;
    pixels_.resize(static_cast<size_t>(info_.bmWidth) * info_.bmHeight);
    HDC dc = GetDC(nullptr);
    GetDIBits(dc, bitmap_, 0, info_.bmHeight, pixels_.data(), &request, DIB_RGB_COLORS);
    ReleaseDC(nullptr, dc);
  }
  ~SpriteBitmap() {
    if (bitmap_) DeleteObject(bitmap_);
  }
  bool Loaded() const { return bitmap_ != nullptr; }
  const BITMAP& Info() const { return info_; }
  // The mask drops the top byte, which carries no colour in a 32-bit BI_RGB pixel, so that values
  // compare equal on their colour alone.
  uint32_t At(int x, int y) const { return pixels_[static_cast<size_t>(y) * info_.bmWidth + x] & 0xFFFFFF; }
  bool IsWhite(int x, int y) const { return At(x, y) == 0xFFFFFF; }

 private:
  HBITMAP bitmap_ = nullptr;
  BITMAP info_{};
  std::vector<uint32_t> pixels_;
};

// The resource is loaded on the first call and then shared by the tests, which only read it.
const SpriteBitmap& Sprite() {
  static SpriteBitmap sprite;
  return sprite;
}

TEST(ThemeBitmap, Is212By213With24BitsAndNoAlpha) {
  const SpriteBitmap& sprite = Sprite();
  ASSERT_TRUE(sprite.Loaded());
  EXPECT_EQ(sprite.Info().bmWidth, kWidth);
  EXPECT_EQ(sprite.Info().bmHeight, kHeight);
  EXPECT_EQ(sprite.Info().bmBitsPixel, 24);
}

TEST(ThemeBitmap, TheEngineLoadsItAsItsGdiPlusBitmap) {
  auto bitmap = vlm::TvlmGPBitmap::CreateFromResource(GetModuleHandleW(nullptr), L"VLMTHEMEBITMAP");
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(bitmap->GetWidth(), static_cast<UINT>(kWidth));
  vlm::TvlmColor colour = 0;
  ASSERT_EQ(bitmap->GetPixel(0, 30, colour), Gdiplus::Ok);
  // GDI+ gives 0xAARRGGBB, so the low 24 bits have the same layout as At and the two ways of
  // loading can be compared directly.
  EXPECT_EQ(colour & 0xFFFFFF, Sprite().At(0, 30));
  EXPECT_EQ(colour >> 24, 0xFFu) << "the bitmap has no alpha channel";
}

// Regions the drawing reads are painted; a column the header strips leave out stays blank.
TEST(ThemeBitmap, RegionsTheDrawingReadsArePainted) {
  const SpriteBitmap& sprite = Sprite();
  ASSERT_TRUE(sprite.Loaded());
  struct Probe {
    int x, y;
    bool painted;
    const char* what;
  } probes[] = {
      {0, 0, true, "header strip column 0"},         {6, 25, true, "header strip column 6 (highlight, black)"},
      {13, 12, true, "header strip column 13"},      {24, 12, true, "header strip column 24"},
      {8, 12, false, "no header strip in column 8"}, {0, 90, true, "newer button strip, scheme 0 hot"},
      {51, 106, true, "newer button strip, scheme 25 pressed"}, {9, 136, true, "older button strip, scheme 4"},
      {12, 120, false, "no older button strip for scheme 6"},   {60, 90, true, "Office 14 blue header image"},
      {193, 113, true, "Office 14 silver header image"},        {123, 140, true, "Office 14 black header image"},
  };
  for (const Probe& p : probes) EXPECT_EQ(!sprite.IsWhite(p.x, p.y), p.painted) << p.what;
}

// Every glyph cell starts with its transparent colour, and each glyph is drawn in it.
TEST(ThemeBitmap, EachGlyphCellStartsWithItsKeyColour) {
  const SpriteBitmap& sprite = Sprite();
  ASSERT_TRUE(sprite.Loaded());
  // Each row value is the top of a band of 17-pixel cells. The last band ends at 194 + 17 = 211
  // and twelve cells end at 12 * 17 = 204, so the loops stay inside 212 by 213.
  for (int row : {30, 47, 64, 160, 177, 194}) {
    for (int g = 0; g < 12; ++g) {
      const uint32_t key = sprite.At(kCell * g, row);
      int drawn = 0;
      for (int y = 0; y < kCell; ++y)
        for (int x = 0; x < kCell; ++x) drawn += sprite.At(kCell * g + x, row + y) != key;
      EXPECT_GT(drawn, 4) << "glyph " << g << " of row " << row;
      // The top right corner must be background as well as the top left one, so a glyph or a
      // neighbouring cell that spills into that corner is caught.
      EXPECT_EQ(sprite.At(kCell * g + kCell - 1, row), key) << "glyph " << g << " of row " << row;
    }
  }
}

// A glyph points where its outermost line is narrower than the line inside it.
enum Direction { kLeft, kRight, kUp, kDown };

// Counts the pixels of one line of the cell that differ from the key colour in its top left
// corner. With column set, index is an x position and the loop runs down; otherwise it is a y
// position and the loop runs across.
int LineCount(const SpriteBitmap& sprite, int g, int row, bool column, int index) {
  const uint32_t key = sprite.At(kCell * g, row);
  int count = 0;
  for (int i = 0; i < kCell; ++i) {
    const int x = column ? index : i;
    const int y = column ? i : index;
    count += sprite.At(kCell * g + x, row + y) != key;
  }
  return count;
}

// The first and last non-empty lines in the glyph's cell, with the counts of the line
// inside each of them.
struct Extremes {
  int first = -1, last = -1;
};

Extremes FindExtremes(const SpriteBitmap& sprite, int g, int row, bool column) {
  Extremes e;
  for (int i = 0; i < kCell; ++i)
    if (LineCount(sprite, g, row, column, i) > 0) {
      // Only the first hit sets first, while last moves on with each hit. A cell without drawn
      // pixels leaves both at -1.
      if (e.first < 0) e.first = i;
      e.last = i;
    }
  return e;
}

bool PointsTowards(const SpriteBitmap& sprite, int g, int row, Direction d) {
  const bool column = d == kLeft || d == kRight;
  const Extremes e = FindExtremes(sprite, g, row, column);
  // An empty cell, or a glyph less than three lines deep, has no direction. With two lines each
  // would be the other's inner neighbour.
  if (e.first < 0 || e.last - e.first < 2) return false;
  const bool towardsStart = d == kLeft || d == kUp;
  const int tip = towardsStart ? e.first : e.last;
  const int inside = towardsStart ? tip + 1 : tip - 1;
  // With column counts 1, 3, 5 from the left, the left tip gives 1 < 3 and points left, while the
  // right tip gives 5 < 3 and does not point right. Equal counts do not point either way.
  return LineCount(sprite, g, row, column, tip) < LineCount(sprite, g, row, column, inside);
}

TEST(ThemeBitmap, GlyphsPointTheWayTheirButtonsGo) {
  const SpriteBitmap& sprite = Sprite();
  ASSERT_TRUE(sprite.Loaded());
  const struct {
    int glyph;
    Direction towards;
    // The opposite direction is tested too, because a shape that narrows at both ends, such as a
    // diamond, would satisfy towards on its own.
    Direction notTowards;
    const char* name;
  } glyphs[] = {
      {0, kRight, kLeft, "arrow right (next)"},       {1, kLeft, kRight, "arrow left (back)"},
      {2, kDown, kUp, "triangle down (menu)"},        {4, kLeft, kRight, "double chevron left"},
      {5, kRight, kLeft, "double chevron right"},     {6, kUp, kDown, "double chevron up"},
      {7, kDown, kUp, "double chevron down"},         {8, kLeft, kRight, "small triangle left"},
      {9, kRight, kLeft, "small triangle right"},     {10, kUp, kDown, "small triangle up"},
      {11, kDown, kUp, "small triangle down"},
  };
  for (int row : {30, 47, 64, 160, 177, 194}) {
    for (const auto& glyph : glyphs) {
      EXPECT_TRUE(PointsTowards(sprite, glyph.glyph, row, glyph.towards)) << glyph.name << ", row " << row;
      EXPECT_FALSE(PointsTowards(sprite, glyph.glyph, row, glyph.notTowards)) << glyph.name << ", row " << row;
    }
  }
}

}  // namespace
