#pragma once

#include <cstddef>
#include <vector>

#include "plot/crossing_refiner.h"

class SolidField;

// Root refinement along a segment whose ends lie on different sides of a field: the
// field is solid at a (SolidField::Solid(fa)) and not at b. The result is the fraction
// t of the way from a to b of a point at the change of side.
struct CrossingBracket {
  double a[3], b[3];
  double fa, fb;  // the field at a and at b
};

// Scratch of RefineCrossings, kept by the caller between calls.
struct CrossingWork {
  std::vector<orvane::plot::EdgeBracket> edges;
  std::vector<double> probe, x, y, z, f;
  std::vector<std::size_t> open;
};

// Refines all brackets together with the plot's own refinement of a sign change along a
// cell edge (orvane::plot::EdgeBracket: regula falsi with the Illinois rule, bisection
// where a value is not finite), the same one the cross sections' crossings use, so that
// every round evaluates the field once for all segments still open. A zero found gives
// its place; where the field jumps or has a pole instead (no zero), the middle of the
// last bracket, which still lies between two points of different sides. t[i] is within
// [0, 1]. Each answer depends on its own segment only, not on the batch.
void RefineCrossings(SolidField& field, const CrossingBracket* brackets, std::size_t n, double* t,
                     CrossingWork& work);
