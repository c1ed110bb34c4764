/*
 * Checks RenderPreview against the picture a full plot draws of the same small torus. At level 0
 * the two must match pixel for pixel; coarser levels are compared by the box around their ink, as
 * their pixels differ. Other tests cover the set-up hook, the number of planes per level, and the
 * cases that must end without a picture.
 */
#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "expression/equation.h"
#include "settings/plot_parameters.h"
#include "view/image_plot_target.h"
#include "view/plot_setup.h"
#include "view/preview_render.h"
#include "view/view_plot.h"
#include "view_test_support.h"

namespace {

const QSize kSize(200, 150);

// The seed library's torus, small enough for a quick test.
PlotParameters Torus() {
  PlotParameters p;
  p.PlotEquation = "(sqrt(x^2+y^2)-C1)^2+z^2-C2^2";
  p.C1 = "6";
  // A constant may be an expression in an earlier one: 6 / 2.4 gives a tube radius of 2.5.
  p.C2 = "C1/2.4";
  p.nZPlanes = 20;
  p.ShowAxis = 1;
  return p;
}

// The picture of the program's Draw Plot: the shared set-up, with a metafile.
QImage DrawPlotPicture(const PlotParameters& p, const std::string& metaFile) {
  auto* equation = new CEquation;
  EXPECT_EQ(p.Compile(*equation), 0);
  // Declared before the plot that draws into it, so it is destroyed after that plot.
  ImagePlotTarget target(kSize);
  CViewPlot plot(equation);
  SetUpViewPlot(plot, p, kSize.width(), kSize.height(), metaFile);
  plot.AttachView(&target);
  EXPECT_EQ(plot.Plot(), 0);
  return target.Image();
}

// The box around every pixel that is not the background's white.
QRect InkBox(const QImage& image) {
  // Uniting a null box with a one-pixel rectangle gives that rectangle. A wholly white image
  // leaves the box null, which isValid() reports as false.
  QRect box;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != qRgb(255, 255, 255)) box |= QRect(x, y, 1, 1);
  return box;
}

}  // namespace

TEST(PreviewRender, LevelZeroHasThePixelsOfDrawPlot) {
  ScratchFile metaFile("plot.tmp");
  const PlotParameters p = Torus();
  const QImage drawn = DrawPlotPicture(p, metaFile.path());
  // Shows that the reference picture was drawn with its metafile really written, so the comparison
  // below spans both ways of plotting.
  ASSERT_FALSE(metaFile.Read().empty());
  const PreviewPicture preview = RenderPreview(p, kSize, 0);
  ASSERT_EQ(preview.Result, 0) << preview.Status;
  EXPECT_EQ(preview.Status, "");
  EXPECT_EQ(preview.Image, drawn);
}

TEST(PreviewRender, AnEmptyMetaFileNameOpensNoFile) {
  ImagePlotTarget target(kSize);
  CViewPlot plot(nullptr);
  SetUpViewPlot(plot, Torus(), kSize.width(), kSize.height(), "");
  plot.AttachView(&target);
  int planesSeenOpen = 0;
  // The file is looked at after each plane, while the plot is still running; a check after Plot()
  // could miss a file that had been opened and closed again.
  plot.PlaneDone = [&](unsigned, unsigned) { planesSeenOpen += plot.MetaFile.IsOpen() ? 1 : 0; };
  ASSERT_EQ(plot.Plot(), 0);
  EXPECT_EQ(planesSeenOpen, 0);
}

TEST(PreviewRender, TheSetUpHookComesAfterTheSharedSetUp) {
  PlotParameters p = Torus();
  PlotParameters tilted = p;
  tilted.XYTilt = 20;
  int called = 0;
  const PreviewPicture picture = RenderPreview(p, kSize, 1, {}, [&](CViewPlot& plot) {
    ++called;
    // Torus() leaves the tilt alone, so 60 here is the value the shared set-up has already put
    // into the plot. The hook then replaces it with 20, and the picture must equal one whose
    // record asked for 20 from the start.
    EXPECT_EQ(plot.XYTilt, 60);
    plot.SetViewAngles(20, plot.ZRotate);
  });
  EXPECT_EQ(called, 1);
  EXPECT_EQ(picture.Image, RenderPreview(tilted, kSize, 1).Image);
}

TEST(PreviewRender, CoarserLevelsCoverTheSamePartOfTheWindow) {
  const PlotParameters p = Torus();
  const QRect full = InkBox(RenderPreview(p, kSize, 0).Image);
  ASSERT_TRUE(full.isValid());
  for (int level = 1; level < kPreviewLevelCount; ++level) {
    const PreviewPicture preview = RenderPreview(p, kSize, level);
    ASSERT_EQ(preview.Result, 0) << level;
    ASSERT_EQ(preview.Image.size(), kSize) << level;
    const QRect box = InkBox(preview.Image);
    // An edge may move by two coarse pixels, measured in pixels of the full picture: a divisor of
    // 4 would allow 8.
    const int slack = 2 * kPreviewLevels[level].PixelDivisor;
    EXPECT_LE(std::abs(box.left() - full.left()), slack) << level;
    EXPECT_LE(std::abs(box.right() - full.right()), slack) << level;
    EXPECT_LE(std::abs(box.top() - full.top()), slack) << level;
    EXPECT_LE(std::abs(box.bottom() - full.bottom()), slack) << level;
  }
}

TEST(PreviewRender, FewerPlanesButNeverBelowTheMinimum) {
  struct Case {
    unsigned planes;
    int level;
    unsigned expected;
  };
  // Level 3 divides by 4 and drops the fraction, so 50 gives 12. For 30 that would be 7, which is
  // raised to the minimum of 10, but a plot asking for 6 keeps its 6. Levels outside the table act
  // as the nearest one: -1 as 0, and 99 as the coarsest.
  const Case kCases[] = {
      {50, 0, 50}, {50, 1, 25},    {50, 3, 12},  {30, 3, 10},  {6, 3, 6},
      {2, 2, 2},   {1000, 3, 250}, {50, -1, 50}, {50, 99, 12},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(PreviewPlanes(c.planes, c.level), c.expected) << c.planes << " " << c.level;
}

TEST(PreviewRender, RefusedOrStoppedGivesNoPicture) {
  PlotParameters bad = Torus();
  // The text is three characters long, so the missing parenthesis is reported at column 4, just
  // past its end.
  bad.C2 = "(C1";
  PlotParameters empty = Torus();
  empty.UseSpherical = 1;
  empty.SphereRadius = 0;
  struct Case {
    const char* what;
    PlotParameters p;
    QSize size;
    bool stop;
    const char* status;
  };
  const Case kCases[] = {
      {"compile error", bad, kSize, false, "[C2 @ Col:4] Missing closing parenthesis"},
      {"empty region", empty, kSize, false, "The plot region is empty"},
      {"no width", Torus(), QSize(0, 100), false, ""},
      {"stopped", Torus(), kSize, true, ""},
  };
  for (const Case& c : kCases) {
    int asked = 0;
    // All four cases give the same result and a null image; the status tells them apart, and it
    // stays empty for a stop or an empty size. The stop function answers true from its first call
    // in the stopped case and false in the others.
    const PreviewPicture picture =
        RenderPreview(c.p, c.size, 1, [&] { return c.stop && ++asked > 0; });
    EXPECT_EQ(picture.Result, 1) << c.what;
    EXPECT_TRUE(picture.Image.isNull()) << c.what;
    EXPECT_EQ(picture.Status, c.status) << c.what;
  }
}
