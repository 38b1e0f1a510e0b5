#pragma once
// A pane's caption fonts and the sizes of the captions measured in them, kept while the
// system's menu font, the pane's own font and the scale stay as they were: a layout or a
// repaint then makes no DC, font or graphics, and measures each caption once.
#include <windows.h>

#include <memory>
#include <string>
#include <unordered_map>

#include "engine/drawing/vlmGdiPAPI.h"

namespace vlm {

class TvlmCaptionCache {
 public:
  TvlmCaptionCache() noexcept = default;
  ~TvlmCaptionCache();
  TvlmCaptionCache(const TvlmCaptionCache&) = delete;
  TvlmCaptionCache& operator=(const TvlmCaptionCache&) = delete;

  // The bold menu font as the system describes it now; when GDI+ refuses it and fallback
  // is asked for, the font that own describes; null when there is none. Either stays the
  // cache's.
  TvlmGPFont* Font(const LOGFONTW& own, float scale, bool fallback);
  // The text's size in a font that Font gave, measured on the canvas.
  SIZE Measure(TvlmGPFont* font, const std::wstring& text);
  // How often a font was made and a text measured: each change of font or scale makes
  // the fonts anew and measures again.
  unsigned FontsMade() const noexcept { return FFontsMade; }
  unsigned Measured() const noexcept { return FMeasured; }

 private:
  struct Kept {
    bool tried = false;
    LOGFONTW description{};
    std::unique_ptr<TvlmGPFont> font;
    std::unordered_map<std::wstring, SIZE> sizes;
    void Forget() noexcept;
  };
  TvlmGPFont* Make(Kept& kept, const LOGFONTW& description);
  HDC Canvas() noexcept;

  HDC FCanvas = nullptr;
  std::unique_ptr<TvlmGPGraphics> FGraphics;
  float FScale = 0.0f;
  bool FHaveMenu = false;
  Kept FMenu;
  Kept FOwn;
  unsigned FFontsMade = 0;
  unsigned FMeasured = 0;
};

}  // namespace vlm
