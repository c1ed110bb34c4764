// No hand-vectorized kernels on this architecture: the plain C++ stands in for them.
#include "bench/expression_reference_fast.h"

namespace reference_fast {

Kernel Find(std::size_t) { return nullptr; }

}  // namespace reference_fast
