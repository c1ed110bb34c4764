/*
 * Turns a triangle mesh into the bytes of an STL, OBJ or PLY file and passes them to the caller's
 * sink; 3MF is handed on to WriteThreeMf. WriteMesh checks the scale, and for STL the precision,
 * before a byte goes out, so a mesh refused there leaves the sink untouched. The chosen writer
 * then sends everything through one Buffer, which remembers a failed write, so the writers check
 * nothing themselves and the last Flush gives the result.
 */
#include "mesh/mesh_files.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <strings.h>

#include "mesh/solid_mesher.h"
#include "mesh/three_mf.h"

namespace {

// A threshold, not a cap: the test comes after the append, so a chunk can exceed it by the last
// piece added.
constexpr std::size_t kFlushBytes = 1 << 20;

// Collects bytes and hands them to the sink a megabyte at a time.
class Buffer {
 public:
  explicit Buffer(const ByteSink& sink) : sink_(sink) { data_.reserve(kFlushBytes + 256); }
  void Bytes(const void* p, std::size_t n) {
    data_.append(static_cast<const char*>(p), n);
    if (data_.size() >= kFlushBytes) Flush();
  }
  void Text(const std::string& s) { Bytes(s.data(), s.size()); }
  // Shifts give little-endian bytes on any host: 0x01020304 goes out as 04 03 02 01.
  void U32(std::uint32_t v) {
    const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                static_cast<unsigned char>(v >> 16),
                                static_cast<unsigned char>(v >> 24)};
    Bytes(b, 4);
  }
  void F32(float f) {
    std::uint32_t v;
    std::memcpy(&v, &f, 4);
    U32(v);
  }
  void F64(double d) {
    std::uint64_t v;
    std::memcpy(&v, &d, 8);
    U32(static_cast<std::uint32_t>(v));
    U32(static_cast<std::uint32_t>(v >> 32));
  }
  // Without a precision, to_chars gives the shortest text that reads back as the same double,
  // whatever the locale; at most 24 characters.
  void Real(double d) {
    char b[32];
    auto r = std::to_chars(b, b + sizeof b, d);
    Bytes(b, static_cast<std::size_t>(r.ptr - b));
  }
  void Whole(std::uint64_t v) {
    char b[24];
    auto r = std::to_chars(b, b + sizeof b, v);
    Bytes(b, static_cast<std::size_t>(r.ptr - b));
  }
  // After a failure the sink is not called again, but the data is still dropped so that memory
  // stays bounded. No destructor flushes, so the owner must call this last.
  bool Flush() {
    if (ok_ && !data_.empty()) ok_ = sink_(data_.data(), data_.size());
    data_.clear();
    return ok_;
  }

 private:
  // Held by reference: the sink must outlive the buffer.
  const ByteSink& sink_;
  std::string data_;
  bool ok_ = true;
};

// True when a triangle has zero area once its corners are rounded to single precision.
bool CollapsesAsFloat(const SolidMesh& mesh, double scale) {
  const double* v = mesh.vertices.data();
  for (std::size_t t = 0; t < mesh.TriangleCount(); ++t) {
    // Rounded to float as WriteStl does, but kept as doubles so that the differences below are not
    // rounded to float again.
    double p[3][3];
    for (int k = 0; k < 3; ++k)
      for (int a = 0; a < 3; ++a)
        p[k][a] = static_cast<float>(v[3 * mesh.triangles[3 * t + k] + a] * scale);
    const double u[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
    const double w[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
    // A zero cross product catches merged corners and corners in one line. Near 1e8 floats lie 8
    // apart, so 1e8 and 1e8 + 1 become one point.
    if (u[1] * w[2] - u[2] * w[1] == 0 && u[2] * w[0] - u[0] * w[2] == 0 &&
        u[0] * w[1] - u[1] * w[0] == 0)
      return true;
  }
  return false;
}

// Other characters are dropped, not replaced, and do not count towards the limit. A line break
// kept here would end the comment line in OBJ and PLY.
std::string Printable(const std::string& text, std::size_t most) {
  std::string s;
  for (char c : text)
    if (c >= 32 && c < 127 && s.size() < most) s += c;
  return s;
}

void WriteStl(const SolidMesh& mesh, const std::string& title, double scale, Buffer& out) {
  // A binary STL whose header starts with "solid" is taken for a text one by some readers.
  std::string header = "Orvane mesh " + Printable(title, 68);
  // The prefix has 12 characters and the title at most 68, so this only pads and never cuts.
  header.resize(80, ' ');
  out.Bytes(header.data(), 80);
  out.U32(static_cast<std::uint32_t>(mesh.TriangleCount()));
  const double* v = mesh.vertices.data();
  for (std::size_t t = 0; t < mesh.TriangleCount(); ++t) {
    float p[3][3];
    for (int k = 0; k < 3; ++k)
      for (int a = 0; a < 3; ++a)
        p[k][a] = static_cast<float>(v[3 * mesh.triangles[3 * t + k] + a] * scale);
    const double u[3] = {double(p[1][0]) - p[0][0], double(p[1][1]) - p[0][1],
                         double(p[1][2]) - p[0][2]};
    const double w[3] = {double(p[2][0]) - p[0][0], double(p[2][1]) - p[0][1],
                         double(p[2][2]) - p[0][2]};
    double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // Parallel edges would divide by zero; WriteMesh has already refused them through
    // CollapsesAsFloat.
    for (double& c : n) c = length > 0 ? c / length : 0;
    for (double c : n) out.F32(static_cast<float>(c));
    for (const auto& q : p)
      for (float c : q) out.F32(c);
    // Completes the fixed record of 50 bytes: twelve floats and these two.
    const unsigned char attribute[2] = {0, 0};
    out.Bytes(attribute, 2);
  }
}

void WriteObj(const SolidMesh& mesh, const std::string& title, double scale, Buffer& out) {
  out.Text("# Orvane mesh " + Printable(title, 200) + "\n");
  out.Text("# " + std::to_string(mesh.VertexCount()) + " vertices, " +
           std::to_string(mesh.TriangleCount()) + " triangles\n");
  for (std::size_t i = 0; i < mesh.VertexCount(); ++i) {
    out.Text("v");
    for (int a = 0; a < 3; ++a) {
      out.Text(" ");
      out.Real(mesh.vertices[3 * i + a] * scale);
    }
    out.Text("\n");
  }
  for (std::size_t t = 0; t < mesh.TriangleCount(); ++t) {
    out.Text("f");
    for (int k = 0; k < 3; ++k) {
      out.Text(" ");
      // OBJ counts vertices from 1; widening first keeps the largest 32-bit index from wrapping to
      // 0.
      out.Whole(std::uint64_t{mesh.triangles[3 * t + k]} + 1);
    }
    out.Text("\n");
  }
}

void WritePly(const SolidMesh& mesh, const std::string& title, double scale, Buffer& out) {
  // The counts and property types must match the loops below exactly, since readers find the
  // binary data by them alone.
  out.Text("ply\nformat binary_little_endian 1.0\ncomment Orvane mesh " + Printable(title, 200) +
           "\nelement vertex " + std::to_string(mesh.VertexCount()) +
           "\nproperty double x\nproperty double y\nproperty double z\nelement face " +
           std::to_string(mesh.TriangleCount()) +
           "\nproperty list uchar int vertex_indices\nend_header\n");
  for (double c : mesh.vertices) out.F64(c * scale);
  for (std::size_t t = 0; t < mesh.TriangleCount(); ++t) {
    const unsigned char three = 3;
    out.Bytes(&three, 1);
    for (int k = 0; k < 3; ++k) out.U32(mesh.triangles[3 * t + k]);
  }
}

}  // namespace

bool MeshFormatOfName(const std::string& name, MeshFormat& format) {
  // The last dot counts: "part.v2.STL" gives "STL". When nothing matches, format is left as it
  // was.
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  const std::string ext = name.substr(dot + 1);
  const struct {
    const char* ext;
    MeshFormat format;
  } kinds[] = {{"stl", MeshFormat::Stl},
               {"obj", MeshFormat::Obj},
               {"ply", MeshFormat::Ply},
               {"3mf", MeshFormat::ThreeMf}};
  for (const auto& k : kinds)
    if (strcasecmp(ext.c_str(), k.ext) == 0) {
      format = k.format;
      return true;
    }
  return false;
}

std::string WriteMesh(const SolidMesh& mesh, MeshFormat format, const std::string& title,
                      const ByteSink& sink, double mmPerUnit) {
  // Negated so that NaN, which fails both comparisons, is refused too.
  if (!(mmPerUnit >= kMinMeshScale && mmPerUnit <= kMaxMeshScale))
    return "the mesh scale is out of range";
  if (format == MeshFormat::Stl && CollapsesAsFloat(mesh, mmPerUnit)) return kMeshFileFloatCollapse;
  if (format == MeshFormat::ThreeMf)
    return WriteThreeMf(mesh, Printable(title, 200), mmPerUnit, sink);
  Buffer out(sink);
  switch (format) {
    case MeshFormat::Stl:
      WriteStl(mesh, title, mmPerUnit, out);
      break;
    case MeshFormat::Obj:
      WriteObj(mesh, title, mmPerUnit, out);
      break;
    case MeshFormat::Ply:
      WritePly(mesh, title, mmPerUnit, out);
      break;
    // Returned above; listed only to keep the switch complete.
    case MeshFormat::ThreeMf:
      break;
  }
  // Sends the last partial chunk, and also reports a failure from any earlier one.
  return out.Flush() ? "" : "the file could not be written";
}
