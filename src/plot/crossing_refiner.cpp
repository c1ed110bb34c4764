/*
 * Places an edge's crossing from its two grid values alone, without probing F.
 */
#include "plot/crossing_refiner.h"

#include <algorithm>
#include <cmath>

namespace orvane::plot {

double InterpolatedCrossing(double f0, double f1) {
  const double t = refiner_detail::FalsePosition(0, f0, 1, f1);
  // Must precede the clamp, which cannot repair NaN.
  if (std::isnan(t)) return 0.5;
  return std::clamp(t, 0.0, 1.0);
}

}  // namespace orvane::plot
