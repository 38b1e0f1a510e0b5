#pragma once
// One wrapper per kind of GDI+ object over the flat interface, each owning its native
// object. GDI+ failures never throw: a wrapper keeps its creation status, or the most
// recent failure after it, in LastStatus(); a failed creation leaves a null handle.
// clang-format off
#include <windows.h>
// WIN32_LEAN_AND_MEAN leaves out the COM declarations that gdiplus.h needs.
#include <objidl.h>
#include <gdiplus.h>
// clang-format on

#include <cstddef>
#include <memory>
#include <string>

#include "engine/base/vlmGlobals.h"

namespace vlm {

using TGPStatus = Gdiplus::Status;

struct TGPPointF {
  float X;
  float Y;
};

// The root of the wrappers. Instances made with new come from GDI+'s own allocator and
// go back to its free function, whichever module frees them.
class TvlmGPBase {
 public:
  static void* operator new(std::size_t size);
  static void operator delete(void* block) noexcept;
  virtual ~TvlmGPBase() = default;
  TvlmGPBase(const TvlmGPBase&) = delete;
  TvlmGPBase& operator=(const TvlmGPBase&) = delete;

 protected:
  TvlmGPBase() = default;
};

// Handle and status of one native object of type Native.
template <class Native>
class TvlmGPObject : public TvlmGPBase {
 public:
  Native* NativeHandle() const noexcept { return FNativeHandle; }
  TGPStatus LastStatus() const noexcept { return FLastStatus; }

 protected:
  TvlmGPObject() = default;
  // Keeps a failure; an Ok answer leaves the stored status as it was.
  TGPStatus Check(TGPStatus status) noexcept {
    if (status != Gdiplus::Ok) FLastStatus = status;
    return status;
  }

  Native* FNativeHandle = nullptr;
  TGPStatus FLastStatus = Gdiplus::Ok;
};

class TvlmGPGraphics;

class TvlmGPRegion : public TvlmGPObject<Gdiplus::GpRegion> {
 public:
  explicit TvlmGPRegion(const TGPRect& rect) noexcept;
  ~TvlmGPRegion() override;
  // Cuts the rectangle out of the region.
  TGPStatus Combine(const TGPRect& rect) noexcept;
  // The region as a GDI region in the graphics' device units; null on failure. The
  // caller deletes it.
  HRGN GetHRGN(TvlmGPGraphics& graphics) noexcept;
};

class TvlmGPFont : public TvlmGPObject<Gdiplus::GpFont> {
 public:
  // From the font's description when it can be read, else from the DC's current font.
  TvlmGPFont(HDC dc, HFONT font) noexcept;
  ~TvlmGPFont() override;
};

class TvlmGPImageAttributes : public TvlmGPObject<Gdiplus::GpImageAttributes> {
 public:
  TvlmGPImageAttributes() noexcept;
  ~TvlmGPImageAttributes() override;
  // Colours from low to high (per channel) become transparent.
  TGPStatus SetColorKey(TvlmColor low, TvlmColor high,
                        Gdiplus::ColorAdjustType adjustType = Gdiplus::ColorAdjustTypeDefault) noexcept;
};

class TvlmGPPen : public TvlmGPObject<Gdiplus::GpPen> {
 public:
  TvlmGPPen(TvlmColor color, float width) noexcept;
  ~TvlmGPPen() override;
  TGPStatus SetColor(TvlmColor color) noexcept;
};

class TvlmGPBrush : public TvlmGPObject<Gdiplus::GpBrush> {
 public:
  ~TvlmGPBrush() override;

 protected:
  TvlmGPBrush() = default;
};

class TvlmGPSolidBrush : public TvlmGPBrush {
 public:
  explicit TvlmGPSolidBrush(TvlmColor color) noexcept;
  TGPStatus SetColor(TvlmColor color) noexcept;
};

class TvlmGPImage : public TvlmGPObject<Gdiplus::GpImage> {
 public:
  // Takes ownership of an existing native image (null is allowed) with its status.
  TvlmGPImage(Gdiplus::GpImage* nativeImage, TGPStatus status) noexcept;
  ~TvlmGPImage() override;
  Gdiplus::ImageType GetType() noexcept;  // ImageTypeUnknown on failure
  UINT GetWidth() noexcept;               // 0 on failure
  TGPStatus RotateFlip(Gdiplus::RotateFlipType kind) noexcept;

 protected:
  TvlmGPImage() = default;
};

class TvlmGPBitmap : public TvlmGPImage {
 public:
  TvlmGPBitmap(INT width, INT height, Gdiplus::PixelFormat format) noexcept;
  // Over pixels the caller owns and keeps while the bitmap lives.
  TvlmGPBitmap(INT width, INT height, INT stride, Gdiplus::PixelFormat format, BYTE* scan0) noexcept;
  TvlmGPBitmap(Gdiplus::GpBitmap* nativeBitmap, TGPStatus status) noexcept : TvlmGPImage(nativeBitmap, status) {}
  // A bitmap resource of the module; the name may be an integer resource.
  static std::unique_ptr<TvlmGPBitmap> CreateFromResource(HINSTANCE instance, const wchar_t* name);

  Gdiplus::GpBitmap* NativeBitmap() const noexcept { return static_cast<Gdiplus::GpBitmap*>(FNativeHandle); }
  TGPStatus LockBits(const TGPRect& rect, UINT mode, Gdiplus::PixelFormat format, Gdiplus::BitmapData& data) noexcept;
  TGPStatus UnlockBits(Gdiplus::BitmapData& data) noexcept;
  TGPStatus GetPixel(INT x, INT y, TvlmColor& color) noexcept;
  TGPStatus SetPixel(INT x, INT y, TvlmColor color) noexcept;

 protected:
  TvlmGPBitmap() = default;
};

class TvlmGPTextureBrush : public TvlmGPBrush {
 public:
  // The source rectangle of the bitmap, seen through the attributes when given.
  TvlmGPTextureBrush(TvlmGPBitmap* bitmap, TvlmGPImageAttributes* attributes, const TGPRect& rect) noexcept;
  TGPStatus TranslateTransform(float dx, float dy, Gdiplus::MatrixOrder order = Gdiplus::MatrixOrderPrepend) noexcept;
  TGPStatus ScaleTransform(float sx, float sy, Gdiplus::MatrixOrder order = Gdiplus::MatrixOrderPrepend) noexcept;
};

class TvlmGPGraphics : public TvlmGPObject<Gdiplus::GpGraphics> {
 public:
  explicit TvlmGPGraphics(HDC dc) noexcept;
  ~TvlmGPGraphics() override;
  // Draws into the bitmap; without one the handle stays null.
  static std::unique_ptr<TvlmGPGraphics> CreateFromImage(TvlmGPBitmap* bitmap);

  TGPStatus SetSmoothingMode(Gdiplus::SmoothingMode mode) noexcept;
  TGPStatus SetTextRenderingHint(Gdiplus::TextRenderingHint hint) noexcept;
  TGPStatus DrawLine(TvlmGPPen* pen, INT x1, INT y1, INT x2, INT y2) noexcept;
  TGPStatus DrawRectangle(TvlmGPPen* pen, INT x, INT y, INT width, INT height) noexcept;
  TGPStatus DrawRectangle(TvlmGPPen* pen, const TGPRect& rect) noexcept;
  TGPStatus FillRectangle(TvlmGPBrush* brush, INT x, INT y, INT width, INT height) noexcept;
  TGPStatus FillRectangle(TvlmGPBrush* brush, const TGPRect& rect) noexcept;
  TGPStatus FillRegion(TvlmGPBrush* brush, TvlmGPRegion* region) noexcept;
  TGPStatus SetClip(TvlmGPRegion* region, Gdiplus::CombineMode mode = Gdiplus::CombineModeReplace) noexcept;
  TGPStatus SetClip(const TGPRect& rect, Gdiplus::CombineMode mode = Gdiplus::CombineModeReplace) noexcept;
  // The current clip, into the region.
  TGPStatus GetClip(TvlmGPRegion& region) noexcept;
  TGPStatus DrawImage(TvlmGPBitmap* bitmap, float x, float y) noexcept;
  TGPStatus DrawImage(TvlmGPBitmap* bitmap, INT x, INT y) noexcept;
  TGPStatus DrawImageRect(TvlmGPImage* image, INT x, INT y, INT width, INT height) noexcept;
  TGPStatus DrawImageRect(TvlmGPImage* image, const TGPRect& rect) noexcept;
  // A part of the bitmap stretched into dest, through the attributes when given.
  TGPStatus DrawImageRectRect(TvlmGPBitmap* bitmap, const TGPRect& dest, INT srcX, INT srcY, INT srcWidth,
                              INT srcHeight, Gdiplus::Unit srcUnit = Gdiplus::UnitPixel,
                              TvlmGPImageAttributes* attributes = nullptr, Gdiplus::DrawImageAbort callback = nullptr,
                              void* callbackData = nullptr) noexcept;
  // length -1: up to the terminating zero.
  TGPStatus DrawString(const wchar_t* text, INT length, TvlmGPFont* font, const TGPPointF& origin,
                       TvlmGPBrush* brush) noexcept;
  // The bounding box of the whole text, rounded to whole pixels.
  TGPStatus MeasureString(const std::wstring& text, TvlmGPFont* font, SIZE& size) noexcept;

 private:
  TvlmGPGraphics() = default;
};

// The width and height of the whole text in the GDI+ font, rounded to whole pixels;
// (0, 0) without graphics.
SIZE MeasureText(const std::wstring& text, TvlmGPGraphics* graphics, TvlmGPFont* font) noexcept;

}  // namespace vlm
