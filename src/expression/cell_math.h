#pragma once

#include <cmath>

// The arithmetic of every cell, shared by Evaluate() and EvaluateBatch(). Both paths
// must call exactly these functions so that they give the same bits; the project builds
// with -ffp-contract=off and without -ffast-math, so nothing here is fused or
// reassociated behind our back.
namespace cell_math {

inline constexpr double kPi = 3.141592653589793238462643383279502884;
inline constexpr double kE = 2.718281828459045235360287471352662498;
// The substitute for a quotient whose divisor is zero (of either sign) or not a number.
inline constexpr double kDivisionSubstitute = 1e10;

inline double add(double a, double b) { return a + b; }
inline double subtract(double a, double b) { return a - b; }
inline double multiply(double a, double b) { return a * b; }
inline double divide(double a, double b) {
  // b != b catches not-a-number without a library call, so the loop vectorises.
  return (b == 0.0 || b != b) ? kDivisionSubstitute : a / b;
}
inline double power(double a, double b) { return std::pow(a, b); }
inline double square(double v) { return v * v; }
inline double cube(double v) { return (v * v) * v; }
inline double fourth(double v) { return (v * v) * (v * v); }
inline double negate(double v) { return -v; }
inline double squareRoot(double v) { return v >= 0.0 ? std::sqrt(v) : 0.0; }
inline double absolute(double v) { return std::fabs(v); }
// Below -1 and not-a-number become -1, above 1 becomes 1.
inline double clampUnit(double v) { return !(v >= -1.0) ? -1.0 : (v > 1.0 ? 1.0 : v); }
inline double arcSine(double v) { return std::asin(clampUnit(v)); }
inline double arcCosine(double v) { return std::acos(clampUnit(v)); }
// The logarithms give 0 outside their domain only: at or below 0 and for not-a-number.
inline double naturalLog(double v) { return v > 0.0 ? std::log(v) : 0.0; }
inline double log10(double v) { return v > 0.0 ? std::log10(v) : 0.0; }
inline double minimum(double a, double b) { return b > a ? a : b; }
inline double maximum(double a, double b) { return b >= a ? b : a; }
// The first argument is the ordinate: atan2(1, 0) is pi/2.
inline double arcTangent2(double a, double b) { return std::atan2(a, b); }
inline double hypotenuse(double a, double b) { return std::hypot(a, b); }

}  // namespace cell_math
