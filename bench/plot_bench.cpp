// Speed of the whole plot engine, side by side in one run: the reference engine (one
// thread, F point by point through CEquation::Evaluate), the fast engine in each math mode
// on 1 thread, 2 threads and every core, and the ceiling: as many values of the same F,
// written by hand in C++ and vectorised, divided over the same threads. A device that only
// counts primitives; run by hand from a Release build (the ceiling needs AVX2):
//
//   build/bin/orvane_plot_bench [--quick] [--repeat N] [--only NAME]
//
// The surfaces: the default one (2*sin(x*y/4) in the box -10..10, tilt 60, rotate 70, 50
// planes) and the torus, the gyroid and the Barth sextic as the seed library has them
// (data/orvane.reg); each at 1920 x 1080 with hidden lines and axes on (--quick: 480 x 270,
// 20 planes). "grid F" and "hidden F" are the values of F asked for: the reference counts
// its SurfaceValue calls (exactly GridWidth x GridHeight x GridPlanes of them for the
// grid), the fast engine reports its own.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "expression/equation.h"
#include "plot/surface_plot.h"

#include "bench/surface_ceilings.h"

namespace {

using ceiling::Kernel;
const bool kAvx2 = ceiling::Has(ceiling::Isa::Avx2);

// ---- Surfaces ----

struct Surface {
  const char* name;
  const char* f;
  const char* c[8];
  double box[6];
  double tilt, rotate;
  unsigned planes;
  int spherical;
  double radius;
  int clipMode;
  ceiling::Kernels kernels;
};

const Surface kSurfaces[] = {
    {"default",
     "2*sin(x*y/4)",
     {"1", "1", "1", "1", "1", "1", "1", "1"},
     {-10, 10, -10, 10, -10, 10},
     60,
     70,
     50,
     0,
     10,
     0,
     ceiling::kDefault},
    {"torus",
     "(sqrt(x^2+y^2)-C1)^2+z^2-C2^2",
     {"6", "2.5", "1", "1", "1", "1", "1", "1"},
     {-9, 9, -9, 9, -3, 3},
     60,
     70,
     60,
     0,
     9,
     0,
     ceiling::kTorus},
    {"gyroid",
     "sin(x)*cos(y)+sin(y)*cos(z)+sin(z)*cos(x)",
     {"1", "1", "1", "1", "1", "1", "1", "1"},
     {-4, 4, -4, 4, -4, 4},
     60,
     70,
     50,
     1,
     4,
     3,
     ceiling::kGyroid},
    {"barth",
     "4*(C2*x^2-y^2)*(C2*y^2-z^2)*(C2*z^2-x^2)-C3*(x^2+y^2+z^2-1)^2",
     {"(1+sqrt(5))/2", "C1^2", "1+2*C1", "1", "1", "1", "1", "1"},
     {-2, 2, -2, 2, -2, 2},
     60,
     70,
     50,
     1,
     2,
     3,
     ceiling::kBarth},
};

std::unique_ptr<CEquation> Compile(const Surface& s) {
  auto eq = std::make_unique<CEquation>();
  if (eq->LoadProgram(s.f, s.c[0], s.c[1], s.c[2], s.c[3], s.c[4], s.c[5], s.c[6], s.c[7]) != 0) {
    std::fprintf(stderr, "%s: %s\n", s.f, eq->StatusText);
    std::exit(2);
  }
  return eq;
}

class EquationSampler : public SurfaceSampler {
 public:
  EquationSampler(const Surface& s, PlotMath math) : Eq(Compile(s)) {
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

// A device that draws nothing and counts what it is given.
class CountingPlot : public CSurfacePlot {
 public:
  explicit CountingPlot(const Surface& s) : S(s), Eq(Compile(s)) {}

  const Surface& S;
  std::unique_ptr<CEquation> Eq;
  long long Evaluations = 0;
  long long Lines = 0;

  void DeviceMoveTo(int, int) override {}
  void DeviceLineTo(int, int) override { ++Lines; }
  void DeviceText(const AxisOptions&, double, int, int, std::string) override {}
  double SurfaceValue(double x, double y, double z) override {
    ++Evaluations;
    return Eq->Evaluate(x, y, z);
  }
  std::unique_ptr<SurfaceSampler> CreateSampler(PlotMath math) override {
    return std::make_unique<EquationSampler>(S, math);
  }
};

struct Size {
  int w, h;
  unsigned planes;  // 0: the surface's own
};

struct Result {
  double seconds = 0;
  long long grid = 0, hidden = 0, lines = 0;
  unsigned threads = 0;
};

Result RunPlot(const Surface& s, Size size, const PlotEngineOptions& options) {
  CountingPlot p(s);
  p.SetRanges(s.box[0], s.box[1], s.box[2], s.box[3], s.box[4], s.box[5]);
  p.SetViewAngles(s.tilt, s.rotate);
  p.SetPlanes(size.planes != 0 ? size.planes : s.planes, 1);
  p.SetWindow(0, 0, size.w, size.h, 1.0);
  p.SetAxisOptions(1, nullptr);
  p.UseSpherical = s.spherical;
  p.SphereRadius = s.radius;
  p.SphereXCenter = p.SphereYCenter = p.SphereZCenter = 0;
  p.ClipMode = s.clipMode;
  p.InvertClip = 0;
  p.EngineOptions = options;
  const auto start = std::chrono::steady_clock::now();
  const int status = p.Plot();
  const auto end = std::chrono::steady_clock::now();
  if (status != 0) {
    std::fprintf(stderr, "%s: plot refused or stopped\n", s.name);
    std::exit(1);
  }
  Result r;
  r.seconds = std::chrono::duration<double>(end - start).count();
  r.lines = p.Lines;
  r.threads = p.EngineStats.threads;
  if (p.EngineStats.engine == PlotEngine::Reference) {
    r.grid = static_cast<long long>(p.GridWidth) * p.GridHeight * p.GridPlanes;
    r.hidden = p.Evaluations - r.grid;
  } else {
    r.grid = static_cast<long long>(p.EngineStats.gridValues);
    r.hidden = static_cast<long long>(p.EngineStats.sightValues);
  }
  return r;
}

// The ceiling: `count` values of kernel over points of the plot's own region, split into
// equal shares over `threads` threads, in batches of one row.
double RunCeiling(const Surface& s, Size size, long long count, unsigned threads) {
  const std::size_t row = static_cast<std::size_t>(size.w);
  constexpr int kRows = 16;
  std::vector<double> x(row * kRows), y(row * kRows), z(row * kRows);
  for (int j = 0; j < kRows; ++j)
    for (std::size_t i = 0; i < row; ++i) {
      const double u = static_cast<double>(i) / static_cast<double>(row) - 0.5;
      const double v = static_cast<double>(j) / kRows - 0.5;
      x[j * row + i] = u * (s.box[1] - s.box[0]);
      y[j * row + i] = v * (s.box[3] - s.box[2]);
      z[j * row + i] = (u + v) * 0.5 * (s.box[5] - s.box[4]);
    }
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      std::vector<double> out(row);
      long long share = count / threads + (t < count % threads ? 1 : 0);
      int j = 0;
      while (share > 0) {
        const std::size_t n = static_cast<std::size_t>(std::min<long long>(share, row));
        s.kernels.For(kAvx2 ? ceiling::Isa::Avx2 : ceiling::Isa::Plain)(&x[j * row], &y[j * row], &z[j * row], out.data(), n);
        share -= static_cast<long long>(n);
        j = (j + 1) % kRows;
      }
      // Keep the values alive.
      volatile double sink = out[0];
      (void)sink;
    });
  }
  for (auto& t : pool) t.join();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

template <class F>
Result Best(int repeat, F run) {
  Result best;
  for (int k = 0; k < repeat; ++k) {
    const Result r = run();
    if (k == 0 || r.seconds < best.seconds) best = r;
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  bool quick = false;
  int repeat = 1;
  std::string only;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quick") == 0) {
      quick = true;
    } else if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) {
      repeat = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) {
      only = argv[++i];
    } else {
      std::fprintf(stderr, "usage: %s [--quick] [--repeat N] [--only NAME]\n", argv[0]);
      return 2;
    }
  }
  const Size size = quick ? Size{480, 270, 20} : Size{1920, 1080, 0};
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  std::printf("cores: %u   window %dx%d, hidden lines and axes on, best of %d\n", cores, size.w,
              size.h, repeat);
  std::vector<unsigned> threadCounts = {1, 2};
  if (cores > 2) threadCounts.push_back(cores);
  std::printf("%-8s %-10s %-6s %7s %10s %12s %11s %8s %8s %8s\n", "surface", "engine", "math",
              "threads", "ms", "grid F", "hidden F", "lines", "x ref", "/ceiling");

  for (const Surface& s : kSurfaces) {
    if (!only.empty() && only != s.name) continue;
    PlotEngineOptions reference;
    reference.engine = PlotEngine::Reference;
    const Result ref = Best(repeat, [&] { return RunPlot(s, size, reference); });
    std::printf("%-8s %-10s %-6s %7u %10.1f %12lld %11lld %8lld %8.2f %8s\n", s.name, "reference",
                "exact", 1u, ref.seconds * 1e3, ref.grid, ref.hidden, ref.lines, 1.0, "");
    std::fflush(stdout);
    std::vector<double> ceilings;
    std::vector<long long> ceilingCounts;
    for (PlotMath math : {PlotMath::Exact, PlotMath::Fast}) {
      for (unsigned threads : threadCounts) {
        PlotEngineOptions o;
        o.math = math;
        o.threads = threads;
        const Result r = Best(repeat, [&] { return RunPlot(s, size, o); });
        char ceiling[16] = "";
        if (math == PlotMath::Fast) {
          const long long count = r.grid + r.hidden;
          double best = 0;
          for (int k = 0; k < repeat; ++k) {
            const double t = RunCeiling(s, size, count, threads);
            if (k == 0 || t < best) best = t;
          }
          ceilings.push_back(best);
          ceilingCounts.push_back(count);
          std::snprintf(ceiling, sizeof ceiling, "%.2f", r.seconds / best);
        }
        std::printf("%-8s %-10s %-6s %7u %10.1f %12lld %11lld %8lld %8.2f %8s\n", s.name, "fast",
                    math == PlotMath::Exact ? "exact" : "fast", r.threads, r.seconds * 1e3, r.grid,
                    r.hidden, r.lines, ref.seconds / r.seconds, ceiling);
        std::fflush(stdout);
      }
    }
    for (std::size_t k = 0; k < threadCounts.size(); ++k)
      std::printf("%-8s %-10s %-6s %7u %10.1f %24lld %8s %8.2f\n", s.name, "ceiling", "C++",
                  threadCounts[k], ceilings[k] * 1e3, ceilingCounts[k], "",
                  ref.seconds / ceilings[k]);
    std::fflush(stdout);
  }
  return 0;
}
