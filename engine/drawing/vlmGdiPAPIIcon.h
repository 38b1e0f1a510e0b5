#pragma once
// Icon data in the layout of a .ico file, decoded into a 32-bit ARGB bitmap.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "engine/drawing/vlmGdiPAPIObjects.h"

namespace vlm {

// Decodes entry index, or the entry with the most bits per pixel (the later of equals,
// PNG entries left out) when index is not one of the directory's; a size byte of 0 is
// 256. Entries of 1, 4, 8, 24 and 32 bits are
// decoded; masked pixels become transparent white. bitmap is null on every early exit,
// and when GDI+ cannot make or lock the bitmap. Reading past the data's end throws
// vcl::Exception.
void DecodeIconStream(std::span<const std::uint8_t> data, std::unique_ptr<TvlmGPBitmap>& bitmap, int index);
// The same from a COM stream, read from its start.
void DecodeIconStream(IStream* stream, std::unique_ptr<TvlmGPBitmap>& bitmap, int index);

}  // namespace vlm
