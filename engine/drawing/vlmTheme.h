#pragma once
// The colour scheme of the pane chrome: detected from the Windows visual style or, in
// Office 12.0 and 14.0 hosts, from the Office colour theme, and refreshed when either
// changes.
// clang-format off
#include <windows.h>
// uxtheme.h needs the base types of windows.h.
#include <uxtheme.h>
// clang-format on

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "classlib/Component.h"
#include "engine/base/vlmGlobals.h"
#include "engine/drawing/vlmGdiPAPIObjects.h"
#include "engine/drawing/vlmThemeColor.h"

namespace vlm {

enum ThemeIndex : int32_t {
  tiNone = -1,
  tiClassic = 0,
  tiLunaBlue = 1,
  tiLunaOlive = 2,
  tiLunaSilver = 3,
  tiRoyale = 4,
  tiOffice12Blue = 10,
  tiOffice12Silver = 11,
  tiOffice12Black = 12,
  tiAero = 20,
  tiOffice14Blue = 23,
  tiOffice14Silver = 24,
  tiOffice14Black = 25,
};

// The uxtheme entry points a theme calls; any of them may be missing (null).
struct TvlmUxThemeApi {
  BOOL(WINAPI* IsAppThemed)();
  BOOL(WINAPI* IsThemeActive)();
  HTHEME(WINAPI* OpenThemeData)(HWND, LPCWSTR);
  HRESULT(WINAPI* CloseThemeData)(HTHEME);
  HRESULT(WINAPI* GetCurrentThemeName)(LPWSTR, int, LPWSTR, int, LPWSTR, int);
};

// Themes made while an override is set take their entry points from it instead of
// loading uxtheme.dll (Wine has none of the styles the schemes know). Null restores
// the system's. The table must outlive the themes made with it.
void SetUxThemeApiOverride(const TvlmUxThemeApi* api) noexcept;

// PixelsPerInch / 96, never below 1.
float ScaleFactorForPixelsPerInch(int pixelsPerInch) noexcept;

class TvlmTheme;

// A hidden top-level window that tells its theme to refresh on Office's theme
// broadcast and on system colour and settings changes.
class TvlmThemeChanged {
 public:
  TvlmThemeChanged(TvlmTheme* theme, int32_t hostVersion);  // creates the window
  virtual ~TvlmThemeChanged();
  TvlmThemeChanged(const TvlmThemeChanged&) = delete;
  TvlmThemeChanged& operator=(const TvlmThemeChanged&) = delete;

  virtual std::wstring ClassName() const { return L"TvlmThemeChanged"; }
  HWND Handle() const noexcept { return FHandle; }
  // Reads "Theme" of the host version's Office key; a read error is logged and gives
  // the version's default scheme.
  ThemeIndex ReadOfficeTheme();

  TvlmTheme* FNotifyTheme = nullptr;
  int32_t FHostVersion = 4;

 protected:
  virtual LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) noexcept;

 private:
  static LRESULT CALLBACK Trampoline(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
  HWND FHandle = nullptr;
};

// Create with vcl::Create<T>(...) and free with vcl::Free: construction asks virtual
// operations for the colour table's class and the scale factor.
class TvlmTheme : public vcl::TComponent {
 public:
  explicit TvlmTheme(vcl::TComponent* owner, std::unique_ptr<TvlmThemeColor> colors = nullptr);
  ~TvlmTheme() override;
  // A theme without owner that uses the given table.
  static TvlmTheme* CreateWithColors(std::unique_ptr<TvlmThemeColor> colors);

  std::wstring ClassName() const override { return L"TvlmTheme"; }
  void AfterConstruction() override;

  // Virtual operations in their slot order.
  virtual void ThemeChanged();
  virtual TvlmThemeColorClass GetThemeColorClass() { return &TvlmThemeColor::NewInstance; }
  virtual float GetScaleFactor();
  virtual void Initialize(int32_t hostVersion, int32_t itemType, HWND parentWindow);

  void Refresh();
  void SetScheme(ThemeIndex index);
  void ApplyScheme(ThemeIndex index);
  void SetCaretBlink(bool on);

  // The sprite bitmap "VLMTHEMEBITMAP" of this module, loaded on the first call; null
  // when the module has none. GDI+ must be running.
  TvlmGPBitmap* LoadThemeBitmap();
  // Gives the theme its sprite bitmap in place of the resource (tests, other modules).
  void AdoptThemeBitmap(std::unique_ptr<TvlmGPBitmap> bitmap);

  // Sides: 1 left, 2 top, 4 right, 8 bottom. Style 2 sunken, 4 raised, else flat shadow.
  void DrawBevel(TvlmGPGraphics* graphics, const RECT& rect, int count, uint8_t style, uint8_t sides);
  void DrawFrames(TvlmGPGraphics* graphics, const RECT& rect, int count, TvlmColor color);
  void DrawGrip(TvlmGPGraphics* graphics, const RECT& rect, uint8_t vertical, uint8_t flat);
  // A pane button from the sprite bitmap. State 0 normal, 1 hot, 2 pressed, 3 disabled;
  // placement 1 top, 2 bottom, 3 left, 4 right, else centred; a negative sprite draws no
  // glyph. The pane supplies its button size, highlight and hot border below.
  void DrawPaneButton(TvlmGPGraphics* graphics, const RECT& rect, uint8_t newerLook, int sprite, uint8_t state,
                      uint8_t placement);

  // The hidden, zero-sized window of the control, made on first use: a child of parent
  // when one is given. It receives the system's WM_THEMECHANGED.
  HWND Handle();
  bool HandleAllocated() const noexcept { return FHandle != nullptr; }
  void CreateHandle(HWND parent);
  void DestroyHandle() noexcept;

  ThemeIndex GetThemeIndex() const noexcept { return FThemeIndex; }
  float ScaleFactor() const noexcept { return FScaleFactor; }
  const TvlmThemeColor& ThemeColors() const noexcept { return *FThemeColor; }
  TvlmThemeChanged* ThemeChangedWindow() const noexcept { return MSO_Message.get(); }
  // The pane's caption font: bold, at least 11 pixels high.
  const LOGFONTW& Font() const noexcept { return FFont; }
  bool CaretBlinkOn() const noexcept { return FCaretBlinkOn; }
  bool UxThemeLoaded() const noexcept { return hThemeLib != nullptr || FApi.IsAppThemed != nullptr; }
  HTHEME ThemeData() const noexcept { return FTheme; }

  int32_t FHostVersion = 0;
  HWND FParentWindow = nullptr;
  int32_t FItemType = 0;
  bool FThemesActive = false;
  std::string FThemeFileName;
  std::string FColorName;
  std::string FSizeName;

  TvlmColor FBorderColor = 0;
  TvlmColor FBackgroundColor = 0;
  TvlmColor FHotBorderColor = 0;
  TvlmColor FButtonHotColor = 0;
  TvlmColor FSelectedColor = 0;
  TvlmColor FButtonDownColor = 0;
  TvlmColor FMenuStripColor = 0;
  TvlmColor FMenuColor = 0;
  TvlmColor FMenuHotBorderColor = 0;
  TvlmColor FMenuHotColor = 0;
  TvlmColor FFrameFaceColor = 0;
  TvlmColor FItemHotColor = 0;
  TvlmColor FItemDownColor = 0;
  TvlmColor FFrameLineColor = 0;

  bool FUseOfficeScheme = false;
  std::function<void(TvlmTheme* sender)> OnThemeChanged;

 protected:
  // WM_THEMECHANGED refreshes first; every message then goes to the default handling.
  virtual LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) noexcept;
  LRESULT DefaultHandler(UINT msg, WPARAM wParam, LPARAM lParam) noexcept;
  // What DrawPaneButton asks of the pane that is this theme.
  virtual int32_t PaneButtonWidth() { return 17; }
  virtual int32_t PaneButtonHeight() { return 17; }
  virtual bool PaneHeaderHighlighted() { return false; }
  // Frames a hot or pressed button in FHotBorderColor.
  virtual void PaintHotBorder(TvlmGPGraphics* graphics, const RECT& rect, uint8_t state);

 private:
  static LRESULT CALLBACK Trampoline(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
  void LoadUxTheme();
  void ReadThemeName();
  void RunDestroySteps() noexcept;

  std::unique_ptr<TvlmThemeChanged> MSO_Message;
  HMODULE hThemeLib = nullptr;
  HTHEME FTheme = nullptr;
  std::unique_ptr<TvlmThemeColor> FThemeColor;
  std::unique_ptr<TvlmGPBitmap> FVlmThemeBitmap;
  bool FThemeBitmapTried = false;
  TvlmUxThemeApi FApi{};
  ThemeIndex FThemeIndex = tiClassic;
  float FScaleFactor = 1.0f;
  bool FCaretBlinkOn = true;
  UINT FCaretBlinkTime = 0;
  LOGFONTW FFont{};
  HWND FHandle = nullptr;
};

}  // namespace vlm
