#include "plot/shaded_picture.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "common/parallel.h"
#include "plot/shade_tracer.h"
#include "plot/surface_plot.h"

namespace orvane::plot {
namespace {

using orvane::LoopControl;
using orvane::ParallelFor;
using shade::MakeFrame;
using shade::Ray;
using shade::RayFrame;
using shade::RayTracer;

// Pixels of one tile, a square; the unit of work of a thread and of progress.
constexpr int kTileSide = 16;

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

// A light's unit vector and its half vector with the eye (0, 0, -1), computed once.
struct LightDirections {
  double l[2][3], h[2][3];
  LightDirections() {
    for (int i = 0; i < 2; ++i) {
      const Light& k = kLights[i];
      const double len = std::sqrt(k.u * k.u + k.v * k.v + k.w * k.w);
      l[i][0] = k.u / len;
      l[i][1] = k.v / len;
      l[i][2] = k.w / len;
      double hu = l[i][0], hv = l[i][1], hw = l[i][2] - 1;
      const double hl = std::sqrt(hu * hu + hv * hv + hw * hw);
      h[i][0] = hu / hl;
      h[i][1] = hv / hl;
      h[i][2] = hw / hl;
    }
  }
};

Rgb Shade(const ShadeHit& hit, Rgb albedo) {
  static const LightDirections kDirections;
  double diffuse = kAmbient, specular = 0;
  for (int i = 0; i < 2; ++i) {
    const double* l = kDirections.l[i];
    const double nl = hit.nu * l[0] + hit.nv * l[1] + hit.nw * l[2];
    if (nl <= 0) continue;
    diffuse += kLights[i].diffuse * nl;
    const double* h = kDirections.h[i];
    const double nh = hit.nu * h[0] + hit.nv * h[1] + hit.nw * h[2];
    if (nh > 0) specular += kLights[i].specular * std::pow(nh, kShininess);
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
  std::atomic<bool> stopped{false};
  std::atomic<unsigned> done{0};
  std::atomic<std::uint64_t> values{0}, hits{0};
  std::uint32_t* pixels;
};

// One thread's tracer and scratch.
struct Worker {
  Worker(const RayFrame& frame, SurfaceSampler& s, bool cutFaces)
      : sampler(s), tracer(frame, s, cutFaces) {}
  SurfaceSampler& sampler;
  RayTracer tracer;
  std::vector<Ray> rays;
  std::vector<int> pixelOf;  // each pixel's offset in the picture, in the order traced
  std::uint64_t hits = 0;
};

// The pixels of a tile in Z order (the bits of x and y interleaved), so that runs of
// neighbouring rays in a batch are squares of pixels, which the tracer bounds together.
struct ZOrder {
  int dx[kTileSide * kTileSide], dy[kTileSide * kTileSide];
  ZOrder() {
    for (int i = 0; i < kTileSide * kTileSide; ++i) {
      dx[i] = dy[i] = 0;
      for (int bit = 0; bit < 4; ++bit) {
        dx[i] |= ((i >> (2 * bit)) & 1) << bit;
        dy[i] |= ((i >> (2 * bit + 1)) & 1) << bit;
      }
    }
  }
};

void ShadeTile(Job& job, Worker& w, unsigned tile) {
  static const ZOrder kOrder;
  const RayFrame& f = *job.frame;
  const int tx = static_cast<int>(tile % static_cast<unsigned>(job.tilesX));
  const int ty = static_cast<int>(tile / static_cast<unsigned>(job.tilesX));
  const int c0 = tx * kTileSide, r0 = ty * kTileSide;
  const unsigned side = job.options->raysPerSide >= 2 ? 2 : 1;
  w.pixelOf.clear();
  for (int i = 0; i < kTileSide * kTileSide; ++i) {
    const int c = c0 + kOrder.dx[i], r = r0 + kOrder.dy[i];
    if (c < job.width && r < job.height) w.pixelOf.push_back(r * job.width + c);
  }
  // The tracer sets every other field of a ray: only u and v are written here.
  w.rays.resize(w.pixelOf.size() * side * side);
  std::size_t n = 0;
  for (int pixel : w.pixelOf) {
    const int c = pixel % job.width, r = pixel / job.width;
    for (unsigned sy = 0; sy < side; ++sy) {
      for (unsigned sx = 0; sx < side; ++sx, ++n) {
        // Rays spread evenly over the pixel around its centre, the grid point.
        const double ox = side == 1 ? 0.0 : (sx + 0.5) / side - 0.5;
        const double oy = side == 1 ? 0.0 : 0.5 - (sy + 0.5) / side;
        w.rays[n].u = f.uMin + (c + ox) * f.uStep;
        w.rays[n].v = f.vMin + ((f.height - r) + oy) * f.vStep;
      }
    }
  }
  w.tracer.Trace(w.rays.data(), w.rays.size());
  const double share = 1.0 / (side * side);
  n = 0;
  for (int pixel : w.pixelOf) {
    Rgb sum{0, 0, 0};
    for (unsigned k = 0; k < side * side; ++k, ++n) {
      const ShadeHit& hit = w.rays[n].hit;
      if (hit.kind != ShadeHit::kNone) ++w.hits;
      const Rgb one = HitColor(hit, *job.palette, w.sampler);
      sum.r += one.r;
      sum.g += one.g;
      sum.b += one.b;
    }
    sum.r *= share;
    sum.g *= share;
    sum.b *= share;
    job.pixels[pixel] = Pack(sum);
  }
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

  const unsigned threads = std::min(orvane::ThreadCount(options.threads), kMaxPlotThreads);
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

  // Before any tile: a stop asked from here takes effect at once.
  if (options.progress) options.progress(0, total);
  std::vector<std::unique_ptr<Worker>> workers(threads);
  LoopControl control;
  control.stop = &job.stopped;
  if (options.progress) {
    control.progress = [&options](std::size_t done, std::size_t count) {
      options.progress(static_cast<unsigned>(done), static_cast<unsigned>(count));
    };
  }
  ParallelFor(
      total, threads,
      [&](std::size_t tile, unsigned worker) {
        if (job.stopped.load(std::memory_order_relaxed)) return;
        if (options.stop && options.stop()) {
          job.stopped = true;
          return;
        }
        std::unique_ptr<Worker>& w = workers[worker];
        if (!w) w = std::make_unique<Worker>(frame, *samplers[worker], options.cutFaces);
        ShadeTile(job, *w, static_cast<unsigned>(tile));
        job.done.fetch_add(1, std::memory_order_relaxed);
      },
      control);
  for (const std::unique_ptr<Worker>& w : workers) {
    if (!w) continue;
    job.values += w->tracer.values();
    job.hits += w->hits;
  }
  const bool complete = !job.stopped && job.done.load() == total;
  if (complete && options.progress) options.progress(total, total);
  if (stats) {
    stats->threads = threads;
    stats->rays =
        static_cast<std::uint64_t>(width) * height * options.raysPerSide * options.raysPerSide;
    stats->values = job.values;
    stats->hits = job.hits;
  }
  return complete ? 0 : 1;
}

void TraceShadeRays(CSurfacePlot& plot, SurfaceSampler& sampler, const double* du, const double* dv,
                    std::size_t count, std::vector<ShadeHit>& hits, bool cutFaces) {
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
