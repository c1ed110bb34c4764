/*
 * Evaluates interval opcodes one lane at a time and hands out the kernel tables built for each
 * instruction set. ScalarKernel() finds a loop by opcode, and that loop passes its full range to
 * ScalarLanes(). BaselineKernels() needs no processor check, while the AVX getters can return
 * null, so callers must test their result.
 */
#include "expression/batch/isa_baseline.h"
#include "expression/interval/interval_functions.h"
#include "expression/interval/interval_kernels.h"

namespace interval {

#if defined(ORVANE_HAVE_AVX2_KERNELS)
// interval_kernels_avx2.cpp and interval_kernels_avx512.cpp, only called once the
// processor is known to have what they are compiled for.
const KernelTable& Avx2KernelTable();
const KernelTable& Avx512KernelTable();
#endif

void ScalarLanes(int opcode, bool binary, const KernelArgs& k, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i) {
    const Bounds a{k.aLo[i], k.aHi[i], k.aNan[i] != 0.0};
    // The b arrays are read only for a binary opcode; a unary call may leave them unset.
    const Bounds r =
        binary ? Binary(opcode, a, Bounds{k.bLo[i], k.bHi[i], k.bNan[i] != 0.0}) : Unary(opcode, a);
    k.lo[i] = r.lo;
    k.hi[i] = r.hi;
    k.nan[i] = r.nan ? 1.0 : 0.0;
  }
}

namespace {

template <int Opcode, bool IsBinary>
void ScalarLoop(const KernelArgs& k) {
  ScalarLanes(Opcode, IsBinary, k, 0, k.count);
}

// K runs from 0 to kTokenRowCount - 1, so a table index is the opcode itself.
template <std::size_t... K>
void FillScalar(Kernel (&unary)[kTokenRowCount], Kernel (&binary)[kTokenRowCount],
                std::index_sequence<K...>) {
  ((unary[K] = ScalarLoop<static_cast<int>(K), false>), ...);
  ((binary[K] = ScalarLoop<static_cast<int>(K), true>), ...);
}

struct ScalarTable {
  Kernel unary[kTokenRowCount];
  Kernel binary[kTokenRowCount];
  ScalarTable() { FillScalar(unary, binary, std::make_index_sequence<kTokenRowCount>()); }
};

}  // namespace

Kernel ScalarKernel(int opcode, bool binary) {
  static const ScalarTable table;
  // The tables end at kTokenRowCount - 1; anything outside yields null instead of an out-of-bounds
  // read.
  if (opcode < 0 || opcode >= kTokenRowCount) return nullptr;
  return binary ? table.binary[opcode] : table.unary[opcode];
}

const KernelTable& BaselineKernels() {
  static const KernelTable table = MakeKernelTable<batch::Baseline>();
  return table;
}

const KernelTable* Avx2Kernels() {
#if defined(ORVANE_HAVE_AVX2_KERNELS)
  // Needed if this runs during static initialization, before the processor data is filled in.
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return &Avx2KernelTable();
#endif
  return nullptr;
}

const KernelTable* Avx512Kernels() {
#if defined(ORVANE_HAVE_AVX512_KERNELS)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx2") &&
      __builtin_cpu_supports("fma"))
    return &Avx512KernelTable();
#endif
  // Null means either the build lacks these kernels or the processor lacks one of the three
  // features.
  return nullptr;
}

}  // namespace interval
