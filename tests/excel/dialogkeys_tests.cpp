// Keys typed into a pane form's controls in the stand-in host, through Excel's hook set as
// the manager makes it: Tab and Shift+Tab cycle the focus, Enter presses the default
// button, Esc the cancel button, Alt+letter the control of that accelerator; what the form
// does not take stays the host's, and keys in the grid stay the grid's.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "classlib/ClassRegistry.h"
#include "classlib/StdCtrls.h"
#include "engine/vlmEngine.h"
#include "engine/base/vlmLog.h"
#include "excel/vlmxlFormsManager.h"
#include "engine/hooks/vlmXlHook.h"
#include "excel/vlmxlTaskPane.h"
#include "tests/common/guarded_memory.h"
#include "tests/common/user_answers.h"
#include "xlhost/host.h"

#include "excel_session.h"

VLMTEST_GUARDED_OPERATORS

namespace {

using excel_tests::Dialogs;

// A pane form made of its stored settings: a label for the edit box, a check box, a
// default and a cancel button, stored in another order than their tab order.
class TKeysPane : public vlmxl::TvlmExcelTaskPane {
 public:
  using vlmxl::TvlmExcelTaskPane::TvlmExcelTaskPane;
  std::wstring ClassName() const override { return L"TKeysPane"; }
  std::vector<std::wstring> FormResourceChain() const override { return {L"TvlmExcelTaskPane", ClassName()}; }
};

class Environment : public ::testing::Environment {
 public:
  void SetUp() override {
    vlm::InitializeEngineModule();
    vlmxl::InitializeExcelModule();
    vcl::RegisterComponentClass(L"TKeysPane", vcl::ComponentClass<TKeysPane>());
    vcl::RegisterComponentClass(L"TLabel", vcl::ComponentClass<vcl::TLabel>());
    vcl::RegisterComponentClass(L"TEdit", vcl::ComponentClass<vcl::TEdit>());
    vcl::RegisterComponentClass(L"TButton", vcl::ComponentClass<vcl::TButton>());
    vcl::RegisterComponentClass(L"TCheckBox", vcl::ComponentClass<vcl::TCheckBox>());
  }
  void TearDown() override { vlm::FinalizeEngineModule(); }
};
::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new Environment);

constexpr wchar_t kAddInName[] = L"coVlmDialogKeysTest";

// The key-downs that the host's own loop took from the queue, whichever window they were
// for: a key the hook consumed never gets there.
std::vector<std::pair<UINT, WPARAM>> g_retrieved;
HHOOK g_getMessage = nullptr;

LRESULT CALLBACK GetMessageProc(int code, WPARAM wParam, LPARAM lParam) {
  const auto* msg = reinterpret_cast<const MSG*>(lParam);
  if (code == HC_ACTION && wParam == PM_REMOVE && msg && (msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN) &&
      msg->wParam != VK_MENU && msg->wParam != VK_SHIFT && msg->wParam != VK_CONTROL)
    g_retrieved.emplace_back(msg->message, msg->wParam);
  return CallNextHookEx(g_getMessage, code, wParam, lParam);
}

class DialogKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    excel_tests::DeleteAddInKeys(kAddInName);
    // The hook set gets pages of its own: a handler that frees it shows any later touch.
    guard = std::make_unique<vlmtest::GuardedPages>(std::initializer_list<size_t>{
        sizeof(vlm::TvlmXlHook), sizeof(vlm::TvlmXLMessageHook), sizeof(vlm::TvlmXLKeyBoardHook)});
    session = std::make_unique<excel_tests::Connected>(L"12.0", true, kAddInName);
    auto* item = session->manager->Items()->Add();
    item->SetPosition(vlmxl::pTop);
    item->SetTaskPaneClassName(L"TKeysPane");
    session->Start();
    pane = item->FirstInstance();
    ASSERT_NE(pane, nullptr);
    edit = dynamic_cast<vcl::TEdit*>(pane->FindComponent(L"NameEdit"));
    box = dynamic_cast<vcl::TCheckBox*>(pane->FindComponent(L"AgreeBox"));
    ok = dynamic_cast<vcl::TButton*>(pane->FindComponent(L"OkButton"));
    cancel = dynamic_cast<vcl::TButton*>(pane->FindComponent(L"CancelButton"));
    ASSERT_TRUE(edit && box && ok && cancel);
    ok->OnClick = [this](vcl::TComponent* sender) {
      EXPECT_EQ(sender, ok);
      clicks.push_back("ok");
    };
    cancel->OnClick = [this](vcl::TComponent*) { clicks.push_back("cancel"); };
    box->OnClick = [this](vcl::TComponent*) { clicks.push_back(box->Checked() ? "checked" : "unchecked"); };
    g_getMessage = SetWindowsHookExW(WH_GETMESSAGE, GetMessageProc, nullptr, GetCurrentThreadId());
    ASSERT_NE(g_getMessage, nullptr);
  }
  void TearDown() override {
    if (g_getMessage) UnhookWindowsHookEx(g_getMessage);
    g_getMessage = nullptr;
    session.reset();
    guard.reset();
    excel_tests::DeleteAddInKeys(kAddInName);
  }

  // The control with the focus, by its stored name; "grid" for Excel's, "?" for another.
  std::string Focus() const {
    const HWND focus = GetFocus();
    if (focus == session->host->Workbook()) return "grid";
    for (const wchar_t* name : {L"NameEdit", L"AgreeBox", L"OkButton", L"CancelButton"}) {
      auto* control = dynamic_cast<vcl::TWinControl*>(pane->FindComponent(name));
      if (control && control->Handle() == focus) {
        const std::wstring wide = name;
        return std::string(wide.begin(), wide.end());
      }
    }
    return "?";
  }

  void Press(WORD vk, std::vector<WORD> modifiers = {}) {
    clicks.clear();
    g_retrieved.clear();
    session->host->ClearReceivedKeys();
    session->host->PressKey(vk, std::move(modifiers));
  }

  bool HostRetrieved(WORD vk) const {
    for (const auto& [msg, key] : g_retrieved)
      if (key == vk) return true;
    return false;
  }

  bool GridReceived(WORD vk) const {
    for (const xlhost::ReceivedKey& k : session->host->ReceivedKeys())
      if ((k.message == WM_KEYDOWN || k.message == WM_SYSKEYDOWN) && k.wParam == vk) return true;
    return false;
  }

  std::unique_ptr<vlmtest::GuardedPages> guard;
  std::unique_ptr<excel_tests::Connected> session;
  vlmxl::TvlmExcelTaskPane* pane = nullptr;
  vcl::TEdit* edit = nullptr;
  vcl::TCheckBox* box = nullptr;
  vcl::TButton* ok = nullptr;
  vcl::TButton* cancel = nullptr;
  std::vector<std::string> clicks;
};

TEST_F(DialogKeys, TabAndShiftTabCycleTheControlsInTabOrder) {
  Dialogs dialogs;
  session->host->Focus(edit->Handle());
  ASSERT_EQ(Focus(), "NameEdit");
  ASSERT_EQ(session->manager->XlHook()->ActiveForm(), pane->Handle()) << "the pane has the focus";
  struct Step {
    std::vector<WORD> modifiers;
    const char* focus;
  };
  const Step steps[] = {
      {{}, "AgreeBox"},     {{}, "OkButton"},          {{}, "CancelButton"},
      {{}, "NameEdit"},     // round again
      {{VK_SHIFT}, "CancelButton"},                    // and back, round the other way
      {{VK_SHIFT}, "OkButton"}, {{VK_SHIFT}, "AgreeBox"}, {{VK_SHIFT}, "NameEdit"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.modifiers.empty() ? "Tab to " : "Shift+Tab to ") + step.focus);
    Press(VK_TAB, step.modifiers);
    EXPECT_EQ(Focus(), step.focus);
    EXPECT_FALSE(HostRetrieved(VK_TAB)) << "taken from the host";
    EXPECT_TRUE(clicks.empty());
  }
  // A control that cannot take the focus is passed over.
  box->SetEnabled(false);
  Press(VK_TAB);
  EXPECT_EQ(Focus(), "OkButton");
  EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(DialogKeys, EnterPressesTheDefaultButtonAndEscTheCancelButtonOnce) {
  Dialogs dialogs;
  struct Case {
    const char* what;
    vcl::TWinControl* focus;
    WORD vk;
    std::vector<WORD> modifiers;
    std::vector<std::string> clicks;
  };
  const Case cases[] = {
      {"Enter in the edit box", edit, VK_RETURN, {}, {"ok"}},
      {"Enter on the check box", box, VK_RETURN, {}, {"ok"}},
      {"Enter on the cancel button presses that one", cancel, VK_RETURN, {}, {"cancel"}},
      {"Esc in the edit box", edit, VK_ESCAPE, {}, {"cancel"}},
      {"Esc on the default button", ok, VK_ESCAPE, {}, {"cancel"}},
      {"Ctrl+Enter presses nothing", edit, VK_RETURN, {VK_CONTROL}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    session->host->Focus(c.focus->Handle());
    ASSERT_TRUE(c.focus->Focused());
    Press(c.vk, c.modifiers);
    EXPECT_EQ(clicks, c.clicks);
    EXPECT_FALSE(GridReceived(c.vk));
    EXPECT_TRUE(c.focus->Focused()) << "pressing a button by its key leaves the focus";
  }
  EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(DialogKeys, AltLetterReachesTheControlOfItsAccelerator) {
  Dialogs dialogs;
  session->host->Focus(cancel->Handle());
  Press('A', {VK_MENU});
  EXPECT_EQ(Focus(), "AgreeBox");
  EXPECT_TRUE(box->Checked());
  EXPECT_EQ(SendMessageW(box->Handle(), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(clicks, (std::vector<std::string>{"checked"}));
  EXPECT_FALSE(HostRetrieved('A')) << "taken from the host";
  Press('A', {VK_MENU});
  EXPECT_FALSE(box->Checked());
  EXPECT_EQ(clicks, (std::vector<std::string>{"unchecked"}));

  // The label's accelerator gives the focus to its edit box; the button's presses it.
  Press('N', {VK_MENU});
  EXPECT_EQ(Focus(), "NameEdit");
  EXPECT_TRUE(clicks.empty());
  Press('O', {VK_MENU});
  EXPECT_EQ(clicks, (std::vector<std::string>{"ok"}));
  EXPECT_EQ(Focus(), "NameEdit");
  EXPECT_TRUE(dialogs.boxes.empty());
}

// What the form does not take goes on to the host's loop; plain letters still reach the
// edit box.
TEST_F(DialogKeys, KeysTheFormDoesNotTakeStayTheHosts) {
  Dialogs dialogs;
  session->host->Focus(edit->Handle());
  Press('Z', {VK_MENU});  // no control has that accelerator
  EXPECT_TRUE(HostRetrieved('Z'));
  EXPECT_EQ(Focus(), "NameEdit");
  Press(VK_TAB, {VK_CONTROL});  // Ctrl+Tab is Excel's next workbook
  EXPECT_TRUE(HostRetrieved(VK_TAB));
  EXPECT_EQ(Focus(), "NameEdit");
  EXPECT_TRUE(clicks.empty());
  // A letter is the edit box's, typed into it by the hook; the host's loop never sees it.
  Press('K');
  EXPECT_FALSE(HostRetrieved('K'));
  EXPECT_EQ(edit->GetText(), L"k");
  EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(DialogKeys, KeysInTheGridStayTheGrids) {
  Dialogs dialogs;
  const HWND grid = session->host->Workbook();
  session->host->Focus(grid);
  ASSERT_EQ(Focus(), "grid");
  const struct {
    WORD vk;
    std::vector<WORD> modifiers;
  } keys[] = {{VK_TAB, {}}, {VK_TAB, {VK_SHIFT}}, {VK_RETURN, {}}, {VK_ESCAPE, {}}, {'A', {VK_MENU}}, {'O', {VK_MENU}}};
  for (const auto& k : keys) {
    SCOPED_TRACE(k.vk);
    Press(k.vk, k.modifiers);
    EXPECT_TRUE(GridReceived(k.vk));
    EXPECT_EQ(Focus(), "grid");
    EXPECT_TRUE(clicks.empty());
  }
  EXPECT_FALSE(box->Checked());
  EXPECT_TRUE(dialogs.boxes.empty());
}

// The cancel button's handler ends the pane and the add-in: the key's way back through the
// control, the form and the hook touches none of them.
TEST_F(DialogKeys, ACancelHandlerThatFreesTheAddInEndsTheKeyQuietly) {
  Dialogs dialogs;
  session->host->Focus(edit->Handle());
  const HWND form = pane->Handle();
  cancel->OnClick = [this](vcl::TComponent*) {
    clicks.push_back("cancel");
    session->Stop();
  };
  ASSERT_GE(vlmtest::GuardedPages::Guarded(), 3);
  Press(VK_ESCAPE);
  EXPECT_EQ(clicks, (std::vector<std::string>{"cancel"}));
  EXPECT_FALSE(IsWindow(form));
  EXPECT_EQ(vlmtest::GuardedPages::Faults(), 0) << "the freed hook set was touched";
  // The host goes on: its grid takes keys again.
  session->host->Focus(session->host->Workbook());
  session->host->ClearReceivedKeys();
  session->host->PressKey('B');
  EXPECT_TRUE(GridReceived('B'));
  EXPECT_TRUE(dialogs.boxes.empty());
}

// A pane's handler ends the add-in, or shows a message box (a nested loop), while the hook
// set tells it of the focus, of a key or of a cell edit: the hook set goes inside its own
// call and touches nothing of itself after, and the host runs on.
TEST(FreedFromAnEvent, AHandlerThatEndsTheAddInOrShowsABoxLeavesTheHostRunning) {
  enum Event { kEnter, kExit, kKeyFilter, kCellEdit };
  const struct {
    const char* what;
    Event event;
    bool ends;  // else it shows a message box
  } cases[] = {{"OnVLMEnter ends the add-in", kEnter, true},
               {"OnVLMExit ends the add-in", kExit, true},
               {"OnVLMKeyFilter ends the add-in", kKeyFilter, true},
               {"OnVLMBeforeCellEdit ends the add-in", kCellEdit, true},
               {"OnVLMEnter shows a box", kEnter, false},
               {"OnVLMExit shows a box", kExit, false},
               {"OnVLMKeyFilter shows a box", kKeyFilter, false}};
  static constexpr wchar_t kBoxCaption[] = L"Pane event handler";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    excel_tests::DeleteAddInKeys(kAddInName);
    Dialogs dialogs;
    vlmtest::GuardedPages guard{sizeof(vlm::TvlmXlHook), sizeof(vlm::TvlmXLMessageHook), sizeof(vlm::TvlmXLKeyBoardHook)};
    auto session = std::make_unique<excel_tests::Connected>(L"12.0", true, kAddInName);
    auto* item = session->manager->Items()->Add();
    item->SetPosition(vlmxl::pTop);
    item->SetTaskPaneClassName(L"TKeysPane");
    session->Start();
    ASSERT_GE(vlmtest::GuardedPages::Guarded(), 3) << "the hook set has pages of its own";
    vlmxl::TvlmExcelTaskPane* pane = item->FirstInstance();
    ASSERT_NE(pane, nullptr);
    auto* edit = dynamic_cast<vcl::TEdit*>(pane->FindComponent(L"NameEdit"));
    ASSERT_NE(edit, nullptr);
    const HWND editWindow = edit->Handle();
    int heard = 0;
    const auto act = [&] {
      if (++heard != 1) return;
      if (c.ends)
        session->Stop();
      else
        MessageBoxW(nullptr, L"handled", kBoxCaption, MB_OK);
    };
    auto answerer = std::make_unique<vlmtest::BoxAnswerer>(kBoxCaption);
    if (c.event == kExit || c.event == kKeyFilter) session->host->Focus(editWindow);
    switch (c.event) {
      case kEnter:
        pane->OnVLMEnter = [&](vcl::TComponent*, auto&) { act(); };
        session->host->Focus(editWindow);
        break;
      case kExit:
        pane->OnVLMExit = [&](vcl::TComponent*, auto&) { act(); };
        session->host->Focus(session->host->Workbook());
        break;
      case kKeyFilter:
        pane->OnVLMKeyFilter = [&](vcl::TComponent*, vlmxl::TvlmKeyFilterEventArgs&) { act(); };
        session->host->PressKey(VK_F5);  // only keys the host may want are filtered
        break;
      case kCellEdit:
        pane->OnVLMBeforeCellEdit = [&](vcl::TComponent*, auto&) { act(); };
        session->host->BeginCellEdit(false);
        break;
    }
    EXPECT_EQ(answerer->Answered(), c.ends ? 0 : 1);
    answerer.reset();
    // The filter hears the key's press and its release, unless the first ended the add-in.
    EXPECT_EQ(heard, c.event == kKeyFilter && !c.ends ? 2 : 1);
    EXPECT_EQ(IsWindow(editWindow) != FALSE, !c.ends) << "the pane goes with the add-in, and only then";
    EXPECT_EQ(vlmtest::GuardedPages::Faults(), 0) << "a freed object was touched";
    if (c.event == kCellEdit) session->host->EndCellEdit();
    session->host->Focus(session->host->Workbook());
    session->host->ClearReceivedKeys();
    session->host->PressKey('B');
    EXPECT_FALSE(session->host->ReceivedKeys().empty()) << "the host takes keys again";
    EXPECT_TRUE(dialogs.boxes.empty());
    session.reset();
  }
  excel_tests::DeleteAddInKeys(kAddInName);
}

// The hook switches stored under the add-in's own key decide which hooks the manager's
// hook set makes: without the keyboard hook, keys in the pane stay the host's.
TEST(HookSwitches, StoredUnderTheAddInsKeyReachTheManagersHookSet) {
  const struct {
    const wchar_t* value;
    bool keyboard;
    bool messages;
  } cases[] = {{L"ehKeyboard", false, true}, {L"ehCallWndProc", true, false}, {nullptr, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? "off" : "none stored");
    excel_tests::DeleteAddInKeys(kAddInName);
    const std::wstring settings = std::wstring(L"Software\\") + kAddInName + L"\\Settings";
    const DWORD zero = 0;
    if (c.value) {
      ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, settings.c_str(), c.value, REG_DWORD, &zero, sizeof(zero)),
                ERROR_SUCCESS);
    }
    Dialogs dialogs;
    {
      excel_tests::Connected session(L"12.0", true, kAddInName);
      auto* item = session.manager->Items()->Add();
      item->SetPosition(vlmxl::pTop);
      item->SetTaskPaneClassName(L"TKeysPane");
      session.Start();
      vlm::TvlmXlHook* hook = session.manager->XlHook();
      ASSERT_NE(hook, nullptr);
      EXPECT_EQ(hook->KeyboardHook() != nullptr, c.keyboard);
      EXPECT_EQ(hook->MessageHook() != nullptr, c.messages);
      if (c.messages) {
        auto* edit = dynamic_cast<vcl::TEdit*>(item->FirstInstance()->FindComponent(L"NameEdit"));
        ASSERT_NE(edit, nullptr);
        session.host->Focus(edit->Handle());
        g_getMessage = SetWindowsHookExW(WH_GETMESSAGE, GetMessageProc, nullptr, GetCurrentThreadId());
        g_retrieved.clear();
        session.host->PressKey(VK_TAB);
        UnhookWindowsHookEx(g_getMessage);
        g_getMessage = nullptr;
        const bool hostGotTab = !g_retrieved.empty() && g_retrieved[0].second == VK_TAB;
        EXPECT_EQ(hostGotTab, !c.keyboard);
        EXPECT_EQ(edit->Focused(), !c.keyboard);
      }
    }
    EXPECT_TRUE(dialogs.boxes.empty());
  }
  excel_tests::DeleteAddInKeys(kAddInName);
}

}  // namespace
