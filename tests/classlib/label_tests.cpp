// The label: stored settings, and its own window inside the parent form.
#include <gtest/gtest.h>

#include "classlib/Exceptions.h"
#include "classlib/Forms.h"
#include "classlib/StdCtrls.h"

namespace {

TEST(Label, StoredSettingsAndWindow) {
  auto* form = vcl::Create<vcl::TForm>(nullptr);
  auto* label = vcl::Create<vcl::TLabel>(form);
  // Names and values are both text, the form in which SetStoredProperty takes them; the label
  // turns them into numbers, a colour and a flag itself.
  const std::pair<const wchar_t*, const wchar_t*> stored[] = {
      {L"Left", L"32"},        {L"Top", L"32"},           {L"Width", L"129"},        {L"Height", L"25"},
      {L"Caption", L"Label1"}, {L"Color", L"clSkyBlue"}, {L"ParentColor", L"False"},
  };
  for (const auto& [name, value] : stored) EXPECT_TRUE(label->SetStoredProperty(name, value)) << name;
  EXPECT_FALSE(label->SetStoredProperty(L"NoSuch", L"1"));
  // An unknown name is answered with false, but a known name whose value cannot be read throws.
  // The colour set before must survive the throw, which the next check confirms.
  EXPECT_THROW(label->SetStoredProperty(L"Color", L"clNoSuchColour"), vcl::Exception);
  EXPECT_EQ(label->Color(), vcl::clSkyBlue);
  EXPECT_FALSE(label->ParentColor());

  label->SetParent(form);
  HWND window = label->Handle();
  ASSERT_TRUE(IsWindow(window));
  EXPECT_EQ(GetParent(window), form->Handle());
  RECT r;
  GetWindowRect(window, &r);
  MapWindowPoints(nullptr, form->Handle(), reinterpret_cast<POINT*>(&r), 2);
  EXPECT_EQ(r.left, 32);
  EXPECT_EQ(r.top, 32);
  EXPECT_EQ(r.right - r.left, 129);
  EXPECT_EQ(r.bottom - r.top, 25);
  wchar_t text[16] = {};
  GetWindowTextW(window, text, 16);
  EXPECT_STREQ(text, L"Label1");

  // Its background is its own colour, not the form's (read away from the text).
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = 129;
  // A negative height makes the bitmap top-down, so row y starts at index y * 129; 32-bit rows
  // need no padding.
  info.bmiHeader.biHeight = -25;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  SendMessageW(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
  // GDI may batch drawing calls, so they are flushed before the bits are read directly.
  GdiFlush();
  // Row 22, column 120 is index 2958, near the bottom right corner. The mask drops the unused high
  // byte.
  const DWORD pixel = static_cast<const DWORD*>(bits)[22 * 129 + 120] & 0xFFFFFF;  // 0xRRGGBB
  EXPECT_EQ(pixel, 0xA6CAF0u);
  // A bitmap still selected into a device context cannot be deleted, so the old one goes back
  // first.
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(bitmap);

  vcl::Free(form);  // frees the label with it
}

}  // namespace
