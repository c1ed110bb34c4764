// The mesher's slabs: the vertices on the edges whose ends differ and the triangles of
// the cubes, layer by layer.

#include <algorithm>
#include <cstddef>

#include "mesh/cube_cases.h"
#include "mesh/mesher.h"

namespace solid_mesher {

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
    const double m = minFraction_[ia != ib ? 0 : ja != jb ? 1 : 2];
    const double t = std::clamp(regionT, m, 1 - m);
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
    const double m = minFraction_[c.a[0] != c.b[0] ? 0 : c.a[1] != c.b[1] ? 1 : 2];
    t = std::clamp(t, m, 1 - m);
    for (int k = 0; k < 3; ++k) slab.vertices[3 * pe.vertex + k] = c.a[k] + t * (c.b[k] - c.a[k]);
  }
}

// Calls f(i, j, c) for every cube between cubeLayer and the next whose corners differ,
// c its corners' pattern; the cubes are found word by word.
template <class F>
void Mesher::EachCube(const Worker& w, unsigned cubeLayer, F&& f) const {
  const unsigned W = words_;
  const std::uint64_t* lower = w.bits[cubeLayer & 1].data();
  const std::uint64_t* upper = w.bits[(cubeLayer + 1) & 1].data();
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
        f(i, j,
          bit(0, i) | bit(0, i + 1) << 1 | bit(1, i) << 2 | bit(1, i + 1) << 3 | bit(2, i) << 4 |
              bit(2, i + 1) << 5 | bit(3, i) << 6 | bit(3, i + 1) << 7);
      }
    }
  }
}

const CubeCases& Mesher::Table() const {
  return Cases(options_.shape.side == MeshSolid::Positive && options_.shape.thickness <= 0);
}

// The triangles of the cubes between cubeLayer and the next. Past the budget of triangles
// held, the slabs not built yet are only counted (counting_).
void Mesher::Emit(Worker& w, Slab& slab, unsigned cubeLayer) {
  const CubeCases& cases = Table();
  const std::size_t before = slab.triangles.size();
  EachCube(w, cubeLayer, [&](unsigned i, unsigned j, unsigned c) {
    for (unsigned t = 0; t < cases.count[c]; ++t)
      for (int e3 = 0; e3 < 3; ++e3) {
        const unsigned e = cases.edges[c][t][e3];
        const unsigned from = e & 7, to = e >> 3, d = from ^ to;
        const std::size_t o = At(i + (from & 1), j + ((from >> 1) & 1));
        const std::int32_t id =
            (d & 4) ? w.interIds[o] : w.planeIds[(cubeLayer + (from >> 2)) & 1][d - 1][o];
        slab.triangles.push_back(static_cast<std::uint32_t>(id));
      }
  });
  if ((held_ += (slab.triangles.size() - before) / 3) > budget_) counting_ = true;
}

// Only the count of the triangles of a slab, from the signs of its samples: no vertex is
// made and nothing is kept. The mesh is abandoned as soon as the triangles known, built
// and counted, pass the limit.
void Mesher::CountSlab(Worker& w, unsigned index) {
  const CubeCases& cases = Table();
  const unsigned c0 = index * slabLayers_;
  const unsigned c1 = std::min(NZ_ - 1, c0 + slabLayers_);
  for (unsigned k = c0; k <= c1 && !abandon_; ++k) {
    Sample(w, k);
    if (k == c0) continue;
    std::uint64_t n = 0;
    EachCube(w, k - 1, [&](unsigned, unsigned, unsigned c) { n += cases.count[c]; });
    if ((triangles_ += n) > options_.maxTriangles) abandon_ = true;
  }
}

// What a slab held goes, all but whether it is done (read by the thread that waits).
void Mesher::Discard(Slab& slab) {
  held_ -= slab.triangles.size() / 3;
  std::vector<double>().swap(slab.vertices);
  std::vector<std::uint32_t>().swap(slab.triangles);
  std::vector<std::uint32_t>().swap(slab.lastLayer);
  slab.shared = slab.lastLayerStart = 0;
  slab.surfaceVertices = slab.sharedSurfaceVertices = 0;
  slab.thin = ThinSpots{};
}

// Builds a slab, or, once past the budget of triangles held, drops what it built of it
// and counts it instead. True when it was built.
bool Mesher::MeshSlab(Worker& w, unsigned index) {
  Slab& slab = slabs_[index];
  const unsigned c0 = index * slabLayers_;
  const unsigned c1 = std::min(NZ_ - 1, c0 + slabLayers_);
  slab.vertices.reserve(w.vertexHint + w.vertexHint / 4);
  slab.triangles.reserve(w.triangleHint + w.triangleHint / 4);
  for (unsigned k = c0; k <= c1 && !abandon_; ++k) {
    if (counting_) {
      Discard(slab);
      CountSlab(w, index);
      return false;
    }
    if (k >= c0 + 2) w.older = w.bits[k & 1];
    Sample(w, k);
    CountThin(w, slab, k, k == c0, k >= c0 + 2);
    if (k == c1) slab.lastLayerStart = static_cast<std::uint32_t>(slab.vertices.size() / 3);
    MakeVertices(w, slab, k, k == c0);
    if (k > c0) Emit(w, slab, k - 1);
  }
  return !abandon_;
}

}  // namespace solid_mesher
