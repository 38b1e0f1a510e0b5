// Another process posts and sends the protocol's messages with addresses that mean
// nothing here: the stand-in host goes on, the pane keeps its place, shut-down is clean.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "classlib/ClassRegistry.h"
#include "engine/vlmEngine.h"
#include "engine/base/vlmLog.h"
#include "engine/host/vlmAppWindow.h"
#include "excel/vlmxlFormsManager.h"
#include "excel/vlmxlTaskPane.h"
#include "tests/engine/bad_addresses.h"
#include "tests/common/foreign_process.h"
#include "xlhost/host.h"

#include "excel_session.h"

namespace {

using vlmxl::TvlmExcelTaskPane;

// Adds only its own class name to the pane. The item creates it by name, so the text here, the one
// registered in SetUp and the one given to SetTaskPaneClassName must stay the same.
class TForeignTestPane : public TvlmExcelTaskPane {
 public:
  using TvlmExcelTaskPane::TvlmExcelTaskPane;
  std::wstring ClassName() const override { return L"TForeignTestPane"; }
};

// Runs once around the whole test program. The engine is initialized before the Excel module, and
// the pane class is registered before a test can ask for it by name. GoogleTest owns and deletes
// the object passed to AddGlobalTestEnvironment.
class Environment : public ::testing::Environment {
 public:
  void SetUp() override {
    vlm::InitializeEngineModule();
    vlmxl::InitializeExcelModule();
    vcl::RegisterComponentClass(L"TForeignTestPane", vcl::ComponentClass<TForeignTestPane>());
  }
  void TearDown() override { vlm::FinalizeEngineModule(); }
};
::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new Environment);

constexpr wchar_t kAddInName[] = L"coVlmForeignTest";

void DeleteKeys() { excel_tests::DeleteAddInKeys(kAddInName); }

using excel_tests::ParentRect;

using vlmtest::Hex;
using vlmtest::HexList;
using vlmtest::RunPumping;

std::wstring ExeDir() {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring s = path;
  // Keeps the trailing backslash so that a file name can be appended directly.
  return s.substr(0, s.find_last_of(L'\\') + 1);
}

// A read-only page holding what a chain message would point at: the link's next
// procedure, then the address of data to put in its place.
class ProcedurePage {
 public:
  // The slots are filled while the page is writable and only then protected; the other order would
  // fault here. Slot 1 points at slot 64 of the same page, which is data and not executable code.
  explicit ProcedurePage(WNDPROC next) {
    page_ = static_cast<ULONG_PTR*>(VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    page_[0] = reinterpret_cast<ULONG_PTR>(next);
    page_[1] = reinterpret_cast<ULONG_PTR>(&page_[64]);
    DWORD old = 0;
    VirtualProtect(page_, 4096, PAGE_READONLY, &old);
  }
  ~ProcedurePage() { VirtualFree(page_, 0, MEM_RELEASE); }
  ProcedurePage(const ProcedurePage&) = delete;
  ProcedurePage& operator=(const ProcedurePage&) = delete;
  const void* Next() const { return &page_[0]; }
  const void* Data() const { return &page_[1]; }

 private:
  ULONG_PTR* page_ = nullptr;
};

TEST(ForeignProcess, GarbageFromAnotherProcessLeavesHostAndPaneInPlace) {
  DeleteKeys();
  // Declared before the session, so it is destroyed after it: when an ASSERT leaves the test
  // early, boxes shown during disconnecting are still answered.
  excel_tests::Dialogs dialogs;
  auto session = std::make_unique<excel_tests::Connected>(L"12.0", true, kAddInName);
  auto* item = session->manager->Items()->Add();
  item->SetPosition(vlmxl::pTop);
  item->SetTaskPaneClassName(L"TForeignTestPane");
  const HWND desk = session->host->Desk();
  // Rectangle and procedure are taken before Start, while no pane has changed the workbook area.
  // The end of the test compares against these two, the middle against the values taken after
  // Start.
  const RECT deskAtStart = ParentRect(desk);
  const WNDPROC deskProc = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(desk, GWLP_WNDPROC));
  session->Start();
  TvlmExcelTaskPane* pane = item->FirstInstance();
  ASSERT_NE(pane, nullptr);
  ASSERT_TRUE(pane->FInjected);
  const HWND form = pane->Handle();
  const HWND paneWindow = GetParent(form);
  const HWND receiver = session->manager->GetReceiverHandle();
  const RECT paneBefore = ParentRect(paneWindow);
  const RECT deskBefore = ParentRect(desk);
  const WNDPROC next = pane->FAppWindow->FNextWndProc;

  // The bad addresses and the page must live until the queue has been pumped after the process
  // ended, as posted messages still carry them.
  vlmtest::BadAddresses bad;
  const ProcedurePage procedures(next);
  const std::vector<LPARAM> garbage = {1, bad.Freed(), bad.NoAccess(), bad.Straddling()};
  const std::wstring command = L"\"" + ExeDir() + L"foreign_poster.exe\" --windows " +
                               HexList(std::vector<HWND>{desk, paneWindow, form, receiver}) + L" --garbage " +
                               HexList(garbage) + L" --readonly " +
                               HexList(std::vector<const void*>{procedures.Next(), procedures.Data()}) + L" --next " +
                               Hex(reinterpret_cast<ULONG_PTR>(next));
  // Emptied so that the log checks below see only what came after the pane was in place.
  vlm::Log()->Clear();
  EXPECT_EQ(RunPumping(command), 0u) << "the other process could not deliver everything";
  // What it posted is still queued here.
  xlhost::Host::Pump(200);

  // The host goes on, and the pane is where it was, also after the host lays out again.
  EXPECT_TRUE(IsWindow(desk));
  EXPECT_EQ(item->FirstInstance(), pane);
  EXPECT_TRUE(pane->FInjected);
  EXPECT_TRUE(IsWindowVisible(paneWindow));
  EXPECT_EQ(pane->FAppWindow->FNextWndProc, next);
  RECT paneAfter = ParentRect(paneWindow);
  EXPECT_TRUE(EqualRect(&paneBefore, &paneAfter));
  // The size changes and then goes to the one at which the earlier rectangles must come back
  // exactly.
  session->host->Resize(1010, 770);
  session->host->Resize(1000, 720);
  xlhost::Host::Pump(50);
  paneAfter = ParentRect(paneWindow);
  const RECT deskAfter = ParentRect(desk);
  EXPECT_TRUE(EqualRect(&paneBefore, &paneAfter));
  EXPECT_TRUE(EqualRect(&deskBefore, &deskAfter));
  EXPECT_NE(vlm::Log()->GetText().find(L"*!* "), std::wstring::npos) << "refusals are logged";
  const std::wstring log = vlm::Log()->GetText();
  const size_t exception = log.find(L"|Exception time");
  EXPECT_EQ(exception, std::wstring::npos) << log.substr(exception == std::wstring::npos ? 0 : exception, 400);

  // Shut-down gives the workbook area back whole, with its own procedure.
  session->module->BeginShutdown();
  // Frees the module and its manager but not the host, so the workbook area can still be examined;
  // session.reset() ends the host afterwards.
  session->Stop();
  EXPECT_FALSE(IsWindow(form));
  EXPECT_FALSE(IsWindow(receiver));
  const RECT deskAtEnd = ParentRect(desk);
  EXPECT_TRUE(EqualRect(&deskAtStart, &deskAtEnd));
  EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrW(desk, GWLP_WNDPROC)), deskProc);
  EXPECT_TRUE(dialogs.boxes.empty()) << (dialogs.boxes.empty() ? std::wstring() : dialogs.boxes[0].text);
  session.reset();
  DeleteKeys();
}

// Readable is not meaningful: the bytes of this process's own image pass every check of
// memory. Taken as records, they would put the workbook area where they say.
TEST(ForeignProcess, ReadableBytesOfThisImageAreNoRecords) {
  const auto image = reinterpret_cast<LPARAM>(GetModuleHandleW(nullptr));
  for (const bool hides : {false, true}) {
    SCOPED_TRACE(hides ? "with the hide commands" : "without the hide commands");
    DeleteKeys();
    excel_tests::Dialogs dialogs;
    auto session = std::make_unique<excel_tests::Connected>(L"12.0", true, kAddInName);
    auto* item = session->manager->Items()->Add();
    item->SetPosition(vlmxl::pTop);
    item->SetTaskPaneClassName(L"TForeignTestPane");
    const HWND desk = session->host->Desk();
    const RECT deskAtStart = ParentRect(desk);
    session->Start();
    TvlmExcelTaskPane* pane = item->FirstInstance();
    ASSERT_NE(pane, nullptr);
    const HWND form = pane->Handle();
    const HWND paneWindow = GetParent(form);
    const RECT paneBefore = ParentRect(paneWindow);
    const RECT deskBefore = ParentRect(desk);
    const WNDPROC next = pane->FAppWindow->FNextWndProc;
    const ProcedurePage procedures(next);
    const std::wstring command =
        L"\"" + ExeDir() + L"foreign_poster.exe\" --windows " +
        HexList(std::vector<HWND>{desk, paneWindow, form, session->manager->GetReceiverHandle()}) + L" --garbage " +
        HexList(std::vector<LPARAM>{image, image + 0x40}) + L" --readonly " +
        HexList(std::vector<const void*>{procedures.Next(), procedures.Data()}) + L" --next " +
        Hex(reinterpret_cast<ULONG_PTR>(next)) + (hides ? L" --hides 1" : L"");
    vlm::Log()->Clear();
    EXPECT_EQ(RunPumping(command), 0u) << "the other process could not deliver everything";
    xlhost::Host::Pump(200);
    // No layout in between: what the link keeps is what shut-down gives back.
    const RECT deskRunning = ParentRect(desk);
    if (!hides) {
      const RECT paneAfter = ParentRect(paneWindow);
      EXPECT_TRUE(EqualRect(&paneBefore, &paneAfter));
      EXPECT_TRUE(EqualRect(&deskBefore, &deskRunning));
    } else {
      // The pane went as asked, and the area has all of its room again.
      EXPECT_TRUE(EqualRect(&deskRunning, &deskAtStart)) << deskRunning.left << "," << deskRunning.top << "-"
                                                          << deskRunning.right << "," << deskRunning.bottom;
    }
    EXPECT_NE(vlm::Log()->GetText().find(L"*!* "), std::wstring::npos) << "refusals are logged";

    session->module->BeginShutdown();
    session->Stop();
    const RECT deskAtEnd = ParentRect(desk);
    EXPECT_TRUE(EqualRect(&deskAtStart, &deskAtEnd))
        << deskAtEnd.left << "," << deskAtEnd.top << "-" << deskAtEnd.right << "," << deskAtEnd.bottom;
    EXPECT_TRUE(dialogs.boxes.empty()) << (dialogs.boxes.empty() ? std::wstring() : dialogs.boxes[0].text);
    session.reset();
    DeleteKeys();
  }
}

}  // namespace
