/*
 * Writes meshes to memory as STL, OBJ, PLY and 3MF and checks the bytes that come out. A sink
 * collects what the writer emits into a string, and small readers then pick numbers out of it at
 * fixed offsets. For STL the whole solid is rebuilt and measured again, so that the written file
 * is compared with the mesh it came from. Other tests cover refusals, where nothing may be
 * written, and the choice of format from a file name.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <array>
#include <map>
#include <string>

#include "mesh/mesh_check.h"
#include "mesh/mesh_files.h"
#include "mesh/solid_mesher.h"
#include "tests/mesh/mesh_test_support.h"

namespace {

// With no problem pointer the write must succeed, and a message fails the test. With one, the
// message goes to the caller, who can then expect a refusal. The title is the same for every mesh,
// whatever its surface, and the header checks below rely on it.
std::string Written(const SolidMesh& mesh, MeshFormat format, std::string* problem = nullptr) {
  std::string bytes;
  const std::string p = WriteMesh(mesh, format, "x^2+y^2+z^2-1", [&](const void* d, std::size_t n) {
    bytes.append(static_cast<const char*>(d), n);
    return true;
  });
  if (problem != nullptr)
    *problem = p;
  else
    EXPECT_EQ(p, "");
  return bytes;
}

// Little-endian, built from the highest byte down: 50 4b 05 06 gives 0x06054b50. The cast to
// unsigned char keeps bytes from 0x80 up from being sign-extended over the higher bits. The four
// bytes from at on must lie inside b.
std::uint32_t U32(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int k = 3; k >= 0; --k)
    v = v << 8 | static_cast<unsigned char>(b[at + static_cast<std::size_t>(k)]);
  return v;
}

float F32(const std::string& b, std::size_t at) {
  const std::uint32_t v = U32(b, at);
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}

// A binary STL read back into a mesh, equal corners merged.
SolidMesh ReadStl(const std::string& b) {
  SolidMesh mesh;
  const std::uint32_t n = U32(b, 80);
  // An 80-byte header and a 4-byte count, then 50 bytes a triangle: 12 for the normal, 36 for the
  // corners and 2 for the attribute.
  EXPECT_EQ(b.size(), 84u + 50u * n);
  std::map<std::array<float, 3>, std::uint32_t> index;
  for (std::uint32_t t = 0; t < n; ++t) {
    const std::size_t at = 84 + 50 * std::size_t{t};
    for (int k = 0; k < 3; ++k) {
      const std::array<float, 3> p = {F32(b, at + 12 + 12 * k), F32(b, at + 16 + 12 * k),
                                      F32(b, at + 20 + 12 * k)};
      // The size is taken before the insertion, so a new corner gets the next free index; for a
      // known corner emplace changes nothing and returns the old one.
      auto [it, added] = index.emplace(p, static_cast<std::uint32_t>(index.size()));
      if (added)
        for (float c : p) mesh.vertices.push_back(c);
      mesh.triangles.push_back(it->second);
    }
  }
  return mesh;
}

TEST(MeshFiles, StlReadsBackAsTheSameClosedSolid) {
  SolidMesh mesh;
  MeshOptions options;
  options.cells = 48;
  ASSERT_STREQ(
      BuildSolidMesh(Box(-1.2, 1.2), options, SamplersOf("(sqrt(x^2+y^2)-0.8)^2+z^2-0.09"), mesh),
      "");
  const std::string stl = Written(mesh, MeshFormat::Stl);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(stl.rfind("Orvane mesh x^2+y^2+z^2-1", 0), 0u);
  const SolidMesh back = ReadStl(stl);
  const MeshFacts before = CheckMesh(mesh), after = CheckMesh(back);
  EXPECT_TRUE(after.closed);
  EXPECT_EQ(after.euler, 0);
  // STL repeats each corner per triangle. Fewer vertices here would mean that distinct ones
  // rounded to the same floats, more that copies of one corner differ.
  EXPECT_EQ(after.vertices, before.vertices);
  EXPECT_NEAR(after.volume, before.volume, 1e-5 * before.volume);
  // The stored normal points the way of the corners' right-hand rule: outward.
  const float nx = F32(stl, 84), ny = F32(stl, 88), nz = F32(stl, 92);
  EXPECT_NEAR(nx * nx + ny * ny + nz * nz, 1, 1e-5);
}

TEST(MeshFiles, ObjAndPlyKeepEveryDigit) {
  SolidMesh mesh;
  // A tetrahedron wound outward. The 0.1 has no exact binary form, so digits lost in writing would
  // show.
  mesh.vertices = {0, 0, 0, 1, 0, 0, 0, 1, 0.1, 0, 0, 1};
  mesh.triangles = {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3};
  const std::string obj = Written(mesh, MeshFormat::Obj);
  EXPECT_NE(obj.find("\nv 0 1 0.1\n"), std::string::npos) << obj;
  // OBJ counts vertices from 1, so the triangle 0, 2, 1 becomes 1 3 2.
  EXPECT_NE(obj.find("\nf 1 3 2\n"), std::string::npos) << obj;
  const std::string ply = Written(mesh, MeshFormat::Ply);
  const std::string header =
      "ply\nformat binary_little_endian 1.0\ncomment Orvane mesh x^2+y^2+z^2-1\nelement vertex 4\n"
      "property double x\nproperty double y\nproperty double z\nelement face 4\n"
      "property list uchar int vertex_indices\nend_header\n";
  ASSERT_EQ(ply.substr(0, header.size()), header);
  // A vertex is three doubles, 24 bytes; a face is a count byte and three 4-byte indices, 13
  // bytes.
  EXPECT_EQ(ply.size(), header.size() + 4 * 24 + 4 * 13);
  double z2 = 0;
  // Eight doubles precede the z of the third vertex.
  std::memcpy(&z2, ply.data() + header.size() + 8 * 8, 8);
  EXPECT_EQ(z2, 0.1);
}

TEST(MeshFiles, StlRefusesTrianglesThatCollapseInSinglePrecision) {
  SolidMesh mesh;
  // Floats near 1e6 are 0.0625 apart, so the first two corners become one in STL, while OBJ still
  // tells them apart.
  mesh.vertices = {1e6, 0, 0, 1e6 + 1e-4, 0, 0, 1e6, 1e-3, 0};
  mesh.triangles = {0, 1, 2};
  std::string problem;
  EXPECT_TRUE(Written(mesh, MeshFormat::Stl, &problem).empty());
  EXPECT_EQ(problem, kMeshFileFloatCollapse);
  EXPECT_FALSE(Written(mesh, MeshFormat::Obj).empty());
}

// Every format carries the scale; a scale out of range is refused, not written.
TEST(MeshFiles, MeshScaleMultipliesEveryCoordinate) {
  SolidMesh mesh;
  mesh.vertices = {0, 0, 0, 1, 0, 0, 0, 1, 0.1, 0, 0, 1};
  mesh.triangles = {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3};
  auto write = [&](MeshFormat format, double scale) {
    std::string bytes;
    const std::string p = WriteMesh(
        mesh, format, "t",
        [&](const void* d, std::size_t n) {
          bytes.append(static_cast<const char*>(d), n);
          return true;
        },
        scale);
    return std::make_pair(p, bytes);
  };
  EXPECT_NE(write(MeshFormat::Obj, 25).second.find("\nv 0 25 2.5\n"), std::string::npos);
  const std::string stl = write(MeshFormat::Stl, 25).second;
  EXPECT_EQ(F32(stl, 84 + 12 + 12 + 4), 25.0f);  // the first triangle's second vertex, y
  for (double bad : {0.0, -1.0, kMaxMeshScale * 2}) {
    const auto [problem, bytes] = write(MeshFormat::ThreeMf, bad);
    EXPECT_EQ(problem, "the mesh scale is out of range");
    EXPECT_TRUE(bytes.empty());
  }
  // A 3MF is a ZIP archive: local header first, end of central directory last.
  const std::string zip = write(MeshFormat::ThreeMf, 1).second;
  EXPECT_EQ(zip.substr(0, 4), std::string("PK\x03\x04"));
  // The end record is 22 bytes when the archive has no comment, so it starts that far from the
  // end. The low half of the word at its offset 8 is the number of entries.
  EXPECT_EQ(U32(zip, zip.size() - 22), 0x06054b50u);
  EXPECT_EQ(U32(zip, zip.size() - 22 + 8) & 0xffff, 3u);  // three parts
}

TEST(MeshFiles, FormatByExtension) {
  // Each accepted name expects another format than f already holds, so a call that left f alone
  // would fail.
  MeshFormat f = MeshFormat::Obj;
  EXPECT_TRUE(MeshFormatOfName("a/b.STL", f));
  EXPECT_EQ(f, MeshFormat::Stl);
  EXPECT_TRUE(MeshFormatOfName("x.ply", f));
  EXPECT_EQ(f, MeshFormat::Ply);
  EXPECT_TRUE(MeshFormatOfName("x.3MF", f));
  EXPECT_EQ(f, MeshFormat::ThreeMf);
  EXPECT_FALSE(MeshFormatOfName("x.png", f));
  EXPECT_FALSE(MeshFormatOfName("stl", f));
}

}  // namespace
