#include "engine/host/vlmAppWindowController.h"

#include <algorithm>
#include <cwchar>
#include <string>

#include "engine/base/vlmCore.h"
#include "engine/base/vlmGlobals.h"
#include "engine/base/vlmLog.h"
#include "engine/host/vlmAppWindow.h"
#include "engine/pane/vlmContainerPane.h"

namespace vlm {
namespace {

constexpr wchar_t kChainMessage[] = L"WM_VLMCONTROLLERCHAIN";

bool IsAllZero(const RECT& rect) noexcept { return !rect.left && !rect.top && !rect.right && !rect.bottom; }

// A child window's rectangle in its parent's client coordinates, where SetWindowPos
// places it (the parent's frame and caption are not part of them).
RECT RectInParent(HWND window) noexcept {
  RECT rect{};
  GetWindowRect(window, &rect);
  MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

// The rectangle less the margins; a chain that wants more than there is leaves it empty,
// never inside out.
RECT Reduce(const RECT& rect, const TvlmChainMargins& margins) noexcept {
  RECT reduced{rect.left + margins.Left, rect.top + margins.Top, rect.right - margins.Right,
               rect.bottom - margins.Bottom};
  reduced.right = std::max(reduced.right, reduced.left);
  reduced.bottom = std::max(reduced.bottom, reduced.top);
  return reduced;
}

LRESULT SendChain(HWND window, int32_t command, LPARAM lParam) {
  return SendMessageW(window, WM_VLMCONTROLLERCHAIN, static_cast<WPARAM>(command), lParam);
}

// Clears a flag however the scope is left, so that a failed pass does not freeze the chain.
class FlagScope {
 public:
  explicit FlagScope(bool& flag) noexcept : flag_(flag) { flag_ = true; }
  ~FlagScope() { flag_ = false; }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;

 private:
  bool& flag_;
};

}  // namespace

TAppWindowController::TAppWindowController(TAppWindow* link, TvlmContainerPane* pane) : FLink(link), FPane(pane) {
  if (FLink)
    FLink->FControllerEvent = [this](UINT msg, WPARAM wParam, LPARAM lParam) {
      return ControllerEvent(msg, wParam, lParam);
    };
}

TAppWindowController::~TAppWindowController() {
  if (FLink) FLink->FControllerEvent = nullptr;
}

bool TAppWindowController::Attach() {
  FPrevious = nullptr;
  FNext = nullptr;
  if (!FPane || !FLink) return false;
  FHostWindow = FLink->FHandle;
  FPaneWindow = FPane->Handle();
  FAttached = true;
  return JoinHead();
}

bool TAppWindowController::JoinHead() {
  const HWND parent = FHostWindow ? GetParent(FHostWindow) : nullptr;
  if (!parent) return false;
  // Only panes are asked: the fixed number may mean anything to other windows, and the
  // host window would only answer for its link's pane.
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (child == FPaneWindow || !IsEnginePaneWindow(child)) continue;
    const auto answer = reinterpret_cast<HWND>(SendChain(child, vlmChainAttach, reinterpret_cast<LPARAM>(FPaneWindow)));
    if (!answer) continue;
    if (answer != child) {
      LogWarning(L"TAppWindowController.Attach: a pane answered with another window; it is not joined");
      continue;
    }
    FNext = child;
    break;
  }
  if (!FNext) return false;
  RequestRectOf(FNext);
  SetWantedFromRequested();
  return true;
}

bool TAppWindowController::Detach() {
  FAttached = false;
  if (FPrevious) SendChain(FPrevious, vlmChainSetNext, reinterpret_cast<LPARAM>(FNext));
  if (FNext) SendChain(FNext, vlmChainSetPrevious, reinterpret_cast<LPARAM>(FPrevious));
  Relayout();
  FHostWindow = nullptr;
  FPrevious = nullptr;
  FNext = nullptr;
  FRequestedRect = {};
  return true;
}

LRESULT TAppWindowController::ControllerEvent(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_VLMCONTROLLERCHAIN) return Command(wParam, lParam);
  if (msg == WM_WINDOWPOSCHANGING) return HostWindowPosChanging(lParam);
  return 0;
}

LRESULT TAppWindowController::Command(WPARAM wParam, LPARAM lParam) {
  switch (static_cast<int32_t>(wParam & 7)) {
    case vlmChainAttach:
      return OnAttach(lParam);
    case vlmChainSetPrevious:
      return OnSetPrevious(lParam);
    case vlmChainSetNext:
      return OnSetNext(lParam);
    case vlmChainCalcLayout: {
      auto* margins = WritableMessageRecord<TvlmChainMargins>(lParam, L"WM_VLMCONTROLLERCHAIN(vlmChainCalcLayout)");
      if (!margins) return 0;
      for (int32_t margin : {margins->Left, margins->Top, margins->Right, margins->Bottom})
        if (!IsMeaningfulExtent(margin, L"WM_VLMCONTROLLERCHAIN(vlmChainCalcLayout)")) return 0;
      return CalcLayout(*margins);
    }
    case vlmChainApply:
      if (auto* rect = WritableMessageRecord<RECT>(lParam, L"WM_VLMCONTROLLERCHAIN(vlmChainApply)"))
        if (IsMeaningfulRect(*rect, L"WM_VLMCONTROLLERCHAIN(vlmChainApply)")) Apply(*rect);
      return 0;
    case vlmChainRelayout:
      Relayout();
      return 0;
    case vlmChainGetHostRect:
      return OnGetHostRect(lParam);
    default:
      return 0;
  }
}

bool TAppWindowController::IsChainWindow(HWND window, const wchar_t* what, bool allowNull) const noexcept {
  if (!window) {
    if (allowNull) return true;
  } else if (window != FPaneWindow && IsEnginePaneWindow(window)) {
    return true;
  }
  // A window that is no pane of ours, or the own one (the chain would run in a circle).
  LogWarning(std::wstring(what) + L": the window is not another engine pane of this process; not handled");
  return false;
}

LRESULT TAppWindowController::OnAttach(LPARAM lParam) {
  // Only a member of a chain takes a newcomer: a controller that left or handed its place
  // on would bring a pane into the layout that takes part in nothing.
  if (!FAttached || FPrevious || !FPaneWindow) return 0;
  const auto window = reinterpret_cast<HWND>(lParam);
  if (!IsMessageWindow(window, kChainMessage) || !IsChainWindow(window, L"vlmChainAttach", false)) return 0;
  FPrevious = window;
  return reinterpret_cast<LRESULT>(FPaneWindow);
}

LRESULT TAppWindowController::OnSetPrevious(LPARAM lParam) {
  const auto window = reinterpret_cast<HWND>(lParam);
  if (!IsMessageWindow(window, kChainMessage, true) || !IsChainWindow(window, L"vlmChainSetPrevious", true)) return 0;
  if (window) {
    RequestRectOf(window);
    SetWantedFromRequested();
  }
  FPrevious = window;
  return 0;
}

LRESULT TAppWindowController::OnSetNext(LPARAM lParam) {
  const auto window = reinterpret_cast<HWND>(lParam);
  if (!IsMessageWindow(window, kChainMessage, true) || !IsChainWindow(window, L"vlmChainSetNext", true)) return 0;
  FNext = window;
  return 0;
}

LRESULT TAppWindowController::OnGetHostRect(LPARAM lParam) {
  if (auto* rect = WritableMessageRecord<RECT>(lParam, L"WM_VLMCONTROLLERCHAIN(vlmChainGetHostRect)"))
    *rect = FRequestedRect;
  return 0;
}

void TAppWindowController::RequestRectOf(HWND window) {
  RECT rect{};
  SendChain(window, vlmChainGetHostRect, reinterpret_cast<LPARAM>(&rect));
  FRequestedRect = rect;
}

void TAppWindowController::SetWantedFromRequested() noexcept {
  if (FLink) RectToWindowPos(FRequestedRect, FLink->FWantedPosition);
}

void TAppWindowController::DropGoneNeighbours() noexcept {
  // A neighbour whose window went without leaving (its add-in failed or was unloaded)
  // would fail every pass of the chain; the panes on either side go on without it.
  for (HWND* neighbour : {&FPrevious, &FNext}) {
    if (*neighbour && !IsWindow(*neighbour)) {
      LogWarning(L"TAppWindowController: a pane of the chain is gone; the chain goes on without it");
      *neighbour = nullptr;
    }
  }
}

void TAppWindowController::Relayout() {
  DropGoneNeighbours();
  if (FPrevious) {
    if (FInRelayout) {
      LogWarning(L"TAppWindowController.Relayout: the chain runs in a circle; not handled");
      return;
    }
    FlagScope relaying(FInRelayout);
    SendChain(FPrevious, vlmChainRelayout, 0);
    return;
  }
  if (FBusy || !FHostWindow) return;
  if (FAttached) {
    TvlmChainMargins margins{};
    if (CalcLayout(margins) != 1) return;
    if (IsAllZero(FRequestedRect)) FRequestedRect = RectInParent(FHostWindow);
    RECT reduced = Reduce(FRequestedRect, margins);
    FlagScope busy(FBusy);
    SetWindowPos(FHostWindow, nullptr, reduced.left, reduced.top, RectWidth(reduced), RectHeight(reduced),
                 SWP_NOZORDER | SWP_NOACTIVATE);
    FAppliedRect = reduced;
    Apply(reduced);
  } else {
    // Nothing was ever asked for: an empty rectangle would make the host window vanish.
    if (IsAllZero(FRequestedRect)) return;
    SetWindowPos(FHostWindow, nullptr, FRequestedRect.left, FRequestedRect.top, RectWidth(FRequestedRect),
                 RectHeight(FRequestedRect), SWP_NOZORDER | SWP_NOACTIVATE);
    FAppliedRect = FRequestedRect;
  }
}

LRESULT TAppWindowController::CalcLayout(TvlmChainMargins& margins) {
  if (FInLayout) {
    LogWarning(L"TAppWindowController: the layout pass runs in a circle; not handled");
    return 0;
  }
  FlagScope inLayout(FInLayout);
  DropGoneNeighbours();
  if (FNext && SendChain(FNext, vlmChainCalcLayout, reinterpret_cast<LPARAM>(&margins)) != 1) return 0;
  if (!FPane) return 1;
  SIZE extent = FPane->GetChainExtent();
  WINDOWPOS host{};
  if (!FHostWindow || !GetHostPosition(FHostWindow, host)) {
    if (FHostWindow) RectToWindowPos(RectInParent(FHostWindow), host);
  }
  const TvlmChainMargins m = margins;
  // What the other panes left of the host: a side strip may take it all, but no more.
  const int32_t freeWidth = std::max(host.cx - m.Left - m.Right, 0);
  const int32_t freeHeight = std::max(host.cy - m.Top - m.Bottom, 0);
  const int32_t layout = FPane->GetLayout();
  switch (layout) {
    case wlLeft:
    case wlRight:
      extent.cx = std::min<int32_t>(extent.cx, freeWidth);
      break;
    case wlTop:
    case wlBottom:
      extent.cy = std::min<int32_t>(extent.cy, freeHeight);
      break;
    default:
      break;
  }
  if (!FPane->IsHidden()) {
    if (extent.cx < kMinExtent) extent.cx = 0;
    if (extent.cy < kMinExtent) extent.cy = 0;
  }
  FPaneWidth = std::max<int32_t>(extent.cx, 0);
  FPaneHeight = std::max<int32_t>(extent.cy, 0);
  switch (layout) {
    case wlLeft:
      margins.Left += FPaneWidth;
      break;
    case wlRight:
      margins.Right += FPaneWidth;
      break;
    case wlTop:
      margins.Top += FPaneHeight;
      break;
    case wlBottom:
      margins.Bottom += FPaneHeight;
      break;
    case wlClient:
      margins.Left += FPaneWidth;
      margins.Top += FPaneHeight;
      break;
    default:
      break;
  }
  return 1;
}

void TAppWindowController::Apply(RECT& rect) {
  if (FInApply) {
    LogWarning(L"TAppWindowController: the placing pass runs in a circle; not handled");
    return;
  }
  FlagScope inApply(FInApply);
  RECT r = rect;
  if (FPane) {
    WINDOWPOS& pos = FPane->FPanePos;
    pos.flags = SWP_NOZORDER | SWP_NOACTIVATE;
    const int32_t w = FPaneWidth;
    const int32_t h = FPaneHeight;
    switch (FPane->GetLayout()) {
      case wlLeft:
        pos.x = r.left - w, pos.y = r.top, pos.cx = w, pos.cy = RectHeight(r);
        r.left -= w;
        break;
      case wlRight:
        pos.x = r.right, pos.y = r.top, pos.cx = w, pos.cy = RectHeight(r);
        r.right += w;
        break;
      case wlTop:
        pos.x = r.left, pos.y = r.top - h, pos.cx = RectWidth(r), pos.cy = h;
        r.top -= h;
        break;
      case wlBottom:
        pos.x = r.left, pos.y = r.bottom, pos.cx = RectWidth(r), pos.cy = h;
        r.bottom += h;
        break;
      case wlClient:
        r.left -= w;
        r.top -= h;
        break;
      default:
        break;
    }
    FPane->ApplyPosition();
  }
  rect = r;
  if (FNext) SendChain(FNext, vlmChainApply, reinterpret_cast<LPARAM>(&rect));
}

LRESULT TAppWindowController::HostWindowPosChanging(LPARAM lParam) {
  DropGoneNeighbours();
  // Only the head speaks for the chain; the others let the request pass as it is.
  if (FPrevious || !FAttached || !FHostWindow) return 1;
  auto* p = WritableMessageRecord<WINDOWPOS>(lParam, L"WM_WINDOWPOSCHANGING");
  if (!p) return 1;
  const UINT keeps = p->flags & (SWP_NOMOVE | SWP_NOSIZE);
  if (keeps == (SWP_NOMOVE | SWP_NOSIZE)) return 1;
  // The request that the chain's own SetWindowPos causes.
  if (FBusy) return 1;
  if (keeps) {
    // What the request keeps is taken from the rectangle the host asked for last: the
    // host window's own rectangle is already reduced, and reducing it again would shift
    // or shrink it by the panes' room once more. A move carries no size of its own.
    const RECT base = IsAllZero(FRequestedRect) ? RectInParent(FHostWindow) : FRequestedRect;
    if (keeps & SWP_NOMOVE) p->x = base.left, p->y = base.top;
    if (keeps & SWP_NOSIZE) p->cx = RectWidth(base), p->cy = RectHeight(base);
    // The reduced rectangle is then given whole.
    p->flags &= ~(SWP_NOMOVE | SWP_NOSIZE);
  }
  if (FLink) FLink->FWantedPosition = *p;
  FlagScope busy(FBusy);
  TvlmChainMargins margins{};
  if (CalcLayout(margins) != 1) return 1;
  RECT requested{};
  WindowPosToRect(*p, requested);
  if (!EqualRect(&requested, &FAppliedRect)) {
    const RECT reduced = Reduce(requested, margins);
    // The request's flags stay as the host gave them.
    p->x = reduced.left;
    p->y = reduced.top;
    p->cx = RectWidth(reduced);
    p->cy = RectHeight(reduced);
    FAppliedRect = reduced;
    FRequestedRect = requested;
  }
  RECT applied = FAppliedRect;
  Apply(applied);
  return 1;
}

bool TAppWindowController::Swap(HWND targetForm, int32_t mode, LPARAM record) {
  if (targetForm) {
    if (!IsWindowOfThisProcess(targetForm) || WM_VLMSWAPCONTROLLER == 0) {
      LogWarning(L"TAppWindowController.Swap: the target is no form window of this process; not handed on");
      return false;
    }
    TvlmControllerSwapRecord handed{FRequestedRect, FAppliedRect, FPrevious, FNext};
    // Out of the chain while the target takes the place, so that it cannot join this one.
    FPrevious = nullptr;
    FNext = nullptr;
    FAttached = false;
    if (SendMessageW(targetForm, WM_VLMSWAPCONTROLLER, static_cast<WPARAM>(mode),
                     reinterpret_cast<LPARAM>(&handed)) != VlmMessageAck) {
      // The target's pane takes part in no chain: this pane leaves as if alone, and the
      // neighbours close the gap, so that the chain keeps a head.
      LogWarning(L"TAppWindowController.Swap: the target took no place in the chain; the pane leaves it");
      FPrevious = handed.Previous;
      FNext = handed.Next;
      Detach();
      return false;
    }
    // The chain lays out with the target in this pane's place: through the head when there
    // is one above, else with the request this pane kept as the head. Then this pane
    // forgets the host window and its request, so that leaving later moves nothing.
    if (handed.Previous && IsWindow(handed.Previous)) {
      SendChain(handed.Previous, vlmChainRelayout, 0);
    } else if (FHostWindow && !IsAllZero(FRequestedRect)) {
      SetWindowPos(FHostWindow, nullptr, FRequestedRect.left, FRequestedRect.top, RectWidth(FRequestedRect),
                   RectHeight(FRequestedRect), SWP_NOZORDER | SWP_NOACTIVATE);
    }
    FHostWindow = nullptr;
    FRequestedRect = {};
    FAppliedRect = {};
    return true;
  }
  TvlmControllerSwapRecord taken{};
  const bool given = record != 0;
  if (given) {
    const auto* s = MessageRecord<TvlmControllerSwapRecord>(record, L"WM_VLMSWAPCONTROLLER");
    if (!s || !IsMeaningfulRect(s->Requested, L"WM_VLMSWAPCONTROLLER") ||
        !IsMeaningfulRect(s->Applied, L"WM_VLMSWAPCONTROLLER"))
      return false;
    taken = *s;
    if (!FLink || !FPane) return false;
    FPaneWindow = FPane->Handle();
    if (!IsMessageWindow(taken.Previous, L"WM_VLMSWAPCONTROLLER", true) ||
        !IsMessageWindow(taken.Next, L"WM_VLMSWAPCONTROLLER", true) ||
        !IsChainWindow(taken.Previous, L"WM_VLMSWAPCONTROLLER", true) ||
        !IsChainWindow(taken.Next, L"WM_VLMSWAPCONTROLLER", true))
      return false;
    FRequestedRect = taken.Requested;
    FAppliedRect = taken.Applied;
    FPrevious = taken.Previous;
    FNext = taken.Next;
    FAttached = true;
    FHostWindow = FLink->FHandle;
  }
  const LPARAM own = reinterpret_cast<LPARAM>(FPaneWindow);
  if (mode == 0) {
    if (FPrevious) SendChain(FPrevious, vlmChainSetNext, own);
    if (FNext) SendChain(FNext, vlmChainSetPrevious, own);
  } else if (mode == 1 && given) {
    // The sender's place closes behind it, and this pane comes in as the new head: had the
    // older panes kept a way to the old head, two heads would each reduce the host window.
    if (taken.Previous) SendChain(taken.Previous, vlmChainSetNext, reinterpret_cast<LPARAM>(taken.Next));
    if (taken.Next) SendChain(taken.Next, vlmChainSetPrevious, reinterpret_cast<LPARAM>(taken.Previous));
    FPrevious = nullptr;
    FNext = nullptr;
    JoinHead();
  }
  return FAttached;
}

}  // namespace vlm
