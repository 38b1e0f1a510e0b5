// Two add-in libraries of the engine, each with its own copy of it, registered for the
// user and loaded by one host: both forms go to the one pane at the top, under its header.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "tests/addin/addin_support.h"
#include "xlhost/host.h"

namespace {

using addin_support::DialogWatcher;
using addin_support::ScratchLibrary;

constexpr wchar_t kSharedSizeKey[] = L"Software\\Microsoft\\Office\\Excel\\AddIns\\VLMXLForm";
const wchar_t* const kOwnKeys[] = {L"Software\\coMarrowick", L"Software\\coAlderwick"};

struct FoundForms {
  HWND marrowick = nullptr;
  HWND alderwick = nullptr;
};

BOOL CALLBACK FindForms(HWND window, LPARAM found) {
  wchar_t text[64] = {};
  GetWindowTextW(window, text, 64);
  auto* f = reinterpret_cast<FoundForms*>(found);
  if (wcscmp(text, L"vlmExcelTaskPane1") == 0) f->marrowick = window;
  if (wcscmp(text, L"Alderwick") == 0) f->alderwick = window;
  return TRUE;
}

// The pane windows shown in the host's main window.
std::vector<HWND> VisiblePanes(HWND main) {
  std::vector<HWND> panes;
  for (HWND child = GetWindow(main, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    wchar_t name[64] = {};
    GetClassNameW(child, name, 64);
    if (wcscmp(name, L"TvlmXLContainerPane") == 0 && IsWindowVisible(child)) panes.push_back(child);
  }
  return panes;
}

BOOL CALLBACK FindFormsIn(HWND topLevel, LPARAM found) {
  FindForms(topLevel, found);
  EnumChildWindows(topLevel, FindForms, found);
  return TRUE;
}

RECT RectInParent(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

void ForgetStoredPanes() {
  RegDeleteTreeW(HKEY_CURRENT_USER, kSharedSizeKey);
  for (const wchar_t* key : kOwnKeys) RegDeleteTreeW(HKEY_CURRENT_USER, key);
}

class TwoAddIns : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    ForgetStoredPanes();
    for (ScratchLibrary* library : {&marrowick, &alderwick}) {
      library->WriteIni("[CONFIG]\r\nPRIVILEGES=USER\r\n");
      ASSERT_EQ(library->Register(), S_OK);
      library->Unload();  // the host loads it itself
    }
  }
  void TearDown() override {
    marrowick.Unregister();
    alderwick.Unregister();
    ForgetStoredPanes();
    CoUninitialize();
  }

  ScratchLibrary marrowick{L"Marrowick.dll"};
  ScratchLibrary alderwick{L"Alderwick.dll"};
};

TEST_F(TwoAddIns, ShareThePaneAtTheTopUnderItsHeader) {
  DialogWatcher dialogs;
  {
    xlhost::Options options;
    options.version = L"12.0";
    xlhost::Host host(options);
    host.Start();
    ASSERT_TRUE(host.IsStartupComplete());
    std::vector<std::wstring> connected;
    for (const auto& addIn : host.AddIns())
      if (addIn.connected) connected.push_back(addIn.progId);
    EXPECT_EQ(connected, (std::vector<std::wstring>{L"Alderwick.coAlderwick", L"Marrowick.coMarrowick"}));
    xlhost::Host::Pump(200);
    FoundForms found;
    // A form waiting in another's pane need not be a child of the main window.
    EnumThreadWindows(GetCurrentThreadId(), FindFormsIn, reinterpret_cast<LPARAM>(&found));
    ASSERT_NE(found.marrowick, nullptr);
    ASSERT_NE(found.alderwick, nullptr);
    // The first library's pane holds the first form; the other library's form is offered
    // to it instead of showing a pane of its own, so one pane stands at the place.
    HWND pane = GetParent(found.alderwick);
    EXPECT_EQ(GetParent(pane), host.MainWindow());
    EXPECT_TRUE(IsWindowVisible(found.alderwick));
    EXPECT_FALSE(IsWindowVisible(found.marrowick));
    EXPECT_EQ(VisiblePanes(host.MainWindow()), (std::vector<HWND>{pane}));
    const RECT paneRect = RectInParent(pane);
    const RECT desk = RectInParent(host.Desk());
    EXPECT_LE(paneRect.bottom, desk.top + 1) << "at the top of the workbook area";
    // The header lies above the form's area.
    EXPECT_GE(RectInParent(found.alderwick).top, 19);
    host.Shutdown();
  }
  const auto seen = dialogs.Seen();
  EXPECT_TRUE(seen.empty()) << "error box during start-up: " << testing::PrintToString(seen.front());
}

}  // namespace
