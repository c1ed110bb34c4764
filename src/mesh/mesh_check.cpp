/*
 * Measures a triangle mesh in one pass over its triangles and one over its sorted edges. The first
 * pass counts degenerate triangles, sums volume and area and records three directed edges per
 * triangle. The second groups equal undirected edges to find open and wrongly oriented ones, after
 * which the Euler number and the closed flag can be derived.
 */
#include "mesh/mesh_check.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "mesh/solid_mesher.h"

namespace {

// The cross product is compared with exact zero, so a thin sliver whose computed product is not
// zero does not count.
bool ZeroArea(const double a[3], const double b[3], const double c[3]) {
  const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                       u[0] * v[1] - u[1] * v[0]};
  return n[0] == 0 && n[1] == 0 && n[2] == 0;
}

}  // namespace

MeshFacts CheckMesh(const SolidMesh& mesh) {
  MeshFacts facts;
  const std::size_t nt = mesh.TriangleCount();
  facts.vertices = mesh.VertexCount();
  facts.triangles = nt;
  // Each directed edge as (low, high, direction), sorted: a closed, oriented surface has
  // every undirected edge exactly twice, once each way.
  struct Edge {
    std::uint32_t lo, hi;
    bool forward;
    bool operator<(const Edge& o) const {
      return lo != o.lo ? lo < o.lo : hi != o.hi ? hi < o.hi : forward < o.forward;
    }
  };
  std::vector<Edge> edges;
  edges.reserve(3 * nt);
  const double* v = mesh.vertices.data();
  for (std::size_t t = 0; t < nt; ++t) {
    const std::uint32_t* tri = &mesh.triangles[3 * t];
    const double* p[3] = {v + 3 * tri[0], v + 3 * tri[1], v + 3 * tri[2]};
    if (tri[0] == tri[1] || tri[1] == tri[2] || tri[0] == tri[2] || ZeroArea(p[0], p[1], p[2]))
      ++facts.degenerate;
    double q[3][3];
    for (int k = 0; k < 3; ++k)
      for (int a = 0; a < 3; ++a) q[k][a] = static_cast<float>(p[k][a]);
    if (ZeroArea(q[0], q[1], q[2])) ++facts.degenerateAsFloat;
    // Volume of the tetrahedron from the origin, taken about the first vertex of the
    // mesh so that a region far from the origin loses no digits.
    double r[3][3];
    for (int k = 0; k < 3; ++k)
      for (int a = 0; a < 3; ++a) r[k][a] = p[k][a] - v[a];
    // One sixth of the determinant is the signed volume: corners (1,0,0), (0,1,0), (0,0,1) give
    // 1/6, and swapping two of them gives -1/6.
    facts.volume += (r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) -
                     r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0]) +
                     r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0])) /
                    6;
    const double u[3] = {r[1][0] - r[0][0], r[1][1] - r[0][1], r[1][2] - r[0][2]};
    const double w[3] = {r[2][0] - r[0][0], r[2][1] - r[0][1], r[2][2] - r[0][2]};
    facts.area += 0.5 * std::sqrt(std::pow(u[1] * w[2] - u[2] * w[1], 2) +
                                  std::pow(u[2] * w[0] - u[0] * w[2], 2) +
                                  std::pow(u[0] * w[1] - u[1] * w[0], 2));
    for (int k = 0; k < 3; ++k) {
      const std::uint32_t a = tri[k], b = tri[(k + 1) % 3];
      edges.push_back({std::min(a, b), std::max(a, b), a < b});
    }
  }
  std::sort(edges.begin(), edges.end());
  for (std::size_t i = 0; i < edges.size();) {
    std::size_t j = i;
    while (j < edges.size() && edges[j].lo == edges[i].lo && edges[j].hi == edges[i].hi) ++j;
    ++facts.edges;
    // Sorting puts forward == false first, so a properly shared edge is a run of two with
    // different flags. Equal flags mean both triangles run the same way; runs of three or more are
    // bad too.
    if (j - i == 1)
      ++facts.openEdges;
    else if (j - i != 2 || edges[i].forward == edges[i + 1].forward)
      ++facts.badEdges;
    i = j;
  }
  // The casts come first because V - E is often negative: a tetrahedron gives 4 - 6 + 4 = 2.
  facts.euler = static_cast<long long>(facts.vertices) - static_cast<long long>(facts.edges) +
                static_cast<long long>(facts.triangles);
  facts.closed = nt > 0 && facts.openEdges == 0 && facts.badEdges == 0 && facts.degenerate == 0;
  return facts;
}
