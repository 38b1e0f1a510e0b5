// A second add-in: its own COM class, add-in module and pane form over its own copy of
// the engine, as another vendor's add-in built on the engine would be, so that two
// libraries share one place of the host. Its ProgID sorts before Marrowick's, so the host
// connects it first and its form, whose item asks for a close button, owns the place.
// Its exports are the first add-in's (addin/Marrowick.cpp), which call the load and
// unload steps declared in addin/Marrowick_IMPL.h.
#include <mutex>
#include <string>
#include <vector>

#include "addin/Marrowick_IMPL.h"
#include "addin/second/Alderwick_TLB.h"
#include "classlib/Application.h"
#include "classlib/ClassRegistry.h"
#include "classlib/ComObj.h"
#include "classlib/FormResources.h"
#include "classlib/StdCtrls.h"
#include "engine/vlmEngine.h"
#include "excel/vlmxlFormsManager.h"
#include "excel/vlmxlTaskPane.h"
#include "framework/AddInModule.h"
#include "framework/Addin.h"
#include "framework/Factory.h"

namespace {

class TcoAlderwick : public vcl::TAutoInterface<vlmfw::TvlmAddin, IcoAlderwick, IID_IcoAlderwick> {};

// The module is what its stored settings make it: the manager and its one item.
class TAddInModule2 : public vlmfw::TvlmCOMAddInModule {
 public:
  explicit TAddInModule2(vcl::TComponent* owner = nullptr) : vlmfw::TvlmCOMAddInModule(owner) {
    SetName(L"AddInModule");
    SetAddInName(L"coAlderwick");
  }
  std::wstring ClassName() const override { return L"TAddInModule2"; }
  void AfterConstruction() override {
    vlmfw::TvlmCOMAddInModule::AfterConstruction();
    vcl::ReadFormResources(*this, vcl::ModuleInstance(), {L"TvlmCOMAddInModule", ClassName()});
  }
};

// The pane form: nothing but its stored settings (an edit box with its label, a check box,
// a default and a cancel button, for trying the keys); the manager creates it by class name.
class TvlmExcelTaskPane2 : public vlmxl::TvlmExcelTaskPane {
 public:
  using vlmxl::TvlmExcelTaskPane::TvlmExcelTaskPane;
  std::wstring ClassName() const override { return L"TvlmExcelTaskPane2"; }
  std::vector<std::wstring> FormResourceChain() const override { return {L"TvlmExcelTaskPane", ClassName()}; }
};

std::mutex g_loadLock;
bool g_loaded = false;

}  // namespace

void InitializeMarrowickImpl() {
  // Run on first use rather than from DllMain, where COM calls are not allowed.
  std::lock_guard<std::mutex> guard(g_loadLock);
  if (g_loaded) return;
  vlm::InitializeEngineModule();
  vlmxl::InitializeExcelModule();
  vcl::RegisterComponentClass(L"TvlmExcelTaskPane2", vcl::ComponentClass<TvlmExcelTaskPane2>());
  vcl::RegisterComponentClass(L"TLabel", vcl::ComponentClass<vcl::TLabel>());
  vcl::RegisterComponentClass(L"TEdit", vcl::ComponentClass<vcl::TEdit>());
  vcl::RegisterComponentClass(L"TCheckBox", vcl::ComponentClass<vcl::TCheckBox>());
  vcl::RegisterComponentClass(L"TButton", vcl::ComponentClass<vcl::TButton>());
  static const bool factoryCreated = [] {
    auto create = []() -> vcl::TComObject* {
      InitializeMarrowickImpl();
      return new TcoAlderwick();
    };
    vlmfw::TvlmFactory::Create(vcl::ComServer(), create, CLSID_coAlderwick, vlmfw::AddInModuleClass<TAddInModule2>());
    return true;
  }();
  (void)factoryCreated;
  g_loaded = true;
}

void FinalizeMarrowickImpl() noexcept {
  std::lock_guard<std::mutex> guard(g_loadLock);
  if (!g_loaded) return;
  g_loaded = false;
  vlm::FinalizeEngineModule();
}
