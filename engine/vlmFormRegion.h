#pragma once
// Size and state of a form's region.
#include <cstdint>

namespace vlm {

class TvlmForm;

class TvlmFormRegion {
 public:
  explicit TvlmFormRegion(TvlmForm* form) : FForm(form) {}

  // Size and state to start a placement with: the form's extent and default state.
  void Refresh();
  // The region size follows the form's current extent.
  void UpdateSize();
  // Moves the form between shown, hidden and minimized.
  void SetState(int32_t state);
  void StoreRegion(int32_t size, uint8_t state) noexcept;

  int32_t FSize = 0;
  uint8_t FState = 0;  // 1 normal, 2 hidden, 3 minimized; 0 before the first placement

 private:
  TvlmForm* FForm;
};

}  // namespace vlm
