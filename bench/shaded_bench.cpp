// Speed of the shaded picture: every surface of the seed library at 800x600 with one ray a
// pixel (pictures a second, the live view's goal is 30) and at 1920x1080 with 2x2 rays a
// pixel (milliseconds, the goal is 150), on all cores and on 2 threads, with the core count
// and the load. Run by hand from a Release build:
//   build/release/bin/orvane_shaded_bench [--repeat N] [--out DIR] [--surface NAME]
// --out writes each picture as DIR/NAME-WxH.png, to be looked at.
#include <QImage>

#include <unistd.h>

#include <algorithm>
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

#include "expression/equation.h"
#include "plot/shaded_picture.h"
#include "settings/first_run.h"
#include "settings/plot_parameters.h"
#include "settings/registry.h"
#include "settings/surface_library.h"
#include "view/plot_setup.h"
#include "view/view_plot.h"

namespace {

// Reads the link to the running executable, so the result does not depend on the working
// directory; if the link cannot be read, "." stands in.
std::string ProgramDir() {
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string(".") : self.parent_path().string();
}

// Takes the first two fields of the file. If it cannot be opened, the strings stay empty and the
// result is "unknown".
std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five;
  in >> one >> five;
  return one.empty() ? "unknown" : one + " (1 min), " + five + " (5 min)";
}

struct Run {
  int width, height;
  // Rays along one side of a pixel, so 2 means 2x2 = 4 rays for each pixel.
  unsigned rays;
};

// Milliseconds of the fastest of repeat pictures, or a negative number when refused.
double Shade(const PlotParameters& p, const Run& run, unsigned threads, int repeat,
             orvane::plot::ShadedImage& image, orvane::plot::ShadeStats& stats) {
  // Negative means no time yet; the first finished round replaces it.
  double best = -1;
  for (int i = 0; i < repeat; ++i) {
    // Each round needs a fresh equation, since release() below gives the pointer away. Compiling
    // comes before the clock starts and is not timed.
    auto equation = std::make_unique<CEquation>();
    if (p.Compile(*equation) != 0) return -1;
    const auto t0 = std::chrono::steady_clock::now();
    // Construction and setup of the plot fall within the measured time, along with the shading.
    CViewPlot plot(equation.release());
    SetUpViewPlot(plot, p, run.width, run.height, "");
    orvane::plot::ShadeOptions o;
    o.surfaceColor = static_cast<int>(p.LineColor);
    o.backgroundColor = static_cast<int>(p.BackgroundColor);
    o.stripes = p.ShowColor != 0;
    o.raysPerSide = run.rays;
    o.threads = threads;
    o.math = PlotMath::Fast;
    if (orvane::plot::ShadeSurface(plot, o, image, &stats) != 0) return -1;
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    // The minimum is kept, not the mean, so a round slowed by other load does not spoil the
    // figure.
    if (best < 0 || ms < best) best = ms;
  }
  return best;
}

void Save(const orvane::plot::ShadedImage& image, const std::string& file) {
  // The QImage borrows the pixel memory without copying it, so image must outlive q. The stride of
  // width * 4 bytes means rows of 32-bit pixels with no padding.
  QImage q(reinterpret_cast<const uchar*>(image.pixels.data()), image.width, image.height,
           image.width * 4, QImage::Format_RGB32);
  q.save(QString::fromStdString(file));
}

}  // namespace

int main(int argc, char** argv) {
  int repeat = 3;
  std::string out, only;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) {
      // Text that is not a number gives 0 from atoi and is raised to 1, so at least one round
      // runs.
      repeat = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
      out = argv[++i];
    } else if (std::strcmp(argv[i], "--surface") == 0 && i + 1 < argc) {
      only = argv[++i];
    } else {
      // An option given last without its value also ends up here.
      std::fprintf(stderr, "usage: %s [--repeat N] [--out DIR] [--surface NAME]\n", argv[0]);
      return 2;
    }
  }
  // A writable array, because mkdtemp replaces the X characters in place.
  char folder[] = "/tmp/orvane-shaded-bench-XXXXXX";
  if (mkdtemp(folder) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string store = std::string(folder) + "/registry.sqlite";
  // The scratch store has to be named before seeding and listing, which then work on it.
  setenv("ORVANE_REGISTRY", store.c_str(), 1);
  UseSettingsFile(store);
  SeedSettingsIfMissing(ProgramDir());
  std::vector<std::string> names;
  ListSurfaces(names);

  // hardware_concurrency may return 0 when the count is unknown.
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  std::printf("cores: %u   load average: %s   best of %d, fast math\n", cores,
              LoadAverage().c_str(), repeat);
  std::printf("%-22s %10s %10s %10s %12s %12s %10s\n", "surface", "800x600/s", "ms", "2 thr/s",
              "1080p 2x2 ms", "2 thr ms", "Mvalues");
  const Run live{800, 600, 1}, still{1920, 1080, 2};
  for (const std::string& name : names) {
    if (!only.empty() && name != only) continue;
    PlotParameters p;
    if (ReadSurface(name, p) != 0) continue;
    orvane::plot::ShadedImage image;
    orvane::plot::ShadeStats stats;
    const double liveMs = Shade(p, live, 0, repeat, image, stats);
    // Saved at once, because the next Shade call writes into the same image.
    if (!out.empty() && liveMs >= 0) Save(image, out + "/" + name + "-800x600.png");
    const double live2 = Shade(p, live, 2, std::min(repeat, 2), image, stats);
    const double stillMs = Shade(p, still, 0, repeat, image, stats);
    // Must be read before the two-thread run below, which is handed the same stats.
    const double values = static_cast<double>(stats.values) / 1e6;
    if (!out.empty() && stillMs >= 0) Save(image, out + "/" + name + "-1920x1080.png");
    // One round only, as this is the largest picture on the fewest threads.
    const double still2 = Shade(p, still, 2, 1, image, stats);
    if (liveMs < 0) {
      std::printf("%-22s refused\n", name.c_str());
      continue;
    }
    // Pictures a second come from the milliseconds: 25 ms gives 1000 / 25 = 40.0.
    std::printf("%-22s %10.1f %10.1f %10.1f %12.1f %12.1f %10.1f\n", name.c_str(), 1000 / liveMs,
                liveMs, 1000 / live2, stillMs, still2, values);
  }
  std::filesystem::remove_all(folder);
  return 0;
}
