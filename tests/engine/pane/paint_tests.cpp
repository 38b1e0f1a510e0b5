// The pane's painting: the chrome's colours in every scheme, the back buffer that is
// rebuilt only when the pane changed, the header that comes with a second form, the
// paint mutex, and the drawing operations the parts call.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "classlib/Component.h"
#include "classlib/Exceptions.h"
#include "engine/base/vlmErrors.h"
#include "engine/base/vlmGlobals.h"
#include "engine/drawing/vlmGdiPAPI.h"
#include "engine/forms/vlmContainer.h"
#include "engine/forms/vlmForm.h"
#include "engine/forms/vlmFormRegion.h"
#include "engine/host/vlmAppWindow.h"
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

using PaintTest = vlmtest::ErrorFreePaneTest;

constexpr TvlmColor kMarker = MakeColorRGB(1, 2, 3);
constexpr TvlmColor kWhite = MakeColorRGB(255, 255, 255);

uint32_t Rgb(TvlmColor color) { return color & 0xFFFFFF; }

using vlmtest::Canvas;

// A white ARGB bitmap with a graphics on it, for the drawing operations on their own.
class Sheet {
 public:
  Sheet(int width, int height, TvlmColor fill = kWhite) : bitmap(width, height, PixelFormat32bppARGB) {
    graphics = TvlmGPGraphics::CreateFromImage(&bitmap);
    TvlmGPSolidBrush white(fill);
    graphics->FillRectangle(&white, 0, 0, width, height);
    graphics->SetSmoothingMode(Gdiplus::SmoothingModeHighQuality);
  }
  uint32_t At(int x, int y) {
    TvlmColor color = 0;
    bitmap.GetPixel(x, y, color);
    return Rgb(color);
  }
  TvlmGPBitmap bitmap;
  std::unique_ptr<TvlmGPGraphics> graphics;
};

class Frame : public vlmtest::HostTree {
 public:
  Frame() : vlmtest::HostTree(L"VlmPaintTestWindow") {}
};

// One form shown at the left of the host: region 200 wide with a single border, so the
// pane is 206 x 600 and the form window sits at (1, 1) to (201, 599).
class Place {
 public:
  explicit Place(bool excel = false, int32_t version = hvVersion12, int32_t state = 1, int32_t layout = wlLeft) {
    if (excel) {
      auto* f = vcl::Create<StateForm<TvlmXLCustomForm>>(nullptr);
      f->startState = state;
      form = f;
    } else {
      auto* f = vcl::Create<StateForm<TvlmForm>>(nullptr);
      f->startState = state;
      form = f;
    }
    const AppWindowProperty prop =
        vlmtest::Placement(frame.host(), frame.frame(), layout, itExcelWorkbookArea, version);
    form->ApplyAppWindowProperty(&prop);
    form->FRegionWidth = 200;
    form->FRegionHeight = 150;
    form->ShowInternal();
    if (form->RegionState() != state) form->GetFormRegion()->SetState(state);
    pane = form->FContainerPane;
    vlmtest::PumpPaneMessages();
  }
  ~Place() { vcl::Free(form); }
  Place(const Place&) = delete;
  Place& operator=(const Place&) = delete;

  void Repaint(Canvas& canvas, ThemeIndex scheme) {
    pane->SetScheme(scheme);
    pane->MarkChanged();
    canvas.Fill();
    pane->PaintTo(canvas.dc(), 0, 0);
  }
  RECT PaneRect() const { return vlmtest::RectIn(pane->Handle(), frame.frame()); }

  Frame frame;
  TvlmForm* form = nullptr;
  TvlmContainerPane* pane = nullptr;
};

// The sprite bitmap embedded in this program, as the pane loads it.
class Sprite {
 public:
  Sprite() : bitmap_(TvlmGPBitmap::CreateFromResource(GetModuleHandleW(nullptr), L"VLMTHEMEBITMAP")) {}
  bool Loaded() const { return bitmap_ && bitmap_->NativeHandle(); }
  uint32_t At(int x, int y) const {
    TvlmColor color = 0;
    bitmap_->GetPixel(x, y, color);
    return Rgb(color);
  }

 private:
  std::unique_ptr<TvlmGPBitmap> bitmap_;
};

bool Between(uint32_t value, uint32_t a, uint32_t b) {
  for (int shift : {0, 8, 16}) {
    const int v = (value >> shift) & 0xFF, x = (a >> shift) & 0xFF, y = (b >> shift) & 0xFF;
    if (v < std::min(x, y) - 1 || v > std::max(x, y) + 1) return false;
  }
  return true;
}

// ---- colours of the chrome in every scheme ----

struct SchemeRow {
  ThemeIndex scheme;
  int border;      // colour-table entry of the frames
  int background;  // entry of the pane background
};

const SchemeRow kSchemes[] = {
    {tiClassic, 36, 37}, {tiLunaBlue, 1, 2},       {tiLunaOlive, 12, 13},      {tiLunaSilver, 23, 24},
    {tiRoyale, 36, 37},  {tiOffice12Blue, 61, 62}, {tiOffice12Silver, 69, 70}, {tiOffice12Black, 77, 78},
    {tiAero, 49, 50},    {tiOffice14Blue, 85, 86}, {tiOffice14Silver, 93, 94}, {tiOffice14Black, 101, 102},
};

// Two forms in the place, so the pane has a header (0, 0) to (202, 26) above the form
// area; the splitter is the bar x = 202 to 205. Only solid areas are read.
TEST_F(PaintTest, HeaderFramesAndBackgroundAreTheColourTablesInEveryScheme) {
  const vlmtest::PeerLibrary& peer = vlmtest::PeerLibrary::Instance();
  ASSERT_TRUE(peer.Loaded());
  const Sprite sprite;
  ASSERT_TRUE(sprite.Loaded());
  for (bool excel : {false, true}) {
    Place place(excel);
    void* other = peer.Create(place.frame.host(), place.frame.frame(), wlLeft, itExcelWorkbookArea, L"peer");
    ASSERT_NE(other, nullptr);
    TvlmContainerPane* pane = place.pane;
    ASSERT_NE(pane->MainParts()->Header, nullptr);
    ASSERT_EQ(place.PaneRect().right - place.PaneRect().left, 206);
    Canvas canvas(206, 600);
    const TvlmThemeColor& table = pane->ThemeColors();
    for (const SchemeRow& row : kSchemes) {
      place.Repaint(canvas, row.scheme);
      const uint32_t border = Rgb(table[row.border]);
      const uint32_t background = Rgb(table[row.background]);
      const std::string what = std::to_string(row.scheme) + (excel ? " excel" : " base");
      EXPECT_EQ(canvas.At(0, 13), border) << what << ": header frame, left";
      EXPECT_EQ(canvas.At(100, 0), border) << what << ": header frame, top";
      EXPECT_EQ(canvas.At(excel ? 201 : 202, 13), border) << what << ": header frame, right";
      EXPECT_EQ(canvas.At(0, 300), border) << what << ": form area frame, left";
      EXPECT_EQ(canvas.At(201, 300), border) << what << ": form area frame, right";
      EXPECT_EQ(canvas.At(100, 599), border) << what << ": form area frame, bottom";
      EXPECT_EQ(canvas.At(205, 100), background) << what << ": splitter";
      EXPECT_EQ(canvas.At(100, 300), Rgb(kMarker)) << what << ": the form's area is left out";
      if (row.scheme < tiOffice14Blue) {
        // The 1 x 26 strip of the scheme's column, tiled across.
        for (int y : {3, 13, 22}) EXPECT_EQ(canvas.At(100, y), sprite.At(row.scheme, y)) << what << " row " << y;
      } else {
        const int x = row.scheme == tiOffice14Silver ? 130 : 60;
        const int y = row.scheme == tiOffice14Black ? 117 : 90;
        EXPECT_TRUE(Between(canvas.At(100, 13), sprite.At(x, y), sprite.At(x, y + 23)))
            << what << ": inside the stretched picture";
      }
    }
    peer.Hide(other);
    peer.Free(other);
  }
}

// Alone in its place the form has no header: only the splitter strip beside it.
TEST_F(PaintTest, OneFormPaintsNoHeaderAndASecondBringsIt) {
  const vlmtest::PeerLibrary& peer = vlmtest::PeerLibrary::Instance();
  ASSERT_TRUE(peer.Loaded());
  const Sprite sprite;
  Place place;
  Canvas canvas(206, 600);
  place.Repaint(canvas, tiOffice12Blue);
  const uint32_t border = Rgb(place.pane->FBorderColor);
  EXPECT_EQ(place.pane->MainParts()->Header, nullptr);
  EXPECT_EQ(canvas.At(100, 0), border) << "the form area's frame is the top edge";
  EXPECT_EQ(canvas.At(100, 13), Rgb(kMarker)) << "the form starts at y = 1";
  EXPECT_EQ(canvas.At(205, 13), Rgb(place.pane->FBackgroundColor));

  void* other = peer.Create(place.frame.host(), place.frame.frame(), wlLeft, itExcelWorkbookArea, L"peer");
  ASSERT_NE(other, nullptr);
  place.Repaint(canvas, tiOffice12Blue);
  EXPECT_EQ(canvas.At(100, 13), sprite.At(tiOffice12Blue, 13)) << "the header strip";
  EXPECT_EQ(canvas.At(100, 26), border) << "the form area's frame below the header";
  EXPECT_EQ(canvas.At(100, 40), Rgb(kMarker)) << "the form, moved down";
  peer.Hide(other);
  peer.Free(other);
  place.Repaint(canvas, tiOffice12Blue);
  EXPECT_EQ(canvas.At(100, 13), Rgb(kMarker)) << "alone again";
}

// A highlighted header takes the highlight strip: column 5, or 6 under Office 14 black,
// in place of the scheme's strip or picture.
TEST_F(PaintTest, HighlightedHeaderTakesTheHighlightStrip) {
  const vlmtest::PeerLibrary& peer = vlmtest::PeerLibrary::Instance();
  ASSERT_TRUE(peer.Loaded());
  const Sprite sprite;
  Place place;
  void* other = peer.Create(place.frame.host(), place.frame.frame(), wlLeft, itExcelWorkbookArea, L"peer");
  ASSERT_NE(other, nullptr);
  Canvas canvas(206, 600);
  place.pane->Highlighted = true;
  for (ThemeIndex scheme : {tiOffice12Blue, tiOffice14Silver, tiOffice14Black}) {
    place.Repaint(canvas, scheme);
    const int column = scheme == tiOffice14Black ? 6 : 5;
    for (int y : {3, 13, 22}) EXPECT_EQ(canvas.At(100, y), sprite.At(column, y)) << scheme << " row " << y;
  }
  place.pane->Highlighted = false;
  peer.Hide(other);
  peer.Free(other);
}

// The older look of versions 9 and 10: system colours and bevels.
TEST_F(PaintTest, OlderLookUsesSystemColoursAndBevels) {
  const vlmtest::PeerLibrary& peer = vlmtest::PeerLibrary::Instance();
  ASSERT_TRUE(peer.Loaded());
  Place place(false, hvVersion10);
  ASSERT_EQ(place.pane->GetHeaderStyle(), 0);
  void* other = peer.Create(place.frame.host(), place.frame.frame(), wlLeft, itExcelWorkbookArea, L"peer");
  ASSERT_NE(other, nullptr);
  ASSERT_NE(place.pane->MainParts()->Header, nullptr);
  const RECT header = place.pane->MainParts()->Header->Bounds;
  Canvas canvas(206, 600);
  place.Repaint(canvas, tiLunaBlue);
  const uint32_t face = Rgb(SysColorToARGB(COLOR_BTNFACE));
  const uint32_t light = Rgb(SysColorToARGB(COLOR_BTNHIGHLIGHT));
  const uint32_t shadow = Rgb(SysColorToARGB(COLOR_BTNSHADOW));
  const int middle = (header.top + header.bottom) / 2;
  EXPECT_EQ(canvas.At(header.left + 50, middle), face) << "no strip in the older look";
  EXPECT_EQ(canvas.At(header.left, middle), light) << "raised: light on the left";
  EXPECT_EQ(canvas.At(header.left + 50, header.top), light) << "raised: light on top";
  EXPECT_EQ(canvas.At(0, 300), shadow) << "the form area is sunken";
  EXPECT_EQ(canvas.At(204, 100), face) << "the splitter in system colours";
  peer.Hide(other);
  peer.Free(other);
}

// A minimized pane's strip: face, outline and the light inner line.
TEST_F(PaintTest, MinimizedStripIsTheFrameColours) {
  for (ThemeIndex scheme : {tiOffice12Blue, tiOffice14Black}) {
    Place place(false, hvVersion12, 3);
    ASSERT_TRUE(place.pane->IsMinimized());
    ASSERT_NE(place.pane->MainParts()->Header, nullptr);
    const RECT strip = place.pane->MainParts()->Header->Bounds;
    const RECT pane = place.PaneRect();
    Canvas canvas(pane.right - pane.left, pane.bottom - pane.top);
    place.Repaint(canvas, scheme);
    TvlmContainerPane* p = place.pane;
    const int x = (strip.left + strip.right) / 2;
    EXPECT_EQ(canvas.At(x, 200), Rgb(p->FFrameFaceColor)) << scheme;
    EXPECT_EQ(canvas.At(strip.left, 200), Rgb(p->FFrameLineColor)) << scheme;
    EXPECT_EQ(canvas.At(strip.left + 1, 200), scheme == tiOffice14Black ? Rgb(p->FHotBorderColor) : Rgb(kWhite))
        << scheme;
  }
}

// ---- the back buffer ----

TEST_F(PaintTest, AnUnchangedPaneIsOnlyCopiedAChangeRebuildsOnce) {
  Place place;
  TvlmContainerPane* pane = place.pane;
  Canvas canvas(206, 600);
  place.Repaint(canvas, tiOffice12Blue);
  ASSERT_FALSE(pane->Changed());
  const uint32_t built = pane->BufferRenderCount();
  const uint32_t border = canvas.At(0, 300);
  // Repaints of the unchanged pane, by hand and through the window.
  for (int i = 0; i < 3; ++i) {
    canvas.Fill();
    pane->PaintTo(canvas.dc(), 0, 0);
    EXPECT_EQ(canvas.At(0, 300), border) << "the buffer is copied";
  }
  InvalidateRect(pane->Handle(), nullptr, FALSE);
  UpdateWindow(pane->Handle());
  vlmtest::PumpPaneMessages();
  EXPECT_EQ(pane->BufferRenderCount(), built);
  // A change rebuilds it once, whatever the number of paints after it.
  pane->SetScheme(tiLunaOlive);
  pane->MarkChanged();
  pane->PaintTo(canvas.dc(), 0, 0);
  pane->PaintTo(canvas.dc(), 0, 0);
  EXPECT_EQ(pane->BufferRenderCount(), built + 1);
  EXPECT_EQ(canvas.At(0, 300), Rgb(pane->ThemeColors()[12])) << "the new scheme's border";
  // A relayout marks the pane changed and its posted repaint rebuilds the buffer.
  pane->UpdatePartBounds(206, 600);
  vlmtest::PumpPaneMessages();
  EXPECT_EQ(pane->BufferRenderCount(), built + 2);
  EXPECT_FALSE(pane->Changed());
}

// A part that marks the pane changed while the buffer is being built, as the user
// interface thread may while another thread paints.
class MarkingPart : public TvlmPanePart {
 public:
  using TvlmPanePart::TvlmPanePart;
  void Paint(TvlmGPGraphics&) override {
    if (marks-- > 0) Pane()->MarkChanged();
  }
  int marks = 1;
};

TEST_F(PaintTest, AChangeMarkedWhileTheBufferIsBuiltIsNotLost) {
  Place place;
  TvlmContainerPane* pane = place.pane;
  Canvas canvas(206, 600);
  place.Repaint(canvas, tiOffice12Blue);
  ASSERT_NE(pane->MainParts()->Splitter, nullptr);
  pane->MainParts()->Splitter->AddPart<MarkingPart>(9);
  pane->MarkChanged();
  const uint32_t built = pane->BufferRenderCount();
  pane->PaintTo(canvas.dc(), 0, 0);
  EXPECT_TRUE(pane->Changed()) << "the change made during the paint waits for the next";
  pane->PaintTo(canvas.dc(), 0, 0);
  EXPECT_FALSE(pane->Changed());
  EXPECT_EQ(pane->BufferRenderCount(), built + 2);
}

// The copy keeps its offset, and the form's rectangle moves with it.
TEST_F(PaintTest, PaintToAnOffsetLeavesOutTheFormThere) {
  Place place;
  Canvas canvas(256, 650);
  place.pane->SetScheme(tiOffice12Blue);
  place.pane->MarkChanged();
  place.pane->PaintTo(canvas.dc(), 50, 50);
  EXPECT_EQ(canvas.At(50, 350), Rgb(place.pane->FBorderColor));
  EXPECT_EQ(canvas.At(150, 350), Rgb(kMarker)) << "the form";
  EXPECT_EQ(canvas.At(20, 20), Rgb(kMarker)) << "outside the pane";
  // No DC: nothing is built, and the mutex is free again for another thread.
  place.pane->MarkChanged();
  const uint32_t built = place.pane->BufferRenderCount();
  place.pane->PaintTo(nullptr, 0, 0);
  EXPECT_EQ(place.pane->BufferRenderCount(), built);
  EXPECT_TRUE(place.pane->Changed()) << "the change waits for a paint that has a DC";
  bool taken = false;
  std::thread other([&] {
    taken = place.pane->PaintMutex().try_lock();
    if (taken) place.pane->PaintMutex().unlock();
  });
  other.join();
  EXPECT_TRUE(taken);
  canvas.Fill();
  place.pane->PaintTo(canvas.dc(), 50, 50);
  EXPECT_EQ(canvas.At(50, 350), Rgb(place.pane->FBorderColor)) << "and the next paint paints";
}

// A paint waits at most two seconds for the mutex, and then is dropped; a rebuild of the
// tree waits for a paint on another thread to finish.
TEST_F(PaintTest, PaintMutexDropsLatePaintsAndSerialisesTheTreeRebuild) {
  Place place;
  TvlmContainerPane* pane = place.pane;
  Canvas canvas(206, 600);
  place.Repaint(canvas, tiOffice12Blue);
  std::atomic<bool> held{false};
  std::atomic<bool> released{false};
  std::thread holder([&] {
    pane->PaintMutex().lock();
    held = true;
    Sleep(2400);
    released = true;
    pane->PaintMutex().unlock();
  });
  while (!held) Sleep(1);
  pane->MarkChanged();
  canvas.Fill();
  const DWORD start = GetTickCount();
  pane->PaintTo(canvas.dc(), 0, 0);
  const DWORD waited = GetTickCount() - start;
  EXPECT_GE(waited, 1900u);
  EXPECT_FALSE(released) << "dropped before the holder let go";
  EXPECT_EQ(canvas.At(0, 300), Rgb(kMarker)) << "nothing painted";
  EXPECT_TRUE(pane->Changed()) << "painted at the next chance";
  pane->UpdatePartBounds(206, 600);
  EXPECT_TRUE(released) << "the tree is rebuilt only once the paint's mutex is free";
  holder.join();
  pane->PaintTo(canvas.dc(), 0, 0);
  EXPECT_EQ(canvas.At(0, 300), Rgb(pane->FBorderColor));
  EXPECT_FALSE(pane->Changed());
}

// ---- drawing operations ----

// The hot border frames the whole button, and never in a minimized pane.
TEST_F(PaintTest, HotBorderFramesTheButtonUnlessMinimized) {
  for (int32_t state : {1, 3}) {
    Place place(false, hvVersion12, state);
    TvlmContainerPane* pane = place.pane;
    pane->SetScheme(tiLunaBlue);
    Sheet sheet(40, 40);
    pane->DrawPaneButton(sheet.graphics.get(), RECT{4, 4, 26, 26}, 1, 3, 1, 0);
    const uint32_t fill = sheet.At(5, 15);
    EXPECT_NE(fill, Rgb(kWhite)) << "the hot fill";
    const bool framed = state == 1;
    EXPECT_EQ(sheet.At(4, 15), framed ? Rgb(pane->FHotBorderColor) : fill) << state;
    EXPECT_EQ(sheet.At(26, 15), framed ? Rgb(pane->FHotBorderColor) : Rgb(kWhite)) << state << ": right edge";
    EXPECT_EQ(sheet.At(15, 26), framed ? Rgb(pane->FHotBorderColor) : Rgb(kWhite)) << state << ": bottom edge";
  }
}

TEST_F(PaintTest, ExcelHeaderFrameIsAPixelNarrowerAndShorter) {
  for (bool excel : {false, true}) {
    Place place(excel);
    TvlmContainerPane* pane = place.pane;
    pane->SetScheme(tiLunaBlue);
    const uint32_t border = Rgb(pane->FBorderColor);
    {
      Sheet sheet(80, 60);
      pane->PaintHeaderBackground(*sheet.graphics, RECT{10, 10, 60, 36}, 1, false);
      EXPECT_EQ(sheet.At(10, 20), border);
      EXPECT_EQ(sheet.At(60, 20), excel ? Rgb(kWhite) : border) << excel;
      EXPECT_EQ(sheet.At(59, 20), excel ? border : Rgb(kWhite)) << excel;
      EXPECT_EQ(sheet.At(30, 37), excel ? Rgb(kWhite) : border) << excel;
      EXPECT_EQ(sheet.At(30, 36), excel ? border : Rgb(kWhite)) << excel;
      Sheet none(80, 60);
      pane->PaintHeaderBackground(*none.graphics, RECT{10, 10, 60, 36}, 0, false);
      EXPECT_EQ(none.At(10, 20), Rgb(kWhite));
    }
    Sheet bevel(80, 60);
    pane->PaintHeaderBackground(*bevel.graphics, RECT{10, 10, 60, 36}, 1, true);
    EXPECT_EQ(bevel.At(30, 36), excel ? Rgb(SysColorToARGB(COLOR_BTNSHADOW)) : Rgb(kWhite))
        << excel << ": the Excel bevel closes below";
  }
}

// What the splitter bar paints by host version; "none" keeps the back buffer's
// background under it.
TEST_F(PaintTest, SplitterPaintsByHostVersionAndItemType) {
  enum Paints { kNone, kSystem, kTheme };
  struct Row {
    int32_t version;
    bool exempt;
    Paints base, excel;
  } rows[] = {
      {hvVersion9, false, kSystem, kSystem},
      {hvVersion10, false, kSystem, kSystem},
      {hvVersion11, false, kTheme, kTheme},
      {hvVersion11, true, kSystem, kSystem},
      {hvVersion12, false, kNone, kTheme},
      {hvVersion12, true, kTheme, kTheme},
      {hvVersion14, false, kNone, kTheme},
      {106, false, kSystem, kSystem},
      {7, false, kNone, kNone},
  };
  for (bool excel : {false, true}) {
    Place place(excel);
    TvlmContainerPane* pane = place.pane;
    for (const Row& row : rows) {
      pane->Initialize(row.version, row.exempt ? 12 : itExcelWorkbookArea, nullptr);
      place.form->FItemType = row.exempt ? 12 : itExcelWorkbookArea;
      pane->SetScheme(tiLunaBlue);
      Sheet sheet(20, 20, kMarker);
      pane->PaintSplitter(*sheet.graphics, RECT{2, 2, 8, 18});
      const Paints expected = excel ? row.excel : row.base;
      const uint32_t colour = expected == kSystem  ? Rgb(SysColorToARGB(COLOR_BTNFACE))
                              : expected == kTheme ? Rgb(pane->FBackgroundColor)
                                                   : Rgb(kMarker);
      EXPECT_EQ(sheet.At(5, 10), colour) << row.version << (row.exempt ? " exempt" : "") << (excel ? " excel" : "");
      EXPECT_EQ(sheet.At(9, 10), Rgb(kMarker));
    }
  }
}

// The grip's gradient runs from entry 57 to 59 (back when pressed); its first and last
// lines are a pixel shorter at both ends; unlit and normal only the dots show.
TEST_F(PaintTest, SplitterGripShowsItsGradientWhenHotOrPressed) {
  Place place;
  TvlmContainerPane* pane = place.pane;
  const TvlmColor light = pane->ThemeColors()[57];
  const TvlmColor dark = pane->ThemeColors()[59];
  const RECT grip{10, 10, 13, 46};  // 3 x 36; the dots lie from y = 18 on
  struct Row {
    PanePartState state;
    TvlmColor from, to;
    bool lines;
  } rows[] = {{psNormal, 0, 0, false}, {psHot, light, dark, true}, {psPressed, dark, light, true}};
  for (const Row& row : rows) {
    Sheet sheet(40, 60);
    pane->PaintSplitterButton(*sheet.graphics, grip, row.state);
    for (int step = 0; step < 4; ++step) {
      const uint32_t expected =
          row.lines ? Rgb(TvlmContainerPane::InterpolateColor(row.from, row.to, step, 4)) : Rgb(kWhite);
      EXPECT_EQ(sheet.At(10 + step, 13), expected) << int(row.state) << " step " << step;
    }
    EXPECT_EQ(sheet.At(10, 10), Rgb(kWhite)) << "the first line is inset";
    EXPECT_EQ(sheet.At(13, 10), Rgb(kWhite)) << "the last line is inset";
  }
  EXPECT_EQ(TvlmContainerPane::InterpolateColor(light, dark, 0, 4), light);
  EXPECT_EQ(TvlmContainerPane::InterpolateColor(MakeColorRGB(0, 100, 200), MakeColorRGB(10, 0, 200), 1, 4),
            MakeColorRGB(2, 75, 200));  // 2.5 rounds to 2
}

// The caption is shortened a character at a time behind an ellipsis, and not drawn at
// all when not even one character fits.
TEST_F(PaintTest, CaptionsAreShortenedWithAnEllipsis) {
  Place place;
  TvlmContainerPane* pane = place.pane;
  Sheet sheet(400, 40);
  HFONT handle = GetNonClientFont(1, FW_BOLD);
  ASSERT_NE(handle, nullptr);
  HDC screen = GetDC(nullptr);
  TvlmGPFont font(screen, handle);
  ReleaseDC(nullptr, screen);
  DeleteObject(handle);
  const std::wstring text = L"A caption much too long for its place";
  const SIZE whole = MeasureText(text, sheet.graphics.get(), &font);
  SIZE size{};
  EXPECT_EQ(pane->FitCaption(*sheet.graphics, font, text, whole.cx + 1, size), text) << "it fits";
  const int32_t limit = whole.cx / 2;
  const std::wstring fitted = pane->FitCaption(*sheet.graphics, font, text, limit, size);
  ASSERT_GE(fitted.size(), 2u);
  EXPECT_EQ(fitted.back(), L'\u2026');
  const std::wstring kept = fitted.substr(0, fitted.size() - 1);
  EXPECT_EQ(text.compare(0, kept.size(), kept), 0);
  EXPECT_LT(MeasureText(fitted, sheet.graphics.get(), &font).cx, limit);
  EXPECT_GE(MeasureText(text.substr(0, kept.size() + 1) + L"\u2026", sheet.graphics.get(), &font).cx, limit)
      << "one character more would not fit";
  EXPECT_EQ(pane->FitCaption(*sheet.graphics, font, text, 3, size), L"");
  // Too narrow for anything: nothing drawn.
  pane->DrawCaptionText(*sheet.graphics, RECT{10, 5, 13, 30}, text, psNormal);
  for (int x = 0; x < 40; ++x)
    for (int y = 0; y < 40; ++y) ASSERT_EQ(sheet.At(x, y), Rgb(kWhite)) << x << ", " << y;
}

// Ink of the caption in a sheet: its bounding box and the centre of its mass.
struct Ink {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  double centreY = 0;
};

Ink FindInk(Sheet& sheet, int width, int height) {
  Ink ink;
  double sum = 0, count = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (sheet.At(x, y) != Rgb(kWhite)) {
        ink.left = std::min(ink.left, x);
        ink.right = std::max(ink.right, x);
        ink.top = std::min(ink.top, y);
        ink.bottom = std::max(ink.bottom, y);
        sum += y;
        ++count;
      }
  if (count > 0) ink.centreY = sum / count;
  return ink;
}

// In a pane minimized at the left the caption reads from bottom to top, at the right
// from top to bottom: the heavy start of "WWWW...." lies low, or high.
TEST_F(PaintTest, VerticalCaptionsAreTurnedBySide) {
  for (int32_t layout : {wlLeft, wlRight}) {
    Place place(false, hvVersion12, 3, layout);
    TvlmContainerPane* pane = place.pane;
    ASSERT_EQ(pane->GetPartsOrientation(), 0);
    Sheet sheet(40, 320);
    pane->DrawCaptionText(*sheet.graphics, RECT{5, 10, 31, 310}, L"WWWWWW............", psNormal);
    const Ink ink = FindInk(sheet, 40, 320);
    ASSERT_GE(ink.right, 0) << "something is drawn";
    EXPECT_GT(ink.bottom - ink.top, 2 * (ink.right - ink.left)) << "the text runs down the strip";
    EXPECT_GE(ink.left, 5);
    EXPECT_LE(ink.right, 31);
    EXPECT_GE(ink.top, 10);
    const double middle = (ink.top + ink.bottom) / 2.0;
    if (layout == wlLeft)
      EXPECT_GT(ink.centreY, middle) << "bottom to top";
    else
      EXPECT_LT(ink.centreY, middle) << "top to bottom";
  }
}

TEST_F(PaintTest, DividerLinesAreTheFrameLineAndTheLightColour) {
  Place place;
  TvlmContainerPane* pane = place.pane;
  for (ThemeIndex scheme : {tiOffice12Blue, tiOffice14Black}) {
    pane->SetScheme(scheme);
    Sheet sheet(20, 40, kMarker);
    pane->DrawDivider(*sheet.graphics, RECT{4, 4, 8, 30});
    EXPECT_EQ(sheet.At(5, 15), Rgb(pane->FFrameLineColor)) << scheme;
    EXPECT_EQ(sheet.At(6, 15), scheme == tiOffice14Black ? Rgb(pane->FHotBorderColor) : Rgb(kWhite)) << scheme;
    EXPECT_EQ(sheet.At(4, 15), Rgb(kMarker)) << scheme;
    EXPECT_EQ(sheet.At(7, 15), Rgb(kMarker)) << scheme;
  }
}

}  // namespace
