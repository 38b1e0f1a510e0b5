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

void TvlmForm::VlmInject() {
  try {
    LogMessage(L"TvlmForm.VlmInject");
    if (FInjected) return;
    FInjected = false;
    TAppWindow& link = *FAppWindow;
    const HWND host = link.FHandle;
    if (!host) return;
    link.FNextWndProc = reinterpret_cast<WNDPROC>(GetWindowLongCheckUnicode(host, GWLP_WNDPROC));
    InitFormParamStructure();
    if (SendMessageW(host, WM_VLMADDFORM, 0, Address(FormParam)) != VlmMessageAck) {
      try {
        SendMessageW(host, WM_VLMGETAPPWINDOWPOS, 0, Address(&link.FWantedPosition));
        const bool controller = FContainerPane && FContainerPane->AttachController();
        if ((FLayout == wlTop || FLayout == wlBottom || FLayout == wlClient) && !controller) {
          if (SendMessageW(host, WM_VLMSETLATESTPROC, Address(&link.FThunkProc), Address(&link.FNextWndProc)) !=
              VlmMessageAck)
            link.InstallOnTop();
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
    if (FInjected) {
      link.SaveHostPosition();
      if (SendMessageW(host, WM_VLMGETCONTAINERFORM, 0, Address(FormParam)) == VlmContainerHasForms) {
        if (!FContainer || FContainer->Count() == 0) {
          link.RemoveFromChain();
        } else {
          VlmExtract(index >= 0 && index < FContainer->Count() ? index : 0);
          if (FContainer && FContainer->Count() <= 1) {
            FContainer->Clear();
            if (FContainerPane) FContainerPane->HidePane();
          }
        }
      } else if (link.IsTopOfChain()) {
        // The link below keeps the host's wanted position once this one is gone.
        CallWindowProcCheckUnicode(link.FNextWndProc, host, WM_VLMSETMAINPOS, 0, Address(&link.FWantedPosition));
        link.Unsubclass();
      } else {
        link.RemoveFromChain();
      }
    }
    FInjected = false;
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

void TvlmForm::VlmExtract(int index) {
  try {
    LogMessage(L"TvlmForm.VlmExtract");
    if (index < 0) return;
    UpdateLock lock(*this, FParentWindow);
    RegionStatePair pair{FFormRegion ? FFormRegion->FSize : 0, FFormRegion ? FFormRegion->FState : 0};
    if (!IsFixedSize()) GetRegionExtent(pair.Size);
    if (!FContainer || FContainer->Count() < index + 1) return;
    InitFormParamStructure();
    const vlm::FormParam* entry = FContainer->Entry(index);
    if (!entry) return;
    const vlm::FormParam heir = *entry;
    // The entry came in another form's message: the place goes only to a form window and
    // a link procedure of this process.
    if (!IsWindowOfThisProcess(heir.FormWindow) || !IsCallableAddress(reinterpret_cast<const void*>(heir.WindowProc))) {
      LogWarning(ClassName() + L".VlmExtract: entry " + std::to_wstring(index) +
                 L" has no form window or link procedure of this process; the place is kept");
      return;
    }
    TAppWindow& link = *FAppWindow;
    const HWND host = link.FHandle;
    // The heir's link takes this link's next procedure...
    if (SendMessageW(heir.FormWindow, WM_VLMSETOLDPROC, 0, Address(&link.FNextWndProc)) != VlmMessageAck) return;
    // ...and whoever called this link calls the heir's instead.
    WNDPROC heirProc = heir.WindowProc;
    if (SendMessageW(host, WM_VLMSETNEWPROC, Address(&link.FThunkProc), Address(&heirProc)) == VlmMessageAck) {
      if (FContainerPane) FContainerPane->SwapController(heir.FormWindow, 0);
    } else {
      CallWindowProcCheckUnicode(heir.WindowProc, host, WM_VLMSETMAINPOS, 0, Address(&link.FWantedPosition));
      const bool repaired = link.UnsubclassProc(heir.WindowProc, link.FThunkProc);
      if (FContainerPane) FContainerPane->SwapController(heir.FormWindow, repaired ? 0 : 1);
    }
    if (RegionState() == 3 && SendMessageW(heir.FormWindow, WM_VLMSUPPORTMINIMIZE, 0, 0) != VlmMessageAck)
      pair.State = 1;
    if (SendMessageW(host, WM_VLMSETCONTAINER, static_cast<WPARAM>(Address(&pair)), Address(FormParam)) ==
        VlmMessageAck) {
      FInjected = false;
      HideOfTop();
      FContainer->Clear();
      if (FContainerPane) FContainerPane->ClearFormsMenu();
    }
    link.VlmRefresh();
  } catch (...) {
    wchar_t head[48];
    swprintf(head, 48, L".VlmExtract(%d): ", index);
    LogException(ClassName() + head + vcl::CurrentExceptionMessage());
    throw;
  }
}

}  // namespace vlm
