#pragma once
// The pane's header: the title bar of a normal pane (browse buttons, caption area, close
// and minimize buttons), the strip of a minimized one (minimize button, separator and
// the gallery of forms).
#include "engine/pane/vlmPaneParts.h"

namespace vlm {

class TvlmPanePartHeader : public TvlmPanePart {
 public:
  using TvlmPanePart::TvlmPanePart;
  const wchar_t* ClassName() const noexcept override { return L"TvlmPanePartHeader"; }
  void InitParams() override;
  // The children follow the region state; their priorities decide what a short header drops.
  void CreateParts() override;
  // The header strip of either look, then the children.
  void Paint(TvlmGPGraphics& graphics) override;
};

// Holds the back and next buttons.
class TvlmPanePartNavigateButtons : public TvlmPanePart {
 public:
  using TvlmPanePart::TvlmPanePart;
  const wchar_t* ClassName() const noexcept override { return L"TvlmPanePartNavigateButtons"; }
  void InitParams() override;
  void CreateParts() override;
};

// A button showing one picture of the theme bitmap.
class TvlmPanePartButton : public TvlmPanePart {
 public:
  using TvlmPanePart::TvlmPanePart;
  const wchar_t* ClassName() const noexcept override { return L"TvlmPanePartButton"; }
  void InitParams() override;
  void Paint(TvlmGPGraphics& graphics) override;

  uint8_t Sprite = 6;

 protected:
  void PaintGlyph(TvlmGPGraphics& graphics, int sprite);
};

class TvlmPanePartBackButton : public TvlmPanePartButton {
 public:
  using TvlmPanePartButton::TvlmPanePartButton;
  const wchar_t* ClassName() const noexcept override { return L"TvlmPanePartBackButton"; }
  bool IsDisabled() override;
  void InitParams() override;
};

class TvlmPanePartNextButton : public TvlmPanePartButton {
 public:
  using TvlmPanePartButton::TvlmPanePartButton;
  const wchar_t* ClassName() const noexcept override { return L"TvlmPanePartNextButton"; }
  bool IsDisabled() override;
  void InitParams() override;
};

class TvlmPanePartCloseButton : public TvlmPanePartButton {
 public:
  using TvlmPanePartButton::TvlmPanePartButton;
  const wchar_t* ClassName() const noexcept override { return L"TvlmPanePartCloseButton"; }
  void InitParams() override;
};

class TvlmPanePartMinimizeButton : public TvlmPanePartButton {
 public:
  using TvlmPanePartButton::TvlmPanePartButton;
  const wchar_t* ClassName() const noexcept override { return L"TvlmPanePartMinimizeButton"; }
  void InitParams() override;
  // The chevron points where the region goes: towards its edge to minimize, away to restore.
  void Paint(TvlmGPGraphics& graphics) override;
  int GlyphSprite() const;
};

// The arrow of the forms menu.
class TvlmPanePartMenuButton : public TvlmPanePartButton {
 public:
  using TvlmPanePartButton::TvlmPanePartButton;
  const wchar_t* ClassName() const noexcept override { return L"TvlmPanePartMenuButton"; }
  void InitParams() override;
};

// Icon, caption and menu arrow as one click target.
class TvlmPanePartMenuAndCaptionEx : public TvlmPanePart {
 public:
  using TvlmPanePart::TvlmPanePart;
  const wchar_t* ClassName() const noexcept override { return L"TvlmPanePartMenuAndCaptionEx"; }
  void InitParams() override;
  void CreateParts() override;
  TvlmPanePart* HitTest(POINT point) override;
  // With a single form there is no menu to open: no hot or pressed look, no click.
  void SetState(PanePartState state) override;
  void Paint(TvlmGPGraphics& graphics) override;
};

// The margin box around the form's icon.
class TvlmPanePartIconPlace : public TvlmPanePart {
 public:
  using TvlmPanePart::TvlmPanePart;
  const wchar_t* ClassName() const noexcept override { return L"TvlmPanePartIconPlace"; }
  void InitParams() override;
  void CreateParts() override;
};

class TvlmPanePartIcon : public TvlmPanePart {
 public:
  using TvlmPanePart::TvlmPanePart;
  const wchar_t* ClassName() const noexcept override { return L"TvlmPanePartIcon"; }
  bool IsDisabled() override;
  void InitParams() override;
  void Paint(TvlmGPGraphics& graphics) override;
};

class TvlmPanePartCaption : public TvlmPanePart {
 public:
  using TvlmPanePart::TvlmPanePart;
  const wchar_t* ClassName() const noexcept override { return L"TvlmPanePartCaption"; }
  void InitParams() override;
  void Paint(TvlmGPGraphics& graphics) override;
};

// The two-line divider of the minimized strip.
class TvlmPanePartSeparator : public TvlmPanePart {
 public:
  using TvlmPanePart::TvlmPanePart;
  const wchar_t* ClassName() const noexcept override { return L"TvlmPanePartSeparator"; }
  void InitParams() override;
  void Paint(TvlmGPGraphics& graphics) override;
};

class TvlmPanePartGalleryItems;

// The minimized strip's row of forms between its two scroll buttons.
class TvlmPanePartGallery : public TvlmPanePart {
 public:
  using TvlmPanePart::TvlmPanePart;
  const wchar_t* ClassName() const noexcept override { return L"TvlmPanePartGallery"; }
  void InitParams() override;
  void CreateParts() override;
  // A row that shows no item offers no scroll button: it would scroll to another empty
  // row. The buttons go and the row gets their room.
  void UpdateBounds() override;

  TvlmPanePartGalleryItems* Items = nullptr;

 protected:
  void ChildRemoved(TvlmPanePart* child) noexcept override;
};

// Scrolls the gallery back one form; shown only while forms lie before the first one shown.
class TvlmPanePartGalleryButtonBack : public TvlmPanePart {
 public:
  using TvlmPanePart::TvlmPanePart;
  const wchar_t* ClassName() const noexcept override { return L"TvlmPanePartGalleryButtonBack"; }
  void InitParams() override;
  bool IsHidden() override;
  void Paint(TvlmGPGraphics& graphics) override;
};

// Scrolls the gallery forward one form; shown only while forms lie after the last one shown.
class TvlmPanePartGalleryButtonNext : public TvlmPanePart {
 public:
  using TvlmPanePart::TvlmPanePart;
  const wchar_t* ClassName() const noexcept override { return L"TvlmPanePartGalleryButtonNext"; }
  void InitParams() override;
  bool IsHidden() override;
  void Paint(TvlmGPGraphics& graphics) override;
};

// One item per form of the place, as many as fit from the pane's first gallery index.
class TvlmPanePartGalleryItems : public TvlmPanePart {
 public:
  using TvlmPanePart::TvlmPanePart;
  const wchar_t* ClassName() const noexcept override { return L"TvlmPanePartGalleryItems"; }
  void InitParams() override;
  void CreateParts() override;
  int32_t GetWidth() override;
  void UpdateBounds() override;
  void Paint(TvlmGPGraphics& graphics) override;

  int32_t FirstIndex = 0;
  int32_t LastIndex = 0;

 private:
  void LayoutItems();
};

class TvlmPanePartGalleryItem : public TvlmPanePart {
 public:
  using TvlmPanePart::TvlmPanePart;
  const wchar_t* ClassName() const noexcept override { return L"TvlmPanePartGalleryItem"; }
  int32_t IndexInParent() const override { return FormIndex; }
  int32_t GetWidth() override;
  TvlmPanePart* HitTest(POINT point) override;
  void InitParams() override;
  void CreateParts() override;
  void Paint(TvlmGPGraphics& graphics) override;

  int32_t FormIndex = -1;  // in the pane's container
};

class TvlmPanePartGalleryItemCaption : public TvlmPanePart {
 public:
  using TvlmPanePart::TvlmPanePart;
  const wchar_t* ClassName() const noexcept override { return L"TvlmPanePartGalleryItemCaption"; }
  int32_t GetMinWidth() override;
  void GetSize(int32_t& along, int32_t& across) override;
  void InitParams() override;
  void Paint(TvlmGPGraphics& graphics) override;
};

class TvlmPanePartGalleryItemIcon : public TvlmPanePart {
 public:
  using TvlmPanePart::TvlmPanePart;
  const wchar_t* ClassName() const noexcept override { return L"TvlmPanePartGalleryItemIcon"; }
  void InitParams() override;
  void Paint(TvlmGPGraphics& graphics) override;
};

}  // namespace vlm
