#include "expression/batch/isa_baseline.h"

#include "expression/batch/chunk_kernels.h"

namespace batch {

#if defined(ORVANE_HAVE_AVX2_KERNELS)
// kernels_avx2.cpp. Only called once the processor is known to have AVX2 and FMA: that
// file is compiled for them throughout, so even its first instruction may need them.
const KernelTable& Avx2KernelTable();
#endif

#if defined(ORVANE_HAVE_AVX512_KERNELS)
// kernels_avx512.cpp, likewise only once the processor is known to have AVX-512F (and
// AVX2 and FMA, for which that file is compiled as well).
const KernelTable& Avx512KernelTable();
#endif

const KernelTable& BaselineKernels() {
  static const KernelTable table = MakeKernelTable<Baseline>();
  return table;
}

const KernelTable* Avx2Kernels() {
#if defined(ORVANE_HAVE_AVX2_KERNELS)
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
  return nullptr;
}

}  // namespace batch
