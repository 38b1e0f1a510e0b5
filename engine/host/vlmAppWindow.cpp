#include "engine/host/vlmAppWindow.h"

#include <cstdio>
#include <mutex>
#include <vector>

#include "classlib/Exceptions.h"
#include "engine/base/vlmErrors.h"
#include "engine/base/vlmLog.h"
#include "engine/forms/vlmContainer.h"
#include "engine/forms/vlmForm.h"
#include "engine/forms/vlmFormRegion.h"
#include "engine/host/vlmAppWindowBehaviour.h"
#include "engine/pane/vlmContainerPane.h"

namespace vlm {
namespace {

// A procedure variable that a chain message points at, read only when it may be.
bool ReadProcedure(LPARAM address, const wchar_t* name, WNDPROC& value) noexcept {
  // A refused address gives null. The output is then left as it was, so callers must test the
  // result before using it.
  const WNDPROC* variable = MessageRecord<WNDPROC>(address, name);
  if (!variable) return false;
  value = *variable;
  return true;
}

// What a handed-on place says: the region's size and state, the heir's record and, when
// readable, every entry of its list.
bool IsMeaningfulSetContainer(const RegionStatePair& pair, const FormParam& param) noexcept {
  constexpr const wchar_t* name = L"WM_VLMSETCONTAINER";
  // A place whose region was never laid out hands on state 0.
  if (!IsMeaningfulExtent(pair.Size, name) || !IsMeaningfulRegionState(pair.State, true, name) ||
      !IsMeaningfulFormParam(param, name))
    return false;
  const size_t count = static_cast<size_t>(param.FormCount);
  // An unreadable list is the handler's to refuse.
  if (count == 0 || !param.Forms || !IsReadableMemory(param.Forms, count * sizeof(FormParam))) return true;
  // An entry whose window is gone or not ours is the handler's to drop; the others must say
  // something.
  for (size_t i = 0; i < count; ++i)
    if (IsWindowOfThisProcess(param.Forms[i].FormWindow) &&
        !IsMeaningfulFormEntry(param.Forms[i], L"WM_VLMSETCONTAINER(Forms)"))
      return false;
  return true;
}

}  // namespace

LRESULT CallWindowProcCheckUnicode(WNDPROC proc, HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  // A null procedure stands for the window's default procedure, so a link without a successor
  // still answers properly.
  if (!proc)
    return IsWindowUnicode(window) ? DefWindowProcW(window, msg, wParam, lParam)
                                   : DefWindowProcA(window, msg, wParam, lParam);
  // The A or W call follows the window's own character set. CallWindowProc is needed because a
  // value read from a window may be a conversion handle and not a callable address.
  return IsWindowUnicode(window) ? CallWindowProcW(proc, window, msg, wParam, lParam)
                                 : CallWindowProcA(proc, window, msg, wParam, lParam);
}

namespace {

// A thunk that left the chain while a procedure above might still call it: it forwards
// everything and still answers the chain-repair messages, so the chain can close later.
struct ParkedThunk {
  // The block owns the thunk memory. As nothing removes a block from the parked list, the thunk
  // address stays valid for a procedure that still holds it.
  std::unique_ptr<SubclassThunk> thunk;
  HWND window;
  // The procedure that gets whatever this block does not answer; null means the default procedure.
  WNDPROC next;

  LRESULT Proc(UINT msg, WPARAM wParam, LPARAM lParam) noexcept {
    // At the top nothing above calls the block any more: step out of the chain (the
    // block itself stays allocated).
    try {
      // Tested on each message, because the procedure above may leave at any later time. The
      // current message still goes on to next below.
      if (reinterpret_cast<WNDPROC>(GetWindowLongCheckUnicode(window, GWLP_WNDPROC)) == thunk->AsWindowProc())
        SetWindowLongCheckUnicode(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(next));
    } catch (...) {
    }
    // Here lParam is the procedure that leaves and wParam the one that follows it. The block
    // answers only if it calls the leaving one itself; otherwise the request goes on down.
    if (msg == WM_VLMREMOVINGWNDPROC && IsMessageFromOwnProcess() && next == reinterpret_cast<WNDPROC>(lParam)) {
      const auto proc = reinterpret_cast<WNDPROC>(wParam);
      if (!CanCallMessageProcedure(proc, L"WM_VLMREMOVINGWNDPROC")) return 0;
      return Take(proc) ? VlmChainRepaired : 0;
    }
    // A message number is 0 when it could not be registered, and WM_NULL must not be taken for a
    // repair request.
    if ((msg == WM_VLMDELPROC || msg == WM_VLMSETNEWPROC) && msg != 0 && IsMessageFromOwnProcess()) {
      const wchar_t* name = msg == WM_VLMDELPROC ? L"WM_VLMDELPROC" : L"WM_VLMSETNEWPROC";
      WNDPROC from = nullptr;
      WNDPROC to = nullptr;
      // These two messages carry the addresses of variables that hold the procedures, not the
      // procedures themselves, so both are read through a check first.
      if (!ReadProcedure(static_cast<LPARAM>(wParam), name, from) || !ReadProcedure(lParam, name, to)) return 0;
      if (from == next) {
        if (!CanCallMessageProcedure(to, name)) return 0;
        return Take(to) ? VlmMessageAck : 0;
      }
    }
    // Proc is noexcept: an exception that got out would end the host process.
    try {
      return CallWindowProcCheckUnicode(next, window, msg, wParam, lParam);
    } catch (...) {
      return 0;
    }
  }
  // A record that still names this block as a link (it once was one) must not make it
  // call itself.
  bool Take(WNDPROC procedure) noexcept {
    // A refusal leaves next as it was, so the block keeps forwarding to its old successor.
    if (procedure == thunk->AsWindowProc()) {
      LogWarning(L"TAppWindow: a parked block asked to call itself; refused");
      return false;
    }
    next = procedure;
    return true;
  }
#if defined(_WIN64)
  static LRESULT CALLBACK Entry(ParkedThunk* self, UINT msg, WPARAM wParam, LPARAM lParam) {
    return self->Proc(msg, wParam, lParam);
  }
#else
  // The handle that arrives is not needed: a parked block serves the one window stored in it.
  static LRESULT CALLBACK Entry(ParkedThunk* self, HWND, UINT msg, WPARAM wParam, LPARAM lParam) {
    return self->Proc(msg, wParam, lParam);
  }
#endif
};

std::vector<std::unique_ptr<ParkedThunk>>& Parked() {
  static auto* parked = new std::vector<std::unique_ptr<ParkedThunk>>();  // never freed: may be called late
  return *parked;
}

}  // namespace

// Nothing takes blocks out of the list, so this counts all thunks parked so far, including those
// that have since stepped out of their chain.
size_t ParkedThunkCount() noexcept { return Parked().size(); }

// ---- TAppWindowCustom ----

TAppWindowCustom::TAppWindowCustom() { BindThunk(); }

TAppWindowCustom::~TAppWindowCustom() = default;

// The thunk holds this object's address, so the object must stay where it is while the thunk can
// be called. FThunkProc is the address by which the other links know this one.
void TAppWindowCustom::BindThunk() {
  FThunk = std::make_unique<SubclassThunk>();
  MakeObjectInstanceThunk(*FThunk, this, &TAppWindowCustom::Entry);
  FThunkProc = FThunk->AsWindowProc();
}

#if defined(_WIN64)
// The x86_64 thunk puts the object where the window handle was: the link knows its window.
LRESULT CALLBACK TAppWindowCustom::Entry(TAppWindowCustom* self, UINT msg, WPARAM wParam, LPARAM lParam) {
  return self->WndProc(self->FHandle, msg, wParam, lParam);
}
#else
LRESULT CALLBACK TAppWindowCustom::Entry(TAppWindowCustom* self, HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  return self->WndProc(window, msg, wParam, lParam);
}
#endif

void TAppWindowCustom::SetHandle(HWND window) {
  // The parent is read only when the handle changes. The chain is not touched here.
  if (window == FHandle) return;
  FHandle = window;
  FParentHandle = window ? GetParent(window) : nullptr;
}

LRESULT TAppWindowCustom::WndProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) noexcept {
  return CallNext(window, msg, wParam, lParam);
}

LRESULT TAppWindowCustom::CallNext(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) noexcept {
  // A failure further down is answered with 0 and does not reach the caller, as the method is
  // noexcept.
  try {
    return CallWindowProcCheckUnicode(FNextWndProc, window, msg, wParam, lParam);
  } catch (...) {
    return 0;
  }
}

bool TAppWindowCustom::TakeNext(WNDPROC next, const wchar_t* via) noexcept {
  // A link that followed itself would recurse on the first message it passes on. Null is accepted
  // and means the default procedure.
  if (next && next == FThunkProc) {
    LogWarning(std::wstring(via) + L": the link would call itself; refused");
    return false;
  }
  FNextWndProc = next;
  return true;
}

// Hands the thunk over to a parked block and gives this link a new one. True means that the old
// thunk no longer leads here; the caller then has to treat FThunkProc as changed.
bool TAppWindowCustom::ParkThunk(WNDPROC next) noexcept {
  if (!FThunk) return false;
  if (next == FThunkProc) {
    // Cannot arise through TakeNext; a block forwarding to itself would never return.
    LogWarning(L"TAppWindow.ParkThunk: the block would forward to itself; the window's default procedure follows");
    next = nullptr;
  }
  try {
    auto parked = std::make_unique<ParkedThunk>();
    parked->window = FHandle;
    parked->next = next;
    // Room first: once the block is moved, nothing may fail before the park holds it.
    Parked().reserve(Parked().size() + 1);
    parked->thunk = std::move(FThunk);
    // The thunk keeps its address, which the procedures above hold. Only its target changes, from
    // this link to the parked block.
    MakeObjectInstanceThunk(*parked->thunk, parked.get(), &ParkedThunk::Entry);
    Parked().push_back(std::move(parked));
  } catch (...) {
    LogException(L"TAppWindow.ParkThunk: " + vcl::CurrentExceptionMessage());
    return false;
  }
  LogWarning(L"TAppWindow: thunk still referenced by another procedure; parked as a pass-through");
  // A new thunk lets the link be installed again. If that fails the parking still counts, and the
  // null FThunkProc shows that there is no procedure to install.
  try {
    BindThunk();
  } catch (...) {
    FThunkProc = nullptr;
    LogException(L"TAppWindow.ParkThunk: " + vcl::CurrentExceptionMessage());
  }
  return true;
}

// ---- TAppWindow ----

TAppWindow::TAppWindow(TvlmForm* owner) : FOwner(owner) {}

TAppWindow::~TAppWindow() {
  // The owner is half destroyed: while the link leaves it only passes messages on.
  FOwner = nullptr;
  // Decided by the link's own state, not the owner's flag: a block still in a chain
  // leaves it or is parked, never freed.
  try {
    // This has to happen before the base class is destroyed, because FThunk is freed there and the
    // chain might still call it.
    if (FInstalled) LeaveChain(FNextWndProc, true);
  } catch (...) {
  }
}

TvlmForm* TAppWindow::GetOwner() const {
  // Callers must accept null, since the destructor clears the owner before the link leaves the
  // chain.
  if (!FOwner) LogWarning(L"TAppWindow.FOwner = nil");
  return FOwner;
}

AppWindowProperty* TAppWindow::GetAppWindowProperty() const {
  TvlmForm* owner = GetOwner();
  return owner ? owner->FAppWindowProperty : nullptr;
}

TvlmContainerPane* TAppWindow::GetContainerPane() const {
  TvlmForm* owner = GetOwner();
  return owner ? owner->FContainerPane : nullptr;
}

LRESULT TAppWindow::DoControllerEvent(UINT msg, WPARAM wParam, LPARAM lParam) {
  return FControllerEvent ? FControllerEvent(msg, wParam, lParam) : 0;
}

bool TAppWindow::IsTopOfChain() const {
  // The top link can leave by resetting the window's procedure. A deeper one is called through a
  // pointer held by the procedure above it.
  return FHandle && reinterpret_cast<WNDPROC>(GetWindowLongCheckUnicode(FHandle, GWLP_WNDPROC)) == FThunkProc;
}

void TAppWindow::InstallOnTop() {
  // FNextWndProc must hold the former procedure before this call: messages can arrive at once, and
  // the value that the call replaces is not kept here.
  SetWindowLongCheckUnicode(FHandle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FThunkProc));
  FInstalled = true;
}

bool TAppWindow::InsertIntoChain() {
  // The link that makes room writes FNextWndProc through the second address, as WmSetLatestProc
  // shows. Without an acknowledgement nobody has made room and the link is not installed.
  if (SendMessageW(FHandle, WM_VLMSETLATESTPROC, reinterpret_cast<WPARAM>(&FThunkProc),
                   reinterpret_cast<LPARAM>(&FNextWndProc)) != VlmMessageAck)
    return false;
  FInstalled = true;
  return true;
}

bool TAppWindow::TakePositionOf(WNDPROC ownerNext) {
  // Installed only once the place is taken (WM_VLMSETCONTAINER): an owner whose heir
  // refuses it takes its position back, and this link is then in no chain.
  return TakeNext(ownerNext, L"WM_VLMSETOLDPROC");
}

bool TAppWindow::TakeBackPositionFrom(WNDPROC heirProc) {
  if (!FHandle || !IsWindow(FHandle) || !FThunkProc || !heirProc) return false;
  WNDPROC self = FThunkProc;
  WNDPROC heir = heirProc;
  bool back = false;
  if (reinterpret_cast<WNDPROC>(GetWindowLongCheckUnicode(FHandle, GWLP_WNDPROC)) == heirProc) {
    SetWindowLongCheckUnicode(FHandle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(self));
    back = true;
  } else {
    // Whatever calls the heir (a link, a parked block) calls this link again.
    back = SendMessageW(FHandle, WM_VLMREMOVINGWNDPROC, reinterpret_cast<WPARAM>(self),
                        reinterpret_cast<LPARAM>(heirProc)) == VlmChainRepaired ||
           SendMessageW(FHandle, WM_VLMSETNEWPROC, reinterpret_cast<WPARAM>(&heir), reinterpret_cast<LPARAM>(&self)) ==
               VlmMessageAck;
  }
  if (back) FInstalled = true;
  return back;
}

bool TAppWindow::HandPositionTo(WNDPROC heirProc) {
  // The message carries addresses, so both procedures need variables. They can be locals because
  // SendMessage returns after the request has been handled.
  WNDPROC self = FThunkProc;
  WNDPROC heir = heirProc;
  if (SendMessageW(FHandle, WM_VLMSETNEWPROC, reinterpret_cast<WPARAM>(&self), reinterpret_cast<LPARAM>(&heir)) ==
      VlmMessageAck) {
    // The link above now calls the heir, so nothing more is to be undone in the chain.
    FInstalled = false;
    return true;
  }
  // Nobody calls this link: it is the top, or a foreign procedure is above it.
  CallWindowProcCheckUnicode(heirProc, FHandle, WM_VLMSETMAINPOS, 0, reinterpret_cast<LPARAM>(&FWantedPosition));
  // False does not mean that the place was kept: UnsubclassProc also answers false after it has
  // reset the window's procedure or parked the thunk.
  return UnsubclassProc(heirProc, FThunkProc);
}

bool TAppWindow::Matches(const FormParam& param) const {
  // Item type and layout together decide which link a form message is meant for. Without an owner
  // nothing matches.
  return FOwner && FOwner->FItemType == param.ItemType && FOwner->FLayout == param.Layout;
}

LRESULT TAppWindow::WndProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) noexcept {
  try {
    return Dispatch(window, msg, wParam, lParam);
  } catch (...) {
    try {
      wchar_t head[128];
      swprintf(head, 128, L"TAppWindow.WndProc(msg= %x, wparam= %llx, lparam= %llx). ", msg,
               static_cast<unsigned long long>(wParam), static_cast<unsigned long long>(lParam));
      LogException(head + vcl::CurrentExceptionMessage());
    } catch (...) {
    }
    // The host's own teardown runs whatever failed before it: only the behaviour's
    // handler comes before these are passed on.
    if (msg == WM_DESTROY || msg == WM_NCDESTROY) return CallNext(window, msg, wParam, lParam);
    return 0;
  }
}

LRESULT TAppWindow::Dispatch(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The rows in their specified order; registered numbers are variables, so no switch.
  if (!FOwner) return CallNext(window, msg, wParam, lParam);
  if (msg == WM_PARENTNOTIFY) return WmParentNotify(window, msg, wParam, lParam);
  if (msg == WM_VLMREMOVINGWNDPROC) return WmRemovingWndProc(window, msg, wParam, lParam);
  if (msg == WM_WINDOWPOSCHANGED) return WmWindowPosChanged(window, msg, wParam, lParam);
  if (msg == WM_VLMCONTROLLERCHAIN)
    return FOwner->UsesAppWindowController() ? DoControllerEvent(msg, wParam, lParam) : 0;
  if (msg == 0) return CallNext(window, msg, wParam, lParam);  // an unregistered message number
  if (msg == WM_VLMUPDATECLIPREGION) {
    // GDI handles belong to their process: anything but a region of ours is not used.
    const auto region = reinterpret_cast<HRGN>(lParam);
    if (GetObjectType(region) != OBJ_REGION) {
      LogWarning(L"WM_VLMUPDATECLIPREGION: no region of this process; not handled");
      return 0;
    }
    FOwner->UpdateClipRegion(region);
    // The message also goes on down, so that links below can update their own region. The
    // acknowledgement does not depend on their answer.
    CallNext(window, msg, wParam, lParam);
    return VlmMessageAck;
  }
  if (msg == WM_SETREDRAW) return WmSetRedraw(window, msg, wParam, lParam);
  if (msg == WM_WINDOWPOSCHANGING) return WmWindowPosChanging(window, msg, wParam, lParam);
  if (msg == WM_CLOSE) return WmClose(window, msg, wParam, lParam);
  if (msg == WM_SHOWWINDOW) return WmShowWindow(window, msg, wParam, lParam);
  if (msg == WM_DESTROY) return WmDestroy(window, msg, wParam, lParam);
  if (msg == WM_VLMUPDATEFORMPARAM) return WmUpdateFormParam(window, msg, wParam, lParam);
  if (msg == WM_VLMCOMMAND) return WmCommand(window, msg, wParam, lParam);
  // Zero asks for an engine link of any item type. Links send it down with CallNext to learn
  // whether they are the lowest.
  if (msg == WM_VLMEXIST) return (wParam == 0 || static_cast<int32_t>(wParam) == FOwner->FItemType) ? VlmMessageAck : 0;
  if (msg == WM_VLMEXISTLAYOUT) return WmExistLayout(window, msg, wParam, lParam);
  if (msg == WM_VLMEXISTSERVICEFORM) return WmExistServiceForm(window, msg, wParam, lParam);
  if (msg == WM_VLMHIDEALLREGIONFORMS) return WmHideAllRegionForms(window, msg, wParam, lParam);
  if (msg == WM_VLMGETTYPESUBCLASS) return VlmSubclassTypeAppWindow;
  if (msg == WM_VLMADDFORM) return WmAddForm(window, msg, wParam, lParam);
  if (msg == WM_VLMSETCONTAINER) return WmSetContainer(window, msg, wParam, lParam);
  if (msg == WM_VLMDELETEFORM) return WmDeleteForm(window, msg, wParam, lParam);
  if (msg == WM_VLMSETACTIVATE) return WmSetActivate(window, msg, wParam, lParam);
  if (msg == WM_VLMGETAPPWINDOWPOS) return WmGetAppWindowPos(window, msg, wParam, lParam);
  if (msg == WM_VLMSETLATESTPROC) return WmSetLatestProc(window, msg, wParam, lParam);
  if (msg == WM_VLMSETMAINPOS) return WmSetMainPos(window, msg, wParam, lParam);
  if (msg == WM_VLMGETREGIONPARAM) return WmGetRegionParam(window, msg, wParam, lParam);
  if (msg == WM_VLMGETREGIONSIZE) return WmGetRegionSize(window, msg, wParam, lParam);
  if (msg == WM_VLMSETREGIONPARAM) return WmSetRegionParam(window, msg, wParam, lParam);
  if (msg == WM_VLMGETCONTAINERFORM) return WmGetContainerForm(window, msg, wParam, lParam);
  if (msg == WM_VLMDELPROC || msg == WM_VLMSETNEWPROC) return WmReplaceProc(window, msg, wParam, lParam);
  if (msg == WM_VLMCONTAINERREFRESH) return WmContainerRefresh(window, msg, wParam, lParam);
  return CallNext(window, msg, wParam, lParam);
}

LRESULT TAppWindow::WmParentNotify(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Only the destruction of a child matters here; mouse clicks reported by the same message are
  // passed straight on.
  if (LOWORD(wParam) == WM_DESTROY)
    if (TAppWindowBehaviour* behaviour = TAppWindowBehaviour::GetSingleton())
      behaviour->WmParentNotify(window, msg, wParam, lParam, this);
  return CallNext(window, msg, wParam, lParam);
}

LRESULT TAppWindow::WmRemovingWndProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  TDebug::Output(L"!!! Process REMOVING_WNDPROC");
  // The parameters are bare procedure addresses that this link would call later, and such
  // addresses mean something only inside this process.
  if (!IsMessageFromOwnProcess()) {
    LogWarning(L"WM_VLMREMOVINGWNDPROC: from another thread or process ignored");
    return 0;
  }
  // With a chain A, B, C where B leaves, A finds B in FNextWndProc and takes C. A link that does
  // not call B itself passes the request down.
  if (FNextWndProc == reinterpret_cast<WNDPROC>(lParam)) {
    const auto proc = reinterpret_cast<WNDPROC>(wParam);
    if (!CanCallMessageProcedure(proc, L"WM_VLMREMOVINGWNDPROC")) return 0;
    if (!TakeNext(proc, L"WM_VLMREMOVINGWNDPROC")) return 0;
    return VlmChainRepaired;
  }
  return CallNext(window, msg, wParam, lParam);
}

LRESULT TAppWindow::WmWindowPosChanged(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The procedures below go first, so the host has finished with its new position before the pane
  // hears of it.
  const LRESULT answer = CallNext(window, msg, wParam, lParam);
  if (TvlmContainerPane* pane = FOwner->FContainerPane) pane->HostPositionChanged();
  return answer;
}

LRESULT TAppWindow::WmSetRedraw(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Switching redraw off is swallowed for this item type, except in version 14, so the host goes
  // on painting. Switching it on is passed through.
  if ((wParam & 0xFF) == 0 && FOwner->FItemType == itReadingPaneRegion && FOwner->FHostVersion != hvVersion14) return 0;
  return CallNext(window, msg, wParam, lParam);
}

LRESULT TAppWindow::WmWindowPosChanging(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* p = reinterpret_cast<WINDOWPOS*>(lParam);
  if (!p) return CallNext(window, msg, wParam, lParam);
  // A move with SWP_NOSIZE carries no size: it moves the wanted rectangle, whose size it
  // keeps, and when none is known yet it is passed on and nothing is stored from it.
  const bool keepsSize = (p->flags & SWP_NOSIZE) != 0;
  const bool knowsSize = FWantedPosition.cx + FWantedPosition.cy > 0;
  const bool hasSize = keepsSize ? knowsSize : p->cx + p->cy > 0;
  const bool moves = !((p->flags & SWP_NOMOVE) && (p->flags & SWP_NOSIZE));
  const bool redraws = !((p->flags & SWP_NOREDRAW) && (p->flags & SWP_FRAMECHANGED));
  const bool controlled = FOwner->UsesAppWindowController();
  if (!hasSize && moves && !keepsSize) FWantedPosition = *p;
  // A request that neither moves nor sizes carries the current, already reduced
  // rectangle: taking it as the wanted position would shrink the host on every pass.
  if (((hasSize && redraws && moves) || controlled)) {
    if (controlled) {
      DoControllerEvent(msg, wParam, lParam);
    } else {
      WINDOWPOS wanted = *p;
      // What the request keeps comes from the previous wanted position, not from the
      // reduced rectangle the host has now.
      if (knowsSize) {
        if (p->flags & SWP_NOSIZE) wanted.cx = FWantedPosition.cx, wanted.cy = FWantedPosition.cy;
        if (p->flags & SWP_NOMOVE) wanted.x = FWantedPosition.x, wanted.y = FWantedPosition.y;
        // The reduced rectangle is then given whole, origin and size.
        wanted.flags &= ~(SWP_NOMOVE | SWP_NOSIZE);
      }
      FWantedPosition = wanted;
      FPreviousReducedPosition = FReducedPosition;
      FReducedPosition = FWantedPosition;
      if (TvlmContainerPane* pane = FOwner->FContainerPane) pane->RecalcScreenPosition();
      *p = FReducedPosition;
      UpdateFloatingPosition();
    }
    const LRESULT answer = CallNext(window, msg, wParam, lParam);
    if (CallNext(window, WM_VLMEXIST, 0, 0) != VlmMessageAck)
      CallNext(window, WM_VLMWMISETPOS, 0, reinterpret_cast<LPARAM>(&FReducedPosition));
    return answer;
  }
  if (TAppWindowBehaviour* behaviour = TAppWindowBehaviour::GetSingleton()) {
    if (p->flags & SWP_SHOWWINDOW) behaviour->SwpShowWindow(this);
    if (p->flags & SWP_HIDEWINDOW) behaviour->SwpHideWindow(this);
  }
  return CallNext(window, msg, wParam, lParam);
}

LRESULT TAppWindow::WmClose(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (FOwner->IsEmbeddedItemType() && FOwner->FAppWindowProperty) {
    LogMessage(L"TAppWindow.WndProc.WM_CLOSE send WM_VLM_DESTROY_EMBEDED_WINDOW " + FOwner->FormID);
    const AppWindowProperty& prop = *FOwner->FAppWindowProperty;
    // SendMessage waits, so the receiver has dealt with the embedded window before the close goes
    // on down the chain.
    if (prop.ReceiverWindow)
      SendMessageW(prop.ReceiverWindow, WM_VLM_DESTROY_EMBEDED_WINDOW, reinterpret_cast<WPARAM>(prop.ParentWindow),
                   reinterpret_cast<LPARAM>(prop.TargetWindow));
  }
  return CallNext(window, msg, wParam, lParam);
}

LRESULT TAppWindow::WmShowWindow(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Only the low byte is taken as the Boolean. For an embedded item type, hiding is reported to
  // the receiver in the same way as closing.
  const bool hiding = (wParam & 0xFF) == 0;
  if (hiding && FOwner->IsEmbeddedItemType() && FOwner->FAppWindowProperty) {
    LogMessage(L"TAppWindow.WndProc.WM_SHOWWINDOW send WM_VLM_DESTROY_EMBEDED_WINDOW");
    const AppWindowProperty& prop = *FOwner->FAppWindowProperty;
    if (prop.ReceiverWindow)
      SendMessageW(prop.ReceiverWindow, WM_VLM_DESTROY_EMBEDED_WINDOW, reinterpret_cast<WPARAM>(prop.ParentWindow),
                   reinterpret_cast<LPARAM>(prop.TargetWindow));
  }
  if (TAppWindowBehaviour* behaviour = TAppWindowBehaviour::GetSingleton()) {
    if (hiding)
      behaviour->WmShowWindowFalse(window, msg, wParam, lParam, this);
    else
      behaviour->WmShowWindowTrue(window, msg, wParam, lParam, this);
  }
  return CallNext(window, msg, wParam, lParam);
}

LRESULT TAppWindow::WmDestroy(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (TAppWindowBehaviour* behaviour = TAppWindowBehaviour::GetSingleton())
    behaviour->WmDestroy(window, msg, wParam, lParam, this);
  return CallNext(window, msg, wParam, lParam);
}

LRESULT TAppWindow::WmUpdateFormParam(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (FOwner->FContainer)
    if (auto* param = MessageRecord<FormParam>(lParam, L"WM_VLMUPDATEFORMPARAM")) {
      if (!IsMeaningfulFormEntry(*param, L"WM_VLMUPDATEFORMPARAM")) return 0;
      FOwner->FContainer->UpdateForm(*param);
    }
  return CallNext(window, msg, wParam, lParam);
}

LRESULT TAppWindow::WmCommand(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (static_cast<int32_t>(wParam)) {
    case vlmActivateServiceForm:
      return FOwner->FContainer && FOwner->FContainer->ActivateServiceForm() ? VlmMessageAck : 0;
    case vlmSplitterMove: {
      auto* delta = MessageRecord<POINT>(lParam, L"WM_VLMCOMMAND(vlmSplitterMove)");
      if (!delta || !IsMeaningfulPoint(delta->x, delta->y, L"WM_VLMCOMMAND(vlmSplitterMove)")) return 0;
      return FOwner->DoVlmSplitterMove(*delta) ? VlmMessageAck : 0;
    }
    case vlmHighlight: {
      auto* params = MessageRecord<HighlightParams>(lParam, L"WM_VLMCOMMAND(vlmHighlight)");
      if (!params || !IsMeaningfulLayout(params->Layout, L"WM_VLMCOMMAND(vlmHighlight)") ||
          !IsMessageWindow(params->FormWindow, L"WM_VLMCOMMAND(vlmHighlight)", true))
        return 0;
      if (params->Layout != FOwner->FLayout) return CallNext(window, msg, wParam, lParam);
      if (TvlmContainerPane* pane = FOwner->FContainerPane) pane->Highlight(*params);
      return VlmMessageAck;
    }
    default:
      return CallNext(window, msg, wParam, lParam);
  }
}

LRESULT TAppWindow::WmExistLayout(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  // A service form does not answer for its layout, so the question goes on to the regular form
  // with that layout.
  if (static_cast<int32_t>(wParam) != FOwner->FLayout || FOwner->FServiceForm)
    return CallNext(window, msg, wParam, lParam);
  // The target is optional: zero only asks whether the layout exists. Otherwise the pane's handle
  // is written there, or null when there is no pane.
  if (lParam != 0) {
    auto* target = WritableMessageRecord<HWND>(lParam, L"WM_VLMEXISTLAYOUT");
    if (!target) return 0;
    *target = FOwner->FContainerPane ? FOwner->FContainerPane->Handle() : nullptr;
  }
  return VlmMessageAck;
}

LRESULT TAppWindow::WmExistServiceForm(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (FOwner->FLayout == wlClient && FOwner->FContainer && FOwner->FContainer->HasServiceForm()) return VlmMessageAck;
  return CallNext(window, msg, wParam, lParam);
}

LRESULT TAppWindow::WmHideAllRegionForms(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The links below hide their forms first; this one follows and gives back their answer.
  const LRESULT answer = CallNext(window, msg, wParam, lParam);
  if (FOwner->FContainer) FOwner->FContainer->HideOtherForms();
  return answer;
}

LRESULT TAppWindow::WmAddForm(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* param = MessageRecord<FormParam>(lParam, L"WM_VLMADDFORM");
  if (!param || !IsMeaningfulFormParam(*param, L"WM_VLMADDFORM")) return 0;
  if (!Matches(*param)) return CallNext(window, msg, wParam, lParam);
  const FormParam sender = *param;
  // The container's questions go to the joining form's window.
  if (!IsMessageWindow(sender.FormWindow, L"WM_VLMADDFORM")) return 0;
  if (!FOwner->FContainer) FOwner->FContainer = new TvlmContainer(FOwner);
  FOwner->InitFormParamStructure();
  TvlmContainer& container = *FOwner->FContainer;
  if (container.Count() == 0) container.AddForm(*FOwner->FormParam);
  if (sender.FormWindow == FOwner->Handle()) return 0;
  container.AddForm(sender);
  if (TvlmContainerPane* pane = FOwner->FContainerPane) {
    pane->UpdateFormsMenu();
    pane->ShowPane();
  }
  return VlmMessageAck;
}

LRESULT TAppWindow::WmSetContainer(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* pair = MessageRecord<RegionStatePair>(static_cast<LPARAM>(wParam), L"WM_VLMSETCONTAINER");
  auto* param = MessageRecord<FormParam>(lParam, L"WM_VLMSETCONTAINER");
  if (!pair || !param || !IsMeaningfulSetContainer(*pair, *param)) return 0;
  const FormParam copy = *param;
  if (!Matches(copy)) return CallNext(window, msg, wParam, lParam);
  const uint16_t count = static_cast<uint16_t>(copy.FormCount);
  if (count > kMaxContainerForms || (count > 0 && !copy.Forms)) {
    LogWarning(L"WM_VLMSETCONTAINER: implausible form list ignored");
    return 0;
  }
  if (count > 0 && !CanReadMessagePointer(copy.Forms, count * sizeof(FormParam), L"WM_VLMSETCONTAINER(Forms)"))
    return 0;
  // A tab whose window is gone (its add-in failed or left without saying so) or is none
  // of this process is dropped; the place is still taken with the others.
  std::vector<FormParam> forms;
  forms.reserve(count);
  for (uint16_t i = 0; i < count; ++i) {
    if (IsWindowOfThisProcess(copy.Forms[i].FormWindow))
      forms.push_back(copy.Forms[i]);
    else
      LogWarning(L"WM_VLMSETCONTAINER: a listed form window is gone or not of this process; its entry is dropped");
  }
  const RegionStatePair state = *pair;
  if (FOwner->GetMinFormsForHeader() <= static_cast<int32_t>(forms.size())) {
    if (!FOwner->FContainer) FOwner->FContainer = new TvlmContainer(FOwner);
    FOwner->FContainer->Assign(forms.data(), static_cast<uint16_t>(forms.size()));
  }
  // Only a link of the chain hears this: the heir's link is now installed.
  FInstalled = true;
  if (!FOwner->IsFixedSize()) FOwner->SetRegionExtent(state.Size);
  if (TvlmFormRegion* region = FOwner->FFormRegion) {
    region->FSize = state.Size;
    FOwner->FInjected = true;
    region->FState = static_cast<uint8_t>(state.State & 0xFF);
  } else {
    FOwner->FInjected = true;
  }
  FOwner->ShowOnTop();
  return VlmMessageAck;
}

LRESULT TAppWindow::WmDeleteForm(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* param = MessageRecord<FormParam>(lParam, L"WM_VLMDELETEFORM");
  if (!param || !IsMeaningfulFormEntry(*param, L"WM_VLMDELETEFORM")) return 0;
  if (Matches(*param) && FOwner->FContainer && FOwner->FContainer->Count() > 0) {
    FOwner->FContainer->DeleteForm(*param);
    if (TvlmContainerPane* pane = FOwner->FContainerPane) pane->UpdateFormsMenu();
    return VlmMessageAck;
  }
  return CallNext(window, msg, wParam, lParam);
}

LRESULT TAppWindow::WmSetActivate(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* param = MessageRecord<FormParam>(lParam, L"WM_VLMSETACTIVATE");
  if (!param || !IsMeaningfulFormParam(*param, L"WM_VLMSETACTIVATE")) return 0;
  if (Matches(*param) && FOwner->FContainer) {
    const int index = FOwner->FContainer->IndexOf(*param);
    if (index >= 0) {
      // The heir comes in the normal state; a refused hand-over leaves the place as it was.
      TvlmFormRegion* region = FOwner->FFormRegion;
      const uint8_t state = region ? region->FState : 0;
      if (region) region->FState = 1;
      if (FOwner->VlmExtract(index)) return VlmMessageAck;
      if (region && FOwner->FFormRegion == region) region->FState = state;
      return 0;
    }
  }
  return CallNext(window, msg, wParam, lParam);
}

LRESULT TAppWindow::WmGetAppWindowPos(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* target = WritableMessageRecord<WINDOWPOS>(lParam, L"WM_VLMGETAPPWINDOWPOS");
  if (!target) return 0;
  const int32_t layout = static_cast<int32_t>(wParam);
  // A layout picks the link with that layout, service forms excluded. Zero picks the link at the
  // top of the chain, and what is returned is the wanted rectangle, not the reduced one.
  const bool mine = layout != 0 ? (!FOwner->FServiceForm && FOwner->FLayout == layout) : IsTopOfChain();
  if (!mine) return CallNext(window, msg, wParam, lParam);
  *target = FWantedPosition;
  return VlmMessageAck;
}

LRESULT TAppWindow::WmSetLatestProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!IsMessageFromOwnProcess()) {
    LogWarning(L"WM_VLMSETLATESTPROC: from another thread or process ignored");
    return 0;
  }
  // Both variables are written, and the newcomer's procedure is the one to be called.
  auto* newcomerProc = WritableMessageRecord<WNDPROC>(static_cast<LPARAM>(wParam), L"WM_VLMSETLATESTPROC");
  auto* newcomerNext = WritableMessageRecord<WNDPROC>(lParam, L"WM_VLMSETLATESTPROC");
  // The newcomer's procedure is tested before it enters the chain, since the next message would
  // already call it.
  if (!newcomerProc || !newcomerNext || !CanCallMessageProcedure(*newcomerProc, L"WM_VLMSETLATESTPROC")) return 0;
  if (*newcomerProc == FThunkProc || *newcomerProc == FNextWndProc) {
    // Either this link or the newcomer would end up calling itself.
    LogWarning(L"WM_VLMSETLATESTPROC: the newcomer is already in this link's place; ignored");
    return 0;
  }
  if (FOwner->FLayout != wlClient) {
    // While another engine link answers further down, the request is left to it. With links A and
    // B above the host, B takes the newcomer N and the chain becomes A, B, N, host.
    if (CallNext(window, WM_VLMEXIST, 0, 0) == VlmMessageAck) return CallNext(window, msg, wParam, lParam);
    // The lowest engine link: the newcomer goes directly below it.
    *newcomerNext = FNextWndProc;
    // Comes after the newcomer has received its successor. In the reverse order a message could
    // reach a link that has nothing to pass it to.
    FNextWndProc = *newcomerProc;
    return VlmMessageAck;
  }
  // A client-layout link keeps its pane innermost: the newcomer goes directly above it.
  const WNDPROC savedProc = *newcomerProc;
  const WNDPROC savedNext = *newcomerNext;
  try {
    *newcomerNext = FThunkProc;
    // The link above is asked to call the newcomer in place of this one. If this link is at the
    // top or a foreign procedure is above it, nobody acknowledges, and InsertIntoChain reports
    // false.
    WNDPROC self = FThunkProc;
    if (SendMessageW(FHandle, WM_VLMSETNEWPROC, reinterpret_cast<WPARAM>(&self),
                     reinterpret_cast<LPARAM>(newcomerProc)) != VlmMessageAck)
      throw vcl::Exception(L"SendMessage(WM_VLMSETNEWPROC)");
    return VlmMessageAck;
  } catch (...) {
    *newcomerProc = savedProc;
    *newcomerNext = savedNext;
    return 0;
  }
}

LRESULT TAppWindow::WmSetMainPos(HWND, UINT, WPARAM, LPARAM lParam) {
  auto* position = MessageRecord<WINDOWPOS>(lParam, L"WM_VLMSETMAINPOS");
  if (!position || !IsMeaningfulPosition(*position, L"WM_VLMSETMAINPOS")) return 0;
  FWantedPosition = *position;
  return VlmMessageAck;
}

LRESULT TAppWindow::WmGetRegionParam(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (static_cast<int32_t>(lParam) != FOwner->FLayout) return CallNext(window, msg, wParam, lParam);
  auto* pair = WritableMessageRecord<RegionStatePair>(static_cast<LPARAM>(wParam), L"WM_VLMGETREGIONPARAM");
  if (!pair) return 0;
  if (TvlmFormRegion* region = FOwner->FFormRegion) {
    // Refreshes the stored size before it is read. Without a region the record is left unwritten,
    // yet the message is acknowledged.
    region->UpdateSize();
    *pair = {region->FSize, region->FState};
  }
  return VlmMessageAck;
}

LRESULT TAppWindow::WmGetRegionSize(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  const int32_t layout = static_cast<int32_t>(lParam);
  TvlmContainerPane* pane = FOwner->FContainerPane;
  // A link without a pane has no extent to report and passes the question on, unlike
  // WmGetRegionParam, which answers for its layout regardless.
  if (layout != FOwner->FLayout || !pane) return CallNext(window, msg, wParam, lParam);
  auto* pair = WritableMessageRecord<RegionStatePair>(static_cast<LPARAM>(wParam), L"WM_VLMGETREGIONSIZE");
  if (!pair) return 0;
  TvlmFormRegion* region = FOwner->FFormRegion;
  if (region) region->UpdateSize();
  int32_t size = pane->GetRegionExtent();
  // A header lies across the pane and adds to its height only in these layouts. An extent of 200
  // with a header of 24 gives 224 at the top; in other layouts it stays 200.
  if ((layout == wlTop || layout == wlBottom || layout == wlDockTop || layout == wlDockBottom) &&
      pane->IsHeaderVisible())
    size += pane->GetHeaderHeight();
  *pair = {size, region ? region->FState : 0};
  return VlmMessageAck;
}

LRESULT TAppWindow::WmSetRegionParam(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (static_cast<int32_t>(lParam) != FOwner->FLayout) return CallNext(window, msg, wParam, lParam);
  auto* pair = MessageRecord<RegionStatePair>(static_cast<LPARAM>(wParam), L"WM_VLMSETREGIONPARAM");
  // A size of 0 or below leaves the size, a state of 0 the state.
  if (!pair || (pair->Size > 0 && !IsMeaningfulExtent(pair->Size, L"WM_VLMSETREGIONPARAM")) ||
      !IsMeaningfulRegionState(pair->State, true, L"WM_VLMSETREGIONPARAM"))
    return 0;
  const RegionStatePair value = *pair;
  if (FOwner->FInjected && FOwner->FFormRegion) {
    if (value.Size > 0) FOwner->FFormRegion->FSize = value.Size;
    if (value.State != 0) FOwner->FFormRegion->SetState(value.State & 0xFF);
  }
  return VlmMessageAck;
}

LRESULT TAppWindow::WmGetContainerForm(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* param = MessageRecord<FormParam>(lParam, L"WM_VLMGETCONTAINERFORM");
  if (!param || !IsMeaningfulFormEntry(*param, L"WM_VLMGETCONTAINERFORM")) return 0;
  if (!Matches(*param)) return CallNext(window, msg, wParam, lParam);
  return FOwner->FContainer && FOwner->FContainer->Count() > 0 ? VlmContainerHasForms : VlmContainerEmpty;
}

LRESULT TAppWindow::WmReplaceProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!IsMessageFromOwnProcess()) {
    LogWarning(L"WM_VLMDELPROC/WM_VLMSETNEWPROC: from another thread or process ignored");
    return 0;
  }
  const wchar_t* name = msg == WM_VLMDELPROC ? L"WM_VLMDELPROC" : L"WM_VLMSETNEWPROC";
  WNDPROC from = nullptr;
  WNDPROC to = nullptr;
  if (!ReadProcedure(static_cast<LPARAM>(wParam), name, from) || !ReadProcedure(lParam, name, to)) return 0;
  // Only the link directly above the old procedure holds it in FNextWndProc. The others pass the
  // request down until it gets there.
  if (FNextWndProc == from) {
    if (!CanCallMessageProcedure(to, name)) return 0;
    return TakeNext(to, name) ? VlmMessageAck : 0;
  }
  return CallNext(window, msg, wParam, lParam);
}

LRESULT TAppWindow::WmContainerRefresh(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  int32_t layout = 0;
  uint32_t kinds = 0;
  TvlmContainerPane::ReadContainerRefreshParam(wParam, layout, kinds);
  if (layout != FOwner->FLayout) return CallNext(window, msg, wParam, lParam);
  const auto formWindow = reinterpret_cast<HWND>(lParam);
  // The handle is checked before the pane gets it, because it comes from the message and may name
  // any window.
  if (!IsMessageWindow(formWindow, L"WM_VLMCONTAINERREFRESH", true)) return 0;
  if (TvlmContainerPane* pane = FOwner->FContainerPane) pane->PostRefresh(kinds, false, formWindow);
  return VlmMessageAck;
}

// ---- positions and clip styles ----

void TAppWindow::SaveHostPosition() {
  // Without the parent the fallback below could not turn screen coordinates into the parent's own.
  if (!FHandle || !FParentHandle) return;
  WINDOWPOS position{};
  if (GetHostPosition(FHandle, position)) {
    FWantedPosition = position;
    return;
  }
  RECT rect{};
  GetWindowRect(FHandle, &rect);
  POINT origin{0, 0};
  ClientToScreen(FParentHandle, &origin);
  // With the host at screen x 150 and the parent's client area starting at 100, x becomes 50.
  // SetWindowPos expects a child's position in these coordinates.
  OffsetRect(&rect, -origin.x, -origin.y);
  FWantedPosition.x = rect.left;
  FWantedPosition.y = rect.top;
  FWantedPosition.cx = rect.right - rect.left;
  FWantedPosition.cy = rect.bottom - rect.top;
  FWantedPosition.flags = 0;
}

void TAppWindow::SetClipStyles() {
  // Saved before the bits are added. A second call without a restore in between would save the
  // added bits as if they were the host's own.
  FClipStyles = GetWindowLongCheckUnicode(FHandle, GWL_STYLE) & (WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
  AddStyle(FHandle, WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
}

void TAppWindow::RestoreClipStyles() {
  const LONG_PTR bits = WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
  const LONG_PTR style = GetWindowLongCheckUnicode(FHandle, GWL_STYLE);
  // Only the two clip bits are put back; other style bits the host has changed meanwhile stay as
  // they are.
  SetWindowLongCheckUnicode(FHandle, GWL_STYLE, (style & ~bits) | (FClipStyles & bits));
}

void TAppWindow::UpdateFloatingPosition() {
  if (TvlmContainerPane* pane = GetContainerPane()) pane->ApplyPosition();
}

// ---- leaving the chain ----

void TAppWindow::LeaveChain(WNDPROC replacement, bool askDelProc) {
  // Every path below takes the thunk out of the chain (a parked block stands in where
  // it had to); a dead window has no chain left to call it.
  if (!FInstalled) return;
  // Cleared before the requests go out; Park sets it again when the thunk has to stay in use.
  FInstalled = false;
  if (!FHandle || !IsWindow(FHandle)) return;
  // At the top the window itself holds the pointer to this thunk, so resetting its procedure is
  // enough.
  if (IsTopOfChain()) {
    SetWindowLongCheckUnicode(FHandle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(replacement));
    return;
  }
  // Next, an engine link directly above may take the replacement. The window's top procedure gets
  // the request and the links pass it down.
  if (SendMessageW(FHandle, WM_VLMREMOVINGWNDPROC, reinterpret_cast<WPARAM>(replacement),
                   reinterpret_cast<LPARAM>(FThunkProc)) == VlmChainRepaired)
    return;
  // A second way to ask, with addresses of variables in place of the procedures. Unsubclass leaves
  // it out; RemoveFromChain and the destructor use it.
  if (askDelProc) {
    WNDPROC self = FThunkProc;
    WNDPROC next = replacement;
    if (SendMessageW(FHandle, WM_VLMDELPROC, reinterpret_cast<WPARAM>(&self), reinterpret_cast<LPARAM>(&next)) ==
        VlmMessageAck)
      return;
  }
  // A foreign procedure above still calls this thunk: resetting the window's procedure
  // would cut it out, and freeing the thunk would leave it calling freed memory.
  Park(replacement);
}

void TAppWindow::Park(WNDPROC next) {
  if (!ParkThunk(next)) {
    // The block stays this link's and is still called: the link stays, forwarding to
    // what was to take its place.
    FInstalled = true;
    // If next is this link's own thunk, TakeNext refuses it and the old successor stays.
    TakeNext(next, L"TAppWindow.Park");
    return;
  }
  // The parked thunk is no longer this link's, so the owner must not go on relying on the old
  // address. In the destructor there is no owner left to tell.
  if (FOwner) FOwner->LinkThunkReplaced();
}

void TAppWindow::Unsubclass() { LeaveChain(FNextWndProc, false); }

bool TAppWindow::UnsubclassProc(WNDPROC proc, WNDPROC thunk) {
  // The thunk may belong to another link; only for its own does this link count as removed.
  if (thunk == FThunkProc) FInstalled = false;
  if (SendMessageW(FHandle, WM_VLMREMOVINGWNDPROC, reinterpret_cast<WPARAM>(proc), reinterpret_cast<LPARAM>(thunk)) ==
      VlmChainRepaired)
    return true;
  // The window's procedure is reset when the thunk is at the top. This link's own thunk deeper
  // down is parked, because the procedure above still calls it.
  if (reinterpret_cast<WNDPROC>(GetWindowLongCheckUnicode(FHandle, GWLP_WNDPROC)) == thunk || thunk != FThunkProc)
    SetWindowLongCheckUnicode(FHandle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc));
  else
    Park(proc);
  return false;
}

void TAppWindow::RemoveFromChain() { LeaveChain(FNextWndProc, true); }

// Has the host positioned again, so that WmWindowPosChanging lays out the host and the pane
// afresh. The rectangle given is the full one; the reduction happens in that handler.
void TAppWindow::VlmRefresh() {
  TvlmForm* owner = GetOwner();
  if (!owner || !FHandle) return;
  const int32_t type = owner->FItemType;
  const int32_t version = owner->FHostVersion;
  bool eager = type == itReadingPaneRegion && (version == 3 || version == 4 || version == 14);
  // These item types, like the reading pane in the versions above, are refreshed even while the
  // parent window is invisible. Other types wait until it is shown.
  for (int32_t t : {1, 2, 3, 4, 11, 12, 14, 15, 16, 17, 19, 21, 32, 33, 41, 51, 110}) eager = eager || type == t;
  if (!IsWindowVisible(owner->FParentWindow) && !eager) return;
  // Marked before the host is moved, so the layout that follows already sees the mark.
  if (TvlmContainerPane* pane = owner->FContainerPane) pane->SetPositionChanged();
  if (owner->UsesAppWindowController()) {
    // The controller does the positioning itself, so SetWindowPos is not called on this path.
    DoControllerEvent(WM_VLMCONTROLLERCHAIN, 6, 0);
    InvalidateWindowTree(FHandle);
    return;
  }
  WINDOWPOS position{};
  const UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
  if (GetHostPosition(FHandle, position)) {
    SetWindowPos(FHandle, nullptr, position.x, position.y, position.cx, position.cy, flags);
  } else {
    // Without a position from the host the last wanted rectangle is used. The reduced one would
    // cost the host the pane's share once more.
    if (!SetWindowPos(FHandle, nullptr, FWantedPosition.x, FWantedPosition.y, FWantedPosition.cx, FWantedPosition.cy,
                      flags)) {
      // The error code is read right after the failed call, before logging can overwrite it.
      const std::wstring text = L"VlmRefresh.SetWindowPos: error " + std::to_wstring(GetLastError());
      LogException(text);
      throw vcl::Exception(text);
    }
    const AppWindowProperty* prop = owner->FAppWindowProperty;
    if (prop && prop->SubclassWindow)
      SendMessageW(FHandle, WM_VLMWMISETPOS, 0, reinterpret_cast<LPARAM>(&FWantedPosition));
  }
  InvalidateWindowTree(FHandle);
}

}  // namespace vlm
