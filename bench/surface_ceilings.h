/*
 * Evaluates four fixed surfaces over arrays of points, each in a plain, a four-lane and an
 * eight-lane form behind one function signature. A caller asks Has whether the processor can run
 * an Isa, takes the matching pointer from a surface's Kernels table with For, and calls it with
 * the coordinate arrays, the output array and the count. Has must come first, since For looks only
 * at which pointers are set. The hand-written vector kernels work through whole groups of points
 * and pass the remainder to the plain kernel of the same surface. Off x86-64 the tables hold plain
 * kernels alone.
 */
#pragma once

// The ceilings of the benchmarks: the F of each benchmark surface written by hand in C++,
// in the operations of its compiled program, plain and vectorised with SLEEF's vector
// functions (the library behind the fast math mode, 1 ulp) for AVX2 and for AVX-512.
// A benchmark compares what the program does against as many values of these.

#include <cmath>
#include <cstddef>

#if defined(__x86_64__)
#include <immintrin.h>
// Declared here since sleef.h declares them only to files compiled for the instruction set.
extern "C" __m256d Sleef_sind4_u10avx2(__m256d);
// SLEEF returns the pair by value with the sines first and the cosines second, so the order and
// types of these members must match its own two-vector struct. Swapping them would still compile
// and give wrong values.
struct SleefSinCos4 {
  __m256d sin, cos;
};
extern "C" SleefSinCos4 Sleef_sincosd4_u10avx2(__m256d);
extern "C" __m512d Sleef_sind8_u10avx512f(__m512d);
struct SleefSinCos8 {
  __m512d sin, cos;
};
extern "C" SleefSinCos8 Sleef_sincosd8_u10avx512f(__m512d);
#endif

namespace ceiling {

using Kernel = void (*)(const double*, const double*, const double*, double*, std::size_t);

// Which vector unit a kernel uses.
enum class Isa { Plain, Avx2, Avx512 };

inline const char* IsaName(Isa isa) {
  return isa == Isa::Avx512 ? "AVX-512" : isa == Isa::Avx2 ? "AVX2" : "plain";
}

// Elsewhere than x86-64 the whole test shrinks to the last line, so both vector units report false
// there.
inline bool Has(Isa isa) {
#if defined(__x86_64__)
  // Fills the processor data that __builtin_cpu_supports reads; it matters if Has is called from
  // initialisation that runs before the runtime has done so.
  __builtin_cpu_init();
  // The AVX2 kernels are compiled for avx2 and fma together, so a processor with only one of them
  // could stop on an illegal instruction.
  if (isa == Isa::Avx2) return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  if (isa == Isa::Avx512) return __builtin_cpu_supports("avx512f");
#endif
  return isa == Isa::Plain;
}

// ---- Plain ----

inline void DefaultPlain(const double* x, const double* y, const double*, double* out,
                         std::size_t n) {
  // For x = 2, y = 3 the sine is taken of 6/4 = 1.5, giving about 1.995. The z parameter is
  // unnamed because the surface doesn't depend on it; it stays so that the function fits Kernel.
  for (std::size_t i = 0; i < n; ++i) out[i] = 2 * std::sin(x[i] * y[i] / 4);
}

// The radii are 6 and 2.5, the latter present as its square 6.25. The value is negative inside the
// tube: (3, 4, 0) gives a = 5 - 6 = -1 and 1 + 0 - 6.25 = -5.25, while (8.5, 0, 0) gives exactly
// 0.
inline void TorusPlain(const double* x, const double* y, const double* z, double* out,
                       std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const double a = std::sqrt(x[i] * x[i] + y[i] * y[i]) - 6;
    out[i] = a * a + z[i] * z[i] - 6.25;
  }
}

inline void GyroidPlain(const double* x, const double* y, const double* z, double* out,
                        std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    out[i] = std::sin(x[i]) * std::cos(y[i]) + std::sin(y[i]) * std::cos(z[i]) +
             std::sin(z[i]) * std::cos(x[i]);
}

// Since phi^2 = phi + 1, the derived constants come to about 2.618 and 4.236; all three are fixed
// at compile time and cost nothing per point.
inline constexpr double kPhi = 1.6180339887498949;  // C1 = (1+sqrt(5))/2
inline constexpr double kPhi2 = kPhi * kPhi;        // C2 = C1^2
inline constexpr double kBarthC3 = 1 + 2 * kPhi;    // C3 = 1+2*C1

// One formula serves all three Barth kernels, and must be inlined into their loops to be compiled
// for their instruction sets. Only squares of the coordinates enter, so signs don't matter. At (1,
// 0, 0) both s and the second factor are 0, so F is 0; at the origin s = -1 and F is about -4.236.
inline double Barth(double x, double y, double z) {
  const double xx = x * x, yy = y * y, zz = z * z;
  const double s = xx + yy + zz - 1;
  return 4 * (kPhi2 * xx - yy) * (kPhi2 * yy - zz) * (kPhi2 * zz - xx) - kBarthC3 * (s * s);
}

inline void BarthPlain(const double* x, const double* y, const double* z, double* out,
                       std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[i] = Barth(x[i], y[i], z[i]);
}

#if defined(__x86_64__)
// ---- AVX2 ----

__attribute__((target("avx2,fma"))) inline void DefaultAvx2(const double* x, const double* y,
                                                            const double* z, double* out,
                                                            std::size_t n) {
  // Declared outside the loop because the tail call starts where the loop stops.
  std::size_t i = 0;
  const __m256d two = _mm256_set1_pd(2), four = _mm256_set1_pd(4);
  // The bound keeps each load and store inside the arrays: with n = 10 the loop runs at 0 and 4
  // and leaves points 8 and 9. Below four points it doesn't run at all.
  for (; i + 4 <= n; i += 4) {
    const __m256d t =
        _mm256_div_pd(_mm256_mul_pd(_mm256_loadu_pd(x + i), _mm256_loadu_pd(y + i)), four);
    _mm256_storeu_pd(out + i, _mm256_mul_pd(two, Sleef_sind4_u10avx2(t)));
  }
  // The tail uses the standard library's sine, so its last bits may differ from what SLEEF gives
  // in the loop. z needs no offset here because DefaultPlain ignores it.
  DefaultPlain(x + i, y + i, z, out + i, n - i);
}

__attribute__((target("avx2,fma"))) inline void TorusAvx2(const double* x, const double* y,
                                                          const double* z, double* out,
                                                          std::size_t n) {
  std::size_t i = 0;
  const __m256d six = _mm256_set1_pd(6), c2 = _mm256_set1_pd(6.25);
  for (; i + 4 <= n; i += 4) {
    const __m256d a = _mm256_loadu_pd(x + i), b = _mm256_loadu_pd(y + i),
                  c = _mm256_loadu_pd(z + i);
    // Here r is what TorusPlain calls a; the vector named a holds four x values.
    const __m256d r =
        _mm256_sub_pd(_mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(a, a), _mm256_mul_pd(b, b))), six);
    _mm256_storeu_pd(out + i,
                     _mm256_sub_pd(_mm256_add_pd(_mm256_mul_pd(r, r), _mm256_mul_pd(c, c)), c2));
  }
  TorusPlain(x + i, y + i, z + i, out + i, n - i);
}

__attribute__((target("avx2,fma"))) inline void GyroidAvx2(const double* x, const double* y,
                                                           const double* z, double* out,
                                                           std::size_t n) {
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    // Sine and cosine of each coordinate together, as the batch evaluator pairs them.
    const SleefSinCos4 a = Sleef_sincosd4_u10avx2(_mm256_loadu_pd(x + i));
    const SleefSinCos4 b = Sleef_sincosd4_u10avx2(_mm256_loadu_pd(y + i));
    const SleefSinCos4 c = Sleef_sincosd4_u10avx2(_mm256_loadu_pd(z + i));
    // Adds the products in the same left-to-right order as GyroidPlain; another grouping would
    // round differently.
    const __m256d s =
        _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(a.sin, b.cos), _mm256_mul_pd(b.sin, c.cos)),
                      _mm256_mul_pd(c.sin, a.cos));
    _mm256_storeu_pd(out + i, s);
  }
  GyroidPlain(x + i, y + i, z + i, out + i, n - i);
}

__attribute__((target("avx2,fma"))) inline void BarthAvx2(const double* x, const double* y,
                                                          const double* z, double* out,
                                                          std::size_t n) {
  // The compiler vectorises this loop.
  for (std::size_t i = 0; i < n; ++i) out[i] = Barth(x[i], y[i], z[i]);
}

// ---- AVX-512 ----

// _mm512_sqrt_pd with a defined source: GCC 12 warns about the undefined one it uses.
__attribute__((target("avx512f"))) inline __m512d Sqrt512(__m512d v) {
  // All eight mask bits are set, so each lane takes the computed root and the source operand never
  // shows through.
  return _mm512_mask_sqrt_pd(v, static_cast<__mmask8>(0xFF), v);
}

__attribute__((target("avx512f"))) inline void DefaultAvx512(const double* x, const double* y,
                                                             const double* z, double* out,
                                                             std::size_t n) {
  std::size_t i = 0;
  const __m512d two = _mm512_set1_pd(2), four = _mm512_set1_pd(4);
  // Eight points a step, so up to seven are left over: n = 20 runs at 0 and 8 and leaves four from
  // index 16.
  for (; i + 8 <= n; i += 8) {
    const __m512d t =
        _mm512_div_pd(_mm512_mul_pd(_mm512_loadu_pd(x + i), _mm512_loadu_pd(y + i)), four);
    _mm512_storeu_pd(out + i, _mm512_mul_pd(two, Sleef_sind8_u10avx512f(t)));
  }
  DefaultPlain(x + i, y + i, z, out + i, n - i);
}

__attribute__((target("avx512f"))) inline void TorusAvx512(const double* x, const double* y,
                                                           const double* z, double* out,
                                                           std::size_t n) {
  std::size_t i = 0;
  const __m512d six = _mm512_set1_pd(6), c2 = _mm512_set1_pd(6.25);
  for (; i + 8 <= n; i += 8) {
    const __m512d a = _mm512_loadu_pd(x + i), b = _mm512_loadu_pd(y + i),
                  c = _mm512_loadu_pd(z + i);
    const __m512d r =
        _mm512_sub_pd(Sqrt512(_mm512_add_pd(_mm512_mul_pd(a, a), _mm512_mul_pd(b, b))), six);
    _mm512_storeu_pd(out + i,
                     _mm512_sub_pd(_mm512_add_pd(_mm512_mul_pd(r, r), _mm512_mul_pd(c, c)), c2));
  }
  TorusPlain(x + i, y + i, z + i, out + i, n - i);
}

__attribute__((target("avx512f"))) inline void GyroidAvx512(const double* x, const double* y,
                                                            const double* z, double* out,
                                                            std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const SleefSinCos8 a = Sleef_sincosd8_u10avx512f(_mm512_loadu_pd(x + i));
    const SleefSinCos8 b = Sleef_sincosd8_u10avx512f(_mm512_loadu_pd(y + i));
    const SleefSinCos8 c = Sleef_sincosd8_u10avx512f(_mm512_loadu_pd(z + i));
    const __m512d s =
        _mm512_add_pd(_mm512_add_pd(_mm512_mul_pd(a.sin, b.cos), _mm512_mul_pd(b.sin, c.cos)),
                      _mm512_mul_pd(c.sin, a.cos));
    _mm512_storeu_pd(out + i, s);
  }
  GyroidPlain(x + i, y + i, z + i, out + i, n - i);
}

__attribute__((target("avx512f"))) inline void BarthAvx512(const double* x, const double* y,
                                                           const double* z, double* out,
                                                           std::size_t n) {
  // Differs from BarthPlain only in the target attribute; there is no separate tail because the
  // compiler handles the remainder itself.
  for (std::size_t i = 0; i < n; ++i) out[i] = Barth(x[i], y[i], z[i]);
}
#endif

// The kernels of one surface.
struct Kernels {
  // avx2 and avx512 may be null where no such kernel exists; plain must be set, being what For
  // falls back to.
  Kernel plain, avx2, avx512;
  Kernel For(Isa isa) const {
    // A missing kernel leads straight to plain: asking for Avx512 where that pointer is null
    // doesn't try avx2.
    return isa == Isa::Avx512 && avx512 ? avx512 : isa == Isa::Avx2 && avx2 ? avx2 : plain;
  }
};

#if defined(__x86_64__)
// The initialisers go by position, plain then AVX2 then AVX-512. All have the same type, so the
// compiler wouldn't notice a swap.
inline constexpr Kernels kDefault{DefaultPlain, DefaultAvx2, DefaultAvx512};
inline constexpr Kernels kTorus{TorusPlain, TorusAvx2, TorusAvx512};
inline constexpr Kernels kGyroid{GyroidPlain, GyroidAvx2, GyroidAvx512};
inline constexpr Kernels kBarth{BarthPlain, BarthAvx2, BarthAvx512};
#else
inline constexpr Kernels kDefault{DefaultPlain, nullptr, nullptr};
inline constexpr Kernels kTorus{TorusPlain, nullptr, nullptr};
inline constexpr Kernels kGyroid{GyroidPlain, nullptr, nullptr};
inline constexpr Kernels kBarth{BarthPlain, nullptr, nullptr};
#endif

}  // namespace ceiling
