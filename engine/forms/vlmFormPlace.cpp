// Joining and leaving a place: the form side of the shared subclass chain.
#include <cstdio>

#include "classlib/Exceptions.h"
#include "engine/base/vlmGlobals.h"
#include "engine/base/vlmLog.h"
#include "engine/forms/vlmContainer.h"
#include "engine/forms/vlmForm.h"
#include "engine/forms/vlmFormRegion.h"
#include "engine/host/vlmAppWindow.h"
#include "engine/pane/vlmContainerPane.h"

namespace vlm {
namespace {

// Every path out of a locked section unlocks.
class UpdateLock {
 public:
  UpdateLock(TvlmForm& form, HWND window) : form_(form) { form_.LockUpdate(window); }
  ~UpdateLock() {
    try {
      form_.LockUpdate(nullptr);
    } catch (...) {
    }
  }
  UpdateLock(const UpdateLock&) = delete;
  UpdateLock& operator=(const UpdateLock&) = delete;

 private:
  TvlmForm& form_;
};

LPARAM Address(const void* p) noexcept { return reinterpret_cast<LPARAM>(p); }

}  // namespace

void TvlmForm::InitFormParamStructure() {
  try {
    vlm::FormParam& p = *FormParam;
    SetRecordCaption(p.Caption, LimitCaption(GetCaption()));
    p.FormWindow = Handle();
    p.HostWindow = FAppWindow->FHandle;
    p.WindowProc = FAppWindow->FThunkProc;
    p.NextWindowProc = FAppWindow->FNextWndProc;
    p.Layout = FLayout;
    p.ItemType = FItemType;
    FreeFormsBlock();
    p.MainPosition = FAppWindow->FWantedPosition;
    if (FContainer && FContainer->Count() > 0) {
      const int count = FContainer->Count();
      auto* forms = new vlm::FormParam[static_cast<size_t>(count)];
      for (int i = 0; i < count; ++i) forms[i] = *FContainer->Entry(i);
      p.Forms = forms;
      p.FormCount = count;
    }
  } catch (...) {
    LogException(ClassName() + L".InitFormParamStructure: " + vcl::CurrentExceptionMessage());
    throw;
  }
}

void TvlmForm::LinkThunkReplaced() noexcept {
  if (!FAppWindow) return;
  const WNDPROC current = FAppWindow->FThunkProc;
  const HWND self = FormParam ? FormParam->FormWindow : nullptr;
  if (FormParam) {
    FormParam->WindowProc = current;
    for (int i = 0; FormParam->Forms && i < FormParam->FormCount; ++i)
      if (FormParam->Forms[i].FormWindow == self) FormParam->Forms[i].WindowProc = current;
  }
  if (FContainer) FContainer->UpdateWindowProc(self, current);
}

void TvlmForm::VlmInject() {
  try {
    LogMessage(L"TvlmForm.VlmInject");
    if (FInjected) return;
    FInjected = false;
    TAppWindow& link = *FAppWindow;
    const HWND host = link.FHandle;
    if (!host) return;
    // A link that is the window's procedure already is in the chain: taking it as its
    // own next procedure would make it call itself.
    if (!link.TakeNext(reinterpret_cast<WNDPROC>(GetWindowLongCheckUnicode(host, GWLP_WNDPROC)), L"TvlmForm.VlmInject"))
      return;
    InitFormParamStructure();
    if (SendMessageW(host, WM_VLMADDFORM, 0, Address(FormParam)) != VlmMessageAck) {
      try {
        SendMessageW(host, WM_VLMGETAPPWINDOWPOS, 0, Address(&link.FWantedPosition));
        const bool controller = FContainerPane && FContainerPane->AttachController();
        if ((FLayout == wlTop || FLayout == wlBottom || FLayout == wlClient) && !controller) {
          if (!link.InsertIntoChain()) link.InstallOnTop();
        } else {
          link.InstallOnTop();
        }
        FInjected = true;
      } catch (...) {
        LogException(Name() + L".VlmInject: " + vcl::CurrentExceptionMessage());
        link.Unsubclass();
        FInjected = false;
        throw;
      }
    }
    link.VlmRefresh();
  } catch (...) {
    LogException(ClassName() + L".VlmInject: " + vcl::CurrentExceptionMessage());
    throw;
  }
}

void TvlmForm::VlmReject() {
  try {
    LogMessage(L"TvlmForm.VlmReject");
    TAppWindow& link = *FAppWindow;
    UpdateLock lock(*this, link.FParentHandle);
    InitFormParamStructure();
    const int index = FContainer ? FContainer->IndexOfHandle(FormParam->FormWindow) : -1;
    const HWND host = link.FHandle;
    SendMessageW(host, WM_VLMDELETEFORM, 0, Address(FormParam));
    auto leaveAlone = [&] {
      if (link.IsTopOfChain()) {
        // The link below keeps the host's wanted position once this one is gone.
        CallWindowProcCheckUnicode(link.FNextWndProc, host, WM_VLMSETMAINPOS, 0, Address(&link.FWantedPosition));
        link.Unsubclass();
      } else {
        link.RemoveFromChain();
      }
    };
    if (FInjected) {
      link.SaveHostPosition();
      if (SendMessageW(host, WM_VLMGETCONTAINERFORM, 0, Address(FormParam)) == VlmContainerHasForms) {
        if (!FContainer || FContainer->Count() == 0) {
          link.RemoveFromChain();
        } else {
          VlmExtract(index >= 0 && index < FContainer->Count() ? index : 0);
          if (link.IsInstalled()) {
            // The heir is gone or refused the place: the place ends with this form, as
            // if it had been alone, rather than keep a link whose form has left.
            LogWarning(ClassName() + L".VlmReject: the place could not be handed on; it is given up");
            leaveAlone();
            if (FContainer) FContainer->Clear();
            if (FContainerPane) FContainerPane->HidePane();
          } else if (FContainer && FContainer->Count() <= 1) {
            FContainer->Clear();
            if (FContainerPane) FContainerPane->HidePane();
          }
        }
      } else {
        leaveAlone();
      }
    }
    FInjected = link.IsInstalled();
    if (UsesAppWindowController()) {
      if (FContainerPane) FContainerPane->DetachController();
    } else {
      link.VlmRefresh();
    }
    if (FContainerPane) FContainerPane->HostPositionChanged();
  } catch (...) {
    LogException(ClassName() + L".VlmReject: " + vcl::CurrentExceptionMessage());
    throw;
  }
}

bool TvlmForm::VlmExtract(int index) {
  try {
    LogMessage(L"TvlmForm.VlmExtract");
    if (index < 0) return false;
    UpdateLock lock(*this, FParentWindow);
    RegionStatePair pair{FFormRegion ? FFormRegion->FSize : 0, FFormRegion ? FFormRegion->FState : 0};
    if (!IsFixedSize()) GetRegionExtent(pair.Size);
    if (!FContainer || FContainer->Count() < index + 1) return false;
    InitFormParamStructure();
    const vlm::FormParam* entry = FContainer->Entry(index);
    if (!entry) return false;
    const vlm::FormParam heir = *entry;
    TAppWindow& link = *FAppWindow;
    const HWND host = link.FHandle;
    auto refuse = [&](const std::wstring& why) {
      LogWarning(ClassName() + L".VlmExtract: entry " + std::to_wstring(index) + why + L"; the place is kept");
      return false;
    };
    // Only the place's owner hands it on, and never to itself: its link would leave the
    // chain while still being the window's procedure.
    if (!link.IsInstalled()) return refuse(L": this form does not own the place");
    if (heir.FormWindow == Handle()) return refuse(L" is this form itself");
    // The entry came in another form's message: the place goes only to a form window and
    // a link procedure of this process, and to a link on this place's host window.
    if (!IsWindowOfThisProcess(heir.FormWindow) || !IsCallableAddress(reinterpret_cast<const void*>(heir.WindowProc)))
      return refuse(L" has no form window or link procedure of this process");
    if (heir.HostWindow != host) return refuse(L" has its link on another host window");
    // The heir's link takes this link's next procedure (a dead or refusing heir leaves
    // the link where it is, and the caller sees it still installed)...
    if (SendMessageW(heir.FormWindow, WM_VLMSETOLDPROC, 0, Address(&link.FNextWndProc)) != VlmMessageAck)
      return refuse(L" did not take the link's next procedure");
    // ...and whoever called this link calls the heir's instead. Should this link's block
    // be parked on the way, FormParam and its Forms copies name the fresh block below.
    const bool taken = link.HandPositionTo(heir.WindowProc);
    if (RegionState() == 3 && SendMessageW(heir.FormWindow, WM_VLMSUPPORTMINIMIZE, 0, 0) != VlmMessageAck)
      pair.State = 1;
    const bool accepted = SendMessageW(host, WM_VLMSETCONTAINER, static_cast<WPARAM>(Address(&pair)),
                                       Address(FormParam)) == VlmMessageAck;
    if (!accepted) {
      // The heir's link did not take the place: this link goes back where the heir's was
      // put, and the place stays as it was.
      if (!link.TakeBackPositionFrom(heir.WindowProc))
        LogWarning(ClassName() + L".VlmExtract: the link could not take its position back");
      FInjected = link.IsInstalled();
      link.VlmRefresh();
      return refuse(L" refused the place");
    }
    // The controller chain follows only a hand-over that took place.
    if (FContainerPane) FContainerPane->SwapController(heir.FormWindow, taken ? 0 : 1);
    FInjected = link.IsInstalled();
    HideOfTop();
    FContainer->Clear();
    if (FContainerPane) FContainerPane->ClearFormsMenu();
    link.VlmRefresh();
    return true;
  } catch (...) {
    wchar_t head[48];
    swprintf(head, 48, L".VlmExtract(%d): ", index);
    LogException(ClassName() + head + vcl::CurrentExceptionMessage());
    throw;
  }
}

}  // namespace vlm
