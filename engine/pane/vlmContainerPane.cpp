// The pane window: creation, destruction, showing, repaint batching, queries and input.
#include "engine/pane/vlmContainerPane.h"

#include <cwchar>
#include <new>
#include <utility>

#include "classlib/Application.h"
#include "classlib/Cursors.h"
#include "classlib/Exceptions.h"
#include "classlib/WindowClasses.h"
#include "engine/base/vlmErrors.h"
#include "engine/base/vlmGlobals.h"
#include "engine/base/vlmLog.h"
#include "engine/forms/vlmContainer.h"
#include "engine/forms/vlmForm.h"
#include "engine/forms/vlmFormRegion.h"
#include "engine/host/vlmAppWindow.h"
#include "engine/host/vlmAppWindowController.h"
#include "engine/pane/vlmContainerPaneHighlight.h"
#include "engine/pane/vlmContainerPaneMenu.h"
#include "engine/pane/vlmContainerPaneRuler.h"
#include "engine/pane/vlmPaneDropTarget.h"
#include "engine/pane/vlmPaneScopes.h"

namespace vlm {
namespace {

// Runs the life of one pane window and turns its messages into calls on a tree of parts. Messages
// enter at Trampoline, which finds the object in the window's user data, and pass through WndProc
// to Dispatch and then to HandleVlmMessage, which may replace the result. Mouse handlers hit-test
// the tree, update HotPart and FPressedPart, and forward the event inside an update bracket; the
// outermost EndUpdate frees retired parts and posts at most one repaint. AfterConstruction builds
// the paint mutex, the window and the parts in that order, and RunDestroySteps takes them down in
// an order of its own. DeleteParts and the destruction of the tree hold the paint mutex, because a
// paint may run on another thread.
constexpr wchar_t kPaneWindowText[] = L"VlmTaskPane";

// The class library names a control's window class after the control's class.
void RegisterPaneClass(const std::wstring& name, WNDPROC procedure) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.style = CS_DBLCLKS;  // a double click on the splitter bar hides the region
  wc.lpfnWndProc = procedure;
  wc.hInstance = vcl::ModuleInstance();
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = name.c_str();
  if (!vcl::RegisterModuleWindowClass(wc))
    throw vcl::Exception(name + L".CreateEx: RegisterClassEx failed, error " + std::to_wstring(GetLastError()));
}

}  // namespace

// ---- construction and destruction ----

TvlmContainerPane::TvlmContainerPane(TvlmContainer* container)
    : TvlmTheme(nullptr), FContainer(container), FForm(container ? container->GetOwner() : nullptr) {}

void TvlmContainerPane::AfterConstruction() {
  TvlmTheme::AfterConstruction();
  FShown = false;
  FAppWindow = FForm ? FForm->FAppWindow : nullptr;
  if (!FAppWindow) {
    // Reported, not raised: the pane is still built and waits for nothing.
    TvlmExceptionManager::ProcessVLMXError(vcl::Exception(L"AppWindow is nil"), ClassName() + L".CreateEx");
  }
  FHeaderStyle = 0;
  FFrameStyle = 0;
  FCaptionHeight = 19;
  FUpdateCount = 0;
  FirstGalleryIndex = 0;
  FCaption.clear();
  FDragMoveCount = 0;
  // A failure from here on frees the object, and its destructor the window.
  CreatePaneWindow();
  FAppController = std::make_unique<TAppWindowController>(FAppWindow, this);
  // The window was made with its text and styles: only what differs is set, as each
  // change is a round trip to the window server with its own messages.
  if (GetWindowLongCheckUnicode(FPaneHandle, GWL_STYLE) != (WS_CHILD | WS_CLIPSIBLINGS))
    SetWindowLongCheckUnicode(FPaneHandle, GWL_STYLE, WS_CHILD | WS_CLIPSIBLINGS);
  if (GetWindowLongCheckUnicode(FPaneHandle, GWL_EXSTYLE) & WS_EX_CONTROLPARENT)
    RemoveExStyle(FPaneHandle, WS_EX_CONTROLPARENT);
  SetCaption(L"");
  ListControl.reset(vcl::Create<TvlmContextMenu>(this));
  CreateMainPart();
  MarkChanged();
  FBlinkController = std::make_unique<TvlmHighlightController>(this);
  RegisterDropTarget();
}

void TvlmContainerPane::CreatePaneWindow() {
  const std::wstring className = ClassName();
  RegisterPaneClass(className, &TvlmContainerPane::Trampoline);
  // Hidden, as a child of the desktop, until ShowPane gives it the host's parent.
  const HWND window = CreateWindowExW(0, className.c_str(), kPaneWindowText, WS_CHILD | WS_CLIPSIBLINGS, 0, 0, 0, 0,
                                      GetDesktopWindow(), nullptr, vcl::ModuleInstance(), this);
  if (!window)
    throw vcl::Exception(className + L".CreateEx: CreateWindowEx failed, error " + std::to_wstring(GetLastError()));
}

// A failing registration costs the pane only its drop target, not its life: OLE may
// not be started on the thread, or another library may hold the window.
void TvlmContainerPane::RegisterDropTarget() noexcept {
  HRESULT hr = E_UNEXPECTED;
  if (!FDropTarget) FDropTarget = new (std::nothrow) TvlmPaneDropTarget(this);
  try {
    hr = RegisterDropTargetWindow();
  } catch (...) {
    hr = E_UNEXPECTED;
  }
  FDropTargetRegistered = SUCCEEDED(hr);
  if (!FDropTargetRegistered) {
    wchar_t text[96];
    swprintf(text, 96, L".CreateEx: RegisterDragDrop failed (0x%08lX); the pane takes no drops",
             static_cast<unsigned long>(hr));
    try {
      LogWarning(ClassName() + text);
    } catch (...) {
    }
  }
}

TvlmContainerPane::~TvlmContainerPane() { RunDestroySteps(); }

void TvlmContainerPane::RunDestroySteps() noexcept {
  LogMessage(L"TVlmContainerPane.Destroy");
  auto step = [](const wchar_t* text, auto&& action) noexcept {
    try {
      action();
    } catch (...) {
      // Nothing leaves a destructor: the entry is all the caller gets.
      LogException(std::wstring(L"TVlmContainerPane.Destroy ") + text + L" " + vcl::CurrentExceptionMessage());
    }
  };
  // A drag that is still on ends without a drop while the pane is whole.
  if (FDragContainer) step(L"FDragContainer.Free", [&] { FDragContainer.reset(); });
  FAlive.End();
  HotPart = nullptr;
  FPressedPart = nullptr;
  FDestroying = true;
  if (ListControl && ListControl->Count() > 0) step(L"ListControl.Items.Clear", [&] { ListControl->Clear(); });
  if (ListControl) step(L"ListControl.Free", [&] { ListControl.reset(); });
  // Its thread is gone before the parts go.
  if (FBlinkController) step(L"FBlinkController.Destroy", [&] { FBlinkController.reset(); });
  if (FMainParts) {
    step(L"FMainParts.Destroy", [&] {
      PaintLock lock(FPaintMutex, INFINITE);
      FMainParts.reset();
    });
  }
  FRetiredParts.clear();
  if (FSplitterRuler) step(L"FSplitterRuler.Destroy", [&] { CancelSplitterRuler(); });
  // A form's answer that freed the pane in the middle of a floating display's start or end
  // must not leave the host window disabled.
  if (FDisabledHost) {
    step(L"EnableHostWindow", [&] {
      const HWND host = std::exchange(FDisabledHost, nullptr);
      if (IsWindow(host)) EnableWindow(host, TRUE);
    });
  }
  FForm = nullptr;
  if (FBitmap) step(L"FBitmap.Destroy", [&] { FBitmap.reset(); });
  if (FAppController) step(L"FAppController.Destroy", [&] { FAppController.reset(); });
  if (FDropTargetRegistered) {
    step(L"RevokeDragDrop", [&] {
      FDropTargetRegistered = false;
      RevokeDragDrop(FPaneHandle);
    });
  }
  // A drag under way may hold the target on: from now on it answers without the pane.
  if (FDropTarget) {
    TvlmPaneDropTarget* target = FDropTarget;
    FDropTarget = nullptr;
    target->Detach();
    target->Release();
  }
  if (FPaneHandle) {
    step(L"inherited", [&] {
      const HWND window = FPaneHandle;
      FPaneHandle = nullptr;
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      DestroyWindow(window);
    });
  }
}

// Chooses the chrome by host version; an unlisted version keeps the styles it has. The header
// style also sets the caption height: for hvVersion11 it goes from 0 to 1, so the height goes from
// 19 to 26.
void TvlmContainerPane::Initialize(int32_t hostVersion, int32_t itemType, HWND parentWindow) {
  TvlmTheme::Initialize(hostVersion, itemType, parentWindow);
  switch (hostVersion) {
    case hvVersion9:
    case hvVersion10:
      SetFrameStyle(1);
      SetHeaderStyle(0);
      break;
    case hvVersion11:
      SetFrameStyle(1);
      SetHeaderStyle(1);
      break;
    case hvVersion12:
    case hvVersion14:
      SetFrameStyle(3);
      SetHeaderStyle(1);
      break;
    default:
      break;
  }
}

void TvlmXLContainerPane::Initialize(int32_t hostVersion, int32_t itemType, HWND parentWindow) {
  TvlmContainerPane::Initialize(hostVersion, itemType, parentWindow);
  // Runs after the base has chosen frame style 3 for these two versions and replaces it with 2.
  // The other versions keep the base's choice.
  if (hostVersion == hvVersion12 || hostVersion == hvVersion14) {
    SetFrameStyle(2);
    SetHeaderStyle(1);
  }
}

void TvlmContainerPane::ThemeChanged() {
  TvlmTheme::ThemeChanged();
  MarkChanged();
  // Only this host version also has its link refreshed; elsewhere the pane repaints just itself.
  if (FHostVersion == hvVersion14 && FAppWindow) FAppWindow->VlmRefresh();
  if (FShown && FPaneHandle) InvalidateRect(FPaneHandle, nullptr, FALSE);
}

// ---- showing and hiding ----

void TvlmContainerPane::ShowPane() {
  const HWND parent = FAppWindow ? FAppWindow->FParentHandle : nullptr;
  if (!FPaneHandle || !parent) return;
  SetParent(FPaneHandle, parent);
  if (GetWindowLongPtrW(FPaneHandle, GWL_STYLE) & WS_VISIBLE) return;
  // A placement held back while the pane waited outside is made before it shows.
  if (FPlacementHeld) ApplyPosition();
  BeginUpdate();
  ShowWindow(FPaneHandle, SW_SHOWNA);
  FShown = true;
  MarkChanged();
  EndUpdate();
}

// The pointers to parts are dropped before the parts, and the window goes back under the desktop
// last, already hidden. ShowPane gives it a parent again.
void TvlmContainerPane::HidePane() {
  if (FPaneHandle) ShowWindow(FPaneHandle, SW_HIDE);
  FShown = false;
  HotPart = nullptr;
  FPressedPart = nullptr;
  DeleteParts();
  if (FPaneHandle) SetParent(FPaneHandle, nullptr);
}

// ---- repaint batching ----

void TvlmContainerPane::EndUpdate() noexcept {
  // Brackets nest: with a count of 2 the first call leaves 1 and returns, the second reaches 0 and
  // does the work. Setting 0 below keeps an unpaired call from driving the count negative, which
  // would make a later BeginUpdate open no bracket.
  if (--FUpdateCount > 0) return;
  FUpdateCount = 0;
  // Moved out first: freeing a part may open and close a bracket of its own.
  std::vector<std::unique_ptr<TvlmPanePart>> retired;
  retired.swap(FRetiredParts);
  retired.clear();
  if (FChanged) PostRepaint();
}

// One repaint request at a time: a posted one that has not been painted yet already
// shows every later change.
void TvlmContainerPane::PostRepaint() noexcept {
  if (!FPaneHandle || FRepaintPosted) return;
  // Stays false when the post fails, so that the next change tries again.
  FRepaintPosted = PostMessageW(FPaneHandle, WM_PAINT, 0, 0) != FALSE;
}

LRESULT TvlmContainerPane::OnPaint() {
  // Reset before painting, so that a change made during Paint can post a new request.
  FRepaintPosted = false;
  PAINTSTRUCT ps;
  // BeginPaint and EndPaint only validate the update region; without them Windows would keep
  // sending WM_PAINT. Nothing is drawn with their DC, as a posted WM_PAINT may come with an empty
  // update region, to which that DC would be clipped.
  if (BeginPaint(FPaneHandle, &ps)) EndPaint(FPaneHandle, &ps);
  Paint();
  return 0;
}

// ---- caption and styles ----

void TvlmContainerPane::SetCaption(const std::wstring& caption) {
  if (caption == FCaption) return;
  FCaption = caption;
  MarkChanged();
  PostRepaint();
}

void TvlmContainerPane::SetHeaderStyle(uint8_t style) noexcept {
  // An unchanged style leaves the caption height alone, even one set separately through
  // SetCaptionHeight. A style other than 0 or 1 is stored without touching the height.
  if (style == FHeaderStyle) return;
  FHeaderStyle = style;
  if (style == 0) SetCaptionHeight(19);
  if (style == 1) SetCaptionHeight(26);
}

// ---- part-tree support ----

void TvlmContainerPane::SetHotPart(TvlmPanePart* part) {
  // Only the part that loses the pointer changes state here; the new one gets its state from the
  // event that the caller forwards next. Null means that no part is hot.
  if (part == HotPart) return;
  if (HotPart) PartSetState(HotPart, psNormal);
  HotPart = part;
}

void TvlmContainerPane::SetFirstGalleryIndex(int32_t index) {
  if (!FContainer || index < 0 || index > FContainer->Count() - 1) return;
  FirstGalleryIndex = index;
  RECT client{};
  if (FPaneHandle) GetClientRect(FPaneHandle, &client);
  LayoutParts(client.right, client.bottom);
  // The buffer still shows the old row until it is built anew.
  MarkChanged();
  Paint();
}

void TvlmContainerPane::FormIconChanged() {
  RECT client{};
  if (FPaneHandle) GetClientRect(FPaneHandle, &client);
  LayoutParts(client.right, client.bottom);
  MarkChanged();
  PostRepaint();
}

void TvlmContainerPane::SetSplitterCursor(TvlmCursor cursor) {
  if (IsMinimized() || HasNoSplitter()) return;
  SetPaneCursor(cursor);
}

void TvlmContainerPane::SetPaneCursor(TvlmCursor cursor) {
  if (cursor == FCursor) return;
  // Stored before the message goes out: CM_CURSORCHANGED leads through OnSetCursor back to the
  // part under the mouse, and if that part asks for the same cursor again, the test above ends the
  // recursion.
  FCursor = cursor;
  WndProc(CM_CURSORCHANGED, 0, 0);
}

void TvlmContainerPane::CreateMainPart() {
  // Make returns a pointer to the base part, so ownership is released and taken over under the
  // main part's type.
  FMainParts.reset(static_cast<TvlmPanePartMain*>(TvlmPanePart::Make<TvlmPanePartMain>(this, 0, nullptr).release()));
}

void TvlmContainerPane::DeleteParts() {
  if (!FMainParts) return;
  PaintLock lock(FPaintMutex, INFINITE);  // see LayoutParts
  FMainParts->DeleteParts();
}

void TvlmContainerPane::RetirePart(std::unique_ptr<TvlmPanePart> part) noexcept {
  // Returning here frees the part at once, as the parameter owns it. That is right when no input
  // handler is running and during destruction.
  if (!part || FDestroying || FUpdateCount <= 0) return;
  try {
    FRetiredParts.push_back(std::move(part));
  } catch (...) {
    // Out of memory: the part goes now, as it would outside any handler.
  }
}

void TvlmContainerPane::PartFreed(const TvlmPanePart* part) noexcept {
  // The part is going: no state change, just no pointer to it.
  if (HotPart == part) HotPart = nullptr;
  if (FPressedPart == part) FPressedPart = nullptr;
  // The form handle was taken from this part's gallery item, so it goes together with the pointer.
  if (FDragOverPart == part) {
    FDragOverPart = nullptr;
    FDragOverForm = nullptr;
  }
}

TvlmPanePart* TvlmContainerPane::HitTestParts(POINT point) { return FMainParts ? FMainParts->HitTest(point) : nullptr; }
void TvlmContainerPane::PartSetState(TvlmPanePart* part, PanePartState state) { part->SetState(state); }
void TvlmContainerPane::PartMouseMove(TvlmPanePart* part, UINT mouseMsg, POINT point) {
  part->MouseMove(mouseMsg, point);
}
void TvlmContainerPane::PartMouseDown(TvlmPanePart* part, WPARAM keys, POINT point) { part->MouseDown(keys, point); }
void TvlmContainerPane::PartClick(TvlmPanePart* part, POINT point) { part->Click(part, point); }
void TvlmContainerPane::PartDblClick(TvlmPanePart* part, POINT point) { part->DblClick(part, point); }

// The state change raises the form's activation handlers, which may free the pane: the
// lock is then released without it.
void TvlmContainerPane::SplitterButtonClick(TvlmPanePart*) {
  if (!FForm) return;
  TvlmPaneLockScope lock(*this, FAppWindow ? FAppWindow->FParentHandle : nullptr);
  if (IsNormal()) {
    const HWND parent = FParentWindow;
    FForm->SetRegionState(2);
    if (parent && IsWindowVisible(parent)) SetFocus(parent);
  } else if (IsHidden()) {
    FForm->SetRegionState(1);
  }
}

// The parts follow the changed list of forms at once (the header comes or goes), and the
// next placement moves the windows even when the pane keeps its size.
void TvlmContainerPane::UpdateFormsMenu() {
  if (ListControl && FContainer && FForm) ListControl->Fill(*FContainer, *FForm);
  FPositionChanged = true;
  if (FPanePos.cx > 0 && FPanePos.cy > 0) UpdatePartBounds(FPanePos.cx, FPanePos.cy);
}

// ---- queries ----

bool TvlmContainerPane::RegionStateIs(int32_t state) const noexcept { return FForm && FForm->RegionState() == state; }

int32_t TvlmContainerPane::GetLayout() const noexcept { return FForm ? FForm->FLayout : static_cast<int32_t>(wlLeft); }

const FormParam* TvlmContainerPane::GetFormEntry(int index) const noexcept {
  return FContainer ? FContainer->Entry(index) : nullptr;
}

bool TvlmContainerPane::IsFloatingIndex(int index) const noexcept {
  const FormParam* entry = GetFormEntry(index);
  // FFloatingForm is tested first, because an entry whose FormWindow is null would otherwise count
  // as floating whenever nothing floats.
  return FFloatingForm && entry && entry->FormWindow == FFloatingForm;
}

bool TvlmContainerPane::HasSeveralForms() const noexcept { return FContainer && FContainer->Count() > 1; }

bool TvlmContainerPane::CanNavigate(bool forward) const noexcept {
  if (!FForm || !FContainer || !FForm->FormParam) return false;
  const int index = FContainer->IndexOf(*FForm->FormParam);
  if (index < 0) return false;
  // The ends do not wrap. With 3 forms, index 0 can only go forward, index 1 both ways and index 2
  // only back.
  return forward ? index < FContainer->Count() - 1 : index > 0;
}

bool TvlmContainerPane::HasPicture(int index) const {
  if (!FForm) return false;
  // A listed entry answers for its own picture, even when it has none; the pane's own form is
  // asked only for an index the container does not know.
  if (FContainer && FContainer->Entry(index)) return FContainer->Picture(index) != nullptr;
  return !FForm->Icon().empty();
}

bool TvlmContainerPane::GetCloseButton() const noexcept { return FForm && FForm->FCloseButton; }

bool TvlmContainerPane::CanToggleMinimized() const {
  if (!FForm) return false;
  // Only a single edge has a strip to minimize to; a code of no edge or of two does not.
  const int32_t layout = FForm->FLayout;
  const bool sideLayout = layout == wlLeft || layout == wlRight || layout == wlTop || layout == wlBottom;
  // Minimizing needs a single-edge layout and state 3 allowed by the form. Going back is looser:
  // the container's permission for state 1 is enough, whatever the layout, so a minimized pane is
  // less likely to get stuck.
  if (!IsMinimized()) return sideLayout && FForm->IsRegionStateAllowed(3);
  return (sideLayout && FForm->IsRegionStateAllowed(1)) || (FContainer && FContainer->IsRegionStateAllowed(1));
}

// Without a form there is nothing to resize, so the answer is true. CanDock and SupportsRedesign
// also answer true without one, unlike most queries here.
bool TvlmContainerPane::HasNoSplitter() const noexcept { return !FForm || FForm->IsFixedSize(); }
bool TvlmContainerPane::CanDock() const noexcept { return !FForm || FForm->CanDock(); }
bool TvlmContainerPane::IsServiceForm() const noexcept { return FForm && FForm->FServiceForm; }

int32_t TvlmContainerPane::GetPartsOrientation() const noexcept {
  if (!FForm) return 1;
  // The conditional applies to the whole conjunction: 0 comes only from a minimized pane at the
  // left or right edge, and 1 from everything else.
  return IsMinimized() && (FForm->FLayout == wlLeft || FForm->FLayout == wlRight) ? 0 : 1;
}

int32_t TvlmContainerPane::GetRegionBorderWidth() const noexcept { return FForm ? FForm->GetRegionBorderWidth() : 0; }

bool TvlmContainerPane::IsHeaderVisible() const {
  if (!FForm) return false;
  // A form that hides its header, or a service form, still gets one when some form in the
  // container wants it. Otherwise the count decides: with a minimum of 2, one form shows no header
  // and two do.
  if (FForm->HideHeader() || FForm->FServiceForm) return FContainer && !FContainer->AllHideHeader();
  return FContainer && FContainer->Count() >= FForm->GetMinFormsForHeader();
}

bool TvlmContainerPane::GetIsHiddenStateAllowed() const noexcept { return FForm && FForm->FIsHiddenStateAllowed; }
bool TvlmContainerPane::SupportsRedesign(int32_t value) const noexcept {
  return !FForm || FForm->SupportsRedesign(value);
}

POINT TvlmContainerPane::GetCursorPosInPane() const noexcept {
  POINT point{};
  GetCursorPos(&point);
  RECT rect{};
  if (FPaneHandle) GetWindowRect(FPaneHandle, &rect);
  // A cursor at (500, 300) over a pane whose corner is at (480, 250) gives (20, 50). Without a
  // window the screen position comes back unchanged.
  return {point.x - rect.left, point.y - rect.top};
}

void TvlmContainerPane::EnableHostWindow(bool enable) {
  if (!FAppWindow || !FAppWindow->FHandle) return;
  EnableWindow(FAppWindow->FHandle, enable ? TRUE : FALSE);
  FDisabledHost = enable ? nullptr : FAppWindow->FHandle;
}

bool TvlmContainerPane::LockUpdate(HWND window) { return LockWindowUpdate(window) != FALSE; }

// ---- IDropTarget ----

HRESULT TvlmContainerPane::QueryInterface(REFIID riid, void** object) noexcept {
  if (!object) return E_POINTER;
  if (FDropTarget) return FDropTarget->QueryInterface(riid, object);
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDropTarget)) {
    *object = static_cast<IDropTarget*>(this);
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG TvlmContainerPane::AddRef() noexcept { return FDropTarget ? FDropTarget->AddRef() : 1; }
ULONG TvlmContainerPane::Release() noexcept { return FDropTarget ? FDropTarget->Release() : 1; }

HRESULT TvlmContainerPane::RegisterDropTargetWindow() { return RegisterDragDrop(FPaneHandle, FDropTarget); }

// ---- window procedure ----

LRESULT CALLBACK TvlmContainerPane::Trampoline(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    auto* self = static_cast<TvlmContainerPane*>(create->lpCreateParams);
    // Set before the message is handled, so that handlers running during creation already have the
    // window.
    self->FPaneHandle = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<TvlmContainerPane*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // Covers messages that come before WM_NCCREATE and those after the pane has let go of its
  // window.
  if (!self) return DefWindowProcW(window, msg, wParam, lParam);
  const LRESULT result = self->WndProc(msg, wParam, lParam);
  if (msg == WM_NCDESTROY) {
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    self->FPaneHandle = nullptr;
  }
  return result;
}

LRESULT TvlmContainerPane::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) noexcept {
  // A handler that runs user code (the splitter-move event) may free the pane.
  const std::weak_ptr<int> alive = FLifeToken;
  try {
    // The theme's procedure first: the message handlers, and WM_THEMECHANGED.
    if (msg == WM_THEMECHANGED) ThemeChanged();
    bool handled = false;
    LRESULT result = Dispatch(msg, wParam, lParam, handled);
    if (alive.expired()) return result;
    if (!handled) result = FPaneHandle ? DefWindowProcW(FPaneHandle, msg, wParam, lParam) : 0;
    HandleVlmMessage(msg, wParam, lParam, result);
    return result;
  } catch (...) {
    wchar_t numbers[96];
    swprintf(numbers, 96, L".WndProc(%x, %llx, %llx).", msg, static_cast<unsigned long long>(wParam),
             static_cast<unsigned long long>(lParam));
    ReportCurrentError((alive.expired() ? std::wstring(L"TvlmContainerPane") : ClassName()) + numbers);
    return 0;
  }
}

void TvlmContainerPane::HandleVlmMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  // A registration that failed leaves 0, which must not match WM_NULL.
  if (msg == 0) return;
  if (msg == WM_VLMCONTAINERHIDEFLOATING) {
    if (reinterpret_cast<HWND>(wParam) != FFloatingForm) return;
    const HWND parent = FForm ? FForm->FParentWindow : nullptr;
    if (parent && IsWindow(parent) && (GetWindowLongPtrW(parent, GWL_STYLE) & WS_DISABLED)) return;
    SetFloatingForm(nullptr);
  } else if (msg == WM_VLMCONTAINERSHOWFLOATING) {
    const auto form = reinterpret_cast<HWND>(wParam);
    if (!IsMessageWindow(form, L"WM_VLMCONTAINERSHOWFLOATING", true)) return;
    // It becomes the host window's insert-after window: only a form of this place.
    if (form && !IsFormOfPlace(form)) {
      LogWarning(L"WM_VLMCONTAINERSHOWFLOATING: the window is no form of this place; not handled");
      return;
    }
    SetFloatingForm(form);
    result = VlmMessageAck;
  } else if (msg == WM_VLMCONTROLLERCHAIN) {
    result = UsesController() ? FAppController->ControllerEvent(msg, wParam, lParam) : 0;
  } else if (msg == WM_VLMREDESIGNSUPPORT) {
    result = SupportsRedesign(static_cast<int32_t>(wParam)) ? VlmMessageAck : 0;
  } else if (msg == WM_CAPTURECHANGED) {
    if (!FReleasingCapture) CancelSplitterRuler();
    // The moves that start a drag count again from the next press.
    FDragMoveCount = 0;
    EndDraggingForm();
  }
}

LRESULT TvlmContainerPane::Dispatch(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) {
  handled = true;
  switch (msg) {
    case CM_CURSORCHANGED:
      return OnCursorChanged();
    case WM_MOUSELEAVE:
      return OnMouseLeave(wParam, lParam);
    case WM_MOUSEMOVE:
      return OnMouseMove(wParam, lParam);
    case WM_ERASEBKGND:
      // Reports the background as erased: the chrome comes from the back buffer, and erasing first
      // would flicker.
      return 1;
    case WM_SETCURSOR:
      return OnSetCursor(wParam, lParam);
    case WM_WINDOWPOSCHANGING:
      return OnWindowPosChanging(wParam, lParam);
    case WM_LBUTTONDOWN:
      return OnLButtonDown(wParam, lParam);
    case WM_LBUTTONUP:
      return OnLButtonUp(wParam, lParam);
    case WM_LBUTTONDBLCLK:
      return OnLButtonDblClk(wParam, lParam);
    case WM_PAINT:
      return OnPaint();
    default:
      handled = false;
      return 0;
  }
}

LRESULT TvlmContainerPane::OnCursorChanged() {
  // The upper half of lParam is 0 here, so the part under the mouse receives mouse message 0 in
  // its PartMouseMove.
  return WndProc(WM_SETCURSOR, reinterpret_cast<WPARAM>(FPaneHandle), HTCLIENT);
}

LRESULT TvlmContainerPane::OnMouseLeave(WPARAM wParam, LPARAM lParam) {
  FMouseTracking = false;
  {
    TvlmPaneUpdateScope update(*this);
    SetHotPart(nullptr);
  }
  return DefWindowProcW(FPaneHandle, WM_MOUSELEAVE, wParam, lParam);
}

LRESULT TvlmContainerPane::OnMouseMove(WPARAM wParam, LPARAM lParam) {
  if (!FMouseTracking) {
    FMouseTracking = true;
    TRACKMOUSEEVENT track{};
    track.cbSize = sizeof(track);
    track.dwFlags = TME_LEAVE;
    track.hwndTrack = FPaneHandle;
    track.dwHoverTime = 0;
    TrackMouseEvent(&track);
  }
  const POINT point{static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))};
  if (wParam & MK_LBUTTON) {
    if (SplitterRulerActive()) {
      const std::weak_ptr<int> alive = FLifeToken;
      SplitterRulerMoveTo(wParam, point);
      if (alive.expired()) return 0;
    }
    // The first six moves with the button down only count; the seventh starts the drag.
    if (FDragMoveCount <= 5) {
      ++FDragMoveCount;
    } else {
      SetCaretBlink(false);
      FDragging = true;
      DoActionDraggingForm(point);
    }
  } else {
    SetCaretBlink(true);
  }
  return 0;
}

LRESULT TvlmContainerPane::OnSetCursor(WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (LOWORD(lParam) == HTCLIENT && FCursor != crDefault) {
    SetCursor(vcl::ScreenCursor(FCursor));
    result = TRUE;
  } else {
    result = DefWindowProcW(FPaneHandle, WM_SETCURSOR, wParam, lParam);
  }
  TvlmPaneUpdateScope update(*this);
  const POINT point = GetCursorPosInPane();
  TvlmPanePart* part = HitTestParts(point);
  SetHotPart(part);
  if (part) PartMouseMove(part, HIWORD(lParam), point);
  return result;
}

LRESULT TvlmContainerPane::OnWindowPosChanging(WPARAM wParam, LPARAM lParam) {
  const auto* position = reinterpret_cast<const WINDOWPOS*>(lParam);
  // Lays the parts out for the coming size before the window takes it. An empty size is ignored,
  // so the last usable layout survives.
  if (position && position->cx > 0 && position->cy > 0) UpdatePartBounds(position->cx, position->cy);
  return DefWindowProcW(FPaneHandle, WM_WINDOWPOSCHANGING, wParam, lParam);
}

LRESULT TvlmContainerPane::OnLButtonDown(WPARAM wParam, LPARAM) {
  SetCapture(FPaneHandle);
  FDragging = false;
  const POINT point = GetCursorPosInPane();
  {
    TvlmPaneUpdateScope update(*this);
    TvlmPanePart* part = HitTestParts(point);
    SetHotPart(part);
    FPressedPart = part;
    if (part) PartMouseDown(part, wParam, point);
  }
  if (SplitterRulerActive()) SplitterRulerBeginResize(point);
  return 0;
}

// A click needs the press and the release on the same part with no drag in between:
// a form dragged out and dropped back over a header button does not press it.
LRESULT TvlmContainerPane::OnLButtonUp(WPARAM, LPARAM lParam) {
  if (GetCapture() == FPaneHandle) {
    FReleasingCapture = true;
    ReleaseCapture();
    FReleasingCapture = false;
  }
  const TvlmLifeWatch alive = AliveToken();
  {
    TvlmPaneUpdateScope update(*this);
    TvlmPanePart* part = HitTestParts(GetCursorPosInPane());
    SetHotPart(part);
    const bool clicks = part && part == FPressedPart && !FDragging;
    FPressedPart = nullptr;
    if (clicks) PartClick(part, {static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))});
  }
  if (!alive.Alive()) return 0;
  if (SplitterRulerActive()) {
    SplitterRulerEndResize();
    if (!alive.Alive()) return 0;
  }
  FDragMoveCount = 0;
  FDragging = false;
  EndDraggingForm();
  return 0;
}

LRESULT TvlmContainerPane::OnLButtonDblClk(WPARAM, LPARAM lParam) {
  TvlmPaneUpdateScope update(*this);
  TvlmPanePart* part = HitTestParts(GetCursorPosInPane());
  SetHotPart(part);
  if (part) {
    PartSetState(part, psPressed);
    PartDblClick(part, {static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))});
  }
  return 0;
}

}  // namespace vlm
