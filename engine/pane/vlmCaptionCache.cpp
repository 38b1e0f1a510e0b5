#include "engine/pane/vlmCaptionCache.h"

#include <cstring>

#include "engine/base/vlmGlobals.h"

namespace vlm {
namespace {

// Captions come and go with the forms of a place; past this many texts the sizes are
// measured afresh rather than kept without end.
constexpr size_t kMostSizes = 256;

bool SameFont(const LOGFONTW& a, const LOGFONTW& b) noexcept { return std::memcmp(&a, &b, sizeof(LOGFONTW)) == 0; }

}  // namespace

void TvlmCaptionCache::Kept::Forget() noexcept {
  tried = false;
  font.reset();
  sizes.clear();
}

TvlmCaptionCache::~TvlmCaptionCache() {
  // The fonts and the graphics go before the canvas they were made on.
  FMenu.Forget();
  FOwn.Forget();
  FGraphics.reset();
  if (FCanvas) DeleteDC(FCanvas);
}

// A screen-compatible memory DC, which any thread may use.
HDC TvlmCaptionCache::Canvas() noexcept {
  if (!FCanvas) FCanvas = CreateCompatibleDC(nullptr);
  return FCanvas;
}

// The font handle goes as soon as GDI+ has its own font made from it.
TvlmGPFont* TvlmCaptionCache::Make(Kept& kept, const LOGFONTW& description) {
  if (kept.tried && SameFont(kept.description, description)) return kept.font.get();
  kept.Forget();
  kept.tried = true;
  kept.description = description;
  FontHandle handle(CreateFontIndirectW(&description));
  if (!handle.get()) return nullptr;
  auto font = std::make_unique<TvlmGPFont>(Canvas(), handle.get());
  ++FFontsMade;
  if (font->NativeHandle()) kept.font = std::move(font);
  return kept.font.get();
}

TvlmGPFont* TvlmCaptionCache::Font(const LOGFONTW& own, float scale, bool fallback) {
  if (scale != FScale) {
    FMenu.Forget();
    FOwn.Forget();
    FScale = scale;
  }
  LOGFONTW menu{};
  const bool haveMenu = GetNonClientLogFont(1, FW_BOLD, menu);
  if (haveMenu != FHaveMenu) FMenu.Forget();
  FHaveMenu = haveMenu;
  if (haveMenu)
    if (TvlmGPFont* font = Make(FMenu, menu)) return font;
  return fallback ? Make(FOwn, own) : nullptr;
}

SIZE TvlmCaptionCache::Measure(TvlmGPFont* font, const std::wstring& text) {
  Kept* kept = font && font == FMenu.font.get() ? &FMenu : font && font == FOwn.font.get() ? &FOwn : nullptr;
  if (kept) {
    if (auto found = kept->sizes.find(text); found != kept->sizes.end()) return found->second;
  }
  if (!FGraphics && Canvas()) FGraphics = std::make_unique<TvlmGPGraphics>(Canvas());
  const SIZE size = MeasureText(text, FGraphics.get(), font);
  ++FMeasured;
  if (kept) {
    if (kept->sizes.size() >= kMostSizes) kept->sizes.clear();
    kept->sizes.emplace(text, size);
  }
  return size;
}

}  // namespace vlm
