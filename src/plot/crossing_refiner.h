#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace orvane::plot {

// The refinement of one sign change of F along a cell edge, parameter t from 0 (the first
// grid point) to 1 (the second). A bracketing search: regula falsi with the Illinois rule
// (the value of an end kept twice in a row is halved for the next false position), and
// bisection wherever the false position cannot be formed (a value that is infinite or not
// a number) or does not fall strictly inside the bracket.
//
// The verdict rests on how |F| behaves as the bracket closes in on the sign change:
//  - where F is continuous it shrinks toward 0: the crossing is a zero, placed by the
//    false position of the last bracket;
//  - at a jump it stays, at a pole it grows: no zero, and no line is drawn there.
// The search ends with a zero as soon as the smaller |F| of the bracket's ends is at most
// kRefineShrunk times the smaller |F| of the edge's two grid values and the crossing is
// within kRefineTolerance of the false position (|F| over the slope of the bracket's
// chord). After kMaxRefineSteps probes, or once the bracket is narrower than
// kMinRefineBracket, it is a zero when |F| has shrunk so, else none. A grid value of
// exactly 0 is the crossing itself.
//
// Every step is a function of the edge's own values only, so a crossing is found at the
// same place whatever the batch its probes are evaluated in, and whichever band or
// thread refines it. F not a number counts as F < 0, as in the signs of the grid; its
// size is never taken as evidence.
inline constexpr int kMaxRefineSteps = 10;
inline constexpr double kRefineShrunk = 0.5;
inline constexpr double kRefineTolerance = 1e-3;  // of the edge, one device unit
inline constexpr double kMinRefineBracket = 1e-4;

struct EdgeBracket {
  enum State : std::uint8_t { kPending, kZero, kNoZero };

  double lo = 0, hi = 1;    // the bracket
  double flo = 0, fhi = 0;  // F at its ends
  double glo = 0, ghi = 0;  // the values the false position uses (Illinois halving)
  double start = 0;         // the smaller |F| of the edge's grid values
  bool loPositive = false;  // F >= 0 at lo (and so F < 0 or not a number at hi)
  std::int8_t kept = 0;     // the end the last probe kept: -1 lo, 1 hi, 0 none yet
  std::uint8_t steps = 0;
  State state = kPending;
  double t = 0.5;  // the crossing, once state is kZero

  // Starts the search on an edge whose grid values f0 (t = 0) and f1 (t = 1) differ in
  // sign (one >= 0, the other < 0 or not a number).
  void Start(double f0, double f1);
  // The next t to evaluate F at; only while state is kPending.
  double Probe() const;
  // F at the probe t; may end the search (state kZero or kNoZero).
  void Take(double probe, double f);
};

// The crossing by linear interpolation of the two grid values (PlotCrossings::Sign): the
// zero of the line through them, 0.5 when either is not finite, within [0, 1].
double InterpolatedCrossing(double f0, double f1);

// Defined here so that the engine's loops over many crossings inline them.
namespace refiner_detail {

// |f| as evidence of closeness to a zero: not a number tells nothing.
inline double Size(double f) {
  return std::isnan(f) ? std::numeric_limits<double>::infinity() : std::fabs(f);
}

// The zero of the line through (a, fa) and (b, fb), or not a number when it cannot be
// formed from these values.
inline double FalsePosition(double a, double fa, double b, double fb) {
  if (!std::isfinite(fa) || !std::isfinite(fb) || fa == fb) return std::nan("");
  return a + (b - a) * (fa / (fa - fb));
}

}  // namespace refiner_detail

inline void EdgeBracket::Start(double f0, double f1) {
  lo = 0;
  hi = 1;
  flo = glo = f0;
  fhi = ghi = f1;
  loPositive = f0 >= 0;
  start = std::min(refiner_detail::Size(f0), refiner_detail::Size(f1));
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

inline double EdgeBracket::Probe() const {
  const double t = refiner_detail::FalsePosition(lo, glo, hi, ghi);
  if (t > lo && t < hi) return t;
  return lo + (hi - lo) * 0.5;
}

inline void EdgeBracket::Take(double probe, double f) {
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
  const double now = std::min(refiner_detail::Size(flo), refiner_detail::Size(fhi));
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
    const double x = refiner_detail::FalsePosition(lo, flo, hi, fhi);
    const bool nearLo = refiner_detail::Size(flo) <= refiner_detail::Size(fhi);
    t = x >= lo && x <= hi ? x : (nearLo ? lo : hi);
  } else {
    state = kNoZero;
  }
}

}  // namespace orvane::plot
