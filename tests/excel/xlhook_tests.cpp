// Excel's hook set in the stand-in host: focus moves of Excel's own windows and of a pane
// control, as the call-window-procedure hook sees them.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/base/vlmEngine.h"
#include "engine/base/vlmLog.h"
#include "engine/base/vlmRegistrySettings.h"
#include "engine/hooks/vlmXlHook.h"
#include "xlhost/host.h"

namespace {

class XlHookTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { vlm::StartupPaneEngine(); }
  static void TearDownTestSuite() { vlm::ShutdownPaneEngine(); }

  void SetUp() override {
    vlm::Log()->Clear();
    xlhost::Options o;
    o.loadAddIns = false;
    host = std::make_unique<xlhost::Host>(o);
    host->Start();
    // The in-cell editor is shown only while it edits; the table moves the focus to it
    // directly.
    ShowWindow(host->InCellEdit(), SW_SHOWNA);
    control = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE, 0, 0, 80, 20, host->MainWindow(), nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(control, nullptr);
  }
  void TearDown() override {
    hook.reset();
    if (control) DestroyWindow(control);
    host.reset();
  }

  // A hook set that only follows messages, and counts the edits it reports.
  void MakeHook() {
    hook = std::make_unique<vlm::TvlmXlHook>(
        4, host->MainWindow(), [this] { ++begins; }, [this] { ++ends; }, vlm::ehCallWndProc);
  }

  HWND Window(char name) const {
    switch (name) {
      case 'G':
        return host->Workbook();    // the grid, "EXCEL7"
      case 'F':
        return host->FormulaBarEdit();  // "EXCEL6"
      case 'C':
        return host->InCellEdit();  // "EXCEL<"
      default:
        return control;             // a pane control
    }
  }

  std::unique_ptr<xlhost::Host> host;
  HWND control = nullptr;
  std::unique_ptr<vlm::TvlmXlHook> hook;
  int begins = 0;
  int ends = 0;
};

TEST_F(XlHookTest, FocusMovesRaiseOneBeginAndOneEndPerCellEdit) {
  struct Case {
    const char* moves;  // the windows that get the focus in turn, after the grid had it
    int begins;
    int ends;
  };
  const Case cases[] = {
      {"F", 1, 0},       // from the grid to the formula bar
      {"C", 1, 0},       // from the grid into the cell
      {"FG", 1, 1},      // and back
      {"CG", 1, 1},
      {"FC", 1, 0},      // a second begin before the end raises nothing
      {"FGFG", 2, 2},
      {"FP", 1, 0},      // into a pane control: the edit goes on
      {"FPF", 1, 0},
      {"FPG", 1, 1},     // and ends when the grid has the focus again
      {"FPGFG", 2, 2},   // after which the next edit is seen
      {"CPGCG", 2, 2},
      {"PF", 0, 0},      // the formula bar from a pane control is no edit
      {"PG", 0, 0},
      {"GP", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.moves);
    hook.reset();
    host->Focus(Window('G'));
    ASSERT_EQ(GetFocus(), Window('G'));
    begins = ends = 0;
    MakeHook();
    for (const char* m = c.moves; *m; ++m) {
      host->Focus(Window(*m));
      ASSERT_EQ(GetFocus(), Window(*m));
    }
    EXPECT_EQ(begins, c.begins);
    EXPECT_EQ(ends, c.ends);
  }
}

// The host's own edit actions, with callbacks that fail: the hook carries on.
TEST_F(XlHookTest, FailingCallbacksStayInTheHook) {
  hook = std::make_unique<vlm::TvlmXlHook>(
      4, host->MainWindow(), [this] { ++begins; throw std::runtime_error("begin broke"); },
      [this] { ++ends; throw std::runtime_error("end broke"); }, vlm::ehCallWndProc);
  host->BeginCellEdit(true);
  host->EndCellEdit();
  host->BeginCellEdit(false);
  host->EndCellEdit();
  EXPECT_EQ(begins, 2);
  EXPECT_EQ(ends, 2);
  EXPECT_TRUE(host->Reports().empty());
  EXPECT_NE(vlm::Log()->GetText().find(L"TvlmXLMessageHook.CallbackFunction(code= 0"), std::wstring::npos);
}

}  // namespace
