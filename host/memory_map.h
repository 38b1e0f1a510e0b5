#pragma once
// The host program's own memory, region by region, for the start-up benchmark: Wine's
// process counters stay at 0, so the benchmark reads each region's resident pages from
// outside and needs to know what each region is.
#include <cstdio>

namespace xlhost {

// Writes one line per committed region: "xlhost: region BASE SIZE KIND OWNER", where KIND
// is image, mapped, heap, stack or private and OWNER the module and section, the mapped
// file, the heap, or "-". Ends with "xlhost: region end".
void PrintMemoryMap(FILE* out);

}  // namespace xlhost
