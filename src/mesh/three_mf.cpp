/*
 * Writes a triangle mesh as a 3MF package, a ZIP archive of two small fixed XML parts and the
 * model XML, front to back into a byte sink. Model text is gathered in pieces of about 1 MiB,
 * deflated and passed on, so neither the whole XML nor the whole archive is held in memory.
 * Entries follow one another strictly: begin, write, end, and the central directory after the
 * last. The first failure sticks and stops the output; outgrowing the 32-bit size limit is
 * reported apart from other failures.
 */
#include "mesh/three_mf.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <vector>

#include <zlib.h>

#include "mesh/solid_mesher.h"

namespace {

constexpr std::size_t kChunk = 1 << 20;
// Sizes and offsets go into 32-bit fields, so an entry's text or an archive growing past this is
// refused instead of being cut off by the casts.
constexpr std::uint64_t kZipLimit = std::numeric_limits<std::uint32_t>::max();
// 1980-01-01 00:00 in MS-DOS form: the same bytes for the same mesh.
constexpr std::uint16_t kDosTime = 0, kDosDate = (0 << 9) | (1 << 5) | 1;

void Put16(std::string& s, std::uint32_t v) {
  s += static_cast<char>(v & 0xff);
  s += static_cast<char>((v >> 8) & 0xff);
}
// Low half first gives little-endian bytes on any host: 0x04034b50 comes out as 50 4b 03 04.
void Put32(std::string& s, std::uint32_t v) {
  Put16(s, v & 0xffff);
  Put16(s, v >> 16);
}

// A ZIP archive written front to back: each entry's local header, its deflated data, then
// a data descriptor with its CRC and sizes; the central directory at the end.
class ZipWriter {
 public:
  explicit ZipWriter(const ByteSink& sink) : sink_(sink) {}
  // An entry left open by a failure still holds zlib's buffers. End clears open_ once it has freed
  // them, so they are not freed twice.
  ~ZipWriter() {
    if (open_) deflateEnd(&z_);
  }

  bool Begin(const std::string& name) {
    Entry e;
    e.name = name;
    // Taken before the header is emitted, because the central directory must point at the header's
    // first byte.
    e.offset = offset_;
    std::string h;
    Put32(h, 0x04034b50);
    Put16(h, 20);      // version needed: 2.0, deflate
    Put16(h, 0x0008);  // sizes and CRC in the data descriptor
    Put16(h, 8);       // deflate
    Put16(h, kDosTime);
    Put16(h, kDosDate);
    Put32(h, 0);
    Put32(h, 0);
    Put32(h, 0);
    Put16(h, static_cast<std::uint32_t>(name.size()));
    Put16(h, 0);
    h += name;
    entries_.push_back(e);
    z_ = {};
    // Negative window bits give raw deflate without zlib's own header and trailer, as ZIP method 8
    // requires; level 1 favours speed over size.
    if (deflateInit2(&z_, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return Fail();
    // Set before Emit, so the stream is still freed when the sink refuses the header.
    open_ = true;
    return Emit(h);
  }

  bool Write(const std::string& data) {
    Entry& e = entries_.back();
    e.crc = crc32_z(e.crc, reinterpret_cast<const Bytef*>(data.data()), data.size());
    e.size += data.size();
    // Checked before Deflate, whose cast of the length to uInt then loses nothing.
    if (e.size > kZipLimit) return tooLarge_ = true, Fail();
    return Deflate(data, Z_NO_FLUSH);
  }

  bool End() {
    // Empty input with Z_FINISH drains what zlib still holds back; the compressed size is final
    // only after this.
    if (!Deflate({}, Z_FINISH)) return false;
    deflateEnd(&z_);
    open_ = false;
    Entry& e = entries_.back();
    std::string d;
    Put32(d, 0x08074b50);
    Put32(d, static_cast<std::uint32_t>(e.crc));
    Put32(d, static_cast<std::uint32_t>(e.compressed));
    Put32(d, static_cast<std::uint32_t>(e.size));
    return Emit(d);
  }

  bool Finish() {
    const std::uint64_t start = offset_;
    std::string c;
    for (const Entry& e : entries_) {
      Put32(c, 0x02014b50);
      Put16(c, 20);  // made by: 2.0, MS-DOS attributes
      Put16(c, 20);
      Put16(c, 0x0008);
      Put16(c, 8);
      Put16(c, kDosTime);
      Put16(c, kDosDate);
      Put32(c, static_cast<std::uint32_t>(e.crc));
      Put32(c, static_cast<std::uint32_t>(e.compressed));
      Put32(c, static_cast<std::uint32_t>(e.size));
      Put16(c, static_cast<std::uint32_t>(e.name.size()));
      Put16(c, 0);
      Put16(c, 0);
      Put16(c, 0);
      Put16(c, 0);
      Put32(c, 0);
      Put32(c, static_cast<std::uint32_t>(e.offset));
      c += e.name;
    }
    // Measured before the end record is appended to the same string, so it covers the directory
    // headers alone.
    const auto size = static_cast<std::uint32_t>(c.size());
    Put32(c, 0x06054b50);
    Put16(c, 0);
    Put16(c, 0);
    Put16(c, static_cast<std::uint32_t>(entries_.size()));
    Put16(c, static_cast<std::uint32_t>(entries_.size()));
    Put32(c, size);
    Put32(c, static_cast<std::uint32_t>(start));
    Put16(c, 0);
    return Emit(c);
  }

  bool TooLarge() const { return tooLarge_; }

 private:
  struct Entry {
    std::string name;
    std::uint64_t offset = 0, size = 0, compressed = 0;
    uLong crc = crc32_z(0, nullptr, 0);
  };

  bool Fail() { return ok_ = false; }

  // offset_ counts the bytes handed on and so gives the position of the next header; empty output
  // never reaches the sink.
  bool Emit(const std::string& bytes) {
    if (!ok_) return false;
    offset_ += bytes.size();
    if (offset_ > kZipLimit) return tooLarge_ = true, Fail();
    if (!bytes.empty() && !sink_(bytes.data(), bytes.size())) return Fail();
    return true;
  }

  bool Deflate(const std::string& data, int flush) {
    if (!ok_) return false;
    z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z_.avail_in = static_cast<uInt>(data.size());
    out_.resize(kChunk);
    int rc;
    // A full output buffer may mean more is pending, so the loop goes on; finishing also needs
    // Z_STREAM_END. If the last round filled the buffer exactly, the next may make nothing and
    // return Z_BUF_ERROR, which is harmless here.
    do {
      z_.next_out = reinterpret_cast<Bytef*>(out_.data());
      z_.avail_out = static_cast<uInt>(out_.size());
      rc = deflate(&z_, flush);
      if (rc == Z_STREAM_ERROR) return Fail();
      const std::size_t made = out_.size() - z_.avail_out;
      entries_.back().compressed += made;
      if (made > 0 && !Emit(std::string(out_.data(), made))) return false;
    } while (z_.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
    return true;
  }

  // Borrowed, so the sink must outlive the writer.
  const ByteSink& sink_;
  std::vector<Entry> entries_;
  std::uint64_t offset_ = 0;
  z_stream z_{};
  bool open_ = false, ok_ = true, tooLarge_ = false;
  std::string out_;
};

// Each input character is replaced once, so a<b gives a&lt;b and the new ampersand is not escaped
// again. Quotes matter because the title also goes into a double-quoted attribute.
std::string Escaped(const std::string& text) {
  std::string s;
  for (char c : text) {
    if (c == '&')
      s += "&amp;";
    else if (c == '<')
      s += "&lt;";
    else if (c == '>')
      s += "&gt;";
    else if (c == '"')
      s += "&quot;";
    else
      s += c;
  }
  return s;
}

// to_chars ignores the locale, so the decimal sign is always a point, and gives the shortest text
// that reads back as the same double, at most 24 characters. It adds no terminator, hence the
// length from r.ptr.
void Real(std::string& s, double v) {
  char b[32];
  const auto r = std::to_chars(b, b + sizeof b, v);
  s.append(b, static_cast<std::size_t>(r.ptr - b));
}

void Whole(std::string& s, std::uint32_t v) {
  char b[16];
  const auto r = std::to_chars(b, b + sizeof b, v);
  s.append(b, static_cast<std::size_t>(r.ptr - b));
}

}  // namespace

std::string WriteThreeMf(const SolidMesh& mesh, const std::string& title, double mmPerUnit,
                         const ByteSink& sink) {
  ZipWriter zip(sink);
  bool ok = zip.Begin("[Content_Types].xml") &&
            zip.Write(
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">\n"
                "<Default Extension=\"rels\" "
                "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>\n"
                "<Default Extension=\"model\" "
                "ContentType=\"application/vnd.ms-package.3dmanufacturing-3dmodel+xml\"/>\n"
                "</Types>\n") &&
            zip.End() && zip.Begin("_rels/.rels") &&
            zip.Write(
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                "<Relationships "
                "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">\n"
                "<Relationship Target=\"/3D/3dmodel.model\" Id=\"rel0\" "
                "Type=\"http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel\"/>\n"
                "</Relationships>\n") &&
            zip.End() && zip.Begin("3D/3dmodel.model");
  std::string s =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<model unit=\"millimeter\" xml:lang=\"en-US\" "
      "xmlns=\"http://schemas.microsoft.com/3dmanufacturing/core/2015/02\">\n"
      "<metadata name=\"Title\">" +
      Escaped(title) +
      "</metadata>\n<metadata name=\"Application\">Orvane</metadata>\n<resources>\n"
      "<object id=\"1\" type=\"model\" name=\"" +
      Escaped(title) + "\">\n<mesh>\n<vertices>\n";
  // Text is flushed after each row, and a vertex row is under 100 characters, so the row that
  // crosses kChunk fits without reallocation.
  s.reserve(kChunk + 256);
  auto flush = [&] {
    if (s.size() >= kChunk) {
      ok = ok && zip.Write(s);
      s.clear();
    }
  };
  const double* v = mesh.vertices.data();
  for (std::size_t i = 0; i < mesh.VertexCount() && ok; ++i) {
    s += "<vertex x=\"";
    Real(s, v[3 * i] * mmPerUnit);
    s += "\" y=\"";
    Real(s, v[3 * i + 1] * mmPerUnit);
    s += "\" z=\"";
    Real(s, v[3 * i + 2] * mmPerUnit);
    s += "\"/>\n";
    flush();
  }
  s += "</vertices>\n<triangles>\n";
  const std::uint32_t* t = mesh.triangles.data();
  // Indices go out unchanged: 3MF counts vertices from 0 in the order written above, and the
  // corner order keeps the outward side.
  for (std::size_t i = 0; i < mesh.TriangleCount() && ok; ++i) {
    s += "<triangle v1=\"";
    Whole(s, t[3 * i]);
    s += "\" v2=\"";
    Whole(s, t[3 * i + 1]);
    s += "\" v3=\"";
    Whole(s, t[3 * i + 2]);
    s += "\"/>\n";
    flush();
  }
  s += "</triangles>\n</mesh>\n</object>\n</resources>\n<build>\n<item objectid=\"1\"/>\n"
       "</build>\n</model>\n";
  // Writes the remainder below one chunk, then closes the entry before the directory, which needs
  // its final CRC and sizes.
  ok = ok && zip.Write(s) && zip.End() && zip.Finish();
  if (ok) return "";
  return zip.TooLarge() ? kMeshFileTooLarge : "the file could not be written";
}
