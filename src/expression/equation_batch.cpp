#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <utility>

#include <immintrin.h>

#include "expression/cell_math.h"
#include "expression/equation.h"
#include "expression/machine_program.h"
#include "expression/random_sequence.h"

// The batch evaluator. The stack effect of every cell depends only on the program, not
// on x, y, z, so the level each cell reads and writes is known before any point is
// evaluated. planBatch() walks the program once, tracking for each stack level where
// its value comes from (a scalar, an input array, or a chunk buffer), and turns the
// cells into steps, each one loop over a chunk of points (batch_kernels.inc):
// - pushes cost nothing, and cells whose operands are all scalars are computed once
//   while planning, with the same functions;
// - "^2" is done inside the loop of the step that uses the square;
// - a few arithmetic steps that feed each other share one loop (pairs, chains of
//   three, two steps and the one combining them, sqrt/abs/neg/cube then arithmetic),
//   so the intermediate values stay in registers;
// - sin and cos of the same input or user constant are one sincos call;
// - a store writes the user constant's buffer directly from the step computing it,
//   and the last step of a full chunk writes the caller's `out` directly.
// Programs the steps cannot follow exactly (stack underflow or overflow, stale slots,
// more than one rand cell) are evaluated point by point instead.
//
// Programs of arithmetic only (+ - * /, powers, negation, abs, sqrt) also get a second
// plan, the register program (planRegisterProgram()): one loop over blocks of 32 points
// that runs the whole program with the top of the stack in registers, reading x, y, z
// where the caller has them and writing `out` directly. planBatch() keeps whichever of
// the two is faster for the program.
//
// Same bits as Evaluate() point by point: every loop applies the cell_math functions of
// its cells to each point in the order of the program. An intermediate kept in a
// register is the same rounded double as one stored in a buffer; nothing is
// reassociated, and -ffp-contract=off forbids FMA contraction.

namespace cm = cell_math;

namespace {

enum BatchSourceKind : std::uint8_t {
  SourceScalar = 0,
  SourceBuffer = 1,
  SourceInput = 2,
};

// Buffer numbers: the user constants C1..C8 first, then two buffers per stack level.
constexpr unsigned kFirstLevelBuffer = 8;
constexpr unsigned levelBuffer(int level, int bank) {
  return kFirstLevelBuffer + 2u * static_cast<unsigned>(level - 1) + static_cast<unsigned>(bank);
}

// Operations of the batch path beyond the cell opcodes.
constexpr std::uint8_t kOpSinCos = 60;  // sine into dest, cosine into dest2
constexpr std::uint8_t kOpStore = 61;   // copy into a user-constant buffer
constexpr std::uint8_t kOpRemoved = 255;

constexpr std::size_t N = CEquation::kBatchChunk;
// At most this many buffers of the pool hold scalar operands of fused steps.
constexpr unsigned kMaxScalarBuffers = 32;

bool isOneOperand(unsigned op) {
  return (op >= OpSquare && op <= OpNegate) || (op >= OpSqrt && op <= OpFloor);
}
bool isTwoOperand(unsigned op) {
  return (op >= OpAdd && op <= OpPower) || (op >= OpMin && op <= OpHypot);
}
// Operations that take an operand still to be squared inside their own loop.
bool takesSquaredOperands(unsigned op) {
  return op == OpAdd || op == OpSubtract || op == OpMultiply;
}
// One-operand steps cheap enough to share a loop with the arithmetic that follows.
bool fusesIntoArithmetic(unsigned op) {
  return op == OpSqrt || op == OpAbs || op == OpNegate || op == OpCube;
}

double applyOne(unsigned op, double v) {
  switch (op) {
    case OpSquare:
      return cm::square(v);
    case OpCube:
      return cm::cube(v);
    case OpFourth:
      return cm::fourth(v);
    case OpNegate:
      return cm::negate(v);
    case OpSqrt:
      return cm::squareRoot(v);
    case OpAbs:
      return cm::absolute(v);
    case OpSin:
      return std::sin(v);
    case OpCos:
      return std::cos(v);
    case OpTan:
      return std::tan(v);
    case OpAsin:
      return cm::arcSine(v);
    case OpAcos:
      return cm::arcCosine(v);
    case OpAtan:
      return std::atan(v);
    case OpSinh:
      return std::sinh(v);
    case OpCosh:
      return std::cosh(v);
    case OpTanh:
      return std::tanh(v);
    case OpExp:
      return std::exp(v);
    case OpLn:
      return cm::naturalLog(v);
    case OpLog10:
      return cm::log10(v);
    case OpCeil:
      return std::ceil(v);
    case OpFloor:
      return std::floor(v);
    default:
      return v;
  }
}

double applyTwo(unsigned op, double a, double b) {
  switch (op) {
    case OpAdd:
      return cm::add(a, b);
    case OpSubtract:
      return cm::subtract(a, b);
    case OpMultiply:
      return cm::multiply(a, b);
    case OpDivide:
      return cm::divide(a, b);
    case OpPower:
      return cm::power(a, b);
    case OpMin:
      return cm::minimum(a, b);
    case OpMax:
      return cm::maximum(a, b);
    case OpAtan2:
      return cm::arcTangent2(a, b);
    case OpHypot:
      return cm::hypotenuse(a, b);
    default:
      return a;
  }
}

template <bool Squared>
inline double take(double v) {
  if constexpr (Squared) {
    return cm::square(v);
  } else {
    return v;
  }
}

// The operation of each cell, as types so the loops below can be instantiated per
// operation and inline it. The same cell_math functions as Evaluate().
struct AddOp {
  static double f(double a, double b) { return cm::add(a, b); }
};
struct SubtractOp {
  static double f(double a, double b) { return cm::subtract(a, b); }
};
struct MultiplyOp {
  static double f(double a, double b) { return cm::multiply(a, b); }
};
struct DivideOp {
  static double f(double a, double b) { return cm::divide(a, b); }
};
struct PowerOp {
  static double f(double a, double b) { return cm::power(a, b); }
};
struct MinOp {
  static double f(double a, double b) { return cm::minimum(a, b); }
};
struct MaxOp {
  static double f(double a, double b) { return cm::maximum(a, b); }
};
struct Atan2Op {
  static double f(double a, double b) { return cm::arcTangent2(a, b); }
};
struct HypotOp {
  static double f(double a, double b) { return cm::hypotenuse(a, b); }
};
struct SquareOp {
  static double f(double v) { return cm::square(v); }
};
struct CubeOp {
  static double f(double v) { return cm::cube(v); }
};
struct FourthOp {
  static double f(double v) { return cm::fourth(v); }
};
struct NegateOp {
  static double f(double v) { return cm::negate(v); }
};
struct SqrtOp {
  static double f(double v) { return cm::squareRoot(v); }
};
struct AbsOp {
  static double f(double v) { return cm::absolute(v); }
};
struct SinOp {
  static double f(double v) { return std::sin(v); }
};
struct CosOp {
  static double f(double v) { return std::cos(v); }
};
struct TanOp {
  static double f(double v) { return std::tan(v); }
};
struct AsinOp {
  static double f(double v) { return cm::arcSine(v); }
};
struct AcosOp {
  static double f(double v) { return cm::arcCosine(v); }
};
struct AtanOp {
  static double f(double v) { return std::atan(v); }
};
struct SinhOp {
  static double f(double v) { return std::sinh(v); }
};
struct CoshOp {
  static double f(double v) { return std::cosh(v); }
};
struct TanhOp {
  static double f(double v) { return std::tanh(v); }
};
struct ExpOp {
  static double f(double v) { return std::exp(v); }
};
struct LnOp {
  static double f(double v) { return cm::naturalLog(v); }
};
struct Log10Op {
  static double f(double v) { return cm::log10(v); }
};
struct CeilOp {
  static double f(double v) { return std::ceil(v); }
};
struct FloorOp {
  static double f(double v) { return std::floor(v); }
};

using Kernel = void (*)(double*, double*, const double* const*, double, double);
enum class Shape { Arrays, ArrayScalar, ScalarArray, ScalarOnly };

// The ops of the register program. A two-operand op is one of the bases below plus the
// form of its operand; "reversed" ops have the accumulator as their right operand.
enum RegisterCode : std::uint8_t {
  RegLoad = 1,        // acc = the operand array
  RegLoadScalar = 2,  // acc = the scalar
  RegSpill = 3,       // the operand buffer = acc
  RegSquare = 4,
  RegCube = 5,
  RegFourthPower = 6,
  RegNegate = 7,
  RegAbsolute = 8,
  RegSquareRoot = 9,
  RegAdd = 16,
  RegSubtract = 20,
  RegMultiply = 24,
  RegDivide = 28,
  RegAddReversed = 32,
  RegSubtractReversed = 36,
  RegMultiplyReversed = 40,
  RegDivideReversed = 44,
};
enum RegisterForm : std::uint8_t {
  RegArray = 0,    // the value of the array
  RegScalar = 1,   // the op's value
  RegSquared = 2,  // the square of the array's value, v*v
  RegFourth = 3,   // its fourth power, (v*v)*(v*v)
};
enum RegisterKind : std::uint8_t { RegBuffer = 0, RegInput = 1 };
// What a merged op loads into the accumulator before its own operation.
enum RegisterLoad : std::uint8_t {
  kLoadNothing = 0,
  kLoadArray = 1,
  kLoadSquared = 2,
  kLoadFourth = 3,
  kLoadScalar = 4,
};
constexpr std::uint8_t kNoSpill = 255;
constexpr std::uint8_t kBlockBuffers = 3;  // the base of the block buffers
// Points per block of the register program: eight AVX2 vectors, which leaves registers
// for the operands.
constexpr std::size_t kRegisterBlock = 32;
// How far ahead of the block (in points) the register program prefetches its inputs.
constexpr std::size_t kPrefetchAhead = 1024;

#define BATCH_NAMESPACE baseline_kernels
#define BATCH_TARGET
#define BATCH_AVX2 0
#include "expression/batch_kernels.inc"
#undef BATCH_NAMESPACE
#undef BATCH_TARGET
#undef BATCH_AVX2

#define BATCH_NAMESPACE avx2_kernels
#define BATCH_TARGET __attribute__((target("avx2")))
#define BATCH_AVX2 1
#include "expression/batch_kernels.inc"
#undef BATCH_NAMESPACE
#undef BATCH_TARGET
#undef BATCH_AVX2

struct KernelSet {
  Kernel (*select)(unsigned op, Shape shape, bool squaredA, bool squaredB);
  Kernel (*selectFused)(unsigned op, unsigned op2, unsigned flags);
  Kernel (*selectChain)(unsigned op, unsigned op2, unsigned op3, unsigned positions);
  Kernel (*selectUnaryFused)(unsigned op, unsigned op2, unsigned flags);
};

// AVX2 loops where the processor has them. ORVANE_BATCH_BASELINE=1 in the environment
// forces the baseline loops (the tests run the batch comparisons both ways).
KernelSet chooseKernels() {
  const KernelSet baseline{baseline_kernels::select, baseline_kernels::selectFused,
                           baseline_kernels::selectChain, baseline_kernels::selectUnaryFused};
  const KernelSet avx2{avx2_kernels::select, avx2_kernels::selectFused, avx2_kernels::selectChain,
                       avx2_kernels::selectUnaryFused};
  const char* forced = std::getenv("ORVANE_BATCH_BASELINE");
  if (forced != nullptr && forced[0] == '1') return baseline;
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") ? avx2 : baseline;
}

bool overlaps(const double* a, const double* b, std::size_t n) {
  const auto pa = reinterpret_cast<std::uintptr_t>(a);
  const auto pb = reinterpret_cast<std::uintptr_t>(b);
  const std::uintptr_t bytes = n * sizeof(double);
  return pa < pb + bytes && pb < pa + bytes;
}

bool chooseAvx2() {
  const char* forced = std::getenv("ORVANE_BATCH_BASELINE");
  if (forced != nullptr && forced[0] == '1') return false;
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

}  // namespace

double* CEquation::batchBuffer(unsigned index) { return batchPool + index * kBatchStride; }

// The register program, for programs of arithmetic only (+ - * /, the powers, negation,
// abs, sqrt, over x, y, z, numbers and user constants). The accumulator is the value of
// one stack level, the one computed last; every other level is a scalar, an input, or a
// block buffer the accumulator was spilled into when another value had to be computed
// first. A "^2" or "^4" of an input or buffer is folded into the op that uses it.
// Returns false where the program needs anything else; the step plan then takes it.
bool CEquation::planRegisterProgram() {
  enum : std::uint8_t { Scalar, Input, Buffer, Accumulator };
  struct Entry {
    std::uint8_t kind;
    std::uint8_t index;
    std::uint8_t power;  // 1, 2 or 4: the value is that power of the source
    double value;
  };
  Entry level[kMaxStack + 1];
  Entry constant[8] = {};
  bool stored[8] = {};
  bool readUnstored[8] = {};
  int top = 0;
  int accAt = 0;           // the level the accumulator holds, 0 for none
  int accIsConstant = -1;  // the accumulator still equals this stored user constant
  bool full = false;
  unsigned count = 0;
  batchRegisterHasRoot = false;
  // Ops are emitted one by one here, then merged (see mergeRegisterOps()).
  auto emit = [&](std::uint8_t code, std::uint8_t kind, std::uint8_t index, double value) {
    if (code != RegSpill) accIsConstant = -1;
    if (count >= kMaxRegisterOps) {
      full = true;
      return;
    }
    RegisterOp& op = batchRegisterOps[count++];
    op = {};
    op.code = code;
    op.base = kind == RegInput ? index : kBlockBuffers;
    op.offset = kind == RegInput ? 0u : static_cast<std::uint32_t>(index * kBatchStride);
    op.spill = index;
    op.value = value;
  };
  auto levelBuffer = [](int at) { return static_cast<std::uint8_t>(8 + at); };
  auto spill = [&]() {
    if (accAt == 0) return;
    emit(RegSpill, RegBuffer, levelBuffer(accAt), 0.0);
    level[accAt] = {Buffer, levelBuffer(accAt), 1, 0.0};
    accAt = 0;
  };
  // Puts the value of level `at` into the accumulator.
  auto intoAccumulator = [&](int at) {
    Entry& e = level[at];
    if (e.kind == Accumulator) return;
    spill();
    if (e.kind == Scalar) {
      emit(RegLoadScalar, RegBuffer, 0, e.value);
    } else {
      emit(RegLoad, e.kind == Input ? RegInput : RegBuffer, e.index, 0.0);
      if (e.power == 2) emit(RegSquare, 0, 0, 0.0);
      if (e.power == 4) emit(RegFourthPower, 0, 0, 0.0);
    }
    e = {Accumulator, 0, 1, 0.0};
    accAt = at;
  };
  // A two-operand op with `e` as its operand.
  auto emitWith = [&](unsigned base, const Entry& e) {
    if (e.kind == Scalar) {
      emit(static_cast<std::uint8_t>(base + RegScalar), RegBuffer, 0, e.value);
      return;
    }
    const unsigned form = e.power == 4 ? RegFourth : (e.power == 2 ? RegSquared : RegArray);
    emit(static_cast<std::uint8_t>(base + form), e.kind == Input ? RegInput : RegBuffer, e.index,
         0.0);
  };

  for (unsigned i = 0; i < CellCount; ++i) {
    const unsigned op = CellOpcode[i];
    Entry pushed{Scalar, 0, 1, 0.0};
    bool isPush = true;
    switch (op) {
      case OpNumber:
        pushed.value = ConstantPool[CellOperand[i]];
        break;
      case OpPi:
        pushed.value = cm::kPi;
        break;
      case OpE:
        pushed.value = cm::kE;
        break;
      case OpX:
      case OpY:
      case OpZ:
        pushed = {Input, static_cast<std::uint8_t>(op - OpX), 1, 0.0};
        break;
      case OpRand:
        return false;
      default:
        if (op >= OpC1 && op < OpC1 + 8) {
          const unsigned n = op - OpC1;
          if (stored[n]) {
            pushed = constant[n];
          } else {
            readUnstored[n] = true;
            pushed.value = UserConstants[n];
          }
        } else {
          isPush = false;
        }
    }
    if (isPush) {
      if (top >= kMaxStack) return false;
      ++top;
      if (pushed.kind == Buffer && pushed.index == accIsConstant && accAt == 0) {
        pushed = {Accumulator, 0, 1, 0.0};
        accAt = top;
      }
      level[top] = pushed;
      continue;
    }
    if (isOneOperand(op)) {
      if (top < 1) return false;
      Entry& e = level[top];
      if (e.kind == Scalar) {
        e.value = applyOne(op, e.value);
        continue;
      }
      if (e.kind != Accumulator && (op == OpSquare || op == OpFourth)) {
        const int power = e.power * (op == OpSquare ? 2 : 4);
        if (power <= 4) {
          e.power = static_cast<std::uint8_t>(power);
          continue;
        }
      }
      std::uint8_t code = 0;
      switch (op) {
        case OpSquare:
          code = RegSquare;
          break;
        case OpCube:
          code = RegCube;
          break;
        case OpFourth:
          code = RegFourthPower;
          break;
        case OpNegate:
          code = RegNegate;
          break;
        case OpAbs:
          code = RegAbsolute;
          break;
        case OpSqrt:
          code = RegSquareRoot;
          batchRegisterHasRoot = true;
          break;
        default:
          return false;
      }
      intoAccumulator(top);
      emit(code, 0, 0, 0.0);
    } else if (isTwoOperand(op)) {
      if (top < 2) return false;
      const Entry a = level[top - 1];
      const Entry b = level[top];
      --top;
      if (a.kind == Scalar && b.kind == Scalar) {
        level[top] = {Scalar, 0, 1, applyTwo(op, a.value, b.value)};
        continue;
      }
      unsigned base = 0;
      switch (op) {
        case OpAdd:
          base = RegAdd;
          break;
        case OpSubtract:
          base = RegSubtract;
          break;
        case OpMultiply:
          base = RegMultiply;
          break;
        case OpDivide:
          base = RegDivide;
          break;
        default:
          return false;
      }
      if (b.kind == Accumulator) {
        // The accumulator is the right operand: op(a, acc).
        emitWith(base + (RegAddReversed - RegAdd), a);
        level[top] = {Accumulator, 0, 1, 0.0};
        accAt = top;
      } else {
        if (a.kind != Accumulator) intoAccumulator(top);
        emitWith(base, b);
      }
    } else if (op >= OpStoreC1 && op < OpStoreC1 + 8) {
      const unsigned n = op - OpStoreC1;
      if (top < 1 || stored[n] || readUnstored[n]) return false;
      const Entry& e = level[top];
      if (e.kind == Scalar || e.kind == Input) {
        constant[n] = e;  // inputs never change: read them in place
      } else {
        intoAccumulator(top);
        emit(RegSpill, RegBuffer, static_cast<std::uint8_t>(n), 0.0);
        constant[n] = {Buffer, static_cast<std::uint8_t>(n), 1, 0.0};
        accAt = 0;
        accIsConstant = static_cast<int>(n);
      }
      --top;
      stored[n] = true;
    }
    // "(" ")" "," and opcodes of 55 and more are skipped, as in Evaluate().
  }
  if (top < 1) return false;
  intoAccumulator(1);
  if (full) return false;
  batchRegisterOpCount = mergeRegisterOps(count);
  return true;
}

// Merges a spill, the load after it (with the square or fourth power of an operand
// loaded) and the op after that into one op, dispatched once per block. Returns the
// number of merged ops, which replace the `count` single ones in place.
unsigned CEquation::mergeRegisterOps(unsigned count) {
  RegisterOp* ops = batchRegisterOps;
  unsigned merged = 0;
  unsigned k = 0;
  while (k < count) {
    RegisterOp m{};
    m.spill = kNoSpill;
    m.base = kBlockBuffers;
    if (ops[k].code == RegSpill) m.spill = ops[k++].spill;
    if (k < count && (ops[k].code == RegLoad || ops[k].code == RegLoadScalar)) {
      const RegisterOp& load = ops[k++];
      m.load = load.code == RegLoadScalar ? kLoadScalar : kLoadArray;
      m.loadBase = load.base;
      m.loadOffset = load.offset;
      m.loadValue = load.value;
      if (m.load == kLoadArray && k < count && ops[k].code == RegSquare) {
        m.load = kLoadSquared;
        ++k;
      } else if (m.load == kLoadArray && k < count && ops[k].code == RegFourthPower) {
        m.load = kLoadFourth;
        ++k;
      }
    }
    if (k < count && ops[k].code != RegSpill && ops[k].code != RegLoad &&
        ops[k].code != RegLoadScalar) {
      const RegisterOp& op = ops[k++];
      m.code = op.code;
      m.base = op.base;
      m.offset = op.offset;
      m.value = op.value;
    }
    ops[merged++] = m;
  }
  return merged;
}

// Runs a whole-program loop over the points in blocks of `block` points (a divisor of
// N): run(x, y, z, out, blocks). Straight from the caller's arrays where `out` is not
// also an input, otherwise a chunk at a time through a staging buffer; the last, short
// block runs on copies, which past the end hold earlier inputs or the zeros of
// construction, computed and ignored.
template <class Run>
void CEquation::runInBlocks(const double* x, const double* y, const double* z, double* out,
                            std::size_t n, bool outIsInput, std::size_t block, Run run) {
  std::size_t done = 0;
  double* staging = batchBuffer(kBatchBuffers - 1);
  if (!outIsInput) {
    const std::size_t blocks = n / block;
    run(x, y, z, out, blocks);
    done = blocks * block;
  } else {
    for (; n - done >= N; done += N) {
      run(x + done, y + done, z + done, staging, N / block);
      std::memmove(out + done, staging, N * sizeof(double));
    }
  }
  const std::size_t rest = n - done;
  if (rest == 0) return;
  std::memcpy(batchInputs[0], x + done, rest * sizeof(double));
  std::memcpy(batchInputs[1], y + done, rest * sizeof(double));
  std::memcpy(batchInputs[2], z + done, rest * sizeof(double));
  run(batchInputs[0], batchInputs[1], batchInputs[2], staging, (rest + block - 1) / block);
  std::memmove(out + done, staging, rest * sizeof(double));
}

void CEquation::runRegisterProgram(const double* x, const double* y, const double* z, double* out,
                                   std::size_t n, bool outIsInput) {
  static const bool avx2 = chooseAvx2();
  runInBlocks(
      x, y, z, out, n, outIsInput, kRegisterBlock,
      [&](const double* bx, const double* by, const double* bz, double* bout, std::size_t blocks) {
        if (avx2) {
          avx2_kernels::registerProgram(batchRegisterOps, batchRegisterOpCount, bx, by, bz, bout,
                                        batchPool, kBatchStride, blocks);
        } else {
          baseline_kernels::registerProgram(batchRegisterOps, batchRegisterOpCount, bx, by, bz,
                                            bout, batchPool, kBatchStride, blocks);
        }
      });
}

// Machine code, where the program is arithmetic only, runs every cell in registers with
// no dispatch at all: it is taken first. ORVANE_BATCH_PLAN=registers or =steps in the
// environment leaves it out.
bool CEquation::planMachineProgram() {
  const char* forced = std::getenv("ORVANE_BATCH_PLAN");
  if (forced != nullptr &&
      (std::strcmp(forced, "registers") == 0 || std::strcmp(forced, "steps") == 0)) {
    return false;
  }
  if (!batchMachineTried) {
    batchMachineTried = true;
    batchMachine = MachineProgram::Create();
  }
  return batchMachine != nullptr &&
         batchMachine->Compile(CellOpcode, CellOperand, CellCount, ConstantPool, UserConstants);
}

void CEquation::runMachineProgram(const double* x, const double* y, const double* z, double* out,
                                  std::size_t n, bool outIsInput) {
  const MachineProgram& program = *batchMachine;
  runInBlocks(x, y, z, out, n, outIsInput, program.Group(),
              [&](const double* bx, const double* by, const double* bz, double* bout,
                  std::size_t groups) { program.Run(bx, by, bz, bout, groups); });
}

// Both plans are made; the register program is taken where it is the faster one.
// Measured (AVX2): an op of the register program costs about 0.6 of a step, so it wins
// up to about 5 ops for 3 steps; and it always wins with a square root, which it takes
// four points at a time where a step takes it point by point.
bool CEquation::planBatch() {
  batchMachinePlan = planMachineProgram();
  if (batchMachinePlan) {
    batchRegisterPlan = false;
    batchDrawsRandom = false;
    return true;
  }
  const bool registers = planRegisterProgram();
  const bool steps = planBatchSteps();
  batchRegisterPlan = registers && (!steps || batchRegisterHasRoot ||
                                    3 * batchRegisterOpCount <= 5 * batchStepCount);
  // ORVANE_BATCH_PLAN=registers or =steps forces one plan where it can be made (the
  // tests run the batch comparisons with each).
  if (const char* forced = std::getenv("ORVANE_BATCH_PLAN"); forced != nullptr) {
    if (std::strcmp(forced, "registers") == 0 && registers) batchRegisterPlan = true;
    if (std::strcmp(forced, "steps") == 0 && steps) batchRegisterPlan = false;
  }
  if (batchRegisterPlan) {
    batchDrawsRandom = false;
    return true;
  }
  return steps;
}

bool CEquation::planBatchSteps() {
  // Filled as levels are pushed; nothing is read above the top. Left uninitialised on
  // purpose: planning runs once per EvaluateBatch call.
  BatchSource level[kMaxStack + 1];
  // Which of its two buffers holds each level's value; a step writes the other one, so
  // no loop ever reads and writes the same buffer.
  unsigned char bank[kMaxStack + 1];
  int top = 0;
  int highest = 0;
  bool stored[8] = {};
  bool readUnstored[8] = {};
  int rands = 0;
  batchStepCount = 0;
  batchScalarFloor = kBatchBuffers;
  batchDrawsRandom = false;

  auto emit = [&](std::uint8_t op, unsigned dest, BatchSource a, BatchSource b) {
    batchSteps[batchStepCount++] = {
        op, static_cast<std::uint8_t>(dest), 0, a, b, {}, {}, 0, 0, 0, nullptr};
  };
  auto bufferAt = [](unsigned index) {
    return BatchSource{SourceBuffer, static_cast<std::uint8_t>(index), 0, 0.0};
  };
  // The buffer a step writes for level `at`.
  auto target = [&](int at) {
    bank[at] ^= 1;
    return levelBuffer(at, bank[at]);
  };
  // Computes a pending square into a buffer of level `at`.
  auto materialize = [&](BatchSource& s, int at) {
    if (!s.squared) return;
    BatchSource plain = s;
    plain.squared = 0;
    const unsigned dest = target(at);
    // v*v as a multiplication of the value by itself: the same bits as "^2", and the
    // next arithmetic step can fuse with it.
    emit(OpMultiply, dest, plain, plain);
    s = bufferAt(dest);
  };

  // An operand of a fused step that is a scalar gets a buffer filled with it, from the
  // top of the pool down. Filled once here; the kept plan reuses it.
  auto scalarBuffer = [&](BatchSource& s) {
    if (s.kind != SourceScalar) return;
    const unsigned index = --batchScalarFloor;
    double* buffer = batchBuffer(index);
    for (std::size_t i = 0; i < N; ++i) buffer[i] = s.value;
    s = bufferAt(index);
  };
  // Merges an arithmetic step that combines the results of the last two steps, both
  // plain arithmetic without squares, into the first of them: op(t, u) of t = op1(a, b)
  // and u = op2(c, e) in one loop.
  auto plainArithmetic = [&](const BatchStep& s) {
    return takesSquaredOperands(s.op) && s.op2 == 0 && !s.a.squared && !s.b.squared &&
           s.dest >= kFirstLevelBuffer && s.dest < batchScalarFloor;
  };
  auto fuseTree = [&](unsigned op, BatchSource a, BatchSource b) {
    if (batchStepCount < 2) return false;
    BatchStep& first = batchSteps[batchStepCount - 2];
    BatchStep& second = batchSteps[batchStepCount - 1];
    if (!plainArithmetic(first) || !plainArithmetic(second)) return false;
    if (a.kind != SourceBuffer || a.index != first.dest || a.squared || b.kind != SourceBuffer ||
        b.index != second.dest || b.squared) {
      return false;
    }
    const unsigned scalars = (first.a.kind == SourceScalar) + (first.b.kind == SourceScalar) +
                             (second.a.kind == SourceScalar) + (second.b.kind == SourceScalar);
    if (batchScalarFloor < kBatchBuffers - kMaxScalarBuffers + scalars ||
        batchScalarFloor - scalars <= levelBuffer(highest + 1, 1)) {
      return false;
    }
    scalarBuffer(first.a);
    scalarBuffer(first.b);
    scalarBuffer(second.a);
    scalarBuffer(second.b);
    first.c = second.a;
    first.e = second.b;
    first.op2 = second.op;
    first.op3 = static_cast<std::uint8_t>(op);
    first.interRight = 8;  // a tree
    --batchStepCount;
    // The result takes the level and the buffer of the first step's result, which the
    // loop no longer writes.
    level[top] = bufferAt(first.dest);
    return true;
  };
  // Merges an arithmetic step into the step just emitted when it consumes that step's
  // result: op(inter, other) or op(other, inter) becomes one loop over the last step's
  // operands and `other`. `top` is already the level of the result.
  auto fuse = [&](unsigned op, BatchSource a, BatchSource b) {
    if (!takesSquaredOperands(op) || batchStepCount == 0) return false;
    if (fuseTree(op, a, b)) return true;
    BatchStep& last = batchSteps[batchStepCount - 1];
    if (fusesIntoArithmetic(last.op) && last.op2 == 0 && last.dest >= kFirstLevelBuffer &&
        last.dest < batchScalarFloor && !last.a.squared) {
      const bool aIsInter = a.kind == SourceBuffer && a.index == last.dest && !a.squared;
      const bool bIsInter = b.kind == SourceBuffer && b.index == last.dest && !b.squared;
      if (aIsInter == bIsInter) return false;
      BatchSource other = aIsInter ? b : a;
      const unsigned scalars = other.kind == SourceScalar ? 1u : 0u;
      if (batchScalarFloor < kBatchBuffers - kMaxScalarBuffers + scalars ||
          batchScalarFloor - scalars <= levelBuffer(highest + 1, 1)) {
        return false;
      }
      scalarBuffer(other);
      last.c = other;
      last.op2 = static_cast<std::uint8_t>(op);
      last.interRight = bIsInter ? 1 : 0;
      const unsigned dest = aIsInter ? last.dest : target(top);
      last.dest = static_cast<std::uint8_t>(dest);
      level[top] = bufferAt(dest);
      return true;
    }
    if (!takesSquaredOperands(last.op) || last.op3 != 0 || last.dest < kFirstLevelBuffer ||
        last.dest >= batchScalarFloor) {
      return false;
    }
    const bool aIsInter = a.kind == SourceBuffer && a.index == last.dest;
    const bool bIsInter = b.kind == SourceBuffer && b.index == last.dest;
    if (aIsInter == bIsInter) return false;
    const bool interSquared = aIsInter ? a.squared != 0 : b.squared != 0;
    BatchSource other = aIsInter ? b : a;
    if (last.op2 != 0) {
      // A third operation joins a fused pair only where no operand is squared.
      if (interSquared || other.squared || last.a.squared || last.b.squared || last.c.squared ||
          (last.interRight & 2) != 0) {
        return false;
      }
      const unsigned scalars = other.kind == SourceScalar ? 1u : 0u;
      if (batchScalarFloor < kBatchBuffers - kMaxScalarBuffers + scalars ||
          batchScalarFloor - scalars <= levelBuffer(highest + 1, 1)) {
        return false;
      }
      scalarBuffer(other);
      last.e = other;
      last.op3 = static_cast<std::uint8_t>(op);
      last.interRight = static_cast<std::uint8_t>(last.interRight | (bIsInter ? 4 : 0));
      const unsigned dest = aIsInter ? last.dest : target(top);
      last.dest = static_cast<std::uint8_t>(dest);
      level[top] = bufferAt(dest);
      return true;
    }
    const unsigned scalars = (last.a.kind == SourceScalar) + (last.b.kind == SourceScalar) +
                             (other.kind == SourceScalar);
    if (batchScalarFloor < kBatchBuffers - kMaxScalarBuffers + scalars ||
        batchScalarFloor - scalars <= levelBuffer(highest + 1, 1)) {
      return false;
    }
    scalarBuffer(last.a);
    scalarBuffer(last.b);
    scalarBuffer(other);
    last.c = other;
    last.op2 = static_cast<std::uint8_t>(op);
    last.interRight = static_cast<std::uint8_t>((bIsInter ? 1 : 0) | (interSquared ? 2 : 0));
    // With the intermediate on the left the result takes its level and its buffer,
    // which the fused loop no longer writes; on the right the result goes one level
    // down, into that level's free buffer.
    const unsigned dest = aIsInter ? last.dest : target(top);
    last.dest = static_cast<std::uint8_t>(dest);
    level[top] = bufferAt(dest);
    return true;
  };

  for (unsigned i = 0; i < CellCount; ++i) {
    const unsigned op = CellOpcode[i];
    BatchSource pushed{SourceScalar, 0, 0, 0.0};
    bool isPush = true;
    switch (op) {
      case OpNumber:
        pushed.value = ConstantPool[CellOperand[i]];
        break;
      case OpPi:
        pushed.value = cm::kPi;
        break;
      case OpE:
        pushed.value = cm::kE;
        break;
      case OpX:
      case OpY:
      case OpZ:
        pushed = {SourceInput, static_cast<std::uint8_t>(op - OpX), 0, 0.0};
        break;
      case OpRand:
        // Two rand cells would draw in another order than point by point.
        if (++rands > 1) return false;
        batchDrawsRandom = true;
        break;
      default:
        if (op >= OpC1 && op < OpC1 + 8) {
          const unsigned n = op - OpC1;
          if (stored[n]) {
            pushed = bufferAt(n);
          } else {
            // Not computed by this program: constant for the whole batch.
            readUnstored[n] = true;
            pushed.value = UserConstants[n];
          }
        } else {
          isPush = false;
        }
    }
    if (isPush) {
      // A push at the top would rewrite slot 200: leave that to Evaluate().
      if (top >= kMaxStack) return false;
      ++top;
      if (top > highest) highest = top;
      // Deeper than the chunk buffers reach: point by point.
      if (levelBuffer(top, 1) >= batchScalarFloor) return false;
      bank[top] = 0;  // the level's previous value is dead
      if (op == OpRand) {
        const unsigned dest = target(top);
        emit(OpRand, dest, {}, {});
        pushed = bufferAt(dest);
      }
      level[top] = pushed;
      continue;
    }
    if (isOneOperand(op)) {
      // Slot 0 is the scratch slot: its contents carry over from point to point.
      if (top < 1) return false;
      BatchSource& a = level[top];
      if (a.kind == SourceScalar) {
        a.value = applyOne(op, a.value);
      } else if (op == OpSquare) {
        materialize(a, top);
        a.squared = 1;
      } else if (op == OpFourth) {
        // (v*v)*(v*v): the square computed here, squared again by the step that uses it.
        materialize(a, top);
        a.squared = 1;
        materialize(a, top);
        a.squared = 1;
      } else {
        materialize(a, top);
        const unsigned dest = target(top);
        emit(static_cast<std::uint8_t>(op), dest, a, {});
        a = bufferAt(dest);
      }
    } else if (isTwoOperand(op)) {
      if (top < 2) return false;
      BatchSource a = level[top - 1];
      BatchSource b = level[top];
      --top;
      if (a.kind == SourceScalar && b.kind == SourceScalar) {
        level[top] = {SourceScalar, 0, 0, applyTwo(op, a.value, b.value)};
      } else {
        if (!takesSquaredOperands(op)) {
          materialize(a, top);
          materialize(b, top + 1);
        }
        if (!fuse(op, a, b)) {
          const unsigned dest = target(top);
          emit(static_cast<std::uint8_t>(op), dest, a, b);
          level[top] = bufferAt(dest);
        }
      }
    } else if (op >= OpStoreC1 && op < OpStoreC1 + 8) {
      const unsigned n = op - OpStoreC1;
      // A store that finds the stack empty reads a stale slot; a constant read before
      // its store, or stored twice, would need the previous point's value.
      if (top < 1 || stored[n] || readUnstored[n]) return false;
      BatchSource& s = level[top];
      materialize(s, top);
      BatchStep* last = batchStepCount > 0 ? &batchSteps[batchStepCount - 1] : nullptr;
      if (s.kind == SourceBuffer && s.index >= kFirstLevelBuffer && last != nullptr &&
          last->dest == s.index && last->op != kOpStore && last->op != kOpSinCos) {
        // The step that computed the value writes the constant's buffer directly.
        last->dest = static_cast<std::uint8_t>(n);
      } else {
        emit(kOpStore, n, s, {});
      }
      --top;
      stored[n] = true;
    }
    // "(" ")" "," and opcodes of 55 and more are skipped, as in Evaluate().
  }
  // An empty F returns whatever slot 1 last held: possibly the previous point's value.
  if (top < 1) return false;
  materialize(level[1], 1);
  batchResult = level[1];
  pairSinesWithCosines(static_cast<int>(levelBuffer(highest + 1, 0)),
                       static_cast<int>(batchScalarFloor));
  chooseBatchKernels();
  return true;
}

// sin(v) and cos(v) of the same input or user constant are computed by one sincos
// call, which gives the same bits as the two calls (the C library computes both the
// same way) at little more than the cost of one. The cosine (or sine) goes into a
// spare buffer above those of the stack levels, or straight into the user constant's
// buffer when a store was its only reader.
void CEquation::pairSinesWithCosines(int firstSpare, int limit) {
  int spare = firstSpare;
  bool removed = false;
  for (unsigned k = 0; k < batchStepCount; ++k) {
    BatchStep& first = batchSteps[k];
    if (first.op != OpSin && first.op != OpCos) continue;
    const BatchSource src = first.a;
    const bool stable =
        src.kind == SourceInput || (src.kind == SourceBuffer && src.index < kFirstLevelBuffer);
    if (!stable || src.squared) continue;
    const std::uint8_t other = first.op == OpSin ? OpCos : OpSin;
    unsigned j = k + 1;
    for (; j < batchStepCount; ++j) {
      const BatchStep& s = batchSteps[j];
      if (s.op == other && s.a.kind == src.kind && s.a.index == src.index && !s.a.squared) break;
    }
    if (j == batchStepCount) continue;

    unsigned target = batchSteps[j].dest;
    if (target >= kFirstLevelBuffer) {
      if (spare >= limit) continue;  // no buffer left
      const unsigned oldDest = target;
      target = static_cast<unsigned>(spare++);
      // Later readers of the removed step's result read the spare buffer instead, up to
      // and including the next step that writes the same level.
      bool rewritten = false;
      for (unsigned m = j + 1; m < batchStepCount && !rewritten; ++m) {
        BatchStep& s = batchSteps[m];
        for (BatchSource* operand : {&s.a, &s.b, &s.c, &s.e}) {
          if (operand->kind == SourceBuffer && operand->index == oldDest) {
            operand->index = static_cast<std::uint8_t>(target);
          }
        }
        if (s.dest == oldDest || (s.op == kOpSinCos && s.dest2 == oldDest)) rewritten = true;
      }
      if (!rewritten && batchResult.kind == SourceBuffer && batchResult.index == oldDest) {
        batchResult.index = static_cast<std::uint8_t>(target);
      }
    }
    if (first.op == OpSin) {
      first.dest2 = static_cast<std::uint8_t>(target);
    } else {
      // Keep "sine into dest": the cosine was first, so swap the roles.
      first.dest2 = first.dest;
      first.dest = static_cast<std::uint8_t>(target);
    }
    first.op = kOpSinCos;
    batchSteps[j].op = kOpRemoved;
    removed = true;
  }
  if (!removed) return;
  unsigned kept = 0;
  for (unsigned k = 0; k < batchStepCount; ++k) {
    if (batchSteps[k].op != kOpRemoved) batchSteps[kept++] = batchSteps[k];
  }
  batchStepCount = kept;
}

void CEquation::chooseBatchKernels() {
  static const KernelSet kernels = chooseKernels();
  for (unsigned k = 0; k < batchStepCount; ++k) {
    BatchStep& step = batchSteps[k];
    Shape shape = Shape::Arrays;
    if (step.a.kind == SourceScalar) {
      shape = step.op == kOpStore ? Shape::ScalarOnly : Shape::ScalarArray;
    } else if (step.b.kind == SourceScalar && isTwoOperand(step.op)) {
      shape = Shape::ArrayScalar;
    }
    if (step.op2 != 0 && fusesIntoArithmetic(step.op)) {
      const unsigned flags = ((step.interRight & 1) ? 8u : 0u) | (step.c.squared ? 1u : 0u);
      step.kernel = kernels.selectUnaryFused(step.op, step.op2, flags);
    } else if (step.op3 != 0) {
      const unsigned positions = (step.interRight & 8) ? 4u
                                                       : ((step.interRight & 1) ? 2u : 0u) |
                                                             ((step.interRight & 4) ? 1u : 0u);
      step.kernel = kernels.selectChain(step.op, step.op2, step.op3, positions);
    } else if (step.op2 != 0) {
      const unsigned flags = ((step.interRight & 2) ? 16u : 0u) |
                             ((step.interRight & 1) ? 8u : 0u) | (step.a.squared ? 4u : 0u) |
                             (step.b.squared ? 2u : 0u) | (step.c.squared ? 1u : 0u);
      step.kernel = kernels.selectFused(step.op, step.op2, flags);
    } else {
      step.kernel = kernels.select(step.op, shape, step.a.squared != 0, step.b.squared != 0);
    }
  }
}

void CEquation::runBatchChunk(const double* x, const double* y, const double* z, double* out,
                              std::size_t count, bool lastStepToOut) {
  const double* inputs[3] = {x, y, z};
  if (count < N) {
    // A short chunk runs on copies so every loop has the same fixed length. Past
    // `count` the copies hold earlier inputs (or the zeros of construction): always
    // initialised, computed and then ignored.
    for (int k = 0; k < 3; ++k) {
      std::memcpy(batchInputs[k], inputs[k], count * sizeof(double));
      inputs[k] = batchInputs[k];
    }
    lastStepToOut = false;
  }
  auto array = [&](const BatchSource& s) -> const double* {
    return s.kind == SourceInput ? inputs[s.index] : batchBuffer(s.index);
  };
  for (unsigned k = 0; k < batchStepCount; ++k) {
    const BatchStep& step = batchSteps[k];
    double* d = (lastStepToOut && k + 1 == batchStepCount) ? out : batchBuffer(step.dest);
    if (step.kernel != nullptr) {
      const double* const operands[4] = {array(step.a), array(step.b), array(step.c),
                                         array(step.e)};
      step.kernel(d, batchBuffer(step.dest2), operands, step.a.value, step.b.value);
    } else {  // rand: exactly `count` draws, in point order
      for (std::size_t i = 0; i < count; ++i) d[i] = static_cast<double>(random_sequence::next());
      for (std::size_t i = count; i < N; ++i) d[i] = 0.0;
    }
  }

  if (lastStepToOut) return;
  if (batchResult.kind == SourceScalar) {
    for (std::size_t i = 0; i < count; ++i) out[i] = batchResult.value;
  } else {
    const double* result = batchResult.kind == SourceInput ? inputs[batchResult.index]
                                                           : batchBuffer(batchResult.index);
    std::memmove(out, result, count * sizeof(double));  // out may be an input
  }
}

// The plan depends only on the cells, the pool values they use and the user constants
// the program reads without computing them. Comparing those is far cheaper than
// planning, and a caller may change any of them between calls (they are public).
bool CEquation::batchPlanMatches() const {
  return batchKeyValid && batchKeyCells == CellCount &&
         std::memcmp(batchKeyOpcodes, CellOpcode, CellCount) == 0 &&
         std::memcmp(batchKeyOperands, CellOperand, CellCount) == 0 &&
         std::memcmp(batchKeyPool, ConstantPool, batchKeySlots * sizeof(double)) == 0 &&
         inputConstantsMatch();
}

// Only the user constants the program reads before it stores them enter the plan; the
// others it computes itself, and every batch leaves them at the last point's values,
// which must not make the next row plan again.
bool CEquation::inputConstantsMatch() const {
  for (unsigned k = 0; k < 8; ++k) {
    if ((batchKeyConstantMask >> k & 1u) != 0 &&
        std::memcmp(&batchKeyConstants[k], &UserConstants[k], sizeof(double)) != 0) {
      return false;
    }
  }
  return true;
}

void CEquation::keepBatchPlanKey(bool planned) {
  batchPlanned = planned;
  batchKeyCells = CellCount;
  std::memcpy(batchKeyOpcodes, CellOpcode, CellCount);
  std::memcpy(batchKeyOperands, CellOperand, CellCount);
  unsigned slots = 0;
  for (unsigned i = 0; i < CellCount; ++i) {
    if (CellOpcode[i] == OpNumber && CellOperand[i] + 1u > slots) slots = CellOperand[i] + 1u;
  }
  batchKeySlots = slots;
  std::memcpy(batchKeyPool, ConstantPool, slots * sizeof(double));
  std::memcpy(batchKeyConstants, UserConstants, sizeof UserConstants);
  unsigned stored = 0, read = 0;
  for (unsigned i = 0; i < CellCount; ++i) {
    const unsigned op = CellOpcode[i];
    if (op >= OpC1 && op < OpC1 + 8 && (stored >> (op - OpC1) & 1u) == 0) read |= 1u << (op - OpC1);
    if (op >= OpStoreC1 && op < OpStoreC1 + 8) stored |= 1u << (op - OpStoreC1);
  }
  batchKeyConstantMask = static_cast<std::uint8_t>(read);
  batchKeyValid = true;
}

void CEquation::EvaluateBatch(const double* x, const double* y, const double* z, double* out,
                              std::size_t n) {
  if (n == 0) return;
  if (!batchPlanMatches()) keepBatchPlanKey(planBatch());
  if (!batchPlanned) {
    for (std::size_t i = 0; i < n; ++i) out[i] = Evaluate(x[i], y[i], z[i]);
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
  if (batchMachinePlan || batchRegisterPlan) {
    if (batchMachinePlan) {
      runMachineProgram(x, y, z, out, n, outIsInput);
    } else {
      runRegisterProgram(x, y, z, out, n, outIsInput);
    }
    if (!outIsInput) keepLastPoint();
    // The stack and the user constants as point-by-point evaluation leaves them.
    Evaluate(lastX, lastY, lastZ);
    return;
  }
  // The last step may write the results straight into `out` when it computes them and
  // `out` is not also an input.
  const bool lastStepToOut = batchStepCount > 0 && batchResult.kind == SourceBuffer &&
                             batchSteps[batchStepCount - 1].dest == batchResult.index &&
                             batchSteps[batchStepCount - 1].op != kOpSinCos &&
                             !overlaps(out, x, n) && !overlaps(out, y, n) && !overlaps(out, z, n);
  // The value stack, ValueTop and the user constants must end up as point-by-point
  // evaluation leaves them: the last point runs through Evaluate() once more. With a
  // rand cell that would draw one value too many, so then the last point is left out of
  // the batch instead.
  const std::size_t batched = batchDrawsRandom ? n - 1 : n;
  for (std::size_t first = 0; first < batched; first += N) {
    const std::size_t count = batched - first < N ? batched - first : N;
    runBatchChunk(x + first, y + first, z + first, out + first, count, lastStepToOut);
  }
  if (!outIsInput) keepLastPoint();
  const double value = Evaluate(lastX, lastY, lastZ);
  if (batchDrawsRandom) out[last] = value;  // otherwise the same bits are there already
}
