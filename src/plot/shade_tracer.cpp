#include "plot/shade_tracer.h"

#include <algorithm>
#include <cmath>

#include "plot/region_math.h"
#include "plot/surface_plot.h"

namespace orvane::plot::shade {
namespace {

// Bisection steps after the crossing refinement, at most: each halves the bracket.
constexpr int kMaxPolishSteps = 60;

bool InRegion(const RayFrame& f, SurfaceSampler& s, double x, double y, double z) {
  return InsideClip(f.clip, x, y, z,
                    [&s](double px, double py, double pz) { return s.ClipValue(px, py, pz) != 0; });
}
// The sign of the section grid: F >= 0; not a number counts as F < 0.
inline bool Positive(double f) { return f >= 0; }
// Samples of a ray per slab: the unit of the bounds' proofs along the depth.
constexpr unsigned kSlabSamples = 32;
// How finely a step between two samples is searched for a zero they both miss (a sheet
// thinner than a step, or a surface the ray only touches): halvings of the step.
constexpr int kMaxCheckDepth = 12;
// Whether the sampler proves signs over boxes at all (BoxSigns answers).
bool CanBound(SurfaceSampler& s) {
  const double lo = -1, hi = 1;
  signed char sign = 0;
  return s.BoxSigns(&lo, &hi, &lo, &hi, &lo, &hi, 1, &sign);
}

}  // namespace

RayFrame MakeFrame(const CSurfacePlot& p) {
  RayFrame f{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) f.r[i][j] = p.Rotation[i][j];
  f.uMin = p.UMin;
  f.vMin = p.VMin;
  f.uStep = p.UStep;
  f.vStep = p.VStep;
  f.wMin = p.WMin;
  f.wMax = p.WMax;
  const double depth = p.WMax - p.WMin;
  const double pixels = p.UStep > 0 ? depth / p.UStep : 0;
  double steps = std::ceil(pixels * kShadeSamplesPerPixel);
  if (!(steps >= kShadeMinSteps)) steps = kShadeMinSteps;
  if (steps > kShadeMaxSteps) steps = kShadeMaxSteps;
  f.steps = static_cast<unsigned>(steps);
  f.dw = depth / f.steps;
  f.height = static_cast<int>(static_cast<std::int64_t>(p.DevY1) - p.DevY0);
  f.clip = p.ClipRegionOf();
  f.size = std::max({p.UMax - p.UMin, p.VMax - p.VMin, depth});
  return f;
}
RayTracer::RayTracer(const RayFrame& frame, SurfaceSampler& sampler, bool cutFaces)
    : f_(frame), s_(sampler), cutFaces_(cutFaces), bounded_(CanBound(sampler)) {}

void RayTracer::Hit(Ray& ray, ShadeHit::Kind kind, double w, bool positiveSide) {
  ray.done = true;
  ray.refining = false;
  ray.hit.kind = kind;
  ray.hit.w = w;
  ray.hit.positiveSide = positiveSide;
  World(ray, w, ray.hit.x, ray.hit.y, ray.hit.z);
}

void RayTracer::StartCrossing(Ray& ray, double w0, double f0, double w1, double f1) {
  ray.refining = true;
  ray.polishing = false;
  ray.w0 = w0;
  ray.w1 = w1;
  ray.bracket.Start(f0, f1);
}

void RayTracer::PushBox(double u0, double u1, double v0, double v1, double w0, double w1) {
  // The world box of a view box: its centre turned, and each half extent spread over the
  // world axes by the absolute rotation.
  const double cu = 0.5 * (u0 + u1), cv = 0.5 * (v0 + v1), cw = 0.5 * (w0 + w1);
  const double hu = 0.5 * std::fabs(u1 - u0), hv = 0.5 * std::fabs(v1 - v0),
               hw = 0.5 * std::fabs(w1 - w0);
  double lo[3], hi[3];
  for (int a = 0; a < 3; ++a) {
    const double c = cu * f_.r[0][a] + cv * f_.r[1][a] + cw * f_.r[2][a];
    const double h =
        hu * std::fabs(f_.r[0][a]) + hv * std::fabs(f_.r[1][a]) + hw * std::fabs(f_.r[2][a]);
    // Widened by a few units in the last place of the largest term, so that the rounded
    // world point of every sample inside lies inside the box.
    const double scale = std::fabs(c) + h + std::fabs(cu) + std::fabs(cv) + std::fabs(cw);
    const double slack = scale * 1e-14;
    lo[a] = c - h - slack;
    hi[a] = c + h + slack;
  }
  bx0_.push_back(lo[0]);
  bx1_.push_back(hi[0]);
  by0_.push_back(lo[1]);
  by1_.push_back(hi[1]);
  bz0_.push_back(lo[2]);
  bz1_.push_back(hi[2]);
}

void RayTracer::Signs(std::vector<int>& signs) {
  const std::size_t n = bx0_.size();
  sign8_.resize(n);
  if (!s_.BoxSigns(bx0_.data(), bx1_.data(), by0_.data(), by1_.data(), bz0_.data(), bz1_.data(), n,
                   sign8_.data()))
    std::fill(sign8_.begin(), sign8_.end(), static_cast<signed char>(0));
  signs.assign(sign8_.begin(), sign8_.end());
  bx0_.clear();
  bx1_.clear();
  by0_.clear();
  by1_.clear();
  bz0_.clear();
  bz1_.clear();
}

double RayTracer::ValueAt(const Ray& ray, double w) {
  double x, y, z;
  World(ray, w, x, y, z);
  double f;
  s_.Values(&x, &y, &z, &f, 1);
  ++values_;
  return f;
}

void RayTracer::CrossBound(Ray& ray, double w0, double f0, double w1, double f1, bool wasIn) {
  // in: the end inside the region; out: the one outside.
  double in = wasIn ? w0 : w1, out = wasIn ? w1 : w0;
  for (int i = 0; i < 80; ++i) {
    const double mid = 0.5 * (in + out);
    if (!(mid != in && mid != out) || std::fabs(out - in) <= kShadeDepthTolerance * f_.size) break;
    double x, y, z;
    World(ray, mid, x, y, z);
    (InRegion(f_, s_, x, y, z) ? in : out) = mid;
  }
  const double fb = ValueAt(ray, in);
  double a, fa, b, fb2;
  if (wasIn) {
    if (Positive(f0) != Positive(fb)) {
      StartCrossing(ray, w0, f0, in, fb);
    } else if (ray.checks && HiddenCrossing(ray, w0, f0, in, fb, a, fa, b, fb2)) {
      StartCrossing(ray, a, fa, b, fb2);
    }
    return;
  }
  if (cutFaces_ && !Positive(fb)) {
    Hit(ray, ShadeHit::kCut, in, false);
  } else if (Positive(fb) != Positive(f1)) {
    StartCrossing(ray, in, fb, w1, f1);
  } else if (ray.checks && HiddenCrossing(ray, in, fb, w1, f1, a, fa, b, fb2)) {
    StartCrossing(ray, a, fa, b, fb2);
  }
}

int RayTracer::SegmentSign(const Ray& ray, double w0, double w1) {
  PushBox(ray.u, ray.u, ray.v, ray.v, w0, w1);
  Signs(one_);
  return one_[0];
}

bool RayTracer::HiddenCrossing(const Ray& ray, double w0, double f0, double w1, double f1,
                               double& a, double& fa, double& b, double& fb) {
  struct Piece {
    double w0, f0, w1, f1;
    int depth;
  };
  Piece stack[2 * kMaxCheckDepth + 2];
  int top = 0;
  stack[top++] = {w0, f0, w1, f1, 0};
  while (top > 0) {
    const Piece p = stack[--top];
    if (p.depth >= kMaxCheckDepth) continue;
    // The whole step is known to be unproven; its halves are tried.
    if (p.depth > 0 && SegmentSign(ray, p.w0, p.w1) != 0) continue;
    const double mid = 0.5 * (p.w0 + p.w1);
    if (!(mid > p.w0 && mid < p.w1)) continue;
    const double fm = ValueAt(ray, mid);
    if (Positive(fm) != Positive(p.f0)) {
      a = p.w0;
      fa = p.f0;
      b = mid;
      fb = fm;
      return true;
    }
    // The back half first onto the stack, so that the front half is searched first.
    stack[top++] = {mid, fm, p.w1, p.f1, p.depth + 1};
    stack[top++] = {p.w0, p.f0, mid, fm, p.depth + 1};
  }
  return false;
}

// Takes the next sample, up to limit, of every marching ray that is neither done nor
// refining, and starts the refinement of each sign change found between two samples in
// the region.
void RayTracer::March(Ray* rays, std::size_t count, unsigned limit) {
  Clear();
  index_.clear();
  for (std::size_t i = 0; i < count; ++i) {
    Ray& ray = rays[i];
    if (ray.done || ray.refining || !ray.marching) continue;
    const unsigned k = ray.started ? ray.k + 1 : 0;
    if (k > limit) continue;
    double x, y, z;
    World(ray, Depth(k), x, y, z);
    Push(x, y, z);
    index_.push_back(static_cast<std::uint32_t>(i));
  }
  if (index_.empty()) return;
  Evaluate(index_.size());
  checks_.clear();
  bounds_.clear();
  for (std::size_t n = 0; n < index_.size(); ++n) {
    Ray& ray = rays[index_[n]];
    const double fk = out_[n];
    const bool in = InRegion(f_, s_, x_[n], y_[n], z_[n]);
    const unsigned k = ray.started ? ray.k + 1 : 0;
    const bool entering = in && !(ray.started && ray.in);
    const bool both = in && ray.started && ray.in;
    const double wPrev = ray.started ? Depth(ray.k) : 0;
    if (ray.started && in != ray.in) {
      // The region's bound lies between the two samples: the part of the step inside it
      // is looked at up to the bound, once the batch's other steps are done.
      bounds_.push_back({index_[n], wPrev, ray.f, Depth(k), fk, ray.known, ray.in});
      ray.known = true;
      ray.k = k;
      ray.f = fk;
      ray.in = in;
      continue;
    }
    // After a proven slab only the sign of its last sample is kept: its value is taken
    // when a crossing needs it.
    const bool change = both && Positive(ray.f) != Positive(fk);
    const double fPrev = change && !ray.known ? ValueAt(ray, wPrev) : ray.f;
    const bool prevKnown = ray.known || change;
    ray.known = true;
    ray.k = k;
    ray.f = fk;
    ray.in = in;
    ray.started = true;
    if (entering) {
      // The region cuts the solid (F < 0) here: a flat face.
      if (cutFaces_ && !Positive(fk)) Hit(ray, ShadeHit::kCut, Depth(k), false);
      continue;
    }
    if (change) {
      StartCrossing(ray, wPrev, fPrev, Depth(k), fk);
    } else if (both && ray.checks) {
      checks_.push_back({index_[n], wPrev, fPrev, Depth(k), fk, prevKnown, true});
      PushBox(ray.u, ray.u, ray.v, ray.v, wPrev, Depth(k));
    }
  }
  // The steps whose bounds prove no zero are done; the others are searched. (First: the
  // searches below prove boxes of their own.)
  if (!checks_.empty()) Signs(signs_);
  for (std::size_t n = 0; n < checks_.size(); ++n) {
    if (signs_[n] != 0) continue;
    const Check& c = checks_[n];
    Ray& ray = rays[c.ray];
    double a, fa, b, fb;
    if (!HiddenCrossing(ray, c.w0, c.f0, c.w1, c.f1, a, fa, b, fb)) continue;
    if (a == c.w0 && !c.known) fa = ValueAt(ray, a);
    StartCrossing(ray, a, fa, b, fb);
  }
  for (const Check& c : bounds_) {
    Ray& ray = rays[c.ray];
    CrossBound(ray, c.w0, c.known ? c.f0 : ValueAt(ray, c.w0), c.w1, c.f1, c.wasIn);
  }
}

// One probe for every ray that refines a crossing; rays whose refinement has ended are
// resolved here (a hit, or on behind a pole).
void RayTracer::Refine(Ray* rays, std::size_t count) {
  Clear();
  index_.clear();
  for (std::size_t i = 0; i < count; ++i) {
    Ray& ray = rays[i];
    if (!ray.refining) continue;
    const double w0 = ray.w0, w1 = ray.w1;
    const EdgeBracket& b = ray.bracket;
    if (!ray.polishing && b.state != EdgeBracket::kPending) {
      if (b.state == EdgeBracket::kNoZero) {
        // A pole or a jump: no surface here; the ray goes on behind it.
        ray.refining = false;
        continue;
      }
      if (b.t == 0 || b.t == 1) {
        // A sample exactly on the surface.
        Hit(ray, ShadeHit::kSurface, b.t == 0 ? w0 : w1, b.loPositive);
        continue;
      }
      // A zero: narrowed further by bisection on the signs, from the refinement's bracket.
      ray.polishing = true;
      ray.polishSteps = 0;
      ray.lo = w0 + (w1 - w0) * b.lo;
      ray.hi = w0 + (w1 - w0) * b.hi;
      ray.flo = b.flo;
      ray.fhi = b.fhi;
    }
    double w;
    if (ray.polishing) {
      const double width = ray.hi - ray.lo;
      if (!(width > kShadeDepthTolerance * f_.size) || ray.polishSteps >= kMaxPolishSteps) {
        double t = refiner_detail::FalsePosition(ray.lo, ray.flo, ray.hi, ray.fhi);
        if (!(t >= ray.lo && t <= ray.hi)) t = 0.5 * (ray.lo + ray.hi);
        Hit(ray, ShadeHit::kSurface, t, b.loPositive);
        continue;
      }
      w = 0.5 * (ray.lo + ray.hi);
    } else {
      ray.probe = b.Probe();
      w = w0 + (w1 - w0) * ray.probe;
    }
    double x, y, z;
    World(ray, w, x, y, z);
    Push(x, y, z);
    index_.push_back(static_cast<std::uint32_t>(i));
  }
  if (index_.empty()) return;
  Evaluate(index_.size());
  for (std::size_t n = 0; n < index_.size(); ++n) {
    Ray& ray = rays[index_[n]];
    const double fw = out_[n];
    if (!ray.polishing) {
      ray.bracket.Take(ray.probe, fw);
      if (ray.bracket.state == EdgeBracket::kZero && fw == 0)
        Hit(ray, ShadeHit::kSurface, ray.w0 + (ray.w1 - ray.w0) * ray.probe,
            ray.bracket.loPositive);
      continue;
    }
    ++ray.polishSteps;
    const double w = 0.5 * (ray.lo + ray.hi);
    if (fw == 0) {
      Hit(ray, ShadeHit::kSurface, w, ray.bracket.loPositive);
    } else if (Positive(fw) == ray.bracket.loPositive) {
      ray.lo = w;
      ray.flo = fw;
    } else {
      ray.hi = w;
      ray.fhi = fw;
    }
  }
}

// Samples k0..k1 of every ray not done. Where the bounds prove one sign of F over the
// slab and the step into it (the tile's box, else the ray's own segment), no sample
// inside can change sign,
// so the ray takes only sample k1, unless the sample before the slab differs in sign or
// a cut face may start inside it; every other ray takes every sample and looks between
// them for zeros they step over. The hits are the same as with every sample taken.
void RayTracer::Slab(Ray* rays, std::size_t count, unsigned k0, unsigned k1) {
  // From the sample before the slab: the step into the slab is proven with it.
  const double w0 = Depth(k0 > 0 ? k0 - 1 : 0), w1 = Depth(k1);
  for (std::size_t i = 0; i < count; ++i) {
    rays[i].marching = true;
    rays[i].checks = bounded_;
  }
  if (bounded_) {
    double u0 = INFINITY, u1 = -INFINITY, v0 = INFINITY, v1 = -INFINITY;
    index_.clear();
    for (std::size_t i = 0; i < count; ++i) {
      if (rays[i].done) continue;
      u0 = std::min(u0, rays[i].u);
      u1 = std::max(u1, rays[i].u);
      v0 = std::min(v0, rays[i].v);
      v1 = std::max(v1, rays[i].v);
      index_.push_back(static_cast<std::uint32_t>(i));
    }
    if (index_.empty()) return;
    PushBox(u0, u1, v0, v1, w0, w1);
    Signs(signs_);
    const int tileSign = signs_[0];
    std::vector<std::uint32_t> open = index_;
    if (tileSign == 0) {
      for (std::uint32_t i : open) PushBox(rays[i].u, rays[i].u, rays[i].v, rays[i].v, w0, w1);
      Signs(signs_);
    }
    for (std::size_t n = 0; n < open.size(); ++n) {
      Ray& ray = rays[open[n]];
      const int sign = tileSign != 0 ? tileSign : signs_[n];
      if (sign == 0) continue;
      // The sample before the slab of the other sign: the crossing lies between it and
      // sample k0, which the ray takes in the ordinary way.
      const bool before = ray.started && ray.in && Positive(ray.f) != (sign > 0);
      const bool cut = cutFaces_ && sign < 0 && f_.clip.shape != ClipShape::None;
      if (before || cut || (!ray.started && cutFaces_ && sign < 0)) {
        ray.checks = false;  // one sign inside: nothing hides between its samples
        continue;
      }
      // Straight to the slab's last sample, whose sign is proven: none inside changes
      // sign, so nothing there is evaluated.
      ray.checks = false;
      double x, y, z;
      World(ray, w1, x, y, z);
      ray.k = k1;
      ray.started = true;
      ray.in = InRegion(f_, s_, x, y, z);
      ray.f = sign > 0 ? 1.0 : -1.0;
      ray.known = false;
    }
  }
  for (;;) {
    bool refining = false, open = false;
    for (std::size_t i = 0; i < count; ++i) {
      const Ray& ray = rays[i];
      if (ray.refining) refining = true;
      if (!ray.done && !ray.refining && ray.marching && (!ray.started || ray.k < k1)) open = true;
    }
    if (refining) {
      Refine(rays, count);
      continue;
    }
    if (!open) break;
    March(rays, count, k1);
  }
}

// The normals of the surface hits: the gradient by central differences, in view
// coordinates, turned toward the eye (negative w). A gradient that is not finite or zero
// faces the eye.
void RayTracer::Normals(Ray* rays, std::size_t count) {
  Clear();
  index_.clear();
  const double h = kShadeGradientStep * f_.size;
  for (std::size_t i = 0; i < count; ++i) {
    const ShadeHit& hit = rays[i].hit;
    if (hit.kind != ShadeHit::kSurface) continue;
    Push(hit.x + h, hit.y, hit.z);
    Push(hit.x - h, hit.y, hit.z);
    Push(hit.x, hit.y + h, hit.z);
    Push(hit.x, hit.y - h, hit.z);
    Push(hit.x, hit.y, hit.z + h);
    Push(hit.x, hit.y, hit.z - h);
    index_.push_back(static_cast<std::uint32_t>(i));
  }
  if (index_.empty()) return;
  Evaluate(x_.size());
  for (std::size_t n = 0; n < index_.size(); ++n) {
    ShadeHit& hit = rays[index_[n]].hit;
    const double* v = out_.data() + 6 * n;
    const double gx = v[0] - v[1], gy = v[2] - v[3], gz = v[4] - v[5];
    double nu = f_.r[0][0] * gx + f_.r[0][1] * gy + f_.r[0][2] * gz;
    double nv = f_.r[1][0] * gx + f_.r[1][1] * gy + f_.r[1][2] * gz;
    double nw = f_.r[2][0] * gx + f_.r[2][1] * gy + f_.r[2][2] * gz;
    const double len = std::sqrt(nu * nu + nv * nv + nw * nw);
    if (!(len > 0) || !std::isfinite(len)) {
      hit.nu = 0;
      hit.nv = 0;
      hit.nw = -1;
      continue;
    }
    nu /= len;
    nv /= len;
    nw /= len;
    if (nw > 0) {
      nu = -nu;
      nv = -nv;
      nw = -nw;
    }
    hit.nu = nu;
    hit.nv = nv;
    hit.nw = nw;
  }
}

void RayTracer::Trace(Ray* rays, std::size_t count) {
  for (unsigned k0 = 0; k0 <= f_.steps; k0 += kSlabSamples) {
    const unsigned k1 = std::min(k0 + kSlabSamples - 1, f_.steps);
    bool open = false;
    for (std::size_t i = 0; i < count && !open; ++i) open = !rays[i].done;
    if (!open) break;
    Slab(rays, count, k0, k1);
  }
  for (std::size_t i = 0; i < count; ++i) rays[i].done = true;
  Normals(rays, count);
}

}  // namespace orvane::plot::shade
