// The pane's side of a drag: starting it from the header or a gallery item, passing the
// moves on, and the drop.
#include "classlib/Exceptions.h"
#include "engine/base/vlmGlobals.h"
#include "engine/base/vlmLog.h"
#include "engine/drag/vlmDrag.h"
#include "engine/forms/vlmForm.h"
#include "engine/pane/vlmContainerPane.h"
#include "engine/pane/vlmPaneHeaderParts.h"

namespace vlm {

void TvlmContainerPane::DragContainerDeleter::operator()(TvlmRegionDragContainer* container) const noexcept {
  try {
    delete container;
  } catch (...) {
    LogException(L"TvlmContainerPane: freeing the drag overlay: " + vcl::CurrentExceptionMessage());
  }
}

void TvlmContainerPane::DoActionDraggingForm(POINT) {
  if (!LoadSetLayeredWindowAttributes()) {
    LogWarning(L"Extensions DragAndDrop not supported in this version Windows.");
    return;
  }
  if (FDragContainer) {
    if (FDragContainer->Visible()) FDragContainer->MouseMove();
    return;
  }
  // The form to drag: a gallery item's in the minimized strip, else the pane's own.
  HWND window = nullptr;
  if (HotPart && HotPart->AllowDrag && FForm) {
    if (IsMinimized()) {
      if (auto* item = dynamic_cast<TvlmPanePartGalleryItem*>(HotPart)) {
        const FormParam* entry = GetFormEntry(item->FormIndex);
        window = entry ? entry->FormWindow : FForm->Handle();
      }
    } else if (!FForm->FServiceForm) {
      window = FForm->Handle();
    }
  }
  if (!window) return;
  try {
    FForm->EndFloating();
    FDragContainer.reset(new TvlmRegionDragContainer(this, window));
    FDragContainer->MouseMove();
  } catch (...) {
    LogException(L"TvlmContainerPane.DoActionDraggingForm: " + vcl::CurrentExceptionMessage());
    FDragContainer.reset();
    throw;
  }
}

void TvlmContainerPane::EndDraggingForm() {
  if (!FDragContainer) return;
  // Taken out first: the drop and the overlay's end may bring messages that end it again.
  std::unique_ptr<TvlmRegionDragContainer, DragContainerDeleter> container = std::move(FDragContainer);
  container->Drop();
}

}  // namespace vlm
