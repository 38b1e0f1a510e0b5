// The pane's caption fonts and measured caption sizes: made once and kept across layouts
// and repaints, measured again only for a new text, made anew when the system's menu
// font changes.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstddef>

#include "classlib/Component.h"
#include "engine/forms/vlmForm.h"
#include "engine/forms/vlmFormRegion.h"
#include "engine/pane/vlmContainerPane.h"
#include "tests/engine/engine_environment.h"
#include "tests/engine/engine_test_support.h"
#include "tests/engine/pane/pane_test_support.h"

using namespace vlm;

namespace {

using vlmtest::StateForm;
using CaptionCacheTest = vlmtest::ErrorFreePaneTest;

// A form at the top of the host with its header shown, normal or minimized (the strip's
// gallery measures its items' captions).
class TopPane {
 public:
  explicit TopPane(int32_t state) : frame(L"VlmCaptionCacheTestWindow") {
    auto* f = vcl::Create<StateForm<TvlmForm>>(nullptr);
    f->startState = state;
    form = f;
    AppWindowProperty prop = vlmtest::Placement(frame.host(), frame.frame(), wlTop, itExcelWorkbookArea, hvVersion12);
    prop.Splitter = 1;
    prop.AlwaysShowHeader = 1;
    form->ApplyAppWindowProperty(&prop);
    form->FRegionHeight = 150;
    form->ShowInternal();
    if (form->RegionState() != state) form->GetFormRegion()->SetState(state);
    pane = form->FContainerPane;
    vlmtest::PumpPaneMessages();
  }
  ~TopPane() { vcl::Free(form); }
  TopPane(const TopPane&) = delete;
  TopPane& operator=(const TopPane&) = delete;

  // The tree laid out again and the buffer rebuilt, as a host resize and its repaint do.
  void Relayout(vlmtest::Canvas& canvas) {
    RECT client{};
    GetClientRect(pane->Handle(), &client);
    pane->UpdatePartBounds(client.right, client.bottom);
    pane->MarkChanged();
    pane->PaintTo(canvas.dc(), 0, 0);
  }

  vlmtest::HostTree frame;
  TvlmForm* form = nullptr;
  TvlmContainerPane* pane = nullptr;
};

TEST_F(CaptionCacheTest, EachCaptionIsMeasuredOnceAcrossLayoutsAndRepaints) {
  for (int32_t state : {1, 3}) {
    TopPane place(state);
    TvlmContainerPane* pane = place.pane;
    ASSERT_NE(pane, nullptr);
    vlmtest::Canvas canvas(820, 200);
    pane->SetCaption(L"Alpha caption");
    place.Relayout(canvas);
    const TvlmCaptionCache& cache = pane->Captions();
    const unsigned fonts = cache.FontsMade();
    const unsigned measured = cache.Measured();
    EXPECT_GT(fonts, 0u) << state;
    EXPECT_GT(measured, 0u) << state << ": the header's caption or the gallery's items";
    for (int i = 0; i < 3; ++i) place.Relayout(canvas);
    EXPECT_EQ(cache.FontsMade(), fonts) << state;
    EXPECT_EQ(cache.Measured(), measured) << state;
    if (state != 1) continue;
    // The normal header draws the pane's caption: a new text is measured, a known one not.
    pane->SetCaption(L"Beta caption");
    place.Relayout(canvas);
    const unsigned afterBeta = cache.Measured();
    EXPECT_GT(afterBeta, measured);
    pane->SetCaption(L"Alpha caption");
    place.Relayout(canvas);
    place.Relayout(canvas);
    EXPECT_EQ(cache.Measured(), afterBeta) << "both texts are known";
    EXPECT_EQ(cache.FontsMade(), fonts);
  }
}

// Metrics changed for this process only (no broadcast, nothing stored), and put back.
class MenuFontHeight {
 public:
  explicit MenuFontHeight(LONG delta) {
    metrics_.cbSize = offsetof(NONCLIENTMETRICSW, iPaddedBorderWidth);
    ok_ = SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, metrics_.cbSize, &metrics_, 0) != FALSE;
    if (!ok_) return;
    NONCLIENTMETRICSW changed = metrics_;
    changed.lfMenuFont.lfHeight += changed.lfMenuFont.lfHeight < 0 ? -delta : delta;
    ok_ = SystemParametersInfoW(SPI_SETNONCLIENTMETRICS, changed.cbSize, &changed, 0) != FALSE;
  }
  ~MenuFontHeight() {
    if (ok_) SystemParametersInfoW(SPI_SETNONCLIENTMETRICS, metrics_.cbSize, &metrics_, 0);
  }
  MenuFontHeight(const MenuFontHeight&) = delete;
  MenuFontHeight& operator=(const MenuFontHeight&) = delete;
  bool ok() const { return ok_; }

 private:
  NONCLIENTMETRICSW metrics_{};
  bool ok_ = false;
};

TEST_F(CaptionCacheTest, ANewMenuFontMakesTheFontsAndMeasuresAgain) {
  TopPane place(1);
  TvlmContainerPane* pane = place.pane;
  ASSERT_NE(pane, nullptr);
  vlmtest::Canvas canvas(820, 200);
  pane->SetCaption(L"Alpha caption");
  place.Relayout(canvas);
  const TvlmCaptionCache& cache = pane->Captions();
  const unsigned fonts = cache.FontsMade();
  const unsigned measured = cache.Measured();
  {
    MenuFontHeight larger(4);
    ASSERT_TRUE(larger.ok());
    place.Relayout(canvas);
    EXPECT_EQ(cache.FontsMade(), fonts + 1);
    EXPECT_GT(cache.Measured(), measured) << "the same text in the new font";
  }
  const unsigned inNewFont = cache.Measured();
  place.Relayout(canvas);
  EXPECT_EQ(cache.FontsMade(), fonts + 2) << "the font as it was, made again";
  EXPECT_GT(cache.Measured(), inNewFont);
}

}  // namespace
