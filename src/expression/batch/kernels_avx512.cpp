// Compiled with -mavx512f -mavx2 -mfma (see CMakeLists.txt); reached only through
// Avx512Kernels() in kernels_baseline.cpp, which checks the processor first.
#include "expression/batch/isa_avx512.h"

#include "expression/batch/chunk_kernels.h"

namespace batch {

const KernelTable& Avx512KernelTable() {
  static const KernelTable kernels = MakeKernelTable<Avx512>();
  return kernels;
}

}  // namespace batch
