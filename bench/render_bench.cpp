// What a user of orvane-render waits for, beside its ceiling, in one run:
//
//   build/release/bin/orvane_render_bench [--repeat N] [--size WxH]... [--reference]
//                                         [-- OPTION...]
//
// Options after "--" go to every run of orvane-render, e.g. "-- --crossings sign --lines
// pixel" for the reference picture instead of the programs' own defaults.
//
// "whole" is the whole process as a user runs it: orvane-render (found beside this
// program) started with --png at the size, its wall time from start to exit, best of N
// (default 5): start-up, the store, the plot, the canvas, the PNG. The surfaces are the
// default record and the seed library's Gyroid, Torus and Barth Sextic, each with axes,
// and the default record without hidden lines; at 1920x1080 and 800x600 unless --size is
// given.
//
// "ceiling" is an independent loop that only evaluates F once at every grid point the
// engine samples (GridWidth x GridHeight x GridPlanes of the same plot), written by hand
// in C++ with SLEEF's vector functions, on all cores, counting the signs with every value
// in registers (surface_ceilings.h's row ceilings); once with AVX2 and once with AVX-512
// where the processor has it. "x ceiling" is whole / ceiling.
//
// The first lines give the core count and the load average: on a busy machine every
// figure is slower, the whole process more than the ceiling (it waits for its slowest
// thread).
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/surface_ceilings.h"
#include "common/parallel.h"
#include "settings/first_run.h"
#include "settings/plot_parameters.h"
#include "settings/registry.h"
#include "settings/surface_library.h"
#include "view/plot_setup.h"
#include "view/view_plot.h"

extern char** environ;

namespace {

struct Case {
  const char* label;
  const char* surface;  // the library's name, or null for the default record
  bool hidden;
  ceiling::RowKernels kernels;
};

const Case kCases[] = {
    {"default", nullptr, true, ceiling::kDefaultRow},
    {"Gyroid", "Gyroid", true, ceiling::kGyroidRow},
    {"Torus", "Torus", true, ceiling::kTorusRow},
    {"Barth Sextic", "Barth Sextic", true, ceiling::kBarthRow},
    {"default --no-hidden", nullptr, false, ceiling::kDefaultRow},
};

struct Size {
  int w, h;
};

std::string ProgramDir() {
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string(".") : self.parent_path().string();
}

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five;
  in >> one >> five;
  return one.empty() ? "unknown" : one + " (1 min), " + five + " (5 min)";
}

// Wall time of one run of the program with args, or a negative number when it failed.
double RunProcess(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? t : -1;
}

// The plot's grid: the world coordinates of every sample as the engine forms them,
// (u-part + v-part) + w-part.
struct Grid {
  unsigned width = 0, height = 0, planes = 0;
  std::vector<double> ur[3];  // u of column i times the u row of the rotation
  std::vector<double> vr[3];  // v of row j times the v row
  std::vector<double> wr[3];  // w of plane p times the w row
};

bool MakeGrid(const PlotParameters& p, Size size, Grid& g) {
  CViewPlot plot(nullptr);
  SetUpViewPlot(plot, p, size.w, size.h, "");
  if (plot.PreparePlot() != 0) return false;
  g.width = plot.GridWidth;
  g.height = plot.GridHeight;
  g.planes = plot.GridPlanes;
  for (int k = 0; k < 3; ++k) {
    g.ur[k].resize(g.width);
    g.vr[k].resize(g.height);
    g.wr[k].resize(g.planes);
  }
  double u = plot.UMin, v = plot.VMin, w = plot.WMin;
  for (unsigned i = 0; i < g.width; ++i, u += plot.UStep)
    for (int k = 0; k < 3; ++k) g.ur[k][i] = u * plot.Rotation[0][k];
  for (unsigned j = 0; j < g.height; ++j, v += plot.VStep)
    for (int k = 0; k < 3; ++k) g.vr[k][j] = v * plot.Rotation[1][k];
  for (unsigned q = 0; q < g.planes; ++q, w += plot.WStep)
    for (int k = 0; k < 3; ++k) g.wr[k][q] = w * plot.Rotation[2][k];
  return true;
}

// F at every grid point on `threads` threads, rows handed out in order, by a row
// ceiling of surface_ceilings.h: x, y, z and F stay in registers and only the count of
// F >= 0 leaves them. The threads are the program's parked ones (orvane::ParallelFor), as
// the engine's are, so that the ceiling does not pay for starting them either.
double RunCeiling(const Grid& g, ceiling::RowKernel kernel, unsigned threads,
                  unsigned long long& positive) {
  const unsigned long long rows = static_cast<unsigned long long>(g.height) * g.planes;
  std::atomic<unsigned long long> next{0};
  std::atomic<unsigned long long> count{0};
  const auto start = std::chrono::steady_clock::now();
  orvane::ParallelFor(threads, threads, [&](std::size_t, unsigned) {
    unsigned long long mine = 0;
    constexpr unsigned kRowsPerTake = 8;
    ceiling::Row row{{g.ur[0].data(), g.ur[1].data(), g.ur[2].data()}, {}, {}, g.width};
    for (;;) {
      const unsigned long long first = next.fetch_add(kRowsPerTake);
      if (first >= rows) break;
      const unsigned long long last = std::min(rows, first + kRowsPerTake);
      for (unsigned long long r = first; r < last; ++r) {
        const unsigned q = static_cast<unsigned>(r / g.height);
        const unsigned j = static_cast<unsigned>(r % g.height);
        for (int k = 0; k < 3; ++k) {
          row.v[k] = g.vr[k][j];
          row.w[k] = g.wr[k][q];
        }
        mine += kernel(row);
      }
    }
    count += mine;
  });
  positive = count.load();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

template <class F>
double Best(int repeat, F run) {
  double best = -1;
  for (int k = 0; k < repeat; ++k) {
    const double t = run();
    if (t < 0) return -1;
    if (best < 0 || t < best) best = t;
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  int repeat = 5;
  bool reference = false;
  std::vector<Size> sizes;
  std::vector<std::string> extra;
  for (int i = 1; i < argc; ++i) {
    Size s{};
    if (std::strcmp(argv[i], "--") == 0) {
      extra.assign(argv + i + 1, argv + argc);
      break;
    }
    if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) {
      repeat = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc &&
               std::sscanf(argv[i + 1], "%dx%d", &s.w, &s.h) == 2 && s.w > 1 && s.h > 1) {
      sizes.push_back(s);
      ++i;
    } else if (std::strcmp(argv[i], "--reference") == 0) {
      reference = true;
    } else {
      std::fprintf(stderr, "usage: %s [--repeat N] [--size WxH]... [--reference] [-- OPTION...]\n",
                   argv[0]);
      return 2;
    }
  }
  if (sizes.empty()) sizes = {{1920, 1080}, {800, 600}};

  const std::string dir = ProgramDir();
  const std::string render = dir + "/orvane-render";
  // A fresh store of the seed library, for this run only (the program's child sees it too).
  char folder[] = "/tmp/orvane-render-bench-XXXXXX";
  if (mkdtemp(folder) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string store = std::string(folder) + "/registry.sqlite";
  const std::string png = std::string(folder) + "/out.png";
  setenv("ORVANE_REGISTRY", store.c_str(), 1);
  UseSettingsFile(store);
  SeedSettingsIfMissing(dir);

  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const bool avx512 = ceiling::Has(ceiling::Isa::Avx512);
  const ceiling::Isa vector =
      ceiling::Has(ceiling::Isa::Avx2) ? ceiling::Isa::Avx2 : ceiling::Isa::Plain;
  std::printf("cores: %u   load average: %s\n", cores, LoadAverage().c_str());
  if (!extra.empty()) {
    std::string text;
    for (const auto& e : extra) text += " " + e;
    std::printf("options:%s\n", text.c_str());
  }
  std::printf("whole: %s --png, best of %d; ceiling: F at every grid point, %s%s, %u threads\n",
              render.c_str(), repeat, ceiling::IsaName(vector), avx512 ? " and AVX-512" : "",
              cores);
  std::printf("%-20s %-10s %9s %10s %10s %8s %10s %8s\n", "surface", "size", "grid M", "whole ms",
              "ceil ms", "x ceil", avx512 ? "c512 ms" : "", avx512 ? "x c512" : "");
  int failures = 0;
  for (const Size size : sizes) {
    for (const Case& c : kCases) {
      PlotParameters p;
      if (c.surface != nullptr && ReadSurface(c.surface, p) != 0) {
        std::fprintf(stderr, "no surface \"%s\" in the seed library\n", c.surface);
        return 1;
      }
      p.ShowAxis = 1;
      p.RemoveHidden = c.hidden ? 1 : 0;
      Grid grid;
      if (!MakeGrid(p, size, grid)) {
        std::fprintf(stderr, "%s: the plot is refused\n", c.label);
        return 1;
      }
      char sizeText[32];
      std::snprintf(sizeText, sizeof sizeText, "%dx%d", size.w, size.h);
      std::vector<std::string> args = {render};
      if (c.surface != nullptr) {
        args.insert(args.end(), {"--surface", c.surface});
      } else {
        args.push_back("--defaults");
      }
      args.insert(args.end(),
                  {"--axes", c.hidden ? "--hidden" : "--no-hidden", "--size", sizeText});
      args.insert(args.end(), extra.begin(), extra.end());
      args.insert(args.end(), {"--png", png});
      const double whole = Best(repeat, [&] { return RunProcess(args); });
      unsigned long long positive = 0;
      const double ceil =
          Best(repeat, [&] { return RunCeiling(grid, c.kernels.For(vector), cores, positive); });
      const double ceil512 =
          avx512 ? Best(repeat,
                        [&] {
                          return RunCeiling(grid, c.kernels.For(ceiling::Isa::Avx512), cores,
                                            positive);
                        })
                 : 0;
      const double points = static_cast<double>(grid.width) * grid.height * grid.planes;
      if (whole < 0) {
        std::printf("%-20s %-10s %9.1f %10s\n", c.label, sizeText, points / 1e6, "failed");
        ++failures;
        continue;
      }
      std::printf("%-20s %-10s %9.1f %10.1f %10.1f %8.2f", c.label, sizeText, points / 1e6,
                  whole * 1e3, ceil * 1e3, whole / ceil);
      if (avx512) std::printf(" %10.1f %8.2f", ceil512 * 1e3, whole / ceil512);
      std::printf("\n");
      std::fflush(stdout);
      if (reference) {
        std::vector<std::string> ref = args;
        ref.insert(ref.end() - 2, {"--engine", "reference"});
        const double t = Best(1, [&] { return RunProcess(ref); });
        std::printf("%-20s %-10s %9s %10.1f   (reference engine, one run)\n", c.label, sizeText, "",
                    t * 1e3);
      }
    }
  }
  std::printf("load average at the end: %s\n", LoadAverage().c_str());
  std::filesystem::remove_all(folder);
  return failures == 0 ? 0 : 1;
}
