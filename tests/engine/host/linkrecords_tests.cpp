// What the link makes of the records its messages carry: the region rows, the form
// record rows, and records that can be read but say nothing a host window could take.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "classlib/Component.h"
#include "engine/base/vlmLog.h"
#include "engine/forms/vlmContainer.h"
#include "engine/forms/vlmFormRegion.h"
#include "engine/pane/vlmContainerPane.h"
#include "engine/vlmWSbcls.h"
#include "tests/engine/engine_environment.h"
#include "tests/engine/engine_test_support.h"
#include "tests/engine/gdiplus_environment.h"

using namespace vlm;

namespace {

// A captioned, bordered frame away from the screen origin, as a real host's is.
class Tree : public vlmtest::HostTree {
 public:
  Tree() : vlmtest::HostTree(L"VlmLinkRecordsFrame", L"VlmLinkRecordsHost") {
    SetWindowLongPtrW(frame(), GWL_STYLE, WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN);
    SetWindowTextW(frame(), L"Link records");
    SetWindowPos(frame(), nullptr, 70, 50, 900, 700, SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  }
};

vlmtest::StoredRegionsForgotten g_forgotten;

TvlmForm* Show(const Tree& tree, int32_t layout, bool header = false) {
  auto* form = vcl::Create<TvlmForm>(nullptr);
  AppWindowProperty prop = vlmtest::Placement(tree, layout);
  prop.AlwaysShowHeader = header ? 1 : 0;
  prop.Splitter = 1;
  form->ApplyAppWindowProperty(&prop);
  form->ShowInternal();
  return form;
}

template <class T>
LPARAM At(T* p) {
  return reinterpret_cast<LPARAM>(p);
}

bool LogHas(const std::wstring& text) { return Log()->GetText().find(text) != std::wstring::npos; }

// The header's height goes into the asked size along the top and bottom edges only.
TEST(LinkRegionRows, RegionSizeCountsTheHeaderAlongTopAndBottom) {
  Tree tree;
  TvlmForm* form = Show(tree, wlTop, true);
  ASSERT_TRUE(form->FInjected);
  TvlmContainerPane* pane = form->FContainerPane;
  ASSERT_NE(pane, nullptr);
  ASSERT_TRUE(pane->IsHeaderVisible());
  const struct {
    int32_t layout;
    bool header;
  } rows[] = {{wlTop, true},      {wlBottom, true},     {wlDockTop, true},     {wlDockBottom, true},
              {wlLeft, false},    {wlRight, false},     {wlDockLeft, false},   {wlDockRight, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(LayoutName(row.layout));
    // Only the link's layout decides the row.
    form->FLayout = row.layout;
    const int32_t header = pane->GetHeaderHeight();
    ASSERT_GT(header, 0);
    RegionStatePair pair{-5, -5};
    ASSERT_EQ(SendMessageW(tree.host(), WM_VLMGETREGIONSIZE, At(&pair), row.layout), VlmMessageAck);
    EXPECT_EQ(pair.Size, pane->GetRegionExtent() + (row.header ? header : 0));
    EXPECT_EQ(pair.State, form->GetFormRegion()->FState);
  }
  form->FLayout = wlTop;
  vcl::Free(form);
  EXPECT_TRUE(tree.Restored());
}

TEST(LinkRegionRows, SetRegionParamTakesASizeAboveZeroAndAStateCode) {
  Tree tree;
  TvlmForm* form = Show(tree, wlLeft);
  TvlmFormRegion* region = form->GetFormRegion();
  ASSERT_NE(region, nullptr);
  ASSERT_TRUE(form->FInjected);
  const struct {
    const char* name;
    RegionStatePair pair;
    LRESULT answer;
    int32_t size;   // the region's size afterwards; 0: as before
    uint8_t state;  // the region's state afterwards; 0: as before
  } rows[] = {
      {"a size above 0", {150, 0}, 77, 150, 0},
      {"size 0 leaves it", {0, 0}, 77, 0, 0},
      {"size -1 leaves it", {-1, 0}, 77, 0, 0},
      {"a state code", {0, 2}, 77, 0, 2},
      {"size beyond 32767", {40000, 0}, 0, 0, 0},
      {"no state code", {0, 4}, 0, 0, 0},
      {"a negative state", {0, -1}, 0, 0, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const int32_t sizeBefore = region->FSize;
    const uint8_t stateBefore = region->FState;
    Log()->Clear();
    RegionStatePair pair = row.pair;
    EXPECT_EQ(SendMessageW(tree.host(), WM_VLMSETREGIONPARAM, At(&pair), wlLeft), row.answer);
    EXPECT_EQ(region->FSize, row.size ? row.size : sizeBefore);
    EXPECT_EQ(region->FState, row.state ? row.state : stateBefore);
    EXPECT_EQ(LogHas(L"*!* WM_VLMSETREGIONPARAM"), row.answer == 0);
  }
  vcl::Free(form);
}

// The entry of a tab takes the kind and layout its form now reports, and the message
// goes on down the chain.
TEST(LinkFormRows, UpdateFormParamUpdatesTheTabsEntry) {
  Tree tree;
  TvlmForm* owner = Show(tree, wlLeft);
  TvlmForm* tab = Show(tree, wlLeft);
  ASSERT_TRUE(owner->FInjected);
  ASSERT_FALSE(tab->FInjected);
  ASSERT_EQ(owner->FContainer->Count(), 2);
  ASSERT_EQ(owner->FContainer->Entry(1)->FormWindow, tab->Handle());
  tab->InitFormParamStructure();
  FormParam changed = *tab->FormParam;
  changed.Layout = wlRight;
  changed.ItemType = 11;
  SendMessageW(tree.host(), WM_VLMUPDATEFORMPARAM, 0, At(&changed));
  EXPECT_EQ(owner->FContainer->Entry(1)->Layout, wlRight);
  EXPECT_EQ(owner->FContainer->Entry(1)->ItemType, 11);
  EXPECT_EQ(owner->FContainer->Entry(0)->Layout, wlLeft);
  vcl::Free(tab);
  vcl::Free(owner);
  EXPECT_TRUE(tree.Restored());
}

// Readable records that say what no host window or form could be: answered 0 with a
// warning, and the link's wanted position, the region and the tabs stay as they were.
TEST(LinkMeaning, ReadableRecordsThatMeanNothingChangeNothing) {
  Tree tree;
  TvlmForm* owner = Show(tree, wlLeft);
  TvlmForm* tab = Show(tree, wlLeft);
  ASSERT_EQ(owner->FContainer->Count(), 2);
  TAppWindow& link = *owner->FAppWindow;
  tab->InitFormParamStructure();
  const FormParam good = *tab->FormParam;
  static int data[16] = {};
  const WNDPROC dataProc = reinterpret_cast<WNDPROC>(reinterpret_cast<void*>(data));
  const HWND gone = [] {
    const HWND w = vlmtest::CreateTestWindow(L"VlmLinkRecordsGone", DefWindowProcW, WS_POPUP, 0, 0, 1, 1);
    DestroyWindow(w);
    return w;
  }();

  struct Row {
    const char* name;
    UINT msg;
    WPARAM wParam;
    std::vector<char> record;  // in lParam, or in wParam when wParam is ~0
    const wchar_t* warning;
  };
  auto bytes = [](const auto& value) {
    std::vector<char> b(sizeof(value));
    std::memcpy(b.data(), &value, sizeof(value));
    return b;
  };
  auto position = [&](int x, int y, int cx, int cy, HWND window = nullptr) {
    WINDOWPOS p{};
    p.hwnd = window;
    p.x = x, p.y = y, p.cx = cx, p.cy = cy;
    return bytes(p);
  };
  auto form = [&](auto change) {
    FormParam p = good;
    change(p);
    return bytes(p);
  };
  const std::vector<Row> rows = {
      {"negative width", WM_VLMSETMAINPOS, 0, position(10, 10, -1, 300), L"WM_VLMSETMAINPOS"},
      {"beyond 32767", WM_VLMSETMAINPOS, 0, position(32767, 32767, 32767, 32767), L"WM_VLMSETMAINPOS"},
      {"far left", WM_VLMSETMAINPOS, 0, position(-40000, 0, 100, 100), L"WM_VLMSETMAINPOS"},
      {"a gone window", WM_VLMSETMAINPOS, 0, position(0, 0, 700, 500, gone), L"WM_VLMSETMAINPOS"},
      {"layout 3", WM_VLMADDFORM, 0, form([](FormParam& p) { p.Layout = 3; }), L"WM_VLMADDFORM"},
      {"data as procedure", WM_VLMADDFORM, 0, form([&](FormParam& p) { p.NextWindowProc = dataProc; }),
       L"WM_VLMADDFORM"},
      {"a host window gone", WM_VLMADDFORM, 0, form([&](FormParam& p) { p.HostWindow = gone; }), L"WM_VLMADDFORM"},
      {"kind 300", WM_VLMADDFORM, 0, form([](FormParam& p) { p.ItemType = 300; }), L"WM_VLMADDFORM"},
      {"count 1000", WM_VLMADDFORM, 0, form([](FormParam& p) { p.FormCount = 1000; }), L"WM_VLMADDFORM"},
      {"wanted position beyond", WM_VLMADDFORM, 0, form([](FormParam& p) { p.MainPosition.cx = 70000; }),
       L"WM_VLMADDFORM"},
      {"update with data as procedure", WM_VLMUPDATEFORMPARAM, 0,
       form([&](FormParam& p) { p.WindowProc = dataProc; }), L"WM_VLMUPDATEFORMPARAM"},
      {"activate a gone form", WM_VLMSETACTIVATE, 0, form([&](FormParam& p) { p.FormWindow = gone; }),
       L"WM_VLMSETACTIVATE"},
      {"splitter far away", WM_VLMCOMMAND, vlmSplitterMove, bytes(POINT{50000, 0}), L"vlmSplitterMove"},
      {"highlight of layout 3", WM_VLMCOMMAND, vlmHighlight, bytes(HighlightParams{100, 3, 3, 0, owner->Handle()}),
       L"vlmHighlight"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const WINDOWPOS wanted = link.FWantedPosition;
    const RECT host = tree.HostRect();
    const int count = owner->FContainer->Count();
    const int32_t size = owner->GetFormRegion()->FSize;
    std::vector<char> record = row.record;
    Log()->Clear();
    EXPECT_EQ(SendMessageW(tree.host(), row.msg, row.wParam, At(record.data())), 0);
    EXPECT_TRUE(LogHas(std::wstring(L"*!* ")));
    EXPECT_TRUE(LogHas(row.warning));
    EXPECT_EQ(std::memcmp(&link.FWantedPosition, &wanted, sizeof(wanted)), 0);
    const RECT hostAfter = tree.HostRect();
    EXPECT_TRUE(EqualRect(&host, &hostAfter));
    EXPECT_EQ(owner->FContainer->Count(), count);
    EXPECT_EQ(owner->GetFormRegion()->FSize, size);
    EXPECT_TRUE(owner->FInjected);
  }
  // A handed-on place whose size, state or list says nothing.
  FormParam listed = good;
  FormParam entries[2] = {*owner->FormParam, good};
  entries[1].WindowProc = dataProc;
  listed.Forms = entries;
  listed.FormCount = 2;
  const struct {
    const char* name;
    RegionStatePair pair;
    const FormParam* param;
  } places[] = {{"size beyond 32767", {40000, 1}, &good},
                {"state 9", {100, 9}, &good},
                {"an entry with data as procedure", {100, 1}, &listed}};
  for (const auto& place : places) {
    SCOPED_TRACE(place.name);
    RegionStatePair pair = place.pair;
    Log()->Clear();
    EXPECT_EQ(SendMessageW(tree.host(), WM_VLMSETCONTAINER, reinterpret_cast<WPARAM>(&pair), At(place.param)), 0);
    EXPECT_TRUE(LogHas(L"*!* WM_VLMSETCONTAINER"));
    EXPECT_FALSE(tab->FInjected);
    EXPECT_EQ(owner->FContainer->Count(), 2);
  }
  // The good record still goes through, so the rows above were refused for what they say.
  FormParam renamed = good;
  renamed.Layout = wlRight;
  SendMessageW(tree.host(), WM_VLMUPDATEFORMPARAM, 0, At(&renamed));
  EXPECT_EQ(owner->FContainer->Entry(1)->Layout, wlRight);
  vcl::Free(tab);
  vcl::Free(owner);
  EXPECT_TRUE(tree.Restored());
}

// The bytes of this program's own image as every record of the link: readable, and
// nothing a host window could take.
TEST(LinkMeaning, BytesOfTheImageAreNoRecords) {
  Tree tree;
  TvlmForm* owner = Show(tree, wlTop);
  TvlmForm* tab = Show(tree, wlTop);
  TAppWindow& link = *owner->FAppWindow;
  const auto image = reinterpret_cast<LPARAM>(GetModuleHandleW(nullptr));
  const WINDOWPOS wanted = link.FWantedPosition;
  const RECT host = tree.HostRect();
  const int32_t size = owner->GetFormRegion()->FSize;
  const uint8_t state = owner->GetFormRegion()->FState;
  const UINT messages[] = {WM_VLMSETMAINPOS,     WM_VLMADDFORM,         WM_VLMSETCONTAINER,
                           WM_VLMDELETEFORM,     WM_VLMSETACTIVATE,     WM_VLMUPDATEFORMPARAM,
                           WM_VLMSETREGIONPARAM, WM_VLMGETCONTAINERFORM};
  for (const LPARAM at : {image, image + 0x40})
    for (const UINT msg : messages)
      for (const WPARAM w : {static_cast<WPARAM>(0), static_cast<WPARAM>(at), static_cast<WPARAM>(wlTop)}) {
        SendMessageW(tree.host(), msg, w, at);
        SendMessageW(tree.host(), msg, static_cast<WPARAM>(at), wlTop);
      }
  for (const LPARAM at : {image, image + 0x40})
    SendMessageW(tree.host(), WM_VLMCOMMAND, vlmSplitterMove, at);
  EXPECT_EQ(std::memcmp(&link.FWantedPosition, &wanted, sizeof(wanted)), 0);
  const RECT hostAfter = tree.HostRect();
  EXPECT_TRUE(EqualRect(&host, &hostAfter));
  EXPECT_EQ(owner->GetFormRegion()->FSize, size);
  EXPECT_EQ(owner->GetFormRegion()->FState, state);
  EXPECT_EQ(owner->FContainer->Count(), 2);
  EXPECT_TRUE(owner->FInjected);
  vcl::Free(tab);
  vcl::Free(owner);
  // Alone at its place, the link gives back the wanted position it kept.
  const RECT restored = tree.HostRect();
  EXPECT_EQ(restored.right - restored.left, vlmtest::HostTree::kWidth);
  EXPECT_TRUE(tree.Restored());
}

}  // namespace
