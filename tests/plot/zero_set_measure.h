#pragma once

// Measures how well a plot of a cylinder F(x, y) = 0 seen from above (tilt 0, rotation 0,
// so device x is world x and device y is world y) follows the true zero set: the distance
// of every drawn point to the zero set, and how much of the zero set has a drawn point
// near it. Shared by the engine's tests and the crossings benchmark.
//
// The true zero set is that of G, a function without poles or jumps with the zeros of F
// (for tan(x) - y: sin(x) - y cos(x)); the distance of a point to it is taken to first
// order, |G| / |grad G|, exact for lines and very near it elsewhere.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

#include "plot/surface_plot.h"

namespace zero_set {

using Fxy = std::function<double(double, double)>;

// The device: every line drawn, whole or sub-pixel, and the polylines.
class CylinderPlot : public CSurfacePlot {
 public:
  struct Line {
    double x1, y1, x2, y2;
  };
  std::vector<Line> Lines;
  long Polylines = 0;
  Fxy F;

  void DeviceMoveTo(int x, int y) override {
    PenAtX = x;
    PenAtY = y;
    ++Moves;
  }
  void DeviceLineTo(int x, int y) override {
    Lines.push_back({PenAtX, PenAtY, static_cast<double>(x), static_cast<double>(y)});
    PenAtX = x;
    PenAtY = y;
  }
  void DevicePolyline(const DevicePointF* p, std::size_t n) override {
    ++Polylines;
    for (std::size_t k = 1; k < n; ++k) Lines.push_back({p[k - 1].X, p[k - 1].Y, p[k].X, p[k].Y});
  }
  void DeviceText(const AxisOptions&, double, int, int, std::string) override {}
  double SurfaceValue(double x, double y, double) override { return F(x, y); }

  class Sampler : public SurfaceSampler {
   public:
    explicit Sampler(Fxy f) : F(std::move(f)) {}
    void Values(const double* x, const double* y, const double*, double* out,
                std::size_t n) override {
      for (std::size_t i = 0; i < n; ++i) out[i] = F(x[i], y[i]);
    }
    Fxy F;
  };
  std::unique_ptr<SurfaceSampler> CreateSampler(PlotMath) override {
    return std::make_unique<Sampler>(F);
  }

  long Moves = 0;  // whole-pixel pieces: moves that start a line

 private:
  double PenAtX = 0, PenAtY = 0;
};

// Sets a plot up for the square [-half, half]^2 seen from above in a window of size x
// size pixels, with the options given.
inline void SetUp(CylinderPlot& plot, Fxy f, int size, double half, unsigned planes,
                  PlotEngineOptions options) {
  plot.F = std::move(f);
  plot.SetRanges(-half, half, -half, half, -1, 1);
  plot.SetViewAngles(0, 0);
  plot.SetWindow(0, 0, size, size, 1.0);
  plot.SetPlanes(planes, 1);
  plot.UseSpherical = 0;
  plot.EngineOptions = options;
}

struct Measure {
  long points = 0;          // drawn points: every line sampled at most 0.25 px apart
  long far = 0;             // drawn points more than 1.5 px from the zero set
  double meanDistance = 0;  // px, over the drawn points within 1.5 px
  double p99Distance = 0;   // px, the 99th percentile of the same
  long truePoints = 0;      // points of the zero set found, 1 px in from the border
  long covered = 0;         // of these, with a drawn point within 1 px
  double Coverage() const {
    return truePoints == 0 ? 1.0 : static_cast<double>(covered) / truePoints;
  }
};

// World point of a device point of the plot (tilt and rotation 0).
inline void WorldOf(const CSurfacePlot& p, double dx, double dy, double& x, double& y) {
  x = p.UMin + (dx - p.DevX0) * p.UStep;
  y = p.VMin + (dy - p.DevY0) * p.VStep;
}

// Distance in px from a world point to the zero set of g, to first order.
inline double DistancePx(const Fxy& g, double x, double y, double step) {
  const double h = step * 1e-3;
  const double gx = (g(x + h, y) - g(x - h, y)) / (2 * h);
  const double gy = (g(x, y + h) - g(x, y - h)) / (2 * h);
  const double grad = std::sqrt(gx * gx + gy * gy);
  const double v = std::fabs(g(x, y));
  if (grad == 0) return v == 0 ? 0 : INFINITY;
  return v / grad / step;
}

// g empty: F has no zero at all, every drawn point is far.
inline Measure Take(const CylinderPlot& plot, const Fxy& g) {
  Measure m;
  const double step = plot.UStep;
  std::vector<double> near;
  std::unordered_set<std::int64_t> cells;
  const std::int64_t stride = 1 << 20;
  auto visit = [&](double dx, double dy) {
    ++m.points;
    cells.insert(static_cast<std::int64_t>(std::floor(dx * 2)) * stride +
                 static_cast<std::int64_t>(std::floor(dy * 2)));
    if (!g) {
      ++m.far;
      return;
    }
    double x, y;
    WorldOf(plot, dx, dy, x, y);
    const double d = DistancePx(g, x, y, step);
    if (d > 1.5)
      ++m.far;
    else
      near.push_back(d);
  };
  for (const auto& l : plot.Lines) {
    const double len = std::hypot(l.x2 - l.x1, l.y2 - l.y1);
    const int n = std::max(1, static_cast<int>(std::ceil(len / 0.25)));
    for (int k = 0; k < n; ++k) visit(l.x1 + (l.x2 - l.x1) * k / n, l.y1 + (l.y2 - l.y1) * k / n);
    visit(l.x2, l.y2);
  }
  if (!near.empty()) {
    double sum = 0;
    for (double d : near) sum += d;
    m.meanDistance = sum / static_cast<double>(near.size());
    std::sort(near.begin(), near.end());
    m.p99Distance = near[static_cast<std::size_t>(0.99 * static_cast<double>(near.size() - 1))];
  }
  if (!g) return m;
  // The zero set: sign changes of g along rows and columns a quarter pixel apart.
  auto coveredAt = [&](double dx, double dy) {
    ++m.truePoints;
    const std::int64_t cx = static_cast<std::int64_t>(std::floor(dx * 2));
    const std::int64_t cy = static_cast<std::int64_t>(std::floor(dy * 2));
    for (std::int64_t a = -2; a <= 2; ++a)
      for (std::int64_t b = -2; b <= 2; ++b)
        if (cells.count((cx + a) * stride + cy + b)) {
          ++m.covered;
          return;
        }
  };
  const double lo = plot.DevX0 + 1, hi = plot.DevX0 + plot.GridWidth - 2;
  const double loY = plot.DevY0 + 1, hiY = plot.DevY0 + plot.GridHeight - 2;
  for (double a = loY; a <= hiY; a += 0.25)
    for (double b = lo; b + 0.25 <= hi; b += 0.25) {
      double x0, y0, x1, y1;
      WorldOf(plot, b, a, x0, y0);
      WorldOf(plot, b + 0.25, a, x1, y1);
      const double g0 = g(x0, y0), g1 = g(x1, y1);
      if ((g0 < 0) != (g1 < 0)) coveredAt(b + 0.25 * g0 / (g0 - g1), a);
      WorldOf(plot, a, b, x0, y0);
      WorldOf(plot, a, b + 0.25, x1, y1);
      const double h0 = g(x0, y0), h1 = g(x1, y1);
      if ((h0 < 0) != (h1 < 0)) coveredAt(a, b + 0.25 * h0 / (h0 - h1));
    }
  return m;
}

// The cases of the measure: F, the G of its zero set (empty: no zero), and its name.
struct Case {
  const char* name;
  Fxy f;
  Fxy g;
};

inline std::vector<Case> PoleAndJumpCases() {
  return {
      {"tan(x)-y", [](double x, double y) { return std::tan(x) - y; },
       [](double x, double y) { return std::sin(x) - y * std::cos(x); }},
      {"1/x-y", [](double x, double y) { return 1 / x - y; },
       [](double x, double y) { return 1 - x * y; }},
      {"1/(x^2+y^2-4)+0.5", [](double x, double y) { return 1 / (x * x + y * y - 4) + 0.5; },
       [](double x, double y) { return 0.5 * (x * x + y * y) - 1; }},
      {"1/cos(x)-2", [](double x, double) { return 1 / std::cos(x) - 2; },
       [](double x, double) { return 1 - 2 * std::cos(x); }},
      {"tan(x*y)-1", [](double x, double y) { return std::tan(x * y) - 1; },
       [](double x, double y) { return std::sin(x * y) - std::cos(x * y); }},
      {"floor(x)+0.5", [](double x, double) { return std::floor(x) + 0.5; }, Fxy()},
  };
}

inline std::vector<Case> SteepCases() {
  return {
      {"atan(200*x)", [](double x, double) { return std::atan(200 * x); },
       [](double x, double) { return x; }},
      {"1000*x^3-y", [](double x, double y) { return 1000 * x * x * x - y; },
       [](double x, double y) { return 1000 * x * x * x - y; }},
  };
}

inline std::vector<Case> AccuracyCases() {
  return {
      {"x^2+y^2-2", [](double x, double y) { return x * x + y * y - 2; },
       [](double x, double y) { return std::sqrt(x * x + y * y) - std::sqrt(2.0); }},
      {"y-0.37*x-0.1", [](double x, double y) { return y - 0.37 * x - 0.1; },
       [](double x, double y) { return y - 0.37 * x - 0.1; }},
      {"x^2/4+y^2-1", [](double x, double y) { return x * x / 4 + y * y - 1; },
       [](double x, double y) { return x * x / 4 + y * y - 1; }},
  };
}

}  // namespace zero_set
