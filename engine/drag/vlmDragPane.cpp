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
    if (!FDragContainer->Visible()) return;
    // The form's answers may free this pane.
    const TvlmLifeWatch alive = FAlive.Watch();
    try {
      FDragContainer->MouseMove();
    } catch (...) {
      if (!alive.Alive()) {
        LogException(L"TvlmContainerPane.DoActionDraggingForm (the pane was freed): " + vcl::CurrentExceptionMessage());
        return;
      }
      // A drag that failed half-way ends here, without a drop and with the capture given back.
      LogException(L"TvlmContainerPane.DoActionDraggingForm: " + vcl::CurrentExceptionMessage());
      CancelDraggingForm();
      throw;
    }
    return;
  }
  // Only the press on this pane starts a drag: moves that come without the capture do not.
  if (GetCapture() != FPaneHandle) return;
  // Moves that a message loop of the form hands on while its targets are collected start
  // no second drag.
  if (FStartingDrag) return;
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
  const TvlmLifeWatch alive = FAlive.Watch();
  const uint32_t ends = FDragEnds;
  try {
    FForm->EndFloating();
    // The overlay asks the form for its targets; whatever the form runs meanwhile may
    // free this pane or end the drag before the overlay is ours.
    FStartingDrag = true;
    std::unique_ptr<TvlmRegionDragContainer, DragContainerDeleter> overlay;
    try {
      overlay.reset(new TvlmRegionDragContainer(this, window));
    } catch (...) {
      if (alive.Alive()) FStartingDrag = false;
      throw;
    }
    if (!alive.Alive()) return;
    FStartingDrag = false;
    if (ends != FDragEnds || GetCapture() != FPaneHandle) {
      FDragMoveCount = 0;
      return;
    }
    FDragContainer = std::move(overlay);
    FDragContainer->MouseMove();
  } catch (...) {
    if (!alive.Alive()) {
      LogException(L"TvlmContainerPane.DoActionDraggingForm (the pane was freed): " + vcl::CurrentExceptionMessage());
      return;
    }
    LogException(L"TvlmContainerPane.DoActionDraggingForm: " + vcl::CurrentExceptionMessage());
    CancelDraggingForm();
    throw;
  }
}

void TvlmContainerPane::EndDraggingForm() {
  ++FDragEnds;
  if (!FDragContainer) return;
  // Taken out first: the drop and the overlay's end may bring messages that end it again.
  std::unique_ptr<TvlmRegionDragContainer, DragContainerDeleter> container = std::move(FDragContainer);
  container->Drop();
}

void TvlmContainerPane::CancelDraggingForm() noexcept {
  ++FDragEnds;
  FDragMoveCount = 0;
  std::unique_ptr<TvlmRegionDragContainer, DragContainerDeleter> container = std::move(FDragContainer);
  container.reset();
  if (FPaneHandle && GetCapture() == FPaneHandle) ReleaseCapture();
}

}  // namespace vlm
