/*
 * Maps the vector operations of the chunk loops onto 256-bit intrinsics, a little inline assembly
 * and SLEEF calls. A loop loads a vector, a lane transforms it through these static functions, and
 * the loop stores the result. Comparisons produce masks that select and any consume. There is no
 * state, so calls depend on each other only through the vectors passed.
 */
#pragma once

// The AVX2 instruction set for chunk_kernels.h: four doubles per vector. Only for
// kernels_avx2.cpp, which is compiled with -mavx2 -mfma.
#if !defined(__AVX2__) || !defined(__FMA__)
#error "isa_avx2.h needs -mavx2 -mfma"
#endif

#include <immintrin.h>
#include <sleef.h>

#include <cstddef>

namespace batch {

struct Avx2 {
  using V = __m256d;
  using M = __m256d;
  // The chunk loops step by this width and have no remainder loop, so kChunk must be a multiple of
  // it.
  static constexpr std::size_t kWidth = 4;

  static V load(const double* p) { return _mm256_loadu_pd(p); }
  static void store(double* p, V v) { _mm256_storeu_pd(p, v); }
  static V broadcast(double v) { return _mm256_set1_pd(v); }

  // a first: with two NaNs the result is a's (see cell_math::add).
  static V add(V a, V b) {
    // The assembly pins the operand order, which a compiler may swap for a commutative intrinsic.
    // It also keeps a multiply and an add from being fused under -mfma, which would round once
    // instead of twice.
    V r;
    asm("vaddpd %2, %1, %0" : "=x"(r) : "x"(a), "x"(b));
    return r;
  }
  static V multiply(V a, V b) {
    V r;
    asm("vmulpd %2, %1, %0" : "=x"(r) : "x"(a), "x"(b));
    return r;
  }
  static V subtract(V a, V b) { return _mm256_sub_pd(a, b); }
  static V divide(V a, V b) { return _mm256_div_pd(a, b); }
  // Flipping the sign bit turns 0 into -0, where 0 - v would give +0.
  static V negate(V v) { return _mm256_xor_pd(v, _mm256_set1_pd(-0.0)); }
  static V absolute(V v) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), v); }
  static V squareRoot(V v) { return _mm256_sqrt_pd(v); }
  static V ceiling(V v) { return _mm256_round_pd(v, _MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC); }
  static V floor(V v) { return _mm256_round_pd(v, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC); }

  // Ordered, so a lane holding NaN compares false: the sqrt guard lessEqual(0, NaN) then selects
  // 0.
  static M lessThan(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_LT_OQ); }
  static M lessEqual(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_LE_OQ); }
  static M equalOrUnordered(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_EQ_UQ); }
  // The blend takes its second argument where the mask's sign bit is set, hence no before yes.
  static V select(M m, V yes, V no) { return _mm256_blendv_pd(no, yes, m); }
  static bool any(M m) { return _mm256_movemask_pd(m) != 0; }

  template <class F>
  static V perLane(V v, F f) {
    // The aligned store and load below fault on an address that is not a multiple of 32.
    alignas(32) double lanes[kWidth];
    _mm256_store_pd(lanes, v);
    for (double& lane : lanes) lane = f(lane);
    return _mm256_load_pd(lanes);
  }
  template <class F>
  static V perLane(V a, V b, F f) {
    alignas(32) double x[kWidth], y[kWidth];
    _mm256_store_pd(x, a);
    _mm256_store_pd(y, b);
    for (std::size_t l = 0; l < kWidth; ++l) x[l] = f(x[l], y[l]);
    return _mm256_load_pd(x);
  }

  // The vector math library, 1 ulp (hypot 0.5 ulp).
  static V fastSin(V v) { return Sleef_sind4_u10avx2(v); }
  static V fastCos(V v) { return Sleef_cosd4_u10avx2(v); }
  static void fastSinCos(V v, V& s, V& c) {
    const Sleef___m256d_2 r = Sleef_sincosd4_u10avx2(v);
    s = r.x;
    c = r.y;
  }
  static V fastTan(V v) { return Sleef_tand4_u10avx2(v); }
  static V fastAsin(V v) { return Sleef_asind4_u10avx2(v); }
  static V fastAcos(V v) { return Sleef_acosd4_u10avx2(v); }
  static V fastAtan(V v) { return Sleef_atand4_u10avx2(v); }
  static V fastSinh(V v) { return Sleef_sinhd4_u10avx2(v); }
  static V fastCosh(V v) { return Sleef_coshd4_u10avx2(v); }
  static V fastTanh(V v) { return Sleef_tanhd4_u10avx2(v); }
  static V fastExp(V v) { return Sleef_expd4_u10avx2(v); }
  static V fastLog(V v) { return Sleef_logd4_u10avx2(v); }
  static V fastLog10(V v) { return Sleef_log10d4_u10avx2(v); }
  static V fastPow(V a, V b) { return Sleef_powd4_u10avx2(a, b); }
  static V fastAtan2(V a, V b) { return Sleef_atan2d4_u10avx2(a, b); }
  static V fastHypot(V a, V b) { return Sleef_hypotd4_u05avx2(a, b); }
};

}  // namespace batch
