/*
 * Builds a date and time text by asking Windows for each part twice, first for its length and then
 * for its characters, and joining the two with a blank.
 */
#include "DateTime.h"

#include "Exceptions.h"

namespace vcl {
namespace {

// Both format calls answer the needed length (with the terminator) when given no buffer.
template <typename Format>
std::wstring Formatted(Format format) {
  const int length = format(nullptr, 0);
  if (length <= 0) throw Exception(L"Cannot format the date or time");
  std::wstring text(static_cast<size_t>(length), L'\0');
  if (format(text.data(), length) <= 0) throw Exception(L"Cannot format the date or time");
  // The length counts the terminator: 9 for a date of 8 characters, so the text is cut back to 8.
  text.resize(static_cast<size_t>(length - 1));
  return text;
}

}  // namespace

std::wstring DateTimeToStr(const SYSTEMTIME& time) {
  const std::wstring date = Formatted([&](wchar_t* buffer, int size) {
    return GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &time, nullptr, buffer, size);
  });
  const std::wstring clock = Formatted(
      [&](wchar_t* buffer, int size) { return GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &time, nullptr, buffer, size); });
  return date + L' ' + clock;
}

std::wstring NowText() {
  SYSTEMTIME now;
  // One reading serves both parts, so they cannot fall on different sides of midnight.
  GetLocalTime(&now);
  return DateTimeToStr(now);
}

}  // namespace vcl
