#pragma once

#include <cstddef>
#include <string>

// The abstract, window-system-independent base of every plotter: the range box, the two
// viewing angles, the device window and plot scale, the axis look, the view rotation, the
// projection to integer device points, and the tracking of pen position and colour that
// keeps repeated moves, zero-length lines and unchanged colours away from the device.
//
// Coordinates: world (x, y, z) of the equation; view (u, v, w) = Rotation * (x, y, z), u
// across and v up the picture, w the depth; device points are 32-bit integers, device x
// growing with u and device y with v. Angles are in degrees everywhere.
//
// Colours are 32-bit values 0x00BBGGRR (red in the lowest byte), carried as int.

static_assert(sizeof(int) == 4, "device coordinates and colours are 32-bit ints");

// The look of the axes. A plain record, always copied whole. A value-initialised record
// (AxisOptions{}) holds the defaults: every byte not named here is zero, FontFace
// included beyond "Arial".
struct AxisOptions {
  unsigned YLabelCount = 3;  // labelled ticks along the y edge
  unsigned XLabelCount = 3;  // labelled ticks along the x edge
  unsigned ZLabelCount = 3;  // labelled ticks along the z edge; 0 also drops its edge
  int AxisColor = 0;         // colour of the axis box, ticks and labels
  char FontFace[128] = "Arial";
  int FontHeight = 12;  // label font height; also the offset of the z labels
  int FontWidth = 7;    // label font width
  int TickLength = 20;  // tick length in 1/500 of the span of its axis
  int TickGap = 20;     // gap from the box edge to a tick, in 1/500 of the span
};

// A device point with a fraction: x across, y up, in device units. Whole numbers are the
// points of DeviceMoveTo and DeviceLineTo.
struct DevicePointF {
  double X, Y;
};

class CPlot {
 public:
  // ShowAxis 0, AxisOpts defaults, the box -1..1 on every axis, angles 60 and 45, the
  // window (0, 0)-(640, 480) with scale 1.0, rotation and corners built; CurrentColor 1,
  // AbortRequested 0, pen at (0, 0). PixelsPerUnit is 0 until FitGrid sets it.
  CPlot();
  virtual ~CPlot();

  CPlot(const CPlot&) = delete;
  CPlot& operator=(const CPlot&) = delete;

  // ---- Virtual operations, in slot order. A concrete device fills them in. ----

  // Makes (x, y) the device's current point.
  virtual void DeviceMoveTo(int x, int y) = 0;
  // Draws a line from the device's current point to (x, y), which becomes current.
  virtual void DeviceLineTo(int x, int y) = 0;
  // Draws text at (x, y), turned by angleDegrees, in the font of options. How the text is
  // turned is the device's matter. The engine calls this directly (no tracking).
  virtual void DeviceText(const AxisOptions& options, double angleDegrees, int x, int y,
                          std::string text) = 0;
  // Uses color for the lines that follow. Default: does nothing.
  virtual void DeviceColor(int color);
  // Draws a polyline of count >= 2 sub-pixel points, anti-aliased where the device can,
  // in the colour of the moment. Where the device's current point is afterwards is not
  // defined (the engine moves before its next line). Default: the points rounded to the
  // nearest device point, through DeviceMoveTo and DeviceLineTo, repeats dropped.
  virtual void DevicePolyline(const DevicePointF* points, std::size_t count);
  // The colour of the surface near world point (x, y, z). Default: 1.
  virtual int ColorAt(double x, double y, double z);
  // Once before anything of a plot is drawn. Default: does nothing.
  virtual void BeginPlot();
  // Once when a plot ends, also when it was stopped or refused. Default: does nothing.
  virtual void EndPlot();
  // Before the axis box and labels. Default: does nothing.
  virtual void BeginAxes();
  // After the axis box and labels. Default: does nothing.
  virtual void EndAxes();
  // Once before each cross-section plane; a device sets AbortRequested to 1 to stop the
  // plot. Default: does nothing.
  virtual void PollAbort();

  // ---- Set-up ----

  // Returns 0 and stores the box, or 1 and changes nothing when a minimum exceeds its
  // maximum (a minimum equal to its maximum is accepted). The corners are not recomputed
  // here; ProjectBox does that.
  int SetRanges(double xMin, double xMax, double yMin, double yMax, double zMin, double zMax);
  // Stores XYTilt and ZRotate; any value is accepted. Returns 0. The rotation is rebuilt
  // only by UpdateRotation.
  int SetViewAngles(double xyTilt, double zRotate);
  // The engine's limits of a plot. The plot scale is limited to [kMinPlotScale,
  // kMaxPlotScale] by SetWindow; CSurfacePlot::SetPlanes raises a count below kMinPlanes
  // to kMinPlanes, and kMaxPlanes is the most cross sections a surface asks for (the
  // settings' field table refers to all four, and what edits a surface refuses more).
  static constexpr double kMinPlotScale = 0.01;
  static constexpr double kMaxPlotScale = 1.0;
  static constexpr unsigned kMinPlanes = 2;
  static constexpr unsigned kMaxPlanes = 1000;

  // Returns 1 and changes nothing when x0 >= x1 or y0 >= y1. Otherwise stores the window,
  // PlotScale = plotScale limited to [kMinPlotScale, kMaxPlotScale] (not a number gives
  // kMinPlotScale), the centre ((x0 + x1) / 2, (y0 + y1) / 2) truncated toward zero, and
  // returns 0.
  int SetWindow(int x0, int y0, int x1, int y1, double plotScale);
  // ShowAxis = showAxis; when options is not null AxisOpts becomes a copy of *options.
  void SetAxisOptions(int showAxis, const AxisOptions* options);

  // Rebuilds Rotation from XYTilt and ZRotate.
  void UpdateRotation();
  // Computes the eight corners in world and view coordinates, the u, v, w ranges of the
  // box and UMid, VMid.
  void ProjectBox();
  // World point to device point: ((u - UMid) * PixelsPerUnit + CenterX, (v - VMid) *
  // PixelsPerUnit + CenterY), each truncated toward zero (10.9 gives 10, -0.7 gives 0).
  // A value beyond the 32-bit range saturates at its end; not a number gives 0.
  void Project(double x, double y, double z, int& sx, int& sy) const;

  // ---- Tracked drawing: the engine draws only through these (and DeviceText). ----

  // DeviceMoveTo unless (x, y) is already the pen position.
  void PenMoveTo(int x, int y);
  // DeviceLineTo unless (x, y) is the pen position, so no zero-length line is drawn.
  void PenLineTo(int x, int y);
  // DeviceColor unless color is CurrentColor.
  void PenColor(int color);
  // DevicePolyline when count >= 2; afterwards the next PenMoveTo always reaches the
  // device.
  void PenPolyline(const DevicePointF* points, std::size_t count);
  // Projects both world points, then PenMoveTo the first and PenLineTo the second.
  void Line3D(double x1, double y1, double z1, double x2, double y2, double z2);

  // ---- Fields ----
  double XMin, XMax, YMin, YMax, ZMin, ZMax;
  double XYTilt;
  double ZRotate;
  int DevX0, DevX1, DevY0, DevY1;  // always DevX0 < DevX1 and DevY0 < DevY1
  double PlotScale;
  int ShowAxis;
  AxisOptions AxisOpts;
  double Rotation[3][3];  // rows u, v, w
  double UMin, UMid, UMax;
  double VMin, VMid, VMax;
  double WMin, WMax;
  int CenterX, CenterY;
  double PixelsPerUnit;
  double CornerX[8], CornerY[8], CornerZ[8];  // corner n: x = XMax when bit 0 is set, etc.
  double CornerU[8], CornerV[8], CornerW[8];
  int PenX, PenY;
  int CurrentColor;
  int AbortRequested;  // set by a device's PollAbort; the engine never clears it

 private:
  // Set by PenPolyline: the device's current point is not PenX, PenY.
  bool PenUnknown = false;
};

namespace orvane::plot {
// The nearest device point to a sub-pixel coordinate (halves away from zero), saturated
// to the 32-bit range; not a number gives 0.
int RoundToDevice(double d);
}  // namespace orvane::plot
