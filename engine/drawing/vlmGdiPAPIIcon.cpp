/*
 * Decodes icon data into a 32-bit ARGB bitmap. Both public overloads clear the caller's pointer,
 * wrap their input in a reader and pass it to one shared routine, which reads the directory, picks
 * an entry, loads that entry's header, palette, colour rows and mask in file order, and then
 * writes the pixels. The reader's position is shared state: a read continues where the last one
 * ended until something seeks. The caller's pointer is filled as the very last step, so a throw or
 * an early return leaves it null.
 */
#include "engine/drawing/vlmGdiPAPIIcon.h"

#include <cstring>
#include <vector>

#include "classlib/Exceptions.h"

namespace vlm {
namespace {

// A source of icon bytes; every short read throws, as a stream does.
class IconReader {
 public:
  virtual ~IconReader() = default;
  virtual void Seek(std::uint32_t offset) = 0;
  virtual void Read(void* buffer, std::size_t count) = 0;

  std::uint8_t U8() {
    std::uint8_t value = 0;
    Read(&value, 1);
    return value;
  }
  std::uint16_t U16() {
    std::uint8_t bytes[2];
    Read(bytes, 2);
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
  }
  std::uint32_t U32() {
    std::uint8_t bytes[4];
    Read(bytes, 4);
    // The bytes are widened before shifting: a plain byte promotes to int, and 0x80 or more
    // shifted by 24 would run into the sign bit.
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
  }
  std::vector<std::uint8_t> Bytes(std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    if (count) Read(bytes.data(), count);
    return bytes;
  }

 protected:
  [[noreturn]] static void Fail() { throw vcl::Exception(L"Stream read error"); }
};

class MemoryReader final : public IconReader {
 public:
  explicit MemoryReader(std::span<const std::uint8_t> data) : FData(data) {}
  // Accepts any offset, even one past the end; the bounds are tested by the next Read.
  void Seek(std::uint32_t offset) override { FPosition = offset; }
  void Read(void* buffer, std::size_t count) override {
    // The position is tested first so that the subtraction cannot wrap. With 10 bytes, position 8
    // and count 4, only 2 remain and the read fails without copying anything.
    if (FPosition > FData.size() || FData.size() - FPosition < count) Fail();
    std::memcpy(buffer, FData.data() + FPosition, count);
    FPosition += count;
  }

 private:
  std::span<const std::uint8_t> FData;
  std::size_t FPosition = 0;
};

class ComStreamReader final : public IconReader {
 public:
  explicit ComStreamReader(IStream* stream) : FStream(stream) {}
  void Seek(std::uint32_t offset) override {
    LARGE_INTEGER position{};
    position.QuadPart = offset;
    if (FAILED(FStream->Seek(position, STREAM_SEEK_SET, nullptr))) Fail();
  }
  void Read(void* buffer, std::size_t count) override {
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    while (count > 0) {
      const ULONG want = count > 0x10000000 ? 0x10000000 : static_cast<ULONG>(count);
      ULONG got = 0;
      // A COM stream may report success with fewer bytes than asked, so the loop goes on from
      // there. Zero bytes count as the end; without that test a stream at its end would keep the
      // loop running forever.
      if (FAILED(FStream->Read(bytes, want, &got)) || got == 0) Fail();
      bytes += got;
      count -= got;
    }
  }

 private:
  // Borrowed: no reference is added or released here, so the stream must outlive the reader.
  IStream* FStream;
};

struct IconEntry {
  int Width;
  int Height;
  std::uint16_t BitCount;
  std::uint32_t Offset;
};

constexpr Gdiplus::ARGB kMaskedPixel = 0x00FFFFFF;

// The leftmost pixel sits in the highest bit: x = 10 reads byte 1, shifted right by 5.
bool Bit(const std::uint8_t* row, int x) noexcept { return (row[x / 8] >> (7 - x % 8)) & 1; }

Gdiplus::ARGB PaletteColor(const std::vector<std::uint8_t>& palette, unsigned index) noexcept {
  const std::uint8_t* entry = palette.data() + 4 * index;  // blue, green, red, reserved
  return MakeColor(255, entry[2], entry[1], entry[0]);
}

Gdiplus::ARGB PixelColor(const std::uint8_t* row, int x, unsigned bits,
                         const std::vector<std::uint8_t>& palette) noexcept {
  switch (bits) {
    case 1:
      return PaletteColor(palette, Bit(row, x));
    case 4:
      // Two pixels share a byte, the left one in the high half: x = 5 takes the low half of byte
      // 2.
      return PaletteColor(palette, x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0F);
    case 8:
      return PaletteColor(palette, row[x]);
    case 24:
      return MakeColor(255, row[3 * x + 2], row[3 * x + 1], row[3 * x]);
    default:  // 32
      return MakeColor(row[4 * x + 3], row[4 * x + 2], row[4 * x + 1], row[4 * x]);
  }
}

// Moves the reader's position, so callers must seek again before they read on.
bool IsPngEntry(IconReader& reader, std::uint32_t offset) {
  std::uint8_t signature[4] = {};
  try {
    reader.Seek(offset);
    reader.Read(signature, sizeof(signature));
  } catch (const vcl::Exception&) {
    return false;  // a short entry fails where it is decoded, as before
  }
  return signature[0] == 0x89 && signature[1] == 'P' && signature[2] == 'N' && signature[3] == 'G';
}

void Decode(IconReader& reader, std::unique_ptr<TvlmGPBitmap>& bitmap, int index) {
  reader.Seek(0);
  reader.U16();  // reserved
  const std::uint16_t type = reader.U16();
  const std::uint16_t count = reader.U16();
  if (count == 0 || type == 0) return;

  std::vector<IconEntry> entries(count);
  // The whole directory is read before any entry is probed, because IsPngEntry seeks away from it.
  for (IconEntry& entry : entries) {
    // A size byte of 0 stands for 256.
    entry.Width = reader.U8();
    if (entry.Width == 0) entry.Width = 256;
    entry.Height = reader.U8();
    if (entry.Height == 0) entry.Height = 256;
    reader.U8();   // colour count
    reader.U8();   // reserved
    reader.U16();  // planes
    entry.BitCount = reader.U16();
    reader.U32();  // size in bytes
    entry.Offset = reader.U32();
  }

  int best = 0;
  // Entry 0 is the fallback when no entry qualifies. Starting at 1 keeps entries that state 0 bits
  // from winning, and comparing with >= lets the later of equals win: depths 4, 8, 8 choose index
  // 2.
  unsigned bestBits = 1;
  for (int i = 0; i < count; ++i) {
    // Large entries of newer icons are PNG data, which this decoder cannot read: the best
    // is chosen among the others, so such an icon still shows.
    if (entries[i].BitCount >= bestBits && !IsPngEntry(reader, entries[i].Offset)) {
      best = i;
      bestBits = entries[i].BitCount;
    }
  }
  // An index inside the directory overrides the search, PNG test included.
  if (index >= 0 && index < count) best = index;
  const IconEntry& chosen = entries[best];

  reader.Seek(chosen.Offset);
  BITMAPINFOHEADER header{};
  static_assert(sizeof(header) == 40);
  reader.Read(&header, sizeof(header));
  // The directory's sizes count; the header's height covers colour and mask together.
  const int width = chosen.Width;
  const int height = chosen.Height;
  const unsigned bits = header.biBitCount;

  std::vector<std::uint8_t> palette;
  switch (bits) {
    case 1:
    case 4:
    case 8:
      // Four bytes for each of 2^bits colours: 8, 64 or 1024 bytes. PaletteColor needs no range
      // check because a pixel of that depth cannot index beyond this.
      palette = reader.Bytes(4u << bits);
      break;
    case 24:
    case 32:
      break;
    default:
      return;
  }

  // Rows are padded to whole 4-byte units. For width 17 at 4 bits, (68 + 31) / 32 = 3 units, so 12
  // bytes; the 1-bit mask row takes (17 + 31) / 32 = 1 unit, so 4 bytes.
  const std::size_t colorStride = (static_cast<std::size_t>(width) * bits + 31) / 32 * 4;
  const std::size_t maskStride = (static_cast<std::size_t>(width) + 31) / 32 * 4;
  const std::vector<std::uint8_t> colors = reader.Bytes(colorStride * height);
  const std::vector<std::uint8_t> mask = reader.Bytes(maskStride * height);

  auto result = std::make_unique<TvlmGPBitmap>(width, height, PixelFormat32bppARGB);
  Gdiplus::BitmapData data{};
  // Writing through a lock that failed would write nowhere: no bitmap then.
  if (result->LastStatus() != Gdiplus::Ok ||
      result->LockBits(MakeRect(0, 0, width, height), Gdiplus::ImageLockModeWrite, PixelFormat32bppARGB, data) !=
          Gdiplus::Ok)
    return;
  auto* scan0 = static_cast<std::uint8_t*>(data.Scan0);
  for (int r = 0; r < height; ++r) {
    const std::uint8_t* colorRow = colors.data() + colorStride * r;
    const std::uint8_t* maskRow = mask.data() + maskStride * r;
    auto* target =
        reinterpret_cast<Gdiplus::ARGB*>(scan0 + static_cast<std::ptrdiff_t>(data.Stride) * (height - 1 - r));
    for (int x = 0; x < width; ++x) target[x] = Bit(maskRow, x) ? kMaskedPixel : PixelColor(colorRow, x, bits, palette);
  }
  // Pixels written under the lock are guaranteed to be in the bitmap only after the unlock, so it
  // comes before the hand-over.
  result->UnlockBits(data);
  bitmap = std::move(result);
}

}  // namespace

void DecodeIconStream(std::span<const std::uint8_t> data, std::unique_ptr<TvlmGPBitmap>& bitmap, int index) {
  bitmap.reset();
  MemoryReader reader(data);
  Decode(reader, bitmap, index);
}

void DecodeIconStream(IStream* stream, std::unique_ptr<TvlmGPBitmap>& bitmap, int index) {
  bitmap.reset();
  if (!stream) return;
  ComStreamReader reader(stream);
  Decode(reader, bitmap, index);
}

}  // namespace vlm
