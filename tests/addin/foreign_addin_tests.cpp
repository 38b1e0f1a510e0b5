// The shipped add-in in the stand-in host while another process posts and sends every
// message of the engine with addresses of the add-in's own image: readable bytes that are
// no records. The workbook area comes back whole at shut-down.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

#include "tests/addin/addin_support.h"
#include "xlhost/host.h"

namespace {

using addin_support::DialogWatcher;
using addin_support::ExeDir;
using addin_support::ScratchLibrary;

constexpr wchar_t kSharedSizeKey[] = L"Software\\Microsoft\\Office\\Excel\\AddIns\\VLMXLForm";
constexpr wchar_t kOwnKey[] = L"Software\\coMarrowick";

std::wstring Hex(ULONG_PTR value) {
  wchar_t text[24];
  swprintf(text, 24, L"%llX", static_cast<unsigned long long>(value));
  return text;
}

template <class T>
ULONG_PTR Value(T v) {
  if constexpr (std::is_pointer_v<T>)
    return reinterpret_cast<ULONG_PTR>(v);
  else
    return static_cast<ULONG_PTR>(v);
}

template <class T>
std::wstring HexList(const std::vector<T>& values) {
  std::wstring list;
  for (const T& v : values) list += (list.empty() ? L"" : L",") + Hex(Value(v));
  return list;
}

RECT RectInParent(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

BOOL CALLBACK FindPaneForm(HWND window, LPARAM found) {
  wchar_t text[64] = {};
  GetWindowTextW(window, text, 64);
  if (wcscmp(text, L"vlmExcelTaskPane1") == 0) *reinterpret_cast<HWND*>(found) = window;
  return TRUE;
}

// Runs the other process and pumps until it has ended, so that its sends are answered.
DWORD RunPumping(std::wstring commandLine) {
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return static_cast<DWORD>(-1);
  CloseHandle(process.hThread);
  const DWORD start = GetTickCount();
  while (MsgWaitForMultipleObjects(1, &process.hProcess, FALSE, 100, QS_ALLINPUT) != WAIT_OBJECT_0) {
    xlhost::Host::Pump(0);
    if (GetTickCount() - start > 120000) TerminateProcess(process.hProcess, 3);
  }
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  return code;
}

class ForeignPoster : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    RegDeleteTreeW(HKEY_CURRENT_USER, kSharedSizeKey);
    RegDeleteTreeW(HKEY_CURRENT_USER, kOwnKey);
    library.WriteIni("[CONFIG]\r\nPRIVILEGES=USER\r\n");
    ASSERT_EQ(library.Register(), S_OK);
    library.Unload();  // the host loads it itself
  }
  void TearDown() override {
    library.Unregister();
    RegDeleteTreeW(HKEY_CURRENT_USER, kSharedSizeKey);
    RegDeleteTreeW(HKEY_CURRENT_USER, kOwnKey);
    CoUninitialize();
  }
  ScratchLibrary library{L"Marrowick.dll"};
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
