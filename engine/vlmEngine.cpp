#include "engine/vlmEngine.h"

#include <ole2.h>
#include <windows.h>

#include "engine/base/vlmErrors.h"
#include "engine/base/vlmGlobals.h"
#include "engine/base/vlmLog.h"
#include "engine/drag/vlmDrag.h"
#include "engine/drawing/vlmGdiPAPI.h"
#include "engine/host/vlmAppWindow.h"
#include "engine/host/vlmAppWindowBehaviour.h"
#include "engine/host/vlmFindWindow.h"

namespace vlm {
namespace {

// Another user of GDI+ or OLE on the thread may have started them before us; only our
// own start is undone.
bool g_engineStartedGdiPlus = false;
bool g_engineStartedOle = false;

// Load and unload run outside any caller that could report a failure: each step that
// fails is skipped so that the others still run.
template <class Step>
void Run(Step step) noexcept {
  try {
    step();
  } catch (...) {
  }
}

}  // namespace

void InitializeEngineModule() noexcept {
  Run(ReleaseLog);
  FindWindowFactorySingleton = nullptr;
  ClearExceptionManagerInstance();
  FreeRegionStateGuard();
  FreeAppWindowBehaviourSingleton();
  Run(CreateVlmCursors);
  RegisterVlmMessages();
}

void FinalizeEngineModule() noexcept {
  Run(ReleaseLog);
  // The manager belongs to the host layer, which frees it.
  ClearExceptionManagerInstance();
  FreeVlmCursors();
  FreeRegionStateGuard();
  FreeAppWindowBehaviourSingleton();
  // Freeing the objects above may have written to the log again.
  Run(ReleaseLog);
}

bool CanUnloadEngineModule() noexcept { return ParkedThunkCount() == 0; }

void StartupPaneEngine() noexcept {
  if (!IsGdiPlusStarted()) {
    StartupGdiPlus();
    g_engineStartedGdiPlus = IsGdiPlusStarted();
  }
  if (!g_engineStartedOle) g_engineStartedOle = SUCCEEDED(OleInitialize(nullptr));
}

void ShutdownPaneEngine() noexcept {
  if (g_engineStartedOle) {
    OleUninitialize();
    g_engineStartedOle = false;
  }
  if (g_engineStartedGdiPlus) {
    ShutdownGdiPlus();
    g_engineStartedGdiPlus = false;
  }
}

}  // namespace vlm
