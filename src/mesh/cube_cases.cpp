#include "mesh/cube_cases.h"

#include <algorithm>
#include <utility>

namespace solid_mesher {
namespace {

// The faces of the cube that edge code e lies on (a bit for each face 2a + side, as
// MakeCubeCases numbers them).
int FacesOfEdge(int e) {
  const int p = e & 7, q = e >> 3, a = __builtin_ctz(static_cast<unsigned>(p ^ q));
  int faces = 0;
  for (int b = 0; b < 3; ++b)
    if (b != a) faces |= 1 << (2 * b + ((p >> b) & 1));
  return faces;
}

// Where the fan of a loop starts. A loop may cross one face twice (two segments on an
// ambiguous face, the surface running through the cube as a tunnel): a fan from an edge
// of that face puts a triangle, or a chord, flat in the face, and the cube on the other
// side does the same from its side, so the two would lie on each other (duplicate
// triangles facing apart, non-manifold edges where the solid is a cell thin). The fan
// starts from an edge on no such face. 36 loops of either table cross a face twice, all
// of six or seven edges, and each has such an edge; a fan from it has no triangle and no
// chord in a face of the cube other than the segments themselves.
int FanApex(const int* loop, int n, const int* face) {
  int twice = 0, once = 0;
  for (int k = 0; k < n; ++k) {
    const int bit = 1 << face[loop[k]];
    twice |= once & bit;
    once |= bit;
  }
  // The lowest such edge code: the same loop run the other way (the other side of the
  // same F) gets the same fan, so both sides share one surface.
  int apex = -1;
  for (int k = 0; k < n; ++k)
    if ((FacesOfEdge(loop[k]) & twice) == 0 && (apex < 0 || loop[k] < loop[apex])) apex = k;
  return std::max(apex, 0);
}

CubeCases MakeCubeCases(bool join) {
  CubeCases cases{};
  auto code = [](int p, int q) {
    if ((p & q) != p) std::swap(p, q);
    return static_cast<std::uint8_t>(p | (q << 3));
  };
  // The faces' corners counter-clockwise seen from outside.
  int faces[6][4];
  for (int a = 0; a < 3; ++a) {
    const int b = (a + 1) % 3, c = (a + 2) % 3;
    const int square[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int side = 0; side < 2; ++side)
      for (int k = 0; k < 4; ++k) {
        const int at = side == 1 ? k : 3 - k;  // the face at 0 looks the other way
        faces[2 * a + side][k] = side << a | square[at][0] << b | square[at][1] << c;
      }
  }
  for (int c = 0; c < 256; ++c) {
    auto solid = [c](int corner) { return ((c >> corner) & 1) != 0; };
    // next[edge code] = the edge code the segment from it leads to; face[edge code] =
    // the face that segment lies on.
    int next[64], face[64];
    for (int& n : next) n = -1;
    for (int fi = 0; fi < 6; ++fi)
      for (int k = 0; k < 4; ++k) {
        const int* f = faces[fi];
        if (!(solid(f[k]) && !solid(f[(k + 1) % 4]))) continue;
        for (int step = 1; step < 4; ++step) {
          const int e = join ? (k + step) % 4 : (k + 4 - step) % 4;
          if (!solid(f[e]) && solid(f[(e + 1) % 4])) {
            next[code(f[k], f[(k + 1) % 4])] = code(f[e], f[(e + 1) % 4]);
            face[code(f[k], f[(k + 1) % 4])] = fi;
            break;
          }
        }
      }
    bool seen[64] = {};
    int count = 0;
    for (int start = 0; start < 64; ++start) {
      if (next[start] < 0 || seen[start]) continue;
      int loop[12], n = 0;
      for (int e = start; !seen[e]; e = next[e]) {
        seen[e] = true;
        loop[n++] = e;
      }
      const int apex = FanApex(loop, n, face);
      // The loops run with the solid on their left seen from outside the cube, which
      // makes them clockwise seen from outside the solid: the fan takes them backwards.
      for (int k = 1; k + 1 < n; ++k) {
        cases.edges[c][count][0] = static_cast<std::uint8_t>(loop[apex]);
        cases.edges[c][count][1] = static_cast<std::uint8_t>(loop[(apex + k + 1) % n]);
        cases.edges[c][count][2] = static_cast<std::uint8_t>(loop[(apex + k) % n]);
        ++count;
      }
    }
    cases.count[c] = static_cast<std::uint8_t>(count);
  }
  return cases;
}

}  // namespace

const CubeCases& Cases(bool join) {
  static const CubeCases apart = MakeCubeCases(false), joined = MakeCubeCases(true);
  return join ? joined : apart;
}

}  // namespace solid_mesher
