#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "expression/batch/batch_program.h"

// Lowered programs (batch_program.h) compiled to x86-64 machine code (AVX), for the
// batch evaluator. The code evaluates four points per ymm register and up to four
// copies of the program side by side, with every value in a register (spilled to memory
// only when the sixteen registers run out), reading x, y, z and writing out directly.
// It takes only the operations whose row of the operation table says machineCode
// (arithmetic, sqrt, abs, min, max, ceil, floor); Accepts() tells.
//
// Same bits as CEquation::Evaluate(): every instruction becomes the same IEEE
// operation on the same operands in the same order (vaddpd for a+b with a first, and so
// on), the guards of the division and the square root are compares and blends with the
// same outcome, nothing is fused or reassociated, and the rounding mode is the caller's.
// So the code is the same in both math modes.
//
// The code lives in memory that is writable while it is generated and executable, not
// writable, while it runs.
class MachineProgram {
 public:
  // Null where the processor or the system cannot run generated code (no AVX, not
  // x86-64, built without xbyak, no executable memory).
  static std::unique_ptr<MachineProgram> Create();
  ~MachineProgram();

  // True when every instruction of the program is one the code does.
  static bool Accepts(const batch::Program& program);

  // Compiles the program with `copies` copies side by side (1, 2 or 4), or with 0 the
  // most, up to 2, that need no spill. Returns false, leaving nothing runnable, where
  // the program needs what the code does not do or does not fit.
  bool Compile(const batch::Program& program, int copies);

  // Points per iteration of the compiled code: 4, 8 or 16.
  std::size_t Group() const;

  // Evaluates `groups` groups of Group() points, x[i], y[i], z[i] into out[i]. `out`
  // must not overlap the inputs. Only after a successful Compile().
  void Run(const double* x, const double* y, const double* z, double* out,
           std::size_t groups) const;

  MachineProgram(const MachineProgram&) = delete;
  MachineProgram& operator=(const MachineProgram&) = delete;

 private:
  struct Impl;
  int generate(const batch::Program& program, int copies);
  explicit MachineProgram(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};
