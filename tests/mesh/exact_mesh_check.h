#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A check of a triangle mesh that shares no code with the mesher or CheckMesh: CGAL's
// polygon mesh processing with exact predicates. The vertices are compared by their
// coordinates, so two vertices at one point count as one, as a reader of an STL file
// sees them.
struct ExactMeshReport {
  std::uint64_t triangles = 0;
  std::uint64_t duplicateTriangles = 0;  // the same three points, either way round
  std::uint64_t nonManifoldEdges = 0;    // points shared by other than two triangles
  std::uint64_t borderEdges = 0;
  bool polygonMesh = false;  // an oriented 2-manifold soup: CGAL can make a mesh of it
  bool selfIntersects = true;
  bool boundsVolume = false;  // closed, free of self-intersections, every part outward
  std::string Describe() const;
  bool Sound() const {
    return triangles > 0 && duplicateTriangles == 0 && nonManifoldEdges == 0 && borderEdges == 0 &&
           polygonMesh && !selfIntersects && boundsVolume;
  }
};

ExactMeshReport ExactCheck(const std::vector<double>& vertices,
                           const std::vector<std::uint32_t>& triangles);
