#pragma once

#include <cstddef>
#include <cstdint>

#include "expression/batch_options.h"
#include "expression/token_table.h"

// The chunk kernels of one instruction set, as the chunk interpreter looks them up: one
// loop over a chunk of points per operation, math mode and operand form. Made in
// kernels_baseline.cpp, kernels_avx2.cpp and kernels_avx512.cpp from the templates of
// chunk_kernels.h.
namespace batch {

// Points per chunk: every kernel runs over exactly this many, the tail of a batch on
// padded copies, so every point of every batch takes the same instructions.
inline constexpr std::size_t kChunk = 64;

// How a kernel reads an operand.
enum class Form : std::uint8_t {
  Array,    // the operand's array
  Squared,  // the square of each element, v*v
  Scalar,   // one value for every point
};
inline constexpr int kForms = 3;

struct KernelArgs {
  double* d;        // written
  double* d2;       // second result (sine and cosine)
  const double* a;  // operand arrays (Form Array or Squared)
  const double* b;
  double av;  // operand values (Form Scalar)
  double bv;
};

using Kernel = void (*)(const KernelArgs&);

struct KernelTable {
  // Null where the operation has no kernel (the planner then runs the program point by
  // point), for a binary kernel with two scalar operands and for squared unary operands.
  Kernel unary[2][kTokenRowCount][kForms];
  Kernel binary[2][kTokenRowCount][kForms][kForms];
  Kernel sineCosine[2];

  Kernel Unary(MathMode mode, unsigned opcode, Form a) const {
    return opcode < static_cast<unsigned>(kTokenRowCount)
               ? unary[static_cast<int>(mode)][opcode][static_cast<int>(a)]
               : nullptr;
  }
  Kernel Binary(MathMode mode, unsigned opcode, Form a, Form b) const {
    return opcode < static_cast<unsigned>(kTokenRowCount)
               ? binary[static_cast<int>(mode)][opcode][static_cast<int>(a)][static_cast<int>(b)]
               : nullptr;
  }
};

// SSE2 on x86-64, plain C++ elsewhere: runs on every processor the program runs on.
const KernelTable& BaselineKernels();
// AVX2 with FMA (the vector math library's AVX2 functions use it); null where this
// build has none or the processor lacks it.
const KernelTable* Avx2Kernels();
// AVX-512F, with the bits of the AVX2 kernels in both math modes (see isa_avx512.h); null
// where this build has none or the processor lacks it.
const KernelTable* Avx512Kernels();

}  // namespace batch
