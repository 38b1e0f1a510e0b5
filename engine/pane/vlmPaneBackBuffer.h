#pragma once
// The pane's back buffer: a 32-bit top-down DIB section in a memory DC, which GDI+ draws
// into as an ARGB bitmap, and the part of it that a copy leaves out (the form's area).
// An unchanged pane is then one BitBlt from it.
#include <windows.h>

#include <cstdint>
#include <memory>

#include "engine/drawing/vlmGdiPAPI.h"

namespace vlm {

class TvlmPaneBackBuffer {
 public:
  // A buffer of the size, cleared; Valid() tells whether every part of it could be made.
  TvlmPaneBackBuffer(int32_t width, int32_t height) noexcept;
  ~TvlmPaneBackBuffer();
  TvlmPaneBackBuffer(const TvlmPaneBackBuffer&) = delete;
  TvlmPaneBackBuffer& operator=(const TvlmPaneBackBuffer&) = delete;

  bool Valid() const noexcept { return FBitmap && FBitmap->NativeHandle(); }
  int32_t Width() const noexcept { return FWidth; }
  int32_t Height() const noexcept { return FHeight; }
  // The ARGB bitmap over the DIB section's bits, for GDI+ to draw into.
  TvlmGPBitmap* Bitmap() const noexcept { return FBitmap.get(); }
  // Back to transparent black, as a new buffer is.
  void Clear() noexcept;
  // Every pixel of the rectangle (cut to the buffer) set to the colour, as an unsmoothed
  // fill of an opaque colour draws it; false for a buffer without bits. An inverted
  // rectangle fills nothing.
  bool Fill(const RECT& rect, uint32_t color) noexcept;
  // What a copy may paint, in buffer coordinates (the buffer less the form's area); null
  // paints it all. Taken over.
  void SetCopyRegion(HRGN region) noexcept;
  // Copies the buffer to (x, y) of the DC within its copy region and the DC's own clip;
  // the DC's state is given back as it came, and a DC whose state cannot be saved is left
  // alone.
  void CopyTo(HDC dc, int32_t x, int32_t y) noexcept;

 private:
  int32_t FWidth;
  int32_t FHeight;
  HDC FDC = nullptr;
  HBITMAP FDib = nullptr;
  HGDIOBJ FOldBitmap = nullptr;
  uint32_t* FBits = nullptr;
  std::unique_ptr<TvlmGPBitmap> FBitmap;
  HRGN FCopyRegion = nullptr;
};

}  // namespace vlm
