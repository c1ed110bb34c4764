#include "plot/crossing_refiner.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvane::plot {
namespace {

// |f| as evidence of closeness to a zero: not a number tells nothing.
double Size(double f) {
  return std::isnan(f) ? std::numeric_limits<double>::infinity() : std::fabs(f);
}

// The zero of the line through (a, fa) and (b, fb), or not a number when it cannot be
// formed from these values.
double FalsePosition(double a, double fa, double b, double fb) {
  if (!std::isfinite(fa) || !std::isfinite(fb) || fa == fb) return std::nan("");
  return a + (b - a) * (fa / (fa - fb));
}

}  // namespace

void EdgeBracket::Start(double f0, double f1) {
  lo = 0;
  hi = 1;
  flo = glo = f0;
  fhi = ghi = f1;
  loPositive = f0 >= 0;
  start = std::min(Size(f0), Size(f1));
  kept = 0;
  steps = 0;
  state = kPending;
  if (f0 == 0) {
    state = kZero;
    t = 0;
  } else if (f1 == 0) {
    state = kZero;
    t = 1;
  }
}

double EdgeBracket::Probe() const {
  const double t = FalsePosition(lo, glo, hi, ghi);
  if (t > lo && t < hi) return t;
  return lo + (hi - lo) * 0.5;
}

void EdgeBracket::Take(double probe, double f) {
  ++steps;
  if (f == 0) {
    state = kZero;
    t = probe;
    return;
  }
  const bool positive = f >= 0;
  if (positive == loPositive) {
    lo = probe;
    flo = glo = f;
    // hi kept twice in a row: its weight halves, so that the next false position moves
    // toward it (the Illinois rule).
    if (kept == 1) ghi *= 0.5;
    kept = 1;
  } else {
    hi = probe;
    fhi = ghi = f;
    if (kept == -1) glo *= 0.5;
    kept = -1;
  }
  const double now = std::min(Size(flo), Size(fhi));
  const bool shrunk = now <= kRefineShrunk * start;
  // How far the crossing may still be from the false position: |F| over the slope of the
  // bracket's chord, and never more than the bracket.
  double error = hi - lo;
  const double rise = std::fabs(fhi - flo);
  if (std::isfinite(rise) && rise > 0) error = std::min(error, now * (hi - lo) / rise);
  const bool converged = shrunk && error <= kRefineTolerance;
  const bool exhausted = steps >= kMaxRefineSteps || !(hi - lo >= kMinRefineBracket);
  if (!converged && !exhausted) return;
  if (shrunk) {
    state = kZero;
    const double x = FalsePosition(lo, flo, hi, fhi);
    t = x >= lo && x <= hi ? x : (Size(flo) <= Size(fhi) ? lo : hi);
  } else {
    state = kNoZero;
  }
}

double InterpolatedCrossing(double f0, double f1) {
  const double t = FalsePosition(0, f0, 1, f1);
  if (std::isnan(t)) return 0.5;
  return std::clamp(t, 0.0, 1.0);
}

}  // namespace orvane::plot
