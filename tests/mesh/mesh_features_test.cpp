// Rims: where F = 0 meets the region's sphere or a clipping shape. Distances are measured
// independently of the mesher: to F = 0 as |F| / |grad F| at the vertex (central
// differences), to the sphere and the box exactly. A rim vertex is one on both surfaces,
// or one of a triangle that joins a vertex on F = 0 only to one on the bounds only (a
// tooth of the rim).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "mesh/mesh_check.h"
#include "mesh/solid_mesher.h"
#include "tests/mesh/mesh_test_support.h"

namespace {

double SphereDistance(const double* p, const MeshRegion& r) {
  return std::sqrt((p[0] - r.cx) * (p[0] - r.cx) + (p[1] - r.cy) * (p[1] - r.cy) +
                   (p[2] - r.cz) * (p[2] - r.cz)) -
         r.radius;
}

double BoxDistance(const double* p, const MeshRegion& r) {
  const double lo[3] = {r.xMin, r.yMin, r.zMin}, hi[3] = {r.xMax, r.yMax, r.zMax};
  double outside = 0, inside = -1e300;
  for (int k = 0; k < 3; ++k) {
    const double q = std::max(lo[k] - p[k], p[k] - hi[k]);
    if (q > 0) outside += q * q;
    inside = std::max(inside, q);
  }
  return outside > 0 ? std::sqrt(outside) : inside;
}

// The distance from p to the nearest of the bounds that can cut the solid: the sphere
// region, and the clipping box or sphere (the box region's faces are left out: the grid
// meets them by construction).
double BoundsDistance(const double* p, const MeshRegion& r) {
  double d = 1e300;
  if (r.sphere) d = std::fabs(SphereDistance(p, r));
  if (r.clipMode == 2) d = std::min(d, std::fabs(BoxDistance(p, r)));
  if (r.clipMode == 3) d = std::min(d, std::fabs(SphereDistance(p, r)));
  return d;
}

struct Rim {
  double worst = 0;          // the farthest rim vertex from either surface, in cells
  std::size_t points = 0;    // vertices on both surfaces
  std::size_t mixed = 0;     // triangles with a vertex on F = 0 only and one on the bounds only
  std::size_t vertices = 0;  // rim vertices: on both, or of a mixed triangle
  std::size_t near = 0;      // of them within 0.05 of a cell of both surfaces
};

Rim MeasureRim(const char* f, const SolidMesh& mesh, const MeshRegion& region) {
  CEquation eq;
  EXPECT_EQ(eq.LoadProgram(f, "0", "0", "0", "0", "0", "0", "0", "0"), 0);
  const double cell = *std::max_element(mesh.step, mesh.step + 3);
  const std::size_t n = mesh.VertexCount();
  std::vector<double> toF(n), toBounds(n);
  for (std::size_t v = 0; v < n; ++v) {
    const double* p = &mesh.vertices[3 * v];
    const double h = 1e-6 * cell;
    double g2 = 0;
    for (int k = 0; k < 3; ++k) {
      double a[3] = {p[0], p[1], p[2]}, b[3] = {p[0], p[1], p[2]};
      a[k] += h;
      b[k] -= h;
      const double d = (eq.Evaluate(a[0], a[1], a[2]) - eq.Evaluate(b[0], b[1], b[2])) / (2 * h);
      g2 += d * d;
    }
    toF[v] = std::fabs(eq.Evaluate(p[0], p[1], p[2])) / std::sqrt(g2) / cell;
    toBounds[v] = BoundsDistance(p, region) / cell;
  }
  // On a surface: within a thousandth of a cell (vertices are kept that far off the
  // ends of their edges).
  auto onF = [&](std::size_t v) { return toF[v] < 2e-3; };
  auto onBounds = [&](std::size_t v) { return toBounds[v] < 2e-3; };
  Rim rim;
  std::vector<char> isRim(n, 0);
  for (std::size_t v = 0; v < n; ++v)
    if (onF(v) && onBounds(v)) {
      isRim[v] = 1;
      ++rim.points;
    }
  for (std::size_t t = 0; t < mesh.TriangleCount(); ++t) {
    const std::uint32_t* tri = &mesh.triangles[3 * t];
    bool fOnly = false, boundsOnly = false;
    for (int k = 0; k < 3; ++k) {
      fOnly |= onF(tri[k]) && !onBounds(tri[k]);
      boundsOnly |= onBounds(tri[k]) && !onF(tri[k]);
    }
    if (!(fOnly && boundsOnly)) continue;
    ++rim.mixed;
    for (int k = 0; k < 3; ++k) isRim[tri[k]] = 1;
  }
  for (std::size_t v = 0; v < n; ++v) {
    if (!isRim[v]) continue;
    const double d = std::max(toF[v], toBounds[v]);
    rim.worst = std::max(rim.worst, d);
    ++rim.vertices;
    if (d < 0.05) ++rim.near;
  }
  return rim;
}

MeshRegion Ball(double c, double r) {
  MeshRegion region = Box(c - r, c + r);
  region.sphere = true;
  region.cx = region.cy = region.cz = c;
  region.radius = r;
  return region;
}

// The rim points the mesher places on the cube faces the rim crosses lie on both
// surfaces, and they make most of the rim: at 24 to 96 cells, for a sphere region, a
// clipping box and sphere (inverted or not) and both sides of F, at least a third of the
// rim vertices lie within 0.05 of a cell of both surfaces (38 % to 93 %; with the corner
// of every cube cut off by the table, as before, 0 % to 9 %). The others are teeth where
// the rim leaves a face through a sliver of the solid that no sample sees, or crosses a
// face with two segments. The meshes stay closed.
TEST(MeshFeatures, RimsLieOnBothSurfaces) {
  MeshRegion boxInBall = Ball(0.1, 1.3);
  boxInBall.xMin = boxInBall.yMin = boxInBall.zMin = -0.8;
  boxInBall.xMax = boxInBall.yMax = boxInBall.zMax = 0.9;
  boxInBall.clipMode = 2;
  MeshRegion clipBall = Box(-1.6, 1.6);
  clipBall.clipMode = 3;
  clipBall.cx = 0.2;
  clipBall.radius = 1.1;
  MeshRegion outsideBall = clipBall;
  outsideBall.invertClip = true;
  outsideBall.radius = 0.8;
  struct Case {
    const char* name;
    const char* f;
    MeshRegion region;
    MeshSolid side;
    double thickness;
  };
  const Case cases[] = {
      {"gyroid in a ball", "sin(x)*cos(y)+sin(y)*cos(z)+sin(z)*cos(x)", Ball(0.3, 3),
       MeshSolid::Negative, 0},
      {"gyroid, other side", "sin(x)*cos(y)+sin(y)*cos(z)+sin(z)*cos(x)", Ball(0.3, 3),
       MeshSolid::Positive, 0},
      {"tilted plane, ball cut by the box", "z-0.3*x+0.2*y-0.1", boxInBall, MeshSolid::Negative, 0},
      {"torus, clipping sphere", "(sqrt(x^2+y^2)-1)^2+z^2-0.16", clipBall, MeshSolid::Negative, 0},
      {"torus, outside a sphere", "(sqrt(x^2+y^2)-1)^2+z^2-0.16", outsideBall, MeshSolid::Negative,
       0},
  };
  for (const Case& c : cases)
    for (const unsigned cells : {24u, 32u, 48u, 96u}) {
      MeshOptions options;
      options.cells = cells;
      options.shape.side = c.side;
      options.shape.thickness = c.thickness;
      SolidMesh mesh;
      ASSERT_STREQ(BuildSolidMesh(c.region, options, SamplersOf(c.f), mesh), "") << c.name;
      const MeshFacts facts = CheckMesh(mesh);
      EXPECT_TRUE(facts.closed) << c.name << " at " << cells;
      const Rim rim = MeasureRim(c.f, mesh, c.region);
      std::printf(
          "%-36s %3u cells: %5zu rim points, %4zu mixed triangles, %5.1f %% within 0.05, "
          "worst %.4f cells\n",
          c.name, cells, rim.points, rim.mixed, 100.0 * rim.near / rim.vertices, rim.worst);
      EXPECT_GT(rim.points, 0u) << c.name;
      EXPECT_GE(3 * rim.near, rim.vertices) << c.name << " at " << cells << " cells";
    }
}

}  // namespace
