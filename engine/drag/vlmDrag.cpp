// The drag overlay, its preview, the drag cursors, and the form's side of the drag.
#include "engine/drag/vlmDrag.h"

#include <algorithm>
#include <string>

#include "classlib/Application.h"
#include "classlib/Cursors.h"
#include "classlib/Exceptions.h"
#include "classlib/WindowClasses.h"
#include "engine/base/vlmGlobals.h"
#include "engine/base/vlmLog.h"
#include "engine/drag/vlmDragNodes.h"
#include "engine/drawing/vlmGdiPAPI.h"
#include "engine/forms/vlmContainer.h"
#include "engine/host/vlmAppWindow.h"
#include "engine/pane/vlmContainerPane.h"

namespace vlm {
namespace {

constexpr COLORREF kMagenta = RGB(255, 0, 255);
constexpr COLORREF kPreviewColor = RGB(77, 122, 209);
// 100 of 255, about 39 percent opaque, so the windows beneath show through the preview.
constexpr uint8_t kPreviewAlpha = 100;

// Runs the action when the scope ends, also on the way out of an exception.
template <class Action>
class AtExit {
 public:
  explicit AtExit(Action action) : action_(std::move(action)) {}
  ~AtExit() { action_(); }
  AtExit(const AtExit&) = delete;
  AtExit& operator=(const AtExit&) = delete;

 private:
  Action action_;
};

// A null window or a failed query gives an empty rectangle at 0,0, so callers need no error path.
RECT WindowRectOf(HWND window) noexcept {
  RECT rect{};
  if (window && !GetWindowRect(window, &rect)) rect = RECT{};
  return rect;
}

// Tests for equality, not for bits: a mask that joins several sides is not a side.
bool IsSideLayout(int32_t layout) noexcept {
  return layout == wlLeft || layout == wlRight || layout == wlTop || layout == wlBottom;
}

}  // namespace

// ---- the drag cursors ----

TvlmCursors* VlmCursors = nullptr;

// Frees an earlier holder first, so a repeated call neither leaks its cursors nor leaves them
// registered.
void CreateVlmCursors() {
  FreeVlmCursors();
  VlmCursors = new TvlmCursors();
}

void FreeVlmCursors() noexcept {
  delete VlmCursors;
  VlmCursors = nullptr;
}

// Each index is taken off the screen's cursor list before its handle is destroyed, so that no
// index refers to a dead cursor.
TvlmCursors::~TvlmCursors() {
  for (const auto& [index, cursor] : FLoaded) {
    vcl::SetScreenCursor(index, nullptr);
    DestroyCursor(cursor);
  }
}

// The index doubles as the loaded mark: 0 means not loaded. A failed load leaves it at 0, so the
// getter returns 0 and the next request tries again. Numbers are used up only by cursors that did
// load.
void TvlmCursors::LoadCursor(int16_t& index, const wchar_t* name) {
  if (index != 0) return;
  // Not shared: the holder destroys what it loaded.
  const auto cursor =
      static_cast<HCURSOR>(LoadImageW(vcl::ModuleInstance(), name, IMAGE_CURSOR, 0, 0, LR_DEFAULTCOLOR));
  if (!cursor) return;
  FLoaded.emplace_back(FNextIndex, cursor);
  vcl::SetScreenCursor(FNextIndex, cursor);
  index = FNextIndex++;
}

int16_t TvlmCursors::GetValidCursor() {
  if (FValidCursor == 0) LoadCursor(FValidCursor, L"VLMDRAGVALID");
  return FValidCursor;
}

int16_t TvlmCursors::GetInvalidCursor() {
  if (FInvalidCursor == 0) LoadCursor(FInvalidCursor, L"VLMDRAGINVALID");
  return FInvalidCursor;
}

// ---- the layered window ----

TvlmRegionShadowForm::TvlmRegionShadowForm(const wchar_t* className) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = &TvlmRegionShadowForm::Trampoline;
  wc.hInstance = vcl::ModuleInstance();
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = className;
  if (!vcl::RegisterModuleWindowClass(wc))
    throw vcl::Exception(std::wstring(className) + L".Create: RegisterClassEx failed, error " +
                         std::to_wstring(GetLastError()));
  // A borderless top-level window that never takes the activation from the host.
  const HWND window = CreateWindowExW(WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, className, L"",
                                      WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, 0, 0, nullptr, nullptr,
                                      vcl::ModuleInstance(), this);
  if (!window)
    throw vcl::Exception(std::wstring(className) + L".Create: CreateWindowEx failed, error " +
                         std::to_wstring(GetLastError()));
}

// The handle and the user data are cleared before DestroyWindow, so the messages it sends go to
// DefWindowProcW and not to an object being destroyed. The brush goes last, when no erase can need
// it.
TvlmRegionShadowForm::~TvlmRegionShadowForm() {
  if (FHandle) {
    const HWND window = FHandle;
    FHandle = nullptr;
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    DestroyWindow(window);
  }
  if (FBrush) DeleteObject(FBrush);
}

// Ties the window to its object at WM_NCCREATE and routes later messages to WndProc. An exception
// must not travel through the system's dispatching code, so it is logged here and the message is
// answered with 0.
LRESULT CALLBACK TvlmRegionShadowForm::Trampoline(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    auto* self = static_cast<TvlmRegionShadowForm*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    self->FHandle = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<TvlmRegionShadowForm*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!self) return DefWindowProcW(window, msg, wParam, lParam);
  try {
    return self->WndProc(msg, wParam, lParam);
  } catch (...) {
    LogException(L"TvlmRegionShadowForm.WndProc: " + vcl::CurrentExceptionMessage());
    return 0;
  }
}

LRESULT TvlmRegionShadowForm::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_ERASEBKGND: {
      RECT rect{};
      GetClientRect(FHandle, &rect);
      // Made on the first erase and kept until SetColor drops it. Returning 1 tells Windows that
      // the background is done.
      if (!FBrush) FBrush = CreateSolidBrush(FColor);
      FillRect(reinterpret_cast<HDC>(wParam), &rect, FBrush);
      return 1;
    }
    case WM_MOUSEACTIVATE:
      // Without this answer a click could activate the window and take the activation from the
      // host.
      return MA_NOACTIVATE;
    default:
      return DefWindowProcW(FHandle, msg, wParam, lParam);
  }
}

void TvlmRegionShadowForm::SetAlpha(uint8_t value) {
  if (value == FAlpha) return;
  FAlpha = value;
  UpdateLayered();
}

void TvlmRegionShadowForm::SetColorKey(COLORREF value) {
  if (value == FColorKey) return;
  FColorKey = value;
  UpdateLayered();
}

// Passes alpha and key together, so changing one keeps the other. An alpha of 255 needs no flag. A
// key counts only when its top byte is 0, as in every RGB value: 0x00FF00FF sets LWA_COLORKEY,
// 0xFFFFFFFF does not.
void TvlmRegionShadowForm::UpdateLayered() {
  DWORD flags = 0;
  if (FAlpha < 255) flags |= LWA_ALPHA;
  if ((FColorKey >> 24) == 0) flags |= LWA_COLORKEY;
  if (FHandle && LoadSetLayeredWindowAttributes()) CallSetLayeredWindowAttributes(FHandle, FColorKey, FAlpha, flags);
}

// The old brush has the old colour, so it is dropped; the invalidation asks for an erase, which
// makes the new one.
void TvlmRegionShadowForm::SetColor(COLORREF value) {
  if (value == FColor) return;
  FColor = value;
  if (FBrush) DeleteObject(FBrush);
  FBrush = nullptr;
  if (FHandle) InvalidateRect(FHandle, nullptr, TRUE);
}

bool TvlmRegionShadowForm::Visible() const noexcept { return FHandle && IsWindowVisible(FHandle); }

void TvlmRegionShadowForm::SetVisible(bool value) {
  // SW_SHOWNA shows the window without activating it.
  if (FHandle && value != Visible()) ShowWindow(FHandle, value ? SW_SHOWNA : SW_HIDE);
}

// ---- the preview ----

TvlmRegionDragPanel::TvlmRegionDragPanel(TvlmRegionDragContainer* overlay)
    : TvlmRegionShadowForm(L"TvlmRegionDragPanel"), FOverlay(overlay) {
  SetColor(kPreviewColor);
  // Also what makes the window displayable: a layered window stays unseen until its attributes
  // have been set once.
  SetAlpha(kPreviewAlpha);
}

void TvlmRegionDragPanel::ShowAt(int x, int y, int width, int height) {
  const HWND overlay = FOverlay ? FOverlay->Handle() : nullptr;
  // Hidden and shrunk to nothing first, so the preview is not seen stretching from its former
  // place. Inserting it after the overlay keeps the drop sprites above it; without an overlay,
  // null means the top.
  SetWindowPos(Handle(), overlay, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOMOVE);
  SetWindowPos(Handle(), overlay, x, y, width, height, SWP_SHOWWINDOW | SWP_NOACTIVATE);
}

// ---- the overlay ----

TvlmRegionDragContainer::TvlmRegionDragContainer(TvlmContainerPane* pane, HWND dragForm)
    : TvlmRegionShadowForm(L"TvlmRegionDragContainer"),
      FPane(pane),
      FPaneAlive(pane ? pane->AliveToken() : TvlmLifeWatch()),
      FDragForm(dragForm) {
  FRootNode = std::make_unique<TvlmDragCustomControl>();
  if (FPane) FSavedCursor = static_cast<int16_t>(FPane->GetPaneCursor());
  if (TvlmForm* form = FPane ? FPane->FForm : nullptr) {
    FHostParent = form->FParentWindow;
    FDragLayout = form->FLayout;
    FReadingPaneStyle = form->IsReadingPaneStyle();
    FPanePos = FPane->FPanePos;
    FPaneWindow = FPane->Handle();
    if (form->FAppWindow) FHostWindow = form->FAppWindow->Handle();
    if (FPane->FContainer) FFormCount = FPane->FContainer->Count();
    if (FHostParent) {
      const RECT host = WindowRectOf(FHostParent);
      SetWindowPos(Handle(), HWND_TOP, host.left, host.top, RectWidth(host), RectHeight(host), SWP_NOACTIVATE);
    }
  }
  FPreview = std::make_unique<TvlmRegionDragPanel>(this);
  // The bitmap's background is the overlay's colour and its key: only the sprites show.
  COLORREF color = kMagenta;
  TvlmColor corner = 0;
  if (TvlmGPBitmap* bitmap = LoadButtonsBitmap(); bitmap && bitmap->GetPixel(0, 0, corner) == Gdiplus::Ok)
    color = ARGBToColorRef(corner);
  SetColor(color);
  SetColorKey(color);
  RequestDragItems();
  if (FHasTargets) SetVisible(true);
}

TvlmRegionDragContainer::~TvlmRegionDragContainer() {
  FAlive.End();
  auto step = [](const wchar_t* text, auto&& action) noexcept {
    try {
      action();
    } catch (...) {
      LogException(std::wstring(L"TvlmRegionDragContainer.Destroy ") + text + L" " + vcl::CurrentExceptionMessage());
    }
  };
  TvlmContainerPane* pane = LivePane();
  if (pane) step(L"SetCaretBlink", [&] { pane->SetCaretBlink(true); });
  if (FPreview) step(L"FPreview.Free", [&] {
      FPreview->SetVisible(false);
      FPreview.reset();
    });
  FHotNode = nullptr;
  step(L"FRootNode.Free", [&] { FRootNode.reset(); });
  step(L"FButtonsBitmap.Free", [&] { FButtonsBitmap.reset(); });
  if (pane && FPaneAlive.Alive()) step(L"Cursor", [&] { pane->SetDragCursor(FSavedCursor); });
}

void TvlmRegionDragContainer::RequestDragItems() {
  // The form answers by sending its targets back to this window before the send returns.
  if (FDragForm) SendMessageW(FDragForm, WM_VLMSETDRAGITEMS, reinterpret_cast<WPARAM>(Handle()), 0);
}

LRESULT TvlmRegionDragContainer::SetDragItems(LPARAM lParam) {
  if (lParam == 0) return 0;
  const DragItems* record = MessageRecord<DragItems>(lParam, L"WM_VLMSETDRAGITEMS");
  if (!record) return 0;
  const DragItems items = *record;
  if (items.Count < 0 || items.Count > kMaxDragItems) {
    LogWarning(L"WM_VLMSETDRAGITEMS: " + std::to_wstring(items.Count) + L" drop targets refused (at most " +
               std::to_wstring(kMaxDragItems) + L")");
    return 0;
  }
  if (items.Count > 0 && !items.Items) {
    LogWarning(L"WM_VLMSETDRAGITEMS: " + std::to_wstring(items.Count) + L" drop targets without an array refused");
    return 0;
  }
  // A copy: the nodes send messages while they are built, and the sender's array is
  // only good for the duration of its send.
  std::vector<DragItem> list;
  if (items.Count > 0) {
    if (!CanReadMessagePointer(items.Items, sizeof(DragItem) * static_cast<size_t>(items.Count),
                               L"WM_VLMSETDRAGITEMS"))
      return 0;
    list.assign(items.Items, items.Items + items.Count);
  }
  FHasTargets = items.Enabled != 0;
  if (!FHasTargets) return VlmMessageAck;
  const TvlmLifeWatch alive = FAlive.Watch();
  for (const DragItem& item : list) {
    if (!IsMeaningfulItemType(item.ItemType, L"WM_VLMSETDRAGITEMS")) continue;
    // A dock site is found by its text; every other target is asked for its position.
    if (item.ItemType != itServiceTaskPane && !IsMessageWindow(item.TargetWindow, L"WM_VLMSETDRAGITEMS")) continue;
    CreateDropTargets(item.Layouts, item.ItemType, item.TargetWindow);
    if (!alive.Alive()) return 0;
  }
  return VlmMessageAck;
}

void TvlmRegionDragContainer::CreateDropTargets(int32_t layouts, int32_t itemType, HWND targetWindow) {
  constexpr int32_t kCompass = 31;
  const bool side = IsSideLayout(layouts);
  // A node asks its target window for its position while it is made: the node is added
  // only when the overlay outlived that.
  const TvlmLifeWatch alive = FAlive.Watch();
  std::unique_ptr<TvlmDragCustomControl> node;
  if (itemType == itServiceTaskPane) {
    if (side) node = TvlmDragCustomControl::Make<TvlmDragControlCTP>(nullptr, this, itemType, layouts, nullptr);
  } else if (itemType == itReadingPaneRegion && FReadingPaneStyle) {
    if (side)
      node = TvlmDragCustomControl::Make<TvlmDragControlRP>(nullptr, this, itemType, layouts, targetWindow);
    else if (layouts == kCompass)
      node = TvlmDragCustomControl::Make<TvlmDragControlTotalRP>(nullptr, this, itemType, wlClient, targetWindow);
  } else {
    if (side)
      node = TvlmDragCustomControl::Make<TvlmDragControl>(nullptr, this, itemType, layouts, targetWindow);
    else if (layouts == kCompass)
      node = TvlmDragCustomControl::Make<TvlmDragControlTotal>(nullptr, this, itemType, wlClient, targetWindow);
  }
  if (node && alive.Alive()) FRootNode->AddChild(std::move(node));
}

// Relative to the overlay, as the node search needs it: a cursor at 500,300 over an overlay at
// 100,50 gives 400,250.
POINT TvlmRegionDragContainer::GetCursorPoint() const noexcept {
  POINT point{};
  GetCursorPos(&point);
  const RECT rect = WindowRectOf(Handle());
  return {point.x - rect.left, point.y - rect.top};
}

// The screen position that node rectangles are relative to; the overlay's own corner stands in
// when there is no host parent.
POINT TvlmRegionDragContainer::HostOrigin() const noexcept {
  const RECT rect = WindowRectOf(FHostParent ? FHostParent : Handle());
  return {rect.left, rect.top};
}

void TvlmRegionDragContainer::MouseMove() {
  if (!FHasTargets) return;
  const TvlmLifeWatch alive = FAlive.Watch();
  BeginUpdate();
  AtExit end([this, &alive] {
    if (alive.Alive()) EndUpdate();
  });
  TvlmDragCustomControl* node = FRootNode->FindNodeAt(GetCursorPoint());
  SetHotTarget(node);
  if (node) {
    // Queries the form when the node was not accepted already.
    node->SetHotState(1);
    if (alive.Alive() && node->HotState() != 1) HidePreview();
  } else {
    if (dynamic_cast<TvlmXLContainerPane*>(LivePane())) SetPaneCursor(0);
    if (alive.Alive()) SetPaneCursor(VlmCursors ? VlmCursors->GetInvalidCursor() : 0);
    if (alive.Alive()) HidePreview();
  }
}

// The old node is cooled before the pointer moves on, so at most one node is hot. A null node just
// leaves none.
void TvlmRegionDragContainer::SetHotTarget(TvlmDragCustomControl* node) {
  if (node == FHotNode) return;
  if (FHotNode) FHotNode->SetHotState(0);
  FHotNode = node;
}

void TvlmRegionDragContainer::SetPaneCursor(int16_t index) {
  if (index == FShownCursor) return;
  FShownCursor = index;
  if (TvlmContainerPane* pane = LivePane()) pane->SetDragCursor(index);
}

// The form writes width and height into the array during the send. Without a form or an
// acknowledgement both are 0, whatever was written, and QueryDragLayout then refuses a side that
// has no size.
void TvlmRegionDragContainer::QueryFormDefaultSize(int32_t& width, int32_t& height) {
  int32_t pair[2] = {0, 0};
  if (FDragForm && SendMessageW(FDragForm, WM_VLMGETFORMDEFAULTSIZE, 0, reinterpret_cast<LPARAM>(pair)) != VlmMessageAck)
    pair[0] = pair[1] = 0;
  width = pair[0];
  height = pair[1];
}

void TvlmRegionDragContainer::QueryDragLayout(TvlmDragCustomControl* node) {
  if (!node) return;
  // The node and this overlay go together: after a send neither is touched unless alive.
  const TvlmLifeWatch alive = FAlive.Watch();
  RECT rect = node->TargetRect();
  DragLayoutParams params{};
  node->GetDropInfo(params);
  FAskedNode = node;
  const LRESULT answer =
      FDragForm ? SendMessageW(FDragForm, WM_VLMGETDRAGLAYOUTPARAMS, 0, reinterpret_cast<LPARAM>(&params)) : 0;
  if (!alive.Alive()) return;
  const int32_t layout = node->NodeLayout();
  if (answer == VlmMessageAck && params.Size <= 0) {
    int32_t width = 0;
    int32_t height = 0;
    QueryFormDefaultSize(width, height);
    if (!alive.Alive()) return;
    if (layout == wlLeft || layout == wlRight) params.Size = width;
    if (layout == wlTop || layout == wlBottom) params.Size = height;
  }
  if (FAskedNode == node) FAskedNode = nullptr;
  // Moves handled while the form answered may have left the node: that answer is void.
  if (node->HotState() != 1) return;
  if (answer != VlmMessageAck || params.Deny != 0 || (params.Size <= 0 && params.Layout != wlClient)) {
    node->SetHotState(3);
    SetPaneCursor(VlmCursors ? VlmCursors->GetInvalidCursor() : 0);
    return;
  }
  SetPaneCursor(VlmCursors ? VlmCursors->GetValidCursor() : 0);
  if (!alive.Alive()) return;
  const int32_t size = params.Size;
  const int32_t w = RectWidth(rect);
  const int32_t h = RectHeight(rect);
  const RECT& client = node->ClientRect();
  const int32_t across = std::min(size, w - 10);
  const int32_t down = std::min(size, h - 10);
  if (node->NodeItemType() == itServiceTaskPane) {
    switch (layout) {
      case wlLeft:
        rect.right = rect.left + size;
        node->AdjustPreviewRect(rect);
        break;
      case wlRight:
        rect.left = rect.right - size;
        node->AdjustPreviewRect(rect);
        break;
      case wlTop:
        rect.bottom = rect.top + size;
        rect.left = client.left;
        rect.right = client.right;
        break;
      case wlBottom:
        rect.top = rect.bottom - size;
        rect.left = client.left;
        rect.right = client.right;
        break;
      default:
        break;
    }
  } else if (node->NodeItemType() == itReadingPaneRegion && FReadingPaneStyle) {
    rect = client;
    RECT layoutRect{};
    const bool named = GetLayoutRect(node->NodeTarget(), layout, layoutRect);
    if (!alive.Alive()) return;
    if (named) rect = layoutRect;
    switch (layout) {
      case wlLeft:
        rect.right = rect.left + across;
        break;
      case wlRight:
        rect.left = rect.right - across;
        break;
      case wlTop:
        rect.bottom = rect.top + down;
        break;
      case wlBottom:
        rect.top = rect.bottom - down;
        break;
      case wlClient:
        rect = client;
        break;
      default:
        break;
    }
    node->AdjustPreviewRect(rect);
  } else {
    switch (layout) {
      case wlLeft:
        rect.right = rect.left + across;
        break;
      case wlRight:
        rect.left = rect.right - across;
        break;
      case wlTop:
      case wlBottom:
        if (layout == wlTop)
          rect.bottom = rect.top + down;
        else
          rect.top = rect.bottom - down;
        rect.left = client.left;
        rect.right = client.right;
        node->AdjustPreviewRect(rect);
        break;
      case wlClient:
        rect = client;
        node->AdjustPreviewRect(rect);
        break;
      default:
        break;
    }
  }
  const POINT origin = HostOrigin();
  FPreview->ShowAt(origin.x + rect.left, origin.y + rect.top, RectWidth(rect), RectHeight(rect));
}

// Asks the target for its pane at this layout; the handle comes back through the pointer during
// the send. The rectangle is that of the pane's parent window, shifted to host coordinates. On
// false, rect is left as it was.
bool TvlmRegionDragContainer::GetLayoutRect(HWND targetWindow, int32_t layout, RECT& rect) {
  HWND pane = nullptr;
  if (!targetWindow ||
      SendMessageW(targetWindow, WM_VLMEXISTLAYOUT, static_cast<WPARAM>(layout), reinterpret_cast<LPARAM>(&pane)) !=
          VlmMessageAck)
    return false;
  // The handle comes from a message, so it is checked before its parent is looked up.
  if (!IsWindowOfThisProcess(pane)) return false;
  RECT found = WindowRectOf(GetParent(pane));
  const POINT origin = HostOrigin();
  OffsetRect(&found, -origin.x, -origin.y);
  rect = found;
  return true;
}

void TvlmRegionDragContainer::HidePreview() {
  if (FPreview && FPreview->Visible()) FPreview->SetVisible(false);
}

void TvlmRegionDragContainer::Drop() {
  // A drag that ends while the form is still being asked has no accepted target.
  if (!FHotNode || FHotNode->HotState() != 1 || FHotNode == FAskedNode || !FDragForm) return;
  const int32_t itemType = FHotNode->NodeItemType();
  const int32_t layout = itemType == itServiceTaskPane ? FHotNode->NodeLayout() << 8 : FHotNode->NodeLayout();
  PostMessageW(FDragForm, WM_VLMSETDRAGFORM, static_cast<WPARAM>(itemType), static_cast<LPARAM>(layout));
}

// ---- painting ----

void TvlmRegionDragContainer::BeginUpdate() noexcept {
  // Only the outermost call drops an old paint request; nested ones must keep what was asked for
  // since.
  if (FUpdateCount <= 0) FNeedsPaint = false;
  ++FUpdateCount;
}

// Only the outermost call paints: going from 2 to 1 returns early, going from 1 to 0 paints if a
// node asked for it. An unmatched call is brought back to 0, so the count cannot stay negative.
void TvlmRegionDragContainer::EndUpdate() {
  if (--FUpdateCount > 0) return;
  FUpdateCount = 0;
  if (!FNeedsPaint) return;
  FNeedsPaint = false;
  PaintNodes();
}

void TvlmRegionDragContainer::PaintNodes() {
  const HDC dc = GetDC(Handle());
  if (!dc) return;
  // Declared before the graphics object so that it runs after it: the graphics must be gone before
  // its device context is released. The WM_PAINT handler relies on the same order.
  AtExit release([this, dc] { ReleaseDC(Handle(), dc); });
  TvlmGPGraphics graphics(dc);
  PaintNodesTo(graphics);
}

void TvlmRegionDragContainer::PaintNodesTo(TvlmGPGraphics& graphics) {
  // Skips drawing when GDI+ could not create the graphics object.
  if (graphics.NativeHandle() && FRootNode) FRootNode->Paint(&graphics);
}

// The nodes go on after the background: painted before it, the erase of the paint
// would wipe them until the next hover changes a node.
LRESULT TvlmRegionDragContainer::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // An identifier of 0 would equal WM_NULL, which must not be taken for a list of targets.
  if (msg != 0 && msg == WM_VLMSETDRAGITEMS) return SetDragItems(lParam);
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    if (BeginPaint(Handle(), &ps)) {
      AtExit end([this, &ps] { EndPaint(Handle(), &ps); });
      TvlmGPGraphics graphics(ps.hdc);
      PaintNodesTo(graphics);
    }
    return 0;
  }
  return TvlmRegionShadowForm::WndProc(msg, wParam, lParam);
}

// Loads on first use and tries only once: after a failure the mark stays set, so later paints get
// null at once instead of searching the resource again.
TvlmGPBitmap* TvlmRegionDragContainer::LoadButtonsBitmap() {
  if (!FButtonsBitmap && !FButtonsBitmapTried) {
    FButtonsBitmapTried = true;
    std::unique_ptr<TvlmGPBitmap> bitmap = TvlmGPBitmap::CreateFromResource(vcl::ModuleInstance(), L"VLMDRAGBUTTONS");
    if (bitmap && bitmap->NativeHandle()) FButtonsBitmap = std::move(bitmap);
  }
  return FButtonsBitmap.get();
}

// Where each button lies in the bitmap: left and right are 32 by 29, top and bottom 29 by 32, the
// compass 88 by 88. An unknown layout gives an empty rectangle.
RECT TvlmRegionDragContainer::GetButtonSprite(int32_t layout) noexcept {
  switch (layout) {
    case wlLeft:
      return {100, 0, 132, 29};
    case wlRight:
      return {140, 0, 172, 29};
    case wlTop:
      return {100, 50, 129, 82};
    case wlBottom:
      return {140, 50, 169, 82};
    case wlClient:
      return {0, 0, 88, 88};
    default:
      return {0, 0, 0, 0};
  }
}

void TvlmRegionDragContainer::DrawButtonSprite(TvlmGPGraphics* graphics, int32_t x, int32_t y, int32_t layout) {
  TvlmGPBitmap* bitmap = graphics ? LoadButtonsBitmap() : nullptr;
  if (!bitmap) return;
  RECT sprite = GetButtonSprite(layout);
  // One pixel more on each side: the left button's 100,0,132,29 becomes 99,-1,133,30, or 34 by 31.
  // The target has the same size, so nothing is scaled, and x,y is the corner of the enlarged
  // sprite.
  InflateRect(&sprite, 1, 1);
  TvlmGPImageAttributes attributes;
  // Low and high key are equal, so exactly the background colour is left out and the sprite does
  // not paint its surroundings over what lies beneath.
  const TvlmColor key = ColorRefToARGB(Color());
  attributes.SetColorKey(key, key);
  graphics->DrawImageRectRect(bitmap, MakeRect(x, y, RectWidth(sprite), RectHeight(sprite)), sprite.left, sprite.top,
                              RectWidth(sprite), RectHeight(sprite), Gdiplus::UnitPixel, &attributes);
}

}  // namespace vlm
