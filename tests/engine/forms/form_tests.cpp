#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "classlib/Component.h"
#include "classlib/Exceptions.h"
#include "engine/vlmEngine.h"
#include "engine/base/vlmErrors.h"
#include "engine/base/vlmLog.h"
#include "engine/drawing/vlmTheme.h"
#include "engine/hooks/vlmHooks.h"
#include "engine/vlmWSbcls.h"
#include "xlhost/host.h"

#include "tests/engine/bad_addresses.h"
#include "tests/engine/engine_environment.h"
#include "tests/engine/gdiplus_environment.h"
#include "tests/engine/engine_test_support.h"

using namespace vlm;

namespace {

// A frame with one child that the forms dock beside.
class HostTree : public vlmtest::HostTree {
 public:
  HostTree() : vlmtest::HostTree(L"VlmFormTestWindow") {}
};

using vlmtest::Placement;

// A form that starts in a chosen region state and offers chosen drag targets.
class TestForm : public TvlmForm {
 public:
  using TvlmForm::TvlmForm;
  std::wstring ClassName() const override { return L"TTestForm"; }
  // Read from a field, so a test can set startState after Create and before it applies the record
  // and shows the form.
  int32_t GetDefaultRegionState() override { return startState; }
  // Keys nobody writes: the default state must not come from values other tests stored.
  std::wstring GetRegionSizeKey() override { return L"\\Software\\VlmFormTests\\"; }
  std::wstring GetRegionStateKey() override { return L"\\Software\\VlmFormTests\\"; }
  // Entries are allocated with new, and this class keeps no pointer to them. The null in the
  // middle is deliberate: it shows whether the entry after it keeps index 2 or slides down to 1.
  // The window handles are mere numbers to compare and name no real window.
  void GetDragItems(std::vector<DragItem*>& list) override {
    list.push_back(new DragItem{1, 21, 0, reinterpret_cast<HWND>(0x10), 0});
    list.push_back(nullptr);
    list.push_back(new DragItem{31, 10, 0, reinterpret_cast<HWND>(0x30), 0});
  }
  int32_t startState = 1;
};

// Returns npos when the text is absent, so callers assert that a line was found before they
// compare positions; npos is the largest size_t and would distort an ordering check.
size_t Find(const std::wstring& text, const wchar_t* part) { return text.find(part); }

// ---- construction ----

TEST(FormCreation, StartsHiddenAsAMarkedToolChildOfTheDesktop) {
  // Emptied before the form is made, because the lines looked for below are written during
  // creation.
  Log()->Clear();
  TvlmForm* form = vcl::Create<TvlmForm>(nullptr);
  const HWND window = form->Handle();
  EXPECT_EQ(GetWindowLongPtrW(window, GWLP_USERDATA), VlmFormWindowMark);
  // The mask picks three style bits and the result must equal WS_CHILD alone, so one comparison
  // proves the child bit set and both the visible and caption bits clear.
  EXPECT_EQ(GetWindowLongPtrW(window, GWL_STYLE) & (WS_CHILD | WS_VISIBLE | WS_CAPTION), WS_CHILD);
  EXPECT_NE(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW, 0);
  EXPECT_EQ(GetAncestor(window, GA_PARENT), GetDesktopWindow());
  EXPECT_FALSE(form->GetVisible());
  EXPECT_FALSE(form->FInjected);
  EXPECT_EQ(form->RegionState(), 0);
  // 38 characters with an opening brace fit the usual text form of a GUID: 32 hex digits, 4
  // hyphens and 2 braces.
  EXPECT_EQ(form->FormID.size(), 38u);
  EXPECT_EQ(form->FormID.front(), L'{');
  EXPECT_EQ(form->FRegionWidth, form->FDefaultWidth);
  EXPECT_EQ(form->FDefaultWidth, form->ClientWidth());
  EXPECT_EQ(form->FormParam->Forms, nullptr);
  EXPECT_NE(form->FAppWindow, nullptr);
  EXPECT_EQ(form->FContainerPane->ClassName(), L"TvlmContainerPane");
  // The log lists the newest line first.
  const std::wstring text = Log()->GetText();
  const size_t before = Find(text, L"TvlmForm.Create: Before inherited TForm.Create(AOwner)");
  const size_t after = Find(text, L"TvlmForm.Create: After inherited TForm.Create(AOwner)");
  ASSERT_NE(before, std::wstring::npos);
  ASSERT_NE(after, std::wstring::npos);
  EXPECT_LT(after, before);
  vcl::Free(form);
}

TEST(FormCreation, ExcelFormMakesTheExcelPane) {
  TvlmForm* form = vcl::Create<TvlmXLCustomForm>(nullptr);
  EXPECT_EQ(form->FContainerPane->ClassName(), L"TvlmXLContainerPane");
  vcl::Free(form);
}

// A form whose owner answers the hook request with a chosen object; asked while the form
// is made, so the answer is set before.
TvlmObject* g_hookAnswer = nullptr;
int g_hookRequests = 0;

// Counts and answers code 240 alone; any other query gets null and leaves the counter untouched.
// The answer sits in a global because the query arrives inside Create, before the test holds a
// pointer to the form.
class HookedForm : public TvlmForm {
 public:
  using TvlmForm::TvlmForm;
  TvlmObject* QueryObject(int32_t code) override {
    if (code != 240) return nullptr;
    ++g_hookRequests;
    return g_hookAnswer;
  }
};

// The second case returns a valid object of the wrong type, so the form has to check the type of
// the answer and not just whether it is null. Each form is freed inside the loop, while the hook
// set it points to still exists.
TEST(FormCreation, TakesTheHostsHookSetOnlyWhenTheAnswerIsOne) {
  TvlmCustomHook hooks;
  TvlmObject other;
  struct Case {
    const char* what;
    TvlmObject* answer;
    TvlmCustomHook* expected;
  } const cases[] = {
      {"a hook set", &hooks, &hooks},
      {"another kind of object", &other, nullptr},
      {"nothing", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_hookAnswer = c.answer;
    g_hookRequests = 0;
    auto* form = vcl::Create<HookedForm>(nullptr);
    EXPECT_EQ(g_hookRequests, 1);
    EXPECT_EQ(form->FHook, c.expected);
    vcl::Free(form);
  }
  // The answers are locals of this test, so the global must not keep pointing at one of them after
  // it returns.
  g_hookAnswer = nullptr;
}

// ---- destruction ----

TEST(FormDestruction, StepsRunInOrderAndAFailingStepDoesNotStopTheRest) {
  HostTree tree;
  TvlmForm* form = vcl::Create<TvlmForm>(nullptr);
  const AppWindowProperty prop = Placement(tree, wlLeft);
  form->ApplyAppWindowProperty(&prop);
  form->ShowInternal();
  ASSERT_TRUE(form->FInjected);
  // The handle and the ID are copied now because the form cannot be asked for them once it has
  // been freed.
  const HWND pane = form->FContainerPane->Handle();
  const std::wstring id = form->FormID;
  // The handler throws in the middle of destruction. The exception has to be caught around that
  // one step and logged under its name, DoBeforeDelete, so that the reject and the inherited
  // destructor still run.
  form->OnClose = [](TvlmForm*) { throw vcl::Exception(L"close failed"); };
  // Cleared after the form was shown, so that the positions below compare lines written by
  // destruction alone.
  Log()->Clear();
  vcl::Free(form);
  EXPECT_FALSE(IsWindow(pane));
  EXPECT_TRUE(tree.Restored()) << "VlmReject ran after the failing step";
  const std::wstring text = Log()->GetText();
  const size_t start = Find(text, (L"TvlmForm.Destroy " + id).c_str());
  const size_t failed = Find(text, L"TvlmForm.Destroy (DoBeforeDelete): close failed");
  const size_t reject = Find(text, L"TvlmForm.VlmReject");
  const size_t before = Find(text, L"TvlmForm.Destroy: Before inherited TForm.Destroy");
  const size_t after = Find(text, L"TvlmForm.Destroy: After inherited TFrom.Destroy");
  ASSERT_NE(start, std::wstring::npos);
  ASSERT_NE(failed, std::wstring::npos);
  ASSERT_NE(reject, std::wstring::npos);
  ASSERT_NE(before, std::wstring::npos);
  ASSERT_NE(after, std::wstring::npos);
  // A smaller position means a later line. Read from the bottom up, the checks demand this order:
  // the Destroy line with the ID, VlmReject, before the inherited destructor, after it.
  EXPECT_LT(after, before);
  EXPECT_LT(before, reject);
  EXPECT_LT(reject, start);  // exception texts are kept apart from the message lines
}

// The counterpart of the test above: with nothing injected there is nothing to take out, so
// destruction must not log a reject.
TEST(FormDestruction, NeverShownFormSkipsTheReject) {
  TvlmForm* form = vcl::Create<TvlmForm>(nullptr);
  Log()->Clear();
  vcl::Free(form);
  EXPECT_EQ(Find(Log()->GetText(), L"TvlmForm.VlmReject"), std::wstring::npos);
}

// ---- captions ----

TEST(FormCaption, CutTo59CharactersAndRecordsTo59Bytes) {
  // The rows sit around the limit: 58 and 59 pass whole, while 60 and 80 are both cut to 59.
  struct Row {
    size_t length;
    size_t expected;
  } rows[] = {{0, 0}, {1, 1}, {58, 58}, {59, 59}, {60, 59}, {80, 59}};
  TvlmForm* form = vcl::Create<TvlmForm>(nullptr);
  for (const Row& row : rows) {
    std::wstring caption;
    // The letters cycle through the alphabet, so a caption cut at the wrong end would differ in
    // content and not just in length.
    for (size_t i = 0; i < row.length; ++i) caption += static_cast<wchar_t>(L'a' + i % 26);
    // Starting from another caption makes each row a real change. In the row of length 0, the
    // empty text must replace "x" and cannot pass merely because the caption was empty already.
    form->SetCaption(L"x");
    form->SetCaption(caption);
    EXPECT_EQ(form->GetCaption(), caption.substr(0, row.expected)) << row.length;
    form->InitFormParamStructure();
    // strnlen stops at the end of the field, so a record without a terminator gives a wrong number
    // here instead of a read beyond the array.
    EXPECT_EQ(strnlen(form->FormParam->Caption, kRecordCaptionSize), row.expected) << row.length;
  }
  vcl::Free(form);
}

TEST(FormCaption, SurrogatePairIsNotSplitAndSameCaptionChangesNothing) {
  TvlmForm* form = vcl::Create<TvlmForm>(nullptr);
  // 58 letters and a surrogate pair make 60 UTF-16 units. A plain cut at 59 would keep the first
  // half of the pair, so the form has to drop both halves and end at 58.
  std::wstring caption(58, L'a');
  caption += L"\U0001F600";  // a pair at 58 and 59
  form->SetCaption(caption);
  EXPECT_EQ(form->GetCaption(), std::wstring(58, L'a'));
  // Non-ASCII ANSI text still fits the record's 59 bytes.
  form->SetCaption(std::wstring(59, L'\u00e9'));
  form->InitFormParamStructure();
  EXPECT_EQ(strnlen(form->FormParam->Caption, kRecordCaptionSize), 59u);
  // Reading the record back proves that the accented letters survive the conversion, which the
  // byte count alone would not show.
  EXPECT_EQ(GetRecordCaption(form->FormParam->Caption), std::wstring(59, L'\u00e9'));
  vcl::Free(form);
}

// An empty caption in the record leaves the form's own in place; any text in it replaces that
// caption. The pane shows the same text with one space in front.
TEST(FormCaption, RecordCaptionAppliesUnlessEmptyAndReachesThePane) {
  HostTree tree;
  TvlmForm* form = vcl::Create<TvlmForm>(nullptr);
  form->SetCaption(L"own caption");
  AppWindowProperty prop = Placement(tree, wlLeft, itExcelWorkbookArea, L"");
  form->ApplyAppWindowProperty(&prop);
  EXPECT_EQ(form->GetCaption(), L"own caption");
  vcl::Free(form);
  form = vcl::Create<TvlmForm>(nullptr);
  prop = Placement(tree, wlLeft, itExcelWorkbookArea, L"from the record");
  form->ApplyAppWindowProperty(&prop);
  form->ShowInternal();
  EXPECT_EQ(form->GetCaption(), L"from the record");
  EXPECT_EQ(form->FContainerPane->Caption(), L" from the record");
  vcl::Free(form);
}

// ---- stored settings ----

// Read from its resource TSTOREDFORM; counts every time its window is shown.
class StoredForm : public TvlmForm {
 public:
  using TvlmForm::TvlmForm;
  std::wstring ClassName() const override { return L"TStoredForm"; }
  // Names the one resource the form's settings are read from while it is created.
  std::vector<std::wstring> FormResourceChain() const override { return {L"TStoredForm"}; }
  // Counts messages, so a single showing may add more than one. The test relies only on the value
  // staying zero.
  int shows = 0;

 protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) noexcept override {
    // Both messages are watched because SetWindowPos with SWP_SHOWWINDOW can reveal a window
    // without a WM_SHOWWINDOW. The message is compared before lParam is read as a WINDOWPOS, since
    // it has that meaning for this message only.
    if ((msg == WM_SHOWWINDOW && wParam) ||
        (msg == WM_WINDOWPOSCHANGED && (reinterpret_cast<const WINDOWPOS*>(lParam)->flags & SWP_SHOWWINDOW)))
      ++shows;
    return TvlmForm::WndProc(msg, wParam, lParam);
  }
};

// The stored settings go through the form's own setters: the caption is cut as any
// caption is, Visible only records a wish while the form is read (the window never
// shows), and the border width, auto size and window state keep the form's rules.
TEST(FormResource, StoredSettingsGoThroughTheFormsSetters) {
  Log()->Clear();
  auto* form = vcl::Create<StoredForm>(nullptr);
  EXPECT_EQ(form->GetCaption(), L"A stored caption that runs on well past the fifty-nine char");
  EXPECT_EQ(form->GetCaption().size(), kMaxCaptionLength);
  EXPECT_EQ(form->shows, 0) << "the form window showed while it was read";
  EXPECT_FALSE(IsWindowVisible(form->Handle()));
  EXPECT_FALSE(form->GetVisible());
  EXPECT_EQ(form->BorderWidth(), 1) << "the form ignores a stored border width";
  EXPECT_FALSE(form->FAutoSize);
  EXPECT_EQ(form->FWindowState, vcl::wsNormal);
  EXPECT_EQ(form->FormWindowState(), vcl::wsNormal);
  EXPECT_EQ(form->FDefaultWidth, 200) << "the stored client size";
  EXPECT_EQ(form->FDefaultHeight, 150);
  vcl::Free(form);
}

// ---- placement ----

TEST(FormPlacement, ShownFormIgnoresANewRecordAndServiceFormsAreClient) {
  HostTree tree;
  TvlmForm* form = vcl::Create<TvlmForm>(nullptr);
  AppWindowProperty prop = Placement(tree, wlLeft);
  form->ApplyAppWindowProperty(&prop);
  form->ShowInternal();
  // Differs from the first record in both layout and item type, so either one being taken over by
  // the shown form would be noticed.
  AppWindowProperty other = Placement(tree, wlTop, 10);
  form->ApplyAppWindowProperty(&other);
  EXPECT_EQ(form->FLayout, wlLeft);
  EXPECT_EQ(form->FItemType, itExcelWorkbookArea);
  vcl::Free(form);

  form = vcl::Create<TvlmForm>(nullptr);
  // Has to be set before the record is applied: the same record that asks for wlLeft then gives
  // wlClient.
  form->FServiceForm = true;
  form->ApplyAppWindowProperty(&prop);
  EXPECT_EQ(form->FLayout, wlClient);
  vcl::Free(form);
}

TEST(FormPlacement, ShowWithoutHostWindowOrTwiceDoesNothing) {
  HostTree tree;
  TvlmForm* form = vcl::Create<TvlmForm>(nullptr);
  // No record has been applied yet, so there is no host window to dock beside. The next attempt
  // has a record, but its TargetWindow is null. Both must leave the form hidden and the host
  // untouched.
  form->ShowInternal();
  EXPECT_FALSE(form->GetVisible());
  AppWindowProperty prop = Placement(tree, wlLeft);
  prop.TargetWindow = nullptr;
  form->ApplyAppWindowProperty(&prop);
  form->ShowInternal();
  EXPECT_FALSE(form->GetVisible());
  EXPECT_TRUE(tree.Restored());
  prop = Placement(tree, wlLeft);
  form->ApplyAppWindowProperty(&prop);
  form->ShowInternal();
  // Docking replaces the host's window procedure. The value is kept so that a second ShowInternal
  // can be seen not to hook the host again, and the cleared log shows that the call returned
  // before writing its line.
  const LONG_PTR proc = GetWindowLongPtrW(tree.host(), GWLP_WNDPROC);
  Log()->Clear();
  form->ShowInternal();
  EXPECT_EQ(GetWindowLongPtrW(tree.host(), GWLP_WNDPROC), proc);
  EXPECT_EQ(Find(Log()->GetText(), L"TvlmForm.ShowInternal()"), std::wstring::npos);
  vcl::Free(form);
  EXPECT_TRUE(tree.Restored());
}

// In each state the form is injected and its pane is shown. Only state 1 also makes the form
// window visible, as a child of the pane, and counts as active; in states 2 and 3 the pane stands
// without it.
TEST(FormPlacement, RegionStateDecidesWhetherTheFormWindowShows) {
  struct Row {
    int32_t state;
    bool formVisible;
  } rows[] = {{1, true}, {2, false}, {3, false}};
  for (const Row& row : rows) {
    HostTree tree;
    auto* form = vcl::Create<TestForm>(nullptr);
    form->startState = row.state;
    const AppWindowProperty prop = Placement(tree, wlLeft);
    form->ApplyAppWindowProperty(&prop);
    form->ShowInternal();
    EXPECT_TRUE(form->FInjected) << row.state;
    EXPECT_TRUE(form->FContainerPane->PaneShown()) << row.state;
    // IsWindowVisible returns a BOOL that may be any nonzero value, so it is turned into a bool
    // before the comparison.
    EXPECT_EQ(IsWindowVisible(form->Handle()) != FALSE, row.formVisible) << row.state;
    EXPECT_EQ(GetParent(form->Handle()) == form->FContainerPane->Handle(), row.formVisible) << row.state;
    EXPECT_EQ(form->GetActive(), row.state == 1) << row.state;
    vcl::Free(form);
    EXPECT_TRUE(tree.Restored());
  }
}

TEST(FormPlacement, HideTakesTheFormOutAndItCanBeShownAgain) {
  HostTree tree;
  TvlmForm* form = vcl::Create<TvlmForm>(nullptr);
  // The handlers hold references to these counters, so the form is freed before they go out of
  // scope.
  int activations = 0;
  int deactivations = 0;
  form->OnActivate = [&](TvlmForm*) { ++activations; };
  form->OnDeactivate = [&](TvlmForm*) { ++deactivations; };
  const AppWindowProperty prop = Placement(tree, wlLeft);
  form->ApplyAppWindowProperty(&prop);
  form->ShowInternal();
  EXPECT_EQ(activations, 1);
  form->Hide();
  EXPECT_EQ(deactivations, 1);
  EXPECT_FALSE(form->GetVisible());
  EXPECT_FALSE(form->FInjected);
  EXPECT_FALSE(IsWindowVisible(form->Handle()));
  EXPECT_FALSE(form->FContainerPane->PaneShown());
  EXPECT_TRUE(tree.Restored());
  // No new record is applied: the placement given before the first showing has to survive Hide.
  form->ShowInternal();
  EXPECT_TRUE(form->FInjected);
  EXPECT_EQ(activations, 2);
  vcl::Free(form);
  EXPECT_TRUE(tree.Restored());
}

// While the mode is on, SetVisible changes what GetVisible reports and leaves the window hidden.
// When the mode ends, the recorded wish must not count as visible for this form, which no record
// has placed.
TEST(FormPlacement, ShowUpdateModeOnlyRecordsTheWish) {
  TvlmForm* form = vcl::Create<TvlmForm>(nullptr);
  form->SetShowUpdate(true);
  form->SetVisible(true);
  EXPECT_TRUE(form->GetVisible());
  form->SetVisible(false);
  form->SetVisible(true);
  EXPECT_FALSE(IsWindowVisible(form->Handle()));
  form->SetShowUpdate(false);
  EXPECT_FALSE(form->GetVisible());
  vcl::Free(form);
}

// ---- sizes ----

struct BoundsCase {
  const char* name;
  int32_t layout;
  // Whether ShowInternal runs before the resize; without it the form takes the size it is asked
  // for.
  bool injected;
  int width;
  int height;
  int expectedWidth;   // -1: the width before the call
  int expectedHeight;  // -1: the height before the call
};

class FormBoundsTest : public ::testing::TestWithParam<BoundsCase> {};

// Once injected, a form controls just one direction. Left and right layouts accept the width and
// keep the height, top and bottom ones the reverse. The request always names both, so the ignored
// one is tested too.
TEST_P(FormBoundsTest, RegionControlsTheSize) {
  const BoundsCase& c = GetParam();
  HostTree tree;
  TvlmForm* form = vcl::Create<TvlmForm>(nullptr);
  AppWindowProperty prop = Placement(tree, c.layout);
  prop.Splitter = 1;
  form->ApplyAppWindowProperty(&prop);
  if (c.injected) form->ShowInternal();
  ASSERT_EQ(form->FInjected, c.injected);
  // Read after docking, since docking may itself have resized the form; these are the values that
  // -1 in the table stands for.
  const int width = form->Width();
  const int height = form->Height();
  form->SetBounds(0, 0, c.width, c.height);
  EXPECT_EQ(form->Width(), c.expectedWidth < 0 ? width : c.expectedWidth);
  EXPECT_EQ(form->Height(), c.expectedHeight < 0 ? height : c.expectedHeight);
  vcl::Free(form);
}

// Dock layouts have a least size: a width of 50 becomes 74 and a height of 20 becomes 33, while
// 180 and 80 pass unchanged and 33 tests the limit itself. The case names become part of the test
// names, so they must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Layouts, FormBoundsTest,
                         ::testing::Values(BoundsCase{"NotInjectedAsAsked", wlLeft, false, 150, 120, 150, 120},
                                           BoundsCase{"LeftKeepsHeight", wlLeft, true, 150, 120, 150, -1},
                                           BoundsCase{"RightKeepsHeight", wlRight, true, 210, 50, 210, -1},
                                           BoundsCase{"TopKeepsWidth", wlTop, true, 150, 120, -1, 120},
                                           BoundsCase{"BottomKeepsWidth", wlBottom, true, 30, 90, -1, 90},
                                           BoundsCase{"DockLeftAtLeast74", wlDockLeft, true, 50, 120, 74, -1},
                                           BoundsCase{"DockLeftWide", wlDockLeft, true, 180, 120, 180, -1},
                                           BoundsCase{"DockRightAtLeast74", wlDockRight, true, 10, 120, 74, -1},
                                           BoundsCase{"DockTopAtLeast33", wlDockTop, true, 150, 20, -1, 33},
                                           BoundsCase{"DockBottomAtLeast33", wlDockBottom, true, 150, 33, -1, 33},
                                           BoundsCase{"DockBottomHigh", wlDockBottom, true, 150, 80, -1, 80}),
                         [](const ::testing::TestParamInfo<BoundsCase>& info) { return std::string(info.param.name); });

TEST(FormBounds, LeftWidthBecomesTheRegionAndTheHostMakesRoom) {
  HostTree tree;
  TvlmForm* form = vcl::Create<TvlmForm>(nullptr);
  AppWindowProperty prop = Placement(tree, wlLeft);
  prop.Splitter = 1;
  form->ApplyAppWindowProperty(&prop);
  form->ShowInternal();
  form->SetBounds(0, 0, 150, 10);
  EXPECT_EQ(form->FRegionWidth, 150);
  RECT rect{};
  GetWindowRect(tree.host(), &rect);
  // GetWindowRect answers in screen coordinates. Mapping the rectangle as two points into the
  // frame makes the expected left edge independent of where the frame lies on the screen.
  MapWindowPoints(nullptr, tree.frame(), reinterpret_cast<POINT*>(&rect), 2);
  EXPECT_EQ(rect.left, 156);  // the region, its single border and the splitter
  vcl::Free(form);
}

// The extent is the region's size across its docked side plus its edges. With a border of 1, a
// width of 100 gives 102 and a height of 80 gives 82. Without a border, a permanent header adds
// one line to a top region, 81, and nothing to a left one. A client layout has no extent and gives
// 0.
TEST(FormRegion, ExtentsFollowBorderAndHeader) {
  struct Row {
    uint8_t border;
    bool alwaysHeader;
    int32_t layout;
    int32_t expected;  // for a region of 100 x 80
  } rows[] = {
      {1, false, wlLeft, 102}, {1, false, wlTop, 82},   {0, false, wlTop, 80},        {0, true, wlTop, 81},
      {0, true, wlLeft, 100},  {1, false, wlClient, 0}, {1, false, wlDockBottom, 82},
  };
  for (const Row& row : rows) {
    TvlmForm* form = vcl::Create<TvlmForm>(nullptr);
    form->FRegionBorder = row.border;
    form->FAlwaysShowHeader = row.alwaysHeader;
    form->FLayout = row.layout;
    form->FRegionWidth = 100;
    form->FRegionHeight = 80;
    // A value that no row expects, so the 0 for wlClient must really be written by the call.
    int32_t extent = -5;
    form->GetRegionExtent(extent);
    EXPECT_EQ(extent, row.expected) << int(row.border) << row.alwaysHeader << " " << row.layout;
    // Feeding the extent back must undo the sum, 102 to 100 for the first row. The client layout
    // is left out of the check because its extent of 0 carries no size to recover.
    form->SetRegionExtent(extent);
    if (row.layout != wlClient) {
      EXPECT_EQ(form->FRegionWidth, 100);
      EXPECT_EQ(form->FRegionHeight, 80);
    }
    vcl::Free(form);
  }
}

// The steps build on one another. The sides are bits: 15 is all four and 2 a single one, left by
// the permanent header when the border is 0. Floating is switched on while the border is still 0,
// so the width of 6 and all four sides show that it overrides both settings.
TEST(FormQueries, BorderSidesAndKinds) {
  TvlmForm* form = vcl::Create<TvlmForm>(nullptr);
  EXPECT_EQ(form->GetBorderSides(), 15u);
  form->FRegionBorder = 0;
  EXPECT_EQ(form->GetBorderSides(), 0u);
  form->FAlwaysShowHeader = true;
  EXPECT_EQ(form->GetBorderSides(), 2u);
  EXPECT_EQ(form->GetBorderWidth(), 0);
  form->FFloating = true;
  EXPECT_EQ(form->GetBorderWidth(), 6);
  EXPECT_EQ(form->GetBorderSides(), 15u);
  for (int32_t type : {12, 13, 14, 15, 16, 17, 32, 33, 100}) {
    form->FItemType = type;
    EXPECT_TRUE(form->IsExemptItemType()) << type;
  }
  for (int32_t type : {0, 10, 11, 18, 21, 110}) {
    form->FItemType = type;
    EXPECT_TRUE(form->IsEmbeddedItemType()) << type;
  }
  form->FItemType = itReadingPaneRegion;
  form->FHostVersion = hvVersion11;
  EXPECT_FALSE(form->UsesAppWindowController());
  form->FLayout = wlBottom;
  EXPECT_EQ(form->GetRegionValuePrefix(), L"Bottom");
  // The dock variant does not share the prefix of wlBottom; it falls through to "Unknown".
  form->FLayout = wlDockBottom;
  EXPECT_EQ(form->GetRegionValuePrefix(), L"Unknown");
  vcl::Free(form);
}

TEST(FormBackground, OfficeThemeColourDarkenedFromVersion11On) {
  struct Row {
    int32_t hostVersion;
    bool themed;
  } rows[] = {{hvVersion9, false}, {hvVersion10, false}, {hvVersion11, true}, {hvVersion12, true}};
  for (const Row& row : rows) {
    TvlmForm* form = vcl::Create<TvlmXLCustomForm>(nullptr);
    // Stops the test here, because the theme is dereferenced below to work out the expected
    // colour.
    ASSERT_NE(form->FTheme, nullptr);
    const COLORREF saved = form->Color();
    EXPECT_EQ(form->FSavedColor, saved);
    // Versions 9 and 10 must leave the colour as it was. From 11 on it is the theme's background
    // darkened by 5. A new form for each row keeps one row's colour out of the next.
    form->ApplyOfficeTheme(row.hostVersion);
    const COLORREF expected = row.themed ? ARGBToColorRef(DarkenColor(form->FTheme->FBackgroundColor, 5)) : saved;
    EXPECT_EQ(form->Color(), expected) << row.hostVersion;
    EXPECT_EQ(form->GetBackgroundColor(), expected) << row.hostVersion;
    vcl::Free(form);
  }
}

// ---- events ----

TEST(FormEvents, SplitterMoveAsksTheHandlerByLayout) {
  // The handler is given the proposed size, which the test turns back into a difference. For a
  // movement of 5, 7 a left region grows by 5 and a right one shrinks by 5; a top one grows by 7
  // and a bottom one shrinks by 7. The client layout never calls the handler.
  struct Row {
    int32_t layout;
    POINT delta;
    int expectedWidth;  // relative to the form's size; -1000 = no call
    int expectedHeight;
  } rows[] = {
      {wlLeft, {5, 7}, 5, 0},    {wlDockRight, {5, 7}, -5, 0},     {wlTop, {5, 7}, 0, 7},
      {wlBottom, {5, 7}, 0, -7}, {wlClient, {5, 7}, -1000, -1000},
  };
  for (const Row& row : rows) {
    TvlmForm* form = vcl::Create<TvlmForm>(nullptr);
    form->FLayout = row.layout;
    // With no handler assigned, the move is accepted in every layout.
    EXPECT_TRUE(form->DoVlmSplitterMove(row.delta));
    int width = -1000;
    int height = -1000;
    form->OnVLMSplitterMove = [&](int32_t w, int32_t h, bool& cancel) {
      width = w - form->Width();
      height = h - form->Height();
      // Cancelling is what turns the result into false, so a refused move also proves that the
      // handler's answer was read.
      cancel = true;
    };
    const bool accepted = form->DoVlmSplitterMove(row.delta);
    if (row.expectedWidth == -1000) {
      EXPECT_TRUE(accepted);
      EXPECT_EQ(width, -1000);
    } else {
      EXPECT_FALSE(accepted);
      EXPECT_EQ(width, row.expectedWidth) << row.layout;
      EXPECT_EQ(height, row.expectedHeight) << row.layout;
    }
    vcl::Free(form);
  }
}

// Keeps the last error and its location, so a test can check what the form reports instead of
// letting the exception out.
struct RecordingManager : TvlmExceptionManager {
  std::wstring location;
  std::wstring message;
  void ProcessError(const std::exception& error, const std::wstring& where) override {
    location = where;
    message = vcl::ExceptionMessage(error);
  }
};

TEST(FormEvents, DragOverMinimizedAnswersLandInTheSendersRecord) {
  TvlmForm* form = vcl::Create<TvlmForm>(nullptr);
  DragOverMinimizedParams params{MK_LBUTTON, 30, 40, nullptr, DROPEFFECT_MOVE, 0};
  // 77 says that the message was handled, even when no handler is assigned; a null record, tried
  // further down, gives 0.
  EXPECT_EQ(SendMessageW(form->Handle(), WM_VLMDRAGOVERMINIMIZED, 0, reinterpret_cast<LPARAM>(&params)), 77);
  POINT seen{};
  form->OnVLMDragOverMinimized = [&](IDataObject*, DWORD keys, POINT pt, DWORD& effect, BOOL& expand) {
    seen = pt;
    EXPECT_EQ(keys, static_cast<DWORD>(MK_LBUTTON));
    // Effect and expand are references, so these values must appear in params, the sender's own
    // record, once SendMessage returns.
    effect = DROPEFFECT_NONE;
    expand = TRUE;
  };
  EXPECT_EQ(SendMessageW(form->Handle(), WM_VLMDRAGOVERMINIMIZED, 0, reinterpret_cast<LPARAM>(&params)), 77);
  EXPECT_EQ(seen.x, 30);
  EXPECT_EQ(seen.y, 40);
  EXPECT_EQ(params.dwEffect, static_cast<DWORD>(DROPEFFECT_NONE));
  EXPECT_TRUE(params.Expand);
  EXPECT_EQ(SendMessageW(form->Handle(), WM_VLMDRAGOVERMINIMIZED, 0, 0), 0);

  RecordingManager manager;
  ExceptionManagerInstance = &manager;
  form->OnVLMDragOverMinimized = [](IDataObject*, DWORD, POINT, DWORD&, BOOL&) {
    throw vcl::Exception(L"drop handler failed");
  };
  form->DoVlmDragOverMinimized(&params);
  // Reset before the manager, a local, is destroyed; otherwise the global would point at a dead
  // object.
  ExceptionManagerInstance = nullptr;
  EXPECT_EQ(manager.location, L"TvlmForm.DoVlmDragOverMinimized");
  EXPECT_EQ(manager.message, L"drop handler failed");
  vcl::Free(form);
}

// Any process may post the form's registered messages: what they point at is checked.
TEST(FormInput, GarbageSentOrPostedChangesNothing) {
  HostTree tree;
  TvlmForm* form = vcl::Create<TvlmForm>(nullptr);
  const AppWindowProperty prop = Placement(tree, wlLeft);
  form->ApplyAppWindowProperty(&prop);
  form->ShowInternal();
  int raised = 0;
  // Would change the effect and count the call, so a garbage record that got as far as the handler
  // would show up in both checks below.
  form->OnVLMDragOverMinimized = [&](IDataObject*, DWORD, POINT, DWORD& effect, BOOL& expand) {
    ++raised;
    effect = DROPEFFECT_NONE;
    expand = TRUE;
  };
  vlmtest::BadAddresses bad;
  // Noted before any message is sent, as the value that WM_VLMSETOLDPROC must not replace with a
  // bad one.
  const WNDPROC next = form->FAppWindow->FNextWndProc;
  WNDPROC data = vlmtest::DataAsProcedure();
  // A record whose data object has a method table of data.
  const void* table[12] = {};
  for (const void*& entry : table) entry = reinterpret_cast<const void*>(data);
  // A COM object begins with a pointer to its method table, so the address of this variable looks
  // like an IDataObject whose 12 methods, three from IUnknown and nine of its own, all lead into
  // data.
  const void* const fakeObject = table;
  DragOverMinimizedParams fakeData{
      MK_LBUTTON, 1, 2, reinterpret_cast<IDataObject*>(const_cast<void**>(&fakeObject)), DROPEFFECT_MOVE, 0};
  struct Row {
    std::string name;
    UINT msg;
    LPARAM lParam;
  };
  std::vector<Row> rows = {
      {"setoldproc: data as next procedure", WM_VLMSETOLDPROC, reinterpret_cast<LPARAM>(&data)},
      {"dragoverminimized: data object of data", WM_VLMDRAGOVERMINIMIZED, reinterpret_cast<LPARAM>(&fakeData)}};
  // The two messages need different bad addresses: the first has its lParam read, while the second
  // also has answers written into its record, so memory that cannot be written must be refused
  // there too.
  for (const vlmtest::BadAddress& b : bad.Unreadable())
    rows.push_back({std::string("setoldproc at ") + b.name, WM_VLMSETOLDPROC, b.value});
  for (const vlmtest::BadAddress& b : bad.Unwritable())
    rows.push_back({std::string("dragoverminimized at ") + b.name, WM_VLMDRAGOVERMINIMIZED, b.value});
  // Each sent message must return 0 and leave a warning marked "*!* ". Clearing the log for each
  // row ties the warning to that row.
  for (const Row& row : rows) {
    Log()->Clear();
    EXPECT_EQ(SendMessageW(form->Handle(), row.msg, 0, row.lParam), 0) << row.name;
    EXPECT_NE(Find(Log()->GetText(), L"*!* "), std::wstring::npos) << row.name << ": no warning";
  }
  // The same rows arrive once more through the message queue. A posted message returns no result,
  // so the form's state is checked after pumping; the rows and the records they point to stay
  // alive until then.
  for (const Row& row : rows) PostMessageW(form->Handle(), row.msg, 0, row.lParam);
  xlhost::Host::Pump(50);
  EXPECT_EQ(form->FAppWindow->FNextWndProc, next);
  EXPECT_EQ(raised, 0);
  EXPECT_EQ(fakeData.dwEffect, static_cast<DWORD>(DROPEFFECT_MOVE));
  EXPECT_TRUE(form->FInjected);
  SendMessageW(tree.host(), WM_NULL, 0, 0);  // the chain still calls real procedures
  vcl::Free(form);
  EXPECT_TRUE(tree.Restored());
}

// ---- drag items ----

DragItems g_received{};
// Copied while the message is being handled, so the checks do not depend on how long the sender
// keeps the array behind Items.
std::vector<DragItem> g_receivedItems;

LRESULT CALLBACK OverlayProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The test for zero keeps WM_NULL from matching should the message id be 0, the value
  // RegisterWindowMessage returns when it fails.
  if (msg != 0 && msg == WM_VLMSETDRAGITEMS && lParam) {
    g_received = *reinterpret_cast<DragItems*>(lParam);
    g_receivedItems.assign(g_received.Items, g_received.Items + g_received.Count);
    return 77;
  }
  return DefWindowProcW(window, msg, wParam, lParam);
}

TEST(FormDragItems, EveryEntryIsCopiedAtItsOwnIndex) {
  const HWND overlay = vlmtest::CreateTestWindow(L"VlmFormTestOverlay", OverlayProc, WS_POPUP, 0, 0, 10, 10);
  auto* form = vcl::Create<TestForm>(nullptr);
  form->SendDragItems(overlay);
  // The null entry counts too, and its slot arrives with Layouts 0. Had it been skipped, the third
  // item would sit at index 1 and the count would be 2.
  EXPECT_EQ(g_received.Count, 3);
  EXPECT_EQ(g_received.Enabled, -1);
  ASSERT_EQ(g_receivedItems.size(), 3u);
  EXPECT_EQ(g_receivedItems[0].Layouts, 1);
  EXPECT_EQ(g_receivedItems[0].TargetWindow, reinterpret_cast<HWND>(0x10));
  EXPECT_EQ(g_receivedItems[1].Layouts, 0);
  EXPECT_EQ(g_receivedItems[2].ItemType, 10);
  EXPECT_EQ(g_receivedItems[2].TargetWindow, reinterpret_cast<HWND>(0x30));
  vcl::Free(form);
  DestroyWindow(overlay);
}

// ---- clip region ----

TEST(FormClipRegion, PaneRectangleIsXoredIntoTheRegion) {
  HostTree tree;
  TvlmForm* form = vcl::Create<TvlmForm>(nullptr);
  const AppWindowProperty prop = Placement(tree, wlLeft);
  form->ApplyAppWindowProperty(&prop);
  // The test owns this region and deletes it at the end; UpdateClipRegion changes it in place.
  const HRGN region = CreateRectRgn(0, 0, 1000, 1000);
  form->UpdateClipRegion(region);  // not injected: unchanged
  EXPECT_TRUE(PtInRegion(region, 5, 5));
  form->ShowInternal();
  RECT pane{};
  GetWindowRect(form->FContainerPane->Handle(), &pane);
  // An empty pane rectangle would leave the region as it was, and the next check would fail for a
  // misleading reason.
  ASSERT_GT(pane.right - pane.left, 0);
  form->UpdateClipRegion(region);
  // Exclusive or removes the part where both overlap, so a point under the pane drops out, while
  // one at 850, beyond the pane, stays in.
  EXPECT_FALSE(PtInRegion(region, 5, 5));
  EXPECT_TRUE(PtInRegion(region, 850, 5));
  DeleteObject(region);
  vcl::Free(form);
}

}  // namespace
