// Compiled with -mavx2 -mfma: call nothing here on a processor without them. n must be a
// multiple of 4. The same guards and operation order as the programs, so the
// results are the fast mode's bits.
#include "bench/expression_reference_fast.h"

#include <immintrin.h>
#include <sleef.h>

namespace reference_fast {
namespace {

using V = __m256d;

// The unaligned load matters because the benchmark passes std::vector data, which need not start
// on a 32-byte boundary.
V load(const double* p) { return _mm256_loadu_pd(p); }
V all(double v) { return _mm256_set1_pd(v); }

// 2*sin(x*y/4)
void defaultSurface(const double* x, const double* y, const double*, double* out, std::size_t n) {
  // Each step reads and writes four whole doubles, with no scalar tail: n = 6 would touch elements
  // 6 and 7. The benchmark passes n / 4 * 4 for this reason.
  for (std::size_t i = 0; i < n; i += 4) {
    const V t = _mm256_div_pd(_mm256_mul_pd(load(x + i), load(y + i)), all(4.0));
    _mm256_storeu_pd(out + i, _mm256_mul_pd(all(2.0), Sleef_sind4_u10avx2(t)));
  }
}

// sin(x)*cos(y)+sin(y)*cos(z)+sin(z)*cos(x)
void gyroid(const double* x, const double* y, const double* z, double* out, std::size_t n) {
  for (std::size_t i = 0; i < n; i += 4) {
    // One call yields both results, the sine in .x and the cosine in .y, so three calls cover the
    // six functions.
    const Sleef___m256d_2 a = Sleef_sincosd4_u10avx2(load(x + i));
    const Sleef___m256d_2 b = Sleef_sincosd4_u10avx2(load(y + i));
    const Sleef___m256d_2 c = Sleef_sincosd4_u10avx2(load(z + i));
    // The first two products are added before the third, keeping the left-to-right order of the
    // text and so its rounding.
    const V sum = _mm256_add_pd(_mm256_mul_pd(a.x, b.y), _mm256_mul_pd(b.x, c.y));
    _mm256_storeu_pd(out + i, _mm256_add_pd(sum, _mm256_mul_pd(c.x, a.y)));
  }
}

// atan2(y, x)*0.5-z
void helicoid(const double* x, const double* y, const double* z, double* out, std::size_t n) {
  for (std::size_t i = 0; i < n; i += 4) {
    const V t = _mm256_mul_pd(Sleef_atan2d4_u10avx2(load(y + i), load(x + i)), all(0.5));
    _mm256_storeu_pd(out + i, _mm256_sub_pd(t, load(z + i)));
  }
}

// hypot(x, y)-abs(z)
void cone(const double* x, const double* y, const double* z, double* out, std::size_t n) {
  for (std::size_t i = 0; i < n; i += 4) {
    const V h = Sleef_hypotd4_u05avx2(load(x + i), load(y + i));
    // -0.0 has only its sign bit set, so andnot clears that bit of z and leaves the absolute
    // value.
    _mm256_storeu_pd(out + i, _mm256_sub_pd(h, _mm256_andnot_pd(all(-0.0), load(z + i))));
  }
}

// exp(-(x^2+y^2)/2)-z
void gaussian(const double* x, const double* y, const double* z, double* out, std::size_t n) {
  for (std::size_t i = 0; i < n; i += 4) {
    const V a = load(x + i), b = load(y + i);
    // Separate multiplies and adds round after each operation. A fused multiply-add would round
    // once and could give other bits.
    const V s = _mm256_add_pd(_mm256_mul_pd(a, a), _mm256_mul_pd(b, b));
    // The xor flips the sign bit, negating s before the division; for x = y = 1 the exponent is -2
    // / 2 = -1.
    const V e = Sleef_expd4_u10avx2(_mm256_div_pd(_mm256_xor_pd(s, all(-0.0)), all(2.0)));
    _mm256_storeu_pd(out + i, _mm256_sub_pd(e, load(z + i)));
  }
}

// 2*sin(x*25/3)
void sineTo25(const double* x, const double*, const double*, double* out, std::size_t n) {
  for (std::size_t i = 0; i < n; i += 4) {
    const V t = _mm256_div_pd(_mm256_mul_pd(load(x + i), all(25.0)), all(3.0));
    _mm256_storeu_pd(out + i, _mm256_mul_pd(all(2.0), Sleef_sind4_u10avx2(t)));
  }
}

// 2*sin(c1*c2/4) with c1 = x*10/3, c2 = y*10/3
void defaultWholeBox(const double* x, const double* y, const double*, double* out, std::size_t n) {
  for (std::size_t i = 0; i < n; i += 4) {
    const V c1 = _mm256_div_pd(_mm256_mul_pd(load(x + i), all(10.0)), all(3.0));
    const V c2 = _mm256_div_pd(_mm256_mul_pd(load(y + i), all(10.0)), all(3.0));
    // The scaled coordinates are multiplied first and divided by 4 last; merging the constants
    // into one factor would change the rounding.
    const V t = _mm256_div_pd(_mm256_mul_pd(c1, c2), all(4.0));
    _mm256_storeu_pd(out + i, _mm256_mul_pd(all(2.0), Sleef_sind4_u10avx2(t)));
  }
}

}  // namespace

// Null tells the benchmark to use the plain C++ time as the divisor and to check the fast results
// against Evaluate() instead. Row 4 gives defaultSurface, row 6 is null although its expression
// takes a square root, and row 12 is past the table and also null. A new case needs its entry at
// the same position here.
Kernel Find(std::size_t row) {
  // In the order of kExpressionCases.
  static constexpr Kernel kKernels[] = {nullptr,        nullptr,  nullptr,  nullptr,
                                        defaultSurface, gyroid,   nullptr,  helicoid,
                                        cone,           gaussian, sineTo25, defaultWholeBox};
  return row < sizeof kKernels / sizeof kKernels[0] ? kKernels[row] : nullptr;
}

}  // namespace reference_fast
