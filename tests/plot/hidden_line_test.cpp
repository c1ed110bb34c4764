// The hidden-line test: the search along the line of sight toward WMin.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/plot/recording_plot.h"

namespace {

double UnitSphere(double x, double y, double z) { return x * x + y * y + z * z - 1; }

// The unit sphere in the box -1..1, 50 planes, tilt 0 and rotate 0, so w = z.
void SphereSetup(RecordingPlot& p) {
  p.F = UnitSphere;
  p.SetRanges(-1, 1, -1, 1, -1, 1);
  p.SetViewAngles(0, 0);
  p.SetPlanes(50, 1);
  ASSERT_EQ(p.PreparePlot(), 0);
}

TEST(HiddenLines, SphereFrontIsVisibleAndItsBackIsHidden) {
  RecordingPlot p;
  SphereSetup(p);
  for (double z = -0.95; z < 0; z += 0.05) {
    for (double a : {0.0, 1.0, 2.5, 4.0}) {
      const double r = std::sqrt(1 - z * z);
      EXPECT_TRUE(p.IsPointVisible(r * std::cos(a), r * std::sin(a), z)) << z << " " << a;
    }
  }
  for (double z = 0.2; z <= 0.8001; z += 0.05) {
    for (double a : {0.0, 1.0, 2.5, 4.0}) {
      const double r = std::sqrt(1 - z * z);
      EXPECT_FALSE(p.IsPointVisible(r * std::cos(a), r * std::sin(a), z)) << z << " " << a;
    }
  }
}

TEST(HiddenLines, ACrossingOutsideTheClippingBoxIsIgnored) {
  for (int clipMode : {2, 0}) {
    RecordingPlot p;
    p.F = UnitSphere;
    p.SetRanges(-1, 1, -1, 1, -0.5, 1);
    p.SetViewAngles(0, 0);
    p.UseSpherical = 1;
    p.SphereRadius = 2;
    p.ClipMode = clipMode;
    p.InvertClip = 0;
    ASSERT_EQ(p.PreparePlot(), 0);
    // The crossing near z = -0.8 lies below the box in mode 2.
    EXPECT_EQ(p.IsPointVisible(0.6, 0, 0.8), clipMode == 2) << clipMode;
  }
}

TEST(HiddenLines, OffEvaluatesNothing) {
  RecordingPlot p;
  SphereSetup(p);
  p.RemoveHidden = 0;
  p.SurfaceCalls = 0;
  EXPECT_TRUE(p.IsPointVisible(0, 0, 0.9));
  EXPECT_EQ(p.SurfaceCalls, 0);
}

TEST(HiddenLines, FirstTwoPlanesAreAlwaysVisible) {
  // F is exactly 0 (or not a number) everywhere: any two samples make a crossing.
  for (double value : {0.0, std::numeric_limits<double>::quiet_NaN()}) {
    RecordingPlot p;
    SphereSetup(p);
    p.F = [value](double, double, double) { return value; };
    const double w0 = p.WMin, w1 = w0 + p.WStep, w3 = w1 + p.WStep + p.WStep;
    p.SurfaceCalls = 0;
    EXPECT_TRUE(p.IsPointVisible(0.1, 0.2, w0));
    EXPECT_EQ(p.SurfaceCalls, 1);  // the first sample is taken even below WMin
    EXPECT_TRUE(p.IsPointVisible(0.1, 0.2, w1));
    EXPECT_EQ(p.SurfaceCalls, 2);
    EXPECT_FALSE(p.IsPointVisible(0.1, 0.2, w3));
    EXPECT_EQ(p.SurfaceCalls, 4);
  }
}

TEST(HiddenLines, SearchesOnlyThePlanesBeforeThePoint) {
  RecordingPlot p;
  SphereSetup(p);
  p.F = [](double, double, double) { return 1.0; };
  double w = p.WMin;
  for (long plane = 0; plane < 50; ++plane, w = w + p.WStep) {
    p.SurfaceCalls = 0;
    EXPECT_TRUE(p.IsPointVisible(0, 0, w));
    EXPECT_LE(p.SurfaceCalls, std::max(plane, 1L)) << plane;
    EXPECT_GE(p.SurfaceCalls, std::max(plane - 1, 1L)) << plane;
  }
}

TEST(HiddenLines, TheSearchRunsTowardWMinOnly) {
  // A crossing only above the point (at larger w) does not hide it.
  RecordingPlot p;
  SphereSetup(p);
  p.F = [](double, double, double z) { return z - 0.5; };
  EXPECT_TRUE(p.IsPointVisible(0, 0, 0.2));
  EXPECT_FALSE(p.IsPointVisible(0, 0, 0.9));
}

TEST(HiddenLines, SearchEndsWhenTheStepNoLongerLowersTheDepth) {
  // A zero step (all planes at one depth), a step below the resolution of w, or one that
  // is not a number would walk forever; the point counts as visible.
  struct Case {
    double wMin, wStep, w;
  };
  const Case cases[] = {
      {0, 0, 0},
      {1e10, 1e-7, 1e10 + 1},
      {0, std::numeric_limits<double>::quiet_NaN(), 1},
      {0, -1, 5},
  };
  for (const auto& c : cases) {
    RecordingPlot p;
    SphereSetup(p);
    p.F = [](double, double, double) { return 0.0; };
    p.WMin = c.wMin;
    p.WStep = c.wStep;
    EXPECT_TRUE(p.IsPointVisible(0, 0, c.w)) << c.wStep;
  }
}

}  // namespace
