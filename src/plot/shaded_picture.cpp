#include "plot/shaded_picture.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <thread>

#include "plot/shade_tracer.h"
#include "plot/surface_plot.h"

namespace orvane::plot {
namespace {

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
