// The batch evaluator: CEquation::EvaluateBatch().
//
// How it works
// ------------
// 1. Lowering (batch_program.cpp, Lower()). The stack effect of every cell comes from
//    its row of the operation table and depends only on the program, never on x, y, z.
//    So one walk over the cells, before any point is evaluated, decides which value each
//    cell reads and writes, and turns the program into instructions on numbered values:
//    pushes cost nothing, user constants become the values stored into them, and
//    operations on values known while planning are computed there, with the exact
//    functions of the table. Nobody else works out the stack again.
// 2. Passes over the lowered program, each small and optional: PairSinesWithCosines()
//    (one sincos for sin(v) and cos(v)) and FoldSquares() (a "^2" computed inside the
//    loop of its only reader). They run for the chunk interpreter only.
// 3. A plan:
//    - MachineCode (batch/machine_program.cpp): where every instruction is one the
//      operation table lists for machine code and the processor has AVX, the whole
//      program becomes one loop of x86-64 code with its values in registers;
//    - Interpreter: otherwise each instruction becomes a Step, one kernel of
//      chunk_kernels.h over a chunk of kChunk points, dispatched once per chunk;
//    - PointByPoint: programs the steps cannot follow exactly, and operations without
//      a kernel, run through Evaluate().
//
// Invariants
// ----------
// - Exact bits. In MathMode::Exact every path gives the bits of Evaluate(): each
//   operation of each point runs the same IEEE operation or C library function as
//   cell_math.h, on the same operands, in the program's order. Add and multiply keep
//   their operand order (with two NaNs the result carries the first one's payload); the
//   guards are compares and selects with the same outcome; nothing is reassociated, and
//   -ffp-contract=off forbids FMA contraction. A value kept in a register is the same
//   rounded double as one stored in a buffer.
// - Fast bits. MathMode::Fast differs only in the functions batch_options.h lists,
//   taken from the vector math library, behind the same guards. Every kernel runs over a
//   whole chunk, a short chunk (the tail of a batch) on padded copies, and lanes never
//   mix: each point takes the same instructions whatever its position, the batch sizes
//   and the thread, so a fast result is the same on every run on the same processor.
//   The instruction set is chosen once per process from the processor (or by
//   BatchOptions::baseline), never per chunk. The AVX-512 kernels give the bits of the
//   AVX2 ones (isa_avx512.h), so on a processor with both the choice changes nothing.
// - Values are written once. Each value of the lowered program is written by exactly one
//   instruction and read only after it. In the interpreter a value's buffer is given to
//   another value only after its last read; an instruction may write the buffer of an
//   operand it reads for the last time (every kernel reads a vector before it writes
//   it). The result's slot is `out` itself where `out` is not an input.
// - State afterwards. The user constants, the value stack and ValueTop end as n calls of
//   Evaluate() leave them: the last point runs once more through Evaluate()'s code, and
//   a "rand" cell there takes the value the batch drew for it instead of drawing again,
//   so the random sequence advances exactly once per point and rand cell.
// - Plan key. A plan depends only on the cells, the pool values they use, the user
//   constants they read without computing them, and the options. All are compared on
//   every call (a caller may change any of the public fields between calls); any
//   difference plans again.
// - Memory and threads. Planning may allocate (buffers, the machine code once per
//   evaluator); running allocates nothing. Each CEquation has its own evaluator: nothing
//   mutable is shared between objects except the process-wide random sequence; the
//   kernel tables are made once and only read.

#include "expression/batch/batch_evaluator.h"

#include <cstring>
#include <utility>

#include "expression/batch/machine_program.h"
#include "expression/equation.h"
#include "expression/operations.h"
#include "expression/random_sequence.h"

using batch::Form;
using batch::Instruction;
using batch::InstructionKind;
using batch::kChunk;
using batch::Operand;
using batch::Source;

static_assert(kChunk == CEquation::kBatchChunk, "one chunk length for the kernels and callers");

namespace {

// Slots of the interpreter: the chunk's inputs, the result, then the buffers.
constexpr std::uint16_t kSlotOut = 3;
constexpr std::uint16_t kFirstBuffer = 4;

// memcmp, which must not be given the null data of an empty vector.
bool sameBytes(const void* a, const void* b, std::size_t bytes) {
  return bytes == 0 || std::memcmp(a, b, bytes) == 0;
}

bool overlaps(const double* a, const double* b, std::size_t n) {
  const auto pa = reinterpret_cast<std::uintptr_t>(a);
  const auto pb = reinterpret_cast<std::uintptr_t>(b);
  const std::uintptr_t bytes = n * sizeof(double);
  return pa < pb + bytes && pb < pa + bytes;
}

Form formOf(const Operand& o) {
  if (o.source == Source::Constant) return Form::Scalar;
  return o.squared ? Form::Squared : Form::Array;
}

// The operation table's allow-list: only rows that list a kernel get one.
bool hasKernel(unsigned opcode) {
  const Operation* row = FindOperation(opcode);
  return row != nullptr && row->batch != BatchSupport::PointByPoint;
}

}  // namespace

BatchEvaluator::BatchEvaluator() = default;
BatchEvaluator::~BatchEvaluator() = default;

bool BatchEvaluator::planMatches(const CEquation& eq) const {
  if (!keyValid_ || !(keyOptions_ == eq.GetBatchOptions()) || keyOpcodes_.size() != eq.CellCount ||
      !sameBytes(keyOpcodes_.data(), eq.CellOpcode, eq.CellCount) ||
      !sameBytes(keyOperands_.data(), eq.CellOperand, eq.CellCount) ||
      !sameBytes(keyPool_.data(), eq.ConstantPool, keyPool_.size() * sizeof(double))) {
    return false;
  }
  // Only the constants the plan took as constants: the others the program computes, and
  // every batch leaves them at the last point's values.
  for (unsigned k = 0; k < 8; ++k) {
    if ((keyConstantsRead_ >> k & 1u) != 0 &&
        std::memcmp(&keyConstants_[k], &eq.UserConstants[k], sizeof(double)) != 0) {
      return false;
    }
  }
  return true;
}

void BatchEvaluator::keepPlanKey(const CEquation& eq) {
  keyOptions_ = eq.GetBatchOptions();
  keyOpcodes_.assign(eq.CellOpcode, eq.CellOpcode + eq.CellCount);
  keyOperands_.assign(eq.CellOperand, eq.CellOperand + eq.CellCount);
  unsigned slots = 0;
  for (unsigned i = 0; i < eq.CellCount; ++i) {
    if (eq.CellOpcode[i] == OpNumber && eq.CellOperand[i] + 1u > slots) {
      slots = eq.CellOperand[i] + 1u;
    }
  }
  keyPool_.assign(eq.ConstantPool, eq.ConstantPool + slots);
  std::memcpy(keyConstants_, eq.UserConstants, sizeof keyConstants_);
  keyValid_ = true;
}

BatchEvaluator::Plan BatchEvaluator::makePlan(const CEquation& eq) {
  batch::Program program;
  drawsRandom_ = false;
  keyConstantsRead_ = 0;
  if (!batch::Lower(eq.CellOpcode, eq.CellOperand, eq.CellCount, eq.ConstantPool, eq.UserConstants,
                    program)) {
    return Plan::PointByPoint;
  }
  drawsRandom_ = program.drawsRandom;
  keyConstantsRead_ = program.constantsRead;
  const BatchOptions& options = eq.GetBatchOptions();
  if (options.plan == BatchPlan::Automatic && !options.baseline &&
      planMachineCode(program, options)) {
    return Plan::MachineCode;
  }
  const batch::KernelTable* kernels = nullptr;
  if (!options.baseline && options.avx512) kernels = batch::Avx512Kernels();
  if (!options.baseline && kernels == nullptr) kernels = batch::Avx2Kernels();
  if (kernels == nullptr) kernels = &batch::BaselineKernels();
  return planInterpreter(std::move(program), options.math, *kernels) ? Plan::Interpreter
                                                                     : Plan::PointByPoint;
}

bool BatchEvaluator::planMachineCode(const batch::Program& program, const BatchOptions& options) {
  if (!MachineProgram::Accepts(program)) return false;
  if (!machineTried_) {
    machineTried_ = true;
    machine_ = MachineProgram::Create();
  }
  return machine_ != nullptr && machine_->Compile(program, options.machineCopies);
}

bool BatchEvaluator::planInterpreter(batch::Program program, MathMode math,
                                     const batch::KernelTable& kernels) {
  batch::PairSinesWithCosines(program);
  batch::FoldSquares(program);
  const std::size_t count = program.code.size();

  // The last instruction reading each value; the result is read after all of them.
  constexpr int kNever = -1;
  std::vector<int> lastRead(program.valueCount, kNever);
  auto noteRead = [&](const Operand& o, int at) {
    if (o.source == Source::Value) lastRead[o.index] = at;
  };
  for (std::size_t k = 0; k < count; ++k) {
    const Instruction& op = program.code[k];
    if (op.kind != InstructionKind::Random) noteRead(op.a, static_cast<int>(k));
    if (op.kind == InstructionKind::Binary) noteRead(op.b, static_cast<int>(k));
  }
  const bool resultIsValue = program.result.source == Source::Value;

  std::vector<std::uint16_t> slotOf(program.valueCount, 0);
  std::vector<std::uint16_t> freeSlots;
  std::uint16_t nextSlot = kFirstBuffer;
  auto allocate = [&](std::uint16_t value) {
    if (resultIsValue && value == program.result.index) return kSlotOut;
    std::uint16_t slot = nextSlot;
    if (!freeSlots.empty()) {
      slot = freeSlots.back();
      freeSlots.pop_back();
    } else {
      ++nextSlot;
    }
    slotOf[value] = slot;
    return slot;
  };
  // After its last read (or at once, for a value nobody reads) a buffer is free.
  auto releaseAfter = [&](const Operand& o, int at) {
    if (o.source != Source::Value || lastRead[o.index] != at) return;
    if (resultIsValue && o.index == program.result.index) return;
    freeSlots.push_back(slotOf[o.index]);
  };
  auto slotOfOperand = [&](const Operand& o) -> std::uint16_t {
    if (o.source == Source::Input) return o.index;
    if (o.source == Source::Value) {
      return resultIsValue && o.index == program.result.index ? kSlotOut : slotOf[o.index];
    }
    return 0;  // not read: the kernel takes the value
  };

  steps_.clear();
  for (std::size_t k = 0; k < count; ++k) {
    const Instruction& op = program.code[k];
    const int at = static_cast<int>(k);
    Step step{};
    step.a = slotOfOperand(op.a);
    step.b = slotOfOperand(op.b);
    step.av = op.a.constant;
    step.bv = op.b.constant;
    switch (op.kind) {
      case InstructionKind::Unary:
        if (!hasKernel(op.opcode)) return false;
        step.kernel = kernels.Unary(math, op.opcode, formOf(op.a));
        break;
      case InstructionKind::Binary:
        if (!hasKernel(op.opcode)) return false;
        step.kernel = kernels.Binary(math, op.opcode, formOf(op.a), formOf(op.b));
        break;
      case InstructionKind::SineCosine:
        step.kernel = kernels.sineCosine[static_cast<int>(math)];
        break;
      case InstructionKind::Random:
        step.kernel = nullptr;
        break;
    }
    if (step.kernel == nullptr && op.kind != InstructionKind::Random) return false;
    if (op.kind != InstructionKind::Random) {
      releaseAfter(op.a, at);
      const bool sameValue =
          op.a.source == Source::Value && op.b.source == Source::Value && op.a.index == op.b.index;
      if (op.kind == InstructionKind::Binary && !sameValue) releaseAfter(op.b, at);
    }
    step.dest = allocate(op.dest);
    step.dest2 = step.dest;
    if (op.kind == InstructionKind::SineCosine) step.dest2 = allocate(op.dest2);
    steps_.push_back(step);
    // Written and never read: free again at once.
    auto freeIfUnread = [&](std::uint16_t v) {
      if (lastRead[v] == kNever && !(resultIsValue && v == program.result.index)) {
        freeSlots.push_back(slotOf[v]);
      }
    };
    freeIfUnread(op.dest);
    if (op.kind == InstructionKind::SineCosine) freeIfUnread(op.dest2);
  }
  result_ = program.result;
  buffers_.assign(nextSlot - kFirstBuffer, ChunkBuffer{});
  slots_.assign(nextSlot, nullptr);
  for (std::size_t k = 0; k < buffers_.size(); ++k) slots_[kFirstBuffer + k] = buffers_[k].v;
  return true;
}

void BatchEvaluator::runChunk(const double* x, const double* y, const double* z, double* out,
                              std::size_t count, bool outIsInput) {
  const double* inputs[3] = {x, y, z};
  if (count < kChunk) {
    // A short chunk runs on copies, so every kernel has the same fixed length. Past
    // `count` the copies hold earlier inputs (or zeros): computed and ignored.
    for (int k = 0; k < 3; ++k) {
      std::memcpy(tail_[k].v, inputs[k], count * sizeof(double));
      inputs[k] = tail_[k].v;
    }
  }
  double* const result = count < kChunk || outIsInput ? tail_[3].v : out;
  for (int k = 0; k < 3; ++k) slots_[k] = const_cast<double*>(inputs[k]);
  slots_[kSlotOut] = result;
  double* const* slot = slots_.data();
  for (const Step& step : steps_) {
    if (step.kernel != nullptr) {
      step.kernel(
          {slot[step.dest], slot[step.dest2], slot[step.a], slot[step.b], step.av, step.bv});
    } else {  // rand: exactly `count` draws, in point order
      double* d = slot[step.dest];
      for (std::size_t i = 0; i < count; ++i) d[i] = static_cast<double>(random_sequence::next());
      for (std::size_t i = count; i < kChunk; ++i) d[i] = 0.0;
      lastDrawn_ = d[count - 1];
    }
  }
  if (result_.source == Source::Constant) {
    for (std::size_t i = 0; i < count; ++i) result[i] = result_.constant;
  } else if (result_.source == Source::Input) {
    std::memcpy(result, inputs[result_.index], count * sizeof(double));
  }
  if (result != out) std::memmove(out, result, count * sizeof(double));
}

// The machine code straight from the caller's arrays where `out` is not also an input,
// otherwise a chunk at a time through a staging buffer; the last, short group runs on
// copies, which past the end hold earlier inputs or zeros, computed and ignored.
void BatchEvaluator::runMachineCode(const double* x, const double* y, const double* z, double* out,
                                    std::size_t n, bool outIsInput) {
  const MachineProgram& program = *machine_;
  const std::size_t group = program.Group();
  std::size_t done = 0;
  double* staging = tail_[3].v;
  if (!outIsInput) {
    const std::size_t groups = n / group;
    program.Run(x, y, z, out, groups);
    done = groups * group;
  } else {
    for (; n - done >= kChunk; done += kChunk) {
      program.Run(x + done, y + done, z + done, staging, kChunk / group);
      std::memmove(out + done, staging, kChunk * sizeof(double));
    }
  }
  while (done < n) {
    const std::size_t rest = n - done < kChunk ? n - done : kChunk;
    std::memcpy(tail_[0].v, x + done, rest * sizeof(double));
    std::memcpy(tail_[1].v, y + done, rest * sizeof(double));
    std::memcpy(tail_[2].v, z + done, rest * sizeof(double));
    program.Run(tail_[0].v, tail_[1].v, tail_[2].v, staging, (rest + group - 1) / group);
    std::memmove(out + done, staging, rest * sizeof(double));
    done += rest;
  }
}

void BatchEvaluator::Run(CEquation& eq, const double* x, const double* y, const double* z,
                         double* out, std::size_t n) {
  if (!planMatches(eq)) {
    plan_ = makePlan(eq);
    keepPlanKey(eq);
  }
  if (plan_ == Plan::PointByPoint) {
    for (std::size_t i = 0; i < n; ++i) out[i] = eq.Evaluate(x[i], y[i], z[i]);
    return;
  }
  // The last point as it was before `out`, which may be an input, was written. Read
  // after the batch where it can: read first, it would break the stream of reads the
  // processor's prefetcher follows.
  const std::size_t last = n - 1;
  const bool outIsInput = overlaps(out, x, n) || overlaps(out, y, n) || overlaps(out, z, n);
  double lastX = 0.0, lastY = 0.0, lastZ = 0.0;
  auto keepLastPoint = [&] {
    lastX = x[last];
    lastY = y[last];
    lastZ = z[last];
  };
  if (outIsInput) keepLastPoint();
  if (plan_ == Plan::MachineCode) {
    runMachineCode(x, y, z, out, n, outIsInput);
  } else {
    for (std::size_t first = 0; first < n; first += kChunk) {
      const std::size_t count = n - first < kChunk ? n - first : kChunk;
      runChunk(x + first, y + first, z + first, out + first, count, outIsInput);
    }
  }
  if (!outIsInput) keepLastPoint();
  // The stack and the user constants as point-by-point evaluation leaves them.
  eq.evaluatePoint(lastX, lastY, lastZ, drawsRandom_ ? &lastDrawn_ : nullptr);
}
