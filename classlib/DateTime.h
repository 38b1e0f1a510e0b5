#pragma once
// The class library's standard date-time text: the user's short date, a blank, and the
// user's long time.
#include <windows.h>

#include <string>

namespace vcl {

std::wstring DateTimeToStr(const SYSTEMTIME& time);
std::wstring NowText();  // the current local date and time

}  // namespace vcl
