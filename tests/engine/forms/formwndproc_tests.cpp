#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "classlib/Component.h"
#include "classlib/Exceptions.h"
#include "classlib/Menus.h"
#include "engine/base/vlmErrors.h"
#include "engine/base/vlmGlobals.h"
#include "engine/base/vlmLog.h"
#include "engine/drawing/vlmTheme.h"
#include "engine/forms/vlmForm.h"
#include "engine/forms/vlmFormRegion.h"
#include "engine/host/vlmAppWindow.h"
#include "engine/pane/vlmContainerPane.h"
#include "xlhost/host.h"

#include "tests/engine/bad_addresses.h"
#include "tests/engine/engine_environment.h"
#include "tests/engine/gdiplus_environment.h"
#include "tests/engine/engine_test_support.h"

using namespace vlm;

namespace {

// What a form answers through its virtual operations and dialog messages, and what it
// was asked.
struct Probe {
  bool hideHeader = false;
  bool regionStateAllowed = true;
  bool regionStateFails = false;
  bool restoreFromMinimized = false;
  bool dragLayoutFails = false;
  bool hideHeaderFails = false;
  // Returned unchanged for both CM_DIALOGKEY and CM_DIALOGCHAR. The command translates it: a row
  // that sets 1 expects 77 from vlmDialogKey, and a row that leaves 0 expects 0.
  LRESULT dialogAnswer = 0;

  // Each pair is wParam and lParam in order of arrival, so a test can see both how often the form
  // was asked and whether the key data came through unchanged.
  std::vector<std::pair<WPARAM, LPARAM>> dialogKeys;
  std::vector<std::pair<WPARAM, LPARAM>> dialogChars;
  std::vector<bool> focused;
  std::vector<int32_t> allowedStates;
  std::vector<std::pair<int32_t, int32_t>> dragForms;
  int dragLayoutQueries = 0;
  // ForgetAsked does not reset the two paint counters. A test of normalPaints therefore has to
  // take the count just before its message and compare with that.
  int normalPaints = 0;
  int minimizedPaints = 0;

  // The engine asks some of these itself while it places a form.
  void ForgetAsked() {
    // The records go and the settings stay: RunCommandRow calls this between arrange and the
    // command, and the answers that arrange chose must still hold then.
    dialogKeys.clear();
    dialogChars.clear();
    focused.clear();
    allowedStates.clear();
    dragForms.clear();
    dragLayoutQueries = 0;
  }
};

// A form that answers from settings the rows choose and records what it is asked.
template <class Base>
class RecordingForm : public Base {
 public:
  using Base::Base;
  std::wstring ClassName() const override { return L"TRecordingForm"; }
  // Keys nobody writes: the default state must not come from values other tests stored.
  std::wstring GetRegionSizeKey() override { return L"\\Software\\VlmFormWndProcTests\\"; }
  std::wstring GetRegionStateKey() override { return L"\\Software\\VlmFormWndProcTests\\"; }
  bool HideHeader() override {
    if (probe.hideHeaderFails) throw std::runtime_error("header question broke");
    return probe.hideHeader;
  }
  bool IsRegionStateAllowed(int32_t state) override {
    probe.allowedStates.push_back(state);
    if (probe.regionStateFails) throw std::runtime_error("no answer");
    return probe.regionStateAllowed;
  }
  void DoInstanceFocused(bool value) override { probe.focused.push_back(value); }
  bool GetRestoreFromMinimizedState() override { return probe.restoreFromMinimized; }
  void GetDragLayoutParams(DragLayoutParams& params) override {
    ++probe.dragLayoutQueries;
    if (probe.dragLayoutFails) throw std::runtime_error("drag layout broke");
    params.Deny = 0;
    params.Size = 123;
  }
  void SetDragForm(int32_t itemType, int32_t layout) override { probe.dragForms.push_back({itemType, layout}); }
  void PaintNormal() override { ++probe.normalPaints; }
  void PaintMinimized() override { ++probe.minimizedPaints; }

  Probe probe;

 protected:
  // The two dialog messages end here and do not reach the base, which makes dialogAnswer the whole
  // answer. The rest runs through the real window procedure under test. Being noexcept, the
  // function would end the process if an exception left it.
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) noexcept override {
    if (msg == vcl::CM_DIALOGKEY) {
      probe.dialogKeys.push_back({wParam, lParam});
      return probe.dialogAnswer;
    }
    if (msg == vcl::CM_DIALOGCHAR) {
      probe.dialogChars.push_back({wParam, lParam});
      return probe.dialogAnswer;
    }
    return Base::WndProc(msg, wParam, lParam);
  }
};

using PlainForm = RecordingForm<TvlmForm>;
using ExcelForm = RecordingForm<TvlmXLCustomForm>;

// Messages a child control of the form received.
std::vector<UINT> g_controlMessages;
// Records three kinds of key message in order of arrival and still hands them to the default
// procedure. Other messages are ignored, so focus and paint traffic cannot disturb a comparison
// with an exact list.
LRESULT CALLBACK ControlProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_KEYDOWN || msg == WM_KEYUP || msg == WM_CHAR) g_controlMessages.push_back(msg);
  return DefWindowProcW(window, msg, wParam, lParam);
}

// The region states the forms store: a row that minimizes must not decide the next one.
class OwnRegionsForgotten {
 public:
  // Has to name the same key as the two key functions of RecordingForm. Those carry a backslash at
  // either end, while RegDeleteTreeW wants the path relative to HKEY_CURRENT_USER, without a
  // leading one.
  static constexpr wchar_t kKey[] = L"Software\\VlmFormWndProcTests";
  // Clearing at the start as well covers values left by a run that was broken off. The result is
  // ignored, because a missing key is the usual case and just as good.
  OwnRegionsForgotten() { RegDeleteTreeW(HKEY_CURRENT_USER, kKey); }
  ~OwnRegionsForgotten() { RegDeleteTreeW(HKEY_CURRENT_USER, kKey); }
  // A copy would delete the tree at the end of its own life, while the original still stands for a
  // test in progress.
  OwnRegionsForgotten(const OwnRegionsForgotten&) = delete;
  OwnRegionsForgotten& operator=(const OwnRegionsForgotten&) = delete;
};

// A form placed and shown beside a host tree, with a focusable control inside it.
template <class Form>
class Shown {
 public:
  // The tree is built before the body runs, since the placement needs its windows. The form must
  // be placed before it is shown, and the control comes last because its parent is the form's
  // window.
  explicit Shown(int32_t layout = wlLeft) : tree(L"VlmFormWndProcTestWindow") {
    // Created without an owner, so nothing else frees the form: the destructor of Shown has to.
    form = vcl::Create<Form>(nullptr);
    const AppWindowProperty prop = vlmtest::Placement(tree, layout);
    form->ApplyAppWindowProperty(&prop);
    form->ShowInternal();
    control = vlmtest::CreateTestWindow(L"VlmFormWndProcControl", ControlProc, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 5,
                                        5, 60, 20, form->Handle());
    // The list is global and still holds what an earlier row's control received; without this a
    // check for an empty list could fail because of another row.
    g_controlMessages.clear();
  }
  // This body runs before the members are destroyed, so the form is freed while the host tree it
  // docks in still exists.
  ~Shown() { vcl::Free(form); }
  Shown(const Shown&) = delete;
  Shown& operator=(const Shown&) = delete;

  HWND window() const { return form->Handle(); }
  // The code travels as wParam and its parameter as lParam. SendMessageW returns after the form
  // has answered, so effects that are not deferred can be checked on the next line.
  LRESULT Command(int32_t code, LPARAM lParam) { return SendMessageW(window(), WM_VLMCOMMAND, code, lParam); }
  Probe& probe() { return form->probe; }

  // Declaration order matters for the two registry guards. As the first members they clean before
  // the form loads its region, and they are destroyed last, after the form and the tree, so a
  // state stored during the teardown is removed too.
  vlmtest::StoredRegionsForgotten forgotten;
  OwnRegionsForgotten ownForgotten;
  vlmtest::HostTree tree;
  Form* form = nullptr;
  HWND control = nullptr;
};

// The default key data has a repeat count of 1 in its low word and 0x1C in the scan code byte. It
// is the same for each key used here; rows compare it with what the form recorded. The other
// fields stay zero, so the record names no window.
MSG KeyRecord(UINT message, WPARAM key, LPARAM keyData = 0x001C0001) {
  MSG record{};
  record.message = message;
  record.wParam = key;
  record.lParam = keyData;
  return record;
}

// Serves for records, buffers and window handles alike, since a handle is a pointer type too. What
// it points at has to live until SendMessageW returns.
LPARAM Address(const void* p) { return reinterpret_cast<LPARAM>(p); }

// Searches the whole log text, so a test clears the log before the action it wants to judge;
// otherwise an older entry would satisfy it.
bool LogHas(const wchar_t* text) { return Log()->GetText().find(text) != std::wstring::npos; }

// ---- WM_VLMCOMMAND: one row per case ----

// A shown form of either kind, as the rows see it.
struct View {
  // PlainForm and ExcelForm share TvlmForm as a base, but the probe is added below it in each
  // template. Carrying the two separately lets one type of row serve both kinds. A View is valid
  // as long as the Shown it was made from.
  TvlmForm* form;
  Probe& probe;
  HWND control;
  HWND window() const { return form->Handle(); }
};

// One case of the table. arrange prepares the shown form, parameter then makes the lParam, answer
// is the exact result expected from SendMessageW, and effect runs last to check what changed.
struct CommandRow {
  const char* name;
  bool excelForm;
  std::function<void(View&)> arrange;
  int32_t code;
  // A function rather than a value, because some parameters, such as the handle of the control, do
  // not exist until the row's form has been built.
  std::function<LPARAM(View&)> parameter;
  LRESULT answer;
  std::function<void(View&)> effect;
};

// These records have static lifetime because the table keeps their addresses and not copies of
// them.
const MSG g_enterDown = KeyRecord(WM_KEYDOWN, VK_RETURN);
const MSG g_enterUp = KeyRecord(WM_KEYUP, VK_RETURN);
const MSG g_enterChar = KeyRecord(WM_CHAR, VK_RETURN);
const MSG g_escapeDown = KeyRecord(WM_KEYDOWN, VK_ESCAPE);
const MSG g_keyF5 = KeyRecord(WM_KEYDOWN, VK_F5);
const MSG g_charA = KeyRecord(WM_CHAR, 'a');

auto Nothing = [](View&) {};
auto Zero = [](View&) -> LPARAM { return 0; };
// Captures the number itself, so a literal can be passed.
auto Value = [](LPARAM v) { return [v](View&) -> LPARAM { return v; }; };
// Captures the record by reference and hands out its address. It has to be given one of the
// globals above: with a temporary such as a direct KeyRecord call the row would later send the
// address of a dead object.
auto Record = [](const MSG& m) { return [&m](View&) -> LPARAM { return Address(&m); }; };
// Key messages are meant for the window with the focus. The rows that check what the control did
// or did not receive have to put the focus there first.
auto FocusControl = [](View& s) { SetFocus(s.control); };

std::vector<CommandRow> CommandRows() {
  return {
      {"dialog key the form uses", false, [](View& s) { s.probe.dialogAnswer = 1; }, vlmDialogKey, Record(g_keyF5), 77,
       [](View& s) {
         // ASSERT leaves the lambda when the count is wrong, so the element below is not read from
         // an empty vector.
         ASSERT_EQ(s.probe.dialogKeys.size(), 1u);
         EXPECT_EQ(s.probe.dialogKeys[0].first, static_cast<WPARAM>(VK_F5));
         EXPECT_EQ(s.probe.dialogKeys[0].second, g_keyF5.lParam);
       }},
      {"dialog key the form leaves", false, Nothing, vlmDialogKey, Record(g_keyF5), 0,
       [](View& s) { EXPECT_EQ(s.probe.dialogKeys.size(), 1u); }},
      {"dialog key to a hidden form", false,
       [](View& s) {
         // The form would use the key if it were asked. The answer 0 therefore comes from its
         // being hidden and not from an unwilling form.
         s.probe.dialogAnswer = 1;
         s.form->SetFormVisible(false);
       },
       vlmDialogKey, Record(g_keyF5), 0, [](View& s) { EXPECT_TRUE(s.probe.dialogKeys.empty()); }},
      {"key message: Escape", false, FocusControl, vlmKeyMessage, Record(g_escapeDown), 0,
       [](View& s) {
         // Escape is left alone entirely: neither the focused control nor the form's dialog
         // handling sees it, and 0 lets it go on.
         EXPECT_TRUE(g_controlMessages.empty());
         EXPECT_TRUE(s.probe.dialogKeys.empty());
       }},
      {"key message: Enter released goes to the control", false, FocusControl, vlmKeyMessage, Record(g_enterUp), 77,
       [](View&) { EXPECT_EQ(g_controlMessages, std::vector<UINT>{WM_KEYUP}); }},
      {"key message: Enter's character is dropped", false, FocusControl, vlmKeyMessage, Record(g_enterChar), 0,
       [](View&) { EXPECT_TRUE(g_controlMessages.empty()); }},
      {"key message: Enter pressed in a plain form", false, FocusControl, vlmKeyMessage, Record(g_enterDown), 0,
       [](View& s) {
         // dialogAnswer is 0 here and the command answers 0 as well. In the Excel form of the next
         // row the same press also causes one dialog key, yet the command answers 77.
         ASSERT_EQ(s.probe.dialogKeys.size(), 1u);
         EXPECT_EQ(s.probe.dialogKeys[0].first, static_cast<WPARAM>(VK_RETURN));
         EXPECT_EQ(s.probe.dialogKeys[0].second, g_enterDown.lParam);
         EXPECT_TRUE(g_controlMessages.empty());
       }},
      {"key message: Enter pressed in an Excel form", true, FocusControl, vlmKeyMessage, Record(g_enterDown), 77,
       [](View& s) { EXPECT_EQ(s.probe.dialogKeys.size(), 1u); }},
      {"short cut of the form's own test", false,
       [](View& s) { s.form->OnShortCut = [](const vcl::TWMKey& key, bool& handled) { handled = key.CharCode == VK_F5; }; },
       vlmShortCut, Record(g_keyF5), 77, Nothing},
      {"no short cut", false, Nothing, vlmShortCut, Record(g_keyF5), 0, Nothing},
      {"restore focus to the form", false, Nothing, vlmRestoreFocus, Zero, 77,
       [](View& s) { EXPECT_EQ(GetFocus(), s.window()); }},
      {"restore focus to a visible control", false, Nothing, vlmRestoreFocus,
       [](View& s) { return Address(s.control); }, 77, [](View& s) { EXPECT_EQ(GetFocus(), s.control); }},
      {"restore focus to a hidden control", false,
       [](View& s) {
         // With the focus already on the form, hiding the control leaves it there. The command
         // still answers 77, but must not move the focus to a window that cannot be seen.
         SetFocus(s.window());
         ShowWindow(s.control, SW_HIDE);
       },
       vlmRestoreFocus, [](View& s) { return Address(s.control); }, 77,
       [](View& s) { EXPECT_EQ(GetFocus(), s.window()); }},
      {"dialog character the form uses", false, [](View& s) { s.probe.dialogAnswer = 1; }, vlmDialogChar,
       Record(g_charA), 77,
       [](View& s) {
         ASSERT_EQ(s.probe.dialogChars.size(), 1u);
         EXPECT_EQ(s.probe.dialogChars[0].first, static_cast<WPARAM>('a'));
       }},
      {"dialog character the form leaves", false, Nothing, vlmDialogChar, Record(g_charA), 0, Nothing},
      {"active instance: low byte set", false, Nothing, vlmActiveChanged, Value(0x0101), 0,
       [](View& s) {
         // The low byte decides: 0x0101 has 0x01 there and activates, while 0x0100 in the next row
         // is not zero as a whole but has 0x00 there and deactivates. In the same way 0x0203 makes
         // vlmExistAllowedRegionState ask about state 3.
         EXPECT_TRUE(s.form->FActiveInstance);
         EXPECT_EQ(s.probe.focused, std::vector<bool>{true});
       }},
      {"active instance: low byte clear", false, [](View& s) { s.form->SetActiveState(true); }, vlmActiveChanged,
       Value(0x0100), 0,
       [](View& s) {
         // Arranging made the form active. ForgetAsked has dropped what that recorded, so the
         // single false comes from the command.
         EXPECT_FALSE(s.form->FActiveInstance);
         EXPECT_EQ(s.probe.focused, std::vector<bool>{false});
       }},
      {"hide form", false, Nothing, vlmHideForm, Zero, 0,
       [](View& s) {
         EXPECT_FALSE(s.form->GetVisible());
         EXPECT_FALSE(s.form->FInjected);
       }},
      {"activate restores a minimized region", false, [](View& s) { s.form->SetRegionState(3); }, vlmActivate, Zero,
       77, [](View& s) { EXPECT_EQ(s.form->RegionState(), 1); }},
      {"child style off", false, Nothing, vlmSetChildStyle, Zero, 0,
       [](View& s) { EXPECT_EQ(GetWindowLongPtrW(s.window(), GWL_STYLE) & WS_CHILD, 0); }},
      {"child style on again", false, [](View& s) { s.form->SetChildStyle(false); }, vlmSetChildStyle, Value(1), 0,
       [](View& s) { EXPECT_NE(GetWindowLongPtrW(s.window(), GWL_STYLE) & WS_CHILD, 0); }},
      {"activate service form: not one", false, [](View& s) { s.form->SetRegionState(3); }, vlmActivateServiceForm,
       Zero, 0, [](View& s) { EXPECT_EQ(s.form->RegionState(), 3); }},
      {"activate service form", false,
       [](View& s) {
         // The row before uses the same minimized state without the service flag and must leave it
         // at 3 with answer 0. Together they show that the flag decides.
         s.form->SetRegionState(3);
         s.form->FServiceForm = true;
       },
       vlmActivateServiceForm, Zero, 77, [](View& s) { EXPECT_EQ(s.form->RegionState(), 1); }},
      {"hide header: no", false, Nothing, vlmHideHeader, Zero, 0, Nothing},
      {"hide header: the form asks", false, [](View& s) { s.probe.hideHeader = true; }, vlmHideHeader, Zero, 77,
       Nothing},
      {"hide header: a service form", false, [](View& s) { s.form->FServiceForm = true; }, vlmHideHeader, Zero, 77,
       Nothing},
      {"region state allowed, from the low byte", false, Nothing, vlmExistAllowedRegionState, Value(0x0203), 77,
       [](View& s) { EXPECT_EQ(s.probe.allowedStates, std::vector<int32_t>{3}); }},
      {"region state not allowed", false, [](View& s) { s.probe.regionStateAllowed = false; },
       vlmExistAllowedRegionState, Value(2), 0, Nothing},
      {"region state: the form fails to answer", false, [](View& s) { s.probe.regionStateFails = true; },
       vlmExistAllowedRegionState, Value(2), 0,
       [](View&) { EXPECT_TRUE(LogHas(L"TvlmForm.WndProc(WM_VLMCOMMAND, vlmExistAllowedRegionState, 2) - no answer")); }},
      {"key filter is the Excel pane's", false, Nothing, vlmKeyFilter, Record(g_keyF5), 0, Nothing},
      {"posted cluster is the Excel pane's", false, Nothing, vlmPostMessageCluster, Zero, 0, Nothing},
      {"highlight is not the form's", false, Nothing, vlmHighlight, Zero, 0, Nothing},
      {"splitter move is not the form's", false, Nothing, vlmSplitterMove, Zero, 0, Nothing},
      {"unknown code", false, Nothing, 999, Value(1), 0, Nothing},
  };
}

template <class Form>
void RunCommandRow(const CommandRow& row) {
  // A new form for each row: a row may hide, minimize or mark its form without any step to undo
  // it.
  Shown<Form> shown;
  View s{shown.form, shown.probe(), shown.control};
  row.arrange(s);
  // Placing, showing and arranging may already have asked the form something. Clearing here, after
  // arrange and before the command, makes an exact count in effect possible.
  s.probe.ForgetAsked();
  Log()->Clear();
  // The parameter is made after arrange has run, so it sees the form in the state the command will
  // meet.
  EXPECT_EQ(shown.Command(row.code, row.parameter(s)), row.answer);
  row.effect(s);
}

TEST(FormCommands, EachSubCommandAnswersAndActsAsItsRowSays) {
  for (const CommandRow& row : CommandRows()) {
    // The checks sit in lambdas that the rows share, where a failing line alone would not tell the
    // case; the trace adds the row's name.
    SCOPED_TRACE(row.name);
    // The kind of form is a template argument, fixed at compile time, so the flag in the row has
    // to be turned into one of two calls.
    if (row.excelForm)
      RunCommandRow<ExcelForm>(row);
    else
      RunCommandRow<PlainForm>(row);
  }
}

// The control's menu runs its item but the hook goes on with the key; the form's own
// menu answers for itself and the form's test is not asked then.
TEST(FormCommands, ShortCutsOfControlMenuFormMenuAndForm) {
  Shown<PlainForm> s;
  int formTests = 0;
  // This handler accepts whatever it is offered. If it were asked, the command would answer 77 and
  // formTests would rise, so a 0 below proves that it was passed over.
  s.form->OnShortCut = [&](const vcl::TWMKey&, bool& handled) {
    ++formTests;
    handled = true;
  };
  // Each menu has a single item on F5, created with the menu as its owner. The handler holds a
  // reference to the counter, so the counter has to outlive the menu.
  auto menuFor = [](int& clicks) {
    auto* menu = new vcl::TPopupMenu(nullptr);
    auto* item = new vcl::TMenuItem(menu);
    item->ShortCut = VK_F5;
    item->OnClick = [&clicks](vcl::TComponent*) { ++clicks; };
    menu->Add(item);
    return menu;
  };
  int formMenuClicks = 0;
  int controlMenuClicks = 0;
  std::unique_ptr<vcl::TPopupMenu> formMenu(menuFor(formMenuClicks));
  std::unique_ptr<vcl::TPopupMenu> controlMenu(menuFor(controlMenuClicks));
  s.form->PopupMenu = formMenu.get();
  s.form->SetControlPopupMenu(s.control, controlMenu.get());

  SetFocus(s.control);
  EXPECT_EQ(s.Command(vlmShortCut, Address(&g_keyF5)), 0);
  EXPECT_EQ(controlMenuClicks, 1);
  EXPECT_EQ(formMenuClicks, 0);

  // The focus chooses the menu: with it on the form's own window, F5 runs the form's item and is
  // answered as handled.
  SetFocus(s.window());
  EXPECT_EQ(s.Command(vlmShortCut, Address(&g_keyF5)), 77);
  EXPECT_EQ(formMenuClicks, 1);
  // F6 is in neither menu. The form's menu still settles the matter with 0, although the form's
  // test would have accepted the key.
  const MSG other = KeyRecord(WM_KEYDOWN, VK_F6);
  EXPECT_EQ(s.Command(vlmShortCut, Address(&other)), 0);
  EXPECT_EQ(formTests, 0);

  // Without its own menu the form falls back on OnShortCut, and the same F6 that was answered 0
  // above now gives 77.
  s.form->PopupMenu = nullptr;
  EXPECT_EQ(s.Command(vlmShortCut, Address(&other)), 77);
  EXPECT_EQ(formTests, 1);
  s.form->PopupMenu = nullptr;
}

// A drop-down list that is open takes Enter itself, so that it closes.
TEST(FormCommands, EnterInAnOpenListGoesToTheList) {
  // An Excel form, because there Enter is answered 77 in either case; what tells the two paths
  // apart is whether the form was asked for a dialog key.
  Shown<ExcelForm> s;
  const HWND combo = CreateWindowExW(0, L"COMBOBOX", L"", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, 5, 30, 80, 120,
                                     s.window(), nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(combo, nullptr);
  SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"one"));
  SetFocus(combo);
  SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
  // Whether the list opens depends on the session the test runs in. With the list closed this
  // would be another case, so the test is skipped rather than failed.
  if (SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0) != 1) GTEST_SKIP() << "the list does not open on this display";
  EXPECT_EQ(s.Command(vlmKeyMessage, Address(&g_enterDown)), 77);
  // In the table's Excel row the same press reaches the form as one dialog key. Here the open list
  // comes first and the form is not asked.
  EXPECT_TRUE(s.probe().dialogKeys.empty());
  SendMessageW(combo, CB_SHOWDROPDOWN, FALSE, 0);
  DestroyWindow(combo);
}

// ---- the registered messages ----

TEST(FormMessages, AnswersToTheEnginesQuestions) {
  Shown<PlainForm> s;
  const HWND w = s.window();
  const std::wstring caption(59, L'c');
  s.form->SetCaption(caption + L"cut");
  char buffer[kRecordCaptionSize];
  std::memset(buffer, 'x', sizeof(buffer));
  SendMessageW(w, WM_VLMGETCAPTION, 0, Address(buffer));
  EXPECT_EQ(std::string(buffer), std::string(59, 'c'));
  EXPECT_EQ(SendMessageW(w, WM_VLMGETCAPTION, 0, 0), 0);

  EXPECT_EQ(SendMessageW(w, WM_VLMSUPPORTMINIMIZE, 0, 0), 77);
  EXPECT_EQ(SendMessageW(w, WM_VLMREDESIGNSUPPORT, 2, 0), 77);
  EXPECT_EQ(SendMessageW(w, WM_VLMREDESIGNSUPPORT, 1, 0), 0);
  EXPECT_EQ(SendMessageW(w, WM_VLMSWAPCONTROLLER, 1, 0), 0);  // its pane takes part in no chain
  EXPECT_EQ(SendMessageW(w, WM_VLMEXISTSERVICEFORM, 0, 0), 0);
  s.form->FServiceForm = true;
  EXPECT_EQ(SendMessageW(w, WM_VLMEXISTSERVICEFORM, 0, 0), 77);
  s.form->FServiceForm = false;

  SIZE size{};
  EXPECT_EQ(SendMessageW(w, WM_VLMGETFORMDEFAULTSIZE, 0, Address(&size)), 77);
  EXPECT_EQ(size.cx, s.form->FDefaultWidth);
  EXPECT_EQ(size.cy, s.form->FDefaultHeight);
  EXPECT_EQ(SendMessageW(w, WM_VLMGETFORMDEFAULTSIZE, 0, 0), 0);

  DragLayoutParams params{itExcelWorkbookArea, wlLeft, 1, {}, 0, s.tree.host()};
  EXPECT_EQ(SendMessageW(w, WM_VLMGETDRAGLAYOUTPARAMS, 0, Address(&params)), 77);
  EXPECT_EQ(params.Deny, 0);
  EXPECT_EQ(params.Size, 123);
  EXPECT_EQ(SendMessageW(w, WM_VLMGETDRAGLAYOUTPARAMS, 0, 0), 0);

  EXPECT_EQ(SendMessageW(w, WM_VLMSETDRAGFORM, itExcelWorkbookArea, wlRight), 77);
  EXPECT_EQ(s.probe().dragForms, (std::vector<std::pair<int32_t, int32_t>>{{itExcelWorkbookArea, wlRight}}));

  WINDOWPOS position{};
  EXPECT_EQ(SendMessageW(w, WM_VLMSETFLOATINGPOS, 0, Address(&position)), 0);  // a docked form stays put
  EXPECT_EQ(SendMessageW(w, WM_VLMSHOWFLOATING, Address(s.form->FContainerPane->Handle()), Address(&position)), 77);
  EXPECT_EQ(SendMessageW(w, WM_VLMSETFLOATINGPOS, 0, Address(&position)), 77);
  EXPECT_EQ(SendMessageW(w, WM_VLMHIDEFLOATING, 0, 0), 77);
  EXPECT_EQ(SendMessageW(w, WM_VLMMOUSELEAVE, 0, 0), 0);

  SendMessageW(w, WM_VLMFORMSHOW, 0x100, 0);  // only the low byte counts
  EXPECT_FALSE(s.form->GetFormVisible());
  EXPECT_FALSE(IsWindowVisible(w));
  EXPECT_TRUE(s.form->GetVisible()) << "the form stays in its place";
  SendMessageW(w, WM_VLMFORMSHOW, 1, 0);
  EXPECT_TRUE(IsWindowVisible(w));

  Log()->Clear();
  EXPECT_EQ(SendMessageW(w, WM_ENDSESSION, TRUE, 0), 0);
  EXPECT_TRUE(LogHas(L"TvlmForm.WndProc.WM_ENDSESSION"));
}

// The overlay gets the targets back during the message, and only from a real window.
HWND g_overlayAsked = nullptr;
// The message number comes from registration and would be 0 before it. The first test keeps
// WM_NULL, which is also 0, from being taken for it.
LRESULT CALLBACK OverlayProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != 0 && msg == WM_VLMSETDRAGITEMS) g_overlayAsked = window;
  return DefWindowProcW(window, msg, wParam, lParam);
}

TEST(FormMessages, DragItemsGoOnlyToAnOverlayWindow) {
  Shown<PlainForm> s;
  const HWND overlay = vlmtest::CreateTestWindow(L"VlmFormWndProcOverlay", OverlayProc, WS_POPUP, 0, 0, 10, 10);
  EXPECT_EQ(SendMessageW(s.window(), WM_VLMSETDRAGITEMS, 0, 0), 0);
  // Sets the highest bit alone, 1 shifted by 63 in a 64-bit build and by 31 in a 32-bit one. The
  // value is not zero, so a plain null test would let it through, but it names no window.
  EXPECT_EQ(SendMessageW(s.window(), WM_VLMSETDRAGITEMS, static_cast<WPARAM>(1) << (8 * sizeof(WPARAM) - 1), 0), 0);
  EXPECT_EQ(g_overlayAsked, nullptr);
  EXPECT_EQ(SendMessageW(s.window(), WM_VLMSETDRAGITEMS, reinterpret_cast<WPARAM>(overlay), 0), 77);
  // The overlay is called back before SendMessageW returns, so no message loop is needed to see
  // it.
  EXPECT_EQ(g_overlayAsked, overlay);
  DestroyWindow(overlay);
}

// A form that restores instead of floating answers 0 at once and restores itself after.
TEST(FormMessages, ShowFloatingOnARestoringFormActivatesItLater) {
  Shown<PlainForm> s;
  s.probe().restoreFromMinimized = true;
  s.form->SetRegionState(3);
  // The host is disabled on purpose, so that finding it enabled below can be put down to the
  // message.
  EnableWindow(s.tree.host(), FALSE);
  WINDOWPOS position{};
  EXPECT_EQ(SendMessageW(s.window(), WM_VLMSHOWFLOATING, Address(s.form->FContainerPane->Handle()), Address(&position)),
            0);
  EXPECT_TRUE(IsWindowEnabled(s.tree.host()));
  EXPECT_EQ(s.form->RegionState(), 3);
  // The restore waits for the message loop. Before pumping the region is still at 3, afterwards it
  // is at 1.
  xlhost::Host::Pump(20);
  EXPECT_EQ(s.form->RegionState(), 1);
}

// Records what reaches the error routing instead of showing it.
class RoutedErrors : public TvlmExceptionManager {
 public:
  RoutedErrors() { ExceptionManagerInstance = this; }
  ~RoutedErrors() override { ClearExceptionManagerInstance(); }
  void ProcessError(const std::exception& error, const std::wstring& location) override {
    seen.push_back(location + L": " + vcl::ExceptionMessage(error));
  }
  std::vector<std::wstring> seen;
};

// A handler that fails is logged with the message, routed, and answered 0; nothing leaves
// the window procedure, and the form answers the next message as before.
TEST(FormMessages, AFailingHandlerIsLoggedAndAnswered0) {
  RoutedErrors routed;
  Shown<PlainForm> s;
  s.probe().dragLayoutFails = true;
  DragLayoutParams params{};
  params.ItemType = itExcelWorkbookArea;
  params.Layout = wlLeft;
  params.Size = 7;
  Log()->Clear();
  EXPECT_EQ(SendMessageW(s.window(), WM_VLMGETDRAGLAYOUTPARAMS, 0, Address(&params)), 0);
  EXPECT_EQ(s.probe().dragLayoutQueries, 1);
  EXPECT_EQ(params.Size, 7) << "the record is not written back";
  EXPECT_TRUE(LogHas(L"TVlmForm.WndProc(msg= "));
  EXPECT_TRUE(LogHas(L"drag layout broke"));
  ASSERT_EQ(routed.seen.size(), 1u);
  EXPECT_NE(routed.seen[0].find(L"drag layout broke"), std::wstring::npos);
  s.probe().dragLayoutFails = false;
  EXPECT_EQ(SendMessageW(s.window(), WM_VLMGETDRAGLAYOUTPARAMS, 0, Address(&params)), 77);
  EXPECT_EQ(params.Size, 123);
}

// Any other row that fails ends in the procedure's own catch: logged with the message,
// answered 0, and the next message is answered as before.
TEST(FormMessages, AFailingCommandIsLoggedAndAnswered0) {
  Shown<PlainForm> s;
  s.probe().hideHeader = true;
  s.probe().hideHeaderFails = true;
  Log()->Clear();
  EXPECT_EQ(s.Command(vlmHideHeader, 0), 0);
  EXPECT_TRUE(LogHas(L"TVlmForm.WndProc(msg= "));
  EXPECT_TRUE(LogHas(L"header question broke"));
  s.probe().hideHeaderFails = false;
  EXPECT_EQ(s.Command(vlmHideHeader, 0), 77);
}

// A change of the visual style makes the form's theme read its scheme again.
TEST(FormMessages, ThemeChangeRefreshesTheFormsTheme) {
  Shown<PlainForm> s;
  TvlmTheme* theme = s.form->FTheme;
  ASSERT_NE(theme, nullptr);
  const TvlmColor read = theme->FBackgroundColor;
  theme->SetScheme(tiOffice12Black);
  ASSERT_NE(theme->FBackgroundColor, read) << "the case needs a scheme of other colours";
  SendMessageW(s.window(), WM_THEMECHANGED, 0, 0);
  EXPECT_EQ(theme->FBackgroundColor, read);
}

// A click into the form ends its pane's header highlight.
TEST(FormMessages, MouseActivationEndsThePanesHighlight) {
  Shown<PlainForm> s;
  TvlmContainerPane* pane = s.form->FContainerPane;
  ASSERT_NE(pane, nullptr);
  const HighlightParams params{10, 1, wlLeft, 0, s.window()};
  pane->Highlight(params);
  for (int i = 0; i < 50 && !pane->Highlighted; ++i) xlhost::Host::Pump(10);
  ASSERT_TRUE(pane->Highlighted);
  xlhost::Host::Pump(100);
  ASSERT_TRUE(pane->Highlighted) << "the highlight stays after its blinks";
  SendMessageW(s.window(), WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(s.tree.frame()), MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN));
  xlhost::Host::Pump(50);
  EXPECT_FALSE(pane->Highlighted);
}

// Any add-in may post these numbers: what they point at is checked, and nothing changes.
TEST(FormMessages, GarbageAddressesAreRefused) {
  Shown<PlainForm> s;
  // With a willing form, a key or character record that was accepted by mistake would be answered
  // 77 and not 0.
  s.probe().dialogAnswer = 1;
  vlmtest::BadAddresses bad;
  struct Row {
    const char* name;
    UINT msg;
    WPARAM wParam;
    // Tells which way the data goes. Where the form fills the memory, the addresses tried are
    // those that cannot be written; where it reads a record, those that cannot be read.
    bool write;
  };
  const Row rows[] = {
      {"picture", WM_VLMGETPICTURE, 0, true},
      {"caption", WM_VLMGETCAPTION, 0, true},
      {"drag layout", WM_VLMGETDRAGLAYOUTPARAMS, 0, true},
      {"default size", WM_VLMGETFORMDEFAULTSIZE, 0, true},
      {"floating position", WM_VLMSETFLOATINGPOS, 0, false},
      {"dialog key", WM_VLMCOMMAND, vlmDialogKey, false},
      {"key message", WM_VLMCOMMAND, vlmKeyMessage, false},
      {"short cut", WM_VLMCOMMAND, vlmShortCut, false},
      {"dialog char", WM_VLMCOMMAND, vlmDialogChar, false},
  };
  for (const Row& row : rows) {
    for (const vlmtest::BadAddress& b : row.write ? bad.Unwritable() : bad.Unreadable()) {
      // Cleared for each address, since otherwise the warning about the one before would count for
      // this one too.
      Log()->Clear();
      EXPECT_EQ(SendMessageW(s.window(), row.msg, row.wParam, b.value), 0) << row.name << " at " << b.name;
      EXPECT_TRUE(LogHas(L"*!* ")) << row.name << " at " << b.name << ": no warning";
    }
  }
  // A target window of another process, and a window handle that names nothing.
  DragLayoutParams params{itExcelWorkbookArea, wlLeft, 1, {}, 0, GetDesktopWindow()};
  EXPECT_EQ(SendMessageW(s.window(), WM_VLMGETDRAGLAYOUTPARAMS, 0, Address(&params)), 0);
  EXPECT_EQ(params.Deny, 1);
  EXPECT_EQ(s.Command(vlmRestoreFocus, 0x7FFF0), 0);
  // The form's own functions were not reached for any of the bad values: the address or window is
  // checked before the form is asked.
  EXPECT_EQ(s.probe().dragLayoutQueries, 0);
  EXPECT_TRUE(s.probe().dialogKeys.empty());
  EXPECT_TRUE(s.probe().dialogChars.empty());
  EXPECT_TRUE(s.form->GetVisible());
}

// Readable records that say nothing a form could take: the bytes of this program's own
// image, and records made to look almost right.
TEST(FormMessages, ReadableRecordsThatMeanNothingAreRefused) {
  Shown<PlainForm> s;
  s.probe().dialogAnswer = 1;
  s.probe().ForgetAsked();
  const auto image = reinterpret_cast<LPARAM>(GetModuleHandleW(nullptr));
  const RECT placed = vlmtest::RectIn(s.window(), GetParent(s.window()));
  const int state = s.form->RegionState();
  const UINT messages[] = {WM_VLMGETDRAGLAYOUTPARAMS, WM_VLMSETFLOATINGPOS, WM_VLMSHOWFLOATING,
                           WM_VLMDRAGOVERMINIMIZED,   WM_VLMSETDRAGFORM};
  const WPARAM commands[] = {vlmDialogKey, vlmKeyMessage, vlmShortCut, vlmDialogChar};
  const HWND pane = s.form->FContainerPane->Handle();
  for (const LPARAM at : {image, image + 0x40}) {
    for (const UINT msg : messages)
      for (const WPARAM w : {static_cast<WPARAM>(0), reinterpret_cast<WPARAM>(pane), static_cast<WPARAM>(at)})
        EXPECT_EQ(SendMessageW(s.window(), msg, w, at), 0) << msg;
    for (const WPARAM c : commands) EXPECT_EQ(s.Command(static_cast<int32_t>(c), at), 0) << c;
  }
  // Almost right: a key record of no key message, a key of another process's window, a
  // drop on no layout, a drag question about kind 999.
  MSG notAKey = KeyRecord(WM_MOUSEMOVE, VK_TAB);
  MSG foreignWindow = KeyRecord(WM_KEYDOWN, VK_TAB);
  foreignWindow.hwnd = GetDesktopWindow();
  for (const WPARAM c : commands)
    for (const MSG* record : {&notAKey, &foreignWindow}) {
      Log()->Clear();
      EXPECT_EQ(s.Command(static_cast<int32_t>(c), Address(record)), 0) << c;
      EXPECT_TRUE(LogHas(L"*!* ")) << c;
    }
  EXPECT_EQ(SendMessageW(s.window(), WM_VLMSETDRAGFORM, itExcelWorkbookArea, 3), 0);
  for (const LPARAM state : {0, 4, 0xFF}) EXPECT_EQ(s.Command(vlmExistAllowedRegionState, state), 0) << state;
  EXPECT_TRUE(s.probe().allowedStates.empty()) << "the form is asked only about states";
  DragOverMinimizedParams farAway{0, 40000, 10, nullptr, 0, 0};
  Log()->Clear();
  EXPECT_EQ(SendMessageW(s.window(), WM_VLMDRAGOVERMINIMIZED, 0, Address(&farAway)), 0);
  EXPECT_TRUE(LogHas(L"*!* WM_VLMDRAGOVERMINIMIZED"));
  DragLayoutParams odd{999, wlLeft, 0, {}, 0, nullptr};
  EXPECT_EQ(SendMessageW(s.window(), WM_VLMGETDRAGLAYOUTPARAMS, 0, Address(&odd)), 0);

  EXPECT_TRUE(s.probe().dialogKeys.empty());
  EXPECT_TRUE(s.probe().dialogChars.empty());
  EXPECT_TRUE(s.probe().dragForms.empty());
  EXPECT_EQ(s.probe().dragLayoutQueries, 0);
  EXPECT_TRUE(g_controlMessages.empty());
  EXPECT_FALSE(s.form->FFloating);
  EXPECT_EQ(s.form->RegionState(), state);
  const RECT after = vlmtest::RectIn(s.window(), GetParent(s.window()));
  EXPECT_TRUE(EqualRect(&placed, &after));
  // The same messages with meaningful records still act.
  MSG tab = KeyRecord(WM_KEYDOWN, VK_TAB);
  s.Command(vlmDialogKey, Address(&tab));
  EXPECT_EQ(s.probe().dialogKeys.size(), 1u);
  SendMessageW(s.window(), WM_VLMSETDRAGFORM, itExcelWorkbookArea, wlRight);
  EXPECT_EQ(s.probe().dragForms.size(), 1u);
}

// In design mode the engine's messages are the class library's, like any other.
TEST(FormMessages, DesignModeLeavesEveryMessageToTheClassLibrary) {
  auto* form = vcl::Create<PlainForm>(nullptr);
  // The form is neither placed nor shown. Its window alone is enough, because this mode is decided
  // before any engine message is looked at.
  form->SetDesigning(true);
  EXPECT_EQ(SendMessageW(form->Handle(), WM_VLMSUPPORTMINIMIZE, 0, 0), 0);
  EXPECT_EQ(SendMessageW(form->Handle(), WM_VLMREDESIGNSUPPORT, 2, 0), 0);
  EXPECT_EQ(SendMessageW(form->Handle(), WM_VLMCOMMAND, vlmHideHeader, 0), 0);
  // While the form does not ask to hide its header, 0 would be the normal answer too. Now 77 would
  // be due, and the 0 can come from design mode alone; the same message gives 77 once the mode is
  // off.
  form->probe.hideHeader = true;
  EXPECT_EQ(SendMessageW(form->Handle(), WM_VLMCOMMAND, vlmHideHeader, 0), 0);
  form->SetDesigning(false);
  EXPECT_EQ(SendMessageW(form->Handle(), WM_VLMCOMMAND, vlmHideHeader, 0), 77);
  vcl::Free(form);
}

// ---- the window behaviours ----

// After the class library has painted, the form's own hook for its region state.
TEST(FormBehaviour, PaintHooksFollowTheRegionState) {
  Shown<PlainForm> s;
  // Painting may bring its frame's WM_NCPAINT along, so each message counts at least once.
  for (UINT msg : {WM_PAINT, WM_NCPAINT}) {
    const int before = s.probe().normalPaints;
    // For WM_NCPAINT a wParam of 1 stands for the whole frame instead of a region handle; WM_PAINT
    // takes no parameters.
    SendMessageW(s.window(), msg, msg == WM_NCPAINT ? 1 : 0, 0);
    EXPECT_GT(s.probe().normalPaints, before) << msg;
  }
  EXPECT_EQ(s.probe().minimizedPaints, 0);
  // The field is set directly. SetRegionState would also hide the form and store the state, and
  // this test is just about which hook is chosen.
  s.form->FFormRegion->FState = 3;
  const int normal = s.probe().normalPaints;
  SendMessageW(s.window(), WM_PAINT, 0, 0);
  EXPECT_GT(s.probe().minimizedPaints, 0);
  EXPECT_EQ(s.probe().normalPaints, normal);
  s.form->FFormRegion->FState = 1;
}

// Office 2010 would show the form window of a minimized region; a floating form or
// another version keeps its flags.
TEST(FormBehaviour, Version14KeepsAMinimizedFormHidden) {
  struct Row {
    int32_t version;
    int32_t state;
    bool floating;
    // Whether SWP_SHOWWINDOW must be gone afterwards. The first row meets all three conditions,
    // version 14, state 3 and docked; each other row changes one of them and must keep the flag.
    bool stripped;
  } rows[] = {{hvVersion14, 3, false, true},
              {hvVersion12, 3, false, false},
              {hvVersion14, 1, false, false},
              {hvVersion14, 3, true, false}};
  for (const Row& row : rows) {
    Shown<PlainForm> s;
    s.form->FHostVersion = row.version;
    s.form->FFormRegion->FState = static_cast<uint8_t>(row.state);
    s.form->FFloating = row.floating;
    // The form edits this structure in place while the message is handled, so the flags are read
    // from the same variable afterwards.
    WINDOWPOS position{s.window(), nullptr, 0, 0, 10, 10, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER};
    SendMessageW(s.window(), WM_WINDOWPOSCHANGING, 0, Address(&position));
    EXPECT_EQ((position.flags & SWP_SHOWWINDOW) == 0, row.stripped) << row.version << " " << row.state;
    // Returned to docked before the form is freed at the end of the row, because it was never
    // really made to float.
    s.form->FFloating = false;
  }
}

// A floating form gets a frame of its border width on every side; a window smaller than
// its frame keeps an empty client area rather than an inverted one.
TEST(FormBehaviour, NonClientInsetsOfAFloatingForm) {
  Shown<PlainForm> s;
  NCCALCSIZE_PARAMS params{};
  params.rgrc[0] = RECT{100, 100, 300, 250};
  SendMessageW(s.window(), WM_NCCALCSIZE, TRUE, Address(&params));
  // What the class library leaves of the rectangle is the baseline; the floating results are
  // compared with it, not with the raw input.
  const RECT docked = params.rgrc[0];
  EXPECT_EQ(docked.right - docked.left, 200) << "border width 0 when not floating";

  s.form->FFloating = true;
  params.rgrc[0] = RECT{100, 100, 300, 250};
  SendMessageW(s.window(), WM_NCCALCSIZE, TRUE, Address(&params));
  // Six pixels go on each side, so the client width drops from 200 to 200 - 12 = 188.
  EXPECT_EQ(params.rgrc[0].left, docked.left + 6);
  EXPECT_EQ(params.rgrc[0].top, docked.top + 6);
  EXPECT_EQ(params.rgrc[0].right, docked.right - 6);
  EXPECT_EQ(params.rgrc[0].bottom, docked.bottom - 6);

  // A window of 8 by 4 cannot hold two borders of 6. Plain subtraction would put the left edge at
  // 106 and the right one at 102.
  params.rgrc[0] = RECT{100, 100, 108, 104};
  SendMessageW(s.window(), WM_NCCALCSIZE, TRUE, Address(&params));
  EXPECT_LE(params.rgrc[0].left, params.rgrc[0].right);
  EXPECT_LE(params.rgrc[0].top, params.rgrc[0].bottom);

  // With wParam FALSE the message carries a bare rectangle instead of NCCALCSIZE_PARAMS. The form
  // still floats here, yet no border is taken off.
  RECT rect{100, 100, 300, 250};
  SendMessageW(s.window(), WM_NCCALCSIZE, FALSE, Address(&rect));
  EXPECT_EQ(rect.right - rect.left, 200) << "wParam 0: the class library's handling only";
  s.form->FFloating = false;
}

// What the host frame was posted, taken from its queue.
std::vector<WPARAM> NcActivatePosts(HWND window) {
  // Equal bounds in the filter take out WM_NCACTIVATE and leave other messages queued. Removing
  // them means that each call returns what was posted since the last one.
  std::vector<WPARAM> posts;
  MSG message{};
  while (PeekMessageW(&message, window, WM_NCACTIVATE, WM_NCACTIVATE, PM_REMOVE)) posts.push_back(message.wParam);
  return posts;
}

// The host frame's caption stays active while the focus is in the form, and only loses
// it when the activation leaves the frame.
TEST(FormBehaviour, CaptionActivationOfTheHostFrame) {
  Shown<PlainForm> s;
  const HWND frame = s.tree.frame();
  const HWND other = vlmtest::CreateTestWindow(L"VlmFormWndProcOther", DefWindowProcW, WS_POPUP, 0, 0, 10, 10);
  // Throws away what showing the form has already posted, so that the first row starts with an
  // empty queue.
  NcActivatePosts(frame);
  struct Row {
    const char* name;
    WPARAM wParam;
    HWND lParam;
    // The wParam values expected in the frame's queue: 1 draws its caption active, 0 inactive, and
    // an empty list means that the caption is left as it is.
    std::vector<WPARAM> posts;
  } rows[] = {
      {"activated", WA_ACTIVE, nullptr, {1}},
      {"activated by click while minimized", MAKEWPARAM(WA_CLICKACTIVE, 1), nullptr, {1}},
      {"deactivated for a window of the frame", WA_INACTIVE, s.tree.host(), {}},
      {"deactivated for the frame itself", WA_INACTIVE, frame, {}},
      {"deactivated for another window", WA_INACTIVE, other, {0}},
      {"deactivated for no window of this thread", WA_INACTIVE, nullptr, {0}},
      // The high word is the minimized flag, not an activation.
      {"deactivated while minimized", MAKEWPARAM(WA_INACTIVE, 1), other, {0}},
  };
  for (const Row& row : rows) {
    SendMessageW(s.window(), WM_ACTIVATE, row.wParam, Address(row.lParam));
    EXPECT_EQ(NcActivatePosts(frame), row.posts) << row.name;
  }
  DestroyWindow(other);
}

// A form that is not placed has no frame to post to: nothing lands in the thread's queue.
TEST(FormBehaviour, UnplacedFormPostsNoCaptionActivation) {
  TvlmForm* form = vcl::Create<TvlmForm>(nullptr);
  MSG message{};
  // A window value of -1 selects messages that belong to the thread and to no window, which is
  // where a post to a null handle ends up. They are drained first, so that what is found below
  // comes from the two activations.
  while (PeekMessageW(&message, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE)) {
  }
  SendMessageW(form->Handle(), WM_ACTIVATE, WA_ACTIVE, 0);
  SendMessageW(form->Handle(), WM_ACTIVATE, WA_INACTIVE, 0);
  EXPECT_FALSE(PeekMessageW(&message, reinterpret_cast<HWND>(-1), WM_NCACTIVATE, WM_NCACTIVATE, PM_REMOVE));
  vcl::Free(form);
}

}  // namespace
