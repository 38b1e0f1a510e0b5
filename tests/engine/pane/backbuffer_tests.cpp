// The pane's copy from its back buffer into a caller's DC: it paints only where the DC's
// own clip lets it, leaves out the form, and gives the DC back as it came; and the
// buffer's own fill of a background.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <memory>

#include "classlib/Component.h"
#include "engine/base/vlmGlobals.h"
#include "engine/forms/vlmForm.h"
#include "engine/drawing/vlmGdiPAPI.h"
#include "engine/pane/vlmContainerPane.h"
#include "engine/pane/vlmPaneBackBuffer.h"
#include "tests/engine/engine_environment.h"
#include "tests/engine/engine_test_support.h"
#include "tests/engine/pane/pane_test_support.h"

using namespace vlm;

namespace {

using BackBufferTest = vlmtest::ErrorFreePaneTest;

constexpr uint32_t kMarker = 0x010203;

using vlmtest::Canvas;

// One form at the left of the host: the pane is 206 x 600, the form at (1, 1) to (201, 599).
TEST_F(BackBufferTest, CopyKeepsToTheCallersClipAndGivesItBack) {
  vlmtest::HostTree tree(L"VlmBackBufferTestWindow");
  TvlmForm* form = vcl::Create<TvlmForm>(nullptr);
  const AppWindowProperty prop = vlmtest::Placement(tree, wlLeft);
  form->ApplyAppWindowProperty(&prop);
  form->FRegionWidth = 200;
  form->ShowInternal();
  vlmtest::PumpPaneMessages();
  TvlmContainerPane* pane = form->FContainerPane;
  ASSERT_NE(pane, nullptr);
  Canvas canvas(300, 700);
  // The caller lets only the band from y 100 to 400 be painted.
  HRGN band = CreateRectRgn(0, 100, 300, 400);
  SelectClipRgn(canvas.dc(), band);
  DeleteObject(band);
  const COLORREF textColor = SetTextColor(canvas.dc(), RGB(9, 8, 7));
  for (int round = 0; round < 2; ++round) {  // a rebuild, then a copy of the unchanged buffer
    if (round == 0) pane->MarkChanged();
    pane->PaintTo(canvas.dc(), 10, 20);
    const uint32_t border = canvas.At(10, 200);
    EXPECT_NE(border, kMarker) << "the pane's left border, inside the band";
    EXPECT_EQ(canvas.At(10, 50), kMarker) << "above the band";
    EXPECT_EQ(canvas.At(10, 500), kMarker) << "below the band";
    EXPECT_EQ(canvas.At(100, 200), kMarker) << "the form";
    EXPECT_EQ(canvas.At(5, 200), kMarker) << "left of the pane";
    EXPECT_NE(canvas.At(215, 200), kMarker) << "the pane's right edge";
    EXPECT_EQ(canvas.At(216, 200), kMarker) << "right of the pane";
    RECT clip{};
    EXPECT_EQ(GetClipBox(canvas.dc(), &clip), SIMPLEREGION);
    EXPECT_EQ(clip.top, 100);
    EXPECT_EQ(clip.bottom, 400);
    EXPECT_EQ(GetTextColor(canvas.dc()), RGB(9, 8, 7));
  }
  SetTextColor(canvas.dc(), textColor);
  vcl::Free(form);
}

// The background is written into the buffer's bits directly: every pixel must come out
// as GDI+'s own unsmoothed fill of the same rectangle paints it, also at and past the edges.
TEST_F(BackBufferTest, DirectFillPaintsWhatTheUnsmoothedFillPaints) {
  constexpr uint32_t kColor = 0xFF3366CC;
  const RECT rects[] = {{3, 4, 17, 9}, {0, 0, 40, 30}, {-5, 20, 8, 45}, {35, -2, 60, 3}, {10, 10, 10, 20}};
  for (const RECT& rect : rects) {
    TvlmPaneBackBuffer direct(40, 30), drawn(40, 30);
    ASSERT_TRUE(direct.Valid() && drawn.Valid());
    ASSERT_TRUE(direct.Fill(rect, kColor));
    {
      std::unique_ptr<TvlmGPGraphics> graphics = TvlmGPGraphics::CreateFromImage(drawn.Bitmap());
      graphics->SetSmoothingMode(Gdiplus::SmoothingModeNone);
      TvlmGPSolidBrush brush(kColor);
      graphics->FillRectangle(&brush, RectToGPRect(rect));
    }
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) {
        TvlmColor a = 0, b = 0;
        direct.Bitmap()->GetPixel(x, y, a);
        drawn.Bitmap()->GetPixel(x, y, b);
        ASSERT_EQ(a, b) << testing::PrintToString(rect) << " at " << x << ", " << y;
      }
  }
}

}  // namespace
