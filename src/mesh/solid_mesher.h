#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "mesh/solid_region.h"

// A closed triangle mesh: vertices as x, y, z triples, triangles as three vertex indices
// each, counter-clockwise seen from outside (the normal by the right-hand rule points
// out of the solid).
struct SolidMesh {
  std::vector<double> vertices;
  std::vector<std::uint32_t> triangles;
  // Vertices that lie on F = 0 (the others lie on the region's or the clipping's bounds).
  std::uint64_t surfaceVertices = 0;
  // Places where the solid is less than two cells thick along an axis (a solid sample
  // whose two neighbours along it are outside), and the thickness in cells of the
  // thinnest tenth of them (see ThinPartsWarning).
  std::uint64_t thinSpots = 0;
  double thinCells = 0;
  // The grid the mesh was made on: cells along x, y and z, and their sizes.
  unsigned cells[3] = {0, 0, 0};
  double step[3] = {0, 0, 0};

  std::size_t VertexCount() const { return vertices.size() / 3; }
  std::size_t TriangleCount() const { return triangles.size() / 3; }
};

// The most triangles of one mesh: 20 million take about 1 GB as binary STL, and the
// mesh in memory about as much again. The message below and orvane-render's help are
// made from this number.
inline constexpr std::uint64_t kMaxMeshTriangles = 20000000;

namespace mesh_text {
// "The mesh would have more than N triangles" for N = kMaxMeshTriangles, made when
// compiling so that the status stays a constant text that callers compare by address.
constexpr std::size_t DigitCount(std::uint64_t n) { return n < 10 ? 1 : 1 + DigitCount(n / 10); }
struct TooManyTriangles {
  static constexpr char kBefore[] = "The mesh would have more than ";
  static constexpr char kAfter[] = " triangles";
  char text[sizeof kBefore - 1 + DigitCount(kMaxMeshTriangles) + sizeof kAfter] = {};
  constexpr TooManyTriangles() {
    constexpr std::size_t first = sizeof kBefore - 1, digits = DigitCount(kMaxMeshTriangles);
    for (std::size_t i = 0; i < first; ++i) text[i] = kBefore[i];
    std::uint64_t n = kMaxMeshTriangles;
    for (std::size_t k = digits; k-- > 0; n /= 10)
      text[first + k] = static_cast<char>('0' + n % 10);
    for (std::size_t i = 0; i < sizeof kAfter; ++i) text[first + digits + i] = kAfter[i];
  }
};
inline constexpr TooManyTriangles kTooManyTriangles;
}  // namespace mesh_text

struct MeshOptions {
  unsigned cells = kDefaultMeshCells;  // kMinMeshCells to kMaxMeshCells
  SolidShape shape;
  unsigned threads = 0;  // 0: one per core
  // Refused beyond this many triangles (kMeshStatusTooManyTriangles).
  std::uint64_t maxTriangles = kMaxMeshTriangles;
  // Skip sampling F in blocks of a layer where the sampler proves F's sign
  // (SurfaceSampler::BoxSigns) over the block and its neighbours: the same mesh, fewer
  // values of F.
  bool prune = true;
};

// Why a mesh was not made; each with an input that causes it.
// x^2+y^2+z^2-1 in the box 2..3 on every axis.
// (A solid that fills the region is meshed: the region itself.)
inline constexpr char kMeshStatusNoSurface[] = "Nothing in the region is solid";
// 1024 cells on the gyroid in a box of -20..20.
inline constexpr const char* kMeshStatusTooManyTriangles = mesh_text::kTooManyTriangles.text;
// A box whose x range is 1 to 1, a sphere region of radius 0, a range of -1e308..1e308.
inline constexpr char kMeshStatusBadRegion[] = "The mesh region has no volume or is not finite";
// An equation with rand(): its values depend on the order of evaluation.
inline constexpr char kMeshStatusNoSampler[] =
    "An equation that draws random numbers (rand) cannot be meshed";
// --mesh-cells 5000, a thickness of -1.
inline constexpr char kMeshStatusBadOptions[] = "The mesh options are out of range";
// More triangles than memory holds, below the limit.
inline constexpr char kMeshStatusNoMemory[] = "There is not enough memory for the mesh";
// Two neighbouring slabs of the grid disagree about their common layer; a fault of the
// mesher, refused rather than joined wrongly.
inline constexpr char kMeshStatusNotJoined[] = "The mesh could not be joined between its slabs";
// The stop flag was set.
inline constexpr char kMeshStatusStopped[] = "The mesh was stopped";

// Progress and stopping, both optional. Progress(done, total) is called on the thread
// that called BuildSolidMesh as slabs of the grid are done (total is their number);
// stop is read there too, at least every 50 ms.
struct MeshControl {
  std::function<void(unsigned done, unsigned total)> progress;
  const std::atomic<bool>* stop = nullptr;
};

// Meshes the boundary of the solid of region and options.shape (see solid_region.h).
//
// Method: marching cubes with a case table that decides every ambiguous face the same
// way from both of its cubes. The region's bounding box is divided into cells, about
// `cells` along its longest side and cubes as near as the sides allow; F is sampled at
// as many points along each side, evenly spread from a twentieth of a cell inside one
// face to as far inside the other, in batches on all threads, and one layer of points just outside
// all around counts as outside, so the mesh closes along the region's faces, which it meets
// exactly. On a face with two solid corners diagonally opposite, the solid F < 0 keeps them apart
// and the solid F >= 0 joins them, so that the two sides of one F fill the region together. The
// mesh is a closed, consistently oriented 2-manifold whatever the signs (see solid_mesher.cpp). A
// vertex lies on each cell edge whose ends differ: on F = 0 by RefineCrossings, or on the region's
// or the clipping's bounds by bisection, whichever comes first from the solid end, and never nearer
// an end than a thousandth of the edge (no degenerate triangles).
//
// The result depends on the region, the options and the sampled values only, not on the
// threads. Returns "" with the mesh, or one of the kMeshStatus texts with mesh emptied.
const char* BuildSolidMesh(const MeshRegion& region, const MeshOptions& options,
                           const SamplerFactory& samplers, SolidMesh& mesh,
                           const MeshControl& control = {});

// A warning when parts of the solid are thinner than about two cells, which the grid may
// lose or break apart: "" when there are few such places (under 8, or under 5 % of the
// vertices on F = 0), or a sentence that says how many cells along the longest side
// would hold them two cells thick. cells: those the mesh was made with.
std::string ThinPartsWarning(const SolidMesh& mesh, unsigned cells);
