#pragma once
// The add-in's pane form: one label. The manager creates it by its class name.
#include <string>
#include <vector>

#include "classlib/StdCtrls.h"
#include "excel/vlmxlTaskPane.h"

class TvlmExcelTaskPane1 : public vlmxl::TvlmExcelTaskPane {
 public:
  using vlmxl::TvlmExcelTaskPane::TvlmExcelTaskPane;
  std::wstring ClassName() const override { return L"TvlmExcelTaskPane1"; }
  std::vector<std::wstring> FormResourceChain() const override { return {L"TvlmExcelTaskPane", ClassName()}; }
  void AfterConstruction() override;

  vcl::TLabel* Label1 = nullptr;
};

// The unit's load step: the pane class (and the label class its stored form names)
// registered by name.
void InitializeUnit1();
