// The mesher's rims: where F = 0 meets the region's sphere or the clipping shape.
//
// A cube the rim crosses has, on its loop, vertices on F = 0 and vertices on the bounds;
// a segment from one kind to the other lies on a face the rim crosses. The rim's point
// on that face, where both surfaces meet, is found from the face alone (Newton's method
// on F and the bounds' exact distance, in the face's plane), so the two cubes of the face
// find the same point, and it splits the segment in both. The loop then runs through two
// rim points, and the chord between them splits it into a part on F = 0 and a part on the
// bounds: the rim of the mesh is the polyline of rim points, each on both surfaces.
//
// Horizontal faces lie in a layer, which two slabs share when it is the last of one and
// the first of the next: their rim points are made with the layer's vertices, in the
// same order in both slabs, and so joined as those are. Vertical faces lie within one
// cube layer: their rim points are made by the first cube that needs one. A face with
// two segments (an ambiguous face) gets no rim point, nor one where Newton's method does
// not settle inside the face: its segment stays whole.

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "mesh/cube_cases.h"
#include "mesh/mesher.h"

namespace solid_mesher {
namespace {

std::uint64_t Key(std::uint32_t a, std::uint32_t b) {
  if (a > b) std::swap(a, b);
  return std::uint64_t{a} << 32 | b;
}

// Bisections of a rim point along its curve: a tenth of a cell to within 2^-40 of it.
constexpr int kRimBisections = 40;

}  // namespace

// The crossings of w.brackets refined, and their vertices placed: on F = 0 where it
// comes first from the solid end, else on the bounds.
void Mesher::Refine(Worker& w, Slab& slab, bool first) {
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
      if (rims_) slab.kinds[pe.vertex] = kOnSurface;
    }
    t = std::clamp(t, kMinFraction, 1 - kMinFraction);
    for (int k = 0; k < 3; ++k) slab.vertices[3 * pe.vertex + k] = c.a[k] + t * (c.b[k] - c.a[k]);
  }
  w.brackets.clear();
  w.pending.clear();
}

// The rim point of the segment from vertex v0 to v1 (one on F = 0, the other on the
// bounds) on the face at coordinate `at` along axis, within lo..hi on the other two
// axes, whose corner solidCorner is solid: its id, or -1 where there is none. From the
// vertex on the bounds it follows the bounds' curve in the face's plane (a circle or a
// line) into the face to where F's side changes, and bisects there: the point lies on
// the bounds and on F = 0.
std::int32_t Mesher::RimPoint(Worker& w, Slab& slab, std::uint32_t v0, std::uint32_t v1, int axis,
                              double at, const double lo[3], const double hi[3],
                              const double solidCorner[3]) {
  const int a = (axis + 1) % 3, b = (axis + 2) % 3;
  const double* p0 = &slab.vertices[3 * std::size_t{v0}];
  const double* p1 = &slab.vertices[3 * std::size_t{v1}];
  const double* r = slab.kinds[v0] == kOnBounds ? p0 : p1;
  const double cell = std::min(hi[a] - lo[a], hi[b] - lo[b]);
  RegionTest::Surface surface;
  if (!w.region->SurfaceAt(r, surface)) return -1;
  // The curve through r: point(s) at arc length s, s >= 0 going into the face.
  double centre[2] = {0, 0}, radius = 0, theta0 = 0, direction[2] = {0, 0};
  if (surface.sphere) {
    const double d = at - surface.centre[axis];
    const double r2 = surface.radius * surface.radius - d * d;
    if (!(r2 > 0)) return -1;
    radius = std::sqrt(r2);
    centre[0] = surface.centre[a];
    centre[1] = surface.centre[b];
    theta0 = std::atan2(r[b] - centre[1], r[a] - centre[0]);
    direction[0] = -std::sin(theta0);
    direction[1] = std::cos(theta0);
  } else {
    if (surface.axis == axis) return -1;  // the face lies in the plane
    (surface.axis == a ? direction[1] : direction[0]) = 1;
  }
  // Into the face from the edge r lies on.
  const double inward[2] = {r[a] == lo[a]   ? 1.0
                            : r[a] == hi[a] ? -1.0
                                            : 0.0,
                            r[b] == lo[b]   ? 1.0
                            : r[b] == hi[b] ? -1.0
                                            : 0.0};
  const double into = direction[0] * inward[0] + direction[1] * inward[1];
  if (into == 0) return -1;
  const double sign = into > 0 ? 1 : -1;
  auto point = [&](double s, double out[3]) {
    out[axis] = at;
    if (surface.sphere) {
      const double theta = theta0 + sign * s / radius;
      out[a] = centre[0] + radius * std::cos(theta);
      out[b] = centre[1] + radius * std::sin(theta);
    } else {
      out[a] = r[a] + sign * s * direction[0];
      out[b] = r[b] + sign * s * direction[1];
    }
  };
  // Steps of a tenth of a cell, across the face at most.
  constexpr int kSteps = 16;
  const double ds = 0.1 * cell;
  double x[kSteps], y[kSteps], z[kSteps], f[kSteps];
  for (int k = 0; k < kSteps; ++k) {
    double q[3];
    point((k + 1) * ds, q);
    x[k] = q[0];
    y[k] = q[1];
    z[k] = q[2];
  }
  w.field->Values(x, y, z, f, kSteps);
  int first = -1;
  for (int k = 0; k < kSteps && first < 0; ++k) {
    const double q[3] = {x[k], y[k], z[k]};
    if (q[a] < lo[a] || q[a] > hi[a] || q[b] < lo[b] || q[b] > hi[b]) break;
    if (!SolidField::Solid(f[k])) first = k;
  }
  if (first < 0) return -1;
  double sLo = first * ds, sHi = (first + 1) * ds;
  for (int k = 0; k < kRimBisections; ++k) {
    const double s = 0.5 * (sLo + sHi);
    double q[3], v;
    point(s, q);
    w.field->Values(&q[0], &q[1], &q[2], &v, 1);
    (SolidField::Solid(v) ? sLo : sHi) = s;
  }
  double p[3];
  point(0.5 * (sLo + sHi), p);
  // Inside the face, off its edges and the segment's ends, and not on the solid side of
  // its chord, so that the segment's two halves stay in the face clear of everything
  // else in it. A rim that leaves the face (through a sliver of the solid the samples
  // do not see) gets no point here: moved into the face, the point would make triangles
  // that cross those of the cube beside.
  const double margin = kMinFraction * cell;
  for (const int e : {a, b})
    if (!(p[e] > lo[e] + margin && p[e] < hi[e] - margin)) return -1;
  auto side = [&](const double* q) {
    return (p1[a] - p0[a]) * (q[b] - p0[b]) - (p1[b] - p0[b]) * (q[a] - p0[a]);
  };
  const double chord = std::hypot(p1[a] - p0[a], p1[b] - p0[b]);
  const double off = side(p) / chord, solid = side(solidCorner);
  if (((off > 0) == (solid > 0) && std::fabs(off) > margin) ||
      std::hypot(p[a] - p0[a], p[b] - p0[b]) <= margin ||
      std::hypot(p[a] - p1[a], p[b] - p1[b]) <= margin) {
    return -1;
  }
  const auto id = static_cast<std::int32_t>(slab.vertices.size() / 3);
  slab.vertices.insert(slab.vertices.end(), p, p + 3);
  slab.kinds.push_back(kOnRim);
  return id;
}

// The rim points of the horizontal faces within layer whose one segment joins a vertex
// on F = 0 to one on the bounds, in row order.
void Mesher::LayerRimPoints(Worker& w, Slab& slab, unsigned layer) {
  if (layer < 1 || layer > n_[2]) return;
  const std::uint64_t* bits = w.bits[layer & 1].data();
  const auto& ids = w.planeIds[layer & 1];
  const unsigned W = words_;
  const double lo[3] = {0, 0, coords_[2][layer]};
  for (unsigned j = 0; j + 1 < NY_; ++j) {
    const std::uint64_t* r0 = bits + std::size_t{j} * W;
    const std::uint64_t* r1 = r0 + W;
    for (unsigned k = 0; k < W; ++k) {
      const std::uint64_t all = r0[k] & Next(r0, k, W) & r1[k] & Next(r1, k, W);
      const std::uint64_t any = r0[k] | Next(r0, k, W) | r1[k] | Next(r1, k, W);
      for (std::uint64_t m = any & ~all; m != 0; m &= m - 1) {
        const unsigned i = k * 64 + static_cast<unsigned>(__builtin_ctzll(m));
        if (i + 1 >= NX_) break;
        auto bit = [&](const std::uint64_t* r, unsigned at) {
          return (r[at / 64] >> (at % 64)) & 1;
        };
        // Corners counter-clockwise and the edges after each: x at j, y at i + 1, x at
        // j + 1, y at i.
        const unsigned s[4] = {
            static_cast<unsigned>(bit(r0, i)), static_cast<unsigned>(bit(r0, i + 1)),
            static_cast<unsigned>(bit(r1, i + 1)), static_cast<unsigned>(bit(r1, i))};
        if (s[0] == s[2] && s[1] == s[3]) continue;  // ambiguous, or no change
        const std::int32_t edge[4] = {ids[0][At(i, j)], ids[1][At(i + 1, j)], ids[0][At(i, j + 1)],
                                      ids[1][At(i, j)]};
        std::uint32_t v[2];
        int n = 0;
        for (int e = 0; e < 4; ++e)
          if (s[e] != s[(e + 1) % 4]) v[n++] = static_cast<std::uint32_t>(edge[e]);
        const std::uint8_t k0 = slab.kinds[v[0]], k1 = slab.kinds[v[1]];
        if (!((k0 == kOnSurface && k1 == kOnBounds) || (k0 == kOnBounds && k1 == kOnSurface)))
          continue;
        const double flo[3] = {coords_[0][i], coords_[1][j], lo[2]};
        const double fhi[3] = {coords_[0][i + 1], coords_[1][j + 1], lo[2]};
        const int c = s[0] ? 0 : s[1] ? 1 : s[2] ? 2 : 3;
        const double corner[3] = {coords_[0][i + (c == 1 || c == 2)], coords_[1][j + (c >= 2)],
                                  lo[2]};
        w.rimPoints[Key(v[0], v[1])] = RimPoint(w, slab, v[0], v[1], 2, lo[2], flo, fhi, corner);
      }
    }
  }
}

// Fans polygon q (n vertices, faces[k] the cube faces vertex k lies on) into triangles
// facing out of the solid, from a vertex whose triangles lie in no face of the cube, or
// else from a new vertex at the polygon's centre.
void Mesher::Fan(Slab& slab, const std::uint32_t* q, const int* faces, int n) {
  int apex = -1;
  for (int a = 0; a < n && apex < 0; ++a) {
    bool flat = false;
    for (int k = 1; k + 1 < n && !flat; ++k)
      flat = (faces[a] & faces[(a + k) % n] & faces[(a + k + 1) % n]) != 0;
    if (!flat) apex = a;
  }
  if (apex >= 0) {
    for (int k = 1; k + 1 < n; ++k) {
      slab.triangles.push_back(q[apex]);
      slab.triangles.push_back(q[(apex + k + 1) % n]);
      slab.triangles.push_back(q[(apex + k) % n]);
    }
    return;
  }
  double centre[3] = {0, 0, 0};
  for (int k = 0; k < n; ++k)
    for (int e = 0; e < 3; ++e) centre[e] += slab.vertices[3 * std::size_t{q[k]} + e] / n;
  const auto id = static_cast<std::uint32_t>(slab.vertices.size() / 3);
  slab.vertices.insert(slab.vertices.end(), centre, centre + 3);
  slab.kinds.push_back(kInCube);
  for (int k = 0; k < n; ++k) {
    slab.triangles.push_back(id);
    slab.triangles.push_back(q[(k + 1) % n]);
    slab.triangles.push_back(q[k]);
  }
}

// The triangles of a cube with vertices on F = 0 and on the bounds (case c, ids[edge
// code] the vertex of each edge whose ends differ): each loop through rim points is
// split at its chord, the others fanned as the case table does.
void Mesher::RimCube(Worker& w, Slab& slab, unsigned i, unsigned j, unsigned cubeLayer, unsigned c,
                     const std::int32_t* ids) {
  const CubeCases& cases = Table();
  const unsigned at[3] = {i, j, cubeLayer};
  for (unsigned l = 0; l < cases.loops[c]; ++l) {
    const int n = cases.loopLength[c][l];
    std::uint32_t q[24];
    int faces[24], m = 0, rim[24], rims = 0;
    for (int k = 0; k < n; ++k) {
      const unsigned e = cases.loop[c][l][k], e1 = cases.loop[c][l][(k + 1) % n];
      const auto v0 = static_cast<std::uint32_t>(ids[e]), v1 = static_cast<std::uint32_t>(ids[e1]);
      q[m] = v0;
      faces[m++] = FacesOfEdge(static_cast<int>(e));
      const std::uint8_t k0 = slab.kinds[v0], k1 = slab.kinds[v1];
      if (!((k0 == kOnSurface && k1 == kOnBounds) || (k0 == kOnBounds && k1 == kOnSurface)))
        continue;
      const int f = cases.loopFace[c][l][k], axis = f / 2, side = f % 2;
      std::int32_t x = -1;
      const auto found = w.rimPoints.find(Key(v0, v1));
      if (found != w.rimPoints.end()) {
        x = found->second;
      } else if (axis != 2) {
        // A vertical face: made here by the first of its two cubes, unless ambiguous.
        unsigned corner[4], solid = 0;
        for (int k2 = 0; k2 < 4; ++k2) {
          corner[k2] = static_cast<unsigned>(FaceCorner(f, k2));
          solid |= ((c >> corner[k2]) & 1) << k2;
        }
        if (solid != 5 && solid != 10) {
          double lo[3], hi[3], solidCorner[3];
          for (int d = 0; d < 3; ++d) {
            lo[d] = coords_[d][at[d]];
            hi[d] = coords_[d][at[d] + 1];
          }
          const unsigned sc = corner[(solid & 1) ? 0 : (solid & 2) ? 1 : (solid & 4) ? 2 : 3];
          for (int d = 0; d < 3; ++d) solidCorner[d] = (sc >> d) & 1 ? hi[d] : lo[d];
          x = RimPoint(w, slab, v0, v1, axis, side ? hi[axis] : lo[axis], lo, hi, solidCorner);
        }
        w.rimPoints[Key(v0, v1)] = x;
      }
      if (x < 0) continue;
      rim[rims++] = m;
      q[m] = static_cast<std::uint32_t>(x);
      faces[m++] = 1 << f;
    }

    if (rims == 0) {
      const unsigned first = cases.loopFirst[c][l];
      for (unsigned t = first; t + 2 < first + static_cast<unsigned>(n); ++t)
        for (int e3 = 0; e3 < 3; ++e3)
          slab.triangles.push_back(static_cast<std::uint32_t>(ids[cases.edges[c][t][e3]]));
      continue;
    }
    if (rims != 2 || faces[rim[0]] == faces[rim[1]]) {
      Fan(slab, q, faces, m);
      continue;
    }
    // The two parts of the loop either side of the chord from one rim point to the other.
    for (int part = 0; part < 2; ++part) {
      const int from = rim[part], to = rim[1 - part];
      std::uint32_t p[24];
      int pf[24], pn = 0;
      for (int k = from;; k = (k + 1) % m) {
        p[pn] = q[k];
        pf[pn++] = faces[k];
        if (k == to) break;
      }
      Fan(slab, p, pf, pn);
    }
  }
}

}  // namespace solid_mesher
