#pragma once
// The add-in's COM class and its add-in module.
#include <string>

#include "addin/Marrowick_TLB.h"
#include "classlib/ComObj.h"
#include "excel/vlmxlFormsManager.h"
#include "framework/AddInModule.h"
#include "framework/Addin.h"

class TcoMarrowick : public vcl::TAutoInterface<vlmfw::TvlmAddin, IcoMarrowick, IID_IcoMarrowick> {};

class TAddInModule : public vlmfw::TvlmCOMAddInModule {
 public:
  explicit TAddInModule(vcl::TComponent* owner = nullptr);
  std::wstring ClassName() const override { return L"TAddInModule"; }
  void AfterConstruction() override;

  vlmxl::TvlmExcelTaskPanesManager* vlmExcelTaskPanesManager1 = nullptr;  // owned by the module
};

// The library's load steps in their order (the engine, the Excel layer, the pane form's
// class, the class factory of coMarrowick): on first use, and again when the library was
// finalized but not unloaded. Raises (and is tried again on the next call) when that fails.
void InitializeMarrowickImpl();
// The unload steps in the reverse order, once the library may go; nothing when the load
// steps have not run. The class factory stays with the COM server until the unload, as a
// host may still hold its class object.
void FinalizeMarrowickImpl() noexcept;
