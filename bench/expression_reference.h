/*
 * Gives the benchmark one plain loop per expression, all with the same signature so that a single
 * table can hold them. The benchmark picks a kernel by the index of the case, times it over the
 * whole point arrays, then compares its output bit for bit with Evaluate(). Regrouping a sum or
 * folding two constants can therefore show up as differing points even where the mathematics is
 * unchanged. No kernel keeps state between points, and n may be zero.
 */
#pragma once

#include <cmath>
#include <cstddef>

// The benchmark's expressions written by hand in C++, in the order of
// kExpressionCases. Each performs the same operations in the same order as the
// compiled program (left-associative sums, "^2" as v*v, "^4" as (v*v)*(v*v), the same
// guards), so with the project's flags it gives the same bits and is the ceiling for
// the evaluator's speed.

namespace reference {

using Kernel = void (*)(const double* x, const double* y, const double* z, double* out,
                        std::size_t n);

inline void sphere(const double* x, const double* y, const double* z, double* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[i] = x[i] * x[i] + y[i] * y[i] + z[i] * z[i] - 1.0;
}

inline void torus(const double* x, const double* y, const double* z, double* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    // At (2.5, 0, 0) t is 6.25 + 3.75 = 10, and 10 * 10 - 16 * 6.25 = 0, a point on the surface.
    const double t = x[i] * x[i] + y[i] * y[i] + z[i] * z[i] + 3.75;
    out[i] = t * t - 16.0 * (x[i] * x[i] + y[i] * y[i]);
  }
}

inline void nested(const double* x, const double* y, const double* z, double* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const double a = x[i], b = y[i], c = z[i];
    out[i] = (((a * b + c) * a - b) * c + a) * b - ((c - a) * b + 1.0) * (a + c);
  }
}

inline void rotatedQuartic(const double* x, const double* y, const double* z, double* out,
                           std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const double c1 = x[i] * 0.8 - y[i] * 0.6;
    const double c2 = x[i] * 0.6 + y[i] * 0.8;
    out[i] = (c1 * c1) * (c1 * c1) + (c2 * c2) * (c2 * c2) + (z[i] * z[i]) * (z[i] * z[i]) - 1.0;
  }
}

inline void defaultSurface(const double* x, const double* y, const double*, double* out,
                           std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[i] = 2.0 * std::sin(x[i] * y[i] / 4.0);
}

inline void gyroid(const double* x, const double* y, const double* z, double* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    out[i] = std::sin(x[i]) * std::cos(y[i]) + std::sin(y[i]) * std::cos(z[i]) +
             std::sin(z[i]) * std::cos(x[i]);
  }
}

inline void torusByConstants(const double* x, const double* y, const double* z, double* out,
                             std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const double c1 = x[i] * x[i] + y[i] * y[i];
    // A sum of squares is not negative, so the guard matters only for NaN: the comparison fails
    // and the root counts as 0.
    const double c2 = (c1 >= 0.0 ? std::sqrt(c1) : 0.0) - 2.0;
    out[i] = c2 * c2 + z[i] * z[i] - 0.25;
  }
}

inline void helicoid(const double* x, const double* y, const double* z, double* out,
                     std::size_t n) {
  // atan2 takes y first. Its result jumps by 2 pi across the negative x axis, so the value jumps
  // by pi there.
  for (std::size_t i = 0; i < n; ++i) out[i] = std::atan2(y[i], x[i]) * 0.5 - z[i];
}

inline void cone(const double* x, const double* y, const double* z, double* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[i] = std::hypot(x[i], y[i]) - std::fabs(z[i]);
}

inline void gaussian(const double* x, const double* y, const double* z, double* out,
                     std::size_t n) {
  // The minus applies to the sum before the division, as in the text; the 2.0 is that case's c1.
  for (std::size_t i = 0; i < n; ++i) out[i] = std::exp(-(x[i] * x[i] + y[i] * y[i]) / 2.0) - z[i];
}

inline void sineTo25(const double* x, const double*, const double*, double* out, std::size_t n) {
  // Multiplies before dividing: a folded 25.0 / 3.0 would round once more and could change the
  // last bit.
  for (std::size_t i = 0; i < n; ++i) out[i] = 2.0 * std::sin(x[i] * 25.0 / 3.0);
}

inline void defaultWholeBox(const double* x, const double* y, const double*, double* out,
                            std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    // Coordinates from -3 to 3 become -10 to 10, so the sine's argument reaches 10 * 10 / 4 = 25.
    const double c1 = x[i] * 10.0 / 3.0, c2 = y[i] * 10.0 / 3.0;
    out[i] = 2.0 * std::sin(c1 * c2 / 4.0);
  }
}

// Position is the only link to a case. The benchmark's static_assert compares just the lengths, so
// two swapped entries still compile and show up only as differing bits and wrong ratios.
inline constexpr Kernel kKernels[] = {sphere,         torus,    nested,           rotatedQuartic,
                                      defaultSurface, gyroid,   torusByConstants, helicoid,
                                      cone,           gaussian, sineTo25,         defaultWholeBox};

}  // namespace reference
