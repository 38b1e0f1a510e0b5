// The pane's copy from its back buffer into a caller's DC: it paints only where the DC's
// own clip lets it, leaves out the form, and gives the DC back as it came.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>

#include "classlib/Component.h"
#include "engine/base/vlmGlobals.h"
#include "engine/forms/vlmForm.h"
#include "engine/pane/vlmContainerPane.h"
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

}  // namespace
