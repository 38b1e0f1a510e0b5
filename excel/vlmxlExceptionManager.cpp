#include "vlmxlExceptionManager.h"

#include "classlib/Exceptions.h"
#include "engine/base/vlmDialogs.h"
#include "engine/base/vlmLog.h"
#include "engine/host/vlmAppWindow.h"
#include "vlmxlFormsManager.h"

namespace vlmxl {
namespace {

TvlmExcelExceptionManager* g_installed = nullptr;

}  // namespace

void InstallExcelExceptionManager() {
  // Freeing first lets a repeated install replace the earlier manager instead of leaking it.
  FreeExcelExceptionManager();
  g_installed = new TvlmExcelExceptionManager;
  vlm::ExceptionManagerInstance = g_installed;
}

void FreeExcelExceptionManager() noexcept {
  if (!g_installed) return;
  // The shared pointer is cleared only while it still points to this manager; one set by other
  // code stays in place.
  if (vlm::ExceptionManagerInstance == g_installed) vlm::ExceptionManagerInstance = nullptr;
  delete g_installed;
  g_installed = nullptr;
}

int ShowErrorQuestion(const std::wstring& text, const std::wstring& caption) {
  return vlm::ShowMessageBox(nullptr, text, caption, MB_ICONERROR | MB_YESNO);
}

void TvlmExcelExceptionManager::ProcessError(const std::exception& error, const std::wstring& location) {
  const std::wstring message = vcl::ExceptionMessage(error);
  try {
    const std::wstring head = L"VLM Extensions error (" + location + L"): the add-in has fired an exception.\r\n";
    vlm::Log()->AddException(head + message);
    TvlmErrorEventArgs args;
    TvlmExcelTaskPanesManager* manager = ExcelTaskPanesManagerInstance();
    if (manager && manager->OnVLMError) {
      // A copy runs: a handler that disconnects frees the manager, and this object too.
      const TvlmErrorEventHandler handler = manager->OnVLMError;
      vlm::TvlmEventRaising raising(L"OnVLMError", vlm::erRegionStateLock);
      handler(manager, args);
    }
    if (!args.Handled) {
      const int answer =
          ShowErrorQuestion(head + message + L" \r\nDo you want to look at the Log?", L"Velmora Extensions error");
      if (answer == IDYES) vlm::Log()->Show(L"VLM Extensions Log");
    }
  } catch (...) {
    // Reporting failed: the plain box, and nothing may escape from here.
    try {
      vlm::ShowMessageBox(GetDesktopWindow(),
                          L"VLM Extensions error (" + location + L"): " + message + L"\r\n" +
                              vcl::CurrentExceptionMessage(),
                          L"ProcessVLMXError", MB_OK);
    } catch (...) {
    }
  }
}

void TExcelAppWindowBehaviour::WmDestroy(HWND, UINT, WPARAM, LPARAM, vlm::TAppWindow* link) {
  vlm::Log()->AddMessage(L"TExcelAppWindowBehaviour.WM_DESTROY");
  const vlm::AppWindowProperty* prop = link ? link->GetAppWindowProperty() : nullptr;
  if (!prop) return;
  // Copied out before any form is hidden, so prop is not read once the hiding has begun.
  const HWND target = prop->TargetWindow;
  // The plain lock, not the nested one: the hiding below locks and unlocks on its own,
  // and this one must end whatever happens there.
  LockWindowUpdate(prop->ParentWindow);
  // The destructor also runs when an exception unwinds through here; passing null is how
  // LockWindowUpdate releases the lock.
  struct Unlock {
    ~Unlock() { LockWindowUpdate(nullptr); }
  } unlock;
  vlm::TAppWindowBehaviour::HideAllFormsInAllAddins(target);
}

}  // namespace vlmxl
