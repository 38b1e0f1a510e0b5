// Colour tables, scheme detection, the refresh triggers and the caret blink of the theme.
#include <gtest/gtest.h>
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "classlib/Component.h"
#include "engine/base/vlmGlobals.h"
#include "engine/base/vlmLog.h"
#include "engine/drawing/vlmGdiPAPI.h"
#include "engine/drawing/vlmTheme.h"
#include "engine/drawing/vlmThemeColor.h"
#include "tests/engine/engine_test_support.h"
#include "tests/engine/gdiplus_environment.h"

namespace {

using vlm::TvlmColor;

// ---------------------------------------------------------------------------------------
// A stand-in for uxtheme that presents the styles Wine lacks.

struct FakeStyle {
  // The defaults describe a themed desktop with an active style whose file and colour names are
  // empty, so a test sets only what it wants to differ.
  bool appThemed = true;
  bool themeActive = true;
  std::wstring fileName;
  std::wstring colorName;
  std::wstring sizeName = L"NormalSize";
  std::wstring retryFileName;  // what a second call gives when the first gave no file name
  bool throwOnName = false;
  // This count also steers the fake: from the second call on, a non-empty retryFileName replaces
  // fileName. A leftover count from an earlier test would therefore change what the next one sees.
  int nameCalls = 0;
  int appThemedCalls = 0;
  // Both counters concern kFakeHandle only, so one theme that opens and closes its handle properly
  // leaves 1 and 1.
  int opened = 0;
  int closed = 0;
};
// Shared state is global because the uxtheme entry points are plain function pointers without a
// context argument. The fixture resets it before each test.
FakeStyle g_style;
// The fakes only compare this value and never look through it; it just has to be non-null and
// recognisable.
const HTHEME kFakeHandle = reinterpret_cast<HTHEME>(static_cast<INT_PTR>(0x7E57));

// The call count lets the Office tests prove that the visual style is not even asked about.
BOOL WINAPI FakeIsAppThemed() {
  ++g_style.appThemedCalls;
  return g_style.appThemed;
}
BOOL WINAPI FakeIsThemeActive() { return g_style.themeActive; }
// Any class list other than "Window" gets null and is not counted, so opened == 1 also proves
// which class was asked for.
HTHEME WINAPI FakeOpenThemeData(HWND, LPCWSTR classList) {
  if (std::wstring(classList) != L"Window") return nullptr;
  ++g_style.opened;
  return kFakeHandle;
}
// A foreign handle still gets S_OK but leaves the counter alone, so a wrong handle shows up as a
// missing close.
HRESULT WINAPI FakeCloseThemeData(HTHEME theme) {
  if (theme == kFakeHandle) ++g_style.closed;
  return S_OK;
}
HRESULT WINAPI FakeGetCurrentThemeName(LPWSTR file, int fileSize, LPWSTR color, int colorSize, LPWSTR size,
                                       int sizeSize) {
  // Counted before the possible throw, so failed calls are included.
  ++g_style.nameCalls;
  if (g_style.throwOnName) throw std::runtime_error("no name");
  // With fileName empty and retryFileName set to a Luna path, call 1 yields the empty name and
  // call 2 the Luna path. With retryFileName empty, every call yields fileName.
  const std::wstring& name =
      g_style.nameCalls > 1 && !g_style.retryFileName.empty() ? g_style.retryFileName : g_style.fileName;
  // lstrcpynW takes the size in characters including the terminator, so a long name is cut to the
  // caller's buffer and still terminated.
  lstrcpynW(file, name.c_str(), fileSize);
  lstrcpynW(color, g_style.colorName.c_str(), colorSize);
  lstrcpynW(size, g_style.sizeName.c_str(), sizeSize);
  return S_OK;
}

// The initialisers are positional. The first two functions have the same signature, so swapping
// them would compile and quietly exchange "themed" and "active".
const vlm::TvlmUxThemeApi kFakeApi{&FakeIsAppThemed, &FakeIsThemeActive, &FakeOpenThemeData, &FakeCloseThemeData,
                                   &FakeGetCurrentThemeName};
// All entry points are null, as on a system that offers no visual styles.
const vlm::TvlmUxThemeApi kNoApi{};

// A theme made with the fake style in place, freed at the end of the scope.
struct ThemeScope {
  // The override has to be in place before the theme is created, because construction already
  // opens the theme data. A null api means no override, so the theme works with the system's own
  // uxtheme.
  explicit ThemeScope(const vlm::TvlmUxThemeApi* api = &kFakeApi, bool excel = false) {
    vlm::SetUxThemeApiOverride(api);
    theme = excel ? vlm::TvlmTheme::CreateWithColors(std::make_unique<vlm::TvlmXLThemeColor>())
                  : vcl::Create<vlm::TvlmTheme>(nullptr);
  }
  // The theme goes first, so that it closes its handle while the fakes are still installed. In the
  // other order kFakeHandle could end up at the system's library.
  ~ThemeScope() {
    vcl::Free(theme);
    vlm::SetUxThemeApiOverride(nullptr);
  }
  vlm::TvlmTheme* operator->() const { return theme; }
  vlm::TvlmTheme* theme;
};

// An exception entry is a line starting with "|"; the log's exception section keeps
// them across Clear, so tests count new lines.
size_t Count(const std::wstring& text, const std::wstring& what) {
  // The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
  // twice in "aaa".
  size_t n = 0;
  for (size_t at = text.find(what); at != std::wstring::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Base fixture for tests that read g_style or the log. Suites that only check tables or arithmetic
// use plain TEST instead.
class ThemeTest : public ::testing::Test {
 protected:
  // The Office broadcast message has an id only once it is registered, so this runs before any
  // test sends it.
  static void SetUpTestSuite() { vlm::RegisterVlmMessages(); }
  void SetUp() override {
    // Without this reset, call counts, throwOnName and style names would leak from one test into
    // the next.
    g_style = FakeStyle{};
    vlm::Log()->Clear();
  }
};

// ---------------------------------------------------------------------------------------
// The colour tables, exactly as laid down.

struct Entry {
  // Entry numbers start at 1, as in the colour table's own index operator.
  int entry;
  int r, g, b;  // r < 0: the system colour
  // Read only when r is negative. The 0 in the other rows is filler, although 0 is itself a valid
  // index (COLOR_SCROLLBAR).
  int sysColor;
};

// The rows run from 1 to 110 without a gap, so entry n sits at position n - 1, and other tests
// rely on position 0 being entry 1. Entries 36, 37 and 50 follow the system colours; the rest are
// fixed.
const Entry kBaseTable[] = {
    {1, 0, 44, 148, 0},
    {2, 214, 227, 247, 0},
    {3, 216, 233, 253, 0},
    {4, 123, 164, 224, 0},
    {5, 0, 44, 148, 0},
    {6, 231, 239, 255, 0},
    {7, 156, 190, 239, 0},
    {8, 239, 231, 162, 0},
    {9, 237, 158, 47, 0},
    {10, 204, 225, 252, 0},
    {11, 95, 138, 208, 0},
    {12, 99, 130, 90, 0},
    {13, 239, 239, 231, 0},
    {14, 239, 243, 214, 0},
    {15, 181, 199, 140, 0},
    {16, 57, 93, 57, 0},
    {17, 239, 239, 214, 0},
    {18, 198, 211, 165, 0},
    {19, 239, 231, 162, 0},
    {20, 237, 158, 47, 0},
    {21, 232, 231, 204, 0},
    {22, 166, 177, 137, 0},
    {23, 123, 125, 148, 0},
    {24, 247, 243, 247, 0},
    {25, 247, 243, 255, 0},
    {26, 148, 146, 181, 0},
    {27, 74, 73, 107, 0},
    {28, 255, 235, 189, 0},
    {29, 255, 211, 148, 0},
    {30, 231, 235, 247, 0},
    {31, 198, 195, 214, 0},
    {32, 239, 231, 162, 0},
    {33, 237, 158, 47, 0},
    {34, 229, 229, 238, 0},
    {35, 171, 171, 189, 0},
    {36, -1, -1, -1, COLOR_APPWORKSPACE},
    {37, -1, -1, -1, COLOR_CAPTIONTEXT},
    {38, 247, 243, 247, 0},
    {39, 214, 211, 206, 0},
    {40, 8, 36, 107, 0},
    {41, 181, 190, 214, 0},
    {42, 181, 190, 214, 0},
    {43, 247, 247, 247, 0},
    {44, 247, 247, 247, 0},
    {45, 182, 189, 210, 0},
    {46, 133, 146, 181, 0},
    {47, 236, 234, 231, 0},
    {48, 166, 166, 166, 0},
    {49, 153, 180, 209, 0},
    {50, -1, -1, -1, COLOR_BTNFACE},
    {51, 105, 187, 227, 0},
    {52, 79, 143, 174, 0},
    {53, 247, 247, 247, 0},
    {54, 239, 235, 239, 0},
    {55, 255, 189, 105, 0},
    {56, 251, 203, 60, 0},
    {57, 255, 245, 204, 0},
    {58, 255, 220, 122, 0},
    {59, 252, 151, 61, 0},
    {60, 255, 184, 94, 0},
    {61, 101, 147, 207, 0},
    {62, 227, 239, 255, 0},
    {63, 101, 145, 205, 0},
    {64, 227, 239, 255, 0},
    {65, 179, 212, 255, 0},
    {66, 239, 231, 162, 0},
    {67, 251, 140, 60, 0},
    {68, 213, 228, 242, 0},
    {69, 111, 112, 116, 0},
    {70, 240, 241, 242, 0},
    {71, 155, 159, 166, 0},
    {72, 242, 242, 249, 0},
    {73, 153, 151, 181, 0},
    {74, 255, 238, 194, 0},
    {75, 251, 140, 60, 0},
    {76, 230, 230, 237, 0},
    {77, 76, 83, 92, 0},
    {78, 240, 241, 242, 0},
    {79, 15, 15, 15, 0},
    {80, 255, 255, 255, 0},
    {81, 189, 193, 200, 0},
    {82, 239, 231, 162, 0},
    {83, 251, 140, 60, 0},
    {84, 235, 235, 235, 0},
    {85, 187, 200, 216, 0},
    {86, 207, 221, 238, 0},
    {87, 194, 212, 232, 0},
    {88, 219, 225, 231, 0},
    {89, 219, 225, 231, 0},
    {90, 253, 244, 183, 0},
    {91, 255, 216, 108, 0},
    {92, 219, 225, 231, 0},
    {93, 211, 215, 234, 0},
    {94, 233, 237, 241, 0},
    {95, 218, 222, 227, 0},
    {96, 219, 225, 231, 0},
    {97, 219, 225, 231, 0},
    {98, 253, 244, 183, 0},
    {99, 255, 216, 108, 0},
    {100, 219, 225, 231, 0},
    {101, 117, 117, 117, 0},
    {102, 131, 131, 131, 0},
    {103, 72, 72, 72, 0},
    {104, 189, 189, 189, 0},
    {105, 145, 145, 145, 0},
    {106, 53, 53, 53, 0},
    {107, 189, 189, 189, 0},
    {108, 128, 128, 128, 0},
    {109, 109, 109, 109, 0},
    {110, 89, 89, 89, 0},
};

// By kSchemeCases these are the border entries (first row) and background entries (second row) of
// Luna blue, olive and silver, then of the classic and Royale schemes. Tests address position 0 as
// entry 1 and position 3 as entry 36, so keep the order when editing.
const Entry kExcelReplacements[] = {
    {1, 123, 164, 224, 0}, {12, 181, 196, 143, 0}, {23, 153, 151, 181, 0}, {36, 208, 204, 196, 0},
    {2, 196, 218, 250, 0}, {13, 242, 241, 228, 0}, {24, 243, 243, 247, 0}, {37, -1, -1, -1, COLOR_BTNFACE},
};

TvlmColor Expected(const Entry& e) {
  // A COLORREF stores blue above green above red, the reverse of ARGB, so the value has to go
  // through the conversion.
  if (e.r < 0) return vlm::ColorRefToARGB(GetSysColor(e.sysColor));
  // Entry 1 with 0, 44, 148 becomes 0xFF002C94: full alpha, then one byte each for red, green and
  // blue.
  return 0xFF000000u | static_cast<TvlmColor>(e.r) << 16 | static_cast<TvlmColor>(e.g) << 8 |
         static_cast<TvlmColor>(e.b);
}

TEST(ThemeColor, BaseTableHasEveryEntryAsListed) {
  // The loop below checks only the rows it finds, so a row dropped from the listing would
  // otherwise go unnoticed.
  ASSERT_EQ(std::size(kBaseTable), 110u);
  vlm::TvlmThemeColor table;
  for (const Entry& e : kBaseTable) {
    EXPECT_EQ(table[e.entry], Expected(e)) << "entry " << e.entry;
    // Alpha is checked separately, because the expected value of a system colour row comes from
    // the library's own conversion and would not reveal a missing alpha byte.
    EXPECT_EQ(table[e.entry] >> 24, 255u) << "entry " << e.entry;
  }
  // The numbers just below and above the table must give 0 instead of reading a neighbouring
  // value.
  EXPECT_EQ(table[0], 0u);
  EXPECT_EQ(table[111], 0u);
}

TEST(ThemeColor, ExcelTableDiffersInItsEightEntriesOnly) {
  vlm::TvlmXLThemeColor excel;
  for (const Entry& e : kBaseTable) {
    // Stays null when the entry is not replaced, and the base row is then expected. Entry 2 must
    // give 196, 218, 250 instead of 214, 227, 247, while entry 3 must equal the base table.
    const Entry* replaced = nullptr;
    for (const Entry& r : kExcelReplacements) {
      if (r.entry == e.entry) replaced = &r;
    }
    EXPECT_EQ(excel[e.entry], Expected(replaced ? *replaced : e)) << "entry " << e.entry;
  }
}

TEST(ThemeColor, ClassesMakeTheirOwnKind) {
  // Entry 1 is enough to tell the kinds apart: 0, 44, 148 in the base table against 123, 164, 224
  // in the Excel one.
  EXPECT_EQ(vlm::TvlmThemeColor::NewInstance()->Color(1), Expected(kBaseTable[0]));
  EXPECT_EQ(vlm::TvlmXLThemeColor::NewInstance()->Color(1), Expected(kExcelReplacements[0]));
}

// ---------------------------------------------------------------------------------------
// Scheme to slot.

// A slot's source: entry number > 0, a system colour as -(index + 1), kKept, or kBorder.
constexpr int kKept = 1000;
// Like kKept, this lies far above the last entry number 110, so a marker cannot be mistaken for a
// table entry.
constexpr int kBorder = 1001;
// The extra 1 keeps index 0 negative as well. COLOR_BTNFACE, index 15, becomes -16, and the test
// recovers it with -s - 1 = 15.
constexpr int Sys(int index) { return -(index + 1); }

// The order of the slots must match the order in which Slots() lists the theme's fields, since the
// test pairs them by position.
struct SchemeCase {
  vlm::ThemeIndex index;
  // border, background, hot border, button hot, selected, button down, menu strip,
  // frame face, item hot, item down, frame line
  int slots[11];
};

// Aero sets just the first three slots, so what the others hold depends on the scheme applied
// before it. Office schemes share entries 56 to 59 for the hot and selected slots, except 14
// black, which shares only 59.
const SchemeCase kSchemeCases[] = {
    {vlm::tiNone,
     {Sys(COLOR_BTNFACE), Sys(COLOR_BTNFACE), Sys(COLOR_WINDOWFRAME), 41, 29, Sys(COLOR_ACTIVECAPTION),
      Sys(COLOR_BTNFACE), 47, 45, 46, 48}},
    {vlm::tiClassic, {36, 37, Sys(COLOR_WINDOWFRAME), 41, 42, 43, 38, 47, 45, 46, 48}},
    {vlm::tiLunaBlue, {1, 2, 5, 28, 29, 6, 3, 10, 8, 9, 11}},
    {vlm::tiLunaOlive, {12, 13, 16, 28, 29, 17, 14, 21, 19, 20, 22}},
    {vlm::tiLunaSilver, {23, 24, 27, 28, 29, 30, 25, 34, 32, 33, 35}},
    {vlm::tiRoyale, {36, 37, Sys(COLOR_WINDOWFRAME), 41, 42, 43, 53, 47, 45, 46, kBorder}},
    {vlm::tiOffice12Blue, {61, 62, 56, 57, 58, 59, 64, 68, 66, 67, kBorder}},
    {vlm::tiOffice12Silver, {69, 70, 56, 57, 58, 59, 72, 76, 74, 75, kBorder}},
    {vlm::tiOffice12Black, {77, 78, 56, 57, 58, 59, 80, 84, 82, 83, kBorder}},
    {vlm::tiAero, {49, 50, 51, kKept, kKept, kKept, kKept, kKept, kKept, kKept, kKept}},
    {vlm::tiOffice14Blue, {85, 86, 56, 57, 58, 59, 88, 92, 90, 91, kBorder}},
    {vlm::tiOffice14Silver, {93, 94, 56, 57, 58, 59, 88, 92, 90, 91, kBorder}},
    {vlm::tiOffice14Black, {101, 102, 106, 104, 105, 59, 104, 110, 107, 108, 109}},
};

// Returns copies, so a result taken before a scheme change still holds the old colours. Index 0
// must stay the border and index 2 the hot border, because tests address those two directly.
std::vector<TvlmColor> Slots(const vlm::TvlmTheme& t) {
  return {t.FBorderColor,   t.FBackgroundColor, t.FHotBorderColor, t.FButtonHotColor,
          t.FSelectedColor, t.FButtonDownColor, t.FMenuStripColor, t.FFrameFaceColor,
          t.FItemHotColor,  t.FItemDownColor,   t.FFrameLineColor};
}

// These three slots are recomputed on each ApplyScheme from the hot border and selected colours
// then in force, and from the system's window colour. They are not table entries, so kSchemeCases
// leaves them out.
void ExpectDerivedSlots(const vlm::TvlmTheme& t, const char* what) {
  EXPECT_EQ(t.FMenuColor, vlm::SysColorToARGB(COLOR_WINDOW)) << what;
  EXPECT_EQ(t.FMenuHotBorderColor, vlm::DarkenColor(t.FHotBorderColor, 10)) << what;
  EXPECT_EQ(t.FMenuHotColor, vlm::LightenColor(t.FSelectedColor, 20)) << what;
}

// The 13 schemes are combined with both colour tables, which gives 26 cases.
class SchemeSlots : public ThemeTest, public ::testing::WithParamInterface<std::tuple<SchemeCase, bool>> {};

TEST_P(SchemeSlots, FillFromTheTableOrTheSystem) {
  const SchemeCase& c = std::get<0>(GetParam());
  const bool excel = std::get<1>(GetParam());
  ThemeScope theme(&kFakeApi, excel);
  // Something distinct in every slot, so that kept slots show.
  theme->ApplyScheme(vlm::tiLunaOlive);
  // Slots marked kKept must still hold these olive colours at the end. For Aero, slot 3 must
  // remain entry 28, the olive button hot colour.
  const std::vector<TvlmColor> before = Slots(*theme.theme);
  theme->ApplyScheme(c.index);
  const std::vector<TvlmColor> after = Slots(*theme.theme);
  // This is the table the theme itself uses, base or Excel, so the same entry numbers serve both
  // halves of the combination.
  const vlm::TvlmThemeColor& table = theme->ThemeColors();
  for (size_t i = 0; i < 11; ++i) {
    const int s = c.slots[i];
    TvlmColor expected;
    if (s == kKept) {
      expected = before[i];
    } else if (s == kBorder) {
      // The frame line is compared with the new border, not with the border of the olive scheme
      // applied first.
      expected = after[0];
    } else if (s < 0) {
      // Undoes Sys() to get the system colour index back.
      expected = vlm::SysColorToARGB(-s - 1);
    } else {
      expected = table[s];
    }
    EXPECT_EQ(after[i], expected) << "scheme " << c.index << " slot " << i << (excel ? " excel" : "");
  }
  // After Aero the selected slot is still the olive one, so the menu hot colour must be derived
  // from that kept value.
  ExpectDerivedSlots(*theme.theme, "derived");
}

INSTANTIATE_TEST_SUITE_P(Table, SchemeSlots, ::testing::Combine(::testing::ValuesIn(kSchemeCases), ::testing::Bool()));

// An index that has no scheme leaves the eleven slots as they were, yet the derived colours are
// still recomputed.
TEST_F(ThemeTest, UnknownIndexChangesOnlyTheDerivedSlots) {
  ThemeScope theme;
  theme->ApplyScheme(vlm::tiLunaBlue);
  const std::vector<TvlmColor> before = Slots(*theme.theme);
  // Set by hand so that the recomputation can be seen: with the old hot border the derived colour
  // would come out the same whether or not it was recalculated.
  theme->FHotBorderColor = 0xFF102030;
  theme->ApplyScheme(static_cast<vlm::ThemeIndex>(7));
  EXPECT_EQ(theme->FMenuHotBorderColor, vlm::DarkenColor(0xFF102030, 10));
  // The marker has to go before the comparison, or slot 2 would differ through the test's own
  // doing.
  theme->FHotBorderColor = before[2];
  EXPECT_EQ(Slots(*theme.theme), before);
}

TEST_F(ThemeTest, SetSchemeAppliesOnlyOnChange) {
  ThemeScope theme;
  theme->SetScheme(vlm::tiLunaBlue);
  EXPECT_EQ(theme->GetThemeIndex(), vlm::tiLunaBlue);
  // A colour no scheme produces. It survives when the same scheme is set again and is overwritten
  // by entry 23 when the scheme really changes.
  theme->FBorderColor = 0xFF010203;
  theme->SetScheme(vlm::tiLunaBlue);
  EXPECT_EQ(theme->FBorderColor, 0xFF010203u);
  theme->SetScheme(vlm::tiLunaSilver);
  EXPECT_EQ(theme->FBorderColor, theme->ThemeColors()[23]);
}

// ---------------------------------------------------------------------------------------
// Construction.

TEST_F(ThemeTest, ProvisionalColoursUntilTheFirstRefresh) {
  // Neither Initialize nor Refresh is called, so the checks show what the constructor alone leaves
  // behind.
  ThemeScope theme;
  EXPECT_EQ(theme->FHostVersion, 0);
  // The index already says classic, but the classic slots are not filled yet: they would hold
  // table entries such as 41 for button hot, where the checks below find plain system colours.
  EXPECT_EQ(theme->GetThemeIndex(), vlm::tiClassic);
  EXPECT_EQ(theme->FBackgroundColor, vlm::SysColorToARGB(COLOR_BTNHIGHLIGHT));
  EXPECT_EQ(theme->FBorderColor, vlm::SysColorToARGB(COLOR_WINDOWFRAME));
  EXPECT_EQ(theme->FHotBorderColor, vlm::SysColorToARGB(COLOR_APPWORKSPACE));
  EXPECT_EQ(theme->FButtonHotColor, vlm::SysColorToARGB(COLOR_ACTIVEBORDER));
  EXPECT_EQ(theme->FSelectedColor, vlm::SysColorToARGB(COLOR_APPWORKSPACE));
  EXPECT_EQ(theme->FButtonDownColor, vlm::SysColorToARGB(COLOR_CAPTIONTEXT));
  EXPECT_EQ(theme->FMenuStripColor, vlm::SysColorToARGB(COLOR_APPWORKSPACE));
  EXPECT_TRUE(theme->CaretBlinkOn());
  // One open, made by the constructor itself.
  EXPECT_EQ(g_style.opened, 1);
  EXPECT_EQ(theme->ThemeData(), kFakeHandle);
  // An ASSERT, because the lines after it go through the pointer.
  ASSERT_NE(theme->ThemeChangedWindow(), nullptr);
  EXPECT_TRUE(IsWindow(theme->ThemeChangedWindow()->Handle()));
  EXPECT_FALSE(IsWindowVisible(theme->ThemeChangedWindow()->Handle()));
  // The change window keeps a host version of its own, which differs from the theme's 0 until
  // Initialize passes the actual one on.
  EXPECT_EQ(theme->ThemeChangedWindow()->FHostVersion, 4);
  // The theme's own window is made on demand. Calling Handle() here would create it and spoil the
  // check.
  EXPECT_FALSE(theme->HandleAllocated());
}

TEST_F(ThemeTest, ExcelColoursThroughCreateWithColors) {
  ThemeScope theme(&kFakeApi, true);
  // Entry 36 is a system colour in the base table and the fixed 208, 204, 196 in the Excel one.
  EXPECT_EQ(theme->ThemeColors()[36], Expected(kExcelReplacements[3]));
}

// Answers both questions that creation puts to the class. In C++ a virtual call made from a base
// constructor does not reach the derived class, so these answers count only if creation asks once
// the object is complete.
class ExcelColoursTheme : public vlm::TvlmTheme {
 public:
  using vlm::TvlmTheme::TvlmTheme;
  vlm::TvlmThemeColorClass GetThemeColorClass() override { return &vlm::TvlmXLThemeColor::NewInstance; }
  float GetScaleFactor() override { return 2.0f; }
};

TEST_F(ThemeTest, ConstructionAsksTheDerivedClass) {
  // ThemeScope can only make a plain TvlmTheme, so the override is set and lifted by hand here, in
  // the same order ThemeScope keeps.
  vlm::SetUxThemeApiOverride(&kNoApi);
  auto* theme = vcl::Create<ExcelColoursTheme>(nullptr);
  EXPECT_EQ(theme->ThemeColors()[1], Expected(kExcelReplacements[0]));
  EXPECT_EQ(theme->ScaleFactor(), 2.0f);
  vcl::Free(theme);
  vlm::SetUxThemeApiOverride(nullptr);
}

TEST_F(ThemeTest, ThemeHandleIsClosedOnDestroyEvenWhenNotThemedAnyMore) {
  {
    ThemeScope theme;
    // Switched off after the handle was opened: closing must depend on the handle being held, not
    // on whether the application is themed at that moment.
    g_style.appThemed = false;
  }
  EXPECT_EQ(g_style.opened, 1);
  EXPECT_EQ(g_style.closed, 1);
  const std::wstring log = vlm::Log()->GetText();
  // Only the presence of each destruction step is checked, not the order in which they appear.
  for (const wchar_t* step : {L"TvlmTheme.Destroy: ", L"MSO_Message.Free", L"CloseThemeData(FTheme)",
                              L"FThemeColor.Free", L"inherited Destroy"}) {
    EXPECT_NE(log.find(step), std::wstring::npos) << std::string(step, step + wcslen(step));
  }
}

TEST_F(ThemeTest, WithoutEntryPointsTheSchemeIsClassic) {
  ThemeScope theme(&kNoApi);
  // Initialize has to cope with null entry points and fall back to classic.
  theme->Initialize(vlm::hvVersion11, 0, nullptr);
  EXPECT_EQ(theme->GetThemeIndex(), vlm::tiClassic);
}

TEST_F(ThemeTest, TheSystemsUxThemeLoadsUnderThisPlatform) {
  // Without an override the system's library is loaded, so this test depends on the machine it
  // runs on and can only check that the result is a plausible scheme.
  ThemeScope theme(nullptr);
  EXPECT_TRUE(theme->UxThemeLoaded());
  theme->Initialize(vlm::hvVersion11, 0, nullptr);
  // Whatever the platform's style, the result is one of the Windows schemes.
  const vlm::ThemeIndex i = theme->GetThemeIndex();
  EXPECT_TRUE(i == vlm::tiClassic || i == vlm::tiLunaBlue || i == vlm::tiLunaOlive || i == vlm::tiLunaSilver ||
              i == vlm::tiRoyale || i == vlm::tiAero)
      << i;
}

TEST_F(ThemeTest, RefreshMakesTheFontBoldAndAtLeastElevenPixels) {
  ThemeScope theme;
  theme->Refresh();
  EXPECT_EQ(theme->Font().lfWeight, FW_BOLD);
  // lfHeight is negative when it gives the character height instead of the cell height, hence the
  // absolute value: -11 passes and -10 does not.
  EXPECT_GE(std::abs(theme->Font().lfHeight), 11);
}

// ---------------------------------------------------------------------------------------
// Detection from the visual style.

struct StyleCase {
  const char* what;
  bool appThemed;
  bool themeActive;
  const wchar_t* fileName;
  const wchar_t* colorName;
  vlm::ThemeIndex expected;
};

// The rows fix how a path becomes a scheme. The name is taken after the backslash and up to the
// first dot, so "Luna.v2.msstyles" counts as Luna and "aero" without a dot is accepted whole.
// Letter case does not matter, a path without a backslash is not recognised, and for Luna the
// colour name picks blue, olive or silver.
const StyleCase kStyleCases[] = {
    {"luna blue", true, true, L"C:\\WINDOWS\\resources\\Themes\\Luna\\Luna.msstyles", L"NormalColor", vlm::tiLunaBlue},
    {"luna olive", true, true, L"C:\\WINDOWS\\resources\\Themes\\Luna\\Luna.msstyles", L"HomeStead", vlm::tiLunaOlive},
    {"luna silver", true, true, L"C:\\WINDOWS\\resources\\Themes\\Luna\\Luna.msstyles", L"Metallic", vlm::tiLunaSilver},
    {"luna silver lower case", true, true, L"c:\\themes\\luna.msstyles", L"metallic", vlm::tiLunaSilver},
    {"luna unknown colour", true, true, L"C:\\Themes\\Luna\\Luna.msstyles", L"Zune", vlm::tiClassic},
    {"royale", true, true, L"C:\\WINDOWS\\resources\\Themes\\Royale\\Royale.msstyles", L"NormalColor", vlm::tiRoyale},
    {"aero", true, true, L"C:\\Windows\\resources\\themes\\Aero\\Aero.msstyles", L"NormalColor", vlm::tiAero},
    {"aero without dot", true, true, L"C:\\Windows\\resources\\themes\\Aero\\aero", L"", vlm::tiAero},
    {"name up to the first dot", true, true, L"C:\\Themes\\Luna.v2.msstyles", L"NormalColor", vlm::tiLunaBlue},
    {"other style", true, true, L"C:\\Windows\\resources\\themes\\Zune\\Zune.msstyles", L"NormalColor", vlm::tiClassic},
    {"no backslash", true, true, L"Luna.msstyles", L"NormalColor", vlm::tiClassic},
    {"styles off", false, true, L"C:\\Themes\\Luna\\Luna.msstyles", L"NormalColor", vlm::tiClassic},
    {"style inactive", true, false, L"C:\\Themes\\Luna\\Luna.msstyles", L"NormalColor", vlm::tiClassic},
};

class StyleDetection : public ThemeTest, public ::testing::WithParamInterface<StyleCase> {};

TEST_P(StyleDetection, GivesTheScheme) {
  const StyleCase& c = GetParam();
  g_style.appThemed = c.appThemed;
  g_style.themeActive = c.themeActive;
  g_style.fileName = c.fileName;
  g_style.colorName = c.colorName;
  // Two host versions outside Office, both of which must follow the visual style. g_style is not
  // reset between the rounds, so nameCalls keeps growing, which has no effect here because
  // retryFileName is empty.
  for (int32_t version : {1, 3}) {
    ThemeScope theme;
    theme->Initialize(version, 0, nullptr);
    EXPECT_EQ(theme->GetThemeIndex(), c.expected) << c.what;
    // With styles off the fields are not compared. With a themed application but an inactive style
    // the names are still expected to be filled in, although the scheme comes out as classic.
    if (c.appThemed) {
      EXPECT_EQ(theme->FThemesActive, c.themeActive) << c.what;
      // Widening and narrowing character by character is enough because the names are plain ASCII.
      EXPECT_EQ(theme->FColorName, std::string(c.colorName, c.colorName + wcslen(c.colorName))) << c.what;
      EXPECT_EQ(theme->FSizeName, "NormalSize") << c.what;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Table, StyleDetection, ::testing::ValuesIn(kStyleCases));

// Aero itself sets three slots. The others must hold classic entries such as 41 and 42, not the
// provisional system colours of the constructor, so the classic scheme has to be applied on the
// way to Aero.
TEST_F(ThemeTest, AeroKeepsTheClassicSlots) {
  g_style.fileName = L"C:\\Windows\\resources\\themes\\Aero\\Aero.msstyles";
  ThemeScope theme;
  theme->Initialize(vlm::hvVersion11, 0, nullptr);
  ASSERT_EQ(theme->GetThemeIndex(), vlm::tiAero);
  const vlm::TvlmThemeColor& t = theme->ThemeColors();
  EXPECT_EQ(theme->FBorderColor, t[49]);
  // Entry 50, the Aero background, is the system's button face colour.
  EXPECT_EQ(theme->FBackgroundColor, vlm::SysColorToARGB(COLOR_BTNFACE));
  EXPECT_EQ(theme->FHotBorderColor, t[51]);
  EXPECT_EQ(theme->FButtonHotColor, t[41]);
  EXPECT_EQ(theme->FSelectedColor, t[42]);
  EXPECT_EQ(theme->FButtonDownColor, t[43]);
  EXPECT_EQ(theme->FMenuStripColor, t[38]);
  EXPECT_EQ(theme->FFrameFaceColor, t[47]);
  EXPECT_EQ(theme->FFrameLineColor, t[48]);
  ExpectDerivedSlots(*theme.theme, "aero");
}

// The first call gives an empty path, which is logged, and the second gives the Luna path, which
// together with NormalColor leads to Luna blue.
TEST_F(ThemeTest, EmptyFileNameWarnsOnceAndRetries) {
  g_style.fileName = L"";
  g_style.retryFileName = L"C:\\Themes\\Luna\\Luna.msstyles";
  g_style.colorName = L"NormalColor";
  ThemeScope theme;
  theme->Initialize(vlm::hvVersion11, 0, nullptr);
  EXPECT_EQ(g_style.nameCalls, 2);
  EXPECT_EQ(theme->GetThemeIndex(), vlm::tiLunaBlue);
  EXPECT_NE(vlm::Log()->GetText().find(L"TvlmTheme.Refresh: FThemeFileName is NULL"), std::wstring::npos);
}

TEST_F(ThemeTest, StillEmptyAfterTheRetryIsClassic) {
  g_style.fileName = L"";
  g_style.colorName = L"NormalColor";
  ThemeScope theme;
  theme->Initialize(vlm::hvVersion11, 0, nullptr);
  // There is one retry and no more: a name that stays empty must not cause a third call.
  EXPECT_EQ(g_style.nameCalls, 2);
  EXPECT_EQ(theme->GetThemeIndex(), vlm::tiClassic);
}

TEST_F(ThemeTest, NameFailureIsLoggedAndReachesTheCallerOfInitialize) {
  g_style.throwOnName = true;
  // The theme is created with throwOnName already set, which works because construction does not
  // ask for the style's name.
  ThemeScope theme;
  const std::wstring before = vlm::Log()->GetText();
  // The failure is logged twice on its way out, first in Refresh and then in Initialize with its
  // arguments, and still reaches the caller. The 5 is passed so that it can be found in the second
  // entry.
  EXPECT_ANY_THROW(theme->Initialize(vlm::hvVersion11, 5, nullptr));
  const std::wstring log = vlm::Log()->GetText();
  for (const wchar_t* text :
       {L"|TvlmTheme.Refresh - GetCurrentThemeName exception: ", L"|TvlmTheme.Initialize(3, 5, "}) {
    // Compared with the earlier count, because exception entries of previous tests remain in the
    // log.
    EXPECT_EQ(Count(log, text), Count(before, text) + 1) << std::string(text, text + wcslen(text));
  }
}

// ---------------------------------------------------------------------------------------
// Detection from the Office theme in the registry.

// Keeps the user's "Theme" values of both Office keys and puts them back afterwards.
class OfficeKeys {
 public:
  // The values are read on construction, so an instance has to exist before a test writes to
  // either key. The tests also declare it ahead of the theme, so it outlives the theme.
  OfficeKeys() {
    for (int i = 0; i < 2; ++i) saved_[i] = Read(kKeys[i]);
  }
  ~OfficeKeys() {
    for (int i = 0; i < 2; ++i) {
      // Removing first matters when there was no value before: nothing is then written back, and
      // the test's own value must not stay behind.
      Remove(kKeys[i]);
      if (saved_[i]) {
        // Type and raw bytes are restored together, so a value that was not a number comes back as
        // it was.
        RegSetKeyValueW(HKEY_CURRENT_USER, kKeys[i], L"Theme", saved_[i]->type, saved_[i]->data.data(),
                        static_cast<DWORD>(saved_[i]->data.size()));
      }
    }
  }
  // Deletes just the value and leaves the key. A value that does not exist is not treated as an
  // error.
  static void Remove(const wchar_t* key) { RegDeleteKeyValueW(HKEY_CURRENT_USER, key, L"Theme"); }
  static void SetNumber(const wchar_t* key, DWORD value) {
    RegSetKeyValueW(HKEY_CURRENT_USER, key, L"Theme", REG_DWORD, &value, sizeof(value));
  }
  static void SetText(const wchar_t* key, const wchar_t* text) {
    // The size is in bytes and includes the terminator: "dark" takes (4 + 1) * 2 = 10.
    RegSetKeyValueW(HKEY_CURRENT_USER, key, L"Theme", REG_SZ, text,
                    static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t)));
  }
  // Position 0 belongs to version 12 and position 1 to version 14; the tests choose by these
  // positions.
  static constexpr const wchar_t* kKeys[2] = {L"Software\\Microsoft\\Office\\12.0\\Common",
                                              L"Software\\Microsoft\\Office\\14.0\\Common"};

 private:
  struct Saved {
    DWORD type;
    std::vector<BYTE> data;
  };
  static std::optional<Saved> Read(const wchar_t* key) {
    DWORD type = 0, size = 0;
    // The first call has no buffer and reports type and size, the second fetches the data. A
    // missing value gives an empty optional, which stays distinct from a value that exists without
    // data.
    if (RegGetValueW(HKEY_CURRENT_USER, key, L"Theme", RRF_RT_ANY, &type, nullptr, &size) != ERROR_SUCCESS) {
      return std::nullopt;
    }
    Saved s{type, std::vector<BYTE>(size)};
    RegGetValueW(HKEY_CURRENT_USER, key, L"Theme", RRF_RT_ANY, &type, s.data.data(), &size);
    return s;
  }
  std::optional<Saved> saved_[2];
};

struct OfficeCase {
  const char* what;
  int32_t hostVersion;
  int value;  // -1 missing, -2 a text value
  vlm::ThemeIndex expected;
  bool logged;
};

// For both versions 1 is blue, 2 silver and 3 black. Anything else falls back to a default that
// differs: blue for 12, silver for 14. A missing or unknown number is normal and not logged; only
// a value of the wrong type is.
const OfficeCase kOfficeCases[] = {
    {"12 missing", vlm::hvVersion12, -1, vlm::tiOffice12Blue, false},
    {"12 blue", vlm::hvVersion12, 1, vlm::tiOffice12Blue, false},
    {"12 silver", vlm::hvVersion12, 2, vlm::tiOffice12Silver, false},
    {"12 black", vlm::hvVersion12, 3, vlm::tiOffice12Black, false},
    {"12 other", vlm::hvVersion12, 7, vlm::tiOffice12Blue, false},
    {"12 zero", vlm::hvVersion12, 0, vlm::tiOffice12Blue, false},
    {"12 text", vlm::hvVersion12, -2, vlm::tiOffice12Blue, true},
    {"14 missing", vlm::hvVersion14, -1, vlm::tiOffice14Silver, false},
    {"14 blue", vlm::hvVersion14, 1, vlm::tiOffice14Blue, false},
    {"14 silver", vlm::hvVersion14, 2, vlm::tiOffice14Silver, false},
    {"14 black", vlm::hvVersion14, 3, vlm::tiOffice14Black, false},
    {"14 other", vlm::hvVersion14, 9, vlm::tiOffice14Silver, false},
    {"14 text", vlm::hvVersion14, -2, vlm::tiOffice14Silver, true},
};

class OfficeDetection : public ThemeTest, public ::testing::WithParamInterface<OfficeCase> {};

TEST_P(OfficeDetection, GivesTheScheme) {
  const OfficeCase& c = GetParam();
  OfficeKeys keys;
  const wchar_t* mine = OfficeKeys::kKeys[c.hostVersion == vlm::hvVersion12 ? 0 : 1];
  const wchar_t* other = OfficeKeys::kKeys[c.hostVersion == vlm::hvVersion12 ? 1 : 0];
  // Clears the user's own value, which the "missing" rows depend on.
  OfficeKeys::Remove(mine);
  if (c.value == -2) {
    OfficeKeys::SetText(mine, L"dark");
  } else if (c.value >= 0) {
    OfficeKeys::SetNumber(mine, static_cast<DWORD>(c.value));
  }
  // The other version's key is never read.
  OfficeKeys::SetNumber(other, 3);
  // Under Office hosts the visual style is not consulted.
  g_style.fileName = L"C:\\Themes\\Luna\\Luna.msstyles";
  g_style.colorName = L"NormalColor";
  ThemeScope theme;
  // Taken just before Initialize, since entries from earlier cases stay in the log.
  const size_t entriesBefore = Count(vlm::Log()->GetText(), L"|TvlmThemeChanged.ReadOfficeTheme: ");
  theme->Initialize(c.hostVersion, 0, nullptr);
  EXPECT_TRUE(theme->FUseOfficeScheme);
  EXPECT_EQ(theme->GetThemeIndex(), c.expected) << c.what;
  // The Luna style set above would be tempting to use; zero calls prove that an Office host does
  // not ask for it at all.
  EXPECT_EQ(g_style.appThemedCalls, 0) << c.what;
  EXPECT_EQ(g_style.nameCalls, 0) << c.what;
  // Initialize must hand the host version to the change window, because that is what
  // ReadOfficeTheme goes by.
  EXPECT_EQ(theme->ThemeChangedWindow()->FHostVersion, c.hostVersion);
  const size_t entries = Count(vlm::Log()->GetText(), L"|TvlmThemeChanged.ReadOfficeTheme: ") - entriesBefore;
  EXPECT_EQ(entries, c.logged ? 1u : 0u) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Table, OfficeDetection, ::testing::ValuesIn(kOfficeCases));

TEST_F(ThemeTest, OtherVersionsReadNoKey) {
  OfficeKeys keys;
  OfficeKeys::SetNumber(OfficeKeys::kKeys[0], 3);
  OfficeKeys::SetNumber(OfficeKeys::kKeys[1], 3);
  ThemeScope theme;
  auto* window = theme->ThemeChangedWindow();
  for (int32_t version : {0, 1, 3, 13, 15}) {
    // Set directly on the window to skip Initialize. Both keys say black, so the blue result shows
    // that neither was read.
    window->FHostVersion = version;
    EXPECT_EQ(window->ReadOfficeTheme(), vlm::tiOffice12Blue) << version;
  }
}

// ---------------------------------------------------------------------------------------
// Refresh triggers.

struct TriggerCase {
  const char* what;
  // A function instead of a value, because the Office message id is assigned at run time while
  // this table is filled during static initialisation. Calling it late gives the registered id.
  UINT (*message)();
  WPARAM wParam;
  bool refreshes;
};

UINT MsoBroadcast() { return vlm::WM_MSO_BROADCASTCHANGE; }
UINT SysColorChange() { return WM_SYSCOLORCHANGE; }
UINT SettingChange() { return WM_SETTINGCHANGE; }
UINT NullMessage() { return WM_NULL; }

// The Office message counts only with parameter 72, and the last row shows that 72 alone, on
// another message, does nothing.
const TriggerCase kTriggerCases[] = {
    {"office theme change", &MsoBroadcast, 72, true},
    {"other office broadcast", &MsoBroadcast, 71, false},
    {"office broadcast zero", &MsoBroadcast, 0, false},
    {"system colours", &SysColorChange, 0, true},
    {"settings", &SettingChange, 0, true},
    {"null with 72", &NullMessage, 72, false},
};

class Triggers : public ThemeTest, public ::testing::WithParamInterface<TriggerCase> {};

TEST_P(Triggers, RefreshAndNotify) {
  const TriggerCase& c = GetParam();
  // If registration had failed the id would be 0, which is WM_NULL, and the Office rows would send
  // the wrong message.
  ASSERT_NE(vlm::WM_MSO_BROADCASTCHANGE, 0u);
  OfficeKeys keys;
  OfficeKeys::SetNumber(OfficeKeys::kKeys[1], 1);
  ThemeScope theme;
  theme->Initialize(vlm::hvVersion14, 0, nullptr);
  ASSERT_EQ(theme->GetThemeIndex(), vlm::tiOffice14Blue);
  int calls = 0;
  vlm::TvlmTheme* sender = nullptr;
  theme->OnThemeChanged = [&](vlm::TvlmTheme* s) {
    ++calls;
    sender = s;
  };
  // The registry changes from blue to black without the theme being told, so the index turns black
  // only if the message really caused a new reading.
  OfficeKeys::SetNumber(OfficeKeys::kKeys[1], 3);
  // The window belongs to this thread, so SendMessageW runs its procedure before returning and the
  // results can be checked at once.
  SendMessageW(theme->ThemeChangedWindow()->Handle(), c.message(), c.wParam, 0);
  EXPECT_EQ(calls, c.refreshes ? 1 : 0) << c.what;
  EXPECT_EQ(theme->GetThemeIndex(), c.refreshes ? vlm::tiOffice14Black : vlm::tiOffice14Blue) << c.what;
  if (c.refreshes) {
    EXPECT_EQ(sender, theme.theme);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, Triggers, ::testing::ValuesIn(kTriggerCases));

// Office and the system do not know the window: they broadcast to every top-level
// window, which a message-only window would never see.
struct BroadcastCase {
  const char* what;
  UINT (*message)();
  WPARAM wParam;
  // Posted messages go through the queue and need the message loop below; sent ones have been
  // handled when the call returns.
  bool posted;
  bool refreshes;
};

const BroadcastCase kBroadcastCases[] = {
    {"office theme change sent", &MsoBroadcast, 72, false, true},
    {"office theme change posted", &MsoBroadcast, 72, true, true},
    {"other office broadcast", &MsoBroadcast, 71, true, false},
    {"system colours", &SysColorChange, 0, true, true},
    {"settings", &SettingChange, 0, false, true},  // carries a text pointer: sent only
};

// GoogleTest finds this by the argument's type and names the case in its output; otherwise it
// would print the bytes of the structure.
void PrintTo(const BroadcastCase& c, std::ostream* os) { *os << c.what; }

class Broadcasts : public ThemeTest, public ::testing::WithParamInterface<BroadcastCase> {};

TEST_P(Broadcasts, ReachTheThemeChangeWindow) {
  const BroadcastCase& c = GetParam();
  ASSERT_NE(vlm::WM_MSO_BROADCASTCHANGE, 0u);
  g_style.fileName = L"C:\\Themes\\Luna\\Luna.msstyles";
  g_style.colorName = L"NormalColor";
  ThemeScope theme;
  // With a host outside Office the scheme comes from the fake style, so changing the colour name
  // from NormalColor to Metallic is what a refresh would pick up.
  theme->Initialize(vlm::hvVersion11, 0, nullptr);
  ASSERT_EQ(theme->GetThemeIndex(), vlm::tiLunaBlue);
  int calls = 0;
  theme->OnThemeChanged = [&](vlm::TvlmTheme*) { ++calls; };
  g_style.colorName = L"Metallic";
  if (c.posted) {
    ASSERT_TRUE(PostMessageW(HWND_BROADCAST, c.message(), c.wParam, 0)) << c.what;
  } else {
    DWORD_PTR answer = 0;
    // Other programs' windows receive the broadcast as well. The time limit keeps one that does
    // not answer from blocking the test, and the answer is ignored because only the callback count
    // matters.
    SendMessageTimeoutW(HWND_BROADCAST, c.message(), c.wParam, 0, SMTO_ABORTIFHUNG, 2000, &answer);
  }
  // A posted broadcast arrives through this thread's queue.
  const DWORD start = GetTickCount();
  // The loop ends with the first callback, so only the row that expects none waits the full 500
  // ms. The unsigned subtraction stays correct when the tick count wraps round.
  while (calls == 0 && GetTickCount() - start < 500) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    Sleep(10);
  }
  EXPECT_EQ(calls, c.refreshes ? 1 : 0) << c.what;
  EXPECT_EQ(theme->GetThemeIndex(), c.refreshes ? vlm::tiLunaSilver : vlm::tiLunaBlue) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Table, Broadcasts, ::testing::ValuesIn(kBroadcastCases));

TEST_F(ThemeTest, ThemesOwnWindowRefreshesOnThemeChanged) {
  g_style.fileName = L"C:\\Themes\\Luna\\Luna.msstyles";
  g_style.colorName = L"NormalColor";
  ThemeScope theme;
  theme->Initialize(vlm::hvVersion11, 0, nullptr);
  ASSERT_EQ(theme->GetThemeIndex(), vlm::tiLunaBlue);
  int calls = 0;
  theme->OnThemeChanged = [&](vlm::TvlmTheme*) { ++calls; };
  // Asking for the handle creates the window, which is hidden and has no width but still receives
  // messages.
  HWND window = theme->Handle();
  ASSERT_TRUE(IsWindow(window));
  EXPECT_FALSE(IsWindowVisible(window));
  RECT r{};
  GetWindowRect(window, &r);
  EXPECT_EQ(r.right - r.left, 0);
  g_style.colorName = L"Metallic";
  SendMessageW(window, WM_THEMECHANGED, 0, 0);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(theme->GetThemeIndex(), vlm::tiLunaSilver);
  // A second change, now to no style at all, must also refresh and end in classic.
  g_style.appThemed = false;
  SendMessageW(window, WM_THEMECHANGED, 0, 0);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(theme->GetThemeIndex(), vlm::tiClassic);
}

TEST_F(ThemeTest, RefreshFailureInsideTheWindowProcedureIsLogged) {
  g_style.fileName = L"C:\\Themes\\Luna\\Luna.msstyles";
  ThemeScope theme;
  HWND window = theme->Handle();
  // Set after the windows exist, so that the only calls to fail are those made while a message is
  // handled.
  g_style.throwOnName = true;
  const std::wstring before = vlm::Log()->GetText();
  // An exception must not travel through the system's message dispatch. Each window procedure has
  // to catch it and log it under its own name, one entry each, and SendMessageW returns normally.
  SendMessageW(window, WM_THEMECHANGED, 0, 0);
  SendMessageW(theme->ThemeChangedWindow()->Handle(), WM_SYSCOLORCHANGE, 0, 0);
  const std::wstring log = vlm::Log()->GetText();
  EXPECT_EQ(Count(log, L"|TvlmTheme.WndProc: "), Count(before, L"|TvlmTheme.WndProc: ") + 1);
  EXPECT_EQ(Count(log, L"|TvlmThemeChanged.WndProc: "), Count(before, L"|TvlmThemeChanged.WndProc: ") + 1);
}

TEST_F(ThemeTest, ChildHandleOfAParent) {
  HWND parent = vlmtest::CreateTestWindow(L"ThemeTestParent", DefWindowProcW, WS_OVERLAPPEDWINDOW, 0, 0, 200, 200);
  ASSERT_TRUE(parent);
  {
    // The inner scope frees the theme before the parent goes. DestroyWindow also destroys child
    // windows, so the other order would take the theme's window away while the theme still held
    // it.
    ThemeScope theme;
    theme->CreateHandle(parent);
    EXPECT_EQ(GetParent(theme->Handle()), parent);
  }
  DestroyWindow(parent);
}

// ---------------------------------------------------------------------------------------
// Scale factor and caret blink.

TEST(ScaleFactor, FromPixelsPerInch) {
  // The factor is the resolution divided by 96 and does not fall below 1: 120 gives 1.25, while 72
  // and even 0 give 1. The fractions used are exact in binary, so they can be compared for
  // equality.
  const struct {
    int ppi;
    float factor;
  } cases[] = {{96, 1.0f}, {120, 1.25f}, {72, 1.0f}, {144, 1.5f}, {192, 2.0f}, {0, 1.0f}};
  for (const auto& c : cases) EXPECT_EQ(vlm::ScaleFactorForPixelsPerInch(c.ppi), c.factor) << c.ppi;
}

TEST_F(ThemeTest, ScaleFactorOfTheScreen) {
  ThemeScope theme;
  HDC screen = GetDC(nullptr);
  const int ppi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  EXPECT_EQ(theme->ScaleFactor(), vlm::ScaleFactorForPixelsPerInch(ppi));
}

TEST_F(ThemeTest, CaretBlinkOffTwiceThenOnRestoresTheFirstSavedTime) {
  // The blink time is a system-wide setting, so it is put back at the end, after the theme is
  // gone.
  const UINT original = GetCaretBlinkTime();
  {
    ThemeScope theme;
    // Changed after the theme was created, so the 400 restored later proves that the time is saved
    // when blinking is switched off, not at construction.
    SetCaretBlinkTime(400);
    theme->SetCaretBlink(false);
    EXPECT_FALSE(theme->CaretBlinkOn());
    EXPECT_EQ(GetCaretBlinkTime(), 65535u);
    // The second "off" must not save the current 65535 over the 400, or switching on again would
    // restore the wrong time.
    theme->SetCaretBlink(false);
    EXPECT_EQ(GetCaretBlinkTime(), 65535u);
    theme->SetCaretBlink(true);
    EXPECT_TRUE(theme->CaretBlinkOn());
    EXPECT_EQ(GetCaretBlinkTime(), 400u);
    // Already on, so nothing is restored or changed.
    theme->SetCaretBlink(true);
    EXPECT_EQ(GetCaretBlinkTime(), 400u);
  }
  SetCaretBlinkTime(original);
}

// ---------------------------------------------------------------------------------------
// Drawing primitives, checked in solid pixels.

class ThemeDraw : public ThemeTest {
 protected:
  // This hides the static function of the base fixture, and GoogleTest calls only the one it finds
  // here, so the base has to be called explicitly.
  static void SetUpTestSuite() {
    ThemeTest::SetUpTestSuite();
    // GDI+ has to be running before SetUp makes the first bitmap.
    vlm::StartupGdiPlus();
  }
  void SetUp() override {
    ThemeTest::SetUp();
    Fresh();
  }
  // A new, fully transparent canvas (filling with a transparent colour would blend).
  void Fresh() {
    // The old graphics object draws on the old canvas, so it has to be released before the canvas
    // is replaced.
    graphics.reset();
    canvas = std::make_unique<vlm::TvlmGPBitmap>(64, 48, PixelFormat32bppARGB);
    ASSERT_NE(canvas->NativeHandle(), nullptr);
    graphics = vlm::TvlmGPGraphics::CreateFromImage(canvas.get());
    ASSERT_NE(graphics->NativeHandle(), nullptr);
  }
  TvlmColor At(int x, int y) {
    TvlmColor c = 0;
    canvas->GetPixel(x, y, c);
    return c;
  }
  // Covers the whole 64 by 48 canvas. An opaque colour replaces what was there, a translucent one
  // would mix with it.
  void Clear(TvlmColor color) {
    vlm::TvlmGPSolidBrush brush(color);
    graphics->FillRectangle(&brush, 0, 0, 64, 48);
  }
  // The canvas is declared before the graphics object because members are destroyed in reverse
  // order, so the graphics goes before the bitmap it draws on.
  std::unique_ptr<vlm::TvlmGPBitmap> canvas;
  std::unique_ptr<vlm::TvlmGPGraphics> graphics;
};

struct GripCase {
  const char* what;
  int width, height;
  bool vertical, flat;
  std::vector<POINT> dots;  // dot origins
};

// Dot origins are relative to the corner of the grip's rectangle, and neighbouring dots are 4
// pixels apart along its length.
const GripCase kGripCases[] = {
    {"thirty wide has five dots from 5", 30, 9, false, false, {{5, 3}, {9, 3}, {13, 3}, {17, 3}, {21, 3}}},
    {"eight wide has none", 8, 9, false, false, {}},
    {"ten wide has one", 10, 9, false, false, {{3, 3}}},
    {"vertical", 9, 14, true, false, {{3, 3}, {3, 7}}},
    {"flat", 14, 9, false, true, {{3, 3}, {7, 3}}},
    {"flat vertical", 9, 10, true, true, {{3, 3}}},
};

class Grip : public ThemeDraw, public ::testing::WithParamInterface<GripCase> {};

TEST_P(Grip, DotsWhereTheyBelong) {
  const GripCase& c = GetParam();
  ThemeScope theme;
  // The rectangle starts away from 0, 0, so a grip that ignored its origin would be noticed.
  const RECT r{10, 20, 10 + c.width, 20 + c.height};
  theme->DrawGrip(graphics.get(), r, c.vertical, c.flat);
  const TvlmColor dark = vlm::MakeColorRGB(95, 95, 95);
  const TvlmColor window = vlm::SysColorToARGB(COLOR_WINDOW);
  const TvlmColor face = vlm::SysColorToARGB(COLOR_BTNFACE);
  // The expected picture, indexed by row and then column. A 0 means the pixel must stay untouched.
  std::vector<std::vector<TvlmColor>> expected(static_cast<size_t>(c.height),
                                               std::vector<TvlmColor>(static_cast<size_t>(c.width), 0));
  // A raised dot has seven pixels in a 3 by 3 box: three light ones at the upper left, the button
  // face in the middle and three dark ones at the lower right. The other two corners stay clear.
  for (POINT p : c.dots) {
    auto set = [&](int x, int y, TvlmColor color) { expected[static_cast<size_t>(y)][static_cast<size_t>(x)] = color; };
    if (c.flat) {
      // Flat dots are dark 2 by 2 squares, shifted one pixel across the grip's direction. A
      // horizontal dot at 3, 3 thus covers columns 3 and 4 in rows 4 and 5.
      const int x = p.x + (c.vertical ? 1 : 0);
      const int y = p.y + (c.vertical ? 0 : 1);
      set(x, y, dark), set(x + 1, y, dark), set(x, y + 1, dark), set(x + 1, y + 1, dark);
    } else {
      set(p.x, p.y, window), set(p.x + 1, p.y, window), set(p.x, p.y + 1, window), set(p.x + 1, p.y + 1, face);
      set(p.x + 2, p.y + 1, dark), set(p.x + 1, p.y + 2, dark), set(p.x + 2, p.y + 2, dark);
    }
  }
  for (int y = 0; y < c.height; ++y) {
    for (int x = 0; x < c.width; ++x) {
      const TvlmColor want = expected[static_cast<size_t>(y)][static_cast<size_t>(x)];
      const TvlmColor got = At(10 + x, 20 + y);
      if (want == 0) {
        // Only alpha is compared, since the colour of a fully transparent pixel has no meaning.
        EXPECT_EQ(got >> 24, 0u) << c.what << " at " << x << "," << y;
      } else {
        EXPECT_EQ(got, want) << c.what << " at " << x << "," << y;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Table, Grip, ::testing::ValuesIn(kGripCases));

TEST_F(ThemeDraw, FramesNestInwards) {
  ThemeScope theme;
  const TvlmColor red = vlm::MakeColorRGB(200, 0, 0);
  // With a count of 2 the left lines lie at x = 4 and 5. The pixels at 3 and 6 must stay clear, so
  // the frames grow inwards from the rectangle's edge.
  theme->DrawFrames(graphics.get(), RECT{4, 4, 30, 24}, 2, red);
  EXPECT_EQ(At(4, 10), red);
  EXPECT_EQ(At(5, 10), red);
  EXPECT_EQ(At(6, 10) >> 24, 0u);
  EXPECT_EQ(At(15, 4), red);
  EXPECT_EQ(At(15, 5), red);
  EXPECT_EQ(At(15, 6) >> 24, 0u);
  EXPECT_EQ(At(3, 10) >> 24, 0u);
}

// Large frames are drawn side by side; each must leave the pixels one outline leaves, keep
// the clip set before and leave it in place afterwards.
struct LargeFrameCase {
  const char* what;
  RECT rect;
  int count;
  TvlmColor color;
  Gdiplus::SmoothingMode smoothing;
  std::optional<vlm::TGPRect> clip;
};

// The translucent rows matter most: a pixel drawn twice, for instance where two pieces of a frame
// meet, comes out darker than in a single outline, which an opaque colour would hide.
const LargeFrameCase kLargeFrameCases[] = {
    {"opaque, smoothed", {10, 12, 370, 260}, 1, vlm::MakeColorRGB(200, 0, 0), Gdiplus::SmoothingModeHighQuality, {}},
    {"translucent, nested", {3, 4, 300, 290}, 3, vlm::MakeColor(128, 20, 90, 200), Gdiplus::SmoothingModeHighQuality,
     {}},
    {"unsmoothed", {0, 0, 399, 299}, 2, vlm::MakeColor(200, 0, 150, 0), Gdiplus::SmoothingModeNone, {}},
    {"under a clip", {20, 20, 380, 280}, 2, vlm::MakeColor(160, 0, 0, 255), Gdiplus::SmoothingModeHighQuality,
     vlm::MakeRect(50, 10, 200, 120)},
    {"small, drawn whole", {30, 30, 60, 50}, 1, vlm::MakeColor(128, 0, 0, 0), Gdiplus::SmoothingModeHighQuality, {}},
};

TEST(ThemeLargeFrames, SameAsOneOutline) {
  vlm::StartupGdiPlus();
  ThemeScope theme;
  constexpr int kW = 400, kH = 300;
  for (const LargeFrameCase& c : kLargeFrameCases) {
    // Called with true it draws the reference, plain outlines each one pixel further in, and with
    // false it draws the same frames through DrawFrames. Everything else is identical, so any
    // difference comes from DrawFrames.
    auto draw = [&](bool whole) {
      auto bitmap = std::make_unique<vlm::TvlmGPBitmap>(kW, kH, PixelFormat32bppARGB);
      auto g = vlm::TvlmGPGraphics::CreateFromImage(bitmap.get());
      g->SetSmoothingMode(c.smoothing);
      if (c.clip) g->SetClip(*c.clip);
      if (whole) {
        vlm::TvlmGPPen pen(c.color, 1.0f);
        for (int k = 0; k < c.count; ++k)
          g->DrawRectangle(&pen, vlm::RectToGPRect({c.rect.left + k, c.rect.top + k, c.rect.right - k,
                                                    c.rect.bottom - k}));
      } else {
        theme->DrawFrames(g.get(), c.rect, c.count, c.color);
      }
      // Whatever clip the frames leave shows in a fill over everything.
      vlm::TvlmGPSolidBrush wash(vlm::MakeColor(40, 255, 255, 0));
      // The wash is translucent, so the frame pixels below it remain distinguishable.
      g->FillRectangle(&wash, 0, 0, kW, kH);
      return bitmap;
    };
    const auto want = draw(true);
    const auto got = draw(false);
    int differing = 0;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        TvlmColor a = 0, b = 0;
        want->GetPixel(x, y, a);
        got->GetPixel(x, y, b);
        // Every difference is counted but only the first three are described, which keeps a wholly
        // wrong picture from flooding the output.
        if (a != b && ++differing <= 3) ADD_FAILURE() << c.what << " at " << x << "," << y << std::hex << ": " << b
                                                      << " instead of " << a;
      }
    }
    EXPECT_EQ(differing, 0) << c.what;
  }
}

TEST_F(ThemeDraw, BevelColoursBySideAndStyle) {
  ThemeScope theme;
  const TvlmColor shadow = vlm::SysColorToARGB(COLOR_BTNSHADOW);
  const TvlmColor light = vlm::SysColorToARGB(COLOR_BTNHIGHLIGHT);
  // The four side bits add up to 15. In this style left and top are dark and right and bottom
  // light, and the far lines lie on x = 30 and y = 24 themselves.
  theme->DrawBevel(graphics.get(), RECT{4, 4, 30, 24}, 1, 2, 15);
  EXPECT_EQ(At(4, 12), shadow);
  EXPECT_EQ(At(15, 4), shadow);
  EXPECT_EQ(At(30, 12), light);
  EXPECT_EQ(At(15, 24), light);
  Fresh();
  // Sides 1 and 8 are left and bottom, so top and right must stay clear. The other style swaps the
  // colours, and a width of 2 adds its second line inwards, at x = 5 and y = 23.
  theme->DrawBevel(graphics.get(), RECT{4, 4, 30, 24}, 2, 4, 1 | 8);
  EXPECT_EQ(At(4, 12), light);
  EXPECT_EQ(At(5, 12), light);
  EXPECT_EQ(At(15, 4) >> 24, 0u);
  EXPECT_EQ(At(30, 12) >> 24, 0u);
  EXPECT_EQ(At(15, 24), shadow);
  EXPECT_EQ(At(15, 23), shadow);
  Fresh();
  // Width 0 draws nothing, whatever the style and sides.
  theme->DrawBevel(graphics.get(), RECT{4, 4, 30, 24}, 0, 2, 15);
  EXPECT_EQ(At(4, 12) >> 24, 0u);
}

// A stand-in sprite bitmap: strips of scheme 1 and 2 and glyphs 0 and 3 with black keys.
const TvlmColor kHotStrip = vlm::MakeColorRGB(200, 100, 50);
// All strip and glyph colours differ from each other, from the black key and from the white
// canvas, so a single pixel tells where it came from.
const TvlmColor kDownStrip = vlm::MakeColorRGB(50, 100, 200);
const TvlmColor kOldHotStrip = vlm::MakeColorRGB(20, 120, 20);
const TvlmColor kGlyph = vlm::MakeColorRGB(0, 255, 0);
const TvlmColor kGlyphDown = vlm::MakeColorRGB(0, 0, 255);
const TvlmColor kGlyphDisabled = vlm::MakeColorRGB(128, 128, 0);
const TvlmColor kGlyphLight = vlm::MakeColorRGB(250, 250, 250);

std::unique_ptr<vlm::TvlmGPBitmap> MakeSprites() {
  // The format has no alpha channel, so the parts around a glyph can only disappear through the
  // black key colour.
  auto b = std::make_unique<vlm::TvlmGPBitmap>(212, 213, PixelFormat24bppRGB);
  for (int y = 0; y < 213; ++y) {
    for (int x = 0; x < 212; ++x) b->SetPixel(x, y, vlm::MakeColorRGB(0, 0, 0));
  }
  for (int y = 0; y < 17; ++y) {
    // Each scheme owns two neighbouring columns: the even one is hot, the odd one pressed. The
    // newer look starts at row 90 and the older at row 120.
    for (int c = 0; c < 52; c += 2) {
      b->SetPixel(c, 90 + y, kHotStrip);
      b->SetPixel(c + 1, 90 + y, kDownStrip);
      b->SetPixel(c, 120 + y, kOldHotStrip);
    }
  }
  // Glyph cells are 17 pixels wide, so glyph 3 begins at x = 51 and its square covers 57 to 61.
  // The row blocks at 30, 47, 64 and 160 hold the normal, pressed, disabled and light versions.
  for (int g : {0, 3}) {
    for (int y = 6; y <= 10; ++y) {
      for (int x = 6; x <= 10; ++x) {
        b->SetPixel(17 * g + x, 30 + y, kGlyph);
        b->SetPixel(17 * g + x, 47 + y, kGlyphDown);
        b->SetPixel(17 * g + x, 64 + y, kGlyphDisabled);
        b->SetPixel(17 * g + x, 160 + y, kGlyphLight);
      }
    }
  }
  return b;
}

struct ButtonCase {
  const char* what;
  vlm::ThemeIndex scheme;
  uint8_t newerLook;
  int sprite;
  // As the rows below use it: 0 normal, 1 hot, 2 pressed, 3 disabled.
  uint8_t state;
  // The value 1 is a marker for the theme's own button hot colour, which is known only once the
  // scheme is set.
  TvlmColor fill;   // 0: none (the white canvas stays)
  TvlmColor glyph;  // 0: none
};

const TvlmColor kWhite = vlm::MakeColorRGB(255, 255, 255);

const ButtonCase kButtonCases[] = {
    {"normal", vlm::tiLunaBlue, 1, 3, 0, 0, kGlyph},
    {"hot", vlm::tiLunaBlue, 1, 3, 1, kHotStrip, kGlyph},
    {"pressed", vlm::tiLunaBlue, 1, 0, 2, kDownStrip, kGlyphDown},
    {"disabled", vlm::tiLunaBlue, 1, 0, 3, 0, kGlyphDisabled},
    {"older look", vlm::tiLunaOlive, 0, 0, 1, kOldHotStrip, kGlyph},
    {"office 14 black light glyphs", vlm::tiOffice14Black, 1, 0, 0, 0, kGlyphLight},
    {"sprite 13 has no glyph", vlm::tiLunaBlue, 1, 13, 1, kHotStrip, 0},
    {"negative sprite has no glyph", vlm::tiLunaBlue, 1, -1, 1, kHotStrip, 0},
    {"none fills solid", vlm::tiNone, 1, 0, 1, 1, kGlyph},
};

class PaneButton : public ThemeDraw, public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(PaneButton, FillGlyphAndBorder) {
  const ButtonCase& c = GetParam();
  ThemeScope theme;
  theme->AdoptThemeBitmap(MakeSprites());
  theme->SetScheme(c.scheme);
  // White is neither a strip nor a glyph colour, so a button without a fill shows as unchanged
  // canvas.
  Clear(kWhite);
  // 22 by 22: the glyph offset (22 - 17) / 2 = 2.5 rounds to 2.
  const RECT r{4, 4, 26, 26};
  theme->DrawPaneButton(graphics.get(), r, c.newerLook, c.sprite, c.state, 0);
  const TvlmColor fill = c.fill == 1 ? theme->FButtonHotColor : c.fill;
  const TvlmColor background = fill ? fill : kWhite;
  EXPECT_EQ(At(8, 20), background) << c.what;
  EXPECT_EQ(At(7, 7), background) << c.what;  // the glyph's key colour is transparent
  // The glyph's cell starts at 4 + 2 = 6 and its square is cell pixels 6 to 10, so it covers 12 to
  // 16 on the canvas. The pixel at 11, 11 is just outside.
  EXPECT_EQ(At(14, 14), c.glyph ? c.glyph : background) << c.what;
  EXPECT_EQ(At(12, 12), c.glyph ? c.glyph : background) << c.what;
  EXPECT_EQ(At(11, 11), background) << c.what;
  // The hot border comes with the fill: a normal or disabled button gets neither.
  EXPECT_EQ(At(4, 15), fill ? theme->FHotBorderColor : kWhite) << c.what;
  // The frame's right and bottom lines lie on the rectangle's far edges.
  EXPECT_EQ(At(26, 15), fill ? theme->FHotBorderColor : kWhite) << c.what;
  EXPECT_EQ(At(15, 26), fill ? theme->FHotBorderColor : kWhite) << c.what;
  EXPECT_EQ(At(27, 15), kWhite) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Table, PaneButton, ::testing::ValuesIn(kButtonCases));

// A sprite whose strips change colour down every row as well as across every column, so
// that the strip's vertical stretch and offset show in the pixels: red tells the row,
// green the column.
constexpr int kStripRed0 = 10, kStripRedStep = 14;
// Row 16 gives red 10 + 14 * 16 = 234 and column 51 gives green 40 + 4 * 51 = 244, so neither
// channel overflows a byte. Blue tells the newer look from the older.
TvlmColor StripColor(int row, int column, bool newerLook) {
  return vlm::MakeColorRGB(kStripRed0 + kStripRedStep * row, 40 + 4 * column, newerLook ? 200 : 100);
}

std::unique_ptr<vlm::TvlmGPBitmap> MakeGradientSprites() {
  auto b = std::make_unique<vlm::TvlmGPBitmap>(212, 213, PixelFormat24bppRGB);
  for (int y = 0; y < 213; ++y) {
    for (int x = 0; x < 212; ++x) b->SetPixel(x, y, vlm::MakeColorRGB(0, 0, 0));
  }
  for (int row = 0; row < 17; ++row) {
    for (int c = 0; c < 52; ++c) {
      b->SetPixel(c, 90 + row, StripColor(row, c, true));
      b->SetPixel(c, 120 + row, StripColor(row, c, false));
    }
  }
  return b;
}

struct StripCase {
  const char* what;
  vlm::ThemeIndex scheme;
  uint8_t newerLook;
  uint8_t state;
  RECT rect;
};

// The buttons are 17, 34, 40 and 12 pixels high, against the strip's 17 rows. None starts at the
// top of the canvas, so a strip counted from the canvas instead of the button would show wrong
// rows.
const StripCase kStripCases[] = {
    {"one to one below the top", vlm::tiLunaBlue, 1, 1, {4, 7, 26, 24}},
    {"stretched twice", vlm::tiLunaBlue, 1, 1, {4, 5, 26, 39}},
    {"stretched unevenly, pressed", vlm::tiLunaSilver, 1, 2, {20, 6, 44, 46}},
    {"squeezed, older look", vlm::tiLunaOlive, 0, 1, {9, 13, 31, 25}},
};

void PrintTo(const StripCase& c, std::ostream* os) { *os << c.what; }

class PaneButtonStrip : public ThemeDraw, public ::testing::WithParamInterface<StripCase> {};

TEST_P(PaneButtonStrip, RowsStretchOverTheButtonFromItsTop) {
  const StripCase& c = GetParam();
  ThemeScope theme;
  theme->AdoptThemeBitmap(MakeGradientSprites());
  theme->SetScheme(c.scheme);
  Clear(kWhite);
  // Sprite -1 draws no glyph, which leaves the whole strip visible.
  theme->DrawPaneButton(graphics.get(), c.rect, c.newerLook, -1, c.state, 0);
  const int h = c.rect.bottom - c.rect.top;
  const int column = 2 * c.scheme + (c.state == 2 ? 1 : 0);
  // Red is masked out because it changes with the row; alpha, green and blue must match exactly
  // and prove that the right column and look were used.
  const TvlmColor strip = StripColor(0, column, c.newerLook != 0) & 0xFF00FFFF;
  // Inside the hot border every pixel row shows the strip at its place in the stretched
  // strip, the same all across. Smoothing may blend neighbouring rows and the sampling
  // point may lie anywhere in the pixel, so a row passes within 0.6 of its place; the
  // last rows, which blend with the next repetition, are left out.
  int checked = 0;
  std::string wrong;
  for (int y = c.rect.top + 1; y < c.rect.bottom; ++y) {
    // For a button 34 high, the pixel row 10 below the top has its centre at 10.5 * 17 / 34 - 0.5
    // = 4.75 in strip rows, so its red should be near 10 + 14 * 4.75 = 76.5.
    const double k = y - c.rect.top;
    const double centre = (k + 0.5) * 17.0 / h - 0.5;
    if (centre < 0 || centre > 16 || k * 17.0 / h > 16) continue;
    ++checked;
    // One pixel in from each side, to miss the hot border.
    const TvlmColor left = At(c.rect.left + 1, y);
    const TvlmColor right = At(c.rect.right - 1, y);
    // Turns red back into a strip row, the inverse of StripColor: 76 gives (76 - 10) / 14 = 4.71.
    const double row = (static_cast<double>((left >> 16) & 255) - kStripRed0) / kStripRedStep;
    if ((left & 0xFF00FFFF) != strip || right != left || std::abs(row - centre) > 0.6) {
      char line[96];
      snprintf(line, sizeof(line), " y %d shows row %.2f for %.2f (%08x, %08x);", y, row, centre, left, right);
      // Wrong rows are collected so that one failure shows the whole pattern of a shifted or badly
      // stretched strip.
      wrong += line;
    }
  }
  // Makes sure the filter above has not skipped the test away. At a height of 40 the rows 1 to 37
  // are checked, exactly h - 3.
  EXPECT_GE(checked, h - 3) << c.what;
  EXPECT_EQ(wrong, "") << c.what;
}

INSTANTIATE_TEST_SUITE_P(Table, PaneButtonStrip, ::testing::ValuesIn(kStripCases));

TEST_F(ThemeDraw, PaneButtonWithoutRoomOrBitmapDrawsNothing) {
  ThemeScope theme;
  theme->SetScheme(vlm::tiLunaBlue);
  Clear(kWhite);
  theme->DrawPaneButton(graphics.get(), RECT{4, 4, 26, 26}, 1, 0, 1, 0);  // this program has no sprite resource
  EXPECT_EQ(At(10, 10), kWhite);
  theme->AdoptThemeBitmap(MakeSprites());
  // Once with no width and once with no height; now that a bitmap is present, only the size can be
  // the reason for drawing nothing.
  theme->DrawPaneButton(graphics.get(), RECT{4, 4, 4, 26}, 1, 0, 1, 0);
  theme->DrawPaneButton(graphics.get(), RECT{4, 4, 26, 4}, 1, 0, 1, 0);
  EXPECT_EQ(At(4, 4), kWhite);
  EXPECT_EQ(At(10, 10), kWhite);
}

class SizedPane : public vlm::TvlmTheme {
 public:
  using vlm::TvlmTheme::TvlmTheme;

 protected:
  // The glyph is 17 wide and high, so these sizes give margins of (21 - 17) / 2 = 2 at the sides
  // and (25 - 17) / 2 = 4 at top and bottom. Being different, they show which one a placement
  // uses.
  int32_t PaneButtonWidth() override { return 21; }
  int32_t PaneButtonHeight() override { return 25; }
};

TEST_F(ThemeDraw, PlacementUsesThePanesButtonSize) {
  vlm::SetUxThemeApiOverride(&kNoApi);
  auto* theme = vcl::Create<SizedPane>(nullptr);
  theme->AdoptThemeBitmap(MakeSprites());
  theme->SetScheme(vlm::tiLunaBlue);
  // A 40 by 40 button at (0, 0); the glyph's square is cell pixels 6 to 10.
  const struct {
    uint8_t placement;
    int x, y;  // glyph origin
  } cases[] = {{0, 12, 12}, {1, 12, 4}, {2, 12, 40 - 17 - 4}, {3, 2, 12}, {4, 40 - 17 - 2, 12}};
  // Placement 0 centres the glyph: (40 - 17) / 2 = 11.5 becomes 12, whereas 2.5 becomes 2 in the
  // PaneButton test, so halves go to the even number. Placements 1 to 4 put it at the top, bottom,
  // left and right edge, centred in the other direction.
  for (const auto& c : cases) {
    Clear(kWhite);
    theme->DrawPaneButton(graphics.get(), RECT{0, 0, 40, 40}, 1, 0, 0, c.placement);
    // The first and last pixels of the square are tested along with the ones diagonally outside,
    // so a shift by a single pixel is caught.
    EXPECT_EQ(At(c.x + 6, c.y + 6), kGlyph) << int(c.placement);
    EXPECT_EQ(At(c.x + 10, c.y + 10), kGlyph) << int(c.placement);
    EXPECT_EQ(At(c.x + 5, c.y + 5), kWhite) << int(c.placement);
    EXPECT_EQ(At(c.x + 11, c.y + 11), kWhite) << int(c.placement);
  }
  // Freed while the override still stands, as ThemeScope does it.
  vcl::Free(theme);
  vlm::SetUxThemeApiOverride(nullptr);
}

}  // namespace
