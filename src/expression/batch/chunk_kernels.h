#pragma once

#include <cmath>
#include <cstddef>
#include <type_traits>
#include <utility>

#include "expression/batch/kernel_table.h"

// The chunk kernels as templates on the instruction set `Isa` (isa_baseline.h,
// isa_avx2.h): what each operation does to a vector of points (its Lane), and the
// loops that run a lane over a chunk. kernels_<isa>.cpp instantiates them all with
// MakeKernelTable<Isa>(), compiled with that instruction set's flags.
//
// Everything here is a template on Isa or calls only the C library, the vector math
// library and the Isa: no inline function of another header may be compiled into these
// files, since the linker keeps one copy of an inline function for the whole program
// and that copy could be the AVX2 one.
//
// Exact lanes give the bits of cell_math.h (Evaluate()): packed IEEE arithmetic rounds
// as scalar arithmetic does, the guards are compares and selects with the same outcome,
// the C library's functions run lane by lane, and add and multiply keep their operand
// order. Fast lanes call the vector math library instead, with the same guards.
namespace batch {

// What an operation does to one vector, in the exact mode. kArity 0: no kernel.
template <class Isa, int Opcode>
struct ExactLane {
  static constexpr int kArity = 0;
};
// In the fast mode, where it differs: specialised below for the functions the vector
// math library computes. The fast mode takes the exact lane (the very same kernel)
// everywhere else.
template <class Isa, int Opcode>
struct FastLane {
  static constexpr int kArity = 0;
};

template <class Isa, int Opcode, MathMode Mode>
using Lane = std::conditional_t<Mode == MathMode::Fast && FastLane<Isa, Opcode>::kArity != 0,
                                FastLane<Isa, Opcode>, ExactLane<Isa, Opcode>>;

// The shared pieces of the lanes.
template <class Isa>
struct LaneMath {
  using V = typename Isa::V;
  static V zero() { return Isa::broadcast(0.0); }
  // cell_math::clampUnit: below -1 and NaN become -1, above 1 becomes 1.
  static V clampUnit(V v) {
    const V one = Isa::broadcast(1.0), minusOne = Isa::broadcast(-1.0);
    const V high = Isa::select(Isa::lessThan(one, v), one, v);
    return Isa::select(Isa::lessEqual(minusOne, v), high, minusOne);
  }
  // The vector library's sinh and cosh overflow from |v| = 709 on, while the true values
  // stay finite up to 710.475: lanes beyond 709 take the C library's value. Decided by
  // the value alone, so a point gets the same bits wherever it stands.
  template <class Exact>
  static V finiteBeyond709(V v, V fast, Exact exact) {
    if (!Isa::any(Isa::lessThan(Isa::broadcast(709.0), Isa::absolute(v)))) return fast;
    return Isa::perLane(v, fast,
                        [&](double d, double f) { return std::fabs(d) > 709.0 ? exact(d) : f; });
  }
  // The guard of ln and log10: 0 unless v > 0.
  static V logarithmGuard(V v, V log) { return Isa::select(Isa::lessThan(zero(), v), log, zero()); }
};

#define ORVANE_LANE1(opcode, mode, expression) \
  template <class Isa>                         \
  struct mode##Lane<Isa, opcode> {             \
    static constexpr int kArity = 1;           \
    using V = typename Isa::V;                 \
    using L = LaneMath<Isa>;                   \
    static V apply(V v) { return expression; } \
  };
#define ORVANE_LANE2(opcode, mode, expression)      \
  template <class Isa>                              \
  struct mode##Lane<Isa, opcode> {                  \
    static constexpr int kArity = 2;                \
    using V = typename Isa::V;                      \
    using L = LaneMath<Isa>;                        \
    static V apply(V a, V b) { return expression; } \
  };

// clang-format off
// The exact lanes: cell_math.h, operation by operation.
ORVANE_LANE2(OpAdd, Exact, Isa::add(a, b))
ORVANE_LANE2(OpSubtract, Exact, Isa::subtract(a, b))
ORVANE_LANE2(OpMultiply, Exact, Isa::multiply(a, b))
ORVANE_LANE2(OpDivide, Exact,
             Isa::select(Isa::equalOrUnordered(b, L::zero()), Isa::broadcast(1e10),
                         Isa::divide(a, b)))
ORVANE_LANE2(OpPower, Exact, Isa::perLane(a, b, [](double x, double y) { return std::pow(x, y); }))
ORVANE_LANE1(OpSquare, Exact, Isa::multiply(v, v))
ORVANE_LANE1(OpCube, Exact, Isa::multiply(Isa::multiply(v, v), v))
ORVANE_LANE1(OpFourth, Exact, Isa::multiply(Isa::multiply(v, v), Isa::multiply(v, v)))
ORVANE_LANE1(OpNegate, Exact, Isa::negate(v))
ORVANE_LANE1(OpSqrt, Exact,
             Isa::select(Isa::lessEqual(L::zero(), v), Isa::squareRoot(v), L::zero()))
ORVANE_LANE1(OpAbs, Exact, Isa::absolute(v))
ORVANE_LANE1(OpSin, Exact, Isa::perLane(v, [](double d) { return std::sin(d); }))
ORVANE_LANE1(OpCos, Exact, Isa::perLane(v, [](double d) { return std::cos(d); }))
ORVANE_LANE1(OpTan, Exact, Isa::perLane(v, [](double d) { return std::tan(d); }))
ORVANE_LANE1(OpAsin, Exact, Isa::perLane(L::clampUnit(v), [](double d) { return std::asin(d); }))
ORVANE_LANE1(OpAcos, Exact, Isa::perLane(L::clampUnit(v), [](double d) { return std::acos(d); }))
ORVANE_LANE1(OpAtan, Exact, Isa::perLane(v, [](double d) { return std::atan(d); }))
ORVANE_LANE1(OpSinh, Exact, Isa::perLane(v, [](double d) { return std::sinh(d); }))
ORVANE_LANE1(OpCosh, Exact, Isa::perLane(v, [](double d) { return std::cosh(d); }))
ORVANE_LANE1(OpTanh, Exact, Isa::perLane(v, [](double d) { return std::tanh(d); }))
ORVANE_LANE1(OpExp, Exact, Isa::perLane(v, [](double d) { return std::exp(d); }))
ORVANE_LANE1(OpLn, Exact, Isa::perLane(v, [](double d) { return d > 0.0 ? std::log(d) : 0.0; }))
ORVANE_LANE1(OpLog10, Exact,
             Isa::perLane(v, [](double d) { return d > 0.0 ? std::log10(d) : 0.0; }))
ORVANE_LANE1(OpCeil, Exact, Isa::ceiling(v))
ORVANE_LANE1(OpFloor, Exact, Isa::floor(v))
// minimum(a, b) = b > a ? a : b; maximum(a, b) = b >= a ? b : a.
ORVANE_LANE2(OpMin, Exact, Isa::select(Isa::lessThan(a, b), a, b))
ORVANE_LANE2(OpMax, Exact, Isa::select(Isa::lessEqual(a, b), b, a))
ORVANE_LANE2(OpAtan2, Exact,
             Isa::perLane(a, b, [](double y, double x) { return std::atan2(y, x); }))
ORVANE_LANE2(OpHypot, Exact,
             Isa::perLane(a, b, [](double x, double y) { return std::hypot(x, y); }))

// The fast lanes: the vector math library, behind the same guards.
ORVANE_LANE2(OpPower, Fast, Isa::fastPow(a, b))
ORVANE_LANE1(OpSin, Fast, Isa::fastSin(v))
ORVANE_LANE1(OpCos, Fast, Isa::fastCos(v))
ORVANE_LANE1(OpTan, Fast, Isa::fastTan(v))
ORVANE_LANE1(OpAsin, Fast, Isa::fastAsin(L::clampUnit(v)))
ORVANE_LANE1(OpAcos, Fast, Isa::fastAcos(L::clampUnit(v)))
ORVANE_LANE1(OpAtan, Fast, Isa::fastAtan(v))
ORVANE_LANE1(OpSinh, Fast,
             L::finiteBeyond709(v, Isa::fastSinh(v), [](double d) { return std::sinh(d); }))
ORVANE_LANE1(OpCosh, Fast,
             L::finiteBeyond709(v, Isa::fastCosh(v), [](double d) { return std::cosh(d); }))
ORVANE_LANE1(OpTanh, Fast, Isa::fastTanh(v))
ORVANE_LANE1(OpExp, Fast, Isa::fastExp(v))
ORVANE_LANE1(OpLn, Fast, L::logarithmGuard(v, Isa::fastLog(v)))
ORVANE_LANE1(OpLog10, Fast, L::logarithmGuard(v, Isa::fastLog10(v)))
ORVANE_LANE2(OpAtan2, Fast, Isa::fastAtan2(a, b))
ORVANE_LANE2(OpHypot, Fast, Isa::fastHypot(a, b))
// clang-format on

#undef ORVANE_LANE1
#undef ORVANE_LANE2

template <class Isa, Form F>
typename Isa::V operand(const double* p, double scalar, std::size_t i) {
  if constexpr (F == Form::Scalar) {
    return Isa::broadcast(scalar);
  } else {
    const typename Isa::V v = Isa::load(p + i);
    if constexpr (F == Form::Squared) {
      return Isa::multiply(v, v);
    } else {
      return v;
    }
  }
}

// The loops. d may be an operand's array: each vector is read before it is written.
// The arguments are copied first: a store through d could otherwise change them, as
// far as the compiler knows, and every iteration would load them again.
template <class Isa, class L, Form A>
void unaryLoop(const KernelArgs& k) {
  double* const d = k.d;
  const double* const a = k.a;
  const double av = k.av;
  for (std::size_t i = 0; i < kChunk; i += Isa::kWidth) {
    Isa::store(d + i, L::apply(operand<Isa, A>(a, av, i)));
  }
}

template <class Isa, class L, Form A, Form B>
void binaryLoop(const KernelArgs& k) {
  double* const d = k.d;
  const double* const a = k.a;
  const double* const b = k.b;
  const double av = k.av, bv = k.bv;
  for (std::size_t i = 0; i < kChunk; i += Isa::kWidth) {
    Isa::store(d + i, L::apply(operand<Isa, A>(a, av, i), operand<Isa, B>(b, bv, i)));
  }
}

template <class Isa, MathMode Mode>
void sineCosineLoop(const KernelArgs& k) {
  double* const d = k.d;
  double* const d2 = k.d2;
  const double* const a = k.a;
  for (std::size_t i = 0; i < kChunk; i += Isa::kWidth) {
    const typename Isa::V v = Isa::load(a + i);
    if constexpr (Mode == MathMode::Fast) {
      typename Isa::V s, c;
      Isa::fastSinCos(v, s, c);
      Isa::store(d + i, s);
      Isa::store(d2 + i, c);
    } else {
      // The C library's sincos gives the bits of its sin and cos.
      alignas(32) double lanes[Isa::kWidth];
      Isa::store(lanes, v);
      for (std::size_t l = 0; l < Isa::kWidth; ++l) ::sincos(lanes[l], &d[i + l], &d2[i + l]);
    }
  }
}

template <class Isa, MathMode Mode, int Opcode>
void fillKernels(KernelTable& table) {
  using L = Lane<Isa, Opcode, Mode>;
  const int m = static_cast<int>(Mode);
  if constexpr (L::kArity == 1) {
    table.unary[m][Opcode][0] = unaryLoop<Isa, L, Form::Array>;
  } else if constexpr (L::kArity == 2) {
    Kernel(&f)[kForms][kForms] = table.binary[m][Opcode];
    constexpr Form kA = Form::Array, kS = Form::Squared, kC = Form::Scalar;
    f[0][0] = binaryLoop<Isa, L, kA, kA>;
    f[0][1] = binaryLoop<Isa, L, kA, kS>;
    f[0][2] = binaryLoop<Isa, L, kA, kC>;
    f[1][0] = binaryLoop<Isa, L, kS, kA>;
    f[1][1] = binaryLoop<Isa, L, kS, kS>;
    f[1][2] = binaryLoop<Isa, L, kS, kC>;
    f[2][0] = binaryLoop<Isa, L, kC, kA>;
    f[2][1] = binaryLoop<Isa, L, kC, kS>;
  }
}

template <class Isa, MathMode Mode, std::size_t... K>
void fillAll(KernelTable& table, std::index_sequence<K...>) {
  (fillKernels<Isa, Mode, static_cast<int>(K)>(table), ...);
}

template <class Isa>
KernelTable MakeKernelTable() {
  KernelTable table{};
  fillAll<Isa, MathMode::Exact>(table, std::make_index_sequence<kTokenRowCount>());
  fillAll<Isa, MathMode::Fast>(table, std::make_index_sequence<kTokenRowCount>());
  table.sineCosine[static_cast<int>(MathMode::Exact)] = sineCosineLoop<Isa, MathMode::Exact>;
  table.sineCosine[static_cast<int>(MathMode::Fast)] = sineCosineLoop<Isa, MathMode::Fast>;
  return table;
}

}  // namespace batch
