#pragma once

#include <cstdarg>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "plot/surface_plot.h"

// A test device: every device primitive and notification appends one line to Log, so a
// test sees the exact order of calls that a real device (and its metafile) would get.
// With LogQueries set, the questions the engine asks (F, the clip function, the colour,
// the stop poll) are logged too, in their places between the drawing calls.
class RecordingPlot : public CSurfacePlot {
 public:
  std::vector<std::string> Log;
  bool LogQueries = false;

  // The surface function; F = x by default.
  std::function<double(double, double, double)> F = [](double x, double, double) { return x; };
  // The clip function; empty means the engine's default.
  std::function<int(double, double, double)> Clip;
  // The surface colour; empty means the engine's default (1).
  std::function<int(double, double, double)> Color;
  // The stop request: PollAbort sets AbortRequested on the poll with this number
  // (0 = the poll before the first plane); negative never.
  int AbortAtPoll = -1;

  long SurfaceCalls = 0;
  int Polls = 0;

  static std::string Fmt(const char* format, ...) __attribute__((format(printf, 1, 2))) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
  }

  void DeviceMoveTo(int x, int y) override { Log.push_back(Fmt("M %d,%d", x, y)); }
  void DeviceLineTo(int x, int y) override { Log.push_back(Fmt("L %d,%d", x, y)); }
  void DeviceText(const AxisOptions& options, double angle, int x, int y,
                  std::string text) override {
    Log.push_back(
        Fmt("T %.4f %d,%d %s|%s", angle == 0 ? 0.0 : angle, x, y, options.FontFace, text.c_str()));
  }
  void DeviceColor(int color) override { Log.push_back(Fmt("C %d", color)); }
  void DevicePolyline(const DevicePointF* points, std::size_t count) override {
    std::string line = "P";
    for (std::size_t k = 0; k < count; ++k) line += Fmt(" %.3f,%.3f", points[k].X, points[k].Y);
    Log.push_back(line);
  }
  int ColorAt(double x, double y, double z) override {
    if (LogQueries) Log.push_back(Fmt("ColorAt %g,%g,%g", x, y, z));
    return Color ? Color(x, y, z) : CSurfacePlot::ColorAt(x, y, z);
  }
  void BeginPlot() override { Log.push_back("BeginPlot"); }
  void EndPlot() override { Log.push_back("EndPlot"); }
  void BeginAxes() override { Log.push_back("BeginAxes"); }
  void EndAxes() override { Log.push_back("EndAxes"); }
  void PollAbort() override {
    if (LogQueries) Log.push_back("PollAbort");
    if (Polls++ == AbortAtPoll) AbortRequested = 1;
  }
  double SurfaceValue(double x, double y, double z) override {
    ++SurfaceCalls;
    if (LogQueries) Log.push_back(Fmt("F %g,%g,%g", x, y, z));
    return F(x, y, z);
  }
  int ClipFunction(double x, double y, double z) override {
    if (LogQueries) Log.push_back(Fmt("Clip %g,%g,%g", x, y, z));
    return Clip ? Clip(x, y, z) : CSurfacePlot::ClipFunction(x, y, z);
  }
  void BeginPlane(double w) override { Log.push_back(Fmt("BeginPlane %.6g", w)); }
  void EndPlane(double w) override { Log.push_back(Fmt("EndPlane %.6g", w)); }

  // The lines of Log that start with prefix, in order.
  std::vector<std::string> Only(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& line : Log)
      if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line);
    return out;
  }
};
