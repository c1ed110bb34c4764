// What a repaint of a plot view costs: the metafile replayed anew, against the replay
// kept at the window's size (a stat of the file, then one image drawn), for a large
// picture. Run by hand from a Release build (the offscreen platform serves):
//   build/bin/orvane_repaint_bench [WIDTHxHEIGHT]
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

#include "settings/plot_parameters.h"
#include "view/image_plot_target.h"
#include "view/plot_setup.h"
#include "view/replay_cache.h"
#include "view/view_plot.h"

namespace {

double MillisecondsPer(int runs, const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < runs; ++i) work();
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  return took.count() / runs;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QSize size(1920, 1080);
  if (argc > 1 && std::sscanf(argv[1], "%dx%d", &size.rwidth(), &size.rheight()) != 2) {
    std::fprintf(stderr, "usage: %s [WIDTHxHEIGHT]\n", argv[0]);
    return 2;
  }
  QTemporaryDir dir;
  const std::string file = dir.filePath("qvt1.tmp").toStdString();

  // A torus in colour with axes, as the seed library has it.
  PlotParameters p;
  p.PlotEquation = "(sqrt(x^2+y^2)-C1)^2+z^2-C2^2";
  p.C1 = "6";
  p.C2 = "2.5";
  p.XMin = p.YMin = -9;
  p.XMax = p.YMax = 9;
  p.ZMin = -3;
  p.ZMax = 3;
  p.nZPlanes = 120;
  p.ShowColor = 1;
  p.ShowAxis = 1;
  auto* equation = new CEquation;
  p.Compile(*equation);
  ImagePlotTarget target(size);
  {
    CViewPlot plot(equation);
    SetUpViewPlot(plot, p, size.width(), size.height(), file);
    plot.AttachView(&target);
    plot.Plot();
  }
  const long long bytes = FileStamp::Of(file).Size;

  QImage window(size, QImage::Format_RGB32);  // stands for the window's backing store
  ReplayCache cache;
  const double replay = MillisecondsPer(5, [&] {
    QPainter painter(&window);
    painter.drawImage(0, 0, ReplayCache::Replay(file, size));
  });
  cache.Picture(file, size);
  const double kept = MillisecondsPer(50, [&] {
    QPainter painter(&window);
    painter.drawImage(0, 0, cache.Picture(file, size));
  });
  std::printf("repaint of a %dx%d picture (metafile %lld bytes), %u cores\n", size.width(),
              size.height(), bytes, std::thread::hardware_concurrency());
  std::printf("  %-28s %10.2f ms\n", "replayed from the metafile", replay);
  std::printf("  %-28s %10.2f ms\n", "kept replay drawn again", kept);
  std::printf("  %-28s %10.1fx\n", "ratio", replay / kept);
  return 0;
}
