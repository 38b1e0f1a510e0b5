#pragma once
// The screen's cursor list: the cursor a control shows for its cursor index. Index 0 is
// the default arrow and the negative indexes are the library's stock cursors (-14 the
// horizontal and -15 the vertical splitter); positive indexes are what the program adds.
#include <windows.h>

namespace vcl {

// An index with no cursor gives the default arrow.
HCURSOR ScreenCursor(int index) noexcept;
// Adds or replaces the cursor of an index; a null cursor removes it. The caller keeps
// owning the cursor and removes it before destroying it.
void SetScreenCursor(int index, HCURSOR cursor) noexcept;

}  // namespace vcl
