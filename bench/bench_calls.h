#pragma once
// Counting what a benchmark's stretch asks of the window manager: calls of a user32 entry
// point made by chosen modules (their import table is pointed at a counting stand-in) and
// the messages sent to windows of this thread (a WH_CALLWNDPROC hook). Both are set up
// only around a counting pass, never inside a timed one.
#include <windows.h>

#include <cstring>
#include <vector>

namespace vlmbench {

// Points the module's import of user32!name at replacement; the original goes to *original
// (the first patch wins). Answers whether the module imports it.
inline bool PatchImport(HMODULE module, const char* name, void* replacement, void** original) {
  if (!module) return false;
  auto* base = reinterpret_cast<BYTE*>(module);
  auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
  auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (!dir.VirtualAddress) return false;
  bool patched = false;
  for (auto* imp = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); imp->Name; ++imp) {
    if (_stricmp(reinterpret_cast<const char*>(base + imp->Name), "user32.dll") != 0) continue;
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + (imp->OriginalFirstThunk ? imp->OriginalFirstThunk
                                                                                      : imp->FirstThunk));
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + imp->FirstThunk);
    for (; names->u1.AddressOfData; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(byName->Name), name) != 0) continue;
      DWORD old = 0;
      VirtualProtect(&slots->u1.Function, sizeof(slots->u1.Function), PAGE_READWRITE, &old);
      if (!*original) *original = reinterpret_cast<void*>(slots->u1.Function);
      slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
      VirtualProtect(&slots->u1.Function, sizeof(slots->u1.Function), old, &old);
      patched = true;
    }
  }
  return patched;
}

// What the window manager was asked while counting.
struct WindowCalls {
  long setWindowPos = 0;     // SetWindowPos calls of the patched modules
  long deferWindowPos = 0;   // windows placed through DeferWindowPos
  long endDefer = 0;         // batches ended
  long posChanging = 0;      // WM_WINDOWPOSCHANGING sent to windows of this thread
  long erases = 0;           // WM_ERASEBKGND and WM_NCPAINT sent inside the stretch
  long frameErases = 0;
  // SetWindowPos by what it placed: the host window, a window beside it (a pane), a
  // window inside one of those (a form); and of these the ones whose size changed.
  long hostMoves = 0, paneMoves = 0, formMoves = 0;
  long paneResizes = 0, formResizes = 0;
};

// One SetWindowPos as it was asked for, kept while recording.
struct PlacedWindow {
  HWND window;
  HWND parent;
  HWND insertAfter;
  int x, y, cx, cy;
  UINT flags;
};

// The host window whose neighbours are told from their children.
inline HWND& CountedHost() {
  static HWND host = nullptr;
  return host;
}
inline bool& Recording() {
  static bool on = false;
  return on;
}
inline std::vector<PlacedWindow>& Recorded() {
  static std::vector<PlacedWindow> calls;
  return calls;
}

inline WindowCalls& Calls() {
  static WindowCalls calls;
  return calls;
}
inline bool& Counting() {
  static bool on = false;
  return on;
}

namespace detail {
inline void* realSetWindowPos = nullptr;
inline void* realDeferWindowPos = nullptr;
inline void* realEndDeferWindowPos = nullptr;

inline BOOL WINAPI CountedSetWindowPos(HWND w, HWND after, int x, int y, int cx, int cy, UINT flags) {
  if (!Counting() && !Recording())
    return reinterpret_cast<decltype(&SetWindowPos)>(realSetWindowPos)(w, after, x, y, cx, cy, flags);
  const HWND host = CountedHost();
  const HWND parent = GetParent(w);
  RECT before{};
  GetWindowRect(w, &before);
  const BOOL done = reinterpret_cast<decltype(&SetWindowPos)>(realSetWindowPos)(w, after, x, y, cx, cy, flags);
  if (Counting()) {
    ++Calls().setWindowPos;
    const bool resized = !(flags & SWP_NOSIZE) && (cx != before.right - before.left || cy != before.bottom - before.top);
    if (w == host) {
      ++Calls().hostMoves;
    } else if (host && parent == GetParent(host)) {
      ++Calls().paneMoves;
      if (resized) ++Calls().paneResizes;
    } else {
      ++Calls().formMoves;
      if (resized) ++Calls().formResizes;
    }
  }
  // Kept when done, so that a form placed inside its pane's move comes before the pane.
  if (Recording() && w != host) Recorded().push_back({w, parent, after, x, y, cx, cy, flags});
  return done;
}
inline HDWP WINAPI CountedDeferWindowPos(HDWP batch, HWND w, HWND after, int x, int y, int cx, int cy, UINT flags) {
  if (Counting()) ++Calls().deferWindowPos;
  return reinterpret_cast<decltype(&DeferWindowPos)>(realDeferWindowPos)(batch, w, after, x, y, cx, cy, flags);
}
inline BOOL WINAPI CountedEndDeferWindowPos(HDWP batch) {
  if (Counting()) ++Calls().endDefer;
  return reinterpret_cast<decltype(&EndDeferWindowPos)>(realEndDeferWindowPos)(batch);
}
inline LRESULT CALLBACK CountMessages(int code, WPARAM wParam, LPARAM lParam) {
  if (code >= 0 && Counting()) {
    const auto* message = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (message->message == WM_WINDOWPOSCHANGING) ++Calls().posChanging;
    if (message->message == WM_ERASEBKGND) ++Calls().erases;
    if (message->message == WM_NCPAINT) ++Calls().frameErases;
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}
}  // namespace detail

// Counts the window placements the module asks for.
inline void CountWindowCallsOf(HMODULE module) {
  PatchImport(module, "SetWindowPos", reinterpret_cast<void*>(&detail::CountedSetWindowPos),
              &detail::realSetWindowPos);
  PatchImport(module, "DeferWindowPos", reinterpret_cast<void*>(&detail::CountedDeferWindowPos),
              &detail::realDeferWindowPos);
  PatchImport(module, "EndDeferWindowPos", reinterpret_cast<void*>(&detail::CountedEndDeferWindowPos),
              &detail::realEndDeferWindowPos);
}

// Counts while it lives: the calls of the patched modules and the messages of this thread.
class CountingScope {
 public:
  CountingScope() : hook_(SetWindowsHookExW(WH_CALLWNDPROC, &detail::CountMessages, nullptr, GetCurrentThreadId())) {
    Calls() = WindowCalls{};
    Counting() = true;
  }
  ~CountingScope() {
    Counting() = false;
    if (hook_) UnhookWindowsHookEx(hook_);
  }
  CountingScope(const CountingScope&) = delete;
  CountingScope& operator=(const CountingScope&) = delete;

 private:
  HHOOK hook_;
};

}  // namespace vlmbench
