#pragma once
// The link of a form on the host window it docks beside. The window's procedure is a
// chain of such links, from every engine copy in the process, and of foreign subclasses;
// each link calls the procedure it replaced.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>

#include "engine/base/vlmCore.h"
#include "engine/base/vlmGlobals.h"

namespace vlm {

class TvlmForm;
class TvlmContainerPane;

class TAppWindowCustom {
 public:
  TAppWindowCustom();  // throws when no executable memory is granted
  virtual ~TAppWindowCustom();
  TAppWindowCustom(const TAppWindowCustom&) = delete;
  TAppWindowCustom& operator=(const TAppWindowCustom&) = delete;

  virtual void SetHandle(HWND window);
  virtual LRESULT WndProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) noexcept;

  HWND Handle() const noexcept { return FHandle; }
  HWND ParentHandle() const noexcept { return FParentHandle; }
  WNDPROC NextWndProc() const noexcept { return FNextWndProc; }
  // The link's procedure as the system and the other links see it.
  WNDPROC ThunkProc() const noexcept { return FThunkProc; }

  HWND FHandle = nullptr;
  HWND FParentHandle = nullptr;
  WNDPROC FNextWndProc = nullptr;
  // The thunk's address, kept in a variable because links exchange its address.
  WNDPROC FThunkProc = nullptr;

  // Passes a message on with the call that matches the window's character set, so
  // that texts are not converted twice and procedure handles are resolved.
  LRESULT CallNext(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) noexcept;

  // Every change of the next procedure asked for by a message comes through here. The
  // link's own thunk is refused (logged): a procedure that called itself would recurse
  // until the stack is gone.
  bool TakeNext(WNDPROC next, const wchar_t* via) noexcept;

 protected:
  // Hands the thunk to the process's park of pass-through blocks, forwarding to next,
  // and takes a fresh one: something may still call the old block. False when the
  // block could not be parked (it then stays the link's).
  bool ParkThunk(WNDPROC next) noexcept;

 private:
#if defined(_WIN64)
  static LRESULT CALLBACK Entry(TAppWindowCustom* self, UINT msg, WPARAM wParam, LPARAM lParam);
#else
  static LRESULT CALLBACK Entry(TAppWindowCustom* self, HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
#endif
  void BindThunk();

  std::unique_ptr<SubclassThunk> FThunk;
};

class TAppWindow : public TAppWindowCustom {
 public:
  using ControllerEvent = std::function<LRESULT(UINT msg, WPARAM wParam, LPARAM lParam)>;

  explicit TAppWindow(TvlmForm* owner);
  ~TAppWindow() override;

  LRESULT WndProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) noexcept override;

  TvlmForm* GetOwner() const;
  AppWindowProperty* GetAppWindowProperty() const;
  TvlmContainerPane* GetContainerPane() const;
  LRESULT DoControllerEvent(UINT msg, WPARAM wParam, LPARAM lParam);

  void SaveHostPosition();
  void SetClipStyles();
  void RestoreClipStyles();
  void UpdateFloatingPosition();
  void Unsubclass();
  bool UnsubclassProc(WNDPROC proc, WNDPROC thunk);
  void RemoveFromChain();
  void VlmRefresh();

  // Installs the thunk as the window's procedure (the top of the chain).
  void InstallOnTop();
  // Asks the chain to place this link (WM_VLMSETLATESTPROC); true when a link did.
  bool InsertIntoChain();
  // An owner handing its place on: this link takes the owner's next procedure and is
  // put in the owner's position right after (WM_VLMSETOLDPROC).
  bool TakePositionOf(WNDPROC ownerNext);
  // Undoes HandPositionTo after the heir refused the place: what calls heirProc calls
  // this link again. True when the link is back in the chain.
  bool TakeBackPositionFrom(WNDPROC heirProc);
  // Puts heirProc where this link is: the procedure that called this link calls the heir
  // (WM_VLMSETNEWPROC), or, at the top, the window's procedure becomes the heir. True
  // when a procedure of the chain took the heir.
  bool HandPositionTo(WNDPROC heirProc);
  // The window's procedure is this link's thunk.
  bool IsTopOfChain() const;
  // The thunk is in the window's chain: installed, and not left or handed on since.
  // Kept by the link itself, so that its destruction never frees a block still called.
  bool IsInstalled() const noexcept { return FInstalled; }

  TvlmForm* FOwner;
  LONG_PTR FClipStyles = 0;
  WINDOWPOS FWantedPosition{};
  WINDOWPOS FReducedPosition{};
  WINDOWPOS FPreviousReducedPosition{};
  ControllerEvent FControllerEvent;

 private:
  LRESULT Dispatch(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT WmParentNotify(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT WmRemovingWndProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT WmWindowPosChanged(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT WmSetRedraw(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT WmWindowPosChanging(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT WmClose(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT WmShowWindow(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT WmDestroy(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT WmUpdateFormParam(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT WmCommand(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT WmExistLayout(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT WmExistServiceForm(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT WmHideAllRegionForms(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT WmAddForm(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT WmSetContainer(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT WmDeleteForm(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT WmSetActivate(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT WmGetAppWindowPos(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT WmSetLatestProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT WmSetMainPos(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT WmGetRegionParam(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT WmGetRegionSize(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT WmSetRegionParam(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT WmGetContainerForm(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT WmReplaceProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT WmContainerRefresh(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);

  bool Matches(const FormParam& param) const;
  // Leaves the chain putting replacement in this link's place; parks the thunk when no
  // one took it, instead of cutting the procedures above out of the chain.
  void LeaveChain(WNDPROC replacement, bool askDelProc);
  // Parks the thunk forwarding to next; the owner's records then name the fresh thunk.
  void Park(WNDPROC next);

  bool FInstalled = false;
};

// CallWindowProcW on a Unicode window, CallWindowProcA otherwise; a null procedure is
// the system's default one.
LRESULT CallWindowProcCheckUnicode(WNDPROC proc, HWND window, UINT msg, WPARAM wParam, LPARAM lParam);

// Pass-through blocks of links that left while something might still call them; they
// live as long as the process.
size_t ParkedThunkCount() noexcept;

}  // namespace vlm
