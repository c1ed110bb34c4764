/*
 * Connects an equation to the plot recorder: it supplies surface values, clipping and stripe
 * colours, and passes the device drawing calls on to CPlotRecorder. CreateSampler packs the same
 * answers into an object with its own copy of the equation. The clip and colour rules are
 * functions of a point and a radius that both routes call, so the two agree.
 */
#include "view/view_plot.h"

#include <cmath>
#include <cstdlib>

#include "expression/interval/interval_evaluator.h"
#include "plot/device_math.h"

namespace {

constexpr double kTinyRadius = 0.000001;  // stripe scale for a radius of 0

}  // namespace

CViewPlot::CViewPlot(CEquation* equation) : Equation(equation) {}

CViewPlot::~CViewPlot() { Equation.reset(); }

void CViewPlot::DeviceMoveTo(int x, int y) { CPlotRecorder::MoveTo(x, y); }

void CViewPlot::DeviceLineTo(int x, int y) { CPlotRecorder::LineTo(x, y); }

void CViewPlot::DeviceText(const AxisOptions& options, double angleDegrees, int x, int y,
                           std::string text) {
  CPlotRecorder::DrawLabel(options, angleDegrees, x, y, std::move(text));
}

void CViewPlot::DeviceColor(int color) { CPlotRecorder::SetColor(color); }

void CViewPlot::DevicePolyline(const DevicePointF* points, std::size_t count) {
  CPlotRecorder::Polyline(points, count);
}

int CViewPlot::ColorAt(double x, double y, double z) { return StripeColor(x, y, z, SphereRadius); }

int CViewPlot::StripeColor(double x, double y, double z, double radius) {
  double s = radius;
  if (s == 0 || std::isnan(s)) s = kTinyRadius;
  // With a radius of 6 this is simply x + y + z. Even values give 0, so coloured stripes alternate
  // with plain ones.
  const int g = orvane::plot::TruncateToDevice(((x + y) + z) * 12 / (s + s));
  if (g % 2 == 0) return 0;
  // Widened before taking the magnitude, since the lowest int has no positive counterpart. The two
  // remainders set the order of colours: 3 picks entry 3, 7 picks entry 1, and 13 becomes 2 and
  // picks entry 2.
  const long long index = std::llabs(static_cast<long long>(g)) % 11;
  return StripeColors[index % 6];
}

void CViewPlot::BeginPlot() {
  PlanesDone = 0;
  DrawThreads = EngineOptions.threads;
  SmoothLines = EngineOptions.lines == PlotLines::Smooth ? 1 : 0;
  CPlotRecorder::Begin();
}

void CViewPlot::EndPlot() { CPlotRecorder::End(); }

void CViewPlot::PollAbort() {
  // Raises the flag but does not clear it; without a callback nothing happens.
  if (StopRequested && StopRequested()) AbortRequested = 1;
}

double CViewPlot::SurfaceValue(double x, double y, double z) {
  return Equation ? Equation->Evaluate(x, y, z) : 0.0;
}

// Measures the distance from the line x = y = z as r * sin(theta), theta being the angle to that
// diagonal. For (1, -1, 0) the sum is 0, theta is 90 degrees and the distance about 1.41, so a
// radius of 1 leaves it out.
int CViewPlot::InDiagonalCylinder(double x, double y, double z, double radius) {
  const double r = std::sqrt(x * x + y * y + z * z);
  // The origin lies on the axis and has no angle; answering here avoids dividing by 0.
  if (r == 0 || std::isnan(r)) return 1;
  const double theta = std::acos((x + y + z) / (std::sqrt(3.0) * r));
  const double d = std::fabs(r * std::sin(theta));
  // Rounding can push the cosine of a point on the diagonal just past 1, where acos gives NaN;
  // such a point counts as inside.
  return (d <= radius || std::isnan(d)) ? 1 : 0;
}

int CViewPlot::ClipFunction(double x, double y, double z) {
  return InDiagonalCylinder(x, y, z, SphereRadius);
}

namespace {

class EquationSampler : public SurfaceSampler {
 public:
  // Works on a copy, so the math mode set here does not reach the view's equation. Bounds is bound
  // last, once the options are in place.
  EquationSampler(const CEquation& equation, PlotMath math, double radius)
      : Equation(std::make_unique<CEquation>(equation)), Radius(radius) {
    BatchOptions options = Equation->GetBatchOptions();
    options.math = math == PlotMath::Exact ? MathMode::Exact : MathMode::Fast;
    Equation->SetBatchOptions(options);
    Bounds.Bind(*Equation);
  }

  void Values(const double* x, const double* y, const double* z, double* out,
              std::size_t n) override {
    Equation->EvaluateBatch(x, y, z, out, n);
  }
  bool HasClipFunction() const override { return true; }
  int ClipValue(double x, double y, double z) override {
    return CViewPlot::InDiagonalCylinder(x, y, z, Radius);
  }
  // ColorAt depends on the point and the radius alone, which no plot changes.
  bool HasColor() const override { return true; }
  int ColorValue(double x, double y, double z) override {
    return CViewPlot::StripeColor(x, y, z, Radius);
  }
  bool BoxSigns(const double* xLo, const double* xHi, const double* yLo, const double* yHi,
                const double* zLo, const double* zHi, std::size_t n, signed char* sign) override {
    // Without bounds the sign array stays untouched, and false tells the caller not to read it.
    if (!Bounds.Bounded()) return false;
    Bounds.Signs(IntervalEvaluator::Boxes{xLo, xHi, yLo, yHi, zLo, zHi}, n, sign);
    return true;
  }

 private:
  std::unique_ptr<CEquation> Equation;
  IntervalEvaluator Bounds;  // of Equation, with its constants and batch options
  double Radius;
};

}  // namespace

std::unique_ptr<SurfaceSampler> CViewPlot::CreateSampler(PlotMath math) {
  // Callers must expect null, both without an equation and with one that uses random values.
  if (!Equation || Equation->UsesRandom()) return nullptr;
  return std::make_unique<EquationSampler>(*Equation, math, SphereRadius);
}

void CViewPlot::EndPlane(double) {
  // Counted before the callback, so the first plane reports 1 of GridPlanes. BeginPlot resets the
  // count.
  ++PlanesDone;
  if (PlaneDone) PlaneDone(PlanesDone, GridPlanes);
}
