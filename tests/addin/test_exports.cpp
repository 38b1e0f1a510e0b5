// Extra exports of the test build of the add-in library, through which tests reach
// inside it: the library's log and its dialog seams.
#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "addin/Marrowick_IMPL.h"
#include "classlib/Exceptions.h"
#include "engine/base/vlmDialogs.h"
#include "engine/base/vlmLog.h"
#include "engine/forms/vlmFormRegion.h"
#include "excel/vlmxlFormsManager.h"

namespace {

std::vector<std::wstring> g_boxes;  // caption, a tab, text
// A reference that keeps the log of the moment past the library's finalization.
std::shared_ptr<vlm::ILog> g_keptLog;

}  // namespace

extern "C" __declspec(dllexport) int VlmTestPing() { return 1; }

// Holds on to the library's log (1) or lets it go again (0).
extern "C" __declspec(dllexport) void VlmTestKeepLog(int keep) { g_keptLog = keep ? vlm::Log() : nullptr; }

// Copies the text of the kept log, else of the library's log; answers the length the
// whole text needs.
extern "C" __declspec(dllexport) int VlmTestLogText(wchar_t* buffer, int size) {
  const std::wstring text = (g_keptLog ? g_keptLog : vlm::Log())->GetText();
  if (buffer && size > 0) {
    const size_t n = std::min<size_t>(text.size(), static_cast<size_t>(size) - 1);
    wmemcpy(buffer, text.c_str(), n);
    buffer[n] = 0;
  }
  return static_cast<int>(text.size());
}

// Message boxes are recorded and answered with the given button; the log window is not shown.
extern "C" __declspec(dllexport) void VlmTestAnswerDialogs(int answer) {
  g_boxes.clear();
  vlm::SetMessageBoxHandler([answer](HWND, const std::wstring& text, const std::wstring& caption, UINT) {
    g_boxes.push_back(caption + L"\t" + text);
    return answer;
  });
  vlm::SetLogWindowHandler([](const std::wstring&, const std::wstring&) {});
}

extern "C" __declspec(dllexport) int VlmTestDialogCount() { return static_cast<int>(g_boxes.size()); }

// The add-in module as its stored settings make it, as one line of text:
// add-in name, manager name, item count, then per item its side, class name and theme flag.
extern "C" __declspec(dllexport) int VlmTestModuleSettings(wchar_t* buffer, int size) {
  std::wstring text;
  try {
    InitializeMarrowickImpl();  // the library's load step, as the exports run it
    TAddInModule* module = vcl::Create<TAddInModule>(nullptr);
    text = module->AddInName();
    if (auto* manager = module->vlmExcelTaskPanesManager1) {
      text += L";" + manager->Name() + L";" + std::to_wstring(manager->Items()->Count());
      for (int i = 0; i < manager->Items()->Count(); ++i) {
        auto* item = manager->Items()->Item(i);
        text += L";" + std::to_wstring(item->Position()) + L"," + item->TaskPaneClassName() + L"," +
                (item->UseOfficeThemeForBackground() ? L"1" : L"0");
      }
    }
    vcl::Free(module);
  } catch (const std::exception& e) {
    text = L"error: " + vcl::ExceptionMessage(e);
  }
  if (buffer && size > 0) {
    const size_t n = std::min<size_t>(text.size(), static_cast<size_t>(size) - 1);
    wmemcpy(buffer, text.c_str(), n);
    buffer[n] = 0;
  }
  return static_cast<int>(text.size());
}

namespace {

vlmxl::TvlmExcelTaskPane* FirstPane() {
  vlmxl::TvlmExcelTaskPanesManager* manager = vlmxl::ExcelTaskPanesManagerInstance();
  if (!manager || manager->Items()->Count() == 0) return nullptr;
  return manager->Items()->Item(0)->FirstInstance();
}

}  // namespace

// The first pane's region as the engine keeps it: extent, size and state; 0 without a pane.
extern "C" __declspec(dllexport) int VlmTestPaneRegion(int* extent, int* size, int* state) {
  vlmxl::TvlmExcelTaskPane* pane = FirstPane();
  if (!pane || !pane->GetFormRegion()) return 0;
  int32_t value = 0;
  pane->GetRegionExtent(value);
  *extent = value;
  *size = pane->GetFormRegion()->FSize;
  *state = pane->GetFormRegion()->FState;
  return 1;
}

// As the user would: the pane's height changed, then its region state.
extern "C" __declspec(dllexport) int VlmTestSetPaneRegion(int height, int state) {
  vlmxl::TvlmExcelTaskPane* pane = FirstPane();
  if (!pane) return 0;
  try {
    pane->SetBounds(pane->Left(), pane->Top(), pane->Width(), height);
    pane->SetRegionState(state);
  } catch (...) {
    return 0;
  }
  return 1;
}
