#include "expression/interval/interval_functions.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

#include <sleef.h>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "expression/cell_math.h"
#include "expression/token_table.h"

namespace interval {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kTiniest = std::numeric_limits<double>::denorm_min();
// The outward widening of a library function's end point (see the header): 8 ulp.
constexpr double kRelative = 0x1p-49;
constexpr double kAbsolute = 0x1p-1069;
constexpr double kTwoOverPi = 0.63661977236758134308;

const Bounds kUnbounded{-kInf, kInf, true};

// The widened end points. The subtraction rounds to nearest by at most half an ulp of
// the result, far less than the 8 ulp taken off.
double Down(double v) {
  if (v != v) return -kInf;
  if (v == kInf) return DBL_MAX;
  return v - (std::fabs(v) * kRelative + kAbsolute);
}
double Up(double v) {
  if (v != v) return kInf;
  if (v == -kInf) return -DBL_MAX;
  return v + (std::fabs(v) * kRelative + kAbsolute);
}

bool ContainsZero(const Bounds& a) { return a.lo <= 0.0 && 0.0 <= a.hi; }
bool HasInfinite(const Bounds& a) { return a.lo == -kInf || a.hi == kInf; }
bool Contains(const Bounds& a, double v) { return a.lo <= v && v <= a.hi; }

// A growing set of values: empty until the first Include().
struct Hull {
  double lo = kInf;
  double hi = -kInf;
  bool nan = false;
  void Include(double v) {
    if (v != v) {
      nan = true;
      return;
    }
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  // Exact values (arithmetic): as they are.
  Bounds Exact() const { return lo <= hi ? Bounds{lo, hi, nan} : kUnbounded; }
  // Values of a library function: widened.
  Bounds Widened() const { return lo <= hi ? Bounds{Down(lo), Up(hi), nan} : kUnbounded; }
};

// The smallest and largest magnitude in a.
double LeastMagnitude(const Bounds& a) {
  return ContainsZero(a) ? 0.0 : std::min(std::fabs(a.lo), std::fabs(a.hi));
}
double GreatestMagnitude(const Bounds& a) { return std::max(std::fabs(a.lo), std::fabs(a.hi)); }

// Replaces a NaN end point, which only an undefined corner gives, by the widest one.
Bounds Clean(Bounds r) {
  if (r.lo != r.lo) r.lo = -kInf;
  if (r.hi != r.hi) r.hi = kInf;
  return r;
}

// ---- arithmetic: exact ----

Bounds Add(const Bounds& a, const Bounds& b) {
  const bool undefined = (a.lo == -kInf && b.hi == kInf) || (a.hi == kInf && b.lo == -kInf);
  return Clean(
      {cell_math::add(a.lo, b.lo), cell_math::add(a.hi, b.hi), a.nan || b.nan || undefined});
}

Bounds Subtract(const Bounds& a, const Bounds& b) {
  const bool undefined = (a.hi == kInf && b.hi == kInf) || (a.lo == -kInf && b.lo == -kInf);
  return Clean({a.lo - b.hi, a.hi - b.lo, a.nan || b.nan || undefined});
}

// The corners of a product or quotient; a NaN corner (0 * inf, inf / inf) makes it all.
template <class Op>
void Corners(const Bounds& a, const Bounds& b, Op op, Hull& h) {
  const double c[4] = {op(a.lo, b.lo), op(a.lo, b.hi), op(a.hi, b.lo), op(a.hi, b.hi)};
  for (double v : c) {
    if (v != v) {
      h.Include(-kInf);
      h.Include(kInf);
      h.nan = true;
    } else {
      h.Include(v);
    }
  }
}

Bounds Multiply(const Bounds& a, const Bounds& b) {
  Hull h;
  Corners(a, b, cell_math::multiply, h);
  h.nan = h.nan || a.nan || b.nan || (ContainsZero(a) && HasInfinite(b)) ||
          (ContainsZero(b) && HasInfinite(a));
  return h.Exact();
}

// v / 0 and v / NaN give 1e10; the divisor's other values lie on one side of zero or the
// other, each side a quotient of its own.
Bounds Divide(const Bounds& a, const Bounds& b) {
  Hull h;
  h.nan = a.nan || (HasInfinite(a) && HasInfinite(b));
  if (b.nan || ContainsZero(b)) h.Include(cell_math::kDivisionSubstitute);
  auto quotient = [](double x, double y) { return x / y; };
  if (b.hi > 0.0) Corners(a, Bounds{std::max(b.lo, kTiniest), b.hi, false}, quotient, h);
  if (b.lo < 0.0) Corners(a, Bounds{b.lo, std::min(b.hi, -kTiniest), false}, quotient, h);
  return h.Exact();
}

// v*v, and v^4 as (v*v)*(v*v): even, and growing with |v| as every rounding is monotone.
template <class F>
Bounds Even(const Bounds& a, F f) {
  Hull h;
  h.nan = a.nan;
  h.Include(f(a.lo));
  h.Include(f(a.hi));
  if (ContainsZero(a)) h.Include(f(0.0));
  return h.Exact();
}

Bounds Cube(const Bounds& a) { return {cell_math::cube(a.lo), cell_math::cube(a.hi), a.nan}; }

Bounds SquareRoot(const Bounds& a) {
  // sqrt of NaN or of a negative number is 0; sqrt is correctly rounded and monotone.
  const double lo = (a.nan || a.lo < 0.0) ? 0.0 : std::sqrt(a.lo);
  const double hi = a.hi < 0.0 ? 0.0 : std::sqrt(a.hi);
  return {lo, hi, false};
}

Bounds Absolute(const Bounds& a) {
  if (a.lo >= 0.0) return {a.lo, a.hi, a.nan};
  if (a.hi <= 0.0) return {-a.hi, -a.lo, a.nan};
  return {0.0, std::max(-a.lo, a.hi), a.nan};
}

// minimum(a, b) = b > a ? a : b: a NaN in a gives b, a NaN in b gives NaN.
Bounds Minimum(const Bounds& a, const Bounds& b) {
  Bounds r{std::min(a.lo, b.lo), std::min(a.hi, b.hi), b.nan};
  if (a.nan) r.lo = std::min(r.lo, b.lo), r.hi = std::max(r.hi, b.hi);
  return r;
}
// maximum(a, b) = b >= a ? b : a: a NaN in a gives NaN, a NaN in b gives a.
Bounds Maximum(const Bounds& a, const Bounds& b) {
  Bounds r{std::max(a.lo, b.lo), std::max(a.hi, b.hi), a.nan};
  if (b.nan) r.lo = std::min(r.lo, a.lo), r.hi = std::max(r.hi, a.hi);
  return r;
}

// ---- library functions: widened ----

// A function that grows with its argument: its end points, widened.
Bounds Increasing(const Bounds& a, double (*f)(double)) {
  Hull h;
  h.nan = a.nan;
  h.Include(f(a.lo));
  h.Include(f(a.hi));
  return h.Widened();
}

// An odd function with the sign of its argument: the widening never crosses zero.
Bounds KeepsSign(const Bounds& a, Bounds r) {
  if (a.lo >= 0.0) r.lo = std::max(r.lo, 0.0);
  if (a.hi <= 0.0) r.hi = std::min(r.hi, 0.0);
  return r;
}

Bounds AtLeastZero(Bounds r) {
  r.lo = std::max(r.lo, 0.0);
  return r;
}

double Tan(double v) { return std::tan(v); }
double Asin(double v) { return std::asin(v); }
double Acos(double v) { return std::acos(v); }
double Atan(double v) { return std::atan(v); }
double Sinh(double v) { return std::sinh(v); }
double Tanh(double v) { return std::tanh(v); }
double Exp(double v) { return std::exp(v); }
double Log(double v) { return std::log(v); }
double Log10(double v) { return std::log10(v); }

// The multiples k of pi/2 that may lie in a: from *first to *last. False where a is too
// wide or too far out for the count to mean anything (its values then cover a period).
bool QuarterTurns(const Bounds& a, long long* first, long long* last) {
  if (!(a.hi - a.lo < 6.0) || !(std::fabs(a.lo) < 0x1p45) || !(std::fabs(a.hi) < 0x1p45))
    return false;
  const double tlo = a.lo * kTwoOverPi, thi = a.hi * kTwoOverPi;
  // The products are within a few ulp of x * 2/pi; the slack is far more than that.
  const double slack = std::max(std::fabs(tlo), std::fabs(thi)) * 0x1p-46 + 0x1p-60;
  *first = static_cast<long long>(std::ceil(tlo - slack));
  *last = static_cast<long long>(std::floor(thi + slack));
  return true;
}

// sin (maximum at k = 1 mod 4 quarter turns) and cos (at k = 0 mod 4); the minimum two
// quarter turns on. The kernels' PeriodicLoop does the same a vector at a time.
Bounds Periodic(const Bounds& a, bool cosine) {
  const long long maximumAt = cosine ? 0 : 1;
  const bool infinite = HasInfinite(a);  // sin(inf) is NaN
  long long first = 0, last = 0;
  if (infinite || !QuarterTurns(a, &first, &last)) return {Down(-1.0), Up(1.0), a.nan || infinite};
  Hull h;
  h.nan = a.nan;
  double t[2] = {a.lo, a.hi}, ends[2];
  SineEnds(cosine, t, ends, 2);
  h.Include(ends[0]);
  h.Include(ends[1]);
  for (long long k = first; k <= last; ++k) {
    const long long m = ((k - maximumAt) % 4 + 4) % 4;
    if (m == 0) h.Include(1.0);
    if (m == 2) h.Include(-1.0);
  }
  return h.Widened();
}

Bounds Tangent(const Bounds& a) {
  long long first = 0, last = 0;
  if (HasInfinite(a) || !QuarterTurns(a, &first, &last)) return kUnbounded;
  for (long long k = first; k <= last; ++k) {
    if (k % 2 != 0) return {-kInf, kInf, a.nan};  // a pole
  }
  return Increasing(a, Tan);  // the sign may be either on the way to a pole
}

// The guard of the logarithms: 0 at or below 0 and for NaN.
Bounds Logarithm(const Bounds& a, double (*f)(double)) {
  Hull h;
  if (a.nan || a.lo <= 0.0) h.Include(0.0);
  Bounds r = h.Exact();
  if (a.hi > 0.0) {
    const Bounds positive = Increasing(Bounds{std::max(a.lo, kTiniest), a.hi, false}, f);
    r = h.lo <= h.hi ? Bounds{std::min(positive.lo, 0.0), std::max(positive.hi, 0.0), false}
                     : positive;
  }
  r.nan = false;
  return r;
}

// asin and acos clamp their argument to -1..1, NaN to -1.
Bounds Clamped(const Bounds& a) {
  Bounds c{cell_math::clampUnit(a.lo), cell_math::clampUnit(a.hi), false};
  if (a.nan) c.lo = -1.0;
  return c;
}

Bounds CosineHyperbolic(const Bounds& a) {
  Hull h;
  h.nan = a.nan;
  h.Include(std::cosh(LeastMagnitude(a)));
  h.Include(std::cosh(GreatestMagnitude(a)));
  return AtLeastZero(h.Widened());
}

// atan2(y, x): continuous but for the cut along x < 0 (y = +0 gives pi, y = -0 gives -pi)
// and the origin. A box that may touch either takes the whole range; any other box lies
// in an open half plane, where the angle's extremes lie at its corners.
Bounds ArcTangent2(const Bounds& y, const Bounds& x) {
  const bool nan = y.nan || x.nan;
  if (ContainsZero(y) && x.lo <= 0.0) return {Down(-cell_math::kPi), Up(cell_math::kPi), nan};
  Hull h;
  h.nan = nan;
  Corners(
      y, x, [](double a, double b) { return std::atan2(a, b); }, h);
  return h.Widened();
}

// hypot grows with |a| and |b|; hypot(inf, NaN) is inf, which the largest magnitudes hold.
Bounds Hypotenuse(const Bounds& a, const Bounds& b) {
  Hull h;
  h.nan = a.nan || b.nan;
  h.Include(std::hypot(LeastMagnitude(a), LeastMagnitude(b)));
  h.Include(std::hypot(GreatestMagnitude(a), GreatestMagnitude(b)));
  return AtLeastZero(h.Widened());
}

// |t|^m, m >= 1: the low bits of m first, each squaring and product in a fixed order that
// the vector kernels repeat.
double MagnitudePower(double t, unsigned m) {
  double base = t < 0.0 ? -t : t, r = 0.0;
  bool have = false;
  for (;;) {
    if ((m & 1u) != 0) {
      r = have ? r * base : base;
      have = true;
    }
    m >>= 1;
    if (m == 0) break;
    base = base * base;
  }
  return r;
}

// Whether MagnitudePower() of t stayed in the normal range (see above): p within 2^-1000
// to 2^1000, or t == 0 (exactly 0).
bool SafePower(double t, double p) { return (p >= 0x1p-1000 && p <= 0x1p1000) || t == 0.0; }

bool IsInteger(double v) { return std::isfinite(v) && v == std::floor(v); }
bool IsOddInteger(double v) { return IsInteger(v) && std::fmod(v, 2.0) != 0.0; }

// a ^ e for one exponent e.
void PowerOfConstant(const Bounds& a, double e, Hull& h) {
  if (e == 0.0) {
    h.Include(1.0);  // x^0 is 1 for every x, NaN included
    return;
  }
  if (std::isinf(e)) {
    // Depends on |a| alone and is monotone in it.
    h.Include(std::pow(LeastMagnitude(a), e));
    h.Include(std::pow(GreatestMagnitude(a), e));
    return;
  }
  h.Include(std::pow(a.lo, e));
  h.Include(std::pow(a.hi, e));
  if (IsInteger(e)) {
    // Monotone on each side of zero; the end points cover all but the values at zero.
    if (ContainsZero(a)) {
      if (e > 0.0) {
        h.Include(0.0);
      } else if (IsOddInteger(e)) {
        h.Include(-kInf);  // +-0 to a negative odd power is +-inf
        h.Include(kInf);
      } else {
        h.Include(kInf);
      }
    }
    return;
  }
  // A non-integer power: NaN for a negative finite base, monotone from zero on.
  if (a.lo < 0.0) {
    h.nan = true;
    if (a.hi >= 0.0) h.Include(std::pow(0.0, e));
  }
}

Bounds Power(const Bounds& a, const Bounds& b) {
  Bounds fast;
  if (b.lo == b.hi && !b.nan && IsIntegerPowerExponent(b.lo) && IntegerPower(a, b.lo, &fast))
    return fast;
  Hull h;
  // pow(NaN, 0) and pow(1, NaN) are 1; any other NaN operand gives NaN.
  if (a.nan) {
    h.nan = true;
    if (ContainsZero(b)) h.Include(1.0);
  }
  if (b.nan) {
    h.nan = true;
    if (Contains(a, 1.0)) h.Include(1.0);
  }
  if (b.lo == b.hi) {
    PowerOfConstant(a, b.lo, h);
  } else if (a.lo < 0.0) {
    return kUnbounded;  // negative bases with many exponents: all signs, NaN
  } else {
    // Bases from 0 on: monotone in the base for each exponent and in the exponent for
    // each base, so the extremes lie at the corners. A base of -0 to a negative odd
    // power is -inf.
    const Bounds base{a.lo == 0.0 ? 0.0 : a.lo, a.hi, false};
    Corners(
        base, b, [](double x, double y) { return std::pow(x, y); }, h);
    if (a.lo == 0.0 && b.lo <= -1.0) h.Include(-kInf);
  }
  return h.Widened();
}

}  // namespace

bool IsIntegerPowerExponent(double e) {
  return IsInteger(e) && e != 0.0 && std::fabs(e) <= kMaxIntegerPower;
}

void SineEnds(bool cosine, const double* t, double* out, std::size_t n) {
#if defined(__x86_64__)
  for (std::size_t i = 0; i < n; i += 2) {
    const __m128d v = _mm_loadu_pd(t + i);
    _mm_storeu_pd(out + i, cosine ? Sleef_cosd2_u35sse2(v) : Sleef_sind2_u35sse2(v));
  }
#else
  for (std::size_t i = 0; i < n; ++i) out[i] = cosine ? Sleef_cos_u35(t[i]) : Sleef_sin_u35(t[i]);
#endif
}

double IntegerPowerWidening(unsigned m) { return (m + 8.0) * 0x1p-52; }

bool IntegerPower(const Bounds& a, double n, Bounds* out) {
  if (HasInfinite(a) || (n < 0.0 && ContainsZero(a))) return false;
  const unsigned m = static_cast<unsigned>(std::fabs(n));
  const double pl = MagnitudePower(a.lo, m), ph = MagnitudePower(a.hi, m);
  if (!SafePower(a.lo, pl) || !SafePower(a.hi, ph)) return false;
  // The power's sign: that of the base for odd m (+0 for -0, which -0 <= lo holds).
  const bool odd = (m & 1u) != 0;
  double vl = odd && a.lo < 0.0 ? -pl : pl;
  double vh = odd && a.hi < 0.0 ? -ph : ph;
  if (n < 0.0) {
    vl = 1.0 / vl;
    vh = 1.0 / vh;
  }
  const double rel = IntegerPowerWidening(m);
  double lo = std::min(vl, vh), hi = std::max(vl, vh);
  lo = lo - std::fabs(lo) * rel;
  hi = hi + std::fabs(hi) * rel;
  // An even power is at least 0, and is 0 at 0.
  if (!odd && n > 0.0 && ContainsZero(a)) lo = 0.0;
  *out = {lo, hi, a.nan};
  return true;
}

Bounds OfConstant(double c) { return c == c ? Bounds{c, c, false} : kUnbounded; }

Bounds Unary(int opcode, const Bounds& a) {
  switch (opcode) {
    case OpSquare:
      return Even(a, cell_math::square);
    case OpCube:
      return Cube(a);
    case OpFourth:
      return Even(a, cell_math::fourth);
    case OpNegate:
      return {-a.hi, -a.lo, a.nan};
    case OpSqrt:
      return SquareRoot(a);
    case OpAbs:
      return Absolute(a);
    case OpSin:
      return Periodic(a, false);
    case OpCos:
      return Periodic(a, true);
    case OpTan:
      return Tangent(a);
    case OpAsin:
      return KeepsSign(Clamped(a), Increasing(Clamped(a), Asin));
    case OpAcos: {
      const Bounds c = Clamped(a);
      return AtLeastZero(
          Increasing(Bounds{-c.hi, -c.lo, false}, [](double v) { return Acos(-v); }));
    }
    case OpAtan:
      return KeepsSign(a, Increasing(a, Atan));
    case OpSinh:
      return KeepsSign(a, Increasing(a, Sinh));
    case OpCosh:
      return CosineHyperbolic(a);
    case OpTanh:
      return KeepsSign(a, Increasing(a, Tanh));
    case OpExp:
      return AtLeastZero(Increasing(a, Exp));
    case OpLn:
      return Logarithm(a, Log);
    case OpLog10:
      return Logarithm(a, Log10);
    case OpCeil:
      return {std::ceil(a.lo), std::ceil(a.hi), a.nan};
    case OpFloor:
      return {std::floor(a.lo), std::floor(a.hi), a.nan};
    default:
      return kUnbounded;
  }
}

Bounds Binary(int opcode, const Bounds& a, const Bounds& b) {
  switch (opcode) {
    case OpAdd:
      return Add(a, b);
    case OpSubtract:
      return Subtract(a, b);
    case OpMultiply:
      return Multiply(a, b);
    case OpDivide:
      return Divide(a, b);
    case OpPower:
      return Power(a, b);
    case OpMin:
      return Minimum(a, b);
    case OpMax:
      return Maximum(a, b);
    case OpAtan2:
      return ArcTangent2(a, b);
    case OpHypot:
      return Hypotenuse(a, b);
    default:
      return kUnbounded;
  }
}

}  // namespace interval
