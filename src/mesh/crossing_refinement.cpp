#include "mesh/crossing_refinement.h"

#include <cmath>

#include "mesh/solid_region.h"

void RefineCrossings(SolidField& field, const CrossingBracket* brackets, std::size_t n, double* t,
                     CrossingWork& w) {
  if (n == 0) return;
  w.lo.assign(n, 0.0);
  w.hi.assign(n, 1.0);
  w.flo.resize(n);
  w.fhi.resize(n);
  w.keep.assign(n, 0);  // -1: lo was kept last round, +1: hi was kept, 0: neither
  w.open.resize(n);
  w.x.resize(n);
  w.y.resize(n);
  w.z.resize(n);
  w.f.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    w.flo[i] = brackets[i].fa;
    w.fhi[i] = brackets[i].fb;
    w.open[i] = i;
    t[i] = 0.5;
  }
  std::size_t open = n;
  for (int round = 0; round < kCrossingIterations && open > 0; ++round) {
    for (std::size_t k = 0; k < open; ++k) {
      const std::size_t i = w.open[k];
      const double lo = w.lo[i], hi = w.hi[i], flo = w.flo[i], fhi = w.fhi[i];
      double m = 0.5 * (lo + hi);
      if (std::isfinite(flo) && std::isfinite(fhi) && flo != fhi) {
        const double s = lo + (hi - lo) * (flo / (flo - fhi));
        // Keep strictly inside the bracket: a point on an end would learn nothing.
        if (s > lo && s < hi) m = s;
      }
      t[i] = m;
      const CrossingBracket& c = brackets[i];
      w.x[k] = c.a[0] + m * (c.b[0] - c.a[0]);
      w.y[k] = c.a[1] + m * (c.b[1] - c.a[1]);
      w.z[k] = c.a[2] + m * (c.b[2] - c.a[2]);
    }
    field.Values(w.x.data(), w.y.data(), w.z.data(), w.f.data(), open);
    std::size_t still = 0;
    for (std::size_t k = 0; k < open; ++k) {
      const std::size_t i = w.open[k];
      const double v = w.f[k];
      if (v == 0) continue;  // on the boundary itself (0 is not solid: the outside end)
      if (SolidField::Solid(v)) {
        w.lo[i] = t[i];
        w.flo[i] = v;
        if (w.keep[i] == 1) w.fhi[i] *= 0.5;
        w.keep[i] = 1;
      } else {
        w.hi[i] = t[i];
        w.fhi[i] = v;
        if (w.keep[i] == -1) w.flo[i] *= 0.5;
        w.keep[i] = -1;
      }
      if (w.hi[i] - w.lo[i] > kCrossingTolerance) w.open[still++] = i;
    }
    open = still;
  }
}
