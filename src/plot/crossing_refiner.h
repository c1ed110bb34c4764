#pragma once

#include <cstdint>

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

}  // namespace orvane::plot
