// The shipped add-in in the stand-in host while another process posts and sends every
// message of the engine with addresses of the add-in's own image: readable bytes that are
// no records. The workbook area comes back whole at shut-down.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "tests/addin/addin_support.h"
#include "tests/addin/user_addin_test.h"
#include "tests/common/foreign_process.h"
#include "xlhost/host.h"

namespace {

using addin_support::DialogWatcher;
using addin_support::ExeDir;

constexpr wchar_t kOwnKey[] = L"Software\\coMarrowick";

using vlmtest::Hex;
using vlmtest::HexList;
using vlmtest::RunPumping;

using addin_support::RectInParent;

BOOL CALLBACK FindPaneForm(HWND window, LPARAM found) {
  wchar_t text[64] = {};
  GetWindowTextW(window, text, 64);
  if (wcscmp(text, L"vlmExcelTaskPane1") == 0) *reinterpret_cast<HWND*>(found) = window;
  return TRUE;
}

class ForeignPoster : public addin_support::UserAddInTest {
 protected:
  ForeignPoster() : UserAddInTest(L"Marrowick.dll", kOwnKey) {}
};

TEST_F(ForeignPoster, BytesOfTheAddInsImageLeaveTheWorkbookAreaWhole) {
  DialogWatcher dialogs;
  // Holds what the chain messages of the other process point at: nothing to call.
  auto* page = static_cast<ULONG_PTR*>(VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_READONLY));
  ASSERT_NE(page, nullptr);
  // The workbook area without any add-in: all the host gives it.
  RECT whole{};
  {
    xlhost::Options bare;
    bare.version = L"12.0";
    bare.loadAddIns = false;
    xlhost::Host host(bare);
    host.Start();
    whole = RectInParent(host.Desk());
    host.Shutdown();
  }
  ASSERT_GT(whole.bottom - whole.top, 0);
  for (const bool hides : {false, true}) {
    SCOPED_TRACE(hides ? "with the hide commands" : "without the hide commands");
    xlhost::Options options;
    options.version = L"12.0";
    xlhost::Host host(options);
    host.Start();
    ASSERT_TRUE(host.IsStartupComplete());
    const auto image = reinterpret_cast<ULONG_PTR>(GetModuleHandleW(library.Path().c_str()));
    ASSERT_NE(image, 0u) << "the host loaded the add-in";
    HWND form = nullptr;
    EnumChildWindows(host.MainWindow(), FindPaneForm, reinterpret_cast<LPARAM>(&form));
    ASSERT_NE(form, nullptr);
    const HWND pane = GetParent(form);
    const RECT paneBefore = RectInParent(pane);
    const RECT deskBefore = RectInParent(host.Desk());
    ASSERT_FALSE(EqualRect(&deskBefore, &whole)) << "the pane took its room";
    const std::wstring command = L"\"" + ExeDir() + L"foreign_poster.exe\" --windows " +
                                 HexList(std::vector<HWND>{host.Desk(), pane, form}) + L" --garbage " +
                                 HexList(std::vector<ULONG_PTR>{image, image + 0x40}) + L" --readonly " +
                                 HexList(std::vector<ULONG_PTR*>{page, page + 1}) + L" --next 1" +
                                 (hides ? L" --hides 1" : L"");
    EXPECT_EQ(RunPumping(command), 0u) << "the other process could not deliver everything";
    xlhost::Host::Pump(200);
    const RECT deskRunning = RectInParent(host.Desk());
    if (!hides) {
      const RECT paneAfter = RectInParent(pane);
      EXPECT_TRUE(EqualRect(&paneBefore, &paneAfter));
      EXPECT_TRUE(EqualRect(&deskBefore, &deskRunning));
    } else {
      // The pane went as asked, and the area has all of its room again.
      EXPECT_TRUE(EqualRect(&deskRunning, &whole)) << deskRunning.left << "," << deskRunning.top << "-"
                                                    << deskRunning.right << "," << deskRunning.bottom;
    }
    // The add-in's shut-down, as the host's begins, while the workbook area is still there.
    EXPECT_EQ(host.SetConnected(L"Marrowick.coMarrowick", false), S_OK);
    const RECT deskAtEnd = RectInParent(host.Desk());
    EXPECT_TRUE(EqualRect(&whole, &deskAtEnd))
        << deskAtEnd.left << "," << deskAtEnd.top << "-" << deskAtEnd.right << "," << deskAtEnd.bottom;
    host.Shutdown();
  }
  VirtualFree(page, 0, MEM_RELEASE);
  const auto seen = dialogs.Seen();
  EXPECT_TRUE(seen.empty()) << "error box: " << testing::PrintToString(seen.front());
}

}  // namespace
