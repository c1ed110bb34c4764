// Speed of the whole plot engine: a device that only counts primitives, the surface
// evaluated through CEquation (and, for comparison, the same function written in C++),
// printed as a table. The baseline for the speed work on the engine; run by hand from a
// Release build:  build/bin/orvane_plot_bench [--quick] [--repeat N]
//
// F evaluations are split into those of the grid (exactly GridWidth x GridHeight x
// GridPlanes, one per grid point) and those of the hidden-line test (all the others).
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "expression/equation.h"
#include "plot/surface_plot.h"

namespace {

// A device that draws nothing and counts what it is given.
class CountingPlot : public CSurfacePlot {
 public:
  explicit CountingPlot(std::function<double(double, double, double)> f) : F(std::move(f)) {}

  std::function<double(double, double, double)> F;
  long long Evaluations = 0;
  long long Moves = 0, Lines = 0, Colors = 0, Texts = 0;

  void DeviceMoveTo(int, int) override { ++Moves; }
  void DeviceLineTo(int, int) override { ++Lines; }
  void DeviceText(const AxisOptions&, double, int, int, std::string) override { ++Texts; }
  void DeviceColor(int) override { ++Colors; }
  double SurfaceValue(double x, double y, double z) override {
    ++Evaluations;
    return F(x, y, z);
  }
};

struct Surface {
  const char* name;
  const char* equation;
  double (*reference)(double, double, double);  // the same F in C++
  double box;                                   // the box -box..box on every axis
};

double DefaultSurface(double x, double y, double) { return 2 * std::sin(x * y / 4); }
double Sphere(double x, double y, double z) { return x * x + y * y + z * z - 64; }
double Torus(double x, double y, double z) {
  const double r = std::sqrt(x * x + y * y) - 6;
  return r * r + z * z - 4;
}

const Surface kSurfaces[] = {
    {"default", "2*sin(x*y/4)", DefaultSurface, 10},
    {"sphere", "x^2+y^2+z^2-64", Sphere, 10},
    {"torus", "(sqrt(x^2+y^2)-6)^2+z^2-4", Torus, 10},
};

struct Size {
  int w, h;
};

struct Result {
  double seconds = 0;
  long long grid = 0, hidden = 0, moves = 0, lines = 0, colors = 0, texts = 0;
  int status = 0;
};

Result RunOnce(const Surface& s, Size size, bool useEquation) {
  std::unique_ptr<CEquation> eq;
  std::function<double(double, double, double)> f;
  if (useEquation) {
    eq = std::make_unique<CEquation>();
    if (eq->LoadProgram(s.equation, "1", "1", "1", "1", "1", "1", "1", "1") != 0) {
      std::fprintf(stderr, "%s: %s\n", s.equation, eq->StatusText);
      Result r;
      r.status = 2;
      return r;
    }
    CEquation* e = eq.get();
    f = [e](double x, double y, double z) { return e->Evaluate(x, y, z); };
  } else {
    f = s.reference;
  }
  CountingPlot p(f);
  // The defaults of a new surface: box, tilt 60, rotate 70, 50 planes, hidden lines and
  // axes on, no clipping, the region from the box.
  p.SetRanges(-s.box, s.box, -s.box, s.box, -s.box, s.box);
  p.SetViewAngles(60, 70);
  p.SetPlanes(50, 1);
  p.SetWindow(0, 0, size.w, size.h, 1.0);
  p.SetAxisOptions(1, nullptr);
  p.UseSpherical = 0;
  p.SphereRadius = s.box;
  const auto start = std::chrono::steady_clock::now();
  const int status = p.Plot();
  const auto end = std::chrono::steady_clock::now();
  Result r;
  r.status = status;
  r.seconds = std::chrono::duration<double>(end - start).count();
  r.grid = static_cast<long long>(p.GridWidth) * p.GridHeight * p.GridPlanes;
  r.hidden = p.Evaluations - r.grid;
  r.moves = p.Moves;
  r.lines = p.Lines;
  r.colors = p.Colors;
  r.texts = p.Texts;
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  bool quick = false;
  int repeat = 3;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quick") == 0) {
      quick = true;
    } else if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) {
      repeat = std::atoi(argv[++i]);
      if (repeat < 1) repeat = 1;
    } else {
      std::fprintf(stderr, "usage: %s [--quick] [--repeat N]\n", argv[0]);
      return 2;
    }
  }
  std::vector<Size> sizes = {{300, 300}};
  if (!quick) sizes.push_back({1920, 1080});

  std::printf("%-8s %-10s %-9s %10s %12s %12s %9s %9s %7s %6s\n", "surface", "window", "F by",
              "ms (best)", "grid F", "hidden F", "moves", "lines", "colours", "texts");
  for (const Surface& s : kSurfaces) {
    for (const Size size : sizes) {
      for (bool useEquation : {true, false}) {
        Result best;
        for (int k = 0; k < repeat; ++k) {
          const Result r = RunOnce(s, size, useEquation);
          if (r.status != 0) {
            std::fprintf(stderr, "%s %dx%d: plot refused or stopped\n", s.name, size.w, size.h);
            return 1;
          }
          if (k == 0 || r.seconds < best.seconds) best = r;
        }
        char window[32];
        std::snprintf(window, sizeof window, "%dx%d", size.w, size.h);
        std::printf("%-8s %-10s %-9s %10.1f %12lld %12lld %9lld %9lld %7lld %6lld\n", s.name,
                    window, useEquation ? "CEquation" : "C++", best.seconds * 1e3, best.grid,
                    best.hidden, best.moves, best.lines, best.colors, best.texts);
        std::fflush(stdout);
      }
    }
  }
  return 0;
}
