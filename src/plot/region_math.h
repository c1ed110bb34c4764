#pragma once

#include <cmath>

namespace orvane::plot {

// The region tests of a plot, shared by CSurfacePlot::InRegion, the fast engine
// (fast_frame.h) and the mesher's and sheets' RegionTest (mesh/solid_region.cpp), so that
// all of them give the same answer for every point.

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

// The clipping shape a ClipMode value selects, by its stored number.
enum class ClipShape {
  None = 0,      // every point is inside
  Function = 1,  // the plotter's clip function (a sampler's ClipValue) says
  Box = 2,       // the range box
  Sphere = 3,    // the sphere of the plot
};

// The shape of a stored ClipMode; any value but 1, 2 and 3 is None.
inline ClipShape ClipShapeOf(int clipMode) {
  return clipMode >= 1 && clipMode <= 3 ? static_cast<ClipShape>(clipMode) : ClipShape::None;
}

// A clipping shape with its inversion and the bounds its tests read.
struct ClipRegion {
  ClipShape shape = ClipShape::None;
  bool invert = false;  // InvertClip: what lies outside the shape is inside
  double xMin = 0, xMax = 0, yMin = 0, yMax = 0, zMin = 0, zMax = 0;  // Box
  double cx = 0, cy = 0, cz = 0, radius = 0;                          // Sphere
};

// The region test of every clip mode: None true (never inverted); Function the value of
// clipFunction(x, y, z) (asked for that shape only); Box and Sphere their tests; the
// three negated when the region inverts.
template <class ClipFunction>
inline bool InsideClip(const ClipRegion& c, double x, double y, double z,
                       ClipFunction&& clipFunction) {
  bool inside;
  switch (c.shape) {
    case ClipShape::Function:
      inside = clipFunction(x, y, z);
      break;
    case ClipShape::Box:
      inside = InsideBox(x, y, z, c.xMin, c.xMax, c.yMin, c.yMax, c.zMin, c.zMax);
      break;
    case ClipShape::Sphere:
      inside = InsideSphere(x, y, z, c.cx, c.cy, c.cz, c.radius);
      break;
    default:
      return true;
  }
  return c.invert ? !inside : inside;
}

}  // namespace orvane::plot
