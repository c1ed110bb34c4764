#include "plot/shaded_picture.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <thread>

#include "plot/crossing_refiner.h"
#include "plot/region_math.h"
#include "plot/surface_plot.h"

namespace orvane::plot {
namespace {

// Pixels of one tile, a square; the unit of work of a thread and of progress.
constexpr int kTileSide = 16;
// Bisection steps after the crossing refinement, at most: each halves the bracket.
constexpr int kMaxPolishSteps = 60;

// Everything a ray needs of the plotter, copied once so that threads read no plotter.
struct RayFrame {
  double r[3][3];
  double uMin, vMin, uStep, vStep;
  double wMin, wMax, dw;
  unsigned steps;
  int height;  // device rows of the window: pixel row r is device row height - r
  int clipMode;
  bool invertClip;
  double xMin, xMax, yMin, yMax, zMin, zMax;
  double sx, sy, sz, sRadius;
  double size;  // the region's extent, for the tolerances
};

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
  f.clipMode = p.ClipMode;
  f.invertClip = p.InvertClip != 0;
  f.xMin = p.XMin;
  f.xMax = p.XMax;
  f.yMin = p.YMin;
  f.yMax = p.YMax;
  f.zMin = p.ZMin;
  f.zMax = p.ZMax;
  f.sx = p.SphereXCenter;
  f.sy = p.SphereYCenter;
  f.sz = p.SphereZCenter;
  f.sRadius = p.SphereRadius;
  f.size = std::max({p.UMax - p.UMin, p.VMax - p.VMin, depth});
  return f;
}

bool InRegion(const RayFrame& f, SurfaceSampler& s, double x, double y, double z) {
  bool inside;
  switch (f.clipMode) {
    case 0:
      return true;
    case 1:
      inside = s.ClipValue(x, y, z) != 0;
      break;
    case 2:
      inside = InsideBox(x, y, z, f.xMin, f.xMax, f.yMin, f.yMax, f.zMin, f.zMax);
      break;
    case 3:
      inside = InsideSphere(x, y, z, f.sx, f.sy, f.sz, f.sRadius);
      break;
    default:
      return true;
  }
  return f.invertClip ? !inside : inside;
}

// The sign of the section grid: F >= 0; not a number counts as F < 0.
inline bool Positive(double f) { return f >= 0; }

// One ray being traced.
struct Ray {
  double u, v;
  unsigned k = 0;        // the last sample taken
  double f = 0;          // F at it
  bool in = false;       // it lies in the region
  bool started = false;  // a sample has been taken
  bool done = false;
  EdgeBracket bracket;  // while refining a crossing between samples k - 1 and k
  bool refining = false;
  bool polishing = false;
  double probe = 0;                         // the bracket's probe being evaluated
  int polishSteps = 0;
  double lo = 0, hi = 0, flo = 0, fhi = 0;  // the depths and values while polishing
  ShadeHit hit;
};

class RayTracer {
 public:
  RayTracer(const RayFrame& frame, SurfaceSampler& sampler, bool cutFaces)
      : f_(frame), s_(sampler), cutFaces_(cutFaces) {}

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
  void March(Ray* rays, std::size_t count);
  void Refine(Ray* rays, std::size_t count);
  void Normals(Ray* rays, std::size_t count);
  void Hit(Ray& ray, ShadeHit::Kind kind, double w, bool positiveSide);

  const RayFrame& f_;
  SurfaceSampler& s_;
  bool cutFaces_;
  std::vector<double> x_, y_, z_, out_;
  std::vector<std::uint32_t> index_;
  std::uint64_t values_ = 0;
};

void RayTracer::Hit(Ray& ray, ShadeHit::Kind kind, double w, bool positiveSide) {
  ray.done = true;
  ray.hit.kind = kind;
  ray.hit.w = w;
  ray.hit.positiveSide = positiveSide;
  World(ray, w, ray.hit.x, ray.hit.y, ray.hit.z);
}

// Takes the next sample of every ray that is neither done nor refining, and starts the
// refinement of each sign change found between two samples in the region.
void RayTracer::March(Ray* rays, std::size_t count) {
  Clear();
  index_.clear();
  for (std::size_t i = 0; i < count; ++i) {
    Ray& ray = rays[i];
    if (ray.done || ray.refining) continue;
    const unsigned k = ray.started ? ray.k + 1 : 0;
    if (k > f_.steps) {
      ray.done = true;
      continue;
    }
    double x, y, z;
    World(ray, Depth(k), x, y, z);
    Push(x, y, z);
    index_.push_back(static_cast<std::uint32_t>(i));
  }
  if (index_.empty()) return;
  Evaluate(index_.size());
  for (std::size_t n = 0; n < index_.size(); ++n) {
    Ray& ray = rays[index_[n]];
    const double fk = out_[n];
    const bool in = InRegion(f_, s_, x_[n], y_[n], z_[n]);
    const unsigned k = ray.started ? ray.k + 1 : 0;
    const bool entering = in && !(ray.started && ray.in);
    const bool crossing = in && ray.started && ray.in && Positive(ray.f) != Positive(fk);
    const double fPrev = ray.f;
    ray.k = k;
    ray.f = fk;
    ray.in = in;
    ray.started = true;
    if (entering) {
      // The region cuts the solid (F < 0) here: a flat face.
      if (cutFaces_ && !Positive(fk)) Hit(ray, ShadeHit::kCut, Depth(k), false);
      continue;
    }
    if (crossing) {
      ray.refining = true;
      ray.polishing = false;
      ray.bracket.Start(fPrev, fk);
    }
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
    const double w0 = Depth(ray.k - 1), w1 = Depth(ray.k);
    const EdgeBracket& b = ray.bracket;
    if (!ray.polishing && b.state != EdgeBracket::kPending) {
      if (b.state == EdgeBracket::kNoZero) {
        // A pole or a jump: no surface here; the ray goes on behind it.
        ray.refining = false;
        continue;
      }
      if (b.t == 0 || b.t == 1) {
        // A sample exactly on the surface.
        ray.refining = false;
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
        ray.refining = false;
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
      if (ray.bracket.state == EdgeBracket::kZero && fw == 0) {
        ray.refining = false;
        const double w0 = Depth(ray.k - 1), w1 = Depth(ray.k);
        Hit(ray, ShadeHit::kSurface, w0 + (w1 - w0) * ray.probe, ray.bracket.loPositive);
      }
      continue;
    }
    ++ray.polishSteps;
    const double w = 0.5 * (ray.lo + ray.hi);
    if (fw == 0) {
      ray.refining = false;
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
  for (;;) {
    bool busy = false;
    for (std::size_t i = 0; i < count; ++i) {
      if (rays[i].refining) {
        busy = true;
        break;
      }
    }
    if (busy) {
      Refine(rays, count);
      continue;
    }
    bool open = false;
    for (std::size_t i = 0; i < count; ++i) {
      if (!rays[i].done) {
        open = true;
        break;
      }
    }
    if (!open) break;
    March(rays, count);
  }
  Normals(rays, count);
}

// ---- Colour ----

struct Rgb {
  double r, g, b;
};

Rgb FromColorRef(int c) {
  return {(c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, ((c >> 16) & 0xFF) / 255.0};
}

Rgb Mix(Rgb a, Rgb b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// The two sides: the tint lightened toward white (F >= 0 toward the eye) or toward a warm
// ivory (F < 0), so that even a black tint shows its light and shade.
constexpr Rgb kWhite{1, 1, 1};
constexpr Rgb kWarm{1.0, 0.80, 0.50};
constexpr Rgb kCutColor{0.78, 0.80, 0.84};
constexpr double kTintLighten = 0.40;
constexpr double kStripeLighten = 0.25;

// Lights in view coordinates (u right, v up, w away from the eye), each toward its light.
struct Light {
  double u, v, w, diffuse, specular;
};
constexpr double kAmbient = 0.22;
constexpr double kShininess = 40.0;
const Light kLights[2] = {
    {-0.45, 0.60, -0.66, 0.70, 0.35},  // key light: upper left, in front
    {0.60, -0.25, -0.76, 0.30, 0.10},  // fill light: lower right
};

Rgb Shade(const ShadeHit& hit, Rgb albedo) {
  double diffuse = kAmbient, specular = 0;
  for (const Light& l : kLights) {
    const double len = std::sqrt(l.u * l.u + l.v * l.v + l.w * l.w);
    const double lu = l.u / len, lv = l.v / len, lw = l.w / len;
    const double nl = hit.nu * lu + hit.nv * lv + hit.nw * lw;
    if (nl <= 0) continue;
    diffuse += l.diffuse * nl;
    // The half vector between the light and the eye (0, 0, -1).
    double hu = lu, hv = lv, hw = lw - 1;
    const double hl = std::sqrt(hu * hu + hv * hv + hw * hw);
    hu /= hl;
    hv /= hl;
    hw /= hl;
    const double nh = hit.nu * hu + hit.nv * hv + hit.nw * hw;
    if (nh > 0) specular += l.specular * std::pow(nh, kShininess);
  }
  return {albedo.r * diffuse + specular, albedo.g * diffuse + specular,
          albedo.b * diffuse + specular};
}

std::uint32_t Pack(Rgb c) {
  auto channel = [](double v) {
    const double s = std::clamp(v, 0.0, 1.0) * 255.0 + 0.5;
    return static_cast<std::uint32_t>(s);
  };
  return 0xFF000000u | channel(c.r) << 16 | channel(c.g) << 8 | channel(c.b);
}

struct Palette {
  Rgb positive, negative, cut, background;
  bool stripes;
};

Palette MakePalette(const ShadeOptions& o) {
  const Rgb tint = FromColorRef(o.surfaceColor);
  return {Mix(tint, kWhite, kTintLighten), Mix(tint, kWarm, kTintLighten), kCutColor,
          FromColorRef(o.backgroundColor), o.stripes};
}

Rgb HitColor(const ShadeHit& hit, const Palette& p, SurfaceSampler& s) {
  switch (hit.kind) {
    case ShadeHit::kNone:
      return p.background;
    case ShadeHit::kCut:
      return p.cut;
    case ShadeHit::kSurface:
      break;
  }
  Rgb albedo = hit.positiveSide ? p.positive : p.negative;
  if (p.stripes) {
    const Rgb band = FromColorRef(s.ColorValue(hit.x, hit.y, hit.z));
    albedo = Mix(band, hit.positiveSide ? kWhite : kWarm, kStripeLighten);
  }
  return Shade(hit, albedo);
}

// ---- Tiles and threads ----

struct Job {
  const RayFrame* frame;
  const Palette* palette;
  const ShadeOptions* options;
  int width, height, tilesX, tilesY;
  std::atomic<unsigned> next{0};
  std::atomic<unsigned> done{0};
  std::atomic<bool> stopped{false};
  std::atomic<std::uint64_t> values{0}, hits{0};
  std::uint32_t* pixels;
};

void ShadeTile(Job& job, RayTracer& tracer, SurfaceSampler& sampler, unsigned tile,
               std::vector<Ray>& rays, std::uint64_t& hits) {
  const RayFrame& f = *job.frame;
  const int tx = static_cast<int>(tile % static_cast<unsigned>(job.tilesX));
  const int ty = static_cast<int>(tile / static_cast<unsigned>(job.tilesX));
  const int c0 = tx * kTileSide, r0 = ty * kTileSide;
  const int c1 = std::min(c0 + kTileSide, job.width), r1 = std::min(r0 + kTileSide, job.height);
  const unsigned side = job.options->raysPerSide >= 2 ? 2 : 1;
  rays.clear();
  for (int r = r0; r < r1; ++r) {
    for (int c = c0; c < c1; ++c) {
      for (unsigned sy = 0; sy < side; ++sy) {
        for (unsigned sx = 0; sx < side; ++sx) {
          // Rays spread evenly over the pixel around its centre, the grid point.
          const double ox = side == 1 ? 0.0 : (sx + 0.5) / side - 0.5;
          const double oy = side == 1 ? 0.0 : 0.5 - (sy + 0.5) / side;
          Ray ray;
          ray.u = f.uMin + (c + ox) * f.uStep;
          ray.v = f.vMin + ((f.height - r) + oy) * f.vStep;
          rays.push_back(ray);
        }
      }
    }
  }
  tracer.Trace(rays.data(), rays.size());
  const double share = 1.0 / (side * side);
  std::size_t n = 0;
  for (int r = r0; r < r1; ++r) {
    for (int c = c0; c < c1; ++c) {
      Rgb sum{0, 0, 0};
      for (unsigned k = 0; k < side * side; ++k, ++n) {
        const ShadeHit& hit = rays[n].hit;
        if (hit.kind != ShadeHit::kNone) ++hits;
        const Rgb one = HitColor(hit, *job.palette, sampler);
        sum.r += one.r;
        sum.g += one.g;
        sum.b += one.b;
      }
      sum.r *= share;
      sum.g *= share;
      sum.b *= share;
      job.pixels[static_cast<std::size_t>(r) * job.width + c] = Pack(sum);
    }
  }
}

void RunWorker(Job& job, SurfaceSampler& sampler) {
  RayTracer tracer(*job.frame, sampler, job.options->cutFaces);
  std::vector<Ray> rays;
  std::uint64_t hits = 0;
  const unsigned total = static_cast<unsigned>(job.tilesX * job.tilesY);
  for (;;) {
    if (job.stopped.load(std::memory_order_relaxed)) break;
    if (job.options->stop && job.options->stop()) {
      job.stopped = true;
      break;
    }
    const unsigned tile = job.next.fetch_add(1);
    if (tile >= total) break;
    ShadeTile(job, tracer, sampler, tile, rays, hits);
    job.done.fetch_add(1, std::memory_order_release);
  }
  job.values += tracer.values();
  job.hits += hits;
}

unsigned ThreadCount(unsigned asked) {
  unsigned n = asked;
  if (n == 0) n = std::max(1u, std::thread::hardware_concurrency());
  return std::min(n, kMaxPlotThreads);
}

}  // namespace

int ShadeSurface(CSurfacePlot& plot, const ShadeOptions& options, ShadedImage& image,
                 ShadeStats* stats) {
  if (plot.PreparePlot() != 0) return 1;
  // The rows of the section engine are not used here.
  plot.PrevRow.reset();
  plot.CurRow.reset();
  const RayFrame frame = MakeFrame(plot);
  const Palette palette = MakePalette(options);
  const int width = static_cast<int>(static_cast<std::int64_t>(plot.DevX1) - plot.DevX0);
  const int height = frame.height;
  image.width = width;
  image.height = height;
  image.pixels.assign(static_cast<std::size_t>(width) * height, Pack(palette.background));

  const unsigned threads = ThreadCount(options.threads);
  std::vector<std::unique_ptr<SurfaceSampler>> samplers;
  for (unsigned t = 0; t < threads; ++t) {
    std::unique_ptr<SurfaceSampler> s = plot.CreateSampler(options.math);
    if (!s || (plot.ClipMode == 1 && !s->HasClipFunction()) ||
        (options.stripes && !s->HasColor())) {
      plot.PlotStatus = kShadeStatusNoSampler;
      return 1;
    }
    samplers.push_back(std::move(s));
  }

  Job job;
  job.frame = &frame;
  job.palette = &palette;
  job.options = &options;
  job.width = width;
  job.height = height;
  job.tilesX = (width + kTileSide - 1) / kTileSide;
  job.tilesY = (height + kTileSide - 1) / kTileSide;
  job.pixels = image.pixels.data();
  const unsigned total = static_cast<unsigned>(job.tilesX * job.tilesY);

  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads; ++t)
    pool.emplace_back([&job, &samplers, t] { RunWorker(job, *samplers[t]); });
  // The calling thread traces too, and reports progress between its tiles.
  {
    RayTracer tracer(frame, *samplers[0], options.cutFaces);
    std::vector<Ray> rays;
    std::uint64_t hits = 0;
    unsigned reported = ~0u;
    for (;;) {
      if (job.stopped.load(std::memory_order_relaxed)) break;
      if (options.stop && options.stop()) {
        job.stopped = true;
        break;
      }
      const unsigned done = job.done.load(std::memory_order_acquire);
      if (options.progress && done != reported) {
        options.progress(done, total);
        reported = done;
      }
      const unsigned tile = job.next.fetch_add(1);
      if (tile >= total) break;
      ShadeTile(job, tracer, *samplers[0], tile, rays, hits);
      job.done.fetch_add(1, std::memory_order_release);
    }
    job.values += tracer.values();
    job.hits += hits;
  }
  for (std::thread& t : pool) t.join();
  const bool complete = !job.stopped && job.done.load() == total;
  if (complete && options.progress) options.progress(total, total);
  if (stats) {
    stats->threads = threads;
    stats->rays = static_cast<std::uint64_t>(width) * height * options.raysPerSide *
                  options.raysPerSide;
    stats->values = job.values;
    stats->hits = job.hits;
  }
  return complete ? 0 : 1;
}

void TraceShadeRays(CSurfacePlot& plot, SurfaceSampler& sampler, const double* du,
                    const double* dv, std::size_t count, std::vector<ShadeHit>& hits,
                    bool cutFaces) {
  const RayFrame frame = MakeFrame(plot);
  std::vector<Ray> rays(count);
  for (std::size_t i = 0; i < count; ++i) {
    rays[i].u = frame.uMin + (du[i] - plot.DevX0) * frame.uStep;
    rays[i].v = frame.vMin + (dv[i] - plot.DevY0) * frame.vStep;
  }
  RayTracer tracer(frame, sampler, cutFaces);
  tracer.Trace(rays.data(), rays.size());
  hits.resize(count);
  for (std::size_t i = 0; i < count; ++i) hits[i] = rays[i].hit;
}

}  // namespace orvane::plot
