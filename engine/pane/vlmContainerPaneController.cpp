// The pane's member of the controller chain of its host window.
#include "engine/forms/vlmForm.h"
#include "engine/host/vlmAppWindowController.h"
#include "engine/pane/vlmContainerPane.h"

namespace vlm {

bool TvlmContainerPane::UsesController() const {
  return FAppController && FForm && FForm->UsesAppWindowController();
}

bool TvlmContainerPane::AttachController() { return UsesController() && FAppController->Attach(); }

void TvlmContainerPane::DetachController() {
  if (UsesController()) FAppController->Detach();
}

bool TvlmContainerPane::SwapController(HWND formWindow, int mode, LPARAM swapRecord) {
  return UsesController() && FAppController->Swap(formWindow, mode, swapRecord);
}

}  // namespace vlm
