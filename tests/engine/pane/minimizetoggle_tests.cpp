// Which panes offer the minimize button: only those docked along one edge of the host.
#include <gtest/gtest.h>
#include <windows.h>

#include "classlib/Component.h"
#include "engine/base/vlmGlobals.h"
#include "engine/forms/vlmForm.h"
#include "engine/forms/vlmFormRegion.h"
#include "engine/pane/vlmContainerPane.h"
#include "tests/engine/engine_environment.h"
#include "tests/engine/engine_test_support.h"
#include "tests/engine/pane/pane_test_support.h"

using namespace vlm;

namespace {

class MinimizeToggleTest : public vlmtest::ErrorFreePaneTest {};

// A layout code that names no single edge (none given, or two edges at once, as a stored
// record may hold) has no strip to minimize to.
TEST_F(MinimizeToggleTest, OnlyASingleEdgeOffersTheMinimizeButton) {
  const struct {
    int32_t layout;
    bool toggles;
  } rows[] = {{wlLeft, true}, {wlBottom, true}, {0, false}, {wlLeft | wlRight, false}, {wlTop | wlLeft, false}};
  for (const auto& row : rows) {
    vlmtest::HostTree tree(L"VlmMinimizeToggleWindow");
    TvlmForm* form = vcl::Create<TvlmForm>(nullptr);
    const AppWindowProperty prop = vlmtest::Placement(tree, row.layout);
    form->ApplyAppWindowProperty(&prop);
    form->GetFormRegion()->SetState(1);
    ASSERT_NE(form->FContainerPane, nullptr) << row.layout;
    EXPECT_EQ(form->FContainerPane->CanToggleMinimized(), row.toggles) << row.layout;
    vcl::Free(form);
  }
}

}  // namespace
