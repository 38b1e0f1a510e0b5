// The task-pane manager's life cycle on an add-in module connected to the stand-in host.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "classlib/Application.h"
#include "classlib/ClassRegistry.h"
#include "classlib/Exceptions.h"
#include "classlib/FormResources.h"
#include "engine/base/vlmDialogs.h"
#include "engine/base/vlmErrors.h"
#include "engine/base/vlmLog.h"
#include "excel/vlmxlFormsManager.h"
#include "framework/AddInModule.h"
#include "sdk/addin_connection.h"
#include "xlhost/host.h"

#include "excel_session.h"

namespace {

using excel_tests::Connected;
using excel_tests::Dialogs;

// The search covers everything logged since the last Clear, so a match shows that a line was
// written, not when or how often. Where the moment matters, a test clears the log first.
bool LogHas(const std::wstring& text) { return vlm::Log()->GetText().find(text) != std::wstring::npos; }

// The search resumes one character after each match, so overlapping matches count too: "aa" occurs
// twice in "aaa". The text sought must not be empty, since that would match at every position.
size_t LogCount(const std::wstring& text) {
  const std::wstring all = vlm::Log()->GetText();
  size_t n = 0;
  for (size_t at = all.find(text); at != std::wstring::npos; at = all.find(text, at + 1)) ++n;
  return n;
}

// pid starts at 0 because GetWindowThreadProcessId leaves it untouched when it fails. A window
// destroyed in the meantime therefore counts as foreign.
bool IsWindowOfThisProcess(HWND hwnd) {
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  return pid == GetCurrentProcessId();
}

// EnumWindows callback. The LPARAM carries the address of the caller's int, which must stay alive
// for the whole enumeration. Returning FALSE would end the walk at the current window and give too
// low a count.
BOOL CALLBACK CountOwnWindow(HWND hwnd, LPARAM count) {
  if (IsWindowOfThisProcess(hwnd)) ++*reinterpret_cast<int*>(count);
  return TRUE;
}

class ManagerTest : public ::testing::Test {
 protected:
  // The log is shared by the whole process, so without this a line left by an earlier test could
  // satisfy LogHas or spoil an expected absence.
  void SetUp() override { vlm::Log()->Clear(); }
};

// --- versions ----------------------------------------------------------------------

struct VersionCase {
  const wchar_t* text;
  // Expected result; 0 stands for a text that matches no known version.
  int code;
};

class VersionCodes : public ::testing::TestWithParam<VersionCase> {};

// The table pins down how much of the text must match. "109.0" ends in "9.0" yet gives 0, so a
// plain substring search would fail here. "12.0.6425" still gives 4 because the build part is
// ignored, while "9" and "9.5" give 0: the ".0" is required.
TEST_P(VersionCodes, MajorVersionComparedWhole) {
  EXPECT_EQ(vlmxl::ExcelVersionCode(GetParam().text), GetParam().code) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Table, VersionCodes,
                         ::testing::Values(VersionCase{L"9.0", 1}, VersionCase{L"10.0", 2}, VersionCase{L"11.0", 3},
                                           VersionCase{L"12.0", 4}, VersionCase{L"14.0", 14},
                                           VersionCase{L"12.0.6425", 4}, VersionCase{L"15.0", 0},
                                           VersionCase{L"16.0", 0}, VersionCase{L"19.0", 0},
                                           VersionCase{L"109.0", 0}, VersionCase{L"9.5", 0}, VersionCase{L"", 0},
                                           VersionCase{L"Excel", 0}, VersionCase{L"9", 0}));

struct StartupCase {
  const wchar_t* version;
  bool visible;
  int code;  // 0: start-up stops with the version error
};

// TEST_P needs a TestWithParam fixture, so this one cannot be ManagerTest and repeats its log
// clearing.
class StartupSequence : public ::testing::TestWithParam<StartupCase> {
 protected:
  void SetUp() override { vlm::Log()->Clear(); }
};

TEST_P(StartupSequence, RunsOnceInOrder) {
  const StartupCase& c = GetParam();
  // Declared before the connected add-in and so destroyed after it, which keeps the recorder in
  // place while the add-in is torn down.
  Dialogs dialogs;
  Connected a(c.version, c.visible);
  int initializeEvents = 0;
  // Starts as a value that is neither null nor the host's window, so a handler that never ran
  // cannot pass the comparison below.
  HWND handleDuringInitialize = reinterpret_cast<HWND>(1);
  a.manager->OnVLMInitialize = [&](vcl::TComponent* sender, vlmxl::TvlmInitializeEventArgs&) {
    EXPECT_EQ(sender, a.manager);
    ++initializeEvents;
    handleDuringInitialize = vcl::Application().Handle();
  };
  a.Start();
  const auto* state = a.manager->State();
  ASSERT_NE(state, nullptr);
  // Expected for the refused versions as well: with "15.0" start-up reports its error and still
  // counts as done.
  EXPECT_TRUE(state->Initialized);
  EXPECT_FALSE(state->Initializing);
  EXPECT_EQ(initializeEvents, 1);
  // The framework set the application handle to the host's main window.
  EXPECT_EQ(handleDuringInitialize, a.host->MainWindow());
  EXPECT_EQ(vcl::Application().Handle(), a.host->MainWindow());
  EXPECT_TRUE(LogHas(L"Excel version: " + std::wstring(c.version)));
  EXPECT_EQ(a.manager->ExcelVersion(), c.code);

  // For example, "12.0" has code 4 and must produce a hidden receiver window and no message box;
  // "15.0" has code 0 and must produce one box and no window.
  if (c.code) {
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_EQ(a.manager->ExcelWindow(), a.host->MainWindow());
    HWND receiver = a.manager->GetReceiverHandle();
    ASSERT_TRUE(IsWindow(receiver));
    wchar_t cls[64], caption[64];
    GetClassNameW(receiver, cls, 64);
    GetWindowTextW(receiver, caption, 64);
    EXPECT_STREQ(cls, L"TvlmReceiverWindow");
    EXPECT_STREQ(caption, L"VLMXlReceiverWindowCaption");
    // The receiver exists as a real window but must never show up in front of the user.
    EXPECT_FALSE(IsWindowVisible(receiver));
    EXPECT_TRUE(LogHas(L"TvlmXLHook.CreateEx"));
  } else {
    // Reported once through the Excel exception manager, and never retried.
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].caption, L"Velmora Extensions error");
    EXPECT_EQ(dialogs.boxes[0].text,
              L"VLM Extensions error (DoAddInInitialize): the add-in has fired an exception.\r\n"
              L"SetExcelVersion: Excel version is not defined. \r\nDo you want to look at the Log?");
    EXPECT_EQ(dialogs.boxes[0].type, static_cast<UINT>(MB_ICONERROR | MB_YESNO));
    EXPECT_EQ(a.manager->GetReceiverHandle(), nullptr);
    EXPECT_FALSE(LogHas(L"TvlmXLHook.CreateEx"));
  }
  // A second initialize only writes its skip line.
  a.module->OnAddInInitialize(a.module);
  EXPECT_EQ(LogCount(L"Skip second TvlmExcelTaskPanesManager.DoAddInInitialize"), 1u);
  EXPECT_EQ(initializeEvents, 1);
  EXPECT_EQ(dialogs.boxes.size(), c.code ? 0u : 1u);

  // Read before the teardown, because the manager is owned by the module and is gone once the
  // module is freed. For a refused version the handle is null, which the check after the free
  // allows for.
  HWND receiver = a.manager->GetReceiverHandle();
  a.module->Disconnect();
  EXPECT_TRUE(LogHas(L"TvlmExcelTaskPanesManager.DoAddInBeginShutdown"));
  EXPECT_TRUE(LogHas(L"TvlmExcelTaskPanesManager.DoAddInFinalize"));
  vcl::Free(a.module);
  // Cleared so that the session object is not left with a pointer to the freed module.
  a.module = nullptr;
  EXPECT_FALSE(receiver && IsWindow(receiver));
  EXPECT_EQ(vlm::ExceptionManagerInstance, nullptr);
  EXPECT_EQ(vlmxl::ExcelTaskPanesManagerInstance(), nullptr);
}

// 11.0 runs with the host both visible and hidden, so start-up is shown not to depend on the main
// window being on screen.
INSTANTIATE_TEST_SUITE_P(Versions, StartupSequence,
                         ::testing::Values(StartupCase{L"9.0", true, 1}, StartupCase{L"10.0", true, 2},
                                           StartupCase{L"11.0", true, 3}, StartupCase{L"11.0", false, 3},
                                           StartupCase{L"12.0", true, 4}, StartupCase{L"14.0", false, 14},
                                           StartupCase{L"15.0", true, 0}, StartupCase{L"19.0", true, 0}));

TEST_F(ManagerTest, NotExcelDoesNothing) {
  Dialogs dialogs;
  Connected a(L"12.0");
  // Connects by hand instead of calling Start, which would pass the real host object.
  a.module->Connect(nullptr, ext_cm_Startup);  // no host object: not Excel
  a.module->StartupComplete();
  EXPECT_FALSE(a.manager->State()->Initialized);
  EXPECT_FALSE(LogHas(L"TvlmExcelTaskPanesManager.DoAddInInitialize"));
  // The framework still raises its event; it is the manager that declines to act on it.
  EXPECT_TRUE(LogHas(L"Event: OnAddInInitialize"));
}

TEST_F(ManagerTest, LaterConnectionStartsAtOnce) {
  Dialogs dialogs;
  Connected a(L"12.0");
  // The test makes no StartupComplete call of its own: connecting after the host's start-up has to
  // run both the initialize and the startup-complete steps by itself.
  a.module->Connect(a.host->Application(), ext_cm_AfterStartup);
  EXPECT_TRUE(a.manager->State()->Initialized);
  EXPECT_TRUE(LogHas(L"TvlmExcelTaskPanesManager.DoAddInStartupComplete"));
}

// --- creation ----------------------------------------------------------------------

TEST_F(ManagerTest, OwnerChecks) {
  Dialogs dialogs;
  {
    // A refused manager is still constructed and returned, without a state. Nothing owns it, so
    // the test has to free it.
    auto* orphan = vcl::Create<vlmxl::TvlmExcelTaskPanesManager>(nullptr);
    EXPECT_EQ(orphan->State(), nullptr);
    vcl::Free(orphan);
  }
  auto* plain = vcl::Create<vcl::TComponent>();
  auto* onPlain = vcl::Create<vlmxl::TvlmExcelTaskPanesManager>(plain);
  // The refused manager is not left in the owner's component list. That is why it is freed
  // separately, before its would-be owner.
  EXPECT_EQ(plain->ComponentCount(), 0);
  vcl::Free(onPlain);
  vcl::Free(plain);

  auto* module = vcl::Create<vlmfw::TvlmCOMAddInModule>();
  auto* first = vcl::Create<vlmxl::TvlmExcelTaskPanesManager>(module);
  auto* second = vcl::Create<vlmxl::TvlmExcelTaskPanesManager>(module);
  EXPECT_EQ(module->ComponentCount(), 1);
  EXPECT_EQ(vlmxl::ExcelTaskPanesManagerInstance(), first);
  EXPECT_EQ(second->Items(), nullptr);
  // Only the second manager is freed by hand; the first belongs to the module and goes with it on
  // the next line.
  vcl::Free(second);
  vcl::Free(module);

  // In order of creation: no owner, an owner of the wrong class, an owner that already has a
  // manager.
  const wchar_t* expected[] = {
      L"TvlmExcelTaskPanesManager.Create: The TvlmExcelTaskPanesManager class cannot be contained in the nil class.",
      L"TvlmExcelTaskPanesManager.Create: The TvlmExcelTaskPanesManager class cannot be contained in the TComponent "
      L"class.",
      L"TvlmExcelTaskPanesManager.Create: It isn't possible to place second TvlmExcelTaskPanesManager component!",
  };
  ASSERT_EQ(dialogs.boxes.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(dialogs.boxes[i].text, expected[i]);
    // The plain caption appears even for the third refusal, when a first manager exists, because
    // that manager was never started.
    EXPECT_EQ(dialogs.boxes[i].caption, L"TVLMXExceptionManager.ProcessVLMXError");
  }
  EXPECT_TRUE(LogHas(L"VLM Version:7.0.1210"));
  EXPECT_TRUE(LogHas(L"VLM Extensions Version 7.0.1210"));
  EXPECT_TRUE(LogHas(L"Package: Unknown"));
}

// A manager class of the test that counts its living instances.
class TCountedManager : public vlmxl::TvlmExcelTaskPanesManager {
 public:
  // The count rises only after the base constructor has finished, so an instance whose base
  // constructor threw would not be counted.
  explicit TCountedManager(vcl::TComponent* owner) : vlmxl::TvlmExcelTaskPanesManager(owner) { ++live; }
  ~TCountedManager() override { --live; }
  static int live;
};
int TCountedManager::live = 0;

// Loading a module from its stored settings: the second manager is refused by its owner
// and reported; the loader frees it, skipping its stored items.
TEST_F(ManagerTest, ManagerRefusedWhileLoadingIsFreed) {
  Dialogs dialogs;
  // The stored settings name the class as text, so it must be registered before they are read.
  vcl::RegisterComponentClass(L"TCountedManager", vcl::ComponentClass<TCountedManager>());
  auto* module = vcl::Create<vlmfw::TvlmCOMAddInModule>();
  EXPECT_NO_THROW(vcl::ReadFormResources(*module, GetModuleHandleW(nullptr), {L"TTwoManagersModule"}));
  EXPECT_EQ(module->AddInName(), L"coTwoManagers");
  // Two managers were stored and one remains. A refused manager that the loader forgot to free
  // would leave 2 here.
  EXPECT_EQ(TCountedManager::live, 1);
  ASSERT_EQ(module->ComponentCount(), 1);
  auto* first = dynamic_cast<vlmxl::TvlmExcelTaskPanesManager*>(module->Component(0));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Name(), L"first");
  // One item only: the refused manager's stored items must not end up in the first one's
  // collection.
  ASSERT_EQ(first->Items()->Count(), 1);
  EXPECT_EQ(first->Items()->Item(0)->Position(), vlmxl::pTop);
  EXPECT_EQ(vlmxl::ExcelTaskPanesManagerInstance(), first);
  ASSERT_EQ(dialogs.boxes.size(), 1u);
  EXPECT_TRUE(dialogs.Said(L"It isn't possible to place second TvlmExcelTaskPanesManager component!"));
  vcl::Free(module);
  EXPECT_EQ(TCountedManager::live, 0);
  EXPECT_EQ(vlmxl::ExcelTaskPanesManagerInstance(), nullptr);
}

// Freeing a refused manager leaves the running manager's error reporting in place.
TEST_F(ManagerTest, RefusedManagerLeavesTheRunningOnesErrorReporting) {
  Connected a(L"12.0");
  a.Start();
  {
    Dialogs dialogs;
    vcl::Free(vcl::Create<vlmxl::TvlmExcelTaskPanesManager>(a.module));
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    // The running manager words the report here, unlike in OwnerChecks, where none had started.
    EXPECT_EQ(dialogs.boxes[0].caption, L"Velmora Extensions error");
  }
  // A fresh recorder, so the box from the refusal above is not counted again.
  Dialogs dialogs;
  vlm::TvlmExceptionManager::ProcessVLMXError(vcl::Exception(L"Something broke"), L"Later");
  ASSERT_EQ(dialogs.boxes.size(), 1u);
  EXPECT_EQ(dialogs.boxes[0].caption, L"Velmora Extensions error");
}

// Registering the library while it runs builds a module from its settings to read its
// name and frees it again: that manager is no one's instance.
TEST_F(ManagerTest, ThrowawayManagerOfARegistryUpdateLeavesTheRunningOne) {
  Connected a(L"12.0");
  a.Start();
  ASSERT_EQ(vlmxl::ExcelTaskPanesManagerInstance(), a.manager);
  int errors = 0;
  a.manager->OnVLMError = [&](vcl::TComponent* sender, vlmxl::TvlmErrorEventArgs& args) {
    EXPECT_EQ(sender, a.manager);
    ++errors;
    // Marking the error as handled suppresses the message box, so the final check can expect none.
    args.Handled = true;
  };
  {
    Dialogs dialogs;
    // A module of its own, so the rule of one manager per module does not refuse the throwaway.
    auto* spare = vcl::Create<vlmfw::TvlmCOMAddInModule>();
    auto* throwaway = vcl::Create<vlmxl::TvlmExcelTaskPanesManager>(spare);
    ASSERT_NE(throwaway->State(), nullptr) << "its own module accepted it";
    EXPECT_EQ(vlmxl::ExcelTaskPanesManagerInstance(), a.manager);
    // Frees the throwaway too, as its owner. Its destruction must not clear the global instance or
    // the error reporting that belong to the running manager.
    vcl::Free(spare);
    EXPECT_TRUE(dialogs.boxes.empty());
  }
  EXPECT_EQ(vlmxl::ExcelTaskPanesManagerInstance(), a.manager);
  ASSERT_NE(vlm::ExceptionManagerInstance, nullptr);
  Dialogs dialogs;
  vlm::TvlmExceptionManager::ProcessVLMXError(vcl::Exception(L"Something broke"), L"Later");
  EXPECT_EQ(errors, 1) << "the running manager still hears of errors";
  EXPECT_TRUE(dialogs.boxes.empty());
}

// --- event chaining ----------------------------------------------------------------

TEST_F(ManagerTest, KeptHandlersRunFirstAndComeBack) {
  Dialogs dialogs;
  xlhost::Options o;
  o.loadAddIns = false;
  xlhost::Host host(o);
  host.Start();
  auto* module = vcl::Create<vlmfw::TvlmCOMAddInModule>();
  std::vector<std::string> calls;
  // Set before the manager is created, because the manager takes over the module's events on
  // creation and keeps the handlers it finds. Assigning it later would replace the manager's own
  // handler.
  module->OnAddInInitialize = [&](vcl::TComponent*) {
    calls.push_back("kept initialize");
    throw std::runtime_error("kept handler fails");
  };
  // An event that starts out empty must also come back empty, not as a wrapper around nothing.
  module->OnAddInFinalize = nullptr;
  auto* manager = vcl::Create<vlmxl::TvlmExcelTaskPanesManager>(module);
  manager->OnVLMInitialize = [&](vcl::TComponent*, vlmxl::TvlmInitializeEventArgs&) {
    calls.push_back("manager initialize");
  };
  module->Connect(host.Application(), ext_cm_Startup);
  // The kept handler's error still reaches the framework, after the manager's part ran.
  EXPECT_THROW(module->StartupComplete(), std::runtime_error);
  EXPECT_EQ(calls, (std::vector<std::string>{"kept initialize", "manager initialize"}));
  EXPECT_TRUE(manager->State()->Initialized);
  EXPECT_TRUE(LogHas(L"TvlmExcelTaskPanesManager.DoAddInStartupComplete"));
  // The kept handler's failure is passed on to the caller, not turned into a report by the
  // manager.
  EXPECT_TRUE(dialogs.boxes.empty());
  module->Disconnect();

  // Freed ahead of its module, so that the restored events can be inspected while the module is
  // still alive.
  vcl::Free(manager);
  ASSERT_TRUE(static_cast<bool>(module->OnAddInInitialize));
  EXPECT_THROW(module->OnAddInInitialize(module), std::runtime_error);  // the kept one again
  EXPECT_FALSE(static_cast<bool>(module->OnAddInFinalize));
  EXPECT_FALSE(static_cast<bool>(module->OnAddInStartupComplete));
  EXPECT_FALSE(static_cast<bool>(module->OnAddInBeginShutdown));
  vcl::Free(module);
}

// A module freed with its manager on it: the manager gives the kept handlers back while
// the module is still whole, so every copy of a kept handler goes with the module.
TEST_F(ManagerTest, ModuleFreedWithItsManagerTakesTheKeptHandlersAlong) {
  Dialogs dialogs;
  // Each copy of a handler holds a copy of the token, so its use count reveals leftovers. It can
  // return to 1, this local alone, only when every copy is destroyed.
  auto token = std::make_shared<int>(0);
  auto* module = vcl::Create<vlmfw::TvlmCOMAddInModule>();
  module->OnAddInInitialize = [token](vcl::TComponent*) {};
  module->OnAddInFinalize = [token](vcl::TComponent*) {};
  vcl::Create<vlmxl::TvlmExcelTaskPanesManager>(module);
  ASSERT_EQ(module->ComponentCount(), 1);
  vcl::Free(module);
  EXPECT_EQ(token.use_count(), 1);
  EXPECT_EQ(vlmxl::ExcelTaskPanesManagerInstance(), nullptr);
}

TEST_F(ManagerTest, BeginShutdownLinesAreIndented) {
  Dialogs dialogs;
  Connected a(L"12.0");
  a.Start();
  // Drops the start-up lines, so the matches below can only come from BeginShutdown.
  vlm::Log()->Clear();
  a.module->BeginShutdown();
  const std::wstring text = vlm::Log()->GetText();
  EXPECT_NE(text.find(L"\t--TvlmExcelTaskPanesManager.DoAddInBeginShutdown"), std::wstring::npos);
  EXPECT_NE(text.find(L"\tEvent: OnAddInBeginShutdown"), std::wstring::npos);
}

// --- the host's add-ins in the log -------------------------------------------------

TEST_F(ManagerTest, ListsTheHostsAddIns) {
  Dialogs dialogs;
  const std::wstring key = L"Software\\Microsoft\\Office\\Excel\\Addins\\";
  // In Office a LoadBehavior of 0 lists an add-in without loading it at start-up, so these two
  // names need no real component behind them.
  const DWORD none = 0;
  for (const wchar_t* p : {L"Listed.One", L"Listed.Two"}) {
    RegSetKeyValueW(HKEY_CURRENT_USER, (key + p).c_str(), L"LoadBehavior", REG_DWORD, &none, sizeof(none));
    const std::wstring description = std::wstring(L"About ") + p;
    // The size is in bytes and includes the terminating null: "About Listed.One" has 16
    // characters, so (16 + 1) * 2 = 34.
    RegSetKeyValueW(HKEY_CURRENT_USER, (key + p).c_str(), L"Description", REG_SZ, description.c_str(),
                    static_cast<DWORD>((description.size() + 1) * sizeof(wchar_t)));
  }
  {
    xlhost::Options o;
    o.version = L"11.0";
    xlhost::Host host(o);
    host.Start();
    auto* module = vcl::Create<vlmfw::TvlmCOMAddInModule>();
    vcl::Create<vlmxl::TvlmExcelTaskPanesManager>(module);
    module->Connect(host.Application(), ext_cm_Startup);
    module->StartupComplete();
    // Position and total, so both entries must be the only ones the host lists, and in this order.
    EXPECT_TRUE(LogHas(L"  Addin 1:2 Listed.One, About Listed.One"));
    EXPECT_TRUE(LogHas(L"  Addin 2:2 Listed.Two, About Listed.Two"));
    module->Disconnect();
    vcl::Free(module);
  }
  // Removes the keys from the user's real registry after the host is gone. The checks above are
  // all EXPECT, which carry on after a failure; an ASSERT would return early and leave the keys
  // behind.
  for (const wchar_t* p : {L"Listed.One", L"Listed.Two"}) RegDeleteTreeW(HKEY_CURRENT_USER, (key + p).c_str());
}

// --- error routing -----------------------------------------------------------------

TEST_F(ManagerTest, ErrorRoutingFollowsTheInstalledManager) {
  Connected a(L"12.0");
  a.Start();
  const vcl::Exception error(L"Something broke");
  {
    // Handled by the error event: logged, no box.
    Dialogs dialogs;
    bool raised = false;
    a.manager->OnVLMError = [&](vcl::TComponent* sender, vlmxl::TvlmErrorEventArgs& args) {
      EXPECT_EQ(sender, a.manager);
      raised = true;
      args.Handled = true;
    };
    vlm::TvlmExceptionManager::ProcessVLMXError(error, L"Somewhere");
    EXPECT_TRUE(raised);
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_TRUE(LogHas(L"|VLM Extensions error (Somewhere): the add-in has fired an exception.\r\nSomething broke"));
    // The handler refers to the local flag above, whose scope ends here, so it must not stay
    // installed.
    a.manager->OnVLMError = nullptr;
  }
  // The box asks whether to open the log: Yes must open exactly one log window, No must open none.
  for (int answer : {IDYES, IDNO}) {
    Dialogs dialogs(answer);
    vlm::TvlmExceptionManager::ProcessVLMXError(error, L"Here");
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].caption, L"Velmora Extensions error");
    EXPECT_EQ(dialogs.logWindows, answer == IDYES ? std::vector<std::wstring>{L"VLM Extensions Log"}
                                                  : std::vector<std::wstring>{});
  }
  {
    // A handler that fails while an error is reported: the fallback box, nothing escapes.
    Dialogs dialogs;
    a.manager->OnVLMError = [](vcl::TComponent*, vlmxl::TvlmErrorEventArgs&) {
      throw vcl::Exception(L"handler broke");
    };
    EXPECT_NO_THROW(vlm::TvlmExceptionManager::ProcessVLMXError(error, L"There"));
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].caption, L"ProcessVLMXError");
    // The fallback text keeps both messages, first the error being reported and then the one the
    // handler threw.
    EXPECT_EQ(dialogs.boxes[0].text, L"VLM Extensions error (There): Something broke\r\nhandler broke");
    EXPECT_EQ(dialogs.boxes[0].type, static_cast<UINT>(MB_OK));
    a.manager->OnVLMError = nullptr;
  }
  // Freeing the module takes the manager and its error reporting with it, which sets up the last
  // case.
  a.module->Disconnect();
  vcl::Free(a.module);
  a.module = nullptr;
  {
    // Without a manager: the plain error box.
    Dialogs dialogs;
    vlm::TvlmExceptionManager::ProcessVLMXError(error, L"Later");
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, L"Later: Something broke");
    EXPECT_EQ(dialogs.boxes[0].caption, L"TVLMXExceptionManager.ProcessVLMXError");
  }
}

TEST_F(ManagerTest, ShutdownLeavesNoWindowOfTheAddIn) {
  Dialogs dialogs;
  auto countOwnTopLevel = [] {
    int n = 0;
    EnumWindows(CountOwnWindow, reinterpret_cast<LPARAM>(&n));
    return n;
  };
  Connected a(L"11.0");
  // Taken once the host is up, so windows that already exist are in both counts and only those
  // created by Start make a difference.
  const int before = countOwnTopLevel();
  a.Start();
  EXPECT_GT(countOwnTopLevel(), before);  // the receiver window
  a.module->Disconnect();
  vcl::Free(a.module);
  a.module = nullptr;
  // The session object is still in scope, so the host's own windows have not gone yet and an exact
  // match is expected.
  EXPECT_EQ(countOwnTopLevel(), before);
}

}  // namespace
