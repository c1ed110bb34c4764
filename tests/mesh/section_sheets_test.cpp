#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <regex>
#include <string>

#include "mesh/section_sheets.h"
#include "plot/surface_plot.h"
#include "tests/mesh/mesh_test_support.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Planes of constant z (no tilt) at the given depths over the square -r..r.
SheetGeometry Flat(double r, std::vector<double> depths) {
  SheetGeometry g;
  g.uMin = g.vMin = -r;
  g.uMax = g.vMax = r;
  g.depths = std::move(depths);
  return g;
}

// The signed area of a loop: positive counter-clockwise.
double Area(const std::vector<double>& loop) {
  double a = 0;
  const std::size_t n = loop.size() / 2;
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t m = (k + 1) % n;
    a += loop[2 * k] * loop[2 * m + 1] - loop[2 * m] * loop[2 * k + 1];
  }
  return a / 2;
}

std::vector<SectionSheet> Sheets(const char* f, const SheetGeometry& g, const MeshRegion& region,
                                 SectionOptions options = {}) {
  std::vector<SectionSheet> sheets;
  EXPECT_STREQ(BuildSectionSheets(g, region, options, SamplersOf(f), sheets), "") << f;
  return sheets;
}

TEST(SectionSheets, OutlinesAreClosedLoopsWithTheSolidOnTheLeft) {
  // The torus at z = 0: an outer loop counter-clockwise, the hole clockwise.
  const auto torus =
      Sheets("(sqrt(x^2+y^2)-1)^2+z^2-0.16", Flat(1.5, {0, 0.3, 0.45}), Box(-1.5, 1.5));
  ASSERT_EQ(torus.size(), 3u);
  ASSERT_EQ(torus[0].loops.size(), 2u);
  const double outer = std::max(Area(torus[0].loops[0]), Area(torus[0].loops[1]));
  const double inner = std::min(Area(torus[0].loops[0]), Area(torus[0].loops[1]));
  EXPECT_NEAR(outer, kPi * 1.4 * 1.4, 0.005 * kPi * 1.4 * 1.4);
  EXPECT_NEAR(inner, -kPi * 0.6 * 0.6, 0.01 * kPi * 0.6 * 0.6);
  EXPECT_EQ(torus[1].loops.size(), 2u);
  EXPECT_TRUE(torus[2].loops.empty());  // above the torus
  EXPECT_TRUE(torus[2].labels.empty());
  EXPECT_EQ(torus[2].plane, 3u);
  EXPECT_DOUBLE_EQ(torus[1].depth, 0.3);
  // The label sits in the ring, with the ring's half width of room.
  ASSERT_EQ(torus[0].labels.size(), 1u);
  EXPECT_NEAR(std::hypot(torus[0].labels[0].u, torus[0].labels[0].v), 1.0, 0.05);
  EXPECT_NEAR(torus[0].labels[0].room, 0.4, 0.05);
  // Two pieces, two numbers.
  const auto two = Sheets("min((x-1)^2+y^2, (x+1)^2+y^2)-0.25", Flat(2, {0}), Box(-2, 2));
  ASSERT_EQ(two[0].labels.size(), 2u);
  EXPECT_NEAR(std::fabs(two[0].labels[0].u), 1, 0.05);
  EXPECT_NEAR(two[0].labels[0].u, -two[0].labels[1].u, 0.05);
}

TEST(SectionSheets, RegionAndClippingBoundTheOutline) {
  // The half space x < 0.5 in the box: a rectangle closed along the box's sides.
  const auto box = Sheets("x-0.5", Flat(1.5, {0}), Box(-1, 1, -0.5, 0.5, -1, 1));
  ASSERT_EQ(box.size(), 1u);
  ASSERT_EQ(box[0].loops.size(), 1u);
  EXPECT_NEAR(Area(box[0].loops[0]), 1.5, 1e-3);  // the corners cut by a diagonal
  // The unit ball clipped to outside a sphere of radius 0.5 about the origin: a ring.
  MeshRegion clip = Box(-1.2, 1.2);
  clip.radius = 0.5;
  clip.clipMode = 3;
  clip.invertClip = true;
  const auto ring = Sheets("x^2+y^2+z^2-1", Flat(1.2, {0}), clip);
  ASSERT_EQ(ring[0].loops.size(), 2u);
  EXPECT_NEAR(Area(ring[0].loops[0]) + Area(ring[0].loops[1]), kPi * 0.75, 0.01 * kPi * 0.75);
}

TEST(SectionSheets, PlanesOfThePlotFollowItsView) {
  struct FlatPlot : CSurfacePlot {
    double SurfaceValue(double, double, double) override { return 0; }
    void DeviceMoveTo(int, int) override {}
    void DeviceLineTo(int, int) override {}
    void DeviceText(const AxisOptions&, double, int, int, std::string) override {}
  } plot;
  plot.SetRanges(-1, 1, -2, 2, -3, 3);
  plot.SetViewAngles(0, 0);
  plot.SetPlanes(4, 1);
  SheetGeometry g = SheetGeometryOfPlot(plot);
  ASSERT_EQ(g.depths.size(), 4u);
  EXPECT_DOUBLE_EQ(g.depths[0], -3);
  EXPECT_DOUBLE_EQ(g.depths[1], -1);
  EXPECT_NEAR(g.depths[3], 3, 1e-12);
  EXPECT_DOUBLE_EQ(g.uMin, -1);
  EXPECT_DOUBLE_EQ(g.vMax, 2);
  plot.UseSpherical = 1;
  plot.SphereRadius = 2;
  plot.SphereZCenter = 1;
  g = SheetGeometryOfPlot(plot);
  EXPECT_DOUBLE_EQ(g.depths[0], -1);
  EXPECT_DOUBLE_EQ(g.uMax, 2);
  // Across an axis, whatever the view: x gives planes of x with u = y and v = z; y planes
  // from +y to -y with u = x, v = z; z horizontal slices from the bottom up.
  plot.UseSpherical = 0;
  plot.SetViewAngles(30, 40);
  struct AxisCase {
    SheetAxis axis;
    double w0, w1, uMax, vMax;
  };
  for (const AxisCase& c :
       {AxisCase{SheetAxis::X, -1, 1, 2, 3}, AxisCase{SheetAxis::Y, -2, 2, 1, 3},
        AxisCase{SheetAxis::Z, -3, 3, 1, 2}}) {
    g = SheetGeometryOfPlot(plot, c.axis);
    EXPECT_DOUBLE_EQ(g.depths.front(), c.w0);
    EXPECT_NEAR(g.depths.back(), c.w1, 1e-12);
    EXPECT_DOUBLE_EQ(g.uMax, c.uMax);
    EXPECT_DOUBLE_EQ(g.uMin, -c.uMax);
    EXPECT_DOUBLE_EQ(g.vMax, c.vMax);
  }
  // The z slices: u, v, w are x, y, z.
  g = SheetGeometryOfPlot(plot, SheetAxis::Z);
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(g.rotation[r][k], r == k ? 1 : 0);
}

TEST(SectionSheets, RefusesPlanesWithoutSurface) {
  std::vector<SectionSheet> sheets;
  EXPECT_STREQ(
      BuildSectionSheets(Flat(1, {0, 0.5}), Box(2, 3), {}, SamplersOf("x^2+y^2+z^2-1"), sheets),
      kSectionStatusNoSurface);
  EXPECT_TRUE(sheets.empty());
  EXPECT_STREQ(BuildSectionSheets(Flat(0, {0}), Box(-1, 1), {}, SamplersOf("x"), sheets),
               kSectionStatusBadGeometry);
}

// Progress counts up to the number of planes, and a stop asked for by a report takes effect,
// also when the workers all end while the waiting thread is still in its first report. No
// speed of the workers or of the waiting thread is assumed.
TEST(SectionSheets, ReportProgressAndStop) {
  std::vector<double> depths;
  for (int k = 0; k < 12; ++k) depths.push_back(-1.1 + 0.2 * k);
  const SheetGeometry g = Flat(1.2, depths);
  SectionOptions options;
  options.threads = 2;
  const CountedSamplers whole = CountedSamplersOf("x^2+y^2+z^2-1");
  std::vector<SectionSheet> sheets;
  ASSERT_STREQ(BuildSectionSheets(g, Box(-1.2, 1.2), options, whole.factory, sheets), "");
  const std::uint64_t allPoints = *whole.points;
  struct Case {
    bool waitForTheWorkers;
    unsigned stopAt;  // 0: never
  };
  for (const Case c : {Case{true, 0}, Case{true, 12}, Case{false, 2}}) {
    const CountedSamplers counted = CountedSamplersOf("x^2+y^2+z^2-1");
    std::atomic<bool> stop{false};
    unsigned calls = 0, last = 0, total = 0;
    SectionControl control;
    control.stop = &stop;
    control.progress = [&](unsigned done, unsigned all) {
      if (calls++ == 0 && c.waitForTheWorkers) {
        EXPECT_TRUE(WaitUntil([&] { return *counted.points >= allPoints; }));
      }
      EXPECT_GT(done, last);
      last = done;
      total = all;
      if (c.stopAt != 0 && done >= c.stopAt) stop = true;
    };
    const char* status =
        BuildSectionSheets(g, Box(-1.2, 1.2), options, counted.factory, sheets, control);
    EXPECT_EQ(total, 12u) << c.stopAt;
    if (c.stopAt == 0) {
      EXPECT_STREQ(status, "");
      EXPECT_EQ(last, 12u);
      EXPECT_EQ(sheets.size(), 12u);
    } else {
      EXPECT_STREQ(status, kSectionStatusStopped);
      EXPECT_GE(last, c.stopAt);
      EXPECT_TRUE(sheets.empty());
    }
  }
}

TEST(SectionSheets, SvgHasOneGroupPerPlaneInMillimetres) {
  const SheetGeometry g = Flat(1.2, {-0.5, 0, 0.5, 1.1});
  const auto sheets = Sheets("x^2+y^2+z^2-1", g, Box(-1.2, 1.2));
  std::string svg;
  ASSERT_EQ(WriteSectionsSvg(sheets, g, 10, "Sphere <1>",
                             [&](const void* d, std::size_t n) {
                               svg.append(static_cast<const char*>(d), n);
                               return true;
                             }),
            "");
  // Two columns of 24 mm sheets with 5 mm margins.
  EXPECT_NE(svg.find("width=\"63mm\" height=\"63mm\" viewBox=\"0 0 63 63\""), std::string::npos)
      << svg.substr(0, 300);
  EXPECT_NE(svg.find("<title>Sphere &lt;1&gt;</title>"), std::string::npos);
  const std::regex group(
      "<g id=\"section-(\\d+)\" data-plane=\"(\\d+)\" data-depth=\"([-0-9.]+)\"");
  std::vector<std::string> depths;
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), group); it != std::sregex_iterator();
       ++it)
    depths.push_back((*it)[3]);
  // Plane 4 misses the ball and takes no room: three sheets in two columns.
  EXPECT_EQ(depths, (std::vector<std::string>{"-0.5", "0", "0.5"}));
  // Plane 2 is the equator: a circle of radius 10 mm about the sheet's centre (12, 12).
  const std::size_t at = svg.find("id=\"section-2\"");
  const std::size_t path = svg.find("d=\"M", at);
  double x = 0, y = 0;
  ASSERT_EQ(std::sscanf(svg.c_str() + path + 4, "%lf %lf", &x, &y), 2);
  EXPECT_NEAR(std::hypot(x - 12, y - 12), 10, 0.01);
  EXPECT_NE(svg.find(">2</text>", at), std::string::npos);
}

}  // namespace
