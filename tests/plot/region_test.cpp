// The region test by clipping mode, with inversion, and the default clip function.
#include <gtest/gtest.h>

#include <limits>

#include "tests/plot/recording_plot.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

struct RegionCase {
  int mode;
  double x, y, z;
  bool inside;      // with InvertClip 0; InvertClip set gives the opposite, except where
  bool invertible;  // the mode ignores it
};
// Box -1..1 on every axis; sphere of radius 1 about (0.5, 0, 0).
const RegionCase kRegions[] = {
    {0, 100, 100, 100, true, false},
    {7, 100, 100, 100, true, false},
    {-1, 0, 0, 0, true, false},
    // Cube: bounds included, just beyond is outside, not a number is outside.
    {2, 0, 0, 0, true, true},
    {2, 1, -1, 1, true, true},
    {2, 1.0000001, 0, 0, false, true},
    {2, 0, -1.0000001, 0, false, true},
    {2, 0, 0, kNaN, false, true},
    // Sphere: at exactly the radius is inside; a distance that is not a number is inside.
    {3, 1.5, 0, 0, true, true},
    {3, 0.5, 0, -1, true, true},
    {3, 1.5000001, 0, 0, false, true},
    {3, -0.6, 0, 0, false, true},
    {3, kNaN, 0, 0, true, true},
    // Clip function: the default answers 1 in mode 1.
    {1, 100, 100, 100, true, true},
};

TEST(InRegion, ByModeWithInversion) {
  for (const auto& c : kRegions) {
    for (int invert = 0; invert <= 1; ++invert) {
      RecordingPlot p;
      p.SphereRadius = 1;
      p.SphereXCenter = 0.5;
      p.ClipMode = c.mode;
      p.InvertClip = invert;
      const bool expected = (invert && c.invertible) ? !c.inside : c.inside;
      EXPECT_EQ(p.InRegion(c.x, c.y, c.z), expected)
          << "mode " << c.mode << " invert " << invert << " at " << c.x << "," << c.y << "," << c.z;
    }
  }
}

TEST(InRegion, ModeOneAsksTheDevicesClipFunction) {
  for (int invert = 0; invert <= 1; ++invert) {
    RecordingPlot p;
    p.LogQueries = true;
    p.ClipMode = 1;
    p.InvertClip = invert;
    p.Clip = [](double x, double, double) { return x > 0 ? 7 : 0; };
    EXPECT_EQ(p.InRegion(2, 3, 4), invert == 0);
    EXPECT_EQ(p.InRegion(-2, 3, 4), invert == 1);
    const std::vector<std::string> expected = {"Clip 2,3,4", "Clip -2,3,4"};
    EXPECT_EQ(p.Log, expected);
  }
}

TEST(InRegion, OtherModesNeverAskTheClipFunction) {
  for (int mode : {0, 2, 3, 9}) {
    RecordingPlot p;
    p.LogQueries = true;
    p.ClipMode = mode;
    p.SphereRadius = 1;
    p.InRegion(0, 0, 0);
    EXPECT_TRUE(p.Log.empty()) << mode;
  }
}

TEST(ClipFunction, DefaultIsTheCubeOrSphereTestOfTheModeElseOne) {
  struct Case {
    int mode, invert;
    double x;
    int result;
  };
  const Case cases[] = {
      {2, 0, 0.5, 1}, {2, 0, 1.5, 0}, {2, 1, 0.5, 0}, {2, 1, 1.5, 1}, {3, 0, 0.5, 1},
      {3, 0, 1.5, 0}, {3, 1, 0.5, 0}, {3, 1, 1.5, 1}, {0, 0, 9, 1},   {0, 1, 9, 1},
      {1, 0, 9, 1},   {1, 1, 9, 1},   {5, 1, 9, 1},
  };
  for (const auto& c : cases) {
    RecordingPlot p;
    p.SphereRadius = 1;
    p.ClipMode = c.mode;
    p.InvertClip = c.invert;
    EXPECT_EQ(p.CSurfacePlot::ClipFunction(c.x, 0, 0), c.result)
        << "mode " << c.mode << " invert " << c.invert << " x " << c.x;
  }
}

}  // namespace
