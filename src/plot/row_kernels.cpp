// Row kernels (row_kernels.h). The AVX2 versions perform the same additions and comparisons
// as the plain ones, lane by lane, so they give the same bits; they only run where the
// processor has AVX2 (asked once, when the program starts).
#include "plot/row_kernels.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>

namespace orvane::plot {
namespace {

// See PlaceRow.
void PlaceRowPlain(const double* __restrict a, const double* __restrict b,
                   const double* __restrict c, double va, double vb, double vc, double wa,
                   double wb, double wc, double* __restrict x, double* __restrict y,
                   double* __restrict z, unsigned n) {
  for (unsigned i = 0; i < n; ++i) {
    // The grouping is part of the result: floating-point addition is not associative, so adding va
    // + wa first could change the last bits. PlaceRowAvx2 groups its sums the same way, and so
    // does CSurfacePlot::PlaceRow with its u, v and w parts.
    x[i] = (a[i] + va) + wa;
    y[i] = (b[i] + vb) + wb;
    z[i] = (c[i] + vc) + wc;
  }
}

// PlaceRowPlain for x and y alone.
void PlaceRowXYPlain(const double* __restrict a, const double* __restrict b, double va, double vb,
                     double wa, double wb, double* __restrict x, double* __restrict y, unsigned n) {
  for (unsigned i = 0; i < n; ++i) {
    x[i] = (a[i] + va) + wa;
    y[i] = (b[i] + vb) + wb;
  }
}

// Bit t of bits[k] is set when f[64 k + t] >= 0; not a number counts as F < 0.
void PackSignsPlain(const double* f, unsigned n, std::uint64_t* bits) {
  // An n of 0 writes no word at all. Otherwise (n + 63) / 64 words are written, so bits needs room
  // for that many.
  for (unsigned word = 0; word * 64 < n; ++word) {
    // The last word may be partial: with n = 130 the counts are 64, 64 and 2, and bits 2 to 63 of
    // the third word stay 0.
    const unsigned count = std::min(64u, n - word * 64);
    std::uint64_t b = 0;
    for (unsigned t = 0; t < count; ++t)
      b |= static_cast<std::uint64_t>(f[word * 64 + t] >= 0) << t;
    bits[word] = b;
  }
}

// Bit t of pos[k] is set when f[64 k + t] > 0, of neg[k] when it is < 0: a zero and not a
// number set neither.
void PackStrictSignsPlain(const double* f, unsigned n, std::uint64_t* pos, std::uint64_t* neg) {
  for (unsigned word = 0; word * 64 < n; ++word) {
    const unsigned count = std::min(64u, n - word * 64);
    std::uint64_t p = 0, m = 0;
    for (unsigned t = 0; t < count; ++t) {
      // The comparison is widened to 64 bits before the shift, since t reaches 63 and a shift of a
      // plain int that far is undefined.
      p |= static_cast<std::uint64_t>(f[word * 64 + t] > 0) << t;
      m |= static_cast<std::uint64_t>(f[word * 64 + t] < 0) << t;
    }
    pos[word] = p;
    neg[word] = m;
  }
}

// PackSigns and PackStrictSigns in one pass over f.
void PackAllSignsPlain(const double* f, unsigned n, std::uint64_t* bits, std::uint64_t* pos,
                       std::uint64_t* neg) {
  PackSignsPlain(f, n, bits);
  PackStrictSignsPlain(f, n, pos, neg);
}

// See PackBelowZero.
void PackBelowZeroPlain(const double* f, unsigned n, std::uint64_t* bits) {
  for (unsigned word = 0; word * 64 < n; ++word) {
    const unsigned count = std::min(64u, n - word * 64);
    std::uint64_t b = 0;
    // Written as a negated >= rather than as < 0 so that not a number sets the bit. For f = {1,
    // -1, NaN} this gives binary 110 where PackSigns gives 001. Inverting the word of PackSigns
    // would not do for a partial word, because it would also set the bits beyond n.
    for (unsigned t = 0; t < count; ++t)
      b |= static_cast<std::uint64_t>(!(f[word * 64 + t] >= 0)) << t;
    bits[word] = b;
  }
}

#if defined(__x86_64__)
// The target attribute allows AVX2 instructions in this function alone, while the rest of the file
// keeps the compiler's ordinary instruction set. It may therefore be called only after kHasAvx2
// has been checked.
__attribute__((target("avx2"))) void PackAllSignsAvx2(const double* f, unsigned n,
                                                      std::uint64_t* bits, std::uint64_t* pos,
                                                      std::uint64_t* neg) {
  const __m256d zero = _mm256_setzero_pd();
  // Only whole words of 64 values are done in vectors; the remainder goes to the plain version.
  const unsigned full = n / 64;
  for (unsigned word = 0; word < full; ++word) {
    const double* g = f + word * 64;
    std::uint64_t b = 0, p = 0, m = 0;
    // Sixteen groups of four doubles fill one word. The lowest lane of a group gives the lowest
    // bit of its mask, so group t = 5 reads g[20] to g[23] and fills bits 20 to 23, the same
    // positions as in the plain loop.
    for (unsigned t = 0; t < 16; ++t) {
      // Ordered comparisons: not a number is none of them.
      const __m256d v = _mm256_loadu_pd(g + 4 * t);
      b |= static_cast<std::uint64_t>(_mm256_movemask_pd(_mm256_cmp_pd(v, zero, _CMP_GE_OQ)))
           << (4 * t);
      p |= static_cast<std::uint64_t>(_mm256_movemask_pd(_mm256_cmp_pd(v, zero, _CMP_GT_OQ)))
           << (4 * t);
      m |= static_cast<std::uint64_t>(_mm256_movemask_pd(_mm256_cmp_pd(v, zero, _CMP_LT_OQ)))
           << (4 * t);
    }
    bits[word] = b;
    pos[word] = p;
    neg[word] = m;
  }
  // The tail starts on a word boundary, so its bit 0 is bit 0 of a fresh word: with n = 130, full
  // is 2 and the last two values go to word 2 of each output.
  if (full * 64 < n)
    PackAllSignsPlain(f + full * 64, n - full * 64, bits + full, pos + full, neg + full);
}

__attribute__((target("avx2"))) void PlaceRowAvx2(const double* __restrict a,
                                                  const double* __restrict b,
                                                  const double* __restrict c, double va, double vb,
                                                  double vc, double wa, double wb, double wc,
                                                  double* __restrict x, double* __restrict y,
                                                  double* __restrict z, unsigned n) {
  const __m256d va4 = _mm256_set1_pd(va), vb4 = _mm256_set1_pd(vb), vc4 = _mm256_set1_pd(vc);
  const __m256d wa4 = _mm256_set1_pd(wa), wb4 = _mm256_set1_pd(wb), wc4 = _mm256_set1_pd(wc);
  unsigned i = 0;
  // The unaligned loads and stores put no alignment demand on the caller's arrays. With n = 10 the
  // loop handles i = 0 and i = 4 and leaves with i = 8.
  for (; i + 4 <= n; i += 4) {
    _mm256_storeu_pd(x + i, _mm256_add_pd(_mm256_add_pd(_mm256_loadu_pd(a + i), va4), wa4));
    _mm256_storeu_pd(y + i, _mm256_add_pd(_mm256_add_pd(_mm256_loadu_pd(b + i), vb4), wb4));
    _mm256_storeu_pd(z + i, _mm256_add_pd(_mm256_add_pd(_mm256_loadu_pd(c + i), vc4), wc4));
  }
  // The 0 to 3 points left over; with none left the plain loop does nothing, so no test is needed.
  PlaceRowPlain(a + i, b + i, c + i, va, vb, vc, wa, wb, wc, x + i, y + i, z + i, n - i);
}

__attribute__((target("avx2"))) void PlaceRowXYAvx2(const double* __restrict a,
                                                    const double* __restrict b, double va,
                                                    double vb, double wa, double wb,
                                                    double* __restrict x, double* __restrict y,
                                                    unsigned n) {
  const __m256d va4 = _mm256_set1_pd(va), vb4 = _mm256_set1_pd(vb);
  const __m256d wa4 = _mm256_set1_pd(wa), wb4 = _mm256_set1_pd(wb);
  unsigned i = 0;
  for (; i + 4 <= n; i += 4) {
    _mm256_storeu_pd(x + i, _mm256_add_pd(_mm256_add_pd(_mm256_loadu_pd(a + i), va4), wa4));
    _mm256_storeu_pd(y + i, _mm256_add_pd(_mm256_add_pd(_mm256_loadu_pd(b + i), vb4), wb4));
  }
  PlaceRowXYPlain(a + i, b + i, va, vb, wa, wb, x + i, y + i, n - i);
}

__attribute__((target("avx2"))) void PackSignsAvx2(const double* f, unsigned n,
                                                   std::uint64_t* bits) {
  const __m256d zero = _mm256_setzero_pd();
  const unsigned full = n / 64;
  for (unsigned word = 0; word < full; ++word) {
    const double* g = f + word * 64;
    std::uint64_t b = 0;
    for (unsigned t = 0; t < 16; ++t) {
      // Ordered comparison: not a number gives 0, as g >= 0 does.
      const int m = _mm256_movemask_pd(_mm256_cmp_pd(_mm256_loadu_pd(g + 4 * t), zero, _CMP_GE_OQ));
      b |= static_cast<std::uint64_t>(m) << (4 * t);
    }
    bits[word] = b;
  }
  if (full * 64 < n) PackSignsPlain(f + full * 64, n - full * 64, bits + full);
}

__attribute__((target("avx2"))) void PackBelowZeroAvx2(const double* f, unsigned n,
                                                       std::uint64_t* bits) {
  const __m256d zero = _mm256_setzero_pd();
  const unsigned full = n / 64;
  for (unsigned word = 0; word < full; ++word) {
    const double* g = f + word * 64;
    std::uint64_t b = 0;
    for (unsigned t = 0; t < 16; ++t) {
      // Unordered "not greater or equal": true for not a number, as !(v >= 0) is.
      const int m =
          _mm256_movemask_pd(_mm256_cmp_pd(_mm256_loadu_pd(g + 4 * t), zero, _CMP_NGE_UQ));
      // The mask is between 0 and 15, so widening it brings in no sign bits, and the last group is
      // shifted by 60.
      b |= static_cast<std::uint64_t>(m) << (4 * t);
    }
    bits[word] = b;
  }
  if (full * 64 < n) PackBelowZeroPlain(f + full * 64, n - full * 64, bits + full);
}

// Set during dynamic initialisation and zero before that, so a kernel called from another file's
// earlier initialiser takes the plain path, with the same bits as result.
const bool kHasAvx2 = __builtin_cpu_supports("avx2");
#else
constexpr bool kHasAvx2 = false;
#endif

}  // namespace

// With a[i] = u * r[0][0], va = v * r[1][0] and wa = w * r[2][0], x[i] is the sum
// CSurfacePlot::PlaceRow forms for X. The outputs must not overlap the inputs or each other: the
// kernels behind this declare every array __restrict.
void PlaceRow(const double* a, const double* b, const double* c, double va, double vb, double vc,
              double wa, double wb, double wc, double* x, double* y, double* z, unsigned n) {
#if defined(__x86_64__)
  if (kHasAvx2) return PlaceRowAvx2(a, b, c, va, vb, vc, wa, wb, wc, x, y, z, n);
#endif
  PlaceRowPlain(a, b, c, va, vb, vc, wa, wb, wc, x, y, z, n);
}

void PlaceRowXY(const double* a, const double* b, double va, double vb, double wa, double wb,
                double* x, double* y, unsigned n) {
#if defined(__x86_64__)
  if (kHasAvx2) return PlaceRowXYAvx2(a, b, va, vb, wa, wb, x, y, n);
#endif
  PlaceRowXYPlain(a, b, va, vb, wa, wb, x, y, n);
}

// A negative zero counts as >= 0 and sets its bit, in both versions.
void PackSigns(const double* f, unsigned n, std::uint64_t* bits) {
#if defined(__x86_64__)
  if (kHasAvx2) return PackSignsAvx2(f, n, bits);
#endif
  PackSignsPlain(f, n, bits);
}

void PackBelowZero(const double* f, unsigned n, std::uint64_t* bits) {
#if defined(__x86_64__)
  if (kHasAvx2) return PackBelowZeroAvx2(f, n, bits);
#endif
  PackBelowZeroPlain(f, n, bits);
}

// For f = {2, 0, -1, NaN} bits is binary 0011, pos 0001 and neg 0100. A value whose bit is clear
// in both pos and neg is thus a zero when bits has it set, and not a number otherwise.
void PackAllSigns(const double* f, unsigned n, std::uint64_t* bits, std::uint64_t* pos,
                  std::uint64_t* neg) {
#if defined(__x86_64__)
  if (kHasAvx2) return PackAllSignsAvx2(f, n, bits, pos, neg);
#endif
  PackAllSignsPlain(f, n, bits, pos, neg);
}

}  // namespace orvane::plot
