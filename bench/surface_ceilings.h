/*
 * Evaluates four fixed surface functions in two ways: over arrays of points with the values
 * stored, and along one grid row with only the count of non-negative values returned. Each way has
 * a plain, an AVX2 and an AVX-512 form, gathered per surface in a constant table whose For picks
 * one by instruction set. For looks only at whether a form was built, so a caller must ask Has
 * about the processor before running a vector form. The hand-vectorised forms work in groups of 4
 * or 8 points and pass the remainder to the plain code. No state is kept between calls.
 */
#pragma once

// The ceilings of the benchmarks: the F of each benchmark surface written by hand in C++,
// in the operations of its compiled program, plain and vectorised with SLEEF's vector
// functions (the library behind the fast math mode, 1 ulp) for AVX2 and for AVX-512.
// A benchmark compares what the program does against as many values of these.

#include <cmath>
#include <cstddef>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
// Declared here since sleef.h declares them only to files compiled for the instruction set.
extern "C" __m256d Sleef_sind4_u10avx2(__m256d);
// Stands in for SLEEF's own pair type, so the layout must match it: sine first, cosine second.
// With C linkage the linker checks no types, and swapping the members would silently exchange the
// two results.
struct SleefSinCos4 {
  __m256d sin, cos;
};
extern "C" SleefSinCos4 Sleef_sincosd4_u10avx2(__m256d);
extern "C" __m512d Sleef_sind8_u10avx512f(__m512d);
// The eight-lane counterpart, with the same fixed order of members.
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

// True if this processor can run the kernels of isa. Outside x86-64 the checks are compiled out
// and only Plain is accepted.
inline bool Has(Isa isa) {
#if defined(__x86_64__)
  // Makes the queries below valid even when this runs before the program's constructors, as in a
  // static initialiser.
  __builtin_cpu_init();
  // FMA is asked for as well because the AVX2 kernels are compiled with target "avx2,fma", so the
  // compiler may put fused instructions anywhere in them.
  if (isa == Isa::Avx2) return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  // The AVX-512 kernels are compiled for the foundation set alone, so no further extension needs
  // checking.
  if (isa == Isa::Avx512) return __builtin_cpu_supports("avx512f");
#endif
  return isa == Isa::Plain;
}

// ---- Plain ----

inline void DefaultPlain(const double* x, const double* y, const double*, double* out,
                         std::size_t n) {
  // z is not used, but the parameter stays so that the function fits Kernel. For x = 2 and y = 3
  // the value is 2 * sin(1.5), about 1.995.
  for (std::size_t i = 0; i < n; ++i) out[i] = 2 * std::sin(x[i] * y[i] / 4);
}

inline void TorusPlain(const double* x, const double* y, const double* z, double* out,
                       std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    // Distance from the z axis less the ring's radius of 6.
    const double a = std::sqrt(x[i] * x[i] + y[i] * y[i]) - 6;
    // 6.25 is the square of the tube's radius, 2.5. The point (8.5, 0, 0) gives a = 2.5 and F = 0,
    // on the surface; (6, 0, 0) in the middle of the tube gives -6.25.
    out[i] = a * a + z[i] * z[i] - 6.25;
  }
}

// Each coordinate's sine and cosine are both needed, which is what the vector forms exploit with
// one paired call per coordinate. At (pi/2, 0, 0) only the first product remains and F is 1.
inline void GyroidPlain(const double* x, const double* y, const double* z, double* out,
                        std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    out[i] = std::sin(x[i]) * std::cos(y[i]) + std::sin(y[i]) * std::cos(z[i]) +
             std::sin(z[i]) * std::cos(x[i]);
}

inline constexpr double kPhi = 1.6180339887498949;  // C1 = (1+sqrt(5))/2
// About 2.618, equal to kPhi + 1 apart from rounding.
inline constexpr double kPhi2 = kPhi * kPhi;        // C2 = C1^2
// About 4.236.
inline constexpr double kBarthC3 = 1 + 2 * kPhi;    // C3 = 1+2*C1

// One point of the Barth sextic. The plain, AVX2 and AVX-512 array loops all call it, as do the
// row counts for columns handled singly, so a change here must be repeated in the vector row
// bodies, which spell the formula out themselves.
inline double Barth(double x, double y, double z) {
  // Only squares enter the formula, so the sign of a coordinate has no effect.
  const double xx = x * x, yy = y * y, zz = z * z;
  const double s = xx + yy + zz - 1;
  // At the origin the product is 0 and s is -1, giving about -4.236. At (1, 0, 0) the second
  // factor and s are both 0, so F is 0.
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
  // Declared outside the loop because the remainder call needs the position where the full groups
  // ended.
  std::size_t i = 0;
  const __m256d two = _mm256_set1_pd(2), four = _mm256_set1_pd(4);
  // Written as i + 4 <= n since the sizes are unsigned and n - 4 would wrap for n below 4. With n
  // = 10 the groups start at 0 and 4, i ends at 8 and 2 points remain.
  for (; i + 4 <= n; i += 4) {
    // The unaligned loads and stores in these kernels let the arrays start at any double.
    const __m256d t =
        _mm256_div_pd(_mm256_mul_pd(_mm256_loadu_pd(x + i), _mm256_loadu_pd(y + i)), four);
    _mm256_storeu_pd(out + i, _mm256_mul_pd(two, Sleef_sind4_u10avx2(t)));
  }
  // The remaining points go through std::sin instead of SLEEF, so their last bits can differ from
  // what a full group would give. With nothing left, n - i is 0 and the call does nothing.
  DefaultPlain(x + i, y + i, z, out + i, n - i);
}

__attribute__((target("avx2,fma"))) inline void TorusAvx2(const double* x, const double* y,
                                                          const double* z, double* out,
                                                          std::size_t n) {
  std::size_t i = 0;
  // Here c2 is the tube's radius already squared, as in TorusPlain.
  const __m256d six = _mm256_set1_pd(6), c2 = _mm256_set1_pd(6.25);
  for (; i + 4 <= n; i += 4) {
    const __m256d a = _mm256_loadu_pd(x + i), b = _mm256_loadu_pd(y + i),
                  c = _mm256_loadu_pd(z + i);
    // The same steps as the plain form, but the compiler may fuse a multiplication with an
    // addition under this target, so results need not match bit for bit.
    const __m256d r =
        _mm256_sub_pd(_mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(a, a), _mm256_mul_pd(b, b))), six);
    _mm256_storeu_pd(out + i,
                     _mm256_sub_pd(_mm256_add_pd(_mm256_mul_pd(r, r), _mm256_mul_pd(c, c)), c2));
  }
  // At most 3 points are left here.
  TorusPlain(x + i, y + i, z + i, out + i, n - i);
}

__attribute__((target("avx2,fma"))) inline void GyroidAvx2(const double* x, const double* y,
                                                           const double* z, double* out,
                                                           std::size_t n) {
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    // Sine and cosine of each coordinate together, as the batch evaluator pairs them.
    const SleefSinCos4 a = Sleef_sincosd4_u10avx2(_mm256_loadu_pd(x + i));
    // Three paired calls replace the six separate sines and cosines of the plain form.
    const SleefSinCos4 b = Sleef_sincosd4_u10avx2(_mm256_loadu_pd(y + i));
    const SleefSinCos4 c = Sleef_sincosd4_u10avx2(_mm256_loadu_pd(z + i));
    // Summed in the plain form's order, the first two products and then the third, since
    // floating-point addition is not associative.
    const __m256d s =
        _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(a.sin, b.cos), _mm256_mul_pd(b.sin, c.cos)),
                      _mm256_mul_pd(c.sin, a.cos));
    _mm256_storeu_pd(out + i, s);
  }
  GyroidPlain(x + i, y + i, z + i, out + i, n - i);
}

// Barth is ordinary scalar code. Inlining it into a function with this target lets the compiler
// use the wider registers, and it also takes care of the remainder, so there is no explicit tail.
// The gain depends on optimisation being on.
__attribute__((target("avx2,fma"))) inline void BarthAvx2(const double* x, const double* y,
                                                          const double* z, double* out,
                                                          std::size_t n) {
  // The compiler vectorises this loop.
  for (std::size_t i = 0; i < n; ++i) out[i] = Barth(x[i], y[i], z[i]);
}

// ---- AVX-512 ----

// _mm512_sqrt_pd with a defined source: GCC 12 warns about the undefined one it uses.
__attribute__((target("avx512f"))) inline __m512d Sqrt512(__m512d v) {
  // The mask has all eight bits set, so every lane receives its square root and nothing of the
  // source operand shows through.
  return _mm512_mask_sqrt_pd(v, static_cast<__mmask8>(0xFF), v);
}

__attribute__((target("avx512f"))) inline void DefaultAvx512(const double* x, const double* y,
                                                             const double* z, double* out,
                                                             std::size_t n) {
  std::size_t i = 0;
  const __m512d two = _mm512_set1_pd(2), four = _mm512_set1_pd(4);
  // Eight doubles fill a register: n = 20 gives groups at 0 and 8, and the last 4 points go to the
  // plain form.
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
    // r is the signed distance from the ring's radius; it is squared below, so its sign drops out.
    const __m512d r =
        _mm512_sub_pd(Sqrt512(_mm512_add_pd(_mm512_mul_pd(a, a), _mm512_mul_pd(b, b))), six);
    _mm512_storeu_pd(out + i,
                     _mm512_sub_pd(_mm512_add_pd(_mm512_mul_pd(r, r), _mm512_mul_pd(c, c)), c2));
  }
  // Up to 7 points are left, more than in the AVX2 form, so short arrays spend a larger share of
  // their time in plain code.
  TorusPlain(x + i, y + i, z + i, out + i, n - i);
}

__attribute__((target("avx512f"))) inline void GyroidAvx512(const double* x, const double* y,
                                                            const double* z, double* out,
                                                            std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    // Sine and cosine come from one call per coordinate, eight lanes at a time.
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

// Same source as BarthAvx2; only the target differs, and the vector width is left to the compiler.
__attribute__((target("avx512f"))) inline void BarthAvx512(const double* x, const double* y,
                                                           const double* z, double* out,
                                                           std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[i] = Barth(x[i], y[i], z[i]);
}
#endif

// The kernels of one surface.
struct Kernels {
  // The vector pointers are null where those forms are not built; plain must be set, being the
  // fallback.
  Kernel plain, avx2, avx512;
  Kernel For(Isa isa) const {
    // A missing form falls straight back to plain: Avx512 with a null avx512 does not try avx2.
    // The processor is not consulted here, so Has must come first.
    return isa == Isa::Avx512 && avx512 ? avx512 : isa == Isa::Avx2 && avx2 ? avx2 : plain;
  }
};

#if defined(__x86_64__)
inline constexpr Kernels kDefault{DefaultPlain, DefaultAvx2, DefaultAvx512};
inline constexpr Kernels kTorus{TorusPlain, TorusAvx2, TorusAvx512};
inline constexpr Kernels kGyroid{GyroidPlain, GyroidAvx2, GyroidAvx512};
inline constexpr Kernels kBarth{BarthPlain, BarthAvx2, BarthAvx512};
#else
// With null vector forms For returns plain for any isa, so callers need no platform test of their
// own.
inline constexpr Kernels kDefault{DefaultPlain, nullptr, nullptr};
inline constexpr Kernels kTorus{TorusPlain, nullptr, nullptr};
inline constexpr Kernels kGyroid{GyroidPlain, nullptr, nullptr};
inline constexpr Kernels kBarth{BarthPlain, nullptr, nullptr};
#endif

// ---- Row ceilings: the tight ones ----
//
// One row of a plot's grid at a time, every value in registers: x, y and z are formed
// from the row's u parts as the engine forms them, ((u part) + (v part)) + (w part), F
// is computed and its sign counted, and nothing but the u parts is read from memory or
// written to it. What a row costs at the very least, for orvane_render_bench.

struct Row {
  // Borrowed pointers, each to at least n doubles that must stay valid during the call.
  const double* u[3];  // the u part of each coordinate, column by column
  // Constant along the row, so a kernel adds it to every column. A u part of 0.5 with v = -3 and w
  // = 1 gives the coordinate (0.5 - 3) + 1 = -1.5.
  double v[3];         // the row's v part of each coordinate
  double w[3];         // the plane's w part
  std::size_t n;
};

// The number of columns of the row where F >= 0 (not a number counts as F < 0).
using RowKernel = unsigned long long (*)(const Row&);

// Single-point forms, in the signature that RowPlain takes as its template argument. They must
// keep the formulas of the array kernels, or the two kinds of ceiling would measure different
// functions.
inline double DefaultAt(double x, double y, double) { return 2 * std::sin(x * y / 4); }
inline double TorusAt(double x, double y, double z) {
  const double a = std::sqrt(x * x + y * y) - 6;
  return a * a + z * z - 6.25;
}
inline double GyroidAt(double x, double y, double z) {
  return std::sin(x) * std::cos(y) + std::sin(y) * std::cos(z) + std::sin(z) * std::cos(x);
}

// F is a template argument and not a run-time pointer, so the compiler can inline it into the
// loop. The vector row kernels also call this for their last columns.
template <double (*F)(double, double, double)>
unsigned long long RowPlain(const Row& r) {
  // Each comparison adds 1 or 0; a comparison with a NaN is false and adds 0. An empty row returns
  // 0.
  unsigned long long count = 0;
  for (std::size_t i = 0; i < r.n; ++i)
    count += F((r.u[0][i] + r.v[0]) + r.w[0], (r.u[1][i] + r.v[1]) + r.w[1],
               (r.u[2][i] + r.v[2]) + r.w[2]) >= 0;
  return count;
}

#if defined(__x86_64__)
// The body of a row ceiling: `V` the vector type (GCC's vector operators on it), `W` its
// lanes, `BODY` computes f from x, y, z; the last columns go through the plain F.
#define ORVANE_ROW_CEILING(name, isa, V, W, plainF, BODY)                                  \
  __attribute__((target(isa))) inline unsigned long long name(const Row& r) {              \
    typedef long long Mask __attribute__((vector_size(sizeof(V))));                        \
    Mask count = {};                                                                       \
    std::size_t i = 0;                                                                     \
    for (; i + W <= r.n; i += W) {                                                         \
      V x, y, z;                                                                           \
      std::memcpy(&x, r.u[0] + i, sizeof x);                                               \
      std::memcpy(&y, r.u[1] + i, sizeof y);                                               \
      std::memcpy(&z, r.u[2] + i, sizeof z);                                               \
      x = (x + r.v[0]) + r.w[0];                                                           \
      y = (y + r.v[1]) + r.w[1];                                                           \
      z = (z + r.v[2]) + r.w[2];                                                           \
      V f;                                                                                 \
      BODY;                                                                                \
      count -= (f >= 0.0);                                                                 \
    }                                                                                      \
    unsigned long long total = 0;                                                          \
    for (int l = 0; l < W; ++l) total += static_cast<unsigned long long>(count[l]);        \
    Row rest = r;                                                                          \
    for (int k = 0; k < 3; ++k) rest.u[k] += i;                                            \
    rest.n -= i;                                                                           \
    return total + RowPlain<plainF>(rest);                                                 \
  }

// clang-format off
ORVANE_ROW_CEILING(DefaultRowAvx2, "avx2,fma", __m256d, 4, DefaultAt,
                   f = 2.0 * Sleef_sind4_u10avx2((x * y) / 4.0))
ORVANE_ROW_CEILING(TorusRowAvx2, "avx2,fma", __m256d, 4, TorusAt,
                   const __m256d a = _mm256_sqrt_pd(x * x + y * y) - 6.0;
                   f = (a * a + z * z) - 6.25)
ORVANE_ROW_CEILING(GyroidRowAvx2, "avx2,fma", __m256d, 4, GyroidAt,
                   const SleefSinCos4 a = Sleef_sincosd4_u10avx2(x);
                   const SleefSinCos4 b = Sleef_sincosd4_u10avx2(y);
                   const SleefSinCos4 c = Sleef_sincosd4_u10avx2(z);
                   f = (a.sin * b.cos + b.sin * c.cos) + c.sin * a.cos)
ORVANE_ROW_CEILING(BarthRowAvx2, "avx2,fma", __m256d, 4, Barth,
                   const __m256d xx = x * x; const __m256d yy = y * y; const __m256d zz = z * z;
                   const __m256d s = ((xx + yy) + zz) - 1.0;
                   f = 4.0 * (kPhi2 * xx - yy) * (kPhi2 * yy - zz) * (kPhi2 * zz - xx) -
                       kBarthC3 * (s * s))
ORVANE_ROW_CEILING(DefaultRowAvx512, "avx512f", __m512d, 8, DefaultAt,
                   f = 2.0 * Sleef_sind8_u10avx512f((x * y) / 4.0))
ORVANE_ROW_CEILING(TorusRowAvx512, "avx512f", __m512d, 8, TorusAt,
                   const __m512d a = Sqrt512(x * x + y * y) - 6.0;
                   f = (a * a + z * z) - 6.25)
ORVANE_ROW_CEILING(GyroidRowAvx512, "avx512f", __m512d, 8, GyroidAt,
                   const SleefSinCos8 a = Sleef_sincosd8_u10avx512f(x);
                   const SleefSinCos8 b = Sleef_sincosd8_u10avx512f(y);
                   const SleefSinCos8 c = Sleef_sincosd8_u10avx512f(z);
                   f = (a.sin * b.cos + b.sin * c.cos) + c.sin * a.cos)
ORVANE_ROW_CEILING(BarthRowAvx512, "avx512f", __m512d, 8, Barth,
                   const __m512d xx = x * x; const __m512d yy = y * y; const __m512d zz = z * z;
                   const __m512d s = ((xx + yy) + zz) - 1.0;
                   f = 4.0 * (kPhi2 * xx - yy) * (kPhi2 * yy - zz) * (kPhi2 * zz - xx) -
                       kBarthC3 * (s * s))
// clang-format on
#undef ORVANE_ROW_CEILING
#endif

// The row ceilings of one surface.
struct RowKernels {
  // As in Kernels, a null pointer marks a vector form that is not built.
  RowKernel plain, avx2, avx512;
  // Chooses as Kernels::For does, with plain as the only fallback and no check of the processor.
  RowKernel For(Isa isa) const {
    return isa == Isa::Avx512 && avx512 ? avx512 : isa == Isa::Avx2 && avx2 ? avx2 : plain;
  }
};

#if defined(__x86_64__)
// In the vector forms a true comparison sets a lane to -1, so subtracting the mask adds 1 to that
// lane's count. The lanes are summed after the loop and the remaining columns are counted by
// RowPlain with the same F.
inline constexpr RowKernels kDefaultRow{RowPlain<DefaultAt>, DefaultRowAvx2, DefaultRowAvx512};
inline constexpr RowKernels kTorusRow{RowPlain<TorusAt>, TorusRowAvx2, TorusRowAvx512};
inline constexpr RowKernels kGyroidRow{RowPlain<GyroidAt>, GyroidRowAvx2, GyroidRowAvx512};
inline constexpr RowKernels kBarthRow{RowPlain<Barth>, BarthRowAvx2, BarthRowAvx512};
#else
// Only the scalar counts exist here, matching Has, which refuses both vector sets on these
// platforms.
inline constexpr RowKernels kDefaultRow{RowPlain<DefaultAt>, nullptr, nullptr};
inline constexpr RowKernels kTorusRow{RowPlain<TorusAt>, nullptr, nullptr};
inline constexpr RowKernels kGyroidRow{RowPlain<GyroidAt>, nullptr, nullptr};
inline constexpr RowKernels kBarthRow{RowPlain<Barth>, nullptr, nullptr};
#endif

}  // namespace ceiling
