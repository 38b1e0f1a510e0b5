/*
 * Turns a caught exception into wide text, taking an Exception's own message directly and
 * converting what() of other standard exceptions from the ANSI code page.
 */
#include "Exceptions.h"

#include <windows.h>

namespace vcl {

std::wstring ExceptionMessage(const std::exception& e) {
  if (auto* ours = dynamic_cast<const Exception*>(&e)) return ours->Message();
  const char* text = e.what();
  const int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  // n counts the terminator: "abc" gives 4, and the string holds 3.
  std::wstring wide(n > 0 ? n - 1 : 0, L'\0');
  if (n > 1) MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), n);
  return wide;
}

std::wstring CurrentExceptionMessage() {
  try {
    // Without an exception in flight this rethrow would end the program through std::terminate.
    throw;
  } catch (const std::exception& e) {
    return ExceptionMessage(e);
  } catch (...) {
    return L"Unknown exception";
  }
}

}  // namespace vcl
