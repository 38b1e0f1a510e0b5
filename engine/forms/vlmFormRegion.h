#pragma once
// Size and state of a form's region in its host window, and their persistence under the
// current user's registry.
#include <windows.h>

#include <cstdint>
#include <string>

#include "engine/base/vlmCore.h"

namespace vlm {

class TvlmForm;

class TvlmFormRegion {
 public:
  explicit TvlmFormRegion(TvlmForm* form) : FForm(form) {}
  TvlmFormRegion(const TvlmFormRegion&) = delete;
  TvlmFormRegion& operator=(const TvlmFormRegion&) = delete;

  // Decides size and state as the form is placed: from the host's place, the registry
  // or the defaults.
  void Refresh();
  // True when a usable state was read; the pair keeps what it had for anything missing
  // or unusable.
  bool Load(RegionStatePair& pair);
  // True when at least one key could be opened.
  bool Save(const RegionStatePair& pair);
  // Writes size and state; never fails the caller (a store that cannot be written is
  // logged).
  void StoreRegion(int32_t size, uint8_t state) noexcept;
  // The region size follows the form's current extent.
  void UpdateSize();
  // Moves the form between normal, hidden and minimized.
  void SetState(int32_t state);

  // Asks the link that owns the place of Layout on Window for its size and state.
  static bool QueryRegionParam(HWND window, RegionStatePair& pair, int32_t layout);
  // Hands size and state to the link that owns the place (size -1 leaves the size).
  static bool SendRegionParam(HWND window, const RegionStatePair& pair, int32_t layout);

  TvlmForm* FForm;              // the owner; not owned
  RegionStatePair FPair{0, 0};  // the pair decided last
  std::wstring FPrefix;
  int32_t FSize = 0;
  uint8_t FState = 0;  // 1 normal, 2 hidden, 3 minimized; 0 before the first placement

 private:
  bool IsPersisted() const noexcept;
};

}  // namespace vlm
