#pragma once
// The base of every form that the engine shows inside a window of an Office host.
// Create forms with vcl::Create<T>(owner) and free them with vcl::Free: construction
// and destruction call virtual operations that must reach the derived class.
#include <objidl.h>
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "classlib/Forms.h"
#include "engine/base/vlmCore.h"
#include "engine/base/vlmLifetime.h"
#include "engine/drawing/vlmGdiPAPIObjects.h"

namespace vlm {

class TAppWindow;
class TvlmContainer;
class TvlmContainerPane;
class TvlmCustomHook;
class TvlmFormHook;
class TvlmFormRegion;
class TvlmTheme;

// One drop target, as the drag overlay reads it.
struct DragItem {
  int32_t Layouts;
  int32_t ItemType;
  int32_t Reserved1;
  HWND TargetWindow;
  int32_t Reserved2;
};

struct DragItems {
  DragItem* Items;
  int32_t Count;
  int32_t Enabled;
};

#if !defined(_WIN64)
static_assert(sizeof(DragItem) == 20);
static_assert(offsetof(DragItem, TargetWindow) == 12);
static_assert(sizeof(DragItems) == 12);
static_assert(offsetof(DragItems, Count) == 4);
static_assert(offsetof(DragItems, Enabled) == 8);
#endif

// The drag overlay's question about one drop target; the form accepts it by clearing
// Deny and gives the extent the docked pane would take.
struct DragLayoutParams {
  int32_t ItemType;
  int32_t Layout;
  uint8_t Deny;
  uint8_t Reserved[3];
  int32_t Size;
  HWND TargetWindow;
};
#if !defined(_WIN64)
static_assert(sizeof(DragLayoutParams) == 20);
static_assert(offsetof(DragLayoutParams, Deny) == 8);
static_assert(offsetof(DragLayoutParams, Size) == 12);
static_assert(offsetof(DragLayoutParams, TargetWindow) == 16);
#endif

// The record of WM_VLMDRAGOVERMINIMIZED; the handler's answers land in it.
struct DragOverMinimizedParams {
  DWORD grfKeyState;
  int32_t X;
  int32_t Y;
  IDataObject* dataObj;  // no reference is passed
  DWORD dwEffect;
  BOOL Expand;
};
#if !defined(_WIN64)
static_assert(sizeof(DragOverMinimizedParams) == 24);
static_assert(offsetof(DragOverMinimizedParams, dataObj) == 12);
static_assert(offsetof(DragOverMinimizedParams, Expand) == 20);
#endif

constexpr size_t kMaxCaptionLength = 59;

class TvlmForm : public vcl::TForm {
 public:
  using TvlmSplitterMove = std::function<void(int32_t width, int32_t height, bool& cancel)>;
  using TvlmDragOverMinimizedEvent =
      std::function<void(IDataObject* dataObj, DWORD grfKeyState, POINT pt, DWORD& dwEffect, BOOL& expand)>;

  explicit TvlmForm(vcl::TComponent* owner);
  ~TvlmForm() override;

  std::wstring ClassName() const override { return L"TvlmForm"; }
  void AfterConstruction() override;
  void BeforeDestruction() override;

  // Virtual operations in their slot order.
  virtual uint32_t GetBorderSides();
  virtual int32_t GetBorderWidth();
  virtual void DoSetVisible(bool value);
  virtual void PaintNormal() {}
  virtual void PaintMinimized();  // the frame of the floating form
  virtual void CreateInternalObjects();
  virtual bool HideHeader() { return false; }
  virtual int32_t GetDefaultRegionState() { return 1; }
  virtual void GetDragLayoutParams(DragLayoutParams& params) { (void)params; }
  virtual COLORREF GetBackgroundColor();
  virtual bool IsReadingPaneStyle() { return false; }
  virtual TvlmObject* QueryObject(int32_t code) {
    (void)code;
    return nullptr;
  }
  virtual void NotifyServicePane(int16_t code, int32_t value) {
    (void)code;
    (void)value;
  }
  virtual void GetDragItems(std::vector<DragItem*>& list);
  virtual void SetDragForm(int32_t itemType, int32_t layout) {
    (void)itemType;
    (void)layout;
  }
  virtual void SetCaption(const std::wstring& value);
  virtual void DoInstanceFocused(bool focused) { (void)focused; }
  virtual void DoActivate();
  virtual bool GetRestoreFromMinimizedState() { return false; }
  virtual bool GetIsDragDropAllowed() { return true; }
  virtual bool UsesAppWindowController();
  virtual bool IsRegionStateAllowed(int32_t state) {
    (void)state;
    return true;
  }
  virtual void HideWithEvents(bool flag);
  virtual bool GetUseOfficeThemeForBackground() { return true; }
  virtual std::wstring RegistryKey() { return L"base"; }
  virtual std::wstring GetRegionSizeKey();
  virtual std::wstring GetRegionStateKey();
  virtual std::wstring GetRegionValuePrefix();
  virtual bool LockUpdate(HWND window);
  virtual void Hide();
  void Show() override;

  // Overrides of the class library's form.
  // The published properties read from the form resource reach the form's own setters.
  bool SetStoredProperty(const std::wstring& name, const std::wstring& value) override;
  void SetBounds(int left, int top, int width, int height) override;
  int ShowModal();
  void SetAutoSize(bool value);
  void ConstrainedResize(int& minWidth, int& minHeight, int& maxWidth, int& maxHeight);
  void Activate();
  void Deactivate();

  // Placing, showing and hiding.
  void ApplyAppWindowProperty(const AppWindowProperty* prop);
  void ShowInternal();
  void ShowOnTop();
  void HideOfTop();
  void SaveRegion();
  void SetRegionState(int32_t state);
  bool GetVisible() const noexcept { return FShown; }
  void SetVisible(bool value);
  void SetShowUpdate(bool value);
  bool GetActive();
  std::wstring GetCaption() const { return GetText(); }
  const std::wstring& GetFormID() const noexcept { return FormID; }
  TvlmFormRegion* GetFormRegion() const noexcept { return FFormRegion; }
  bool DoVlmSplitterMove(POINT delta);
  void DoVlmDragOverMinimized(DragOverMinimizedParams* params) noexcept;
  void SendDragItems(HWND overlayWindow);
  void ActivateForm();
  void DeactivateForm();
  void SetActiveState(bool value);
  void HideByCommand() { HideWithEvents(false); }
  void SetChildStyle(bool value);
  void UpdateBackground();
  // The form's icon as a 32-bit ARGB bitmap, decoded on first use and kept by the form;
  // null without an icon or when its data cannot be decoded.
  TvlmGPBitmap* GetIconBitmap();
  void IconChanged();
  void ApplyOfficeTheme(int32_t hostVersion);
  void UpdateClipRegion(HRGN region);
  void DoBeforeDelete();
  void DoNestedActivation(UINT msg, HWND control, HWND exclude);
  // Floating beside the minimized pane that asks for it, at the pane's position.
  void ShowFloating(HWND paneWindow, const WINDOWPOS& pos);
  void HideAsModal();
  void EndFloating();
  void SetFloatingPosition(const WINDOWPOS& pos);
  WINDOWPOS GetFloatingPosition(HWND paneWindow, const WINDOWPOS& pos);
  TvlmFormHook* FormHook() const noexcept { return FFormHook; }
  void SetWindowState(vcl::TWindowState) noexcept;
  void SetBorderStyle(vcl::TFormBorderStyle) noexcept { FBorderStyle = vcl::bsNone; }
  void SetBorderWidth(int) noexcept;

  // Joining and leaving a place.
  void VlmInject();
  void VlmReject();
  // Hands the place to the container entry at index; false when it stays with this form.
  bool VlmExtract(int index);
  void InitFormParamStructure();
  // The link parked its thunk and answers under a fresh one: the records through which
  // other links reach it (FormParam, its Forms copies, the container) follow.
  void LinkThunkReplaced() noexcept;

  // The pane puts the form window at its place inside the pane.
  void ApplyFormRect(const RECT& rect);
  // The form is a child of its pane now: a held in-pane place is given to it.
  void EndJoiningPane();

  // Region extents and queries.
  int32_t GetRegionBorderWidth() const noexcept { return FRegionBorder == 1 ? 1 : 0; }
  int32_t GetRegionWidth() const noexcept;
  int32_t GetRegionHeight() const noexcept;
  void SetRegionWidth(int32_t value) noexcept;
  void SetRegionHeight(int32_t value) noexcept;
  void GetRegionExtent(int32_t& value) const noexcept;
  void SetRegionExtent(int32_t value) noexcept;
  int32_t GetMinFormsForHeader() const noexcept;
  bool IsHeaderShown() const noexcept;
  bool IsFixedSize() const noexcept { return FSplitter == 0 && !IsServiceTaskPane(); }
  bool IsServiceTaskPane() const noexcept { return FItemType == itServiceTaskPane; }
  bool CanDock() const noexcept { return !(IsServiceTaskPane() || (FLayout == wlClient && !FServiceForm)); }
  bool SupportsMinimize() const noexcept { return true; }
  bool SupportsRedesign(int32_t value) const noexcept { return value == 2; }
  bool IsExemptItemType() const noexcept;
  bool IsEmbeddedItemType() const noexcept { return !IsExemptItemType(); }
  int32_t RegionState() const noexcept;

  bool FActiveInstance = false;
  std::wstring FormID = L"EmptyID";
  TAppWindow* FAppWindow = nullptr;
  TvlmContainerPane* FContainerPane = nullptr;
  bool FInjected = false;
  COLORREF FSavedColor = 0;
  HWND FParentWindow = nullptr;
  HWND FSubclassWindow = nullptr;
  HWND FTargetWindow = nullptr;
  int32_t FLayout = 0;
  int32_t FItemType = 0;
  int32_t FHostVersion = 0;
  int32_t FSplitter = 0;
  bool FAlwaysShowHeader = false;
  bool FIsHiddenStateAllowed = false;
  bool FCloseButton = false;
  uint8_t FRegionBorder = 1;
  bool FChildStyle = true;
  WINDOWPOS FFormPos{};
  // Between the first ShowPane and the form's move into its pane: the in-pane place is
  // given to the form once it is a child there, not to the window still under the desktop.
  bool FJoiningPane = false;
  bool FJoinPlacementHeld = false;
  bool FShown = false;
  vcl::TWindowState FWindowState = vcl::wsNormal;
  int32_t FRegionHeight = 0;
  int32_t FRegionWidth = 0;
  int32_t FDefaultWidth = 0;
  int32_t FDefaultHeight = 0;
  bool FActivated = false;
  bool FShownBeforeUpdate = false;
  bool FShowUpdate = false;
  TvlmCustomHook* FHook = nullptr;  // not owned; the host's hook set, or null
  TvlmContainer* FContainer = nullptr;
  vlm::FormParam* FormParam = nullptr;
  TvlmTheme* FTheme = nullptr;  // owned  // owned; the member hides the type inside the class
  bool FAutoSize = false;
  TvlmFormRegion* FFormRegion = nullptr;
  bool FServiceForm = false;
  bool FFloating = false;
  TvlmFormHook* FFormHook = nullptr;  // owned while the form floats
  vcl::TFormBorderStyle FBorderStyle = vcl::bsNone;
  TvlmDragOverMinimizedEvent OnVLMDragOverMinimized;
  TvlmSplitterMove OnVLMSplitterMove;
  std::function<void(TvlmForm*)> OnActivate;
  std::function<void(TvlmForm*)> OnDeactivate;
  std::function<void(TvlmForm*)> OnClose;
  AppWindowProperty* FAppWindowProperty = nullptr;
  // False once the form's freeing began: its activation handlers may free it, and whoever
  // raised them looks here before touching the form (or its region) again.
  TvlmLifeWatch AliveToken() const noexcept { return FAlive.Watch(); }
  // The class name for the log line of a failure, also when a handler freed the form on
  // the way: a freed form is not asked.
  static std::wstring LoggedClassName(const TvlmForm* form, const TvlmLifeWatch& alive) {
    return alive.Alive() ? form->ClassName() : std::wstring(L"TvlmForm");
  }

 protected:
  void CreateParams(vcl::TCreateParams& params) override;
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) noexcept override;
  // Creates the region, link, container and pane (in that order); the pane is made by
  // CreatePane so that a derived form picks its kind.
  void CreatePlaceObjects();
  virtual TvlmContainerPane* CreatePane();

 private:
  void RunDestroySteps() noexcept;
  void FreeFormsBlock() noexcept;
  // The messages of the floating display and the pane's questions about it.
  LRESULT FloatingMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
  // The rows of the window procedure.
  friend struct TvlmFormMessages;
  bool FDestroyed = false;
  TvlmLifeToken FAlive;
  std::unique_ptr<TvlmGPBitmap> FIconImage;
};

// The Excel layer's form base: differs only in the objects it creates.
class TvlmXLCustomForm : public TvlmForm {
 public:
  using TvlmForm::TvlmForm;
  std::wstring ClassName() const override { return L"TvlmXLCustomForm"; }
  void CreateInternalObjects() override;

 protected:
  TvlmContainerPane* CreatePane() override;
};

// "ab..." cut to 59 characters.
std::wstring LimitCaption(const std::wstring& text);

}  // namespace vlm
