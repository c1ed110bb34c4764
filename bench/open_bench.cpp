// How long the window stops answering while a large saved plot opens: the longest gap
// between two ticks of a 5 ms timer on the window's thread, from Open until the picture
// is on screen, for the open on the window's thread (LoadMetaFile, FitFrameToPicture and
// the first repaint, as the program did it) against the open off it (OpenMetaFile). Run
// by hand from a Release build (the offscreen platform serves):
//   build/release/bin/orvane_open_bench [MiB]      (default 244; at most 256)
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <thread>

#include "app/child_frame.h"
#include "app/main_frame.h"
#include "app/orvane_app.h"
#include "app/orvane_view.h"
#include "settings/registry.h"

namespace {

// A plot file of about mib MiB, made as a plot's are: a setup, then runs of 64 short
// lines (a random walk of a few pixels a step over a 1200x900 picture), each run with a
// colour record and a move.
bool WritePlotFile(const std::string& path, long long mib) {
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) return false;
  std::fputs("Vantrel Capture Color\nS=16777215,0\n", file);
  std::mt19937 random(7);
  std::uniform_int_distribution<int> startX(20, 1180), startY(20, 880), step(-3, 3),
      colour(0, 0xFFFFFF);
  long long written = 0;
  while (written < (mib << 20)) {
    int x = startX(random), y = startY(random);
    written += std::fprintf(file, "C=%d\nM=%6d,%6d\n", colour(random), x, y);
    for (int i = 0; i < 64; ++i) {
      x = std::clamp(x + step(random), 20, 1180);
      y = std::clamp(y + step(random), 20, 880);
      written += std::fprintf(file, "D=%6d,%6d\n", x, y);
    }
  }
  return std::fclose(file) == 0;
}

struct Gaps {
  double LongestMs = 0;
  double TotalMs = 0;
};

// Runs start on the window's thread and ticks the loop until done() holds.
Gaps Measure(const std::function<void()>& start, const std::function<bool()>& done) {
  Gaps gaps;
  QElapsedTimer clock, tick;
  QTimer ticker;
  ticker.setInterval(5);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    gaps.LongestMs = std::max(gaps.LongestMs, tick.nsecsElapsed() / 1e6);
    tick.restart();
  });
  clock.start();
  tick.start();
  ticker.start();
  QTimer::singleShot(0, [&] { start(); });
  while (!done() || clock.elapsed() < 50) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  QCoreApplication::processEvents();
  gaps.TotalMs = clock.nsecsElapsed() / 1e6;
  gaps.LongestMs = std::max(gaps.LongestMs, tick.nsecsElapsed() / 1e6);
  return gaps;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const long long mib = argc > 1 ? std::atoll(argv[1]) : 244;
  if (mib < 1 || mib > 256) {
    std::fprintf(stderr, "usage: %s [MiB from 1 to 256]\n", argv[0]);
    return 2;
  }
  QTemporaryDir dir;
  UseSettingsFile(dir.filePath("registry.sqlite").toStdString());
  const std::string file = dir.filePath("large.orvplot").toStdString();
  if (!WritePlotFile(file, mib)) {
    std::fprintf(stderr, "cannot write %s\n", file.c_str());
    return 2;
  }
  COrvaneApp app;
  app.RestoreDesktop = false;
  if (!app.InitInstance(dir.filePath("bin").toStdString())) return 2;
  CMainFrame& frame = *app.MainFrame();
  frame.resize(1600, 1200);
  QCoreApplication::processEvents();

  // On the window's thread: what Open did before.
  bool painted = false;
  const Gaps before = Measure(
      [&] {
        app.OnFileNew();
        COrvaneView& view = frame.ActiveChild()->View();
        view.LoadMetaFile(file);
        view.FitFrameToPicture();
        view.repaint();
        painted = true;
      },
      [&] { return painted; });
  // Off it.
  bool started = false;
  const Gaps after = Measure([&] { started = app.OpenMetaFile(file); },
                             [&] {
                               if (!started) return false;
                               COrvaneView& view = frame.ActiveChild()->View();
                               if (view.IsOpening()) return false;
                               view.repaint();
                               return true;
                             });
  std::printf("open of a %lld MiB plot file, %u cores\n", mib, std::thread::hardware_concurrency());
  std::printf("  %-34s %10s %10s\n", "", "longest gap", "until shown");
  std::printf("  %-34s %8.0f ms %8.0f ms\n", "on the window's thread (before)", before.LongestMs,
              before.TotalMs);
  std::printf("  %-34s %8.0f ms %8.0f ms\n", "off the window's thread (now)", after.LongestMs,
              after.TotalMs);
  UseSettingsFile("");
  return 0;
}
