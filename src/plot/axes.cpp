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

  int xo, yo, xf, yf, ax, ay, bx, by;
  Project(AxisX0, AxisY0, AxisZ0, xo, yo);

  // Y ticks stand on the y edge and point away from the x edge.
  if (const unsigned n = o.YLabelCount; n != 0) {
    const double x1 = AxisX0 + 0.002 * o.TickGap * (AxisX0 - AxisX1);
    const double x2 = x1 + 0.002 * o.TickLength * (AxisX0 - AxisX1);
    Project(AxisX1, AxisY0, AxisZ0, xf, yf);
    const double angle = LabelAngle(xf, yf, xo, yo);
    const double step = (AxisY1 - AxisY0) / Divisor(n);
    double y = AxisY0;
    for (unsigned k = 0; k < n; ++k) {
      Project(x1, y, AxisZ0, ax, ay);
      Project(x2, y, AxisZ0, bx, by);
      PenMoveTo(ax, ay);
      PenLineTo(bx, by);
      DeviceText(o, angle, bx, by, Label("y=%-8.4lf", y));
      y = y + step;
    }
  }

  // X ticks stand on the x edge and point away from the y edge.
  if (const unsigned n = o.XLabelCount; n != 0) {
    const double y1 = AxisY0 + 0.002 * o.TickGap * (AxisY0 - AxisY1);
    const double y2 = y1 + 0.002 * o.TickLength * (AxisY0 - AxisY1);
    Project(AxisX0, AxisY1, AxisZ0, xf, yf);
    const double angle = LabelAngle(xf, yf, xo, yo);
    const double step = (AxisX1 - AxisX0) / Divisor(n);
    double x = AxisX0;
    for (unsigned k = 0; k < n; ++k) {
      Project(x, y1, AxisZ0, ax, ay);
      Project(x, y2, AxisZ0, bx, by);
      PenMoveTo(ax, ay);
      PenLineTo(bx, by);
      DeviceText(o, angle, bx, by, Label("x=%-8.4lf", x));
      x = x + step;
    }
  }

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
