// The pane header's parts: which parts a header of each side and state holds and where
// the box layout puts them, what a short header drops, the minimize button's chevron,
// the pictures the buttons paint and the minimized gallery's scrolling and looks.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "classlib/Component.h"
#include "engine/base/vlmGlobals.h"
#include "engine/drawing/vlmGdiPAPI.h"
#include "engine/drawing/vlmPictureHelper.h"
#include "engine/forms/vlmContainer.h"
#include "engine/forms/vlmForm.h"
#include "engine/forms/vlmFormRegion.h"
#include "engine/pane/vlmContainerPane.h"
#include "engine/pane/vlmPaneHeaderParts.h"
#include "engine/pane/vlmPaneParts.h"
#include "tests/engine/engine_environment.h"
#include "tests/engine/engine_test_support.h"
#include "tests/engine/pane/pane_test_support.h"
#include "tests/engine/peer/peer_library.h"

using namespace vlm;

namespace {

using vlmtest::StateForm;

using HeaderTest = vlmtest::ErrorFreePaneTest;

class Frame : public vlmtest::HostTree {
 public:
  Frame() : vlmtest::HostTree(L"VlmHeaderTestWindow") {}
};

// A part of the header's subtree: its class and rectangle.
struct Shown {
  std::wstring name;
  RECT rect;
  bool operator==(const Shown& other) const { return name == other.name && rect == other.rect; }
};

void PrintTo(const Shown& shown, std::ostream* out) {
  *out << std::string(shown.name.begin(), shown.name.end()) << " ";
  PrintTo(shown.rect, out);
}

// Depth first, the header itself left out.
void Collect(const TvlmPanePart& part, std::vector<Shown>& out) {
  for (int32_t i = 0; i < part.ChildCount(); ++i) {
    const TvlmPanePart* child = part.GetChild(i);
    if (!child) continue;
    out.push_back({child->ClassName(), child->Bounds});
    Collect(*child, out);
  }
}

std::vector<Shown> Tree(const TvlmPanePart* header) {
  std::vector<Shown> out;
  if (header) Collect(*header, out);
  return out;
}

const TvlmPanePart* Find(const TvlmPanePart* part, const std::wstring& name) {
  if (!part) return nullptr;
  for (int32_t i = 0; i < part->ChildCount(); ++i) {
    const TvlmPanePart* child = part->GetChild(i);
    if (!child) continue;
    if (name == child->ClassName()) return child;
    if (const TvlmPanePart* found = Find(child, name)) return found;
  }
  return nullptr;
}

// One form shown at a side of the 800 x 600 host, region 200 x 150, with a splitter, a
// close button and the header always shown; a second form of another add-in on request.
class Pane {
 public:
  Pane(int32_t layout, int32_t state, bool second = false, bool closeButton = true) {
    auto* f = vcl::Create<StateForm<TvlmForm>>(nullptr);
    f->startState = state;
    form = f;
    AppWindowProperty prop = vlmtest::Placement(frame.host(), frame.frame(), layout, itExcelWorkbookArea, hvVersion12);
    prop.Splitter = 1;
    prop.AlwaysShowHeader = 1;
    prop.CloseButton = closeButton ? 1 : 0;
    form->ApplyAppWindowProperty(&prop);
    form->FRegionWidth = 200;
    form->FRegionHeight = 150;
    form->ShowInternal();
    if (form->RegionState() != state) form->GetFormRegion()->SetState(state);
    pane = form->FContainerPane;
    if (second) {
      other = vlmtest::PeerLibrary::Instance().Create(frame.host(), frame.frame(), layout, itExcelWorkbookArea, L"peer");
    }
    vlmtest::PumpPaneMessages();
  }
  ~Pane() {
    if (other) {
      vlmtest::PeerLibrary::Instance().Hide(other);
      vlmtest::PeerLibrary::Instance().Free(other);
    }
    vcl::Free(form);
  }
  Pane(const Pane&) = delete;
  Pane& operator=(const Pane&) = delete;
  TvlmPanePart* Header() const { return pane->MainParts() ? pane->MainParts()->Header : nullptr; }

  Frame frame;
  TvlmForm* form = nullptr;
  TvlmContainerPane* pane = nullptr;
  void* other = nullptr;
};

// ---- the parts of the header per side and state ----

struct HeaderRow {
  const char* name;
  int32_t layout;
  int32_t state;
  bool second;  // a second form shares the pane
  std::vector<Shown> parts;
};

void PrintTo(const HeaderRow& row, std::ostream* out) { *out << row.name; }

class HeaderParts : public HeaderTest, public ::testing::WithParamInterface<HeaderRow> {};

// The header style is the newer one: 26 high, buttons 17 wide and 20 high.
TEST_P(HeaderParts, PartsAndRectanglesPerSide) {
  const HeaderRow& row = GetParam();
  if (row.second) {
    ASSERT_TRUE(vlmtest::PeerLibrary::Instance().Loaded());
  }
  Pane place(row.layout, row.state, row.second);
  ASSERT_EQ(place.form->RegionState(), row.state);
  if (row.second) {
    ASSERT_EQ(place.pane->GetContainer()->Count(), 2);
  }
  ASSERT_NE(place.Header(), nullptr);
  EXPECT_EQ(Tree(place.Header()), row.parts);
}

const wchar_t* const kCaptionEx = L"TvlmPanePartMenuAndCaptionEx";
const wchar_t* const kCaption = L"TvlmPanePartCaption";
const wchar_t* const kClose = L"TvlmPanePartCloseButton";
const wchar_t* const kMinimize = L"TvlmPanePartMinimizeButton";
const wchar_t* const kSeparator = L"TvlmPanePartSeparator";
const wchar_t* const kGallery = L"TvlmPanePartGallery";
const wchar_t* const kItems = L"TvlmPanePartGalleryItems";
const wchar_t* const kItem = L"TvlmPanePartGalleryItem";
const wchar_t* const kItemCaption = L"TvlmPanePartGalleryItemCaption";

INSTANTIATE_TEST_SUITE_P(
    Sides, HeaderParts,
    ::testing::Values(
        HeaderRow{"LeftNormal",
                  wlLeft,
                  1,
                  false,
                  {{kCaptionEx, {4, 3, 162, 23}},
                   {kCaption, {4, 3, 162, 23}},
                   {kClose, {163, 3, 180, 23}},
                   {kMinimize, {181, 3, 198, 23}}}},
        HeaderRow{"RightNormal",
                  wlRight,
                  1,
                  false,
                  {{kCaptionEx, {8, 3, 166, 23}},
                   {kCaption, {8, 3, 166, 23}},
                   {kClose, {167, 3, 184, 23}},
                   {kMinimize, {185, 3, 202, 23}}}},
        HeaderRow{"TopNormal",
                  wlTop,
                  1,
                  false,
                  {{kCaptionEx, {4, 3, 760, 23}},
                   {kCaption, {4, 3, 760, 23}},
                   {kClose, {761, 3, 778, 23}},
                   {kMinimize, {779, 3, 796, 23}}}},
        // Two forms: the browse buttons first, the menu arrow at the caption's end.
        HeaderRow{"LeftNormalTwoForms",
                  wlLeft,
                  1,
                  true,
                  {{L"TvlmPanePartNavigateButtons", {4, 3, 39, 23}},
                   {L"TvlmPanePartBackButton", {4, 3, 21, 23}},
                   {L"TvlmPanePartNextButton", {22, 3, 39, 23}},
                   {kCaptionEx, {40, 3, 162, 23}},
                   {kCaption, {40, 3, 145, 23}},
                   {L"TvlmPanePartMenuButton", {145, 3, 162, 23}},
                   {kClose, {163, 3, 180, 23}},
                   {kMinimize, {181, 3, 198, 23}}}},
        // Minimized along a side edge: top to bottom, the minimize button on top, the
        // gallery's last item reaching to the strip's end.
        HeaderRow{"LeftMinimized",
                  wlLeft,
                  3,
                  false,
                  {{kMinimize, {2, 2, 23, 23}},
                   {kSeparator, {2, 24, 24, 26}},
                   {kGallery, {2, 27, 23, 598}},
                   {kItems, {2, 27, 23, 598}},
                   {kItem, {2, 27, 23, 598}},
                   {kItemCaption, {2, 31, 23, 594}}}},
        HeaderRow{"RightMinimized",
                  wlRight,
                  3,
                  false,
                  {{kMinimize, {6, 2, 27, 23}},
                   {kSeparator, {6, 24, 28, 26}},
                   {kGallery, {6, 27, 27, 598}},
                   {kItems, {6, 27, 27, 598}},
                   {kItem, {6, 27, 27, 598}},
                   {kItemCaption, {6, 31, 27, 594}}}},
        // Along the top edge: the gallery first, the minimize button at the right end.
        HeaderRow{"TopMinimized",
                  wlTop,
                  3,
                  false,
                  {{kGallery, {2, 2, 773, 23}},
                   {kItems, {2, 2, 773, 23}},
                   {kItem, {2, 2, 773, 23}},
                   {kItemCaption, {6, 2, 769, 23}},
                   {kSeparator, {774, 2, 776, 24}},
                   {kMinimize, {777, 2, 798, 23}}}}),
    [](const ::testing::TestParamInfo<HeaderRow>& info) { return std::string(info.param.name); });

// ---- a short header ----

std::vector<std::wstring> TopLevel(const TvlmPanePart& header) {
  std::vector<std::wstring> names;
  for (int32_t i = 0; i < header.ChildCount(); ++i)
    if (const TvlmPanePart* child = header.GetChild(i)) names.push_back(child->ClassName());
  return names;
}

// Two forms, a close button and a minimize button want 97 pixels: 4 of margin on each
// side, the browse buttons 35, the caption area its menu arrow's 17, close and minimize 17
// each and three gaps. Less room drops the lowest priority first: the browse buttons (0),
// close (1), minimize (2), and last the caption area (3).
TEST_F(HeaderTest, AShortHeaderDropsPartsByPriority) {
  ASSERT_TRUE(vlmtest::PeerLibrary::Instance().Loaded());
  Pane place(wlLeft, 1, true);
  ASSERT_EQ(place.pane->GetContainer()->Count(), 2);
  const std::wstring nav = L"TvlmPanePartNavigateButtons";
  struct Row {
    int32_t width;
    std::vector<std::wstring> parts;
  } rows[] = {
      {97, {nav, kCaptionEx, kClose, kMinimize}},
      {96, {kCaptionEx, kClose, kMinimize}},
      {61, {kCaptionEx, kClose, kMinimize}},
      {60, {kCaptionEx, kMinimize}},
      {43, {kCaptionEx, kMinimize}},
      {42, {kCaptionEx}},
      {25, {kCaptionEx}},
      {24, {}},
  };
  for (const Row& row : rows) {
    std::unique_ptr<TvlmPanePart> header = TvlmPanePart::Make<TvlmPanePartHeader>(place.pane, 1, nullptr);
    header->SetBounds({10, 0, 10 + row.width, 26});
    EXPECT_EQ(TopLevel(*header), row.parts) << row.width;
    const int32_t count = header->ChildCount();
    if (count > 0) {
      EXPECT_EQ(header->GetChild(count - 1)->Bounds.right, 10 + row.width - 4) << row.width << ": the far margin";
    }
  }
}

// ---- the minimize button's chevron ----

uint32_t Rgb(TvlmColor color) { return color & 0xFFFFFF; }
constexpr TvlmColor kWhite = MakeColorRGB(255, 255, 255);

// A white ARGB bitmap with a graphics on it.
class Sheet {
 public:
  Sheet(int width, int height) : bitmap(width, height, PixelFormat32bppARGB) {
    graphics = TvlmGPGraphics::CreateFromImage(&bitmap);
    TvlmGPSolidBrush white(kWhite);
    graphics->FillRectangle(&white, 0, 0, width, height);
  }
  uint32_t At(int x, int y) {
    TvlmColor color = 0;
    bitmap.GetPixel(x, y, color);
    return Rgb(color);
  }
  TvlmGPBitmap bitmap;
  std::unique_ptr<TvlmGPGraphics> graphics;
};

// The chevron points where a click sends the region: towards its edge to minimize, back
// out to restore. The painted button shows exactly that picture of the sprite bitmap
// (row 30 holds the normal pictures, 17 x 17 each).
TEST_F(HeaderTest, MinimizeChevronPerSideAndState) {
  std::unique_ptr<TvlmGPBitmap> sprites =
      TvlmGPBitmap::CreateFromResource(GetModuleHandleW(nullptr), L"VLMTHEMEBITMAP");
  ASSERT_TRUE(sprites && sprites->NativeHandle());
  struct Row {
    int32_t layout;
    int32_t state;
    int sprite;
  } rows[] = {
      {wlLeft, 1, 4},   {wlRight, 1, 5}, {wlTop, 1, 6}, {wlBottom, 1, 7}, {wlClient, 1, 4},
      {wlLeft, 3, 5},   {wlRight, 3, 4}, {wlTop, 3, 7}, {wlBottom, 3, 6},
  };
  for (const Row& row : rows) {
    Pane place(row.layout, row.state);
    ASSERT_EQ(place.form->RegionState(), row.state) << row.layout;
    place.pane->SetScheme(tiOffice12Blue);
    std::unique_ptr<TvlmPanePart> part = TvlmPanePart::Make<TvlmPanePartMinimizeButton>(place.pane, 2, nullptr);
    auto* button = static_cast<TvlmPanePartMinimizeButton*>(part.get());
    EXPECT_EQ(button->GlyphSprite(), row.sprite) << row.layout << " state " << row.state;
    EXPECT_EQ(button->DefaultWidth, row.state == 3 ? 21 : 17) << "the header height less 5 when minimized";
    button->Bounds = {0, 0, 17, 17};
    Sheet sheet(17, 17);
    button->Paint(*sheet.graphics);
    const int column = 17 * row.sprite;
    TvlmColor key = 0;
    sprites->GetPixel(column, 30, key);
    int glyphPixels = 0;
    int mismatches = 0;
    for (int y = 0; y < 17; ++y)
      for (int x = 0; x < 17; ++x) {
        TvlmColor expected = 0;
        sprites->GetPixel(column + x, 30 + y, expected);
        if (Rgb(expected) == Rgb(key)) continue;
        ++glyphPixels;
        if (sheet.At(x, y) != Rgb(expected)) ++mismatches;
      }
    EXPECT_GT(glyphPixels, 0);
    EXPECT_EQ(mismatches, 0) << row.layout << " state " << row.state << ": picture " << row.sprite;
  }
}

// ---- button looks and states ----

// Solid pixels only: the hot frame's edge and the fill in a corner the picture leaves free.
TEST_F(HeaderTest, ButtonBackgroundsFollowStateAndForms) {
  ASSERT_TRUE(vlmtest::PeerLibrary::Instance().Loaded());
  for (bool second : {false, true}) {
    Pane place(wlLeft, 1, second);
    TvlmContainerPane* pane = place.pane;
    pane->SetScheme(tiLunaBlue);
    TvlmPanePart* header = place.Header();
    ASSERT_NE(header, nullptr);
    auto* caption = const_cast<TvlmPanePart*>(Find(header, kCaptionEx));
    auto* close = const_cast<TvlmPanePart*>(Find(header, kClose));
    ASSERT_NE(caption, nullptr);
    ASSERT_NE(close, nullptr);
    const std::string what = second ? "two forms" : "one form";

    // A button lights up under the mouse; the caption area only when it opens a menu.
    struct Look {
      TvlmPanePart* part;
      PanePartState state;
      bool lit;
    };
    std::vector<Look> looks = {{close, psHot, true}, {close, psNormal, false}, {caption, psHot, second}};
    if (second) {
      auto* back = const_cast<TvlmPanePart*>(Find(header, L"TvlmPanePartBackButton"));
      auto* next = const_cast<TvlmPanePart*>(Find(header, L"TvlmPanePartNextButton"));
      ASSERT_NE(back, nullptr);
      ASSERT_NE(next, nullptr);
      EXPECT_EQ(back->State, psDisabled) << "the first form has none before it";
      EXPECT_EQ(next->State, psNormal);
      looks.push_back({back, psHot, false});
      looks.push_back({next, psPressed, true});
    } else {
      EXPECT_EQ(Find(header, L"TvlmPanePartNavigateButtons"), nullptr);
      EXPECT_EQ(Find(header, L"TvlmPanePartMenuButton"), nullptr);
    }
    for (const Look& look : looks) {
      look.part->SetState(look.state);
      EXPECT_EQ(look.part->State == look.state, look.lit || look.state == psNormal)
          << what << " " << std::string(look.part->ClassName(), look.part->ClassName() + 8);
      const RECT r = look.part->Bounds;
      Sheet sheet(r.right + 2, r.bottom + 2);
      look.part->Paint(*sheet.graphics);
      const std::wstring name = look.part->ClassName();
      const std::string label = what + " " + std::string(name.begin(), name.end());
      EXPECT_EQ(sheet.At(r.left + 1, r.top + 1) != Rgb(kWhite), look.lit) << label << ": fill";
      EXPECT_EQ(sheet.At(r.left, (r.top + r.bottom) / 2), look.lit ? Rgb(pane->FHotBorderColor) : Rgb(kWhite))
          << label << ": frame";
      look.part->SetState(psNormal);
    }
  }
}

// ---- the minimized gallery ----

void ExpectInside(const TvlmPanePart& part, const RECT& outer, const std::string& what) {
  for (int32_t i = 0; i < part.ChildCount(); ++i) {
    const TvlmPanePart* child = part.GetChild(i);
    if (!child) continue;
    const RECT r = child->Bounds;
    EXPECT_TRUE(r.left >= outer.left && r.top >= outer.top && r.right <= outer.right && r.bottom <= outer.bottom &&
                r.right > r.left && r.bottom > r.top)
        << what << ": " << testing::PrintToString(r);
    ExpectInside(*child, outer, what);
  }
}

// A strip along the top edge with three forms: the own form and two of another add-in.
// The gallery is laid out alone at several widths and first gallery indexes.
TEST_F(HeaderTest, GalleryShowsWhatFitsAndScrolls) {
  const vlmtest::PeerLibrary& peer = vlmtest::PeerLibrary::Instance();
  ASSERT_TRUE(peer.Loaded());
  Pane place(wlTop, 3);
  void* second = peer.Create(place.frame.host(), place.frame.frame(), wlTop, itExcelWorkbookArea, L"second peer");
  void* third = peer.Create(place.frame.host(), place.frame.frame(), wlTop, itExcelWorkbookArea, L"third peer");
  ASSERT_NE(second, nullptr);
  ASSERT_NE(third, nullptr);
  TvlmContainerPane* pane = place.pane;
  ASSERT_EQ(pane->GetContainer()->Count(), 3);
  ASSERT_TRUE(pane->IsMinimized());

  struct Row {
    int32_t width;
    int32_t first;      // the pane's first gallery index before the layout
    int32_t shownFrom;  // the first form shown, and the index written back
    bool back, next;    // the scroll buttons shown
    int32_t items;      // the forms the row shows
  } rows[] = {
      // Everything fits: all from the first form, the index reset, no scroll buttons.
      {700, 0, 0, false, false, 3},
      {700, 2, 0, false, false, 3},
      // Too little room: the row starts at the wanted form, and the buttons show what lies beyond.
      {60, 0, 0, false, true, 2},
      {60, 2, 2, true, false, 1},
      {60, 1, 1, true, true, 1},
      // Room for no item: no button offers to scroll to another empty row.
      {12, 1, 1, false, false, 0},
      {3, 0, 0, false, false, 0},
  };
  for (const Row& row : rows) {
    const std::string what = std::to_string(row.width) + " from " + std::to_string(row.first);
    pane->KeepFirstGalleryIndex(row.first);
    std::unique_ptr<TvlmPanePart> part = TvlmPanePart::Make<TvlmPanePartGallery>(pane, 0, nullptr);
    auto* gallery = static_cast<TvlmPanePartGallery*>(part.get());
    const RECT bounds{2, 2, 2 + row.width, 23};
    gallery->SetBounds(bounds);
    EXPECT_EQ(pane->GetFirstGalleryIndex(), row.shownFrom) << what;
    EXPECT_EQ(Find(gallery, L"TvlmPanePartGalleryButtonBack") != nullptr, row.back) << what;
    EXPECT_EQ(Find(gallery, L"TvlmPanePartGalleryButtonNext") != nullptr, row.next) << what;
    ExpectInside(*gallery, bounds, what);
    TvlmPanePartGalleryItems* items = gallery->Items;
    if (!items) {
      EXPECT_EQ(row.items, 0) << what << ": only a gallery without room loses its row";
      continue;
    }
    const int32_t count = items->ChildCount();
    EXPECT_EQ(count, row.items) << what;
    for (int32_t i = 0; i < count; ++i) {
      EXPECT_EQ(items->GetChild(i)->IndexInParent(), row.shownFrom + i) << what << ": item " << i;
    }
    if (count > 0) {
      EXPECT_EQ(items->GetChild(count - 1)->Bounds.right, items->Bounds.right) << what << ": the last item stretches";
    }
    Sheet sheet(row.width + 10, 30);
    gallery->Paint(*sheet.graphics);
    for (int y = 0; y < 30; ++y) {
      EXPECT_EQ(sheet.At(bounds.right + 1, y), Rgb(kWhite)) << what << ": nothing past the bounds";
    }
  }
  // A row laid out with less room than even one compact item keeps none, rather than
  // placing them past its end.
  pane->KeepFirstGalleryIndex(0);
  for (int32_t width : {0, 3}) {
    std::unique_ptr<TvlmPanePart> part = TvlmPanePart::Make<TvlmPanePartGalleryItems>(pane, 0, nullptr);
    const RECT bounds{10, 2, 10 + width, 23};
    part->SetBounds(bounds);
    EXPECT_EQ(part->ChildCount(), 0) << width;
    ExpectInside(*part, bounds, "a row of " + std::to_string(width));
  }

  // The form shown floating has its item filled and framed; a hot item takes the hot fill.
  // Read in the item's margin before its caption, where no text is.
  pane->SetScheme(tiLunaBlue);
  pane->SetFloatingForm(pane->GetFormEntry(1)->FormWindow);
  pane->KeepFirstGalleryIndex(0);
  std::unique_ptr<TvlmPanePart> part = TvlmPanePart::Make<TvlmPanePartGallery>(pane, 0, nullptr);
  part->SetBounds({2, 2, 702, 23});
  TvlmPanePartGalleryItems* items = static_cast<TvlmPanePartGallery*>(part.get())->Items;
  ASSERT_NE(items, nullptr);
  ASSERT_EQ(items->ChildCount(), 3);
  items->GetChild(2)->SetState(psHot);
  Sheet sheet(720, 30);
  part->Paint(*sheet.graphics);
  const RECT plain = items->GetChild(0)->Bounds;
  const RECT floating = items->GetChild(1)->Bounds;
  const RECT hot = items->GetChild(2)->Bounds;
  EXPECT_EQ(sheet.At(plain.left + 2, plain.top + 2), Rgb(kWhite));
  EXPECT_EQ(sheet.At(floating.left + 2, floating.top + 2), Rgb(pane->FSelectedColor));
  EXPECT_EQ(sheet.At(floating.left, floating.top + 10), Rgb(DarkenColor(pane->FSelectedColor, 10))) << "its frame";
  EXPECT_EQ(sheet.At(hot.left + 2, hot.top + 2), Rgb(pane->FItemHotColor));
  EXPECT_FALSE(pane->IsFloatingIndex(0));
  EXPECT_TRUE(pane->IsFloatingIndex(1));
  part.reset();
  pane->SetFloatingForm(nullptr);

  peer.Hide(third);
  peer.Free(third);
  peer.Hide(second);
  peer.Free(second);
}

// ---- the form's icon ----

// A .ico file of one 16 x 16 entry of 32 bits, every pixel opaque in color.
std::vector<std::uint8_t> SolidIconFile(TvlmColor color) {
  constexpr int kSide = 16;
  std::vector<std::uint8_t> data;
  auto put16 = [&](uint16_t v) {
    data.push_back(static_cast<uint8_t>(v));
    data.push_back(static_cast<uint8_t>(v >> 8));
  };
  auto put32 = [&](uint32_t v) {
    put16(static_cast<uint16_t>(v));
    put16(static_cast<uint16_t>(v >> 16));
  };
  const uint32_t pixels = kSide * kSide * 4;
  const uint32_t mask = kSide * 4;  // one bit a pixel, rows padded to 4 bytes
  put16(0);
  put16(1);
  put16(1);
  data.push_back(kSide);
  data.push_back(kSide);
  data.push_back(0);
  data.push_back(0);
  put16(1);
  put16(32);
  put32(40 + pixels + mask);
  put32(6 + 16);
  put32(40);
  put32(kSide);
  put32(2 * kSide);
  put16(1);
  put16(32);
  for (int i = 0; i < 6; ++i) put32(0);
  for (uint32_t i = 0; i < kSide * kSide; ++i) put32(color | 0xFF000000u);
  data.insert(data.end(), mask, 0);
  return data;
}

// The header shows the form's own icon: an icon place when there is one, its pixels in
// the icon part; a change of icon relays the header and repaints the pane. Other forms
// of the place get the icon through WM_VLMGETPICTURE as a copy of their own.
TEST_F(HeaderTest, TheFormsIconReachesTheHeader) {
  constexpr TvlmColor kIconColor = MakeColorRGB(200, 30, 60);
  Pane place(wlLeft, 1);
  TvlmContainerPane* pane = place.pane;
  const HWND window = place.form->Handle();
  ASSERT_NE(place.Header(), nullptr);
  EXPECT_FALSE(pane->HasPicture(-1));
  EXPECT_EQ(Find(place.Header(), L"TvlmPanePartIconPlace"), nullptr);
  Gdiplus::GpImage* slot = nullptr;
  EXPECT_EQ(SendMessageW(window, WM_VLMGETPICTURE, 0, reinterpret_cast<LPARAM>(&slot)), 0);
  EXPECT_EQ(slot, nullptr);

  const uint32_t renders = pane->BufferRenderCount();
  place.form->SetIcon(SolidIconFile(kIconColor));
  vlmtest::PumpPaneMessages();
  EXPECT_GT(pane->BufferRenderCount(), renders) << "the icon change repaints the pane";
  EXPECT_TRUE(pane->HasPicture(-1));
  ASSERT_NE(Find(place.Header(), L"TvlmPanePartIconPlace"), nullptr);
  auto* icon = const_cast<TvlmPanePart*>(Find(place.Header(), L"TvlmPanePartIcon"));
  ASSERT_NE(icon, nullptr);
  const RECT r = icon->Bounds;
  ASSERT_GT(r.right - r.left, 4);
  ASSERT_GT(r.bottom - r.top, 4);
  Sheet sheet(r.right + 2, r.bottom + 2);
  icon->Paint(*sheet.graphics);
  // Away from the edges, where stretching blends with the white around it.
  for (int y = r.top + 2; y < r.bottom - 2; ++y)
    for (int x = r.left + 2; x < r.right - 2; ++x) ASSERT_EQ(sheet.At(x, y), Rgb(kIconColor)) << x << "," << y;

  // The asker's slot holds a handle: all of it is written on 64-bit Windows too.
  EXPECT_EQ(SendMessageW(window, WM_VLMGETPICTURE, 0, reinterpret_cast<LPARAM>(&slot)), VlmMessageAck);
  EXPECT_EQ(slot, place.form->GetIconBitmap()->NativeHandle());
  std::unique_ptr<TvlmGPBitmap> copy = PictureHelper::GetPicture(window);
  ASSERT_TRUE(copy && copy->NativeHandle());
  EXPECT_NE(copy->NativeHandle(), slot);
  TvlmColor pixel = 0;
  copy->GetPixel(8, 8, pixel);
  EXPECT_EQ(Rgb(pixel), Rgb(kIconColor));

  // A new icon shows, not the kept bitmap of the old one; no icon takes the place away.
  constexpr TvlmColor kOther = MakeColorRGB(20, 160, 40);
  place.form->SetIcon(SolidIconFile(kOther));
  vlmtest::PumpPaneMessages();
  icon = const_cast<TvlmPanePart*>(Find(place.Header(), L"TvlmPanePartIcon"));
  ASSERT_NE(icon, nullptr);
  icon->Paint(*sheet.graphics);
  EXPECT_EQ(sheet.At((icon->Bounds.left + icon->Bounds.right) / 2, (icon->Bounds.top + icon->Bounds.bottom) / 2),
            Rgb(kOther));
  place.form->SetIcon({});
  vlmtest::PumpPaneMessages();
  EXPECT_FALSE(pane->HasPicture(-1));
  EXPECT_EQ(Find(place.Header(), L"TvlmPanePartIconPlace"), nullptr);
  EXPECT_EQ(place.form->GetIconBitmap(), nullptr);
}

}  // namespace
