#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// Arithmetic-only programs of CEquation compiled to x86-64 machine code (AVX), for the
// batch evaluator. The code evaluates four points per ymm register and up to four
// copies of the program side by side, with every stack level and user constant in a
// register (spilled to memory only when the sixteen registers run out), reading x, y, z
// and writing out directly. Programs with anything else (pow, the functions from sin onwards, rand,
// atan2, hypot, stack underflow or overflow, a user constant read before the program
// stores it) are not compiled; the other plans of the batch evaluator take them.
//
// Same bits as CEquation::Evaluate(): every cell becomes the same IEEE operation on the
// same operands in the same order (vaddpd for a+b with a first, and so on), the guards
// of the division and the square root are compares and blends with the same outcome,
// nothing is fused or reassociated, and the rounding mode is the caller's.
//
// The code lives in memory that is writable while it is generated and executable, not
// writable, while it runs.
class MachineProgram {
 public:
  // Null where the processor or the system cannot run generated code (no AVX, not
  // x86-64, no executable memory, or ORVANE_BATCH_BASELINE=1 in the environment).
  static std::unique_ptr<MachineProgram> Create();
  ~MachineProgram();

  // Compiles the program; the user constants it reads without storing them are taken
  // as they are now. Returns false, leaving nothing runnable, where the program needs
  // what the code does not do.
  bool Compile(const std::uint8_t* opcodes, const std::uint8_t* operands, unsigned count,
               const double* pool, const double* userConstants);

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
  int generate(const std::uint8_t* opcodes, const std::uint8_t* operands, unsigned count,
               const double* pool, const double* userConstants, int copies);
  explicit MachineProgram(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};
