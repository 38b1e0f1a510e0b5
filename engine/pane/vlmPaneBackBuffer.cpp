/*
 * Allocates one block of 32-bit pixels and reaches it three ways: through a memory DC for BitBlt,
 * through a GDI+ bitmap for drawing, and through a bare pointer for Clear and Fill. The
 * constructor builds these in order and stops at the first failure, so the members set by then
 * tell the destructor what to free. CopyTo brings the finished picture to another DC, cut by the
 * region last given to SetCopyRegion.
 */
#include "engine/pane/vlmPaneBackBuffer.h"

#include <algorithm>
#include <cstring>

namespace vlm {

TvlmPaneBackBuffer::TvlmPaneBackBuffer(int32_t width, int32_t height) noexcept : FWidth(width), FHeight(height) {
  if (width <= 0 || height <= 0) return;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down, as GDI+ lays out its rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  FDC = CreateCompatibleDC(nullptr);
  if (!FDC) return;
  FDib = CreateDIBSection(FDC, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!FDib || !bits) return;
  // The DC's first bitmap is kept, because a bitmap still selected into a DC cannot be deleted:
  // the destructor selects this one back before it frees the DIB.
  FOldBitmap = SelectObject(FDC, FDib);
  FBits = static_cast<uint32_t*>(bits);
  try {
    FBitmap = std::make_unique<TvlmGPBitmap>(width, height, width * 4, PixelFormat32bppARGB,
                                             static_cast<BYTE*>(bits));
  } catch (...) {
    // Out of memory: the buffer stays invalid, and the destructor frees what was made.
  }
}

TvlmPaneBackBuffer::~TvlmPaneBackBuffer() {
  // The bitmap over the bits goes before the bits.
  FBitmap.reset();
  if (FCopyRegion) DeleteObject(FCopyRegion);
  if (FDC && FOldBitmap) SelectObject(FDC, FOldBitmap);
  if (FDib) DeleteObject(FDib);
  if (FDC) DeleteDC(FDC);
}

void TvlmPaneBackBuffer::Clear() noexcept {
  if (!FBits) return;
  // GDI may batch its drawing; without the flush a queued operation could land on top of the
  // zeros.
  GdiFlush();
  std::memset(FBits, 0, static_cast<size_t>(FWidth) * static_cast<size_t>(FHeight) * 4);
}

bool TvlmPaneBackBuffer::Fill(const RECT& rect, uint32_t color) noexcept {
  if (!FBits) return false;
  const int32_t left = std::max<int32_t>(rect.left, 0);
  const int32_t top = std::max<int32_t>(rect.top, 0);
  const int32_t right = std::min<int32_t>(rect.right, FWidth);
  const int32_t bottom = std::min<int32_t>(rect.bottom, FHeight);
  for (int32_t y = top; y < bottom; ++y) {
    uint32_t* row = FBits + static_cast<size_t>(y) * static_cast<size_t>(FWidth);
    // For left 200 in a buffer 100 wide, right was cut to 100: the max makes the range empty
    // instead of backwards.
    std::fill(row + left, row + std::max(left, right), color);
  }
  return true;
}

void TvlmPaneBackBuffer::SetCopyRegion(HRGN region) noexcept {
  if (FCopyRegion) DeleteObject(FCopyRegion);
  FCopyRegion = region;
}

void TvlmPaneBackBuffer::CopyTo(HDC dc, int32_t x, int32_t y) noexcept {
  if (!dc || !Valid()) return;
  const int saved = SaveDC(dc);
  if (!saved) return;
  if (FCopyRegion) {
    // Clip regions are in device units.
    POINT origin{x, y};
    LPtoDP(dc, &origin, 1);
    OffsetRgn(FCopyRegion, origin.x, origin.y);
    ExtSelectClipRgn(dc, FCopyRegion, RGN_AND);
    // The region itself was moved, not a copy, so it goes back to buffer coordinates for the next
    // call.
    OffsetRgn(FCopyRegion, -origin.x, -origin.y);
  }
  BitBlt(dc, x, y, FWidth, FHeight, FDC, 0, 0, SRCCOPY);
  RestoreDC(dc, saved);
}

}  // namespace vlm
