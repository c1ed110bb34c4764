#pragma once

#include <cstdint>

struct SolidMesh;

// What a mesh is, as a printer needs to know it.
struct MeshFacts {
  std::uint64_t vertices = 0, edges = 0, triangles = 0;
  // V - E + F: 2 for a sphere, 0 for a torus, 2 - 2g for a closed surface of genus g,
  // added up over the pieces.
  long long euler = 0;
  // Every edge is shared by exactly two triangles that run along it in opposite
  // directions, and no triangle repeats a vertex.
  bool closed = false;
  // Edges used by one triangle only, or by more than two, or twice the same way.
  std::uint64_t openEdges = 0, badEdges = 0;
  // Triangles of zero area (or repeating a vertex), in double precision and once the
  // coordinates are rounded to single precision (as STL and PLY store them).
  std::uint64_t degenerate = 0, degenerateAsFloat = 0;
  // The enclosed volume by the divergence theorem: positive when the normals point out.
  double volume = 0;
  double area = 0;
};

MeshFacts CheckMesh(const SolidMesh& mesh);
