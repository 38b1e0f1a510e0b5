#pragma once
// The process's host-window behaviour: what the host-window links do when the host
// window they subclass reports a child destroyed, a show or hide, or its destruction.
#include <windows.h>

namespace vlm {

class TAppWindow;

class TAppWindowBehaviour {
 public:
  // The six handlers, named after the message that triggers each (the message names
  // themselves are macros of the platform headers).
  virtual ~TAppWindowBehaviour() = default;
  virtual void WmParentNotify(TAppWindow* link) { (void)link; }
  virtual void WmShowWindowFalse(TAppWindow* link) { (void)link; }
  virtual void WmShowWindowTrue(TAppWindow* link) { (void)link; }
  virtual void WmDestroy(TAppWindow* link) { (void)link; }
  virtual void SwpShowWindow(TAppWindow* link) { (void)link; }
  virtual void SwpHideWindow(TAppWindow* link) { (void)link; }

  // The registered behaviour, or null.
  static TAppWindowBehaviour* GetSingleton();
  // Takes ownership; throws when one is registered already.
  static void SetSingleton(TAppWindowBehaviour* behaviour);
};

// Frees the registered behaviour, if any, and clears the slot.
void FreeAppWindowBehaviourSingleton();

}  // namespace vlm
