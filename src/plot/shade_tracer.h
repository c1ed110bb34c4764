#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "plot/crossing_refiner.h"
#include "plot/plot_engine.h"
#include "plot/region_math.h"
#include "plot/shaded_picture.h"

class CSurfacePlot;

// The rays of the shaded picture (shaded_picture.h says how they are traced): the frame
// they are traced in, one ray's state, and the tracer that takes a batch of rays to
// their hits with one sampler. Used by shaded_picture.cpp on each of its threads.
namespace orvane::plot::shade {

// Everything a ray needs of the plotter, copied once so that threads read no plotter.
struct RayFrame {
  double r[3][3];
  double uMin, vMin, uStep, vStep;
  double wMin, wMax, dw;
  unsigned steps;
  int height;       // device rows of the window: pixel row r is device row height - r
  ClipRegion clip;  // the plot's region test
  double size;      // the region's extent, for the tolerances
};

RayFrame MakeFrame(const CSurfacePlot& p);

// One ray being traced.
struct Ray {
  double u, v;
  unsigned k = 0;        // the last sample taken
  double f = 0;          // F at it, or only its sign when not known
  bool known = true;     // f is the value, not just its sign (after a proven slab)
  bool in = false;       // it lies in the region
  bool started = false;  // a sample has been taken
  bool done = false;
  bool marching = false;  // takes every sample of the slab (its sign is not proven)
  bool checks = false;    // and looks between its samples for zeros they step over
  EdgeBracket bracket;    // while refining a crossing between w0 and w1
  bool refining = false;
  bool polishing = false;
  double w0 = 0, w1 = 0;
  double probe = 0;  // the bracket's probe being evaluated
  int polishSteps = 0;
  double lo = 0, hi = 0, flo = 0, fhi = 0;  // the depths and values while polishing
  ShadeHit hit;
};
class RayTracer {
 public:
  RayTracer(const RayFrame& frame, SurfaceSampler& sampler, bool cutFaces);

  // Traces rays[0..count) to their hits.
  void Trace(Ray* rays, std::size_t count);
  std::uint64_t values() const { return values_; }

 private:
  void World(const Ray& ray, double w, double& x, double& y, double& z) const {
    x = ray.u * f_.r[0][0] + ray.v * f_.r[1][0] + w * f_.r[2][0];
    y = ray.u * f_.r[0][1] + ray.v * f_.r[1][1] + w * f_.r[2][1];
    z = ray.u * f_.r[0][2] + ray.v * f_.r[1][2] + w * f_.r[2][2];
  }
  double Depth(unsigned k) const { return k == f_.steps ? f_.wMax : f_.wMin + k * f_.dw; }
  void Evaluate(std::size_t n) {
    out_.resize(n);
    s_.Values(x_.data(), y_.data(), z_.data(), out_.data(), n);
    values_ += n;
  }
  void Push(double x, double y, double z) {
    x_.push_back(x);
    y_.push_back(y);
    z_.push_back(z);
  }
  void Clear() {
    x_.clear();
    y_.clear();
    z_.clear();
  }
  // The box of view-space (u, v, w) ranges in world coordinates, pushed for Bounds.
  void PushBox(double u0, double u1, double v0, double v1, double w0, double w1);
  // The proven sign of F over the pushed boxes: 1, -1, or 0 for none.
  void Signs(std::vector<int>& signs);
  void Slab(Ray* rays, std::size_t count, unsigned k0, unsigned k1);
  void March(Ray* rays, std::size_t count, unsigned limit);
  void Refine(Ray* rays, std::size_t count);
  void Normals(Ray* rays, std::size_t count);
  void Hit(Ray& ray, ShadeHit::Kind kind, double w, bool positiveSide);
  void StartCrossing(Ray& ray, double w0, double f0, double w1, double f1);
  // Between two samples of one sign, both in the region: a zero they both step over.
  // Returns true with the first such sign change found (a, fa)..(b, fb), searched front
  // to back by halving the step where the bounds cannot prove one sign.
  bool HiddenCrossing(const Ray& ray, double w0, double f0, double w1, double f1, double& a,
                      double& fa, double& b, double& fb);
  double ValueAt(const Ray& ray, double w);
  // A step from w0 to w1 that leaves (wasIn) or enters the region: the bound is found by
  // bisection of the region test, and the part inside is searched as a step of its own;
  // entering the solid (F < 0) there is a cut face.
  void CrossBound(Ray& ray, double w0, double f0, double w1, double f1, bool wasIn);
  int SegmentSign(const Ray& ray, double w0, double w1);

  const RayFrame& f_;
  SurfaceSampler& s_;
  bool cutFaces_;
  bool bounded_;
  std::vector<double> x_, y_, z_, out_;
  std::vector<double> bx0_, bx1_, by0_, by1_, bz0_, bz1_;
  std::vector<signed char> sign8_;
  std::vector<int> signs_, one_;
  // Steps between two samples of one sign, to be proven free of zeros.
  struct Check {
    std::uint32_t ray;
    double w0, f0, w1, f1;
    bool known;  // f0 is the value, not only its sign
    bool wasIn;  // a step across the region's bound: it starts inside
  };
  std::vector<Check> checks_, bounds_;
  std::vector<std::uint32_t> index_;
  std::uint64_t values_ = 0;
};

}  // namespace orvane::plot::shade
