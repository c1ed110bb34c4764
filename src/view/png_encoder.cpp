#include "view/png_encoder.h"

#include <QImage>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <exception>
#include <new>
#include <vector>

#include "common/parallel.h"

namespace {

constexpr unsigned kMaxPaletteColors = 256;

// Runs body(k) for k = 0 .. count - 1 on up to `threads` threads (this one among them,
// 0 for one per core). Returns false when a body threw.
template <class Body>
bool EachStrip(std::size_t count, unsigned threads, Body body) {
  try {
    orvane::ParallelFor(count, threads, [&body](std::size_t k, unsigned) { body(k); });
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// The colours of a picture in the order they first appear, up to kMaxPaletteColors + 1
// (one more says "too many"). An open-addressing table keyed by the 24-bit colour.
class ColorTable {
 public:
  ColorTable() { Slots.fill(kEmpty); }

  // The index of the colour, adding it when new; -1 when the table is full.
  int Add(std::uint32_t color) {
    std::size_t h = Hash(color);
    for (;;) {
      if (Slots[h] == kEmpty) {
        if (Colors.size() > kMaxPaletteColors) return -1;
        Slots[h] = static_cast<std::uint32_t>(Colors.size());
        Colors.push_back(color);
        return static_cast<int>(Slots[h]);
      }
      if (Colors[Slots[h]] == color) return static_cast<int>(Slots[h]);
      h = (h + 1) & (kSlots - 1);
    }
  }
  // The index of a colour known to be in the table.
  std::uint8_t Find(std::uint32_t color) const {
    std::size_t h = Hash(color);
    while (Colors[Slots[h]] != color) h = (h + 1) & (kSlots - 1);
    return static_cast<std::uint8_t>(Slots[h]);
  }
  bool Full() const { return Colors.size() > kMaxPaletteColors; }

  std::vector<std::uint32_t> Colors;

 private:
  static constexpr std::size_t kSlots = 1024;  // at most 257 used: short probes
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
  static std::size_t Hash(std::uint32_t c) { return (c * 2654435761u) >> 22; }
  std::array<std::uint32_t, kSlots> Slots;
};

void PutBig32(std::string& out, std::uint32_t v) {
  const char b[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                     static_cast<char>(v >> 8), static_cast<char>(v)};
  out.append(b, 4);
}

// A chunk: length, type, data, the CRC of type and data.
void PutChunk(std::string& out, const char* type, const std::string& data) {
  PutBig32(out, static_cast<std::uint32_t>(data.size()));
  out.append(type, 4);
  out += data;
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
  crc = crc32(crc, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
  PutBig32(out, static_cast<std::uint32_t>(crc));
}

// One strip of rows: filtered, deflated, its share of the stream's check value.
struct Strip {
  std::string deflated;
  uLong adler = 1;
  std::size_t rawBytes = 0;
};

// Deflates raw as one part of a raw deflate stream: ended by a sync flush (byte-aligned,
// nothing to carry over) or, for the last strip, by the final block.
bool DeflateStrip(const std::vector<unsigned char>& raw, bool last, std::string& out) {
  z_stream zs{};
  if (deflateInit2(&zs, 1, Z_DEFLATED, -15, 8, Z_RLE) != Z_OK) return false;
  out.resize(deflateBound(&zs, static_cast<uLong>(raw.size())) + 64);
  zs.next_in = const_cast<Bytef*>(raw.data());
  zs.avail_in = static_cast<uInt>(raw.size());
  std::size_t done = 0;
  int rc = Z_OK;
  for (;;) {
    zs.next_out = reinterpret_cast<Bytef*>(&out[done]);
    zs.avail_out = static_cast<uInt>(out.size() - done);
    rc = deflate(&zs, last ? Z_FINISH : Z_SYNC_FLUSH);
    done = out.size() - zs.avail_out;
    if (rc == Z_STREAM_ERROR) break;
    const bool finished = last ? rc == Z_STREAM_END : zs.avail_in == 0 && zs.avail_out > 0;
    if (finished) break;
    out.resize(out.size() * 2);  // never for a bound that holds; kept for safety
  }
  deflateEnd(&zs);
  out.resize(done);
  return rc != Z_STREAM_ERROR;
}

}  // namespace

std::string EncodePng(const QImage& source, unsigned threads) {
  if (source.isNull()) return {};
  try {
    const QImage image =
        source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_ARGB32
            ? source
            : source.convertToFormat(QImage::Format_RGB32);
    if (image.isNull()) return {};
    const int width = image.width();
    const int height = image.height();
    const std::size_t strips =
        static_cast<std::size_t>((height + kPngStripRows - 1) / kPngStripRows);
    auto pixel = [&](int y) { return reinterpret_cast<const QRgb*>(image.constScanLine(y)); };

    // The colours of each strip, then of the picture in order of first appearance: the
    // strips' lists joined in strip order give the same order as one scan would.
    std::vector<ColorTable> stripColors(strips);
    if (!EachStrip(strips, threads, [&](std::size_t s) {
          ColorTable& table = stripColors[s];
          const int y1 = std::min(height, static_cast<int>(s + 1) * kPngStripRows);
          for (int y = static_cast<int>(s) * kPngStripRows; y < y1 && !table.Full(); ++y) {
            const QRgb* row = pixel(y);
            std::uint32_t last = 0xFFFFFFFFu;
            for (int x = 0; x < width; ++x) {
              const std::uint32_t c = row[x] & 0xFFFFFFu;
              if (c == last) continue;
              last = c;
              if (table.Add(c) < 0) break;
            }
          }
        }))
      return {};
    ColorTable palette;
    bool indexed = true;
    for (const ColorTable& t : stripColors) {
      if (t.Full()) indexed = false;
      for (std::uint32_t c : t.Colors)
        if (indexed && palette.Add(c) < 0) indexed = false;
      if (!indexed) break;
    }
    indexed = indexed && !palette.Full();

    const std::size_t rowBytes = 1 + static_cast<std::size_t>(width) * (indexed ? 1 : 3);
    std::vector<Strip> parts(strips);
    if (!EachStrip(strips, threads, [&](std::size_t s) {
          const int y0 = static_cast<int>(s) * kPngStripRows;
          const int y1 = std::min(height, y0 + kPngStripRows);
          std::vector<unsigned char> raw(rowBytes * static_cast<std::size_t>(y1 - y0));
          unsigned char* out = raw.data();
          for (int y = y0; y < y1; ++y) {
            const QRgb* row = pixel(y);
            if (indexed) {
              *out++ = 0;  // filter None: the indexes as they are
              std::uint32_t last = 0xFFFFFFFFu;
              std::uint8_t index = 0;
              for (int x = 0; x < width; ++x) {
                const std::uint32_t c = row[x] & 0xFFFFFFu;
                if (c != last) {
                  last = c;
                  index = palette.Find(c);
                }
                *out++ = index;
              }
            } else {
              *out++ = 2;  // filter Up: each byte less the byte above (0 above the first row)
              const QRgb* above = y > 0 ? pixel(y - 1) : nullptr;
              for (int x = 0; x < width; ++x) {
                const QRgb c = row[x];
                const QRgb a = above != nullptr ? above[x] : 0;
                *out++ = static_cast<unsigned char>(qRed(c) - qRed(a));
                *out++ = static_cast<unsigned char>(qGreen(c) - qGreen(a));
                *out++ = static_cast<unsigned char>(qBlue(c) - qBlue(a));
              }
            }
          }
          Strip& part = parts[s];
          if (!DeflateStrip(raw, s + 1 == strips, part.deflated)) throw std::bad_alloc();
          part.rawBytes = raw.size();
          part.adler = adler32(1, raw.data(), static_cast<uInt>(raw.size()));
        }))
      return {};

    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    PutBig32(header, static_cast<std::uint32_t>(width));
    PutBig32(header, static_cast<std::uint32_t>(height));
    header += '\x08';                     // 8 bits per sample or index
    header += indexed ? '\x03' : '\x02';  // palette or RGB
    header.append("\x00\x00\x00", 3);     // deflate, adaptive filters, no interlace
    PutChunk(png, "IHDR", header);
    if (indexed) {
      std::string colors;
      for (std::uint32_t c : palette.Colors) {
        colors += static_cast<char>(c >> 16);
        colors += static_cast<char>(c >> 8);
        colors += static_cast<char>(c);
      }
      PutChunk(png, "PLTE", colors);
    }
    uLong adler = 1;
    for (const Strip& part : parts)
      adler = adler32_combine(adler, part.adler, static_cast<z_off_t>(part.rawBytes));
    for (std::size_t s = 0; s < strips; ++s) {
      std::string data;
      if (s == 0) data = "\x78\x01";  // zlib header: deflate, 32K window, fastest
      data += parts[s].deflated;
      if (s + 1 == strips) PutBig32(data, static_cast<std::uint32_t>(adler));
      PutChunk(png, "IDAT", data);
      std::string().swap(parts[s].deflated);
    }
    PutChunk(png, "IEND", std::string());
    return png;
  } catch (const std::bad_alloc&) {
    return {};
  }
}
