// The sixteen cell cases, the pen merging of neighbouring segments, and the order of the
// region and hidden-line tests for each segment.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "plot/cell_segment_table.h"
#include "tests/plot/recording_plot.h"

namespace {

// A row of samples; sample k has the world point (base + k, 0, 0) and the view point
// (0, 0, w), so a test can tell the corners apart by X.
std::vector<GridPoint> Row(std::vector<int> signs, double base, double w = 0) {
  std::vector<GridPoint> row(signs.size());
  for (std::size_t k = 0; k < signs.size(); ++k) {
    row[k] = GridPoint{0, 0, w, base + static_cast<double>(k), 0, 0, 0, signs[k] ? 0xFFFF : 0};
  }
  return row;
}

// A tracer with its grid's lower-left device point at (10, 20), no clipping, no hidden
// lines, and the colour 10 * X of the first end point.
void Tracer(RecordingPlot& p, unsigned width) {
  p.DevX0 = 10;
  p.DevY0 = 20;
  p.GridWidth = width;
  p.RemoveHidden = 0;
  p.ClipMode = 0;
  p.Color = [](double x, double, double) { return static_cast<int>(10 * x); };
}

struct CellCase {
  int number;
  std::vector<std::string> log;
};
// Corners: A (10,20) X=1, B (11,20) X=2, C (10,21) X=3, D (11,21) X=4.
const CellCase kCells[] = {
    {0, {}},
    {1, {"M 10,20", "C 10", "L 11,21"}},   // B: A to D
    {2, {"M 11,20", "C 20", "L 10,21"}},   // A: B to C
    {3, {"M 10,20", "C 10", "L 11,20"}},   // A, B: the lower edge
    {4, {"M 11,20", "C 20", "L 10,21"}},   // D: B to C
    {5, {"M 11,20", "C 20", "L 11,21"}},   // B, D: the right edge
    {6, {"M 10,20", "C 10", "L 11,21"}},   // A, D saddle: A to D
    {7, {"M 10,20", "C 10", "L 11,21"}},   // A, B, D: A to D
    {8, {"M 10,20", "C 10", "L 11,21"}},   // C: A to D
    {9, {"M 11,20", "C 20", "L 10,21"}},   // B, C saddle: B to C
    {10, {"M 10,20", "C 10", "L 10,21"}},  // A, C: the left edge
    {11, {"M 11,20", "C 20", "L 10,21"}},  // A, B, C: B to C
    {12, {"M 10,21", "C 30", "L 11,21"}},  // C, D: the upper edge
    {13, {"M 11,20", "C 20", "L 10,21"}},  // B, C, D: B to C
    {14, {"M 10,20", "C 10", "L 11,21"}},  // A, C, D: A to D
    {15, {}},
};

TEST(CellTracing, EveryCaseDrawsItsSegmentInTheColourOfItsFirstEnd) {
  for (const auto& c : kCells) {
    RecordingPlot p;
    Tracer(p, 2);
    const int a = (c.number >> 1) & 1, b = c.number & 1;
    const int cc = (c.number >> 3) & 1, d = (c.number >> 2) & 1;
    const auto prev = Row({a, b}, 1);
    const auto cur = Row({cc, d}, 3);
    p.TraceCells(prev.data(), cur.data(), 1);
    EXPECT_EQ(p.Log, c.log) << "case " << c.number;
  }
}

TEST(CellTracing, TableEndsCarryTheirCornerOffsets) {
  const int dx[5] = {0, 0, 1, 0, 1}, dy[5] = {0, 0, 0, 1, 1};
  for (int k = 0; k < 16; ++k) {
    const CellSegment& s = CellSegmentTable[k];
    if (k == 0 || k == 15) {
      EXPECT_EQ(s.First.Corner, 0) << k;
      continue;
    }
    EXPECT_NE(s.First.Corner, s.Second.Corner) << k;
    for (const CellEnd& e : {s.First, s.Second}) {
      ASSERT_GE(e.Corner, 1) << k;
      ASSERT_LE(e.Corner, 4) << k;
      EXPECT_EQ(e.Dx, dx[e.Corner]) << k;
      EXPECT_EQ(e.Dy, dy[e.Corner]) << k;
    }
  }
}

TEST(CellTracing, SegmentsMeetingEndToEndBecomeOneLine) {
  RecordingPlot p;
  Tracer(p, 4);
  p.Color = [](double, double, double) { return 1; };  // no colour change
  const auto prev = Row({1, 1, 1, 1}, 1);
  const auto cur = Row({0, 0, 0, 0}, 5);
  p.TraceCells(prev.data(), cur.data(), 1);
  const std::vector<std::string> expected = {"M 10,20", "L 11,20", "L 12,20", "L 13,20"};
  EXPECT_EQ(p.Log, expected);
}

TEST(CellTracing, AColourChangeSeparatesMergedSegmentsWithoutAMove) {
  RecordingPlot p;
  Tracer(p, 3);
  const auto prev = Row({1, 1, 1}, 1);
  const auto cur = Row({0, 0, 0}, 5);
  p.TraceCells(prev.data(), cur.data(), 1);
  const std::vector<std::string> expected = {"M 10,20", "C 10", "L 11,20", "C 20", "L 12,20"};
  EXPECT_EQ(p.Log, expected);
}

TEST(CellTracing, VerticalEdgesOfSuccessiveRowsMerge) {
  RecordingPlot p;
  Tracer(p, 2);
  p.Color = nullptr;
  const auto r0 = Row({0, 1}, 1), r1 = Row({0, 1}, 1), r2 = Row({0, 1}, 1);
  p.TraceCells(r0.data(), r1.data(), 1);
  p.TraceCells(r1.data(), r2.data(), 2);
  const std::vector<std::string> expected = {"M 11,20", "L 11,21", "L 11,22"};
  EXPECT_EQ(p.Log, expected);
}

TEST(CellTracing, DiagonalsOfNeighbouringCellsNeedTheirOwnMoves) {
  RecordingPlot p;
  Tracer(p, 3);
  p.Color = nullptr;
  const auto prev = Row({0, 0, 0}, 1);
  const auto cur = Row({1, 0, 1}, 5);  // cells: case 8 (A to D), case 4 (B to C)
  p.TraceCells(prev.data(), cur.data(), 1);
  const std::vector<std::string> expected = {"M 10,20", "L 11,21", "M 12,20", "L 11,21"};
  EXPECT_EQ(p.Log, expected);
}

TEST(CellTracing, AWideRowReachesFromTheFirstToTheLastDeviceColumn) {
  RecordingPlot p;
  Tracer(p, 640);
  p.Color = nullptr;
  const auto prev = Row(std::vector<int>(640, 1), 0);
  const auto cur = Row(std::vector<int>(640, 0), 0);
  p.TraceCells(prev.data(), cur.data(), 3);
  ASSERT_EQ(p.Log.size(), 640u);  // one move and 639 lines
  EXPECT_EQ(p.Log.front(), "M 10,22");
  EXPECT_EQ(p.Log[1], "L 11,22");
  EXPECT_EQ(p.Log.back(), "L 649,22");
}

TEST(CellTracing, BothEndsAreAskedForTheRegionButEitherOutsideDrawsNothing) {
  struct Case {
    int clipA, clipD;  // what the clip function answers for A (X=1) and D (X=4)
    int invert;
    bool drawn;
  };
  const Case cases[] = {
      {0, 1, 0, false},  // first end outside, second inside: still both asked
      {1, 0, 0, false}, {1, 1, 0, true}, {1, 0, 1, false},  // inverted: A is outside now
      {0, 0, 1, true},
  };
  for (const auto& c : cases) {
    RecordingPlot p;
    Tracer(p, 2);
    p.Color = nullptr;
    p.LogQueries = true;
    p.ClipMode = 1;
    p.InvertClip = c.invert;
    p.Clip = [c](double x, double, double) { return x < 2 ? c.clipA : c.clipD; };
    // Case 1 (only B): A to D.
    const auto prev = Row({0, 1}, 1), cur = Row({0, 0}, 3);
    p.TraceCells(prev.data(), cur.data(), 1);
    std::vector<std::string> expected = {"Clip 1,0,0", "Clip 4,0,0"};
    if (c.drawn) {
      expected.insert(expected.end(), {"M 10,20", "ColorAt 1,0,0", "L 11,21"});
    }
    EXPECT_EQ(p.Log, expected) << c.clipA << c.clipD << c.invert;
  }
}

TEST(CellTracing, SecondEndIsTestedForHiddenLinesOnlyWhenTheFirstIsVisible) {
  struct Case {
    double wFirst, wSecond;
    long calls;
    bool drawn;
  };
  // F is 0 everywhere, so any two samples make a crossing: a point at w >= 2 is hidden,
  // one at w < 2 (the first two planes, WMin 0 and WStep 1) is visible.
  const Case cases[] = {
      {5, 0.5, 2, false},   // first hidden after two samples; second never asked
      {0.5, 5, 3, false},   // first visible after one sample; second hidden
      {1.5, 0.5, 2, true},  // both visible, one sample each
  };
  for (const auto& c : cases) {
    RecordingPlot p;
    Tracer(p, 2);
    p.Color = nullptr;
    p.RemoveHidden = 1;
    p.SetViewAngles(0, 0);
    p.UpdateRotation();
    p.WMin = 0;
    p.WStep = 1;
    p.F = [](double, double, double) { return 0.0; };
    // Case 1 (only B): A to D.
    auto prev = Row({0, 1}, 1), cur = Row({0, 0}, 3);
    prev[0].W = c.wFirst;
    cur[1].W = c.wSecond;
    p.TraceCells(prev.data(), cur.data(), 1);
    EXPECT_EQ(p.SurfaceCalls, c.calls) << c.wFirst << " " << c.wSecond;
    EXPECT_EQ(!p.Only("L").empty(), c.drawn) << c.wFirst << " " << c.wSecond;
  }
}

TEST(Sampling, SignIsSetForZeroAndPositiveButNotForNegativeOrNaN) {
  RecordingPlot p;
  p.SetWindow(0, 0, 6, 2, 1.0);
  p.SetViewAngles(0, 0);
  p.UpdateRotation();
  p.ProjectBox();
  p.FitGrid();
  const double values[6] = {0.0,
                            -0.0,
                            1e-300,
                            -1e-300,
                            std::numeric_limits<double>::quiet_NaN(),
                            -std::numeric_limits<double>::infinity()};
  int k = 0;
  p.F = [&](double, double, double) { return values[k++]; };
  std::vector<GridPoint> row(6);
  p.SampleRow(row.data(), 0.25, -0.5);
  const int signs[6] = {0xFFFF, 0xFFFF, 0xFFFF, 0, 0, 0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(row[i].Sign, signs[i]) << i;
  // Coordinates: u by repeated addition from UMin, the world point by the transpose.
  EXPECT_EQ(row[0].U, p.UMin);
  EXPECT_EQ(row[2].U, p.UMin + p.UStep + p.UStep);
  EXPECT_EQ(row[3].V, 0.25);
  EXPECT_EQ(row[3].W, -0.5);
  EXPECT_EQ(row[3].X, row[3].U);
  EXPECT_EQ(row[3].Y, 0.25);
  EXPECT_EQ(row[3].Z, -0.5);
}

}  // namespace
