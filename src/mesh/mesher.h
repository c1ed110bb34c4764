// The mesher behind BuildSolidMesh: its grid, slabs and workers.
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
// - A vertex never lies nearer an end of its edge than minFraction_ of the edge (kMinFraction,
//   or more where a thousandth of a cell is under four float steps of the coordinate, so
//   that vertices stay apart rounded to float, as STL stores them), and the padding's
//   edges are cut exactly half way. The three vertices of a triangle lie inside
//   three different edges of one cube, and no line meets three edges of a cube inside
//   them, so no triangle is degenerate.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "mesh/crossing_refinement.h"
#include "mesh/cube_cases.h"
#include "mesh/solid_mesher.h"
#include "plot/row_kernels.h"

namespace solid_mesher {

inline constexpr double kMinFraction = 1e-3;
// How far the outer samples lie inside the region's faces, in cells.
inline constexpr double kFaceInset = 0.05;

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
inline constexpr int kThinBinsPerCell = 20, kThinBins = 2 * kThinBinsPerCell;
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
  bool done = false;  // built (read by the thread that waits, under its lock)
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
  bool prepared = false;                         // the rings below are allocated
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

inline void PackSolid(const double* f, unsigned n, std::uint64_t* bits) {
  orvane::plot::PackBelowZero(f, n, bits);
}

class Mesher {
 public:
  Mesher(const MeshRegion& region, const MeshOptions& options, const double lo[3],
         const unsigned n[3], const double step[3]);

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
  template <class F>
  void EachCube(const Worker& w, unsigned cubeLayer, F&& f) const;
  const CubeCases& Table() const;
  void Emit(Worker& w, Slab& slab, unsigned cubeLayer);
  bool MeshSlab(Worker& w, unsigned index);
  void CountSlab(Worker& w, unsigned index);
  void Discard(Slab& slab);
  // Meshes (or counts) the slabs of the list on the workers' threads, reporting progress
  // and passing on a stop request; first: the first pass, which adds the triangles of the
  // slabs it builds to triangles_. "" or a kMeshStatus text.
  const char* Pass(std::vector<Worker>& workers, const std::vector<unsigned>& list, bool first,
                   const MeshControl& control);
  void CountThin(Worker& w, Slab& slab, unsigned layer, bool first, bool third);
  // The vertex of the edge from point (i0, j0, k0) to (i1, j1, k1), whose ends differ
  // (solid0: the first is solid): its place in the slab.
  std::int32_t Cut(Worker& w, Slab& slab, unsigned i0, unsigned j0, unsigned k0, bool solid0,
                   unsigned i1, unsigned j1, unsigned k1);

  MeshRegion region_;
  MeshOptions options_;
  unsigned n_[3];
  double step_[3];
  double minFraction_[3];  // along each axis; see the invariants
  std::vector<double> coords_[3];
  // x and y of the samples of a layer, row by row: the same in every layer and worker.
  std::vector<double> layerX_, layerY_;
  unsigned NX_, NY_, NZ_;
  unsigned words_;     // words of solid bits per padded row
  bool regionTested_;  // the region or the clipping can exclude a sample
  unsigned slabLayers_;
  std::vector<Slab> slabs_;
  // The triangles known: those of the slabs built in the first pass and those counted.
  std::atomic<std::uint64_t> triangles_{0};
  // The triangles the slabs hold now; past budget_ the slabs not yet built are counted.
  std::atomic<std::uint64_t> held_{0};
  std::uint64_t budget_ = 0;
  std::atomic<bool> counting_{false};
  std::atomic<bool> abandon_{false};
};

}  // namespace solid_mesher
