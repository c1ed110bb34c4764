#include "mesh/solid_region.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "plot/region_math.h"
#include "plot/surface_plot.h"

using orvane::plot::InsideBox;
using orvane::plot::InsideSphere;

namespace {

// Points of one round of the shell's seven-point stencil.
constexpr std::size_t kShellChunk = 512;
// Bisection steps of RegionTest::Crossing: the point is then within 2^-48 of the segment.
constexpr int kRegionBisections = 48;

constexpr double kInfinity = std::numeric_limits<double>::infinity();

}  // namespace

MeshRegion RegionOfPlot(const CSurfacePlot& plot) {
  MeshRegion r;
  r.xMin = plot.XMin;
  r.xMax = plot.XMax;
  r.yMin = plot.YMin;
  r.yMax = plot.YMax;
  r.zMin = plot.ZMin;
  r.zMax = plot.ZMax;
  r.sphere = plot.UseSpherical != 0;
  r.cx = plot.SphereXCenter;
  r.cy = plot.SphereYCenter;
  r.cz = plot.SphereZCenter;
  r.radius = plot.SphereRadius;
  r.clipMode = plot.ClipMode;
  r.invertClip = plot.InvertClip != 0;
  return r;
}

SolidField::SolidField(SurfaceSampler& sampler, const SolidShape& shape, const double step[3])
    : sampler_(&sampler), shape_(shape), step_{step[0], step[1], step[2]} {
  // Only the shell needs these buffers; a plain side is sampled straight into out. Values relies
  // on the size of seven entries for each point of a full round.
  if (shape_.thickness > 0) {
    px_.resize(7 * kShellChunk);
    py_.resize(7 * kShellChunk);
    pz_.resize(7 * kShellChunk);
    pf_.resize(7 * kShellChunk);
  }
}

bool SolidField::BoxSigns(const double* xLo, const double* xHi, const double* yLo,
                          const double* yHi, const double* zLo, const double* zHi, std::size_t n,
                          signed char* sign) {
  // The shell's value depends on F's gradient, which the bounds do not cover.
  if (shape_.thickness > 0 || !sampler_->BoxSigns(xLo, xHi, yLo, yHi, zLo, zHi, n, sign))
    return false;
  // F > 0 is outside the solid F < 0 and inside the solid F >= 0.
  if (shape_.side == MeshSolid::Positive)
    for (std::size_t i = 0; i < n; ++i) sign[i] = static_cast<signed char>(-sign[i]);
  return true;
}

void SolidField::Values(const double* x, const double* y, const double* z, double* out,
                        std::size_t n) {
  if (shape_.thickness <= 0) {
    sampler_->Values(x, y, z, out, n);
    if (shape_.side == MeshSolid::Positive) {
      // Solid exactly where F >= 0: F = 0 must land below zero, and not a number
      // (counted as F < 0) above it, at infinity so that refinement bisects there.
      const double tiny = std::numeric_limits<double>::denorm_min();
      // F = 2 becomes -2, since tiny is lost in rounding, and F = 0 becomes -tiny, so both are
      // solid; F = -3 becomes 3 and is not.
      for (std::size_t i = 0; i < n; ++i) {
        const double f = out[i];
        out[i] = f >= 0 ? -f - tiny : f < 0 ? -f : kInfinity;
      }
    }
    return;
  }
  const double half = shape_.thickness / 2;
  // Rounds keep the buffers at a fixed size whatever n is: 1200 points run as 512, 512 and 176.
  for (std::size_t start = 0; start < n; start += kShellChunk) {
    const std::size_t count = std::min(kShellChunk, n - start);
    for (std::size_t i = 0; i < count; ++i) {
      const double px = x[start + i], py = y[start + i], pz = z[start + i];
      double* qx = &px_[7 * i];
      double* qy = &py_[7 * i];
      double* qz = &pz_[7 * i];
      for (int k = 0; k < 7; ++k) {
        qx[k] = px;
        qy[k] = py;
        qz[k] = pz;
      }
      // The pairs 1-2, 3-4 and 5-6 lie one grid step either side of the point along x, y and z;
      // the differences below depend on this order.
      qx[1] = px + step_[0];
      qx[2] = px - step_[0];
      qy[3] = py + step_[1];
      qy[4] = py - step_[1];
      qz[5] = pz + step_[2];
      qz[6] = pz - step_[2];
    }
    sampler_->Values(px_.data(), py_.data(), pz_.data(), pf_.data(), 7 * count);
    for (std::size_t i = 0; i < count; ++i) {
      const double* f = &pf_[7 * i];
      const double gx = (f[1] - f[2]) / (2 * step_[0]);
      const double gy = (f[3] - f[4]) / (2 * step_[1]);
      const double gz = (f[5] - f[6]) / (2 * step_[2]);
      // Negative exactly when |F| / |grad F| < half, but without a division that a zero gradient
      // would spoil. With F = 0.2, a gradient of length 4 and thickness 0.2, v is 0.2 - 0.1 * 4 =
      // -0.2, so the point is solid.
      const double v = std::fabs(f[0]) - half * std::sqrt(gx * gx + gy * gy + gz * gz);
      // Not a number (F undefined there) is outside the shell.
      out[start + i] = std::isnan(v) ? kInfinity : v;
    }
  }
}

RegionTest::RegionTest(const MeshRegion& region, SurfaceSampler& sampler)
    : region_(region), sampler_(&sampler), clipFunction_(sampler.HasClipFunction()) {
  clip_.shape = orvane::plot::ClipShapeOf(region.clipMode);
  clip_.invert = region.invertClip;
  clip_.xMin = region.xMin;
  clip_.xMax = region.xMax;
  clip_.yMin = region.yMin;
  clip_.yMax = region.yMax;
  clip_.zMin = region.zMin;
  clip_.zMax = region.zMax;
  clip_.cx = region.cx;
  clip_.cy = region.cy;
  clip_.cz = region.cz;
  clip_.radius = region.radius;
}

bool RegionTest::Inside(double x, double y, double z) {
  const MeshRegion& r = region_;
  const bool inRegion = r.sphere
                            ? InsideSphere(x, y, z, r.cx, r.cy, r.cz, r.radius)
                            : InsideBox(x, y, z, r.xMin, r.xMax, r.yMin, r.yMax, r.zMin, r.zMax);
  if (!inRegion) return false;
  // Without a clip function of the sampler every point passes it, as the plotter's
  // default clip function does.
  return orvane::plot::InsideClip(clip_, x, y, z, [this](double cx, double cy, double cz) {
    return !clipFunction_ || sampler_->ClipValue(cx, cy, cz) != 0;
  });
}

// Keeps lo inside and hi outside, so a must pass the test and b fail it. With the boundary at 0.3,
// t = 0.5 lowers hi, 0.25 raises lo and 0.375 lowers hi again. If the test changes several times
// along the segment, one of the changes is found.
double RegionTest::Crossing(const double a[3], const double b[3]) {
  double lo = 0, hi = 1;
  for (int k = 0; k < kRegionBisections; ++k) {
    const double t = (lo + hi) / 2;
    if (Inside(a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]), a[2] + t * (b[2] - a[2])))
      lo = t;
    else
      hi = t;
  }
  return (lo + hi) / 2;
}
