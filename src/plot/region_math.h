#pragma once

#include <cmath>

namespace orvane::plot {

// The cube and sphere tests of the clipping region, shared by CSurfacePlot::InRegion and
// the fast engine so that both give the same answer for every point.

// Bounds included; a coordinate that is not a number is outside (every comparison fails).
inline bool InsideBox(double x, double y, double z, double xMin, double xMax, double yMin,
                      double yMax, double zMin, double zMax) {
  return xMin <= x && x <= xMax && yMin <= y && y <= yMax && zMin <= z && z <= zMax;
}

// Within radius of the centre. Written as "not beyond" so that a distance that is not a
// number counts as inside.
inline bool InsideSphere(double x, double y, double z, double cx, double cy, double cz,
                         double radius) {
  const double dx = x - cx, dy = y - cy, dz = z - cz;
  const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
  return !(d > radius);
}

}  // namespace orvane::plot
