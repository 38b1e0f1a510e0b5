/*
 * Holds the size and state of a form's region and turns state changes into showing or hiding the
 * form.
 */
#include "vlmFormRegion.h"

#include "vlmForm.h"

namespace vlm {

void TvlmFormRegion::Refresh() {
  int32_t extent = 0;
  FForm->GetRegionExtent(extent);
  FSize = extent;
  FState = static_cast<uint8_t>(FForm->GetDefaultRegionState());
}

void TvlmFormRegion::UpdateSize() {
  if (!FForm->FInjected || FForm->IsFixedSize()) return;
  int32_t extent = 0;
  FForm->GetRegionExtent(extent);
  // An extent of zero keeps the last known size.
  if (extent > 0) FSize = extent;
}

void TvlmFormRegion::SetState(int32_t state) {
  const uint8_t old = FState;
  const auto value = static_cast<uint8_t>(state);
  if (value == old || value < 1 || value > 3) return;
  FState = value;
  if (!FForm->FInjected) return;
  // Minimizing counts as showing when it comes from hidden (2 to 3), but as hiding when it comes
  // from normal (1 to 3).
  if (value == 1 || (value == 3 && old == 2))
    FForm->ShowOnTop();
  else
    FForm->HideOfTop();
}

void TvlmFormRegion::StoreRegion(int32_t size, uint8_t state) noexcept {
  if (size > 0) FSize = size;
  if (state != 0) FState = state;
}

}  // namespace vlm
