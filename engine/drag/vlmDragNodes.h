#pragma once
// The drop targets of the drag overlay. A node knows its target window, the side it
// stands for, where its button lies on the overlay, how it paints, which rectangle the
// docked pane would cover and what it tells the dragged form when hovered. The overlay's
// root holds the top-level targets; a compass holds the buttons around its centre.
// Rectangles are overlay coordinates, computed once when the node is made.
#include <windows.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/base/vlmLifetime.h"
#include "engine/forms/vlmForm.h"

namespace vlm {

class TvlmGPGraphics;
class TvlmRegionDragContainer;

class TvlmDragCustomControl {
 public:
  // The plain constructor: a node with only its child list (the overlay's root). Other
  // nodes come from Make, which runs the virtual Create on the new node.
  TvlmDragCustomControl() = default;
  virtual ~TvlmDragCustomControl();
  TvlmDragCustomControl(const TvlmDragCustomControl&) = delete;
  TvlmDragCustomControl& operator=(const TvlmDragCustomControl&) = delete;

  template <class Node>
  static std::unique_ptr<TvlmDragCustomControl> Make(TvlmDragCustomControl* parent, TvlmRegionDragContainer* overlay,
                                                     int32_t itemType, int32_t layout, HWND targetWindow) {
    std::unique_ptr<TvlmDragCustomControl> node = std::make_unique<Node>();
    node->Create(parent, overlay, itemType, layout, targetWindow);
    return node;
  }

  // Virtual operations in their slot order.
  virtual void CalcButtonRect() {}
  virtual void GetDropInfo(DragLayoutParams& params);
  virtual void AdjustPreviewRect(RECT& rect);
  virtual void Paint(TvlmGPGraphics* graphics);
  virtual void GetTargetRect(int32_t layout, RECT& rect);
  virtual void Create(TvlmDragCustomControl* parent, TvlmRegionDragContainer* overlay, int32_t itemType, int32_t layout,
                      HWND targetWindow);

  // The leaf whose button holds the point (left and top edges inside), or null.
  TvlmDragCustomControl* FindNodeAt(POINT point);
  void SetHotState(uint8_t state);
  void AddChild(std::unique_ptr<TvlmDragCustomControl> child);

  TvlmDragCustomControl* ParentNode() const noexcept { return FParentNode; }
  const std::vector<std::unique_ptr<TvlmDragCustomControl>>& Children() const noexcept { return FChildren; }
  const RECT& ButtonRect() const noexcept { return FButtonRect; }
  const RECT& TargetRect() const noexcept { return FTargetRect; }
  const RECT& ClientRect() const noexcept { return FClientRect; }
  int32_t NodeItemType() const noexcept { return FNodeItemType; }
  int32_t NodeLayout() const noexcept { return FNodeLayout; }
  HWND NodeTarget() const noexcept { return FNodeTarget; }
  uint8_t HotState() const noexcept { return FHotState; }

 protected:
  // Stores what every node keeps, without computing anything.
  void Store(TvlmDragCustomControl* parent, TvlmRegionDragContainer* overlay, int32_t itemType, int32_t layout,
             HWND targetWindow) noexcept;
  // The target's host position, else its window rectangle, relative to the overlay.
  void HostPositionRect(int32_t layout, RECT& rect);
  // Screen coordinates to overlay coordinates.
  void ToOverlay(RECT& rect) const noexcept;
  // False once the overlay is gone: a node is made with sends to its target window,
  // and what runs meanwhile may end the drag.
  bool OverlayAlive() const noexcept { return FOverlay && FOverlayAlive.Alive(); }
  bool OverlayGone() const noexcept { return FOverlay && !OverlayAlive(); }
  // The button as a compass button would have it: arrows on the sides of the 88-pixel
  // square centred in the target rectangle, the centre button in its middle.
  void PlaceAsCompassButton(RECT& button, int32_t spriteWidth, int32_t spriteHeight) const noexcept;
  void CalcControlButtonRect(bool asCompassButton);
  // The top-left corner of the compass square, for painting the compass.
  void CalcCompassCorner();
  void PaintCompass(TvlmGPGraphics* graphics);

  TvlmDragCustomControl* FParentNode = nullptr;
  TvlmRegionDragContainer* FOverlay = nullptr;
  TvlmLifeWatch FOverlayAlive;
  std::vector<std::unique_ptr<TvlmDragCustomControl>> FChildren;
  RECT FButtonRect{};
  RECT FTargetRect{};
  RECT FClientRect{};
  int32_t FNodeItemType = 0;
  int32_t FNodeLayout = 0;
  HWND FNodeTarget = nullptr;
  uint8_t FHotState = 0;
};

// An arrow at one side of a plain target, or a button of a plain compass.
class TvlmDragControl : public TvlmDragCustomControl {
 public:
  void CalcButtonRect() override;
  void Paint(TvlmGPGraphics* graphics) override;
};

// The compass of a plain target: left, right, top, bottom and centre buttons.
class TvlmDragControlTotal : public TvlmDragCustomControl {
 public:
  void Create(TvlmDragCustomControl* parent, TvlmRegionDragContainer* overlay, int32_t itemType, int32_t layout,
              HWND targetWindow) override;
  void CalcButtonRect() override;
  void Paint(TvlmGPGraphics* graphics) override;
};

// One side of an Office custom-task-pane dock site, found by its window text; the target
// is the room beyond the dock site, or the service task pane inside it.
class TvlmDragControlCTP : public TvlmDragControl {
 public:
  void Create(TvlmDragCustomControl* parent, TvlmRegionDragContainer* overlay, int32_t itemType, int32_t layout,
              HWND targetWindow) override;
  void GetDropInfo(DragLayoutParams& params) override;
  void GetTargetRect(int32_t layout, RECT& rect) override;
  void AdjustPreviewRect(RECT& rect) override;
  HWND ServiceWindow() const noexcept { return FServiceWindow; }

 private:
  HWND FServiceWindow = nullptr;
};

// An arrow of a reading-pane region, alone or in a reading-pane compass; it always
// stands where it would stand in a compass centred on its target.
class TvlmDragControlRP : public TvlmDragControl {
 public:
  void CalcButtonRect() override;
  void GetTargetRect(int32_t layout, RECT& rect) override;
  void AdjustPreviewRect(RECT& rect) override;
};

// The compass of a reading-pane region: four arrows, no centre button.
class TvlmDragControlTotalRP : public TvlmDragCustomControl {
 public:
  void Create(TvlmDragCustomControl* parent, TvlmRegionDragContainer* overlay, int32_t itemType, int32_t layout,
              HWND targetWindow) override;
  void CalcButtonRect() override;
  void Paint(TvlmGPGraphics* graphics) override;
  void GetTargetRect(int32_t layout, RECT& rect) override;
};

// Half of value, rounded to the nearest integer with halves to even.
constexpr int32_t HalfRounded(int32_t value) noexcept {
  const int32_t floor = value >= 0 ? value / 2 : -((-value + 1) / 2);
  if (value - 2 * floor == 0) return floor;
  return (floor % 2 == 0) ? floor : floor + 1;
}

// origin + span / 2, rounded as a whole: at an odd origin the half falls the other way
// than in span / 2 alone.
constexpr int32_t AtHalf(int32_t origin, int32_t span) noexcept { return HalfRounded(2 * origin + span); }

}  // namespace vlm
