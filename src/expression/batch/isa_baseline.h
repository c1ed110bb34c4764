/*
 * Provides the vector operations the chunk kernels need on two doubles at a time, in one of two
 * forms picked by the preprocessor: SSE2 registers, or a struct of two doubles handled through
 * perLane. The kernels reach either form by the same names, so an operation added to one is needed
 * in the other too. In both, a comparison gives a lane of all ones or all zeros, which select and
 * any read back. The fast functions call SLEEF, on whole vectors in the first form and per lane in
 * the second.
 */
#pragma once

// The baseline instruction set for chunk_kernels.h, two doubles per vector: SSE2 on
// x86-64 (every processor of that architecture has it), plain C++ per lane elsewhere.
// Only for kernels_baseline.cpp.

#include <sleef.h>

#include <cmath>
#include <cstddef>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace batch {

#if defined(__x86_64__)

struct Baseline {
  using V = __m128d;
  using M = __m128d;
  // The chunk loops advance by this and handle no leftover points, so kChunk must be even.
  static constexpr std::size_t kWidth = 2;

  static V load(const double* p) { return _mm_loadu_pd(p); }
  static void store(double* p, V v) { _mm_storeu_pd(p, v); }
  static V broadcast(double v) { return _mm_set1_pd(v); }

  // a first: with two NaNs the result is a's (see cell_math::add).
  static V add(V a, V b) {
    // The two-operand SSE form overwrites its first source, so a is both input and output. It is a
    // by-value parameter, and the caller's vector stays as it was.
    asm("addpd %1, %0" : "+x"(a) : "x"(b));
    return a;
  }
  static V multiply(V a, V b) {
    asm("mulpd %1, %0" : "+x"(a) : "x"(b));
    return a;
  }
  static V subtract(V a, V b) { return _mm_sub_pd(a, b); }
  static V divide(V a, V b) { return _mm_div_pd(a, b); }
  static V negate(V v) { return _mm_xor_pd(v, _mm_set1_pd(-0.0)); }
  // andnot inverts its first argument, so the sign mask must come first: every bit of v but the
  // sign survives.
  static V absolute(V v) { return _mm_andnot_pd(_mm_set1_pd(-0.0), v); }
  static V squareRoot(V v) { return _mm_sqrt_pd(v); }
  // SSE2 has no rounding instruction: the C library's, lane by lane.
  static V ceiling(V v) {
    return perLane(v, [](double d) { return std::ceil(d); });
  }
  static V floor(V v) {
    return perLane(v, [](double d) { return std::floor(d); });
  }

  static M lessThan(V a, V b) { return _mm_cmplt_pd(a, b); }
  static M lessEqual(V a, V b) { return _mm_cmple_pd(a, b); }
  // SSE2 has no single predicate for this, so two masks are joined. For b = NaN against 0, cmpeq
  // gives zeros and cmpunord all ones, so the lane is true and the divide lane yields 1e10.
  static M equalOrUnordered(V a, V b) {
    return _mm_or_pd(_mm_cmpeq_pd(a, b), _mm_cmpunord_pd(a, b));
  }
  // A bitwise blend, as SSE2 lacks a blend instruction. It needs masks that are all ones or all
  // zeros across a lane; a mask with only the sign bit set would mix bits of both values.
  static V select(M m, V yes, V no) { return _mm_or_pd(_mm_and_pd(m, yes), _mm_andnot_pd(m, no)); }
  // movemask gathers the two sign bits into a number from 0 to 3.
  static bool any(M m) { return _mm_movemask_pd(m) != 0; }

  template <class F>
  static V perLane(V v, F f) {
    // _mm_store_pd and _mm_load_pd require 16-byte alignment.
    alignas(16) double lanes[kWidth];
    _mm_store_pd(lanes, v);
    for (double& lane : lanes) lane = f(lane);
    return _mm_load_pd(lanes);
  }
  template <class F>
  static V perLane(V a, V b, F f) {
    alignas(16) double x[kWidth], y[kWidth];
    _mm_store_pd(x, a);
    _mm_store_pd(y, b);
    for (std::size_t l = 0; l < kWidth; ++l) x[l] = f(x[l], y[l]);
    return _mm_load_pd(x);
  }

  // In SLEEF's names d2 means two doubles, and u10 and u05 stand for error bounds of 1.0 and 0.5
  // ulp.
  static V fastSin(V v) { return Sleef_sind2_u10sse2(v); }
  static V fastCos(V v) { return Sleef_cosd2_u10sse2(v); }
  static void fastSinCos(V v, V& s, V& c) {
    const Sleef___m128d_2 r = Sleef_sincosd2_u10sse2(v);
    s = r.x;
    c = r.y;
  }
  static V fastTan(V v) { return Sleef_tand2_u10sse2(v); }
  static V fastAsin(V v) { return Sleef_asind2_u10sse2(v); }
  static V fastAcos(V v) { return Sleef_acosd2_u10sse2(v); }
  static V fastAtan(V v) { return Sleef_atand2_u10sse2(v); }
  // Overflows early for large arguments; the sinh and cosh lanes replace the result where |v| >
  // 709.
  static V fastSinh(V v) { return Sleef_sinhd2_u10sse2(v); }
  static V fastCosh(V v) { return Sleef_coshd2_u10sse2(v); }
  static V fastTanh(V v) { return Sleef_tanhd2_u10sse2(v); }
  static V fastExp(V v) { return Sleef_expd2_u10sse2(v); }
  // No domain check here: the lane's logarithmGuard puts 0 wherever v > 0 does not hold.
  static V fastLog(V v) { return Sleef_logd2_u10sse2(v); }
  static V fastLog10(V v) { return Sleef_log10d2_u10sse2(v); }
  static V fastPow(V a, V b) { return Sleef_powd2_u10sse2(a, b); }
  static V fastAtan2(V a, V b) { return Sleef_atan2d2_u10sse2(a, b); }
  static V fastHypot(V a, V b) { return Sleef_hypotd2_u05sse2(a, b); }
};

#else  // plain C++, one lane at a time

struct Baseline {
  // An aggregate, so the functions below can return it from nested braces: the outer pair for V,
  // the inner for the array.
  struct V {
    double lane[2];
  };
  using M = V;  // all bits set in a lane where true
  // Must equal the size of V::lane, whose indices 0 and 1 are written out below.
  static constexpr std::size_t kWidth = 2;

  static V load(const double* p) { return {{p[0], p[1]}}; }
  static void store(double* p, V v) { p[0] = v.lane[0], p[1] = v.lane[1]; }
  static V broadcast(double v) { return {{v, v}}; }

  template <class F>
  static V perLane(V v, F f) {
    // Braced initialisers are evaluated left to right, so f sees lane 0 before lane 1.
    return {{f(v.lane[0]), f(v.lane[1])}};
  }
  template <class F>
  static V perLane(V a, V b, F f) {
    return {{f(a.lane[0], b.lane[0]), f(a.lane[1], b.lane[1])}};
  }
  // Encodes a comparison as a double so that perLane can build masks. The all-ones pattern reads
  // as a NaN, so masks are to be tested by their bits and not by numeric comparison.
  static double truth(bool t) {
    double d;
    const unsigned long long bits = t ? ~0ull : 0ull;
    // Copying the bytes keeps the bit pattern, where a cast would convert the integer's value.
    __builtin_memcpy(&d, &bits, sizeof d);
    return d;
  }
  // The inverse of truth(): any nonzero bit counts as true, so even -0.0 would.
  static bool isTrue(double d) {
    unsigned long long bits;
    __builtin_memcpy(&bits, &d, sizeof d);
    return bits != 0;
  }

  static V add(V a, V b) {
    return perLane(a, b, [](double x, double y) { return x + y; });
  }
  static V multiply(V a, V b) {
    return perLane(a, b, [](double x, double y) { return x * y; });
  }
  static V subtract(V a, V b) {
    return perLane(a, b, [](double x, double y) { return x - y; });
  }
  static V divide(V a, V b) {
    return perLane(a, b, [](double x, double y) { return x / y; });
  }
  // Unary minus, unlike 0 - d, turns 0 into -0.
  static V negate(V v) {
    return perLane(v, [](double d) { return -d; });
  }
  static V absolute(V v) {
    return perLane(v, [](double d) { return std::fabs(d); });
  }
  static V squareRoot(V v) {
    return perLane(v, [](double d) { return std::sqrt(d); });
  }
  static V ceiling(V v) {
    return perLane(v, [](double d) { return std::ceil(d); });
  }
  static V floor(V v) {
    return perLane(v, [](double d) { return std::floor(d); });
  }

  static M lessThan(V a, V b) {
    return perLane(a, b, [](double x, double y) { return truth(x < y); });
  }
  static M lessEqual(V a, V b) {
    return perLane(a, b, [](double x, double y) { return truth(x <= y); });
  }
  static M equalOrUnordered(V a, V b) {
    // Neither less nor greater leaves equal or NaN: 3 against 0 is greater, so false; -0.0 against
    // 0 and NaN against 0 both give true.
    return perLane(a, b, [](double x, double y) { return truth(!(x < y) && !(x > y)); });
  }
  static V select(M m, V yes, V no) {
    // Both candidates are computed before the choice, so a guarded lane such as a / 0 has been
    // evaluated and its result is dropped here.
    return {{isTrue(m.lane[0]) ? yes.lane[0] : no.lane[0],
             isTrue(m.lane[1]) ? yes.lane[1] : no.lane[1]}};
  }
  static bool any(M m) { return isTrue(m.lane[0]) || isTrue(m.lane[1]); }

  // SLEEF's scalar functions go to perLane as function pointers, one call per lane.
  static V fastSin(V v) { return perLane(v, Sleef_sin_u10); }
  static V fastCos(V v) { return perLane(v, Sleef_cos_u10); }
  static void fastSinCos(V v, V& s, V& c) {
    // The scalar sincos returns a pair, which perLane cannot split over two outputs, so the lanes
    // are filled by hand.
    for (int l = 0; l < 2; ++l) {
      const Sleef_double2 r = Sleef_sincos_u10(v.lane[l]);
      s.lane[l] = r.x;
      c.lane[l] = r.y;
    }
  }
  static V fastTan(V v) { return perLane(v, Sleef_tan_u10); }
  static V fastAsin(V v) { return perLane(v, Sleef_asin_u10); }
  static V fastAcos(V v) { return perLane(v, Sleef_acos_u10); }
  static V fastAtan(V v) { return perLane(v, Sleef_atan_u10); }
  static V fastSinh(V v) { return perLane(v, Sleef_sinh_u10); }
  static V fastCosh(V v) { return perLane(v, Sleef_cosh_u10); }
  static V fastTanh(V v) { return perLane(v, Sleef_tanh_u10); }
  static V fastExp(V v) { return perLane(v, Sleef_exp_u10); }
  static V fastLog(V v) { return perLane(v, Sleef_log_u10); }
  static V fastLog10(V v) { return perLane(v, Sleef_log10_u10); }
  static V fastPow(V a, V b) { return perLane(a, b, Sleef_pow_u10); }
  static V fastAtan2(V a, V b) { return perLane(a, b, Sleef_atan2_u10); }
  static V fastHypot(V a, V b) { return perLane(a, b, Sleef_hypot_u05); }
};

#endif

}  // namespace batch
