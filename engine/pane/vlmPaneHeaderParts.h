#pragma once
// The pane's header: the title bar of a normal pane, the strip of a minimized one.
#include "engine/pane/vlmPaneParts.h"

namespace vlm {

class TvlmPanePartHeader : public TvlmPanePart {
 public:
  using TvlmPanePart::TvlmPanePart;
  const wchar_t* ClassName() const noexcept override { return L"TvlmPanePartHeader"; }
  // The navigate, close and minimize buttons, the caption and the minimized gallery are
  // not built yet: until then the header is one strip without children.
  void CreateParts() override {}
  // The header strip of either look, then the children.
  void Paint(TvlmGPGraphics& graphics) override;
};

}  // namespace vlm
