/*
 * Turns a world box, two viewing angles and a device window into a rotation, view ranges and
 * device points, and filters pen calls before they reach the device. The setters only store their
 * input, so UpdateRotation must follow new angles and run before ProjectBox, which reads Rotation.
 * Project then needs the middle found by ProjectBox and the PixelsPerUnit set by
 * CSurfacePlot::FitGrid. The Pen methods share a record of the device's point and colour that
 * direct device calls do not update.
 */
#include "plot/plot.h"

#include <cmath>
#include <cstdint>

#include "plot/device_math.h"

namespace {
constexpr double kTwoPi = 6.283185307179586476925286766559;
}  // namespace

CPlot::CPlot() {
  ShowAxis = 0;
  AxisOpts = AxisOptions{};
  // Plain values first so that no field is ever read uninitialised, then the set-up
  // calls that give the documented defaults.
  XMin = XMax = YMin = YMax = ZMin = ZMax = 0.0;
  XYTilt = ZRotate = 0.0;
  DevX0 = DevY0 = 0;
  DevX1 = DevY1 = 1;
  PlotScale = 1.0;
  CenterX = CenterY = 0;
  PixelsPerUnit = 0.0;
  SetRanges(-1, 1, -1, 1, -1, 1);
  SetViewAngles(60, 45);
  SetWindow(0, 0, 640, 480, 1.0);
  UpdateRotation();
  ProjectBox();
  // Stored without a call to DeviceColor, so PenColor(1) sends nothing until another colour has
  // been set.
  CurrentColor = 1;
  AbortRequested = 0;
  PenX = PenY = 0;
}

CPlot::~CPlot() = default;

void CPlot::DeviceColor(int) {}

void CPlot::DevicePolyline(const DevicePointF* points, std::size_t count) {
  if (count < 2) return;
  int x = orvane::plot::RoundToDevice(points[0].X), y = orvane::plot::RoundToDevice(points[0].Y);
  DeviceMoveTo(x, y);
  for (std::size_t k = 1; k < count; ++k) {
    // Repeats are judged after rounding: x values 1.2, 1.4 and 1.6 on one row become 1, 1 and 2,
    // giving one move and one line.
    const int nx = orvane::plot::RoundToDevice(points[k].X);
    const int ny = orvane::plot::RoundToDevice(points[k].Y);
    if (nx == x && ny == y) continue;
    DeviceLineTo(nx, ny);
    x = nx;
    y = ny;
  }
}
int CPlot::ColorAt(double, double, double) { return 1; }
void CPlot::BeginPlot() {}
void CPlot::EndPlot() {}
void CPlot::BeginAxes() {}
void CPlot::EndAxes() {}
void CPlot::PollAbort() {}

int CPlot::SetRanges(double xMin, double xMax, double yMin, double yMax, double zMin, double zMax) {
  if (xMin > xMax || yMin > yMax || zMin > zMax) return 1;
  XMin = xMin;
  XMax = xMax;
  YMin = yMin;
  YMax = yMax;
  ZMin = zMin;
  ZMax = zMax;
  return 0;
}

int CPlot::SetViewAngles(double xyTilt, double zRotate) {
  XYTilt = xyTilt;
  ZRotate = zRotate;
  return 0;
}

int CPlot::SetWindow(int x0, int y0, int x1, int y1, double plotScale) {
  if (x0 >= x1 || y0 >= y1) return 1;
  DevX0 = x0;
  DevY0 = y0;
  DevX1 = x1;
  DevY1 = y1;
  // Not a number fails this comparison, so the next branch tests for it by name; otherwise FitGrid
  // would divide by it.
  if (plotScale > kMaxPlotScale)
    PlotScale = kMaxPlotScale;
  else if (plotScale < kMinPlotScale || std::isnan(plotScale))
    PlotScale = kMinPlotScale;
  else
    PlotScale = plotScale;
  // In 64 bits: x0 + x1 overflows int for windows near the ends of the range. The
  // quotient of two ints always fits again, and C++ division truncates toward zero.
  CenterX = static_cast<int>((static_cast<std::int64_t>(x0) + x1) / 2);
  // Ends -3 and 0 give -1, not -2.
  CenterY = static_cast<int>((static_cast<std::int64_t>(y0) + y1) / 2);
  return 0;
}

void CPlot::SetAxisOptions(int showAxis, const AxisOptions* options) {
  ShowAxis = showAxis;
  if (options != nullptr) AxisOpts = *options;
}

void CPlot::UpdateRotation() {
  const double theta = ZRotate * kTwoPi / 360.0;
  const double phi = XYTilt * kTwoPi / 360.0;
  const double ct = std::cos(theta), st = std::sin(theta);
  const double cp = std::cos(phi), sp = std::sin(phi);
  // A turn by theta about z, then a tilt by phi. The rows are orthonormal, so the transpose is the
  // inverse, which PlaceRow and IsPointVisible use to go from view back to world. A tilt of 90
  // alone gives v = z and w = -y, up to rounding.
  Rotation[0][0] = ct;
  Rotation[0][1] = st;
  Rotation[0][2] = 0.0;
  Rotation[1][0] = -st * cp;
  Rotation[1][1] = ct * cp;
  Rotation[1][2] = sp;
  Rotation[2][0] = st * sp;
  Rotation[2][1] = -ct * sp;
  Rotation[2][2] = cp;
}

void CPlot::ProjectBox() {
  for (int n = 0; n < 8; ++n) {
    // Corner 5 is binary 101: XMax, YMin, ZMax. FitGrid relies on this numbering: it compares
    // corner 0 with 1, 2 and 4, its neighbours along x, y and z, to choose the axis edges.
    const double x = (n & 1) ? XMax : XMin;
    const double y = (n & 2) ? YMax : YMin;
    const double z = (n & 4) ? ZMax : ZMin;
    CornerX[n] = x;
    CornerY[n] = y;
    CornerZ[n] = z;
    CornerU[n] = Rotation[0][0] * x + Rotation[0][1] * y + Rotation[0][2] * z;
    CornerV[n] = Rotation[1][0] * x + Rotation[1][1] * y + Rotation[1][2] * z;
    CornerW[n] = Rotation[2][0] * x + Rotation[2][1] * y + Rotation[2][2] * z;
  }
  UMin = UMax = CornerU[0];
  VMin = VMax = CornerV[0];
  WMin = WMax = CornerW[0];
  for (int n = 1; n < 8; ++n) {
    if (CornerU[n] < UMin) UMin = CornerU[n];
    if (CornerU[n] > UMax) UMax = CornerU[n];
    if (CornerV[n] < VMin) VMin = CornerV[n];
    if (CornerV[n] > VMax) VMax = CornerV[n];
    if (CornerW[n] < WMin) WMin = CornerW[n];
    if (CornerW[n] > WMax) WMax = CornerW[n];
  }
  UMid = (UMax + UMin) / 2;
  VMid = (VMax + VMin) / 2;
}

void CPlot::Project(double x, double y, double z, int& sx, int& sy) const {
  const double u = Rotation[0][0] * x + Rotation[0][1] * y + Rotation[0][2] * z;
  const double v = Rotation[1][0] * x + Rotation[1][1] * y + Rotation[1][2] * z;
  sx = orvane::plot::TruncateToDevice((u - UMid) * PixelsPerUnit + CenterX);
  sy = orvane::plot::TruncateToDevice((v - VMid) * PixelsPerUnit + CenterY);
}

void CPlot::PenMoveTo(int x, int y) {
  if (x == PenX && y == PenY && !PenUnknown) return;
  DeviceMoveTo(x, y);
  PenX = x;
  PenY = y;
  PenUnknown = false;
}

void CPlot::PenLineTo(int x, int y) {
  // After PenPolyline a PenMoveTo must come first, or the line would start wherever the device was
  // left.
  if (x == PenX && y == PenY && !PenUnknown) return;
  DeviceLineTo(x, y);
  PenX = x;
  PenY = y;
  PenUnknown = false;
}

void CPlot::PenPolyline(const DevicePointF* points, std::size_t count) {
  if (count < 2) return;
  DevicePolyline(points, count);
  // PenX and PenY still hold the point from before the polyline, so comparing with them alone
  // could drop a move that is needed.
  PenUnknown = true;
}

int orvane::plot::RoundToDevice(double d) { return TruncateToDevice(std::round(d)); }

void CPlot::PenColor(int color) {
  if (color == CurrentColor) return;
  DeviceColor(color);
  CurrentColor = color;
}

void CPlot::Line3D(double x1, double y1, double z1, double x2, double y2, double z2) {
  int sx1, sy1, sx2, sy2;
  Project(x1, y1, z1, sx1, sy1);
  Project(x2, y2, z2, sx2, sy2);
  PenMoveTo(sx1, sy1);
  PenLineTo(sx2, sy2);
}
