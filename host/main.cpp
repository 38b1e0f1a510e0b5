// The stand-in host as a program: starts, loads the registered add-ins and, for the
// demo, saves a screenshot once start-up is complete and shuts down.
#include <cstdio>
#include <string>

#include "memory_map.h"
#include "xlhost/host.h"

namespace {

void Usage() {
  fwprintf(stderr,
           L"usage: xlhost [--version TEXT] [--hidden] [--screenshot FILE.png] [--settle MS] "
           L"[--exit-after-startup] [--memory-map]\n");
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  xlhost::Options options;
  std::wstring screenshot;
  DWORD settle = 1000;
  bool exitAfterStartup = false;
  bool memoryMap = false;
  for (int i = 1; i < argc; ++i) {
    const std::wstring arg = argv[i];
    if (arg == L"--version" && i + 1 < argc) {
      options.version = argv[++i];
    } else if (arg == L"--hidden") {
      options.visible = false;
    } else if (arg == L"--screenshot" && i + 1 < argc) {
      screenshot = argv[++i];
    } else if (arg == L"--settle" && i + 1 < argc) {
      settle = static_cast<DWORD>(_wtoi(argv[++i]));
    } else if (arg == L"--exit-after-startup") {
      exitAfterStartup = true;
    } else if (arg == L"--memory-map") {
      memoryMap = true;
    } else {
      Usage();
      return 2;
    }
  }

  xlhost::Host host(options);
  LARGE_INTEGER frequency, started, completed;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&started);
  host.Start();
  QueryPerformanceCounter(&completed);
  if (!host.MainWindow()) return 1;
  fwprintf(stdout, L"xlhost: start-up complete (version %ls)\n", options.version.c_str());
  const double ticks = static_cast<double>(completed.QuadPart - started.QuadPart);
  fwprintf(stdout, L"xlhost: start-up took %.3f ms\n", ticks * 1000.0 / static_cast<double>(frequency.QuadPart));
  for (const auto& addIn : host.AddIns())
    fwprintf(stdout, L"xlhost: add-in %ls %ls\n", addIn.progId.c_str(), addIn.connected ? L"connected" : L"not connected");
  fflush(stdout);
  if (memoryMap) {
    // The first paints belong to start-up. The reader of the map counts each region's
    // resident pages meanwhile; it answers with a line (or closes the input) when done.
    xlhost::Host::Pump(settle);
    xlhost::PrintMemoryMap(stdout);
    wchar_t line[16];
    fgetws(line, 16, stdin);
  }
  int rc = 0;
  if (exitAfterStartup) {
    xlhost::Host::Pump(settle);
    if (!screenshot.empty()) {
      if (host.SaveScreenshot(screenshot)) {
        fwprintf(stdout, L"xlhost: screenshot %ls\n", screenshot.c_str());
      } else {
        fwprintf(stderr, L"xlhost: cannot save screenshot %ls\n", screenshot.c_str());
        rc = 1;
      }
    }
    host.Shutdown();
  } else {
    rc = xlhost::Host::Run();
    host.Shutdown();
  }
  fwprintf(stdout, L"xlhost: shut down\n");
  return rc;
}
