// Excel's hook set in the stand-in host: focus moves of Excel's own windows and of a pane
// control, as the call-window-procedure hook sees them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/base/vlmCore.h"
#include "engine/vlmEngine.h"
#include "engine/base/vlmGlobals.h"
#include "engine/base/vlmLog.h"
#include "engine/base/vlmRegistrySettings.h"
#include "engine/hooks/vlmXlHook.h"
#include "tests/common/guarded_memory.h"
#include "xlhost/host.h"

VLMTEST_GUARDED_OPERATORS

namespace {

// ---- a pane form in Excel's main window, with one control ----

std::vector<std::string> g_arrivals;
// Set while the keyboard hooks run: a key that the control gets meanwhile was routed by
// the hook, any other came through the host's own message loop.
int g_inHook = 0;
std::vector<std::string> g_announcements;  // vlmActiveChanged and vlmRestoreFocus
HHOOK g_marker = nullptr;

LRESULT CALLBACK MarkerProc(int code, WPARAM wParam, LPARAM lParam) {
  ++g_inHook;
  const LRESULT answer = CallNextHookEx(g_marker, code, wParam, lParam);
  --g_inHook;
  return answer;
}
LRESULT g_filterAnswer = vlm::kKeyFilterDefault;
LRESULT g_formAnswer = 0;
HWND g_form = nullptr;
HWND g_paneControl = nullptr;
HWND g_listView = nullptr;  // a control of the class that takes posted keys
// User code that frees the hook set from inside a call of it: the set it frees, and when.
std::unique_ptr<vlm::TvlmXlHook>* g_freeHook = nullptr;
enum class FreeOn { nothing, activated, deactivated, keyDown, posted };
FreeOn g_freeOn = FreeOn::nothing;

// Thread messages (no window) that a control posts while it takes a key, and those the
// thread's loop later retrieved.
bool g_postThreadMessages = false;
std::vector<std::string> g_threadMessages;
HHOOK g_getMessage = nullptr;

LRESULT CALLBACK GetMessageProc(int code, WPARAM wParam, LPARAM lParam) {
  const auto* msg = reinterpret_cast<const MSG*>(lParam);
  // Inside the keyboard hooks it is the routing hook's own run of the pending messages.
  if (code == HC_ACTION && wParam == PM_REMOVE && msg && !msg->hwnd && msg->message >= WM_APP &&
      msg->message < WM_APP + 16 && g_inHook == 0)
    g_threadMessages.push_back(std::to_string(msg->message - WM_APP) + " " + std::to_string(msg->wParam));
  return CallNextHookEx(g_getMessage, code, wParam, lParam);
}

void FreeHookSet() {
  if (g_freeHook) g_freeHook->reset();
  g_freeOn = FreeOn::nothing;
}

std::string Hex(uintptr_t value) {
  char text[20];
  std::snprintf(text, sizeof(text), "%llX", static_cast<unsigned long long>(value));
  return text;
}

bool IsModifier(WPARAM vk) { return vk == VK_MENU || vk == VK_CONTROL || vk == VK_SHIFT; }

LRESULT CALLBACK ControlProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_KEYDOWN && g_freeOn == FreeOn::keyDown && !IsModifier(wParam)) FreeHookSet();
  if (msg == WM_USER && g_freeOn == FreeOn::posted) FreeHookSet();
  if (msg == WM_KEYDOWN && g_postThreadMessages && wParam == 'C') {
    PostThreadMessageW(GetCurrentThreadId(), WM_APP + 1, 10, 0);
    PostThreadMessageW(GetCurrentThreadId(), WM_APP + 2, 20, 0);
  }
  if ((msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN || msg == WM_CHAR || msg == WM_SYSCHAR) && !IsModifier(wParam)) {
    const char* name = msg == WM_KEYDOWN ? "KEYDOWN" : msg == WM_SYSKEYDOWN ? "SYSKEYDOWN" : msg == WM_CHAR ? "CHAR" : "SYSCHAR";
    g_arrivals.push_back(std::string("control ") + name + " " + Hex(wParam) + (g_inHook ? " hook" : ""));
  }
  if (msg == WM_SYSKEYDOWN || msg == WM_SYSKEYUP || msg == WM_SYSCHAR) return 0;
  return DefWindowProcW(window, msg, wParam, lParam);
}

// What the form is told about keys; the active-form announcements carry no record.
LRESULT CALLBACK FormProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == vlm::WM_VLMCOMMAND && vlm::WM_VLMCOMMAND != 0) {
    if (wParam == static_cast<WPARAM>(vlm::vlmActiveChanged) || wParam == static_cast<WPARAM>(vlm::vlmRestoreFocus)) {
      g_announcements.push_back(std::to_string(wParam) + " " + std::to_string(lParam));
      if (wParam == static_cast<WPARAM>(vlm::vlmActiveChanged) &&
          g_freeOn == (lParam ? FreeOn::activated : FreeOn::deactivated))
        FreeHookSet();
      return 0;
    }
    if (wParam == static_cast<WPARAM>(vlm::vlmKeyFilter)) {
      vlm::KeyFilterRecord r;
      std::memcpy(&r, reinterpret_cast<const void*>(lParam), sizeof(r));
      if (!IsModifier(r.VirtualKey))
        g_arrivals.push_back("filter " + Hex(r.VirtualKey) + (r.KeyState == vlm::kKeyStateDown ? " down" : " up") +
                             (r.Alt ? " alt" : "") + (r.Ctrl ? " ctrl" : "") + (r.Shift ? " shift" : ""));
      return g_filterAnswer;
    }
    MSG r;
    std::memcpy(&r, reinterpret_cast<const void*>(lParam), sizeof(r));
    if (IsModifier(r.wParam)) return 0;
    g_arrivals.push_back("form " + std::to_string(wParam) + " " + Hex(r.wParam));
    return g_formAnswer;
  }
  return DefWindowProcW(window, msg, wParam, lParam);
}

void RegisterClassOnce(const wchar_t* name, WNDPROC proc) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = name;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  RegisterClassExW(&wc);
}

class XlHookTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { vlm::InitializeEngineModule(); }
  static void TearDownTestSuite() { vlm::FinalizeEngineModule(); }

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

// Hooks switched on later are Excel's own, made once; switched off, they go.
TEST_F(XlHookTest, EnablingMakesTheExcelHooksOnceDisablingFreesThem) {
  hook = std::make_unique<vlm::TvlmXlHook>(4, host->MainWindow(), nullptr, nullptr, 0);
  EXPECT_EQ(hook->KeyboardHook(), nullptr);
  EXPECT_EQ(hook->MessageHook(), nullptr);
  hook->SetHookEnabled(vlm::htKeyboard, true);
  hook->SetHookEnabled(vlm::htCallWndProc, true);
  vlm::TvlmKeyboardHook* const keyboard = hook->KeyboardHook();
  vlm::TvlmMessageHook* const messages = hook->MessageHook();
  EXPECT_NE(dynamic_cast<vlm::TvlmXLKeyBoardHook*>(keyboard), nullptr);
  EXPECT_NE(dynamic_cast<vlm::TvlmXLMessageHook*>(messages), nullptr);
  ASSERT_NE(keyboard->HookHandle(), nullptr);
  hook->SetHookEnabled(vlm::htKeyboard, true);
  hook->SetHookEnabled(vlm::htCallWndProc, true);
  EXPECT_EQ(hook->KeyboardHook(), keyboard);
  EXPECT_EQ(hook->MessageHook(), messages);
  hook->SetHookEnabled(vlm::htKeyboard, false);
  hook->SetHookEnabled(vlm::htCallWndProc, false);
  EXPECT_EQ(hook->KeyboardHook(), nullptr);
  EXPECT_EQ(hook->MessageHook(), nullptr);
}

// ---- key routing with real keyboard input ----

struct KeyCase {
  const char* what;
  bool inPane;  // the pane control has the focus, else the grid
  std::vector<WORD> modifiers;
  WORD vk;
  LRESULT filterAnswer;
  std::vector<std::string> pane;  // what the form and its control heard, in order
  bool gridGetsIt;
};

// An engine form window (the mark in its user data) in Excel's main window, with a control.
void MakePaneForm(HWND mainWindow) {
  RegisterClassOnce(L"XlHookTestForm", FormProc);
  RegisterClassOnce(L"XlHookTestControl", ControlProc);
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  g_form = CreateWindowExW(0, L"XlHookTestForm", L"", WS_CHILD | WS_VISIBLE, 600, 100, 200, 300, mainWindow, nullptr,
                           instance, nullptr);
  SetWindowLongPtrW(g_form, GWLP_USERDATA, vlm::VlmFormWindowMark);
  g_paneControl = CreateWindowExW(0, L"XlHookTestControl", L"", WS_CHILD | WS_VISIBLE, 10, 10, 100, 20, g_form,
                                  nullptr, instance, nullptr);
  // The hook knows a list view by its class name only.
  RegisterClassOnce(L"SysListView32", ControlProc);
  g_listView = CreateWindowExW(0, L"SysListView32", L"", WS_CHILD | WS_VISIBLE, 10, 40, 100, 100, g_form, nullptr,
                               instance, nullptr);
}

void FreePaneForm() {
  if (g_form) DestroyWindow(g_form);
  g_form = g_paneControl = g_listView = nullptr;
  g_announcements.clear();
}

TEST_F(XlHookTest, FocusInAPaneMakesItsFormActiveAndReactivationRestoresItOnce) {
  MakePaneForm(host->MainWindow());
  ASSERT_NE(g_paneControl, nullptr);
  host->Focus(host->Workbook());
  MakeHook();
  g_announcements.clear();
  host->Focus(g_paneControl);
  EXPECT_EQ(hook->ActiveForm(), g_form);
  host->Focus(host->Workbook());
  EXPECT_EQ(hook->ActiveForm(), nullptr);
  const std::string active = std::to_string(vlm::vlmActiveChanged);
  EXPECT_EQ(g_announcements, (std::vector<std::string>{active + " 1", active + " 0"}));

  // Excel loses the activation with the focus in the pane and gets it back, twice.
  host->Focus(g_paneControl);
  g_announcements.clear();
  const HWND main = host->MainWindow();
  for (int round = 0; round < 2; ++round) {
    SendMessageW(main, WM_ACTIVATE, WA_INACTIVE, 0);
    SendMessageW(main, WM_ACTIVATE, WA_ACTIVE, 0);
    SendMessageW(main, WM_ACTIVATE, WA_ACTIVE, 0);  // nothing left to restore
    xlhost::Host::Pump(30);
    SetFocus(g_paneControl);
    xlhost::Host::Pump(10);
  }
  int restores = 0;
  for (const std::string& a : g_announcements)
    if (a == std::to_string(vlm::vlmRestoreFocus) + " 0") ++restores;
  EXPECT_EQ(restores, 2) << "one per reactivation";

  // An activation while minimized restores nothing; the next plain one does.
  const auto restoresNow = [] {
    int n = 0;
    for (const std::string& a : g_announcements)
      if (a == std::to_string(vlm::vlmRestoreFocus) + " 0") ++n;
    return n;
  };
  g_announcements.clear();
  SendMessageW(main, WM_ACTIVATE, WA_INACTIVE, 0);
  SendMessageW(main, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 1), 0);
  xlhost::Host::Pump(30);
  EXPECT_EQ(restoresNow(), 0) << "minimized";
  SendMessageW(main, WM_ACTIVATE, WA_ACTIVE, 0);
  xlhost::Host::Pump(30);
  EXPECT_EQ(restoresNow(), 1);
  hook.reset();
  FreePaneForm();
}

// Excel 12.0: the focus in the ribbon is menu mode; leaving it gives the pane control the
// focus back. Meanwhile, and in any menu mode, the keyboard hook routes nothing.
TEST_F(XlHookTest, RibbonIsMenuModeAndLeavingItReturnsTheFocusToThePane) {
  MakePaneForm(host->MainWindow());
  ASSERT_NE(g_paneControl, nullptr);
  ASSERT_NE(host->RibbonControl(), nullptr);
  hook = std::make_unique<vlm::TvlmXlHook>(4, host->MainWindow(), nullptr, nullptr,
                                           vlm::ehKeyboard | vlm::ehCallWndProc);
  g_marker = SetWindowsHookExW(WH_KEYBOARD, MarkerProc, nullptr, GetCurrentThreadId());
  ASSERT_NE(g_marker, nullptr);
  host->Focus(g_paneControl);
  host->Focus(host->RibbonControl());
  EXPECT_TRUE(hook->MenuMode());
  host->Focus(host->Workbook());
  EXPECT_FALSE(hook->MenuMode());
  EXPECT_EQ(GetFocus(), g_paneControl);
  EXPECT_EQ(hook->ActiveForm(), g_form) << "the grid, named as the next focus, never got it";

  host->Focus(g_paneControl);
  hook->SetMenuMode(true);
  g_arrivals.clear();
  host->PressKey('A');
  EXPECT_EQ(g_arrivals, (std::vector<std::string>{"control KEYDOWN 41", "control CHAR 61"})) << "the loop's, not routed";
  hook->SetMenuMode(false);
  g_arrivals.clear();
  host->PressKey('A');
  EXPECT_EQ(g_arrivals, (std::vector<std::string>{"control KEYDOWN 41 hook", "control CHAR 61 hook"}));
  UnhookWindowsHookEx(g_marker);
  g_marker = nullptr;
  hook.reset();
  FreePaneForm();
}

TEST_F(XlHookTest, KeysInAPaneReachThePaneAndItsFilterKeysInTheGridStayExcels) {
  MakePaneForm(host->MainWindow());
  ASSERT_NE(g_form, nullptr);
  hook = std::make_unique<vlm::TvlmXlHook>(4, host->MainWindow(), nullptr, nullptr,
                                           vlm::ehKeyboard | vlm::ehCallWndProc);
  ASSERT_NE(hook->KeyboardHook()->HookHandle(), nullptr);
  // Installed last, so called first: it sees the routing hook run inside it.
  g_marker = SetWindowsHookExW(WH_KEYBOARD, MarkerProc, nullptr, GetCurrentThreadId());
  ASSERT_NE(g_marker, nullptr);

  // clang-format off
  const KeyCase cases[] = {
      {"a letter in the grid", false, {}, 'A', 48, {}, true},
      {"Shift+F5 in the grid", false, {VK_SHIFT}, VK_F5, 48, {}, true},
      {"a letter in the pane: to the control, no filter", true, {}, 'A', 48,
       {"control KEYDOWN 41 hook", "control CHAR 61 hook"}, false},
      {"Shift+F5 in the pane: a short-cut first, then the filter, then the control", true, {VK_SHIFT}, VK_F5, 48,
       {"form 33 74", "filter 74 down shift", "control KEYDOWN 74 hook", "filter 74 up shift"}, false},
      {"Alt+letter not taken by the form: left to the host's loop, no filter", true, {VK_MENU}, 'B', 48,
       {"form 77 62", "control SYSKEYDOWN 42", "control SYSCHAR 62"}, false},
      {"Enter in the pane: a dialog key, then to the control", true, {}, VK_RETURN, 48,
       {"form 11 D", "control KEYDOWN D hook", "control CHAR D hook"}, false},
      {"Alt+Left in the pane: straight to the control as a system key", true, {VK_MENU}, VK_LEFT, 48,
       {"control SYSKEYDOWN 25 hook"}, false},
      {"Tab in the pane: only a dialog key; not taken by the form, the host's loop", true, {}, VK_TAB, 48,
       {"form 11 9", "control KEYDOWN 9", "control CHAR 9"}, false},
      {"filter answer 3: the focus goes to Excel, the key to the host's loop", true, {}, VK_F5, 3,
       {"form 33 74", "filter 74 down", "control KEYDOWN 74"}, false},
      {"another filter answer: the key to the host's loop, the focus stays", true, {VK_SHIFT}, VK_F5, 5,
       {"form 33 74", "filter 74 down shift", "control KEYDOWN 74", "filter 74 up shift"}, false},
  };
  // clang-format on
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.what);
    g_filterAnswer = c.filterAnswer;
    g_formAnswer = 0;
    host->Focus(c.inPane ? g_paneControl : host->Workbook());
    ASSERT_EQ(GetFocus(), c.inPane ? g_paneControl : host->Workbook());
    EXPECT_EQ(hook->ActiveForm(), c.inPane ? g_form : nullptr);
    g_arrivals.clear();
    host->ClearReceivedKeys();
    host->PressKey(c.vk, c.modifiers);
    EXPECT_EQ(g_arrivals, c.pane);
    bool gridGotIt = false;
    for (const xlhost::ReceivedKey& k : host->ReceivedKeys())
      if ((k.message == WM_KEYDOWN || k.message == WM_SYSKEYDOWN) && k.wParam == c.vk) gridGotIt = true;
    EXPECT_EQ(gridGotIt, c.gridGetsIt);
    if (c.filterAnswer == 5) {
      EXPECT_EQ(GetFocus(), g_paneControl);
    }
    if (c.filterAnswer == 3) {
      // The main window passes the focus on to the grid, as Excel's does.
      const HWND focus = GetFocus();
      EXPECT_TRUE(focus == host->MainWindow() || IsChild(host->MainWindow(), focus));
      EXPECT_FALSE(focus == g_form || IsChild(g_form, focus));
    }
  }
  UnhookWindowsHookEx(g_marker);
  g_marker = nullptr;
  hook.reset();
  FreePaneForm();
}


// Windows of the thread that swallow what they are sent: a command bar of Excel 9.0 to
// 11.0 and any other window. The hook sees the sends before they do.
LRESULT CALLBACK SilentProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_SYSCOMMAND || msg == WM_ENTERIDLE || msg == WM_CAPTURECHANGED || msg == WM_IME_STARTCOMPOSITION ||
      msg == WM_IME_ENDCOMPOSITION || msg == WM_PARENTNOTIFY)
    return 0;
  return DefWindowProcW(window, msg, wParam, lParam);
}

// Menu mode of the versions with menus and command bars, and a click in the main window,
// which ends any menu mode.
TEST_F(XlHookTest, MenusAndCommandBarsSetMenuModeAClickInTheMainWindowEndsIt) {
  RegisterClassOnce(L"MsoCommandBar", SilentProc);
  RegisterClassOnce(L"MsoCommandBarPopup", SilentProc);
  RegisterClassOnce(L"XlHookTestSilent", SilentProc);
  const auto make = [](const wchar_t* name) {
    return CreateWindowExW(0, name, L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  };
  const HWND bar = make(L"MsoCommandBar");
  const HWND popup = make(L"MsoCommandBarPopup");
  const HWND other = make(L"XlHookTestSilent");
  ASSERT_TRUE(bar && popup && other);
  const HWND main = host->MainWindow();
  struct Row {
    const char* what;
    int32_t version;
    bool before;
    HWND target;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    bool after;
  };
  // clang-format off
  const Row rows[] = {
      {"Alt opens the menu of 11.0", 3, false, other, WM_SYSCOMMAND, SC_KEYMENU, 0, true},
      {"and of 9.0", 1, false, other, WM_SYSCOMMAND, SC_KEYMENU, 'f', true},
      {"another system command", 3, false, other, WM_SYSCOMMAND, SC_KEYMENU + 1, 0, false},
      {"12.0 has a ribbon instead", 4, false, other, WM_SYSCOMMAND, SC_KEYMENU, 0, false},
      {"the main window idles in a menu", 2, false, main, WM_ENTERIDLE, MSGF_MENU, 0, true},
      {"another window idles in a menu", 2, false, other, WM_ENTERIDLE, MSGF_MENU, 0, false},
      {"idling in 14.0", 14, false, main, WM_ENTERIDLE, MSGF_MENU, 0, false},
      {"the command bar lets the capture go", 3, true, bar, WM_CAPTURECHANGED, 0, 0, false},
      {"the pop-up bar lets it go", 3, true, popup, WM_CAPTURECHANGED, 0, 0, false},
      {"the capture goes to another window", 3, true, bar, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(other), true},
      {"another window lets it go", 3, true, other, WM_CAPTURECHANGED, 0, 0, true},
      {"command bars of 12.0", 4, true, bar, WM_CAPTURECHANGED, 0, 0, true},
      {"a click in the main window", 4, true, main, WM_PARENTNOTIFY, WM_LBUTTONDOWN, 0, false},
      {"a right click", 3, true, main, WM_PARENTNOTIFY, WM_RBUTTONDOWN, 0, false},
      {"a middle click", 14, true, main, WM_PARENTNOTIFY, WM_MBUTTONDOWN, 0, false},
      {"a click in another window", 4, true, other, WM_PARENTNOTIFY, WM_LBUTTONDOWN, 0, true},
      {"a child made in the main window", 4, true, main, WM_PARENTNOTIFY, WM_CREATE, 0, true},
  };
  // clang-format on
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    hook = std::make_unique<vlm::TvlmXlHook>(r.version, main, nullptr, nullptr, vlm::ehCallWndProc);
    hook->SetMenuMode(r.before);
    SendMessageW(r.target, r.msg, r.wParam, r.lParam);
    EXPECT_EQ(hook->MenuMode(), r.after);
  }

  // Composition of the input method, wherever it happens in the thread.
  SendMessageW(other, WM_IME_STARTCOMPOSITION, 0, 0);
  EXPECT_TRUE(hook->ImeComposition());
  SendMessageW(other, WM_IME_ENDCOMPOSITION, 0, 0);
  EXPECT_FALSE(hook->ImeComposition());

  // While the menu of 11.0 is open no key is routed; the bar letting the capture go to
  // no window ends that.
  MakePaneForm(main);
  ASSERT_NE(g_paneControl, nullptr);
  hook = std::make_unique<vlm::TvlmXlHook>(3, main, nullptr, nullptr, vlm::ehKeyboard | vlm::ehCallWndProc);
  g_marker = SetWindowsHookExW(WH_KEYBOARD, MarkerProc, nullptr, GetCurrentThreadId());
  ASSERT_NE(g_marker, nullptr);
  host->Focus(g_paneControl);
  SendMessageW(other, WM_SYSCOMMAND, SC_KEYMENU, 0);
  g_arrivals.clear();
  host->PressKey('A');
  EXPECT_EQ(g_arrivals, (std::vector<std::string>{"control KEYDOWN 41", "control CHAR 61"})) << "the loop's, not routed";
  SendMessageW(bar, WM_CAPTURECHANGED, 0, 0);
  g_arrivals.clear();
  host->PressKey('A');
  EXPECT_EQ(g_arrivals, (std::vector<std::string>{"control KEYDOWN 41 hook", "control CHAR 61 hook"}));
  UnhookWindowsHookEx(g_marker);
  g_marker = nullptr;

  // A click in the main window gives it the focus unless the pointer is over a control of
  // a pane form.
  // The form lies over the workbook area here, as a docked pane lies beside it.
  SetWindowPos(g_form, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  RECT list{};
  GetWindowRect(g_listView, &list);
  const POINT overList{(list.left + list.right) / 2, (list.top + list.bottom) / 2};
  RECT grid{};
  GetWindowRect(host->Workbook(), &grid);
  const POINT overGrid{grid.left + 20, grid.top + 20};
  ASSERT_TRUE(SetCursorPos(overList.x, overList.y));
  POINT cursor{};
  GetCursorPos(&cursor);
  const HWND under = WindowFromPoint(cursor);
  ASSERT_EQ(under, g_listView) << "the pointer is not over the pane's control";
  host->Focus(g_paneControl);
  SendMessageW(main, WM_PARENTNOTIFY, WM_LBUTTONDOWN, MAKELPARAM(cursor.x, cursor.y));
  EXPECT_EQ(GetFocus(), g_paneControl);
  ASSERT_TRUE(SetCursorPos(overGrid.x, overGrid.y));
  GetCursorPos(&cursor);
  ASSERT_FALSE(WindowFromPoint(cursor) == g_form || IsChild(g_form, WindowFromPoint(cursor)));
  SendMessageW(main, WM_PARENTNOTIFY, WM_LBUTTONDOWN, MAKELPARAM(cursor.x, cursor.y));
  const HWND focus = GetFocus();
  EXPECT_TRUE(focus == main || IsChild(main, focus));
  EXPECT_FALSE(focus == g_form || IsChild(g_form, focus));

  hook.reset();
  FreePaneForm();
  DestroyWindow(bar);
  DestroyWindow(popup);
  DestroyWindow(other);
}


// In a list view (or a browser control) of a pane, letters and digits stay Excel's, to
// reach the control through the host's own loop, except Ctrl+C, Ctrl+V and Ctrl+X, which
// the hook posts to the control itself.
TEST_F(XlHookTest, ClipboardKeysInAListViewArePostedToItOtherLettersStayExcels) {
  MakePaneForm(host->MainWindow());
  ASSERT_NE(g_listView, nullptr);
  hook = std::make_unique<vlm::TvlmXlHook>(4, host->MainWindow(), nullptr, nullptr,
                                           vlm::ehKeyboard | vlm::ehCallWndProc);
  g_marker = SetWindowsHookExW(WH_KEYBOARD, MarkerProc, nullptr, GetCurrentThreadId());
  ASSERT_NE(g_marker, nullptr);
  const struct {
    const char* what;
    std::vector<WORD> modifiers;
    WORD vk;
    std::vector<std::string> pane;
  } cases[] = {
      {"a plain letter: through the host's loop", {}, 'A', {"control KEYDOWN 41", "control CHAR 61"}},
      {"a digit: through the host's loop", {}, '7', {"control KEYDOWN 37", "control CHAR 37"}},
      {"Ctrl+A: offered to the form and the filter, then the host's loop", {VK_CONTROL}, 'A',
       {"form 33 41", "filter 41 down ctrl", "control KEYDOWN 41", "control CHAR 1", "filter 41 up ctrl"}},
      {"Ctrl+C: posted to the control by the hook", {VK_CONTROL}, 'C',
       {"form 33 43", "filter 43 down ctrl", "control KEYDOWN 43 hook", "control CHAR 3 hook", "filter 43 up ctrl"}},
      {"Ctrl+V", {VK_CONTROL}, 'V',
       {"form 33 56", "filter 56 down ctrl", "control KEYDOWN 56 hook", "control CHAR 16 hook", "filter 56 up ctrl"}},
      {"Ctrl+X", {VK_CONTROL}, 'X',
       {"form 33 58", "filter 58 down ctrl", "control KEYDOWN 58 hook", "control CHAR 18 hook", "filter 58 up ctrl"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    g_filterAnswer = vlm::kKeyFilterDefault;
    g_formAnswer = 0;
    host->Focus(g_listView);
    ASSERT_EQ(GetFocus(), g_listView);
    g_arrivals.clear();
    host->PressKey(c.vk, c.modifiers);
    EXPECT_EQ(g_arrivals, c.pane);
  }
  UnhookWindowsHookEx(g_marker);
  g_marker = nullptr;
  hook.reset();
  FreePaneForm();
}

// ---- user code that frees the hook set from inside its calls ----

// Each path reaches user code (a form told of the focus, the cell-edit callbacks, a
// nested loop such as an error box, the focused control); the code frees the hook set,
// and nothing of it is touched afterwards. The hook set and its hooks get pages of their
// own, inaccessible once freed.
TEST_F(XlHookTest, UserCodeThatFreesTheHookSetInsideACallEndsItQuietly) {
  MakePaneForm(host->MainWindow());
  ASSERT_NE(g_paneControl, nullptr);
  enum Path { focusIntoPane, focusFromNowhere, focusOutOfPane, editBegins, editEnds, nestedLoop, keyToControl };
  const struct {
    const char* what;
    Path path;
  } cases[] = {
      {"the form that gets the focus hears it is active", focusIntoPane},
      {"the same, with no window losing the focus", focusFromNowhere},
      {"the form that loses it hears it is no longer active", focusOutOfPane},
      {"the callback of a cell edit's begin", editBegins},
      {"the callback of its end", editEnds},
      {"a nested loop in the callback, as an error box runs", nestedLoop},
      {"the focused control that a key is sent to", keyToControl},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host->Focus(host->Workbook());
    vlmtest::GuardedPages guard{sizeof(vlm::TvlmXlHook), sizeof(vlm::TvlmXLMessageHook), sizeof(vlm::TvlmXLKeyBoardHook)};
    const auto freeing = [] { FreeHookSet(); };
    const auto looping = [this] {
      // A message of the nested loop frees the set, as a click in an error box could.
      g_freeOn = FreeOn::posted;
      PostMessageW(g_paneControl, WM_USER, 0, 0);
      xlhost::Host::Pump(30);
    };
    vlm::TvlmXlHook::CellEditEvent callback = nullptr;
    if (c.path == editBegins || c.path == editEnds) callback = freeing;
    if (c.path == nestedLoop) callback = looping;
    hook = std::make_unique<vlm::TvlmXlHook>(4, host->MainWindow(), c.path == editEnds ? nullptr : callback,
                                             c.path == editEnds ? callback : nullptr,
                                             vlm::ehKeyboard | vlm::ehCallWndProc);
    ASSERT_GE(vlmtest::GuardedPages::Guarded(), 3);
    g_freeHook = &hook;
    switch (c.path) {
      case focusIntoPane:
        g_freeOn = FreeOn::activated;
        host->Focus(g_paneControl);
        break;
      case focusFromNowhere:
        SetFocus(nullptr);
        g_freeOn = FreeOn::activated;
        host->Focus(g_paneControl);
        break;
      case focusOutOfPane:
        host->Focus(g_paneControl);
        g_freeOn = FreeOn::deactivated;
        host->Focus(host->Workbook());
        break;
      case editBegins:
      case nestedLoop:
        host->BeginCellEdit(false);
        break;
      case editEnds:
        host->BeginCellEdit(false);
        host->EndCellEdit();
        break;
      case keyToControl:
        host->Focus(g_paneControl);
        g_freeOn = FreeOn::keyDown;
        host->PressKey('A');
        break;
    }
    EXPECT_EQ(hook, nullptr) << "the user code ran";
    EXPECT_EQ(vlmtest::GuardedPages::Faults(), 0) << "the freed hook set was touched";
    g_freeHook = nullptr;
    g_freeOn = FreeOn::nothing;
    hook.reset();
  }
  FreePaneForm();
}

// The hook runs the thread's pending messages after posting a key to a list view; thread
// messages posted meanwhile (the host's, another add-in's) are the thread loop's, and it
// gets them once each, in their order.
TEST_F(XlHookTest, ThreadMessagesPostedWhileAKeyIsPostedReachTheThreadsLoop) {
  MakePaneForm(host->MainWindow());
  ASSERT_NE(g_listView, nullptr);
  hook = std::make_unique<vlm::TvlmXlHook>(4, host->MainWindow(), nullptr, nullptr,
                                           vlm::ehKeyboard | vlm::ehCallWndProc);
  g_marker = SetWindowsHookExW(WH_KEYBOARD, MarkerProc, nullptr, GetCurrentThreadId());
  g_getMessage = SetWindowsHookExW(WH_GETMESSAGE, GetMessageProc, nullptr, GetCurrentThreadId());
  ASSERT_TRUE(g_marker && g_getMessage);
  g_filterAnswer = vlm::kKeyFilterDefault;
  host->Focus(g_listView);
  g_arrivals.clear();
  g_threadMessages.clear();
  g_postThreadMessages = true;
  host->PressKey('C', {VK_CONTROL});
  xlhost::Host::Pump(30);
  g_postThreadMessages = false;
  EXPECT_NE(std::find(g_arrivals.begin(), g_arrivals.end(), "control KEYDOWN 43 hook"), g_arrivals.end())
      << "posted by the hook";
  EXPECT_EQ(g_threadMessages, (std::vector<std::string>{"1 10", "2 20"}));
  UnhookWindowsHookEx(g_getMessage);
  UnhookWindowsHookEx(g_marker);
  g_getMessage = g_marker = nullptr;
  hook.reset();
  FreePaneForm();
}

// A key released in menu mode is routed nowhere, but its form is forgotten all the same:
// the next key takes the active form anew, and with the focus in the grid that is none.
TEST_F(XlHookTest, AKeyReleasedInMenuModeForgetsItsForm) {
  MakePaneForm(host->MainWindow());
  ASSERT_NE(g_paneControl, nullptr);
  hook = std::make_unique<vlm::TvlmXlHook>(3, host->MainWindow(), nullptr, nullptr,
                                           vlm::ehKeyboard | vlm::ehCallWndProc);
  g_marker = SetWindowsHookExW(WH_KEYBOARD, MarkerProc, nullptr, GetCurrentThreadId());
  ASSERT_NE(g_marker, nullptr);
  host->Focus(g_paneControl);
  const auto send = [](WORD vk, bool up) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    SendInput(1, &in, sizeof(in));
    xlhost::Host::Pump(40);
  };
  send('A', false);  // routed to the pane's control
  EXPECT_EQ(hook->KeyboardHook()->FormWindowField(), g_form);
  hook->SetMenuMode(true);  // the menu opens before the key is let go
  send('A', true);
  EXPECT_EQ(hook->KeyboardHook()->FormWindowField(), nullptr);
  hook->SetMenuMode(false);

  host->Focus(host->Workbook());
  g_arrivals.clear();
  host->ClearReceivedKeys();
  host->PressKey('B');
  EXPECT_TRUE(g_arrivals.empty()) << "nothing reached the pane";
  ASSERT_FALSE(host->ReceivedKeys().empty());
  EXPECT_EQ(host->ReceivedKeys()[0].window, host->Workbook());
  UnhookWindowsHookEx(g_marker);
  g_marker = nullptr;
  hook.reset();
  FreePaneForm();
}

// Two add-ins' hook sets in one process: one of them routes the keys of every pane, so a
// key typed in a pane reaches its control once.
TEST_F(XlHookTest, TwoHookSetsRouteAKeyInAPaneOnce) {
  MakePaneForm(host->MainWindow());
  ASSERT_NE(g_paneControl, nullptr);
  hook = std::make_unique<vlm::TvlmXlHook>(4, host->MainWindow(), nullptr, nullptr,
                                           vlm::ehKeyboard | vlm::ehCallWndProc);
  auto other = std::make_unique<vlm::TvlmXlHook>(4, host->MainWindow(), nullptr, nullptr,
                                                 vlm::ehKeyboard | vlm::ehCallWndProc);
  ASSERT_NE(other->KeyboardHook()->HookHandle(), nullptr);
  g_marker = SetWindowsHookExW(WH_KEYBOARD, MarkerProc, nullptr, GetCurrentThreadId());
  ASSERT_NE(g_marker, nullptr);
  host->Focus(g_paneControl);
  EXPECT_EQ(other->ActiveForm(), g_form);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round ? "the other set left: the first takes over" : "both sets");
    g_arrivals.clear();
    host->ClearReceivedKeys();
    host->PressKey('A');
    EXPECT_EQ(g_arrivals, (std::vector<std::string>{"control KEYDOWN 41 hook", "control CHAR 61 hook"}));
    EXPECT_TRUE(host->ReceivedKeys().empty());
    // Whichever claimed the routing goes; the other routes from then on.
    if (hook->KeyboardHook()->AtomClaimed())
      hook = std::move(other);
    else
      other.reset();
  }
  UnhookWindowsHookEx(g_marker);
  g_marker = nullptr;
  other.reset();
  hook.reset();
  FreePaneForm();
}

}  // namespace
