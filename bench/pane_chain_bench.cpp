// What each link of the host window's layout chain adds to a resize: five engine copies
// (the peer libraries engine_peer.dll, engine_peer2.dll to engine_peer5.dll, each its own
// copy, as five add-ins carry) show a form each at the left, right, top, bottom and client
// places of one host, one copy more each step, and every step times many resizes of the
// host; medians per resize and their ratios against the bare host are printed beside the
// target (N panes and the host window move: 1.25 x (N + 1)).
//
// The floor beside them is what the window manager itself costs for the same placements:
// every window the engine copies placed in one resize (panes and, inside them, their
// forms) is given a plain stand-in of the same style, and the stand-ins are placed at the
// same rectangles in the same order from the host's WM_WINDOWPOSCHANGING, without any
// engine. The stand-ins queue no repaint; each pane's relayout queues its own (a posted
// WM_PAINT), which is what the engine adds to the window manager's requests: a post and,
// under Wine, a display check in the server, four requests per pane. A form's size
// follows its pane's, so a resize that changes the panes' sizes
// moves 2N + 1 windows; a host that only moves moves N + 1. What one resize asks of the
// window manager is printed too: SetWindowPos calls by the window they place (host, panes,
// forms, and how many of them changed size), windows placed in DeferWindowPos batches and
// the WM_WINDOWPOSCHANGING messages sent.
//
//   pane_chain_bench [--resizes N] [--rounds R] [--profile]   (N placements per round)
//
// --profile adds, for each step, the time one resize spends in the user32 calls of the
// program and the engine copies (SetWindowPos by the window placed, the repaint requests,
// the chain's calls); nested calls count in their callers too.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_calls.h"
#include "bench/bench_clock.h"
#include "bench/bench_profile.h"
#include "engine/base/vlmCore.h"
#include "tests/engine/engine_test_support.h"
#include "tests/engine/peer/peer_library.h"

namespace {

struct Settings {
  int resizes = 50;
  int rounds = 5;
  bool profile = false;
};

// Where the host window is placed, in turn: a cycle of resizes, and a cycle of moves
// that keep its size.
struct HostPlace {
  int x, y, cx, cy;
};
using Cycle = std::vector<HostPlace>;
const Cycle kResizes = {{0, 0, 800, 600}, {0, 0, 760, 580}, {0, 0, 820, 620}, {0, 0, 700, 560}};
const Cycle kMoves = {{0, 0, 800, 600}, {8, 6, 800, 600}};

using PlaceFn = std::function<void(const HostPlace&)>;

// Microseconds per placement, the median of the rounds. Only the placement is timed: it
// runs the chain synchronously; the repaints it queues are served outside the clock.
double PerPlacement(const Settings& settings, const Cycle& cycle, const PlaceFn& place) {
  for (int i = 0; i < 20; ++i) place(cycle[i % cycle.size()]);  // warm-up
  vlmbench::PumpMessages();
  std::vector<double> rounds;
  for (int r = 0; r < settings.rounds; ++r) {
    double total = 0;
    for (int i = 0; i < settings.resizes; ++i) {
      const double start = vlmbench::NowMicroseconds();
      place(cycle[i % cycle.size()]);
      total += vlmbench::NowMicroseconds() - start;
      vlmbench::PumpMessages();
    }
    rounds.push_back(total / settings.resizes);
  }
  std::sort(rounds.begin(), rounds.end());
  return rounds[rounds.size() / 2];
}

// What one placement of the host asks of the window manager, averaged over a counting
// pass of its own (after one cycle that brings every window into it).
void PrintCalls(const wchar_t* what, const Cycle& cycle, const PlaceFn& place) {
  for (const HostPlace& at : cycle) place(at);
  vlmbench::PumpMessages();
  const int placements = static_cast<int>(cycle.size()) * 2;
  vlmbench::WindowCalls total{};
  for (int i = 0; i < placements; ++i) {
    {
      vlmbench::CountingScope counting;
      place(cycle[i % cycle.size()]);
    }
    const vlmbench::WindowCalls& c = vlmbench::Calls();
    total.setWindowPos += c.setWindowPos;
    total.deferWindowPos += c.deferWindowPos;
    total.endDefer += c.endDefer;
    total.posChanging += c.posChanging;
    total.erases += c.erases;
    total.frameErases += c.frameErases;
    total.hostMoves += c.hostMoves;
    total.paneMoves += c.paneMoves;
    total.formMoves += c.formMoves;
    total.paneResizes += c.paneResizes;
    total.formResizes += c.formResizes;
    vlmbench::PumpMessages();
  }
  const double n = placements;
  std::wprintf(L"    %ls: SetWindowPos %.1f (host %.1f, panes %.1f of which resized %.1f, forms %.1f of which resized %.1f), "
               L"DeferWindowPos %.1f in %.1f batches, WM_WINDOWPOSCHANGING %.1f, WM_ERASEBKGND %.1f, WM_NCPAINT %.1f; "
               L"least moves %.1f\n",
               what, total.setWindowPos / n, total.hostMoves / n, total.paneMoves / n, total.paneResizes / n,
               total.formMoves / n, total.formResizes / n, total.deferWindowPos / n, total.endDefer / n,
               total.posChanging / n, total.erases / n, total.frameErases / n, (total.hostMoves + total.paneMoves + total.formResizes) / n);
}

// Where one resize's time goes, from a timed pass of its own.
void PrintProfile(const PlaceFn& place) {
  constexpr int kPlacements = 40;
  vlmbench::ResetProfile();
  double total = 0;
  for (int i = 0; i < kPlacements; ++i) {
    vlmbench::Profiling() = true;
    const double start = vlmbench::NowMicroseconds();
    place(kResizes[i % kResizes.size()]);
    total += vlmbench::NowMicroseconds() - start;
    vlmbench::Profiling() = false;
    vlmbench::PumpMessages();
  }
  std::wprintf(L"    profile: %.2f us per resize\n", total / kPlacements);
  vlmbench::PrintProfile(kPlacements);
}

// The same placements without the engine: plain windows of the engine windows' styles,
// placed where the engine placed its own for each of the host sizes.
class Replay {
 public:
  // Records what the engine copies place for each host placement of the cycle (after a
  // warm-up cycle).
  Replay(vlmtest::HostTree& tree, const Cycle& cycle) : cycle_(cycle) {
    engineFrame_ = tree.frame();
    for (const HostPlace& at : cycle) tree.Layout(at.x, at.y, at.cx, at.cy);
    vlmbench::PumpMessages();
    for (const HostPlace& at : cycle) {
      vlmbench::Recorded().clear();
      vlmbench::Recording() = true;
      tree.Layout(at.x, at.y, at.cx, at.cy);
      vlmbench::Recording() = false;
      placements_.push_back(vlmbench::Recorded());
      hostRects_.push_back(vlmtest::RectIn(tree.host(), tree.frame()));
      vlmbench::PumpMessages();
    }
  }

  double Time(const Settings& settings) {
    static bool registered = [] {
      WNDCLASSW wc{};
      wc.hInstance = GetModuleHandleW(nullptr);
      wc.lpfnWndProc = &Replay::HostProc;
      wc.lpszClassName = L"VlmChainBenchReplayHost";
      RegisterClassW(&wc);
      wc.lpfnWndProc = &Replay::PaneProc;
      wc.style = CS_DBLCLKS;
      wc.lpszClassName = L"VlmChainBenchReplayPane";
      RegisterClassW(&wc);
      wc.lpfnWndProc = DefWindowProcW;
      wc.style = 0;
      wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
      wc.lpszClassName = L"VlmChainBenchReplayForm";
      RegisterClassW(&wc);
      return true;
    }();
    (void)registered;
    RECT frameRect{};
    GetWindowRect(engineFrame_, &frameRect);
    frame_ = CreateWindowExW(0, L"VlmChainBenchReplayHost", L"replay", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN,
                             frameRect.left, frameRect.top, frameRect.right - frameRect.left,
                             frameRect.bottom - frameRect.top, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    host_ = CreateWindowExW(0, L"VlmChainBenchReplayHost", L"", WS_CHILD | WS_VISIBLE, hostRects_[0].left,
                            hostRects_[0].top, hostRects_[0].right - hostRects_[0].left,
                            hostRects_[0].bottom - hostRects_[0].top, frame_, nullptr, GetModuleHandleW(nullptr), nullptr);
    for (const auto& placements : placements_)
      for (const vlmbench::PlacedWindow& placed : placements) StandIn(placed.window);
    active_ = this;
    const double us = PerPlacement(settings, cycle_, [this](const HostPlace& at) {
      SetWindowPos(host_, nullptr, at.x, at.y, at.cx, at.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    });
    active_ = nullptr;
    DestroyWindow(frame_);
    standIns_.clear();
    vlmbench::PumpMessages();
    return us;
  }

 private:
  // A plain window in place of an engine window, made as the engine makes its panes and
  // forms (hidden, as a child of the desktop, then given their parent), with stand-ins for
  // its children too.
  HWND StandIn(HWND engineWindow) {
    if (auto found = standIns_.find(engineWindow); found != standIns_.end()) return found->second;
    const HWND engineParent = GetParent(engineWindow);
    const bool pane = engineParent == engineFrame_;
    const HWND parent = pane ? frame_ : StandIn(engineParent);
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(engineWindow, GWL_STYLE));
    const RECT rect = vlmtest::RectIn(engineWindow, engineParent);
    const HWND window = CreateWindowExW(static_cast<DWORD>(GetWindowLongPtrW(engineWindow, GWL_EXSTYLE)),
                                        pane ? L"VlmChainBenchReplayPane" : L"VlmChainBenchReplayForm", L"",
                                        style & ~WS_VISIBLE, 0, 0, 0, 0, GetDesktopWindow(), nullptr,
                                        GetModuleHandleW(nullptr), nullptr);
    SetParent(window, parent);
    SetWindowPos(window, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    if (style & WS_VISIBLE) ShowWindow(window, SW_SHOWNA);
    standIns_[engineWindow] = window;
    for (HWND child = GetWindow(engineWindow, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) StandIn(child);
    return window;
  }

  static LRESULT CALLBACK HostProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    Replay* self = active_;
    if (msg == WM_WINDOWPOSCHANGING && self && window == self->host_) {
      auto* p = reinterpret_cast<WINDOWPOS*>(lParam);
      for (size_t i = 0; i < self->cycle_.size(); ++i) {
        const HostPlace& at = self->cycle_[i];
        if (p->x != at.x || p->y != at.y || p->cx != at.cx || p->cy != at.cy) continue;
        for (const vlmbench::PlacedWindow& placed : self->placements_[i]) {
          const HWND after = placed.insertAfter && placed.insertAfter != HWND_BOTTOM && placed.insertAfter != HWND_TOP
                                 ? self->standIns_[placed.insertAfter]
                                 : placed.insertAfter;
          const HWND standIn = self->standIns_[placed.window];
          SetWindowPos(standIn, after, placed.x, placed.y, placed.cx, placed.cy, placed.flags);
          // As the engine's pane does: its queued repaint draws all of it, so what the move
          // marked is not erased inside the host's move.
          if (placed.parent == self->engineFrame_)
            RedrawWindow(standIn, nullptr, nullptr, RDW_VALIDATE | RDW_NOFRAME | RDW_NOERASE | RDW_NOCHILDREN);
        }
        const RECT& r = self->hostRects_[i];
        p->x = r.left, p->y = r.top, p->cx = r.right - r.left, p->cy = r.bottom - r.top;
        break;
      }
    }
    return DefWindowProcW(window, msg, wParam, lParam);
  }

  // The pane erases nothing: its paint draws all of it.
  static LRESULT CALLBACK PaneProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_ERASEBKGND) return 1;
    return DefWindowProcW(window, msg, wParam, lParam);
  }

  static inline Replay* active_ = nullptr;
  Cycle cycle_;
  HWND engineFrame_ = nullptr;
  HWND frame_ = nullptr;
  HWND host_ = nullptr;
  std::vector<std::vector<vlmbench::PlacedWindow>> placements_;
  std::vector<RECT> hostRects_;
  std::map<HWND, HWND> standIns_;
};

bool ParseArguments(int argc, wchar_t** argv, Settings& settings) {
  for (int i = 1; i < argc; ++i) {
    const std::wstring arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == L"--resizes" && hasValue) {
      settings.resizes = _wtoi(argv[++i]);
    } else if (arg == L"--rounds" && hasValue) {
      settings.rounds = _wtoi(argv[++i]);
    } else if (arg == L"--profile") {
      settings.profile = true;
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
    std::fwprintf(stderr, L"usage: pane_chain_bench [--resizes N] [--rounds R] [--profile]\n");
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
  if (settings.profile) {
    vlmbench::ProfileCallsOf(GetModuleHandleW(nullptr));
    for (const wchar_t* library : libraries) vlmbench::ProfileCallsOf(GetModuleHandleW(library));
  }
  vlmtest::StoredRegionsForgotten forgotten;
  vlmtest::HostTree tree(L"VlmChainBenchWindow");
  vlmbench::CountedHost() = tree.host();
  vlmbench::ProfiledHost() = tree.host();
  const PlaceFn place = [&tree](const HostPlace& at) { tree.Layout(at.x, at.y, at.cx, at.cy); };
  const int places[] = {vlm::wlLeft, vlm::wlRight, vlm::wlTop, vlm::wlBottom, vlm::wlClient};
  const wchar_t* names[] = {L"left", L"right", L"top", L"bottom", L"client"};
  std::vector<void*> forms;
  std::wprintf(L"%d placements of the host each, median of %d rounds\n", settings.resizes, settings.rounds);
  const double bareResize = PerPlacement(settings, kResizes, place);
  const double bareMove = PerPlacement(settings, kMoves, place);
  std::wprintf(L"bare host: %.2f us per resize, %.2f us per move, floor 1\n", bareResize, bareMove);
  PrintCalls(L"per resize", kResizes, place);
  std::fflush(stdout);
  for (int i = 0; i < 5; ++i) {
    void* form = peers[i]->Create(tree.host(), tree.frame(), places[i], vlm::itExcelWorkbookArea, names[i]);
    if (!form) {
      std::wprintf(L"no form of %ls at the %ls place; the chain stops at %d copies\n", libraries[i], names[i], i);
      break;
    }
    forms.push_back(form);
    vlmbench::PumpMessages();
    const int moves = i + 2;
    std::wprintf(L"%d %-8ls +%-17ls %-7ls target 1.25 x %d = %.2f\n", i + 1, i == 0 ? L"copy," : L"copies,",
                 libraries[i], names[i], moves, 1.25 * moves);
    struct Pass {
      const wchar_t* what;
      const Cycle& cycle;
      double bare;
    } passes[] = {{L"resize", kResizes, bareResize}, {L"move without resize", kMoves, bareMove}};
    for (const Pass& pass : passes) {
      const double us = PerPlacement(settings, pass.cycle, place);
      Replay replay(tree, pass.cycle);
      const double plain = replay.Time(settings);
      const double ratio = pass.bare > 0 ? us / pass.bare : 0.0;
      const double floor = pass.bare > 0 ? plain / pass.bare : 0.0;
      std::wprintf(L"  %-20ls %9.2f us, ratio %.3f; the same placements without the engine %9.2f us, floor %.3f "
                   L"(ratio/floor %.2f, ratio/target %.2f)\n",
                   pass.what, us, ratio, plain, floor, floor > 0 ? ratio / floor : 0.0, ratio / (1.25 * moves));
      PrintCalls(pass.what, pass.cycle, place);
    }
    if (settings.profile) PrintProfile(place);
    std::fflush(stdout);
  }
  for (size_t i = forms.size(); i-- > 0;) {
    peers[i]->Hide(forms[i]);
    peers[i]->Free(forms[i]);
  }
  vlmbench::PumpMessages();
  return 0;
}
