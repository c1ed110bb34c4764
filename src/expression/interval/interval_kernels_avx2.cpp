// Compiled with -mavx2 -mfma (see CMakeLists.txt); reached only through Avx2Kernels() in
// interval_kernels_baseline.cpp, which checks the processor first.
#include "expression/batch/isa_avx2.h"
#include "expression/interval/interval_kernels.h"

namespace interval {

const KernelTable& Avx2KernelTable() {
  static const KernelTable kernels = MakeKernelTable<batch::Avx2>();
  return kernels;
}

}  // namespace interval
