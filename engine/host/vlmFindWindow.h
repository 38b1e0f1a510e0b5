#pragma once
// Finding the host's windows that panes dock into, by class, caption, control id and
// visibility. "Contains" below means the text occurs anywhere in the class name or
// caption, case-sensitive; an empty text matches every window. Children are visited
// top of the z-order first. A null start or parent finds nothing.
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vlm {

// At most 255 characters; empty when the window cannot be read (or is gone).
std::wstring GetWindowClassName(HWND window);
std::wstring GetWindowCaption(HWND window);

// A descendant whose class names below start, each followed by a backslash, spell path
// ("AfxWndW\WUNDERBAR\"). With mustHaveChildren a match without children of its own is
// only the answer when no match with children comes later in the walk. The accumulator
// is passed empty.
HWND FindWindowByClassPath(HWND start, const std::wstring& path, std::wstring& accumulator, bool mustHaveChildren);

// A direct child of this process: the first visible match, else the last invisible one.
HWND FindOwnProcessChild(HWND parent, std::wstring_view text, std::wstring_view classText);

// The first match in child order; visibleOnly skips an invisible child with its subtree.
HWND FindVisibleChildWindow(HWND parent, std::wstring_view text, std::wstring_view classText, bool deep,
                            bool visibleOnly);

// A matching child (or descendant when deep). A condition "#Cls" asks that the match have
// a direct child whose class contains Cls; a condition "Cls" that it have none; a match
// that fails the condition is kept only as the fallback. Without a condition and with
// preferVisible, the first visible match wins, else the last match met. A match is never
// searched inside.
HWND FindChildWindow(HWND parent, std::wstring_view text, std::wstring_view classText, std::wstring_view condition,
                     bool deep, bool preferVisible);
// The same, with the control id too (0 = any id), also in the condition test.
HWND FindChildWindowById(HWND parent, std::wstring_view text, std::wstring_view classText, std::wstring_view condition,
                         bool deep, bool preferVisible, int id);

// True, with the form, when an ancestor of window (not window itself) is an engine form.
bool IsVlmFormHandle(HWND window, HWND& formWindow) noexcept;
// True when the window is gone or its width plus its height is not positive.
bool IsWindowRectEmpty(HWND window) noexcept;

// Throws for a version that has no PowerPoint frame class.
std::wstring PowerPointWindowClass(int32_t hostVersion);

// The host's window of a host area (ItemType) and version, searched from startWindow,
// or 0. Areas left to the finder factory throw when no factory is registered.
HWND FindHostWindow(int32_t hostVersion, int32_t itemType, HWND startWindow);
int32_t GetHostWindowTag(int32_t hostVersion, int32_t itemType) noexcept;

// The size that the link of that layout on window reports for its region, or 0.
int32_t GetRegionSize(HWND window, int32_t layout);

// Finds a host area that FindHostWindow does not know itself.
class TFindWindowObject {
 public:
  virtual ~TFindWindowObject() = default;
  virtual HWND Find(HWND startWindow, bool flag) = 0;
};

class TFindWindowFactory {
 public:
  virtual ~TFindWindowFactory() = default;
  // A finder for the area, or null; the caller owns it.
  virtual std::unique_ptr<TFindWindowObject> CreateFindWindowObject(int32_t itemType);
  // The registered factory's finder; throws when none is registered.
  static std::unique_ptr<TFindWindowObject> GetFindWindowObject(int32_t itemType);
};

// The registered factory, not owned; cleared at engine load.
extern TFindWindowFactory* FindWindowFactorySingleton;
TFindWindowFactory* GetFindWindowFactory() noexcept;

}  // namespace vlm
