#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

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

template <bool Squared>
inline double take(double v) {
  if constexpr (Squared) {
    return cm::square(v);
  } else {
    return v;
  }
}

// d never overlaps an operand: the plan writes a buffer no operand of the step uses,
// and `out` only when it is not an input.
template <class F>
inline void unaryLoop(double* __restrict d, const double* __restrict a, F f) {
  for (std::size_t i = 0; i < N; ++i) d[i] = f(a[i]);
}

template <bool SquaredA, bool SquaredB, class F>
inline void binaryLoop(double* __restrict d, Operand a, Operand b, F f) {
  if (a.p == nullptr) {
    const double av = a.v;
    const double* __restrict bp = b.p;
    for (std::size_t i = 0; i < N; ++i) d[i] = f(av, take<SquaredB>(bp[i]));
  } else if (b.p == nullptr) {
    const double bv = b.v;
    const double* __restrict ap = a.p;
    for (std::size_t i = 0; i < N; ++i) d[i] = f(take<SquaredA>(ap[i]), bv);
  } else {
    const double* __restrict ap = a.p;
    const double* __restrict bp = b.p;
    for (std::size_t i = 0; i < N; ++i) d[i] = f(take<SquaredA>(ap[i]), take<SquaredB>(bp[i]));
  }
}

// A pending square of an operand is done inside the loop of the operation that uses it:
// v*v computed there gives the same bits as a "^2" loop of its own, one pass less.
template <class F>
inline void binaryWithSquares(double* d, Operand a, bool squaredA, Operand b, bool squaredB,
                              F f) {
  if (squaredA) {
    if (squaredB) {
      binaryLoop<true, true>(d, a, b, f);
    } else {
      binaryLoop<true, false>(d, a, b, f);
    }
  } else if (squaredB) {
    binaryLoop<false, true>(d, a, b, f);
  } else {
    binaryLoop<false, false>(d, a, b, f);
  }
}

}  // namespace

double* CEquation::batchBuffer(unsigned index) { return batchPool[index]; }

bool CEquation::planBatch() {
  BatchSource level[kMaxStack + 1] = {};
  // Which of its two buffers holds each level's value; a step writes the other one, so
  // no loop ever reads and writes the same buffer.
  int bank[kMaxStack + 1] = {};
  int top = 0;
  int highest = 0;
  bool stored[8] = {};
  bool readUnstored[8] = {};
  int rands = 0;
  batchStepCount = 0;

  auto emit = [&](std::uint8_t op, unsigned dest, BatchSource a, BatchSource b) {
    batchSteps[batchStepCount++] = {op, static_cast<std::uint8_t>(dest), 0, a, b};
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
    emit(OpSquare, dest, plain, {});
    s = bufferAt(dest);
  };

  for (unsigned i = 0; i < CellCount; ++i) {
    const unsigned op = CellOpcode[i];
    BatchSource pushed{SourceScalar, 0, 0, 0.0};
    bool isPush = true;
    switch (op) {
      case OpNumber: pushed.value = ConstantPool[CellOperand[i]]; break;
      case OpPi: pushed.value = cm::kPi; break;
      case OpE: pushed.value = cm::kE; break;
      case OpX: case OpY: case OpZ:
        pushed = {SourceInput, static_cast<std::uint8_t>(op - OpX), 0, 0.0};
        break;
      case OpRand:
        // Two rand cells would draw in another order than point by point.
        if (++rands > 1) return false;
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
      if (levelBuffer(top, 1) >= kBatchBuffers) return false;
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
        const unsigned dest = target(top);
        emit(static_cast<std::uint8_t>(op), dest, a, b);
        level[top] = bufferAt(dest);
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
  pairSinesWithCosines(static_cast<int>(levelBuffer(highest + 1, 0)));
  return true;
}

// sin(v) and cos(v) of the same input or user constant are computed by one sincos
// call, which gives the same bits as the two calls (the C library computes both the
// same way) at little more than the cost of one. The cosine (or sine) goes into a
// spare buffer above those of the stack levels, or straight into the user constant's
// buffer when a store was its only reader.
void CEquation::pairSinesWithCosines(int firstSpare) {
  int spare = firstSpare;
  bool removed = false;
  for (unsigned k = 0; k < batchStepCount; ++k) {
    BatchStep& first = batchSteps[k];
    if (first.op != OpSin && first.op != OpCos) continue;
    const BatchSource src = first.a;
    const bool stable = src.kind == SourceInput ||
                        (src.kind == SourceBuffer && src.index < kFirstLevelBuffer);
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
      if (spare >= static_cast<int>(kBatchBuffers)) continue;  // no buffer left
      const unsigned oldDest = target;
      target = static_cast<unsigned>(spare++);
      // Later readers of the removed step's result read the spare buffer instead, up to
      // and including the next step that writes the same level.
      bool rewritten = false;
      for (unsigned m = j + 1; m < batchStepCount && !rewritten; ++m) {
        BatchStep& s = batchSteps[m];
        for (BatchSource* operand : {&s.a, &s.b}) {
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

// The step loops, built twice: for the baseline instruction set and for AVX2, chosen
// once per process by what the processor offers. Both give the same bits: packed and
// scalar IEEE arithmetic round alike, no FMA is enabled, and the library functions are
// the same scalar calls.
struct BatchKernels {
  using Step = CEquation::BatchStep;
  using Source = CEquation::BatchSource;
  using Pool = double (*)[N];

  __attribute__((always_inline)) static inline void body(const Step* steps, unsigned stepCount,
                                                         Pool pool, const double* const* inputs,
                                                         double* out, std::size_t count,
                                                         bool lastStepToOut) {
    auto resolve = [&](const Source& s) -> Operand {
      switch (s.kind) {
        case SourceBuffer: return {pool[s.index], 0.0};
        case SourceInput: return {inputs[s.index], 0.0};
        default: return {nullptr, s.value};
      }
    };
    for (unsigned k = 0; k < stepCount; ++k) {
      const Step& step = steps[k];
      double* d = (lastStepToOut && k + 1 == stepCount) ? out : pool[step.dest];
      const Operand a = resolve(step.a);
      const bool sa = step.a.squared != 0;
      const bool sb = step.b.squared != 0;
      switch (step.op) {
        case OpAdd: binaryWithSquares(d, a, sa, resolve(step.b), sb, cm::add); break;
        case OpSubtract: binaryWithSquares(d, a, sa, resolve(step.b), sb, cm::subtract); break;
        case OpMultiply: binaryWithSquares(d, a, sa, resolve(step.b), sb, cm::multiply); break;
        case OpDivide: binaryLoop<false, false>(d, a, resolve(step.b), cm::divide); break;
        case OpPower: binaryLoop<false, false>(d, a, resolve(step.b), cm::power); break;
        case OpMin: binaryLoop<false, false>(d, a, resolve(step.b), cm::minimum); break;
        case OpMax: binaryLoop<false, false>(d, a, resolve(step.b), cm::maximum); break;
        case OpAtan2: binaryLoop<false, false>(d, a, resolve(step.b), cm::arcTangent2); break;
        case OpHypot: binaryLoop<false, false>(d, a, resolve(step.b), cm::hypotenuse); break;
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
        case kOpSinCos: {
          double* c = pool[step.dest2];
          for (std::size_t i = 0; i < N; ++i) ::sincos(a.p[i], &d[i], &c[i]);
          break;
        }
        case OpRand:
          for (std::size_t i = 0; i < count; ++i) {
            d[i] = static_cast<double>(random_sequence::next());
          }
          for (std::size_t i = count; i < N; ++i) d[i] = 0.0;
          break;
        default:  // kOpStore
          if (a.p == nullptr) {
            for (std::size_t i = 0; i < N; ++i) d[i] = a.v;
          } else {
            std::memcpy(d, a.p, N * sizeof(double));
          }
      }
    }
  }

  __attribute__((target("avx2"))) static void avx2(const Step* steps, unsigned stepCount,
                                                   Pool pool, const double* const* inputs,
                                                   double* out, std::size_t count,
                                                   bool lastStepToOut) {
    body(steps, stepCount, pool, inputs, out, count, lastStepToOut);
  }

  static void baseline(const Step* steps, unsigned stepCount, Pool pool,
                       const double* const* inputs, double* out, std::size_t count,
                       bool lastStepToOut) {
    body(steps, stepCount, pool, inputs, out, count, lastStepToOut);
  }

  using Runner = void (*)(const Step*, unsigned, Pool, const double* const*, double*,
                          std::size_t, bool);

  // ORVANE_BATCH_BASELINE=1 in the environment forces the baseline loops (the tests run
  // the batch comparisons both ways).
  static Runner choose() {
    const char* forced = std::getenv("ORVANE_BATCH_BASELINE");
    if (forced != nullptr && forced[0] == '1') return baseline;
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? avx2 : baseline;
  }
};

void CEquation::runBatchChunk(const double* x, const double* y, const double* z,
                              double* out, std::size_t count, bool lastStepToOut) {
  const double* inputs[3] = {x, y, z};
  if (count < N) {
    // A short chunk runs on padded copies so every loop has the same fixed length.
    for (int k = 0; k < 3; ++k) {
      std::memcpy(batchInputs[k], inputs[k], count * sizeof(double));
      std::memset(batchInputs[k] + count, 0, (N - count) * sizeof(double));
      inputs[k] = batchInputs[k];
    }
    lastStepToOut = false;
  }
  static const BatchKernels::Runner run = BatchKernels::choose();
  run(batchSteps, batchStepCount, batchPool, inputs, out, count, lastStepToOut);

  if (lastStepToOut) return;
  if (batchResult.kind == SourceScalar) {
    for (std::size_t i = 0; i < count; ++i) out[i] = batchResult.value;
  } else {
    const double* result =
        batchResult.kind == SourceInput ? inputs[batchResult.index] : batchPool[batchResult.index];
    std::memmove(out, result, count * sizeof(double));  // out may be an input
  }
}

namespace {

bool overlaps(const double* a, const double* b, std::size_t n) {
  const auto pa = reinterpret_cast<std::uintptr_t>(a);
  const auto pb = reinterpret_cast<std::uintptr_t>(b);
  const std::uintptr_t bytes = n * sizeof(double);
  return pa < pb + bytes && pb < pa + bytes;
}

}  // namespace

void CEquation::EvaluateBatch(const double* x, const double* y, const double* z, double* out,
                              std::size_t n) {
  if (n == 0) return;
  if (!planBatch()) {
    for (std::size_t i = 0; i < n; ++i) out[i] = Evaluate(x[i], y[i], z[i]);
    return;
  }
  // The last step may write the results straight into `out` when it computes them and
  // `out` is not also an input.
  const bool lastStepToOut =
      batchStepCount > 0 && batchResult.kind == SourceBuffer &&
      batchSteps[batchStepCount - 1].dest == batchResult.index &&
      batchSteps[batchStepCount - 1].op != kOpSinCos &&
      !overlaps(out, x, n) && !overlaps(out, y, n) && !overlaps(out, z, n);
  // The last point runs through Evaluate() so that the value stack, ValueTop and the
  // user constants are left exactly as point-by-point evaluation leaves them.
  const std::size_t batched = n - 1;
  for (std::size_t first = 0; first < batched; first += N) {
    const std::size_t count = batched - first < N ? batched - first : N;
    runBatchChunk(x + first, y + first, z + first, out + first, count, lastStepToOut);
  }
  out[batched] = Evaluate(x[batched], y[batched], z[batched]);
}
