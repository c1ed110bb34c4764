#pragma once

#include <cstdint>

// Row kernels of the fast engine and the mesher: world coordinates of a row of grid points,
// and the signs of a row of values packed 64 to a word. Each has a plain version and, where
// the processor has AVX2, a vector one that performs the same additions and comparisons lane
// by lane, so the two give the same bits (row_kernels.cpp).

namespace orvane::plot {

// x[i] = (a[i] + va) + wa, and likewise y from b and z from c: a world coordinate as the
// reference engine forms it, u-part + v-part first.
void PlaceRow(const double* a, const double* b, const double* c, double va, double vb, double vc,
              double wa, double wb, double wc, double* x, double* y, double* z, unsigned n);

// PlaceRow for x and y alone.
void PlaceRowXY(const double* a, const double* b, double va, double vb, double wa, double wb,
                double* x, double* y, unsigned n);

// Bit t of bits[k] is set when f[64 k + t] >= 0; not a number counts as F < 0. Bits beyond
// n in the last word are 0.
void PackSigns(const double* f, unsigned n, std::uint64_t* bits);

// Bit t of bits[k] is set when f[64 k + t] is not >= 0: F < 0 or not a number, the
// mesher's solid side (SolidField::Solid). Bits beyond n in the last word are 0.
void PackBelowZero(const double* f, unsigned n, std::uint64_t* bits);

// PackSigns into bits and, in the same pass, bit t of pos[k] set when f[64 k + t] > 0 and
// of neg[k] when it is < 0: a zero and not a number set neither.
void PackAllSigns(const double* f, unsigned n, std::uint64_t* bits, std::uint64_t* pos,
                  std::uint64_t* neg);

}  // namespace orvane::plot
