// Compiled with -mavx512f -mavx2 -mfma (see CMakeLists.txt); reached only through
// Avx512Kernels() in interval_kernels_baseline.cpp, which checks the processor first.
#include "expression/batch/isa_avx512.h"
#include "expression/interval/interval_kernels.h"

namespace interval {

const KernelTable& Avx512KernelTable() {
  static const KernelTable kernels = MakeKernelTable<batch::Avx512>();
  return kernels;
}

}  // namespace interval
