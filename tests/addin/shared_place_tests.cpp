// Two add-in libraries of the engine, each with its own copy of it, registered for the
// user and loaded by one host: both forms go to the one pane at the top, under its header.
#include <gtest/gtest.h>

#include <windows.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/addin/addin_support.h"
#include "xlhost/host.h"

namespace {

using addin_support::DialogWatcher;
using addin_support::ScratchLibrary;

using addin_support::kSharedSizeKey;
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

using addin_support::RectInParent;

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

// Where the one pane, the first library's form and the workbook area stand.
struct Standing {
  RECT pane, form, desk;
  bool operator==(const Standing& o) const {
    return EqualRect(&pane, &o.pane) && EqualRect(&form, &o.form) && EqualRect(&desk, &o.desk);
  }
};

std::ostream& operator<<(std::ostream& out, const Standing& s) {
  const auto put = [&out](const char* name, const RECT& r) {
    out << name << " {" << r.left << "," << r.top << "," << r.right << "," << r.bottom << "} ";
  };
  put("pane", s.pane);
  put("form", s.form);
  put("desk", s.desk);
  return out;
}

// The first library's pane stands alone without a header; the second library, connected
// afterwards, joins it as a tab. Its header of two tabs shows at once, and the pane and
// the workbook area stand where the host's next layout puts them; likewise when the
// second library goes again.
TEST_F(TwoAddIns, ATabJoiningOrLeavingIsLaidOutAtOnce) {
  DialogWatcher dialogs;
  {
    xlhost::Options options;
    options.version = L"12.0";
    xlhost::Host host(options);
    host.Start();
    ASSERT_TRUE(host.IsStartupComplete());
    ASSERT_EQ(host.SetConnected(L"Alderwick.coAlderwick", false), S_OK);
    xlhost::Host::Pump(200);
    FoundForms found;
    EnumThreadWindows(GetCurrentThreadId(), FindFormsIn, reinterpret_cast<LPARAM>(&found));
    ASSERT_NE(found.marrowick, nullptr);
    const HWND pane = GetParent(found.marrowick);
    const auto now = [&] {
      return Standing{RectInParent(pane), RectInParent(found.marrowick), RectInParent(host.Desk())};
    };
    const Standing alone = now();
    EXPECT_LT(alone.form.top, 19) << "no header over the one form";
    const struct {
      const char* name;
      bool connect;
      bool header;
    } steps[] = {{"joined", true, true}, {"left", false, false}};
    for (const auto& step : steps) {
      ASSERT_EQ(host.SetConnected(L"Alderwick.coAlderwick", step.connect), S_OK) << step.name;
      xlhost::Host::Pump(200);
      const Standing shown = now();
      EXPECT_EQ(shown.form.top >= 19, step.header) << step.name << ": " << shown;
      // The host lays its workbook area out anew at an unchanged size.
      RECT main{};
      GetWindowRect(host.MainWindow(), &main);
      host.Resize(main.right - main.left, main.bottom - main.top - 1);
      host.Resize(main.right - main.left, main.bottom - main.top);
      xlhost::Host::Pump(200);
      EXPECT_EQ(shown, now()) << step.name << ": as the next layout puts them";
    }
    EXPECT_EQ(now(), alone);
    host.Shutdown();
  }
  const auto seen = dialogs.Seen();
  EXPECT_TRUE(seen.empty()) << testing::PrintToString(seen.front());
}

// The second library's form carries an edit box, a check box and two buttons: keys typed
// there go through the libraries' own hooks to its controls, as a user tries them in the
// demo.
struct FormControls {
  HWND edit = nullptr;
  HWND box = nullptr;
  HWND ok = nullptr;
  HWND cancel = nullptr;
};

BOOL CALLBACK FindControl(HWND window, LPARAM found) {
  wchar_t name[16] = {};
  wchar_t text[32] = {};
  GetClassNameW(window, name, 16);
  GetWindowTextW(window, text, 32);
  auto* f = reinterpret_cast<FormControls*>(found);
  if (_wcsicmp(name, L"Edit") == 0) f->edit = window;
  if (_wcsicmp(name, L"Button") == 0 && wcscmp(text, L"&Remember") == 0) f->box = window;
  if (_wcsicmp(name, L"Button") == 0 && wcscmp(text, L"&OK") == 0) f->ok = window;
  if (_wcsicmp(name, L"Button") == 0 && wcscmp(text, L"Cancel") == 0) f->cancel = window;
  return TRUE;
}

TEST_F(TwoAddIns, KeysReachTheControlsOfTheSecondLibrarysForm) {
  DialogWatcher dialogs;
  {
    xlhost::Options options;
    options.version = L"12.0";
    xlhost::Host host(options);
    host.Start();
    ASSERT_TRUE(host.IsStartupComplete());
    xlhost::Host::Pump(200);
    FoundForms found;
    EnumThreadWindows(GetCurrentThreadId(), FindFormsIn, reinterpret_cast<LPARAM>(&found));
    ASSERT_NE(found.alderwick, nullptr);
    FormControls controls;
    EnumChildWindows(found.alderwick, FindControl, reinterpret_cast<LPARAM>(&controls));
    ASSERT_TRUE(controls.edit && controls.box && controls.ok && controls.cancel);
    EXPECT_EQ(GetWindowLongPtrW(controls.ok, GWL_STYLE) & 0xF, BS_DEFPUSHBUTTON) << "the default button";

    host.Focus(controls.edit);
    ASSERT_EQ(GetFocus(), controls.edit);
    const struct {
      WORD vk;
      std::vector<WORD> modifiers;
      HWND focus;
    } steps[] = {
        {VK_TAB, {}, controls.box},     {VK_TAB, {}, controls.ok},      {VK_TAB, {}, controls.cancel},
        {VK_TAB, {}, controls.edit},    {VK_TAB, {VK_SHIFT}, controls.cancel},
        {'R', {VK_MENU}, controls.box},  // the check box's accelerator
        {'N', {VK_MENU}, controls.edit},  // the label's, for its edit box
    };
    for (const auto& step : steps) {
      host.PressKey(step.vk, step.modifiers);
      EXPECT_EQ(GetFocus(), step.focus) << step.vk;
    }
    EXPECT_EQ(SendMessageW(controls.box, BM_GETCHECK, 0, 0), BST_CHECKED);
    host.ClearReceivedKeys();
    host.PressKey('K');
    wchar_t typed[8] = {};
    GetWindowTextW(controls.edit, typed, 8);
    EXPECT_STREQ(typed, L"k");
    EXPECT_TRUE(host.ReceivedKeys().empty()) << "no key reached the host's windows";
    host.Shutdown();
  }
  const auto seen = dialogs.Seen();
  EXPECT_TRUE(seen.empty()) << testing::PrintToString(seen.front());
}

}  // namespace
