/*
 * Compares the pictures of RenderPreview with pictures obtained another way: from a CViewPlot set
 * up directly, from RenderShaded with ComposeStyle, or from a preview of changed parameters. Torus
 * gives the common starting parameters. Level 0 is the full resolution and must match exactly;
 * coarser levels can match only roughly, so InkBox reduces each picture to the box of its drawn
 * pixels and the boxes are compared.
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
#include "view/shaded_render.h"
#include "view/view_plot.h"
#include "view_test_support.h"

namespace {

const QSize kSize(200, 150);

// The seed library's torus, small enough for a quick test.
PlotParameters Torus() {
  PlotParameters p;
  // With C1 = 6 and C2 = 6 / 2.4 = 2.5 this is a ring of radius 6 with a tube of radius 2.5,
  // reaching 8.5 from the z axis.
  p.PlotEquation = "(sqrt(x^2+y^2)-C1)^2+z^2-C2^2";
  p.C1 = "6";
  p.C2 = "C1/2.4";
  p.nZPlanes = 20;
  p.ShowAxis = 1;
  return p;
}

// The picture of the program's Draw Plot: the shared set-up, with a metafile.
QImage DrawPlotPicture(const PlotParameters& p, const std::string& metaFile) {
  auto* equation = new CEquation;
  EXPECT_EQ(p.Compile(*equation), 0);
  // Declared before the plot, so it is destroyed after the plot that is given its address.
  ImagePlotTarget target(kSize);
  CViewPlot plot(equation);
  SetUpViewPlot(plot, p, kSize.width(), kSize.height(), metaFile);
  plot.AttachView(&target);
  EXPECT_EQ(plot.Plot(), 0);
  return target.Image();
}

// The box around every pixel that is not the background's white.
QRect InkBox(const QImage& image) {
  // Starts as a null rectangle, which a union ignores, so the first inked pixel sets the box and
  // an all-white picture returns an invalid one.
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
  // A file with contents shows that the reference picture really was drawn with its metafile in
  // use.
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
  // The file is looked at while the planes are being drawn, because a check after Plot returns
  // would miss one that had been opened and closed again.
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
    // The tilt is already the 60 of the parameters here, so the shared set-up has run; the hook
    // then replaces it with 20 and keeps the rotation.
    EXPECT_EQ(plot.XYTilt, 60);
    plot.SetViewAngles(20, plot.ZRotate);
  });
  EXPECT_EQ(called, 1);
  // Changing the tilt in the hook must give the same picture as asking for it in the parameters.
  EXPECT_EQ(picture.Image, RenderPreview(tilted, kSize, 1).Image);
}

TEST(PreviewRender, CoarserLevelsCoverTheSamePartOfTheWindow) {
  const PlotParameters p = Torus();
  const QRect full = InkBox(RenderPreview(p, kSize, 0).Image);
  // An all-white full picture would leave no box to hold the coarser levels against.
  ASSERT_TRUE(full.isValid());
  for (int level = 1; level < kPreviewLevelCount; ++level) {
    const PreviewPicture preview = RenderPreview(p, kSize, level);
    ASSERT_EQ(preview.Result, 0) << level;
    ASSERT_EQ(preview.Image.size(), kSize) << level;
    const QRect box = InkBox(preview.Image);
    // One coarse pixel covers PixelDivisor window pixels, so an edge may shift by rounding. Two
    // coarse pixels are allowed on each side: a divisor of 4 would allow 8 window pixels.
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
  // Level 1 halves the planes and level 3 quarters them, rounding down: 50 gives 25 and 12. A
  // quarter of 30 would be 7, which is raised to 10, while counts already below 10, such as 6 and
  // 2, stay as they are. Levels out of range are clamped, so -1 acts as level 0 and 99 as level 3.
  const Case kCases[] = {
      {50, 0, 50}, {50, 1, 25},    {50, 3, 12},  {30, 3, 10},  {6, 3, 6},
      {2, 2, 2},   {1000, 3, 250}, {50, -1, 50}, {50, 99, 12},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(PreviewPlanes(c.planes, c.level), c.expected) << c.planes << " " << c.level;
}

TEST(PreviewRender, RefusedOrStoppedGivesNoPicture) {
  PlotParameters bad = Torus();
  bad.C2 = "(C1";
  PlotParameters empty = Torus();
  // A spherical region of radius 0 leaves nothing to plot, though the equation itself compiles.
  empty.UseSpherical = 1;
  empty.SphereRadius = 0;
  struct Case {
    const char* what;
    PlotParameters p;
    QSize size;
    bool stop;
    const char* status;
  };
  // A status text is expected only where the parameters are at fault; a size without width and a
  // stop give no picture and no message.
  const Case kCases[] = {
      {"compile error", bad, kSize, false, "[C2 @ Col:4] Missing closing parenthesis"},
      {"empty region", empty, kSize, false, "The plot region is empty"},
      {"no width", Torus(), QSize(0, 100), false, ""},
      {"stopped", Torus(), kSize, true, ""},
  };
  // The outcome must not depend on the style, so each case runs for the sections, the shading and
  // both together.
  for (const PictureStyle style :
       {PictureStyle::Sections, PictureStyle::Shaded, PictureStyle::Both}) {
    for (const Case& c : kCases) {
      int asked = 0;
      const PreviewPicture picture = RenderPreview(
          c.p, c.size, 1, [&] { return c.stop && ++asked > 0; }, {}, PreviewLook{style, false});
      EXPECT_EQ(picture.Result, 1) << c.what << " " << PictureStyleWord(style);
      EXPECT_TRUE(picture.Image.isNull()) << c.what << " " << PictureStyleWord(style);
      EXPECT_EQ(picture.Status, c.status) << c.what << " " << PictureStyleWord(style);
    }
  }
}

// A shaded look: level 0 is the view's shaded picture with one ray a pixel (the axes or
// the lines over it as the style has them), the coarser levels the same picture from
// fewer rays, scaled up over the same part of the window.
TEST(PreviewRender, ShadedLooksShadeOneRayAPixel) {
  const PlotParameters p = Torus();
  ShadedRenderOptions rays;
  rays.raysPerSide = 1;
  QImage shading;
  std::string status;
  // This one shading serves as the reference for both styles below; ComposeStyle adds what each
  // style draws over it.
  ASSERT_EQ(RenderShaded(p, kSize.width(), kSize.height(), rays, shading, status), 0) << status;
  for (const PictureStyle style : {PictureStyle::Shaded, PictureStyle::Both}) {
    SCOPED_TRACE(PictureStyleWord(style));
    const PreviewLook look{style, false};
    const PreviewPicture full = RenderPreview(p, kSize, 0, {}, {}, look);
    ASSERT_EQ(full.Result, 0) << full.Status;
    EXPECT_EQ(full.Image, ComposeStyle(p, style, {}, shading, QImage(), {}));
    const QRect box = InkBox(full.Image);
    for (int level = 1; level < kPreviewLevelCount; ++level) {
      const PreviewPicture coarse = RenderPreview(p, kSize, level, {}, {}, look);
      ASSERT_EQ(coarse.Result, 0) << level;
      ASSERT_EQ(coarse.Image.size(), kSize) << level;
      // Without this check, a look that was ignored at the coarser levels could still pass the box
      // comparison, since the sections cover much the same area.
      EXPECT_NE(coarse.Image, RenderPreview(p, kSize, level).Image) << "not the sections";
      const QRect inked = InkBox(coarse.Image);
      // Shaded previews have a level table of their own, so the slack comes from its divisors and
      // not from those of the sections.
      const int slack = 2 * kShadedPreviewLevels[level].PixelDivisor;
      EXPECT_LE(std::abs(inked.left() - box.left()), slack) << level;
      EXPECT_LE(std::abs(inked.right() - box.right()), slack) << level;
      EXPECT_LE(std::abs(inked.top() - box.top()), slack) << level;
      EXPECT_LE(std::abs(inked.bottom() - box.bottom()), slack) << level;
    }
    // The set-up reaches the rays' plotter.
    PlotParameters tilted = p;
    tilted.XYTilt = 20;
    EXPECT_EQ(
        RenderPreview(
            p, kSize, 2, {}, [](CViewPlot& plot) { plot.SetViewAngles(20, plot.ZRotate); }, look)
            .Image,
        RenderPreview(tilted, kSize, 2, {}, {}, look).Image);
  }
  // Cut faces are the look's too: the box cuts the torus in half, its cut toward the eye.
  PlotParameters cut = p;
  // The torus is centred on the origin, so starting x at 0 keeps one half of it.
  cut.XMin = 0;
  cut.ClipMode = 2;
  // The two looks differ only in their second field, so a difference between the pictures can come
  // from nothing else.
  EXPECT_NE(RenderPreview(cut, kSize, 0, {}, {}, {PictureStyle::Shaded, true}).Image,
            RenderPreview(cut, kSize, 0, {}, {}, {PictureStyle::Shaded, false}).Image);
  // An equation whose values depend on their order cannot be shaded: its previews are
  // the sections, as the view at rest shows it.
  PlotParameters random = p;
  // The added term is multiplied by zero and leaves the surface unchanged; it is the presence of
  // rand() that rules out shading.
  random.PlotEquation = "(sqrt(x^2+y^2)-C1)^2+z^2-C2^2+0*rand()";
  const PreviewPicture sections = RenderPreview(random, kSize, 1);
  ASSERT_EQ(sections.Result, 0) << sections.Status;
  EXPECT_EQ(RenderPreview(random, kSize, 1, {}, {}, {PictureStyle::Shaded, false}).Image,
            sections.Image);
}
