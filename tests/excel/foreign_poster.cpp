// Another process that knows the protocol's message numbers, as every process on the
// desktop can: it posts and then sends every registered message and the two fixed
// numbers to the windows it is given, with addresses that mean nothing in their process.
//
//   foreign_poster --windows H,H,... --garbage A,A,... --readonly R0,R1 --next P [--hides 1]
//
// All values are hexadecimal. R0 and R1 lie on a read-only page of the receiving process
// that holds, at R0, the procedure that its link calls next and, at R1, an address of
// data. P is that next procedure. --hides 1 posts the value-free hide commands too.
// Exits 0 once everything went out.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "engine/base/vlmCore.h"

namespace {

std::vector<ULONG_PTR> ParseList(const wchar_t* text) {
  std::vector<ULONG_PTR> values;
  const wchar_t* at = text;
  while (*at) {
    wchar_t* end = nullptr;
    values.push_back(static_cast<ULONG_PTR>(wcstoull(at, &end, 16)));
    if (end == at) break;
    at = *end == L',' ? end + 1 : end;
  }
  return values;
}

struct Message {
  std::wstring name;
  UINT number;
};

// Reads the number of a registered name without registering anything new.
UINT Registered(const wchar_t* name) { return RegisterWindowMessageW(name); }

bool Is(const Message& m, const wchar_t* name) { return m.name == name; }

// Messages whose only meaning is "hide", from whoever asks: no value of theirs is read,
// so there is nothing to make garbage of, and the panes are meant to go.
bool OnlyHides(const Message& m, WPARAM wParam) {
  return Is(m, L"WM_VLMHIDEALLREGIONFORMS") || (Is(m, L"WM_VLMCOMMAND") && wParam == vlm::vlmHideForm);
}

// The messages through which the receiver writes into the record at wParam or lParam.
bool WritesThrough(const Message& m) {
  for (const wchar_t* name :
       {L"WM_VLMGETAPPWINDOWPOS", L"WM_VLMGETREGIONPARAM", L"WM_VLMGETREGIONSIZE", L"WM_VLMEXISTLAYOUT",
        L"WM_VLMSETLATESTPROC", L"WM_VLMDRAGOVERMINIMIZED", L"WM_VLMGETFORMDEFAULTSIZE", L"WM_VLMGETDRAGLAYOUTPARAMS",
        L"WM_VLMGETPICTURE", L"WM_VLMGETCAPTION", L"WM_VLMCONTROLLERCHAIN"})
    if (Is(m, name)) return true;
  return false;
}

struct Call {
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::vector<ULONG_PTR> windows, garbage, readOnly;
  ULONG_PTR next = 0;
  bool hides = false;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::wstring option = argv[i];
    if (option == L"--windows") windows = ParseList(argv[i + 1]);
    if (option == L"--garbage") garbage = ParseList(argv[i + 1]);
    if (option == L"--readonly") readOnly = ParseList(argv[i + 1]);
    if (option == L"--next") next = ParseList(argv[i + 1]).at(0);
    if (option == L"--hides") hides = ParseList(argv[i + 1]).at(0) != 0;
  }
  if (windows.empty() || garbage.empty() || readOnly.size() != 2 || !next) {
    fwprintf(stderr, L"foreign_poster: missing arguments\n");
    return 2;
  }
  const ULONG_PTR r0 = readOnly[0], r1 = readOnly[1];

  std::vector<Message> messages;
  for (const wchar_t* name : vlm::VlmMessageNames) messages.push_back({name, Registered(name)});
  messages.push_back({vlm::VlmSwapControllerMessageName, Registered(vlm::VlmSwapControllerMessageName)});
  messages.push_back({L"WM_VLMREMOVINGWNDPROC", 33789});
  messages.push_back({L"WM_VLMCONTROLLERCHAIN", 33790});
  const WPARAM commands[] = {vlm::vlmDialogKey,     vlm::vlmKeyMessage,         vlm::vlmShortCut,
                             vlm::vlmRestoreFocus,  vlm::vlmKeyFilter,          vlm::vlmDialogChar,
                             vlm::vlmActiveChanged, vlm::vlmPostMessageCluster, vlm::vlmActivate,
                             vlm::vlmSetChildStyle, vlm::vlmHighlight,          vlm::vlmActivateServiceForm,
                             vlm::vlmHideHeader,    vlm::vlmSplitterMove,       vlm::vlmExistAllowedRegionState,
                             vlm::vlmHideForm};
  const WPARAM top = vlm::wlTop;  // the pane's layout, so that layout-addressed handlers act

  std::vector<Call> calls;
  for (const Message& m : messages) {
    auto add = [&](WPARAM w, LPARAM l) {
      if (hides || !OnlyHides(m, w)) calls.push_back({m.number, w, l});
    };
    for (ULONG_PTR g : garbage) {
      add(g, static_cast<LPARAM>(g));
      add(0, static_cast<LPARAM>(g));
      add(top, static_cast<LPARAM>(g));
      add(g, static_cast<LPARAM>(top));
    }
    if (WritesThrough(m)) {
      add(r0, static_cast<LPARAM>(r0));
      add(0, static_cast<LPARAM>(r0));
      add(top, static_cast<LPARAM>(r0));
      add(r0, static_cast<LPARAM>(top));
      add(7, static_cast<LPARAM>(r0));  // the controller chain's rectangle query
    }
    // Procedure variables: "replace the link's next procedure by this data".
    if (Is(m, L"WM_VLMDELPROC") || Is(m, L"WM_VLMSETNEWPROC")) add(r0, static_cast<LPARAM>(r1));
    if (Is(m, L"WM_VLMSETOLDPROC")) add(0, static_cast<LPARAM>(r1));
    if (Is(m, L"WM_VLMREMOVINGWNDPROC"))
      for (ULONG_PTR g : garbage) add(g, static_cast<LPARAM>(next));
    if (Is(m, L"WM_VLMCOMMAND"))
      for (WPARAM c : commands)
        for (ULONG_PTR g : garbage) add(c, static_cast<LPARAM>(g));
  }

  int refusedPosts = 0;
  for (ULONG_PTR w : windows)
    for (const Call& c : calls)
      if (!PostMessageW(reinterpret_cast<HWND>(w), c.msg, c.wParam, c.lParam)) ++refusedPosts;
  // Sends from another process cross into the receiver's thread while it pumps.
  int unanswered = 0;
  for (ULONG_PTR w : windows)
    for (const Call& c : calls) {
      DWORD_PTR answer = 0;
      if (!SendMessageTimeoutW(reinterpret_cast<HWND>(w), c.msg, c.wParam, c.lParam, SMTO_NORMAL, 5000, &answer))
        ++unanswered;
    }
  wprintf(L"foreign_poster: %zu messages to %zu windows, %d posts refused, %d sends unanswered\n", calls.size(),
          windows.size(), refusedPosts, unanswered);
  return refusedPosts == 0 && unanswered == 0 ? 0 : 1;
}
