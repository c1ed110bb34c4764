// Compiled with -mavx2 -mfma (see CMakeLists.txt); reached only through Avx2Kernels()
// in kernels_baseline.cpp, which checks the processor first.
#include "expression/batch/isa_avx2.h"

#include "expression/batch/chunk_kernels.h"

namespace batch {

const KernelTable& Avx2KernelTable() {
  static const KernelTable kernels = MakeKernelTable<Avx2>();
  return kernels;
}

}  // namespace batch
