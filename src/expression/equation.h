#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "expression/token_table.h"

class MachineProgram;

// One compiled plot equation: the nine texts F, C1..C8 turned into a single postfix
// program (the code of C1 and its store cell, ..., the code of C8 and its store cell,
// then the code of F), with its constant pool and the fixed stacks of the compiler and
// the evaluator. Everything lives inside the object: compiling and evaluating never
// allocate. That makes the object large (about 280 KB, mostly the chunk buffers of
// EvaluateBatch): prefer the heap to the stack for it. Not thread-safe and not
// reentrant: one object per thread that evaluates.
class CEquation {
 public:
  // Limits of one program. Each is enforced by the compiler with a message of its own.
  static constexpr unsigned kMaxCells = 1000;
  static constexpr int kMaxConstants = 255;  // constant-pool slots 1..255
  static constexpr int kMaxNameLength = 98;  // characters in one name or number
  static constexpr int kMaxStack = 200;      // operator, call and value stacks
  static constexpr int kListingBufferSize = 200;
  // Points evaluated per dispatch of a cell in EvaluateBatch. Measured: longer chunks
  // lose more to memory traffic than they save in dispatch.
  static constexpr std::size_t kBatchChunk = 64;

  struct OperatorEntry {
    std::int32_t Kind;     // token code: 1 "(", 3 argument barrier, 56 call, or an operator
    std::int32_t Operand;  // the function's opcode for a CallMarker entry, else 0
  };
  struct CallState {
    std::uint8_t SavedArgCount;
    std::uint8_t SavedArgsRequired;
    std::uint8_t SavedArgHasOperand;
  };

  // Performs Reset() and empties StatusText. UserConstants stay unset until the first
  // LoadProgram().
  CEquation();
  ~CEquation();
  CEquation(const CEquation&) = delete;
  CEquation& operator=(const CEquation&) = delete;

  // Empties the program and every stack and counter. Leaves UserConstants and
  // StatusText alone.
  void Reset();

  // Compiles F and C1..C8 (in the order f, c1, ..., c8), replacing any previous
  // program. Returns 0 with "Ok" in StatusText; 1 with "LoadProgram() called with null
  // pointer" when a pointer is null (the previous program then stays); otherwise the
  // 1-based error column in the failing text, with "[F @ Col:n] message" or
  // "[Cn @ Col:n] message" in StatusText and an empty program.
  int LoadProgram(const char* f, const char* c1, const char* c2, const char* c3, const char* c4,
                  const char* c5, const char* c6, const char* c7, const char* c8);

  // Runs the whole program for one point and returns slot 1 of the value stack. Never
  // fails: division by zero or not-a-number gives 1e10, sqrt of a negative value 0,
  // ln/log10 at or below 0 give 0, asin/acos clamp their argument to -1..1. Rewrites
  // the user constants that are expressions.
  double Evaluate(double x, double y, double z);

  // Evaluates the program at n points (x[i], y[i], z[i]) into out[i]. The values, the
  // user constants, the value stack and the random sequence end up exactly as n calls
  // of Evaluate() in order would leave them, bit for bit. Cells are dispatched once per
  // chunk of kBatchChunk points, on AVX2 where the processor has it (set
  // ORVANE_BATCH_BASELINE=1 to force the baseline loops); programs of arithmetic only
  // are compiled to machine code where the processor and the system allow it;
  // degenerate programs (stack underflow or overflow, stale stack slots, several rand
  // cells) are run point by point. The plan is kept from call to call while the program
  // is unchanged. `out` may be one of the input arrays. Planning, on the first call
  // after the program changed, may allocate (the machine code's memory, once per
  // object); evaluating allocates nothing.
  void EvaluateBatch(const double* x, const double* y, const double* z, double* out, std::size_t n);

  // Writes the listing line of cell `index` ("0003: sin;", "0001: 4.000000;") into
  // `buffer`, which must hold kListingBufferSize (200) characters, and returns 0; returns
  // 1 and leaves the buffer alone when index >= CellCount. The line always fits.
  int GetListingLine(unsigned index, char* buffer) const;

  // Appends one cell, folding "^" after a number 2, 3 or 4 into "^2".."^4" and a store
  // after a number into UserConstants. Kinds 1, 2 and 3 are accepted and dropped.
  // Returns 1 (and changes nothing) when the program already holds kMaxCells cells.
  int AppendCell(int kind, int operand);

  // The fields of the design, in order.
  double UserConstants[8];
  std::int32_t ValueTop;
  std::int32_t OperatorTop;
  std::int32_t CallTop;
  std::uint8_t ArgCount;
  std::uint8_t ArgsRequired;
  std::uint8_t ArgHasOperand;
  std::uint32_t CellCount;
  double ValueStack[kMaxStack + 1];        // slot 0 scratch, 1..200 values
  double ConstantPool[kMaxConstants + 1];  // slot 0 never filled
  std::uint8_t CellOpcode[kMaxCells];
  std::uint8_t CellOperand[kMaxCells];
  OperatorEntry OperatorStack[kMaxStack + 1];  // entries in 1..200
  CallState CallStack[kMaxStack + 1];          // states in 1..200
  char StatusText[128];

 private:
  // Where one operand of a batch step comes from (see equation_batch.cpp).
  struct BatchSource {
    std::uint8_t kind;     // scalar, buffer or input
    std::uint8_t index;    // buffer 0..255 or input 0..2
    std::uint8_t squared;  // the value is the square of the source, not yet computed
    double value;          // for a scalar source
  };
  struct BatchStep {
    std::uint8_t op;     // the cell's opcode, or a fused operation of the batch path
    std::uint8_t dest;   // buffer written
    std::uint8_t dest2;  // second buffer written by a fused sine and cosine
    BatchSource a;
    BatchSource b;
    // A fused step computes u = op2(t, c), or op2(c, t) with bit 1 of interRight, where
    // t is op(a, b), squared with bit 2; a chain of three then op3(u, e), or op3(e, u)
    // with bit 4.
    BatchSource c;
    BatchSource e;
    std::uint8_t op2;
    std::uint8_t op3;
    std::uint8_t interRight;
    // The loop that runs the step over a chunk (d, d2, operands a b c e, a's value and
    // b's value when they are scalars).
    void (*kernel)(double*, double*, const double* const*, double, double);
  };

  // One op of the register program (equation_batch.cpp): the whole program as one loop
  // when it is only arithmetic, with the top of the stack kept in registers.
  // An array operand is base[base] + offset, base 0..2 the inputs x, y, z (advancing by
  // a block) and 3 the block buffers.
  struct RegisterOp {
    std::uint8_t code;  // what the op does, with the form of its operand; 0 nothing
    std::uint8_t base;
    std::uint8_t spill;  // before anything else, store the accumulator into this buffer
    std::uint8_t load;   // then load the accumulator (a RegisterLoad); 0 not
    std::uint8_t loadBase;
    std::uint32_t offset;
    std::uint32_t loadOffset;
    double value;      // a scalar operand
    double loadValue;  // a scalar loaded
  };

  bool planBatch();
  bool planMachineProgram();
  void runMachineProgram(const double* x, const double* y, const double* z, double* out,
                         std::size_t n, bool outIsInput);
  template <class Run>
  void runInBlocks(const double* x, const double* y, const double* z, double* out, std::size_t n,
                   bool outIsInput, std::size_t block, Run run);
  bool planBatchSteps();
  bool planRegisterProgram();
  unsigned mergeRegisterOps(unsigned count);
  void runRegisterProgram(const double* x, const double* y, const double* z, double* out,
                          std::size_t n, bool outIsInput);
  void pairSinesWithCosines(int firstSpare, int limit);
  void chooseBatchKernels();
  double* batchBuffer(unsigned index);
  void runBatchChunk(const double* x, const double* y, const double* z, double* out,
                     std::size_t count, bool lastStepToOut);

  bool batchPlanMatches() const;
  void keepBatchPlanKey(bool planned);

  BatchStep batchSteps[kMaxCells];
  // A program of up to this many ops runs as a register program.
  static constexpr unsigned kMaxRegisterOps = kMaxCells + 24;
  RegisterOp batchRegisterOps[kMaxRegisterOps];
  unsigned batchRegisterOpCount = 0;
  bool batchRegisterPlan = false;
  bool batchRegisterHasRoot = false;
  unsigned batchStepCount = 0;
  // The program as machine code (machine_program.h), made on the first plan that can use
  // it; null where the processor or the system cannot run it.
  std::unique_ptr<MachineProgram> batchMachine;
  bool batchMachineTried = false;
  bool batchMachinePlan = false;
  BatchSource batchResult{};
  // What the current plan was made from; a plan is made again when any of it changed.
  bool batchKeyValid = false;
  bool batchPlanned = false;
  bool batchDrawsRandom = false;
  unsigned batchKeyCells = 0;
  unsigned batchKeySlots = 0;  // pool slots 0..batchKeySlots-1 kept
  std::uint8_t batchKeyOpcodes[kMaxCells];
  std::uint8_t batchKeyOperands[kMaxCells];
  double batchKeyPool[kMaxConstants + 1];
  double batchKeyConstants[8];
  std::uint8_t batchKeyConstantMask = 0;  // the constants read before they are stored
  bool inputConstantsMatch() const;
  // Chunk buffers of the batch path: 0..7 the user constants C1..C8 that the program
  // computes, then two per stack level (a step never writes the buffer it reads), then
  // spares. A program deeper than the buffers allow is evaluated point by point.
  // Buffers lie a chunk and 8 values apart: a power-of-two distance would make loads
  // and stores of different buffers collide in the processor's address checks.
  static constexpr std::size_t kBatchPad = 8;
  static constexpr unsigned kBatchBuffers = 256;  // in chunks of 64 points
  static constexpr std::size_t kBatchStride = kBatchChunk + kBatchPad;
  alignas(64) double batchPool[kBatchBuffers * kBatchStride];
  unsigned batchScalarFloor = kBatchBuffers;  // buffers from here up hold scalars
  double batchInputs[3][kBatchChunk];
};
