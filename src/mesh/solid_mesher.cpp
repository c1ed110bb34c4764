// The mesher: BuildSolidMesh.
//
// How it works
// ------------
// The grid: nx * ny * nz samples at cell centres, surrounded by one layer of padding
// points that are never evaluated and count as outside. Padded indices run from 0 to
// n + 1 on each axis; sample i' lies at min + (i' - 0.5) * step. The lattice edges are
// p -> p + d for the seven directions d in {0, 1}^3 \ {0}: those are exactly the edges of
// the six tetrahedra (0, e_a, e_a + e_b, 1) of every cube, a being any order of the axes.
//
// The sweep goes through the padded layers k' = 0 .. nz + 1 in two phases per layer,
// each spread over bands of kBandRows rows that the threads take one after another:
//   A(k'): sample layer k' (F, the region test, the flags), and give the triangles of
//          the cube layer k' - 2 (between layers k' - 2 and k' - 1), whose vertices are
//          all known since B(k' - 1);
//   B(k'): the vertices of the edges within layer k' and of the edges from layer k' - 1
//          to k', the crossings on F = 0 refined together per band.
// Between the phases the calling thread alone appends the bands' vertices and triangles
// to the mesh in band order, so the mesh is the same whatever the threads; it also
// reports progress, looks at the stop flag and the triangle limit. A(nz + 2) gives the
// last cube layer.
//
// Invariants
// ----------
// - A vertex belongs to the band of its edge's origin row, and its index is that band's
//   offset in the phase that made it (kept per layer parity) plus its place in the band.
// - Rings: F values of two layers (B reads k' - 1 and k'), flags of three (A(k') writes
//   k' while it reads k' - 2 and k' - 1 for the cube cases), vertex ids within a layer
//   of two, between layers of one.
// - A vertex never lies nearer an end of its edge than kMinFraction of the edge, and the
//   padding's edges are cut exactly half way: two vertices of a triangle lie on
//   different edges of one tetrahedron, so no triangle is degenerate.

#include "mesh/solid_mesher.h"

#include <algorithm>
#include <barrier>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <thread>

#include "mesh/crossing_refinement.h"

namespace {

constexpr unsigned kBandRows = 4;
constexpr double kMinFraction = 1e-3;
constexpr unsigned kMaxMeshThreads = 256;

// Flags of a grid point.
constexpr std::uint8_t kSolid = 1;       // solid: field solid and in the region
constexpr std::uint8_t kFieldSolid = 2;  // the field alone says solid
constexpr std::uint8_t kInRegion = 4;    // the region and clipping test alone says inside
constexpr std::uint8_t kPadding = 8;     // outside the grid, never evaluated

// ---- The cube cases: for each of the 256 sign patterns of a cube's corners (bit c set
// when corner c is solid; corner c has x = bit 0, y = bit 1, z = bit 2 of c), the
// triangles of its six tetrahedra. A triangle is three edges, each coded p | q << 3 for
// the corners p and q it joins, p a subset of q. ----
struct CubeCases {
  std::uint8_t count[256];
  std::uint8_t edges[256][12][3];
};

CubeCases MakeCubeCases() {
  CubeCases cases{};
  const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  auto position = [](int corner, double p[3]) {
    for (int a = 0; a < 3; ++a) p[a] = (corner >> a) & 1;
  };
  auto code = [](int p, int q) {
    if ((p & q) != p) std::swap(p, q);
    return static_cast<std::uint8_t>(p | (q << 3));
  };
  for (int c = 0; c < 256; ++c) {
    int count = 0;
    for (const auto& order : orders) {
      const int tet[4] = {0, 1 << order[0], (1 << order[0]) | (1 << order[1]), 7};
      int in[4], out[4], nIn = 0, nOut = 0;
      for (int v : tet) ((c >> v) & 1 ? in[nIn++] : out[nOut++]) = v;
      if (nIn == 0 || nOut == 0) continue;
      int tris[2][3][2];  // triangles as pairs of corners
      int nTris = 0;
      if (nIn == 1 || nOut == 1) {
        const int lone = nIn == 1 ? in[0] : out[0];
        const int* others = nIn == 1 ? out : in;
        for (int k = 0; k < 3; ++k) {
          tris[0][k][0] = lone;
          tris[0][k][1] = others[k];
        }
        nTris = 1;
      } else {
        const int quad[4][2] = {{in[0], out[0]}, {in[0], out[1]}, {in[1], out[1]}, {in[1], out[0]}};
        const int pick[2][3] = {{0, 1, 2}, {0, 2, 3}};
        for (int t = 0; t < 2; ++t)
          for (int k = 0; k < 3; ++k) {
            tris[t][k][0] = quad[pick[t][k]][0];
            tris[t][k][1] = quad[pick[t][k]][1];
          }
        nTris = 2;
      }
      double centre[3] = {0, 0, 0};
      for (int k = 0; k < nIn; ++k) {
        double p[3];
        position(in[k], p);
        for (int a = 0; a < 3; ++a) centre[a] += p[a] / nIn;
      }
      for (int t = 0; t < nTris; ++t) {
        double m[3][3];
        for (int k = 0; k < 3; ++k) {
          double p[3], q[3];
          position(tris[t][k][0], p);
          position(tris[t][k][1], q);
          for (int a = 0; a < 3; ++a) m[k][a] = (p[a] + q[a]) / 2;
        }
        double e1[3], e2[3];
        for (int a = 0; a < 3; ++a) {
          e1[a] = m[1][a] - m[0][a];
          e2[a] = m[2][a] - m[0][a];
        }
        const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                             e1[0] * e2[1] - e1[1] * e2[0]};
        double dot = 0;
        for (int a = 0; a < 3; ++a) dot += n[a] * (m[0][a] - centre[a]);
        // The normal points away from the solid corners.
        const int order3[3] = {0, dot > 0 ? 1 : 2, dot > 0 ? 2 : 1};
        for (int k = 0; k < 3; ++k)
          cases.edges[c][count][k] = code(tris[t][order3[k]][0], tris[t][order3[k]][1]);
        ++count;
      }
    }
    cases.count[c] = static_cast<std::uint8_t>(count);
  }
  return cases;
}

const CubeCases& Cases() {
  static const CubeCases cases = MakeCubeCases();
  return cases;
}

// An edge whose F crossing is being refined: where its vertex goes, and the crossing of
// the region test along it (1 when the region test does not change).
struct PendingEdge {
  std::uint32_t vertex;  // index in the band's vertex list
  double regionT;
};

struct Band {
  std::vector<double> vertices;
  std::vector<std::uint32_t> triangles;
  std::uint64_t surfaceVertices = 0;
};

struct Worker {
  std::unique_ptr<SurfaceSampler> sampler;
  std::unique_ptr<SolidField> field;
  std::unique_ptr<RegionTest> region;
  std::vector<double> x, y, z, f;
  std::vector<CrossingBracket> brackets;
  std::vector<PendingEdge> pending;
  std::vector<double> t;
  CrossingWork work;
};

class Mesher {
 public:
  Mesher(const MeshRegion& region, const MeshOptions& options, const double lo[3],
         const unsigned n[3], const double step[3])
      : region_(region), options_(options) {
    for (int a = 0; a < 3; ++a) {
      n_[a] = n[a];
      step_[a] = step[a];
      coords_[a].resize(n[a] + 2);
      for (unsigned i = 0; i < n[a] + 2; ++i) coords_[a][i] = lo[a] + (i - 0.5) * step[a];
    }
    NX_ = n_[0] + 2;
    NY_ = n_[1] + 2;
    NZ_ = n_[2] + 2;
    const std::size_t points = static_cast<std::size_t>(NX_) * NY_;
    for (auto& l : f_) l.assign(points, 0.0);
    for (auto& l : flags_) l.assign(points, kPadding);
    for (auto& l : planeIds_)
      for (auto& d : l) d.assign(points, -1);
    for (auto& d : interIds_) d.assign(points, -1);
    bands_.resize((NY_ + kBandRows - 1) / kBandRows);
    for (auto& o : offsets_) o.assign(bands_.size(), 0);
  }

  const char* Run(const SamplerFactory& samplers, unsigned threads, SolidMesh& mesh,
                  const MeshControl& control);

 private:
  std::size_t At(unsigned i, unsigned j) const { return static_cast<std::size_t>(j) * NX_ + i; }
  void Sample(Worker& w, unsigned layer, unsigned band);
  void Emit(Worker& w, unsigned cubeLayer, unsigned band);
  void MakeVertices(Worker& w, unsigned layer, unsigned band);
  // Cuts the edge from point (i0, j0, k0) to (i1, j1, k1) of the given flags if its ends
  // differ; returns the vertex's place in the band or -1.
  std::int32_t Cut(Worker& w, Band& band, unsigned i0, unsigned j0, unsigned k0, std::uint8_t f0,
                   double v0, unsigned i1, unsigned j1, unsigned k1, std::uint8_t f1, double v1);
  void Work(Worker& w, int phase, unsigned layer, unsigned band);

  MeshRegion region_;
  MeshOptions options_;
  unsigned n_[3];
  double step_[3];
  std::vector<double> coords_[3];
  unsigned NX_, NY_, NZ_;
  std::vector<double> f_[2];
  std::vector<std::uint8_t> flags_[3];
  std::vector<std::int32_t> planeIds_[2][3];  // directions x, y, xy within a layer
  std::vector<std::int32_t> interIds_[4];     // directions z, xz, yz, xyz to the next layer
  std::vector<std::uint32_t> offsets_[2];     // per band, of the phase B of a layer
  std::vector<Band> bands_;
};

void Mesher::Sample(Worker& w, unsigned layer, unsigned band) {
  std::vector<std::uint8_t>& flags = flags_[layer % 3];
  std::vector<double>& values = f_[layer & 1];
  const unsigned j0 = band * kBandRows, j1 = std::min(NY_, j0 + kBandRows);
  const bool real = layer >= 1 && layer <= n_[2];
  for (unsigned j = j0; j < j1; ++j) {
    if (!real || j == 0 || j == NY_ - 1) {
      std::fill(flags.begin() + At(0, j), flags.begin() + At(0, j + 1), kPadding);
      continue;
    }
    flags[At(0, j)] = kPadding;
    flags[At(NX_ - 1, j)] = kPadding;
  }
  if (!real) return;
  std::size_t count = 0;
  const double z = coords_[2][layer];
  for (unsigned j = std::max(j0, 1u); j < std::min(j1, NY_ - 1); ++j)
    for (unsigned i = 1; i < NX_ - 1; ++i) {
      w.x[count] = coords_[0][i];
      w.y[count] = coords_[1][j];
      w.z[count] = z;
      ++count;
    }
  if (count == 0) return;
  w.field->Values(w.x.data(), w.y.data(), w.z.data(), w.f.data(), count);
  std::size_t k = 0;
  for (unsigned j = std::max(j0, 1u); j < std::min(j1, NY_ - 1); ++j)
    for (unsigned i = 1; i < NX_ - 1; ++i, ++k) {
      const double v = w.f[k];
      const bool fieldSolid = SolidField::Solid(v);
      const bool in = w.region->Inside(w.x[k], w.y[k], z);
      values[At(i, j)] = v;
      flags[At(i, j)] = static_cast<std::uint8_t>((fieldSolid && in ? kSolid : 0) |
                                                  (fieldSolid ? kFieldSolid : 0) |
                                                  (in ? kInRegion : 0));
    }
}

std::int32_t Mesher::Cut(Worker& w, Band& band, unsigned i0, unsigned j0, unsigned k0,
                         std::uint8_t f0, double v0, unsigned i1, unsigned j1, unsigned k1,
                         std::uint8_t f1, double v1) {
  if ((f0 & kSolid) == (f1 & kSolid)) return -1;
  const bool firstSolid = (f0 & kSolid) != 0;
  const double p0[3] = {coords_[0][i0], coords_[1][j0], coords_[2][k0]};
  const double p1[3] = {coords_[0][i1], coords_[1][j1], coords_[2][k1]};
  const double* a = firstSolid ? p0 : p1;
  const double* b = firstSolid ? p1 : p0;
  const std::uint8_t fb = firstSolid ? f1 : f0;
  const auto index = static_cast<std::uint32_t>(band.vertices.size() / 3);
  if (fb & kPadding) {
    // The region's face, exactly half way to the padding.
    for (int k = 0; k < 3; ++k) band.vertices.push_back(0.5 * (a[k] + b[k]));
    return static_cast<std::int32_t>(index);
  }
  const double regionT = (fb & kInRegion) ? 1.0 : w.region->Crossing(a, b);
  for (int k = 0; k < 3; ++k) band.vertices.push_back(a[k] + regionT * (b[k] - a[k]));
  if (!(fb & kFieldSolid)) {
    CrossingBracket c;
    for (int k = 0; k < 3; ++k) {
      c.a[k] = a[k];
      c.b[k] = b[k];
    }
    c.fa = firstSolid ? v0 : v1;
    c.fb = firstSolid ? v1 : v0;
    w.brackets.push_back(c);
    w.pending.push_back({index, regionT});
  } else {
    // On the region's bounds: keep it off the ends of the edge.
    const double t = std::clamp(regionT, kMinFraction, 1 - kMinFraction);
    for (int k = 0; k < 3; ++k) band.vertices[3 * index + k] = a[k] + t * (b[k] - a[k]);
  }
  return static_cast<std::int32_t>(index);
}

void Mesher::MakeVertices(Worker& w, unsigned layer, unsigned bandIndex) {
  Band& band = bands_[bandIndex];
  band.vertices.clear();
  band.surfaceVertices = 0;
  w.brackets.clear();
  w.pending.clear();
  const unsigned j0 = bandIndex * kBandRows, j1 = std::min(NY_, j0 + kBandRows);
  const std::vector<std::uint8_t>& fl = flags_[layer % 3];
  const std::vector<double>& fv = f_[layer & 1];
  auto& ids = planeIds_[layer & 1];
  // Within the layer: x, y and xy from each point.
  for (unsigned j = j0; j < j1; ++j)
    for (unsigned i = 0; i < NX_; ++i) {
      const std::size_t p = At(i, j);
      ids[0][p] = ids[1][p] = ids[2][p] = -1;
      const std::uint8_t f = fl[p];
      if (i + 1 < NX_)
        ids[0][p] = Cut(w, band, i, j, layer, f, fv[p], i + 1, j, layer, fl[p + 1], fv[p + 1]);
      if (j + 1 < NY_) {
        const std::size_t q = At(i, j + 1);
        ids[1][p] = Cut(w, band, i, j, layer, f, fv[p], i, j + 1, layer, fl[q], fv[q]);
        if (i + 1 < NX_)
          ids[2][p] = Cut(w, band, i, j, layer, f, fv[p], i + 1, j + 1, layer, fl[q + 1], fv[q + 1]);
      }
    }
  // From the layer before: z, xz, yz and xyz.
  if (layer >= 1) {
    const std::vector<std::uint8_t>& gl = flags_[(layer - 1) % 3];
    const std::vector<double>& gv = f_[(layer - 1) & 1];
    for (unsigned j = j0; j < j1; ++j)
      for (unsigned i = 0; i < NX_; ++i) {
        const std::size_t p = At(i, j);
        for (auto& d : interIds_) d[p] = -1;
        const std::uint8_t g = gl[p];
        const unsigned k = layer - 1;
        interIds_[0][p] = Cut(w, band, i, j, k, g, gv[p], i, j, layer, fl[p], fv[p]);
        if (i + 1 < NX_)
          interIds_[1][p] = Cut(w, band, i, j, k, g, gv[p], i + 1, j, layer, fl[p + 1], fv[p + 1]);
        if (j + 1 < NY_) {
          const std::size_t q = At(i, j + 1);
          interIds_[2][p] = Cut(w, band, i, j, k, g, gv[p], i, j + 1, layer, fl[q], fv[q]);
          if (i + 1 < NX_)
            interIds_[3][p] =
                Cut(w, band, i, j, k, g, gv[p], i + 1, j + 1, layer, fl[q + 1], fv[q + 1]);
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
      ++band.surfaceVertices;
    }
    t = std::clamp(t, kMinFraction, 1 - kMinFraction);
    for (int k = 0; k < 3; ++k) band.vertices[3 * pe.vertex + k] = c.a[k] + t * (c.b[k] - c.a[k]);
  }
}

void Mesher::Emit(Worker&, unsigned cubeLayer, unsigned bandIndex) {
  Band& band = bands_[bandIndex];
  band.triangles.clear();
  const CubeCases& cases = Cases();
  const unsigned j0 = bandIndex * kBandRows, j1 = std::min(NY_ - 1, j0 + kBandRows);
  const std::vector<std::uint8_t>& lower = flags_[cubeLayer % 3];
  const std::vector<std::uint8_t>& upper = flags_[(cubeLayer + 1) % 3];
  for (unsigned j = j0; j < j1; ++j)
    for (unsigned i = 0; i + 1 < NX_; ++i) {
      const std::size_t p = At(i, j), q = At(i, j + 1);
      const unsigned c = (lower[p] & kSolid) | (lower[p + 1] & kSolid) << 1 |
                         (lower[q] & kSolid) << 2 | (lower[q + 1] & kSolid) << 3 |
                         (upper[p] & kSolid) << 4 | (upper[p + 1] & kSolid) << 5 |
                         (upper[q] & kSolid) << 6 | (upper[q + 1] & kSolid) << 7;
      if (c == 0 || c == 255) continue;
      for (unsigned t = 0; t < cases.count[c]; ++t)
        for (int k = 0; k < 3; ++k) {
          const unsigned e = cases.edges[c][t][k];
          const unsigned from = e & 7, to = e >> 3, d = from ^ to;
          const unsigned oi = i + (from & 1), oj = j + ((from >> 1) & 1);
          const std::size_t o = At(oi, oj);
          const unsigned originBand = oj / kBandRows;
          std::int32_t local;
          std::uint32_t offset;
          if (d & 4) {
            local = interIds_[d - 4][o];
            offset = offsets_[(cubeLayer + 1) & 1][originBand];
          } else {
            const unsigned layer = cubeLayer + (from >> 2);
            local = planeIds_[layer & 1][d - 1][o];
            offset = offsets_[layer & 1][originBand];
          }
          band.triangles.push_back(offset + static_cast<std::uint32_t>(local));
        }
    }
}

void Mesher::Work(Worker& w, int phase, unsigned layer, unsigned band) {
  if (phase == 0) {
    if (layer < NZ_) Sample(w, layer, band);
    if (layer >= 2) Emit(w, layer - 2, band);
  } else {
    MakeVertices(w, layer, band);
  }
}

const char* Mesher::Run(const SamplerFactory& samplers, unsigned threads, SolidMesh& mesh,
                        const MeshControl& control) {
  std::vector<Worker> workers(threads);
  const std::size_t rowPoints = static_cast<std::size_t>(kBandRows) * n_[0];
  for (Worker& w : workers) {
    w.sampler = samplers ? samplers() : nullptr;
    if (!w.sampler) return kMeshStatusNoSampler;
    w.field = std::make_unique<SolidField>(*w.sampler, options_.shape, step_);
    w.region = std::make_unique<RegionTest>(region_, *w.sampler);
    w.x.resize(rowPoints);
    w.y.resize(rowPoints);
    w.z.resize(rowPoints);
    w.f.resize(rowPoints);
  }

  int phase = 0;
  unsigned layer = 0;
  bool quit = false;
  bool outOfMemory = false;
  std::atomic<unsigned> next{0};
  std::atomic<bool> failed{false};
  std::barrier sync(static_cast<std::ptrdiff_t>(threads));
  const auto bandCount = static_cast<unsigned>(bands_.size());
  auto runBands = [&](Worker& w) {
    try {
      for (unsigned b; (b = next.fetch_add(1)) < bandCount;) Work(w, phase, layer, b);
    } catch (const std::bad_alloc&) {
      failed = true;
    }
  };
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads; ++t)
    pool.emplace_back([&, t] {
      for (;;) {
        sync.arrive_and_wait();
        if (quit) return;
        runBands(workers[t]);
        sync.arrive_and_wait();
      }
    });
  auto runPhase = [&](int p, unsigned l) {
    phase = p;
    layer = l;
    next = 0;
    sync.arrive_and_wait();
    runBands(workers[0]);
    sync.arrive_and_wait();
  };

  const char* status = "";
  try {
    for (unsigned k = 0; k <= NZ_; ++k) {
      runPhase(0, k);
      if (failed) {
        outOfMemory = true;
        break;
      }
      if (k >= 2) {
        std::size_t total = mesh.triangles.size();
        for (const Band& b : bands_) total += b.triangles.size();
        if (total / 3 > options_.maxTriangles) {
          status = kMeshStatusTooManyTriangles;
          break;
        }
        for (const Band& b : bands_)
          mesh.triangles.insert(mesh.triangles.end(), b.triangles.begin(), b.triangles.end());
      }
      if (k == NZ_) break;
      runPhase(1, k);
      if (failed) {
        outOfMemory = true;
        break;
      }
      auto offset = static_cast<std::uint32_t>(mesh.VertexCount());
      for (unsigned b = 0; b < bandCount; ++b) {
        offsets_[k & 1][b] = offset;
        offset += static_cast<std::uint32_t>(bands_[b].vertices.size() / 3);
        mesh.vertices.insert(mesh.vertices.end(), bands_[b].vertices.begin(),
                             bands_[b].vertices.end());
        mesh.surfaceVertices += bands_[b].surfaceVertices;
      }
      if (control.progress) control.progress(k + 1, NZ_);
      if (control.stop != nullptr && control.stop->load()) {
        status = kMeshStatusStopped;
        break;
      }
    }
  } catch (const std::bad_alloc&) {
    outOfMemory = true;
  }
  quit = true;
  sync.arrive_and_wait();
  for (std::thread& t : pool) t.join();
  if (outOfMemory) status = kMeshStatusNoMemory;
  return status;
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
    if (!std::isfinite(lo[a]) || !std::isfinite(hi[a]) || !std::isfinite(side[a]) ||
        !(side[a] > 0))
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
  if (status[0] == '\0' && (mesh.triangles.empty() || mesh.surfaceVertices == 0))
    status = kMeshStatusNoSurface;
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
