// The caret blink time is a setting of the whole system: a theme that stopped the blinking
// for a drag gives it back when it goes, even if the drag never ended.
#include <gtest/gtest.h>
#include <windows.h>

#include "classlib/Component.h"
#include "engine/drawing/vlmTheme.h"
#include "tests/engine/engine_environment.h"

namespace {

TEST(CaretBlink, ThemeFreedWithTheBlinkingStoppedRestoresIt) {
  const UINT original = GetCaretBlinkTime();
  SetCaretBlinkTime(450);
  auto* theme = vcl::Create<vlm::TvlmTheme>(nullptr);
  theme->SetCaretBlink(false);
  ASSERT_EQ(GetCaretBlinkTime(), 65535u);
  vcl::Free(theme);
  EXPECT_EQ(GetCaretBlinkTime(), 450u);

  // A theme that never stopped it leaves it as it is.
  theme = vcl::Create<vlm::TvlmTheme>(nullptr);
  SetCaretBlinkTime(460);
  vcl::Free(theme);
  EXPECT_EQ(GetCaretBlinkTime(), 460u);
  SetCaretBlinkTime(original);
}

}  // namespace
