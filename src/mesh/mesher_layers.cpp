// The mesher's layers: the grid's coordinates, sampling a layer (with pruning), and
// counting the thin places in it.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "mesh/mesher.h"

namespace solid_mesher {

Mesher::Mesher(const MeshRegion& region, const MeshOptions& options, const double lo[3],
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
    // Four float steps of the largest coordinate along the axis, as a fraction of an edge
    // between samples; a quarter of the edge at most.
    const double edge = n[a] >= 2 ? coords_[a][2] - coords_[a][1] : step[a];
    const double far = std::max(std::fabs(coords_[a][0]), std::fabs(coords_[a][n[a] + 1]));
    minFraction_[a] =
        std::clamp(4 * std::numeric_limits<float>::epsilon() * far / edge, kMinFraction, 0.25);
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
  regionTested_ =
      region.sphere || orvane::plot::ClipShapeOf(region.clipMode) != orvane::plot::ClipShape::None;
  // Cube layers per slab: fixed by the grid alone, so the mesh does not depend on the
  // threads; about 64 slabs, each at least kMinSlabLayers deep (every slab samples its
  // first layer again, which the slab before sampled as its last).
  slabLayers_ = std::max(kMinSlabLayers, (NZ_ - 1 + kSlabs - 1) / kSlabs);
  slabs_.resize((NZ_ - 1 + slabLayers_ - 1) / slabLayers_);
}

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

}  // namespace solid_mesher
