#pragma once
// The pane window that carries the shown form of a place beside the host window: a
// sibling of the host window that takes its strip from the host window's layout, draws
// the chrome of its part tree and turns mouse input into part events.
// clang-format off
#include <windows.h>
#include <ole2.h>
// clang-format on

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "classlib/Forms.h"
#include "engine/base/vlmLifetime.h"
#include "engine/base/vlmTimedLock.h"
#include "engine/drawing/vlmTheme.h"
#include "engine/pane/vlmCaptionCache.h"
#include "engine/pane/vlmPaneBackBuffer.h"
#include "engine/pane/vlmPaneParts.h"

namespace vlm {

// The record of vlmHighlight, read by the pane of the named layout.
struct HighlightParams {
  uint32_t Interval;  // milliseconds between two changes
  uint32_t BlinkCount;
  int32_t Layout;
  int32_t Reserved;
  HWND FormWindow;
};
#if !defined(_WIN64)
static_assert(sizeof(HighlightParams) == 20);
static_assert(offsetof(HighlightParams, FormWindow) == 16);
#endif

class TvlmContainer;
class TvlmForm;
class TAppWindow;
class TAppWindowController;
class TvlmSplitterRuler;
class TvlmHighlightController;
class TvlmContextMenu;
class TvlmMenuItem;
class TvlmPaneDropTarget;
class TvlmRegionDragContainer;
// Cursor codes of the class library that the splitter parts ask for.
enum TvlmCursor : int32_t { crDefault = 0, crHSplit = -14, crVSplit = -15 };
// The class library tells a control that its cursor changed.
constexpr UINT CM_CURSORCHANGED = vcl::CM_BASE + 15;

struct TvlmContentMargins {
  int32_t Left;
  int32_t Top;
  int32_t Right;
  int32_t Bottom;
};

// Splitter thickness in the normal and minimized states, and in the hidden state.
struct TvlmSplitterSize {
  int32_t Normal;
  int32_t Hidden;
};

// Create with vcl::Create<T>(container) and free with vcl::Free: construction asks
// virtual operations of the theme and of the pane.
class TvlmContainerPane : public TvlmTheme, public IDropTarget {
 public:
  explicit TvlmContainerPane(TvlmContainer* container);  // CreateEx; the window comes in AfterConstruction
  ~TvlmContainerPane() override;

  std::wstring ClassName() const override { return L"TvlmContainerPane"; }
  void AfterConstruction() override;

  // Overrides of the theme.
  void ThemeChanged() override;
  void Initialize(int32_t hostVersion, int32_t itemType, HWND parentWindow) override;

  // The pane window. The theme's own hidden window is never made for a pane.
  HWND Handle() const noexcept { return FPaneHandle; }
  bool HandleAllocated() const noexcept { return FPaneHandle != nullptr; }

  // Virtual operations in their slot order.
  virtual int32_t GetButtonHeight();
  virtual int32_t GetButtonWidth();
  virtual int32_t GetPartMargin() { return 4; }
  virtual int32_t GetMenuItemHeight();
  virtual int32_t GetHeaderHeight();
  virtual TvlmSplitterSize GetSplitterSize() { return {4, 6}; }
  virtual HWND GetInsertAfter() { return nullptr; }
  virtual uint8_t GetHeaderStyle() { return FHeaderStyle; }
  virtual TvlmContentMargins GetContentMargins() { return {0, 0, 0, 0}; }
  virtual bool GetRulerMode() { return true; }
  virtual void EnableHostWindow(bool enable);
  virtual int32_t GetBaseButtonSize() { return 17; }
  virtual void AdjustHostOffsets() {}
  virtual void HostPositionChanged() {}
  virtual bool LockUpdate(HWND window);
  // Chrome painting into the back buffer; the Excel pane changes the header frame and
  // the splitter.
  virtual void PaintBackground(TvlmGPGraphics& graphics, const RECT& rect, bool useSystemColors);
  virtual void PaintFrame(TvlmGPGraphics& graphics, const RECT& rect, bool useSystemColors);
  // Frames a hot or pressed button, except in a minimized pane.
  void PaintHotBorder(TvlmGPGraphics* graphics, const RECT& rect, uint8_t state) override;
  virtual void PaintHeaderBackground(TvlmGPGraphics& graphics, const RECT& rect, int32_t count, bool useSystemColors);
  virtual void PaintFormAreaBorder(TvlmGPGraphics& graphics, const RECT& rect, int32_t count);
  virtual void PaintSplitter(TvlmGPGraphics& graphics, const RECT& rect);

  // Showing and hiding.
  void ShowPane();
  void HidePane();
  bool PaneShown() const noexcept { return FShown; }

  // Repaint batching: a repaint is posted once, at the outermost EndUpdate, when
  // something marked the pane changed.
  void BeginUpdate() noexcept { ++FUpdateCount; }
  void EndUpdate() noexcept;
  void MarkChanged() noexcept { FChanged = true; }
  bool Changed() const noexcept { return FChanged; }
  int32_t UpdateCount() const noexcept { return FUpdateCount; }

  // Caption and styles.
  void SetCaption(const std::wstring& caption);
  const std::wstring& Caption() const noexcept { return FCaption; }
  void SetCaptionHeight(int32_t height) noexcept { FCaptionHeight = height < 15 ? 15 : height; }
  int32_t CaptionHeight() const noexcept { return FCaptionHeight; }
  void SetHeaderStyle(uint8_t style) noexcept;
  void SetFrameStyle(uint8_t style) noexcept { FFrameStyle = style; }
  uint8_t FrameStyle() const noexcept { return FFrameStyle; }

  // Part-tree support.
  void SetHotPart(TvlmPanePart* part);
  TvlmPanePart* GetHotPart() const noexcept { return HotPart; }
  void SetFirstGalleryIndex(int32_t index);
  // The own form's icon came, went or changed: the header gains or loses its icon part.
  void FormIconChanged();
  int32_t GetFirstGalleryIndex() const noexcept { return FirstGalleryIndex; }
  void SetSplitterCursor(TvlmCursor cursor);
  TvlmCursor GetPaneCursor() const noexcept { return FCursor; }
  TvlmPanePartMain* MainParts() const noexcept { return FMainParts.get(); }
  // A part taken out of the tree: freed at once, or, while input handling runs (an
  // update bracket is open), at its outermost EndUpdate, since the handler that relaid
  // the pane out may belong to that very part.
  void RetirePart(std::unique_ptr<TvlmPanePart> part) noexcept;
  // A part being freed: nothing of the pane may point to it afterwards.
  void PartFreed(const TvlmPanePart* part) noexcept;
  // The splitter's double click and its grip's click: the region between normal and hidden.
  void SplitterButtonClick(TvlmPanePart* sender);
  // The splitter bar's press: a ruler on its rectangle, unless one runs already.
  virtual void CreateSplitterRuler(const RECT& rect);
  // The header's clicks. Each gets the clicked part.
  // The previous or next form of the place takes the pane over.
  virtual void BackButtonClick(TvlmPanePart* sender);
  virtual void NextButtonClick(TvlmPanePart* sender);
  // The host layer decides what closing means: the click goes to the form's receiver.
  virtual void CloseButtonClick(TvlmPanePart* sender);
  // The forms menu pops up right-aligned below the part.
  virtual void MenuButtonClick(TvlmPanePart* sender);
  // Normal to minimized, and back (ending any floating display first).
  virtual void MinimizeButtonClick(TvlmPanePart* sender);
  // Shows the item's form floating beside the strip; the floating form's item ends it.
  virtual void GalleryItemClick(TvlmPanePart* sender);
  // The gallery item of the form that the highlight blinks for, while it is on.
  virtual bool IsHighlightedIndex(int index) const;
  // Whether the container entry's form is the one shown floating from the gallery.
  bool IsFloatingIndex(int index) const noexcept;
  // The gallery's layout writes back the first index it really used, without a relayout.
  void KeepFirstGalleryIndex(int32_t index) noexcept { FirstGalleryIndex = index; }

  // Painting. PaintTo copies the back buffer to (x, y) of the DC, leaving out the form,
  // and rebuilds the buffer first when the pane is marked changed. It may run on another
  // thread than the user interface: it and every rebuild of the part tree hold the paint
  // mutex.
  void PaintTo(HDC dc, int32_t x, int32_t y);
  void RenderBuffer(int32_t width, int32_t height);
  // How often the back buffer was built anew; a repaint of an unchanged pane only copies it.
  uint32_t BufferRenderCount() const noexcept { return FRenderCount; }
  // The caption fonts and measured sizes, kept across layouts and repaints.
  const TvlmCaptionCache& Captions() const noexcept { return FCaptions; }
  // How long a paint waits for the mutex before it is dropped.
  static constexpr DWORD kPaintWaitMs = 2000;
  std::recursive_timed_mutex& PaintMutex() const noexcept { return FPaintMutex; }

  // Drawing operations of the parts. The forms menu item and the form icon come with the
  // forms menu and the form icon.
  void PaintHeaderArea(TvlmGPGraphics& graphics, const RECT& rect);
  void PaintHeader(TvlmGPGraphics& graphics, const RECT& rect, bool useSystemColors, int32_t count);
  void DrawCaptionText(TvlmGPGraphics& graphics, const RECT& rect, const std::wstring& text, PanePartState state);
  void DrawFormCaption(TvlmGPGraphics& graphics, const RECT& rect, int index, PanePartState state);
  bool MeasureCaption(int index, SIZE& size);
  // The text that fits below the limit, with "\u2026" appended when it was shortened;
  // empty when not even one character fits.
  std::wstring FitCaption(TvlmGPGraphics& graphics, TvlmGPFont& font, const std::wstring& text, int32_t limit,
                          SIZE& size);
  void DrawFormIconAt(TvlmGPGraphics& graphics, const RECT& rect, int index);
  // The own form's icon stretched into rect; nothing without one.
  void DrawFormIcon(TvlmGPGraphics& graphics, const RECT& rect);
  void DrawDivider(TvlmGPGraphics& graphics, const RECT& rect);
  // The two-line divider of the minimized header.
  void DrawSeparator(TvlmGPGraphics& graphics, const RECT& rect);
  void PaintSplitterButton(TvlmGPGraphics& graphics, const RECT& rect, PanePartState state);
  static TvlmColor InterpolateColor(TvlmColor start, TvlmColor end, int step, int count) noexcept;

  // The highlight shown on the header or the hidden bar. After its blinking the header
  // stays lit until the form becomes the active one.
  bool IsHeaderHighlighted() const noexcept;
  bool IsSplitterHighlighted() const noexcept;

  // Queries of the parts.
  int32_t GetLayout() const noexcept;
  TvlmContainer* GetContainer() const noexcept { return FContainer; }
  const FormParam* GetFormEntry(int index) const noexcept;
  bool HasSeveralForms() const noexcept;
  bool CanNavigate(bool forward) const noexcept;
  bool HasPicture(int index) const;
  bool GetCloseButton() const noexcept;
  bool CanToggleMinimized() const;
  bool UsesNewerHeader() const noexcept { return true; }
  bool HasNoSplitter() const noexcept;
  bool CanDock() const noexcept;
  bool IsServiceForm() const noexcept;
  int32_t GetPartsOrientation() const noexcept;
  int32_t GetRegionBorderWidth() const noexcept;
  bool IsHeaderVisible() const;
  bool IsNormal() const noexcept { return RegionStateIs(1); }
  bool IsHidden() const noexcept { return RegionStateIs(2); }
  bool IsMinimized() const noexcept { return RegionStateIs(3); }
  bool GetIsHiddenStateAllowed() const noexcept;
  int32_t GetIconWidth() const noexcept;
  int32_t GetIconHeight() const noexcept;
  bool SupportsRedesign(int32_t value) const noexcept;

  // The controller chain: each acts only while the form uses the controller. A form
  // window hands the pane's place in the chain on; without one, the place comes in the
  // record of WM_VLMSWAPCONTROLLER (its lParam, checked like any from a message).
  bool AttachController();
  void DetachController();
  bool SwapController(HWND formWindow, int mode, LPARAM swapRecord = 0);
  // The form uses the controller and the pane has one.
  bool UsesController() const;
  TAppWindowController* AppController() const noexcept { return FAppController.get(); }

  // Layout: from the link's wanted position W, the pane's strip and the host's
  // remainder R.
  void RecalcScreenPosition();
  void ApplyPosition();
  void SetPositionChanged() noexcept { FPositionChanged = true; }
  SIZE GetChainExtent();
  void GetRegionExtent(int32_t& size) const;  // other layouts leave size as it is
  int32_t GetRegionExtent() const;
  int32_t GetMinimizedHeaderHeight();
  void UpdatePartBounds(int32_t width, int32_t height);
  void ApplyFormRect(const RECT& rect);
  int32_t GetRegionWidthWithSplitter() const noexcept;
  int32_t GetRegionHeightWithSplitter() const noexcept;
  void SetRegionWidthFromPane(int32_t width);
  void SetRegionHeightFromPane(int32_t height);

  // Splitter resizing.
  void SetSplitterOffset(int32_t x, int32_t y) noexcept { FSplitterOffset = {x, y}; }
  POINT GetSplitterOffset() const noexcept { return FSplitterOffset; }
  void DrawSplitterRuler(POINT offset, const RECT& rect, bool store);
  void RefreshHost();
  RECT QueryHostPosition();

  // Header commands, floating forms and highlight.
  // Pictures, captions or the end of a form's highlight, of the form window or of all
  // forms (null). Via the host the pane that shows the place refreshes, whichever
  // library owns it; otherwise this pane does.
  void PostRefresh(uint32_t kinds, bool viaHost, HWND formWindow);
  void UpdateFormsMenu();
  void ClearFormsMenu();
  // vlmHighlight: the form's gallery entry comes first and the highlight blinks.
  void Highlight(const HighlightParams& params);
  // Ends the floating display, then floats the window unless it is 0.
  void SetFloatingForm(HWND window);
  // Asks the form to float beside the pane; True when it does.
  bool ShowFloatingForm(HWND window);
  // Where a floating form stands beside the pane now, in the host parent's client
  // coordinates (the floating form's own parent), keeping the form's current extent.
  WINDOWPOS FloatingPosition(HWND window);
  // The own form or a form listed in the container: the only windows that may float.
  bool IsFormOfPlace(HWND window) const noexcept;
  HWND GetFloatingForm() const noexcept { return FFloatingForm; }
  bool DropTargetRegistered() const noexcept { return FDropTargetRegistered; }

  // The kinds of PostRefresh and the wParam of WM_VLMCONTAINERREFRESH that carries them
  // with a layout. A layout of the low byte shares wParam with the kinds, as every
  // library reads it; a dock layout (bits 8 to 15) would overlap them, so it leaves the
  // low byte 0 and the kinds move up by a byte. 0: the layout fits neither form.
  static constexpr uint32_t kRefreshPictures = 256;
  static constexpr uint32_t kRefreshCaptions = 512;
  static constexpr uint32_t kRefreshHighlightEnd = 1024;
  static WPARAM ContainerRefreshParam(uint32_t kinds, int32_t layout) noexcept;
  static void ReadContainerRefreshParam(WPARAM wParam, int32_t& layout, uint32_t& kinds) noexcept;
  // The part under an OLE drag, and the form of its gallery item (null for any other part).
  void SetDragOverPart(TvlmPanePart* part);
  // The form window of a gallery item (the own form's without a container entry) when it
  // is a window of this process; null for any other part.
  HWND GalleryItemForm(const TvlmPanePart* part) const noexcept;
  TvlmPanePart* GetDragOverPart() const noexcept { return FDragOverPart; }
  HWND GetDragOverForm() const noexcept { return FDragOverForm; }
  IDataObject* GetDragDataObject() const noexcept { return FDataObject.get(); }

  // IDropTarget. OLE holds the counted target object, which outlives the pane; the pane's
  // own references are that object's.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) noexcept override;
  ULONG STDMETHODCALLTYPE AddRef() noexcept override;
  ULONG STDMETHODCALLTYPE Release() noexcept override;
  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) noexcept override;
  HRESULT STDMETHODCALLTYPE DragOver(DWORD keys, POINTL point, DWORD* effect) noexcept override;
  HRESULT STDMETHODCALLTYPE DragLeave() noexcept override;
  HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) noexcept override;

  WINDOWPOS FPanePos{};
  bool Highlighted = false;

  // Splitter ruler, forms menu and highlight.
  // The running ruler, or null; the capture lost mid-drag drops it and applies nothing.
  TvlmSplitterRuler* SplitterRuler() const noexcept { return FSplitterRuler.get(); }
  void CancelSplitterRuler() noexcept;
  // Switches the highlight and paints the pane at once.
  void SetHighlight(bool on);
  // The end of the highlight of that form.
  void StopHighlight(HWND window);
  TvlmHighlightController* BlinkController() const noexcept { return FBlinkController.get(); }
  TvlmContextMenu* FormsMenu() const noexcept { return ListControl.get(); }
  // One item of the forms menu, with the ODS_ state bits.
  void DrawMenuItem(HDC dc, const TvlmMenuItem& item, const RECT& rect, UINT state);

 protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) noexcept override;
  TvlmForm* Form() const noexcept { return FForm; }
  TAppWindow* Link() const noexcept { return FAppWindow; }
  int32_t HostVersion() const noexcept { return FHostVersion; }
  bool RegionStateIs(int32_t state) const noexcept;
  // The screen cursor less the pane window's top-left corner (the pane has no frame).
  POINT GetCursorPosInPane() const noexcept;

  // Registers the pane as its window's OLE drop target.
  virtual HRESULT RegisterDropTargetWindow();

  // WM_PAINT: the back buffer onto the pane window.
  virtual void Paint();
  bool PaneHeaderHighlighted() override { return IsHeaderHighlighted(); }
  // A glyph against an edge lies as far from it as in a button of the pane's own size.
  int32_t PaneButtonWidth() override { return GetButtonWidth(); }
  int32_t PaneButtonHeight() override { return GetButtonHeight(); }

  // The entry points of the part tree.
  virtual void CreateMainPart();
  virtual void DeleteParts();
  virtual void LayoutParts(int32_t width, int32_t height);
  virtual TvlmPanePart* HitTestParts(POINT point);
  virtual void PartSetState(TvlmPanePart* part, PanePartState state);
  virtual void PartMouseMove(TvlmPanePart* part, UINT mouseMsg, POINT point);
  virtual void PartMouseDown(TvlmPanePart* part, WPARAM keys, POINT point);
  virtual void PartClick(TvlmPanePart* part, POINT point);
  virtual void PartDblClick(TvlmPanePart* part, POINT point);

  // Dragging a form of the place to another side (engine/drag): from the seventh move
  // with the button down the overlay lives in FDragContainer until the button is
  // released or the capture is lost.
  virtual void DoActionDraggingForm(POINT point);
  virtual void EndDraggingForm();
  // Ends a drag that failed: no drop, the overlay freed and the capture given back.
  void CancelDraggingForm() noexcept;
  // The splitter ruler of a splitter part; its end frees it.
  virtual bool SplitterRulerActive();
  virtual void SplitterRulerMoveTo(WPARAM keys, POINT point);
  virtual void SplitterRulerBeginResize(POINT point);
  virtual void SplitterRulerEndResize();

 public:
  struct DragContainerDeleter {
    void operator()(TvlmRegionDragContainer* container) const noexcept;
  };
  TvlmRegionDragContainer* DragContainer() const noexcept { return FDragContainer.get(); }
  // False once the pane is being freed; the drag overlay, made with sends to the dragged
  // form, looks here before it touches the pane again.
  TvlmLifeWatch AliveToken() const noexcept { return FAlive.Watch(); }
  // The overlay's cursors are screen-cursor indexes; the pane holds the capture, so its
  // cursor is the one shown.
  void SetDragCursor(int32_t index) { SetPaneCursor(static_cast<TvlmCursor>(index)); }

 protected:
  friend class TvlmRegionDragContainer;
  std::unique_ptr<TvlmRegionDragContainer, DragContainerDeleter> FDragContainer;
  TvlmLifeToken FAlive;
  // Counts the ends of drags (release, capture loss), also those before an overlay exists.
  uint32_t FDragEnds = 0;
  // An overlay is being made: its targets are being collected from the form.
  bool FStartingDrag = false;

 private:
  static LRESULT CALLBACK Trampoline(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
  void CreatePaneWindow();
  void RegisterDropTarget() noexcept;
  void RunDestroySteps() noexcept;
  void PostRepaint() noexcept;
  void HandleVlmMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);
  void SetPaneCursor(TvlmCursor cursor);

  // Message handlers, one per message.
  LRESULT Dispatch(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
  LRESULT OnCursorChanged();
  LRESULT OnMouseLeave(WPARAM wParam, LPARAM lParam);
  LRESULT OnMouseMove(WPARAM wParam, LPARAM lParam);
  LRESULT OnSetCursor(WPARAM wParam, LPARAM lParam);
  LRESULT OnWindowPosChanging(WPARAM wParam, LPARAM lParam);
  LRESULT OnLButtonDown(WPARAM wParam, LPARAM lParam);
  LRESULT OnLButtonUp(WPARAM wParam, LPARAM lParam);
  LRESULT OnLButtonDblClk(WPARAM wParam, LPARAM lParam);
  LRESULT OnPaint();
  // The two divider colours: a dark line and a light one.
  void GetDividerColors(TvlmColor& dark, TvlmColor& light) noexcept;
  // The font of captions: the bold menu font, or the pane's own when GDI+ refuses it and
  // fallback is asked for; null when there is none. Kept by FCaptions with the sizes
  // measured in it; both are touched under the paint mutex only.
  TvlmGPFont* CaptionFont(bool fallback);
  using PaintLock = TvlmTimedLock;

  TvlmContainer* FContainer;
  TvlmForm* FForm = nullptr;
  TAppWindow* FAppWindow = nullptr;
  HWND FPaneHandle = nullptr;
  bool FShown = false;
  HWND FFloatingForm = nullptr;
  int32_t FCaptionHeight = 19;
  uint8_t FFrameStyle = 0;
  uint8_t FHeaderStyle = 0;
  std::wstring FCaption;
  int32_t FUpdateCount = 0;
  // Marked on the user-interface thread, taken by a paint on any thread.
  std::atomic<bool> FChanged{false};
  bool FRepaintPosted = false;
  bool FPositionChanged = false;
  bool FPlacementHeld = false;  // a move waits until the pane is under the host's parent
  bool FMouseTracking = false;
  int32_t FDragMoveCount = 0;
  bool FDragging = false;
  std::unique_ptr<TvlmPanePartMain> FMainParts;
  std::vector<std::unique_ptr<TvlmPanePart>> FRetiredParts;
  bool FDestroying = false;
  TvlmPanePart* HotPart = nullptr;
  // The part the left button went down on; a release elsewhere clicks nothing.
  TvlmPanePart* FPressedPart = nullptr;
  POINT FSplitterOffset{};
  int32_t FirstGalleryIndex = 0;
  TvlmCursor FCursor = crDefault;
  std::unique_ptr<TvlmPaneBackBuffer> FBitmap;
  // In-process: most paints meet no other thread, and a kernel mutex would cost every
  // one of them two calls to the server. Recursive, as a paint may come inside a rebuild.
  mutable std::recursive_timed_mutex FPaintMutex;
  TvlmCaptionCache FCaptions;
  // The graphics on the back buffer while RenderBuffer paints with it.
  TvlmGPGraphics* FRenderGraphics = nullptr;
  uint32_t FRenderCount = 0;
  // The host window the pane disabled for a floating display, until it enables it again.
  HWND FDisabledHost = nullptr;
  bool FDropTargetRegistered = false;
  // The pane's reference to the target object that OLE holds.
  TvlmPaneDropTarget* FDropTarget = nullptr;
  std::unique_ptr<TAppWindowController> FAppController;

  // Splitter ruler, forms menu and highlight.
  friend class TvlmSplitterRuler;
  std::shared_ptr<TvlmSplitterRuler> FSplitterRuler;
  // Expires with the pane: a handler that ran user code asks it before touching the pane.
  std::shared_ptr<int> FLifeToken = std::make_shared<int>(0);
  std::unique_ptr<TvlmHighlightController> FBlinkController;
  struct MenuFree {
    void operator()(TvlmContextMenu* menu) const noexcept;
  };
  std::unique_ptr<TvlmContextMenu, MenuFree> ListControl;
  // The button's release gives the capture back: that loss ends the ruler, not cancels it.
  bool FReleasingCapture = false;

  // The header commands and the OLE drag over the pane.
  // The previous (-1) or next (+1) form of the container takes the pane over.
  void SwitchForm(int step);
  void RestoreFromMinimized();
  void RefreshHere(uint32_t kinds, HWND formWindow);
  // Holds one reference to the data object of the drag over the pane.
  class DataObjectRef {
   public:
    DataObjectRef() = default;
    ~DataObjectRef() { Reset(nullptr); }
    DataObjectRef(const DataObjectRef&) = delete;
    DataObjectRef& operator=(const DataObjectRef&) = delete;
    void Reset(IDataObject* object) noexcept;
    // Takes a reference the caller already counted.
    void Adopt(IDataObject* object) noexcept;
    IDataObject* get() const noexcept { return object_; }

   private:
    IDataObject* object_ = nullptr;
  };
  DataObjectRef FDataObject;
  TvlmPanePart* FDragOverPart = nullptr;
  HWND FDragOverForm = nullptr;
};

// The Excel layer's pane.
class TvlmXLContainerPane : public TvlmContainerPane {
 public:
  using TvlmContainerPane::TvlmContainerPane;
  std::wstring ClassName() const override { return L"TvlmXLContainerPane"; }
  TvlmThemeColorClass GetThemeColorClass() override { return &TvlmXLThemeColor::NewInstance; }
  void Initialize(int32_t hostVersion, int32_t itemType, HWND parentWindow) override;
  HWND GetInsertAfter() override { return HWND_BOTTOM; }
  TvlmContentMargins GetContentMargins() override;
  void AdjustHostOffsets() override;
  void EnableHostWindow(bool enable) override { (void)enable; }
  void PaintHeaderBackground(TvlmGPGraphics& graphics, const RECT& rect, int32_t count, bool useSystemColors) override;
  void PaintSplitter(TvlmGPGraphics& graphics, const RECT& rect) override;
};

}  // namespace vlm
