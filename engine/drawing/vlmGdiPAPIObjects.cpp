#include "engine/drawing/vlmGdiPAPIObjects.h"

#include <cmath>
#include <new>

namespace vlm {
namespace {

namespace flat = Gdiplus::DllExports;
using Gdiplus::Ok;

Gdiplus::Rect ToRect(const TGPRect& rect) noexcept { return Gdiplus::Rect(rect.X, rect.Y, rect.Width, rect.Height); }

// Gives null both for a missing wrapper and for one whose creation failed, so callers need not
// tell the two apart.
template <class Wrapper>
auto HandleOf(Wrapper* wrapper) noexcept {
  return wrapper ? wrapper->NativeHandle() : nullptr;
}

}  // namespace

void* TvlmGPBase::operator new(std::size_t size) {
  void* block = flat::GdipAlloc(size);
  // GdipAlloc reports failure by returning null, but a throwing operator new must not return null:
  // the constructor would then run on no memory.
  if (!block) throw std::bad_alloc();
  return block;
}

void TvlmGPBase::operator delete(void* block) noexcept {
  if (block) flat::GdipFree(block);
}

// Regions

TvlmGPRegion::TvlmGPRegion(const TGPRect& rect) noexcept {
  // The flat call wants the address of a GDI+ rectangle, hence the local copy; the same pattern
  // recurs in Combine and LockBits.
  const Gdiplus::Rect r = ToRect(rect);
  FLastStatus = flat::GdipCreateRegionRectI(&r, &FNativeHandle);
}

TvlmGPRegion::~TvlmGPRegion() {
  if (FNativeHandle) flat::GdipDeleteRegion(FNativeHandle);
}

TGPStatus TvlmGPRegion::Combine(const TGPRect& rect) noexcept {
  const Gdiplus::Rect r = ToRect(rect);
  // The mode is fixed to exclusion, whatever the method's name suggests: a region of 0, 0, 100,
  // 100 combined with 10, 10, 20, 20 keeps everything but a 20 by 20 hole.
  return Check(flat::GdipCombineRegionRectI(FNativeHandle, &r, Gdiplus::CombineModeExclude));
}

HRGN TvlmGPRegion::GetHRGN(TvlmGPGraphics& graphics) noexcept {
  // The graphics object is needed because its transform and units decide the device coordinates of
  // the result.
  HRGN region = nullptr;
  if (Check(flat::GdipGetRegionHRgn(FNativeHandle, graphics.NativeHandle(), &region)) != Ok) return nullptr;
  return region;
}

// Fonts

TvlmGPFont::TvlmGPFont(HDC dc, HFONT font) noexcept {
  // Five 4-byte numbers, eight single bytes and a 32-byte face name. GetObjectA's answer is
  // compared with this size to tell a font from other objects.
  static_assert(sizeof(LOGFONTA) == 60);
  LOGFONTA description{};
  // Anything but a font answers with another size (or none) and falls back to the DC.
  if (font && GetObjectA(font, sizeof(description), &description) == sizeof(description))
    FLastStatus = flat::GdipCreateFontFromLogfontA(dc, &description, &FNativeHandle);
  else
    FLastStatus = flat::GdipCreateFontFromDC(dc, &FNativeHandle);
}

TvlmGPFont::~TvlmGPFont() {
  if (FNativeHandle) flat::GdipDeleteFont(FNativeHandle);
}

// Image attributes

TvlmGPImageAttributes::TvlmGPImageAttributes() noexcept {
  FLastStatus = flat::GdipCreateImageAttributes(&FNativeHandle);
}

TvlmGPImageAttributes::~TvlmGPImageAttributes() {
  if (FNativeHandle) flat::GdipDisposeImageAttributes(FNativeHandle);
}

TGPStatus TvlmGPImageAttributes::SetColorKey(TvlmColor low, TvlmColor high,
                                             Gdiplus::ColorAdjustType adjustType) noexcept {
  // Both ends belong to the range, so passing the same colour twice makes exactly that colour
  // transparent. TRUE switches the key on.
  return Check(flat::GdipSetImageAttributesColorKeys(FNativeHandle, adjustType, TRUE, low, high));
}

// Pens

TvlmGPPen::TvlmGPPen(TvlmColor color, float width) noexcept {
  // World units make the line scale with the graphics' transform: width 1 under a scale of 2 is
  // drawn 2 pixels wide.
  FLastStatus = flat::GdipCreatePen1(color, width, Gdiplus::UnitWorld, &FNativeHandle);
}

TvlmGPPen::~TvlmGPPen() {
  if (FNativeHandle) flat::GdipDeletePen(FNativeHandle);
}

TGPStatus TvlmGPPen::SetColor(TvlmColor color) noexcept { return Check(flat::GdipSetPenColor(FNativeHandle, color)); }

// Brushes

TvlmGPBrush::~TvlmGPBrush() {
  // One delete function serves every kind of brush, so the derived brushes need no destructor of
  // their own.
  if (FNativeHandle) flat::GdipDeleteBrush(FNativeHandle);
}

TvlmGPSolidBrush::TvlmGPSolidBrush(TvlmColor color) noexcept {
  Gdiplus::GpSolidFill* fill = nullptr;
  FLastStatus = flat::GdipCreateSolidFill(color, &fill);
  // On failure fill is still null, and the destructor then has nothing to delete.
  FNativeHandle = fill;
}

TGPStatus TvlmGPSolidBrush::SetColor(TvlmColor color) noexcept {
  // The downcast holds because the constructor above put a solid fill into the handle.
  return Check(flat::GdipSetSolidFillColor(static_cast<Gdiplus::GpSolidFill*>(FNativeHandle), color));
}

TvlmGPTextureBrush::TvlmGPTextureBrush(TvlmGPBitmap* bitmap, TvlmGPImageAttributes* attributes,
                                       const TGPRect& rect) noexcept {
  Gdiplus::GpTexture* texture = nullptr;
  FLastStatus = flat::GdipCreateTextureIAI(HandleOf(bitmap), HandleOf(attributes), rect.X, rect.Y, rect.Width,
                                           rect.Height, &texture);
  FNativeHandle = texture;
}

TGPStatus TvlmGPTextureBrush::TranslateTransform(float dx, float dy, Gdiplus::MatrixOrder order) noexcept {
  // The call adds to the brush's existing matrix instead of replacing it, so order matters. After
  // a scale of 2, a prepended shift of 10 moves the texture by 20, an appended one by 10.
  return Check(flat::GdipTranslateTextureTransform(static_cast<Gdiplus::GpTexture*>(FNativeHandle), dx, dy, order));
}

TGPStatus TvlmGPTextureBrush::ScaleTransform(float sx, float sy, Gdiplus::MatrixOrder order) noexcept {
  return Check(flat::GdipScaleTextureTransform(static_cast<Gdiplus::GpTexture*>(FNativeHandle), sx, sy, order));
}

// Images and bitmaps

TvlmGPImage::TvlmGPImage(Gdiplus::GpImage* nativeImage, TGPStatus status) noexcept {
  FNativeHandle = nativeImage;
  FLastStatus = status;
}

TvlmGPImage::~TvlmGPImage() {
  // Serves bitmaps too. A derived class that only looks at an image can set the handle to null in
  // its own destructor, which runs before this one.
  if (FNativeHandle) flat::GdipDisposeImage(FNativeHandle);
}

Gdiplus::ImageType TvlmGPImage::GetType() noexcept {
  Gdiplus::ImageType type = Gdiplus::ImageTypeUnknown;
  if (Check(flat::GdipGetImageType(FNativeHandle, &type)) != Ok) return Gdiplus::ImageTypeUnknown;
  return type;
}

UINT TvlmGPImage::GetWidth() noexcept {
  UINT width = 0;
  // Since 0 stands for failure, LastStatus holds the reason.
  if (Check(flat::GdipGetImageWidth(FNativeHandle, &width)) != Ok) return 0;
  return width;
}

TGPStatus TvlmGPImage::RotateFlip(Gdiplus::RotateFlipType kind) noexcept {
  // Works in place; a quarter turn swaps the image's width and height.
  return Check(flat::GdipImageRotateFlip(FNativeHandle, kind));
}

TvlmGPBitmap::TvlmGPBitmap(INT width, INT height, Gdiplus::PixelFormat format) noexcept {
  Gdiplus::GpBitmap* bitmap = nullptr;
  // With stride 0 and no pixel pointer, GDI+ allocates the pixels itself.
  FLastStatus = flat::GdipCreateBitmapFromScan0(width, height, 0, format, nullptr, &bitmap);
  FNativeHandle = bitmap;
}

TvlmGPBitmap::TvlmGPBitmap(INT width, INT height, INT stride, Gdiplus::PixelFormat format, BYTE* scan0) noexcept {
  Gdiplus::GpBitmap* bitmap = nullptr;
  // The stride must be a multiple of 4: three 24-bit pixels fill 9 bytes but need a stride of 12.
  FLastStatus = flat::GdipCreateBitmapFromScan0(width, height, stride, format, scan0, &bitmap);
  FNativeHandle = bitmap;
}

std::unique_ptr<TvlmGPBitmap> TvlmGPBitmap::CreateFromResource(HINSTANCE instance, const wchar_t* name) {
  Gdiplus::GpBitmap* bitmap = nullptr;
  const TGPStatus status = flat::GdipCreateBitmapFromResource(instance, name, &bitmap);
  // The result is an object even when loading failed, so callers must look at LastStatus or the
  // handle rather than test the pointer.
  return std::make_unique<TvlmGPBitmap>(status == Ok ? bitmap : nullptr, status);
}

TGPStatus TvlmGPBitmap::LockBits(const TGPRect& rect, UINT mode, Gdiplus::PixelFormat format,
                                 Gdiplus::BitmapData& data) noexcept {
  const Gdiplus::Rect r = ToRect(rect);
  // A successful lock must be paired with UnlockBits on the same data, which GDI+ fills here and
  // needs back.
  return Check(flat::GdipBitmapLockBits(NativeBitmap(), &r, mode, format, &data));
}

TGPStatus TvlmGPBitmap::UnlockBits(Gdiplus::BitmapData& data) noexcept {
  return Check(flat::GdipBitmapUnlockBits(NativeBitmap(), &data));
}

TGPStatus TvlmGPBitmap::GetPixel(INT x, INT y, TvlmColor& color) noexcept {
  Gdiplus::ARGB value = 0;
  const TGPStatus status = Check(flat::GdipBitmapGetPixel(NativeBitmap(), x, y, &value));
  // Written on failure too; value starts at 0 so that the caller never receives an uninitialised
  // colour.
  color = value;
  return status;
}

TGPStatus TvlmGPBitmap::SetPixel(INT x, INT y, TvlmColor color) noexcept {
  return Check(flat::GdipBitmapSetPixel(NativeBitmap(), x, y, color));
}

// Graphics

TvlmGPGraphics::TvlmGPGraphics(HDC dc) noexcept { FLastStatus = flat::GdipCreateFromHDC(dc, &FNativeHandle); }

TvlmGPGraphics::~TvlmGPGraphics() {
  if (FNativeHandle) flat::GdipDeleteGraphics(FNativeHandle);
}

std::unique_ptr<TvlmGPGraphics> TvlmGPGraphics::CreateFromImage(TvlmGPBitmap* bitmap) {
  // The default constructor is private, which rules out make_unique. The pointer returned is never
  // null; failure shows in LastStatus.
  std::unique_ptr<TvlmGPGraphics> graphics(new TvlmGPGraphics());
  // No call is made without a bitmap; the null handle must not read as a success.
  if (!bitmap)
    graphics->FLastStatus = Gdiplus::InvalidParameter;
  else
    graphics->FLastStatus = flat::GdipGetImageGraphicsContext(bitmap->NativeHandle(), &graphics->FNativeHandle);
  return graphics;
}

TGPStatus TvlmGPGraphics::SetSmoothingMode(Gdiplus::SmoothingMode mode) noexcept {
  return Check(flat::GdipSetSmoothingMode(FNativeHandle, mode));
}

TGPStatus TvlmGPGraphics::SetTextRenderingHint(Gdiplus::TextRenderingHint hint) noexcept {
  return Check(flat::GdipSetTextRenderingHint(FNativeHandle, hint));
}

TGPStatus TvlmGPGraphics::DrawLine(TvlmGPPen* pen, INT x1, INT y1, INT x2, INT y2) noexcept {
  return Check(flat::GdipDrawLineI(FNativeHandle, HandleOf(pen), x1, y1, x2, y2));
}

TGPStatus TvlmGPGraphics::DrawRectangle(TvlmGPPen* pen, INT x, INT y, INT width, INT height) noexcept {
  // With a pen 1 pixel wide and no scaling or smoothing, the outline covers one pixel more than
  // the size: width 10 at x = 0 touches columns 0 to 10, while FillRectangle covers 0 to 9.
  return Check(flat::GdipDrawRectangleI(FNativeHandle, HandleOf(pen), x, y, width, height));
}

TGPStatus TvlmGPGraphics::DrawRectangle(TvlmGPPen* pen, const TGPRect& rect) noexcept {
  return DrawRectangle(pen, rect.X, rect.Y, rect.Width, rect.Height);
}

TGPStatus TvlmGPGraphics::FillRectangle(TvlmGPBrush* brush, INT x, INT y, INT width, INT height) noexcept {
  return Check(flat::GdipFillRectangleI(FNativeHandle, HandleOf(brush), x, y, width, height));
}

TGPStatus TvlmGPGraphics::FillRectangle(TvlmGPBrush* brush, const TGPRect& rect) noexcept {
  return FillRectangle(brush, rect.X, rect.Y, rect.Width, rect.Height);
}

TGPStatus TvlmGPGraphics::FillRegion(TvlmGPBrush* brush, TvlmGPRegion* region) noexcept {
  return Check(flat::GdipFillRegion(FNativeHandle, HandleOf(brush), HandleOf(region)));
}

TGPStatus TvlmGPGraphics::SetClip(TvlmGPRegion* region, Gdiplus::CombineMode mode) noexcept {
  return Check(flat::GdipSetClipRegion(FNativeHandle, HandleOf(region), mode));
}

TGPStatus TvlmGPGraphics::SetClip(const TGPRect& rect, Gdiplus::CombineMode mode) noexcept {
  return Check(flat::GdipSetClipRectI(FNativeHandle, rect.X, rect.Y, rect.Width, rect.Height, mode));
}

TGPStatus TvlmGPGraphics::GetClip(TvlmGPRegion& region) noexcept {
  return Check(flat::GdipGetClip(FNativeHandle, region.NativeHandle()));
}

TGPStatus TvlmGPGraphics::DrawImage(TvlmGPBitmap* bitmap, float x, float y) noexcept {
  // Without a target size, GDI+ draws at the image's physical size: a 96 dpi bitmap on a 192 dpi
  // surface comes out twice as wide and high. DrawImageRect fixes the size instead.
  return Check(flat::GdipDrawImage(FNativeHandle, HandleOf(bitmap), x, y));
}

TGPStatus TvlmGPGraphics::DrawImage(TvlmGPBitmap* bitmap, INT x, INT y) noexcept {
  return Check(flat::GdipDrawImageI(FNativeHandle, HandleOf(bitmap), x, y));
}

TGPStatus TvlmGPGraphics::DrawImageRect(TvlmGPImage* image, INT x, INT y, INT width, INT height) noexcept {
  return Check(flat::GdipDrawImageRectI(FNativeHandle, HandleOf(image), x, y, width, height));
}

TGPStatus TvlmGPGraphics::DrawImageRect(TvlmGPImage* image, const TGPRect& rect) noexcept {
  return DrawImageRect(image, rect.X, rect.Y, rect.Width, rect.Height);
}

TGPStatus TvlmGPGraphics::DrawImageRectRect(TvlmGPBitmap* bitmap, const TGPRect& dest, INT srcX, INT srcY, INT srcWidth,
                                            INT srcHeight, Gdiplus::Unit srcUnit, TvlmGPImageAttributes* attributes,
                                            Gdiplus::DrawImageAbort callback, void* callbackData) noexcept {
  return Check(flat::GdipDrawImageRectRectI(FNativeHandle, HandleOf(bitmap), dest.X, dest.Y, dest.Width, dest.Height,
                                            srcX, srcY, srcWidth, srcHeight, srcUnit, HandleOf(attributes), callback,
                                            callbackData));
}

TGPStatus TvlmGPGraphics::DrawString(const wchar_t* text, INT length, TvlmGPFont* font, const TGPPointF& origin,
                                     TvlmGPBrush* brush) noexcept {
  // A layout of zero width and height sets no limit, so the text is neither wrapped nor cut; the
  // origin is its upper left corner.
  const Gdiplus::RectF layout(origin.X, origin.Y, 0.0f, 0.0f);
  return Check(flat::GdipDrawString(FNativeHandle, text, length, HandleOf(font), &layout, nullptr, HandleOf(brush)));
}

TGPStatus TvlmGPGraphics::MeasureString(const std::wstring& text, TvlmGPFont* font, SIZE& size) noexcept {
  // The same unlimited layout and default format as in DrawString, so that the measured box fits
  // what is drawn.
  const Gdiplus::RectF layout(0.0f, 0.0f, 0.0f, 0.0f);
  Gdiplus::RectF box(0.0f, 0.0f, 0.0f, 0.0f);
  const TGPStatus status = Check(flat::GdipMeasureString(FNativeHandle, text.c_str(), static_cast<INT>(text.size()),
                                                         HandleOf(font), &layout, nullptr, &box, nullptr, nullptr));
  // The default rounding mode rounds halves to even, as the chrome's positions do.
  size.cx = std::lrint(box.Width);
  // A height of 12.5 gives 12 and 13.5 gives 14. Both sizes are written even after a failure, from
  // a box that started as zeros.
  size.cy = std::lrint(box.Height);
  return status;
}

SIZE MeasureText(const std::wstring& text, TvlmGPGraphics* graphics, TvlmGPFont* font) noexcept {
  SIZE size{0, 0};
  if (graphics) graphics->MeasureString(text, font, size);
  return size;
}

}  // namespace vlm
