/*
 * Picks one piece of advice for a refused record by testing its fields in a fixed order: the
 * angles, the sphere, then the box. The first test that matches returns its message, so later ones
 * may rely on the earlier. The engine's status only settles the cases that the numbers alone leave
 * open.
 */
#include "cli/refusal_text.h"

#include <cmath>
#include <cstdio>

#include "plot/surface_plot.h"

std::string ShortNumber(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", v);
  return buffer;
}

std::string ExplainRefusal(const PlotParameters& p, const std::string& status) {
  const struct {
    const char* name;
    double value;
  } angles[] = {{"XY tilt", p.XYTilt}, {"Z rotation", p.ZRotate}};
  // The comparison is negated so that a NaN angle, which compares false, is reported too.
  for (const auto& a : angles)
    if (!(std::fabs(a.value) <= kMaxAngle))
      return "the " + std::string(a.name) + " of " + ShortNumber(a.value) +
             " degrees is too large to turn the view by; give it reduced by whole turns "
             "(between -360 and 360)";
  const bool sphere = p.UseSpherical != 0;
  const double radius = std::fabs(p.SphereRadius);
  if (sphere || p.ClipMode == 3) {
    const double centre[] = {p.SphereXCenter, p.SphereYCenter, p.SphereZCenter};
    if (radius == 0 && status == kPlotStatusEmptyRegion)
      return "the sphere radius is 0; give a radius above 0";
    if (radius < kMinRadius && status == kPlotStatusNotFinite)
      return "the sphere radius " + ShortNumber(radius) +
             " is too small to sample; give a radius of "
             "at least 1e-300";
    // A radius below half the spacing of doubles at c vanishes in the sum: at 1e17 the spacing is
    // 16, so 1e17 + 1 == 1e17.
    for (double c : centre)
      if (c + radius == c || c - radius == c || !std::isfinite(c + radius) ||
          !std::isfinite(c - radius))
        return "the sphere radius " + ShortNumber(radius) + " is lost to rounding at the centre (" +
               ShortNumber(centre[0]) + ", " + ShortNumber(centre[1]) + ", " +
               ShortNumber(centre[2]) +
               "): that far out, numbers are too coarse to tell its points apart; move the "
               "centre nearer the origin or give a larger radius";
    if (sphere && !std::isfinite(2 * radius))
      return "the sphere radius " + ShortNumber(radius) +
             " is too large to compute with; give a "
             "smaller one";
  }
  // A sphere plot needs the box as well when ClipMode is 2.
  if (!sphere || p.ClipMode == 2) {
    const struct {
      const char* axis;
      double lo, hi;
    } ranges[] = {{"x", p.XMin, p.XMax}, {"y", p.YMin, p.YMax}, {"z", p.ZMin, p.ZMax}};
    // Finite ends can still overflow: -1e308 to 1e308 spans 2e308, which is infinite.
    for (const auto& r : ranges)
      if (!std::isfinite(r.hi - r.lo))
        return "the " + std::string(r.axis) + " range " + ShortNumber(r.lo) + " to " +
               ShortNumber(r.hi) + " is wider than numbers can hold; give a narrower one";
    if (status == kPlotStatusEmptyRegion)
      return "the box has no extent across the line of view; give each axis a minimum below "
             "its maximum";
  }
  return "";
}
