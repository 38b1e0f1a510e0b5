// What the add-in's link and pane add to every layout of the host: the stand-in host's
// XLMAIN is resized many times without the add-in and with it, and both times are
// printed with their ratio.
//
//   pane_layout_bench [--resizes N] [--version 12.0] [--library Marrowick.dll]
//
// The add-in is registered per user from a scratch copy, as a per-user installation
// does, and the host loads it the way it loads every registered add-in.
#include <ole2.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_clock.h"
#include "tests/addin/addin_support.h"
#include "xlhost/host.h"

namespace {

struct Settings {
  int resizes = 500;
  std::wstring version = L"12.0";
  std::wstring library = L"Marrowick.dll";
};

using addin_support::DialogWatcher;
using addin_support::ScratchLibrary;

// A per-user registration of a scratch copy of the library; undone on destruction. The
// host loads the library itself, so the registration's own load is undone at once.
class Registration {
 public:
  explicit Registration(const std::wstring& name) : library_(name.c_str()) {
    library_.WriteIni("[CONFIG]\r\nPRIVILEGES=USER\r\n");
    const HRESULT hr = library_.Register();
    library_.Unload();
    registered_ = SUCCEEDED(hr);
    if (!registered_) {
      wchar_t text[64];
      swprintf(text, 64, L"DllRegisterServer failed: 0x%08lX", static_cast<unsigned long>(hr));
      error_ = text;
    }
  }
  ~Registration() {
    if (registered_) library_.Unregister();
  }
  Registration(const Registration&) = delete;
  Registration& operator=(const Registration&) = delete;

  bool ok() const { return registered_; }
  const std::wstring& error() const { return error_; }

 private:
  ScratchLibrary library_;
  std::wstring error_;
  bool registered_ = false;
};


// The add-in's pane stores its region under the host's add-ins key; a run that made the
// store removes it again, so that no later host lists it.
class RegionStoreCleanup {
 public:
  RegionStoreCleanup() : existed_(Exists()) {}
  ~RegionStoreCleanup() {
    if (!existed_) RegDeleteTreeW(HKEY_CURRENT_USER, kKey);
  }
  RegionStoreCleanup(const RegionStoreCleanup&) = delete;
  RegionStoreCleanup& operator=(const RegionStoreCleanup&) = delete;

 private:
  static constexpr const wchar_t* kKey = L"Software\\Microsoft\\Office\\Excel\\Addins\\VLMXLForm";
  static bool Exists() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
  }
  bool existed_;
};

// Engine panes are children of XLMAIN, beside XLDESK, with the window text "VlmTaskPane".
int VisiblePanes(HWND main) {
  int count = 0;
  for (HWND child = FindWindowExW(main, nullptr, nullptr, L"VlmTaskPane"); child;
       child = FindWindowExW(main, child, nullptr, L"VlmTaskPane"))
    if (IsWindowVisible(child)) ++count;
  return count;
}

struct Run {
  bool ok = false;
  double milliseconds = 0;
  int panes = 0;
  bool connected = false;
  std::wstring note;
};

// Only the resizes are timed: each runs the whole layout chain of XLDESK
// synchronously. The queued repaints are served between them, outside the clock.
Run Measure(const Settings& settings, bool withAddIn) {
  Run run;
  xlhost::Options options;
  options.version = settings.version;
  options.loadAddIns = withAddIn;
  xlhost::Host host(options);
  host.report = [&run](const std::wstring& text) { run.note += (run.note.empty() ? L"" : L"; ") + text; };
  host.Start();
  if (!host.MainWindow()) {
    run.note = L"the host made no main window";
    return run;
  }
  for (const auto& addIn : host.AddIns())
    if (addIn.connected) run.connected = true;
  xlhost::Host::Pump(200);
  run.panes = VisiblePanes(host.MainWindow());
  const int sizes[][2] = {{1000, 720}, {960, 700}, {1040, 740}, {900, 680}};
  for (int i = 0; i < 20; ++i) host.Resize(sizes[i % 4][0], sizes[i % 4][1]);  // warm-up
  xlhost::Host::Pump(0);
  double total = 0;
  for (int i = 0; i < settings.resizes; ++i) {
    const double start = vlmbench::NowMicroseconds();
    host.Resize(sizes[i % 4][0], sizes[i % 4][1]);
    total += (vlmbench::NowMicroseconds() - start) / 1000.0;  // milliseconds
    xlhost::Host::Pump(0);
  }
  run.milliseconds = total;
  host.Shutdown();
  run.ok = true;
  return run;
}

bool ParseArguments(int argc, wchar_t** argv, Settings& settings) {
  for (int i = 1; i < argc; ++i) {
    const std::wstring arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == L"--resizes" && hasValue) {
      settings.resizes = _wtoi(argv[++i]);
    } else if (arg == L"--version" && hasValue) {
      settings.version = argv[++i];
    } else if (arg == L"--library" && hasValue) {
      settings.library = argv[++i];
    } else {
      return false;
    }
  }
  return settings.resizes > 0;
}

void Print(const wchar_t* label, const Run& run, int resizes) {
  std::wprintf(L"%-16ls %10.2f ms for %d resizes, %8.1f us per resize", label, run.milliseconds, resizes,
               run.milliseconds * 1000.0 / resizes);
  std::wprintf(L"  (add-in connected: %ls, panes shown: %d)\n", run.connected ? L"yes" : L"no", run.panes);
  if (!run.note.empty()) std::wprintf(L"    host reported: %ls\n", run.note.c_str());
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  Settings settings;
  if (!ParseArguments(argc, argv, settings)) {
    std::fwprintf(stderr, L"usage: pane_layout_bench [--resizes N] [--version 12.0] [--library Marrowick.dll]\n");
    return 2;
  }
  const HRESULT ole = OleInitialize(nullptr);
  std::wprintf(L"stand-in host %ls, %d resizes of XLMAIN, add-in %ls\n", settings.version.c_str(), settings.resizes,
               settings.library.c_str());
  const Run without = Measure(settings, false);
  Run with;
  std::vector<std::wstring> dialogs;
  {
    RegionStoreCleanup cleanup;
    Registration registration(settings.library);
    if (!registration.ok()) {
      std::fwprintf(stderr, L"cannot register the add-in: %ls\n", registration.error().c_str());
      if (SUCCEEDED(ole)) OleUninitialize();
      return 1;
    }
    DialogWatcher watcher;
    with = Measure(settings, true);
    dialogs = watcher.Seen();
  }
  if (!without.ok || !with.ok) {
    std::fwprintf(stderr, L"a run failed: %ls %ls\n", without.note.c_str(), with.note.c_str());
    if (SUCCEEDED(ole)) OleUninitialize();
    return 1;
  }
  Print(L"without add-in:", without, settings.resizes);
  Print(L"with add-in:", with, settings.resizes);
  std::wprintf(L"ratio with/without: %.3f (floor 1)\n",
               without.milliseconds > 0 ? with.milliseconds / without.milliseconds : 0.0);
  if (with.panes == 0)
    std::wprintf(L"note: the add-in showed no pane at start-up, so no link of it took part in the layout\n");
  for (const auto& dialog : dialogs) std::wprintf(L"dialog answered: %ls\n", dialog.c_str());
  if (SUCCEEDED(ole)) OleUninitialize();
  return 0;
}
