// The watch over a floating form: real clicks outside the form and its pane close it,
// the application losing the activation closes it, and for kind 13 the cursor going onto
// another process's window hands the next click to the form's thread. The watch may be
// freed from inside its own hook procedures; its cursor thread ends with it.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "classlib/Component.h"
#include "engine/base/vlmGlobals.h"
#include "engine/forms/vlmForm.h"
#include "engine/forms/vlmFormRegion.h"
#include "engine/hooks/vlmFormHook.h"
#include "engine/pane/vlmContainerPane.h"
#include "engine/pane/vlmPaneHeaderParts.h"
#include "engine/pane/vlmPaneParts.h"
#include "tests/engine/engine_environment.h"
#include "tests/engine/engine_test_support.h"
#include "tests/engine/pane/pane_test_support.h"

using namespace vlm;

namespace {

using FormHookTest = vlmtest::ErrorFreePaneTest;

class Frame : public vlmtest::HostTree {
 public:
  Frame() : vlmtest::HostTree(L"VlmFormHookTestWindow") {}
};

void Pump(DWORD ms = 0) {
  const DWORD start = GetTickCount();
  do {
    vlmtest::PumpPaneMessages();
  } while (GetTickCount() - start < ms);
}

void SendButton(DWORD flags) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = flags;
  SendInput(1, &input, sizeof(INPUT));
}

void MoveTo(POINT screen) {
  SetCursorPos(screen.x, screen.y);
  Pump();
}

void ClickAt(POINT screen) {
  MoveTo(screen);
  SendButton(MOUSEEVENTF_LEFTDOWN);
  SendButton(MOUSEEVENTF_LEFTUP);
  Pump(30);
}

POINT ScreenPoint(HWND window, int x, int y) {
  POINT point{x, y};
  ClientToScreen(window, &point);
  return point;
}

// Another process's top-level window at a rectangle of the screen, until the case ends.
class ForeignWindow {
 public:
  explicit ForeignWindow(RECT rect) {
    wchar_t title[64];
    swprintf(title, 64, L"VlmForeign%lu", GetCurrentProcessId());
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dir = path;
    dir.resize(dir.find_last_of(L'\\') + 1);
    std::wstring command = L"\"" + dir + L"foreign_window.exe\" " + title + L" " + std::to_wstring(rect.left) + L" " +
                           std::to_wstring(rect.top) + L" " + std::to_wstring(rect.right - rect.left) + L" " +
                           std::to_wstring(rect.bottom - rect.top);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process_))
      return;
    CloseHandle(process_.hThread);
    const DWORD start = GetTickCount();
    while (!(window_ = FindWindowW(L"VlmForeignWindow", title)) && GetTickCount() - start < 20000) Pump(20);
    Pump(50);
  }
  ~ForeignWindow() {
    if (!process_.hProcess) return;
    if (window_) PostMessageW(window_, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(process_.hProcess, 10000) != WAIT_OBJECT_0) TerminateProcess(process_.hProcess, 1);
    CloseHandle(process_.hProcess);
  }
  ForeignWindow(const ForeignWindow&) = delete;
  ForeignWindow& operator=(const ForeignWindow&) = delete;
  HWND get() const { return window_; }
  POINT Centre() const {
    RECT r{};
    GetWindowRect(window_, &r);
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }

 private:
  PROCESS_INFORMATION process_{};
  HWND window_ = nullptr;
};

// Off the 900 x 700 frame of the host tree.
constexpr RECT kForeignRect{1000, 100, 1200, 300};

// One form of the case's kind minimized at the host's left edge, shown floating.
class Floating {
 public:
  // The Excel form's pane leaves the host window enabled while a form floats.
  explicit Floating(int32_t itemType, bool excel = false) {
    if (excel) {
      auto* f = vcl::Create<vlmtest::StateForm<TvlmXLCustomForm>>(nullptr);
      f->startState = 3;
      form = f;
    } else {
      auto* f = vcl::Create<vlmtest::StateForm<TvlmForm>>(nullptr);
      f->startState = 3;
      form = f;
    }
    AppWindowProperty prop = vlmtest::Placement(frame, wlLeft, itemType);
    prop.Splitter = 1;
    prop.AlwaysShowHeader = 1;
    form->ApplyAppWindowProperty(&prop);
    form->FRegionWidth = 200;
    form->FRegionHeight = 150;
    form->ShowInternal();
    if (form->RegionState() != 3) form->GetFormRegion()->SetState(3);
    pane = form->FContainerPane;
    SetForegroundWindow(frame.frame());
    Pump();
    pane->SetFloatingForm(form->Handle());
    Pump();
  }
  ~Floating() { vcl::Free(form); }
  Floating(const Floating&) = delete;
  Floating& operator=(const Floating&) = delete;

  bool Floats() const { return pane->GetFloatingForm() == form->Handle() && form->FFloating && form->FormHook(); }
  bool Closed() const {
    return !pane->GetFloatingForm() && !form->FFloating && !form->FormHook() && !IsWindowVisible(form->Handle());
  }
  POINT InForm() const { return ScreenPoint(form->Handle(), 40, 40); }
  // A point of the pane on no part that reacts to a click.
  POINT InPane() const {
    RECT client{};
    GetClientRect(pane->Handle(), &client);
    for (int y = client.bottom - 2; y > 0; y -= 3)
      for (int x = 1; x < client.right - 1; ++x)
        if (!pane->MainParts()->HitTest({x, y})) return ScreenPoint(pane->Handle(), x, y);
    return ScreenPoint(pane->Handle(), 1, client.bottom - 1);
  }
  // The frame beside the host: a window of the thread outside the form and the pane.
  POINT Elsewhere() const { return ScreenPoint(frame.frame(), 850, 650); }

  Frame frame;
  TvlmForm* form = nullptr;
  TvlmContainerPane* pane = nullptr;
};

// Counts what a thread hook of the test sees, installed before the form's own hooks so
// that it comes after them in the chain.
struct Counter {
  static inline int buttonDowns = 0;
  static inline int mouseLeaves = 0;
  static inline HWND formWindow = nullptr;
  static LRESULT CALLBACK Mouse(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION && wParam == WM_LBUTTONDOWN) ++buttonDowns;
    return CallNextHookEx(nullptr, code, wParam, lParam);
  }
  static LRESULT CALLBACK Posted(int code, WPARAM wParam, LPARAM lParam) {
    const auto* msg = reinterpret_cast<const MSG*>(lParam);
    if (code == HC_ACTION && wParam == PM_REMOVE && msg->message == WM_VLMMOUSELEAVE && msg->hwnd == formWindow)
      ++mouseLeaves;
    return CallNextHookEx(nullptr, code, wParam, lParam);
  }
};

class ThreadHook {
 public:
  ThreadHook(int type, HOOKPROC procedure) : hook_(SetWindowsHookExW(type, procedure, nullptr, GetCurrentThreadId())) {}
  ~ThreadHook() {
    if (hook_) UnhookWindowsHookEx(hook_);
  }
  ThreadHook(const ThreadHook&) = delete;
  ThreadHook& operator=(const ThreadHook&) = delete;
  bool Installed() const { return hook_ != nullptr; }

 private:
  HHOOK hook_;
};

// ---- closing with real input ----

// For both kinds: clicks in the form and on the pane keep it; a click elsewhere (beside
// the host, or on the Excel pane's worksheet) closes it.
TEST_F(FormHookTest, AClickOutsideTheFormAndItsPaneClosesIt) {
  struct Row {
    int32_t itemType;
    bool excel;
  } rows[] = {{itExcelWorkbookArea, false}, {13, false}, {itExcelWorkbookArea, true}};
  for (const Row& row : rows) {
    Floating f(row.itemType, row.excel);
    const std::string what = std::to_string(row.itemType) + (row.excel ? " excel" : "");
    ASSERT_TRUE(f.Floats()) << what;
    ClickAt(f.InForm());
    EXPECT_TRUE(f.Floats()) << what << ": a click in the form";
    ClickAt(f.InPane());
    EXPECT_TRUE(f.Floats()) << what << ": a click on the pane";
    ClickAt(row.excel ? ScreenPoint(f.frame.host(), 600, 300) : f.Elsewhere());
    EXPECT_TRUE(f.Closed()) << what << ": a click elsewhere";
  }
}

// Closing frees the hook whose procedure is running: it calls the next hook first and
// reads nothing of itself afterwards, so the next hook sees the click exactly once.
TEST_F(FormHookTest, TheHookThatClosesTheFormPassesTheClickOnOnce) {
  Counter::buttonDowns = 0;
  ThreadHook counter(WH_MOUSE, &Counter::Mouse);
  ASSERT_TRUE(counter.Installed());
  Floating f(itExcelWorkbookArea);
  ASSERT_TRUE(f.Floats());
  ClickAt(f.Elsewhere());
  EXPECT_TRUE(f.Closed());
  EXPECT_EQ(Counter::buttonDowns, 1);
  ClickAt(f.Elsewhere());
  EXPECT_EQ(Counter::buttonDowns, 2) << "the chain goes on without the freed hook";
}

// Another program takes the activation by a click on its window.
TEST_F(FormHookTest, SwitchingToAnotherApplicationClosesIt) {
  ForeignWindow foreign(kForeignRect);
  ASSERT_NE(foreign.get(), nullptr);
  Floating f(itExcelWorkbookArea);  // takes the activation back
  Pump(30);
  ASSERT_TRUE(f.Floats());
  ClickAt(foreign.Centre());
  Pump(100);
  EXPECT_NE(GetForegroundWindow(), f.frame.frame());
  EXPECT_TRUE(f.Closed());
}

// Kind 13: one notice for each move from this process's windows onto another
// program's, none while it stays or on the way back; the form then holds the capture,
// and the next click anywhere closes it.
TEST_F(FormHookTest, CursorLeavingForAnotherProgramHandsTheNextClickToTheForm) {
  ForeignWindow foreign(kForeignRect);
  ASSERT_NE(foreign.get(), nullptr);
  // The watch starts with the cursor over this process: one found over the other
  // program at once would be told at once.
  MoveTo({850, 650});
  Floating f(13);
  ASSERT_TRUE(f.Floats());
  Counter::mouseLeaves = 0;
  Counter::formWindow = f.form->Handle();
  ThreadHook counter(WH_GETMESSAGE, &Counter::Posted);
  MoveTo(f.InForm());
  Pump(60);
  EXPECT_EQ(Counter::mouseLeaves, 0);
  MoveTo(foreign.Centre());
  Pump(100);
  EXPECT_EQ(Counter::mouseLeaves, 1);
  EXPECT_EQ(GetCapture(), f.form->Handle());
  Pump(60);
  EXPECT_EQ(Counter::mouseLeaves, 1) << "nothing more while the cursor stays there";
  MoveTo(f.InForm());
  Pump(60);
  EXPECT_EQ(Counter::mouseLeaves, 1) << "nothing on the way back";
  MoveTo(foreign.Centre());
  Pump(100);
  EXPECT_EQ(Counter::mouseLeaves, 2);
  ASSERT_EQ(GetCapture(), f.form->Handle());
  ASSERT_TRUE(f.Floats());
  SendButton(MOUSEEVENTF_LEFTDOWN);
  SendButton(MOUSEEVENTF_LEFTUP);
  Pump(50);
  EXPECT_TRUE(f.Closed());
}

TEST_F(FormHookTest, OtherKindsAreNotWatchedForTheCursor) {
  ForeignWindow foreign(kForeignRect);
  ASSERT_NE(foreign.get(), nullptr);
  Floating f(itExcelWorkbookArea);
  ASSERT_TRUE(f.Floats());
  EXPECT_EQ(f.form->FormHook()->Watcher(), nullptr);
  Counter::mouseLeaves = 0;
  Counter::formWindow = f.form->Handle();
  ThreadHook counter(WH_GETMESSAGE, &Counter::Posted);
  MoveTo(foreign.Centre());
  Pump(100);
  EXPECT_EQ(Counter::mouseLeaves, 0);
  EXPECT_NE(GetCapture(), f.form->Handle());
  EXPECT_TRUE(f.Floats());
}

// ---- the watch on its own ----

// Records the hide requests that reach it.
class OwnerWindow {
 public:
  OwnerWindow() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &OwnerWindow::Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"VlmFormHookOwner";
    RegisterClassW(&wc);
    window_ = CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP | WS_VISIBLE, 300, 300, 50, 50, nullptr, nullptr,
                              wc.hInstance, nullptr);
    form_ = CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP | WS_VISIBLE, 400, 300, 50, 50, nullptr, nullptr,
                            wc.hInstance, nullptr);
    hides.clear();
  }
  ~OwnerWindow() {
    if (IsWindow(window_)) DestroyWindow(window_);
    DestroyWindow(form_);
  }
  OwnerWindow(const OwnerWindow&) = delete;
  OwnerWindow& operator=(const OwnerWindow&) = delete;
  HWND get() const { return window_; }
  HWND form() const { return form_; }
  void Destroy() { DestroyWindow(window_); }
  static inline std::vector<WPARAM> hides;

 private:
  static LRESULT CALLBACK Proc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg != 0 && msg == WM_VLMCONTAINERHIDEFLOATING) hides.push_back(wParam);
    return DefWindowProcW(window, msg, wParam, lParam);
  }
  HWND window_ = nullptr;
  HWND form_ = nullptr;
};

TEST_F(FormHookTest, GoingAwayClosesTheFormOnlyTowardsAPaneThatStillExists) {
  for (const bool ownerAlive : {true, false}) {
    OwnerWindow owner;
    auto* hook = new TvlmFormHook(owner.get(), owner.form(), TvlmFormHook::kPlain);
    if (!ownerAlive) owner.Destroy();
    delete hook;
    EXPECT_EQ(OwnerWindow::hides,
              ownerAlive ? std::vector<WPARAM>{reinterpret_cast<WPARAM>(owner.form())} : std::vector<WPARAM>{})
        << (ownerAlive ? "owner alive" : "owner destroyed");
  }
}

// The application losing the activation closes; gaining it does not. Hit-testing a window
// of the thread gives the capture up only in the cursor-watching mode.
TEST_F(FormHookTest, ActivationAndHitTestingReachTheWatch) {
  for (const uint8_t mode : {TvlmFormHook::kWatchMouseLeave, TvlmFormHook::kPlain}) {
    OwnerWindow owner;
    TvlmFormHook hook(owner.get(), owner.form(), mode);
    EXPECT_EQ(hook.Watcher() != nullptr, mode == TvlmFormHook::kWatchMouseLeave);
    SendMessageW(owner.form(), WM_ACTIVATEAPP, TRUE, 0);
    EXPECT_TRUE(OwnerWindow::hides.empty()) << int{mode};
    SendMessageW(owner.form(), WM_ACTIVATEAPP, FALSE, 0);
    EXPECT_EQ(OwnerWindow::hides.size(), 1u) << int{mode};

    hook.SetCapture(true);
    ASSERT_EQ(GetCapture(), owner.form());
    SendMessageW(owner.get(), WM_NCHITTEST, 0, 0);
    EXPECT_EQ(GetCapture() == owner.form(), mode == TvlmFormHook::kPlain) << int{mode};
    EXPECT_EQ(hook.CaptureTaken(), mode == TvlmFormHook::kPlain) << int{mode};
    hook.SetCapture(false);
    EXPECT_EQ(GetCapture(), nullptr);
  }
}

// Every button, in the client area and the non-client area, closes from outside both
// windows and never from inside either; releases and moves close nothing.
TEST_F(FormHookTest, EveryButtonPressOutsideClosesAndNoneInside) {
  const UINT presses[] = {WM_LBUTTONDOWN,   WM_RBUTTONDOWN,   WM_MBUTTONDOWN,
                          WM_NCLBUTTONDOWN, WM_NCRBUTTONDOWN, WM_NCMBUTTONDOWN};
  for (const UINT press : presses) {
    SCOPED_TRACE(press);
    OwnerWindow owner;
    TvlmFormHook hook(owner.get(), owner.form(), TvlmFormHook::kPlain);
    auto at = [&](UINT msg, POINT point) {
      MOUSEHOOKSTRUCT info{};
      info.pt = point;
      info.hwnd = WindowFromPoint(point);
      hook.MouseHook()->CallbackFunction(HC_ACTION, msg, reinterpret_cast<LPARAM>(&info));
    };
    at(press, {410, 310});  // in the form
    at(press, {310, 310});  // in its pane
    for (const UINT other : {static_cast<UINT>(WM_LBUTTONUP), static_cast<UINT>(WM_MOUSEMOVE)})
      at(other, {700, 700});
    EXPECT_TRUE(OwnerWindow::hides.empty());
    at(press, {700, 700});
    EXPECT_EQ(OwnerWindow::hides, std::vector<WPARAM>{reinterpret_cast<WPARAM>(owner.form())});
  }
}

// A watch that took the capture for its form gives it up when it goes, or the host would
// get no mouse input any more.
TEST_F(FormHookTest, GoingAwayGivesTheCaptureBack) {
  OwnerWindow owner;
  auto* hook = new TvlmFormHook(owner.get(), owner.form(), TvlmFormHook::kWatchMouseLeave);
  hook->SetCapture(true);
  ASSERT_EQ(GetCapture(), owner.form());
  delete hook;
  EXPECT_EQ(GetCapture(), nullptr);
}

// The cursor thread ends when its watch goes, and the watch goes with its form.
TEST_F(FormHookTest, TheCursorThreadEndsWithItsForm) {
  HANDLE thread = nullptr;
  {
    Floating f(13);
    ASSERT_TRUE(f.Floats());
    ASSERT_NE(f.form->FormHook()->Watcher(), nullptr);
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), f.form->FormHook()->Watcher()->Handle(), GetCurrentProcess(),
                                &thread, SYNCHRONIZE, FALSE, 0));
    EXPECT_EQ(WaitForSingleObject(thread, 30), static_cast<DWORD>(WAIT_TIMEOUT)) << "it runs while the form floats";
  }
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);
  CloseHandle(thread);
}

}  // namespace
