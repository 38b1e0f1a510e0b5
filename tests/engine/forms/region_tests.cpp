#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "classlib/Component.h"
#include "classlib/Exceptions.h"
#include "engine/base/vlmGlobals.h"
#include "engine/base/vlmLog.h"
#include "engine/forms/vlmForm.h"
#include "engine/forms/vlmFormRegion.h"
#include "engine/pane/vlmContainerPane.h"
#include "tests/engine/engine_environment.h"
#include "tests/engine/gdiplus_environment.h"
#include "tests/engine/engine_test_support.h"

using namespace vlm;

namespace {

// Sizes and states under different keys, so that a mix-up of the two shows.
constexpr wchar_t kScratchRoot[] = L"Software\\VlmRegionTests";
// Written in the form the engine expects, with a backslash at either end. Both keys lie under
// kScratchRoot, so deleting that one tree clears them.
constexpr wchar_t kSizeKey[] = L"\\Software\\VlmRegionTests\\Sizes\\";
constexpr wchar_t kStateKey[] = L"\\Software\\VlmRegionTests\\States\\";

std::wstring Relative(const std::wstring& key) {
  std::wstring path = key;
  while (!path.empty() && path.front() == L'\\') path.erase(path.begin());
  while (!path.empty() && path.back() == L'\\') path.pop_back();
  return path;
}

// A key that cannot be opened for any reason counts as absent, not just one that is missing.
bool KeyExists(const std::wstring& key) {
  HKEY handle = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, Relative(key).c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
  RegCloseKey(handle);
  return true;
}

// Creates the key path if needed and writes raw bytes under any type, which is how the tests plant
// values of the wrong type. For REG_SZ the byte count has to include the terminator.
void WriteValue(const std::wstring& key, const std::wstring& name, DWORD type, const void* data, DWORD bytes) {
  HKEY handle = nullptr;
  ASSERT_EQ(
      RegCreateKeyExW(HKEY_CURRENT_USER, Relative(key).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle, nullptr),
      ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExW(handle, name.c_str(), 0, type, static_cast<const BYTE*>(data), bytes), ERROR_SUCCESS);
  RegCloseKey(handle);
}

void WriteDword(const std::wstring& key, const std::wstring& name, int32_t value) {
  // The cast keeps the bits: -1 is stored as 0xFFFFFFFF, and ReadDword turns it back into -1.
  const DWORD data = static_cast<DWORD>(value);
  WriteValue(key, name, REG_DWORD, &data, sizeof(data));
}

// The integer at key\name; nothing when the value is missing or of another type.
std::optional<int32_t> ReadDword(const std::wstring& key, const std::wstring& name) {
  HKEY handle = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, Relative(key).c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS)
    return std::nullopt;
  DWORD type = 0;
  DWORD data = 0;
  // Passed in as the room available, 4 bytes. A REG_QWORD does not fit, so the query fails; three
  // bytes of REG_BINARY do fit, and the type check below turns them away.
  DWORD bytes = sizeof(data);
  const LONG rc = RegQueryValueExW(handle, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&data), &bytes);
  RegCloseKey(handle);
  if (rc != ERROR_SUCCESS || type != REG_DWORD) return std::nullopt;
  return static_cast<int32_t>(data);
}

// Asks for neither type nor data, so a value of any type counts, where ReadDword would report
// nothing for a wrong one.
bool ValueExists(const std::wstring& key, const std::wstring& name) {
  HKEY handle = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, Relative(key).c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
  const bool found = RegQueryValueExW(handle, name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
  RegCloseKey(handle);
  return found;
}

// Removes on destruction the part of a key path that did not exist when it was made,
// and the named values in the key itself.
class RegistryCleanup {
 public:
  // Walks the path from its top and remembers the first part that is missing. If
  // Software\Microsoft\Office exists but Outlook below it does not, created_ ends with Outlook and
  // that whole branch goes later. It must be built before the test writes, or the new keys would
  // look like old ones.
  RegistryCleanup(const std::wstring& key, std::vector<std::wstring> values) : key_(Relative(key)), values_(values) {
    std::wstring path;
    size_t start = 0;
    while (start <= key_.size()) {
      const size_t end = key_.find(L'\\', start);
      // On the last part end is npos, and substr then yields the whole key.
      path = key_.substr(0, end);
      if (!KeyExists(path)) {
        created_ = path;
        break;
      }
      // Reached when the whole key already exists; created_ stays empty, which tells the
      // destructor to remove just the named values.
      if (end == std::wstring::npos) break;
      start = end + 1;
    }
  }
  ~RegistryCleanup() {
    // This branch did not exist before, so it can go as a whole. In the other case the key belongs
    // to the user's own settings and loses nothing but the listed values.
    if (!created_.empty()) {
      RegDeleteTreeW(HKEY_CURRENT_USER, created_.c_str());
      return;
    }
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key_.c_str(), 0, KEY_SET_VALUE, &handle) != ERROR_SUCCESS) return;
    // The result is ignored, since a value that the test never wrote is simply not there.
    for (const std::wstring& name : values_) RegDeleteValueW(handle, name.c_str());
    RegCloseKey(handle);
  }
  // A copy's destructor would remove the values while the original is still guarding them.
  RegistryCleanup(const RegistryCleanup&) = delete;
  RegistryCleanup& operator=(const RegistryCleanup&) = delete;

 private:
  std::wstring key_;
  std::vector<std::wstring> values_;
  std::wstring created_;
};

// A frame with one child that the forms dock beside; a host with its own procedure
// gets a class of its own.
class HostTree : public vlmtest::HostTree {
 public:
  // The fake procedure has to be named here, at construction, because a window class is tied to
  // the procedure it was registered with.
  explicit HostTree(WNDPROC proc = DefWindowProcW)
      : vlmtest::HostTree(L"VlmRegionTestWindow", proc == DefWindowProcW ? nullptr : L"VlmRegionTestFakeHost", proc) {}
};

// With a splitter, so that the stored size becomes the form's extent, and the hidden
// state allowed.
AppWindowProperty RegionPlacement(const HostTree& tree, int32_t layout, int32_t itemType = itExcelWorkbookArea) {
  AppWindowProperty prop = vlmtest::Placement(tree, layout, itemType);
  prop.Splitter = 1;
  prop.IsHiddenStateAllowed = 1;
  return prop;
}

class RegionForm : public TvlmForm {
 public:
  using TvlmForm::TvlmForm;
  std::wstring ClassName() const override { return L"TRegionForm"; }
  std::wstring GetRegionSizeKey() override {
    if (keysFail) throw vcl::Exception(L"no key");
    return kSizeKey;
  }
  std::wstring GetRegionStateKey() override { return kStateKey; }
  int32_t GetDefaultRegionState() override { return defaultState; }
  bool IsRegionStateAllowed(int32_t state) override { return state != refusedState; }
  int32_t defaultState = 1;
  int32_t refusedState = 0;
  bool keysFail = false;
};

// The extent a form has of its own accord: its default width when docked left or right, otherwise
// its default height, plus a border on both sides. It depends on the form's layout and has to be
// asked after the placement.
int32_t OwnExtent(const TvlmForm& form) {
  const int32_t border = 2 * form.GetRegionBorderWidth();
  return (form.FLayout == wlLeft || form.FLayout == wlRight ? form.FDefaultWidth : form.FDefaultHeight) + border;
}

// Looks through everything logged so far, so the log is cleared before the step being judged.
bool LogHas(const wchar_t* text) { return Log()->GetText().find(text) != std::wstring::npos; }

class RegionTest : public ::testing::Test {
 protected:
  // Cleared beforehand as well, because a run that was broken off would otherwise leave values
  // that the next placement loads.
  void SetUp() override { RegDeleteTreeW(HKEY_CURRENT_USER, kScratchRoot); }
  void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, kScratchRoot); }
};

// ---- load and save ----

enum class Kind { None, Dword, String, Binary, Qword };

// What a case plants under one value name. The number is not used for None or Binary.
struct Stored {
  Kind kind = Kind::None;
  int32_t value = 0;
};

void Store(const std::wstring& key, const std::wstring& name, Stored stored) {
  switch (stored.kind) {
    // Writes nothing, so the name stays missing, which is different from a stored 0.
    case Kind::None:
      break;
    case Kind::Dword:
      WriteDword(key, name, stored.value);
      break;
    case Kind::String: {
      // The number as text: 150 becomes three characters and a terminator, 8 bytes in all.
      const std::wstring text = std::to_wstring(stored.value);
      WriteValue(key, name, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
      break;
    }
    case Kind::Binary: {
      // Three bytes, too few for an integer, so the value is wrong in both type and length.
      const BYTE bytes[] = {1, 0, 0};
      WriteValue(key, name, REG_BINARY, bytes, sizeof(bytes));
      break;
    }
    case Kind::Qword: {
      // A number that would be valid in a REG_DWORD; only its type makes it unacceptable.
      const ULONGLONG data = static_cast<ULONGLONG>(stored.value);
      WriteValue(key, name, REG_QWORD, &data, sizeof(data));
      break;
    }
  }
}

// A marker and not a size. The form's own extent depends on its defaults and border, which the
// table cannot know, so the test replaces this with OwnExtent after the placement.
constexpr int32_t kOwn = -1000;  // the form's own extent
constexpr Stored kNone{};
constexpr Stored Dword(int32_t v) { return {Kind::Dword, v}; }

// One set of stored values and what must come of it. The fields with defaults are given just by
// the cases that need another value.
struct LoadCase {
  const char* name;
  int32_t layout;
  Stored size;
  Stored state;
  int32_t expectedSize;
  int32_t expectedState;
  // Whether the load must leave an entry in the log. It is checked both ways, so an unexpected
  // warning fails a case too.
  bool warns = false;
  bool hiddenAllowed = true;
  int32_t refusedState = 0;
  int32_t itemType = itExcelWorkbookArea;
};

// Without this the test library would print the bytes of the structure in a failure.
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

class RegionLoadTest : public RegionTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(RegionLoadTest, StoredValuesDecideThePlacementAndLeavingStoresWhatHolds) {
  const LoadCase& c = GetParam();
  HostTree tree;
  // The value names start with the name of the layout, and the cases use just these three. Client
  // layout has no region; its values are planted under Unknown to show that they are neither read
  // nor changed.
  const std::wstring prefix = c.layout == wlTop ? L"Top" : c.layout == wlClient ? L"Unknown" : L"Left";
  Store(kSizeKey, prefix + L"_Size", c.size);
  Store(kStateKey, prefix + L"_State", c.state);
  auto* form = vcl::Create<RegionForm>(nullptr);
  // Has to come before ApplyAppWindowProperty, which loads the region and asks the form about the
  // stored state.
  form->refusedState = c.refusedState;
  AppWindowProperty prop = RegionPlacement(tree, c.layout, c.itemType);
  prop.IsHiddenStateAllowed = c.hiddenAllowed ? 1 : 0;
  Log()->Clear();
  form->ApplyAppWindowProperty(&prop);
  TvlmFormRegion& region = *form->GetFormRegion();
  // Computed after the placement, because OwnExtent looks at the form's layout.
  const int32_t expectedSize = c.expectedSize == kOwn ? OwnExtent(*form) : c.expectedSize;
  EXPECT_EQ(region.FSize, expectedSize);
  EXPECT_EQ(region.FState, c.expectedState);
  EXPECT_EQ(LogHas(L"TvlmFormRegion.Load"), c.warns) << Log()->GetText();
  if (c.layout != wlClient) {
    EXPECT_EQ(region.FPrefix, prefix);
    int32_t extent = 0;
    form->GetRegionExtent(extent);
    EXPECT_EQ(extent, expectedSize) << "the form takes the decided size";
  }

  form->ShowInternal();
  ASSERT_TRUE(form->FInjected);
  // Leaving the place stores what holds now and not what was read. In StateFourIgnored the 4 in
  // the registry is replaced by 1, and in HiddenNotAllowedLoadsMinimized the 2 is replaced by 3.
  form->Hide();
  if (c.layout == wlClient) {
    // The planted 150 and 3 must still be there, although the region itself says 0 and 1.
    EXPECT_EQ(ReadDword(kSizeKey, prefix + L"_Size"), c.size.value) << "nothing is stored";
    EXPECT_EQ(ReadDword(kStateKey, prefix + L"_State"), c.state.value);
  } else {
    EXPECT_EQ(ReadDword(kSizeKey, prefix + L"_Size"), expectedSize);
    EXPECT_EQ(ReadDword(kStateKey, prefix + L"_State"), c.expectedState);
    EXPECT_FALSE(ValueExists(kStateKey, prefix + L"_Size")) << "sizes and states keep to their keys";
    EXPECT_FALSE(ValueExists(kSizeKey, prefix + L"_State"));
  }
  vcl::Free(form);
}

// Size and state are judged separately: a stored size of -20 is dropped while the 3 beside it is
// kept. 0x103 is refused as a whole, though its low byte alone would be a valid 3. A state that is
// valid but not allowed, such as 2 without the hidden state or a 3 the form refuses, is replaced
// without a warning. A size larger than the host is kept as it is.
INSTANTIATE_TEST_SUITE_P(
    StoredValues, RegionLoadTest,
    ::testing::Values(LoadCase{"NothingStored", wlLeft, kNone, kNone, kOwn, 1},
                      LoadCase{"SizeOnly", wlLeft, Dword(150), kNone, 150, 1},
                      LoadCase{"StateOnly", wlLeft, kNone, Dword(3), kOwn, 3},
                      LoadCase{"Both", wlLeft, Dword(200), Dword(2), 200, 2},
                      LoadCase{"TopSizeIsAHeight", wlTop, Dword(120), Dword(3), 120, 3},
                      LoadCase{"HiddenNotAllowedLoadsMinimized", wlLeft, kNone, Dword(2), kOwn, 3, false, false},
                      LoadCase{"StateRefusedByTheFormKeepsTheSize", wlLeft, Dword(180), Dword(3), 180, 1, false, true,
                               3},
                      LoadCase{"StateZeroIgnored", wlLeft, Dword(140), Dword(0), 140, 1, true},
                      LoadCase{"StateFourIgnored", wlLeft, kNone, Dword(4), kOwn, 1, true},
                      LoadCase{"StateNegativeIgnored", wlLeft, kNone, Dword(-1), kOwn, 1, true},
                      LoadCase{"StateWithHighBitsIgnored", wlLeft, kNone, Dword(0x103), kOwn, 1, true},
                      LoadCase{"NegativeSizeIgnored", wlLeft, Dword(-20), Dword(3), kOwn, 3, true},
                      LoadCase{"WidthBeyondTheHostKept", wlLeft, Dword(5000), kNone, 5000, 1},
                      LoadCase{"HeightBeyondTheHostKept", wlTop, Dword(700), kNone, 700, 1},
                      LoadCase{"WidthOfTheWholeHostKept", wlLeft, Dword(HostTree::kWidth), kNone, HostTree::kWidth, 1},
                      LoadCase{"SizeAsTextIgnored", wlLeft, {Kind::String, 150}, Dword(3), kOwn, 3, true},
                      LoadCase{"StateAsBinaryIgnored", wlLeft, Dword(150), {Kind::Binary, 0}, 150, 1, true},
                      LoadCase{"StateAsQwordIgnored", wlLeft, kNone, {Kind::Qword, 3}, kOwn, 1, true},
                      LoadCase{"ServiceTaskPaneAlwaysNormal", wlLeft, Dword(150), Dword(3), 150, 1, false, true, 0,
                               itServiceTaskPane},
                      LoadCase{"ClientLayoutReadsAndStoresNothing", wlClient, Dword(150), Dword(3), 0, 1}),
    [](const ::testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

TEST_F(RegionTest, LaterPlacementStartsFromTheStateDecidedLast) {
  HostTree tree;
  auto* form = vcl::Create<RegionForm>(nullptr);
  WriteDword(kStateKey, L"Left_State", 3);
  const AppWindowProperty prop = RegionPlacement(tree, wlLeft);
  form->ApplyAppWindowProperty(&prop);
  EXPECT_EQ(form->GetFormRegion()->FState, 3);
  // Takes the stored state away and leaves a new size in its place. The form's default is 1, so
  // the 3 after the second placement can come from the first one alone, while 160 proves that the
  // registry was read again.
  RegDeleteTreeW(HKEY_CURRENT_USER, kScratchRoot);
  WriteDword(kSizeKey, L"Left_Size", 160);
  form->ApplyAppWindowProperty(&prop);
  EXPECT_EQ(form->GetFormRegion()->FState, 3) << "not the default state";
  EXPECT_EQ(form->GetFormRegion()->FSize, 160);
  vcl::Free(form);
}

// Uses the base form with its real key and so stands outside the fixture, whose scratch tree would
// not cover it; RegistryCleanup takes that part.
TEST(RegionKeys, BaseFormStoresUnderItsOwnKeyByLayoutName) {
  const std::wstring key = L"\\Software\\Microsoft\\Office\\Outlook\\AddIns\\VLMForm\\";
  // Must come before the first write, since it notes which part of the path is missing at this
  // moment.
  RegistryCleanup cleanup(key, {L"Bottom_Size", L"Bottom_State"});
  WriteDword(key, L"Bottom_Size", 130);
  WriteDword(key, L"Bottom_State", 3);
  HostTree tree;
  TvlmForm* form = vcl::Create<TvlmForm>(nullptr);
  const AppWindowProperty prop = RegionPlacement(tree, wlBottom);
  form->ApplyAppWindowProperty(&prop);
  EXPECT_EQ(form->GetFormRegion()->FSize, 130);
  EXPECT_EQ(form->GetFormRegion()->FState, 3);
  form->ShowInternal();
  // A change of state stores both values: the state goes from 3 to 1 and the size is written again
  // as 130.
  form->SetRegionState(1);
  EXPECT_EQ(ReadDword(key, L"Bottom_State"), 1);
  EXPECT_EQ(ReadDword(key, L"Bottom_Size"), 130);
  vcl::Free(form);
}

// ---- the host's place ----

TEST_F(RegionTest, AnotherLinksPlaceIsTakenAndTheRegistryNotRead) {
  HostTree tree;
  auto* owner = vcl::Create<RegionForm>(nullptr);
  const AppWindowProperty prop = RegionPlacement(tree, wlLeft);
  owner->ApplyAppWindowProperty(&prop);
  owner->ShowInternal();
  ASSERT_TRUE(owner->FInjected);
  // The later form must find this width, 170 plus a border of 1 on each side, and not the 300
  // planted below.
  owner->SetBounds(0, 0, 170, 10);
  owner->SetRegionState(3);
  // What the registry would give; a read of the bad state would also warn.
  WriteDword(kSizeKey, L"Left_Size", 300);
  // Written after the owner's own changes, which would have overwritten it. 9 is no valid state,
  // so a load would log a warning, and a silent log shows that the registry was left alone.
  WriteDword(kStateKey, L"Left_State", 9);
  auto* other = vcl::Create<RegionForm>(nullptr);
  Log()->Clear();
  other->ApplyAppWindowProperty(&prop);
  EXPECT_EQ(other->GetFormRegion()->FSize, 172) << "the owner's width with its border";
  EXPECT_EQ(other->GetFormRegion()->FState, 3);
  EXPECT_FALSE(LogHas(L"TvlmFormRegion.Load"));
  // A place of another layout does not answer for this one.
  AppWindowProperty top = RegionPlacement(tree, wlTop);
  auto* third = vcl::Create<RegionForm>(nullptr);
  WriteDword(kStateKey, L"Top_State", 2);
  third->ApplyAppWindowProperty(&top);
  EXPECT_EQ(third->GetFormRegion()->FState, 2);
  vcl::Free(third);
  vcl::Free(other);
  vcl::Free(owner);
}

// The host's room limits the pane that shows, never the size the user chose: from a
// host that is small at start-up, or already narrowed by another pane, the pane gets
// its stored size back as the host grows, and the stored value stays as it was.
TEST_F(RegionTest, SmallHostLimitsThePaneNotTheStoredSize) {
  struct Row {
    const char* name;
    bool otherPane;     // a right pane of 600 narrows the host, else the host starts 150 wide
    int32_t paneWidth;  // while the host is small; the newer link takes its room first
  } rows[] = {{"SmallAtStartUp", false, 140}, {"NarrowedByAnotherPane", true, 304}};
  for (const Row& row : rows) {
    // The fixture cleans around the whole test and not between rows, and the row before has stored
    // its sizes and states.
    RegDeleteTreeW(HKEY_CURRENT_USER, kScratchRoot);
    HostTree tree;
    WriteDword(kSizeKey, L"Left_Size", 300);
    // Has an effect only in the row with a second pane, where it becomes the width that narrows
    // the host.
    WriteDword(kSizeKey, L"Right_Size", 600);
    RegionForm* other = nullptr;
    if (row.otherPane) {
      other = vcl::Create<RegionForm>(nullptr);
      const AppWindowProperty right = RegionPlacement(tree, wlRight);
      other->ApplyAppWindowProperty(&right);
      other->ShowInternal();
      ASSERT_TRUE(other->FInjected) << row.name;
    } else {
      tree.Layout(0, 0, 150, HostTree::kHeight);
    }
    const int32_t room = tree.HostRect().right - tree.HostRect().left;
    // Checks the premise: if the host had room for 300, the rest of the row would prove nothing.
    ASSERT_LT(room, 300) << row.name;
    auto* form = vcl::Create<RegionForm>(nullptr);
    const AppWindowProperty left = RegionPlacement(tree, wlLeft);
    Log()->Clear();
    form->ApplyAppWindowProperty(&left);
    // The region keeps the stored 300 even though the room is smaller. The limit is applied to the
    // pane, whose width is measured below.
    EXPECT_EQ(form->GetFormRegion()->FSize, 300) << row.name;
    EXPECT_FALSE(LogHas(L"TvlmFormRegion.Load")) << row.name << ": " << Log()->GetText();
    form->ShowInternal();
    ASSERT_TRUE(form->FInjected) << row.name;
    const HWND pane = form->FContainerPane->Handle();
    const RECT small = vlmtest::RectIn(pane, tree.frame());
    EXPECT_EQ(small.right - small.left, row.paneWidth) << row.name;
    // Changes of state store the size; they must store the chosen one.
    form->SetRegionState(3);
    form->SetRegionState(1);
    EXPECT_EQ(ReadDword(kSizeKey, L"Left_Size"), 300) << row.name;

    // The other pane gives its room back, and the layout without arguments then returns the host
    // to its full size; each row needs one of the two.
    if (other) other->Hide();
    tree.Layout();
    const RECT grown = vlmtest::RectIn(pane, tree.frame());
    // The width is 300 plus 2 for the border, and the remaining 2 are the splitter. The host must
    // begin exactly where the pane ends, at 304.
    EXPECT_EQ(grown.right - grown.left, 304) << row.name << ": the stored width, its border and the splitter";
    EXPECT_EQ(tree.HostRect().left, 304) << row.name;
    form->Hide();
    EXPECT_EQ(ReadDword(kSizeKey, L"Left_Size"), 300) << row.name;
    vcl::Free(form);
    if (other) vcl::Free(other);
  }
}

LRESULT g_fakeAnswer = 0;
LPARAM g_fakeLayout = 0;

// Stands in for a host window that already has a place. It fills in the pair whatever it answers,
// so the rows that answer 1 or 0 show that a filled pair does not count without the 77.
LRESULT CALLBACK FakeHostProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != 0 && msg == WM_VLMGETREGIONPARAM) {
    // Kept so that the test can see which layout the form asked about.
    g_fakeLayout = lParam;
    *reinterpret_cast<RegionStatePair*>(wParam) = {250, 2};
    return g_fakeAnswer;
  }
  return DefWindowProcW(window, msg, wParam, lParam);
}

TEST_F(RegionTest, OnlyTheAnswer77CountsAsAPlace) {
  struct Row {
    LRESULT answer;
    int32_t size;
    int32_t state;
  } rows[] = {{77, 250, 2}, {1, 140, 3}, {0, 140, 3}};
  // The fallback for the rows in which the host's answer does not count. Their values, 140 and 3,
  // differ from the pair 250 and 2, so the source of a result is plain.
  WriteDword(kSizeKey, L"Right_Size", 140);
  WriteDword(kStateKey, L"Right_State", 3);
  for (const Row& row : rows) {
    HostTree tree(FakeHostProc);
    g_fakeAnswer = row.answer;
    // Reset for each row, so that a matching layout proves that this row's form asked the host.
    g_fakeLayout = 0;
    auto* form = vcl::Create<RegionForm>(nullptr);
    const AppWindowProperty prop = RegionPlacement(tree, wlRight);
    form->ApplyAppWindowProperty(&prop);
    EXPECT_EQ(g_fakeLayout, wlRight) << row.answer;
    EXPECT_EQ(form->GetFormRegion()->FSize, row.size) << row.answer;
    EXPECT_EQ(form->GetFormRegion()->FState, row.state) << row.answer;
    vcl::Free(form);
  }
}

// ---- changes of state ----

TEST_F(RegionTest, StateOfAFormNotShownIsOnlyRecorded) {
  HostTree tree;
  auto* form = vcl::Create<RegionForm>(nullptr);
  const AppWindowProperty prop = RegionPlacement(tree, wlLeft);
  form->ApplyAppWindowProperty(&prop);
  // Taken before the change, to show that recording a state does not move the host.
  const RECT before = tree.HostRect();
  form->SetRegionState(2);
  EXPECT_EQ(form->GetFormRegion()->FState, 2);
  // Not even the key is created, as the form has no place yet whose state would be worth keeping.
  EXPECT_FALSE(KeyExists(kStateKey));
  EXPECT_FALSE(form->FContainerPane->PaneShown());
  EXPECT_EQ(tree.HostRect().left, before.left);
  vcl::Free(form);
}

// One change of state on a shown form. formVisible is what must hold afterwards for the form's own
// window, which is a separate matter from the pane around it.
struct Transition {
  const char* name;
  int32_t from;
  int32_t to;
  bool showsPane;  // ShowOnTop ran (the pane caption is written again)
  bool formVisible;
};

void PrintTo(const Transition& t, std::ostream* os) { *os << t.name; }

class RegionStateTest : public RegionTest, public ::testing::WithParamInterface<Transition> {};

TEST_P(RegionStateTest, InjectedFormShowsOrHidesAndStoresTheState) {
  const Transition& t = GetParam();
  HostTree tree;
  auto* form = vcl::Create<RegionForm>(nullptr);
  // The registry is empty here, so the default decides the starting state. It must be set before
  // the placement.
  form->defaultState = t.from;
  form->SetCaption(L"pane");
  const AppWindowProperty prop = RegionPlacement(tree, wlLeft);
  form->ApplyAppWindowProperty(&prop);
  form->ShowInternal();
  ASSERT_TRUE(form->FInjected);
  ASSERT_EQ(form->GetFormRegion()->FState, t.from);
  // A marker. When the pane is shown anew the form's caption is written over it with a leading
  // space, so a caption that is still stale proves that this path did not run.
  form->FContainerPane->SetCaption(L"stale");
  const int32_t size = form->GetFormRegion()->FSize;
  form->SetRegionState(t.to);
  EXPECT_EQ(form->GetFormRegion()->FState, t.to);
  EXPECT_EQ(form->FContainerPane->Caption(), t.showsPane ? L" pane" : L"stale");
  EXPECT_TRUE(form->FContainerPane->PaneShown()) << "a hidden or minimized region keeps its bar or strip";
  EXPECT_EQ(IsWindowVisible(form->Handle()) != FALSE, t.formVisible);
  // The form is a child of the pane just while it is normal; hidden or minimized, its window is
  // taken out of the pane as well.
  EXPECT_EQ(GetParent(form->Handle()) == form->FContainerPane->Handle(), t.formVisible);
  EXPECT_EQ(ReadDword(kStateKey, L"Left_State"), t.to);
  EXPECT_EQ(ReadDword(kSizeKey, L"Left_Size"), size);
  // The host is laid out again: a hidden region leaves only its splitter bar.
  const RECT host = tree.HostRect();
  // The host's left edge tells what is still docked there: the full size when normal, at least
  // something when minimized, and less than the size when hidden.
  if (t.to == 2)
    EXPECT_LT(host.left, size);
  else
    EXPECT_GE(host.left, t.to == 1 ? size : 1);
  vcl::Free(form);
}

// The target alone does not decide. Going to 3 from normal just hides the form, while going to 3
// from hidden has to show the pane again for the strip.
INSTANTIATE_TEST_SUITE_P(Transitions, RegionStateTest,
                         ::testing::Values(Transition{"NormalToHidden", 1, 2, false, false},
                                           Transition{"NormalToMinimizedHides", 1, 3, false, false},
                                           Transition{"HiddenToMinimizedShowsTheStrip", 2, 3, true, false},
                                           Transition{"MinimizedToNormal", 3, 1, true, true},
                                           Transition{"HiddenToNormal", 2, 1, true, true}),
                         [](const ::testing::TestParamInfo<Transition>& info) { return std::string(info.param.name); });

struct SpyRecord {
  WNDPROC next = nullptr;
  int count = 0;
  RegionStatePair pair{};
  LPARAM layout = 0;
} g_spy;

// Copies the pair while the message runs, since the pointer belongs to the sender and may not be
// valid later. The message is then passed on, so the owner really changes its state.
LRESULT CALLBACK SpyProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != 0 && msg == WM_VLMSETREGIONPARAM) {
    ++g_spy.count;
    g_spy.pair = *reinterpret_cast<const RegionStatePair*>(wParam);
    g_spy.layout = lParam;
  }
  return CallWindowProcW(g_spy.next, window, msg, wParam, lParam);
}

TEST_F(RegionTest, FormInAnotherAddInsPlaceAsksItsOwnerAndKeepsTheSize) {
  HostTree tree;
  auto* owner = vcl::Create<RegionForm>(nullptr);
  const AppWindowProperty prop = RegionPlacement(tree, wlLeft);
  owner->ApplyAppWindowProperty(&prop);
  owner->ShowInternal();
  auto* guest = vcl::Create<RegionForm>(nullptr);
  guest->ApplyAppWindowProperty(&prop);
  guest->ShowInternal();
  ASSERT_TRUE(owner->FInjected);
  // The guest counts as visible but holds no place of its own, because the owner already has this
  // layout. A change therefore has to go through the host window to the owner.
  ASSERT_FALSE(guest->FInjected);
  ASSERT_TRUE(guest->GetVisible());
  const int32_t size = owner->GetFormRegion()->FSize;
  g_spy = {};
  g_spy.next =
      reinterpret_cast<WNDPROC>(SetWindowLongPtrW(tree.host(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SpyProc)));
  guest->SetRegionState(2);
  // The spy is taken off right after the one call it is meant to watch, before the forms are
  // freed.
  SetWindowLongPtrW(tree.host(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_spy.next));
  EXPECT_EQ(g_spy.count, 1);
  // A size of -1 asks for the state alone: the owner goes to 2 and its size stays what it was.
  EXPECT_EQ(g_spy.pair.Size, -1);
  EXPECT_EQ(g_spy.pair.State, 2);
  EXPECT_EQ(g_spy.layout, wlLeft);
  EXPECT_EQ(guest->GetFormRegion()->FState, 2);
  EXPECT_EQ(owner->GetFormRegion()->FState, 2);
  EXPECT_EQ(owner->GetFormRegion()->FSize, size);
  EXPECT_EQ(ReadDword(kStateKey, L"Left_State"), 2) << "the owner stored the state";
  vcl::Free(guest);
  vcl::Free(owner);
}

TEST_F(RegionTest, FailedChangeIsLoggedWithTheStateAndRaised) {
  HostTree tree;
  auto* form = vcl::Create<RegionForm>(nullptr);
  const AppWindowProperty prop = RegionPlacement(tree, wlLeft);
  form->ApplyAppWindowProperty(&prop);
  form->ShowInternal();
  // Hiding the region deactivates the form, so this handler makes the change fail halfway.
  form->OnDeactivate = [](TvlmForm*) { throw vcl::Exception(L"deactivation failed"); };
  Log()->Clear();
  EXPECT_THROW(form->SetRegionState(2), vcl::Exception);
  EXPECT_TRUE(LogHas(L"TvlmFormRegion.SetState <2>: deactivation failed")) << Log()->GetText();
  // The new state is recorded before the step that fails and is not taken back when the error is
  // raised.
  EXPECT_EQ(form->GetFormRegion()->FState, 2);
  // Removed before the form is freed, so that a deactivation during the teardown does not throw
  // again.
  form->OnDeactivate = nullptr;
  vcl::Free(form);
}

TEST_F(RegionTest, StoreThatFailsIsLoggedAndTheChangeGoesOn) {
  HostTree tree;
  auto* form = vcl::Create<RegionForm>(nullptr);
  const AppWindowProperty prop = RegionPlacement(tree, wlLeft);
  form->ApplyAppWindowProperty(&prop);
  form->ShowInternal();
  form->keysFail = true;
  Log()->Clear();
  EXPECT_NO_THROW(form->SetRegionState(2));
  EXPECT_TRUE(LogHas(L"TvlmFormRegion.StoreRegion: no key")) << Log()->GetText();
  EXPECT_FALSE(IsWindowVisible(form->Handle()));
  EXPECT_FALSE(KeyExists(kStateKey));
  form->keysFail = false;
  vcl::Free(form);
}

}  // namespace
