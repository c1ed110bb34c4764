// The interval evaluator: the program lowered as for the batch evaluator
// (batch::Lower(), the same values and the same constants folded with the same exact
// functions), then one kernel of interval_kernels.h per instruction over a chunk of
// boxes, each value three arrays (lower bound, upper bound, NaN flag) in a slot of its
// own. Slots 0, 1 and 2 hold the chunk's x, y and z; the constants and the range of a
// "rand" cell are written once, when binding, into slots no step writes.

#include "expression/interval/interval_evaluator.h"

#include <algorithm>
#include <limits>

#include "expression/batch/batch_program.h"
#include "expression/equation.h"
#include "expression/interval/interval_functions.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
using interval::kChunk;
constexpr std::uint32_t kInputSlots = 3;
constexpr double kRandomHighest = 32767.0;  // random_sequence::next() gives 0..32767

}  // namespace

IntervalEvaluator::IntervalEvaluator() = default;
IntervalEvaluator::~IntervalEvaluator() = default;
IntervalEvaluator::IntervalEvaluator(IntervalEvaluator&&) noexcept = default;
IntervalEvaluator& IntervalEvaluator::operator=(IntervalEvaluator&&) noexcept = default;

bool IntervalEvaluator::Bind(const CEquation& eq) {
  bounded_ = false;
  steps_.clear();
  buffers_.clear();
  batch::Program program;
  if (!batch::Lower(eq.CellOpcode, eq.CellOperand, eq.CellCount, eq.ConstantPool, eq.UserConstants,
                    program)) {
    return false;
  }
  // The batch evaluator's choice of instruction set.
  const BatchOptions& options = eq.GetBatchOptions();
  const interval::KernelTable* kernels = nullptr;
  if (!options.baseline && options.avx512) kernels = interval::Avx512Kernels();
  if (!options.baseline && kernels == nullptr) kernels = interval::Avx2Kernels();
  if (kernels == nullptr) kernels = &interval::BaselineKernels();

  // Slots: the inputs, the values, then one per constant operand.
  struct Fill {
    std::uint32_t slot;
    interval::Bounds bounds;
  };
  std::vector<Fill> fills;
  std::uint32_t slots = kInputSlots + program.valueCount;
  auto slotOf = [&](const batch::Operand& o) -> std::uint32_t {
    switch (o.source) {
      case batch::Source::Input:
        return o.index;
      case batch::Source::Value:
        return kInputSlots + o.index;
      case batch::Source::Constant:
        break;
    }
    fills.push_back({slots, interval::OfConstant(o.constant)});
    return slots++;
  };
  for (const batch::Instruction& op : program.code) {
    Step step{};
    step.dest = kInputSlots + op.dest;
    switch (op.kind) {
      case batch::InstructionKind::Unary:
        step.kernel = kernels->unary[op.opcode];
        step.a = step.b = slotOf(op.a);
        break;
      case batch::InstructionKind::Binary:
        step.kernel = kernels->binary[op.opcode];
        if (op.opcode == OpPower && op.b.source == batch::Source::Constant &&
            interval::IsIntegerPowerExponent(op.b.constant)) {
          step.kernel = kernels->integerPower;
        }
        step.a = slotOf(op.a);
        step.b = slotOf(op.b);
        break;
      case batch::InstructionKind::Random:
        fills.push_back({step.dest, {0.0, kRandomHighest, false}});
        continue;
      case batch::InstructionKind::SineCosine:  // made only by a pass not run here
        return false;
    }
    if (step.kernel == nullptr) return false;
    steps_.push_back(step);
  }
  result_ = slotOf(program.result);

  buffers_.assign(static_cast<std::size_t>(slots) * 3 * kChunk, 0.0);
  for (const Fill& f : fills) {
    std::fill_n(loOf(f.slot), kChunk, f.bounds.lo);
    std::fill_n(hiOf(f.slot), kChunk, f.bounds.hi);
    std::fill_n(nanOf(f.slot), kChunk, f.bounds.nan ? 1.0 : 0.0);
  }
  bounded_ = true;
  return true;
}

void IntervalEvaluator::runChunk(const Boxes& boxes, std::size_t first, std::size_t count,
                                 const Bounds& out) {
  const std::size_t lanes = (count + interval::kLanes - 1) / interval::kLanes * interval::kLanes;
  const double* const inputs[3][2] = {
      {boxes.xLo, boxes.xHi}, {boxes.yLo, boxes.yHi}, {boxes.zLo, boxes.zHi}};
  for (std::uint32_t axis = 0; axis < kInputSlots; ++axis) {
    double* const l = loOf(axis);
    double* const h = hiOf(axis);
    double* const n = nanOf(axis);
    for (std::size_t i = 0; i < lanes; ++i) {
      // A short chunk repeats its last box up to a whole number of vectors.
      const std::size_t box = first + std::min(i, count - 1);
      const double a = inputs[axis][0][box], b = inputs[axis][1][box];
      const bool whole = !(a <= b);
      l[i] = whole ? -kInf : a;
      h[i] = whole ? kInf : b;
      n[i] = whole ? 1.0 : 0.0;
    }
  }
  for (const Step& s : steps_) {
    const interval::KernelArgs args{lanes,     loOf(s.dest), hiOf(s.dest), nanOf(s.dest),
                                    loOf(s.a), hiOf(s.a),    nanOf(s.a),   loOf(s.b),
                                    hiOf(s.b), nanOf(s.b)};
    s.kernel(args);
  }
  const double* const l = loOf(result_);
  const double* const h = hiOf(result_);
  const double* const n = nanOf(result_);
  for (std::size_t i = 0; i < count; ++i) {
    out.lo[first + i] = l[i];
    out.hi[first + i] = h[i];
    out.mayBeNaN[first + i] = n[i] != 0.0 ? 1 : 0;
  }
}

void IntervalEvaluator::Evaluate(const Boxes& boxes, std::size_t n, const Bounds& out) {
  if (!bounded_) {
    std::fill_n(out.lo, n, -kInf);
    std::fill_n(out.hi, n, kInf);
    std::fill_n(out.mayBeNaN, n, std::uint8_t{1});
    return;
  }
  for (std::size_t first = 0; first < n; first += kChunk)
    runChunk(boxes, first, std::min(kChunk, n - first), out);
}

void IntervalEvaluator::Signs(const Boxes& boxes, std::size_t n, signed char* out) {
  double lo[kChunk], hi[kChunk];
  std::uint8_t mayBeNaN[kChunk];
  for (std::size_t first = 0; first < n; first += kChunk) {
    const std::size_t count = std::min(kChunk, n - first);
    const Boxes part{boxes.xLo + first, boxes.xHi + first, boxes.yLo + first,
                     boxes.yHi + first, boxes.zLo + first, boxes.zHi + first};
    Evaluate(part, count, Bounds{lo, hi, mayBeNaN});
    for (std::size_t i = 0; i < count; ++i)
      out[first + i] = static_cast<signed char>(SignOf(lo[i], hi[i], mayBeNaN[i] != 0));
  }
}
