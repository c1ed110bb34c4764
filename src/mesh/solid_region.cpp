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
      for (std::size_t i = 0; i < n; ++i) {
        const double f = out[i];
        out[i] = f >= 0 ? -f - tiny : f < 0 ? -f : kInfinity;
      }
    }
    return;
  }
  const double half = shape_.thickness / 2;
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

namespace {

// The signed distance from p to a sphere and to a box, with gradients.
double SphereDistance(const double p[3], const double c[3], double r, double g[3]) {
  const double d[3] = {p[0] - c[0], p[1] - c[1], p[2] - c[2]};
  const double n = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  for (int k = 0; k < 3; ++k) g[k] = n > 0 ? d[k] / n : 0;
  return n - r;
}

double BoxDistance(const double p[3], const double lo[3], const double hi[3], double g[3]) {
  double q[3], outside = 0, inside = -kInfinity;
  int nearest = 0;
  for (int k = 0; k < 3; ++k) {
    const double c = 0.5 * (lo[k] + hi[k]), h = 0.5 * (hi[k] - lo[k]);
    q[k] = std::fabs(p[k] - c) - h;
    if (q[k] > 0) outside += q[k] * q[k];
    if (q[k] > inside) {
      inside = q[k];
      nearest = k;
    }
  }
  if (outside > 0) {
    const double n = std::sqrt(outside);
    for (int k = 0; k < 3; ++k)
      g[k] = q[k] > 0 ? std::copysign(q[k] / n, p[k] - 0.5 * (lo[k] + hi[k])) : 0;
    return n;
  }
  for (int k = 0; k < 3; ++k)
    g[k] = k == nearest ? std::copysign(1.0, p[k] - 0.5 * (lo[k] + hi[k])) : 0;
  return inside;
}

}  // namespace

double RegionTest::Distance(const double p[3], double gradient[3]) const {
  const MeshRegion& r = region_;
  const double lo[3] = {r.xMin, r.yMin, r.zMin}, hi[3] = {r.xMax, r.yMax, r.zMax};
  const double c[3] = {r.cx, r.cy, r.cz};
  double d = r.sphere ? SphereDistance(p, c, r.radius, gradient) : BoxDistance(p, lo, hi, gradient);
  if (clip_.shape == orvane::plot::ClipShape::None ||
      (clip_.shape == orvane::plot::ClipShape::Function && !clipFunction_))
    return d;
  if (clip_.shape == orvane::plot::ClipShape::Function)
    return std::numeric_limits<double>::quiet_NaN();
  double g[3];
  double e = clip_.shape == orvane::plot::ClipShape::Box ? BoxDistance(p, lo, hi, g)
                                                         : SphereDistance(p, c, r.radius, g);
  if (clip_.invert) {
    e = -e;
    for (double& v : g) v = -v;
  }
  if (e > d) {
    d = e;
    for (int k = 0; k < 3; ++k) gradient[k] = g[k];
  }
  return d;
}

bool RegionTest::SurfaceAt(const double p[3], Surface& surface) const {
  const MeshRegion& r = region_;
  const double lo[3] = {r.xMin, r.yMin, r.zMin}, hi[3] = {r.xMax, r.yMax, r.zMax};
  double best = kInfinity;
  auto sphere = [&] {
    const double d =
        std::fabs(std::sqrt((p[0] - r.cx) * (p[0] - r.cx) + (p[1] - r.cy) * (p[1] - r.cy) +
                            (p[2] - r.cz) * (p[2] - r.cz)) -
                  r.radius);
    if (d < best) {
      best = d;
      surface.sphere = true;
      surface.centre[0] = r.cx;
      surface.centre[1] = r.cy;
      surface.centre[2] = r.cz;
      surface.radius = r.radius;
    }
  };
  auto box = [&] {
    for (int k = 0; k < 3; ++k)
      for (const double at : {lo[k], hi[k]}) {
        // Distance to the face's rectangle, not the whole plane.
        double d2 = (p[k] - at) * (p[k] - at);
        for (int e = 0; e < 3; ++e)
          if (e != k) {
            const double q = std::max({lo[e] - p[e], p[e] - hi[e], 0.0});
            d2 += q * q;
          }
        if (std::sqrt(d2) < best) {
          best = std::sqrt(d2);
          surface.sphere = false;
          surface.axis = k;
          surface.at = at;
        }
      }
  };
  if (r.sphere) sphere();
  const orvane::plot::ClipShape shape = clip_.shape;
  if (shape == orvane::plot::ClipShape::Function && clipFunction_) return false;
  if (shape == orvane::plot::ClipShape::Box) box();
  if (shape == orvane::plot::ClipShape::Sphere) sphere();
  return best < kInfinity;
}
