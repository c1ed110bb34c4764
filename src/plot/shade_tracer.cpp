#include "plot/shade_tracer.h"

#include <algorithm>
#include <cmath>

#include "plot/region_math.h"
#include "plot/surface_plot.h"

namespace orvane::plot::shade {
namespace {

// Bisection steps after the crossing refinement, at most: each halves the bracket.
constexpr int kMaxPolishSteps = 60;
// Samples of a ray per slab: the unit of the bounds' proofs along the depth.
constexpr unsigned kSlabSamples = 32;
// How finely a step between two samples is searched for a zero they both miss (a sheet
// thinner than a step, or a surface the ray only touches): halvings of the step.
constexpr int kMaxCheckDepth = 12;
// Pieces a search keeps at most: one waiting half per halving, and the one looked at.
constexpr std::size_t kStack = kMaxCheckDepth + 2;
// The groups of neighbouring rays bounded together below the whole batch.
constexpr std::size_t kGroupSizes[] = {64, 16};
// The shortest segment bounded over a group rather than one ray, and the entries of a
// slab in the finest group's table: the slab, its halves, quarters and eighths.
constexpr unsigned kGroupSegment = kSlabSamples / 8;
constexpr unsigned kEntriesPerSlab = 15;
// A group's sign for a slab before it is known.
constexpr std::int8_t kUnasked = 2, kAsked = 3;

// The phases of a ray (Ray::phase).
enum Phase : std::uint8_t {
  kSlab,          // at the start of slab Ray::slab: its groups' bounds
  kProve,         // the bound of the segment to Ray::target is in Ray::sign
  kSampled,       // F at the next sample is in value[0]
  kChange,        // the same, with F at sample k (only its sign was known) in value[0]
  kBound,         // F at the region's bound in value[0], at the step's start in value[1]
  kNext,          // sample k handled: on to the next segment
  kHidden,        // the search of a step for a hidden zero: the next piece
  kHiddenAnswer,  // F at the piece's middle in value[0], its bound in Ray::sign
  kHiddenFound,   // F at the search's start in value[0]
  kRefine,        // refining a crossing: the next probe
  kRefineAnswer,  // F at the probe in value[0]
  kDone,
};

// The sign of the section grid: F >= 0; not a number counts as F < 0.
inline bool Positive(double f) { return f >= 0; }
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
    : f_(frame), s_(sampler), cutFaces_(cutFaces), bounded_(CanBound(sampler)) {
  for (int a = 0; a < 3; ++a) absR2_[a] = std::fabs(f_.r[2][a]);
}

unsigned RayTracer::SlabFirst(unsigned j) const { return j * kSlabSamples; }
unsigned RayTracer::SlabLast(unsigned j) const {
  return std::min(j * kSlabSamples + kSlabSamples, f_.steps);
}

bool RayTracer::In(Ray& ray) {
  if (ray.inStale) {
    ray.in = InRegionAt(ray, Depth(ray.k));
    ray.inStale = false;
  }
  return ray.in;
}

bool RayTracer::InRegionAt(const Ray& ray, double w) {
  double x, y, z;
  World(ray, w, x, y, z);
  return InsideClip(f_.clip, x, y, z, [this](double px, double py, double pz) {
    return s_.ClipValue(px, py, pz) != 0;
  });
}

// ---- Asking ----

void RayTracer::AskValue(Ray& ray, int slot, double w) {
  double x, y, z;
  World(ray, w, x, y, z);
  x_.push_back(x);
  y_.push_back(y);
  z_.push_back(z);
  valueTo_.push_back(&ray.value[slot]);
}

void RayTracer::AskBox(std::int8_t* sign, double u0, double u1, double v0, double v1, double w0,
                       double w1) {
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
  signTo_.push_back(sign);
}

// AskBox() of the ray's own segment from depth w0 to w1, its centre and extents as AskBox()
// computes them for a box of no width in u and v (the centre's u r0 + v r1 is the ray's
// origin, summed alike).
void RayTracer::AskSegment(Ray& ray, unsigned from, unsigned to) {
  const double w0 = Depth(from), w1 = Depth(to);
  const double cw = 0.5 * (w0 + w1), hw = 0.5 * std::fabs(w1 - w0);
  const double fixed = std::fabs(ray.u) + std::fabs(ray.v) + std::fabs(cw);
  double lo[3], hi[3];
  for (int a = 0; a < 3; ++a) {
    const double c = ray.origin[a] + cw * f_.r[2][a];
    const double h = hw * absR2_[a];
    const double slack = (std::fabs(c) + h + fixed) * 1e-14;
    lo[a] = c - h - slack;
    hi[a] = c + h + slack;
  }
  bx0_.push_back(lo[0]);
  bx1_.push_back(hi[0]);
  by0_.push_back(lo[1]);
  by1_.push_back(hi[1]);
  bz0_.push_back(lo[2]);
  bz1_.push_back(hi[2]);
  signTo_.push_back(&ray.sign);
}

void RayTracer::RunRound() {
  const std::size_t n = x_.size();
  if (n > 0) {
    out_.resize(n);
    s_.Values(x_.data(), y_.data(), z_.data(), out_.data(), n);
    values_ += n;
    for (std::size_t i = 0; i < n; ++i) *valueTo_[i] = out_[i];
  }
  const std::size_t m = bx0_.size();
  if (m > 0) {
    sign8_.resize(m);
    if (!s_.BoxSigns(bx0_.data(), bx1_.data(), by0_.data(), by1_.data(), bz0_.data(), bz1_.data(),
                     m, sign8_.data()))
      std::fill(sign8_.begin(), sign8_.end(), static_cast<signed char>(0));
    for (std::size_t i = 0; i < m; ++i) *signTo_[i] = sign8_[i];
  }
  x_.clear();
  y_.clear();
  z_.clear();
  valueTo_.clear();
  bx0_.clear();
  bx1_.clear();
  by0_.clear();
  by1_.clear();
  bz0_.clear();
  bz1_.clear();
  signTo_.clear();
}

// ---- The steps of a ray ----

void RayTracer::Hit(Ray& ray, ShadeHit::Kind kind, double w, bool positiveSide) {
  ray.phase = kDone;
  ray.hit.kind = kind;
  ray.hit.w = w;
  ray.hit.positiveSide = positiveSide;
  World(ray, w, ray.hit.x, ray.hit.y, ray.hit.z);
}

void RayTracer::StartCrossing(Ray& ray, double w0, double f0, double w1, double f1) {
  ray.phase = kRefine;
  ray.polishing = false;
  ray.w0 = w0;
  ray.w1 = w1;
  ray.bracket.Start(f0, f1);
}

void RayTracer::StartSearch(Ray& ray, double w0, double f0, bool known, double w1, double f1) {
  ray.phase = kHidden;
  ray.searchW = w0;
  ray.searchKnown = known;
  Piece* stack = &stacks_[static_cast<std::size_t>(&ray - rays_) * kStack];
  stack[0] = {w0, f0, w1, f1, 0};
  ray.pieces = 1;
}

// A proven sign over the segment ahead: its samples can be stepped over, unless the
// sample before it has the other sign (the crossing lies between) or the solid (F < 0)
// may meet the region's bound inside, where a cut face would start.
bool RayTracer::CanStepOver(Ray& ray, int sign) {
  const bool before = ray.started && Positive(ray.f) != (sign > 0) && In(ray);
  const bool cut = cutFaces_ && sign < 0 && (f_.clip.shape != ClipShape::None || !ray.started);
  return !before && !cut;
}

// Straight to sample `to`, whose sign is proven: whether it lies in the region is asked
// when it is needed, after the last of a run of proven segments.
void RayTracer::StepOver(Ray& ray, unsigned to, int sign) {
  ray.k = to;
  ray.started = true;
  ray.inStale = true;
  ray.f = sign > 0 ? 1.0 : -1.0;
  ray.known = false;
}

// Asks F at the next sample.
bool RayTracer::AskSample(Ray& ray) {
  AskValue(ray, 0, Depth(ray.started ? ray.k + 1 : 0));
  ray.phase = kSampled;
  return true;
}

bool RayTracer::SlabStart(Ray& ray, std::size_t index) {
  const unsigned j = ray.slab;
  if (j >= slabs_) {
    ray.phase = kDone;
    return false;
  }
  if (!bounded_) return AskSample(ray);
  // A run of slabs the whole batch's bounds prove of one sign: stepped over at once.
  const int batchSign = levels_[0].signs[j * levels_[0].perSlab];
  if ((batchSign == 1 || batchSign == -1) && CanStepOver(ray, batchSign)) {
    StepOver(ray, SlabLast(runEnd_[j]), batchSign);
    ray.slab = runEnd_[j] + 1;
    return false;
  }
  const unsigned last = SlabLast(j);
  int sign = 0;
  for (Level& level : levels_) {
    const std::size_t g = index / level.size;
    std::int8_t& s = level.signs[(g * slabs_ + j) * level.perSlab];
    if (s == kUnasked) {
      s = kAsked;
      AskBox(&s, level.u0[g], level.u1[g], level.v0[g], level.v1[g], Depth(SlabFirst(j)),
             Depth(last));
      return true;
    }
    if (s == kAsked) return true;  // asked by a neighbour this round
    if (s != 0) {
      sign = s;
      break;
    }
  }
  if (sign != 0 && CanStepOver(ray, sign)) {
    StepOver(ray, last, sign);
    ++ray.slab;
    return false;
  }
  if (sign != 0) {
    // One sign inside: every sample is taken, but nothing hides between them.
    ray.plainTo = last;
    return AskSample(ray);
  }
  // The slab's halves, since its groups could not be proven.
  ray.size = kSlabSamples / 2;
  return SeekSegment(ray);
}

// Asks for the bound of the segment of ray.size samples from sample k (0 before the
// first), and waits for it, or finds it known. Segments of kGroupSegment samples or more
// are bounded over the ray's finest group, shared by its rays; shorter ones over the
// ray's own line, which is much tighter there.
bool RayTracer::SeekSegment(Ray& ray) {
  const unsigned j = ray.slab, from = ray.started ? ray.k : 0;
  ray.target = std::min(SlabLast(j), from + ray.size);
  ray.phase = kProve;
  if (ray.size >= kGroupSegment && !levels_.empty()) {
    Level& level = levels_.back();
    const std::size_t g = ray.group;
    const unsigned shift = static_cast<unsigned>(__builtin_ctz(ray.size));
    const unsigned piece = (from - SlabFirst(j)) >> shift;
    // Entries of a slab: the whole (0), its halves (1, 2), quarters (3..6), eighths (7..14).
    const unsigned entry = (kSlabSamples >> shift) - 1 + piece;
    std::int8_t& s = level.signs[(g * slabs_ + j) * level.perSlab + entry];
    ray.answer = &s;
    if (s == kUnasked) {
      s = kAsked;
      AskBox(&s, level.u0[g], level.u1[g], level.v0[g], level.v1[g], Depth(from),
             Depth(ray.target));
      return true;
    }
    return s == kAsked;
  }
  ray.answer = &ray.sign;
  AskSegment(ray, from, ray.target);
  return true;
}

bool RayTracer::Proven(Ray& ray) {
  const int sign = *ray.answer;
  if (sign == kAsked) return true;  // asked by a neighbour this round
  if (sign != 0 && CanStepOver(ray, sign)) {
    StepOver(ray, ray.target, sign);
    ray.phase = kNext;
    return false;
  }
  if (sign != 0) {
    ray.plainTo = ray.target;
  } else if (ray.size > 1) {
    ray.size /= 2;
    return SeekSegment(ray);
  }
  return AskSample(ray);
}

// The next segment after sample k: the rest of the slab, in the largest piece that keeps
// the pieces aligned on powers of two from the slab's start.
bool RayTracer::NextSegment(Ray& ray) {
  const unsigned j = ray.slab, last = SlabLast(j);
  if (ray.k >= last) {
    ++ray.slab;
    ray.phase = kSlab;
    return false;
  }
  const unsigned offset = ray.k - SlabFirst(j);
  // Offset 0 is the first sample of all, taken because its first step could not be
  // proven.
  if (!bounded_ || ray.k < ray.plainTo || offset == 0) return AskSample(ray);
  ray.size = offset & (~offset + 1);
  return SeekSegment(ray);
}

// F at the new sample k1 = k + 1 (or 0) in value[0]: a sign change between two samples in
// the region starts a crossing; a step across the region's bound is looked at up to the
// bound; a step of one sign is searched, unless it lies in a proven segment.
bool RayTracer::Sampled(Ray& ray) {
  // Again, with F at sample k, when only its sign was known and a crossing follows.
  const bool again = ray.phase == kChange;
  const unsigned k1 = ray.started ? ray.k + 1 : 0;
  const double w1 = Depth(k1), fk = again ? ray.f1 : ray.value[0];
  const bool in = InRegionAt(ray, w1);
  In(ray);
  if (ray.started && in != ray.in) {
    ray.f0 = ray.f;
    ray.known0 = ray.known;
    ray.in0 = ray.in;
    ray.f1 = fk;
    const double w0 = Depth(ray.k);
    ray.k = k1;
    ray.f = fk;
    ray.known = true;
    ray.in = in;
    // in: the end inside the region; out: the one outside.
    double inside = ray.in0 ? w0 : w1, outside = ray.in0 ? w1 : w0;
    for (int i = 0; i < 80; ++i) {
      const double mid = 0.5 * (inside + outside);
      if (!(mid != inside && mid != outside) ||
          std::fabs(outside - inside) <= kShadeDepthTolerance * f_.size)
        break;
      (InRegionAt(ray, mid) ? inside : outside) = mid;
    }
    ray.wb = inside;
    AskValue(ray, 0, inside);
    if (!ray.known0) AskValue(ray, 1, w0);
    ray.phase = kBound;
    return true;
  }
  const bool change = in && ray.started && ray.in && Positive(ray.f) != Positive(fk);
  if (change && !ray.known && !again) {
    ray.f1 = fk;
    AskValue(ray, 0, Depth(ray.k));
    ray.phase = kChange;
    return true;
  }
  const double fPrev = again ? ray.value[0] : ray.f;
  const bool prevKnown = ray.known || change;
  const bool both = in && ray.started && ray.in;
  const bool entering = in && !both;
  const double wPrev = ray.started ? Depth(ray.k) : 0;
  ray.k = k1;
  ray.f = fk;
  ray.known = true;
  ray.in = in;
  ray.inStale = false;
  ray.started = true;
  ray.phase = kNext;
  if (entering) {
    // The region cuts the solid (F < 0) here: a flat face.
    if (cutFaces_ && !Positive(fk)) Hit(ray, ShadeHit::kCut, w1, false);
  } else if (change) {
    StartCrossing(ray, wPrev, fPrev, w1, fk);
  } else if (both && Checks(ray)) {
    StartSearch(ray, wPrev, fPrev, prevKnown, w1, fk);
  }
  return false;
}

// The step across the region's bound wb, from sample k - 1 (value f0) to k (value f1):
// the part inside is a step of its own; entering the solid there is a cut face.
bool RayTracer::BoundFound(Ray& ray) {
  const double fb = ray.value[0], f0 = ray.known0 ? ray.f0 : ray.value[1];
  const double w0 = Depth(ray.k - 1), w1 = Depth(ray.k);
  ray.phase = kNext;
  if (ray.in0) {
    if (Positive(f0) != Positive(fb)) {
      StartCrossing(ray, w0, f0, ray.wb, fb);
    } else if (Checks(ray)) {
      StartSearch(ray, w0, f0, true, ray.wb, fb);
    }
  } else if (cutFaces_ && !Positive(fb)) {
    Hit(ray, ShadeHit::kCut, ray.wb, false);
  } else if (Positive(fb) != Positive(ray.f1)) {
    StartCrossing(ray, ray.wb, fb, w1, ray.f1);
  } else if (Checks(ray)) {
    StartSearch(ray, ray.wb, fb, true, w1, ray.f1);
  }
  return false;
}

// The search of a step whose ends have one sign: front to back, each piece's middle
// sampled and its halves searched, where the bounds cannot prove the piece one sign.
bool RayTracer::HiddenNext(Ray& ray) {
  Piece* stack = &stacks_[static_cast<std::size_t>(&ray - rays_) * kStack];
  while (ray.pieces > 0) {
    const Piece p = stack[--ray.pieces];
    if (p.depth >= kMaxCheckDepth) continue;
    const double mid = 0.5 * (p.w0 + p.w1);
    if (!(mid > p.w0 && mid < p.w1)) continue;
    ray.pw0 = p.w0;
    ray.pf0 = p.f0;
    ray.pw1 = p.w1;
    ray.pf1 = p.f1;
    ray.pdepth = p.depth;
    AskValue(ray, 0, mid);
    ray.sign = 0;
    // The whole step is known to be unproven; its pieces are tried.
    if (p.depth > 0) AskBox(&ray.sign, ray.u, ray.u, ray.v, ray.v, p.w0, p.w1);
    ray.phase = kHiddenAnswer;
    return true;
  }
  ray.phase = kNext;
  return false;
}

bool RayTracer::HiddenAnswered(Ray& ray) {
  ray.phase = kHidden;
  if (ray.sign != 0) return false;
  const double mid = 0.5 * (ray.pw0 + ray.pw1), fm = ray.value[0];
  if (Positive(fm) != Positive(ray.pf0)) {
    if (ray.pw0 == ray.searchW && !ray.searchKnown) {
      // The search began after a proven segment, with only the sign there.
      ray.w1 = mid;
      ray.f1 = fm;
      AskValue(ray, 0, ray.pw0);
      ray.phase = kHiddenFound;
      return true;
    }
    StartCrossing(ray, ray.pw0, ray.pf0, mid, fm);
    return false;
  }
  // The back half first onto the stack, so that the front half is searched first.
  Piece* stack = &stacks_[static_cast<std::size_t>(&ray - rays_) * kStack];
  stack[ray.pieces++] = {mid, fm, ray.pw1, ray.pf1, ray.pdepth + 1};
  stack[ray.pieces++] = {ray.pw0, ray.pf0, mid, fm, ray.pdepth + 1};
  return false;
}

// One probe of the refinement of a crossing; a refinement that has ended is resolved
// here (a hit, or on behind a pole).
bool RayTracer::RefineNext(Ray& ray) {
  const EdgeBracket& b = ray.bracket;
  if (!ray.polishing && b.state != EdgeBracket::kPending) {
    // Where |F| did not shrink within the refinement's probes, the bracket is narrowed all
    // the same and judged at its end, as the reference does: a zero that one end of the
    // bracket lay very close to at first can take more probes to show itself than a pole.
    ray.poleCheck = b.state == EdgeBracket::kNoZero;
    if (!ray.poleCheck && (b.t == 0 || b.t == 1)) {
      // A sample exactly on the surface.
      Hit(ray, ShadeHit::kSurface, b.t == 0 ? ray.w0 : ray.w1, b.loPositive);
      return false;
    }
    // Narrowed further on the signs, from the refinement's bracket.
    ray.polishing = true;
    ray.polishSteps = 0;
    ray.lo = ray.w0 + (ray.w1 - ray.w0) * b.lo;
    ray.hi = ray.w0 + (ray.w1 - ray.w0) * b.hi;
    ray.flo = b.flo;
    ray.fhi = b.fhi;
  }
  if (ray.polishing) {
    const double width = ray.hi - ray.lo, tolerance = kShadeDepthTolerance * f_.size;
    if (!(width > tolerance) || ray.polishSteps >= kMaxPolishSteps) {
      if (ray.poleCheck && !(std::min(refiner_detail::Size(ray.flo),
                                      refiner_detail::Size(ray.fhi)) <= kRefineShrunk * b.start)) {
        // A pole or a jump: no surface here; the ray goes on behind it.
        ray.phase = kNext;
        return false;
      }
      double t = refiner_detail::FalsePosition(ray.lo, ray.flo, ray.hi, ray.fhi);
      if (!(t >= ray.lo && t <= ray.hi)) t = 0.5 * (ray.lo + ray.hi);
      Hit(ray, ShadeHit::kSurface, t, b.loPositive);
      return false;
    }
    // The middle, which halves the bracket whatever F does, and a pair around the false
    // position, a tolerance apart, which for a smooth F brackets the zero at once.
    ray.probes[0] = 0.5 * (ray.lo + ray.hi);
    ray.probeCount = 1;
    const double t = refiner_detail::FalsePosition(ray.lo, ray.flo, ray.hi, ray.fhi);
    if (t > ray.lo && t < ray.hi && width > 4 * tolerance) {
      for (double p : {t - 0.5 * tolerance, t + 0.5 * tolerance}) {
        if (p > ray.lo && p < ray.hi && p != ray.probes[0]) ray.probes[ray.probeCount++] = p;
      }
    }
    std::sort(ray.probes, ray.probes + ray.probeCount);
    for (int i = 0; i < ray.probeCount; ++i) AskValue(ray, i, ray.probes[i]);
    ray.phase = kRefineAnswer;
    return true;
  }
  ray.probe = b.Probe();
  AskValue(ray, 0, ray.w0 + (ray.w1 - ray.w0) * ray.probe);
  ray.phase = kRefineAnswer;
  return true;
}

void RayTracer::RefineAnswered(Ray& ray) {
  ray.phase = kRefine;
  if (!ray.polishing) {
    const double fw = ray.value[0];
    ray.bracket.Take(ray.probe, fw);
    if (ray.bracket.state == EdgeBracket::kZero && fw == 0)
      Hit(ray, ShadeHit::kSurface, ray.w0 + (ray.w1 - ray.w0) * ray.probe, ray.bracket.loPositive);
    return;
  }
  ++ray.polishSteps;
  // Front to back: the bracket narrows to the first sign change among the probes.
  for (int i = 0; i < ray.probeCount; ++i) {
    const double w = ray.probes[i], fw = ray.value[i];
    if (fw == 0) {
      Hit(ray, ShadeHit::kSurface, w, ray.bracket.loPositive);
      return;
    }
    if (Positive(fw) == ray.bracket.loPositive) {
      ray.lo = w;
      ray.flo = fw;
    } else {
      ray.hi = w;
      ray.fhi = fw;
      return;
    }
  }
}

void RayTracer::Advance(Ray& ray, std::size_t index) {
  for (;;) {
    bool asked = false;
    switch (ray.phase) {
      case kSlab:
        asked = SlabStart(ray, index);
        break;
      case kProve:
        asked = Proven(ray);
        break;
      case kSampled:
      case kChange:
        asked = Sampled(ray);
        break;
      case kBound:
        asked = BoundFound(ray);
        break;
      case kNext:
        asked = NextSegment(ray);
        break;
      case kHidden:
        asked = HiddenNext(ray);
        break;
      case kHiddenAnswer:
        asked = HiddenAnswered(ray);
        break;
      case kHiddenFound:
        StartCrossing(ray, ray.pw0, ray.value[0], ray.w1, ray.f1);
        break;
      case kRefine:
        asked = RefineNext(ray);
        break;
      case kRefineAnswer:
        RefineAnswered(ray);
        break;
      default:
        return;
    }
    if (asked) return;
  }
}

// The normals of the surface hits: the gradient by central differences, in view
// coordinates, turned toward the eye (negative w). A gradient that is not finite or zero
// faces the eye.
void RayTracer::Normals(Ray* rays, std::size_t count) {
  const double h = kShadeGradientStep * f_.size;
  active_.clear();
  for (std::size_t i = 0; i < count; ++i) {
    const ShadeHit& hit = rays[i].hit;
    if (hit.kind != ShadeHit::kSurface) continue;
    const double px[6] = {hit.x + h, hit.x - h, hit.x, hit.x, hit.x, hit.x};
    const double py[6] = {hit.y, hit.y, hit.y + h, hit.y - h, hit.y, hit.y};
    const double pz[6] = {hit.z, hit.z, hit.z, hit.z, hit.z + h, hit.z - h};
    x_.insert(x_.end(), px, px + 6);
    y_.insert(y_.end(), py, py + 6);
    z_.insert(z_.end(), pz, pz + 6);
    active_.push_back(static_cast<std::uint32_t>(i));
  }
  if (active_.empty()) return;
  out_.resize(x_.size());
  s_.Values(x_.data(), y_.data(), z_.data(), out_.data(), x_.size());
  values_ += x_.size();
  x_.clear();
  y_.clear();
  z_.clear();
  for (std::size_t n = 0; n < active_.size(); ++n) {
    ShadeHit& hit = rays[active_[n]].hit;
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
  if (count == 0) return;
  rays_ = rays;
  slabs_ = (f_.steps + kSlabSamples - 1) / kSlabSamples;
  stacks_.resize(count * kStack);
  // The groups: the whole batch, then runs of neighbouring rays.
  std::size_t sizes[1 + std::size(kGroupSizes)] = {count};
  std::size_t levels = 1;
  for (std::size_t s : kGroupSizes)
    if (s < sizes[levels - 1]) sizes[levels++] = s;
  // The levels' vectors are kept from batch to batch: assigned, not allocated again.
  levels_.resize(bounded_ ? levels : 0);
  for (std::size_t l = 0; l < levels_.size(); ++l) {
    Level& level = levels_[l];
    level.size = std::max<std::size_t>(sizes[l], 1);
    const std::size_t groups = (count + level.size - 1) / level.size;
    level.u0.assign(groups, INFINITY);
    level.u1.assign(groups, -INFINITY);
    level.v0.assign(groups, INFINITY);
    level.v1.assign(groups, -INFINITY);
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t g = i / level.size;
      level.u0[g] = std::min(level.u0[g], rays[i].u);
      level.u1[g] = std::max(level.u1[g], rays[i].u);
      level.v0[g] = std::min(level.v0[g], rays[i].v);
      level.v1[g] = std::max(level.v1[g], rays[i].v);
    }
    level.perSlab = l + 1 == levels ? kEntriesPerSlab : 1;
    level.signs.assign(groups * slabs_ * level.perSlab, kUnasked);
  }
  active_.clear();
  for (std::size_t i = 0; i < count; ++i) {
    Ray& ray = rays[i];
    for (int a = 0; a < 3; ++a) ray.origin[a] = ray.u * f_.r[0][a] + ray.v * f_.r[1][a];
    ray.group = levels_.empty() ? 0 : static_cast<std::uint32_t>(i / levels_.back().size);
    ray.hit = ShadeHit{};
    ray.phase = kSlab;
    ray.started = false;
    ray.inStale = false;
    ray.known = true;
    ray.slab = 0;
    ray.plainTo = 0;
    active_.push_back(static_cast<std::uint32_t>(i));
  }
  // The whole batch's bound of every slab, at once.
  if (!levels_.empty()) {
    Level& all = levels_[0];
    for (unsigned j = 0; j < slabs_; ++j) {
      std::int8_t& s = all.signs[j * all.perSlab];
      s = kAsked;
      AskBox(&s, all.u0[0], all.u1[0], all.v0[0], all.v1[0], Depth(SlabFirst(j)),
             Depth(SlabLast(j)));
    }
    RunRound();
    runEnd_.assign(slabs_, 0);
    for (unsigned j = slabs_; j-- > 0;) {
      const std::int8_t here = all.signs[j * all.perSlab];
      const bool joins = j + 1 < slabs_ && all.signs[(j + 1) * all.perSlab] == here;
      runEnd_[j] = joins ? runEnd_[j + 1] : j;
    }
  }
  while (!active_.empty()) {
    for (std::uint32_t i : active_) Advance(rays[i], i);
    RunRound();
    active_.erase(std::remove_if(active_.begin(), active_.end(),
                                 [rays](std::uint32_t i) { return rays[i].phase == kDone; }),
                  active_.end());
  }
  Normals(rays, count);
}

}  // namespace orvane::plot::shade
