#include "Marrowick_IMPL.h"

#include "Unit1.h"
#include "classlib/Application.h"
#include "classlib/FormResources.h"
#include "engine/base/vlmEngine.h"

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

void InitializeMarrowickImpl() {
  // Run on first use rather than from DllMain, where COM calls are not allowed.
  static const bool created = [] {
    // The library's modules in their load order: the engine, then the shell's own.
    vlm::InitializeEngineModule();
    vlmxl::InitializeExcelModule();
    InitializeUnit1();
    vlmfw::TvlmFactory::Create(vcl::ComServer(), vcl::ComClass<TcoMarrowick>(), CLSID_coMarrowick,
                               vlmfw::AddInModuleClass<TAddInModule>());
    return true;
  }();
  (void)created;
}
