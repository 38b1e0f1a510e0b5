#pragma once
// A label: a caption drawn on its own small child window inside its parent form.
#include <windows.h>

#include <string>

#include "classlib/Component.h"

namespace vcl {

class TForm;

// Colours of the class library that stored settings name.
constexpr COLORREF clSkyBlue = RGB(0xA6, 0xCA, 0xF0);
bool ColorFromText(const std::wstring& text, COLORREF& color);

class TLabel : public TComponent {
 public:
  explicit TLabel(TComponent* owner);
  ~TLabel() override;
  std::wstring ClassName() const override { return L"TLabel"; }

  // The label's window lives inside the parent's; it is made when the parent has one.
  void SetParent(TForm* parent);
  TForm* Parent() const noexcept { return FParent; }
  HWND Handle() const noexcept { return FHandle; }

  void SetBounds(int left, int top, int width, int height);
  int Left() const noexcept { return FLeft; }
  int Top() const noexcept { return FTop; }
  int Width() const noexcept { return FWidth; }
  int Height() const noexcept { return FHeight; }
  const std::wstring& Caption() const noexcept { return FCaption; }
  void SetCaption(const std::wstring& caption);
  COLORREF Color() const noexcept { return FColor; }
  void SetColor(COLORREF color);
  bool ParentColor() const noexcept { return FParentColor; }
  void SetParentColor(bool value);

  bool SetStoredProperty(const std::wstring& name, const std::wstring& value) override;

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
  void Paint(HDC dc) const;
  void CreateHandle();
  void DestroyHandle() noexcept;

  TForm* FParent = nullptr;
  HWND FHandle = nullptr;
  int FLeft = 0;
  int FTop = 0;
  int FWidth = 65;
  int FHeight = 17;
  std::wstring FCaption;
  COLORREF FColor = GetSysColor(COLOR_BTNFACE);
  bool FParentColor = true;
};

}  // namespace vcl
