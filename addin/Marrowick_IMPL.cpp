#include "Marrowick_IMPL.h"

#include "engine/vlmEngine.h"

#include "framework/Factory.h"

TAddInModule::TAddInModule(vcl::TComponent* owner) : vlmfw::TvlmCOMAddInModule(owner) {
  SetName(L"AddInModule");
  SetAddInName(L"coMarrowick");
}

void TAddInModule::AfterConstruction() {
  vlmfw::TvlmCOMAddInModule::AfterConstruction();
  vlmExcelTaskPanesManager1 = vcl::Create<vlmxl::TvlmExcelTaskPanesManager>(this);
  vlmExcelTaskPanesManager1->SetName(L"vlmExcelTaskPanesManager1");
  if (auto* items = vlmExcelTaskPanesManager1->Items()) {
    vlmxl::TvlmExcelTaskPanesCollectionItem* item = items->Add();
    item->SetPosition(vlmxl::pTop);
    item->SetTaskPaneClassName(L"TvlmExcelTaskPane1");
    item->SetUseOfficeThemeForBackground(true);
  }
}

void InitializeMarrowickImpl() {
  // Run on first use rather than from DllMain, where COM calls are not allowed.
  static const bool created = [] {
    // The library's modules in their load order: the engine, then the shell's own.
    vlm::InitializeEngineModule();
    vlmfw::TvlmFactory::Create(vcl::ComServer(), vcl::ComClass<TcoMarrowick>(), CLSID_coMarrowick,
                               vlmfw::AddInModuleClass<TAddInModule>());
    return true;
  }();
  (void)created;
}
