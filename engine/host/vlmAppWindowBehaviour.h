#pragma once
// The process's host-window behaviour: what the host-window links do when the host
// window they subclass reports a child destroyed, a show or hide, or its destruction.
#include <windows.h>

namespace vlm {

class TAppWindow;

class TAppWindowBehaviour {
 public:
  // The six handlers, named after the message that triggers each (the message names
  // themselves are macros of the platform headers). The first four get the message as
  // the link received it.
  virtual ~TAppWindowBehaviour() = default;
  // A child of the host window was destroyed: while the form's parent window is hidden,
  // the receiver hears that the reading pane went with it.
  virtual void WmParentNotify(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, TAppWindow* link);
  virtual void WmShowWindowFalse(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, TAppWindow* link);
  virtual void WmShowWindowTrue(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, TAppWindow* link);
  // The host window is destroyed: the receiver hears that the embedded window goes.
  virtual void WmDestroy(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, TAppWindow* link);
  virtual void SwpShowWindow(TAppWindow* link) { (void)link; }
  virtual void SwpHideWindow(TAppWindow* link) { (void)link; }

  // The registered behaviour, or null.
  static TAppWindowBehaviour* GetSingleton();
  // Takes ownership; throws when one is registered already.
  static void SetSingleton(TAppWindowBehaviour* behaviour);

  // Every engine link in the window's chain, of whichever add-in, hides the forms of its
  // place; a null window only logs.
  static void HideAllFormsInAllAddins(HWND window);
};

// Frees the registered behaviour, if any, and clears the slot.
void FreeAppWindowBehaviourSingleton();

}  // namespace vlm
