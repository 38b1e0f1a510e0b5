#pragma once
// Dragging a pane to another side of the host: the layered overlay over the host's main
// window with its drop-target nodes, the translucent preview of where the pane would
// dock, and the two drag cursors. The overlay asks the dragged form about every target it
// hovers and posts the chosen one to it on release (WM_VLMSETDRAGFORM).
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/base/vlmLifetime.h"
#include "engine/forms/vlmForm.h"

namespace vlm {

class TvlmContainerPane;
class TvlmDragCustomControl;
class TvlmGPBitmap;
class TvlmGPGraphics;

// At most this many drop targets are taken from one DragItems record.
constexpr int32_t kMaxDragItems = 256;

// The records other engine copies read and write: fixed layouts on i686.
#if !defined(_WIN64)
static_assert(offsetof(DragItem, Layouts) == 0 && offsetof(DragItem, ItemType) == 4 &&
              offsetof(DragItem, Reserved1) == 8 && offsetof(DragItem, Reserved2) == 16);
static_assert(offsetof(DragItems, Items) == 0);
static_assert(offsetof(DragLayoutParams, ItemType) == 0 && offsetof(DragLayoutParams, Layout) == 4 &&
              offsetof(DragLayoutParams, Reserved) == 9);
#endif

// The drag cursors of this library, registered in the screen's cursor list on first use
// (the first one asked for gets index 1, the other 2); 0 means not loaded, which shows
// the default cursor. One holder exists from engine load to engine unload.
class TvlmCursors {
 public:
  TvlmCursors() = default;
  ~TvlmCursors();
  TvlmCursors(const TvlmCursors&) = delete;
  TvlmCursors& operator=(const TvlmCursors&) = delete;

  int16_t GetValidCursor();
  int16_t GetInvalidCursor();

 private:
  void LoadCursor(int16_t& index, const wchar_t* name);

  int16_t FNextIndex = 1;
  int16_t FValidCursor = 0;
  int16_t FInvalidCursor = 0;
  std::vector<std::pair<int16_t, HCURSOR>> FLoaded;
};

// Made by the engine module's load step and freed by its unload step.
extern TvlmCursors* VlmCursors;
void CreateVlmCursors();
void FreeVlmCursors() noexcept;

// A borderless top-level layered window: a constant alpha (255 = opaque) and a colour
// key (a value with a nonzero top byte means none). Its background is Color.
class TvlmRegionShadowForm {
 public:
  // Creates the hidden window at once; its window class is named after the class.
  explicit TvlmRegionShadowForm(const wchar_t* className);
  virtual ~TvlmRegionShadowForm();
  TvlmRegionShadowForm(const TvlmRegionShadowForm&) = delete;
  TvlmRegionShadowForm& operator=(const TvlmRegionShadowForm&) = delete;

  HWND Handle() const noexcept { return FHandle; }
  uint8_t Alpha() const noexcept { return FAlpha; }
  COLORREF ColorKey() const noexcept { return FColorKey; }
  void SetAlpha(uint8_t value);
  void SetColorKey(COLORREF value);
  void UpdateLayered();
  COLORREF Color() const noexcept { return FColor; }
  void SetColor(COLORREF value);
  bool Visible() const noexcept;
  void SetVisible(bool value);

 protected:
  virtual LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam);

 private:
  static LRESULT CALLBACK Trampoline(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);

  HWND FHandle = nullptr;
  uint8_t FAlpha = 255;
  COLORREF FColorKey = 0xFF000000;
  COLORREF FColor = RGB(255, 255, 255);
  HBRUSH FBrush = nullptr;
};

class TvlmRegionDragContainer;

// The translucent blue rectangle that shows where the dragged pane would dock; it lies
// directly below the overlay.
class TvlmRegionDragPanel : public TvlmRegionShadowForm {
 public:
  explicit TvlmRegionDragPanel(TvlmRegionDragContainer* overlay);
  void ShowAt(int x, int y, int width, int height);

 private:
  TvlmRegionDragContainer* FOverlay;
};

// The overlay over the host's main window for one drag. Overlay coordinates are relative
// to the top-left corner of the host's main window (HostParent), which it covers.
class TvlmRegionDragContainer : public TvlmRegionShadowForm {
 public:
  // Asks the dragged form for its targets, builds their nodes and shows itself when the
  // form allows dragging.
  TvlmRegionDragContainer(TvlmContainerPane* pane, HWND dragForm);
  ~TvlmRegionDragContainer() override;

  // False once the overlay is freed. The form answers its queries with a nested send, and
  // whatever the form runs meanwhile (a message box's loop, the release of the capture)
  // may end the drag: each step after a send looks here before it goes on.
  TvlmLifeWatch AliveToken() const noexcept { return FAlive.Watch(); }

  // Every mouse move of the drag: hit-tests the nodes at the cursor and queries a newly
  // hovered one.
  void MouseMove();
  // The release: posts WM_VLMSETDRAGFORM to the form when the hovered target was accepted.
  void Drop();

  // What the nodes use.
  void MarkDirty() noexcept { FNeedsPaint = true; }
  void QueryDragLayout(TvlmDragCustomControl* node);
  static RECT GetButtonSprite(int32_t layout) noexcept;
  void DrawButtonSprite(TvlmGPGraphics* graphics, int32_t x, int32_t y, int32_t layout);
  bool GetLayoutRect(HWND targetWindow, int32_t layout, RECT& rect);
  HWND HostParent() const noexcept { return FHostParent; }
  HWND HostWindow() const noexcept { return FHostWindow; }
  int32_t DragLayout() const noexcept { return FDragLayout; }
  int32_t FormCount() const noexcept { return FFormCount; }
  const WINDOWPOS& PanePos() const noexcept { return FPanePos; }
  HWND PaneWindow() const noexcept { return FPaneWindow; }
  bool ReadingPaneStyle() const noexcept { return FReadingPaneStyle; }

  // State, for the pane and for inspection.
  HWND DragForm() const noexcept { return FDragForm; }
  bool HasTargets() const noexcept { return FHasTargets; }
  TvlmDragCustomControl* RootNode() const noexcept { return FRootNode.get(); }
  TvlmDragCustomControl* HotNode() const noexcept { return FHotNode; }
  TvlmRegionDragPanel* Preview() const noexcept { return FPreview.get(); }
  int16_t ShownCursor() const noexcept { return FShownCursor; }
  // Paints the nodes on the overlay window.
  void PaintNodes();
  // Paints the nodes into the graphics (the window's or another's).
  void PaintNodesTo(TvlmGPGraphics& graphics);

 protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  void RequestDragItems();
  LRESULT SetDragItems(LPARAM lParam);
  void CreateDropTargets(int32_t layouts, int32_t itemType, HWND targetWindow);
  void QueryFormDefaultSize(int32_t& width, int32_t& height);
  void HidePreview();
  void SetHotTarget(TvlmDragCustomControl* node);
  void SetPaneCursor(int16_t index);
  POINT GetCursorPoint() const noexcept;
  POINT HostOrigin() const noexcept;
  // The dragged pane, or null once it is being freed.
  TvlmContainerPane* LivePane() const noexcept { return FPaneAlive.Alive() ? FPane : nullptr; }
  void BeginUpdate() noexcept;
  void EndUpdate();
  TvlmGPBitmap* LoadButtonsBitmap();

  TvlmLifeToken FAlive;
  std::unique_ptr<TvlmRegionDragPanel> FPreview;
  std::unique_ptr<TvlmDragCustomControl> FRootNode;
  TvlmContainerPane* FPane;
  TvlmLifeWatch FPaneAlive;
  int16_t FSavedCursor = 0;
  int32_t FUpdateCount = 0;
  HWND FDragForm;
  HWND FHostParent = nullptr;
  HWND FHostWindow = nullptr;
  int32_t FDragLayout = 0;
  int32_t FFormCount = 0;
  WINDOWPOS FPanePos{};
  HWND FPaneWindow = nullptr;
  bool FHasTargets = false;
  bool FNeedsPaint = false;
  std::unique_ptr<TvlmGPBitmap> FButtonsBitmap;
  bool FButtonsBitmapTried = false;
  TvlmDragCustomControl* FHotNode = nullptr;
  // The node whose hover query is under way: not accepted until the form has answered.
  TvlmDragCustomControl* FAskedNode = nullptr;
  int16_t FShownCursor = 0;
  bool FReadingPaneStyle = false;
};

}  // namespace vlm
