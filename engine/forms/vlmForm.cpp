#include "engine/forms/vlmForm.h"

#include <objbase.h>

#include <cstdio>
#include <memory>

#include "classlib/Application.h"
#include "classlib/Exceptions.h"
#include "engine/base/vlmErrors.h"
#include "engine/base/vlmGlobals.h"
#include "engine/base/vlmLog.h"
#include "engine/drawing/vlmGdiPAPIIcon.h"
#include "engine/drawing/vlmTheme.h"
#include "engine/drawing/vlmThemeColor.h"
#include "engine/forms/vlmContainer.h"
#include "engine/forms/vlmFormRegion.h"
#include "engine/host/vlmAppWindow.h"
#include "engine/host/vlmFindWindow.h"
#include "engine/hooks/vlmHooks.h"
#include "engine/pane/vlmContainerPane.h"

namespace vlm {
namespace {

// Padded to eight digits: thread 4660 gives 00001234.
std::wstring ThreadIdHex() {
  wchar_t buffer[16];
  swprintf(buffer, 16, L"%08X", static_cast<unsigned>(GetCurrentThreadId()));
  return buffer;
}

// Called in the constructor's initialiser list, so the message is written before the base
// constructor runs. The owner passes through unchanged.
vcl::TComponent* LogBeforeInherited(vcl::TComponent* owner) noexcept {
  LogMessage(L"TvlmForm.Create: Before inherited TForm.Create(AOwner)");
  return owner;
}

// The text form of a GUID has 38 characters with its braces, and 39 with the ending null, so it
// fits the buffer of 40. A failure of either call gives the fixed text, so IDs are not guaranteed
// to be unique.
std::wstring NewFormID() {
  GUID guid{};
  if (FAILED(CoCreateGuid(&guid))) return L"EmptyID";
  wchar_t text[40] = {};
  if (StringFromGUID2(guid, text, 40) == 0) return L"EmptyID";
  return text;
}

// Runs the undo step when the scope ends, also when an error passes.
template <class F>
class Finally {
 public:
  explicit Finally(F f) : f_(std::move(f)) {}
  ~Finally() {
    // The scope may be ending because of an exception, and a second one leaving the destructor
    // would end the process, so errors of the undo step are swallowed.
    try {
      f_();
    } catch (...) {
    }
  }
  Finally(const Finally&) = delete;
  Finally& operator=(const Finally&) = delete;

 private:
  F f_;
};

// The pane's placement puts it after that window already; asking again would only make
// it lay its parts out once more.
bool IsPlacedAfter(HWND window, HWND after) noexcept {
  if (after == HWND_BOTTOM) return GetWindow(window, GW_HWNDNEXT) == nullptr;
  return GetWindow(window, GW_HWNDPREV) == after;
}

}  // namespace

std::wstring LimitCaption(const std::wstring& text) {
  if (text.size() <= kMaxCaptionLength) return text;
  // Lengths count UTF-16 units. If the last unit kept is the first half of a pair, it goes too and
  // the result is one unit shorter than the limit.
  size_t length = kMaxCaptionLength;
  // Never leave half of a surrogate pair at the end.
  if (text[length - 1] >= 0xD800 && text[length - 1] <= 0xDBFF) --length;
  return text.substr(0, length);
}

// ---- construction and destruction ----

TvlmForm::TvlmForm(vcl::TComponent* owner) : vcl::TForm(LogBeforeInherited(owner)) {
  FormID = L"EmptyID";
  FormID = NewFormID();
  FServiceForm = false;
  FRegionBorder = 1;
  FBorderStyle = vcl::bsNone;
  LogMessage(L"TvlmForm.Create: After inherited TForm.Create(AOwner)");
  SetFormBorderWidth(1);
}

// Holds the set-up that relies on virtual calls: from the constructor, CreateInternalObjects would
// run the base version and a derived form would miss its own theme and pane. In the designer the
// helper objects are not created, which is why other methods test for null pointers.
void TvlmForm::AfterConstruction() {
  vcl::TForm::AfterConstruction();
  if (Designing()) {
    FBorderStyle = vcl::bsNone;
    return;
  }
  TDebug::Output(L"TvlmForm.Create: CurrentThreadID = " + ThreadIdHex());
  // Any other kind of answer leaves the form without hooks.
  FHook = dynamic_cast<TvlmCustomHook*>(QueryObject(240));
  FAppWindowProperty = new AppWindowProperty{};
  FSplitter = 0;
  FInjected = false;
  FormParam = new vlm::FormParam{};
  SetFormVisible(false);
  FShown = FShowUpdate = FFloating = false;
  FShownBeforeUpdate = FShown;
  FSavedColor = Color();
  FChildStyle = true;
  SetFormWindowState(vcl::wsNormal);
  FWindowState = vcl::wsNormal;
  SetWindowLongCheckUnicode(Handle(), GWLP_USERDATA, VlmFormWindowMark);
  SetAutoScroll(true);
  FActivated = false;
  // The size at creation becomes the default region size, which ApplyAppWindowProperty returns to
  // on each placement. The border is counted twice, once for each side: a client width of 300 with
  // a border of 2 gives 304.
  FDefaultWidth = 2 * GetBorderWidth() + ClientWidth();
  FDefaultHeight = 2 * GetBorderWidth() + ClientHeight();
  FRegionWidth = FDefaultWidth;
  FRegionHeight = FDefaultHeight;
  CreateInternalObjects();
  if (FTheme) {
    FTheme->CreateHandle(Handle());  // parented to the form, never shown
    // The handler captures this form, so the theme must not outlive it; RunDestroySteps frees the
    // theme.
    FTheme->OnThemeChanged = [this](TvlmTheme*) { UpdateBackground(); };
  }
  OnIconChange = [this](vcl::TComponent*) { IconChanged(); };
  SetAutoSize(false);
}

// The order matters: the pane is created on the container, so the container must exist first. A
// theme that is already set is kept.
void TvlmForm::CreatePlaceObjects() {
  FFormRegion = new TvlmFormRegion(this);
  if (!FTheme) FTheme = vcl::Create<TvlmTheme>(nullptr);
  FAppWindow = new TAppWindow(this);
  FContainer = new TvlmContainer(this);
  FContainerPane = CreatePane();
}

TvlmContainerPane* TvlmForm::CreatePane() { return vcl::Create<TvlmContainerPane>(FContainer); }

void TvlmForm::CreateInternalObjects() { CreatePlaceObjects(); }

void TvlmXLCustomForm::CreateInternalObjects() {
  // Set before the shared part runs, so that CreatePlaceObjects finds a theme and does not create
  // the standard one.
  FTheme = TvlmTheme::CreateWithColors(std::make_unique<TvlmXLThemeColor>());
  CreatePlaceObjects();
}

TvlmContainerPane* TvlmXLCustomForm::CreatePane() { return vcl::Create<TvlmXLContainerPane>(FContainer); }

void TvlmForm::CreateParams(vcl::TCreateParams& params) {
  vcl::TForm::CreateParams(params);
  if (Designing()) return;
  // Invisible, frameless and parented to the desktop until it is placed in its pane.
  params.Style = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
  params.ExStyle |= WS_EX_TOOLWINDOW;
  // Windows refuses to create a WS_CHILD window without a parent, so the desktop serves until the
  // pane takes the form over.
  params.WndParent = GetDesktopWindow();
}

// The teardown runs here, while the derived parts of the object still exist and virtual calls
// reach them. The destructor calls it again for a form deleted without this step; FDestroyed makes
// the second run return at once.
void TvlmForm::BeforeDestruction() {
  RunDestroySteps();
  vcl::TForm::BeforeDestruction();
}

TvlmForm::~TvlmForm() {
  RunDestroySteps();
  const bool designing = Designing();
  try {
    if (!designing) LogMessage(L"TvlmForm.Destroy: Before inherited TForm.Destroy");
    DestroyHandle();
    if (!designing) LogMessage(L"TvlmForm.Destroy: After inherited TFrom.Destroy");
  } catch (...) {
    LogException(L"TvlmForm.Destroy (Destroy.inherited): " + vcl::CurrentExceptionMessage());
  }
}

// Clears pointer and count together, so a repeated call finds nothing left to free and the record
// does not announce forms that are gone.
void TvlmForm::FreeFormsBlock() noexcept {
  if (!FormParam) return;
  delete[] FormParam->Forms;
  FormParam->Forms = nullptr;
  FormParam->FormCount = 0;
}

void TvlmForm::RunDestroySteps() noexcept {
  if (FDestroyed) return;
  FDestroyed = true;
  FAlive.End();
  std::wstring name;
  try {
    name = ClassName();
    TDebug::Output(L"TvlmForm.Destroy: (" + GetCaption() + L") CurrentThreadID = " + ThreadIdHex());
  } catch (...) {
  }
  if (Designing()) return;
  LogMessage(L"TvlmForm.Destroy " + FormID);
  try {
    Log()->IncIndent();
  } catch (...) {
  }
  // A failing step is logged under its name and the others still run: nothing may
  // leave a destructor.
  auto step = [&](const wchar_t* stepName, auto&& action) {
    try {
      action();
    } catch (...) {
      LogException(name + L".Destroy (" + stepName + L"): " + vcl::CurrentExceptionMessage());
    }
  };
  step(L"DoBeforeDelete", [&] { DoBeforeDelete(); });
  // The watch of a floating display hooks this thread and may run a thread of its own.
  step(L"EndFloating", [&] { EndFloating(); });
  if (FShown) step(L"VlmReject", [&] { VlmReject(); });
  step(L"FContainerPane.Free", [&] {
    TvlmContainerPane* pane = FContainerPane;
    FContainerPane = nullptr;
    vcl::Free(pane);
  });
  step(L"FContainer.Free", [&] {
    std::unique_ptr<TvlmContainer> container(FContainer);
    FContainer = nullptr;
  });
  step(L"FAppWindow.Destroy", [&] {
    std::unique_ptr<TAppWindow> link(FAppWindow);
    FAppWindow = nullptr;
  });
  step(L"FFormRegion.Free", [&] {
    std::unique_ptr<TvlmFormRegion> region(FFormRegion);
    FFormRegion = nullptr;
  });
  step(L"Dispose(FormParam)", [&] {
    FreeFormsBlock();
    std::unique_ptr<vlm::FormParam> param(FormParam);
    FormParam = nullptr;
  });
  step(L"FTheme.Destroy", [&] {
    TvlmTheme* theme = FTheme;
    FTheme = nullptr;
    vcl::Free(theme);
  });
  step(L"FreeMem(FAppWindowProperty)", [&] {
    std::unique_ptr<AppWindowProperty> prop(FAppWindowProperty);
    FAppWindowProperty = nullptr;
  });
  try {
    Log()->DecIndent();
  } catch (...) {
  }
}

void TvlmForm::DoBeforeDelete() {
  if (!OnClose) return;
  const std::function<void(TvlmForm*)> handler = OnClose;
  handler(this);
}

// ---- virtual operations with their base behaviour ----

uint32_t TvlmForm::GetBorderSides() {
  // In the side bits that TvlmTheme::DrawBevel tests, 15 is all four sides and 2 the top. A form
  // without a region border thus gets just a line at the top while its header is shown.
  if (FFloating || FRegionBorder != 0) return 15;
  return IsHeaderShown() ? 2 : 0;
}

int32_t TvlmForm::GetBorderWidth() { return FFloating ? 6 : 0; }

void TvlmForm::DoSetVisible(bool value) {
  if (FHostVersion != hvVersion14) {
    SetFormVisible(value);
    return;
  }
  // Office 2010 activates the window that the application handle names.
  const HWND saved = vcl::Application().Handle();
  // The handle is null while the form is being shown, so code that runs meanwhile must not count
  // on it. The scope below puts it back even when showing fails.
  vcl::Application().SetHandle(nullptr);
  Finally restore([saved] { vcl::Application().SetHandle(saved); });
  SetFormVisible(value);
}

COLORREF TvlmForm::GetBackgroundColor() {
  if (FTheme && FTheme->FHostVersion > 2) return ARGBToColorRef(DarkenColor(FTheme->FBackgroundColor, 5));
  return Color();
}

// The items are allocated here and belong to the caller; SendDragItems frees them. A failed search
// is logged and leaves out that one area, and the others are still tried.
void TvlmForm::GetDragItems(std::vector<DragItem*>& list) {
  struct Area {
    int32_t itemType;
    int32_t layouts;
  };
  for (const Area area : {Area{4, 31}, Area{10, 31}, Area{11, 8}, Area{3, 8}}) {
    HWND window = nullptr;
    try {
      window = FindHostWindow(FHostVersion, area.itemType, FParentWindow);
    } catch (...) {
      LogException(ClassName() + L".GetDragItems: " + vcl::CurrentExceptionMessage());
    }
    if (window) list.push_back(new DragItem{area.layouts, area.itemType, 0, window, 0});
  }
}

void TvlmForm::SetCaption(const std::wstring& value) {
  if (value == GetCaption()) return;
  if (Designing()) {
    SetText(value);
    return;
  }
  // An overlong value never equals the shortened text kept from before, so setting it again passes
  // the comparison above and refreshes the pane once more.
  const std::wstring text = LimitCaption(value);
  SetText(text);
  if (FContainerPane) {
    // 512 is the value for captions in TvlmContainer::Refresh; IconChanged uses 256, the value for
    // pictures.
    FContainerPane->PostRefresh(512, !FInjected, Handle());
    FContainerPane->SetCaption(L" " + text);
  }
}

void TvlmForm::DoActivate() {
  if (FContainerPane) FContainerPane->PostRefresh(1024, !FInjected, Handle());
  if (!OnActivate) return;
  const std::function<void(TvlmForm*)> handler = OnActivate;
  handler(this);
}

bool TvlmForm::UsesAppWindowController() {
  return FItemType == itReadingPaneRegion && FHostVersion > 2 && IsReadingPaneStyle();
}

void TvlmForm::HideWithEvents(bool) { Hide(); }

std::wstring TvlmForm::GetRegionSizeKey() { return L"\\Software\\Microsoft\\Office\\Outlook\\AddIns\\VLMForm\\"; }
std::wstring TvlmForm::GetRegionStateKey() { return L"\\Software\\Microsoft\\Office\\Outlook\\AddIns\\VLMForm\\"; }

std::wstring TvlmForm::GetRegionValuePrefix() {
  switch (FLayout) {
    case wlLeft:
      return L"Left";
    case wlRight:
      return L"Right";
    case wlTop:
      return L"Top";
    case wlBottom:
      return L"Bottom";
    default:
      return L"Unknown";
  }
}

// Windows allows one locked window at a time, and null releases it, so each lock needs a matching
// call with null.
bool TvlmForm::LockUpdate(HWND window) { return LockWindowUpdate(window) != FALSE; }

void TvlmForm::Hide() {
  TDebug::Output(ClassName() + L".Hide() CurrentThread= " + ThreadIdHex());
  if (Designing()) {
    FormHide();
    return;
  }
  EndFloating();
  SaveRegion();
  if (FShown) VlmReject();
  const TvlmLifeWatch alive = AliveToken();
  if (RegionState() != 2) DeactivateForm();
  if (!alive.Alive()) return;
  SetFormVisible(false);
  FShown = false;
  SetParent(Handle(), nullptr);
  if (FContainerPane) FContainerPane->HidePane();
}

void TvlmForm::Show() { vcl::TForm::Show(); }

// ---- overrides of the class library's form ----

bool TvlmForm::SetStoredProperty(const std::wstring& name, const std::wstring& value) {
  // In the order the form publishes them; a caption is cut like any other, and Visible
  // only records the wish while the form is being read.
  if (name == L"WindowState") return SetWindowState(vcl::StoredWindowState(value)), true;
  if (name == L"Visible") return SetVisible(vcl::StoredBoolean(value)), true;
  // The number is parsed although SetBorderWidth ignores it, so text that is not a number still
  // raises an error.
  if (name == L"BorderWidth") return SetBorderWidth(std::stoi(value)), true;
  if (name == L"BorderStyle") return SetBorderStyle(vcl::StoredBorderStyle(value)), true;
  if (name == L"AutoSize") return SetAutoSize(vcl::StoredBoolean(value)), true;
  if (name == L"Caption") return SetCaption(value), true;
  return vcl::TForm::SetStoredProperty(name, value);
}

// An injected form can change its size just across the edge it is docked to. With layout wlLeft
// and a size of 200 by 400, a request for 250 by 300 gives 250 by 400, sets FRegionWidth to 250
// and has the host laid out again. Without FAppWindow, as in the designer or during construction,
// the request goes straight to the base class.
void TvlmForm::SetBounds(int left, int top, int width, int height) {
  if (Designing() || !FAppWindow) {
    vcl::TForm::SetBounds(left, top, width, height);
    return;
  }
  try {
    // An injected form of fixed size refreshes the host on each call, even when its size stays the
    // same.
    bool refresh = FInjected && IsFixedSize() && !FFloating;
    // A floating form of fixed size can be moved but not resized.
    if (IsFixedSize() && FFloating) {
      width = Width();
      height = Height();
    } else if (FInjected) {
      switch (FLayout) {
        case wlLeft:
        case wlRight:
          height = Height();
          if (width != Width()) {
            FRegionWidth = width;
            refresh = true;
          }
          break;
        case wlTop:
        case wlBottom:
          width = Width();
          if (height != Height()) {
            FRegionHeight = height;
            refresh = true;
          }
          break;
        // The dock layouts stay at the position kept in FFormPos and ignore left and top. They
        // report the size difference to the service pane and return before the host refresh below.
        case wlDockLeft:
        case wlDockRight:
          height = Height();
          if (width < 74) width = 74;
          if (width != Width()) {
            // The difference needs the old width, so it is sent before the new bounds are set. A
            // form 100 wide asked to become 50 is held at 74 and reports -26.
            FRegionWidth = width;
            NotifyServicePane(1, width - Width());
          }
          vcl::TForm::SetBounds(FFormPos.x, FFormPos.y, width, height);
          return;
        case wlDockTop:
        case wlDockBottom:
          width = Width();
          // The minimum applies while no header is shown: a request for 20 then becomes 33, but
          // stays 20 with a header.
          if (height <= 33 && !IsHeaderShown()) height = 33;
          if (height != Height()) {
            FRegionHeight = height;
            NotifyServicePane(1, height - Height());
          }
          vcl::TForm::SetBounds(FFormPos.x, FFormPos.y, width, height);
          return;
        default:
          break;
      }
    }
    vcl::TForm::SetBounds(left, top, width, height);
    // Runs after the new bounds are in place, so that the host is laid out around the new size.
    if (refresh) FAppWindow->VlmRefresh();
  } catch (...) {
    wchar_t text[96];
    // Width and height appear here as adjusted above, not necessarily as the caller passed them.
    swprintf(text, 96, L".SetBounds(%d,%d,%d,%d)", left, top, width, height);
    LogException(ClassName() + text + L": " + vcl::CurrentExceptionMessage());
    throw;
  }
}

void TvlmForm::ApplyFormRect(const RECT& rect) {
  FFormPos.hwnd = Handle();
  FFormPos.x = rect.left;
  FFormPos.y = rect.top;
  FFormPos.cx = rect.right - rect.left;
  FFormPos.cy = rect.bottom - rect.top;
  if (FJoiningPane) {
    FJoinPlacementHeld = true;
    return;
  }
  vcl::TForm::SetBounds(FFormPos.x, FFormPos.y, FFormPos.cx, FFormPos.cy);
}

void TvlmForm::EndJoiningPane() {
  FJoiningPane = false;
  if (!FJoinPlacementHeld) return;
  FJoinPlacementHeld = false;
  vcl::TForm::SetBounds(FFormPos.x, FFormPos.y, FFormPos.cx, FFormPos.cy);
}

// Returns at once without waiting for the form to close, so mrOk says nothing about what the user
// did.
int TvlmForm::ShowModal() {
  Show();
  return vcl::mrOk;
}

// Outside the designer the property stays false whatever is asked, as the region determines the
// size.
void TvlmForm::SetAutoSize(bool value) { FAutoSize = Designing() ? value : false; }

void TvlmForm::ConstrainedResize(int& minWidth, int& minHeight, int& maxWidth, int& maxHeight) {
  if (Designing()) return;
  // Zero stands for no limit, so the form's own constraints do not hinder the size its region
  // requires.
  minWidth = minHeight = maxWidth = maxHeight = 0;
}

// The requested state is ignored: a form living in a pane cannot be minimised or maximised by
// itself.
void TvlmForm::SetWindowState(vcl::TWindowState) noexcept {
  FWindowState = vcl::wsNormal;
  SetFormWindowState(vcl::wsNormal);
}

void TvlmForm::SetBorderWidth(int) noexcept {
  if (HandleAllocated()) SendMessageW(Handle(), vcl::CM_BORDERCHANGED, 0, 0);
}

// ---- placing and showing ----

void TvlmForm::ApplyAppWindowProperty(const AppWindowProperty* prop) {
  // A form that is shown or injected keeps its settings; it has to be hidden before it can be
  // placed anew.
  if (FShown || FInjected || !prop) return;
  CopyAppWindowProperty(FAppWindowProperty, prop);
  const AppWindowProperty& p = *FAppWindowProperty;
  // A service form fills its area, whatever layout the record asks for.
  FLayout = FServiceForm ? static_cast<int32_t>(wlClient) : p.Layout;
  FItemType = p.ItemType;
  FParentWindow = p.ParentWindow;
  FHostVersion = p.HostVersion;
  FSplitter = p.Splitter != 0 ? 2 : 0;
  FSubclassWindow = p.SubclassWindow;
  FAlwaysShowHeader = p.AlwaysShowHeader != 0;
  FCloseButton = p.CloseButton != 0;
  FIsHiddenStateAllowed = p.IsHiddenStateAllowed != 0;
  FRegionBorder = static_cast<uint8_t>(p.RegionBorder);
  FTargetWindow = p.TargetWindow;
  // ShowInternal returns without doing anything while this handle is null, so one of the two
  // windows must be given.
  FAppWindow->SetHandle(FSubclassWindow ? FSubclassWindow : FTargetWindow);
  const std::wstring caption = GetRecordCaption(p.Caption);
  if (!caption.empty()) SetCaption(caption);
  FFloating = false;
  // Back to the defaults first, so that an extent from the previous placement does not remain when
  // the new layout sets just the other dimension.
  FRegionWidth = FDefaultWidth;
  FRegionHeight = FDefaultHeight;
  FFormRegion->Refresh();
  if (FTheme) FTheme->Initialize(FHostVersion, FItemType, FParentWindow);
  FContainerPane->Initialize(FHostVersion, FItemType, FParentWindow);
  // Must follow the assignment of layout and border, which decide the dimension set and the amount
  // subtracted. With a GetRegionBorderWidth of 1, a stored size of 200 leaves 198 for the form in
  // a left layout.
  if (!IsFixedSize()) SetRegionExtent(FFormRegion->FSize);
}

void TvlmForm::ShowInternal() {
  if (FShown || FInjected || !FAppWindow || !FAppWindow->FHandle) return;
  // The activation at the end raises the form's handler, which may free the form.
  const TvlmLifeWatch alive = AliveToken();
  try {
    LogMessage(L"TvlmForm.ShowInternal() " + FormID);
    FAppWindow->SaveHostPosition();
    if (GetUseOfficeThemeForBackground()) SetColor(GetBackgroundColor());
    VlmInject();
    FShown = true;
    if (!FInjected) return;
    // Also when a step fails: a held place is given to the form where it then stands.
    const Finally joined([this, &alive] {
      if (alive.Alive()) EndJoiningPane();
    });
    if (FContainerPane) {
      FContainerPane->SetCaption(L" " + GetCaption());
      const int32_t shown = RegionState();
      FJoiningPane = shown != 2 && shown != 3 && GetAncestor(Handle(), GA_PARENT) == GetDesktopWindow();
      FContainerPane->ShowPane();
      if (HWND after = FContainerPane->GetInsertAfter(); after && !IsPlacedAfter(FContainerPane->Handle(), after))
        SetWindowPos(FContainerPane->Handle(), after, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
    }
    const int32_t state = RegionState();
    if (state != 2 && state != 3) {
      if (FContainerPane) SetParent(Handle(), FContainerPane->Handle());
      EndJoiningPane();
      if (!IsWindowVisible(Handle())) DoSetVisible(true);
      if (FContainerPane) FContainerPane->ApplyPosition();
      ActivateForm();
    }
  } catch (...) {
    LogException(LoggedClassName(this, alive) + L".Show(AppWindowProperty): " + vcl::CurrentExceptionMessage());
    throw;
  }
}

void TvlmForm::ShowOnTop() {
  const TvlmLifeWatch alive = AliveToken();
  try {
    TDebug::Output(L"TvlmForm.ShowOnTop");
    EndFloating();
    if (RegionState() == 1) {
      if (FContainerPane) SetParent(Handle(), FContainerPane->Handle());
      if (!IsWindowVisible(Handle())) {
        DoSetVisible(true);
        ActivateForm();
        if (!alive.Alive()) return;
        FShown = true;
      }
    }
    if (FContainerPane) {
      FContainerPane->SetCaption(L" " + GetCaption());
      FContainerPane->ShowPane();
      FContainerPane->ApplyPosition();
    }
    SaveRegion();
  } catch (...) {
    LogException(LoggedClassName(this, alive) + L".ShowOnTop: " + vcl::CurrentExceptionMessage());
    throw;
  }
}

void TvlmForm::HideOfTop() {
  const TvlmLifeWatch alive = AliveToken();
  try {
    TDebug::Output(L"TvlmForm.HideOfTop");
    if (FFloating) {
      if (FContainerPane) FContainerPane->SetFloatingForm(nullptr);
    } else {
      DeactivateForm();
      if (!alive.Alive()) return;
      DoSetVisible(false);
    }
    const int32_t state = RegionState();
    if (FContainerPane && state != 2 && state != 3) FContainerPane->HidePane();
    SetParent(Handle(), nullptr);
    SaveRegion();
  } catch (...) {
    LogException(LoggedClassName(this, alive) + L".HideOfTop: " + vcl::CurrentExceptionMessage());
    throw;
  }
}

void TvlmForm::SaveRegion() {
  if (!FInjected || !FFormRegion) return;
  if (IsFixedSize()) {
    FFormRegion->StoreRegion(FFormRegion->FSize, FFormRegion->FState);
    return;
  }
  // Starts at zero because GetRegionExtent leaves the value untouched for an unknown layout. Zero,
  // which wlClient gives as well, is not stored, so an earlier size is kept.
  int32_t extent = 0;
  GetRegionExtent(extent);
  if (extent > 0) FFormRegion->StoreRegion(extent, FFormRegion->FState);
}

void TvlmForm::SetRegionState(int32_t state) {
  if (FFormRegion) FFormRegion->SetState(state);
}

int32_t TvlmForm::RegionState() const noexcept { return FFormRegion ? FFormRegion->FState : 0; }

void TvlmForm::SetVisible(bool value) {
  if (value == FShown) return;
  // In the designer, during loading and between the two calls of SetShowUpdate, the flag changes
  // and the window does not.
  if (Designing() || (State() & vcl::csLoading) || FShowUpdate) {
    FShown = value;
    return;
  }
  if (value)
    Show();
  else
    HideWithEvents(true);
}

// Brackets a phase in which SetVisible merely records. Its end restores the flag from the
// beginning: with FShown false, a SetVisible(true) in between makes it true, and
// SetShowUpdate(false) makes it false again.
void TvlmForm::SetShowUpdate(bool value) {
  if (value == FShowUpdate) return;
  FShowUpdate = value;
  if (value)
    FShownBeforeUpdate = FShown;
  else
    FShown = FShownBeforeUpdate;
}

bool TvlmForm::GetActive() {
  if (Designing()) return GetForegroundWindow() == Handle();
  if (FFloating) return IsWindowVisible(Handle()) != FALSE;
  return FInjected && RegionState() == 1;
}

// ---- activation ----

void TvlmForm::Activate() {
  if (!Designing()) {
    TvlmEventRaising scope(L"Activate", erRefreshInspectorTabLock);
    if (!FInjected) {
      LRESULT answer = 0;
      {
        Finally freeCopies([this] { FreeFormsBlock(); });
        InitFormParamStructure();
        answer = SendMessageW(FAppWindow->FHandle, WM_VLMSETACTIVATE, 0, reinterpret_cast<LPARAM>(FormParam));
      }
      if (answer != VlmMessageAck) return;
    } else if (RegionState() != 1) {
      // Showing raises the activation handler, which may free the form.
      const TvlmLifeWatch alive = AliveToken();
      LockUpdate(FParentWindow);
      Finally unlock([this, &alive] {
        if (alive.Alive())
          LockUpdate(nullptr);
        else
          LockWindowUpdate(nullptr);
      });
      FFormRegion->SetState(1);
      if (!alive.Alive()) return;
      ShowOnTop();
      if (!alive.Alive()) return;
      FAppWindow->VlmRefresh();
    }
  }
  const HWND focus = GetFocus();
  DoNestedActivation(vcl::CM_ACTIVATE, focus && IsChild(Handle(), focus) ? focus : nullptr, Handle());
}

void TvlmForm::Deactivate() {
  const HWND focus = GetFocus();
  DoNestedActivation(vcl::CM_DEACTIVATE, focus && IsChild(Handle(), focus) ? focus : nullptr, Handle());
}

void TvlmForm::DoNestedActivation(UINT msg, HWND control, HWND exclude) {
  if (!control) return;
  // Up to the nearest form: a form embedded in this one learns of the activation.
  HWND top = control;
  // Climbs until it meets a window of class TVclForm or one without a parent.
  for (;;) {
    wchar_t name[32] = {};
    GetClassNameW(top, name, 32);
    if (std::wstring(name) == L"TVclForm") break;
    const HWND parent = GetParent(top);
    if (!parent) break;
    top = parent;
  }
  // When the climb ends at the excluded window, which the callers set to this form, there is no
  // embedded form in between and no message is sent.
  if (top != exclude) SendMessageW(top, msg, 0, 0);
}

void TvlmForm::ActivateForm() {
  if (!FShown || FActivated) return;
  if (IsServiceTaskPane()) NotifyServicePane(3, 0);
  // Set before DoActivate, so an OnActivate handler that leads back here does not raise the event
  // again. DeactivateForm clears it before its event for the same reason, which keeps the two
  // events in pairs.
  FActivated = true;
  DoActivate();
}

void TvlmForm::DeactivateForm() {
  if (!FShown || !FActivated) return;
  FActivated = false;
  if (FContainerPane) FContainerPane->PostRefresh(1024, !FInjected, Handle());
  if (!OnDeactivate) return;
  const std::function<void(TvlmForm*)> handler = OnDeactivate;
  handler(this);
}

void TvlmForm::SetActiveState(bool value) {
  // An unchanged value returns early, so DoInstanceFocused is called for real changes only.
  if (value == FActiveInstance) return;
  FActiveInstance = value;
  if (FContainerPane) FContainerPane->PostRefresh(1024, !FInjected, Handle());
  DoInstanceFocused(value);
}

void TvlmForm::SetChildStyle(bool value) {
  if (value == FChildStyle) return;
  FChildStyle = value;
  if (value)
    AddStyle(Handle(), WS_CHILD);
  else
    RemoveStyle(Handle(), WS_CHILD);
}

// ---- background, clip region, events, drag targets ----

TvlmGPBitmap* TvlmForm::GetIconBitmap() {
  // Decoded on first demand and kept until IconChanged drops it. After damaged data nothing is
  // kept, so each later call decodes and logs again. The form owns the returned bitmap.
  if (!FIconImage && !Icon().empty()) {
    try {
      DecodeIconStream(std::span<const std::uint8_t>(Icon()), FIconImage, -1);
    } catch (const vcl::Exception&) {
      FIconImage.reset();
      LogWarning(ClassName() + L".GetIconBitmap: the icon data is damaged; no icon shown");
    }
  }
  return FIconImage.get();
}

// The kept bitmap shows the old icon, so it goes; askers hold copies of their own.
void TvlmForm::IconChanged() {
  FIconImage.reset();
  if (!FContainerPane) return;
  FContainerPane->PostRefresh(256, !FInjected, Handle());
  // Follows the reset above, so a pane that asks for the icon gets the new one.
  FContainerPane->FormIconChanged();
}

void TvlmForm::UpdateBackground() {
  if (GetUseOfficeThemeForBackground()) SetColor(GetBackgroundColor());
  RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
}

void TvlmForm::ApplyOfficeTheme(int32_t hostVersion) {
  if (!GetUseOfficeThemeForBackground() || !FTheme) return;
  FTheme->Initialize(hostVersion, 0, nullptr);
  SetColor(GetBackgroundColor());
}

void TvlmForm::UpdateClipRegion(HRGN region) {
  if (!FInjected || !region || !FContainerPane || !FContainerPane->Handle()) return;
  RECT pane{};
  RECT parent{};
  GetWindowRect(FContainerPane->Handle(), &pane);
  GetWindowRect(FParentWindow, &parent);
  // Moves the pane from screen coordinates to those of the parent window: a pane at 120 in a
  // parent at 100 comes to 20.
  OffsetRect(&pane, -parent.left, -parent.top);
  const HRGN rect = CreateRectRgnIndirect(&pane);
  if (!rect) return;
  // XOR removes the pane's rectangle where the region covers it, which keeps the parent from
  // painting there. Any part of the pane outside the region would be added instead.
  CombineRgn(region, region, rect, RGN_XOR);
  // CombineRgn copied the result into region, so the helper rectangle is still ours to delete.
  DeleteObject(rect);
}

// Proposes the size after the move and lets the handler cancel it. For right and bottom layouts
// the splitter lies on the left or top edge, so the movement is subtracted: a width of 200 and a
// delta.x of -30 give 230. Without a handler, or in a layout without a splitter case, the move is
// allowed.
bool TvlmForm::DoVlmSplitterMove(POINT delta) {
  if (!OnVLMSplitterMove) return true;
  TvlmEventRaising scope(L"OnVLMSplitterMove", erRegionStateLock);
  bool cancel = false;
  switch (FLayout) {
    case wlLeft:
    case wlDockLeft:
      OnVLMSplitterMove(Width() + delta.x, Height(), cancel);
      break;
    case wlRight:
    case wlDockRight:
      OnVLMSplitterMove(Width() - delta.x, Height(), cancel);
      break;
    case wlTop:
    case wlDockTop:
      OnVLMSplitterMove(Width(), Height() + delta.y, cancel);
      break;
    case wlBottom:
    case wlDockBottom:
      OnVLMSplitterMove(Width(), Height() - delta.y, cancel);
      break;
    default:
      break;
  }
  return !cancel;
}

void TvlmForm::DoVlmDragOverMinimized(DragOverMinimizedParams* params) noexcept {
  if (!OnVLMDragOverMinimized || !params) return;
  try {
    TvlmEventRaising scope(L"OnVLMDragOverMinimized", erRegionStateLock);
    OnVLMDragOverMinimized(params->dataObj, params->grfKeyState, POINT{params->X, params->Y}, params->dwEffect,
                           params->Expand);
  } catch (...) {
    // The method is noexcept, so an error passing out of the handler would end the process; it is
    // reported here instead.
    ReportCurrentError(ClassName() + L".DoVlmDragOverMinimized");
  }
}

void TvlmForm::SendDragItems(HWND overlayWindow) {
  std::vector<DragItem*> list;
  std::unique_ptr<DragItem[]> block;
  // Frees whatever is still in the list, also when collecting or copying raises an error.
  Finally freeList([&list] {
    for (DragItem* item : list) delete item;
  });
  GetDragItems(list);
  DragItems items{nullptr, static_cast<int32_t>(list.size()), GetIsDragDropAllowed() ? -1 : 0};
  if (!list.empty()) {
    block = std::make_unique<DragItem[]>(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
      // An empty entry keeps its zeroed place in the block, so the count sent with it still fits.
      if (!list[i]) continue;
      block[i] = *list[i];
      delete list[i];
      // Cleared after the delete, so that the clean-up above does not free the item a second time.
      list[i] = nullptr;
    }
    items.Items = block.get();
  }
  // The block and items live just for the length of this call, so the overlay must copy what it
  // wants to keep.
  SendMessageW(overlayWindow, WM_VLMSETDRAGITEMS, 0, reinterpret_cast<LPARAM>(&items));
}

// ---- region extents and queries ----

int32_t TvlmForm::GetRegionWidth() const noexcept { return FRegionWidth + 2 * GetRegionBorderWidth(); }

// Adds the border to the form's own height. Without a border a shown header still costs one row,
// the top line that GetBorderSides reports: 100 becomes 101, and with a border of 1 it becomes
// 102.
int32_t TvlmForm::GetRegionHeight() const noexcept {
  if (GetRegionBorderWidth() == 0 && IsHeaderShown()) return FRegionHeight + 1;
  return FRegionHeight + 2 * GetRegionBorderWidth();
}

void TvlmForm::SetRegionWidth(int32_t value) noexcept { FRegionWidth = value - 2 * GetRegionBorderWidth(); }

// Must remain the exact reverse of GetRegionHeight; otherwise the form would grow or shrink by
// some pixels each time its size is stored and read back.
void TvlmForm::SetRegionHeight(int32_t value) noexcept {
  if (GetRegionBorderWidth() == 0 && IsHeaderShown())
    FRegionHeight = value - 1;
  else
    FRegionHeight = value - 2 * GetRegionBorderWidth();
}

// Gives the dimension across the docked edge, border included. An unknown layout leaves value as
// it was, so callers must initialise it.
void TvlmForm::GetRegionExtent(int32_t& value) const noexcept {
  switch (FLayout) {
    case wlLeft:
    case wlRight:
    case wlDockLeft:
    case wlDockRight:
      value = GetRegionWidth();
      break;
    case wlTop:
    case wlBottom:
    case wlDockTop:
    case wlDockBottom:
      value = GetRegionHeight();
      break;
    case wlClient:
      value = 0;
      break;
    default:
      break;
  }
}

void TvlmForm::SetRegionExtent(int32_t value) noexcept {
  switch (FLayout) {
    case wlLeft:
    case wlRight:
    case wlDockLeft:
    case wlDockRight:
      SetRegionWidth(value);
      break;
    case wlTop:
    case wlBottom:
    case wlDockTop:
    case wlDockBottom:
      SetRegionHeight(value);
      break;
    default:
      break;
  }
}

// A header is normally shown from two forms on, when there is something to switch between. Zero
// makes the comparison in IsHeaderShown true for any count, even for an empty container.
int32_t TvlmForm::GetMinFormsForHeader() const noexcept { return (FAlwaysShowHeader || RegionState() == 3) ? 0 : 2; }

// Gives false once the container has been freed, so size queries during teardown calculate without
// a header.
bool TvlmForm::IsHeaderShown() const noexcept { return FContainer && FContainer->Count() >= GetMinFormsForHeader(); }

bool TvlmForm::IsExemptItemType() const noexcept {
  for (int32_t t : {12, 13, 14, 15, 16, 17, 32, 33, 100})
    if (FItemType == t) return true;
  return false;
}

}  // namespace vlm
