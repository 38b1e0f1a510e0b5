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

// The library's load-time step: creates the class factory of coMarrowick once; raises
// (and is tried again on the next call) when that fails.
void InitializeMarrowickImpl();
