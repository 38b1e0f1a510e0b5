/*
 * Finds a window inside a host program by walking window trees and comparing class names,
 * captions, control ids and visibility. FindHostWindow is the main entry: Outlook areas go to a
 * table chosen by area and version, a second list goes to the finder factory, and the remaining
 * areas are short searches in its own switch. The table chains small steps that pass a null window
 * along, so a broken chain ends in null. Before a factory area is asked for with a non-null start
 * window, FindWindowFactorySingleton must be set, or the lookup throws. Everything else holds no
 * state between calls.
 */
#include "engine/host/vlmFindWindow.h"

#include <algorithm>
#include <iterator>

#include "classlib/Exceptions.h"
#include "engine/base/vlmCore.h"
#include "engine/base/vlmGlobals.h"
#include "engine/base/vlmLog.h"

namespace vlm {

// Null until assigned. While it is null, GetFindWindowObject throws instead of reporting that no
// window was found.
TFindWindowFactory* FindWindowFactorySingleton = nullptr;

namespace {

// Counts the terminating zero, so at most 255 characters are read. Text further along in a caption
// is not seen by a search.
constexpr int kTextBufferSize = 256;

// Areas of the Outlook explorer, found by version; and those left to the finder factory.
constexpr int32_t kOutlookAreas[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 18};
// Must share no number with kOutlookAreas or the switch in FindHostWindow: the Outlook list is
// tested first, then this one, and the first hit decides.
constexpr int32_t kFactoryAreas[] = {11, 12, 13, 14, 15, 16, 17, 19, 28, 32, 33, 34, 35, 100};

// The null check lets searches nest: a step that found nothing hands null to the next, whose loop
// then does not run.
HWND FirstChild(HWND window) noexcept { return window ? GetWindow(window, GW_CHILD) : nullptr; }
HWND NextSibling(HWND window) noexcept { return GetWindow(window, GW_HWNDNEXT); }

// Class and caption tests are case-sensitive substring tests, so "AfxWnd" also accepts a window of
// class "AfxWndW". Class paths, by contrast, compare whole names.
bool Contains(const std::wstring& text, std::wstring_view part) { return text.find(part) != std::wstring::npos; }

// The caption is read only when a text is asked for: reading it may send WM_GETTEXT.
bool Matches(HWND window, std::wstring_view text, std::wstring_view classText, int id) {
  // Id 0 means any id, just as an empty text or class accepts every window. The cheap id test
  // comes first.
  if (id != 0 && GetDlgCtrlID(window) != id) return false;
  if (!classText.empty() && !Contains(GetWindowClassName(window), classText)) return false;
  return text.empty() || Contains(GetWindowCaption(window), text);
}

// Looks at direct children only, hidden ones included.
bool HasChildOfClass(HWND window, std::wstring_view classText, int id) {
  for (HWND child = FirstChild(window); child; child = NextSibling(child))
    if (Matches(child, {}, classText, id)) return true;
  return false;
}

// A condition starting with '#' demands a direct child of the class after it; without '#' it
// demands that there is none. The condition must not be empty, because front() reads its first
// character; FindChildWindowById checks that first.
bool ConditionHolds(HWND window, std::wstring_view condition, int id) {
  if (condition.front() == L'#') return HasChildOfClass(window, condition.substr(1), id);
  return !HasChildOfClass(window, condition, id);
}

struct PathMatch {
  HWND window = nullptr;
  bool final = false;  // false: a childless match that a later one may replace
};

// Depth-first search in which the accumulator holds the class names down to the current window,
// each closed by a backslash. For the path "AfxWndW\WUNDERBAR\NetUINativeHWNDHost\NetUIHWND\" a
// first-level AfxWndW gives 8 characters that start the path, so its children are visited; a child
// WUNDERBAR makes it 18. The closing backslash keeps a partial class name from passing as a level,
// so the path needs one at its end too.
PathMatch WalkClassPath(HWND start, const std::wstring& path, std::wstring& accumulator, bool mustHaveChildren) {
  PathMatch result;
  for (HWND child = FirstChild(start); child; child = NextSibling(child)) {
    const size_t saved = accumulator.size();
    const std::wstring className = GetWindowClassName(child);
    // A window whose class cannot be read adds no level, so its children are compared as if they
    // stood in its place.
    if (!className.empty()) {
      accumulator += className;
      accumulator += L'\\';
    }
    if (accumulator == path) {
      result.window = child;
      // mustHaveChildren is a preference: a childless match is remembered while the siblings are
      // still searched, and is the answer if nothing better turns up.
      if (!mustHaveChildren || FirstChild(child)) return {child, true};
    } else if (path.starts_with(accumulator)) {
      // Below a class that leaves the path nothing can match.
      const PathMatch inner = WalkClassPath(child, path, accumulator, mustHaveChildren);
      if (inner.final) return inner;
      if (inner.window) result.window = inner.window;
    }
    // Cuts this child's name off again, so that the next sibling is compared from the same parent
    // level.
    accumulator.resize(saved);
  }
  return result;
}

// Steps of the host table: one class per level, direct children, first visible match.
HWND Child(HWND parent, std::wstring_view classText) { return FindChildWindow(parent, {}, classText, {}, false, true); }
// Searches all levels, but does not look below a window that itself matches.
HWND Deep(HWND parent, std::wstring_view classText) { return FindChildWindow(parent, {}, classText, {}, true, true); }
HWND ChildById(HWND parent, std::wstring_view classText, int id) {
  return FindChildWindowById(parent, {}, classText, {}, false, true, id);
}
HWND ParentOf(HWND window) noexcept { return window ? GetParent(window) : nullptr; }
HWND Path(HWND start, const wchar_t* path, bool mustHaveChildren) {
  std::wstring accumulator;
  return FindWindowByClassPath(start, path, accumulator, mustHaveChildren);
}
HWND NonEmpty(HWND window) noexcept { return window && !IsWindowRectEmpty(window) ? window : nullptr; }

// The finder lives only for this call; just the window handle outlives it. An area for which the
// factory has no finder gives null.
HWND FromFactory(int32_t itemType, HWND start) {
  const std::unique_ptr<TFindWindowObject> finder = TFindWindowFactory::GetFindWindowObject(itemType);
  return finder ? finder->Find(start, true) : nullptr;
}

bool IsOutlookOld(int32_t v) noexcept { return v == hvVersion9 || v == hvVersion10; }
bool IsOutlookMid(int32_t v) noexcept { return v == hvVersion11 || v == hvVersion12; }

// The Outlook explorer's view host, where the MFC window class depends on the version.
HWND ExplorerView(HWND start, int32_t v) {
  return Child(Child(start, L"rctrl_renwnd32"), IsOutlookMid(v) ? L"AfxWndW" : L"AfxWnd");
}

// Each area tries its windows in order of preference for the given version; a version without an
// entry gives null. Since Child falls back to a hidden match, the second choice is reached only
// when the first class is absent altogether, not when it is merely hidden.
HWND FindOutlookWindow(int32_t v, int32_t area, HWND start) {
  switch (area) {
    case 1:
      return IsOutlookOld(v) ? Child(Child(start, L"rctrl_renwnd32"), L"SysTreeView32") : nullptr;
    case 2:
      if (v == hvVersion10) return Child(Child(start, L"AfxWndW"), L"rctrl_renwnd32");
      // Only the list has a class to search for; the wanted window is two levels above it.
      if (v == hvVersion9) return ParentOf(ParentOf(Deep(start, L"SysListView32")));
      return nullptr;
    case 3:
      if (v == hvVersion11) return Child(Child(Child(start, L"AfxWndW"), L"WUNDERBAR"), L"NativeHWNDHost");
      if (v == hvVersion12)
        return ParentOf(Path(start, L"AfxWndW\\WUNDERBAR\\NetUINativeHWNDHost\\NetUIHWND\\", false));
      // Here the control id, not only the class, tells the wanted window from others of its class.
      if (v == hvVersion14) return ChildById(start, L"NetUINativeHWNDHost", 103);
      return nullptr;
    case 4:
    case 9:
      if (v == hvVersion14) {
        if (HWND grid = ChildById(start, L"SUPERGRID", 4704)) return grid;
        // The one difference between areas 4 and 9: for version 14 only area 9 accepts this second
        // choice.
        return area == 9 ? ChildById(start, L"rctrl_renwnd32", 109) : nullptr;
      }
      if (IsOutlookMid(v) || IsOutlookOld(v)) {
        const HWND view = ExplorerView(start, v);
        if (HWND grid = Child(view, L"SUPERGRID")) return grid;
        return Child(view, L"rctrl_renwnd32");
      }
      return nullptr;
    case 5:
      if (IsOutlookMid(v)) {
        const HWND view = ExplorerView(start, v);
        if (HWND grid = Child(view, L"SUPERGRID")) return grid;
        // The path matches the inner AfxWndW, preferably one with children, and the result is the
        // outer one around it.
        return ParentOf(Path(view, L"AfxWndW\\AfxWndW\\", true));
      }
      if (IsOutlookOld(v)) {
        const HWND view = ExplorerView(start, v);
        if (HWND inner = Child(view, L"AfxWnd")) return inner;
        return Child(view, L"SUPERGRID");
      }
      return nullptr;
    case 6:
    case 7:
      if (v == hvVersion14) {
        if (HWND grid = ChildById(start, L"SUPERGRID", 4704)) return grid;
        return ChildById(start, L"rctrl_renwnd32", 109);
      }
      if (IsOutlookMid(v)) {
        const HWND view = ExplorerView(start, v);
        if (HWND grid = Child(view, L"SUPERGRID")) return grid;
        return Child(view, L"rctrl_renwnd32");
      }
      if (IsOutlookOld(v)) {
        const HWND view = ExplorerView(start, v);
        // The order is the reverse of the branches above: the window with id 109 wins over the
        // grid.
        if (HWND inner = ChildById(view, L"rctrl_renwnd32", 109)) return inner;
        return Child(view, L"SUPERGRID");
      }
      return nullptr;
    case 8:
      if (v == hvVersion14) {
        // Needs the strict search: a hidden list must count as absent so that the grid below gets
        // its turn, whereas Deep would return the hidden list.
        if (HWND list = FindVisibleChildWindow(start, {}, L"SysListView32", true, true)) return GetParent(list);
        return ChildById(start, L"SUPERGRID", 4704);
      }
      if (v == hvVersion12) {
        const HWND view = ExplorerView(start, v);
        if (HWND grid = Child(view, L"SUPERGRID")) return grid;
        return ParentOf(Deep(view, L"SysListView32"));
      }
      if (v == hvVersion11) {
        const HWND view = ExplorerView(start, v);
        if (HWND grid = Deep(view, L"SUPERGRID")) return grid;
        // The condition has no '#', so an AfxWndW without a direct SysAnimate32 child is looked
        // for first.
        return FindChildWindow(view, {}, L"AfxWndW", L"SysAnimate32", true, true);
      }
      if (IsOutlookOld(v)) {
        const HWND view = ExplorerView(start, v);
        if (HWND inner = Child(view, L"AfxWnd")) return inner;
        return Child(view, L"SUPERGRID");
      }
      return nullptr;
    case 10:
      if (v == hvVersion14) return Path(start, L"rctrl_renwnd32\\AfxWndW\\", true);
      // The path runs one level deeper than the wanted window, which is the second rctrl_renwnd32;
      // a window without any area is reported as null.
      if (IsOutlookMid(v)) return NonEmpty(ParentOf(Path(start, L"rctrl_renwnd32\\rctrl_renwnd32\\AfxWndW\\", true)));
      if (IsOutlookOld(v)) return NonEmpty(Path(start, L"rctrl_renwnd32\\rctrl_renwnd32\\", true));
      return nullptr;
    case 18:
      if (v == hvVersion9) return Child(Child(start, L"rctrl_renwnd32"), L"AfxWnd");
      if (v == hvVersion10) return Child(Child(start, L"rctrl_renwnd32"), L"AfxWndA");
      if (IsOutlookMid(v)) return Child(Child(Child(start, L"rctrl_renwnd32"), L"AfxWndW"), L"Shell Embedding");
      if (v == hvVersion14) return Child(start, L"Shell Embedding");
      return nullptr;
    default:
      return nullptr;
  }
}

}  // namespace

// Gives an empty string on failure, for example when the window has been destroyed during a
// search.
std::wstring GetWindowClassName(HWND window) {
  wchar_t buffer[kTextBufferSize];
  const int length = GetClassNameW(window, buffer, kTextBufferSize);
  return length > 0 ? std::wstring(buffer, static_cast<size_t>(length)) : std::wstring();
}

std::wstring GetWindowCaption(HWND window) {
  wchar_t buffer[kTextBufferSize];
  const int length = GetWindowTextW(window, buffer, kTextBufferSize);
  return length > 0 ? std::wstring(buffer, static_cast<size_t>(length)) : std::wstring();
}

// Pass an empty accumulator to count the path from the children of start; text already in it is
// taken as levels matched before. After a match that ends the search it holds the whole path,
// otherwise its value on entry, so clear it before reuse.
HWND FindWindowByClassPath(HWND start, const std::wstring& path, std::wstring& accumulator, bool mustHaveChildren) {
  return WalkClassPath(start, path, accumulator, mustHaveChildren).window;
}

// Several instances of a host can have top-level windows of the same class, so windows of other
// processes are passed over. The first visible match wins; without one, the last hidden match is
// returned.
HWND FindOwnProcessChild(HWND parent, std::wstring_view text, std::wstring_view classText) {
  const DWORD ownProcess = GetCurrentProcessId();
  HWND result = nullptr;
  for (HWND child = FirstChild(parent); child; child = NextSibling(child)) {
    DWORD process = 0;
    if (!GetWindowThreadProcessId(child, &process) || process != ownProcess) continue;
    if (!Matches(child, text, classText, 0)) continue;
    result = child;
    if (IsWindowVisible(child)) break;
  }
  return result;
}

// The strict search: with visibleOnly a hidden window is skipped together with everything below
// it, and there is no hidden fallback. A window is tested before its children.
HWND FindVisibleChildWindow(HWND parent, std::wstring_view text, std::wstring_view classText, bool deep,
                            bool visibleOnly) {
  for (HWND child = FirstChild(parent); child; child = NextSibling(child)) {
    if (visibleOnly && !IsWindowVisible(child)) continue;
    if (Matches(child, text, classText, 0)) return child;
    if (deep)
      if (HWND found = FindVisibleChildWindow(child, text, classText, true, visibleOnly)) return found;
  }
  return nullptr;
}

// The lenient search: the last match that misses the condition or is hidden is kept as a fallback,
// so a result does not prove that it is visible or meets the condition. Callers that need
// certainty must test it themselves.
HWND FindChildWindowById(HWND parent, std::wstring_view text, std::wstring_view classText, std::wstring_view condition,
                         bool deep, bool preferVisible, int id) {
  HWND result = nullptr;
  for (HWND child = FirstChild(parent); child; child = NextSibling(child)) {
    if (Matches(child, text, classText, id)) {
      result = child;
      if (!condition.empty()) {
        // For a match at this level the condition decides alone; visibility is not asked.
        if (ConditionHolds(child, condition, id)) return child;
      } else if (!preferVisible || IsWindowVisible(child)) {
        return child;
      }
    } else if (deep) {
      // Reached only for windows that do not match. A find from below ends the search if it is
      // visible or visibility does not matter; otherwise later siblings may replace it.
      if (HWND found = FindChildWindowById(child, text, classText, condition, true, preferVisible, id)) {
        result = found;
        if (!preferVisible || IsWindowVisible(found)) return found;
      }
    }
  }
  return result;
}

HWND FindChildWindow(HWND parent, std::wstring_view text, std::wstring_view classText, std::wstring_view condition,
                     bool deep, bool preferVisible) {
  return FindChildWindowById(parent, text, classText, condition, deep, preferVisible, 0);
}

// The search starts at the parent, so a form's own handle is not recognised as lying inside
// itself. formWindow is written only when the result is true.
bool IsVlmFormHandle(HWND window, HWND& formWindow) noexcept {
  try {
    for (HWND ancestor = GetParent(window); ancestor; ancestor = GetParent(ancestor)) {
      if (GetWindowLongCheckUnicode(ancestor, GWLP_USERDATA) == VlmFormWindowMark) {
        formWindow = ancestor;
        return true;
      }
    }
    return false;
  } catch (...) {
    // Logging can throw as well, and an exception leaving a noexcept function would end the
    // process.
    try {
      Log()->AddException(L"IsVlmFormHandle: " + vcl::CurrentExceptionMessage());
    } catch (...) {
    }
    return false;
  }
}

bool IsWindowRectEmpty(HWND window) noexcept {
  RECT rect;
  // A null, destroyed or unreadable window counts as empty, which spares callers a separate check.
  if (!window || !IsWindow(window) || !GetWindowRect(window, &rect)) return true;
  return RectWidth(rect) + RectHeight(rect) <= 0;
}

std::wstring PowerPointWindowClass(int32_t hostVersion) {
  switch (hostVersion) {
    case hvVersion9:
      return L"PP9FrameClass";
    case hvVersion10:
      return L"PP10FrameClass";
    case hvVersion11:
      return L"PP11FrameClass";
    case hvVersion12:
      return L"PP12FrameClass";
    case hvVersion14:
      return L"PPTFrameClass";
    default:
      throw vcl::Exception(L"PowerPointWindowClass: Unknown FHostVersion");
  }
}

HWND FindHostWindow(int32_t hostVersion, int32_t itemType, HWND startWindow) {
  // Comes before the factory areas, so a null start gives null even when no factory is set.
  if (!startWindow) return nullptr;
  const int32_t v = hostVersion;
  const HWND start = startWindow;
  if (std::ranges::find(kOutlookAreas, itemType) != std::end(kOutlookAreas))
    return FindOutlookWindow(v, itemType, start);
  if (std::ranges::find(kFactoryAreas, itemType) != std::end(kFactoryAreas)) return FromFactory(itemType, start);
  switch (itemType) {
    case itExcelMainWindow:
      // Main windows are top-level, so start has to be their parent, the desktop window, for this
      // search to meet them.
      return FindOwnProcessChild(start, {}, L"XLMAIN");
    case itExcelWorkbookArea:
      return Child(start, L"XLDESK");
    case 22:
      return Child(Child(start, L"Outlook Express Message View"), L"Outlook Express Message List");
    case 23:
      return Deep(Child(start, L"Outlook Express Navigation Pane"), L"Outlook Express Address Book Control");
    case 24:
      return Deep(Child(start, L"Outlook Express Navigation Pane"), L"ThorTreeViewWndClass");
    case 25:
      return Deep(Child(start, L"Outlook Express Message View"), L"ME_DocHost");
    case 27:
      return Deep(start, L"ME_DocHost");
    case 30:
      return Child(Child(start, L"Outlook Express Outlook Bar"), L"Outlook Express Outlook Bar Frame");
    case 40:
      return FindOwnProcessChild(start, {}, L"OpusApp");
    case 41:
      return Child(start, L"_WwF");
    case 50:
      // PowerPointWindowClass throws for an unknown version; listing the known ones here turns
      // that case into null. A new version has to be added in both places.
      switch (v) {
        case hvVersion9:
        case hvVersion10:
        case hvVersion11:
        case hvVersion12:
        case hvVersion14:
          return FindOwnProcessChild(start, {}, PowerPointWindowClass(v));
        default:
          return nullptr;
      }
    case 51:
      return Child(start, L"MDIClient");
    case 101:
      // Identified by its caption alone, at any depth and in any class.
      return FindChildWindow(start, L"VLMOlDialogSubPane", {}, {}, true, true);
    default:
      return nullptr;
  }
}

int32_t GetHostWindowTag(int32_t, int32_t) noexcept { return 0; }

// The window fills in the pair through the pointer, which is valid only during this synchronous
// call and only within this process. Any answer other than VlmMessageAck, such as that of a window
// that does not know the message, gives 0.
int32_t GetRegionSize(HWND window, int32_t layout) {
  RegionStatePair pair{};
  if (SendMessageW(window, WM_VLMGETREGIONSIZE, reinterpret_cast<WPARAM>(&pair), layout) == VlmMessageAck)
    return pair.Size;
  return 0;
}

std::unique_ptr<TFindWindowObject> TFindWindowFactory::CreateFindWindowObject(int32_t) { return nullptr; }

// A missing factory is an error and throws, while a null result only means that this factory has
// no finder for the area.
std::unique_ptr<TFindWindowObject> TFindWindowFactory::GetFindWindowObject(int32_t itemType) {
  TFindWindowFactory* factory = GetFindWindowFactory();
  if (!factory) throw vcl::Exception(L"FindWindowFactory.GetFindWindowObject: Singleton is null.");
  return factory->CreateFindWindowObject(itemType);
}

TFindWindowFactory* GetFindWindowFactory() noexcept { return FindWindowFactorySingleton; }

}  // namespace vlm
