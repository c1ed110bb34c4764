// Crossings found, not guessed: the refinement of a sign change along its edge, and whole
// plots of cylinders seen from above measured against the true zero set.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "plot/crossing_refiner.h"
#include "tests/plot/recording_plot.h"
#include "tests/plot/zero_set_measure.h"

namespace {

using orvane::plot::EdgeBracket;

// Runs the refinement of f on the edge [0, 1] to its end; the probes it took in steps.
EdgeBracket Refine(const std::function<double(double)>& f, int* steps = nullptr) {
  EdgeBracket b;
  b.Start(f(0), f(1));
  int n = 0;
  while (b.state == EdgeBracket::kPending) {
    const double t = b.Probe();
    EXPECT_GT(t, 0);
    EXPECT_LT(t, 1);
    b.Take(t, f(t));
    if (++n > orvane::plot::kMaxRefineSteps) {
      ADD_FAILURE() << "the search does not end";
      break;
    }
  }
  if (steps != nullptr) *steps = n;
  return b;
}

struct ZeroCase {
  const char* name;
  std::function<double(double)> f;
  double zero;
  double within = 1e-3;  // of the edge; a tenth of a pixel is the goal
};

const ZeroCase kZeros[] = {
    {"line", [](double t) { return 3 * t - 1; }, 1.0 / 3},
    {"quadratic", [](double t) { return t * t - 0.5; }, std::sqrt(0.5)},
    {"near the first end", [](double t) { return (t - 1e-6) * (t + 2); }, 1e-6},
    {"steep atan", [](double t) { return std::atan(200 * (t - 0.61)); }, 0.61},
    // |F| shrinks as the cube of the distance: a small |F| tells less about the place.
    {"triple root", [](double t) { return 1000 * std::pow(t - 0.27, 3); }, 0.27, 0.1},
    {"exp", [](double t) { return std::exp(4 * t) - 3; }, std::log(3.0) / 4},
    {"falling, NaN beyond", [](double t) { return std::sqrt(0.8 - t) - 0.3; }, 0.8 - 0.09},
    {"exact zero at the second end", [](double t) { return t - 1; }, 1},
    {"steep tanh", [](double t) { return std::tanh(1e4 * (t - 0.5003)); }, 0.5003},
};

TEST(Crossings, ARefinedCrossingIsTheExactZero) {
  for (const ZeroCase& c : kZeros) {
    int steps = 0;
    const EdgeBracket b = Refine(c.f, &steps);
    ASSERT_EQ(b.state, EdgeBracket::kZero) << c.name;
    EXPECT_NEAR(b.t, c.zero, c.within) << c.name;
    EXPECT_LE(steps, orvane::plot::kMaxRefineSteps) << c.name;
  }
  // A smooth crossing costs a few probes.
  int steps = 0;
  Refine([](double t) { return t * t + t - 0.7; }, &steps);
  EXPECT_LE(steps, 4);
}

const ZeroCase kNoZeros[] = {
    {"pole", [](double t) { return 1 / (t - 0.3); }, 0},
    {"pole, off centre", [](double t) { return std::tan(1.5 + t * 0.2); }, 0},
    {"pole at a probe", [](double t) { return 1 / (t - 0.5); }, 0},
    {"jump", [](double t) { return std::floor(t + 0.4) - 0.5; }, 0},
    {"jump to NaN", [](double t) { return t < 0.7 ? 1 : std::nan(""); }, 0},
};

TEST(Crossings, PolesAndJumpsAreNoZero) {
  for (const ZeroCase& c : kNoZeros) EXPECT_EQ(Refine(c.f).state, EdgeBracket::kNoZero) << c.name;
}

TEST(Crossings, SignModePlacesByInterpolation) {
  EXPECT_DOUBLE_EQ(orvane::plot::InterpolatedCrossing(-1, 3), 0.25);
  EXPECT_DOUBLE_EQ(orvane::plot::InterpolatedCrossing(0, -3), 0);
  EXPECT_DOUBLE_EQ(orvane::plot::InterpolatedCrossing(std::nan(""), 3), 0.5);
  EXPECT_DOUBLE_EQ(orvane::plot::InterpolatedCrossing(-INFINITY, 1), 0.5);
}

constexpr int kSize = 150;  // pixels across [-3, 3]
const PlotEngineOptions kRefined{PlotEngine::Fast, PlotMath::Exact, 2, PlotCrossings::Refined,
                                 PlotLines::Smooth};

zero_set::Measure Plot(const zero_set::Case& c, PlotEngineOptions options, int size = kSize,
                       long* polylines = nullptr) {
  zero_set::CylinderPlot plot;
  zero_set::SetUp(plot, c.f, size, 3, 2, options);
  EXPECT_EQ(plot.Plot(), 0) << c.name;
  if (polylines != nullptr) *polylines = plot.Polylines;
  return zero_set::Take(plot, c.g);
}

TEST(Crossings, NoLineAtAPoleOrJumpAndTheZerosStay) {
  for (const zero_set::Case& c : zero_set::PoleAndJumpCases()) {
    const zero_set::Measure m = Plot(c, kRefined);
    EXPECT_EQ(m.far, 0) << c.name << ": drawn points on a pole or jump alone";
    EXPECT_GE(m.Coverage(), 0.99) << c.name;
    // Where F only changes sign, the pole or jump is drawn: the measure sees it.
    PlotEngineOptions sign = kRefined;
    sign.crossings = PlotCrossings::Sign;
    EXPECT_GT(Plot(c, sign).far, 50) << c.name;
  }
  for (const zero_set::Case& c : zero_set::SteepCases()) {
    const zero_set::Measure m = Plot(c, kRefined);
    EXPECT_EQ(m.far, 0) << c.name;
    EXPECT_GE(m.Coverage(), 0.99) << c.name << ": a steep zero is a zero";
  }
}

TEST(Crossings, LinesLieWithinATenthOfAPixel) {
  for (const zero_set::Case& c : zero_set::AccuracyCases()) {
    long polylines = 0;
    const zero_set::Measure m = Plot(c, kRefined, 300, &polylines);
    EXPECT_EQ(m.far, 0) << c.name;
    EXPECT_LE(m.meanDistance, 0.1) << c.name;
    EXPECT_LE(m.p99Distance, 0.5) << c.name;
    EXPECT_GE(m.Coverage(), 0.99) << c.name;
    EXPECT_LE(polylines, 2 * 10) << c.name << ": a contour is a few long paths per plane";
    // Whole pixels are half a pixel off at worst.
    PlotEngineOptions pixel = kRefined;
    pixel.lines = PlotLines::Pixel;
    const zero_set::Measure p = Plot(c, pixel, 300);
    EXPECT_LE(p.p99Distance, 0.75) << c.name;
    EXPECT_GE(p.Coverage(), 0.99) << c.name;
  }
}

// A whole tiny plot: the circle's contour is one closed polyline per plane, its points on
// the circle, and the pixel lines of the same contour go through whole points.
TEST(Crossings, AContourIsOneClosedPolylinePerPlane) {
  RecordingPlot plot;
  plot.F = [](double x, double y, double) { return x * x + y * y - 0.5; };
  plot.SetViewAngles(0, 0);
  plot.SetWindow(0, 0, 40, 40, 1.0);
  plot.SetPlanes(2, 0);
  plot.UseSpherical = 0;
  plot.EngineOptions.crossings = PlotCrossings::Refined;
  plot.EngineOptions.lines = PlotLines::Smooth;
  ASSERT_EQ(plot.Plot(), 0);
  const auto lines = plot.Only("P ");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], lines[1]) << "both planes cut the cylinder alike";
  EXPECT_EQ(plot.Only("L ").size(), 0u);
  const std::string& p = lines[0];
  EXPECT_EQ(p.substr(2, p.find(' ', 2) - 2), p.substr(p.rfind(' ') + 1)) << "closed: " << p;
  // Every point on the circle of radius sqrt(0.5) about the window's centre.
  const double centre = 19.5, radius = std::sqrt(0.5) / plot.UStep;
  double x, y;
  for (std::size_t at = 1; (at = p.find(' ', at)) != std::string::npos; ++at) {
    ASSERT_EQ(std::sscanf(p.c_str() + at, " %lf,%lf", &x, &y), 2);
    EXPECT_NEAR(std::hypot(x - centre, y - centre), radius, 0.06) << x << "," << y;
  }
}

}  // namespace
