// The thread hooks: key routing with real keyboard input, the process atoms shared with
// another engine copy, the hook switches and the hook thunk.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/base/vlmCore.h"
#include "engine/base/vlmGlobals.h"
#include "engine/base/vlmLog.h"
#include "engine/base/vlmRegistrySettings.h"
#include "engine/hooks/vlmHooks.h"
#include "tests/engine/engine_environment.h"
#include "tests/engine/engine_test_support.h"
#include "tests/common/guarded_memory.h"
#include "tests/engine/peer/peer.h"

VLMTEST_GUARDED_OPERATORS

using namespace vlm;

namespace {

// ---- a scene of windows that records where each key lands ----

// Set while the routing hook runs, so that a message can tell whether the hook sent it
// or the thread's own message loop delivered it.
int g_inHook = 0;
std::vector<std::string> g_arrivals;
LRESULT g_formAnswer = 0;
LRESULT g_filterAnswer = kKeyFilterDefault;
HWND g_host = nullptr;
HWND g_form = nullptr;
HWND g_control = nullptr;
// Set when a key-down sent to the form or to the control frees the routing hook.
void (*g_freeOnKeyDown)() = nullptr;

void FreeOnKeyDown() {
  if (auto free = g_freeOnKeyDown) {
    g_freeOnKeyDown = nullptr;
    free();
  }
}

// Upper-case hexadecimal with no prefix and no padding, so 300 becomes "12C". The widest value
// needs 16 digits and a terminator, which fit in the 20 characters.
std::string Hex(uintptr_t value) {
  char text[20];
  std::snprintf(text, sizeof(text), "%llX", static_cast<unsigned long long>(value));
  return text;
}

// Compares with the scene's handles, so a name means something only while a KeyScene exists and
// these handles are not null.
std::string NameOf(HWND window) {
  if (window == g_host) return "host";
  if (window == g_form) return "form";
  if (window == g_control) return "control";
  return window ? "other" : "0";
}

// The short names form part of the expected lines in the table. A message without a name is shown
// as its number, so it still appears in a failed comparison.
std::string KeyMessageName(UINT msg) {
  switch (msg) {
    case WM_KEYDOWN:
      return "KEYDOWN";
    case WM_KEYUP:
      return "KEYUP";
    case WM_CHAR:
      return "CHAR";
    case WM_DEADCHAR:
      return "DEADCHAR";
    case WM_SYSKEYDOWN:
      return "SYSKEYDOWN";
    case WM_SYSKEYUP:
      return "SYSKEYUP";
    case WM_SYSCHAR:
      return "SYSCHAR";
    default:
      return "0x" + Hex(msg);
  }
}

// Key messages carry the general codes for Alt, Ctrl and Shift, not the left and right ones, so
// these three comparisons are enough.
bool IsModifier(WPARAM vk) { return vk == VK_MENU || vk == VK_CONTROL || vk == VK_SHIFT; }
// Leaves character messages out on purpose of the caller's test: Ctrl+P gives character 0x10, the
// same number as VK_SHIFT, and must not be dropped as a modifier.
bool IsKeyMessage(UINT msg) {
  return msg == WM_KEYDOWN || msg == WM_KEYUP || msg == WM_SYSKEYDOWN || msg == WM_SYSKEYUP;
}

// Host and control: every keyboard message, but the modifiers' own.
LRESULT CALLBACK WindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg >= WM_KEYFIRST && msg <= WM_SYSDEADCHAR && !(IsKeyMessage(msg) && IsModifier(wParam)))
    g_arrivals.push_back(NameOf(window) + " " + KeyMessageName(msg) + " " + Hex(wParam) + (g_inHook ? " hook" : ""));
  if (msg == WM_KEYDOWN && window == g_control && !IsModifier(wParam)) FreeOnKeyDown();
  // No system menu, no beeps: the default handling of system keys stays out of the way.
  if (msg == WM_SYSKEYDOWN || msg == WM_SYSKEYUP || msg == WM_SYSCHAR) return 0;
  return DefWindowProcW(window, msg, wParam, lParam);
}

// The pane form: what it is told through WM_VLMCOMMAND, answered as the case says.
LRESULT CALLBACK FormProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_VLMCOMMAND && WM_VLMCOMMAND != 0) {
    if (wParam == static_cast<WPARAM>(vlmKeyFilter)) {
      KeyFilterRecord r;
      std::memcpy(&r, reinterpret_cast<const void*>(lParam), sizeof(r));
      if (!IsModifier(r.VirtualKey))
        g_arrivals.push_back("filter " + Hex(r.VirtualKey) + (r.KeyState == kKeyStateDown ? " down" : " up") +
                             (r.Alt ? " alt" : "") + (r.Ctrl ? " ctrl" : "") + (r.Shift ? " shift" : ""));
      return g_filterAnswer;
    }
    MSG r;
    std::memcpy(&r, reinterpret_cast<const void*>(lParam), sizeof(r));
    if (IsModifier(r.wParam)) return 0;
    std::string line = "form " + std::to_string(wParam);
    if (r.message) line += " " + KeyMessageName(r.message);
    line += " " + Hex(r.wParam);
    if (r.hwnd) line += " from " + NameOf(r.hwnd);
    if (wParam == static_cast<WPARAM>(vlmDialogChar) && (r.lParam & (LPARAM{1} << 29))) line += " bit29";
    g_arrivals.push_back(line);
    if (wParam == static_cast<WPARAM>(vlmKeyMessage) && r.message == WM_KEYDOWN) FreeOnKeyDown();
    return g_formAnswer;
  }
  return WindowProc(window, msg, wParam, lParam);
}

// Runs the thread's messages until the input sent so far has been delivered.
void Pump(DWORD ms = 150) {
  // The tick count wraps to 0, so the loop tests the signed difference. Starting at 0xFFFFFFF0
  // with 150 ms, end is 0x86 and the difference is still -150, which keeps the loop running.
  const DWORD end = GetTickCount() + ms;
  MSG msg;
  do {
    // Removing a key message here is what makes Windows call the thread's keyboard hooks.
    // TranslateMessage posts the character, and the same inner loop then picks it up.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    // Gives the system time to queue the next input without spinning on an empty queue.
    Sleep(5);
  } while (static_cast<int32_t>(GetTickCount() - end) < 0);
}

// Fills in the scan code too, although wVk decides the key, because the scan code travels on in
// the lParam of the resulting message.
INPUT Key(WORD vk, bool up) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = vk;
  in.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
  in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  return in;
}

// Real queued input, as the user types it: modifiers down, the key down and up, modifiers up.
void Press(const std::vector<WORD>& modifiers, WORD vk) {
  // For Ctrl+S the list is Ctrl down, S down, S up, Ctrl up: four events, each followed by its own
  // pump. The modifiers are released in reverse order, as nested presses are.
  std::vector<INPUT> in;
  for (WORD m : modifiers) in.push_back(Key(m, false));
  in.push_back(Key(vk, false));
  in.push_back(Key(vk, true));
  for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m) in.push_back(Key(*m, true));
  // One event at a time, as a person types: each is delivered before the next arrives.
  for (INPUT& event : in) {
    // SendInput feeds the foreground window's thread, so a KeyScene must have brought its host to
    // the front before this is called.
    SendInput(1, &event, sizeof(INPUT));
    Pump(30);
  }
  Pump(50);  // a late event on a busy machine still lands before the case looks
}

// A host-like top-level window with a pane form window in it (the engine form mark in its
// user data) and a control inside the form.
class KeyScene {
 public:
  // Creates the windows from the outside in, since each needs its parent's handle, and lets the
  // pending activation messages run before the caller installs a hook.
  KeyScene() {
    vlmtest::RegisterTestClass(L"VlmHookHost", WindowProc);
    vlmtest::RegisterTestClass(L"VlmHookForm", FormProc);
    vlmtest::RegisterTestClass(L"VlmHookControl", WindowProc);
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    g_host = CreateWindowExW(0, L"VlmHookHost", L"host", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr,
                             instance, nullptr);
    g_form = CreateWindowExW(0, L"VlmHookForm", L"", WS_CHILD | WS_VISIBLE, 200, 0, 200, 300, g_host, nullptr, instance,
                             nullptr);
    // The form is marked before the control exists, so no focus change can reach the control while
    // its parent still looks like an ordinary window.
    SetWindowLongPtrW(g_form, GWLP_USERDATA, VlmFormWindowMark);
    g_control = CreateWindowExW(0, L"VlmHookControl", L"", WS_CHILD | WS_VISIBLE, 10, 10, 100, 20, g_form, nullptr,
                                instance, nullptr);
    // Without the foreground, the simulated keys would go to whatever window the user has in
    // front.
    SetForegroundWindow(g_host);
    SetActiveWindow(g_host);
    Pump(50);
  }
  ~KeyScene() {
    // Destroying the host also destroys the form and the control, so one call is enough. The
    // handles are cleared only afterwards, so messages sent during destruction still find their
    // names.
    DestroyWindow(g_host);
    g_host = g_form = g_control = nullptr;
    Pump(20);
  }
  // A copy would destroy the same host window a second time.
  KeyScene(const KeyScene&) = delete;
  KeyScene& operator=(const KeyScene&) = delete;

  // The list is emptied after the pump, so messages caused by the focus change itself are not
  // counted among the arrivals of the case.
  void Focus(HWND window) {
    SetFocus(window);
    Pump(20);
    g_arrivals.clear();
  }
};

// A keyboard hook as a derived hook set uses the base: it reads the focus, asks the form's
// key filter and, at the default answer, routes the key in the case's mode.
class RoutingHook : public TvlmKeyboardHook {
 public:
  uint8_t mode = kmNone;
  // Counts every call with any code, which lets a test tell a hook that left the key alone from
  // one that was not called.
  int calls = 0;

  LRESULT CallbackFunction(int code, WPARAM wParam, LPARAM lParam) override {
    // The form or control the key goes to may free this hook.
    const TvlmLifeWatch alive = FAlive.Watch();
    ++calls;
    ++g_inHook;
    bool consumed = false;
    if (code == HC_ACTION && CheckHookAtom()) {
      const UINT vk = wParam & 0xFF;
      const auto held = [vk](UINT modifier) { return vk != modifier && GetKeyState(static_cast<int>(modifier)) < 0; };
      const bool alt = held(VK_MENU);
      IsSpecialFocusWindow();
      if (GetFormWindow()) {
        FKeyFilter = {alt,
                      held(VK_CONTROL),
                      held(VK_SHIFT),
                      static_cast<uint8_t>(vk),
                      static_cast<uint32_t>(lParam),
                      (lParam & 0x80000000) ? kKeyStateUp : kKeyStateDown};
        if (FilterKey() == kKeyFilterDefault) {
          SetKeyRoutingMode(mode);
          consumed = ProcessKey(wParam, lParam, alt);
        }
      }
    }
    --g_inHook;
    const LRESULT next = CallNextHookEx(alive.Alive() ? HookHandle() : nullptr, code, wParam, lParam);
    return consumed ? 1 : next;
  }
};

// One row of the routing table, filled by position. The last field is the complete list of
// arrivals in order, including the release of the key.
struct RouteCase {
  const char* what;
  bool focusInForm;
  std::vector<WORD> modifiers;
  WORD vk;
  uint8_t mode;
  LRESULT filterAnswer;
  LRESULT formAnswer;
  std::vector<std::string> lands;
};

class KeyRouting : public ::testing::TestWithParam<RouteCase> {};

// Types one key through a live hook and compares every arrival. The hook is declared after the
// scene and is therefore gone before the windows are destroyed.
TEST_P(KeyRouting, KeyLandsWhereTheModeSends) {
  const RouteCase& c = GetParam();
  KeyScene scene;
  auto hook = CreateHook<RoutingHook>();
  ASSERT_NE(hook->HookHandle(), nullptr);
  hook->mode = c.mode;
  g_filterAnswer = c.filterAnswer;
  g_formAnswer = c.formAnswer;
  scene.Focus(c.focusInForm ? g_control : g_host);
  ASSERT_EQ(GetFocus(), c.focusInForm ? g_control : g_host);
  Press(c.modifiers, c.vk);
  // Rows in which the loop delivers everything would also pass with a hook that never ran; this
  // check rules that out.
  EXPECT_GT(hook->calls, 0);
  EXPECT_EQ(g_arrivals, c.lands) << c.what;
  // The form window is checked only where the key was really routed. Outside a form, without a
  // mode or after another filter answer, ProcessKey has no release to handle.
  if (c.focusInForm && c.mode != kmNone && c.filterAnswer == kKeyFilterDefault) {
    EXPECT_EQ(hook->FormWindowField(), nullptr) << "a released key clears the form window";
  }
}

// The key code is 0x74 and the key makes no character, so its dialog-character row expects no line
// from the form.
const WORD kF5 = VK_F5;

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Table, KeyRouting,
    ::testing::Values(
        RouteCase{"focus outside any form: the host's loop delivers the key",
                  false, {}, 'A', kmFocusedWindow, 48, 77,
                  {"host KEYDOWN 41", "host CHAR 61", "host KEYUP 41"}},
        RouteCase{"focused-window mode sends key and character to the focus, the host gets nothing",
                  true, {}, 'A', kmFocusedWindow, 48, 77,
                  {"filter 41 down", "control KEYDOWN 41 hook", "control CHAR 61 hook", "filter 41 up",
                   "control KEYUP 41 hook"}},
        RouteCase{"a filter answer other than the default leaves the key to the host's loop",
                  true, {}, 'A', kmFocusedWindow, 3, 77,
                  {"filter 41 down", "control KEYDOWN 41", "control CHAR 61", "filter 41 up", "control KEYUP 41"}},
        RouteCase{"no routing mode takes nothing",
                  true, {}, 'A', kmNone, 48, 77,
                  {"filter 41 down", "control KEYDOWN 41", "control CHAR 61", "filter 41 up", "control KEYUP 41"}},
        RouteCase{"form key message taken by the form",
                  true, {}, 'A', kmFormKeyMessage, 48, 77,
                  {"filter 41 down", "form 22 KEYDOWN 41 from control", "filter 41 up", "form 22 KEYUP 41 from control"}},
        RouteCase{"form key message refused: its characters follow and the host's loop keeps the key",
                  true, {}, 'A', kmFormKeyMessage, 48, 0,
                  {"filter 41 down", "form 22 KEYDOWN 41 from control", "form 22 CHAR 61 from control",
                   "control KEYDOWN 41", "control CHAR 61", "filter 41 up", "form 22 KEYUP 41 from control",
                   "control KEYUP 41"}},
        RouteCase{"shift reaches the characters",
                  true, {VK_SHIFT}, 'A', kmFocusedWindow, 48, 77,
                  {"filter 41 down shift", "control KEYDOWN 41 hook", "control CHAR 41 hook", "filter 41 up shift",
                   "control KEYUP 41 hook"}},
        RouteCase{"alt in focused-window mode: system key messages",
                  true, {VK_MENU}, 'A', kmFocusedWindow, 48, 77,
                  {"filter 41 down alt", "control SYSKEYDOWN 41 hook", "control SYSCHAR 61 hook", "filter 41 up alt",
                   "control SYSKEYUP 41 hook"}},
        RouteCase{"short-cut taken; its release runs no handler and goes on to the host's loop",
                  true, {VK_CONTROL}, 'S', kmShortCut, 48, 77,
                  {"filter 53 down ctrl", "form 33 53", "filter 53 up ctrl", "control KEYUP 53"}},
        RouteCase{"short-cut refused",
                  true, {VK_CONTROL}, 'S', kmShortCut, 48, 0,
                  {"filter 53 down ctrl", "form 33 53", "control KEYDOWN 53", "control CHAR 13", "filter 53 up ctrl",
                   "control KEYUP 53"}},
        RouteCase{"dialog character with alt",
                  true, {VK_MENU}, 'F', kmDialogChar, 48, 77,
                  {"filter 46 down alt", "form 77 66 from control bit29", "filter 46 up alt", "control SYSKEYUP 46"}},
        RouteCase{"dialog character of a key without one sends nothing",
                  true, {}, kF5, kmDialogChar, 48, 77,
                  {"filter 74 down", "control KEYDOWN 74", "filter 74 up", "control KEYUP 74"}},
        RouteCase{"dialog key",
                  true, {}, VK_TAB, kmDialogKey, 48, 77,
                  {"filter 9 down", "form 11 9", "filter 9 up", "control KEYUP 9"}},
        // Each key reaches the focus once: the key being hooked is not taken from the queue
        // a second time while the posted one is delivered.
        RouteCase{"posted to the focus and run from inside the hook",
                  true, {}, 'A', kmPostToFocused, 48, 77,
                  {"filter 41 down", "control KEYDOWN 41 hook", "control CHAR 61 hook", "filter 41 up",
                   "control KEYUP 41 hook"}}));
// clang-format on

// ---- a key's receiver that frees the hook ----

std::unique_ptr<RoutingHook> g_routingHook;

// The form (or the focused control) frees the hook while it is sent a key-down: the
// key's characters, which would follow, are not sent, and nothing of the freed hook is
// touched. The hook gets pages of its own, inaccessible once freed.
TEST(KeyRoutingFreed, AReceiverThatFreesTheHookEndsTheKeyThere) {
  const struct {
    const char* what;
    uint8_t mode;
    std::vector<std::string> lands;
  } cases[] = {
      {"the form refuses the key-down and frees the hook", kmFormKeyMessage,
       {"filter 41 down", "form 22 KEYDOWN 41 from control", "control KEYDOWN 41", "control CHAR 61",
        "control KEYUP 41"}},
      {"the focused control frees it", kmFocusedWindow, {"filter 41 down", "control KEYDOWN 41 hook", "control KEYUP 41"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KeyScene scene;
    vlmtest::GuardedPages guard{sizeof(RoutingHook)};
    g_routingHook = CreateHook<RoutingHook>();
    ASSERT_EQ(vlmtest::GuardedPages::Guarded(), 1);
    g_routingHook->mode = c.mode;
    g_filterAnswer = kKeyFilterDefault;
    g_formAnswer = 0;
    scene.Focus(g_control);
    g_freeOnKeyDown = [] { g_routingHook.reset(); };
    Press({}, 'A');
    EXPECT_EQ(g_routingHook, nullptr);
    EXPECT_EQ(g_arrivals, c.lands);
    EXPECT_EQ(vlmtest::GuardedPages::Faults(), 0) << "the freed hook was touched";
    g_freeOnKeyDown = nullptr;
    g_routingHook.reset();
  }
}

// ---- keys the routing does not reach ----

class DirectHook : public RoutingHook {
 public:
  using TvlmKeyboardHook::FFormWindow;
};

// Calls ProcessKey directly with codes no keyboard sends. 512 is refused and logged, while 300 is
// accepted and treated as a release although bit 31 of its lParam is clear.
TEST(ProcessKey, HighKeysAreRefusedAndCodesAbove255CountAsReleased) {
  KeyScene scene;
  auto hook = CreateHook<DirectHook>();
  g_formAnswer = VlmMessageAck;
  scene.Focus(g_control);
  hook->IsSpecialFocusWindow();  // remembers the focus, as a key going down does
  hook->SetKeyRoutingMode(kmFormKeyMessage);

  Log()->Clear();
  // 0x200 is 512, the first value the message names as too high. The form must hear nothing of it.
  EXPECT_FALSE(hook->ProcessKey(0x200, 0, false));
  EXPECT_NE(Log()->GetText().find(L"VKey(512) >= HIGHKEY"), std::wstring::npos);
  EXPECT_TRUE(g_arrivals.empty());

  // 300 is 0x12C. The zero lParam would describe a key going down, yet the form is told KEYUP,
  // because the code lies above 255.
  EXPECT_TRUE(hook->ProcessKey(300, 0, false));
  EXPECT_EQ(g_arrivals, std::vector<std::string>{"form 22 KEYUP 12C from control"});
  EXPECT_EQ(hook->FormWindowField(), nullptr);

  // Modes without a release handler still forget the form of a released key.
  for (uint8_t mode : {kmShortCut, kmDialogChar, kmDialogKey}) {
    g_arrivals.clear();
    hook->SetKeyRoutingMode(mode);
    // Set by hand, because the release before this one cleared it and the loop has to show that
    // each mode clears it again.
    hook->FFormWindow = g_form;
    EXPECT_FALSE(hook->ProcessKey(300, 0, false)) << int(mode);
    EXPECT_TRUE(g_arrivals.empty()) << int(mode);
    EXPECT_EQ(hook->FormWindowField(), nullptr) << int(mode);
  }

  // A mode beyond the table is stored and changes no handler.
  hook->SetKeyRoutingMode(kmFormKeyMessage);
  // The mode before it is set first on purpose: the getter reports 7, but the release below still
  // reaches the form through the handler of kmFormKeyMessage.
  hook->SetKeyRoutingMode(7);
  EXPECT_EQ(hook->GetKeyRoutingMode(), 7);
  g_arrivals.clear();
  // The loop above left the form window null, so this call has to find the form again before it
  // can send its one message.
  EXPECT_TRUE(hook->ProcessKey(300, 0, false));
  EXPECT_EQ(g_arrivals.size(), 1u);
}

// A posted Tab has moved the focus by the time it is let go: its release goes to the
// window that has the focus then; any other key's to the window it went down in.
TEST(ProcessKey, APostedTabIsReleasedWhereTheFocusWent) {
  KeyScene scene;
  auto hook = CreateHook<DirectHook>();
  vlmtest::RegisterTestClass(L"VlmHookList", WindowProc);
  const HWND list = CreateWindowExW(0, L"VlmHookList", L"", WS_CHILD | WS_VISIBLE, 10, 40, 100, 100, g_form, nullptr,
                                    GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(list, nullptr);
  hook->SetKeyRoutingMode(kmPostToFocused);
  const LPARAM released = static_cast<LPARAM>(0xC0000001u);
  for (const WPARAM vk : {WPARAM{VK_TAB}, WPARAM{'A'}}) {
    SCOPED_TRACE(vk);
    scene.Focus(list);
    hook->IsSpecialFocusWindow();  // the key went down in the list
    ASSERT_EQ(hook->FocusWindow(), list);
    scene.Focus(g_control);  // and the focus moved on
    EXPECT_TRUE(hook->ProcessKey(vk, released, false));
    EXPECT_EQ(g_arrivals, std::vector<std::string>{(vk == VK_TAB ? "control KEYUP " : "other KEYUP ") + Hex(vk)});
  }
  DestroyWindow(list);
}

// Pairs each special class name with near misses: a shortened name and one with an extra letter
// must both be refused, so neither a prefix nor a partial match is enough.
TEST(ProcessKey, SpecialFocusWindowsAreKnownByTheirWholeClassName) {
  KeyScene scene;
  auto hook = CreateHook<DirectHook>();
  const struct {
    const wchar_t* className;
    bool special;
  } cases[] = {{L"Internet Explorer_Server", true},
               {L"SysListView32", true},
               {L"Internet Explorer", false},
               {L"SysListView", false},
               {L"SysListView32x", false}};
  for (const auto& c : cases) {
    vlmtest::RegisterTestClass(c.className);
    HWND window = CreateWindowExW(0, c.className, L"", WS_CHILD | WS_VISIBLE, 0, 50, 50, 20, g_form, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    scene.Focus(window);
    // Makes sure that the window really carries the class under test; otherwise a false answer
    // would prove nothing.
    ASSERT_EQ(vlmtest::WindowClass(window), c.className);
    EXPECT_EQ(hook->IsSpecialFocusWindow(), c.special);
    // The focus is remembered for ordinary windows as well, not just when the answer is true.
    EXPECT_EQ(hook->FocusWindow(), window);
    DestroyWindow(window);
  }
}

// ---- the hook thunk and negative codes ----

struct Call {
  int code;
  WPARAM wParam;
  LPARAM lParam;
};

// Records each call that gets through the thunk and then lets the base class handle it, so the
// hook behaves as it would without the recording.
class CountingKeyboardHook : public TvlmKeyboardHook {
 public:
  std::vector<Call> calls;
  // The plain function pointer belongs to this object's thunk, so it may be called only while the
  // object exists.
  HOOKPROC Procedure() const { return FThunk->AsHookProc(); }
  LRESULT CallbackFunction(int code, WPARAM wParam, LPARAM lParam) override {
    calls.push_back({code, wParam, lParam});
    return TvlmKeyboardHook::CallbackFunction(code, wParam, lParam);
  }
};

// A hook procedure receives no context argument, so each object needs a thunk of its own that
// leads back to it. The second hook shows that a call to one does not reach the other.
TEST(HookThunk, ReachesTheObjectWithAllThreeArguments) {
  auto hook = CreateHook<CountingKeyboardHook>();
  auto other = CreateHook<CountingKeyboardHook>();
  const WPARAM wParam = static_cast<WPARAM>(0x12345678);
  const LPARAM lParam = static_cast<LPARAM>(0x0ABCDEF0);
  hook->Procedure()(HC_NOREMOVE, wParam, lParam);
  ASSERT_EQ(hook->calls.size(), 1u);
  EXPECT_EQ(hook->calls[0].code, HC_NOREMOVE);
  EXPECT_EQ(hook->calls[0].wParam, wParam);
  EXPECT_EQ(hook->calls[0].lParam, lParam);
  EXPECT_TRUE(other->calls.empty());
  // A negative code reaches no procedure of the object.
  hook->Procedure()(-1, wParam, lParam);
  EXPECT_EQ(hook->calls.size(), 1u);
}

class ThrowingMouseHook : public TvlmMouseHook {
 public:
  HOOKPROC Procedure() const { return FThunk->AsHookProc(); }
  LRESULT CallbackFunction(int, WPARAM, LPARAM) override { throw std::runtime_error("mouse trouble"); }
};

// An exception must not unwind through the Windows code that calls a hook. The thunk catches it,
// logs class, method and text, and answers 0.
TEST(HookThunk, AnExceptionStopsAtTheHookBoundaryAndIsLogged) {
  auto hook = CreateHook<ThrowingMouseHook>();
  Log()->Clear();
  // Starts at a value the thunk does not return here, so the 0 checked below must come from the
  // call.
  LRESULT answer = -1;
  EXPECT_NO_THROW(answer = hook->Procedure()(HC_ACTION, WM_MOUSEMOVE, 0));
  EXPECT_EQ(answer, 0);
  EXPECT_NE(Log()->GetText().find(L"TvlmMouseHook.CallbackFunction mouse trouble"), std::wstring::npos);
}

// Lets a test choose the thread to watch. The overridden GetThreadId reads thread_, so it can be
// asked only after construction.
class ThreadHook : public TvlmMessageHook {
 public:
  explicit ThreadHook(DWORD thread) : thread_(thread) {}
  DWORD GetThreadId() override { return thread_; }

 private:
  DWORD thread_;
};

struct ThreadEvents {
  HANDLE ready, quit;
};
// Gets a message queue, reports ready and stays alive until told to quit. The wait ends after 5
// seconds at the latest, so a failed test cannot leave the thread hanging.
DWORD WINAPI QueueThread(void* p) {
  auto* e = static_cast<ThreadEvents*>(p);
  MSG msg;
  PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // gives the thread its message queue
  SetEvent(e->ready);
  WaitForSingleObject(e->quit, 5000);
  return 0;
}

// Thread 0 would mean every thread of the desktop to Windows, so it must give no handle and a log
// entry. Another thread of the same process is allowed.
TEST(HookThunk, HooksWatchOneThreadOfThisProcessOnly) {
  Log()->Clear();
  EXPECT_EQ(CreateHook<ThreadHook>(0)->HookHandle(), nullptr);
  EXPECT_NE(Log()->GetText().find(L"a global hook is never installed"), std::wstring::npos);
  // A thread of this process other than the caller's may be hooked.
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE quit = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // Lives on this stack and is read by the new thread, so the thread has to end before the
  // function returns; the wait after the quit event sees to that.
  ThreadEvents events{ready, quit};
  DWORD threadId = 0;
  HANDLE thread = CreateThread(nullptr, 0, QueueThread, &events, 0, &threadId);
  WaitForSingleObject(ready, 5000);
  // The temporary hook is removed at the end of this statement, while the watched thread is still
  // waiting for its quit event.
  EXPECT_NE(CreateHook<ThreadHook>(threadId)->HookHandle(), nullptr);
  SetEvent(quit);
  WaitForSingleObject(thread, 5000);
  CloseHandle(thread);
  CloseHandle(ready);
  CloseHandle(quit);
}

std::vector<Call> g_below;
// Stands below the engine's hook and records what is handed down to it.
LRESULT CALLBACK BelowProc(int code, WPARAM wParam, LPARAM lParam) {
  g_below.push_back({code, wParam, lParam});
  return CallNextHookEx(nullptr, code, wParam, lParam);
}
// Called first: hands every key on with a negative code.
LRESULT CALLBACK AboveProc(int code, WPARAM wParam, LPARAM lParam) {
  // Windows ignores the first argument of CallNextHookEx. Turning the code into -1 makes the
  // engine's thunk see a call it may only pass along.
  return CallNextHookEx(nullptr, code >= 0 ? -1 : code, wParam, lParam);
}

// The hook installed last is called first, so the order is AboveProc, the engine's hook,
// BelowProc. Typing one key must give BelowProc two calls with code -1, while the engine's object
// sees none and claims no atom.
TEST(HookThunk, ANegativeCodeGoesToTheNextHookAndNowhereElse) {
  KeyScene scene;
  scene.Focus(g_host);
  g_below.clear();
  const DWORD thread = GetCurrentThreadId();
  // The three installations must stay in this order, since it alone decides who is above whom.
  HHOOK below = SetWindowsHookExW(WH_KEYBOARD, BelowProc, nullptr, thread);
  auto hook = CreateHook<CountingKeyboardHook>();
  HHOOK above = SetWindowsHookExW(WH_KEYBOARD, AboveProc, nullptr, thread);
  ASSERT_TRUE(below && above && hook->HookHandle());
  Press({}, 'A');
  UnhookWindowsHookEx(above);
  UnhookWindowsHookEx(below);
  EXPECT_TRUE(hook->calls.empty());
  EXPECT_FALSE(hook->AtomClaimed());
  ASSERT_EQ(g_below.size(), 2u);
  for (const Call& c : g_below) {
    EXPECT_EQ(c.code, -1);
    EXPECT_EQ(c.wParam, WPARAM{'A'});
  }
  // Bit 31 tells the press from the release, which shows that lParam came through unchanged.
  EXPECT_EQ(g_below[0].lParam & 0x80000000, 0);
  EXPECT_NE(g_below[1].lParam & 0x80000000, 0);
  // No hook consumed the key, so the host receives it as if no hook were there.
  EXPECT_EQ(g_arrivals, (std::vector<std::string>{"host KEYDOWN 41", "host CHAR 61", "host KEYUP 41"}));
}

// ---- the process atoms, shared with a second engine copy ----

class PeerHooks {
 public:
  // Loads the second engine copy and looks up its functions. A missing library or function is not
  // reported here but leaves a null pointer for Loaded() to find.
  PeerHooks() {
    module_ = LoadLibraryW(L"engine_peer.dll");
    if (!module_) return;
    if (auto init = Get<PeerInitializeFn>("PeerInitialize")) init();
    create_ = Get<PeerCreateHookFn>("PeerCreateHook");
    info_ = Get<PeerHookInfoFn>("PeerGetHookInfo");
    free_ = Get<PeerHookFn>("PeerFreeHook");
  }
  bool Loaded() const { return create_ && info_ && free_; }
  void* Create(int32_t type) const { return create_(type); }
  // Returns a snapshot of the peer's hook. Call it again after each step, since the result does
  // not follow later changes.
  PeerHookInfo Info(void* hook, int32_t type) const {
    PeerHookInfo info{};
    info_(hook, type, &info);
    return info;
  }
  void Free(void* hook, int32_t type) const { free_(hook, type); }

 private:
  template <class F>
  F Get(const char* name) const {
    // A name the library does not export gives a null pointer, which the callers must test before
    // use.
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module_, name)));
  }
  HMODULE module_ = nullptr;
  PeerCreateHookFn create_ = nullptr;
  PeerHookInfoFn info_ = nullptr;
  PeerHookFn free_ = nullptr;
};

const PeerHooks& ThePeer() {
  static PeerHooks peer;  // stays loaded for the program's life
  return peer;
}

// The same hand-over for both hooks that carry an atom.
template <class Hook>
struct AtomKind {
  // Every type other than the keyboard hook counts as the message hook here, so the template fits
  // only these two.
  static constexpr int32_t kType = std::is_same_v<Hook, TvlmKeyboardHook> ? htKeyboard : htCallWndProc;
  // Lets the hooks of the thread see a call: a typed key, or a sent message.
  static void Trigger() {
    if constexpr (kType == htKeyboard) {
      Press({}, 'A');
    } else {
      // A message sent within one thread still passes its WH_CALLWNDPROC hooks, so WM_NULL is
      // enough. It needs a living KeyScene for g_host.
      SendMessageW(g_host, WM_NULL, 0, 0);
    }
  }
};

template <class Kind>
class AtomHandOver : public ::testing::Test {};
using AtomKinds = ::testing::Types<AtomKind<TvlmKeyboardHook>, AtomKind<TvlmMessageHook>>;
TYPED_TEST_SUITE(AtomHandOver, AtomKinds);

// Follows the atom through one hand-over: the peer claims it, a hook without a claim leaves it
// alone, the peer's departure frees it, and the next call lets the remaining hook claim it.
TYPED_TEST(AtomHandOver, OneEngineCopyActsAndTheOtherTakesOverWhenItLeaves) {
  using Hook = std::conditional_t<TypeParam::kType == htKeyboard, TvlmKeyboardHook, TvlmMessageHook>;
  const PeerHooks& peer = ThePeer();
  ASSERT_TRUE(peer.Loaded());
  KeyScene scene;
  scene.Focus(g_host);
  const char* name = Hook::kAtomName;
  // The atom must be free at the start; one left by an earlier case would keep both hooks from
  // claiming it.
  ASSERT_EQ(FindAtomA(name), 0);

  // The peer's hook, installed last, sees the first call and claims the atom.
  auto first = CreateHook<Hook>();
  void* other = peer.Create(TypeParam::kType);
  ASSERT_NE(other, nullptr);
  const HHOOK firstHandle = first->HookHandle();
  const HHOOK otherHandle = peer.Info(other, TypeParam::kType).hook;
  ASSERT_TRUE(firstHandle && otherHandle);
  TypeParam::Trigger();
  EXPECT_TRUE(peer.Info(other, TypeParam::kType).atomClaimed);
  EXPECT_FALSE(first->AtomClaimed());
  // CheckHookAtom would claim a free atom, so its false answer shows that the peer really holds
  // it.
  EXPECT_FALSE(first->CheckHookAtom());

  // A hook that never claimed leaves the atom alone when it goes.
  first.reset();
  EXPECT_NE(FindAtomA(name), 0);
  auto second = CreateHook<Hook>();
  // This hook is now the newest and is called first, but the atom is still taken, so being first
  // is not enough.
  TypeParam::Trigger();
  EXPECT_FALSE(second->AtomClaimed());

  // The holder leaves: the next call makes this copy's hook the one that acts.
  peer.Free(other, TypeParam::kType);
  EXPECT_EQ(FindAtomA(name), 0);
  // Nothing is handed over at the moment the holder leaves: the atom stays free until the next
  // call reaches the remaining hook.
  TypeParam::Trigger();
  EXPECT_TRUE(second->AtomClaimed());
  EXPECT_NE(FindAtomA(name), 0);

  // After the last no atom and no hook is left.
  const HHOOK secondHandle = second->HookHandle();
  second.reset();
  EXPECT_EQ(FindAtomA(name), 0);
  // UnhookWindowsHookEx fails for a hook that is already gone, so false for each handle shows that
  // it was removed.
  for (HHOOK gone : {firstHandle, otherHandle, secondHandle}) EXPECT_FALSE(UnhookWindowsHookEx(gone));
}

// ---- the hook switches put to use ----

// A hook set that creates the base hooks, as a host's own hook set creates its own.
class TestHookSet : public TvlmCustomHook {
 public:
  // Switching on creates a hook only if there is none yet, so repeated calls do not replace it; a
  // type not listed here changes nothing. Switching off is left to the base class.
  void SetHookEnabled(int32_t hookType, bool enable) override {
    if (!enable) return TvlmCustomHook::SetHookEnabled(hookType, enable);
    if (hookType == htKeyboard && !FKeyboardHook) FKeyboardHook = CreateHook<TvlmKeyboardHook>();
    if (hookType == htCallWndProc && !FMessageHook) FMessageHook = CreateHook<TvlmMessageHook>();
    if (hookType == htMouse && !FMouseHook) FMouseHook = CreateHook<TvlmMouseHook>();
  }
};

// Lies under the current user's registry tree, which the fixture deletes before and after every
// case.
constexpr wchar_t kSettingsKey[] = L"Software\\VlmHooksTest";

struct Stored {
  const wchar_t* name;
  DWORD type;  // REG_DWORD with number, else REG_SZ with text
  DWORD number;
  const wchar_t* text;
};

struct SwitchCase {
  const char* what;
  std::vector<Stored> values;
  bool keyboard, message, mouse;
  bool errorLogged;
};

class HookSwitches : public ::testing::TestWithParam<SwitchCase> {
 protected:
  // Also clears what an interrupted earlier run left behind. If the key does not exist the call
  // simply fails, which does no harm here.
  void SetUp() override { RegDeleteTreeW(HKEY_CURRENT_USER, kSettingsKey); }
  void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, kSettingsKey); }
};

// Stores the row's values, reads them as settings, applies them to a hook set, and then checks
// which hooks exist, that they are removed with the set, and what was logged.
TEST_P(HookSwitches, StoredSwitchesDecideWhichHooksTheSetHolds) {
  const SwitchCase& c = GetParam();
  const std::wstring key = std::wstring(kSettingsKey) + L"\\Settings";
  for (const Stored& v : c.values) {
    if (v.type == REG_DWORD) {
      // The fixture has just deleted the key, so the first value stored also creates it.
      RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), v.name, REG_DWORD, &v.number, sizeof(v.number));
    } else {
      // The size is in bytes and includes the terminator: the text "0" takes (1 + 1) * 2 = 4
      // bytes, and the binary row takes (0 + 1) * 2 = 2.
      RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), v.name, v.type, v.text,
                      static_cast<DWORD>((wcslen(v.text) + 1) * sizeof(wchar_t)));
    }
  }
  Log()->Clear();
  TRegistrySettings settings;
  settings.InitializeSettings(kSettingsKey);
  // Declared outside the block so that the handles can still be tested after the set has been
  // destroyed.
  HHOOK handles[3] = {};
  {
    TestHookSet hooks;
    hooks.ApplyHookFlags(settings.GetHookFlags());
    EXPECT_EQ(hooks.KeyboardHook() != nullptr, c.keyboard) << c.what;
    EXPECT_EQ(hooks.MessageHook() != nullptr, c.message) << c.what;
    EXPECT_EQ(hooks.MouseHook() != nullptr, c.mouse) << c.what;
    if (hooks.KeyboardHook()) handles[0] = hooks.KeyboardHook()->HookHandle();
    if (hooks.MessageHook()) handles[1] = hooks.MessageHook()->HookHandle();
    if (hooks.MouseHook()) handles[2] = hooks.MouseHook()->HookHandle();
  }
  // The set took its hooks with it.
  for (HHOOK h : handles) {
    // A hook the row switched off left no handle, so there is nothing to test for it.
    if (h) {
      EXPECT_FALSE(UnhookWindowsHookEx(h)) << c.what;
    }
  }
  const std::wstring log = Log()->GetText();
  EXPECT_EQ(log.find(L"TRegistrySettings.InitializeSettings ") != std::wstring::npos, c.errorLogged) << c.what;
  EXPECT_EQ(log.find(L"TvlmKeyboardHook.Destroy") != std::wstring::npos, c.keyboard);
  EXPECT_EQ(log.find(L"TvlmMessageHook.Destroy") != std::wstring::npos, c.message);
  // The mouse hook logs its end under the name TvlmPostMessageHook, unlike the other two, so the
  // search text differs from the class name.
  EXPECT_EQ(log.find(L"TvlmPostMessageHook.Destroy") != std::wstring::npos, c.mouse);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Table, HookSwitches,
    ::testing::Values(
        SwitchCase{"nothing stored: every hook", {}, true, true, true, false},
        SwitchCase{"keyboard off", {{L"ehKeyboard", REG_DWORD, 0, nullptr}}, false, true, true, false},
        SwitchCase{"names ignore case",
                   {{L"EHMOUSE", REG_DWORD, 0, nullptr}, {L"ehcallwndproc", REG_DWORD, 0, nullptr}},
                   true, false, false, false},
        SwitchCase{"a number other than 0 keeps the hook",
                   {{L"ehKeyboard", REG_DWORD, 5, nullptr}}, true, true, true, false},
        SwitchCase{"switches of hooks that do not exist change nothing",
                   {{L"ehRetWndProc", REG_DWORD, 0, nullptr}, {L"ehGetMessage", REG_DWORD, 0, nullptr}},
                   true, true, true, false},
        SwitchCase{"a text value is logged and the default kept",
                   {{L"ehMouse", REG_SZ, 0, L"0"}}, true, true, true, true},
        SwitchCase{"a binary value is logged and the default kept",
                   {{L"ehKeyboard", REG_BINARY, 0, L"\0"}}, true, true, true, true}));
// clang-format on

}  // namespace
