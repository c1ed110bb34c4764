// The axis box, ticks and labels: order, texts, angles and the cases that drop parts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "tests/plot/recording_plot.h"

namespace {

// A plotter with its grid fitted (axis ends, PixelsPerUnit) and the axes on, then the
// axes drawn alone.
std::vector<std::string> DrawAxesOf(RecordingPlot& p) {
  if (p.ShowAxis == 0 && p.Log.empty()) p.SetAxisOptions(1, nullptr);
  EXPECT_EQ(p.PreparePlot(), 0);
  p.DrawAxes();
  return p.Log;
}

std::vector<std::string> Texts(const std::vector<std::string>& log) {
  std::vector<std::string> out;
  for (const auto& line : log)
    if (line[0] == 'T') out.push_back(line.substr(line.find('|') + 1));
  return out;
}

TEST(Axes, NewPlotterLabelsComeInTheOrderOfTheAxisEnds) {
  RecordingPlot p;
  const auto log = DrawAxesOf(p);
  // AxisX0 is XMax; AxisY0 and AxisZ0 are the minima.
  const std::vector<std::string> expected = {
      "y=-1.0000 ", "y=0.0000  ", "y=1.0000  ",  //
      "x=1.0000  ", "x=0.0000  ", "x=-1.0000 ",  //
      "z=-1.0000 ", "z=0.0000  ", "z=1.0000  ",
  };
  EXPECT_EQ(Texts(log), expected);
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[0], "C 0");  // AxisColor, before BeginAxes
  EXPECT_EQ(log[1], "BeginAxes");
  EXPECT_EQ(log.back(), "EndAxes");
}

TEST(Axes, EdgesTicksAndTextsInDrawingOrder) {
  RecordingPlot p;
  const auto log = DrawAxesOf(p);
  // Five box edges, each a move and a line (no edge starts where the last one ended).
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(log[2 + 2 * k][0], 'M') << k;
    EXPECT_EQ(log[3 + 2 * k][0], 'L') << k;
  }
  // Then y and x ticks: move, line, text at the outer end of the tick.
  std::size_t at = 12;
  for (int k = 0; k < 6; ++k, at += 3) {
    ASSERT_LT(at + 2, log.size());
    EXPECT_EQ(log[at][0], 'M') << k;
    ASSERT_EQ(log[at + 1][0], 'L') << k;
    const std::string end = log[at + 1].substr(2);
    EXPECT_NE(log[at + 2].find(" " + end + " Arial|"), std::string::npos) << log[at + 2];
  }
  // The z edge, then level z labels FontHeight above the outer end of their ticks.
  EXPECT_EQ(log[at][0], 'M');
  EXPECT_EQ(log[at + 1][0], 'L');
  at += 2;
  for (int k = 0; k < 3; ++k, at += 3) {
    int mx, my, lx, ly;
    ASSERT_EQ(std::sscanf(log[at].c_str(), "M %d,%d", &mx, &my), 2) << log[at];
    ASSERT_EQ(std::sscanf(log[at + 1].c_str(), "L %d,%d", &lx, &ly), 2) << log[at + 1];
    EXPECT_EQ(my, ly) << "z ticks are horizontal";
    char text[64];
    std::snprintf(text, sizeof text, "T 0.0000 %d,%d Arial|", lx, ly + 12);
    EXPECT_EQ(log[at + 2].compare(0, std::string(text).size(), text), 0) << log[at + 2];
  }
  EXPECT_EQ(log[at], "EndAxes");
  EXPECT_EQ(at + 1, log.size());
}

TEST(Axes, VerticalEdgeOnAnEdgeCornerIsDrawnTwice) {
  // On a new plotter the z labels stand at corner 3 = (AxisX0, AxisY1): the fifth box
  // edge and the z edge are the same line, and the pen tracking does not merge them.
  RecordingPlot p;
  const auto log = DrawAxesOf(p);
  const std::size_t zEdge = 2 + 10 + 6 * 3;
  EXPECT_EQ(log[zEdge], log[10]);
  EXPECT_EQ(log[zEdge + 1], log[11]);
}

TEST(Axes, LabelAnglesFollowTheProjectedEdges) {
  // Tilt 0, rotate 0: the x edge runs along device x (y labels level), the y edge along
  // device y (x labels turned by 90 degrees); z runs along the line of view, so AxisZ0 is
  // ZMax and the z labels count down.
  RecordingPlot p;
  p.SetViewAngles(0, 0);
  const auto log = DrawAxesOf(p);
  const auto texts = p.Only("T");
  ASSERT_EQ(texts.size(), 9u);
  EXPECT_EQ(texts[0].substr(0, 9), "T 0.0000 ");
  EXPECT_EQ(texts[3].substr(0, 10), "T 90.0000 ");
  const std::vector<std::string> z = {Texts(log)[6], Texts(log)[7], Texts(log)[8]};
  const std::vector<std::string> expected = {"z=1.0000  ", "z=0.0000  ", "z=-1.0000 "};
  EXPECT_EQ(z, expected);
}

TEST(Axes, TopViewInDeviceUnits) {
  // Tilt 0, rotate 0, the box -1..1 in 640 x 480: 240 device units per unit about the
  // centre (320, 240). z runs along the line of view, so the z edges have no length (only
  // their moves remain) and the three z ticks fall on one place. Ticks and labels are 4 %
  // of the span away from the edge; -19.2 truncates toward zero to -19.
  RecordingPlot p;
  p.SetViewAngles(0, 0);
  const std::vector<std::string> expected = {
      "C 0",
      "BeginAxes",
      "M 560,0",
      "L 80,0",
      "M 560,0",
      "L 560,480",
      "M 560,0",
      "M 80,0",
      "M 560,480",
      "M 579,0",
      "L 598,0",
      "T 0.0000 598,0 Arial|y=-1.0000 ",
      "M 579,240",
      "L 598,240",
      "T 0.0000 598,240 Arial|y=0.0000  ",
      "M 579,480",
      "L 598,480",
      "T 0.0000 598,480 Arial|y=1.0000  ",
      "M 560,-19",
      "L 560,-38",
      "T 90.0000 560,-38 Arial|x=1.0000  ",
      "M 320,-19",
      "L 320,-38",
      "T 90.0000 320,-38 Arial|x=0.0000  ",
      "M 80,-19",
      "L 80,-38",
      "T 90.0000 80,-38 Arial|x=-1.0000 ",
      "M 560,0",
      "M 540,0",
      "L 521,0",
      "T 0.0000 521,12 Arial|z=1.0000  ",
      "M 540,0",
      "L 521,0",
      "T 0.0000 521,12 Arial|z=0.0000  ",
      "M 540,0",
      "L 521,0",
      "T 0.0000 521,12 Arial|z=-1.0000 ",
      "EndAxes",
  };
  EXPECT_EQ(DrawAxesOf(p), expected);
}

TEST(Axes, LabelCountsGiveTheirTicks) {
  struct Case {
    unsigned y, x, z;
    std::vector<std::string> texts;
  };
  const Case cases[] = {
      {1, 0, 0, {"y=-10.0000"}},
      {3, 0, 0, {"y=-10.0000", "y=0.0000  ", "y=10.0000 "}},
      {0, 2, 0, {"x=10.0000 ", "x=-10.0000"}},
      {0, 0, 5, {"z=-10.0000", "z=-5.0000 ", "z=0.0000  ", "z=5.0000  ", "z=10.0000 "}},
      {0, 0, 0, {}},
  };
  for (const auto& c : cases) {
    RecordingPlot p;
    p.SetRanges(-10, 10, -10, 10, -10, 10);
    AxisOptions o;
    o.YLabelCount = c.y;
    o.XLabelCount = c.x;
    o.ZLabelCount = c.z;
    p.SetAxisOptions(1, &o);
    const auto log = DrawAxesOf(p);
    EXPECT_EQ(Texts(log), c.texts) << c.y << c.x << c.z;
    // Every tick is a move and a line; the z labels add their edge.
    const std::size_t lines = p.Only("L").size();
    EXPECT_EQ(lines, 5 + c.y + c.x + c.z + (c.z ? 1 : 0)) << c.y << c.x << c.z;
  }
}

TEST(Axes, NoZLabelsDropTheZEdgeButKeepTheBox) {
  RecordingPlot with, without;
  AxisOptions o;
  o.ZLabelCount = 0;
  without.SetAxisOptions(1, &o);
  const auto full = DrawAxesOf(with);
  const auto cut = DrawAxesOf(without);
  // Everything up to the z edge is the same; then the axes end.
  const std::size_t zEdge = 2 + 10 + 6 * 3;
  ASSERT_EQ(cut.size(), zEdge + 1);
  EXPECT_EQ(std::vector<std::string>(full.begin(), full.begin() + zEdge),
            std::vector<std::string>(cut.begin(), cut.end() - 1));
  EXPECT_EQ(cut.back(), "EndAxes");
}

TEST(Axes, OffMakesNoCallAtAll) {
  RecordingPlot p;
  ASSERT_EQ(p.PreparePlot(), 0);
  p.DrawAxes();
  EXPECT_TRUE(p.Log.empty());
  EXPECT_EQ(p.CurrentColor, 1);
}

TEST(Axes, FontAndColourComeFromTheOptions) {
  RecordingPlot p;
  AxisOptions o;
  o.AxisColor = 0x00FF00;
  std::snprintf(o.FontFace, sizeof o.FontFace, "%s", "Mono");
  o.FontHeight = 30;
  p.SetAxisOptions(1, &o);
  const auto log = DrawAxesOf(p);
  EXPECT_EQ(log[0], "C 65280");
  for (const auto& t : p.Only("T")) EXPECT_NE(t.find(" Mono|"), std::string::npos) << t;
}

}  // namespace

// A device that keeps the label angles exactly as the engine passes them.
class AngleRecorder : public RecordingPlot {
 public:
  std::vector<double> Angles;
  void DeviceText(const AxisOptions& options, double angle, int x, int y,
                  std::string text) override {
    Angles.push_back(angle);
    RecordingPlot::DeviceText(options, angle, x, y, std::move(text));
  }
};

TEST(Axes, LabelsAlongOneDeviceRowAreAtZeroOrHalfTurnWithoutNegativeSign) {
  // Tilt 0: the x edge lies on one device row. Rotate 0 draws it toward growing device x
  // (angle 0), rotate 180 toward falling device x (angle 180). The y range keeps the edge
  // away from the boundary between two device rows, where the rounding of sin 180 could
  // tip one end into the next row.
  struct Case {
    double rotate, angle;
  };
  for (const Case c : {Case{0, 0.0}, Case{180, 180.0}}) {
    AngleRecorder p;
    p.SetViewAngles(0, c.rotate);
    p.SetRanges(-1, 1, -0.7, 1, -1, 1);
    p.AxisOpts.XLabelCount = 0;
    p.AxisOpts.ZLabelCount = 0;
    DrawAxesOf(p);
    ASSERT_EQ(p.Angles.size(), 3u) << c.rotate;
    for (double a : p.Angles) {
      EXPECT_EQ(a, c.angle) << c.rotate;
      EXPECT_FALSE(std::signbit(a)) << c.rotate;
    }
  }
}
