#pragma once

#include <cstddef>
#include <vector>

class SolidField;

// Root refinement along a segment whose ends lie on different sides of a field: the
// field is solid at a (SolidField::Solid(fa)) and not at b. The result is the fraction
// t of the way from a to b of a point next to the change of side.
struct CrossingBracket {
  double a[3], b[3];
  double fa, fb;  // the field at a and at b
};

// Iterations of RefineCrossings and the bracket width (as a fraction of the segment) at
// which it stops early.
inline constexpr int kCrossingIterations = 6;
inline constexpr double kCrossingTolerance = 1e-5;

// Refines all brackets together, so that every round evaluates the field once for all
// segments still open: regula falsi with the Illinois rule (the end kept twice in a row
// has its value halved), bisection where a value is not finite. Each round keeps the
// change of side inside the bracket, so the answer always lies between two points of
// different sides; t[i] is the last point evaluated (or where the field was exactly 0),
// within (0, 1). work is scratch kept by the caller between calls.
struct CrossingWork {
  std::vector<double> lo, hi, flo, fhi, x, y, z, f;
  std::vector<int> keep;
  std::vector<std::size_t> open;
};
void RefineCrossings(SolidField& field, const CrossingBracket* brackets, std::size_t n, double* t,
                     CrossingWork& work);
