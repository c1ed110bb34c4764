// The frame of a plot of the fast engine (fast_frame.h).
#include "plot/fast_frame.h"

#include <algorithm>

#include "plot/surface_plot.h"

namespace orvane::plot::fast {

void BuildFrame(const CSurfacePlot& p, EngineFrame& f) {
  f.width = p.GridWidth;
  f.height = p.GridHeight;
  f.planes = p.GridPlanes;
  f.bands = (f.height + kBandRows - 1) / kBandRows;
  f.devX0 = p.DevX0;
  f.devY0 = p.DevY0;
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b) f.r[a][b] = p.Rotation[a][b];
  for (auto& column : f.ur) column.resize(f.width);
  f.u.resize(f.width);
  double u = p.UMin;
  for (unsigned i = 0; i < f.width; ++i) {
    f.u[i] = u;
    for (int k = 0; k < 3; ++k) f.ur[k][i] = u * f.r[0][k];
    u = u + p.UStep;
  }
  f.zeroUz = std::all_of(f.ur[2].begin(), f.ur[2].end(), [](double d) { return d == 0; });
  f.v.resize(f.height);
  double v = p.VMin;
  for (unsigned j = 0; j < f.height; ++j) {
    f.v[j] = v;
    v = v + p.VStep;
  }
  f.w.resize(f.planes);
  f.walkDepths.resize(f.planes);
  double w = p.WMin;
  for (unsigned k = 0; k < f.planes; ++k) {
    f.w[k] = w;
    // The walk of IsPointVisible: the first sample, then each next one until it falls
    // below WMin or no longer lowers the depth.
    std::vector<double>& s = f.walkDepths[k];
    double w1 = w - p.WStep;
    s.push_back(w1);
    for (;;) {
      const double w2 = w1 - p.WStep;
      if (w2 < p.WMin || !(w2 < w1)) break;
      s.push_back(w2);
      w1 = w2;
    }
    const std::size_t n = s.size();
    f.hideFrom.push_back(k + 1 > n ? static_cast<unsigned>(k + 1 - n) : 1u);
    if (f.hideFrom.back() > 2) f.keepsLast = true;
    w = w + p.WStep;
  }
  f.removeHidden = p.RemoveHidden != 0;
  f.contours = p.EngineOptions.TracesContours();
  f.refine = p.EngineOptions.crossings == PlotCrossings::Refined;
  f.clip = p.ClipRegionOf();
}

}  // namespace orvane::plot::fast
