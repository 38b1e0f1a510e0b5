// Extra exports of the test build of the add-in library, through which tests reach
// inside it.
#include <windows.h>

extern "C" __declspec(dllexport) int VlmTestPing() { return 1; }
