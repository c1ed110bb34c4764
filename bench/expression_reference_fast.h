#pragma once

#include <cstddef>

// The benchmark's expressions with the vector math library, written by hand with AVX2
// (expression_reference_fast.cpp): the ceiling for the fast mode of EvaluateBatch().
// Null for the rows without functions (the plain C++ of expression_reference.h is
// vectorized by the compiler already). Only for a processor with AVX2 and FMA.

namespace reference_fast {

using Kernel = void (*)(const double* x, const double* y, const double* z, double* out,
                        std::size_t n);

// The kernel of row `row` of kExpressionCases, or null.
Kernel Find(std::size_t row);

}  // namespace reference_fast
