#pragma once

#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>

#include "expression/interval/interval_functions.h"
#include "expression/interval/interval_kernel_table.h"

// The interval kernels as templates on the instruction set `Isa` (the batch evaluator's
// batch/isa_*.h). The arithmetic runs a vector of boxes at a time wherever every box of
// the vector has finite bounds and no NaN (nearly always); any other vector, and every
// library function, goes box by box through interval_functions.h (ScalarLanes()).
//
// The vector formulas are those of interval_functions.cpp for such boxes, operation for
// operation and in the same order (minima and maxima included, so even the sign of a
// zero bound agrees): every instruction set gives the same bounds, bit for bit.
//
// As with the batch kernels, everything here is a template on Isa or calls functions
// compiled once for the baseline: no inline function of another header may be compiled
// into the files of other instruction sets.
namespace interval {

template <class Isa>
struct VectorMath {
  using V = typename Isa::V;
  using M = typename Isa::M;
  static V Zero() { return Isa::broadcast(0.0); }
  static V One() { return Isa::broadcast(1.0); }
  static V Infinity() { return Isa::broadcast(std::numeric_limits<double>::infinity()); }
  // std::min and std::max: (b < a) ? b : a and (a < b) ? b : a.
  static V Min(V a, V b) { return Isa::select(Isa::lessThan(b, a), b, a); }
  static V Max(V a, V b) { return Isa::select(Isa::lessThan(a, b), b, a); }
  static M And(M a, M b) {
    return Isa::lessThan(Zero(), Isa::select(a, Isa::select(b, One(), Zero()), Zero()));
  }
  static M Or(M a, M b) {
    return Isa::lessThan(Zero(), Isa::select(a, One(), Isa::select(b, One(), Zero())));
  }
  static M ContainsZero(V lo, V hi) {
    return And(Isa::lessEqual(lo, Zero()), Isa::lessEqual(Zero(), hi));
  }
  // Some lane is infinite or flagged NaN.
  static bool AnyUnplain(V lo, V hi, V nan) {
    return Isa::any(Isa::lessEqual(Infinity(), Isa::absolute(lo))) ||
           Isa::any(Isa::lessEqual(Infinity(), Isa::absolute(hi))) ||
           Isa::any(Isa::lessThan(Zero(), nan));
  }
};

// The vector form of an operation over plain boxes. kArity 0: none (box by box always).
template <class Isa, int Opcode>
struct VectorOp {
  static constexpr int kArity = 0;
};

#define ORVANE_INTERVAL1(opcode, body)                     \
  template <class Isa>                                     \
  struct VectorOp<Isa, opcode> {                           \
    static constexpr int kArity = 1;                       \
    using V = typename Isa::V;                             \
    using L = VectorMath<Isa>;                             \
    static bool Takes(V, V) { return true; }               \
    static void Apply(V aLo, V aHi, V& lo, V& hi) { body } \
  };
#define ORVANE_INTERVAL2(opcode, takes, body)                                           \
  template <class Isa>                                                                  \
  struct VectorOp<Isa, opcode> {                                                        \
    static constexpr int kArity = 2;                                                    \
    using V = typename Isa::V;                                                          \
    using L = VectorMath<Isa>;                                                          \
    static bool Takes([[maybe_unused]] V bLo, [[maybe_unused]] V bHi) { return takes; } \
    static void Apply(V aLo, V aHi, V bLo, V bHi, V& lo, V& hi) { body }                \
  };

// clang-format off
ORVANE_INTERVAL2(OpAdd, true, lo = Isa::add(aLo, bLo); hi = Isa::add(aHi, bHi);)
ORVANE_INTERVAL2(OpSubtract, true, lo = Isa::subtract(aLo, bHi); hi = Isa::subtract(aHi, bLo);)
// The corners in the order of Corners(): (lo, lo), (lo, hi), (hi, lo), (hi, hi).
ORVANE_INTERVAL2(OpMultiply, true,
  const V c0 = Isa::multiply(aLo, bLo); const V c1 = Isa::multiply(aLo, bHi);
  const V c2 = Isa::multiply(aHi, bLo); const V c3 = Isa::multiply(aHi, bHi);
  lo = L::Min(L::Min(L::Min(c0, c1), c2), c3); hi = L::Max(L::Max(L::Max(c0, c1), c2), c3);)
// Only a divisor on one side of zero: the others take the guard's 1e10 box by box.
ORVANE_INTERVAL2(OpDivide,
  !Isa::any(Isa::lessThan(Isa::select(Isa::lessThan(L::Zero(), bLo), L::One(),
                                      Isa::select(Isa::lessThan(bHi, L::Zero()), L::One(),
                                                  L::Zero())),
                          L::One())),
  const V c0 = Isa::divide(aLo, bLo); const V c1 = Isa::divide(aLo, bHi);
  const V c2 = Isa::divide(aHi, bLo); const V c3 = Isa::divide(aHi, bHi);
  lo = L::Min(L::Min(L::Min(c0, c1), c2), c3); hi = L::Max(L::Max(L::Max(c0, c1), c2), c3);)
ORVANE_INTERVAL2(OpMin, true, lo = L::Min(aLo, bLo); hi = L::Min(aHi, bHi);)
ORVANE_INTERVAL2(OpMax, true, lo = L::Max(aLo, bLo); hi = L::Max(aHi, bHi);)
// Even(): the squares of the ends, and 0 where the interval holds it.
ORVANE_INTERVAL1(OpSquare,
  const V s0 = Isa::multiply(aLo, aLo); const V s1 = Isa::multiply(aHi, aHi);
  const auto z = L::ContainsZero(aLo, aHi);
  lo = Isa::select(z, L::Min(L::Min(s0, s1), L::Zero()), L::Min(s0, s1));
  hi = Isa::select(z, L::Max(L::Max(s0, s1), L::Zero()), L::Max(s0, s1));)
ORVANE_INTERVAL1(OpFourth,
  const V q0 = Isa::multiply(aLo, aLo); const V q1 = Isa::multiply(aHi, aHi);
  const V s0 = Isa::multiply(q0, q0); const V s1 = Isa::multiply(q1, q1);
  const auto z = L::ContainsZero(aLo, aHi);
  lo = Isa::select(z, L::Min(L::Min(s0, s1), L::Zero()), L::Min(s0, s1));
  hi = Isa::select(z, L::Max(L::Max(s0, s1), L::Zero()), L::Max(s0, s1));)
ORVANE_INTERVAL1(OpCube,
  lo = Isa::multiply(Isa::multiply(aLo, aLo), aLo); hi = Isa::multiply(Isa::multiply(aHi, aHi), aHi);)
ORVANE_INTERVAL1(OpNegate, lo = Isa::negate(aHi); hi = Isa::negate(aLo);)
ORVANE_INTERVAL1(OpSqrt,
  lo = Isa::select(Isa::lessThan(aLo, L::Zero()), L::Zero(), Isa::squareRoot(L::Max(aLo, L::Zero())));
  hi = Isa::select(Isa::lessThan(aHi, L::Zero()), L::Zero(), Isa::squareRoot(L::Max(aHi, L::Zero())));)
// Absolute(): [lo, hi] from 0 on, [-hi, -lo] up to 0, else [0, max(-lo, hi)].
ORVANE_INTERVAL1(OpAbs,
  const V straddle = L::Max(Isa::negate(aLo), aHi);
  const auto up = Isa::lessEqual(L::Zero(), aLo); const auto down = Isa::lessEqual(aHi, L::Zero());
  lo = Isa::select(up, aLo, Isa::select(down, Isa::negate(aHi), L::Zero()));
  hi = Isa::select(up, aHi, Isa::select(down, Isa::negate(aLo), straddle));)
ORVANE_INTERVAL1(OpFloor, lo = Isa::floor(aLo); hi = Isa::floor(aHi);)
ORVANE_INTERVAL1(OpCeil, lo = Isa::ceiling(aLo); hi = Isa::ceiling(aHi);)
// clang-format on

#undef ORVANE_INTERVAL1
#undef ORVANE_INTERVAL2

template <class Isa, int Opcode>
void UnaryLoop(const KernelArgs& k) {
  using Op = VectorOp<Isa, Opcode>;
  using L = VectorMath<Isa>;
  using V = typename Isa::V;
  for (std::size_t i = 0; i < k.count; i += Isa::kWidth) {
    const V aLo = Isa::load(k.aLo + i), aHi = Isa::load(k.aHi + i);
    if (L::AnyUnplain(aLo, aHi, Isa::load(k.aNan + i))) {
      ScalarLanes(Opcode, false, k, i, i + Isa::kWidth);
      continue;
    }
    V lo, hi;
    Op::Apply(aLo, aHi, lo, hi);
    Isa::store(k.lo + i, lo);
    Isa::store(k.hi + i, hi);
    Isa::store(k.nan + i, L::Zero());
  }
}

template <class Isa, int Opcode>
void BinaryLoop(const KernelArgs& k) {
  using Op = VectorOp<Isa, Opcode>;
  using L = VectorMath<Isa>;
  using V = typename Isa::V;
  for (std::size_t i = 0; i < k.count; i += Isa::kWidth) {
    const V aLo = Isa::load(k.aLo + i), aHi = Isa::load(k.aHi + i);
    const V bLo = Isa::load(k.bLo + i), bHi = Isa::load(k.bHi + i);
    if (L::AnyUnplain(aLo, aHi, Isa::load(k.aNan + i)) ||
        L::AnyUnplain(bLo, bHi, Isa::load(k.bNan + i)) || !Op::Takes(bLo, bHi)) {
      ScalarLanes(Opcode, true, k, i, i + Isa::kWidth);
      continue;
    }
    V lo, hi;
    Op::Apply(aLo, aHi, bLo, bHi, lo, hi);
    Isa::store(k.lo + i, lo);
    Isa::store(k.hi + i, hi);
    Isa::store(k.nan + i, L::Zero());
  }
}

// IntegerPower() a vector at a time, the same operations in the same order: x^n for the
// constant exponent n in the b operand. Vectors that IntegerPower() would hand to the
// library's pow (or that are not plain) go box by box.
template <class Isa>
typename Isa::V MagnitudePowerOf(typename Isa::V t, unsigned m) {
  typename Isa::V base = Isa::absolute(t), r = base;
  bool have = false;
  for (;;) {
    if ((m & 1u) != 0) {
      r = have ? Isa::multiply(r, base) : base;
      have = true;
    }
    m >>= 1;
    if (m == 0) break;
    base = Isa::multiply(base, base);
  }
  return r;
}

template <class Isa>
void IntegerPowerLoop(const KernelArgs& k) {
  using L = VectorMath<Isa>;
  using V = typename Isa::V;
  const double n = k.bLo[0];
  const unsigned m = static_cast<unsigned>(std::fabs(n));
  const bool odd = (m & 1u) != 0, negative = n < 0.0;
  const V rel = Isa::broadcast(IntegerPowerWidening(m));
  const V small = Isa::broadcast(0x1p-1000), large = Isa::broadcast(0x1p1000);
  auto unsafe = [&](V t, V p) {
    const auto inRange = L::And(Isa::lessEqual(small, p), Isa::lessEqual(p, large));
    const auto ok = L::Or(inRange, Isa::lessEqual(Isa::absolute(t), L::Zero()));
    return Isa::any(Isa::lessThan(Isa::select(ok, L::One(), L::Zero()), L::One()));
  };
  for (std::size_t i = 0; i < k.count; i += Isa::kWidth) {
    const V aLo = Isa::load(k.aLo + i), aHi = Isa::load(k.aHi + i);
    const auto zero = L::ContainsZero(aLo, aHi);
    if (L::AnyUnplain(aLo, aHi, Isa::load(k.aNan + i)) || (negative && Isa::any(zero))) {
      ScalarLanes(OpPower, true, k, i, i + Isa::kWidth);
      continue;
    }
    const V pl = MagnitudePowerOf<Isa>(aLo, m), ph = MagnitudePowerOf<Isa>(aHi, m);
    if (unsafe(aLo, pl) || unsafe(aHi, ph)) {
      ScalarLanes(OpPower, true, k, i, i + Isa::kWidth);
      continue;
    }
    V vl = pl, vh = ph;
    if (odd) {
      vl = Isa::select(Isa::lessThan(aLo, L::Zero()), Isa::negate(pl), pl);
      vh = Isa::select(Isa::lessThan(aHi, L::Zero()), Isa::negate(ph), ph);
    }
    if (negative) {
      vl = Isa::divide(L::One(), vl);
      vh = Isa::divide(L::One(), vh);
    }
    V lo = L::Min(vl, vh), hi = L::Max(vl, vh);
    lo = Isa::subtract(lo, Isa::multiply(Isa::absolute(lo), rel));
    hi = Isa::add(hi, Isa::multiply(Isa::absolute(hi), rel));
    if (!odd && !negative) lo = Isa::select(zero, L::Zero(), lo);
    Isa::store(k.lo + i, lo);
    Isa::store(k.hi + i, hi);
    Isa::store(k.nan + i, L::Zero());
  }
}

// Periodic() of interval_functions.cpp a vector at a time: sin (cosine false) or cos.
// The end points come from SineEnds() in the pairs (lo, hi) of each box, as Periodic()
// asks for them, so that the vector library reduces them alike; the extrema from the
// quarter turns k in [first, last] with k = maximumAt (mod 4), or two turns on; the
// hull is widened as Hull::Widened() does. Vectors with a box too wide or too far out
// for the quarter turns go box by box.
template <class Isa, bool Cosine>
void PeriodicLoop(const KernelArgs& k) {
  using L = VectorMath<Isa>;
  using V = typename Isa::V;
  constexpr std::size_t W = Isa::kWidth;
  const double maximumAt = Cosine ? 0.0 : 1.0;
  const V twoOverPi = Isa::broadcast(0.63661977236758134308), six = Isa::broadcast(6.0);
  const V far = Isa::broadcast(0x1p45), quarter = Isa::broadcast(0.25);
  const V relative = Isa::broadcast(0x1p-49), absolute = Isa::broadcast(0x1p-1069);
  const V minusOne = Isa::broadcast(-1.0);
  for (std::size_t i = 0; i < k.count; i += W) {
    const V aLo = Isa::load(k.aLo + i), aHi = Isa::load(k.aHi + i);
    if (L::AnyUnplain(aLo, aHi, Isa::load(k.aNan + i)) ||
        Isa::any(Isa::lessEqual(six, Isa::subtract(aHi, aLo))) ||
        Isa::any(Isa::lessEqual(far, Isa::absolute(aLo))) ||
        Isa::any(Isa::lessEqual(far, Isa::absolute(aHi)))) {
      ScalarLanes(Cosine ? OpCos : OpSin, false, k, i, i + W);
      continue;
    }
    const V tlo = Isa::multiply(aLo, twoOverPi), thi = Isa::multiply(aHi, twoOverPi);
    const V slack = Isa::add(
        Isa::multiply(L::Max(Isa::absolute(tlo), Isa::absolute(thi)), Isa::broadcast(0x1p-46)),
        Isa::broadcast(0x1p-60));
    const V first = Isa::ceiling(Isa::subtract(tlo, slack));
    const V last = Isa::floor(Isa::add(thi, slack));
    // Some k in [first, last] with k = r (mod 4): floor((last - r) / 4) >= ceil((first - r) / 4).
    auto holds = [&](double r) {
      const V rv = Isa::broadcast(r);
      return Isa::lessEqual(Isa::ceiling(Isa::multiply(Isa::subtract(first, rv), quarter)),
                            Isa::floor(Isa::multiply(Isa::subtract(last, rv), quarter)));
    };
    const auto hasMax = holds(maximumAt), hasMin = holds(maximumAt + 2.0);
    double lows[W], highs[W], pairs[2 * W], ends[2 * W];
    Isa::store(lows, aLo);
    Isa::store(highs, aHi);
    for (std::size_t j = 0; j < W; ++j) {
      pairs[2 * j] = lows[j];
      pairs[2 * j + 1] = highs[j];
    }
    SineEnds(Cosine, pairs, ends, 2 * W);
    for (std::size_t j = 0; j < W; ++j) {
      lows[j] = ends[2 * j];
      highs[j] = ends[2 * j + 1];
    }
    const V e0 = Isa::load(lows), e1 = Isa::load(highs);
    V lo = L::Min(e0, e1), hi = L::Max(e0, e1);
    lo = Isa::select(hasMax, L::Min(lo, L::One()), lo);
    hi = Isa::select(hasMax, L::Max(hi, L::One()), hi);
    lo = Isa::select(hasMin, L::Min(lo, minusOne), lo);
    hi = Isa::select(hasMin, L::Max(hi, minusOne), hi);
    lo = Isa::subtract(lo, Isa::add(Isa::multiply(Isa::absolute(lo), relative), absolute));
    hi = Isa::add(hi, Isa::add(Isa::multiply(Isa::absolute(hi), relative), absolute));
    Isa::store(k.lo + i, lo);
    Isa::store(k.hi + i, hi);
    Isa::store(k.nan + i, L::Zero());
  }
}

template <class Isa, int Opcode>
void FillKernel(KernelTable& table) {
  using Op = VectorOp<Isa, Opcode>;
  if constexpr (Op::kArity == 1) {
    table.unary[Opcode] = UnaryLoop<Isa, Opcode>;
  } else if constexpr (Op::kArity == 2) {
    table.binary[Opcode] = BinaryLoop<Isa, Opcode>;
  }
}

template <class Isa, std::size_t... K>
void FillAll(KernelTable& table, std::index_sequence<K...>) {
  (FillKernel<Isa, static_cast<int>(K)>(table), ...);
}

// The vector kernels where an operation has one, the box-by-box kernels elsewhere.
template <class Isa>
KernelTable MakeKernelTable() {
  KernelTable table{};
  for (int op = 0; op < kTokenRowCount; ++op) {
    table.unary[op] = ScalarKernel(op, false);
    table.binary[op] = ScalarKernel(op, true);
  }
  FillAll<Isa>(table, std::make_index_sequence<kTokenRowCount>());
  table.integerPower = IntegerPowerLoop<Isa>;
  table.unary[OpSin] = PeriodicLoop<Isa, false>;
  table.unary[OpCos] = PeriodicLoop<Isa, true>;
  return table;
}

}  // namespace interval
