// What finding the crossings gives and costs, side by side in one run:
//
//  1. Poles and jumps: cylinders F(x, y) seen from above (600 x 600 over [-3, 3]^2, tilt
//     0, 50 planes, hidden lines on): drawn points farther than 1.5 px from the true zero
//     set ("far": lines at a pole or jump alone), and the share of the zero set that has
//     a drawn point within 1 px, for --crossings sign and refined.
//  2. Accuracy: a circle, a slanted line and an ellipse seen from above (4 planes): the
//     mean and 99th-percentile distance of the drawn points to the zero set, and the
//     polylines per plane.
//  3. Cost: the default surface and the torus at 1920 x 1080 with hidden lines and axes,
//     fast math, one thread and every core: the reference picture (sign, pixel), smooth
//     lines through interpolated crossings (sign, smooth) and the default (refined,
//     smooth), best of --repeat runs; the refinement's share of the plot time and of the
//     values of F.
//
// Drawn points are every drawn line sampled at most 0.25 px apart (tests/plot/
// zero_set_measure.h). Run by hand from a Release build:
//
//   build/bin/orvane_crossings_bench [--quick] [--repeat N] [--only poles|accuracy|cost]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "expression/equation.h"
#include "plot/surface_plot.h"
#include "tests/plot/zero_set_measure.h"

namespace {

const char* Name(PlotCrossings c) { return c == PlotCrossings::Refined ? "refined" : "sign"; }
const char* Name(PlotLines l) { return l == PlotLines::Smooth ? "smooth" : "pixel"; }

PlotEngineOptions Mode(PlotCrossings c, PlotLines l, unsigned threads) {
  PlotEngineOptions o;
  o.engine = PlotEngine::Fast;
  o.math = PlotMath::Fast;
  o.threads = threads;
  o.crossings = c;
  o.lines = l;
  return o;
}

void Poles(int size) {
  std::printf("1. Poles and jumps, %dx%d over [-3,3]^2 seen from above, 50 planes\n", size, size);
  std::printf("   %-20s %12s %9s %12s %9s\n", "F", "far (sign)", "zero set", "far (refd)",
              "zero set");
  for (const auto& list : {zero_set::PoleAndJumpCases(), zero_set::SteepCases()})
    for (const zero_set::Case& c : list) {
      zero_set::Measure m[2];
      int k = 0;
      for (PlotCrossings crossings : {PlotCrossings::Sign, PlotCrossings::Refined}) {
        zero_set::CylinderPlot plot;
        zero_set::SetUp(plot, c.f, size, 3, 50, Mode(crossings, PlotLines::Smooth, 0));
        plot.Plot();
        m[k++] = zero_set::Take(plot, c.g);
      }
      auto share = [](const zero_set::Measure& x) {
        return x.truePoints == 0 ? std::string("-")
                                 : std::to_string(x.Coverage() * 100).substr(0, 5) + "%";
      };
      std::printf("   %-20s %12ld %9s %12ld %9s\n", c.name, m[0].far, share(m[0]).c_str(),
                  m[1].far, share(m[1]).c_str());
    }
}

void Accuracy(int size) {
  std::printf("\n2. Accuracy, %dx%d over [-3,3]^2 seen from above, 4 planes (px)\n", size, size);
  std::printf("   %-14s %-15s %8s %8s %8s %10s\n", "F", "mode", "mean", "99%", "far",
              "paths/plane");
  for (const zero_set::Case& c : zero_set::AccuracyCases())
    for (auto [crossings, lines] : {std::pair{PlotCrossings::Sign, PlotLines::Pixel},
                                    std::pair{PlotCrossings::Refined, PlotLines::Pixel},
                                    std::pair{PlotCrossings::Refined, PlotLines::Smooth}}) {
      zero_set::CylinderPlot plot;
      zero_set::SetUp(plot, c.f, size, 3, 4, Mode(crossings, lines, 0));
      plot.Plot();
      const zero_set::Measure m = zero_set::Take(plot, c.g);
      const double paths =
          static_cast<double>(lines == PlotLines::Smooth ? plot.Polylines : plot.Moves) / 4;
      const std::string mode = std::string(Name(crossings)) + "," + Name(lines);
      std::printf("   %-14s %-15s %8.3f %8.3f %8ld %10.1f\n", c.name, mode.c_str(), m.meanDistance,
                  m.p99Distance, m.far, paths);
    }
}

struct Surface {
  const char* name;
  const char* f;
  const char* c1;
  const char* c2;
  double box[6];
  unsigned planes;
};

class EquationSampler : public SurfaceSampler {
 public:
  EquationSampler(const CEquation& eq, PlotMath math) : Eq(std::make_unique<CEquation>(eq)) {
    BatchOptions options;
    options.math = math == PlotMath::Exact ? MathMode::Exact : MathMode::Fast;
    Eq->SetBatchOptions(options);
  }
  void Values(const double* x, const double* y, const double* z, double* out,
              std::size_t n) override {
    Eq->EvaluateBatch(x, y, z, out, n);
  }

 private:
  std::unique_ptr<CEquation> Eq;
};

// Draws nothing; counts what it is given.
class CountingPlot : public CSurfacePlot {
 public:
  explicit CountingPlot(const Surface& s) {
    Eq.LoadProgram(s.f, s.c1, s.c2, "1", "1", "1", "1", "1", "1");
  }
  CEquation Eq;
  long long Lines = 0, Points = 0;
  void DeviceMoveTo(int, int) override {}
  void DeviceLineTo(int, int) override { ++Lines; }
  void DevicePolyline(const DevicePointF*, std::size_t n) override {
    ++Lines;
    Points += static_cast<long long>(n);
  }
  void DeviceText(const AxisOptions&, double, int, int, std::string) override {}
  double SurfaceValue(double x, double y, double z) override { return Eq.Evaluate(x, y, z); }
  std::unique_ptr<SurfaceSampler> CreateSampler(PlotMath math) override {
    return std::make_unique<EquationSampler>(Eq, math);
  }
};

struct Timed {
  double seconds = 1e300;
  PlotEngineStats stats;
  long long lines = 0;
};

Timed Run(const Surface& s, int w, int h, const PlotEngineOptions& options, int repeat) {
  Timed best;
  for (int r = 0; r < repeat; ++r) {
    CountingPlot p(s);
    p.SetRanges(s.box[0], s.box[1], s.box[2], s.box[3], s.box[4], s.box[5]);
    p.SetViewAngles(60, 70);
    p.SetPlanes(s.planes, 1);
    p.SetWindow(0, 0, w, h, 1.0);
    p.SetAxisOptions(1, nullptr);
    p.UseSpherical = 0;
    p.SphereRadius = 10;
    p.EngineOptions = options;
    const auto start = std::chrono::steady_clock::now();
    p.Plot();
    const double t =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (t < best.seconds) {
      best.seconds = t;
      best.stats = p.EngineStats;
      best.lines = p.Lines;
    }
  }
  return best;
}

void Cost(int w, int h, int repeat) {
  const Surface kSurfaces[] = {
      {"default", "2*sin(x*y/4)", "1", "1", {-10, 10, -10, 10, -10, 10}, 50},
      {"torus", "(sqrt(x^2+y^2)-C1)^2+z^2-C2^2", "6", "2.5", {-9, 9, -9, 9, -3, 3}, 60},
  };
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  std::printf("\n3. Cost, %dx%d, hidden lines and axes, fast math, best of %d (%u cores)\n", w, h,
              repeat, cores);
  std::printf("   %-8s %-7s %-15s %9s %12s %12s %12s %8s\n", "surface", "threads", "mode",
              "seconds", "grid F", "hidden F", "refine F", "lines");
  for (const Surface& s : kSurfaces)
    for (unsigned threads : {1u, 0u}) {
      double t[3] = {};
      std::uint64_t values[3] = {}, refine = 0, refined = 0, dropped = 0;
      int k = 0;
      for (auto [crossings, lines] : {std::pair{PlotCrossings::Sign, PlotLines::Pixel},
                                      std::pair{PlotCrossings::Sign, PlotLines::Smooth},
                                      std::pair{PlotCrossings::Refined, PlotLines::Smooth}}) {
        const Timed r = Run(s, w, h, Mode(crossings, lines, threads), repeat);
        const std::string mode = std::string(Name(crossings)) + "," + Name(lines);
        std::printf("   %-8s %-7s %-15s %9.3f %12llu %12llu %12llu %8lld\n", s.name,
                    threads == 0 ? "all" : "1", mode.c_str(), r.seconds,
                    static_cast<unsigned long long>(r.stats.gridValues),
                    static_cast<unsigned long long>(r.stats.sightValues),
                    static_cast<unsigned long long>(r.stats.refineValues), r.lines);
        t[k] = r.seconds;
        values[k] = r.stats.gridValues + r.stats.sightValues + r.stats.refineValues;
        refine = r.stats.refineValues;
        refined = r.stats.crossingsRefined;
        dropped = r.stats.crossingsDropped;
        ++k;
      }
      std::printf(
          "   %-8s %-7s refinement: %.1f%% of the plot time, %.1f%% of the values of F, "
          "%.2f probes per crossing, %llu crossings without a zero\n",
          s.name, threads == 0 ? "all" : "1", 100 * (t[2] - t[1]) / t[2],
          100.0 * static_cast<double>(refine) / static_cast<double>(values[2]),
          static_cast<double>(refine) / static_cast<double>(std::max<std::uint64_t>(1, refined)),
          static_cast<unsigned long long>(dropped));
    }
}

}  // namespace

int main(int argc, char** argv) {
  bool quick = false;
  int repeat = 3;
  std::string only;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quick") == 0) {
      quick = true;
    } else if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) {
      repeat = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) {
      only = argv[++i];
    } else {
      std::fprintf(stderr, "usage: %s [--quick] [--repeat N] [--only poles|accuracy|cost]\n",
                   argv[0]);
      return 2;
    }
  }
  if (only.empty() || only == "poles") Poles(quick ? 150 : 600);
  if (only.empty() || only == "accuracy") Accuracy(quick ? 150 : 600);
  if (only.empty() || only == "cost") Cost(quick ? 480 : 1920, quick ? 270 : 1080, quick ? 1 : repeat);
  return 0;
}
