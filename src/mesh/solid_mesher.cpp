// The mesher: BuildSolidMesh.
//
// How it works
// ------------
// The grid: nx * ny * nz samples, evenly spaced from a twentieth of a cell inside one face
// of the box to as far inside the other, surrounded by one layer of padding points as
// far outside, never evaluated and counted as outside. Padded indices run from 0 to
// n + 1 on each axis. An edge to the padding is cut half way, on the face itself; F = 0
// meets the faces within a twentieth of a cell of where it really does. A vertex lies on each
// lattice edge p -> p + e_a whose ends differ; the triangles of a cube come from the
// case table (CubeCases).
//
// The padded layers k' = 0 .. nz + 1 are cut into slabs of cube layers, a number fixed
// by the grid alone; the threads take whole slabs one after another, with no other
// meeting point, since a barrier per layer costs more than it saves on a busy machine.
// A slab sweeps its layers in order: sample layer k' (F, the region test, the flags),
// make the vertices of the edges within it and of the edges from layer k' - 1 to it (the
// crossings on F = 0 refined together, one batch per layer), then give the triangles of
// the cube layer between. Only two layers are kept at a time.
//
// The calling thread appends the slabs to the mesh in slab order as they are done, so
// the mesh is the same whatever the threads; it also reports progress and looks at the
// stop flag. A slab samples its first layer again, which the slab before sampled as its
// last (one layer in every slab, about 1.5 % to 25 % more values of F as the grid is
// large or small): both make the same vertices in the same order there, and the later
// slab's copies are replaced by the earlier one's.
//
// Invariants
// ----------
// - Within a slab a vertex's index is its place in the slab's list; the first `shared`
//   are those of the first layer, matched one to one to the slab before's `lastLayer`.
// - Rings of two layers: F values, flags and the vertex ids within a layer; the ids of
//   the edges between two layers are kept for one.
// - A vertex never lies nearer an end of its edge than kMinFraction of the edge, and the
//   padding's edges are cut exactly half way. The three vertices of a triangle lie inside
//   three different edges of one cube, and no line meets three edges of a cube inside
//   them, so no triangle is degenerate.

#include "mesh/solid_mesher.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <new>
#include <thread>

#include "mesh/crossing_refinement.h"
#include "plot/row_kernels.h"

namespace {

constexpr double kMinFraction = 1e-3;
constexpr unsigned kMaxMeshThreads = 256;
// How far the outer samples lie inside the region's faces, in cells.
constexpr double kFaceInset = 0.05;

// ---- The cube cases: for each of the 256 sign patterns of a cube's corners (bit c set
// when corner c is solid; corner c has x = bit 0, y = bit 1, z = bit 2 of c), the
// triangles of the cube. A triangle is three edges, each coded p | q << 3 for the
// corners p and q it joins (q = p plus one axis).
//
// Made here from two rules rather than typed: on each face, seen from outside the cube,
// a segment runs from each edge where the corners go from solid to not (walking round
// the face counter-clockwise) to the nearest edge before it where they go the other way,
// so the solid lies on its left and the two solid corners of an ambiguous face stay
// apart (with join set, to the nearest edge after it, which joins them); the
// neighbouring cube sees the same face from the other side and makes the same segments
// the other way round. The solid F >= 0 joins where the solid F < 0 keeps apart, so the
// two sides of one F mesh into solids that fill the region together. The segments of a cube close
// into loops, each a polygon that is cut into a fan of triangles. Hence every segment is shared by
// the triangles of exactly two cubes, in opposite directions: the mesh is closed and consistently
// oriented, and a vertex's triangles form one disk. ----
struct CubeCases {
  std::uint8_t count[256];
  std::uint8_t edges[256][12][3];
};

// The faces of the cube that edge code e lies on (a bit for each face 2a + side, as
// MakeCubeCases numbers them).
int FacesOfEdge(int e) {
  const int p = e & 7, q = e >> 3, a = __builtin_ctz(static_cast<unsigned>(p ^ q));
  int faces = 0;
  for (int b = 0; b < 3; ++b)
    if (b != a) faces |= 1 << (2 * b + ((p >> b) & 1));
  return faces;
}

// Where the fan of a loop starts. A loop may cross one face twice (two segments on an
// ambiguous face, the surface running through the cube as a tunnel): a fan from an edge
// of that face puts a triangle, or a chord, flat in the face, and the cube on the other
// side does the same from its side, so the two would lie on each other (duplicate
// triangles facing apart, non-manifold edges where the solid is a cell thin). The fan
// starts from an edge on no such face. 36 loops of either table cross a face twice, all
// of six or seven edges, and each has such an edge; a fan from it has no triangle and no
// chord in a face of the cube other than the segments themselves.
int FanApex(const int* loop, int n, const int* face) {
  int twice = 0, once = 0;
  for (int k = 0; k < n; ++k) {
    const int bit = 1 << face[loop[k]];
    twice |= once & bit;
    once |= bit;
  }
  // The lowest such edge code: the same loop run the other way (the other side of the
  // same F) gets the same fan, so both sides share one surface.
  int apex = -1;
  for (int k = 0; k < n; ++k)
    if ((FacesOfEdge(loop[k]) & twice) == 0 && (apex < 0 || loop[k] < loop[apex])) apex = k;
  return std::max(apex, 0);
}

CubeCases MakeCubeCases(bool join) {
  CubeCases cases{};
  auto code = [](int p, int q) {
    if ((p & q) != p) std::swap(p, q);
    return static_cast<std::uint8_t>(p | (q << 3));
  };
  // The faces' corners counter-clockwise seen from outside.
  int faces[6][4];
  for (int a = 0; a < 3; ++a) {
    const int b = (a + 1) % 3, c = (a + 2) % 3;
    const int square[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int side = 0; side < 2; ++side)
      for (int k = 0; k < 4; ++k) {
        const int at = side == 1 ? k : 3 - k;  // the face at 0 looks the other way
        faces[2 * a + side][k] = side << a | square[at][0] << b | square[at][1] << c;
      }
  }
  for (int c = 0; c < 256; ++c) {
    auto solid = [c](int corner) { return ((c >> corner) & 1) != 0; };
    // next[edge code] = the edge code the segment from it leads to; face[edge code] =
    // the face that segment lies on.
    int next[64], face[64];
    for (int& n : next) n = -1;
    for (int fi = 0; fi < 6; ++fi)
      for (int k = 0; k < 4; ++k) {
        const int* f = faces[fi];
        if (!(solid(f[k]) && !solid(f[(k + 1) % 4]))) continue;
        for (int step = 1; step < 4; ++step) {
          const int e = join ? (k + step) % 4 : (k + 4 - step) % 4;
          if (!solid(f[e]) && solid(f[(e + 1) % 4])) {
            next[code(f[k], f[(k + 1) % 4])] = code(f[e], f[(e + 1) % 4]);
            face[code(f[k], f[(k + 1) % 4])] = fi;
            break;
          }
        }
      }
    bool seen[64] = {};
    int count = 0;
    for (int start = 0; start < 64; ++start) {
      if (next[start] < 0 || seen[start]) continue;
      int loop[12], n = 0;
      for (int e = start; !seen[e]; e = next[e]) {
        seen[e] = true;
        loop[n++] = e;
      }
      const int apex = FanApex(loop, n, face);
      // The loops run with the solid on their left seen from outside the cube, which
      // makes them clockwise seen from outside the solid: the fan takes them backwards.
      for (int k = 1; k + 1 < n; ++k) {
        cases.edges[c][count][0] = static_cast<std::uint8_t>(loop[apex]);
        cases.edges[c][count][1] = static_cast<std::uint8_t>(loop[(apex + k + 1) % n]);
        cases.edges[c][count][2] = static_cast<std::uint8_t>(loop[(apex + k) % n]);
        ++count;
      }
    }
    cases.count[c] = static_cast<std::uint8_t>(count);
  }
  return cases;
}

const CubeCases& Cases(bool join) {
  static const CubeCases apart = MakeCubeCases(false), joined = MakeCubeCases(true);
  return join ? joined : apart;
}

// An edge whose F crossing is being refined: where its vertex goes, and the crossing of
// the region test along it (1 when the region test does not change).
struct PendingEdge {
  std::uint32_t vertex;  // index in the slab's vertex list
  double regionT;
};

// Solid samples whose two neighbours along an axis are both outside: places where the
// solid is less than two cells thick along that axis. thickness[b] counts those whose
// thickness, estimated from the crossings on both sides (linearly from the values),
// lies within [b, b + 1) / kThinBinsPerCell cells.
constexpr int kThinBinsPerCell = 20, kThinBins = 2 * kThinBinsPerCell;
struct ThinSpots {
  std::uint64_t count = 0;
  std::uint64_t thickness[kThinBins] = {};
  void Add(double cells) {
    ++count;
    ++thickness[std::clamp(static_cast<int>(cells * kThinBinsPerCell), 0, kThinBins - 1)];
  }
};

// What one slab of cube layers gives: its vertices (the first `shared` of them lie on
// the edges within its first layer, which the slab before also made, in the same
// order), its triangles in slab-local indices, and the local indices of the vertices on
// the edges within its last layer, in the order they were made.
struct Slab {
  std::vector<double> vertices;
  std::vector<std::uint32_t> triangles;
  std::uint32_t shared = 0;
  std::uint32_t lastLayerStart = 0;
  std::vector<std::uint32_t> lastLayer;
  std::uint64_t surfaceVertices = 0;
  std::uint64_t sharedSurfaceVertices = 0;  // those of them among the shared ones
  ThinSpots thin;
  bool done = false;
};

// One thread's sampler and the two-layer rings of the slab in hand.
struct Worker {
  std::unique_ptr<SurfaceSampler> sampler;
  std::unique_ptr<SolidField> field;
  std::unique_ptr<RegionTest> region;
  std::vector<double> z;  // the z of every sample of a layer
  std::vector<CrossingBracket> brackets;
  std::vector<PendingEdge> pending;
  std::vector<double> t;
  CrossingWork work;
  std::size_t vertexHint = 0, triangleHint = 0;  // the sizes of the last slab
  std::vector<double> values[2];                 // F of the samples of a layer, row by row
  std::vector<std::uint64_t> bits[2];            // solid bits of the padded points of a layer
  std::vector<std::uint64_t> row;                // one row's bits before the padding shift
  std::vector<std::uint64_t> older;              // the bits of the layer before the two
  // The vertex of each edge that has one, by its origin point; entries of edges without
  // a vertex are stale and never read (a cube reads only its edges whose ends differ).
  std::vector<std::int32_t> planeIds[2][2];  // along x and along y within a layer
  std::vector<std::int32_t> interIds;        // along z from the layer before
  // Pruning: the boxes of a layer's blocks and their proven signs.
  std::vector<double> boxLo[3], boxHi[3];
  std::vector<signed char> boxSign;
};

// Bit i of the result is bit i + 1 of the row: the neighbour along x.
inline std::uint64_t Next(const std::uint64_t* row, unsigned w, unsigned words) {
  return (row[w] >> 1) | (w + 1 < words ? row[w + 1] << 63 : 0);
}

// Bit t of bits[k] is set when f[64 k + t] is solid (SolidField::Solid).
void PackSolid(const double* f, unsigned n, std::uint64_t* bits) {
  orvane::plot::PackBelowZero(f, n, bits);
}

class Mesher {
 public:
  Mesher(const MeshRegion& region, const MeshOptions& options, const double lo[3],
         const unsigned n[3], const double step[3])
      : region_(region), options_(options) {
    for (int a = 0; a < 3; ++a) {
      n_[a] = n[a];
      step_[a] = step[a];
      coords_[a].resize(n[a] + 2);
      // The outer samples lie kFaceInset of a cell inside the faces, the padding as far
      // outside, so an edge to the padding is cut exactly on the face, and where F = 0
      // meets a face it is found (along the outer samples' edges) that near the face.
      const double hi = lo[a] + n[a] * step[a];
      const double inset = kFaceInset * step[a];
      coords_[a][0] = lo[a] - inset;
      coords_[a][n[a] + 1] = hi + inset;
      if (n[a] == 1) {
        coords_[a][1] = lo[a] + 0.5 * step[a];
      } else {
        const double inner = (n[a] * step[a] - 2 * inset) / (n[a] - 1);
        for (unsigned i = 1; i <= n[a]; ++i) coords_[a][i] = (lo[a] + inset) + (i - 1) * inner;
        coords_[a][n[a]] = hi - inset;
      }
    }
    NX_ = n_[0] + 2;
    NY_ = n_[1] + 2;
    NZ_ = n_[2] + 2;
    words_ = (NX_ + 63) / 64;
    const std::size_t samples = std::size_t{n_[0]} * n_[1];
    layerX_.resize(samples);
    layerY_.resize(samples);
    for (unsigned j = 0, k = 0; j < n_[1]; ++j)
      for (unsigned i = 0; i < n_[0]; ++i, ++k) {
        layerX_[k] = coords_[0][i + 1];
        layerY_[k] = coords_[1][j + 1];
      }
    // The samples fill the box: only a sphere region or clipping can exclude one.
    regionTested_ = region.sphere ||
                    orvane::plot::ClipShapeOf(region.clipMode) != orvane::plot::ClipShape::None;
    // Cube layers per slab: fixed by the grid alone, so the mesh does not depend on the
    // threads; about 64 slabs, each at least kMinSlabLayers deep (every slab samples its
    // first layer again, which the slab before sampled as its last).
    slabLayers_ = std::max(kMinSlabLayers, (NZ_ - 1 + kSlabs - 1) / kSlabs);
    slabs_.resize((NZ_ - 1 + slabLayers_ - 1) / slabLayers_);
  }

  const char* Run(const SamplerFactory& samplers, unsigned threads, SolidMesh& mesh,
                  const MeshControl& control);

 private:
  static constexpr unsigned kSlabs = 32;
  static constexpr unsigned kMinSlabLayers = 4;
  // Samples along each side of a pruning block.
  static constexpr unsigned kBlock = 16;

  std::size_t At(unsigned i, unsigned j) const { return static_cast<std::size_t>(j) * NX_ + i; }
  void Prepare(Worker& w) const;
  void Sample(Worker& w, unsigned layer);
  bool SamplePruned(Worker& w, unsigned layer, double* f);
  void MakeVertices(Worker& w, Slab& slab, unsigned layer, bool first);
  void Emit(Worker& w, Slab& slab, unsigned cubeLayer);
  void MeshSlab(Worker& w, unsigned index);
  void CountThin(Worker& w, Slab& slab, unsigned layer, bool first, bool third);
  // The vertex of the edge from point (i0, j0, k0) to (i1, j1, k1), whose ends differ
  // (solid0: the first is solid): its place in the slab.
  std::int32_t Cut(Worker& w, Slab& slab, unsigned i0, unsigned j0, unsigned k0, bool solid0,
                   unsigned i1, unsigned j1, unsigned k1);

  MeshRegion region_;
  MeshOptions options_;
  unsigned n_[3];
  double step_[3];
  std::vector<double> coords_[3];
  // x and y of the samples of a layer, row by row: the same in every layer and worker.
  std::vector<double> layerX_, layerY_;
  unsigned NX_, NY_, NZ_;
  unsigned words_;     // words of solid bits per padded row
  bool regionTested_;  // the region or the clipping can exclude a sample
  unsigned slabLayers_;
  std::vector<Slab> slabs_;
  std::atomic<std::uint64_t> triangles_{0};
  std::atomic<bool> abandon_{false};
};

void Mesher::Prepare(Worker& w) const {
  const std::size_t points = static_cast<std::size_t>(NX_) * NY_;
  const std::size_t samples = std::size_t{n_[0]} * n_[1];
  for (auto& v : w.values) v.assign(samples, 0.0);
  for (auto& b : w.bits) b.assign(std::size_t{NY_} * words_, 0);
  w.row.assign(words_ + 1, 0);
  for (auto& l : w.planeIds)
    for (auto& d : l) d.assign(points, -1);
  w.interIds.assign(points, -1);
  w.z.resize(samples);
}

void Mesher::Sample(Worker& w, unsigned layer) {
  std::uint64_t* bits = w.bits[layer & 1].data();
  std::fill(bits, bits + std::size_t{NY_} * words_, 0);
  if (layer < 1 || layer > n_[2]) return;
  const double z = coords_[2][layer];
  const std::size_t samples = std::size_t{n_[0]} * n_[1];
  std::fill(w.z.begin(), w.z.end(), z);
  double* f = w.values[layer & 1].data();
  if (!options_.prune || !SamplePruned(w, layer, f))
    w.field->Values(layerX_.data(), layerY_.data(), w.z.data(), f, samples);
  const unsigned nx = n_[0];
  const unsigned rowWords = (nx + 63) / 64;
  for (unsigned j = 1; j + 1 < NY_; ++j) {
    const std::size_t first = std::size_t{j - 1} * nx;
    PackSolid(f + first, nx, w.row.data());
    if (regionTested_)
      for (unsigned i = 0; i < nx; ++i)
        if (((w.row[i / 64] >> (i % 64)) & 1) != 0 &&
            !w.region->Inside(layerX_[first + i], layerY_[first + i], z))
          w.row[i / 64] &= ~(std::uint64_t{1} << (i % 64));
    // Shift by the padding column.
    std::uint64_t* out = bits + std::size_t{j} * words_;
    std::uint64_t carry = 0;
    for (unsigned k = 0; k < words_; ++k) {
      const std::uint64_t word = k < rowWords ? w.row[k] : 0;
      out[k] = (word << 1) | carry;
      carry = word >> 63;
    }
  }
}

// Pruning. The layer is cut into blocks of kBlock x kBlock samples; a block whose box,
// grown by one sample on every side and to the layers before and after, has a proven
// solid side takes that side's sign (-1 or 1) as the value of its samples, and the other
// blocks are sampled. Every edge that touches a block's sample then has both ends in the
// grown box, so a sample that took a sign is never the end of an edge whose ends differ:
// its value is read only by Solid(), which gives what the sampled value would. The
// sampled runs start and end on multiples of four samples of the layer, so every value
// comes from the same lanes of the same vectors as when the whole layer is sampled at
// once: the same bits, and the same mesh as without pruning. False when the field proves
// nothing (nothing written).
bool Mesher::SamplePruned(Worker& w, unsigned layer, double* f) {
  const unsigned nx = n_[0], ny = n_[1];
  const unsigned bx = (nx + kBlock - 1) / kBlock, by = (ny + kBlock - 1) / kBlock;
  const std::size_t blocks = std::size_t{bx} * by;
  for (int a = 0; a < 3; ++a) {
    w.boxLo[a].resize(blocks);
    w.boxHi[a].resize(blocks);
  }
  w.boxSign.resize(blocks);
  // Sample indices 0 .. n - 1 stand at coordinate index 1 .. n; the padding is never
  // sampled.
  const double zLo = coords_[2][std::max(1u, layer - 1)];
  const double zHi = coords_[2][std::min(n_[2], layer + 1)];
  for (unsigned b = 0, k = 0; b < by; ++b)
    for (unsigned a = 0; a < bx; ++a, ++k) {
      const unsigned i0 = a * kBlock, i1 = std::min(nx, i0 + kBlock);
      const unsigned j0 = b * kBlock, j1 = std::min(ny, j0 + kBlock);
      w.boxLo[0][k] = coords_[0][std::max(1u, i0)];
      w.boxHi[0][k] = coords_[0][std::min(nx, i1 + 1)];
      w.boxLo[1][k] = coords_[1][std::max(1u, j0)];
      w.boxHi[1][k] = coords_[1][std::min(ny, j1 + 1)];
      w.boxLo[2][k] = zLo;
      w.boxHi[2][k] = zHi;
    }
  if (!w.field->BoxSigns(w.boxLo[0].data(), w.boxHi[0].data(), w.boxLo[1].data(), w.boxHi[1].data(),
                         w.boxLo[2].data(), w.boxHi[2].data(), blocks, w.boxSign.data()))
    return false;
  // The proven blocks first; then the runs of the others, row by row, widened to
  // multiples of four (the widening may sample a few values of a proven block again).
  for (unsigned j = 0; j < ny; ++j) {
    const signed char* sign = w.boxSign.data() + std::size_t{j / kBlock} * bx;
    double* row = f + std::size_t{j} * nx;
    for (unsigned a = 0; a < bx; ++a)
      if (sign[a] != 0)
        std::fill(row + a * kBlock, row + std::min(nx, (a + 1) * kBlock),
                  static_cast<double>(sign[a]));
  }
  const std::size_t samples = std::size_t{nx} * ny;
  std::size_t runStart = 0, runEnd = 0;  // the run not sampled yet, [runStart, runEnd)
  auto flush = [&] {
    if (runEnd > runStart)
      w.field->Values(layerX_.data() + runStart, layerY_.data() + runStart, w.z.data() + runStart,
                      f + runStart, runEnd - runStart);
    runStart = runEnd = 0;
  };
  for (unsigned j = 0; j < ny; ++j) {
    const signed char* sign = w.boxSign.data() + std::size_t{j / kBlock} * bx;
    for (unsigned a = 0; a < bx; ++a) {
      if (sign[a] != 0) continue;
      const std::size_t first = std::size_t{j} * nx + a * kBlock;
      const std::size_t start = first / 4 * 4;
      const std::size_t end =
          std::min(samples, (std::size_t{j} * nx + std::min(nx, (a + 1) * kBlock) + 3) / 4 * 4);
      if (runEnd > runStart && start <= runEnd) {
        runEnd = std::max(runEnd, end);
      } else {
        flush();
        runStart = start;
        runEnd = end;
      }
    }
  }
  flush();
  return true;
}

std::int32_t Mesher::Cut(Worker& w, Slab& slab, unsigned i0, unsigned j0, unsigned k0, bool solid0,
                         unsigned i1, unsigned j1, unsigned k1) {
  const unsigned ia = solid0 ? i0 : i1, ja = solid0 ? j0 : j1, ka = solid0 ? k0 : k1;
  const unsigned ib = solid0 ? i1 : i0, jb = solid0 ? j1 : j0, kb = solid0 ? k1 : k0;
  const double a[3] = {coords_[0][ia], coords_[1][ja], coords_[2][ka]};
  const double b[3] = {coords_[0][ib], coords_[1][jb], coords_[2][kb]};
  const auto index = static_cast<std::uint32_t>(slab.vertices.size() / 3);
  if (ib == 0 || jb == 0 || kb == 0 || ib + 1 == NX_ || jb + 1 == NY_ || kb + 1 == NZ_) {
    // The region's face, exactly half way to the padding.
    for (int k = 0; k < 3; ++k) slab.vertices.push_back(0.5 * (a[k] + b[k]));
    return static_cast<std::int32_t>(index);
  }
  const double fb = w.values[kb & 1][std::size_t{jb - 1} * n_[0] + (ib - 1)];
  const bool bInRegion = !regionTested_ || w.region->Inside(b[0], b[1], b[2]);
  const double regionT = bInRegion ? 1.0 : w.region->Crossing(a, b);
  for (int k = 0; k < 3; ++k) slab.vertices.push_back(a[k] + regionT * (b[k] - a[k]));
  if (!SolidField::Solid(fb)) {
    CrossingBracket c;
    for (int k = 0; k < 3; ++k) {
      c.a[k] = a[k];
      c.b[k] = b[k];
    }
    c.fa = w.values[ka & 1][std::size_t{ja - 1} * n_[0] + (ia - 1)];
    c.fb = fb;
    w.brackets.push_back(c);
    w.pending.push_back({index, regionT});
  } else {
    // On the region's bounds: keep it off the ends of the edge.
    const double t = std::clamp(regionT, kMinFraction, 1 - kMinFraction);
    for (int k = 0; k < 3; ++k) slab.vertices[3 * index + k] = a[k] + t * (b[k] - a[k]);
  }
  return static_cast<std::int32_t>(index);
}

// The vertices on the edges within layer and, unless it is the slab's first layer, on
// the edges from the layer before to it; the crossings on F = 0 refined together. Edges
// are found word by word: bit i of (row ^ neighbour row) marks an edge whose ends differ.
void Mesher::MakeVertices(Worker& w, Slab& slab, unsigned layer, bool first) {
  w.brackets.clear();
  w.pending.clear();
  const std::uint64_t* cur = w.bits[layer & 1].data();
  auto& ids = w.planeIds[layer & 1];
  const unsigned W = words_;
  auto each = [](std::uint64_t m, unsigned w0, auto&& f) {
    while (m != 0) {
      f(w0 * 64 + static_cast<unsigned>(__builtin_ctzll(m)));
      m &= m - 1;
    }
  };
  for (unsigned j = 0; j < NY_; ++j) {
    const std::uint64_t* r = cur + std::size_t{j} * W;
    const std::uint64_t* rn = j + 1 < NY_ ? r + W : nullptr;
    for (unsigned k = 0; k < W; ++k) {
      each(r[k] ^ Next(r, k, W), k, [&](unsigned i) {
        ids[0][At(i, j)] = Cut(w, slab, i, j, layer, (r[i / 64] >> (i % 64)) & 1, i + 1, j, layer);
      });
      if (rn == nullptr) continue;
      each(r[k] ^ rn[k], k, [&](unsigned i) {
        ids[1][At(i, j)] = Cut(w, slab, i, j, layer, (r[i / 64] >> (i % 64)) & 1, i, j + 1, layer);
      });
    }
  }
  const auto inLayer = static_cast<std::uint32_t>(slab.vertices.size() / 3);
  if (first) {
    slab.shared = inLayer;
  } else {
    slab.lastLayer.clear();
    for (std::uint32_t v = slab.lastLayerStart; v < inLayer; ++v) slab.lastLayer.push_back(v);
    const std::uint64_t* prev = w.bits[(layer - 1) & 1].data();
    const unsigned kp = layer - 1;
    for (unsigned j = 0; j < NY_; ++j) {
      const std::uint64_t* p = prev + std::size_t{j} * W;
      const std::uint64_t* r = cur + std::size_t{j} * W;
      for (unsigned k = 0; k < W; ++k) {
        auto solid = [&](unsigned i) { return ((p[i / 64] >> (i % 64)) & 1) != 0; };
        each(p[k] ^ r[k], k, [&](unsigned i) {
          w.interIds[At(i, j)] = Cut(w, slab, i, j, kp, solid(i), i, j, layer);
        });
      }
    }
  }
  const std::size_t n = w.brackets.size();
  if (n == 0) return;
  w.t.resize(n);
  RefineCrossings(*w.field, w.brackets.data(), n, w.t.data(), w.work);
  for (std::size_t e = 0; e < n; ++e) {
    const CrossingBracket& c = w.brackets[e];
    const PendingEdge& pe = w.pending[e];
    double t = pe.regionT;
    if (w.t[e] <= pe.regionT) {
      t = w.t[e];
      ++slab.surfaceVertices;
      if (first) ++slab.sharedSurfaceVertices;
    }
    t = std::clamp(t, kMinFraction, 1 - kMinFraction);
    for (int k = 0; k < 3; ++k) slab.vertices[3 * pe.vertex + k] = c.a[k] + t * (c.b[k] - c.a[k]);
  }
}

// The triangles of the cubes between cubeLayer and the next; a cube is looked at only
// when its corners differ, found word by word.
void Mesher::Emit(Worker& w, Slab& slab, unsigned cubeLayer) {
  const CubeCases& cases =
      Cases(options_.shape.side == MeshSolid::Positive && options_.shape.thickness <= 0);
  const unsigned W = words_;
  const std::uint64_t* lower = w.bits[cubeLayer & 1].data();
  const std::uint64_t* upper = w.bits[(cubeLayer + 1) & 1].data();
  const std::size_t before = slab.triangles.size();
  for (unsigned j = 0; j + 1 < NY_; ++j) {
    const std::uint64_t* rows[4] = {lower + std::size_t{j} * W, lower + std::size_t{j + 1} * W,
                                    upper + std::size_t{j} * W, upper + std::size_t{j + 1} * W};
    for (unsigned k = 0; k < W; ++k) {
      std::uint64_t all = ~std::uint64_t{0}, any = 0;
      for (const std::uint64_t* r : rows) {
        const std::uint64_t a = r[k], b = Next(r, k, W);
        all &= a & b;
        any |= a | b;
      }
      for (std::uint64_t m = any & ~all; m != 0; m &= m - 1) {
        const unsigned i = k * 64 + static_cast<unsigned>(__builtin_ctzll(m));
        if (i + 1 >= NX_) break;
        auto bit = [&](int r, unsigned at) {
          return static_cast<unsigned>((rows[r][at / 64] >> (at % 64)) & 1);
        };
        const unsigned c = bit(0, i) | bit(0, i + 1) << 1 | bit(1, i) << 2 | bit(1, i + 1) << 3 |
                           bit(2, i) << 4 | bit(2, i + 1) << 5 | bit(3, i) << 6 |
                           bit(3, i + 1) << 7;
        for (unsigned t = 0; t < cases.count[c]; ++t)
          for (int e3 = 0; e3 < 3; ++e3) {
            const unsigned e = cases.edges[c][t][e3];
            const unsigned from = e & 7, to = e >> 3, d = from ^ to;
            const std::size_t o = At(i + (from & 1), j + ((from >> 1) & 1));
            const std::int32_t id =
                (d & 4) ? w.interIds[o] : w.planeIds[(cubeLayer + (from >> 2)) & 1][d - 1][o];
            slab.triangles.push_back(static_cast<std::uint32_t>(id));
          }
      }
    }
  }
  const std::uint64_t total = triangles_ += (slab.triangles.size() - before) / 3;
  if (total > options_.maxTriangles) abandon_ = true;
}

// The thin spots of layer along x and y (unless it is the slab's first, which the slab
// before counts), and along z those of the layer before it (third: the slab has the
// layer before that too). Along z the thickness is taken as twice the side towards
// layer, the other side's values being gone; the layers between two slabs are not
// looked at along z.
void Mesher::CountThin(Worker& w, Slab& slab, unsigned layer, bool first, bool third) {
  const unsigned W = words_, nx = n_[0];
  // The fraction of the way from a solid sample of value f0 to its neighbour q, outside.
  auto side = [&](double f0, const double* values, unsigned i, unsigned j, bool padding) {
    if (padding) return 0.5;  // the region's face, half way to the padding
    const double f1 = values[std::size_t{j - 1} * nx + (i - 1)];
    if (!(f0 < 0) || !(f1 >= 0)) return 0.5;  // outside by the region, or not a number
    return std::clamp(f0 / (f0 - f1), 0.0, 1.0);
  };
  auto each = [](std::uint64_t m, unsigned w0, auto&& f) {
    for (; m != 0; m &= m - 1) f(w0 * 64 + static_cast<unsigned>(__builtin_ctzll(m)));
  };
  if (!first && layer >= 1 && layer <= n_[2]) {
    const std::uint64_t* bits = w.bits[layer & 1].data();
    const double* f = w.values[layer & 1].data();
    for (unsigned j = 1; j + 1 < NY_; ++j) {
      const std::uint64_t* r = bits + std::size_t{j} * W;
      for (unsigned k = 0; k < W; ++k) {
        const std::uint64_t before = (r[k] << 1) | (k > 0 ? r[k - 1] >> 63 : 0);
        each(r[k] & ~before & ~Next(r, k, W), k, [&](unsigned i) {
          const double f0 = f[std::size_t{j - 1} * nx + (i - 1)];
          slab.thin.Add(side(f0, f, i - 1, j, i == 1) + side(f0, f, i + 1, j, i + 2 == NX_));
        });
        each(r[k] & ~(r - W)[k] & ~(r + W)[k], k, [&](unsigned i) {
          const double f0 = f[std::size_t{j - 1} * nx + (i - 1)];
          slab.thin.Add(side(f0, f, i, j - 1, j == 1) + side(f0, f, i, j + 1, j + 2 == NY_));
        });
      }
    }
  }
  const unsigned middle = layer - 1;
  if (!third || middle < 1 || middle > n_[2]) return;
  const std::uint64_t* mid = w.bits[middle & 1].data();
  const std::uint64_t* cur = w.bits[layer & 1].data();
  const double* fm = w.values[middle & 1].data();
  const double* fc = w.values[layer & 1].data();
  for (unsigned j = 1; j + 1 < NY_; ++j)
    for (unsigned k = 0; k < W; ++k) {
      const std::size_t o = std::size_t{j} * W + k;
      each(mid[o] & ~w.older[o] & ~cur[o], k, [&](unsigned i) {
        const double f0 = fm[std::size_t{j - 1} * nx + (i - 1)];
        slab.thin.Add(2 * side(f0, fc, i, j, layer > n_[2]));
      });
    }
}

void Mesher::MeshSlab(Worker& w, unsigned index) {
  Slab& slab = slabs_[index];
  const unsigned c0 = index * slabLayers_;
  const unsigned c1 = std::min(NZ_ - 1, c0 + slabLayers_);
  slab.vertices.reserve(w.vertexHint + w.vertexHint / 4);
  slab.triangles.reserve(w.triangleHint + w.triangleHint / 4);
  for (unsigned k = c0; k <= c1 && !abandon_; ++k) {
    if (k >= c0 + 2) w.older = w.bits[k & 1];
    Sample(w, k);
    CountThin(w, slab, k, k == c0, k >= c0 + 2);
    if (k == c1) slab.lastLayerStart = static_cast<std::uint32_t>(slab.vertices.size() / 3);
    MakeVertices(w, slab, k, k == c0);
    if (k > c0) Emit(w, slab, k - 1);
  }
}

const char* Mesher::Run(const SamplerFactory& samplers, unsigned threads, SolidMesh& mesh,
                        const MeshControl& control) {
  threads = std::min<unsigned>(threads, static_cast<unsigned>(slabs_.size()));
  std::vector<Worker> workers(threads);
  for (Worker& w : workers) {
    w.sampler = samplers ? samplers() : nullptr;
    if (!w.sampler) return kMeshStatusNoSampler;
    w.field = std::make_unique<SolidField>(*w.sampler, options_.shape, step_);
    w.region = std::make_unique<RegionTest>(region_, *w.sampler);
  }

  std::mutex mutex;
  std::condition_variable changed;
  unsigned next = 0, running = threads;
  bool outOfMemory = false;
  const auto slabCount = static_cast<unsigned>(slabs_.size());
  auto work = [&](Worker& w) {
    try {
      Prepare(w);
      for (;;) {
        unsigned index;
        {
          std::lock_guard<std::mutex> lock(mutex);
          if (abandon_ || next >= slabCount) break;
          index = next++;
        }
        MeshSlab(w, index);
        std::lock_guard<std::mutex> lock(mutex);
        slabs_[index].done = true;
        w.vertexHint = slabs_[index].vertices.size();
        w.triangleHint = slabs_[index].triangles.size();
        changed.notify_all();
      }
    } catch (const std::bad_alloc&) {
      std::lock_guard<std::mutex> lock(mutex);
      outOfMemory = true;
      abandon_ = true;
    }
    std::lock_guard<std::mutex> lock(mutex);
    --running;
    changed.notify_all();
  };
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work, std::ref(workers[t]));

  // Wait for the slabs, reporting progress and passing on a stop request. The workers
  // may all end between two looks, or while the progress callback runs: the last count
  // is still reported once they have, and a stop asked for by that report still counts.
  const char* status = "";
  {
    std::unique_lock<std::mutex> lock(mutex);
    unsigned reported = 0;
    for (;;) {
      if (control.stop != nullptr && control.stop->load() && !abandon_) {
        abandon_ = true;
        status = kMeshStatusStopped;
      }
      unsigned done = 0;
      for (const Slab& slab : slabs_) done += slab.done ? 1 : 0;
      if (done != reported && control.progress && !abandon_) {
        reported = done;
        lock.unlock();
        control.progress(done, slabCount);
        lock.lock();
        continue;
      }
      if (running == 0) break;
      changed.wait_for(lock, std::chrono::milliseconds(50));
    }
  }
  for (std::thread& t : pool) t.join();
  if (status[0] == '\0' && triangles_ > options_.maxTriangles) status = kMeshStatusTooManyTriangles;
  if (outOfMemory) status = kMeshStatusNoMemory;
  if (status[0] != '\0') return status;

  // Join the slabs: each slab's first layer is the slab before's last, so its first
  // `shared` vertices are dropped for those. Offsets first, then the copies in parallel.
  std::vector<std::uint64_t> vertexAt(slabCount + 1, 0), triangleAt(slabCount + 1, 0);
  ThinSpots thin;
  for (unsigned s = 0; s < slabCount; ++s) {
    const Slab& slab = slabs_[s];
    if (s > 0 && slabs_[s - 1].lastLayer.size() != slab.shared)
      return kMeshStatusNotJoined;  // both slabs sample the shared layer alike: never
    vertexAt[s + 1] = vertexAt[s] + slab.vertices.size() / 3 - (s > 0 ? slab.shared : 0);
    triangleAt[s + 1] = triangleAt[s] + slab.triangles.size();
    mesh.surfaceVertices += slab.surfaceVertices - (s > 0 ? slab.sharedSurfaceVertices : 0);
    thin.count += slab.thin.count;
    for (int b = 0; b < kThinBins; ++b) thin.thickness[b] += slab.thin.thickness[b];
  }
  mesh.thinSpots = thin.count;
  // The thickness of the thinnest tenth of them.
  for (std::uint64_t seen = 0, b = 0; b < kThinBins && thin.count > 0; ++b) {
    seen += thin.thickness[b];
    if (10 * seen >= thin.count) {
      mesh.thinCells = static_cast<double>(b + 1) / kThinBinsPerCell;
      break;
    }
  }
  if (vertexAt[slabCount] > std::numeric_limits<std::uint32_t>::max())
    return kMeshStatusTooManyTriangles;
  try {
    mesh.vertices.resize(3 * vertexAt[slabCount]);
    mesh.triangles.resize(triangleAt[slabCount]);
  } catch (const std::bad_alloc&) {
    return kMeshStatusNoMemory;
  }
  std::atomic<unsigned> nextCopy{0};
  auto copy = [&] {
    for (unsigned s; (s = nextCopy.fetch_add(1)) < slabCount;) {
      const Slab& slab = slabs_[s];
      const std::uint32_t shared = s > 0 ? slab.shared : 0;
      const auto offset = static_cast<std::uint32_t>(vertexAt[s]);
      std::copy(slab.vertices.begin() + 3 * std::ptrdiff_t{shared}, slab.vertices.end(),
                mesh.vertices.begin() + static_cast<std::ptrdiff_t>(3 * vertexAt[s]));
      const std::vector<std::uint32_t>* before = s > 0 ? &slabs_[s - 1].lastLayer : nullptr;
      const std::uint32_t beforeOffset = s > 0 ? static_cast<std::uint32_t>(vertexAt[s - 1]) : 0;
      const std::uint32_t beforeShared = s > 1 ? slabs_[s - 1].shared : 0;
      std::uint32_t* out = mesh.triangles.data() + triangleAt[s];
      for (const std::uint32_t id : slab.triangles)
        *out++ = id < shared ? beforeOffset + (*before)[id] - beforeShared : offset + id - shared;
    }
  };
  std::vector<std::thread> copiers;
  for (unsigned t = 1; t < threads; ++t) copiers.emplace_back(copy);
  copy();
  for (std::thread& t : copiers) t.join();
  return "";
}

}  // namespace

const char* BuildSolidMesh(const MeshRegion& region, const MeshOptions& options,
                           const SamplerFactory& samplers, SolidMesh& mesh,
                           const MeshControl& control) {
  mesh = SolidMesh{};
  if (options.cells < kMinMeshCells || options.cells > kMaxMeshCells ||
      !(options.shape.thickness >= 0 && options.shape.thickness <= kMaxMeshThickness))
    return kMeshStatusBadOptions;
  double lo[3], hi[3];
  if (region.sphere) {
    const double c[3] = {region.cx, region.cy, region.cz};
    for (int a = 0; a < 3; ++a) {
      lo[a] = c[a] - region.radius;
      hi[a] = c[a] + region.radius;
    }
  } else {
    lo[0] = region.xMin, hi[0] = region.xMax;
    lo[1] = region.yMin, hi[1] = region.yMax;
    lo[2] = region.zMin, hi[2] = region.zMax;
  }
  double side[3], longest = 0;
  for (int a = 0; a < 3; ++a) {
    side[a] = hi[a] - lo[a];
    if (!std::isfinite(lo[a]) || !std::isfinite(hi[a]) || !std::isfinite(side[a]) || !(side[a] > 0))
      return kMeshStatusBadRegion;
    longest = std::max(longest, side[a]);
  }
  unsigned n[3];
  double step[3];
  for (int a = 0; a < 3; ++a) {
    const double cells = side[a] / (longest / options.cells);
    n[a] = static_cast<unsigned>(std::clamp(std::ceil(cells - 1e-9), 1.0, double(options.cells)));
    step[a] = side[a] / n[a];
    if (!(step[a] > 0) || lo[a] + step[a] == lo[a]) return kMeshStatusBadRegion;
  }
  unsigned threads = options.threads != 0 ? options.threads : std::thread::hardware_concurrency();
  threads = std::clamp(threads, 1u, kMaxMeshThreads);

  const char* status = "";
  try {
    Mesher mesher(region, options, lo, n, step);
    status = mesher.Run(samplers, threads, mesh, control);
  } catch (const std::bad_alloc&) {
    status = kMeshStatusNoMemory;
  }
  // A solid that fills the region meshes as the region itself (no vertex on F = 0).
  if (status[0] == '\0' && mesh.triangles.empty()) status = kMeshStatusNoSurface;
  if (status[0] != '\0') {
    mesh = SolidMesh{};
    return status;
  }
  for (int a = 0; a < 3; ++a) {
    mesh.cells[a] = n[a];
    mesh.step[a] = step[a];
  }
  return "";
}

std::string ThinPartsWarning(const SolidMesh& mesh, unsigned cells) {
  // Where a clipping shape grazes a shell it leaves slivers: about 1 % of the surface's
  // vertices for the gyroid's shells in its sphere; solids truly too thin for the grid
  // give 15 % and more.
  if (mesh.thinSpots < 8 || 20 * mesh.thinSpots < mesh.surfaceVertices) return "";
  char text[320];
  // Two cells across the thinnest tenth of the places.
  const double needed = std::ceil(cells * 2 / std::max(mesh.thinCells, 0.05));
  const int n = std::snprintf(
      text, sizeof text,
      "parts of the solid are thinner than two cells (%llu places, the thinnest about %.2g "
      "cells): they may be missing or fall apart; ",
      static_cast<unsigned long long>(mesh.thinSpots), mesh.thinCells);
  std::string warning(text, static_cast<std::size_t>(std::max(n, 0)));
  if (needed <= kMaxMeshCells) {
    std::snprintf(text, sizeof text, "about %.0f cells along the longest side would hold them",
                  needed);
    warning += text;
  } else {
    std::snprintf(text, sizeof text,
                  "more than %u cells would be needed: make them thicker or the region smaller",
                  kMaxMeshCells);
    warning += text;
  }
  return warning;
}
