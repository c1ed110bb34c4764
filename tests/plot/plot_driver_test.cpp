// The plot driver: the exact order of calls, the sweep, the stop request and the plots
// that are refused.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <algorithm>
#include <functional>
#include <limits>

#include "tests/plot/recording_plot.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// The smallest complete plot: a 2 x 2 window (one cell per plane), 2 planes, tilt 0 and
// rotate 0, the box -1..1, so the grid points are the corners of the box.
void Tiny(RecordingPlot& p) {
  p.SetWindow(0, 0, 2, 2, 1.0);
  p.SetViewAngles(0, 0);
  p.SetPlanes(2, 1);
  p.LogQueries = true;
}

TEST(PlotDriver, TinyPlotCallsInExactOrder) {
  RecordingPlot p;
  Tiny(p);
  ASSERT_EQ(p.Plot(), 0);
  // F = x is >= 0 at B and D: case 5, the right edge B to D, on both planes. The hidden-
  // line test of each end samples the planes before (none yet on the first plane, one
  // sample below WMin; one sample at WMin on the second).
  const std::vector<std::string> expected = {
      "BeginPlot", "PollAbort",       "BeginPlane -1", "F -1,-1,-1",  "F 1,-1,-1",  // row 0, v = -1
      "F -1,1,-1", "F 1,1,-1",                                                      // row 1, v = 1
      "F 1,-1,-3",  // hidden-line test of B
      "F 1,1,-3",   // and of D
      "M 1,0",     "ColorAt 1,-1,-1", "L 1,1",         "EndPlane -1", "PollAbort", "BeginPlane 1",
      "F -1,-1,1", "F 1,-1,1",        "F -1,1,1",      "F 1,1,1",     "F 1,-1,-1", "F 1,1,-1",
      "M 1,0",     "ColorAt 1,-1,1",  "L 1,1",         "EndPlane 1",  "EndPlot",
  };
  EXPECT_EQ(p.Log, expected);
  EXPECT_STREQ(p.PlotStatus, "");
}

TEST(PlotDriver, AxesComeAfterTheLastPlaneAndBeforeEndPlot) {
  RecordingPlot p;
  Tiny(p);
  p.LogQueries = false;
  p.SetAxisOptions(1, nullptr);
  ASSERT_EQ(p.Plot(), 0);
  const auto& log = p.Log;
  ASSERT_GE(log.size(), 4u);
  const auto end = std::find(log.begin(), log.end(), "EndPlane 1");
  ASSERT_NE(end, log.end());
  EXPECT_EQ(*(end + 1), "C 0");
  EXPECT_EQ(*(end + 2), "BeginAxes");
  EXPECT_EQ(log[log.size() - 2], "EndAxes");
  EXPECT_EQ(log.back(), "EndPlot");
}

TEST(PlotDriver, EvaluatesOncePerGridPointInPlaneRowColumnOrder) {
  RecordingPlot p;
  p.SetWindow(10, 20, 17, 25, 1.0);
  p.SetPlanes(3, 0);
  p.LogQueries = true;
  ASSERT_EQ(p.Plot(), 0);
  EXPECT_EQ(p.SurfaceCalls, 7 * 5 * 3);
  // Replaying the sweep by repeated addition gives the same points in the same order.
  std::vector<std::string> expected;
  double w = p.WMin;
  for (int plane = 0; plane < 3; ++plane, w = w + p.WStep) {
    double v = p.VMin;
    for (int row = 0; row < 5; ++row, v = v + p.VStep) {
      double u = p.UMin;
      for (int col = 0; col < 7; ++col, u = u + p.UStep) {
        const auto& r = p.Rotation;
        expected.push_back(RecordingPlot::Fmt("F %g,%g,%g", u * r[0][0] + v * r[1][0] + w * r[2][0],
                                              u * r[0][1] + v * r[1][1] + w * r[2][1],
                                              u * r[0][2] + v * r[1][2] + w * r[2][2]));
      }
    }
  }
  EXPECT_EQ(p.Only("F "), expected);
}

TEST(PlotDriver, TwoPlanesLieAtTheEndsOfTheDepthRange) {
  RecordingPlot p;
  p.SetWindow(0, 0, 4, 4, 1.0);
  p.SetPlanes(2, 0);
  std::vector<double> depths;
  p.F = [&](double x, double y, double z) {
    const auto& r = p.Rotation;
    depths.push_back(r[2][0] * x + r[2][1] * y + r[2][2] * z);
    return 1.0;
  };
  ASSERT_EQ(p.Plot(), 0);
  ASSERT_EQ(depths.size(), 32u);
  EXPECT_NEAR(depths.front(), p.WMin, 1e-12);
  EXPECT_NEAR(depths.back(), p.WMax, 1e-12);
}

TEST(PlotDriver, OneSignEverywhereDrawsOnlyTheAxes) {
  RecordingPlot p;
  p.SetWindow(0, 0, 30, 20, 1.0);
  p.SetPlanes(4, 1);
  p.F = [](double, double, double) { return 1.0; };
  p.SetAxisOptions(1, nullptr);
  ASSERT_EQ(p.Plot(), 0);
  const auto& log = p.Log;
  const auto axes = std::find(log.begin(), log.end(), "BeginAxes");
  ASSERT_NE(axes, log.end());
  for (auto it = log.begin(); it != axes - 1; ++it)
    EXPECT_TRUE((*it)[0] == 'B' || (*it)[0] == 'E') << *it;
  EXPECT_EQ(p.SurfaceCalls, 30 * 20 * 4);  // no segment, so no hidden-line samples
}

TEST(PlotDriver, StopAtOnceGivesBeginAndEndOnly) {
  RecordingPlot p;
  p.SetAxisOptions(1, nullptr);
  p.AbortAtPoll = 0;
  EXPECT_EQ(p.Plot(), 1);
  const std::vector<std::string> expected = {"BeginPlot", "EndPlot"};
  EXPECT_EQ(p.Log, expected);
  EXPECT_EQ(p.SurfaceCalls, 0);
  EXPECT_STREQ(p.PlotStatus, "");
}

TEST(PlotDriver, StopDuringAPlaneEndsAfterThatPlane) {
  struct Case {
    int plane;   // the stop is requested from F while this plane is sampled
    int result;  // a request during the last plane stops nothing
  };
  const Case cases[] = {{0, 1}, {2, 1}, {4, 0}};
  for (const auto& c : cases) {
    RecordingPlot p;
    p.SetWindow(0, 0, 8, 6, 1.0);
    p.SetPlanes(5, 1);
    p.SetAxisOptions(1, nullptr);
    p.F = [&p, c](double x, double, double) {
      if (static_cast<int>(p.Only("BeginPlane").size()) == c.plane + 1) p.AbortRequested = 1;
      return x;
    };
    EXPECT_EQ(p.Plot(), c.result) << c.plane;
    const auto begins = p.Only("BeginPlane"), ends = p.Only("EndPlane");
    const std::size_t planes = c.result ? c.plane + 1 : 5;
    EXPECT_EQ(begins.size(), planes) << c.plane;
    EXPECT_EQ(ends.size(), planes) << c.plane;
    EXPECT_EQ(p.Log.back(), "EndPlot");
    EXPECT_EQ(p.Only("EndPlot").size(), 1u);
    // The axes only for a plot that ran to its end.
    EXPECT_EQ(p.Only("BeginAxes").size(), c.result ? 0u : 1u) << c.plane;
    if (c.result) {
      EXPECT_EQ(p.Log[p.Log.size() - 2].rfind("EndPlane", 0), 0u);
    }
  }
}

struct RefusedCase {
  const char* name;
  std::function<void(RecordingPlot&)> setup;
  const char* status;
};
const RefusedCase kRefused[] = {
    {"a point box", [](RecordingPlot& p) { p.SetRanges(0, 0, 0, 0, 0, 0); },
     kPlotStatusEmptyRegion},
    {"a segment along the line of view",
     [](RecordingPlot& p) {
       p.SetRanges(0, 0, 0, 0, -1, 1);
       p.SetViewAngles(0, 0);
     },
     kPlotStatusEmptyRegion},
    {"a sphere of radius 0",
     [](RecordingPlot& p) {
       p.UseSpherical = 1;
       p.SphereRadius = 0;
     },
     kPlotStatusEmptyRegion},
    {"a box too large for doubles",
     [](RecordingPlot& p) { p.SetRanges(-1e308, 1e308, -1e308, 1e308, -1, 1); },
     kPlotStatusNotFinite},
    {"a box that is not a number", [](RecordingPlot& p) { p.SetRanges(kNaN, 1, -1, 1, -1, 1); },
     kPlotStatusNotFinite},
    {"an angle that is not a number", [](RecordingPlot& p) { p.SetViewAngles(kNaN, 0); },
     kPlotStatusNotFinite},
    {"an infinite sphere",
     [](RecordingPlot& p) {
       p.UseSpherical = 1;
       p.SphereRadius = kInf;
     },
     kPlotStatusNotFinite},
    {"a sphere centre that is not a number",
     [](RecordingPlot& p) {
       p.UseSpherical = 1;
       p.SphereRadius = 1;
       p.SphereYCenter = kNaN;
     },
     kPlotStatusNotFinite},
    {"a negative sphere radius",
     [](RecordingPlot& p) {
       p.UseSpherical = 1;
       p.SphereRadius = -1;
     },
     kPlotStatusNotFinite},
    {"a plot scale of 0 stored directly", [](RecordingPlot& p) { p.PlotScale = 0; },
     kPlotStatusNotFinite},
    {"rows longer than the engine allocates",
     [](RecordingPlot& p) { p.SetWindow(0, 0, static_cast<int>(kMaxRowLength) + 1, 2, 1.0); },
     kPlotStatusNoRows},
    {"a width beyond a signed 32-bit int",
     [](RecordingPlot& p) { p.SetWindow(-2000000000, 0, 2000000000, 3, 1.0); },
     kPlotStatusWindowTooLarge},
    {"a height beyond a signed 32-bit int",
     [](RecordingPlot& p) { p.SetWindow(0, INT_MIN, 2, INT_MAX, 1.0); }, kPlotStatusWindowTooLarge},
    {"a window stored directly at the end of the range",
     [](RecordingPlot& p) { p.DevX0 = p.DevX1 = INT_MAX; }, kPlotStatusWindowTooLarge},
};

TEST(PlotDriver, RefusedPlotsSampleNothingAndSayWhy) {
  for (const auto& c : kRefused) {
    RecordingPlot p;
    p.SetAxisOptions(1, nullptr);
    p.LogQueries = true;
    c.setup(p);
    EXPECT_EQ(p.Plot(), 1) << c.name;
    const std::vector<std::string> expected = {"BeginPlot", "EndPlot"};
    EXPECT_EQ(p.Log, expected) << c.name;
    EXPECT_EQ(p.SurfaceCalls, 0) << c.name;
    EXPECT_STREQ(p.PlotStatus, c.status) << c.name;
  }
}

TEST(PlotDriver, ADegenerateButUsableRegionIsPlotted) {
  // Zero depth (all planes at one depth) and a box that is a segment across the view are
  // plotted; only a region with no extent at all is refused.
  const std::function<void(RecordingPlot&)> setups[] = {
      [](RecordingPlot& p) {
        p.SetRanges(-1, 1, -1, 1, 0, 0);
        p.SetViewAngles(0, 0);
      },
      [](RecordingPlot& p) {
        p.SetRanges(-1, 1, 0, 0, 0, 0);
        p.SetViewAngles(0, 0);
      },
      [](RecordingPlot& p) { p.SetRanges(1e10, 1e10 + 1e-3, -1, 1, 5, 5); },
  };
  for (const auto& setup : setups) {
    RecordingPlot p;
    p.SetWindow(0, 0, 20, 10, 1.0);
    p.SetPlanes(5, 1);
    setup(p);
    EXPECT_EQ(p.Plot(), 0) << p.PlotStatus;
    EXPECT_STREQ(p.PlotStatus, "");
  }
}

TEST(PlotDriver, RefusalIsForgottenByTheNextPreparation) {
  RecordingPlot p;
  p.SetRanges(0, 0, 0, 0, 0, 0);
  ASSERT_EQ(p.PreparePlot(), 1);
  p.SetRanges(-1, 1, -1, 1, -1, 1);
  EXPECT_EQ(p.PreparePlot(), 0);
  EXPECT_STREQ(p.PlotStatus, "");
  EXPECT_NE(p.PrevRow, nullptr);
  EXPECT_EQ(p.RowLength, 640u);
}

}  // namespace
