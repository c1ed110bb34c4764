#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "expression/batch/batch_program.h"
#include "expression/batch/kernel_table.h"
#include "expression/batch_options.h"

class CEquation;
class MachineProgram;

// CEquation::EvaluateBatch(): the plan of one program (the chunk interpreter's steps or
// the machine code) with its buffers, kept from call to call while the program, the
// constants it reads and the options stay the same. One per CEquation, made on its
// first EvaluateBatch(); never shared between objects or threads. See
// batch_evaluator.cpp for how it works and what it guarantees.
class BatchEvaluator {
 public:
  BatchEvaluator();
  ~BatchEvaluator();
  BatchEvaluator(const BatchEvaluator&) = delete;
  BatchEvaluator& operator=(const BatchEvaluator&) = delete;

  // Evaluates eq's program at n >= 1 points as CEquation::EvaluateBatch() describes,
  // with eq's batch options.
  void Run(CEquation& eq, const double* x, const double* y, const double* z, double* out,
           std::size_t n);

 private:
  enum class Plan : std::uint8_t { PointByPoint, Interpreter, MachineCode };

  // One instruction of the chunk interpreter: a kernel over slots (see slot numbers in
  // batch_evaluator.cpp).
  struct Step {
    batch::Kernel kernel;  // null for a Random step
    std::uint16_t dest, dest2, a, b;
    double av, bv;
  };

  bool planMatches(const CEquation& eq) const;
  void keepPlanKey(const CEquation& eq);
  Plan makePlan(const CEquation& eq);
  bool planInterpreter(batch::Program program, MathMode math, const batch::KernelTable& kernels);
  bool planMachineCode(const batch::Program& program, const BatchOptions& options);
  void runChunk(const double* x, const double* y, const double* z, double* out, std::size_t count,
                bool outIsInput);
  void runMachineCode(const double* x, const double* y, const double* z, double* out, std::size_t n,
                      bool outIsInput);

  // What the current plan was made from.
  bool keyValid_ = false;
  BatchOptions keyOptions_;
  std::vector<std::uint8_t> keyOpcodes_, keyOperands_;
  std::vector<double> keyPool_;  // the pool slots the cells use
  double keyConstants_[8] = {};
  std::uint8_t keyConstantsRead_ = 0;  // the user constants the plan took as constants

  Plan plan_ = Plan::PointByPoint;
  bool drawsRandom_ = false;
  double lastDrawn_ = 0.0;  // the value the last point drew

  // The chunk interpreter.
  std::vector<Step> steps_;
  batch::Operand result_;  // where the result comes from when it is not a computed value
  std::vector<double*> slots_;
  // Buffers lie a chunk and 8 values apart: at a power-of-two distance the loads and
  // stores of different buffers collide in the processor's address checks (measured:
  // up to twice the time on arithmetic).
  struct alignas(64) ChunkBuffer {
    double v[batch::kChunk + 8];
  };
  std::vector<ChunkBuffer> buffers_;
  ChunkBuffer tail_[4] = {};  // x, y, z and out of a short chunk, or of out-is-input

  // The machine code, made on the first plan that can use it; null where the processor
  // or the system cannot run it.
  std::unique_ptr<MachineProgram> machine_;
  bool machineTried_ = false;
};
