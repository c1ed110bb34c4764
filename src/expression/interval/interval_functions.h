#pragma once

#include <cstddef>

// The bounds of one operation of the language over intervals of its operands, one box at
// a time: the reference of the interval evaluator and the path its vector kernels take
// for everything but plain finite arithmetic (interval_kernels.h).
//
// A Bounds value stands for a set of doubles: every number in [lo, hi] (either end may
// be infinite) and, when `nan` is set, not-a-number as well. An operation's result holds
// every value the point evaluator (CEquation::Evaluate(), and EvaluateBatch() in either
// math mode) gives for operands drawn from its operands' sets, the guarded results
// included (v/0 is 1e10, sqrt of a negative number 0, ...). How, operation by operation:
// - The arithmetic (+ - * /, the powers ^2 ^3 ^4, sqrt, abs, min, max, floor, ceil,
//   negation) is exact: a point value is the rounded result of the operation, rounding
//   to nearest is monotone, so the same operation on the right corners of the operands
//   bounds every point value without widening.
// - The library functions (sin ... hypot, "^") take their end points from the C library
//   and widen them outwards by 8 units in the last place (relative 2^-49, plus 2^-1069
//   for results near zero). The libraries behind the two math modes document at most
//   2 ulp of error for these functions (the C library: 1 for most, 2 for sinh, cosh,
//   tanh and log10; the vector library 1, hypot 0.5): an end point computed here is at
//   most 2 ulp from the true value and a point value at most 2 ulp from its true value,
//   so 4 ulp would do; 8 leaves room for both. The same widening covers a library that
//   is not monotone by an ulp. The end points of sin and cos come from the vector
//   library's faster two-lane form of 3.5 ulp (SineEnds()), two a call and the same bits
//   on every instruction set: 3.5 and the point value's 1 still lie within the 8.
// - A constant integer power x^n, 1 <= |n| <= kMaxIntegerPower, is bounded by binary
//   exponentiation of the end points (IntegerPower()), where the library's pow would be
//   slow. While every intermediate value is a normal number each multiplication rounds
//   by at most 2^-53 relative, and a squaring doubles the relative error it is given, so
//   |t|^m comes out within (m - 1) 2^-53 (1 + 2^-40) of the true power, and its
//   reciprocal for n < 0 within m 2^-53 (the standard bound of binary powering); pow
//   lies within 2 ulp of it (both libraries document 1). The end points are widened by
//   (m + 8) 2^-52: twice the first bound, plus 8 ulp. Where an intermediate could leave
//   the normal range (an end point's power outside 2^-1000 to 2^1000), or x^-n meets its
//   pole, the library's pow bounds it as for other exponents. Even powers start at 0
//   where the interval holds it.
// - Where a function turns (sin, cos, cosh, the even powers) or has a pole (tan, 1/x,
//   negative powers) its extreme values are added with a margin: an extremum that may
//   lie in the interval is taken to lie there.
// - Not-a-number comes from the operands (a NaN operand), from the operation itself (inf
//   - inf, 0 * inf, sin(inf), a negative base to a non-integer power), and goes away in
//   the guards (sqrt, ln, log10 and the clamps of asin and acos give numbers for it).
// A value that is NaN at every point is {-inf, inf, nan}.
namespace interval {

struct Bounds {
  double lo;
  double hi;
  bool nan;
};

// The bounds of the unary cell `opcode` (the functions, ^2 ^3 ^4 and negation) and of
// the binary cell `opcode` (+ - * / ^ min max atan2 hypot) over a and b. Any other
// opcode gives {-inf, inf, true}.
Bounds Unary(int opcode, const Bounds& a);
Bounds Binary(int opcode, const Bounds& a, const Bounds& b);

// sin or cos of t[0..n), n even, from the vector library's two-lane form of 3.5 ulp: the
// end points of the bounds of sin and cos on every instruction set, a vector at a time.
void SineEnds(bool cosine, const double* t, double* out, std::size_t n);

// The largest |n| of a constant integer power that IntegerPower() bounds.
inline constexpr double kMaxIntegerPower = 1024;

// True for a constant exponent that IntegerPower() takes.
bool IsIntegerPowerExponent(double e);

// The relative widening of the end points of |t|^m: (m + 8) * 2^-52, exact.
double IntegerPowerWidening(unsigned m);

// a^n for IsIntegerPowerExponent(n), as the header tells: true with *out, or false where
// the library's pow must bound it.
bool IntegerPower(const Bounds& a, double n, Bounds* out);

// The bounds of a constant: {c, c, false}, or {-inf, inf, true} for not-a-number.
Bounds OfConstant(double c);

}  // namespace interval
