#include <cstring>

#include "expression/cell_math.h"
#include "expression/equation.h"
#include "expression/random_sequence.h"

// The batch evaluator. The stack effect of every cell depends only on the program, not
// on x, y, z, so the level each cell reads and writes is known before any point is
// evaluated. planBatch() walks the program once, tracking for each stack level where
// its value comes from (a scalar, an input array, a user-constant array or a slot
// buffer); runBatchChunk() then runs one loop per cell over a chunk of points. Pushes
// cost nothing, and cells whose operands are all scalars are computed once while
// planning with the same functions, which gives the same bits.
//
// Same bits as Evaluate() point by point: every loop applies the cell_math function of
// its cell to each point in the cell order of the program; nothing is reassociated or
// fused (-ffp-contract=off).

namespace cm = cell_math;

namespace {

enum BatchSourceKind : std::uint8_t {
  SourceScalar = 0,
  SourceSlot = 1,
  SourceInput = 2,
  SourceConstant = 3,
};

constexpr std::size_t N = CEquation::kBatchChunk;

bool isOneOperand(unsigned op) {
  return (op >= OpSquare && op <= OpNegate) || (op >= OpSqrt && op <= OpFloor);
}
bool isTwoOperand(unsigned op) {
  return (op >= OpAdd && op <= OpPower) || (op >= OpMin && op <= OpHypot);
}

double applyOne(unsigned op, double v) {
  switch (op) {
    case OpSquare: return cm::square(v);
    case OpCube: return cm::cube(v);
    case OpFourth: return cm::fourth(v);
    case OpNegate: return cm::negate(v);
    case OpSqrt: return cm::squareRoot(v);
    case OpAbs: return cm::absolute(v);
    case OpSin: return std::sin(v);
    case OpCos: return std::cos(v);
    case OpTan: return std::tan(v);
    case OpAsin: return cm::arcSine(v);
    case OpAcos: return cm::arcCosine(v);
    case OpAtan: return std::atan(v);
    case OpSinh: return std::sinh(v);
    case OpCosh: return std::cosh(v);
    case OpTanh: return std::tanh(v);
    case OpExp: return std::exp(v);
    case OpLn: return cm::naturalLog(v);
    case OpLog10: return cm::log10(v);
    case OpCeil: return std::ceil(v);
    case OpFloor: return std::floor(v);
    default: return v;
  }
}

double applyTwo(unsigned op, double a, double b) {
  switch (op) {
    case OpAdd: return cm::add(a, b);
    case OpSubtract: return cm::subtract(a, b);
    case OpMultiply: return cm::multiply(a, b);
    case OpDivide: return cm::divide(a, b);
    case OpPower: return cm::power(a, b);
    case OpMin: return cm::minimum(a, b);
    case OpMax: return cm::maximum(a, b);
    case OpAtan2: return cm::arcTangent2(a, b);
    case OpHypot: return cm::hypotenuse(a, b);
    default: return a;
  }
}

// One operand of a step, resolved for the current chunk.
struct Operand {
  const double* p;  // null for a scalar
  double v;
};

template <class F>
inline void unaryLoop(double* d, const double* a, F f) {
  for (std::size_t i = 0; i < N; ++i) d[i] = f(a[i]);
}

template <class F>
inline void binaryLoop(double* d, Operand a, Operand b, F f) {
  if (a.p == nullptr) {
    const double av = a.v;
    const double* bp = b.p;
    for (std::size_t i = 0; i < N; ++i) d[i] = f(av, bp[i]);
  } else if (b.p == nullptr) {
    const double bv = b.v;
    const double* ap = a.p;
    for (std::size_t i = 0; i < N; ++i) d[i] = f(ap[i], bv);
  } else {
    const double* ap = a.p;
    const double* bp = b.p;
    for (std::size_t i = 0; i < N; ++i) d[i] = f(ap[i], bp[i]);
  }
}

}  // namespace

bool CEquation::planBatch() {
  BatchSource level[kMaxStack + 1] = {};
  int top = 0;
  bool stored[8] = {};
  bool readUnstored[8] = {};
  int rands = 0;
  batchStepCount = 0;

  for (unsigned i = 0; i < CellCount; ++i) {
    const unsigned op = CellOpcode[i];
    BatchSource pushed{SourceScalar, 0, 0.0};
    bool isPush = true;
    switch (op) {
      case OpNumber: pushed.value = ConstantPool[CellOperand[i]]; break;
      case OpPi: pushed.value = cm::kPi; break;
      case OpE: pushed.value = cm::kE; break;
      case OpX: case OpY: case OpZ:
        pushed = {SourceInput, static_cast<std::uint8_t>(op - OpX), 0.0};
        break;
      case OpRand:
        // Two rand cells would draw in another order than point by point.
        if (++rands > 1) return false;
        pushed = {SourceSlot, 0, 0.0};
        break;
      default:
        if (op >= OpC1 && op < OpC1 + 8) {
          const unsigned n = op - OpC1;
          if (stored[n]) {
            pushed = {SourceConstant, static_cast<std::uint8_t>(n), 0.0};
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
      if (op == OpRand) {
        pushed.index = static_cast<std::uint8_t>(top);
        batchSteps[batchStepCount++] = {OpRand, static_cast<std::uint8_t>(top), {}, {}};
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
      } else {
        batchSteps[batchStepCount++] = {static_cast<std::uint8_t>(op),
                                        static_cast<std::uint8_t>(top), a, {}};
        a = {SourceSlot, static_cast<std::uint8_t>(top), 0.0};
      }
    } else if (isTwoOperand(op)) {
      if (top < 2) return false;
      const BatchSource a = level[top - 1];
      const BatchSource b = level[top];
      --top;
      if (a.kind == SourceScalar && b.kind == SourceScalar) {
        level[top] = {SourceScalar, 0, applyTwo(op, a.value, b.value)};
      } else {
        batchSteps[batchStepCount++] = {static_cast<std::uint8_t>(op),
                                        static_cast<std::uint8_t>(top), a, b};
        level[top] = {SourceSlot, static_cast<std::uint8_t>(top), 0.0};
      }
    } else if (op >= OpStoreC1 && op < OpStoreC1 + 8) {
      const unsigned n = op - OpStoreC1;
      // A store that finds the stack empty reads a stale slot; a constant read before
      // its store, or stored twice, would need the previous point's value.
      if (top < 1 || stored[n] || readUnstored[n]) return false;
      batchSteps[batchStepCount++] = {static_cast<std::uint8_t>(op),
                                      static_cast<std::uint8_t>(n), level[top], {}};
      --top;
      stored[n] = true;
    }
    // "(" ")" "," and opcodes of 55 and more are skipped, as in Evaluate().
  }
  // An empty F returns whatever slot 1 last held: possibly the previous point's value.
  if (top < 1) return false;
  batchResult = level[1];
  return true;
}

void CEquation::runBatchChunk(const double* x, const double* y, const double* z,
                              double* out, std::size_t count) {
  const double* inputs[3] = {x, y, z};
  if (count < N) {
    // A short chunk runs on padded copies so every loop has the same fixed length.
    for (int k = 0; k < 3; ++k) {
      std::memcpy(batchInputs[k], inputs[k], count * sizeof(double));
      std::memset(batchInputs[k] + count, 0, (N - count) * sizeof(double));
      inputs[k] = batchInputs[k];
    }
  }
  auto resolve = [&](const BatchSource& s) -> Operand {
    switch (s.kind) {
      case SourceSlot: return {batchSlots[s.index], 0.0};
      case SourceInput: return {inputs[s.index], 0.0};
      case SourceConstant: return {batchConstants[s.index], 0.0};
      default: return {nullptr, s.value};
    }
  };

  for (unsigned k = 0; k < batchStepCount; ++k) {
    const BatchStep& step = batchSteps[k];
    double* d = batchSlots[step.dest];
    const Operand a = resolve(step.a);
    switch (step.op) {
      case OpAdd: binaryLoop(d, a, resolve(step.b), cm::add); break;
      case OpSubtract: binaryLoop(d, a, resolve(step.b), cm::subtract); break;
      case OpMultiply: binaryLoop(d, a, resolve(step.b), cm::multiply); break;
      case OpDivide: binaryLoop(d, a, resolve(step.b), cm::divide); break;
      case OpPower: binaryLoop(d, a, resolve(step.b), cm::power); break;
      case OpMin: binaryLoop(d, a, resolve(step.b), cm::minimum); break;
      case OpMax: binaryLoop(d, a, resolve(step.b), cm::maximum); break;
      case OpAtan2: binaryLoop(d, a, resolve(step.b), cm::arcTangent2); break;
      case OpHypot: binaryLoop(d, a, resolve(step.b), cm::hypotenuse); break;
      case OpSquare: unaryLoop(d, a.p, cm::square); break;
      case OpCube: unaryLoop(d, a.p, cm::cube); break;
      case OpFourth: unaryLoop(d, a.p, cm::fourth); break;
      case OpNegate: unaryLoop(d, a.p, cm::negate); break;
      case OpSqrt: unaryLoop(d, a.p, cm::squareRoot); break;
      case OpAbs: unaryLoop(d, a.p, cm::absolute); break;
      case OpSin: unaryLoop(d, a.p, [](double v) { return std::sin(v); }); break;
      case OpCos: unaryLoop(d, a.p, [](double v) { return std::cos(v); }); break;
      case OpTan: unaryLoop(d, a.p, [](double v) { return std::tan(v); }); break;
      case OpAsin: unaryLoop(d, a.p, cm::arcSine); break;
      case OpAcos: unaryLoop(d, a.p, cm::arcCosine); break;
      case OpAtan: unaryLoop(d, a.p, [](double v) { return std::atan(v); }); break;
      case OpSinh: unaryLoop(d, a.p, [](double v) { return std::sinh(v); }); break;
      case OpCosh: unaryLoop(d, a.p, [](double v) { return std::cosh(v); }); break;
      case OpTanh: unaryLoop(d, a.p, [](double v) { return std::tanh(v); }); break;
      case OpExp: unaryLoop(d, a.p, [](double v) { return std::exp(v); }); break;
      case OpLn: unaryLoop(d, a.p, cm::naturalLog); break;
      case OpLog10: unaryLoop(d, a.p, cm::log10); break;
      case OpCeil: unaryLoop(d, a.p, [](double v) { return std::ceil(v); }); break;
      case OpFloor: unaryLoop(d, a.p, [](double v) { return std::floor(v); }); break;
      case OpRand:
        for (std::size_t i = 0; i < count; ++i) {
          d[i] = static_cast<double>(random_sequence::next());
        }
        for (std::size_t i = count; i < N; ++i) d[i] = 0.0;
        break;
      default: {  // a store into a user constant
        double* c = batchConstants[step.dest];
        if (a.p == nullptr) {
          for (std::size_t i = 0; i < N; ++i) c[i] = a.v;
        } else {
          std::memcpy(c, a.p, N * sizeof(double));
        }
      }
    }
  }

  const Operand result = resolve(batchResult);
  if (result.p == nullptr) {
    for (std::size_t i = 0; i < count; ++i) out[i] = result.v;
  } else {
    std::memmove(out, result.p, count * sizeof(double));  // out may be an input
  }
}

void CEquation::EvaluateBatch(const double* x, const double* y, const double* z, double* out,
                              std::size_t n) {
  if (n == 0) return;
  if (!planBatch()) {
    for (std::size_t i = 0; i < n; ++i) out[i] = Evaluate(x[i], y[i], z[i]);
    return;
  }
  // The last point runs through Evaluate() so that the value stack, ValueTop and the
  // user constants are left exactly as point-by-point evaluation leaves them.
  const std::size_t batched = n - 1;
  for (std::size_t first = 0; first < batched; first += N) {
    const std::size_t count = batched - first < N ? batched - first : N;
    runBatchChunk(x + first, y + first, z + first, out + first, count);
  }
  out[batched] = Evaluate(x[batched], y[batched], z[batched]);
}
