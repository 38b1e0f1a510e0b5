#include "Marrowick_IMPL.h"

#include <mutex>

#include "Unit1.h"
#include "classlib/Application.h"
#include "classlib/FormResources.h"
#include "engine/vlmEngine.h"

#include "framework/Factory.h"

TAddInModule::TAddInModule(vcl::TComponent* owner) : vlmfw::TvlmCOMAddInModule(owner) {
  SetName(L"AddInModule");
  SetAddInName(L"coMarrowick");
}

void TAddInModule::AfterConstruction() {
  vlmfw::TvlmCOMAddInModule::AfterConstruction();
  // The module is what its stored settings make it: the manager and its one item.
  vcl::ReadFormResources(*this, vcl::ModuleInstance(), {L"TvlmCOMAddInModule", ClassName()});
  vlmExcelTaskPanesManager1 =
      dynamic_cast<vlmxl::TvlmExcelTaskPanesManager*>(FindComponent(L"vlmExcelTaskPanesManager1"));
}

namespace {

std::mutex g_loadLock;
bool g_loaded = false;

}  // namespace

void InitializeMarrowickImpl() {
  // Run on first use rather than from DllMain, where COM calls are not allowed.
  std::lock_guard<std::mutex> guard(g_loadLock);
  if (g_loaded) return;
  // The library's modules in their load order: the engine, then the shell's own.
  vlm::InitializeEngineModule();
  vlmxl::InitializeExcelModule();
  InitializeUnit1();
  static const bool factoryCreated = [] {
    // An add-in object made through a class object held across a finalization finds the
    // library loaded again.
    auto create = []() -> vcl::TComObject* {
      InitializeMarrowickImpl();
      return new TcoMarrowick();
    };
    vlmfw::TvlmFactory::Create(vcl::ComServer(), create, CLSID_coMarrowick, vlmfw::AddInModuleClass<TAddInModule>());
    return true;
  }();
  (void)factoryCreated;
  g_loaded = true;
}

void FinalizeMarrowickImpl() noexcept {
  std::lock_guard<std::mutex> guard(g_loadLock);
  if (!g_loaded) return;
  g_loaded = false;
  // The shell's, the pane form's and the Excel layer's finalizations do nothing of their own.
  vlm::FinalizeEngineModule();
}
