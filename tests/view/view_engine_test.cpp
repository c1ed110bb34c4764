// The view plotter on the fast engine: the same metafile and the same pixels as on the
// reference engine, for every seed surface and the program's own clip function.
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "settings/plot_parameters.h"
#include "tests/plot/seed_surfaces.h"
#include "view/image_plot_target.h"
#include "view/meta_file_replay.h"
#include "view/plot_setup.h"
#include "view/view_plot.h"
#include "view_test_support.h"

namespace {

// The record of a seed surface, as the library would load it.
PlotParameters ParametersOf(const Seed& s) {
  PlotParameters p;
  for (const PlotField& f : kPlotFields) {
    const std::string text = s.Text(f.name);
    if (f.kind == FieldKind::Text)
      p.*f.text = text;
    else if (f.kind == FieldKind::Real)
      p.*f.real = std::atof(text.c_str());
    else
      p.*f.dword = static_cast<std::uint32_t>(s.Dword(f.name));
  }
  return p;
}

struct Picture {
  std::string metaFile;
  QImage image;
  PlotEngine engine;
  std::uint64_t gridValues;
};

Picture Render(const PlotParameters& p, const PlotEngineOptions& options,
               QSize size = QSize(56, 90) /* two bands of rows */, QImage* replayed = nullptr) {
  ImagePlotTarget target(size);
  ScratchFile file("plot.tmp");
  auto* equation = new CEquation;
  EXPECT_EQ(p.Compile(*equation), 0) << p.PlotEquation;
  Picture picture;
  {
    CViewPlot plot(equation);
    SetUpViewPlot(plot, p, size.width(), size.height(), file.path());
    plot.EngineOptions = options;
    plot.AttachView(&target);
    EXPECT_EQ(plot.Plot(), 0);
    picture.engine = plot.EngineStats.engine;
    picture.gridValues = plot.EngineStats.gridValues;
  }
  picture.metaFile = file.Read();
  picture.image = target.Image();
  if (replayed != nullptr) {
    ImagePlotTarget again(size);
    QPainter* painter = again.AcquirePainter();
    EXPECT_EQ(ReplayMetaFile(file.path(), *painter, size), 0);
    again.ReleasePainter(painter);
    *replayed = again.Image();
  }
  return picture;
}

// The reference picture (sign crossings, pixel lines), and contours in smooth and pixel
// lines (their colours taken on the engine's threads from the sampler's stripes, ColorAt
// on the reference's).
void ExpectSamePictures(const PlotParameters& p, PlotEngine expected) {
  const std::pair<PlotCrossings, PlotLines> kLines[] = {{PlotCrossings::Sign, PlotLines::Pixel},
                                                        {PlotCrossings::Refined, PlotLines::Smooth},
                                                        {PlotCrossings::Refined, PlotLines::Pixel}};
  for (const auto& [crossings, lines] : kLines) {
    SCOPED_TRACE(std::string(crossings == PlotCrossings::Sign ? "sign" : "refined") +
                 (lines == PlotLines::Smooth ? ", smooth" : ", pixel"));
    PlotEngineOptions reference;
    reference.engine = PlotEngine::Reference;
    reference.crossings = crossings;
    reference.lines = lines;
    const Picture ref = Render(p, reference);
    EXPECT_GT(ref.metaFile.size(), 100u);
    for (unsigned threads : {1u, 2u, 7u}) {
      PlotEngineOptions fast = reference;
      fast.engine = PlotEngine::Fast;
      fast.math = PlotMath::Exact;
      fast.threads = threads;
      const Picture f = Render(p, fast);
      EXPECT_EQ(f.engine, expected) << threads;
      EXPECT_TRUE(f.metaFile == ref.metaFile) << "metafile differs on " << threads << " threads";
      EXPECT_TRUE(f.image == ref.image) << "picture differs on " << threads << " threads";
    }
  }
}

}  // namespace

TEST(ViewEngine, EverySeedGivesTheReferenceMetafile) {
  for (const Seed& s : SeedsWithoutRandom()) {
    SCOPED_TRACE(s.name);
    PlotParameters p = ParametersOf(s);
    p.nZPlanes = 8;
    p.ShowAxis = 1;
    ExpectSamePictures(p, PlotEngine::Fast);
  }
}

// Pruning leaves the metafile and the picture as they are without it, for every seed
// surface in both math modes (walked sights with exact math, grid sights with fast), the
// reference picture's lines and smooth contours, on any number of threads; it samples fewer points.
TEST(ViewEngine, PruningGivesTheSameMetafile) {
  const std::pair<PlotCrossings, PlotLines> kLines[] = {
      {PlotCrossings::Sign, PlotLines::Pixel}, {PlotCrossings::Refined, PlotLines::Smooth}};
  std::uint64_t values[2] = {0, 0};
  for (const Seed& s : SeedsWithoutRandom()) {
    SCOPED_TRACE(s.name);
    PlotParameters p = ParametersOf(s);
    p.nZPlanes = 6;
    p.ShowAxis = 1;
    for (const PlotMath math : {PlotMath::Exact, PlotMath::Fast}) {
      for (const auto& [crossings, lines] : kLines) {
        SCOPED_TRACE(std::string(math == PlotMath::Exact ? "exact" : "fast") +
                     (lines == PlotLines::Smooth ? ", smooth" : ", pixel"));
        PlotEngineOptions off;
        off.math = math;
        off.crossings = crossings;
        off.lines = lines;
        off.prune = false;
        off.threads = 1;
        const QSize size(200, 140);  // four tiles of columns, five bands of rows
        const Picture whole = Render(p, off, size);
        values[0] += whole.gridValues;
        for (unsigned threads : {1u, 4u}) {
          PlotEngineOptions on = off;
          on.prune = true;
          on.threads = threads;
          const Picture pruned = Render(p, on, size);
          EXPECT_EQ(pruned.engine, PlotEngine::Fast);
          EXPECT_TRUE(pruned.metaFile == whole.metaFile) << "metafile differs on " << threads;
          EXPECT_TRUE(pruned.image == whole.image) << "picture differs on " << threads;
          if (threads == 1) values[1] += pruned.gridValues;
        }
      }
    }
  }
  EXPECT_LT(values[1], values[0] * 3 / 4) << values[1] << " of " << values[0];
}

TEST(ViewEngine, TheCylinderClipIsSampledOnTheWorkers) {
  for (std::uint32_t invert : {0u, 1u}) {
    SCOPED_TRACE(invert);
    PlotParameters p;  // the default surface
    p.nZPlanes = 8;
    p.ClipMode = 1;
    p.InvertClip = invert;
    p.SphereRadius = 6;
    p.ShowColor = 1;
    ExpectSamePictures(p, PlotEngine::Fast);
  }
}

TEST(ViewEngine, AProgramDrawingRandomNumbersIsDrawnByTheReference) {
  PlotParameters p;
  p.PlotEquation = "x^2+y^2+z^2-64+rand()/32768";
  p.nZPlanes = 6;
  PlotEngineOptions fast;
  fast.threads = 4;
  EXPECT_EQ(Render(p, fast).engine, PlotEngine::Reference);
}

// The lines are drawn by bands of rows on several threads while the plot runs; the
// picture is the one a replay of the metafile draws in one piece, on any thread count.
TEST(ViewEngine, TheDrawnPictureIsTheReplayedOne) {
  const QSize sizes[] = {QSize(213, 170), QSize(97, 49), QSize(40, 3)};
  for (const Seed& s : SeedsWithoutRandom()) {
    SCOPED_TRACE(s.name);
    PlotParameters p = ParametersOf(s);
    p.nZPlanes = 6;
    p.ShowAxis = 1;
    for (QSize size : sizes) {
      // Pixel lines of cells, pixel lines of contours (polylines taller than a band's
      // rows, drawn whole), and the program's smooth ones (anti-aliased, drawn by each
      // band beyond its own rows).
      const std::pair<PlotLines, PlotCrossings> kLines[] = {
          {PlotLines::Pixel, PlotCrossings::Sign},
          {PlotLines::Pixel, PlotCrossings::Refined},
          {PlotLines::Smooth, PlotCrossings::Refined}};
      for (const auto& [lines, crossings] : kLines) {
        SCOPED_TRACE(lines == PlotLines::Smooth ? "smooth" : "pixel");
        SCOPED_TRACE(crossings == PlotCrossings::Sign ? "sign" : "refined");
        QImage replayed;
        PlotEngineOptions options;
        options.threads = 1;
        options.lines = lines;
        options.crossings = crossings;
        const Picture one = Render(p, options, size, &replayed);
        EXPECT_TRUE(one.image == replayed) << size.width() << "x" << size.height();
        options.threads = 5;
        EXPECT_TRUE(Render(p, options, size).image == one.image)
            << size.width() << "x" << size.height();
      }
    }
  }
}
