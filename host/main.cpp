// The stand-in host as a program: starts, loads the registered add-ins and, for the
// demo, saves a screenshot once start-up is complete and shuts down.
#include <cstdio>
#include <string>

#include "memory_map.h"
#include "xlhost/host.h"
#include "xlhost/startup_report.h"

namespace {

void Usage() {
  fwprintf(stderr,
           L"usage: xlhost [--version TEXT] [--hidden] [--screenshot FILE.png] [--settle MS] "
           L"[--exit-after-startup] [--memory-map] [--drag-pane left|right|top|bottom]\n");
}

void SendMouse(DWORD flags, POINT at = {}) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = flags;
  if (flags & MOUSEEVENTF_MOVE) {
    input.mi.dx = MulDiv(at.x, 65536, GetSystemMetrics(SM_CXSCREEN)) + 1;
    input.mi.dy = MulDiv(at.y, 65536, GetSystemMetrics(SM_CYSCREEN)) + 1;
    input.mi.dwFlags |= MOUSEEVENTF_ABSOLUTE;
  }
  SendInput(1, &input, sizeof(INPUT));
  xlhost::Host::Pump(15);
}

// For the demo, as a user does it: presses on the caption of the pane shown in the main
// window, moves the mouse in twenty steps to the drag overlay's arrow for the side and
// releases it there.
bool DragPaneTo(const xlhost::Host& host, const std::wstring& side) {
  HWND pane = nullptr;
  for (HWND child = GetWindow(host.MainWindow(), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    wchar_t name[64] = {};
    GetClassNameW(child, name, 64);
    if (wcsstr(name, L"ContainerPane") && IsWindowVisible(child)) pane = child;
  }
  if (!pane) return false;
  RECT area{};
  RECT desk{};
  GetWindowRect(pane, &area);
  GetWindowRect(host.Desk(), &desk);
  const POINT caption{area.left + 40, area.top + 10};
  // The overlay's arrows stand 20 pixels inside the edges of the workbook area with the
  // pane's room, centred along them.
  UnionRect(&area, &area, &desk);
  POINT arrow{(area.left + area.right) / 2, (area.top + area.bottom) / 2};
  if (side == L"left") arrow.x = area.left + 20 + 16;
  else if (side == L"right") arrow.x = area.right - 20 - 16;
  else if (side == L"top") arrow.y = area.top + 20 + 16;
  else if (side == L"bottom") arrow.y = area.bottom - 20 - 16;
  else return false;
  SetForegroundWindow(host.MainWindow());
  SendMouse(MOUSEEVENTF_MOVE, caption);
  SendMouse(MOUSEEVENTF_LEFTDOWN);
  constexpr int kSteps = 20;
  for (int step = 1; step <= kSteps; ++step)
    SendMouse(MOUSEEVENTF_MOVE, {caption.x + (arrow.x - caption.x) * step / kSteps,
                                 caption.y + (arrow.y - caption.y) * step / kSteps});
  SendMouse(MOUSEEVENTF_LEFTUP);
  // The drop is posted: the pane moves once the queue is worked off.
  xlhost::Host::Pump(300);
  return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  xlhost::Options options;
  std::wstring screenshot;
  DWORD settle = 1000;
  bool exitAfterStartup = false;
  bool memoryMap = false;
  std::wstring dragSide;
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
    } else if (arg == L"--drag-pane" && i + 1 < argc) {
      dragSide = argv[++i];
    } else {
      Usage();
      return 2;
    }
  }

  xlhost::Host host(options);
  if (!xlhost::StartAndReport(host)) return 1;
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
    if (!dragSide.empty()) {
      if (DragPaneTo(host, dragSide)) {
        fwprintf(stdout, L"xlhost: dragged the pane to the %ls\n", dragSide.c_str());
      } else {
        fwprintf(stderr, L"xlhost: no pane to drag to the %ls\n", dragSide.c_str());
        rc = 1;
      }
    }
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
