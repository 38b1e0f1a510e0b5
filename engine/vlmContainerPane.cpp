/*
 * Creates the pane window and divides the host window's wanted rectangle between pane and host.
 * RecalcScreenPosition reads the link's FWantedPosition and writes FReducedPosition for the host
 * and FPanePos for the pane; ApplyPosition then moves the window and fits the form into it.
 * HostPositionChanged applies the position only while the flag raised by SetPositionChanged is
 * set, and ApplyPosition clears that flag.
 */
#include "vlmContainerPane.h"

#include <algorithm>

#include "classlib/Application.h"
#include "classlib/Exceptions.h"
#include "vlmAppWindow.h"
#include "vlmContainer.h"
#include "vlmForm.h"
#include "vlmFormRegion.h"

namespace vlm {
namespace {

constexpr wchar_t kPaneClass[] = L"TvlmContainerPane";

}  // namespace

TvlmContainerPane::TvlmContainerPane(TvlmContainer* container) : FContainer(container) {}

TvlmContainerPane::~TvlmContainerPane() {
  if (FHandle) DestroyWindow(FHandle);
}

TvlmForm* TvlmContainerPane::Form() const noexcept { return FContainer ? FContainer->Owner() : nullptr; }

TAppWindow* TvlmContainerPane::Link() const noexcept {
  TvlmForm* form = Form();
  return form ? form->FAppWindow : nullptr;
}

void TvlmContainerPane::CreateWindowOnce(HWND parent) {
  // A repeated call keeps the existing window; without a parent nothing is made, and a later call
  // can still do it.
  if (FHandle || !parent) return;
  const HINSTANCE module = vcl::ModuleInstance();
  WNDCLASSW wc{};
  if (!GetClassInfoW(module, kPaneClass, &wc)) {
    wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = module;
    wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    wc.lpszClassName = kPaneClass;
    RegisterClassW(&wc);
  }
  // The window starts hidden and without size: ShowPane makes it visible and ApplyPosition gives
  // it its rectangle.
  FHandle = CreateWindowExW(0, kPaneClass, L"", WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0, 0, 0, 0, parent,
                            nullptr, module, nullptr);
  if (!FHandle) throw vcl::Exception(ClassName() + L".Initialize: pane window not created");
}

void TvlmContainerPane::Initialize(int32_t, int32_t, HWND parentWindow) {
  TAppWindow* link = Link();
  // The pane lives beside the host window, in the same parent.
  CreateWindowOnce(link && link->FParentHandle ? link->FParentHandle : parentWindow);
}

void TvlmContainerPane::SetCaption(const std::wstring& caption) {
  FCaption = caption;
  if (FHandle) SetWindowTextW(FHandle, caption.c_str());
}

// Showing or hiding the pane changes the host's layout: the host window is laid out again.
void TvlmContainerPane::ShowPane() {
  if (FShown) return;
  // Set before the refresh, since RecalcScreenPosition gives the pane no room while FShown is
  // false.
  FShown = true;
  if (TAppWindow* link = Link()) link->VlmRefresh();
  if (FHandle) ShowWindow(FHandle, SW_SHOWNA);
}

void TvlmContainerPane::HidePane() {
  if (!FShown) return;
  FShown = false;
  if (FHandle) ShowWindow(FHandle, SW_HIDE);
  if (TAppWindow* link = Link()) link->VlmRefresh();
}

int32_t TvlmContainerPane::GetRegionExtent() const {
  TvlmForm* form = Form();
  int32_t extent = 0;
  if (form) form->GetRegionExtent(extent);
  return extent;
}

void TvlmContainerPane::RecalcScreenPosition() {
  TAppWindow* link = Link();
  TvlmForm* form = Form();
  if (!link || !form) return;
  const WINDOWPOS& wanted = link->FWantedPosition;
  WINDOWPOS& reduced = link->FReducedPosition;
  // Both start from the full request, so a pane that is not shown leaves the host everything it
  // asked for.
  reduced = wanted;
  FPanePos = wanted;
  FPanePos.hwnd = FHandle;
  if (!FShown) {
    FPanePos.cx = FPanePos.cy = 0;
    return;
  }
  const bool collapsed = form->FFormRegion && form->FFormRegion->FState == 2;
  // A hidden region (state 2) takes no strip, and a negative extent counts as zero.
  int32_t extent = collapsed ? 0 : std::max(0, GetRegionExtent());
  switch (form->FLayout) {
    case wlLeft:
    case wlDockLeft:
      // The strip never exceeds the request. With x 100, cx 800 and extent 200 the pane gets x
      // 100, cx 200 and the host x 300, cx 600.
      extent = std::min(extent, wanted.cx);
      FPanePos.cx = extent;
      reduced.x += extent;
      reduced.cx -= extent;
      break;
    case wlRight:
    case wlDockRight:
      extent = std::min(extent, wanted.cx);
      // With the same numbers the pane starts at 100 + 800 - 200 = 700, and the host keeps x 100
      // with cx 600.
      FPanePos.x = wanted.x + wanted.cx - extent;
      FPanePos.cx = extent;
      reduced.cx -= extent;
      break;
    case wlTop:
    case wlDockTop:
      extent = std::min(extent, wanted.cy);
      FPanePos.cy = extent;
      reduced.y += extent;
      reduced.cy -= extent;
      break;
    case wlBottom:
    case wlDockBottom:
      extent = std::min(extent, wanted.cy);
      FPanePos.y = wanted.y + wanted.cy - extent;
      FPanePos.cy = extent;
      reduced.cy -= extent;
      break;
    default:
      break;  // the client layout covers the host window and leaves it its request
  }
}

void TvlmContainerPane::ApplyPosition() {
  if (!FHandle || !FShown) return;
  SetWindowPos(FHandle, nullptr, FPanePos.x, FPanePos.y, FPanePos.cx, FPanePos.cy, SWP_NOZORDER | SWP_NOACTIVATE);
  FPositionChanged = false;
  if (TvlmForm* form = Form()) {
    // The rectangle is in the pane's client coordinates, so it only fits a form whose parent is
    // this pane. A border of 2 in a 200 by 600 pane gives 2, 2, 198, 598.
    if (form->HandleAllocated() && GetParent(form->Handle()) == FHandle) {
      const int b = form->GetRegionBorderWidth();
      const RECT rect{b, b, FPanePos.cx - b, FPanePos.cy - b};
      form->ApplyFormRect(rect);
    }
  }
}

void TvlmContainerPane::HostPositionChanged() {
  if (FPositionChanged) ApplyPosition();
}

}  // namespace vlm
