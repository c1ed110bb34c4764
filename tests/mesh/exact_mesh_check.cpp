/*
 * Merges vertices that have equal coordinates, then judges the resulting triangles twice: by its
 * own counts of repeated triangles and edge uses, and by CGAL's tests on a mesh built from the
 * same merged points. The CGAL tests run in order, each needing the one before, and an early
 * return leaves the later fields at their pessimistic defaults.
 */
#include "tests/mesh/exact_mesh_check.h"

#include <algorithm>
#include <array>
#include <map>
#include <sstream>

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/orientation.h>
#include <CGAL/Polygon_mesh_processing/polygon_soup_to_polygon_mesh.h>
#include <CGAL/Polygon_mesh_processing/self_intersections.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/boost/graph/helpers.h>

namespace {
using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point = Kernel::Point_3;
using Mesh = CGAL::Surface_mesh<Point>;
namespace PMP = CGAL::Polygon_mesh_processing;
}  // namespace

std::string ExactMeshReport::Describe() const {
  std::ostringstream out;
  out << triangles << " triangles, " << duplicateTriangles << " duplicate, " << nonManifoldEdges
      << " non-manifold edges, " << borderEdges << " border edges, "
      << (polygonMesh ? "a polygon mesh" : "not a polygon mesh") << ", "
      << (selfIntersects ? "self-intersecting" : "free of self-intersections") << ", "
      << (boundsVolume ? "bounds a volume" : "bounds no volume");
  return out.str();
}

ExactMeshReport ExactCheck(const std::vector<double>& vertices,
                           const std::vector<std::uint32_t>& triangles) {
  ExactMeshReport report;
  report.triangles = triangles.size() / 3;
  // One index per point.
  std::map<std::array<double, 3>, std::size_t> index;
  std::vector<Point> points;
  std::vector<std::size_t> of(vertices.size() / 3);
  for (std::size_t v = 0; v < of.size(); ++v) {
    const std::array<double, 3> p = {vertices[3 * v], vertices[3 * v + 1], vertices[3 * v + 2]};
    // The size is read before the point is appended, so a new point gets its own future index and
    // a repeated one keeps the first: points A, B, A give 0, 1, 0.
    const auto [at, added] = index.emplace(p, points.size());
    if (added) points.emplace_back(p[0], p[1], p[2]);
    of[v] = at->second;
  }
  std::vector<std::array<std::size_t, 3>> polygons(report.triangles);
  // Each index in triangles must be below vertices.size() / 3, as the lookup is unchecked.
  for (std::size_t t = 0; t < polygons.size(); ++t)
    for (int k = 0; k < 3; ++k) polygons[t][k] = of[triangles[3 * t + k]];

  // Sorting happens on a copy because polygons must keep its winding for the orientation tests
  // below.
  std::vector<std::array<std::size_t, 3>> sorted = polygons;
  for (auto& s : sorted) std::sort(s.begin(), s.end());
  std::sort(sorted.begin(), sorted.end());
  // Equal triples are now neighbours, so three copies of a triangle count as two duplicates.
  for (std::size_t t = 1; t < sorted.size(); ++t)
    if (sorted[t] == sorted[t - 1]) ++report.duplicateTriangles;
  std::map<std::pair<std::size_t, std::size_t>, int> edgeUse;
  for (const auto& p : polygons)
    for (int k = 0; k < 3; ++k) {
      const std::size_t a = p[k], b = p[(k + 1) % 3];
      // Ordering the ends makes both directions one edge. A triangle merged to 5, 5, 7 adds one
      // use of {5, 5}, which shows up as a border edge.
      ++edgeUse[{std::min(a, b), std::max(a, b)}];
    }
  for (const auto& [edge, uses] : edgeUse) {
    if (uses == 1) ++report.borderEdges;
    if (uses > 2) ++report.nonManifoldEdges;
  }

  report.polygonMesh = PMP::is_polygon_soup_a_polygon_mesh(polygons);
  // selfIntersects stays true here, meaning untested, so Sound() fails.
  if (!report.polygonMesh) return report;
  Mesh mesh;
  PMP::polygon_soup_to_polygon_mesh(points, polygons, mesh);
  if (!CGAL::is_closed(mesh)) return report;
  report.selfIntersects = PMP::does_self_intersect(mesh);
  report.boundsVolume = !report.selfIntersects && PMP::does_bound_a_volume(mesh);
  return report;
}
