#pragma once

// How CEquation::EvaluateBatch() computes. Every combination gives the same bits as
// every other one with the same MathMode; the options only choose how fast.

// The numbers of the functions sin, cos, tan, asin, acos, atan, atan2, sinh, cosh, tanh,
// exp, ln, log10, "^" (pow) and hypot.
enum class MathMode {
  // The C library's functions, as Evaluate() calls them: the same bits as Evaluate().
  Exact,
  // A vectorized math library with at most 1 ulp of error. The same bits on every run on
  // the same processor, whatever the batch sizes, offsets and threads; within about
  // 2 ulp of Exact. The guards (division, roots, logarithms, asin/acos clamps) and all
  // other operations are the same as in Exact.
  Fast,
};

// Which plan runs a program the batch evaluator can take.
enum class BatchPlan {
  Automatic,    // machine code where the program and the processor allow it
  Interpreter,  // always the chunk interpreter (for comparisons and tests)
};

struct BatchOptions {
  MathMode math = MathMode::Fast;
  BatchPlan plan = BatchPlan::Automatic;
  // The baseline instruction set only (SSE2 on x86-64) and no machine code, as on a
  // processor without AVX2.
  bool baseline = false;
  // The chunk interpreter's AVX-512 kernels where the processor has them; false: its AVX2
  // ones, as on a processor without AVX-512 (the same bits either way).
  bool avx512 = true;
  // Copies of the program side by side in the machine code: 0 chooses (the most that
  // need no spill, at most 2); 1, 2 or 4 force that many.
  int machineCopies = 0;

  bool operator==(const BatchOptions&) const = default;
};
