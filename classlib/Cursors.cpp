#include "classlib/Cursors.h"

#include <map>

namespace vcl {
namespace {

// The program's own cursors; used on the user-interface thread only.
std::map<int, HCURSOR>& AddedCursors() noexcept {
  static std::map<int, HCURSOR> cursors;
  return cursors;
}

}  // namespace

HCURSOR ScreenCursor(int index) noexcept {
  switch (index) {
    case -14:
      return LoadCursorW(nullptr, IDC_SIZEWE);
    case -15:
      return LoadCursorW(nullptr, IDC_SIZENS);
    default:
      break;
  }
  const auto& cursors = AddedCursors();
  const auto found = cursors.find(index);
  return found != cursors.end() ? found->second : LoadCursorW(nullptr, IDC_ARROW);
}

void SetScreenCursor(int index, HCURSOR cursor) noexcept {
  try {
    if (cursor)
      AddedCursors()[index] = cursor;
    else
      AddedCursors().erase(index);
  } catch (...) {
    // Out of memory: the index keeps showing what it showed.
  }
}

}  // namespace vcl
