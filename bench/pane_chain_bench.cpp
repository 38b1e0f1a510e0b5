// What each link of the host window's layout chain adds to a resize: five engine copies
// (the peer libraries engine_peer.dll, engine_peer2.dll to engine_peer5.dll, each its own
// copy, as five add-ins carry) show a form each at the left, right, top, bottom and client
// places of one host, one copy more each step, and every step times many resizes of the
// host; medians per resize and their ratios against the bare host are printed, beside the
// floor (N panes and the host window move: N + 1) and what one resize asks of the window
// manager: the SetWindowPos calls of the program and the engine copies, the windows they
// place in DeferWindowPos batches, and the WM_WINDOWPOSCHANGING messages sent.
//
//   pane_chain_bench [--resizes N] [--rounds R]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_calls.h"
#include "bench/bench_clock.h"
#include "engine/base/vlmCore.h"
#include "tests/engine/engine_test_support.h"
#include "tests/engine/peer/peer_library.h"

namespace {

struct Settings {
  int resizes = 50;
  int rounds = 5;
};

// Microseconds per resize, the median of the rounds. Only the resize is timed: it runs
// the chain synchronously; the repaints it queues are served outside the clock.
double PerResize(const Settings& settings, vlmtest::HostTree& tree) {
  const int sizes[][2] = {{800, 600}, {760, 580}, {820, 620}, {700, 560}};
  for (int i = 0; i < 20; ++i) tree.Layout(0, 0, sizes[i % 4][0], sizes[i % 4][1]);  // warm-up
  vlmbench::PumpMessages();
  std::vector<double> rounds;
  for (int r = 0; r < settings.rounds; ++r) {
    double total = 0;
    for (int i = 0; i < settings.resizes; ++i) {
      const double start = vlmbench::NowMicroseconds();
      tree.Layout(0, 0, sizes[i % 4][0], sizes[i % 4][1]);
      total += vlmbench::NowMicroseconds() - start;
      vlmbench::PumpMessages();
    }
    rounds.push_back(total / settings.resizes);
  }
  std::sort(rounds.begin(), rounds.end());
  return rounds[rounds.size() / 2];
}

// What one resize asks of the window manager, averaged over a counting pass of its own.
void PrintCallsPerResize(vlmtest::HostTree& tree) {
  const int sizes[][2] = {{800, 600}, {760, 580}, {820, 620}, {700, 560}};
  constexpr int kResizes = 8;
  vlmbench::WindowCalls total{};
  for (int i = 0; i < kResizes; ++i) {
    {
      vlmbench::CountingScope counting;
      tree.Layout(0, 0, sizes[i % 4][0], sizes[i % 4][1]);
    }
    total.setWindowPos += vlmbench::Calls().setWindowPos;
    total.deferWindowPos += vlmbench::Calls().deferWindowPos;
    total.endDefer += vlmbench::Calls().endDefer;
    total.posChanging += vlmbench::Calls().posChanging;
    vlmbench::PumpMessages();
  }
  std::wprintf(L"    per resize: SetWindowPos %.1f, DeferWindowPos %.1f in %.1f batches, WM_WINDOWPOSCHANGING %.1f\n",
               total.setWindowPos / double(kResizes), total.deferWindowPos / double(kResizes),
               total.endDefer / double(kResizes), total.posChanging / double(kResizes));
}

bool ParseArguments(int argc, wchar_t** argv, Settings& settings) {
  for (int i = 1; i < argc; ++i) {
    const std::wstring arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == L"--resizes" && hasValue) {
      settings.resizes = _wtoi(argv[++i]);
    } else if (arg == L"--rounds" && hasValue) {
      settings.rounds = _wtoi(argv[++i]);
    } else {
      return false;
    }
  }
  return settings.resizes > 0 && settings.rounds > 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  Settings settings;
  if (!ParseArguments(argc, argv, settings)) {
    std::fwprintf(stderr, L"usage: pane_chain_bench [--resizes N] [--rounds R]\n");
    return 2;
  }
  // The libraries stay loaded (PeerLibrary never frees one): parked blocks may point into them.
  const wchar_t* libraries[] = {L"engine_peer.dll", L"engine_peer2.dll", L"engine_peer3.dll", L"engine_peer4.dll",
                                L"engine_peer5.dll"};
  std::vector<std::unique_ptr<vlmtest::PeerLibrary>> peers;
  for (const wchar_t* library : libraries) {
    peers.push_back(std::make_unique<vlmtest::PeerLibrary>(library));
    if (!peers.back()->Loaded()) {
      std::fwprintf(stderr, L"cannot load %ls\n", library);
      return 1;
    }
  }
  vlmbench::CountWindowCallsOf(GetModuleHandleW(nullptr));
  for (const wchar_t* library : libraries) vlmbench::CountWindowCallsOf(GetModuleHandleW(library));
  vlmtest::StoredRegionsForgotten forgotten;
  vlmtest::HostTree tree(L"VlmChainBenchWindow");
  const int places[] = {vlm::wlLeft, vlm::wlRight, vlm::wlTop, vlm::wlBottom, vlm::wlClient};
  const wchar_t* names[] = {L"left", L"right", L"top", L"bottom", L"client"};
  std::vector<void*> forms;
  std::wprintf(L"%d resizes of the host, median of %d rounds\n", settings.resizes, settings.rounds);
  const double bare = PerResize(settings, tree);
  std::wprintf(L"bare host:                         %10.2f us per resize, floor 1\n", bare);
  PrintCallsPerResize(tree);
  std::fflush(stdout);
  for (int i = 0; i < 5; ++i) {
    void* form = peers[i]->Create(tree.host(), tree.frame(), places[i], vlm::itExcelWorkbookArea, names[i]);
    if (!form) {
      std::wprintf(L"no form of %ls at the %ls place; the chain stops at %d copies\n", libraries[i], names[i], i);
      break;
    }
    forms.push_back(form);
    vlmbench::PumpMessages();
    const double us = PerResize(settings, tree);
    const int floor = i + 2;
    const double ratio = bare > 0 ? us / bare : 0.0;
    std::wprintf(L"%d %-8ls +%-17ls %-7ls %10.2f us per resize, ratio %.3f, floor %d, target %.2f (ratio/floor %.2f)\n",
                 i + 1, i == 0 ? L"copy," : L"copies,", libraries[i], names[i], us, ratio, floor, 1.25 * floor,
                 ratio / floor);
    PrintCallsPerResize(tree);
    std::fflush(stdout);
  }
  for (size_t i = forms.size(); i-- > 0;) {
    peers[i]->Hide(forms[i]);
    peers[i]->Free(forms[i]);
  }
  vlmbench::PumpMessages();
  return 0;
}
