#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "plot/device_math.h"
#include "plot/surface_plot.h"

namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;

// A label such as "y=2.5000  ": four decimals, left-justified in at least eight
// characters. Sized on the fly since a value like 1e300 prints 300 digits.
std::string Label(const char* format, double value) {
  const int n = std::snprintf(nullptr, 0, format, value);
  if (n <= 0) return std::string();
  std::string text(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(text.data(), text.size(), format, value);
  text.resize(static_cast<std::size_t>(n));
  return text;
}

unsigned Divisor(unsigned n) { return n - 1 == 0 ? 1 : n - 1; }

// The direction from device point f toward device point o, with the device y difference
// negated, in degrees. The negated difference is formed as yf - yo in integers: on one
// device row it is +0, never -0, so the angle is 0 or 180 and not -0 or -180.
double LabelAngle(int xf, int yf, int xo, int yo) {
  const double negatedDy = static_cast<double>(static_cast<std::int64_t>(yf) - yo);
  const double dx = static_cast<double>(static_cast<std::int64_t>(xo) - xf);
  return std::atan2(negatedDy, dx) * 360.0 / kTwoPi;
}

}  // namespace

void CSurfacePlot::DrawAxes() {
  if (!ShowAxis) return;
  const AxisOptions& o = AxisOpts;
  PenColor(o.AxisColor);
  BeginAxes();

  Line3D(AxisX0, AxisY0, AxisZ0, AxisX1, AxisY0, AxisZ0);
  Line3D(AxisX0, AxisY0, AxisZ0, AxisX0, AxisY1, AxisZ0);
  Line3D(AxisX0, AxisY0, AxisZ0, AxisX0, AxisY0, AxisZ1);
  Line3D(AxisX1, AxisY0, AxisZ0, AxisX1, AxisY0, AxisZ1);
  Line3D(AxisX0, AxisY1, AxisZ0, AxisX0, AxisY1, AxisZ1);

  int xo, yo;
  Project(AxisX0, AxisY0, AxisZ0, xo, yo);

  // Ticks on one edge of the base, pointing away from the other edge: the y edge's
  // (alongY) or the x edge's. Along the edge t runs from a0 to a1; across it the ticks
  // stand between c1 and c2, beyond b0 on the side away from b1.
  const auto edgeTicks = [&](bool alongY, unsigned n, const char* format) {
    if (n == 0) return;
    const auto project = [&](double along, double across, int& px, int& py) {
      if (alongY) {
        Project(across, along, AxisZ0, px, py);
      } else {
        Project(along, across, AxisZ0, px, py);
      }
    };
    const double a0 = alongY ? AxisY0 : AxisX0, a1 = alongY ? AxisY1 : AxisX1;
    const double b0 = alongY ? AxisX0 : AxisY0, b1 = alongY ? AxisX1 : AxisY1;
    const double c1 = b0 + 0.002 * o.TickGap * (b0 - b1);
    const double c2 = c1 + 0.002 * o.TickLength * (b0 - b1);
    int xf, yf, ax, ay, bx, by;
    project(a0, b1, xf, yf);
    const double angle = LabelAngle(xf, yf, xo, yo);
    const double step = (a1 - a0) / Divisor(n);
    double t = a0;
    for (unsigned k = 0; k < n; ++k) {
      project(t, c1, ax, ay);
      project(t, c2, bx, by);
      PenMoveTo(ax, ay);
      PenLineTo(bx, by);
      DeviceText(o, angle, bx, by, Label(format, t));
      t = t + step;
    }
  };
  edgeTicks(true, o.YLabelCount, "y=%-8.4lf");
  edgeTicks(false, o.XLabelCount, "x=%-8.4lf");

  // Z ticks: on the vertical edge at the bottom corner farthest along u, horizontal in
  // the picture, the labels level and FontHeight beyond their ticks.
  if (const unsigned n = o.ZLabelCount; n != 0) {
    int corner = 0;
    for (int c = 1; c < 4; ++c)
      if (CornerU[c] > CornerU[corner]) corner = c;
    const double xc = CornerX[corner], yc = CornerY[corner];
    Line3D(xc, yc, AxisZ0, xc, yc, AxisZ1);
    const double gap = 0.002 * o.TickGap * (AxisZ1 - AxisZ0);
    const double len = 0.002 * o.TickLength * (AxisZ1 - AxisZ0);
    const double(&r)[3][3] = Rotation;
    const double step = (AxisZ1 - AxisZ0) / Divisor(n);
    double z = AxisZ0;
    for (unsigned k = 0; k < n; ++k) {
      const double u = r[0][0] * xc + r[0][1] * yc + r[0][2] * z;
      const double v = r[1][0] * xc + r[1][1] * yc + r[1][2] * z;
      const int sx1 = orvane::plot::TruncateToDevice((u + gap - UMid) * PixelsPerUnit + CenterX);
      const int sy = orvane::plot::TruncateToDevice((v - VMid) * PixelsPerUnit + CenterY);
      const int sx2 =
          orvane::plot::TruncateToDevice((u + gap + len - UMid) * PixelsPerUnit + CenterX);
      PenMoveTo(sx1, sy);
      PenLineTo(sx2, sy);
      DeviceText(o, 0.0, sx2, orvane::plot::SaturatedDeviceSum(sy, o.FontHeight),
                 Label("z=%-8.4lf", z));
      z = z + step;
    }
  }

  EndAxes();
}
