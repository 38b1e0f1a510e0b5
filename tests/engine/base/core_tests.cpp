#include <gtest/gtest.h>
#include <ole2.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/vlmCore.h"
#include "engine/vlmEngine.h"
#include "engine/base/vlmGlobals.h"
#include "engine/base/vlmLog.h"
#include "engine/drawing/vlmGdiPAPI.h"

#include "tests/engine/bad_addresses.h"
#include "tests/engine/engine_environment.h"

using namespace vlm;

namespace {

// The text every engine copy gives its pane windows.
constexpr wchar_t kPaneText[] = L"VlmTaskPane";

// A window whose answers to the protocol a test sets through its Probe.
struct Probe {
  // Zero means that the window does not know the message: ProbeProc then leaves the position alone
  // and falls through to the default procedure.
  LRESULT appPosAnswer = 0;
  WINDOWPOS appPos{};
  // Returned even when it is zero, after the rectangle has been written. A test can therefore
  // combine an empty or filled rectangle with or without an acknowledgement.
  LRESULT chainAnswer = 0;
  RECT chainRect{};
  int chainCalls = 0;
  // Points at a list that several windows may share, which records the order in which they paint.
  // When it is null, painting is left to the default procedure.
  std::vector<HWND>* paints = nullptr;
};

// The message number is compared before the probe is read. That order matters, because probes
// declared after the Windows object go out of scope before its destructor destroys the windows,
// and the messages sent during destruction still arrive here with the old pointer in the user
// data.
LRESULT CALLBACK ProbeProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* probe = reinterpret_cast<Probe*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (probe) {
    if (msg == WM_VLMGETAPPWINDOWPOS && probe->appPosAnswer) {
      *reinterpret_cast<WINDOWPOS*>(lParam) = probe->appPos;
      return probe->appPosAnswer;
    }
    if (msg == WM_VLMCONTROLLERCHAIN && wParam == 7) {
      ++probe->chainCalls;
      *reinterpret_cast<RECT*>(lParam) = probe->chainRect;
      return probe->chainAnswer;
    }
    if (msg == WM_PAINT && probe->paints) {
      probe->paints->push_back(window);
      PAINTSTRUCT ps;
      // BeginPaint validates the update region; without it the window would stay invalid and the
      // system would keep generating WM_PAINT.
      BeginPaint(window, &ps);
      EndPaint(window, &ps);
      return 0;
    }
  }
  return DefWindowProcW(window, msg, wParam, lParam);
}

// Together with RegisterClassA this makes a window for which IsWindowUnicode is false, which the
// character set tests need beside the wide probe windows.
LRESULT CALLBACK AnsiProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, msg, wParam, lParam);
}

const wchar_t kProbeClass[] = L"VlmCoreTestProbe";
const char kAnsiClass[] = "VlmCoreTestAnsi";

// Registers both classes once per process. The flag is needed because each Windows object calls
// this, and registering an existing class name again would fail. The classes stay until the
// process ends.
void RegisterTestClasses() {
  static bool done = false;
  if (done) return;
  done = true;
  WNDCLASSW wc{};
  wc.lpfnWndProc = ProbeProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kProbeClass;
  RegisterClassW(&wc);
  WNDCLASSA wa{};
  wa.lpfnWndProc = AnsiProc;
  wa.hInstance = GetModuleHandleW(nullptr);
  wa.lpszClassName = kAnsiClass;
  RegisterClassA(&wa);
}

// Owns the windows a test creates; the root is a visible popup, children keep creation order.
class Windows {
 public:
  Windows() { RegisterTestClasses(); }
  ~Windows() {
    // Destroys in reverse order, children before their parents. The IsWindow check skips windows
    // that a test has already destroyed itself.
    for (auto it = created_.rbegin(); it != created_.rend(); ++it)
      if (IsWindow(*it)) DestroyWindow(*it);
  }
  // The root sits at x = -2000, to the left of the primary screen, yet by default carries
  // WS_VISIBLE, so code that tests for visibility treats it and its children as shown.
  HWND Root(bool visible = true) {
    return Keep(CreateWindowExW(0, kProbeClass, L"root", WS_POPUP | (visible ? WS_VISIBLE : 0), -2000, 0, 300, 200,
                                nullptr, nullptr, GetModuleHandleW(nullptr), nullptr));
  }
  HWND Child(HWND parent, Probe* probe = nullptr, bool visible = true) {
    HWND w = CreateWindowExW(0, kProbeClass, L"", WS_CHILD | (visible ? WS_VISIBLE : 0), 0, 0, 50, 50, parent, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
    // Moves the new child below its siblings, so that a walk from the top of the z-order meets
    // children in the order they were created. The sibling and paint order tests rely on this.
    SetWindowPos(w, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // The probe is attached only after creation, so the messages sent while the window is being
    // created get default handling.
    if (probe) SetWindowLongPtrW(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(probe));
    return Keep(w);
  }
  HWND Ansi() {
    return Keep(CreateWindowExA(0, kAnsiClass, "ansi", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr));
  }

 private:
  HWND Keep(HWND w) {
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot be
    // used in a function that returns one.
    EXPECT_NE(w, nullptr);
    created_.push_back(w);
    return w;
  }
  std::vector<HWND> created_;
};

}  // namespace

TEST(Codes, LayoutNamesAndStateCodes) {
  const struct {
    int32_t layout;
    const wchar_t* name;
  } cases[] = {
      {wlLeft, L"Left"},
      {wlRight, L"Right"},
      {wlTop, L"Top"},
      {wlBottom, L"Bottom"},
      {wlClient, L"Client"},
      {wlDockLeft, L"DockLeft"},
      {wlDockRight, L"DockRight"},
      {wlDockTop, L"DockTop"},
      {1024, L"DockTop"},
      {wlDockBottom, L"DockBottom"},
      {0, L"wlUnknown"},
      {3, L"wlUnknown"},
      {-1, L"wlUnknown"},
      {4096, L"wlUnknown"},
  };
  // Values without a layout of their own, such as 0, 3, -1 and 4096, still give a printable text
  // rather than null. 1024 must give the same name as wlDockTop.
  for (const auto& c : cases) EXPECT_STREQ(LayoutName(c.layout), c.name) << c.layout;

  EXPECT_EQ(RegionStateCode(rsNormal), 1);
  EXPECT_EQ(RegionStateCode(rsHidden), 2);
  EXPECT_EQ(RegionStateCode(rsMinimized), 3);
}

TEST(Codes, MessageNamesForTraceLines) {
  const struct {
    uint32_t msg;
    const wchar_t* name;
  } cases[] = {
      {0, L"WM_NULL"},
      {4, L"Message 0x00000004"},  // a gap inside the table's range
      {WM_SIZE, L"WM_SIZE"},
      {0x0017, L"WM_SYSTEMERROR"},
      {0x0019, L"WM_CTLCOLOR"},
      {WM_SETTINGCHANGE, L"WM_SETTINGCHANGE"},
      {WM_INPUTLANGCHANGEREQUEST, L"WM_INPUTLANGCHANGEREQUEST"},
      {WM_KEYDOWN, L"WM_KEYDOWN"},
      {0x0108, L"WM_KEYLAST"},
      {0x010F, L"WM_IME_KEYLAST"},
      {WM_MOUSEMOVE, L"WM_MOUSEMOVE"},
      {0x020A, L"WM_MOUSELAST"},
      {WM_EXITSIZEMOVE, L"WM_EXITSIZEMOVE"},
      {WM_MOUSELEAVE, L"WM_MOUSELEAVE"},
      {WM_PRINTCLIENT, L"WM_PRINTCLIENT"},
      {0x0358, L"WM_HANDHELDFIRST"},
      {0x039F, L"WM_COALESCE_LAST"},
      {928, L"Message 0x000003A0"},
      {0xC123, L"Message 0x0000C123"},
      {0xFFFFFFFF, L"Message 0xFFFFFFFF"},
  };
  // A number without a name is written as eight upper-case hexadecimal digits: 928 is 0x3A0 and
  // becomes 0x000003A0.
  for (const auto& c : cases) EXPECT_EQ(MessageName(c.msg), c.name) << c.msg;

  // Every named number, and no name with blanks around it.
  int named = 0;
  // Stops below 0x400, which is WM_USER, where the numbers reserved for the system's own messages
  // end.
  for (uint32_t msg = 0; msg < 0x400; ++msg) {
    const std::wstring name = MessageName(msg);
    ASSERT_FALSE(name.empty());
    EXPECT_NE(name.front(), L' ');
    EXPECT_NE(name.back(), L' ');
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // the fallback text begins with "Message" and is not counted.
    named += name.rfind(L"WM_", 0) == 0;
  }
  // Pins the size of the name table, so an entry dropped or added by accident shows up here even
  // if no single case above mentions it.
  EXPECT_EQ(named, 199);
  const UINT registered = RegisterWindowMessageW(L"WM_VLMCLOSEBUTTONCLICK");
  wchar_t expected[32];
  // The system picks registered numbers at run time from 0xC000 to 0xFFFF, so the expected text
  // has to be built here. Such a number always has four digits, which the four fixed zeros extend
  // to eight.
  swprintf(expected, 32, L"Message 0x0000%04X", registered);
  EXPECT_EQ(MessageName(registered), expected);
}

// The whole table: the numbers it covers, in ranges, named in ascending order; every other
// number below 0x400 is unnamed.
TEST(Codes, TheWholeMessageNameTable) {
  const struct {
    uint32_t first;
    uint32_t last;
  } ranges[] = {
      {0x0, 0x3}, {0x5, 0x8}, {0xA, 0x24}, {0x26, 0x28}, {0x2A, 0x33}, {0x37, 0x37}, {0x39, 0x39}, {0x3D, 0x3D},
      {0x41, 0x41}, {0x44, 0x44}, {0x46, 0x48}, {0x4A, 0x4B}, {0x4E, 0x4E}, {0x50, 0x55}, {0x7B, 0x87}, {0xA0, 0xA9},
      {0x100, 0x108}, {0x10D, 0x117}, {0x11F, 0x129}, {0x132, 0x138}, {0x200, 0x20A}, {0x210, 0x216}, {0x218, 0x219},
      {0x220, 0x229}, {0x230, 0x234}, {0x281, 0x286}, {0x288, 0x288}, {0x290, 0x291}, {0x2A1, 0x2A1}, {0x2A3, 0x2A3},
      {0x300, 0x312}, {0x317, 0x318}, {0x358, 0x358}, {0x35F, 0x35F}, {0x380, 0x380}, {0x38F, 0x390}, {0x39F, 0x39F},
  };
  const wchar_t* const names[] = {
      L"WM_NULL", L"WM_CREATE", L"WM_DESTROY", L"WM_MOVE", L"WM_SIZE", L"WM_ACTIVATE", L"WM_SETFOCUS",
      L"WM_KILLFOCUS", L"WM_ENABLE", L"WM_SETREDRAW", L"WM_SETTEXT", L"WM_GETTEXT", L"WM_GETTEXTLENGTH", L"WM_PAINT",
      L"WM_CLOSE", L"WM_QUERYENDSESSION", L"WM_QUIT", L"WM_QUERYOPEN", L"WM_ERASEBKGND", L"WM_SYSCOLORCHANGE",
      L"WM_ENDSESSION", L"WM_SYSTEMERROR", L"WM_SHOWWINDOW", L"WM_CTLCOLOR", L"WM_SETTINGCHANGE",
      L"WM_DEVMODECHANGE", L"WM_ACTIVATEAPP", L"WM_FONTCHANGE", L"WM_TIMECHANGE", L"WM_CANCELMODE", L"WM_SETCURSOR",
      L"WM_MOUSEACTIVATE", L"WM_CHILDACTIVATE", L"WM_QUEUESYNC", L"WM_GETMINMAXINFO", L"WM_PAINTICON",
      L"WM_ICONERASEBKGND", L"WM_NEXTDLGCTL", L"WM_SPOOLERSTATUS", L"WM_DRAWITEM", L"WM_MEASUREITEM",
      L"WM_DELETEITEM", L"WM_VKEYTOITEM", L"WM_CHARTOITEM", L"WM_SETFONT", L"WM_GETFONT", L"WM_SETHOTKEY",
      L"WM_GETHOTKEY", L"WM_QUERYDRAGICON", L"WM_COMPAREITEM", L"WM_GETOBJECT", L"WM_COMPACTING", L"WM_COMMNOTIFY",
      L"WM_WINDOWPOSCHANGING", L"WM_WINDOWPOSCHANGED", L"WM_POWER", L"WM_COPYDATA", L"WM_CANCELJOURNAL",
      L"WM_NOTIFY", L"WM_INPUTLANGCHANGEREQUEST", L"WM_INPUTLANGCHANGE", L"WM_TCARD", L"WM_HELP", L"WM_USERCHANGED",
      L"WM_NOTIFYFORMAT", L"WM_CONTEXTMENU", L"WM_STYLECHANGING", L"WM_STYLECHANGED", L"WM_DISPLAYCHANGE",
      L"WM_GETICON", L"WM_SETICON", L"WM_NCCREATE", L"WM_NCDESTROY", L"WM_NCCALCSIZE", L"WM_NCHITTEST",
      L"WM_NCPAINT", L"WM_NCACTIVATE", L"WM_GETDLGCODE", L"WM_NCMOUSEMOVE", L"WM_NCLBUTTONDOWN", L"WM_NCLBUTTONUP",
      L"WM_NCLBUTTONDBLCLK", L"WM_NCRBUTTONDOWN", L"WM_NCRBUTTONUP", L"WM_NCRBUTTONDBLCLK", L"WM_NCMBUTTONDOWN",
      L"WM_NCMBUTTONUP", L"WM_NCMBUTTONDBLCLK", L"WM_KEYDOWN", L"WM_KEYUP", L"WM_CHAR", L"WM_DEADCHAR",
      L"WM_SYSKEYDOWN", L"WM_SYSKEYUP", L"WM_SYSCHAR", L"WM_SYSDEADCHAR", L"WM_KEYLAST", L"WM_IME_STARTCOMPOSITION",
      L"WM_IME_ENDCOMPOSITION", L"WM_IME_KEYLAST", L"WM_INITDIALOG", L"WM_COMMAND", L"WM_SYSCOMMAND", L"WM_TIMER",
      L"WM_HSCROLL", L"WM_VSCROLL", L"WM_INITMENU", L"WM_INITMENUPOPUP", L"WM_MENUSELECT", L"WM_MENUCHAR",
      L"WM_ENTERIDLE", L"WM_MENURBUTTONUP", L"WM_MENUDRAG", L"WM_MENUGETOBJECT", L"WM_UNINITMENUPOPUP",
      L"WM_MENUCOMMAND", L"WM_CHANGEUISTATE", L"WM_UPDATEUISTATE", L"WM_QUERYUISTATE", L"WM_CTLCOLORMSGBOX",
      L"WM_CTLCOLOREDIT", L"WM_CTLCOLORLISTBOX", L"WM_CTLCOLORBTN", L"WM_CTLCOLORDLG", L"WM_CTLCOLORSCROLLBAR",
      L"WM_CTLCOLORSTATIC", L"WM_MOUSEMOVE", L"WM_LBUTTONDOWN", L"WM_LBUTTONUP", L"WM_LBUTTONDBLCLK",
      L"WM_RBUTTONDOWN", L"WM_RBUTTONUP", L"WM_RBUTTONDBLCLK", L"WM_MBUTTONDOWN", L"WM_MBUTTONUP",
      L"WM_MBUTTONDBLCLK", L"WM_MOUSELAST", L"WM_PARENTNOTIFY", L"WM_ENTERMENULOOP", L"WM_EXITMENULOOP",
      L"WM_NEXTMENU", L"WM_SIZING", L"WM_CAPTURECHANGED", L"WM_MOVING", L"WM_POWERBROADCAST", L"WM_DEVICECHANGE",
      L"WM_MDICREATE", L"WM_MDIDESTROY", L"WM_MDIACTIVATE", L"WM_MDIRESTORE", L"WM_MDINEXT", L"WM_MDIMAXIMIZE",
      L"WM_MDITILE", L"WM_MDICASCADE", L"WM_MDIICONARRANGE", L"WM_MDIGETACTIVE", L"WM_MDISETMENU",
      L"WM_ENTERSIZEMOVE", L"WM_EXITSIZEMOVE", L"WM_DROPFILES", L"WM_MDIREFRESHMENU", L"WM_IME_SETCONTEXT",
      L"WM_IME_NOTIFY", L"WM_IME_CONTROL", L"WM_IME_COMPOSITIONFULL", L"WM_IME_SELECT", L"WM_IME_CHAR",
      L"WM_IME_REQUEST", L"WM_IME_KEYDOWN", L"WM_IME_KEYUP", L"WM_MOUSEHOVER", L"WM_MOUSELEAVE", L"WM_CUT",
      L"WM_COPY", L"WM_PASTE", L"WM_CLEAR", L"WM_UNDO", L"WM_RENDERFORMAT", L"WM_RENDERALLFORMATS",
      L"WM_DESTROYCLIPBOARD", L"WM_DRAWCLIPBOARD", L"WM_PAINTCLIPBOARD", L"WM_VSCROLLCLIPBOARD", L"WM_SIZECLIPBOARD",
      L"WM_ASKCBFORMATNAME", L"WM_CHANGECBCHAIN", L"WM_HSCROLLCLIPBOARD", L"WM_QUERYNEWPALETTE",
      L"WM_PALETTEISCHANGING", L"WM_PALETTECHANGED", L"WM_HOTKEY", L"WM_PRINT", L"WM_PRINTCLIENT",
      L"WM_HANDHELDFIRST", L"WM_HANDHELDLAST", L"WM_PENWINFIRST", L"WM_PENWINLAST", L"WM_COALESCE_FIRST",
      L"WM_COALESCE_LAST",
  };
  std::vector<uint32_t> numbers;
  for (const auto& r : ranges)
    for (uint32_t msg = r.first; msg <= r.last; ++msg) numbers.push_back(msg);
  ASSERT_EQ(numbers.size(), std::size(names));
  ASSERT_EQ(numbers.size(), 199u);
  for (size_t i = 0; i < numbers.size(); ++i) EXPECT_EQ(MessageName(numbers[i]), names[i]) << std::hex << numbers[i];
  for (uint32_t msg = 0; msg < 0x400; ++msg) {
    if (std::find(numbers.begin(), numbers.end(), msg) != numbers.end()) continue;
    wchar_t expected[32];
    swprintf(expected, 32, L"Message 0x%08X", msg);
    EXPECT_EQ(MessageName(msg), expected);
  }
}

TEST(Codes, ColourConversions) {
  EXPECT_EQ(MakeColor(0x12, 0x34, 0x56, 0x78), 0x12345678u);
  EXPECT_EQ(MakeColor(0x112, 0x234, 0x356, 0x478), 0x12345678u) << "each part is taken as a byte";
  EXPECT_EQ(MakeColorRGB(1, 2, 3), 0xFF010203u);
  EXPECT_EQ(GetRed(0x80C0D0E0u), 0xC0);
  EXPECT_EQ(GetGreen(0x80C0D0E0u), 0xD0);
  EXPECT_EQ(GetBlue(0x80C0D0E0u), 0xE0);
  // A COLORREF keeps red in its lowest byte while the ARGB value keeps blue there, so the
  // conversion swaps the two and sets alpha to 255. The way back drops alpha, as the 0x40 in the
  // next check shows.
  EXPECT_EQ(ColorRefToARGB(RGB(0x10, 0x20, 0x30)), 0xFF102030u);
  EXPECT_EQ(ARGBToColorRef(0x40102030u), RGB(0x10, 0x20, 0x30));
  EXPECT_EQ(SysColorToARGB(COLOR_WINDOW), ColorRefToARGB(GetSysColor(COLOR_WINDOW)));
}

// Darkening takes the percentage off each channel; lightening adds that percentage of the distance
// to 255. The amount is rounded before it is applied: 5 percent of 10 is 0.5, rounded to 1, which
// leaves 9, while rounding 9.5 afterwards would give 10. Lightening 245 by 5 percent adds 0.5,
// rounded to 1, and gives 246; 250 would gain only 0.25 and stays as it is.
TEST(Codes, DarkenAndLighten) {
  const struct {
    bool darken;
    TvlmColor color;
    int percent;
    TvlmColor expected;
  } cases[] = {
      {true, MakeColor(0x10, 200, 200, 200), 10, 0xFFB4B4B4u},       // 180, and alpha 255 whatever came in
      {true, MakeColorRGB(10, 255, 0), 5, MakeColorRGB(9, 242, 0)},  // 0.5 rounds away from zero; 12.75 to 13
      {true, MakeColorRGB(255, 100, 1), 15, MakeColorRGB(217, 85, 1)},
      {true, MakeColorRGB(50, 60, 70), 0, MakeColorRGB(50, 60, 70)},
      {true, MakeColorRGB(50, 60, 70), 100, MakeColorRGB(0, 0, 0)},
      {false, MakeColor(0, 0, 0, 0), 50, 0xFF808080u},  // 127.5 rounds to 128
      {false, MakeColorRGB(250, 245, 0), 5, MakeColorRGB(250, 246, 13)},
      {false, MakeColorRGB(1, 2, 3), 100, MakeColorRGB(255, 255, 255)},
  };
  for (const auto& c : cases) {
    const TvlmColor got = c.darken ? DarkenColor(c.color, c.percent) : LightenColor(c.color, c.percent);
    EXPECT_EQ(got, c.expected) << std::hex << c.color << (c.darken ? " darken " : " lighten ") << std::dec << c.percent;
  }
}

TEST(Codes, RectanglesAndWindowPositions) {
  const RECT rect{10, 20, 110, 70};
  EXPECT_EQ(RectWidth(rect), 100);
  EXPECT_EQ(RectHeight(rect), 50);

  WINDOWPOS pos{};
  // Made-up handles that are never used as windows; they only show whether the conversion touches
  // these two fields.
  pos.hwnd = reinterpret_cast<HWND>(0x1234);
  pos.hwndInsertAfter = reinterpret_cast<HWND>(0x5678);
  pos.flags = SWP_NOZORDER;
  RectToWindowPos(rect, pos);
  EXPECT_EQ(pos.hwnd, reinterpret_cast<HWND>(0x1234)) << "the window fields are not written";
  EXPECT_EQ(pos.hwndInsertAfter, reinterpret_cast<HWND>(0x5678));
  EXPECT_EQ(pos.x, 10);
  EXPECT_EQ(pos.y, 20);
  EXPECT_EQ(pos.cx, 100);
  EXPECT_EQ(pos.cy, 50);
  // The flags are reset, not merged: the SWP_NOZORDER set above must be gone, along with anything
  // else left in the field from earlier use.
  EXPECT_EQ(pos.flags, 0u);

  RECT back{};
  WindowPosToRect(pos, back);
  EXPECT_TRUE(EqualRect(&back, &rect));

  const TGPRect gp = RectToGPRect(rect);
  EXPECT_EQ(gp.X, 10);
  EXPECT_EQ(gp.Y, 20);
  EXPECT_EQ(gp.Width, 100);
  EXPECT_EQ(gp.Height, 50);
  // The last two arguments are a width and a height, not a corner, and are kept unchecked: -3
  // stays -3, where a right edge of -3 would have given a width of -2.
  const TGPRect made = MakeRect(-1, 2, -3, 4);
  EXPECT_EQ(made.X, -1);
  EXPECT_EQ(made.Width, -3);
}

// Upper and lower case ASCII letters differ by 0x20, but so do [ and {, @ and `, and the two
// umlauts. Merely masking out that bit would make all these pairs equal, so folding has to be
// limited to the letters A to Z.
TEST(Globals, SameNameFoldsAsciiLettersOnly) {
  const struct {
    const wchar_t* a;
    const wchar_t* b;
    bool same;
  } cases[] = {
      {L"TvlmForm", L"TVLMFORM", true},
      {L"x1_z", L"X1_Z", true},
      {L"", L"", true},
      {L"abc", L"abd", false},
      {L"ab", L"abc", false},
      {L"\u00e4", L"\u00c4", false},  // a non-ASCII letter's case counts
      {L"[", L"{", false},            // folding must not touch characters next to the letters
      {L"@", L"`", false},
  };
  for (const auto& c : cases) EXPECT_EQ(Globals::SameName(c.a, c.b), c.same) << "'" << c.a << "' '" << c.b << "'";
}

TEST(Globals, NamesAreThoseOfTheCatalogue) {
  EXPECT_EQ(Globals::GetMessageAck(), 77);
  // Ties each accessor to a fixed position in the name table. Inserting or removing a name before
  // these entries shifts them and fails here; position 45, WM_VLMGETCAPTION, is not asked for in
  // this test.
  EXPECT_STREQ(Globals::HideAllRegionFormsMessageName(), VlmMessageNames[42]);
  EXPECT_STREQ(Globals::ExistServiceFormMessageName(), VlmMessageNames[43]);
  EXPECT_STREQ(Globals::GetPictureMessageName(), VlmMessageNames[44]);
  EXPECT_STREQ(Globals::MaybeWordViewWasChangedMessageName(), VlmMessageNames[46]);
  EXPECT_STREQ(Globals::StartTransactionMessageName(), VlmMessageNames[47]);
  EXPECT_STREQ(Globals::EndTransactionMessageName(), VlmMessageNames[48]);
  EXPECT_STREQ(Globals::XLFormKeyName(), L"VLMXLForm");
}

TEST(Records, InitAppWindowPropertyWritesDefaultsAndKeepsTheRest) {
  AppWindowProperty record;
  // Filling the record with 0xAB first makes every field that the function skips recognisable: a
  // byte field still reads 0xAB and a 32-bit one 0xABABABAB.
  std::memset(&record, 0xAB, sizeof(record));
  InitAppWindowProperty(record);
  EXPECT_EQ(record.SubclassWindow, nullptr);
  EXPECT_EQ(record.TargetWindow, nullptr);
  EXPECT_EQ(record.Tag, 0);
  EXPECT_EQ(record.ParentWindow, nullptr);
  EXPECT_EQ(record.Layout, -1);
  EXPECT_EQ(record.ItemType, -1);
  EXPECT_EQ(record.UserValue, -1);
  // The whole caption has to be cleared, not just its first character, so no remains of an earlier
  // text stay in the record.
  for (char c : record.Caption) EXPECT_EQ(c, 0);
  EXPECT_EQ(record.HostVersion, -1);
  EXPECT_EQ(record.Splitter, 0);
  EXPECT_EQ(record.ReceiverWindow, nullptr);
  EXPECT_EQ(record.RegionBorder, rbsSingle);
  EXPECT_TRUE(IsEqualGUID(record.Guid, GUID_NULL));
  EXPECT_EQ(record.Reserved2, 0);
  // Left as they were.
  EXPECT_EQ(static_cast<uint32_t>(record.Reserved1), 0xABABABABu);
  EXPECT_EQ(record.AlwaysShowHeader, 0xAB);
  EXPECT_EQ(record.CloseButton, 0xAB);
  EXPECT_EQ(record.IsHiddenStateAllowed, 0xAB);
}

// The destination is returned in every case, even when there is nothing to copy, and a null
// destination gives null. The records are filled with memset so that any padding has known content
// too and memcmp can compare them whole.
TEST(Records, CopyAppWindowPropertyNeedsBothRecords) {
  AppWindowProperty source;
  std::memset(&source, 0x5A, sizeof(source));
  AppWindowProperty dest;
  std::memset(&dest, 0x11, sizeof(dest));
  EXPECT_EQ(CopyAppWindowProperty(&dest, nullptr), &dest);
  AppWindowProperty untouched;
  std::memset(&untouched, 0x11, sizeof(untouched));
  EXPECT_EQ(std::memcmp(&dest, &untouched, sizeof(dest)), 0);
  EXPECT_EQ(CopyAppWindowProperty(nullptr, &source), nullptr);
  EXPECT_EQ(CopyAppWindowProperty(&dest, &source), &dest);
  EXPECT_EQ(std::memcmp(&dest, &source, sizeof(dest)), 0);
}

TEST(Records, CaptionsKeepAtMost59CharactersAndReadUpTo60) {
  const struct {
    size_t length;
    size_t stored;
  } cases[] = {{0, 0}, {1, 1}, {59, 59}, {60, 59}, {200, 59}};
  for (const auto& c : cases) {
    std::wstring text;
    // Runs through the alphabet again and again, so a caption cut at the wrong place or shifted
    // differs from the expected prefix.
    for (size_t i = 0; i < c.length; ++i) text += static_cast<wchar_t>(L'A' + i % 26);
    FormParam param;
    // The fill has no zero byte in it, so the terminator found below must have been written by
    // SetRecordCaption.
    std::memset(&param, 0x7F, sizeof(param));
    SetRecordCaption(param.Caption, text);
    // The caption holds 60 bytes and the last one is kept for the terminator: a text of 60
    // characters is stored as 59 with the zero at index 59, exactly like one of 200.
    EXPECT_EQ(param.Caption[c.stored], 0) << c.length;
    EXPECT_EQ(GetRecordCaption(param.Caption), text.substr(0, c.stored)) << c.length;
  }

  AppWindowProperty record{};
  std::memset(record.Caption, 'x', sizeof(record.Caption));  // all 60 bytes, no zero
  record.HostVersion = 0x41414141;                           // the bytes after it are not text
  // With no terminator to stop at, reading has to end at the size of the field. Running on into
  // HostVersion would append the letter A, whose code is 0x41.
  EXPECT_EQ(GetRecordCaption(record.Caption), std::wstring(60, L'x'));
}

TEST(Messages, RegisteredByNameAtLoad) {
  const struct {
    const wchar_t* name;
    const UINT* number;
  } messages[] = {
      {L"WM_VLMWMIGETCONTROL", &WM_VLMWMIGETCONTROL},
      {L"WM_VLMWMIPOSCHANGE", &WM_VLMWMIPOSCHANGE},
      {L"WM_VLMWMISETPOS", &WM_VLMWMISETPOS},
      {L"WM_VLMDELPROC", &WM_VLMDELPROC},
      {L"WM_VLMSETNEWPROC", &WM_VLMSETNEWPROC},
      {L"WM_VLMSETOLDPROC", &WM_VLMSETOLDPROC},
      {L"WM_VLMGETCONTAINERFORM", &WM_VLMGETCONTAINERFORM},
      {L"WM_VLMGETAPPWINDOWPOS", &WM_VLMGETAPPWINDOWPOS},
      {L"WM_VLMGETREGIONPARAM", &WM_VLMGETREGIONPARAM},
      {L"WM_VLMGETREGIONSIZE", &WM_VLMGETREGIONSIZE},
      {L"WM_VLMSETREGIONPARAM", &WM_VLMSETREGIONPARAM},
      {L"WM_VLMSETMAINPOS", &WM_VLMSETMAINPOS},
      {L"WM_VLMADDFORM", &WM_VLMADDFORM},
      {L"WM_VLMDELETEFORM", &WM_VLMDELETEFORM},
      {L"WM_VLMSETCONTAINER", &WM_VLMSETCONTAINER},
      {L"WM_VLMUPDATEFORMPARAM", &WM_VLMUPDATEFORMPARAM},
      {L"WM_VLMSETLATESTPROC", &WM_VLMSETLATESTPROC},
      {L"WM_VLMEXIST", &WM_VLMEXIST},
      {L"WM_VLMEXISTLAYOUT", &WM_VLMEXISTLAYOUT},
      {L"WM_VLMSETACTIVATE", &WM_VLMSETACTIVATE},
      {L"WM_VLMCOMMAND", &WM_VLMCOMMAND},
      {L"WM_VLMGETTYPESUBCLASS", &WM_VLMGETTYPESUBCLASS},
      {L"WM_MSO_BROADCASTCHANGE", &WM_MSO_BROADCASTCHANGE},
      {L"WM_VLMSHOWFLOATING", &WM_VLMSHOWFLOATING},
      {L"WM_VLMHIDEFLOATING", &WM_VLMHIDEFLOATING},
      {L"WM_VLMSETFLOATINGPOS", &WM_VLMSETFLOATINGPOS},
      {L"WM_VLMCONTAINERHIDEFLOATING", &WM_VLMCONTAINERHIDEFLOATING},
      {L"WM_VLMCONTAINERSHOWFLOATING", &WM_VLMCONTAINERSHOWFLOATING},
      {L"WM_VLMCONTAINERREFRESH", &WM_VLMCONTAINERREFRESH},
      {L"WM_VLMSUPPORTMINIMIZE", &WM_VLMSUPPORTMINIMIZE},
      {L"WM_VLMMOUSELEAVE", &WM_VLMMOUSELEAVE},
      {L"WM_VLMGETFORMDEFAULTSIZE", &WM_VLMGETFORMDEFAULTSIZE},
      {L"WM_VLMGETDRAGLAYOUTPARAMS", &WM_VLMGETDRAGLAYOUTPARAMS},
      {L"WM_VLMSETDRAGFORM", &WM_VLMSETDRAGFORM},
      {L"WM_VLMSETDRAGITEMS", &WM_VLMSETDRAGITEMS},
      {L"WM_VLMDRAGOVERMINIMIZED", &WM_VLMDRAGOVERMINIMIZED},
      {L"WM_VLMUPDATECLIPREGION", &WM_VLMUPDATECLIPREGION},
      {L"WM_VLMREDESIGNSUPPORT", &WM_VLMREDESIGNSUPPORT},
      {L"WM_VLM_READING_PANE_HIDE_FROM_SBCLS", &WM_VLM_READING_PANE_HIDE_FROM_SBCLS},
      {L"WM_VLM_DESTROY_EMBEDED_WINDOW", &WM_VLM_DESTROY_EMBEDED_WINDOW},
      {L"WM_VLMFORMSHOW", &WM_VLMFORMSHOW},
      {L"WM_VLMCLOSEBUTTONCLICK", &WM_VLMCLOSEBUTTONCLICK},
      {L"WM_VLMHIDEALLREGIONFORMS", &WM_VLMHIDEALLREGIONFORMS},
      {L"WM_VLMEXISTSERVICEFORM", &WM_VLMEXISTSERVICEFORM},
      {L"WM_VLMGETPICTURE", &WM_VLMGETPICTURE},
      {L"WM_VLMGETCAPTION", &WM_VLMGETCAPTION},
      {L"WM_VLMMAYBEWORDVIEWWASCHANGED", &WM_VLMMAYBEWORDVIEWWASCHANGED},
      {L"WM_VLMSTARTTRANSACTION", &WM_VLMSTARTTRANSACTION},
      {L"WM_VLMENDTRANSACTION", &WM_VLMENDTRANSACTION},
      {L"WM_VLMSWAPCONTROLLER", &WM_VLMSWAPCONTROLLER},
  };
  // The list here is one longer than the name table: its last entry, WM_VLMSWAPCONTROLLER, has a
  // name constant of its own. That is also why the loop compares with the table only below
  // kRegisteredMessageCount.
  ASSERT_EQ(std::size(messages), kRegisteredMessageCount + 1);
  std::set<UINT> distinct;
  for (size_t i = 0; i < std::size(messages); ++i) {
    EXPECT_NE(*messages[i].number, 0u) << messages[i].name;
    // Registering the same text again returns the same number for the whole session, so equality
    // proves that the variable was registered under exactly this name.
    EXPECT_EQ(*messages[i].number, RegisterWindowMessageW(messages[i].name)) << messages[i].name;
    if (i < kRegisteredMessageCount) {
      EXPECT_STREQ(VlmMessageNames[i], messages[i].name) << i;
    }
    distinct.insert(*messages[i].number);
  }
  // Catches two variables registered under one name, which would make two different messages
  // indistinguishable.
  EXPECT_EQ(distinct.size(), std::size(messages));
  EXPECT_STREQ(VlmSwapControllerMessageName, L"WM_VLMSWAPCONTROLLER");
  // These two are fixed numbers, not registered ones. They lie in the WM_APP range, where any
  // program may give the same number its own meaning, so receivers have to be chosen with care.
  EXPECT_EQ(WM_VLMREMOVINGWNDPROC, 33789u);
  EXPECT_EQ(WM_VLMCONTROLLERCHAIN, 33790u);
}

TEST(WindowLongs, WideOrNarrowByTheWindow) {
  Windows windows;
  const HWND wide = windows.Root(false);
  const HWND narrow = windows.Ansi();
  ASSERT_TRUE(IsWindowUnicode(wide));
  ASSERT_FALSE(IsWindowUnicode(narrow));
  // Read with the other character set, the procedure slot holds a translating handle instead.
  EXPECT_EQ(GetWindowLongCheckUnicode(wide, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&ProbeProc));
  EXPECT_EQ(GetWindowLongCheckUnicode(narrow, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&AnsiProc));

  for (HWND w : {wide, narrow}) {
    SetWindowLongCheckUnicode(w, GWLP_USERDATA, 5);
    // The setter returns the value it replaces, so the 5 stored just before must come back, for
    // the wide and the narrow window alike.
    EXPECT_EQ(SetWindowLongCheckUnicode(w, GWLP_USERDATA, VlmFormWindowMark), 5);
    EXPECT_EQ(GetWindowLongCheckUnicode(w, GWLP_USERDATA), VlmFormWindowMark);
  }
}

// Each helper returns the style as it was before the call. Adding therefore gives back the value
// without the bit and removing gives it back with the bit, while the style is read again
// separately to see the change itself.
TEST(WindowLongs, StyleBitsReturnThePreviousStyle) {
  Windows windows;
  const HWND w = windows.Root(false);
  const LONG_PTR style = GetWindowLongPtrW(w, GWL_STYLE);
  ASSERT_FALSE(style & WS_CLIPCHILDREN);
  EXPECT_EQ(AddStyle(w, WS_CLIPCHILDREN), style);
  EXPECT_EQ(GetWindowLongPtrW(w, GWL_STYLE), style | WS_CLIPCHILDREN);
  EXPECT_EQ(RemoveStyle(w, WS_CLIPCHILDREN), style | WS_CLIPCHILDREN);
  EXPECT_EQ(GetWindowLongPtrW(w, GWL_STYLE), style);

  const LONG_PTR exStyle = GetWindowLongPtrW(w, GWL_EXSTYLE);
  ASSERT_FALSE(exStyle & WS_EX_TOOLWINDOW);
  EXPECT_EQ(AddExStyle(w, WS_EX_TOOLWINDOW), exStyle);
  EXPECT_TRUE(GetWindowLongPtrW(w, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
  EXPECT_EQ(RemoveExStyle(w, WS_EX_TOOLWINDOW) & WS_EX_TOOLWINDOW, WS_EX_TOOLWINDOW);
  EXPECT_FALSE(GetWindowLongPtrW(w, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
}

// The system allows one locked window at a time, and LockWindowUpdate fails while another is
// locked. The test uses this as its probe: locking the other window directly succeeds only if the
// nested lock is really gone.
TEST(WindowUpdateLock, OnlyTheOutermostLockAndLastUnlockAct) {
  Windows windows;
  const HWND locked = windows.Root();
  const HWND other = windows.Root();
  // A null window fails to lock and must not be counted. Otherwise the first real lock below would
  // look like an inner one and return false.
  EXPECT_FALSE(LockWindowUpdateNested(nullptr));
  EXPECT_FALSE(UnlockWindowUpdateNested(nullptr));

  EXPECT_TRUE(LockWindowUpdateNested(locked));
  EXPECT_FALSE(LockWindowUpdateNested(locked));
  EXPECT_FALSE(UnlockWindowUpdateNested(locked));
  EXPECT_FALSE(LockWindowUpdate(other)) << "the window must still be locked";

  EXPECT_TRUE(UnlockWindowUpdateNested(locked));
  ASSERT_TRUE(LockWindowUpdate(other)) << "the lock must be released";
  // Gives up the lock that the probe has just taken, since it would block the nested calls that
  // follow.
  LockWindowUpdate(nullptr);

  // The count is already 0 here. It must not drop below that, or the next lock would no longer be
  // taken for the outermost one.
  EXPECT_TRUE(UnlockWindowUpdateNested(locked)) << "an extra unlock still unlocks";
  EXPECT_FALSE(LockWindowUpdateNested(nullptr));
  EXPECT_TRUE(LockWindowUpdateNested(locked)) << "the count must have stayed at 0";
  EXPECT_TRUE(UnlockWindowUpdateNested(locked));
}

TEST(HostPosition, FromTheLinkElseFromASiblingController) {
  Windows windows;
  const HWND root = windows.Root();

  {  // the link answers
    Probe link;
    link.appPosAnswer = VlmMessageAck;
    link.appPos.x = 1;
    link.appPos.y = 2;
    link.appPos.cx = 3;
    link.appPos.cy = 4;
    const HWND host = windows.Child(root, &link);
    WINDOWPOS pos{};
    ASSERT_TRUE(GetHostPosition(host, pos));
    EXPECT_EQ(pos.x, 1);
    EXPECT_EQ(pos.cy, 4);
    // Destroyed inside the block, while the probe that the window points at still exists.
    DestroyWindow(host);
  }
  {  // no link; the first sibling controller with a rectangle or an acknowledgement
    Probe host, plain, filled, later;
    // This probe gives no acknowledgement, only a rectangle, and that is enough. Its right and
    // bottom edges turn into a size: 25 - 5 = 20 wide and 46 - 6 = 40 high.
    filled.chainRect = {5, 6, 25, 46};
    later.chainAnswer = VlmMessageAck;
    later.chainRect = {100, 100, 200, 200};
    const HWND hostWindow = windows.Child(root, &host);
    // The asking window carries the pane text as well, so it is left out of the walk by its handle
    // and not by its title.
    SetWindowTextW(hostWindow, kPaneText);
    SetWindowTextW(windows.Child(root, &plain), kPaneText);
    SetWindowTextW(windows.Child(root, &filled), kPaneText);
    SetWindowTextW(windows.Child(root, &later), kPaneText);
    WINDOWPOS pos{};
    ASSERT_TRUE(GetHostPosition(hostWindow, pos));
    EXPECT_EQ(pos.x, 5);
    EXPECT_EQ(pos.y, 6);
    EXPECT_EQ(pos.cx, 20);
    EXPECT_EQ(pos.cy, 40);
    EXPECT_EQ(host.chainCalls, 0) << "the window itself is skipped";
    // The plain pane was asked but gave neither a rectangle nor an acknowledgement, so the walk
    // went on to the next one.
    EXPECT_EQ(plain.chainCalls, 1);
    EXPECT_EQ(later.chainCalls, 0) << "the walk stops at the first answer";
  }
}

TEST(HostPosition, AcknowledgedEmptyRectangleCountsAndNoAnswerLeavesPosition) {
  Windows windows;
  const HWND root = windows.Root();
  Probe host, acknowledging;
  acknowledging.chainAnswer = VlmMessageAck;
  const HWND hostWindow = windows.Child(root, &host);
  const HWND sibling = windows.Child(root, &acknowledging);
  SetWindowTextW(sibling, kPaneText);

  WINDOWPOS pos{};
  pos.x = 99;
  ASSERT_TRUE(GetHostPosition(hostWindow, pos));
  // An acknowledged rectangle counts even when it is empty, so the 99 set before is overwritten
  // with zeros.
  EXPECT_EQ(pos.x, 0);
  EXPECT_EQ(pos.cx, 0);

  DestroyWindow(sibling);
  windows.Child(root);  // not an engine window
  WINDOWPOS untouched{};
  untouched.x = 7;
  untouched.cx = 8;
  untouched.flags = SWP_NOMOVE;
  EXPECT_FALSE(GetHostPosition(hostWindow, untouched));
  EXPECT_EQ(untouched.x, 7);
  EXPECT_EQ(untouched.cx, 8);
  // The flags are checked too, because RectToWindowPos would have cleared them; their survival
  // shows that nothing was converted into the caller's record.
  EXPECT_EQ(untouched.flags, static_cast<UINT>(SWP_NOMOVE));
}

TEST(HostPosition, OnlyPaneWindowsOfThisProcessAreAsked) {
  // A sibling of another kind would take the fixed number for something of its own and
  // write its answer through the pointer; it is never asked.
  Windows windows;
  const HWND root = windows.Root();
  Probe host, stranger, misnamed, pane;
  // The stranger would be a perfect answer, acknowledged and with a rectangle, and comes before
  // the real pane. Asking it would therefore show in the result as well as in its call count.
  stranger.chainAnswer = VlmMessageAck;
  stranger.chainRect = {1, 1, 2, 2};
  misnamed.chainRect = {3, 3, 4, 4};
  pane.chainRect = {10, 20, 110, 220};
  const HWND hostWindow = windows.Child(root, &host);
  windows.Child(root, &stranger);
  // The title has to match as a whole; one that merely begins with the pane text is not enough.
  SetWindowTextW(windows.Child(root, &misnamed), L"VlmTaskPane2");
  SetWindowTextW(windows.Child(root, &pane), kPaneText);

  WINDOWPOS pos{};
  ASSERT_TRUE(GetHostPosition(hostWindow, pos));
  EXPECT_EQ(pos.x, 10);
  EXPECT_EQ(pos.cy, 200);
  EXPECT_EQ(stranger.chainCalls, 0);
  EXPECT_EQ(misnamed.chainCalls, 0);
  EXPECT_EQ(pane.chainCalls, 1);
}

// Another add-in's link writes the answer: one that says nothing meaningful counts as no
// answer, and the pane siblings are asked instead.
TEST(HostPosition, AnAnswerThatSaysNothingCountsAsNone) {
  Windows windows;
  const HWND root = windows.Root();
  Probe host, pane;
  host.appPosAnswer = VlmMessageAck;
  host.appPos.x = 10;
  host.appPos.cx = 0x7FFFFFF0;  // overflows every right edge
  host.appPos.cy = 40;
  pane.chainAnswer = VlmMessageAck;
  pane.chainRect = {1, 2, 3, 4};
  const HWND hostWindow = windows.Child(root, &host);
  const HWND sibling = windows.Child(root, &pane);
  SetWindowTextW(sibling, kPaneText);

  Log()->Clear();
  WINDOWPOS pos{};
  ASSERT_TRUE(GetHostPosition(hostWindow, pos));
  EXPECT_EQ(pos.x, 1) << "the sibling's rectangle, not the garbage";
  EXPECT_EQ(pos.cx, 2);
  EXPECT_NE(Log()->GetText().find(L"*!* "), std::wstring::npos);

  pane.chainRect = {0, 0, 40000, 10};  // beyond what a window can take
  pos = WINDOWPOS{};
  EXPECT_FALSE(GetHostPosition(hostWindow, pos));
  EXPECT_EQ(pos.cx, 0);

  host.appPos.cx = 100;
  ASSERT_TRUE(GetHostPosition(hostWindow, pos));
  EXPECT_EQ(pos.cx, 100);
}

TEST(WindowTree, PaintSkipsInvisibleSubtreesAndKeepsOrder) {
  Windows windows;
  std::vector<HWND> painted;
  Probe probe;
  // All windows share this one probe. The list still tells them apart, because each adds its own
  // handle.
  probe.paints = &painted;
  const HWND root = windows.Root();
  SetWindowLongPtrW(root, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&probe));
  const HWND first = windows.Child(root, &probe);
  const HWND firstChild = windows.Child(first, &probe);
  const HWND hidden = windows.Child(root, &probe, false);
  windows.Child(hidden, &probe);  // visible style, but under a hidden window
  const HWND last = windows.Child(root, &probe);

  PaintWindowTree(root);
  // A parent comes before its children, and a whole branch is finished before the next sibling
  // starts.
  EXPECT_EQ(painted, (std::vector<HWND>{root, first, firstChild, last}));

  painted.clear();
  // Starting at a hidden window paints nothing at all, not even the child whose own style is
  // visible.
  PaintWindowTree(hidden);
  EXPECT_TRUE(painted.empty());
}

TEST(WindowTree, InvalidateReachesEveryDescendant) {
  Windows windows;
  const HWND root = windows.Root();
  const HWND child = windows.Child(root);
  const HWND grandChild = windows.Child(child);
  // Creating and showing the windows may have left update regions behind. They are cleared first,
  // so that a pending region afterwards can come only from InvalidateWindowTree.
  for (HWND w : {root, child, grandChild}) ValidateRect(w, nullptr);
  InvalidateWindowTree(root);
  for (HWND w : {root, child, grandChild}) EXPECT_TRUE(GetUpdateRect(w, nullptr, FALSE)) << w;
}

TEST(PostedBlock, UnpackReadsAndFreesOnlyBlocksTheEngineMade) {
  const LPARAM posted = PackPostMessageCluster(5, -7);
  ASSERT_NE(posted, 0);
  int32_t a = 0, b = 0;
  EXPECT_TRUE(UnpackPostMessageCluster(posted, a, b));
  EXPECT_EQ(a, 5);
  EXPECT_EQ(b, -7);

  a = 1;
  b = 2;
  EXPECT_TRUE(UnpackPostMessageCluster(0, a, b));
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);

  // Addresses another process may name: memory of no heap, and live heap blocks that
  // HeapValidate accepts, at their start or where the values of a block would lie.
  const HANDLE heap = GetProcessHeap();
  int32_t foreign[2] = {30, 40};
  auto* live = static_cast<int32_t*>(HeapAlloc(heap, 0, 64));
  ASSERT_NE(live, nullptr);
  for (int i = 0; i < 16; ++i) live[i] = 100 + i;
  const struct {
    const char* name;
    LPARAM value;
  } guesses[] = {{"stack", reinterpret_cast<LPARAM>(foreign)},
                 {"live heap block", reinterpret_cast<LPARAM>(live)},
                 {"inside a live heap block", reinterpret_cast<LPARAM>(live + 4)},
                 {"this image", reinterpret_cast<LPARAM>(GetModuleHandleW(nullptr)) + 0x40}};
  for (const auto& guess : guesses) {
    SCOPED_TRACE(guess.name);
    Log()->Clear();
    EXPECT_FALSE(UnpackPostMessageCluster(guess.value, a, b));
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_NE(Log()->GetText().find(L"*!* UnpackPostMessageCluster"), std::wstring::npos);
  }
  // The guessed block is still the owner's, whole.
  EXPECT_TRUE(HeapValidate(heap, 0, live));
  for (int i = 0; i < 16; ++i) EXPECT_EQ(live[i], 100 + i);
  HeapFree(heap, 0, live);

  // A block posted twice is freed once.
  const LPARAM twice = PackPostMessageCluster(8, 9);
  ASSERT_TRUE(UnpackPostMessageCluster(twice, a, b));
  const LPARAM reused = PackPostMessageCluster(10, 11);  // may take the freed block's place
  if (reused == twice) {
    EXPECT_TRUE(UnpackPostMessageCluster(reused, a, b));
  } else {
    EXPECT_FALSE(UnpackPostMessageCluster(twice, a, b));
    EXPECT_TRUE(UnpackPostMessageCluster(reused, a, b));
  }
  EXPECT_EQ(a, 10);
  EXPECT_EQ(b, 11);
}

namespace {

// The starting values are the opposite of what the test expects, so it also fails if the message
// never arrives. The struct is global because a window procedure has no parameter through which to
// receive it.
struct SourceSeen {
  bool anonymous = true;
  bool named = false;
  HWND ownWindow = nullptr;
};
SourceSeen g_sourceSeen;
const UINT kSourceProbe = WM_APP + 18;

LRESULT CALLBACK SourceProbeProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == kSourceProbe) {
    g_sourceSeen.anonymous = IsMessageFromOwnProcess();
    g_sourceSeen.named = IsMessageFromOwnProcess(g_sourceSeen.ownWindow);
    return 1;
  }
  return DefWindowProcW(window, msg, wParam, lParam);
}

}  // namespace

TEST(MessageSource, PointersAreReadOnlyFromThisProcess) {
  // Called outside the handling of any message, the check counts as coming from this process.
  EXPECT_TRUE(IsMessageFromOwnProcess());
  int value = 0;
  EXPECT_TRUE(CanReadMessagePointer(&value, sizeof(value), L"WM_VLMADDFORM"));
  EXPECT_FALSE(CanReadMessagePointer(nullptr, sizeof(value), L"WM_VLMADDFORM"));

  // Sent from another thread: only a sender window of this process vouches for it.
  Windows windows;
  const HWND target = windows.Root(false);
  g_sourceSeen = {};
  g_sourceSeen.ownWindow = windows.Root(false);
  const LONG_PTR old = SetWindowLongPtrW(target, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SourceProbeProc));
  std::atomic<bool> done{false};
  std::thread sender([&] {
    SendMessageW(target, kSourceProbe, 0, 0);
    done = true;
  });
  // A message sent from another thread is delivered only while this thread looks at its queue.
  // Joining the sender without this loop would leave each thread waiting for the other.
  while (!done) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    // The 10 ms limit lets the loop notice the flag even if no further message arrives to wake it.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  sender.join();
  EXPECT_FALSE(g_sourceSeen.anonymous);
  EXPECT_TRUE(g_sourceSeen.named);
  SetWindowLongPtrW(target, GWLP_WNDPROC, old);
}

namespace {

const char kConstantText[] = "a constant of the program";

// The size applies to reading and writing only; IsCallableAddress is given just the pointer.
struct MemoryCase {
  std::string name;
  const void* pointer;
  size_t size;
  bool readable;
  bool writable;
  bool callable;
};

}  // namespace

// What a message may carry is judged by what the memory holds over the whole record.
TEST(MessageInput, MemoryChecksCoverTheWholeRecord) {
  vlmtest::BadAddresses bad;
  SubclassThunk thunk;
  int stackValue = 0;
  auto* heapBlock = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, 64));
  ASSERT_NE(heapBlock, nullptr);
  const void* code = reinterpret_cast<const void*>(&ProbeProc);
  auto at = [](LPARAM value) { return reinterpret_cast<const void*>(value); };
  // The same address passes with 4 bytes and fails with 8, because the longer record reaches the
  // reserved page: every page it touches counts, not just the first. A record of 64 bytes at -16
  // would end past the top of the address space, at 48, so the end address alone must not be
  // trusted. An empty record is refused even at a good address.
  const std::vector<MemoryCase> cases = {
      {"null", nullptr, 4, false, false, false},
      {"one", at(1), 4, false, false, false},
      {"freed page", at(bad.Freed()), 4, false, false, false},
      {"no-access page", at(bad.NoAccess()), 4, false, false, false},
      {"guard page", at(bad.Guard()), 4, false, false, false},
      {"read-only page", at(bad.ReadOnly()), 4, true, false, false},
      {"last committed bytes", at(bad.Straddling()), 4, true, true, false},
      {"record running into a reserved page", at(bad.Straddling()), 8, false, false, false},
      {"stack variable", &stackValue, sizeof(stackValue), true, true, false},
      {"heap block", heapBlock, 64, true, true, false},
      {"program constant", kConstantText, sizeof(kConstantText), true, false, false},
      {"data as a procedure", reinterpret_cast<const void*>(vlmtest::DataAsProcedure()), 1, true, true, false},
      {"program code", code, 1, true, false, true},
      {"thunk block", thunk.Code(), SubclassThunk::kSize, true, true, true},
      {"empty record", &stackValue, 0, false, false, false},
      {"record that wraps the address space", at(-16), 64, false, false, false},
  };
  for (const MemoryCase& c : cases) {
    EXPECT_EQ(IsReadableMemory(c.pointer, c.size), c.readable) << c.name;
    EXPECT_EQ(IsWritableMemory(c.pointer, c.size), c.writable) << c.name;
    EXPECT_EQ(IsCallableAddress(c.pointer), c.callable) << c.name;
  }
  HeapFree(GetProcessHeap(), 0, heapBlock);
  // Checking a guard page did not spend its guard.
  MEMORY_BASIC_INFORMATION info{};
  // VirtualQuery reports the protection without touching the page. Reading the page itself would
  // raise an exception and clear PAGE_GUARD, so the flag still being set shows that the checks did
  // not do that.
  VirtualQuery(at(bad.Guard()), &info, sizeof(info));
  EXPECT_NE(info.Protect & PAGE_GUARD, 0u);
}

TEST(MessageInput, RefusalsNameTheMessage) {
  vlmtest::BadAddresses bad;
  // The log is shared by the process; it is emptied so that the searches below find only lines
  // written by this test.
  Log()->Clear();
  int value = 0;
  EXPECT_TRUE(CanReadMessagePointer(&value, sizeof(value), L"WM_TESTREAD"));
  EXPECT_TRUE(CanWriteMessagePointer(&value, sizeof(value), L"WM_TESTWRITE"));
  // Accepted pointers leave no line behind. The shortened name covers both messages used so far.
  EXPECT_EQ(Log()->GetText().find(L"WM_TEST"), std::wstring::npos);

  EXPECT_FALSE(CanReadMessagePointer(reinterpret_cast<void*>(bad.NoAccess()), 4, L"WM_TESTREAD"));
  EXPECT_FALSE(CanWriteMessagePointer(reinterpret_cast<void*>(bad.ReadOnly()), 4, L"WM_TESTWRITE"));
  EXPECT_FALSE(CanCallMessageProcedure(vlmtest::DataAsProcedure(), L"WM_TESTCALL"));
  EXPECT_FALSE(CanCallMessageProcedure(nullptr, L"WM_TESTNULLCALL"));
  EXPECT_TRUE(CanCallMessageProcedure(&ProbeProc, L"WM_TESTGOODCALL"));
  const std::wstring text = Log()->GetText();
  // Each refusal, the null procedure included, must put the name of its message right after the
  // marker, so a log line tells which message was turned down.
  for (const wchar_t* name : {L"WM_TESTREAD", L"WM_TESTWRITE", L"WM_TESTCALL", L"WM_TESTNULLCALL"})
    EXPECT_NE(text.find(std::wstring(L"*!* ") + name), std::wstring::npos) << name;
  EXPECT_EQ(text.find(L"WM_TESTGOODCALL"), std::wstring::npos);
}

TEST(MessageInput, WindowsOfThisProcessOnly) {
  Windows windows;
  const HWND own = windows.Root(false);
  EXPECT_TRUE(IsWindowOfThisProcess(own));
  EXPECT_TRUE(IsMessageWindow(own, L"WM_TESTWINDOW"));
  EXPECT_FALSE(IsWindowOfThisProcess(nullptr));
  EXPECT_FALSE(IsMessageWindow(nullptr, L"WM_TESTWINDOW"));
  // The third argument allows null, for messages in which having no window is a valid value.
  EXPECT_TRUE(IsMessageWindow(nullptr, L"WM_TESTWINDOW", true));
  EXPECT_FALSE(IsWindowOfThisProcess(reinterpret_cast<HWND>(static_cast<LONG_PTR>(0x1234))));
  const HWND gone = windows.Root(false);
  DestroyWindow(gone);
  // A handle that was valid a moment ago must be refused once its window is destroyed.
  EXPECT_FALSE(IsWindowOfThisProcess(gone));
  // The desktop window belongs to the system's shell process.
  const HWND desktop = GetDesktopWindow();
  DWORD process = 0;
  GetWindowThreadProcessId(desktop, &process);
  if (process != GetCurrentProcessId()) {
    EXPECT_FALSE(IsMessageWindow(desktop, L"WM_TESTWINDOW"));
  }
}

TEST(MessageInput, InterfacePointersNeedCallableMethods) {
  IStream* stream = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
  // IStream has 14 methods, the three of IUnknown included; the count says how many entries of the
  // method table have to be callable.
  EXPECT_TRUE(IsCallableInterface(stream, 14));
  stream->Release();
  // An "object" whose method table is data.
  const void* table[12] = {};
  for (const void*& entry : table) entry = reinterpret_cast<const void*>(vlmtest::DataAsProcedure());
  // An interface pointer leads to a word that holds the address of the method table, so the
  // address of this variable passes for an object. Both reads succeed, and only the entries, which
  // point at data, give it away.
  const void* const fake = table;
  EXPECT_FALSE(IsCallableInterface(&fake, 12));
  EXPECT_FALSE(IsCallableInterface(reinterpret_cast<void*>(1), 12));
  vlmtest::BadAddresses bad;
  EXPECT_FALSE(IsCallableInterface(reinterpret_cast<void*>(bad.NoAccess()), 12));
}

TEST(Keys, KeyToUnicodeUsesTheScanCodeOfTheKeyData) {
  wchar_t buffer[kKeyTextSize] = {};
  // The scan code sits in bits 16 to 23 of the key data and the repeat count in the low word, so
  // this is 0x1E0001.
  const LPARAM keyData = (0x1E << 16) | 1;  // the A key, repeat count 1
  EXPECT_EQ(KeyToUnicode('A', keyData, buffer, 0), 1);
  // The virtual key is written as a capital letter, but without Shift the text is the small one.
  EXPECT_EQ(buffer[0], L'a');
}

TEST(Fonts, NonClientFontsByKindWithTheGivenWeight) {
  // Kinds 0 to 4 exist; the values on either side, -1 and 5, must give null rather than some
  // default font.
  for (int kind = 0; kind <= 4; ++kind) {
    for (LONG weight : {400L, 700L}) {
      const HFONT font = GetNonClientFont(kind, weight);
      ASSERT_NE(font, nullptr) << kind;
      LOGFONTW lf{};
      ASSERT_EQ(GetObjectW(font, sizeof(lf), &lf), static_cast<int>(sizeof(lf)));
      EXPECT_EQ(lf.lfWeight, weight) << kind;
      // Each call creates a new font that belongs to the caller.
      DeleteObject(font);
    }
  }
  EXPECT_EQ(GetNonClientFont(5, 400), nullptr);
  EXPECT_EQ(GetNonClientFont(-1, 400), nullptr);
}

// Gives every non-client font a face and height of its own for one test, and puts the
// system's metrics back afterwards, whether the test passed or not.
class DistinctNonClientFonts : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_.cbSize = sizeof(saved_);
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(saved_), &saved_, 0));
    haveSaved_ = true;
  }
  // The metrics outlive this program, so the test programs after it would see ours.
  void TearDown() override {
    if (haveSaved_) {
      EXPECT_TRUE(SystemParametersInfoW(SPI_SETNONCLIENTMETRICS, sizeof(saved_), &saved_, 0));
    }
  }

 private:
  NONCLIENTMETRICSW saved_{};
  bool haveSaved_ = false;
};

struct NonClientFontCase {
  int kind;
  LOGFONTW NONCLIENTMETRICSW::* font;
  const wchar_t* face;
  LONG height;
};

const NonClientFontCase kNonClientFontCases[] = {
    {0, &NONCLIENTMETRICSW::lfCaptionFont, L"Caption Test Face", -21},
    {1, &NONCLIENTMETRICSW::lfMenuFont, L"Menu Test Face", -17},
    {2, &NONCLIENTMETRICSW::lfMessageFont, L"Message Test Face", -19},
    {3, &NONCLIENTMETRICSW::lfSmCaptionFont, L"Small Caption Test Face", -15},
    {4, &NONCLIENTMETRICSW::lfStatusFont, L"Status Test Face", -13},
};

TEST_F(DistinctNonClientFonts, EachKindIsItsOwnSystemFont) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof(metrics);
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0));
  for (const NonClientFontCase& c : kNonClientFontCases) {
    LOGFONTW& font = metrics.*c.font;
    lstrcpynW(font.lfFaceName, c.face, LF_FACESIZE);
    font.lfHeight = c.height;
    font.lfWeight = FW_THIN;
  }
  ASSERT_TRUE(SystemParametersInfoW(SPI_SETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0));
  NONCLIENTMETRICSW kept{};
  kept.cbSize = sizeof(kept);
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(kept), &kept, 0));
  for (const NonClientFontCase& c : kNonClientFontCases) {
    ASSERT_STREQ((kept.*c.font).lfFaceName, c.face) << "the system did not keep kind " << c.kind;
    ASSERT_EQ((kept.*c.font).lfHeight, c.height) << "the system did not keep kind " << c.kind;
  }
  for (const NonClientFontCase& c : kNonClientFontCases) {
    for (LONG weight : {400L, 700L}) {
      const HFONT font = GetNonClientFont(c.kind, weight);
      ASSERT_NE(font, nullptr) << c.kind;
      LOGFONTW lf{};
      ASSERT_EQ(GetObjectW(font, sizeof(lf), &lf), static_cast<int>(sizeof(lf)));
      DeleteObject(font);
      EXPECT_STREQ(lf.lfFaceName, c.face) << c.kind;
      EXPECT_EQ(lf.lfHeight, c.height) << c.kind;
      EXPECT_EQ(lf.lfWeight, weight) << c.kind;
    }
  }
}

TEST(Layered, CallsTheSystemFunctionWhenItExists) {
  // Looks the function up first; the calls below depend on it having been found.
  ASSERT_TRUE(LoadSetLayeredWindowAttributes());
  Windows windows;
  const HWND w = windows.Root(false);
  // The system rejects the call for a window without WS_EX_LAYERED, and that failure must come
  // through to the caller.
  EXPECT_FALSE(CallSetLayeredWindowAttributes(w, 0, 128, LWA_ALPHA)) << "not a layered window";
  SetWindowLongPtrW(w, GWL_EXSTYLE, GetWindowLongPtrW(w, GWL_EXSTYLE) | WS_EX_LAYERED);
  EXPECT_TRUE(CallSetLayeredWindowAttributes(w, 0, 128, LWA_ALPHA));
  BYTE alpha = 0;
  DWORD flags = 0;
  ASSERT_TRUE(GetLayeredWindowAttributes(w, nullptr, &alpha, &flags));
  EXPECT_EQ(alpha, 128);
}

namespace {

// An object the system reaches through a thunk.
struct ThunkTarget {
  // Needed because the thunk hands the procedure an object, and default handling still requires a
  // window handle.
  HWND window = nullptr;
  int id = 0;
  std::vector<std::pair<UINT, LPARAM>> seen;
};

const UINT kThunkProbe = WM_APP + 17;

LRESULT Handle(ThunkTarget* target, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == kThunkProbe) {
    target->seen.emplace_back(msg, lParam);
    // Packs the object and the first argument into one result: object 1 with 7 gives 1007. A call
    // that reached the wrong object, or lost its argument, gives a different number.
    return target->id * 1000 + static_cast<LRESULT>(wParam);
  }
  return DefWindowProcW(target->window, msg, wParam, lParam);
}

#if defined(_WIN64)
// In the 64-bit build the object arrives in place of the window handle, so there are still four
// arguments and the handle has to come from the object.
LRESULT CALLBACK ThunkEntry(void* object, UINT msg, WPARAM wParam, LPARAM lParam) {
  return Handle(static_cast<ThunkTarget*>(object), msg, wParam, lParam);
}
#else
// In the 32-bit build the object comes as an extra argument in front of the window handle. The
// handle is ignored, so that both builds share the same Handle.
LRESULT CALLBACK ThunkEntry(void* object, HWND, UINT msg, WPARAM wParam, LPARAM lParam) {
  return Handle(static_cast<ThunkTarget*>(object), msg, wParam, lParam);
}
#endif

}  // namespace

TEST(Thunk, WindowProcedureReachesItsObject) {
  Windows windows;
  ThunkTarget first, second;
  first.id = 1;
  second.id = 2;
  first.window = windows.Root(false);
  second.window = windows.Root(false);
  // Two thunks at once show that each carries its own object and that they do not share one.
  SubclassThunk firstThunk, secondThunk;
  MakeObjectInstanceThunk(firstThunk, &first, &ThunkEntry);
  MakeObjectInstanceThunk(secondThunk, &second, &ThunkEntry);
  MEMORY_BASIC_INFORMATION info{};
  ASSERT_NE(VirtualQuery(firstThunk.Code(), &info, sizeof(info)), 0u);
  // The block has to be executable for the system to call it, and the engine keeps it writable as
  // well.
  EXPECT_EQ(info.Protect, static_cast<DWORD>(PAGE_EXECUTE_READWRITE));
  EXPECT_GE(info.RegionSize, SubclassThunk::kSize);

  const LONG_PTR firstOld =
      SetWindowLongPtrW(first.window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(firstThunk.AsWindowProc()));
  const LONG_PTR secondOld =
      SetWindowLongPtrW(second.window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(secondThunk.AsWindowProc()));

  // Every byte differs, so in a 64-bit build an argument cut to 32 bits would be noticed; in a
  // 32-bit build the cast keeps only 0x55667788.
  const LPARAM wide = static_cast<LPARAM>(static_cast<uintptr_t>(0x1122334455667788ULL));
  EXPECT_EQ(SendMessageW(first.window, kThunkProbe, 7, wide), 1007);
  EXPECT_EQ(SendMessageW(second.window, kThunkProbe, 9, -3), 2009);
  ASSERT_EQ(first.seen.size(), 1u);
  EXPECT_EQ(first.seen[0].second, wide) << "the last argument arrives whole";
  ASSERT_EQ(second.seen.size(), 1u);
  EXPECT_EQ(second.seen[0].second, -3);
  // Everything else reaches the default procedure through the object's window.
  SetWindowTextW(first.window, L"through the thunk");
  wchar_t text[32] = {};
  GetWindowTextW(first.window, text, 32);
  EXPECT_STREQ(text, L"through the thunk");

  // The old procedures must be back before the test returns. The thunks are destroyed before the
  // Windows object, whose destructor would otherwise send the closing messages through code that
  // no longer exists.
  SetWindowLongPtrW(first.window, GWLP_WNDPROC, firstOld);
  SetWindowLongPtrW(second.window, GWLP_WNDPROC, secondOld);
}

TEST(Engine, StartupAndShutdownUndoOnlyWhatTheyStarted) {
  // COM is initialised per thread, so each scenario runs on a new thread that starts without it.
  // Joining at once keeps the two apart, because GDI+ is shared by the whole process.
  std::thread([] {
    StartupPaneEngine();
    EXPECT_TRUE(IsGdiPlusStarted());
    // S_FALSE means that this thread was already initialised, and S_OK that this call was the
    // first. Both count as successful and need their own CoUninitialize, so the probe itself
    // leaves the balance unchanged.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE) << "OLE must be initialised";
    CoUninitialize();
    ShutdownPaneEngine();
    EXPECT_FALSE(IsGdiPlusStarted());
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK) << "OLE must be uninitialised";
    CoUninitialize();
  }).join();

  std::thread([] {
    // Another user started COM in another mode and GDI+ before the engine did.
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    StartupGdiPlus();
    StartupPaneEngine();
    ShutdownPaneEngine();
    // The test's own start of GDI+ must outlast the engine's start and shutdown, and ends only
    // with the matching call below.
    EXPECT_TRUE(IsGdiPlusStarted());
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE) << "the other user's COM must stay";
    // Two calls, one for the check just made and one for the initialisation at the start of the
    // thread.
    CoUninitialize();
    CoUninitialize();
    ShutdownGdiPlus();
    EXPECT_FALSE(IsGdiPlusStarted());
  }).join();
}
