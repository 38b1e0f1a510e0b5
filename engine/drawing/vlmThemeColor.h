#pragma once
// The colour tables from which a theme fills its chrome slots: 110 opaque ARGB entries,
// numbered from 1. Entries named as system colours are read once, when the table is made.
#include <array>
#include <memory>

#include "engine/base/vlmGlobals.h"

namespace vlm {

class TvlmThemeColor {
 public:
  static constexpr int kCount = 110;

  TvlmThemeColor();
  virtual ~TvlmThemeColor() = default;
  TvlmThemeColor(const TvlmThemeColor&) = delete;
  TvlmThemeColor& operator=(const TvlmThemeColor&) = delete;

  static std::unique_ptr<TvlmThemeColor> NewInstance() { return std::make_unique<TvlmThemeColor>(); }

  // Entry 1 to kCount; 0 for any other number.
  TvlmColor Color(int entry) const noexcept;
  TvlmColor operator[](int entry) const noexcept { return Color(entry); }

 protected:
  void SetColor(int entry, TvlmColor color) noexcept;

 private:
  std::array<TvlmColor, kCount> FColors{};
};

// The Excel variant: eight entries of the base table replaced.
class TvlmXLThemeColor : public TvlmThemeColor {
 public:
  TvlmXLThemeColor();
  static std::unique_ptr<TvlmThemeColor> NewInstance() { return std::make_unique<TvlmXLThemeColor>(); }
};

// Stands for the table's class where a theme is told which kind of table to make.
using TvlmThemeColorClass = std::unique_ptr<TvlmThemeColor> (*)();

}  // namespace vlm
