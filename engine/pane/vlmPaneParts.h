#pragma once
// The chrome of a container pane as a tree of plain objects: every part knows its
// rectangle in the pane's client coordinates, lays its children out along one axis,
// answers hit tests and reacts to the mouse messages the pane routes to it. The pane
// rebuilds the whole tree from its current state on every relayout.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace vlm {

class TvlmContainerPane;
class TvlmGPGraphics;
class TvlmGPRegion;
class TvlmPanePart;
class TvlmPanePartHeader;

enum PanePartState : uint8_t { psNormal, psHot, psPressed, psDisabled };

// A part class: makes a part of its kind, fully built (defaults set, children made).
using TvlmPanePartClass = std::unique_ptr<TvlmPanePart> (*)(TvlmContainerPane* pane, int32_t priority,
                                                            TvlmPanePart* parent);
using TvlmPanePartEvent = std::function<void(TvlmPanePart* sender)>;

class TvlmPanePart {
 public:
  // Use a part class (PartClass<T>) to make one: its defaults and children come from
  // virtual operations, which a constructor cannot reach.
  TvlmPanePart(TvlmContainerPane* pane, int32_t priority, TvlmPanePart* parent) noexcept;
  virtual ~TvlmPanePart();
  TvlmPanePart(const TvlmPanePart&) = delete;
  TvlmPanePart& operator=(const TvlmPanePart&) = delete;

  template <class T>
  static std::unique_ptr<TvlmPanePart> Make(TvlmContainerPane* pane, int32_t priority, TvlmPanePart* parent) {
    auto part = std::make_unique<T>(pane, priority, parent);
    part->AfterConstruction();
    return part;
  }
  template <class T>
  static constexpr TvlmPanePartClass PartClass() noexcept {
    return &Make<T>;
  }

  virtual const wchar_t* ClassName() const noexcept { return L"TvlmPanePart"; }

  // Virtual operations in their slot order.
  virtual int32_t IndexInParent() const;
  virtual bool IsDisabled() { return false; }
  virtual int32_t GetHeight();
  virtual int32_t GetWidth();
  virtual int32_t GetMinWidth();
  virtual TvlmPanePart* HitTest(POINT point);
  virtual void SetState(PanePartState state);
  virtual void GetSize(int32_t& along, int32_t& across);
  virtual void InitParams();
  virtual void CreateParts() {}
  virtual bool IsHidden() { return false; }
  virtual void UpdateBounds();
  virtual void ClipRegion(TvlmGPRegion& region, int32_t dx, int32_t dy);
  virtual void Paint(TvlmGPGraphics& graphics);
  virtual void Click(TvlmPanePart* sender, POINT point);
  virtual void MouseDown(WPARAM keys, POINT point);
  virtual void MouseMove(UINT mouseMsg, POINT point);
  virtual void DblClick(TvlmPanePart* sender, POINT point);

  TvlmPanePart* AddPart(TvlmPanePartClass partClass, int32_t priority);
  template <class T>
  T* AddPart(int32_t priority) {
    return static_cast<T*>(AddPart(PartClass<T>(), priority));
  }
  TvlmPanePart* AddChild(std::unique_ptr<TvlmPanePart> part);
  TvlmPanePart* GetChild(int32_t index) const noexcept;
  int32_t ChildCount() const noexcept { return static_cast<int32_t>(Parts.size()); }
  int32_t GetExtent() const noexcept;
  void GetNaturalSize(int32_t& along, int32_t& across) const;
  bool HasStretch() const;
  // Every new rectangle rebuilds the whole subtree from the pane's current state.
  void SetBounds(const RECT& bounds);
  void SetChildrenState(PanePartState state, const TvlmPanePart* except, bool recursive) noexcept;
  void DeleteParts();

  TvlmContainerPane* Pane() const noexcept { return FPane; }
  TvlmPanePart* Parent() const noexcept { return FParent; }
  int32_t Orientation() const noexcept;  // 1 left to right, 0 top to bottom
  int32_t MarginAlong() const noexcept { return Orientation() == 1 ? MarginX : MarginY; }

  RECT Bounds{};
  PanePartState State = psNormal;
  int32_t PartPriority;
  bool Stretch = false;
  int32_t MarginX = 0;
  int32_t MarginY = 0;
  int32_t DefaultHeight = 0;
  int32_t DefaultWidth = 0;
  int32_t Spacing = 0;
  TvlmPanePartEvent OnClick;
  bool AllowDrag = true;
  TvlmPanePartEvent OnDblClick;

 protected:
  // Told when a child leaves Parts, before it is freed or handed to the pane to free.
  virtual void ChildRemoved(TvlmPanePart* child) noexcept { (void)child; }
  // Takes the child at the index out of Parts (the place stays empty) and frees it.
  void RemoveChildAt(size_t index);

  std::vector<std::unique_ptr<TvlmPanePart>> Parts;

 private:
  void AfterConstruction();
  // One pass of the box layout; true when a hidden child was removed.
  bool LayoutPass();
  void FreeChild(std::unique_ptr<TvlmPanePart> child);

  TvlmContainerPane* FPane;
  TvlmPanePart* FParent;
};

class TvlmPanePartSplitter;
class TvlmPanePartFormArea;

// The root: header, splitter and form area placed by side and region state.
class TvlmPanePartMain : public TvlmPanePart {
 public:
  using TvlmPanePart::TvlmPanePart;
  const wchar_t* ClassName() const noexcept override { return L"TvlmPanePartMain"; }
  void InitParams() override;
  void CreateParts() override;
  void UpdateBounds() override;
  void Paint(TvlmGPGraphics& graphics) override;

  TvlmPanePartFormArea* FormArea = nullptr;
  TvlmPanePartSplitter* Splitter = nullptr;
  TvlmPanePartHeader* Header = nullptr;

 protected:
  void ChildRemoved(TvlmPanePart* child) noexcept override;
};

class TvlmPanePartSplitterButton;

// The splitter bar beside the form area; its grip toggles the region hidden.
class TvlmPanePartSplitter : public TvlmPanePart {
 public:
  using TvlmPanePart::TvlmPanePart;
  const wchar_t* ClassName() const noexcept override { return L"TvlmPanePartSplitter"; }
  void InitParams() override;
  void CreateParts() override;
  void UpdateBounds() override;
  TvlmPanePart* HitTest(POINT point) override;
  void SetState(PanePartState state) override;
  void MouseMove(UINT mouseMsg, POINT point) override;
  void MouseDown(WPARAM keys, POINT point) override;
  void DblClick(TvlmPanePart* sender, POINT point) override;
  void Paint(TvlmGPGraphics& graphics) override;

  TvlmPanePartSplitterButton* Grip = nullptr;

 protected:
  void ChildRemoved(TvlmPanePart* child) noexcept override;
};

class TvlmPanePartSplitterButton : public TvlmPanePart {
 public:
  using TvlmPanePart::TvlmPanePart;
  const wchar_t* ClassName() const noexcept override { return L"TvlmPanePartSplitterButton"; }
  void InitParams() override;
  void MouseMove(UINT mouseMsg, POINT point) override;
  void Paint(TvlmGPGraphics& graphics) override;
};

// The room of the form; the mouse over it belongs to the form window.
class TvlmPanePartFormArea : public TvlmPanePart {
 public:
  using TvlmPanePart::TvlmPanePart;
  const wchar_t* ClassName() const noexcept override { return L"TvlmPanePartFormArea"; }
  void InitParams() override;
  TvlmPanePart* HitTest(POINT) override { return nullptr; }
  void UpdateBounds() override;
  void ClipRegion(TvlmGPRegion& region, int32_t dx, int32_t dy) override;
  void Paint(TvlmGPGraphics& graphics) override;

  RECT FormRect{};
};

}  // namespace vlm
