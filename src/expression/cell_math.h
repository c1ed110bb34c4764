#pragma once

#include <cmath>

// The arithmetic of every cell, as Evaluate() computes it: the exact functions of the
// operation table (operations.h). Evaluate(), the constant folding of the batch planner
// and the Exact mode of EvaluateBatch() all give these bits; the project builds with
// -ffp-contract=off and without -ffast-math, so nothing here is fused or reassociated.
namespace cell_math {

inline constexpr double kPi = 3.141592653589793238462643383279502884;
inline constexpr double kE = 2.718281828459045235360287471352662498;
// The substitute for a quotient whose divisor is zero (of either sign) or not a number.
inline constexpr double kDivisionSubstitute = 1e10;

// a + b and a * b with a as the first operand of the instruction. When both are NaN the
// processor returns the first one's payload, and a C++ compiler may swap the operands of
// an operation it knows to be commutative: the batch kernels and the machine code keep
// the same order, so every path returns the same NaN.
inline double add(double a, double b) {
#if defined(__x86_64__)
  asm("addsd %1, %0" : "+x"(a) : "x"(b));
  return a;
#else
  return a + b;
#endif
}
inline double multiply(double a, double b) {
#if defined(__x86_64__)
  asm("mulsd %1, %0" : "+x"(a) : "x"(b));
  return a;
#else
  return a * b;
#endif
}
inline double subtract(double a, double b) { return a - b; }
inline double divide(double a, double b) {
  return (b == 0.0 || b != b) ? kDivisionSubstitute : a / b;
}
inline double power(double a, double b) { return std::pow(a, b); }
inline double square(double v) { return multiply(v, v); }
inline double cube(double v) { return multiply(multiply(v, v), v); }
inline double fourth(double v) { return multiply(multiply(v, v), multiply(v, v)); }
inline double negate(double v) { return -v; }
inline double squareRoot(double v) { return v >= 0.0 ? std::sqrt(v) : 0.0; }
inline double absolute(double v) { return std::fabs(v); }
inline double sine(double v) { return std::sin(v); }
inline double cosine(double v) { return std::cos(v); }
inline double tangent(double v) { return std::tan(v); }
// Below -1 and not-a-number become -1, above 1 becomes 1.
inline double clampUnit(double v) { return !(v >= -1.0) ? -1.0 : (v > 1.0 ? 1.0 : v); }
inline double arcSine(double v) { return std::asin(clampUnit(v)); }
inline double arcCosine(double v) { return std::acos(clampUnit(v)); }
inline double arcTangent(double v) { return std::atan(v); }
inline double sineHyperbolic(double v) { return std::sinh(v); }
inline double cosineHyperbolic(double v) { return std::cosh(v); }
inline double tangentHyperbolic(double v) { return std::tanh(v); }
inline double exponential(double v) { return std::exp(v); }
// The logarithms give 0 outside their domain only: at or below 0 and for not-a-number.
inline double naturalLog(double v) { return v > 0.0 ? std::log(v) : 0.0; }
inline double log10(double v) { return v > 0.0 ? std::log10(v) : 0.0; }
inline double ceiling(double v) { return std::ceil(v); }
inline double floor(double v) { return std::floor(v); }
inline double minimum(double a, double b) { return b > a ? a : b; }
inline double maximum(double a, double b) { return b >= a ? b : a; }
// The first argument is the ordinate: atan2(1, 0) is pi/2.
inline double arcTangent2(double a, double b) { return std::atan2(a, b); }
inline double hypotenuse(double a, double b) { return std::hypot(a, b); }

}  // namespace cell_math
