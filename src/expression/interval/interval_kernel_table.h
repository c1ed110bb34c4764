#pragma once

#include <cstddef>

#include "expression/token_table.h"

// The kernels of the interval evaluator for one instruction set: one loop over a chunk of
// boxes per operation. A value of a chunk is three arrays of kChunk doubles: the lower
// and upper bounds and the NaN flag (0 or 1) of interval_functions.h's Bounds, box by box.
// Made in interval_kernels_<isa>.cpp from the templates of interval_kernels.h.
namespace interval {

// Boxes per chunk: every kernel runs over at most this many, a multiple of kLanes.
inline constexpr std::size_t kChunk = 64;
// The widest vector: a kernel's count of boxes is a multiple of it.
inline constexpr std::size_t kLanes = 8;

struct KernelArgs {
  std::size_t count;  // boxes 0..count of each array, a multiple of kLanes up to kChunk
  double* lo;         // written
  double* hi;
  double* nan;
  const double* aLo;  // the operands (b for binary operations only)
  const double* aHi;
  const double* aNan;
  const double* bLo;
  const double* bHi;
  const double* bNan;
};

using Kernel = void (*)(const KernelArgs&);

struct KernelTable {
  // One kernel for every unary and binary opcode of the operation table; null for the
  // others.
  Kernel unary[kTokenRowCount];
  Kernel binary[kTokenRowCount];
  // x^n for a constant exponent n that IsIntegerPowerExponent() takes, read from the b
  // operand's lower bound: the bounds of OpPower, faster.
  Kernel integerPower;
};

// Boxes `from` to `to` of a chunk through interval_functions.h, one at a time: the
// kernels' path for everything but plain finite arithmetic.
void ScalarLanes(int opcode, bool binary, const KernelArgs& k, std::size_t from, std::size_t to);

// The same over boxes 0..count: the kernel of every library function on every
// instruction set.
Kernel ScalarKernel(int opcode, bool binary);

// Plain C++ (SSE2 on x86-64): runs on every processor.
const KernelTable& BaselineKernels();
// AVX2, AVX-512F: null where this build has none or the processor lacks it. The same
// bounds as the baseline kernels, bit for bit.
const KernelTable* Avx2Kernels();
const KernelTable* Avx512Kernels();

}  // namespace interval
