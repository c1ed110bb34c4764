// View rotation, projection, the set-up operations and their corrections, pen tracking.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "tests/plot/recording_plot.h"

namespace {

// Checks the set-up steps one at a time on a fresh RecordingPlot per case; no test here runs a
// whole plot. Tests that need simple numbers set both angles to 0 and then call UpdateRotation,
// which makes u, v, w equal to x, y, z. The projection tests store the middles, PixelsPerUnit and
// centre directly instead of getting them from ProjectBox and FitGrid, so each device point can be
// worked out by hand. The pen tests compare Log, which holds only the calls that got past the
// tracking.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Row 0 is the u direction in x, y, z, row 1 is v and row 2 is w.
struct RotationCase {
  double tilt, rotate;
  double rows[3][3];
};
// With t the tilt and r the rotate, row 0 is (cos r, sin r, 0), row 1 (-sin r cos t, cos r cos t,
// sin t) and row 2 (sin r sin t, -cos r sin t, cos t). For 60 and 45, the first entry of row 1 is
// -0.7071 * 0.5 = -0.3536.
const RotationCase kRotations[] = {
    {0, 0, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
    {60, 45, {{0.7071, 0.7071, 0}, {-0.3536, 0.3536, 0.8660}, {0.6124, -0.6124, 0.5}}},
    {90, 0, {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}}},
    {0, 90, {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}},
    {-30, 180, {{-1, 0, 0}, {0, -0.8660, -0.5}, {0, -0.5, 0.8660}}},
};

// The table is rounded to four decimals, hence the tolerance of half a unit in the fourth.
TEST(Rotation, RowsFromTheAngles) {
  for (const auto& c : kRotations) {
    RecordingPlot p;
    p.SetViewAngles(c.tilt, c.rotate);
    p.UpdateRotation();
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(p.Rotation[r][k], c.rows[r][k], 5e-5)
            << "tilt " << c.tilt << " rotate " << c.rotate << " [" << r << "][" << k << "]";
  }
}

TEST(Rotation, NewPlotterHasTheDefaultAnglesBuilt) {
  RecordingPlot p;
  EXPECT_EQ(p.XYTilt, 60);
  EXPECT_EQ(p.ZRotate, 45);
  EXPECT_NEAR(p.Rotation[1][0], -0.3536, 5e-5);
  EXPECT_NEAR(p.Rotation[1][2], 0.8660, 5e-5);
  EXPECT_EQ(p.CenterX, 320);
  EXPECT_EQ(p.CenterY, 240);
  EXPECT_EQ(p.CurrentColor, 1);
  EXPECT_EQ(p.AbortRequested, 0);
  EXPECT_EQ(p.ShowAxis, 0);
  EXPECT_STREQ(p.AxisOpts.FontFace, "Arial");
  EXPECT_EQ(p.PlaneCount, 50u);
  EXPECT_EQ(p.RemoveHidden, 1);
  EXPECT_EQ(p.ClipMode, 0);
  EXPECT_EQ(p.PrevRow, nullptr);
  EXPECT_EQ(p.RowLength, 0u);
  EXPECT_STREQ(p.PlotStatus, "");
}

// 0.7071 is cos 45 from the default angles; a rebuilt matrix would hold 1 here. Callers must
// follow SetViewAngles with UpdateRotation.
TEST(Rotation, SetViewAnglesAloneDoesNotRebuild) {
  RecordingPlot p;
  p.SetViewAngles(0, 0);
  EXPECT_NEAR(p.Rotation[0][0], 0.7071, 5e-5);
}

// Bit 0 of the corner index picks XMax over XMin, bit 1 does so for y and bit 2 for z, so corner 1
// is (2, -3, -5).
TEST(ProjectBox, CornersByBitsAndRangesOfTheBox) {
  RecordingPlot p;
  p.SetRanges(-1, 2, -3, 4, -5, 6);
  p.SetViewAngles(0, 0);
  p.UpdateRotation();
  p.ProjectBox();
  EXPECT_EQ(p.CornerX[1], 2);
  EXPECT_EQ(p.CornerY[1], -3);
  EXPECT_EQ(p.CornerZ[1], -5);
  EXPECT_EQ(p.CornerX[2], -1);
  EXPECT_EQ(p.CornerY[2], 4);
  EXPECT_EQ(p.CornerZ[4], 6);
  EXPECT_EQ(p.UMin, -1);
  EXPECT_EQ(p.UMax, 2);
  EXPECT_EQ(p.UMid, 0.5);
  EXPECT_EQ(p.VMin, -3);
  EXPECT_EQ(p.VMid, 0.5);
  EXPECT_EQ(p.WMin, -5);
  EXPECT_EQ(p.WMax, 6);
}

// Identity rotation, middles 0, one device unit per unit, centre (0, 0): the device
// point is the truncated world point.
struct ProjectCase {
  double x, y;
  int sx, sy;
};
const ProjectCase kProjections[] = {
    {10.9, -0.7, 10, 0},
    {-10.9, 0.7, -10, 0},
    {0.999, -0.999, 0, 0},
    {3, -3, 3, -3},
    {1e20, -1e20, INT_MAX, INT_MIN},
    {kNaN, 0, 0, 0},  // not a number reaches both coordinates
    {5, 2147483647.5, 5, INT_MAX},
    {-5, -2147483648.9, -5, INT_MIN},
};

TEST(Project, TruncatesTowardZeroAndSaturates) {
  for (const auto& c : kProjections) {
    RecordingPlot p;
    p.SetViewAngles(0, 0);
    p.UpdateRotation();
    p.UMid = p.VMid = 0;
    p.PixelsPerUnit = 1;
    p.CenterX = p.CenterY = 0;
    // No case expects -1, so an output that Project leaves unwritten fails.
    int sx = -1, sy = -1;
    p.Project(c.x, c.y, 123, sx, sy);
    EXPECT_EQ(sx, c.sx) << c.x;
    EXPECT_EQ(sy, c.sy) << c.y;
  }
}

TEST(Project, UsesMiddleScaleAndCentre) {
  RecordingPlot p;
  p.SetViewAngles(0, 0);
  p.UpdateRotation();
  p.UMid = 1;
  p.VMid = -1;
  p.PixelsPerUnit = 10;
  p.CenterX = 100;
  p.CenterY = 50;
  int sx, sy;
  // Truncation comes after the centre is added: cutting the offset -5.5 to -5 first would give 45,
  // not 44.
  p.Project(1.55, -1.55, 0, sx, sy);  // 105.5 and 44.5
  EXPECT_EQ(sx, 105);
  EXPECT_EQ(sy, 44);
}

struct RangesCase {
  double r[6];
  int result;
};
// Equal ends are accepted, as in 0..0; one reversed axis refuses all three.
const RangesCase kRanges[] = {
    {{0, 0, -1, 1, -1, 1}, 0},  {{-5, 5, 2, 3, -1e9, 1e9}, 0}, {{-1, 1, -1, 1, 2, 1}, 1},
    {{5, -5, -1, 1, -1, 1}, 1}, {{-1, 1, 1, 0.5, -1, 1}, 1},
};

TEST(SetRanges, AcceptsOrChangesNothing) {
  for (const auto& c : kRanges) {
    RecordingPlot p;
    EXPECT_EQ(p.SetRanges(c.r[0], c.r[1], c.r[2], c.r[3], c.r[4], c.r[5]), c.result);
    const double expected[6] = {c.result ? -1 : c.r[0], c.result ? 1 : c.r[1],
                                c.result ? -1 : c.r[2], c.result ? 1 : c.r[3],
                                c.result ? -1 : c.r[4], c.result ? 1 : c.r[5]};
    const double actual[6] = {p.XMin, p.XMax, p.YMin, p.YMax, p.ZMin, p.ZMax};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(actual[k], expected[k]) << c.r[0] << " field " << k;
  }
}

struct WindowCase {
  int x0, y0, x1, y1;
  double scale;
  int result;
  double plotScale;
  int centerX, centerY;
};
// The scale is held to 0.01..1, and not a number ends at 0.01. Equal ends are refused here, unlike
// in SetRanges. In the row near INT_MAX the sum of the two ends does not fit an int, yet the
// centre must still come out right.
const WindowCase kWindows[] = {
    {0, 0, 641, 480, 1.5, 0, 1.0, 320, 240},
    {0, 0, 640, 480, 0.001, 0, 0.01, 320, 240},
    {0, 0, 640, 480, kNaN, 0, 0.01, 320, 240},
    {0, 0, 640, 480, 0.5, 0, 0.5, 320, 240},
    {-3, -7, 0, 0, 1, 0, 1.0, -1, -3},  // -1.5 and -3.5 truncated toward zero
    {INT_MAX - 2, INT_MIN, INT_MAX, INT_MIN + 3, 1, 0, 1.0, INT_MAX - 1, INT_MIN + 2},
    // Refused: the previous window and scale stay.
    {5, 0, 5, 100, 1, 1, 1.0, 320, 240},
    {0, 10, 100, 9, 0.5, 1, 1.0, 320, 240},
};

TEST(SetWindow, CorrectsScaleAndCentreOrChangesNothing) {
  for (const auto& c : kWindows) {
    RecordingPlot p;
    EXPECT_EQ(p.SetWindow(c.x0, c.y0, c.x1, c.y1, c.scale), c.result) << c.x0 << "," << c.x1;
    EXPECT_EQ(p.PlotScale, c.plotScale) << c.scale;
    EXPECT_EQ(p.CenterX, c.centerX) << c.x0 << "," << c.x1;
    EXPECT_EQ(p.CenterY, c.centerY) << c.y0 << "," << c.y1;
    EXPECT_EQ(p.DevX1, c.result ? 640 : c.x1);
  }
}

// The depth step divides by the count less one, so a count of 1 would divide by zero.
TEST(SetPlanes, CountsBelowTwoBecomeTwo) {
  const unsigned counts[][2] = {{0, 2}, {1, 2}, {2, 2}, {3, 3}, {500, 500}};
  for (const auto& c : counts) {
    RecordingPlot p;
    EXPECT_EQ(p.SetPlanes(c[0], 0), 0);
    EXPECT_EQ(p.PlaneCount, c[1]);
    EXPECT_EQ(p.RemoveHidden, 0);
  }
}

TEST(SetAxisOptions, CopiesTheWholeRecordOrKeepsIt) {
  RecordingPlot p;
  AxisOptions o;
  o.XLabelCount = 7;
  // Changes only the first letter of the default "Arial", so "Zrial" shows that the rest of the
  // record came along.
  o.FontFace[0] = 'Z';
  p.SetAxisOptions(1, &o);
  EXPECT_EQ(p.ShowAxis, 1);
  EXPECT_EQ(p.AxisOpts.XLabelCount, 7u);
  EXPECT_STREQ(p.AxisOpts.FontFace, "Zrial");
  p.SetAxisOptions(0, nullptr);
  EXPECT_EQ(p.ShowAxis, 0);
  EXPECT_EQ(p.AxisOpts.XLabelCount, 7u);
}

TEST(PenTracking, DropsRepeatsAndZeroLengthLines) {
  RecordingPlot p;
  p.PenMoveTo(0, 0);  // the pen starts at (0, 0)
  p.PenColor(1);      // and the colour at 1
  p.PenLineTo(3, 4);
  p.PenLineTo(3, 4);
  p.PenMoveTo(3, 4);
  p.PenColor(5);
  p.PenColor(5);
  p.PenMoveTo(-1, 2);
  // Logged although the colour began at 1, because the comparison is with the current colour, now
  // 5.
  p.PenColor(1);
  p.PenLineTo(-1, 3);
  const std::vector<std::string> expected = {"L 3,4", "C 5", "M -1,2", "C 1", "L -1,3"};
  EXPECT_EQ(p.Log, expected);
  EXPECT_EQ(p.PenX, -1);
  EXPECT_EQ(p.PenY, 3);
}

TEST(PenTracking, Line3DProjectsBothEnds) {
  RecordingPlot p;
  p.SetViewAngles(0, 0);
  p.UpdateRotation();
  p.UMid = p.VMid = 0;
  p.PixelsPerUnit = 2;
  p.CenterX = p.CenterY = 10;
  p.Line3D(1, 1, 5, -1.2, 0.9, -5);  // (12, 12) to (7.6, 11.8)
  // The different z changes only the depth in this view, so the start lands on (7, 11) again and
  // no move is logged.
  p.Line3D(-1.2, 0.9, 0, 0, 0, 0);   // starts where the pen is
  const std::vector<std::string> expected = {"M 12,12", "L 7,11", "L 10,10"};
  EXPECT_EQ(p.Log, expected);
}

}  // namespace
