// A pane button's glyph placed against an edge keeps the pane's own button size from that
// edge, so that on a scaled screen it lines up with the glyphs of the other buttons.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>

#include "classlib/Component.h"
#include "engine/drawing/vlmGdiPAPI.h"
#include "engine/pane/vlmContainerPane.h"
#include "tests/engine/engine_environment.h"
#include "tests/engine/gdiplus_environment.h"
#include "tests/engine/pane/pane_test_support.h"

using namespace vlm;

namespace {

constexpr TvlmColor kKey = MakeColorRGB(0, 0, 0);
constexpr TvlmColor kGlyph = MakeColorRGB(0, 255, 0);
constexpr TvlmColor kWhite = MakeColorRGB(255, 255, 255);

// Glyph 0 is a square of cell pixels 6 to 10 on the key colour.
std::unique_ptr<TvlmGPBitmap> MakeSprites() {
  auto bitmap = std::make_unique<TvlmGPBitmap>(212, 213, PixelFormat24bppRGB);
  for (int y = 0; y < 213; ++y)
    for (int x = 0; x < 212; ++x) bitmap->SetPixel(x, y, kKey);
  for (int y = 6; y <= 10; ++y)
    for (int x = 6; x <= 10; ++x) bitmap->SetPixel(x, 30 + y, kGlyph);
  return bitmap;
}

// Buttons of 21 by 25 pixels, as a scaled screen gives them.
class ScaledPane : public TvlmContainerPane {
 public:
  using TvlmContainerPane::TvlmContainerPane;
  int32_t GetButtonWidth() override { return 21; }
  int32_t GetButtonHeight() override { return 25; }
};

using PaneButtonTest = vlmtest::ErrorFreePaneTest;

TEST_F(PaneButtonTest, GlyphAgainstAnEdgeKeepsThePanesButtonSize) {
  auto* pane = vcl::Create<ScaledPane>(nullptr);
  manager.locations.clear();  // no link
  pane->AdoptThemeBitmap(MakeSprites());
  pane->SetScheme(tiLunaBlue);
  // A 40 by 40 button; against an edge the glyph lies (button size - 17) / 2 from it:
  // (21 - 17) / 2 = 2 across, (25 - 17) / 2 = 4 down; centred it lies (40 - 17) / 2 = 12 in.
  const struct {
    uint8_t placement;
    int x, y;  // the glyph cell's origin
  } cases[] = {{0, 12, 12}, {1, 12, 4}, {2, 12, 40 - 17 - 4}, {3, 2, 12}, {4, 40 - 17 - 2, 12}};
  for (const auto& c : cases) {
    TvlmGPBitmap sheet(40, 40, PixelFormat32bppARGB);
    std::unique_ptr<TvlmGPGraphics> graphics = TvlmGPGraphics::CreateFromImage(&sheet);
    TvlmGPSolidBrush white(kWhite);
    graphics->FillRectangle(&white, 0, 0, 40, 40);
    pane->DrawPaneButton(graphics.get(), RECT{0, 0, 40, 40}, 1, 0, 0, c.placement);
    auto at = [&](int x, int y) {
      TvlmColor color = 0;
      sheet.GetPixel(x, y, color);
      return color;
    };
    EXPECT_EQ(at(c.x + 6, c.y + 6), kGlyph) << int(c.placement);
    EXPECT_EQ(at(c.x + 10, c.y + 10), kGlyph) << int(c.placement);
    EXPECT_EQ(at(c.x + 5, c.y + 5), kWhite) << int(c.placement);
    EXPECT_EQ(at(c.x + 11, c.y + 11), kWhite) << int(c.placement);
  }
  vcl::Free(pane);
}

}  // namespace
