// Speed of live exploration: the whole loop of one picture (compile, evaluate, trace,
// draw into the view's image) at 800x600 with 50 planes, for the full picture that Draw
// Plot draws (recorded into a metafile) and for each preview level (no metafile). Run by
// hand from a Release build:
//   build/release/bin/orvane_preview_bench [--seconds S] [--threads N]
//                                          [--style sections|shaded|both]
// With --style shaded or both the previews are those of a shaded view: one ray a pixel
// at the level's resolution (kShadedPreviewLevels), the style's lines over it.
//
// "turning" is a drag that never stops: each preview asked for as the one before
// arrives, at the level the preview worker's pacer chooses (the finest that fits 33 ms).
// Goals on all cores: 30 turning previews per second or more, and full pictures at 10
// per second or more.
#include <QGuiApplication>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>

#include "expression/equation.h"
#include "options/engine_options.h"
#include "settings/plot_parameters.h"
#include "view/image_plot_target.h"
#include "view/plot_setup.h"
#include "view/preview_render.h"
#include "view/preview_worker.h"
#include "view/view_plot.h"

namespace {

struct Surface {
  const char* name;
  const char* equation;
  const char* c1;
  const char* c2;
};

// The default record's equation, and the seed library's Torus.
const Surface kSurfaces[] = {
    {"default", "2*sin(x*y/4)", "1", "1"},
    {"torus", "(sqrt(x^2+y^2)-C1)^2+z^2-C2^2", "6", "2.5"},
};

constexpr int kWidth = 800;
constexpr int kHeight = 600;

// The engine as the program plots by default (the library's own default is exact math).
// --threads N: that many threads instead (0, the default, one per core).
unsigned gThreads = 0;
void UseProgramEngine(CViewPlot& plot) {
  plot.EngineOptions = kProgramEngineOptions;
  plot.EngineOptions.threads = gThreads;
}

PlotParameters Record(const Surface& s) {
  PlotParameters p;
  p.PlotEquation = s.equation;
  p.C1 = s.c1;
  p.C2 = s.c2;
  p.nZPlanes = 50;
  return p;
}

// The Draw Plot picture: the view plotter with the metafile, into an image.
int FullPicture(const PlotParameters& p, const std::string& metaFile) {
  auto equation = std::make_unique<CEquation>();
  if (p.Compile(*equation) != 0) return 1;
  ImagePlotTarget target(QSize(kWidth, kHeight));
  CViewPlot plot(equation.release());
  SetUpViewPlot(plot, p, kWidth, kHeight, metaFile);
  UseProgramEngine(plot);
  plot.AttachView(&target);
  return plot.Plot();
}

// Pictures per second of run over about `seconds` (at least three runs), and the
// fastest single run in milliseconds.
template <class Run>
bool Measure(double seconds, Run run, double& perSecond, double& bestMs) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  int count = 0;
  bestMs = 1e300;
  for (;;) {
    const auto t0 = Clock::now();
    if (run() != 0) return false;
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    if (ms < bestMs) bestMs = ms;
    ++count;
    const double total = std::chrono::duration<double>(Clock::now() - start).count();
    if (count >= 3 && total >= seconds) {
      perSecond = count / total;
      return true;
    }
  }
}

// A drag that never stops: the preview worker asked for the next angle as soon as a
// preview arrives, its pacer choosing the level. Previews per second, and the level
// most of them had.
void Turning(const PlotParameters& start, const PreviewLook& look, double seconds,
             double& perSecond, int& level) {
  std::mutex mutex;
  std::condition_variable arrived;
  int count = 0;
  int levels[kPreviewLevelCount] = {};
  PreviewWorker worker([&](const PreviewWorker::Delivery& d) {
    {
      std::lock_guard lock(mutex);
      ++count;
      ++levels[d.Level];
    }
    arrived.notify_one();
  });
  worker.SetPlotSetUp(UseProgramEngine);
  PlotParameters p = start;
  const auto begin = std::chrono::steady_clock::now();
  for (int asked = 0;; ++asked) {
    p.ZRotate = start.ZRotate + asked;
    worker.Request(p, QSize(kWidth, kHeight), look);
    std::unique_lock lock(mutex);
    arrived.wait(lock, [&] { return count > asked; });
    const double total =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    if (total >= seconds && count >= 3) {
      perSecond = count / total;
      level = 0;
      for (int l = 1; l < kPreviewLevelCount; ++l)
        if (levels[l] > levels[level]) level = l;
      return;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 2;
  PreviewLook look;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
      seconds = std::atof(argv[++i]);
    } else if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
      gThreads = static_cast<unsigned>(std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--style") == 0 && i + 1 < argc &&
               ParsePictureStyle(argv[i + 1], look.Style)) {
      ++i;
    } else {
      std::fprintf(stderr, "usage: %s [--seconds S] [--threads N] [--style sections|shaded|both]\n",
                   argv[0]);
      return 2;
    }
  }
  const bool shaded = Shades(look.Style);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  QGuiApplication app(qtArgc, qtArgv);

  char metaFile[] = "/tmp/orvane-preview-bench-XXXXXX";
  const int fd = mkstemp(metaFile);
  if (fd < 0) {
    std::perror("mkstemp");
    return 1;
  }
  close(fd);

  double load[3] = {};
  if (getloadavg(load, 3) < 1) load[0] = -1;
  std::printf(
      "cores: %u   threads: %u (0: one per core)   load average %.2f (1 min)   picture %dx%d,"
      " 50 planes, %.1f s per row, previews %s\n",
      std::thread::hardware_concurrency(), gThreads, load[0], kWidth, kHeight, seconds,
      PictureStyleWord(look.Style));
  std::printf("%-8s %-22s %7s %6s %10s %12s\n", "surface", "picture", "planes", "grid", "best ms",
              "per second");
  int status = 0;
  for (const Surface& s : kSurfaces) {
    const PlotParameters p = Record(s);
    double perSecond = 0, bestMs = 0;
    if (!Measure(
            seconds, [&] { return FullPicture(p, metaFile); }, perSecond, bestMs)) {
      std::fprintf(stderr, "%s: the full picture was refused\n", s.name);
      status = 1;
      continue;
    }
    std::printf("%-8s %-22s %7u %6s %10.1f %12.1f%s\n", s.name, "full, with metafile", p.nZPlanes,
                "1/1", bestMs, perSecond, perSecond >= 10 ? "" : "  (goal 10)");
    for (int level = 0; level < kPreviewLevelCount; ++level) {
      const auto run = [&] {
        return RenderPreview(p, QSize(kWidth, kHeight), level, {}, UseProgramEngine, look).Result;
      };
      if (!Measure(seconds, run, perSecond, bestMs)) {
        std::fprintf(stderr, "%s: preview level %d was refused\n", s.name, level);
        status = 1;
        continue;
      }
      char name[32], grid[16];
      std::snprintf(name, sizeof name, "preview level %d", level);
      std::snprintf(grid, sizeof grid, "1/%d",
                    (shaded ? kShadedPreviewLevels : kPreviewLevels)[level].PixelDivisor);
      std::printf("%-8s %-22s %7u %6s %10.1f %12.1f\n", s.name, name,
                  PreviewPlanes(p.nZPlanes, level), grid, bestMs, perSecond);
    }
    int paced = 0;
    Turning(p, look, seconds, perSecond, paced);
    char name[32];
    std::snprintf(name, sizeof name, "turning (level %d)", paced);
    std::printf("%-8s %-22s %7u %6s %10s %12.1f%s\n", s.name, name,
                PreviewPlanes(p.nZPlanes, paced), "", "", perSecond,
                perSecond >= 30 ? "" : "  (goal 30)");
    std::fflush(stdout);
  }
  std::remove(metaFile);
  return status;
}
