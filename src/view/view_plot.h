#pragma once

#include <functional>
#include <memory>
#include <string>

#include "expression/equation.h"
#include "plot/surface_plot.h"
#include "view/plot_recorder.h"

// The concrete plotter of the program: the surface plotter with F from a compiled
// CEquation, the drawing device of CPlotRecorder (drawing into a target and recording
// the metafile at once), the stripe colours of ColorAt and a clip function of its own,
// the cylinder about the main diagonal.
//
// Lives for one plot: construct, set up (ranges, angles, planes, window, axes, sphere,
// clipping, colours, metafile name, target), Plot once, destroy.
// Destruction runs this part first, then the CSurfacePlot part, then CPlotRecorder.
class CViewPlot : public CPlotRecorder, public CSurfacePlot {
 public:
  // The colours of the odd stripes (0x00BBGGRR), indexed by |g| mod 11 where the index
  // is below 6; the indexes 6 to 10 continue the cycle: StripeColors[index - 6].
  static constexpr int StripeColors[6] = {0x000000FF, 0x000080FF, 0x0000C8C8,
                                          0x0000A000, 0x00C80000, 0x00800080};

  // Takes ownership of equation (may be null: then every value is 0 and no surface is
  // drawn).
  explicit CViewPlot(CEquation* equation);
  ~CViewPlot() override;

  void DeviceMoveTo(int x, int y) override;
  void DeviceLineTo(int x, int y) override;
  void DeviceText(const AxisOptions& options, double angleDegrees, int x, int y,
                  std::string text) override;
  void DeviceColor(int color) override;
  // CPlotRecorder::Polyline.
  void DevicePolyline(const DevicePointF* points, std::size_t count) override;
  // Stripes across the surface: slabs between the planes x + y + z = k * s / 6 with s
  // the sphere radius (0.000001 when the radius is 0 or not a number). With
  // g = trunc((x + y + z) * 12 / (2 s)): black for even g, else the stripe colour of
  // |g| mod 11. ColorAt(0.2, 0, 0) with radius 1 is 0x000080FF.
  int ColorAt(double x, double y, double z) override;
  // The stripes of ColorAt for a sphere radius: ColorAt is StripeColor(x, y, z,
  // SphereRadius). Pure, for any thread.
  static int StripeColor(double x, double y, double z, double radius);
  // CPlotRecorder::Begin, a picture of smooth lines when EngineOptions ask for them.
  void BeginPlot() override;
  void EndPlot() override;
  // Stops the plot only when StopRequested is set and answers true; otherwise a view
  // plot always runs to its end.
  void PollAbort() override;
  // F at the point, by CEquation::Evaluate.
  double SurfaceValue(double x, double y, double z) override;
  // 1 when the point lies within SphereRadius of the line x = y = z (the sphere centre
  // is not used), else 0. The origin, and points whose distance is not a number (a
  // point on the axis whose arccos argument rounding pushes past 1), are inside.
  int ClipFunction(double x, double y, double z) override;
  // Reports progress through PlaneDone.
  void EndPlane(double w) override;
  // For each thread of the fast engine: a sampler with its own copy of Equation (values
  // by CEquation::EvaluateBatch in the math mode asked for; with PlotMath::Exact bit for
  // bit those of Evaluate), and the cylinder of ClipFunction and the stripes of ColorAt
  // with the radius of this moment. Null, so that the reference engine
  // draws, when there is no equation or the program draws random numbers: their values
  // depend on the order in which points are evaluated.
  std::unique_ptr<SurfaceSampler> CreateSampler(PlotMath math) override;

  // The test of ClipFunction for a cylinder of the given radius about x = y = z.
  static int InDiagonalCylinder(double x, double y, double z, double radius);

  std::unique_ptr<CEquation> Equation;

  // Optional hooks for long plots, unset by default. PlaneDone(done, total) is called
  // after each finished plane; StopRequested is asked before each plane and stops the
  // plot (Plot returns 1) when it answers true.
  std::function<void(unsigned done, unsigned total)> PlaneDone;
  std::function<bool()> StopRequested;

 private:
  unsigned PlanesDone = 0;
};
