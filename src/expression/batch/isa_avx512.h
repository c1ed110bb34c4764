#pragma once

// The AVX-512 instruction set for chunk_kernels.h: eight doubles per vector. Only for
// kernels_avx512.cpp, which is compiled with -mavx512f (with AVX2 and FMA).
//
// Same bits as the AVX2 kernels in both math modes. The exact lanes do the same IEEE
// operations. The fast lanes take SLEEF's AVX-512 functions, which give the bits of its
// AVX2 ones lane by lane, as measured over the whole range of each, but for two things:
// - the logarithms give not-a-number of another sign below 0, which the guard replaces
//   by 0 anyway;
// - the trigonometric functions choose one argument reduction for a whole vector, the
//   cheapest that suits all of its lanes (see TrigLikeHalves()), so a lane's bits depend
//   on its neighbours. The AVX2 kernels choose per four lanes; here each half of four
//   gets the reduction it would get alone.
#if !defined(__AVX512F__) || !defined(__AVX2__) || !defined(__FMA__)
#error "isa_avx512.h needs -mavx512f -mavx2 -mfma"
#endif

#include <immintrin.h>
#include <sleef.h>

#include <cstddef>
#include <cstdint>

namespace batch {

struct Avx512 {
  using V = __m512d;
  using M = __mmask8;
  static constexpr std::size_t kWidth = 8;
  static constexpr M kAll = 0xFF;
  // The limits of SLEEF's trigonometric argument reductions: a vector with every lane
  // below kTrigSmall in magnitude takes the short one, else one with every lane below
  // kTrigMedium a double-double one, else (any lane larger, infinite or NaN) Payne and
  // Hanek's. Each lane gets the same bits from the AVX2 and AVX-512 functions whenever
  // both take the same reduction.
  static constexpr double kTrigSmall = 15.0;
  static constexpr double kTrigMedium = 1e14;

  static V load(const double* p) { return _mm512_loadu_pd(p); }
  static void store(double* p, V v) { _mm512_storeu_pd(p, v); }
  static V broadcast(double v) { return _mm512_set1_pd(v); }

  // a first: with two NaNs the result is a's (see cell_math::add).
  static V add(V a, V b) {
    V r;
    asm("vaddpd %2, %1, %0" : "=v"(r) : "v"(a), "v"(b));
    return r;
  }
  static V multiply(V a, V b) {
    V r;
    asm("vmulpd %2, %1, %0" : "=v"(r) : "v"(a), "v"(b));
    return r;
  }
  static V subtract(V a, V b) { return _mm512_sub_pd(a, b); }
  static V divide(V a, V b) { return _mm512_div_pd(a, b); }
  static V negate(V v) {
    return _mm512_castsi512_pd(_mm512_xor_si512(_mm512_castpd_si512(v), SignBit()));
  }
  static V absolute(V v) {
    const __m512i magnitude = _mm512_set1_epi64(0x7FFFFFFFFFFFFFFFll);
    return _mm512_castsi512_pd(_mm512_and_si512(_mm512_castpd_si512(v), magnitude));
  }
  // Here and below the masked forms: the plain ones take an undefined source that GCC
  // warns about.
  static V squareRoot(V v) { return _mm512_mask_sqrt_pd(v, kAll, v); }
  static V ceiling(V v) {
    return _mm512_mask_roundscale_pd(v, kAll, v, _MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC);
  }
  static V floor(V v) {
    return _mm512_mask_roundscale_pd(v, kAll, v, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
  }

  static M lessThan(V a, V b) { return _mm512_cmp_pd_mask(a, b, _CMP_LT_OQ); }
  static M lessEqual(V a, V b) { return _mm512_cmp_pd_mask(a, b, _CMP_LE_OQ); }
  static M equalOrUnordered(V a, V b) { return _mm512_cmp_pd_mask(a, b, _CMP_EQ_UQ); }
  static V select(M m, V yes, V no) { return _mm512_mask_blend_pd(m, no, yes); }
  static bool any(M m) { return m != 0; }

  template <class F>
  static V perLane(V v, F f) {
    alignas(64) double lanes[kWidth];
    _mm512_store_pd(lanes, v);
    for (double& lane : lanes) lane = f(lane);
    return _mm512_load_pd(lanes);
  }
  template <class F>
  static V perLane(V a, V b, F f) {
    alignas(64) double x[kWidth], y[kWidth];
    _mm512_store_pd(x, a);
    _mm512_store_pd(y, b);
    for (std::size_t l = 0; l < kWidth; ++l) x[l] = f(x[l], y[l]);
    return _mm512_load_pd(x);
  }

  // The vector math library, 1 ulp (hypot 0.5 ulp).
  static V fastSin(V v) { return TrigLikeHalves(v, Sleef_sind8_u10avx512f); }
  static V fastCos(V v) { return TrigLikeHalves(v, Sleef_cosd8_u10avx512f); }
  static void fastSinCos(V v, V& s, V& c) {
    if (!HalvesPart(v)) {
      const Sleef___m512d_2 r = Sleef_sincosd8_u10avx512f(v);
      s = r.x;
      c = r.y;
      return;
    }
    const Sleef___m512d_2 low = Sleef_sincosd8_u10avx512f(_mm512_maskz_mov_pd(kLow, v));
    const Sleef___m512d_2 high = Sleef_sincosd8_u10avx512f(_mm512_maskz_mov_pd(kHigh, v));
    s = _mm512_mask_blend_pd(kHigh, low.x, high.x);
    c = _mm512_mask_blend_pd(kHigh, low.y, high.y);
  }
  static V fastTan(V v) { return TrigLikeHalves(v, Sleef_tand8_u10avx512f); }
  static V fastAsin(V v) { return Sleef_asind8_u10avx512f(v); }
  static V fastAcos(V v) { return Sleef_acosd8_u10avx512f(v); }
  static V fastAtan(V v) { return Sleef_atand8_u10avx512f(v); }
  static V fastSinh(V v) { return Sleef_sinhd8_u10avx512f(v); }
  static V fastCosh(V v) { return Sleef_coshd8_u10avx512f(v); }
  static V fastTanh(V v) { return Sleef_tanhd8_u10avx512f(v); }
  static V fastExp(V v) { return Sleef_expd8_u10avx512f(v); }
  static V fastLog(V v) { return Sleef_logd8_u10avx512f(v); }
  static V fastLog10(V v) { return Sleef_log10d8_u10avx512f(v); }
  static V fastPow(V a, V b) { return Sleef_powd8_u10avx512f(a, b); }
  static V fastAtan2(V a, V b) { return Sleef_atan2d8_u10avx512f(a, b); }
  static V fastHypot(V a, V b) { return Sleef_hypotd8_u05avx512f(a, b); }

 private:
  static __m512i SignBit() {
    return _mm512_set1_epi64(static_cast<long long>(0x8000000000000000ull));
  }
  static constexpr M kLow = 0x0F, kHigh = 0xF0;

  // The reduction SLEEF takes for the lanes of `half` alone: 0 short, 1 double-double,
  // 2 Payne-Hanek.
  static int Reduction(M small, M medium, M half) {
    return (small & half) == half ? 0 : (medium & half) == half ? 1 : 2;
  }
  // Whether the halves of v take different reductions, so that one call on the whole
  // vector would reduce one of them otherwise than the AVX2 function does.
  static bool HalvesPart(V v) {
    const V a = absolute(v);
    const M small = _mm512_cmp_pd_mask(a, broadcast(kTrigSmall), _CMP_LT_OQ);
    if (small == kAll) return false;
    const M medium = _mm512_cmp_pd_mask(a, broadcast(kTrigMedium), _CMP_LT_OQ);
    return Reduction(small, medium, kLow) != Reduction(small, medium, kHigh);
  }
  // f with each half of four lanes reduced as the AVX2 function reduces it. Where the
  // halves part, one call per half on a copy with the other half zeroed: zero suits every
  // reduction, so the copy takes the half's own. Two calls at most.
  template <class F>
  static V TrigLikeHalves(V v, F f) {
    if (!HalvesPart(v)) return f(v);
    return _mm512_mask_blend_pd(kHigh, f(_mm512_maskz_mov_pd(kLow, v)),
                                f(_mm512_maskz_mov_pd(kHigh, v)));
  }
};

}  // namespace batch
