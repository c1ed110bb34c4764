// Fitting the plotted region to the window: grid size, sphere region, aspect, scale,
// steps, PixelsPerUnit and the axis ends.
#include <gtest/gtest.h>

#include "tests/plot/recording_plot.h"

namespace {

// Tilt 0 and rotate 0 (u = x, v = y, w = z), the box -1..1 unless said otherwise.
void Prepare(RecordingPlot& p) {
  p.SetViewAngles(0, 0);
  p.UpdateRotation();
  p.ProjectBox();
  p.FitGrid();
}

struct FitCase {
  const char* name;
  int w, h;
  double scale;
  double uMin, uMax, vMin, vMax, ppu;
};
const FitCase kFits[] = {
    // A wide window widens u to 4/3 of v; a tall one widens v.
    {"wide", 640, 480, 1.0, -4.0 / 3, 4.0 / 3, -1, 1, 240},
    {"tall", 480, 640, 1.0, -1, 1, -4.0 / 3, 4.0 / 3, 240},
    {"square", 100, 100, 1.0, -1, 1, -1, 1, 50},
    // Scale 0.5: both ranges twice as wide after the aspect, PixelsPerUnit half.
    {"wide half scale", 640, 480, 0.5, -8.0 / 3, 8.0 / 3, -2, 2, 120},
    {"tall tenth scale", 480, 640, 0.1, -10, 10, -40.0 / 3, 40.0 / 3, 24},
};

TEST(FitGrid, AspectAndScaleWidenAboutTheMiddle) {
  for (const auto& c : kFits) {
    RecordingPlot p;
    p.SetWindow(0, 0, c.w, c.h, c.scale);
    Prepare(p);
    EXPECT_DOUBLE_EQ(p.UMin, c.uMin) << c.name;
    EXPECT_DOUBLE_EQ(p.UMax, c.uMax) << c.name;
    EXPECT_DOUBLE_EQ(p.VMin, c.vMin) << c.name;
    EXPECT_DOUBLE_EQ(p.VMax, c.vMax) << c.name;
    EXPECT_DOUBLE_EQ(p.PixelsPerUnit, c.ppu) << c.name;
    EXPECT_EQ(p.GridWidth, static_cast<unsigned>(c.w)) << c.name;
    EXPECT_EQ(p.GridHeight, static_cast<unsigned>(c.h)) << c.name;
    EXPECT_EQ(p.RowLength, p.GridWidth) << c.name;
    EXPECT_EQ(p.UStep, (p.UMax - p.UMin) / (c.w - 1)) << c.name;
    EXPECT_EQ(p.VStep, p.UStep) << c.name;
    EXPECT_EQ(p.WStep, 2.0 / 49) << c.name;
  }
}

TEST(FitGrid, TinyWindowAndPlaneCountsBecomeTwo) {
  RecordingPlot p;
  p.SetWindow(3, 4, 4, 5, 1.0);
  p.PlaneCount = 0;  // a count stored directly is corrected too
  Prepare(p);
  EXPECT_EQ(p.GridWidth, 2u);
  EXPECT_EQ(p.GridHeight, 2u);
  EXPECT_EQ(p.PlaneCount, 2u);
  EXPECT_EQ(p.GridPlanes, 2u);
  EXPECT_EQ(p.WStep, 2.0);
  // PixelsPerUnit uses the true width of 1, the step the raised width of 2.
  EXPECT_DOUBLE_EQ(p.PixelsPerUnit, 0.5);
  EXPECT_DOUBLE_EQ(p.UStep, 2.0);
}

TEST(FitGrid, SphereRegionReplacesTheBoxWhateverTheAngles) {
  const double angles[][2] = {{0, 0}, {60, 45}, {37, 123}, {-80, 300}};
  for (const auto& a : angles) {
    RecordingPlot p;
    p.SetRanges(-10, 10, -1, 1, 0, 0.5);
    p.SetWindow(0, 0, 100, 100, 1.0);
    p.SetViewAngles(a[0], a[1]);
    p.UseSpherical = 1;
    p.SphereRadius = 2;
    p.UpdateRotation();
    p.ProjectBox();
    p.FitGrid();
    EXPECT_DOUBLE_EQ(p.UMin, -2) << a[0] << " " << a[1];
    EXPECT_DOUBLE_EQ(p.UMax, 2);
    EXPECT_DOUBLE_EQ(p.VMin, -2);
    EXPECT_DOUBLE_EQ(p.VMax, 2);
    EXPECT_DOUBLE_EQ(p.WMin, -2);
    EXPECT_DOUBLE_EQ(p.WMax, 2);
    EXPECT_DOUBLE_EQ(p.PixelsPerUnit, 25);
  }
}

TEST(FitGrid, SphereCentreIsTurnedIntoViewCoordinates) {
  RecordingPlot p;
  p.SetWindow(0, 0, 640, 480, 1.0);
  p.UseSpherical = 1;
  p.SphereRadius = 1;
  p.SphereXCenter = 1;
  p.SphereYCenter = 2;
  p.SphereZCenter = 3;
  Prepare(p);
  EXPECT_DOUBLE_EQ(p.UMid, 1);
  EXPECT_DOUBLE_EQ(p.VMid, 2);
  EXPECT_DOUBLE_EQ(p.UMin, 1 - 4.0 / 3);
  EXPECT_DOUBLE_EQ(p.VMin, 1);
  EXPECT_DOUBLE_EQ(p.WMin, 2);
  EXPECT_DOUBLE_EQ(p.WMax, 4);
}

struct AxisEndsCase {
  double tilt, rotate;
  double x0, x1, y0, y1, z0, z1;
};
// Box x -1..2, y -3..4, z -5..6.
const AxisEndsCase kAxisEnds[] = {
    {60, 45, 2, -1, -3, 4, -5, 6},
    {60, 225, -1, 2, 4, -3, -5, 6},
    {-60, 45, -1, 2, 4, -3, 6, -5},
    // All corners at one depth per z: ties pick XMax for x (>=), YMin for y (strict) and
    // ZMax for z (strict on v).
    {0, 0, 2, -1, -3, 4, 6, -5},
};

TEST(FitGrid, AxisEndsFollowTheCornerDepths) {
  for (const auto& c : kAxisEnds) {
    RecordingPlot p;
    p.SetRanges(-1, 2, -3, 4, -5, 6);
    p.SetViewAngles(c.tilt, c.rotate);
    p.UpdateRotation();
    p.ProjectBox();
    p.FitGrid();
    const double got[6] = {p.AxisX0, p.AxisX1, p.AxisY0, p.AxisY1, p.AxisZ0, p.AxisZ1};
    const double want[6] = {c.x0, c.x1, c.y0, c.y1, c.z0, c.z1};
    for (int k = 0; k < 6; ++k)
      EXPECT_EQ(got[k], want[k]) << "tilt " << c.tilt << " rotate " << c.rotate << " #" << k;
  }
}

}  // namespace
