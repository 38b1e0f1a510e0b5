/*
 * Fills, copies and names the shared placement records, and converts their fixed-size ANSI
 * captions to and from wide strings. Both conversions use the process's ANSI code page, so
 * characters outside that page do not survive a round trip. Each function works only on its
 * arguments; nothing is kept between calls.
 */
#include "engine/base/vlmCore.h"

#include <cstring>
#include <string>

namespace vlm {

void InitAppWindowProperty(AppWindowProperty& record) noexcept {
  record.SubclassWindow = nullptr;
  record.TargetWindow = nullptr;
  record.Tag = 0;
  record.ParentWindow = nullptr;
  record.Layout = -1;
  record.ItemType = -1;
  record.UserValue = -1;
  std::memset(record.Caption, 0, sizeof(record.Caption));
  record.HostVersion = -1;
  record.Splitter = 0;
  record.ReceiverWindow = nullptr;
  record.RegionBorder = rbsSingle;
  record.Guid = GUID{};
  record.Reserved2 = 0;
}

AppWindowProperty* CopyAppWindowProperty(AppWindowProperty* dest, const AppWindowProperty* source) noexcept {
  // With either pointer null nothing is copied, and dest comes back as it was, null included.
  if (dest && source) std::memcpy(dest, source, sizeof(AppWindowProperty));
  return dest;
}

void SetRecordCaption(char (&caption)[kRecordCaptionSize], const std::wstring& text) noexcept {
  std::memset(caption, 0, sizeof(caption));
  if (text.empty()) return;
  const int wide = static_cast<int>(text.size());
  const int needed = WideCharToMultiByte(CP_ACP, 0, text.data(), wide, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return;
  std::string ansi(static_cast<size_t>(needed), '\0');
  WideCharToMultiByte(CP_ACP, 0, text.data(), wide, ansi.data(), needed, nullptr, nullptr);
  // Cut at 59 bytes without splitting a double-byte character.
  size_t length = 0;
  // Each pass takes a whole character: after 58 single bytes a double-byte one would need 60, so
  // the text ends at 58, while one more single byte still fits.
  while (length < ansi.size()) {
    const size_t step = IsDBCSLeadByte(static_cast<BYTE>(ansi[length])) ? 2 : 1;
    if (length + step > kRecordCaptionSize - 1) break;
    length += step;
  }
  std::memcpy(caption, ansi.data(), length);
}

std::wstring GetRecordCaption(const char (&caption)[kRecordCaptionSize]) {
  // The scan is bounded because a full caption has no zero to stop at.
  const size_t length = strnlen(caption, kRecordCaptionSize);
  if (length == 0) return {};
  const int needed = MultiByteToWideChar(CP_ACP, 0, caption, static_cast<int>(length), nullptr, 0);
  if (needed <= 0) return {};
  std::wstring text(static_cast<size_t>(needed), L'\0');
  MultiByteToWideChar(CP_ACP, 0, caption, static_cast<int>(length), text.data(), needed);
  return text;
}

const wchar_t* LayoutName(int32_t layout) noexcept {
  // Codes are matched whole, not as bits: 3, which is wlLeft plus wlRight, gives wlUnknown.
  switch (layout) {
    case wlLeft:
      return L"Left";
    case wlRight:
      return L"Right";
    case wlTop:
      return L"Top";
    case wlBottom:
      return L"Bottom";
    case wlClient:
      return L"Client";
    case wlDockLeft:
      return L"DockLeft";
    case wlDockRight:
      return L"DockRight";
    case wlDockTop:
      return L"DockTop";
    case wlDockBottom:
      return L"DockBottom";
    default:
      return L"wlUnknown";
  }
}

}  // namespace vlm
