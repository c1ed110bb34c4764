#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>

#include "view/image_plot_target.h"
#include "view/meta_file_replay.h"
#include "view/plot_canvas.h"
#include "view/view_plot.h"
#include "view_test_support.h"

namespace {

CEquation* Compile(const char* f) {
  auto* equation = new CEquation;
  EXPECT_EQ(equation->LoadProgram(f, "1", "1", "1", "1", "1", "1", "1", "1"), 0)
      << equation->StatusText;
  return equation;
}

struct SmallPlot {
  int colorMode = 1;
  int showAxis = 1;
  QSize size{160, 120};
  PlotEngineOptions engine;  // the reference picture unless a test asks otherwise
};

// A sphere of radius 0.8 in the box -1..1, set up as the Draw Plot command does.
QImage RenderSmallPlot(const SmallPlot& s, const std::string& metaFile) {
  ImagePlotTarget target(s.size);
  CViewPlot plot(Compile("x^2+y^2+z^2-0.64"));
  plot.SetRanges(-1, 1, -1, 1, -1, 1);
  plot.SetViewAngles(60, 70);
  plot.SetPlanes(16, 1);
  plot.SetWindow(0, 0, s.size.width(), s.size.height(), 1.0);
  plot.ColorMode = s.colorMode;
  plot.SetMetaFileName(metaFile);
  plot.SetAxisOptions(s.showAxis, nullptr);
  plot.SphereRadius = 1;
  plot.BackColor = 0x00F0F0F0;
  plot.DrawColor = 0x00400000;
  plot.SphereXCenter = plot.SphereYCenter = plot.SphereZCenter = 0;
  plot.UseSpherical = 0;
  plot.EngineOptions = s.engine;
  plot.AttachView(&target);
  EXPECT_EQ(plot.Plot(), 0);
  return target.Image();
}

QImage ReplayInto(const std::string& metaFile, QSize size) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  EXPECT_EQ(ReplayMetaFile(metaFile, painter, size), 0);
  return image;
}

int CountDistinctColours(const QImage& image) {
  std::set<QRgb> colours;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) colours.insert(image.pixel(x, y));
  return static_cast<int>(colours.size());
}

}  // namespace

struct StripeCase {
  double radius, x;
  int color;
};
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const StripeCase kStripes[] = {
    {1, 0.1, 0},                  // g 0
    {1, 0.2, 0x000080FF},         // g 1
    {1, -0.2, 0x000080FF},        // g -1
    {1, 0.6, 0x0000A000},         // g 3
    {1, 1.0, 0},                  // g 6: even
    {1, 1.2, 0x000080FF},         // g 7: index 7 continues the cycle with entry 1
    {1, 1.5, 0x0000A000},         // g 9: entry 3
    {1, 1.7, 0},                  // g 10: even
    {1, 1.85, 0x000000FF},        // g 11: index 0
    {1, -1.85, 0x000000FF},       // g -11
    {1, 2.2, 0x0000C8C8},         // g 13: index 2
    {0, 0.00000025, 0x000080FF},  // radius 0: stripes 0.000001/6 wide
    {kNaN, 0.00000025, 0x000080FF},
    {1, kNaN, 0},            // g 0
    {1, 1e300, 0x000080FF},  // g saturates at 2147483647: index 1
};

// A large picture is filled by several threads, each a share of its bytes: every pixel
// of every share, odd sizes included, starts white.
TEST(ViewPlot, ANewPictureIsWhiteEverywhere) {
  for (const QSize size : {QSize(1, 1), QSize(1920, 1080), QSize(1023, 2049), QSize(3001, 7)}) {
    ImagePlotTarget target(size);
    const QImage& image = target.Image();
    ASSERT_EQ(image.size(), size);
    long long notWhite = 0;
    for (int y = 0; y < image.height(); ++y) {
      const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
      notWhite += std::count_if(row, row + image.width(), [](QRgb p) { return p != 0xFFFFFFFFu; });
    }
    EXPECT_EQ(notWhite, 0) << size.width() << "x" << size.height();
  }
}

TEST(ViewPlot, StripeColours) {
  for (const StripeCase& c : kStripes) {
    CViewPlot plot(nullptr);
    plot.SphereRadius = c.radius;
    EXPECT_EQ(plot.ColorAt(c.x, 0, 0), c.color) << "radius " << c.radius << " x " << c.x;
    EXPECT_EQ(plot.ColorAt(0, 0, c.x), c.color) << "the stripes are symmetric in x, y and z";
  }
}

struct ClipCase {
  double radius, x, y, z;
  int inside;
};
const ClipCase kClips[] = {
    {1, 0, 0, 0, 1},       {0.5, 2, 2, 2, 1},      // on the axis: rounding may push arccos past 1
    {0, 3, 3, 3, 1},       {1.4143, 1, -1, 0, 1},  // distance sqrt(2)
    {1.4142, 1, -1, 0, 0}, {0.1, -5, -5, -5, 1},   // the whole line, both directions
    {1, 0, 0, 2, 0},                               // distance sqrt(8/3) = 1.63
    {1.64, 0, 0, 2, 1},    {1, kNaN, 0, 0, 1},
};

TEST(ViewPlot, ClipFunctionIsACylinderAboutTheDiagonal) {
  for (const ClipCase& c : kClips) {
    CViewPlot plot(nullptr);
    plot.SphereRadius = c.radius;
    plot.SphereXCenter = 100;  // the centre is not used
    EXPECT_EQ(plot.ClipFunction(c.x, c.y, c.z), c.inside)
        << "radius " << c.radius << " at " << c.x << "," << c.y << "," << c.z;
  }
}

struct LabelCase {
  double angle;
  bool turned;
  long escapement;
};
const LabelCase kLabels[] = {
    {0, false, 0},      {45, false, 450},      {90, false, 900},   // cos is a hair above 0
    {-90, false, -900}, {135, true, 3150},     {180, true, 3600},  // 360 is not reduced
    {270, true, 900},                                              // 450 is
    {-135, true, 450},  {359.99, false, 3599},                     // tenths truncated toward zero
};

TEST(ViewPlot, LabelsThatWouldReadUpsideDownAreTurned) {
  const std::string text = "y=2.5000  ";
  const AxisOptions options{};
  for (const LabelCase& c : kLabels) {
    ScratchFile file("qvt1.tmp");
    ImagePlotTarget target(QSize(300, 200));
    CPlotRecorder recorder;
    recorder.AttachView(&target);
    recorder.SetMetaFileName(file.path());
    recorder.Begin();
    recorder.DrawLabel(options, c.angle, 150, 100, text);
    recorder.End();
    auto records = ReadAll(file.path());
    ASSERT_EQ(records.size(), 2u) << c.angle;
    const MetaRecord& t = records[1];
    ASSERT_EQ(t.Kind, 'T');
    EXPECT_EQ(t.Escapement, c.escapement) << c.angle;
    EXPECT_EQ(t.Height, 12);
    EXPECT_EQ(t.Width, 7);
    EXPECT_EQ(t.Face, "Arial");
    EXPECT_EQ(t.Text, "y=2.5000");
    if (!c.turned) {
      EXPECT_EQ(t.X, 150) << c.angle;
      EXPECT_EQ(t.Y, 100) << c.angle;
    } else {
      // The level text's extent, trailing blanks included, as the label was measured.
      ImagePlotTarget scratch(QSize(1, 1));
      QPainter* painter = scratch.AcquirePainter();
      const QSize extent = PlotCanvas(*painter, QSize(1, 1)).TextExtent("Arial", 12, 7, text);
      scratch.ReleasePainter(painter);
      const double a = c.angle * 2 * 3.14159265358979323846 / 360;
      EXPECT_EQ(
          t.X, static_cast<int>(150 + extent.width() * std::cos(a) - extent.height() * std::sin(a)))
          << c.angle;
      EXPECT_EQ(
          t.Y, static_cast<int>(100 - extent.width() * std::sin(a) - extent.height() * std::cos(a)))
          << c.angle;
      if (c.angle == 180) {
        // (x - cx, y + cy), up to the truncation of sin(pi), which is 1.2e-16 and not 0.
        EXPECT_EQ(t.X, 150 - extent.width());
        EXPECT_NEAR(t.Y, 100 + extent.height(), 1);
      }
    }
  }
}

TEST(ViewPlot, LabelWithAnAngleThatIsNoNumberStaysDefined) {
  ScratchFile file("qvt1.tmp");
  ImagePlotTarget target(QSize(100, 100));
  CPlotRecorder recorder;
  recorder.AttachView(&target);
  recorder.SetMetaFileName(file.path());
  recorder.Begin();
  recorder.DrawLabel(AxisOptions{}, kNaN, 10, 10, "x=1.0000");
  recorder.End();
  auto records = ReadAll(file.path());
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].Escapement, 0);
}

TEST(ViewPlot, WithoutAPainterOnlyMovesDrawsAndColoursAreRecorded) {
  class NoPainter : public PlotTarget {
   public:
    QSize ClientSize() const override { return QSize(100, 100); }
    QPainter* AcquirePainter() override { return nullptr; }
    void ReleasePainter(QPainter*) override { ADD_FAILURE() << "nothing was lent"; }
  } target;
  ScratchFile file("qvt1.tmp");
  CPlotRecorder recorder;
  recorder.AttachView(&target);
  recorder.SetMetaFileName(file.path());
  recorder.ColorMode = 1;
  recorder.Begin();
  recorder.MoveTo(1, 2);
  recorder.LineTo(3, 4);
  recorder.SetColor(255);
  recorder.DrawLabel(AxisOptions{}, 0, 5, 5, "x=1.0000");
  recorder.End();
  EXPECT_EQ(file.Read(),
            "Vantrel Capture Color\nM=     1,     2\nD=     3,     4\nC=255         \n");
}

TEST(ViewPlot, WithoutATargetNothingHappens) {
  ScratchFile file("qvt1.tmp");
  CPlotRecorder recorder;
  recorder.SetMetaFileName(file.path());
  recorder.Begin();
  recorder.LineTo(3, 4);
  recorder.End();
  EXPECT_NE(access(file.path().c_str(), F_OK), 0) << "no file is made";
}

TEST(ViewPlot, AMetafileThatCannotBeOpenedStillDrawsThePlot) {
  SmallPlot s;
  QImage image = RenderSmallPlot(s, "/nonexistent/folder/qvt1.tmp");
  EXPECT_EQ(image.pixel(0, 0), qRgb(0xF0, 0xF0, 0xF0)) << "cleared to the background";
  EXPECT_GT(CountDistinctColours(image), 3);
}

TEST(ViewPlot, ReplayGivesThePlotsPixels) {
  for (int colorMode : {1, 0}) {
    SmallPlot s;
    s.colorMode = colorMode;
    ScratchFile file("qvt1.tmp");
    const QImage drawn = RenderSmallPlot(s, file.path());
    const QImage replayed = ReplayInto(file.path(), s.size);
    EXPECT_TRUE(drawn == replayed) << "colour mode " << colorMode;
    // A real picture: the surface, the axes and their labels.
    EXPECT_GT(CountDistinctColours(drawn), colorMode ? 6 : 3);
    const std::string contents = file.Read();
    EXPECT_EQ(contents.rfind(colorMode ? "Vantrel Capture Color\nS=15790320,4194304\n"
                                       : "Vantrel Capture Mono\nS=15790320,4194304\n",
                             0),
              0u);
    EXPECT_NE(contents.find("\nC="), std::string::npos) << "colour records in both modes";
    EXPECT_NE(contents.find("\nT="), std::string::npos);
    if (colorMode == 0) {
      // Every line in the line colour: no stripe colour reaches the picture.
      for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) {
          const QColor c = drawn.pixelColor(x, y);
          ASSERT_FALSE(c.red() > c.green() + 40 ||
                       (c.green() > c.blue() + 40 && c.green() > c.red() + 40))
              << "a stripe colour at " << x << "," << y;
        }
    }
  }
}

TEST(ViewPlot, ASmoothPictureReplaysToItsPixelsAndTheReferenceOneHasNoExtension) {
  for (int colorMode : {1, 0}) {
    SmallPlot s;
    s.colorMode = colorMode;
    s.engine.crossings = PlotCrossings::Refined;
    s.engine.lines = PlotLines::Smooth;
    ScratchFile file("qvt1.tmp");
    const QImage drawn = RenderSmallPlot(s, file.path());
    EXPECT_TRUE(drawn == ReplayInto(file.path(), s.size)) << "colour mode " << colorMode;
    const std::string smooth = file.Read();
    EXPECT_EQ(
        smooth.rfind(colorMode ? "Vantrel Capture Color\nV=2\nS=" : "Vantrel Capture Mono\nV=2\nS=",
                     0),
        0u);
    EXPECT_NE(smooth.find("\nm="), std::string::npos);
    EXPECT_NE(smooth.find("\nd="), std::string::npos);
    EXPECT_NE(smooth.find("\nD="), std::string::npos) << "the axes stay whole lines";

    // The reference picture (sign crossings, pixel lines): no extension, and its
    // single-colour lines in the line colour alone, where the smooth one shades its lines
    // into the background.
    SmallPlot reference = s;
    reference.engine = PlotEngineOptions{};
    reference.showAxis = 0;
    s.showAxis = 0;
    const QImage pixel = RenderSmallPlot(reference, file.path());
    const std::string old = file.Read();
    EXPECT_EQ(old.find("\nV="), std::string::npos);
    EXPECT_EQ(old.find("\nm="), std::string::npos);
    EXPECT_TRUE(pixel == ReplayInto(file.path(), s.size));
    if (colorMode == 0) {
      EXPECT_EQ(CountDistinctColours(pixel), 2);
      EXPECT_GT(CountDistinctColours(RenderSmallPlot(s, file.path())), 20) << "anti-aliased";
    }
  }
}

TEST(ViewPlot, ReplayIntoAnotherSizeKeepsThePictureAtTheBottomLeft) {
  SmallPlot s;
  ScratchFile file("qvt1.tmp");
  const QImage drawn = RenderSmallPlot(s, file.path());
  const QRgb back = qRgb(0xF0, 0xF0, 0xF0);
  const QSize sizes[] = {QSize(240, 200), QSize(100, 70)};
  for (const QSize& size : sizes) {
    const QImage replayed = ReplayInto(file.path(), size);
    // Where both windows reach, the same pixels at the same distance from the bottom-left
    // corner: a smaller window cuts the picture at its top and right. Along the cut
    // itself Qt's clipping may put the end pixel of a line that leaves the window into
    // the last column or row, so those two edges are left out of the comparison.
    const bool smaller = size.width() < drawn.width();
    const int rows = std::min(size.height(), drawn.height()) - (smaller ? 1 : 0);
    const int columns = std::min(size.width(), drawn.width()) - (smaller ? 1 : 0);
    for (int y = 1; y <= rows; ++y)
      for (int x = 0; x < columns; ++x)
        ASSERT_EQ(DevicePixel(replayed, x, y), DevicePixel(drawn, x, y))
            << size.width() << "x" << size.height() << " at device " << x << "," << y;
  }
  // A larger window is background beyond the picture (which may run a little past the
  // plot's window: labels and ticks that were cut there now show).
  const QImage larger = ReplayInto(file.path(), QSize(240, 200));
  for (int y = 150; y <= 200; ++y)
    for (int x = 0; x < 240; ++x) ASSERT_EQ(DevicePixel(larger, x, y), back) << x << "," << y;
  for (int y = 1; y <= 200; ++y)
    for (int x = 220; x < 240; ++x) ASSERT_EQ(DevicePixel(larger, x, y), back) << x << "," << y;
}

TEST(ViewPlot, ProgressAndStopHooks) {
  ImagePlotTarget target(QSize(40, 30));
  CViewPlot plot(Compile("x^2+y^2+z^2-0.64"));
  plot.SetPlanes(5, 1);
  plot.SetWindow(0, 0, 40, 30, 1.0);
  plot.SphereRadius = 1;
  plot.AttachView(&target);
  std::vector<unsigned> seen;
  plot.PlaneDone = [&](unsigned done, unsigned total) {
    EXPECT_EQ(total, 5u);
    seen.push_back(done);
  };
  plot.StopRequested = [&] { return seen.size() == 3; };
  EXPECT_EQ(plot.Plot(), 1);
  EXPECT_EQ(seen, (std::vector<unsigned>{1, 2, 3}));
  EXPECT_EQ(plot.TargetDC, nullptr) << "the painter went back";
}
