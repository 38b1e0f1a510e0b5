/*
 * Keeps a set of interface colours in step with the Windows visual style or the Office colour
 * scheme. Refresh chooses a scheme and ApplyScheme copies its table row into the colour members;
 * Initialize, a theme change seen by the theme's own window and the broadcasts caught by the
 * hidden TvlmThemeChanged window all lead there. AfterConstruction creates the colour table and
 * the listener that Initialize and Refresh use, so it has to run first. Teardown starts with the
 * listener, so that no broadcast reaches a half-dismantled theme. Exceptions raised by a theme
 * change are logged and stopped inside the window procedures.
 */
#include "engine/drawing/vlmTheme.h"

#include <cmath>
#include <cstdio>
#include <cwchar>

#include "classlib/Application.h"
#include "classlib/Exceptions.h"
#include "classlib/Registry.h"
#include "classlib/WindowClasses.h"
#include "engine/base/vlmLog.h"

namespace vlm {

namespace {

const TvlmUxThemeApi* g_ApiOverride = nullptr;

constexpr wchar_t kThemeWindowClass[] = L"TvlmTheme";

// Where a slot takes its colour from under one scheme.
struct SlotSource {
  // Entry is an index into the colour table, Sys a COLOR_ constant, Kept leaves the member as the
  // previous scheme set it, and Border repeats the row's first slot.
  enum Kind : uint8_t { Entry, Sys, Kept, Border } kind;
  int value;
};
constexpr SlotSource E(int entry) { return {SlotSource::Entry, entry}; }
constexpr SlotSource S(int sysColor) { return {SlotSource::Sys, sysColor}; }
constexpr SlotSource K{SlotSource::Kept, 0};
constexpr SlotSource B{SlotSource::Border, 0};

// Slots in this order: border, background, hot border, button hot, selected, button
// down, menu strip, frame face, item hot, item down, frame line.
struct SchemeRow {
  ThemeIndex index;
  SlotSource slots[11];
};

// Rows are found by their index field, not by position. The tiAero row sets three slots and keeps
// eight; Refresh applies tiClassic right before it, so those eight show the classic colours.
constexpr SchemeRow kSchemes[] = {
    {tiNone,
     {S(COLOR_BTNFACE), S(COLOR_BTNFACE), S(COLOR_WINDOWFRAME), E(41), E(29), S(COLOR_ACTIVECAPTION), S(COLOR_BTNFACE),
      E(47), E(45), E(46), E(48)}},
    {tiClassic, {E(36), E(37), S(COLOR_WINDOWFRAME), E(41), E(42), E(43), E(38), E(47), E(45), E(46), E(48)}},
    {tiLunaBlue, {E(1), E(2), E(5), E(28), E(29), E(6), E(3), E(10), E(8), E(9), E(11)}},
    {tiLunaOlive, {E(12), E(13), E(16), E(28), E(29), E(17), E(14), E(21), E(19), E(20), E(22)}},
    {tiLunaSilver, {E(23), E(24), E(27), E(28), E(29), E(30), E(25), E(34), E(32), E(33), E(35)}},
    {tiRoyale, {E(36), E(37), S(COLOR_WINDOWFRAME), E(41), E(42), E(43), E(53), E(47), E(45), E(46), B}},
    {tiOffice12Blue, {E(61), E(62), E(56), E(57), E(58), E(59), E(64), E(68), E(66), E(67), B}},
    {tiOffice12Silver, {E(69), E(70), E(56), E(57), E(58), E(59), E(72), E(76), E(74), E(75), B}},
    {tiOffice12Black, {E(77), E(78), E(56), E(57), E(58), E(59), E(80), E(84), E(82), E(83), B}},
    {tiAero, {E(49), E(50), E(51), K, K, K, K, K, K, K, K}},
    {tiOffice14Blue, {E(85), E(86), E(56), E(57), E(58), E(59), E(88), E(92), E(90), E(91), B}},
    {tiOffice14Silver, {E(93), E(94), E(56), E(57), E(58), E(59), E(88), E(92), E(90), E(91), B}},
    {tiOffice14Black, {E(101), E(102), E(106), E(104), E(105), E(59), E(104), E(110), E(107), E(108), E(109)}},
};

bool IsWindowsXPOrLater() noexcept {
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof(info);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  if (!GetVersionExW(&info)) return false;
#pragma GCC diagnostic pop
  // Version 5.0 fails, 5.1 and anything from 6.0 up pass.
  return info.dwPlatformId == VER_PLATFORM_WIN32_NT &&
         (info.dwMajorVersion > 5 || (info.dwMajorVersion == 5 && info.dwMinorVersion >= 1));
}

std::string ToAnsi(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  // The size includes the terminating zero, so 0 means failure and 1 an empty text; both give an
  // empty string. For "Luna" the call answers 5, and the final resize drops the zero again.
  if (size <= 1) return {};
  std::string result(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_ACP, 0, text, -1, result.data(), size, nullptr, nullptr);
  result.resize(static_cast<size_t>(size - 1));
  return result;
}

std::string UpperAnsi(std::string text) {
  if (!text.empty()) CharUpperBuffA(text.data(), static_cast<DWORD>(text.size()));
  return text;
}

// The file name's part after its last backslash, up to the first dot after it.
std::string StyleName(const std::string& fileName) {
  const size_t slash = fileName.rfind('\\');
  // A name without a backslash gives an empty style, which matches none of the names Refresh
  // compares with.
  if (slash == std::string::npos) return {};
  const size_t dot = fileName.find('.', slash + 1);
  // In C:\T\Luna.msstyles the backslash is at 4 and the dot at 9, so 9 - 4 - 1 = 4 characters
  // remain: LUNA.
  return UpperAnsi(fileName.substr(slash + 1, dot == std::string::npos ? std::string::npos : dot - slash - 1));
}

bool RegisterWindowClassOnce(const wchar_t* name, WNDPROC procedure) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = procedure;
  wc.hInstance = vcl::ModuleInstance();
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  wc.lpszClassName = name;
  return vcl::RegisterModuleWindowClass(wc);
}

}  // namespace

// Only the pointer is kept. LoadUxTheme copies the table while a theme is being constructed, so
// the override must be set, and still exist, at that time; themes already built keep their
// functions.
void SetUxThemeApiOverride(const TvlmUxThemeApi* api) noexcept { g_ApiOverride = api; }

float ScaleFactorForPixelsPerInch(int pixelsPerInch) noexcept {
  if (pixelsPerInch == 96) return 1.0f;
  const float factor = static_cast<float>(pixelsPerInch) / 96.0f;
  // Never shrinks: 144 pixels per inch give 1.5, while 72 would give 0.75 and is raised to 1.
  return factor < 1.0f ? 1.0f : factor;
}

// ---------------------------------------------------------------------------------------
// TvlmTheme

TvlmTheme::TvlmTheme(vcl::TComponent* owner, std::unique_ptr<TvlmThemeColor> colors)
    : vcl::TComponent(owner), FThemeColor(std::move(colors)) {
  // A negative height asks for a character height of 11 pixels, without the internal leading.
  FFont.lfHeight = -11;
  FFont.lfWeight = FW_NORMAL;
  FFont.lfCharSet = DEFAULT_CHARSET;
  wcscpy(FFont.lfFaceName, L"Tahoma");
}

TvlmTheme* TvlmTheme::CreateWithColors(std::unique_ptr<TvlmThemeColor> colors) {
  return vcl::Create<TvlmTheme>(nullptr, std::move(colors));
}

void TvlmTheme::AfterConstruction() {
  vcl::TComponent::AfterConstruction();
  FCaretBlinkOn = true;
  FScaleFactor = GetScaleFactor();
  // Colours handed to the constructor win; the default table is made only when there are none. It
  // must exist before the listener, whose messages can lead to ApplyScheme.
  if (!FThemeColor) FThemeColor = GetThemeColorClass()();
  LoadUxTheme();
  // The 4 is a starting value that Initialize overwrites with the real host version.
  MSO_Message = std::make_unique<TvlmThemeChanged>(this, 4);
  // Provisional colours until the first refresh.
  FBackgroundColor = SysColorToARGB(COLOR_BTNHIGHLIGHT);
  FBorderColor = SysColorToARGB(COLOR_WINDOWFRAME);
  FHotBorderColor = SysColorToARGB(COLOR_APPWORKSPACE);
  FButtonHotColor = SysColorToARGB(COLOR_ACTIVEBORDER);
  FSelectedColor = SysColorToARGB(COLOR_APPWORKSPACE);
  FButtonDownColor = SysColorToARGB(COLOR_CAPTIONTEXT);
  FMenuStripColor = SysColorToARGB(COLOR_APPWORKSPACE);
}

void TvlmTheme::LoadUxTheme() {
  if (g_ApiOverride) {
    // The override skips both the version test and the library, so there is no module to free
    // later.
    FApi = *g_ApiOverride;
  } else {
    // Leaving here or below keeps the function table empty. That is why each use of an entry tests
    // it for null first, which also covers an export that GetProcAddress does not find.
    if (!IsWindowsXPOrLater()) return;
    hThemeLib = LoadLibraryW(L"uxtheme.dll");
    if (!hThemeLib) return;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wcast-function-type"
    FApi.IsAppThemed = reinterpret_cast<decltype(FApi.IsAppThemed)>(GetProcAddress(hThemeLib, "IsAppThemed"));
    FApi.IsThemeActive = reinterpret_cast<decltype(FApi.IsThemeActive)>(GetProcAddress(hThemeLib, "IsThemeActive"));
    FApi.OpenThemeData = reinterpret_cast<decltype(FApi.OpenThemeData)>(GetProcAddress(hThemeLib, "OpenThemeData"));
    FApi.CloseThemeData = reinterpret_cast<decltype(FApi.CloseThemeData)>(GetProcAddress(hThemeLib, "CloseThemeData"));
    FApi.GetCurrentThemeName =
        reinterpret_cast<decltype(FApi.GetCurrentThemeName)>(GetProcAddress(hThemeLib, "GetCurrentThemeName"));
#pragma GCC diagnostic pop
  }
  if (FApi.OpenThemeData) FTheme = FApi.OpenThemeData(FParentWindow, L"Window");
}

TvlmTheme::~TvlmTheme() { RunDestroySteps(); }

// Each step is announced before it runs, and the last announcement is kept in step, so the log
// entry for an exception names the step that failed. The steps after it are then skipped.
void TvlmTheme::RunDestroySteps() noexcept {
  const std::wstring prefix = ClassName() + L".Destroy: ";
  std::shared_ptr<ILog> log;
  try {
    log = Log();
    log->AddMessage(prefix);
    log->IncIndent();
  } catch (...) {
  }
  const wchar_t* step = L"";
  auto announce = [&](const wchar_t* text) {
    step = text;
    if (log) log->AddMessage(text);
  };
  try {
    // The blink time is the system's: a theme gone with it stopped would leave every
    // caret of the desktop still.
    if (!FCaretBlinkOn) SetCaretBlink(true);
    if (MSO_Message) {
      announce(L"MSO_Message.Free");
      MSO_Message.reset();
    }
    // An open theme handle is closed whatever IsAppThemed says now.
    if (FTheme) {
      announce(L"CloseThemeData(FTheme)");
      // Has to happen before the library is freed, because the function lives in it.
      if (FApi.CloseThemeData) FApi.CloseThemeData(FTheme);
      FTheme = nullptr;
    }
    if (hThemeLib) {
      announce(L"FreeLibrary(hThemeLib)");
      FreeLibrary(hThemeLib);
      hThemeLib = nullptr;
    }
    // The pointers lead into a module that may just have been unloaded, so none may stay behind.
    FApi = {};
    if (FThemeColor) {
      announce(L"FThemeColor.Free");
      FThemeColor.reset();
    }
    if (FVlmThemeBitmap) {
      announce(L"FVlmThemeBitmap.Free");
      FVlmThemeBitmap.reset();
    }
    announce(L"inherited Destroy");
    DestroyHandle();
  } catch (...) {
    // A destructor lets nothing out: the entry is all the caller gets.
    try {
      if (log) log->AddException(prefix + step + L" " + vcl::CurrentExceptionMessage());
    } catch (...) {
    }
  }
  if (log) log->DecIndent();
}

float TvlmTheme::GetScaleFactor() {
  HDC screen = GetDC(nullptr);
  if (!screen) return 1.0f;
  const int pixelsPerInch = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  // A failed query counts as unscaled.
  return pixelsPerInch > 0 ? ScaleFactorForPixelsPerInch(pixelsPerInch) : 1.0f;
}

void TvlmTheme::Initialize(int32_t hostVersion, int32_t itemType, HWND parentWindow) {
  try {
    FHostVersion = hostVersion;
    FParentWindow = parentWindow;
    // The flag, and the listener's version below, must be set before Refresh: the flag makes it
    // ask ReadOfficeTheme, which picks the registry key by version.
    FUseOfficeScheme = hostVersion == hvVersion12 || hostVersion == hvVersion14;
    FItemType = itemType;
    MSO_Message->FHostVersion = hostVersion;
    Refresh();
  } catch (...) {
    // The fixed text and two 32-bit numbers of up to 11 characters stay under 40, well within the
    // buffer.
    wchar_t numbers[64];
    swprintf(numbers, 64, L".Initialize(%d, %d, ", static_cast<int>(hostVersion), static_cast<int>(itemType));
    Log()->AddException(ClassName() + numbers + vcl::CurrentExceptionMessage() + L")");
    throw;
  }
}

void TvlmTheme::ReadThemeName() {
  wchar_t fileName[256] = {};
  wchar_t colorName[256] = {};
  wchar_t sizeName[256] = {};
  // The result code is not looked at: after a failure the zeroed buffers are expected to give
  // empty strings, which Refresh tests for. The sizes count characters, not bytes.
  FApi.GetCurrentThemeName(fileName, 256, colorName, 256, sizeName, 256);
  // Ends the strings even if a name filled its whole buffer.
  fileName[255] = colorName[255] = sizeName[255] = 0;
  FThemeFileName = ToAnsi(fileName);
  FColorName = ToAnsi(colorName);
  FSizeName = ToAnsi(sizeName);
}

void TvlmTheme::Refresh() {
  FFont.lfWeight = FW_BOLD;
  // Heights of either sign below 11 are raised: -8 becomes -11, while -13 stays.
  if (std::abs(FFont.lfHeight) < 11) FFont.lfHeight = -11;

  // SetScheme ignores an unchanged index. Going through tiNone first makes the final scheme count
  // as new, so its system colours are read again even if the style itself is the same.
  SetScheme(tiNone);
  if (FUseOfficeScheme) {
    SetScheme(MSO_Message->ReadOfficeTheme());
    // With an Office host the Windows visual style is not consulted at all.
    return;
  }
  // Both the base for tiAero's kept slots and the final answer when themes are off or the style or
  // its colour variant is not recognised below.
  SetScheme(tiClassic);
  if (!FApi.IsAppThemed || !FApi.IsAppThemed()) return;

  FThemeFileName.clear();
  FColorName.clear();
  FSizeName.clear();
  if (FApi.GetCurrentThemeName) {
    try {
      ReadThemeName();
      if (FThemeFileName.empty()) {
        Log()->AddWarning(ClassName() + L".Refresh: FThemeFileName is NULL");
        // One more try, with no further check: if the name is still empty, the style is empty as
        // well and the classic scheme stays.
        ReadThemeName();
      }
    } catch (...) {
      Log()->AddException(ClassName() + L".Refresh - GetCurrentThemeName exception: " + vcl::CurrentExceptionMessage());
      throw;
    }
  }
  const std::string style = StyleName(FThemeFileName);

  FThemesActive = FApi.IsThemeActive && FApi.IsThemeActive();
  if (!FThemesActive) return;

  if (style == "ROYALE") {
    SetScheme(tiRoyale);
  } else if (style == "LUNA") {
    // The comparisons are in capitals because StyleName and UpperAnsi convert what Windows
    // reports.
    const std::string color = UpperAnsi(FColorName);
    if (color == "NORMALCOLOR") {
      SetScheme(tiLunaBlue);
    } else if (color == "HOMESTEAD") {
      SetScheme(tiLunaOlive);
    } else if (color == "METALLIC") {
      SetScheme(tiLunaSilver);
    }
  } else if (style == "AERO") {
    SetScheme(tiAero);
  }
}

void TvlmTheme::SetScheme(ThemeIndex index) {
  if (index == FThemeIndex) return;
  FThemeIndex = index;
  ApplyScheme(index);
}

void TvlmTheme::ApplyScheme(ThemeIndex index) {
  // Must list the members in the same order as the slots of SchemeRow; swapping two here would
  // recolour every scheme.
  TvlmColor* const slots[11] = {&FBorderColor,   &FBackgroundColor, &FHotBorderColor, &FButtonHotColor,
                                &FSelectedColor, &FButtonDownColor, &FMenuStripColor, &FFrameFaceColor,
                                &FItemHotColor,  &FItemDownColor,   &FFrameLineColor};
  for (const SchemeRow& row : kSchemes) {
    if (row.index != index) continue;
    for (size_t i = 0; i < 11; ++i) {
      const SlotSource& source = row.slots[i];
      switch (source.kind) {
        case SlotSource::Entry:
          *slots[i] = FThemeColor->Color(source.value);
          break;
        case SlotSource::Sys:
          *slots[i] = SysColorToARGB(source.value);
          break;
        case SlotSource::Border:
          *slots[i] = FBorderColor;  // the border slot comes first in the row
          break;
        case SlotSource::Kept:
          break;
      }
    }
    break;
  }
  FMenuColor = SysColorToARGB(COLOR_WINDOW);
  // Derived from two slots of the row, so these lines must follow the loop. They run for each
  // scheme, which keeps the menu colours matched to the rest.
  FMenuHotBorderColor = DarkenColor(FHotBorderColor, 10);
  FMenuHotColor = LightenColor(FSelectedColor, 20);
}

void TvlmTheme::ThemeChanged() {
  Refresh();
  // Comes after Refresh so that handlers already read the new colours.
  if (OnThemeChanged) OnThemeChanged(this);
}

void TvlmTheme::SetCaretBlink(bool on) {
  // Also protects the saved time: a second call with false would read back the 65535 set by the
  // first and store that as the value to restore.
  if (on == FCaretBlinkOn) return;
  if (!on) {
    FCaretBlinkTime = GetCaretBlinkTime();
    SetCaretBlinkTime(65535);
  } else {
    SetCaretBlinkTime(FCaretBlinkTime);
  }
  FCaretBlinkOn = on;
}

HWND TvlmTheme::Handle() {
  // The window is made on first use and again if it was destroyed in the meantime, since
  // Trampoline clears FHandle then.
  if (!FHandle) CreateHandle(nullptr);
  return FHandle;
}

void TvlmTheme::CreateHandle(HWND parent) {
  if (FHandle) return;
  if (!RegisterWindowClassOnce(kThemeWindowClass, &TvlmTheme::Trampoline)) {
    throw vcl::Exception(ClassName() + L".CreateHandle: RegisterClassEx failed");
  }
  const DWORD style = parent ? WS_CHILD | WS_CLIPSIBLINGS : WS_POPUP;
  // FHandle is not set here: the last argument carries this to Trampoline, which stores the handle
  // on WM_NCCREATE, before CreateWindowExW returns.
  HWND window =
      CreateWindowExW(0, kThemeWindowClass, L"", style, 0, 0, 0, 0, parent, nullptr, vcl::ModuleInstance(), this);
  if (!window) throw vcl::Exception(ClassName() + L".CreateHandle: CreateWindowEx failed");
}

void TvlmTheme::DestroyHandle() noexcept {
  if (!FHandle) return;
  HWND window = FHandle;
  FHandle = nullptr;
  // Cut the link before destroying: the messages sent during destruction then go to the default
  // procedure instead of an object that may be in its destructor.
  SetWindowLongPtrW(window, GWLP_USERDATA, 0);
  DestroyWindow(window);
}

LRESULT CALLBACK TvlmTheme::Trampoline(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    auto* self = static_cast<TvlmTheme*>(create->lpCreateParams);
    // Needed before the first WndProc call, because DefaultHandler answers 0 without a handle, and
    // 0 to WM_NCCREATE would abort the creation.
    self->FHandle = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<TvlmTheme*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // Messages that arrive before WM_NCCREATE, or after the link is cut, have no object.
  if (!self) return DefWindowProcW(window, msg, wParam, lParam);
  const LRESULT result = self->WndProc(msg, wParam, lParam);
  // The last message a window gets. It covers destruction from outside, for instance along with a
  // parent, and the handle is cleared only after WndProc has used it.
  if (msg == WM_NCDESTROY) {
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    self->FHandle = nullptr;
  }
  return result;
}

LRESULT TvlmTheme::DefaultHandler(UINT msg, WPARAM wParam, LPARAM lParam) noexcept {
  return FHandle ? DefWindowProcW(FHandle, msg, wParam, lParam) : 0;
}

LRESULT TvlmTheme::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) noexcept {
  if (msg == WM_THEMECHANGED) {
    // The method is noexcept, so an escaping exception would end the process. The inner try guards
    // the logging for the same reason.
    try {
      ThemeChanged();
    } catch (...) {
      try {
        Log()->AddException(ClassName() + L".WndProc: " + vcl::CurrentExceptionMessage());
      } catch (...) {
      }
    }
  }
  return DefaultHandler(msg, wParam, lParam);
}

// ---------------------------------------------------------------------------------------
// TvlmThemeChanged

namespace {
constexpr wchar_t kThemeChangedWindowClass[] = L"TvlmThemeChanged";
constexpr WPARAM kMsoThemeChange = 72;
}  // namespace

TvlmThemeChanged::TvlmThemeChanged(TvlmTheme* theme, int32_t hostVersion) : FHostVersion(hostVersion) {
  if (!RegisterWindowClassOnce(kThemeChangedWindowClass, &TvlmThemeChanged::Trampoline)) {
    throw vcl::Exception(ClassName() + L".Create: RegisterClassEx failed");
  }
  // Top level, owned by nobody, so that broadcasts to top-level windows reach it.
  HWND window = CreateWindowExW(0, kThemeChangedWindowClass, L"", WS_POPUP, 0, 0, 0, 0, GetDesktopWindow(), nullptr,
                                vcl::ModuleInstance(), this);
  if (!window) throw vcl::Exception(ClassName() + L".Create: CreateWindowEx failed");
  // Set only once the window exists; WndProc leaves the theme alone while this is null.
  FNotifyTheme = theme;
}

TvlmThemeChanged::~TvlmThemeChanged() {
  // Cleared first, and the window's link below, so that nothing sent during destruction can call
  // back into the theme.
  FNotifyTheme = nullptr;
  if (FHandle) {
    HWND window = FHandle;
    FHandle = nullptr;
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    DestroyWindow(window);
  }
}

LRESULT CALLBACK TvlmThemeChanged::Trampoline(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    auto* self = static_cast<TvlmThemeChanged*>(create->lpCreateParams);
    self->FHandle = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<TvlmThemeChanged*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!self) return DefWindowProcW(window, msg, wParam, lParam);
  return self->WndProc(msg, wParam, lParam);
}

LRESULT TvlmThemeChanged::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) noexcept {
  const LRESULT result = DefWindowProcW(FHandle, msg, wParam, lParam);
  // An unregistered broadcast number is 0, which must not match WM_NULL.
  const bool officeChange = WM_MSO_BROADCASTCHANGE != 0 && msg == WM_MSO_BROADCASTCHANGE && wParam == kMsoThemeChange;
  // System colour changes matter because several scheme slots come straight from system colours.
  // WM_SETTINGCHANGE is sent for many unrelated settings, so ThemeChanged may run often and must
  // bear repetition.
  if ((officeChange || msg == WM_SYSCOLORCHANGE || msg == WM_SETTINGCHANGE) && FNotifyTheme) {
    try {
      FNotifyTheme->ThemeChanged();
    } catch (...) {
      try {
        Log()->AddException(ClassName() + L".WndProc: " + vcl::CurrentExceptionMessage());
      } catch (...) {
      }
    }
  }
  return result;
}

ThemeIndex TvlmThemeChanged::ReadOfficeTheme() {
  const wchar_t* key = nullptr;
  if (FHostVersion == hvVersion12) {
    key = L"\\Software\\Microsoft\\Office\\12.0\\Common\\";
  } else if (FHostVersion == hvVersion14) {
    key = L"\\Software\\Microsoft\\Office\\14.0\\Common\\";
  }
  // Stays 0 when the version has no key here or the value is missing, and 0 falls through to the
  // version's default below.
  int value = 0;
  if (key) {
    try {
      vcl::TRegistry registry(HKEY_CURRENT_USER, KEY_READ);
      if (registry.KeyExists(key) && registry.OpenKeyReadOnly(key) && registry.ValueExists(L"Theme")) {
        value = registry.ReadInteger(L"Theme");
      }
    } catch (...) {
      // Cosmetic: the version's default scheme is good enough.
      Log()->AddException(ClassName() + L".ReadOfficeTheme: " + vcl::CurrentExceptionMessage());
      value = 0;
    }
  }
  if (FHostVersion == hvVersion12) {
    // The same number can mean different schemes: 3 is black in both versions, but 2 is silver
    // here and merely the default for hvVersion14. A missing value gives blue here and silver
    // there.
    if (value == 2) return tiOffice12Silver;
    if (value == 3) return tiOffice12Black;
    return tiOffice12Blue;
  }
  if (FHostVersion == hvVersion14) {
    if (value == 1) return tiOffice14Blue;
    if (value == 3) return tiOffice14Black;
    return tiOffice14Silver;
  }
  // Refresh asks only for the two versions handled above; any other version gets this answer.
  return tiOffice12Blue;
}

}  // namespace vlm
