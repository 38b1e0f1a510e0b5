// The highlight of a pane: its blink controller with the timer thread, and what the pane
// shows of it on the header, the hidden bar and the gallery.
#include "engine/pane/vlmContainerPaneHighlight.h"

#include <cwchar>

#include "classlib/Application.h"
#include "classlib/Exceptions.h"
#include "classlib/WindowClasses.h"
#include "engine/base/vlmErrors.h"
#include "engine/base/vlmGlobals.h"
#include "engine/base/vlmLog.h"
#include "engine/forms/vlmContainer.h"
#include "engine/forms/vlmForm.h"
#include "engine/pane/vlmContainerPane.h"

namespace vlm {
namespace {

// Blinks a pane's highlight and answers how the header, the hidden bar and the gallery show it. A
// request enters at the pane's Highlight, which hands it to the controller's Start; the timer
// thread then wakes at the interval and PostTick posts a message to the controller's window.
// WindowProc takes it on that window's own thread and calls Tick, which flips Highlighted until
// FRemaining is used up, then ends the timer and leaves the highlight on.
constexpr wchar_t kControllerClass[] = L"TvlmHighlightController";
constexpr UINT WM_HIGHLIGHTTICK = WM_APP + 1;

uint32_t Clamped(uint32_t value, uint32_t least, uint32_t most, const wchar_t* what) noexcept {
  const uint32_t fitted = value < least ? least : (value > most ? most : value);
  if (fitted != value) {
    wchar_t text[112];
    swprintf(text, 112, L"vlmHighlight: %ls %lu taken as %lu", what, static_cast<unsigned long>(value),
             static_cast<unsigned long>(fitted));
    LogWarning(text);
  }
  return fitted;
}

}  // namespace

// ---- the timer thread ----

TvlmHighlightTimer::TvlmHighlightTimer(uint32_t interval)
    : FInterval(interval), FWake(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
  // A null event would make each wait in Execute fail at once and pass for a tick, so construction
  // fails instead.
  if (!FWake) throw vcl::Exception(L"TvlmHighlightTimer: CreateEvent failed");
}

TvlmHighlightTimer::~TvlmHighlightTimer() {
  Stop();
  WaitFor();
  OnTick = nullptr;
}

void TvlmHighlightTimer::Stop() noexcept {
  // The flag goes first: a thread woken before it was set would take the wake for a new interval
  // and wait once more.
  Terminate();
  SetEvent(FWake.get());
}

void TvlmHighlightTimer::SetInterval(uint32_t interval) noexcept {
  if (interval == FInterval) return;
  FInterval = interval;
  SetEvent(FWake.get());
}

void TvlmHighlightTimer::Execute() {
  while (!Terminated()) {
    const DWORD woken = WaitForSingleObject(FWake.get(), FInterval);
    if (Terminated()) break;
    if (woken == WAIT_OBJECT_0) continue;  // a new interval: wait anew
    if (OnTick) OnTick(this);
  }
}

// ---- the controller ----

TvlmHighlightController::TvlmHighlightController(TvlmContainerPane* pane) : Pane(pane) {
  if (Pane) Pane->Highlighted = false;
}

// Made with the first blink, not with the pane: most panes never blink, and a window
// costs the host's start-up. Called on the user-interface thread, which owns it.
bool TvlmHighlightController::EnsureWindow() {
  if (FWindow) return true;
  if (FWindowFailed) return false;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = &TvlmHighlightController::WindowProc;
  wc.hInstance = vcl::ModuleInstance();
  wc.lpszClassName = kControllerClass;
  if (vcl::RegisterModuleWindowClass(wc))
    FWindow = CreateWindowExW(0, kControllerClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, vcl::ModuleInstance(),
                              nullptr);
  if (FWindow) {
    SetWindowLongPtrW(FWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    return true;
  }
  FWindowFailed = true;
  LogWarning(L"TvlmHighlightController: no tick window; the pane will not blink");
  return false;
}

TvlmHighlightController::~TvlmHighlightController() {
  // The timer thread posts to FWindow, so it has to be gone before the window is.
  Stop();
  if (FWindow) {
    SetWindowLongPtrW(FWindow, GWLP_USERDATA, 0);
    DestroyWindow(FWindow);
  }
}

void TvlmHighlightController::Start(const HighlightParams& params) {
  const uint32_t interval = Clamped(params.Interval, kMinInterval, kMaxInterval, L"interval");
  const uint32_t count = Clamped(params.BlinkCount, 0, kMaxCount, L"blink count");
  // While the timer runs, a request with the same interval is dropped whole; the form window and
  // count of the running blink stay.
  if (FTimer && interval == FInterval) return;
  FFormWindow = params.FormWindow;
  FInterval = interval;
  // Counts the lightings before the final one: 3 leaves 2, while 0, 1 and 2 all leave 1.
  FRemaining = count > 1 ? static_cast<int32_t>(count - 1) : 1;
  Pane->SetHighlight(false);
  StartTimer();
}

void TvlmHighlightController::StartTimer() {
  FStopped = false;
  if (FTimer) {
    FTimer->SetInterval(FInterval);
    return;
  }
  if (!EnsureWindow()) return;
  auto timer = std::make_unique<TvlmHighlightTimer>(FInterval);
  timer->SetPriority(vcl::tpNormal);
  timer->OnTick = [this](TvlmHighlightTimer*) { PostTick(); };
  FTimer = std::move(timer);
  FTimer->Start();
}

void TvlmHighlightController::PostTick() noexcept {
  // If the window's thread is busy for several intervals, one message stands for them all, so the
  // blinking slows instead of catching up in a burst.
  if (FTickPosted.exchange(true)) return;
  // After a failed post the flag must fall again, or every later tick would be dropped.
  if (!PostMessageW(FWindow, WM_HIGHLIGHTTICK, 0, 0)) FTickPosted = false;
}

void TvlmHighlightController::Stop() noexcept {
  if (!FTimer) return;
  FTimer.reset();  // ends and waits for the thread
  FStopped = true;
}

// With FRemaining 2 the ticks give on, off, on, off, and the fifth ends the timer and leaves the
// pane lit.
void TvlmHighlightController::Tick() {
  if (FRemaining != 0 || Pane->Highlighted) {
    Pane->SetHighlight(!Pane->Highlighted);
    if (FRemaining != 0 && Pane->Highlighted) --FRemaining;
    return;
  }
  // The timer ends before the last lighting, so a paint from SetHighlight already finds Stopped()
  // true, which IsHeaderHighlighted tests.
  Stop();
  Pane->SetHighlight(true);
  if (Pane->Handle()) PostMessageW(Pane->Handle(), WM_PAINT, 0, 0);
}

LRESULT CALLBACK TvlmHighlightController::WindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != WM_HIGHLIGHTTICK) return DefWindowProcW(window, msg, wParam, lParam);
  try {
    auto* self = reinterpret_cast<TvlmHighlightController*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self) return 0;
    // Cleared before Tick so that the next interval can queue its message even if this tick
    // throws.
    self->FTickPosted = false;
    // A tick that was queued before Stop has nothing left to count.
    if (self->FTimer) self->Tick();
  } catch (...) {
    ReportCurrentError(L"TvlmHighlightController.Tick");
  }
  return 0;
}

// ---- the pane's side ----

void TvlmContainerPane::Highlight(const HighlightParams& params) {
  if (!FBlinkController) return;
  const HighlightParams request = params;
  if (!IsMessageWindow(request.FormWindow, L"vlmHighlight")) return;
  const int index = FContainer && FContainer->Count() > 0 ? FContainer->IndexOfHandle(request.FormWindow) : -1;
  if (index != FirstGalleryIndex) SetFirstGalleryIndex(index);
  FBlinkController->Start(request);
}

void TvlmContainerPane::SetHighlight(bool on) {
  if (on == Highlighted) return;
  Highlighted = on;
  MarkChanged();
  if (FPaneHandle && IsWindowVisible(FPaneHandle)) Paint();
}

void TvlmContainerPane::StopHighlight(HWND window) {
  if (FBlinkController && window == FBlinkController->FormWindow()) SetHighlight(false);
}

bool TvlmContainerPane::IsHeaderHighlighted() const noexcept {
  if (!IsNormal()) return false;
  // Once the blinking has ended, the header of the requesting form stays highlighted only while
  // its FActiveInstance is false; until then it follows Highlighted alone.
  if (FBlinkController && FForm && FBlinkController->Stopped() && FForm->HandleAllocated() &&
      FForm->Handle() == FBlinkController->FormWindow())
    return Highlighted && !FForm->FActiveInstance;
  return Highlighted;
}

bool TvlmContainerPane::IsSplitterHighlighted() const noexcept { return IsHidden() && Highlighted; }

bool TvlmContainerPane::IsHighlightedIndex(int index) const {
  if (!FBlinkController) return false;
  // With no entries index 0 counts as the blinking one; a negative result of the lookup highlights
  // none.
  const int blinking = FContainer && FContainer->Count() > 0 ? FContainer->IndexOfHandle(FBlinkController->FormWindow()) : 0;
  return blinking >= 0 && index == blinking && Highlighted;
}

}  // namespace vlm
