// The marching cubes case table of the mesher.
#pragma once

#include <cstdint>

namespace solid_mesher {

// The cube cases: for each of the 256 sign patterns of a cube's corners (bit c set
// when corner c is solid; corner c has x = bit 0, y = bit 1, z = bit 2 of c), the
// triangles of the cube. A triangle is three edges, each coded p | q << 3 for the
// corners p and q it joins (q = p plus one axis).
//
// Made (cube_cases.cpp) from two rules rather than typed: on each face, seen from outside the cube,
// a segment runs from each edge where the corners go from solid to not (walking round
// the face counter-clockwise) to the nearest edge before it where they go the other way,
// so the solid lies on its left and the two solid corners of an ambiguous face stay
// apart (with join set, to the nearest edge after it, which joins them); the
// neighbouring cube sees the same face from the other side and makes the same segments
// the other way round. The solid F >= 0 joins where the solid F < 0 keeps apart, so the
// two sides of one F mesh into solids that fill the region together. The segments of a cube close
// into loops, each a polygon that is cut into a fan of triangles. Hence every segment is shared by
// the triangles of exactly two cubes, in opposite directions: the mesh is closed and consistently
// oriented, and a vertex's triangles form one disk.
struct CubeCases {
  std::uint8_t count[256];
  std::uint8_t edges[256][12][3];
};

// The table for the solid F < 0 (join false: the solid corners of an ambiguous face stay
// apart) or for the solid F >= 0 (join true: they join), made once.
const CubeCases& Cases(bool join);

}  // namespace solid_mesher
