// The plot on a thread of its own, against the same plot drawn directly (as the
// renderer draws), and the kept replay of a metafile.
#include <QImage>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "settings/plot_parameters.h"
#include "view/image_plot_target.h"
#include "view/plot_setup.h"
#include "view/plot_worker.h"
#include "view/replay_cache.h"
#include "view/view_plot.h"
#include "view_test_support.h"

namespace {

const QSize kSize(150, 110);

// The equation is allocated here and handed to the plot as a raw pointer; this function never
// deletes it. A failed compile is recorded by EXPECT, which does not return, so the caller still
// gets a plot.
std::unique_ptr<CViewPlot> SetUpPlot(const PlotParameters& p, QSize size, const std::string& file) {
  auto* equation = new CEquation;
  EXPECT_EQ(p.Compile(*equation), 0);
  auto plot = std::make_unique<CViewPlot>(equation);
  SetUpViewPlot(*plot, p, size.width(), size.height(), file);
  return plot;
}

// The surface is a sphere of radius sqrt(60), about 7.75. Twelve planes suit the tests that run to
// the end; those that interrupt a plot raise nZPlanes to 1000 first.
PlotParameters Colourful() {
  PlotParameters p;
  p.PlotEquation = "x^2+y^2+z^2-c1";
  p.C1 = "60";
  p.nZPlanes = 12;
  p.ShowColor = 1;
  p.ShowAxis = 1;
  p.PlotScale = 0.7;
  p.BackgroundColor = 0x00E0F0FF;
  return p;
}

// Polls for at least a minute (6000 sleeps of 10 ms) before giving up, so a plot that never ends
// fails an assertion where a bare Join would block. Finished is asked once more at the end, so
// that a finish during the last sleep counts.
bool WaitFor(const PlotWorker& worker) {
  for (int i = 0; i < 6000 && !worker.Finished(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return worker.Finished();
}

}  // namespace

TEST(PlotWorker, DrawsWhatTheDirectPlotDrawsAndReplaysIt) {
  const PlotParameters p = Colourful();
  ScratchFile direct("qvt1.tmp");
  ImagePlotTarget target(kSize);
  {
    // The plot keeps a pointer to the target, so it lives in an inner block and is gone before the
    // target, and before its file is compared below.
    auto plot = SetUpPlot(p, kSize, direct.path());
    plot->AttachView(&target);
    ASSERT_EQ(plot->Plot(), 0);
  }

  ScratchFile threaded("qvt2.tmp");
  PlotWorker worker(SetUpPlot(p, kSize, threaded.path()), kSize, threaded.path());
  EXPECT_TRUE(worker.Picture().isNull()) << "nothing is published before the plot begins";
  worker.Start();
  ASSERT_TRUE(WaitFor(worker));
  worker.Join();
  EXPECT_EQ(worker.Result(), 0);
  EXPECT_EQ(worker.Status(), "");
  EXPECT_EQ(worker.PlanesDone(), worker.PlanesTotal());
  // With at least two planes, the equality above cannot hold merely as 0 == 0.
  EXPECT_GE(worker.PlanesTotal(), 2u);
  EXPECT_GT(worker.Generation(), 0u);
  EXPECT_EQ(threaded.Read(), direct.Read());
  EXPECT_TRUE(worker.Picture() == target.Image()) << "the last publish is the whole picture";
  EXPECT_TRUE(worker.Replayed() == target.Image()) << "the replay gives the plot's pixels";
  // The kept picture is taken from the drawing, not from a second pass over the file:
  // it is what a replay of the file gives.
  EXPECT_TRUE(worker.Replayed() == ReplayCache::Replay(threaded.path(), kSize));
  EXPECT_EQ(worker.ReplayedStamp(), FileStamp::Of(threaded.path()));
}

TEST(PlotWorker, StopsBeforeTheNextPlane) {
  PlotParameters p = Colourful();
  p.nZPlanes = 1000;
  ScratchFile file("qvt1.tmp");
  PlotWorker worker(SetUpPlot(p, QSize(300, 300), file.path()), QSize(300, 300), file.path());
  worker.Start();
  // Waits for two finished planes so that the stop arrives in the middle of the plot. The Finished
  // test ends the loop if the worker gives up early.
  while (worker.PlanesDone() < 2 && !worker.Finished())
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  worker.RequestStop();
  ASSERT_TRUE(WaitFor(worker));
  worker.Join();
  // A stopped plot and a refused one both give 1; only the status tells them apart, empty here and
  // a message for a refusal.
  EXPECT_EQ(worker.Result(), 1);
  EXPECT_EQ(worker.Status(), "") << "stopped, not refused";
  EXPECT_LT(worker.PlanesDone(), 1000u);
  // A partial plot leaves no replay to keep, though its unfinished picture can still be shown.
  EXPECT_TRUE(worker.Replayed().isNull());
  EXPECT_FALSE(worker.Picture().isNull()) << "the picture so far stays readable";
}

TEST(PlotWorker, ARefusedPlotSaysWhy) {
  PlotParameters p = Colourful();
  p.UseSpherical = 1;
  // A sphere of radius zero encloses nothing to plot, which the worker reports as an empty region.
  p.SphereRadius = 0;
  ScratchFile file("qvt1.tmp");
  PlotWorker worker(SetUpPlot(p, kSize, file.path()), kSize, file.path());
  worker.Start();
  worker.Join();
  EXPECT_EQ(worker.Result(), 1);
  EXPECT_EQ(worker.Status(), kPlotStatusEmptyRegion);
}

TEST(PlotWorker, WithoutAClientAreaOnlyTheFileIsWritten) {
  ScratchFile file("qvt1.tmp");
  PlotWorker worker(SetUpPlot(Colourful(), QSize(0, 0), file.path()), QSize(0, 0), file.path());
  worker.Start();
  worker.Join();
  EXPECT_EQ(worker.Result(), 0);
  EXPECT_TRUE(worker.Picture().isNull());
  EXPECT_TRUE(worker.Replayed().isNull());
  // rfind from position 0 can match only at the start, so this checks that the file begins with
  // the colour header.
  EXPECT_EQ(file.Read().rfind("Vantrel Capture Color\n", 0), 0u);
}

TEST(PlotWorker, DestroyedWhileItRunsStopsAndWaits) {
  PlotParameters p = Colourful();
  p.nZPlanes = 1000;
  ScratchFile file("qvt1.tmp");
  auto worker = std::make_unique<PlotWorker>(SetUpPlot(p, QSize(300, 300), file.path()),
                                             QSize(300, 300), file.path());
  worker->Start();
  // Destroys the worker without RequestStop or Join, so the destructor must do both. The check is
  // that this returns; SUCCEED itself tests nothing.
  worker.reset();
  SUCCEED();
}

TEST(PlotWorker, AbandonedWorkersAreFinishedOffAfterTheyEnd) {
  PlotParameters p = Colourful();
  p.nZPlanes = 1000;
  ScratchFile file("qvt1.tmp");
  auto worker = std::make_unique<PlotWorker>(SetUpPlot(p, QSize(300, 300), file.path()),
                                             QSize(300, 300), file.path());
  worker->Start();
  int afterwards = 0;
  // The callback holds a reference to a local variable, so the reaping below has to run it before
  // this test returns.
  PlotWorker::Abandon(std::move(worker), [&] { ++afterwards; });
  PlotWorker::ReapAbandoned(true);
  EXPECT_EQ(afterwards, 1);
  EXPECT_EQ(PlotWorker::AbandonedCount(), 0u);
}

TEST(ReplayCache, KeepsAReplayOnlyWhileTheFileAndTheSizeAreTheSame) {
  ScratchFile file("qvt1.tmp");
  file.Write("Vantrel Capture Mono\nS=255,0\nM=    10,    10\nD=    40,    10\n");
  ReplayCache cache;
  const QImage first = cache.Picture(file.path(), QSize(60, 40));
  // The S record's first number is the background with red in the low byte: 255 is pure red, and
  // 65280 (0xFF00) further down is pure green.
  EXPECT_EQ(first.pixel(0, 0), qRgb(255, 0, 0));
  EXPECT_EQ(DevicePixel(first, 20, 10), qRgb(0, 0, 0));
  // Equal addresses mean shared pixels, as constBits does not detach a QImage. Because `first`
  // keeps its buffer alive, a new replay could not land at the same address by chance.
  EXPECT_EQ(cache.Picture(file.path(), QSize(60, 40)).constBits(), first.constBits())
      << "the same picture again, not a new replay";
  EXPECT_EQ(cache.Picture(file.path(), QSize(70, 40)).size(), QSize(70, 40));

  // Another file at the same path (a longer one, so its stamp differs for sure).
  file.Write("Vantrel Capture Mono\nS=65280,0\nM=    10,    10\nD=    40,    10\nD=  40, 30\n");
  EXPECT_EQ(cache.Picture(file.path(), QSize(70, 40)).pixel(0, 0), qRgb(0, 255, 0));
  std::remove(file.path().c_str());
  EXPECT_EQ(cache.Picture(file.path(), QSize(70, 40)).pixel(0, 0), qRgb(255, 255, 255))
      << "a deleted file repaints as the erased window";
  EXPECT_TRUE(cache.Picture(file.path(), QSize(0, 40)).isNull());
}
