// The layers of the shaded styles: the section lines (or the axes alone) taken off their
// background and put over the shading, on any background colour, and kept readable over
// the stripes of Show Color.
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "expression/equation.h"
#include "settings/plot_parameters.h"
#include "view/image_plot_target.h"
#include "view/plot_setup.h"
#include "view/shaded_render.h"
#include "view/view_plot.h"

namespace {

const QSize kSize(160, 120);

PlotParameters Torus() {
  PlotParameters p;
  p.PlotEquation = "(sqrt(x^2+y^2)-C1)^2+z^2-C2^2";
  p.C1 = "6";
  p.C2 = "C1/2.4";
  p.nZPlanes = 12;
  p.ShowAxis = 1;
  p.PlotScale = 0.7;
  return p;
}

// The section picture of p as the view draws it.
QImage Sections(const PlotParameters& p) {
  auto* equation = new CEquation;
  EXPECT_EQ(p.Compile(*equation), 0);
  ImagePlotTarget target(kSize);
  CViewPlot plot(equation);
  SetUpViewPlot(plot, p, kSize.width(), kSize.height(), "");
  plot.AttachView(&target);
  EXPECT_EQ(plot.Plot(), 0);
  return target.Image().convertToFormat(QImage::Format_RGB32);
}

QImage Uniform(QRgb colour) {
  QImage image(kSize, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

// A colour stored 0x00BBGGRR as a pixel.
QRgb FromStored(std::uint32_t c) { return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

int Distance(QRgb a, QRgb b) {
  return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                   std::abs(qBlue(a) - qBlue(b))});
}

int MostApart(const QImage& a, const QImage& b) {
  int most = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      most = std::max(most, Distance(a.pixel(x, y), b.pixel(x, y)));
  return most;
}

double Lightness(QRgb c) { return 0.299 * qRed(c) + 0.587 * qGreen(c) + 0.114 * qBlue(c); }

}  // namespace

// Over a shading of the background's own colour the lines come out as drawn, and where
// no line is the shading shows, whatever the background (a dark one too, where the
// second drawing is on white, and one with a channel of 0).
TEST(ShadedCompose, LinesComeOffAnyBackground) {
  const std::uint32_t kBackgrounds[] = {0xFFFFFF, 0xC08060, 0x000000, 0xFF0000, 0x203040};
  for (const std::uint32_t background : kBackgrounds) {
    SCOPED_TRACE(background);
    PlotParameters p = Torus();
    p.BackgroundColor = background;
    p.LineColor = background == 0 ? 0xFFFFFF : 0x000000;
    // Black axes on black would be drawn over the shading though not seen on the background.
    p.ShowAxis = background == 0 ? 0 : 1;
    const QImage sections = Sections(p);
    const QImage plain =
        ComposeStyle(p, PictureStyle::Both, {}, Uniform(FromStored(background)), sections, {});
    ASSERT_EQ(plain.size(), kSize);
    EXPECT_LE(MostApart(plain, sections), 1);
    // Drawn here when the view has no section picture at hand: the same.
    EXPECT_EQ(
        ComposeStyle(p, PictureStyle::Both, {}, Uniform(FromStored(background)), QImage(), {}),
        plain);

    const QRgb shade = qRgb(40, 160, 90);
    const QImage over = ComposeStyle(p, PictureStyle::Both, {}, Uniform(shade), sections, {});
    int open = 0;
    for (int y = 0; y < kSize.height(); ++y)
      for (int x = 0; x < kSize.width(); ++x) {
        if (sections.pixel(x, y) != FromStored(background)) continue;
        ++open;
        ASSERT_LE(Distance(over.pixel(x, y), shade), 1) << x << "," << y;
      }
    EXPECT_GT(open, kSize.width() * kSize.height() / 2);
  }
}

// Shaded draws the axes alone over the shading, as the sections draw them; without
// ShowAxis it is the shading itself.
TEST(ShadedCompose, ShadedStyleHasTheAxesOfTheSections) {
  PlotParameters p = Torus();
  const QImage white = Uniform(qRgb(255, 255, 255));
  const QImage axes = AxesPicture(p, kSize, false).convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(axes.isNull());
  EXPECT_NE(axes, white) << "the axes are drawn";
  EXPECT_EQ(AxesPicture(p, kSize, true).pixel(0, 0), qRgb(0, 0, 0));
  EXPECT_LE(MostApart(ComposeStyle(p, PictureStyle::Shaded, {}, white, QImage(), {}), axes), 1);
  // Every axis pixel of the section picture is one of the axes picture.
  const QImage sections = Sections(p);
  int axisPixels = 0;
  for (int y = 0; y < kSize.height(); ++y)
    for (int x = 0; x < kSize.width(); ++x)
      if (axes.pixel(x, y) != qRgb(255, 255, 255)) {
        ++axisPixels;
        EXPECT_NE(sections.pixel(x, y), qRgb(255, 255, 255)) << x << "," << y;
      }
  EXPECT_GT(axisPixels, 100);

  p.ShowAxis = 0;
  const QImage shade = Uniform(qRgb(40, 160, 90));
  EXPECT_EQ(ComposeStyle(p, PictureStyle::Shaded, {}, shade, QImage(), {}), shade);
  EXPECT_EQ(ComposeStyle(p, PictureStyle::Sections, {}, shade, QImage(), {}), shade);
  // Stopped: nothing.
  p.ShowAxis = 1;
  EXPECT_TRUE(
      ComposeStyle(p, PictureStyle::Shaded, {}, shade, QImage(), [] { return true; }).isNull());
}

// With Show Color a line as light or as dark as the stripe under it is drawn darker or
// lighter than the stripe; a line that stands out already keeps its colour.
TEST(ShadedCompose, StripedLinesStayReadable) {
  PlotParameters p = Torus();
  p.ShowAxis = 0;
  p.ShowColor = 1;
  const QImage sections = Sections(p);
  PlotParameters black = p;
  black.BackgroundColor = 0;
  const QImage onBlack = Sections(black);
  const QRgb kShades[] = {qRgb(20, 20, 20), qRgb(255, 128, 0), qRgb(230, 230, 230)};
  for (const QRgb shade : kShades) {
    SCOPED_TRACE(shade);
    const QImage over = ComposeStyle(p, PictureStyle::Both, {}, Uniform(shade), sections, {});
    int lines = 0, kept = 0;
    for (int y = 0; y < kSize.height(); ++y)
      for (int x = 0; x < kSize.width(); ++x) {
        // Whole line pixels only: the same on either background.
        const QRgb drawn = sections.pixel(x, y);
        if (drawn != onBlack.pixel(x, y)) continue;
        ++lines;
        const QRgb out = over.pixel(x, y);
        EXPECT_GE(std::abs(Lightness(out) - Lightness(shade)), 60) << x << "," << y;
        if (std::abs(Lightness(drawn) - Lightness(shade)) >= 81) {
          ++kept;
          EXPECT_LE(Distance(out, drawn), 1) << x << "," << y;
        }
      }
    EXPECT_GT(lines, 50);
    EXPECT_GT(kept, 0);
  }
  // Without Show Color the lines keep their colour.
  p.ShowColor = 0;
  const QImage mono = Sections(p);
  EXPECT_LE(
      MostApart(ComposeStyle(p, PictureStyle::Both, {}, Uniform(qRgb(255, 255, 255)), mono, {}),
                mono),
      1);
}
