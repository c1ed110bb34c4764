#include "plot/surface_plot.h"

bool CSurfacePlot::IsPointVisible(double u, double v, double w) {
  if (!RemoveHidden) return true;
  const double(&r)[3][3] = Rotation;
  double w1 = w - WStep;
  double x = u * r[0][0] + v * r[1][0] + w1 * r[2][0];
  double y = u * r[0][1] + v * r[1][1] + w1 * r[2][1];
  double z = u * r[0][2] + v * r[1][2] + w1 * r[2][2];
  double f1 = SurfaceValue(x, y, z);
  bool r1 = InRegion(x, y, z);
  for (;;) {
    const double w2 = w1 - WStep;
    if (w2 < WMin) return true;
    // A step that no longer lowers the depth (zero, smaller than half a unit in the last
    // place of w, or not a number) would never reach WMin: no plane lies before.
    if (!(w2 < w1)) return true;
    x = u * r[0][0] + v * r[1][0] + w2 * r[2][0];
    y = u * r[0][1] + v * r[1][1] + w2 * r[2][1];
    z = u * r[0][2] + v * r[1][2] + w2 * r[2][2];
    const double f2 = SurfaceValue(x, y, z);
    const bool r2 = InRegion(x, y, z);
    // A product of exactly 0 or not a number counts as a sign change.
    if (!(f1 * f2 > 0) && r1 && r2) return false;
    f1 = f2;
    r1 = r2;
    w1 = w2;
  }
}
