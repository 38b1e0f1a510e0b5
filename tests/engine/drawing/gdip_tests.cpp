/*
 * Checks the GDI+ wrappers and the icon decoder by their effects. Drawing goes into small 32-bit
 * ARGB bitmaps, whose pixels are read back through a lock and compared with exact colours. The
 * wrapper tests pin what a call returns and what status the wrapper keeps afterwards. The decoder
 * tests describe an icon as plain pixels, encode it into the bytes of an icon file, decode that
 * and compare each pixel with the colour the description predicts. GDI+ has to be running for all
 * this, so the test that stops it starts it again before it ends.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "classlib/Exceptions.h"
#include "engine/base/vlmGlobals.h"
#include "engine/drawing/vlmGdiPAPI.h"
#include "tests/engine/gdiplus_environment.h"

using namespace vlm;
using Gdiplus::InvalidParameter;
using Gdiplus::Ok;

namespace {

// Colours are 0xAARRGGBB. An opaque colour replaces what lies under it without blending, so a test
// can compare it exactly.
constexpr TvlmColor kBack = 0xFF102030;
constexpr TvlmColor kRed = 0xFFFF0000;
constexpr TvlmColor kGreen = 0xFF00FF00;
constexpr TvlmColor kBlue = 0xFF0000FF;
// White with alpha 0, the value expected for a pixel whose mask bit is set, whatever colour is
// stored for it.
constexpr TvlmColor kMasked = 0x00FFFFFF;

// The bitmap's pixels read back through a lock in 32-bit ARGB, top row first.
std::vector<TvlmColor> Pixels(TvlmGPBitmap& bitmap) {
  const int width = static_cast<int>(bitmap.GetWidth());
  UINT height = 0;
  Gdiplus::DllExports::GdipGetImageHeight(bitmap.NativeHandle(), &height);
  Gdiplus::BitmapData data{};
  EXPECT_EQ(bitmap.LockBits(MakeRect(0, 0, width, static_cast<int>(height)), Gdiplus::ImageLockModeRead,
                            PixelFormat32bppARGB, data),
            Ok);
  // The result is packed without row padding: pixel (x, y) is at y * width + x, which the callers
  // rely on when they index it.
  std::vector<TvlmColor> pixels(static_cast<size_t>(width) * height);
  // Stride is the signed distance in bytes between two rows and need not equal width * 4, so the
  // rows are copied one by one and the offset is computed in a signed type.
  for (UINT y = 0; y < height; ++y)
    std::memcpy(&pixels[y * width], static_cast<uint8_t*>(data.Scan0) + static_cast<ptrdiff_t>(data.Stride) * y,
                width * sizeof(TvlmColor));
  // The lock has to be given back before the bitmap can be drawn to or locked again.
  bitmap.UnlockBits(data);
  return pixels;
}

// Each call locks and copies the whole bitmap, so tests that look at many pixels of a larger one
// take a single Pixels copy instead. x and y must lie inside the bitmap.
TvlmColor PixelAt(TvlmGPBitmap& bitmap, int x, int y) {
  const int width = static_cast<int>(bitmap.GetWidth());
  return Pixels(bitmap)[static_cast<size_t>(y) * width + x];
}

// A bitmap filled with one colour, and graphics drawing into it.
struct Canvas {
  explicit Canvas(int width, int height, TvlmColor back = kBack)
      : bitmap(std::make_unique<TvlmGPBitmap>(width, height, PixelFormat32bppARGB)),
        graphics(TvlmGPGraphics::CreateFromImage(bitmap.get())) {
    // Covers the whole bitmap, so a pixel that later differs from the back colour was changed by
    // the test's own drawing.
    TvlmGPSolidBrush brush(back);
    EXPECT_EQ(graphics->FillRectangle(&brush, 0, 0, width, height), Ok);
  }
  TvlmColor At(int x, int y) { return PixelAt(*bitmap, x, y); }

  // Declared before the graphics, because members are built in this order and destroyed in
  // reverse: the graphics is created from the bitmap and must be gone before it.
  std::unique_ptr<TvlmGPBitmap> bitmap;
  std::unique_ptr<TvlmGPGraphics> graphics;
};

// Sets the pixels directly instead of through a graphics, so the sources for the image tests don't
// depend on the drawing calls under test.
std::unique_ptr<TvlmGPBitmap> SolidBitmap(int width, int height, TvlmColor color) {
  auto bitmap = std::make_unique<TvlmGPBitmap>(width, height, PixelFormat32bppARGB);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) bitmap->SetPixel(x, y, color);
  return bitmap;
}

// Start and stop

TEST(GdiPlusStartup, StartsOnceAndStopsOnlyWhatItStarted) {
  // Undoes any start made before this test, so that the checks begin from the stopped state.
  ShutdownGdiPlus();
  EXPECT_FALSE(IsGdiPlusStarted());
  ShutdownGdiPlus();  // without a start: nothing
  EXPECT_FALSE(IsGdiPlusStarted());
  StartupGdiPlus();
  // The second start must not be counted. If it were, GDI+ would still be running after the single
  // stop below.
  StartupGdiPlus();
  EXPECT_TRUE(IsGdiPlusStarted());
  ShutdownGdiPlus();  // one stop undoes the single start
  EXPECT_FALSE(IsGdiPlusStarted());
  // Also leaves GDI+ running for the tests that come after this one in the same process.
  StartupGdiPlus();
  ASSERT_TRUE(IsGdiPlusStarted());
  TvlmGPSolidBrush brush(kRed);
  EXPECT_EQ(brush.LastStatus(), Ok) << "GDI+ works again after a restart";
}

// Status rule: creation

struct CreationCase {
  const char* name;
  // Returns the root type, so that one table can hold every kind of wrapper and the test also
  // destroys each through that root.
  std::function<std::unique_ptr<TvlmGPBase>()> create;
  // True expects a handle and the status Ok, false a null handle and some failure status.
  bool succeeds;
  TGPStatus status;  // checked only when it must fail with a known status; Ok otherwise
};

// Handle and status of any wrapper.
std::pair<const void*, TGPStatus> HandleAndStatus(const TvlmGPBase* base) {
  // The handle and the status belong to a template that has a different argument for each kind of
  // native object, so the root type offers no common way to them and each kind is tried in turn.
  // Bitmaps are found as images, solid and texture brushes as brushes. A new kind of wrapper needs
  // its own line here, or it ends at the failure below.
  if (auto* o = dynamic_cast<const TvlmGPObject<Gdiplus::GpRegion>*>(base)) return {o->NativeHandle(), o->LastStatus()};
  if (auto* o = dynamic_cast<const TvlmGPObject<Gdiplus::GpFont>*>(base)) return {o->NativeHandle(), o->LastStatus()};
  if (auto* o = dynamic_cast<const TvlmGPObject<Gdiplus::GpImageAttributes>*>(base))
    return {o->NativeHandle(), o->LastStatus()};
  if (auto* o = dynamic_cast<const TvlmGPObject<Gdiplus::GpPen>*>(base)) return {o->NativeHandle(), o->LastStatus()};
  if (auto* o = dynamic_cast<const TvlmGPObject<Gdiplus::GpBrush>*>(base)) return {o->NativeHandle(), o->LastStatus()};
  if (auto* o = dynamic_cast<const TvlmGPObject<Gdiplus::GpImage>*>(base)) return {o->NativeHandle(), o->LastStatus()};
  if (auto* o = dynamic_cast<const TvlmGPObject<Gdiplus::GpGraphics>*>(base))
    return {o->NativeHandle(), o->LastStatus()};
  ADD_FAILURE() << "unknown wrapper";
  return {nullptr, Gdiplus::GenericError};
}

TEST(GdiPlusWrappers, CreationStoresTheCreatingCallsStatus) {
  // The lambdas in the table can use static locals without capturing them.
  static TvlmGPBitmap failedBitmap(0, 0, PixelFormat32bppARGB);
  static auto goodBitmap = SolidBitmap(2, 2, kRed);
  // Two failing rows, the missing resource and the graphics without a DC, give Ok as their status.
  // That stands for any failure, so the exact code is left open there.
  const CreationCase cases[] = {
      {"region", [] { return std::make_unique<TvlmGPRegion>(MakeRect(0, 0, 5, 5)); }, true, Ok},
      {"image attributes", [] { return std::make_unique<TvlmGPImageAttributes>(); }, true, Ok},
      {"pen", [] { return std::make_unique<TvlmGPPen>(kRed, 1.0f); }, true, Ok},
      {"solid brush", [] { return std::make_unique<TvlmGPSolidBrush>(kRed); }, true, Ok},
      {"texture brush",
       [] { return std::make_unique<TvlmGPTextureBrush>(goodBitmap.get(), nullptr, MakeRect(0, 0, 2, 2)); }, true, Ok},
      {"texture brush without bitmap",
       [] { return std::make_unique<TvlmGPTextureBrush>(nullptr, nullptr, MakeRect(0, 0, 2, 2)); }, false,
       InvalidParameter},
      {"bitmap", [] { return std::make_unique<TvlmGPBitmap>(8, 4, PixelFormat32bppARGB); }, true, Ok},
      {"bitmap of no size", [] { return std::make_unique<TvlmGPBitmap>(0, 0, PixelFormat32bppARGB); }, false,
       InvalidParameter},
      {"bitmap of negative width", [] { return std::make_unique<TvlmGPBitmap>(-1, 4, PixelFormat32bppARGB); }, false,
       InvalidParameter},
      {"missing bitmap resource",
       [] { return TvlmGPBitmap::CreateFromResource(GetModuleHandleW(nullptr), L"NO_SUCH_BITMAP"); }, false, Ok},
      {"wrapped image keeps the given status",
       [] { return std::make_unique<TvlmGPImage>(nullptr, Gdiplus::Win32Error); }, false, Gdiplus::Win32Error},
      {"graphics on a bitmap", [] { return TvlmGPGraphics::CreateFromImage(goodBitmap.get()); }, true, Ok},
      {"graphics without a bitmap", [] { return TvlmGPGraphics::CreateFromImage(nullptr); }, false, InvalidParameter},
      {"graphics on a failed bitmap", [] { return TvlmGPGraphics::CreateFromImage(&failedBitmap); }, false,
       InvalidParameter},
      {"graphics without a DC", [] { return std::make_unique<TvlmGPGraphics>(nullptr); }, false, Ok},
  };
  for (const CreationCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<TvlmGPBase> wrapper = c.create();  // freed through the root, as owners do
    // Even a failed creation hands out an object. The failure shows in its handle and status, not
    // in a null pointer.
    ASSERT_TRUE(wrapper);
    const auto [handle, status] = HandleAndStatus(wrapper.get());
    if (c.succeeds) {
      EXPECT_NE(handle, nullptr);
      EXPECT_EQ(status, Ok);
    } else {
      EXPECT_EQ(handle, nullptr);
      EXPECT_NE(status, Ok);
      // Ok can't be the expected status of a failed creation, so it is free to mean that no exact
      // code is asked for.
      if (c.status != Ok) {
        EXPECT_EQ(status, c.status);
      }
    }
  }
}

// Status rule: later operations

struct OperationCase {
  const char* name;
  // Runs a first operation, then a second; returns what each returned and the
  // wrapper's status after each.
  std::function<void(TGPStatus (&returned)[2], TGPStatus (&stored)[2])> run;
  // What the two calls themselves return, as opposed to the status the wrapper holds after each of
  // them.
  TGPStatus expectedReturned[2];
  TGPStatus expectedStored[2];
};

// A call returns its own result, while the stored status changes on a failure and is not reset by
// a success. In the second row GetPixel(40, 1) on a 4 x 4 bitmap returns and stores
// InvalidParameter; the good SetPixel after it returns Ok, but LastStatus is still
// InvalidParameter.
TEST(GdiPlusWrappers, OperationsStoreOnlyFailures) {
  const OperationCase cases[] = {
      {"success leaves Ok",
       [](auto& r, auto& s) {
         TvlmGPBitmap bitmap(4, 4, PixelFormat32bppARGB);
         r[0] = bitmap.SetPixel(1, 1, kRed);
         s[0] = bitmap.LastStatus();
         TvlmColor color = 0;
         r[1] = bitmap.GetPixel(1, 1, color);
         s[1] = bitmap.LastStatus();
       },
       {Ok, Ok},
       {Ok, Ok}},
      {"a failure is kept over a later success",
       [](auto& r, auto& s) {
         TvlmGPBitmap bitmap(4, 4, PixelFormat32bppARGB);
         TvlmColor color = 0;
         // Column 40 lies outside the four columns of the bitmap.
         r[0] = bitmap.GetPixel(40, 1, color);
         s[0] = bitmap.LastStatus();
         r[1] = bitmap.SetPixel(0, 0, kRed);
         s[1] = bitmap.LastStatus();
       },
       {InvalidParameter, Ok},
       {InvalidParameter, InvalidParameter}},
      {"graphics: missing pen, then a good fill",
       [](auto& r, auto& s) {
         Canvas canvas(4, 4);
         // A missing pen has to come back as a status, not as a crash, and must not keep the fill
         // below from working.
         r[0] = canvas.graphics->DrawLine(nullptr, 0, 0, 3, 3);
         s[0] = canvas.graphics->LastStatus();
         TvlmGPSolidBrush brush(kRed);
         r[1] = canvas.graphics->FillRectangle(&brush, 0, 0, 2, 2);
         s[1] = canvas.graphics->LastStatus();
       },
       {InvalidParameter, Ok},
       {InvalidParameter, InvalidParameter}},
      {"graphics: drawing no bitmap and a string without font",
       [](auto& r, auto& s) {
         Canvas canvas(4, 4);
         r[0] = canvas.graphics->DrawImage(nullptr, 0, 0);
         s[0] = canvas.graphics->LastStatus();
         TvlmGPSolidBrush brush(kRed);
         // The length -1 stands for a null-terminated text, so the missing font is what makes this
         // call fail.
         r[1] = canvas.graphics->DrawString(L"x", -1, nullptr, TGPPointF{0, 0}, &brush);
         s[1] = canvas.graphics->LastStatus();
       },
       {InvalidParameter, InvalidParameter},
       {InvalidParameter, InvalidParameter}},
      {"a wrapper whose creation failed passes its null handle on",
       [](auto& r, auto& s) {
         // With no size there is no native bitmap. Both calls below go to GDI+ with a null handle,
         // and its refusal is what they return.
         TvlmGPBitmap bitmap(0, 0, PixelFormat32bppARGB);
         r[0] = bitmap.SetPixel(0, 0, kRed);
         s[0] = bitmap.LastStatus();
         r[1] = bitmap.RotateFlip(Gdiplus::RotateNoneFlipX);
         s[1] = bitmap.LastStatus();
       },
       {InvalidParameter, InvalidParameter},
       {InvalidParameter, InvalidParameter}},
      {"graphics without a bitmap fails each call",
       [](auto& r, auto& s) {
         // Still an object on which methods can be called, though it has no native graphics behind
         // it.
         auto graphics = TvlmGPGraphics::CreateFromImage(nullptr);
         TvlmGPSolidBrush brush(kRed);
         r[0] = graphics->FillRectangle(&brush, 0, 0, 1, 1);
         s[0] = graphics->LastStatus();
         r[1] = graphics->SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
         s[1] = graphics->LastStatus();
       },
       {InvalidParameter, InvalidParameter},
       {InvalidParameter, InvalidParameter}},
      {"pen and brush colour changes",
       [](auto& r, auto& s) {
         TvlmGPPen pen(kRed, 1.0f);
         r[0] = pen.SetColor(kBlue);
         s[0] = pen.LastStatus();
         // A second wrapper with a status of its own, so the two stored values in this row come
         // from different objects.
         TvlmGPSolidBrush brush(kRed);
         r[1] = brush.SetColor(kBlue);
         s[1] = brush.LastStatus();
       },
       {Ok, Ok},
       {Ok, Ok}},
  };
  for (const OperationCase& c : cases) {
    SCOPED_TRACE(c.name);
    // No row expects GenericError, so an entry that a row's function forgets to set fails the
    // comparison.
    TGPStatus returned[2] = {Gdiplus::GenericError, Gdiplus::GenericError};
    TGPStatus stored[2] = {Gdiplus::GenericError, Gdiplus::GenericError};
    c.run(returned, stored);
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(returned[i], c.expectedReturned[i]) << "operation " << i;
      EXPECT_EQ(stored[i], c.expectedStored[i]) << "operation " << i;
    }
  }
}

TEST(GdiPlusWrappers, FailedGettersAnswerZero) {
  TvlmGPBitmap bitmap(0, 0, PixelFormat32bppARGB);
  // These getters return the value itself and have no room for a status, so a failure shows as 0
  // or as the unknown type. The creation had already stored InvalidParameter, which is what the
  // last check finds.
  EXPECT_EQ(bitmap.GetWidth(), 0u);
  EXPECT_EQ(bitmap.GetType(), Gdiplus::ImageTypeUnknown);
  EXPECT_EQ(bitmap.LastStatus(), InvalidParameter);
}

// Drawing, checked in pixels

TEST(GdiPlusDrawing, FillRectangleColoursExactlyTheRectangle) {
  Canvas canvas(10, 10);
  TvlmGPSolidBrush brush(kRed);
  EXPECT_EQ(canvas.graphics->FillRectangle(&brush, MakeRect(2, 3, 4, 5)), Ok);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      // The right and bottom edges are excluded: x = 2, y = 3 with size 4 x 5 covers columns 2 to
      // 5 and rows 3 to 7.
      const bool inside = x >= 2 && x < 6 && y >= 3 && y < 8;
      EXPECT_EQ(canvas.At(x, y), inside ? kRed : kBack) << x << "," << y;
    }
  // Changes the existing native brush, so the next fill has to use the new colour without a new
  // brush being made.
  brush.SetColor(kGreen);
  canvas.graphics->FillRectangle(&brush, 0, 0, 1, 1);
  EXPECT_EQ(canvas.At(0, 0), kGreen);
  EXPECT_EQ(canvas.graphics->LastStatus(), Ok);
}

TEST(GdiPlusDrawing, PenDrawsLinesAndFrames) {
  Canvas canvas(12, 12);
  TvlmGPPen pen(kBlue, 1.0f);
  // The pen is one pixel wide and the line runs along row 1, so row 3 must stay as it was.
  EXPECT_EQ(canvas.graphics->DrawLine(&pen, 0, 1, 11, 1), Ok);
  EXPECT_EQ(canvas.At(5, 1), kBlue);
  EXPECT_EQ(canvas.At(5, 3), kBack);
  pen.SetColor(kRed);
  // Unlike a fill, a frame also covers the column at x + width and the row at y + height. From (3,
  // 4) with size 6 x 6 that is column 9 and row 10, where a fill would end at column 8 and row 9.
  EXPECT_EQ(canvas.graphics->DrawRectangle(&pen, MakeRect(3, 4, 6, 6)), Ok);
  EXPECT_EQ(canvas.At(3, 7), kRed) << "left side";
  EXPECT_EQ(canvas.At(9, 7), kRed) << "right side at x + width";
  EXPECT_EQ(canvas.At(6, 4), kRed) << "top side";
  EXPECT_EQ(canvas.At(6, 10), kRed) << "bottom side at y + height";
  EXPECT_EQ(canvas.At(6, 7), kBack) << "a frame leaves the inside";
}

TEST(GdiPlusDrawing, RegionWithACutOutAndClipping) {
  Canvas canvas(10, 10);
  TvlmGPRegion region(MakeRect(0, 0, 10, 10));
  // Combining with a bare rectangle takes it out of the region. Columns and rows 3 to 6 are
  // removed, so (4, 4) keeps the background and (7, 7) is the first filled pixel beyond the hole
  // on the diagonal.
  EXPECT_EQ(region.Combine(MakeRect(3, 3, 4, 4)), Ok);
  TvlmGPSolidBrush brush(kGreen);
  EXPECT_EQ(canvas.graphics->FillRegion(&brush, &region), Ok);
  EXPECT_EQ(canvas.At(1, 1), kGreen);
  EXPECT_EQ(canvas.At(4, 4), kBack) << "the rectangle is cut out";
  EXPECT_EQ(canvas.At(7, 7), kGreen);

  Canvas clipped(10, 10);
  TvlmGPRegion clip(MakeRect(0, 0, 5, 10));
  // Limits later drawing to columns 0 to 4. The fill below asks for all ten columns, but column 7
  // must stay background.
  EXPECT_EQ(clipped.graphics->SetClip(&clip, Gdiplus::CombineModeReplace), Ok);
  clipped.graphics->FillRectangle(&brush, 0, 0, 10, 10);
  EXPECT_EQ(clipped.At(2, 5), kGreen);
  EXPECT_EQ(clipped.At(7, 5), kBack);
}

TEST(GdiPlusDrawing, DrawImageAtIntegerAndRealPositions) {
  auto red = SolidBitmap(3, 3, kRed);
  Canvas canvas(10, 10);
  EXPECT_EQ(canvas.graphics->DrawImage(red.get(), 1, 1), Ok);
  // The float literals pick the overload for real positions. Whole values keep the image on the
  // pixel grid, so the 3 x 3 squares cover 1 to 3 and 6 to 8 in both directions and (5, 5) stays
  // free between them.
  EXPECT_EQ(canvas.graphics->DrawImage(red.get(), 6.0f, 6.0f), Ok);
  EXPECT_EQ(canvas.At(2, 2), kRed);
  EXPECT_EQ(canvas.At(7, 7), kRed);
  EXPECT_EQ(canvas.At(0, 0), kBack);
  EXPECT_EQ(canvas.At(5, 5), kBack);
  EXPECT_EQ(canvas.At(9, 1), kBack);
}

TEST(GdiPlusDrawing, DrawImageRectStretches) {
  auto blue = SolidBitmap(2, 2, kBlue);
  Canvas canvas(12, 12);
  // A 2 x 2 image stretched over columns and rows 2 to 9. The pixels checked as background lie
  // clearly outside that, such as column 11.
  EXPECT_EQ(canvas.graphics->DrawImageRect(blue.get(), MakeRect(2, 2, 8, 8)), Ok);
  // The inside only: the edges are interpolated.
  for (int y = 5; y <= 6; ++y)
    for (int x = 5; x <= 6; ++x) EXPECT_EQ(canvas.At(x, y), kBlue) << x << "," << y;
  EXPECT_EQ(canvas.At(0, 0), kBack);
  EXPECT_EQ(canvas.At(11, 11), kBack);
  EXPECT_EQ(canvas.At(11, 5), kBack);
}

TEST(GdiPlusDrawing, DrawImageRectRectTakesThePartThroughTheAttributes) {
  auto source = std::make_unique<TvlmGPBitmap>(4, 2, PixelFormat32bppARGB);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) source->SetPixel(x, y, x < 2 ? kRed : kBlue);
  Canvas canvas(8, 8);
  // The four numbers after the target are the x, y, width and height of the source part. It starts
  // at column 2, so only the blue half is used, enlarged from 2 x 2 to 4 x 4.
  EXPECT_EQ(canvas.graphics->DrawImageRectRect(source.get(), MakeRect(0, 0, 4, 4), 2, 0, 2, 2), Ok);
  EXPECT_EQ(canvas.At(1, 1), kBlue) << "only the right half is drawn";
  EXPECT_EQ(canvas.At(2, 2), kBlue);

  TvlmGPImageAttributes attributes;
  // The lower and the upper bound are the same, so exactly this blue is keyed out.
  EXPECT_EQ(attributes.SetColorKey(kBlue, kBlue, Gdiplus::ColorAdjustTypeBitmap), Ok);
  Canvas keyed(8, 8);
  // The whole source, four columns wide, goes into four target columns. Column 0 is therefore red,
  // and column 3 comes from a blue column and is skipped because of the key.
  EXPECT_EQ(keyed.graphics->DrawImageRectRect(source.get(), MakeRect(0, 0, 4, 4), 0, 0, 4, 2, Gdiplus::UnitPixel,
                                              &attributes),
            Ok);
  EXPECT_EQ(keyed.At(0, 1), kRed);
  EXPECT_EQ(keyed.At(3, 1), kBack) << "the key colour is transparent";
}

TEST(GdiPlusDrawing, TextureBrushRepeatsItsBitmap) {
  auto source = std::make_unique<TvlmGPBitmap>(2, 2, PixelFormat32bppARGB);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) source->SetPixel(x, y, x == 0 ? kRed : kGreen);
  TvlmGPTextureBrush brush(source.get(), nullptr, MakeRect(0, 0, 2, 2));
  ASSERT_EQ(brush.LastStatus(), Ok);
  Canvas canvas(8, 8);
  // The pattern starts at the origin of the canvas and repeats every two pixels, so even columns
  // are red and odd ones green: column 4 shows texture column 0, column 5 shows column 1.
  EXPECT_EQ(canvas.graphics->FillRectangle(&brush, 0, 0, 8, 8), Ok);
  EXPECT_EQ(canvas.At(4, 3), kRed);
  EXPECT_EQ(canvas.At(5, 3), kGreen);

  // Moves the pattern one pixel to the right. Column 4 now shows what column 3 showed before,
  // texture column 1, which is green.
  EXPECT_EQ(brush.TranslateTransform(1.0f, 0.0f), Ok);
  canvas.graphics->FillRectangle(&brush, 0, 0, 8, 8);
  EXPECT_EQ(canvas.At(4, 3), kGreen) << "moved by one pixel";
  EXPECT_EQ(canvas.At(5, 3), kRed);

  // Scaled textures are interpolated: only pixels far from a colour change are exact.
  auto halves = std::make_unique<TvlmGPBitmap>(16, 4, PixelFormat32bppARGB);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 16; ++x) halves->SetPixel(x, y, x < 8 ? kRed : kGreen);
  TvlmGPTextureBrush scaled(halves.get(), nullptr, MakeRect(0, 0, 16, 4));
  // The 16 texture columns now span 32 pixels, with the colour change at pixel 16. Pixels 12 and
  // 20 fall into texture columns 6 and 10, away from the change at 8 and from the ends where the
  // pattern repeats.
  EXPECT_EQ(scaled.ScaleTransform(2.0f, 2.0f), Ok);
  Canvas wide(32, 8);
  wide.graphics->FillRectangle(&scaled, 0, 0, 32, 8);
  EXPECT_EQ(wide.At(12, 4), kRed) << "a texel is two pixels wide";
  EXPECT_EQ(wide.At(20, 4), kGreen);

  // The source rectangle picks a part of the bitmap.
  TvlmGPTextureBrush part(source.get(), nullptr, MakeRect(1, 0, 1, 2));
  canvas.graphics->FillRectangle(&part, 0, 0, 8, 8);
  EXPECT_EQ(canvas.At(4, 3), kGreen);
  EXPECT_EQ(canvas.At(5, 3), kGreen);
}

TEST(GdiPlusDrawing, GraphicsOnADeviceContext) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = 8;
  // Makes pixel (x, y) sit at index y * 8 + x. Rows of 32-bit pixels need no padding.
  info.bmiHeader.biHeight = -8;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_TRUE(dib);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, dib);
  {
    // The inner block frees the graphics before the pixels are read and before its device context
    // is deleted.
    TvlmGPGraphics graphics(dc);
    ASSERT_EQ(graphics.LastStatus(), Ok);
    TvlmGPSolidBrush brush(MakeColorRGB(0x12, 0x34, 0x56));
    EXPECT_EQ(graphics.FillRectangle(&brush, 0, 0, 4, 8), Ok);
  }
  // GDI may hold drawing calls back in a batch, so they have to be carried out before the bits of
  // the section are read directly.
  GdiFlush();
  const auto* pixels = static_cast<const uint32_t*>(bits);
  // Row 3, column 1, inside the four filled columns; column 6 is outside them and must still be
  // zero. The top byte is masked off, because in a 32-bit GDI bitmap it isn't part of the colour.
  EXPECT_EQ(pixels[3 * 8 + 1] & 0xFFFFFF, 0x123456u);
  EXPECT_EQ(pixels[3 * 8 + 6] & 0xFFFFFF, 0u);
  // A bitmap can't be deleted while it is selected into a device context, so the old one goes back
  // in first.
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(dib);
}

TEST(GdiPlusImages, TypeWidthRotateAndPixels) {
  TvlmGPBitmap bitmap(2, 1, PixelFormat32bppARGB);
  EXPECT_EQ(bitmap.SetPixel(0, 0, kRed), Ok);
  EXPECT_EQ(bitmap.SetPixel(1, 0, kBlue), Ok);
  TvlmColor color = 0;
  EXPECT_EQ(bitmap.GetPixel(1, 0, color), Ok);
  EXPECT_EQ(color, kBlue);
  EXPECT_EQ(bitmap.GetType(), Gdiplus::ImageTypeBitmap);
  EXPECT_EQ(bitmap.GetWidth(), 2u);
  // Mirrors left and right: red, blue becomes blue, red.
  EXPECT_EQ(bitmap.RotateFlip(Gdiplus::RotateNoneFlipX), Ok);
  EXPECT_EQ(PixelAt(bitmap, 0, 0), kBlue);
  EXPECT_EQ(PixelAt(bitmap, 1, 0), kRed);
  // A quarter turn makes 1 x 2 out of 2 x 1, which is why the width is now 1.
  EXPECT_EQ(bitmap.RotateFlip(Gdiplus::Rotate90FlipNone), Ok);
  EXPECT_EQ(bitmap.GetWidth(), 1u);
  EXPECT_EQ(bitmap.LastStatus(), Ok);
}

TEST(GdiPlusImages, WrappingAClonedImageOwnsIt) {
  auto source = SolidBitmap(3, 2, kGreen);
  Gdiplus::GpImage* clone = nullptr;
  // The clone is a native image of its own and needs its own release, separate from that of the
  // source.
  ASSERT_EQ(Gdiplus::DllExports::GdipCloneImage(source->NativeHandle(), &clone), Ok);
  // From here on the wrapper is responsible for the clone, so the test doesn't dispose of it.
  TvlmGPImage image(clone, Ok);
  EXPECT_EQ(image.NativeHandle(), clone);
  EXPECT_EQ(image.GetWidth(), 3u);
  Canvas canvas(4, 4);
  EXPECT_EQ(canvas.graphics->DrawImageRect(&image, 0, 0, 3, 2), Ok);
  EXPECT_EQ(canvas.At(1, 0), kGreen);
}

// A wrapper that only looks at an image owned elsewhere, as for images of other windows.
struct LookingImage : TvlmGPImage {
  explicit LookingImage(Gdiplus::GpImage* image) : TvlmGPImage(image, Ok) {}
  // Runs before the destructor of the base class. With the handle already null, that one has
  // nothing left to release and the image stays with its owner.
  ~LookingImage() override { FNativeHandle = nullptr; }
};

TEST(GdiPlusImages, ADerivedWrapperCanGiveUpItsImageBeforeDestruction) {
  auto source = SolidBitmap(3, 2, kGreen);
  {
    // Destroyed at the end of the block; the checks after it show whether the source survived
    // that.
    auto look = std::make_unique<LookingImage>(source->NativeHandle());
    EXPECT_EQ(look->GetType(), Gdiplus::ImageTypeBitmap);
    EXPECT_EQ(look->GetWidth(), 3u);
  }
  EXPECT_EQ(source->SetPixel(0, 0, kRed), Ok) << "the owner's image is still alive";
  EXPECT_EQ(PixelAt(*source, 0, 0), kRed);
  EXPECT_EQ(PixelAt(*source, 2, 1), kGreen);
}

TEST(GdiPlusImages, BitmapFromAResource) {
  // A system bitmap: the user library's own resource module serves a null instance.
  auto bitmap = TvlmGPBitmap::CreateFromResource(nullptr, MAKEINTRESOURCEW(32759));  // OBM_CHECKBOXES
  ASSERT_EQ(bitmap->LastStatus(), Ok);
  EXPECT_NE(bitmap->NativeHandle(), nullptr);
  // The size belongs to a bitmap of the system and is not a fixed value here, so the test asks
  // just that there is one.
  EXPECT_GT(bitmap->GetWidth(), 0u);
}

// Fonts and texts (sizes only, never text pixels)

struct FontFixture : ::testing::Test {
  void SetUp() override {
    dc = CreateCompatibleDC(nullptr);
    // A negative height asks for the em size in pixels, not the height of the whole line cell: 10
    // pixels here and 40 for the large font.
    smallFont = CreateFontW(-10, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Tahoma");
    largeFont = CreateFontW(-40, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Tahoma");
    // The device context holds the small font from the start, so a test can tell whether a
    // measured size came from it or from a handle passed in.
    old = SelectObject(dc, smallFont);
  }
  void TearDown() override {
    // The original font goes back first, because the tests may leave either of the two fonts
    // selected and a selected font must not be deleted.
    SelectObject(dc, old);
    DeleteObject(smallFont);
    DeleteObject(largeFont);
    DeleteDC(dc);
  }
  SIZE Measure(TvlmGPFont& font, const std::wstring& text) {
    // Starts from values no measurement gives, so a call that reports success without writing the
    // size can't pass for an empty text.
    SIZE size{-1, -1};
    EXPECT_EQ(canvas.graphics->MeasureString(text, &font, size), Ok);
    return size;
  }

  HDC dc = nullptr;
  HFONT smallFont = nullptr;
  HFONT largeFont = nullptr;
  HGDIOBJ old = nullptr;
  // Measuring needs a graphics as well. This one draws into a bitmap and is independent of the
  // device context above, which serves to create the fonts.
  Canvas canvas{40, 20};
};

TEST_F(FontFixture, AFontHandleIsUsedWhenItsDescriptionCanBeRead) {
  // Three sources for a font: an explicit handle, no handle so that the selected font counts, and
  // the handle of a brush, which can't be read as a font.
  TvlmGPFont fromHandle(dc, largeFont);
  TvlmGPFont fromDC(dc, nullptr);
  TvlmGPFont fromNotAFont(dc, static_cast<HFONT>(GetStockObject(WHITE_BRUSH)));
  ASSERT_EQ(fromHandle.LastStatus(), Ok);
  ASSERT_EQ(fromDC.LastStatus(), Ok);
  ASSERT_EQ(fromNotAFont.LastStatus(), Ok);
  const SIZE large = Measure(fromHandle, L"Hello");
  const SIZE small = Measure(fromDC, L"Hello");
  // The fonts are 40 and 10 pixels high, so the ratio is about four. Asking for more than two
  // leaves room for rounding of the line heights.
  EXPECT_GT(large.cy, 2 * small.cy) << "the handle's 40-pixel font, not the DC's 10-pixel one";
  const SIZE other = Measure(fromNotAFont, L"Hello");
  EXPECT_EQ(other.cx, small.cx) << "a handle that is no font falls back to the DC's font";
  EXPECT_EQ(other.cy, small.cy);
}

TEST_F(FontFixture, MeasureAndDrawStrings) {
  TvlmGPFont font(dc, smallFont);
  const SIZE one = Measure(font, L"W");
  const SIZE four = Measure(font, L"WWWW");
  EXPECT_GT(one.cx, 0);
  EXPECT_GT(one.cy, 0);
  EXPECT_GT(four.cx, one.cx) << "the whole text is measured";
  EXPECT_EQ(four.cy, one.cy);
  TvlmGPSolidBrush brush(kRed);
  EXPECT_EQ(canvas.graphics->SetTextRenderingHint(Gdiplus::TextRenderingHintSingleBitPerPixelGridFit), Ok);
  EXPECT_EQ(canvas.graphics->DrawString(L"Wx", -1, &font, TGPPointF{2.0f, 2.0f}, &brush), Ok);
  // The length limits the text to its first two characters. For the drawn strings the test checks
  // the status and no pixels.
  EXPECT_EQ(canvas.graphics->DrawString(L"Wxyz", 2, &font, TGPPointF{2.0f, 2.0f}, &brush), Ok);
  EXPECT_EQ(canvas.graphics->DrawString(L"W", 1, &font, TGPPointF{0, 0}, nullptr), InvalidParameter);
  // Starts away from zero, so the checks below show that a failed measurement clears the size and
  // doesn't leave the old one in place.
  SIZE none{5, 5};
  EXPECT_NE(canvas.graphics->MeasureString(L"W", nullptr, none), Ok);
  EXPECT_EQ(none.cx, 0);
  EXPECT_EQ(none.cy, 0);
}

// The text utility measures in the GDI+ font what GDI measures in the same font, give or
// take the sixth of an em that GDI+ leaves at each end and its own line height.
TEST_F(FontFixture, MeasureTextAgreesWithGdiForTheSameFont) {
  for (HFONT handle : {smallFont, largeFont}) {
    // The GDI functions below measure in the selected font, so it has to be the same one the GDI+
    // font is made from.
    SelectObject(dc, handle);
    TEXTMETRICW metrics{};
    ASSERT_TRUE(GetTextMetricsW(dc, &metrics));
    // The tolerances grow with the font. With a line height of 12, for example, a width may differ
    // by 6 and a height by 3.
    const LONG line = metrics.tmHeight;
    TvlmGPFont font(dc, handle);
    TvlmGPGraphics* graphics = canvas.graphics.get();

    const std::wstring word = L"Hello World";
    SIZE gdi{};
    ASSERT_TRUE(GetTextExtentPoint32W(dc, word.c_str(), static_cast<int>(word.size()), &gdi));
    const SIZE one = MeasureText(word, graphics, &font);
    EXPECT_NEAR(one.cx, gdi.cx, line / 2) << line;
    EXPECT_NEAR(one.cy, gdi.cy, line / 4) << line;

    // Several lines: as wide as the widest, one line height each.
    const std::wstring lines = L"Hi\nHello World\nWorld";
    RECT calc{0, 0, 0, 0};
    // DT_CALCRECT draws nothing and writes the needed size into the rectangle. As it starts at 0,
    // 0, right and bottom are the width and the height.
    ASSERT_GT(DrawTextW(dc, lines.c_str(), -1, &calc, DT_CALCRECT | DT_NOPREFIX), 0);
    const SIZE three = MeasureText(lines, graphics, &font);
    // The widest of the three lines is the word measured above, so the width must match it up to
    // rounding.
    EXPECT_NEAR(three.cx, one.cx, 1) << line;
    EXPECT_NEAR(three.cy, 3 * one.cy, 2) << line;
    EXPECT_NEAR(three.cx, calc.right, line / 2) << line;
    // Each of the three lines may be off by the tolerance of a single one: with a line height of
    // 12 that is 3 * 3 = 9.
    EXPECT_NEAR(three.cy, calc.bottom, 3 * (line / 4)) << line;
  }
}

TEST_F(FontFixture, MeasureTextOfNothingIsEmpty) {
  TvlmGPFont font(dc, smallFont);
  // Each row lacks one of the three inputs and has the other two, so an empty size is due to the
  // missing one.
  struct Row {
    const wchar_t* name;
    std::wstring text;
    TvlmGPGraphics* graphics;
    TvlmGPFont* font;
  } rows[] = {{L"empty text", L"", canvas.graphics.get(), &font},
              {L"no graphics", L"Hello", nullptr, &font},
              {L"no font", L"Hello", canvas.graphics.get(), nullptr}};
  for (const Row& row : rows) {
    const SIZE size = MeasureText(row.text, row.graphics, row.font);
    EXPECT_EQ(size.cx, 0) << row.name;
    EXPECT_EQ(size.cy, 0) << row.name;
  }
}

TEST(GdiPlusDrawing, SmoothingModeChangesEdges) {
  Canvas canvas(10, 10);
  TvlmGPPen pen(kRed, 1.0f);
  EXPECT_EQ(canvas.graphics->SetSmoothingMode(Gdiplus::SmoothingModeNone), Ok);
  EXPECT_EQ(canvas.graphics->DrawLine(&pen, 0, 5, 9, 5), Ok);
  EXPECT_EQ(canvas.At(4, 5), kRed);
  // With smoothing on, edge pixels are mixed colours, so from here on the statuses alone are
  // checked.
  EXPECT_EQ(canvas.graphics->SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias), Ok);
  EXPECT_EQ(canvas.graphics->LastStatus(), Ok);
}

// Icons

// One image of an icon file in the image's own order (top row first): palette indices
// for 1, 4 and 8 bits, ARGB colours otherwise.
struct IconImage {
  int width = 0;
  int height = 0;
  int bits = 32;
  // Used up to 8 bits and then holds 1 << bits entries, since the encoder writes it as it is and a
  // wrong length would shift the pixel rows behind it.
  std::vector<TvlmColor> palette;
  std::vector<uint32_t> pixels;
  // Has as many elements as pixels and the same order.
  std::vector<bool> masked;
  // Lets the directory entry and the image's own header disagree, to show which of them decides
  // the choice.
  int directoryBits = -1;  // -1: the image's bits

  uint32_t Pixel(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  bool Masked(int x, int y) const { return masked[static_cast<size_t>(y) * width + x]; }
  // The mask wins over the colour. Palette and 24-bit colours come out opaque, as the fourth byte
  // of a palette entry doesn't count and 24-bit pixels have none. A 32-bit pixel keeps its own
  // alpha, even 0.
  TvlmColor Expected(int x, int y) const {
    if (Masked(x, y)) return kMasked;
    if (bits <= 8) return palette[Pixel(x, y)] | 0xFF000000;
    if (bits == 24) return Pixel(x, y) | 0xFF000000;
    return Pixel(x, y);
  }
};

IconImage SolidIcon(int width, int height, int bits, TvlmColor color) {
  IconImage image;
  image.width = width;
  image.height = height;
  image.bits = bits;
  const size_t count = static_cast<size_t>(width) * height;
  image.masked.assign(count, false);
  if (bits <= 8) {
    // Black apart from the last entry. With 4 bits there are 16 entries and each pixel has index
    // 15, so all bits of an index must be read correctly to reach the colour.
    image.palette.assign(size_t{1} << bits, 0xFF000000);
    image.palette.back() = color;
    image.pixels.assign(count, static_cast<uint32_t>(image.palette.size() - 1));
  } else {
    image.pixels.assign(count, color);
  }
  return image;
}

// Every pixel different from its neighbours, some of them masked.
IconImage PatternIcon(int width, int height, int bits) {
  IconImage image;
  image.width = width;
  image.height = height;
  image.bits = bits;
  // The 0x11 doesn't get into the file, since the encoder drops the top byte, and Expected sets it
  // to 0xFF.
  if (bits <= 8)
    for (size_t i = 0; i < (size_t{1} << bits); ++i)
      image.palette.push_back(
          MakeColor(0x11, static_cast<uint32_t>(i), static_cast<uint32_t>(255 - i), static_cast<uint32_t>(i * 7)));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Depends on both x and y, so swapped or shifted rows show. At (3, 2) it is 21 + 26 + 6 =
      // 53, which gives index 5 with 4 bits and index 1 with 1 bit.
      const uint32_t seed = static_cast<uint32_t>(x * 7 + y * 13 + x * y);
      image.pixels.push_back(bits <= 8 ? seed % (1u << bits)
                                       : MakeColor(bits == 32 ? seed * 5 : 0, seed, seed * 3, 255 - seed % 256));
      // Masks about every fifth pixel, shifted from row to row: columns 0, 5 and 10 in row 0 but
      // 3, 8 and 13 in row 1.
      image.masked.push_back((x + 2 * y) % 5 == 0);
    }
  return image;
}

// Low byte first, as icon files store numbers: 0x1234 becomes 34 12. Bits above the lower 16 are
// dropped.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(v & 0xFF);
  out.push_back((v >> 8) & 0xFF);
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// The image's data as stored in an icon file: header, palette, colour rows, mask rows,
// rows bottom-up and padded to four bytes.
std::vector<uint8_t> EncodeImage(const IconImage& image) {
  std::vector<uint8_t> out;
  // The size of the header itself: three 4-byte fields, two 2-byte fields and six more 4-byte
  // fields make 40.
  Put32(out, 40);
  Put32(out, image.width);
  // In an icon the height counts the colour rows and the mask rows together, so 16 rows are stored
  // as 32.
  Put32(out, image.height * 2);
  Put16(out, 1);
  Put16(out, image.bits);
  for (int i = 0; i < 6; ++i) Put32(out, 0);
  // Low byte first gives blue, green, red and a zero in the reserved byte.
  for (TvlmColor c : image.palette) Put32(out, c & 0xFFFFFF);
  // Rounds a row up to whole 32-bit units. Five pixels of 24 bits are 120 bits, or 15 bytes, and
  // take 16.
  const size_t colorStride = (static_cast<size_t>(image.width) * image.bits + 31) / 32 * 4;
  // One bit a pixel with the same rounding: 32 pixels fit into 4 bytes, 33 need 8.
  const size_t maskStride = (static_cast<size_t>(image.width) + 31) / 32 * 4;
  for (int r = 0; r < image.height; ++r) {
    // The first stored row is the bottom one, while the pixels of the image are kept top row
    // first.
    const int y = image.height - 1 - r;
    std::vector<uint8_t> row(colorStride, 0);
    for (int x = 0; x < image.width; ++x) {
      const uint32_t p = image.Pixel(x, y);
      switch (image.bits) {
        case 1:
          // The leftmost pixel is in the highest bit: x = 10 goes to byte 1, shifted left by 5.
          row[x / 8] |= static_cast<uint8_t>((p & 1) << (7 - x % 8));
          break;
        case 4:
          // Two pixels share a byte, the left one in the high half.
          row[x / 2] |= static_cast<uint8_t>(x % 2 == 0 ? p << 4 : p);
          break;
        case 8:
          row[x] = static_cast<uint8_t>(p);
          break;
        default:
          // Three or four bytes a pixel, beginning with blue. The fourth, alpha, is written for 32
          // bits only.
          row[image.bits / 8 * x] = GetBlue(p);
          row[image.bits / 8 * x + 1] = GetGreen(p);
          row[image.bits / 8 * x + 2] = GetRed(p);
          if (image.bits == 32) row[4 * x + 3] = static_cast<uint8_t>(p >> 24);
      }
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  // The mask follows after all colour rows and is stored bottom-up as well. A set bit hides the
  // pixel: x = 9 is 0x40 in byte 1.
  for (int r = 0; r < image.height; ++r) {
    const int y = image.height - 1 - r;
    std::vector<uint8_t> row(maskStride, 0);
    for (int x = 0; x < image.width; ++x)
      if (image.Masked(x, y)) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

std::vector<uint8_t> EncodeIcon(const std::vector<IconImage>& images, uint16_t type = 1) {
  std::vector<uint8_t> out;
  Put16(out, 0);
  Put16(out, type);
  Put16(out, static_cast<uint32_t>(images.size()));
  std::vector<std::vector<uint8_t>> data;
  // The directory takes 6 bytes and 16 more for each entry, so with two images the first one
  // starts at 38.
  size_t offset = 6 + 16 * images.size();
  for (const IconImage& image : images) {
    // Encoded now, because the entry needs the size of the data, but appended after the whole
    // directory is written.
    data.push_back(EncodeImage(image));
    // One byte holds sizes up to 255. A size of 256 wraps to 0, which is how the format writes it.
    out.push_back(static_cast<uint8_t>(image.width));
    out.push_back(static_cast<uint8_t>(image.height));
    // The number of colours in one byte: 16 for 4 bits, while the 256 of 8 bits wraps to 0.
    out.push_back(image.bits <= 8 ? static_cast<uint8_t>(1u << image.bits) : 0);
    out.push_back(0);
    Put16(out, 1);
    Put16(out, image.directoryBits < 0 ? image.bits : image.directoryBits);
    Put32(out, static_cast<uint32_t>(data.back().size()));
    Put32(out, static_cast<uint32_t>(offset));
    // The images lie one behind the other without gaps. A 4 x 4 image of 32 bits takes 40 + 64 +
    // 16 = 120 bytes, so after one at 38 the next starts at 158.
    offset += data.back().size();
  }
  for (const auto& d : data) out.insert(out.end(), d.begin(), d.end());
  return out;
}

void ExpectDecodedAs(TvlmGPBitmap& bitmap, const IconImage& image) {
  ASSERT_EQ(bitmap.GetWidth(), static_cast<UINT>(image.width));
  const auto pixels = Pixels(bitmap);
  // With the width checked above, the pixel count settles the height too. It has to be right
  // before the loop indexes both images.
  ASSERT_EQ(pixels.size(), static_cast<size_t>(image.width) * image.height);
  // Counts every wrong pixel but describes just the first five, so a large image that is wrong
  // throughout doesn't flood the output.
  int wrong = 0;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      if (pixels[static_cast<size_t>(y) * image.width + x] != image.Expected(x, y) && ++wrong <= 5)
        ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex
                      << pixels[static_cast<size_t>(y) * image.width + x] << " instead of " << image.Expected(x, y);
  EXPECT_EQ(wrong, 0);
}

struct ChoiceCase {
  const char* name;
  std::vector<IconImage> images;
  // Passed on to the decoder. A position inside the directory names the entry; any other value
  // leaves the choice to the bit counts.
  int index;
  // Position in images of the one whose size and pixels must come out.
  int chosen;
};

// Changes the directory entry alone. The image keeps its real bit count in its own header and can
// still be decoded.
IconImage WithDirectoryBits(IconImage image, int bits) {
  image.directoryBits = bits;
  return image;
}

TEST(DecodeIconStream, ChoosesTheEntry) {
  // Without a usable index the highest bit count in the directory wins and, among equals, the
  // later entry, except that the first is taken when all are 0. Within a row each image has its
  // own colour, so the decoded pixels show which one was chosen.
  const ChoiceCase cases[] = {
      {"the 32-bit entry of 4, 8 and 32",
       {SolidIcon(16, 16, 4, kRed), SolidIcon(16, 16, 8, kGreen), SolidIcon(16, 16, 32, kBlue)},
       -1,
       2},
      {"the later of two 32-bit entries",
       {SolidIcon(16, 16, 32, kRed), SolidIcon(16, 16, 32, kGreen), SolidIcon(16, 16, 8, kBlue)},
       -1,
       1},
      {"index 0 whatever its bit count", {SolidIcon(16, 16, 4, kRed), SolidIcon(16, 16, 32, kGreen)}, 0, 0},
      {"index 1", {SolidIcon(16, 16, 32, kRed), SolidIcon(16, 16, 4, kGreen), SolidIcon(8, 8, 24, kBlue)}, 1, 1},
      {"an index past the directory takes the best", {SolidIcon(16, 16, 4, kRed), SolidIcon(16, 16, 24, kGreen)}, 2, 1},
      {"a negative index takes the best", {SolidIcon(16, 16, 24, kRed), SolidIcon(16, 16, 8, kGreen)}, -5, 0},
      {"all directory bit counts 0: the first",
       {WithDirectoryBits(SolidIcon(16, 16, 8, kRed), 0), WithDirectoryBits(SolidIcon(16, 16, 32, kGreen), 0)},
       -1,
       0},
      {"the directory's bit count decides, not the image's",
       {WithDirectoryBits(SolidIcon(16, 16, 32, kRed), 4), WithDirectoryBits(SolidIcon(16, 16, 4, kGreen), 8)},
       -1,
       1},
      {"equal 1-bit entries: the later", {SolidIcon(16, 16, 1, kRed), SolidIcon(16, 16, 1, kGreen)}, -1, 1},
      {"a single entry", {SolidIcon(32, 32, 8, kBlue)}, -1, 0},
  };
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto data = EncodeIcon(c.images);
    std::unique_ptr<TvlmGPBitmap> bitmap;
    DecodeIconStream(data, bitmap, c.index);
    ASSERT_TRUE(bitmap);
    ExpectDecodedAs(*bitmap, c.images[c.chosen]);
  }
}

// Newer icons carry a 256-pixel entry (size byte 0) and often store it as PNG data.
TEST(DecodeIconStream, LargeAndPngEntries) {
  // Its size is stored as 0 in the directory, so the decoder must not take that byte as a width of
  // 0.
  const IconImage large = SolidIcon(256, 256, 32, kGreen);
  std::unique_ptr<TvlmGPBitmap> bitmap;
  DecodeIconStream(EncodeIcon({SolidIcon(16, 16, 8, kRed), large}), bitmap, -1);
  ASSERT_TRUE(bitmap);
  ExpectDecodedAs(*bitmap, large);

  // The later 32-bit entry is PNG data: the best readable one is taken instead.
  const IconImage small = SolidIcon(16, 16, 32, kBlue);
  // Both entries have 32 bits, so without the change below the later, red one would be chosen.
  auto data = EncodeIcon({small, SolidIcon(16, 16, 32, kRed)});
  // The second directory entry starts at 6 + 16 and holds its offset from byte 12 on. Two bytes
  // are enough, as the value is 38 + 40 + 1024 + 64 = 1166.
  const size_t pngOffset = data[6 + 16 + 12] | data[6 + 16 + 13] << 8;
  const uint8_t signature[] = {0x89, 'P', 'N', 'G'};
  // Overwrites the header size at the start of the image data, which is where PNG data has its
  // signature.
  std::copy(std::begin(signature), std::end(signature), data.begin() + pngOffset);
  DecodeIconStream(data, bitmap, -1);
  ASSERT_TRUE(bitmap);
  ExpectDecodedAs(*bitmap, small);
}

struct DepthCase {
  int bits;
  int width;
  int height;
};

TEST(DecodeIconStream, DecodesEveryPixelOfEachBitCount) {
  // The sizes mix rows that fill whole 32-bit units with rows that need padding: 33 pixels of 1
  // bit take 8 bytes, 7 of 4 bits take 4. In the 1 x 1 case the pattern masks the only pixel.
  const DepthCase cases[] = {
      {1, 16, 16},  {1, 48, 48},  {1, 5, 3},  {1, 33, 2},   {4, 16, 16},  {4, 7, 5},
      {4, 48, 48},  {8, 16, 16},  {8, 3, 9},  {8, 33, 4},   {24, 16, 16}, {24, 5, 4},
      {24, 48, 48}, {32, 16, 16}, {32, 7, 3}, {32, 48, 48}, {32, 1, 1},
  };
  for (const DepthCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.bits) + " bits, " + std::to_string(c.width) + " x " + std::to_string(c.height));
    const IconImage image = PatternIcon(c.width, c.height, c.bits);
    // Exactly the image's bytes: reading any further would throw.
    const auto data = EncodeIcon({image});
    std::unique_ptr<TvlmGPBitmap> bitmap;
    ASSERT_NO_THROW(DecodeIconStream(data, bitmap, -1));
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->LastStatus(), Ok);
    ExpectDecodedAs(*bitmap, image);
  }
}

// The byte layouts written out by hand, apart from the encoder above.
std::vector<uint8_t> HandMadeIcon(uint8_t width, uint8_t height, uint16_t bits, const std::vector<uint8_t>& palette,
                                  const std::vector<uint8_t>& colors, const std::vector<uint8_t>& mask) {
  std::vector<uint8_t> out;
  Put16(out, 0);
  Put16(out, 1);
  Put16(out, 1);
  out.push_back(width);
  out.push_back(height);
  out.push_back(0);
  out.push_back(0);
  Put16(out, 1);
  Put16(out, bits);
  Put32(out, static_cast<uint32_t>(40 + palette.size() + colors.size() + mask.size()));
  // The data begins right behind the 6 bytes of the header and the 16 of the single entry.
  Put32(out, 22);
  Put32(out, 40);
  Put32(out, 999);  // the header's sizes are not used
  Put32(out, 999);
  Put16(out, 1);
  Put16(out, bits);
  for (int i = 0; i < 6; ++i) Put32(out, 0);
  out.insert(out.end(), palette.begin(), palette.end());
  out.insert(out.end(), colors.begin(), colors.end());
  out.insert(out.end(), mask.begin(), mask.end());
  return out;
}

TEST(DecodeIconStream, OneBitSixteenSquareReadsFourByteRows) {
  const std::vector<uint8_t> palette = {0x00, 0x00, 0xFF, 0, 0xFF, 0x00, 0x00, 0};  // red, blue
  // Sixteen pixels of one bit need 2 bytes, but rows are padded to 4, so each part takes 16 * 4 =
  // 64 bytes. The last two bytes of a row must be skipped.
  std::vector<uint8_t> colors(16 * 4, 0), mask(16 * 4, 0);
  colors[0] = 0x80;          // stored row 0, pixel 0: blue
  colors[4 * 1 + 1] = 0x01;  // stored row 1, pixel 15: blue
  mask[4 * 2] = 0x40;        // stored row 2, pixel 1 masked
  auto data = HandMadeIcon(16, 16, 1, palette, colors, mask);
  ASSERT_EQ(data.size(), 6u + 16 + 40 + 8 + 64 + 64);
  std::unique_ptr<TvlmGPBitmap> bitmap;
  ASSERT_NO_THROW(DecodeIconStream(data, bitmap, -1));
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(PixelAt(*bitmap, 0, 15), kBlue) << "stored row 0 is the last row";
  EXPECT_EQ(PixelAt(*bitmap, 1, 15), kRed);
  // Stored row 1 is row 14 from the top, and the lowest bit of the second byte is pixel 15.
  EXPECT_EQ(PixelAt(*bitmap, 15, 14), kBlue);
  EXPECT_EQ(PixelAt(*bitmap, 1, 13), kMasked);
  EXPECT_EQ(PixelAt(*bitmap, 0, 0), kRed);

  data.pop_back();  // one mask byte short
  EXPECT_THROW(DecodeIconStream(data, bitmap, -1), vcl::Exception);
  // The bitmap still held the result of the decoding above, so this shows that a failure clears
  // it.
  EXPECT_FALSE(bitmap);
}

TEST(DecodeIconStream, FortyEightWideMaskRowsOfEightBytes) {
  std::vector<uint8_t> colors(48 * 48 * 4, 0);
  for (size_t i = 0; i < colors.size(); i += 4) colors[i + 1] = 0xFF, colors[i + 3] = 0xFF;  // opaque green
  // 48 bits fill 6 bytes, and padding makes them 8. A decoder that stepped by 6 would find the
  // second mark in a wrong row.
  std::vector<uint8_t> mask(48 * 8, 0);
  // Bit 0x80 of byte 5 is pixel 5 * 8 = 40, and stored row 0 is the bottom row, y = 47.
  mask[5] = 0x80;           // stored row 0: pixel 40
  mask[8 * 47 + 0] = 0x01;  // stored row 47: pixel 7
  const auto data = HandMadeIcon(48, 48, 32, {}, colors, mask);
  std::unique_ptr<TvlmGPBitmap> bitmap;
  DecodeIconStream(data, bitmap, -1);
  ASSERT_TRUE(bitmap);
  const auto pixels = Pixels(*bitmap);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 48; ++x) {
      const bool masked = (y == 47 && x == 40) || (y == 0 && x == 7);
      ASSERT_EQ(pixels[y * 48 + x], masked ? kMasked : kGreen) << x << "," << y;
    }
}

TEST(DecodeIconStream, ByteOrderOfEachBitCount) {
  struct Case {
    const char* name;
    uint16_t bits;
    std::vector<uint8_t> palette;
    std::vector<uint8_t> row;  // one stored row of a 2 x 1 image
    TvlmColor left;
    TvlmColor right;
  };
  // Four bytes an entry, for 16 and 256 entries. Within an entry the offsets 0, 1 and 2 are blue,
  // green and red.
  std::vector<uint8_t> palette16(64, 0), palette256(1024, 0);
  palette16[4 * 1 + 2] = 0xFF;     // entry 1 red
  palette16[4 * 2 + 0] = 0xFF;     // entry 2 blue
  palette16[4 * 15 + 3] = 0x77;    // reserved byte of entry 15 is ignored
  palette16[4 * 15 + 1] = 0xFF;    // entry 15 green
  palette256[4 * 200 + 1] = 0xFF;  // entry 200 green
  palette256[4 * 7 + 0] = 0x80;    // entry 7 half blue
  // In the first row the byte 0x12 holds index 1 for the left pixel and index 2 for the right one,
  // so red and blue. In the last row the left pixel has alpha 0 and must keep both that and its
  // colour.
  const Case cases[] = {
      {"4 bits: high nibble first", 4, palette16, {0x12, 0, 0, 0}, kRed, kBlue},
      {"4 bits: reserved palette byte ignored", 4, palette16, {0xF1, 0, 0, 0}, kGreen, kRed},
      {"8 bits: one index a byte", 8, palette256, {200, 7, 0, 0}, kGreen, 0xFF000080},
      {"24 bits: blue, green, red", 24, {}, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0, 0}, 0xFF030201, 0xFF060504},
      {"32 bits: blue, green, red, alpha",
       32,
       {},
       {0x01, 0x02, 0x03, 0x00, 0x05, 0x06, 0x07, 0x80},
       0x00030201,
       0x80070605},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The single mask row is all zero, so neither pixel is masked.
    const auto data = HandMadeIcon(2, 1, c.bits, c.palette, c.row, {0, 0, 0, 0});
    std::unique_ptr<TvlmGPBitmap> bitmap;
    ASSERT_NO_THROW(DecodeIconStream(data, bitmap, -1));
    ASSERT_TRUE(bitmap);
    const auto pixels = Pixels(*bitmap);
    EXPECT_EQ(pixels[0], c.left);
    EXPECT_EQ(pixels[1], c.right);
  }
}

TEST(DecodeIconStream, EveryMaskedPixelIsTransparentWhite) {
  IconImage image = PatternIcon(16, 16, 32);
  // The colours under the mask still differ from pixel to pixel, so one uniform result shows that
  // the mask replaces them.
  image.masked.assign(image.masked.size(), true);
  const auto data = EncodeIcon({image});
  std::unique_ptr<TvlmGPBitmap> bitmap;
  DecodeIconStream(data, bitmap, -1);
  ASSERT_TRUE(bitmap);
  for (TvlmColor pixel : Pixels(*bitmap)) ASSERT_EQ(pixel, kMasked);
}

struct NoBitmapCase {
  const char* name;
  std::vector<uint8_t> data;
};

TEST(DecodeIconStream, GivesNoBitmapForWhatItCannotDecode) {
  auto sixteen = EncodeIcon({SolidIcon(4, 4, 32, kRed)});
  const std::vector<uint8_t> sixteenHeader = [&] {
    auto d = sixteen;
    // The image data of a single entry starts at 22, and the bit count follows after 14 bytes of
    // its header. The directory still says 32, so it is the image's own value that rules the
    // decoding out.
    d[22 + 14] = 16;  // the image header's bit count
    return d;
  }();
  const NoBitmapCase cases[] = {
      {"an empty directory", EncodeIcon({})},
      {"type 0", EncodeIcon({SolidIcon(4, 4, 32, kRed)}, 0)},
      {"16 bits per pixel", sixteenHeader},
      {"0 bits per pixel",
       [&] {
         auto d = sixteen;
         d[22 + 14] = 0;
         return d;
       }()},
  };
  for (const NoBitmapCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts with a bitmap in place, so the decoder has to clear it and not merely leave it alone.
    auto bitmap = std::make_unique<TvlmGPBitmap>(1, 1, PixelFormat32bppARGB);
    // Complete data of a kind that isn't supported gives no bitmap and no exception, unlike data
    // that ends too early.
    ASSERT_NO_THROW(DecodeIconStream(c.data, bitmap, -1));
    EXPECT_FALSE(bitmap) << "an earlier bitmap is dropped too";
  }
}

TEST(DecodeIconStream, ReadingPastTheEndThrows) {
  const auto whole = EncodeIcon({SolidIcon(4, 4, 8, kRed), SolidIcon(4, 4, 32, kBlue)});
  // The cuts fall, in this order, at nothing at all, inside the file header, right behind it,
  // inside the first entry, right behind the directory, inside the header of the first image, and
  // one byte before the end.
  const size_t cuts[] = {0, 3, 6, 20, 38, 22 + 16 + 20, whole.size() - 1};
  for (size_t cut : cuts) {
    SCOPED_TRACE(cut);
    const std::vector<uint8_t> data(whole.begin(), whole.begin() + cut);
    auto bitmap = std::make_unique<TvlmGPBitmap>(1, 1, PixelFormat32bppARGB);
    EXPECT_THROW(DecodeIconStream(data, bitmap, -1), vcl::Exception);
    EXPECT_FALSE(bitmap);
  }
  auto offsetPastEnd = whole;
  // Changes the low byte only. The offset is 38 + 1096 = 1134, or 0x46E, and becomes 0x4FF = 1279,
  // while the data ends at 1254.
  offsetPastEnd[6 + 16 + 12] = 0xFF;  // the second entry's offset
  std::unique_ptr<TvlmGPBitmap> bitmap;
  EXPECT_THROW(DecodeIconStream(offsetPastEnd, bitmap, -1), vcl::Exception);
}

TEST(DecodeIconStream, ReadsACOMStreamFromItsStart) {
  const IconImage image = PatternIcon(24, 24, 8);
  const auto data = EncodeIcon({SolidIcon(16, 16, 4, kRed), image});
  IStream* stream = nullptr;
  // TRUE ties the memory to the stream, so the Release below frees both.
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
  ULONG written = 0;
  ASSERT_EQ(stream->Write(data.data(), static_cast<ULONG>(data.size()), &written), S_OK);
  std::unique_ptr<TvlmGPBitmap> bitmap;
  DecodeIconStream(stream, bitmap, -1);  // positioned at the end after writing
  ASSERT_TRUE(bitmap);
  ExpectDecodedAs(*bitmap, image);

  ULARGE_INTEGER size{};
  // Cuts into the mask of the second image, the one with more bits and so the one chosen; its 24
  // mask rows take the last 96 bytes.
  size.QuadPart = data.size() - 10;
  stream->SetSize(size);
  EXPECT_THROW(DecodeIconStream(stream, bitmap, -1), vcl::Exception);
  EXPECT_FALSE(bitmap);
  stream->Release();

  // A missing stream counts as having no icon: no bitmap and no exception.
  DecodeIconStream(static_cast<IStream*>(nullptr), bitmap, -1);
  EXPECT_FALSE(bitmap);
}

}  // namespace
