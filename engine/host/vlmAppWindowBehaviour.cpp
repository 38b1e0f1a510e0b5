/*
 * Keeps one behaviour object for the process and turns events on a host window into messages for
 * the receiver window named in the form's property record. The parent-notify and destroy handlers
 * go from the link to its owner form and on to that record, and send nothing when one of them is
 * null. The two show-window handlers do nothing here.
 */
#include "engine/host/vlmAppWindowBehaviour.h"

#include "classlib/Exceptions.h"
#include "engine/base/vlmCore.h"
#include "engine/base/vlmGlobals.h"
#include "engine/base/vlmLog.h"
#include "engine/forms/vlmForm.h"
#include "engine/host/vlmAppWindow.h"

namespace vlm {
namespace {

// Returns a reference, so that registering and freeing change the same pointer that GetSingleton
// reads.
TAppWindowBehaviour*& Slot() {
  static TAppWindowBehaviour* behaviour = nullptr;
  return behaviour;
}

}  // namespace

TAppWindowBehaviour* TAppWindowBehaviour::GetSingleton() { return Slot(); }

void TAppWindowBehaviour::SetSingleton(TAppWindowBehaviour* behaviour) {
  if (Slot()) {
    delete behaviour;  // the caller handed it over; keep the first
    throw vcl::Exception(L"AppWindowBehaviourSingleton already exists.");
  }
  Slot() = behaviour;
}

// Deleting a null pointer does nothing, so a repeated call is harmless; clearing the slot lets
// SetSingleton accept a new object.
void FreeAppWindowBehaviourSingleton() {
  delete Slot();
  Slot() = nullptr;
}

void TAppWindowBehaviour::WmParentNotify(HWND, UINT, WPARAM, LPARAM, TAppWindow* link) {
  TvlmForm* owner = link ? link->GetOwner() : nullptr;
  const AppWindowProperty* prop = owner ? owner->FAppWindowProperty : nullptr;
  // IsWindowVisible also returns false when an ancestor is hidden, so a parent window with its own
  // visible style set can still get past this test.
  if (!prop || IsWindowVisible(prop->ParentWindow)) return;
  LogMessage(L"AppWindow.wndproc: WM_PARENTNOTIFY - SendMessage(WM_VLM_READING_PANE_HIDE_FROM_SBCLS) " + owner->FormID);
  if (prop->ReceiverWindow && WM_VLM_READING_PANE_HIDE_FROM_SBCLS)
    SendMessageA(prop->ReceiverWindow, WM_VLM_READING_PANE_HIDE_FROM_SBCLS, reinterpret_cast<WPARAM>(prop->ParentWindow),
                 10);
}

void TAppWindowBehaviour::WmShowWindowFalse(HWND, UINT, WPARAM, LPARAM, TAppWindow*) {}

void TAppWindowBehaviour::WmShowWindowTrue(HWND, UINT, WPARAM, LPARAM, TAppWindow*) {}

void TAppWindowBehaviour::WmDestroy(HWND, UINT, WPARAM, LPARAM, TAppWindow* link) {
  LogMessage(L"TAppWindowBehaviour.WM_DESTROY");
  TvlmForm* owner = link ? link->GetOwner() : nullptr;
  const AppWindowProperty* prop = owner ? owner->FAppWindowProperty : nullptr;
  if (!prop) return;
  LogMessage(L"TAppWindow.WndProc.WM_DESTROY send WM_VLM_DESTROY_EMBEDED_WINDOW " + owner->FormID);
  // SendMessageA waits for the receiver, which therefore handles the two handles before this
  // handler returns.
  if (prop->ReceiverWindow && WM_VLM_DESTROY_EMBEDED_WINDOW)
    SendMessageA(prop->ReceiverWindow, WM_VLM_DESTROY_EMBEDED_WINDOW, reinterpret_cast<WPARAM>(prop->ParentWindow),
                 reinterpret_cast<LPARAM>(prop->TargetWindow));
}

void TAppWindowBehaviour::HideAllFormsInAllAddins(HWND window) {
  LogMessage(L"TAppWindowBehaviour.HideAllFormsInAllAddins");
  if (!window) return;
  // The send is synchronous, so the query below sees the chain as it stands after the hiding.
  if (WM_VLMHIDEALLREGIONFORMS) SendMessageW(window, WM_VLMHIDEALLREGIONFORMS, 0, 0);
  // Every place hid its forms and left the chain; a link that still answers kept its
  // place, and would be left on a window that is going away.
  if (WM_VLMEXIST && SendMessageW(window, WM_VLMEXIST, 0, 0) == VlmMessageAck)
    LogWarning(L"TAppWindowBehaviour.HideAllFormsInAllAddins: CheckVLMMessageResult Error");
}

}  // namespace vlm
