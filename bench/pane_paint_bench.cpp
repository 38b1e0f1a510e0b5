// What a pane's repaint costs against the copy it cannot be cheaper than: a form is shown
// at the left of a host window tree and its pane is painted to a memory DC (a) unchanged,
// from the back buffer, and (c) after being marked changed, so the buffer is rebuilt; (b)
// is one BitBlt of the same size between two memory DCs, and (d) the paint mutex taken and
// let go, which every paint pays (an in-process lock: no call to the server). Each is timed over
// many iterations in several rounds; the medians and the ratios a/b, c/b and (a-d)/b are
// printed.
//
//   pane_paint_bench [--iterations N] [--rounds R]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "classlib/Component.h"
#include "engine/vlmEngine.h"
#include "bench/bench_clock.h"
#include "engine/base/vlmGlobals.h"
#include "engine/forms/vlmForm.h"
#include "engine/host/vlmAppWindow.h"
#include "engine/pane/vlmContainerPane.h"
#include "tests/engine/engine_test_support.h"

using namespace vlm;

namespace {

struct Settings {
  int iterations = 200;
  int rounds = 5;
};

// A 32-bit DIB behind a memory DC, as a window's paint would meet.
class MemoryDc {
 public:
  MemoryDc(int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    dc_ = CreateCompatibleDC(nullptr);
    bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    old_ = SelectObject(dc_, bitmap_);
  }
  ~MemoryDc() {
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  MemoryDc(const MemoryDc&) = delete;
  MemoryDc& operator=(const MemoryDc&) = delete;
  HDC dc() const { return dc_; }
  bool ok() const { return dc_ && bitmap_; }

 private:
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

// Microseconds per iteration of each step: the median of its rounds. The rounds of the
// steps take turns, so that every step meets the same load of the machine; GdiFlush ends
// each round, so batched drawing is paid inside the clock.
std::vector<double> Medians(const Settings& settings, const std::vector<std::function<void()>>& steps) {
  for (const auto& step : steps)
    for (int i = 0; i < settings.iterations / 10 + 1; ++i) step();  // warm-up
  GdiFlush();
  std::vector<std::vector<double>> rounds(steps.size());
  for (int r = 0; r < settings.rounds; ++r) {
    for (size_t k = 0; k < steps.size(); ++k) {
      const double start = vlmbench::NowMicroseconds();
      for (int i = 0; i < settings.iterations; ++i) steps[k]();
      GdiFlush();
      rounds[k].push_back((vlmbench::NowMicroseconds() - start) / settings.iterations);
    }
  }
  std::vector<double> medians;
  for (auto& times : rounds) {
    std::sort(times.begin(), times.end());
    medians.push_back(times[times.size() / 2]);
  }
  return medians;
}

// Serves what is queued, a few rounds, so the pane's posted refreshes take effect.
void Pump() {
  for (int round = 0; round < 3; ++round) {
    vlmbench::PumpMessages();
    Sleep(5);
  }
}

bool ParseArguments(int argc, wchar_t** argv, Settings& settings) {
  for (int i = 1; i < argc; ++i) {
    const std::wstring arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == L"--iterations" && hasValue) {
      settings.iterations = _wtoi(argv[++i]);
    } else if (arg == L"--rounds" && hasValue) {
      settings.rounds = _wtoi(argv[++i]);
    } else {
      return false;
    }
  }
  return settings.iterations > 0 && settings.rounds > 0;
}

int Run(const Settings& settings) {
  vlmtest::StoredRegionsForgotten forgotten;
  vlmtest::HostTree tree(L"VlmPaintBenchWindow");
  TvlmForm* form = vcl::Create<TvlmForm>(nullptr);
  const AppWindowProperty prop = vlmtest::Placement(tree, wlLeft);
  form->ApplyAppWindowProperty(&prop);
  form->FRegionWidth = 200;
  form->ShowInternal();
  Pump();
  TvlmContainerPane* pane = form->FContainerPane;
  RECT client{};
  if (pane && pane->Handle()) GetClientRect(pane->Handle(), &client);
  const int width = client.right - client.left;
  const int height = client.bottom - client.top;
  if (width <= 0 || height <= 0) {
    std::fwprintf(stderr, L"the form showed no pane\n");
    vcl::Free(form);
    return 1;
  }
  MemoryDc target(width, height), source(width, height);
  if (!target.ok() || !source.ok()) {
    std::fwprintf(stderr, L"cannot make the memory DCs\n");
    vcl::Free(form);
    return 1;
  }
  PatBlt(source.dc(), 0, 0, width, height, WHITENESS);
  pane->MarkChanged();
  pane->PaintTo(target.dc(), 0, 0);  // builds the back buffer once

  std::recursive_timed_mutex& mutex = pane->PaintMutex();
  const std::vector<double> us = Medians(
      settings, {[&] { pane->PaintTo(target.dc(), 0, 0); },
                 [&] { BitBlt(target.dc(), 0, 0, width, height, source.dc(), 0, 0, SRCCOPY); },
                 [&] {
                   pane->MarkChanged();
                   pane->PaintTo(target.dc(), 0, 0);
                 },
                 [&] {
                   if (mutex.try_lock()) mutex.unlock();
                 }});
  const double unchanged = us[0], blit = us[1], rebuilt = us[2], locked = us[3];
  vcl::Free(form);

  std::wprintf(L"pane %d x %d, %d iterations, median of %d rounds\n", width, height, settings.iterations,
               settings.rounds);
  std::wprintf(L"(a) PaintTo, unchanged pane:  %10.2f us\n", unchanged);
  std::wprintf(L"(b) BitBlt of the same size:  %10.2f us\n", blit);
  std::wprintf(L"(c) PaintTo after MarkChanged:%10.2f us\n", rebuilt);
  std::wprintf(L"(d) the paint mutex alone:    %10.2f us\n", locked);
  std::wprintf(L"ratio a/b: %.3f (floor 1, target 1.5 or less)\n", blit > 0 ? unchanged / blit : 0.0);
  std::wprintf(L"ratio c/b: %.3f (target 40 or less)\n", blit > 0 ? rebuilt / blit : 0.0);
  std::wprintf(L"ratio (a-d)/b: %.3f\n", blit > 0 ? (unchanged - locked) / blit : 0.0);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  Settings settings;
  if (!ParseArguments(argc, argv, settings)) {
    std::fwprintf(stderr, L"usage: pane_paint_bench [--iterations N] [--rounds R]\n");
    return 2;
  }
  int result = 1;
  InitializeEngineModule();
  try {
    result = Run(settings);
  } catch (const std::exception& error) {
    std::fwprintf(stderr, L"the benchmark failed: %hs\n", error.what());
  } catch (...) {
    std::fwprintf(stderr, L"the benchmark failed\n");
  }
  FinalizeEngineModule();
  return result;
}
