/*
 * Registers the label and pane classes by name and binds the form's label pointer.
 */
#include "Unit1.h"

#include "classlib/ClassRegistry.h"

void TvlmExcelTaskPane1::AfterConstruction() {
  vlmxl::TvlmExcelTaskPane::AfterConstruction();
  // Null if the component found is no TLabel.
  Label1 = dynamic_cast<vcl::TLabel*>(FindComponent(L"Label1"));
}

void InitializeUnit1() {
  vcl::RegisterComponentClass(L"TLabel", vcl::ComponentClass<vcl::TLabel>());
  vcl::RegisterComponentClass(L"TvlmExcelTaskPane1", vcl::ComponentClass<TvlmExcelTaskPane1>());
}
