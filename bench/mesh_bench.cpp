// What a mesh costs against what it must cost at least, side by side in one run: F
// evaluated once at the 257^3 corner points of a 256-cell grid (the same batch evaluator,
// in fast math, on all cores), then BuildSolidMesh with 256 cells along each side on the
// same cores, with pruning (the default) and without. The goal is a mesh within 3 times
// the evaluation. Best of --repeat runs
// (default 3), since a shared machine makes single runs noisy. Run by hand from a Release
// build:
//
//   build/bin/orvane_mesh_bench [--cells N] [--repeat N] [--threads N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "expression/equation.h"
#include "expression/interval/interval_evaluator.h"
#include "mesh/mesh_check.h"
#include "mesh/solid_mesher.h"

namespace {

struct Surface {
  const char* name;
  const char* f;
  double lo, hi;
};

const Surface kSurfaces[] = {
    {"sphere", "x^2+y^2+z^2-1", -1.2, 1.2},
    {"torus", "(sqrt(x^2+y^2)-1)^2+z^2-0.16", -1.5, 1.5},
    {"gyroid", "sin(x)*cos(y)+sin(y)*cos(z)+sin(z)*cos(x)", -4, 4},
    {"tanglecube", "x^4-5*x^2+y^4-5*y^2+z^4-5*z^2+11.8", -3, 3},
};

class Sampler : public SurfaceSampler {
 public:
  explicit Sampler(const CEquation& e) : eq_(std::make_unique<CEquation>(e)) { bounds_.Bind(*eq_); }
  void Values(const double* x, const double* y, const double* z, double* out,
              std::size_t n) override {
    eq_->EvaluateBatch(x, y, z, out, n);
  }
  bool BoxSigns(const double* xLo, const double* xHi, const double* yLo, const double* yHi,
                const double* zLo, const double* zHi, std::size_t n, signed char* sign) override {
    if (!bounds_.Bounded()) return false;
    bounds_.Signs(IntervalEvaluator::Boxes{xLo, xHi, yLo, yHi, zLo, zHi}, n, sign);
    return true;
  }

 private:
  std::unique_ptr<CEquation> eq_;
  IntervalEvaluator bounds_;
};

std::string LoadAverage() {
  std::FILE* in = std::fopen("/proc/loadavg", "r");
  char text[64] = "unknown";
  if (in != nullptr) {
    if (std::fgets(text, sizeof text, in) == nullptr) std::strcpy(text, "unknown");
    std::fclose(in);
  }
  std::string t = text;
  while (!t.empty() && t.back() == '\n') t.pop_back();
  return t;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// F at the (cells + 1)^3 corner points of the grid, layers shared out among threads.
double EvaluateCorners(const CEquation& eq, const Surface& s, unsigned cells, unsigned threads,
                       double& checksum) {
  const unsigned n = cells + 1;
  const double step = (s.hi - s.lo) / cells;
  std::vector<double> sums(threads, 0);
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t)
    pool.emplace_back([&, t] {
      CEquation copy(eq);
      const std::size_t points = std::size_t{n} * n;
      std::vector<double> x(points), y(points), z(points), f(points);
      for (unsigned j = 0, p = 0; j < n; ++j)
        for (unsigned i = 0; i < n; ++i, ++p) {
          x[p] = s.lo + i * step;
          y[p] = s.lo + j * step;
        }
      for (unsigned k = t; k < n; k += threads) {
        std::fill(z.begin(), z.end(), s.lo + k * step);
        copy.EvaluateBatch(x.data(), y.data(), z.data(), f.data(), points);
        sums[t] += f[points / 2];
      }
    });
  for (std::thread& th : pool) th.join();
  const double seconds = Seconds(start);
  checksum = 0;
  for (double v : sums) checksum += v;
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned cells = 256, repeat = 3, threads = std::max(1u, std::thread::hardware_concurrency());
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--cells") == 0) cells = static_cast<unsigned>(std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--repeat") == 0) repeat = static_cast<unsigned>(std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--threads") == 0) threads = static_cast<unsigned>(std::atoi(argv[i + 1]));
  }
  std::printf("cores: %u, threads: %u, cells: %u, best of %u (fast math; the machine may be "
              "shared: look at the ratios)\nload average: %s\n",
              std::thread::hardware_concurrency(), threads, cells, repeat, LoadAverage().c_str());
  std::printf("%-11s %12s %12s %7s %12s %7s %11s %7s %6s\n", "surface", "F at corners", "mesh",
              "ratio", "not pruned", "ratio", "triangles", "closed", "euler");
  for (const Surface& s : kSurfaces) {
    CEquation eq;
    if (eq.LoadProgram(s.f, "0", "0", "0", "0", "0", "0", "0", "0") != 0) {
      std::printf("%s: %s\n", s.name, eq.StatusText);
      return 2;
    }
    double best[3] = {1e30, 1e30, 1e30};
    double checksum = 0;
    SolidMesh mesh;
    for (unsigned r = 0; r < repeat; ++r) {
      best[0] = std::min(best[0], EvaluateCorners(eq, s, cells, threads, checksum));
      MeshRegion region;
      region.xMin = region.yMin = region.zMin = s.lo;
      region.xMax = region.yMax = region.zMax = s.hi;
      // With pruning (the default), then without.
      for (int pruned = 1; pruned >= 0; --pruned) {
        MeshOptions options;
        options.cells = cells;
        options.threads = threads;
        options.prune = pruned == 1;
        const auto start = std::chrono::steady_clock::now();
        const char* status = BuildSolidMesh(
            region, options, [&eq] { return std::make_unique<Sampler>(eq); }, mesh);
        best[pruned == 1 ? 1 : 2] = std::min(best[pruned == 1 ? 1 : 2], Seconds(start));
        if (status[0] != '\0') {
          std::printf("%s: %s\n", s.name, status);
          return 2;
        }
      }
    }
    const MeshFacts facts = CheckMesh(mesh);
    std::printf("%-11s %10.3f s %10.3f s %6.2fx %10.3f s %6.2fx %11llu %7s %6lld\n", s.name,
                best[0], best[1], best[1] / best[0], best[2], best[2] / best[0],
                static_cast<unsigned long long>(facts.triangles), facts.closed ? "yes" : "NO",
                facts.euler);
  }
  return 0;
}
