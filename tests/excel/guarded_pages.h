#pragma once
// Freed memory usually still reads the same, so a use after free passes unseen. This test
// program replaces operator new and delete: objects of the sizes named here get pages of
// their own, which become unreadable when they are deleted, so every later touch faults.
// Blocks are never reused; a second delete faults too.
#include <windows.h>

#include <cstddef>

namespace guarded_pages {

// From now on, allocations of this size get pages of their own.
void Guard(size_t size);
// No more guarded sizes (what was guarded stays guarded).
void ClearSizes();
// The block was made here and has been deleted: every touch of it faults.
bool IsFreedGuarded(const void* object);
// Allocations that got pages of their own so far.
size_t GuardedCount();
// Touches of freed guarded pages so far, also those that a hook or window procedure
// called from the system swallowed: they are counted before any handler sees them.
size_t FaultsSeen();

}  // namespace guarded_pages
