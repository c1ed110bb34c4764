#include "expression/machine_program.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "expression/cell_math.h"
#include "expression/equation.h"

#if defined(__x86_64__) && defined(ORVANE_HAVE_XBYAK)
#define ORVANE_MACHINE_CODE 1
#include <xbyak/xbyak.h>
#endif

namespace cm = cell_math;

#ifdef ORVANE_MACHINE_CODE

namespace {

using Function = void (*)(const double* x, const double* y, const double* z, double* out,
                          std::size_t groups, const double* data);

// The code of a program of the full 1000 cells, spills included, stays well below this.
constexpr std::size_t kCodeBytes = 256 * 1024;

// The data block the code reads through r9, in entries of four doubles (one ymm value):
// masks and constants of the guards, the program's scalars, then the spill slots.
constexpr int kEntrySign = 0;        // -0.0: negation flips this bit
constexpr int kEntryMagnitude = 1;   // every bit but the sign: abs clears the sign
constexpr int kEntryZero = 2;        // compared against by sqrt and the division
constexpr int kEntrySubstitute = 3;  // 1e10, the quotient of a zero or NaN divisor
constexpr int kFirstScalar = 4;
constexpr int kMaxScalars = 1024;
constexpr int kFirstSpill = kFirstScalar + kMaxScalars;
constexpr int kMaxSpills = 256;
constexpr int kEntries = kFirstSpill + kMaxSpills;

// ymm0..ymm13 hold values; ymm14 and ymm15 are scratch within one cell.
constexpr int kValueRegisters = 14;
// Copies of the program per iteration. Measured on the benchmark's polynomials: two
// beat one by about 5%; four, with three or four registers each, are slower again.
constexpr int kMaxCopies = 2;
constexpr int kCopyLimit = 4;  // what ORVANE_MACHINE_COPIES may ask for
constexpr int kNoRegister = -1;

// Thrown while translating when the program needs what the code does not do.
struct Unsupported {};

bool isSupported(unsigned op) {
  switch (op) {
    case OpPower:
    case OpRand:
    case OpAtan2:
    case OpHypot:
      return false;
    default:
      return !(op >= OpSin && op <= OpLog10);
  }
}

// Translates the cells into one copy of the loop body: the code for four points whose
// inputs lie `copy` ymm values past the loop's pointers. Each stack level and
// each stored user constant is a value: a scalar known while translating, an input
// (perhaps squared or to the fourth power, computed where it is used), a register, or
// a spill slot. Registers and slots are reference counted and reused as soon as no
// level or constant refers to them.
class Translator {
 public:
  // Copy `copy` of `copies` owns its share of the value registers and spill slots.
  Translator(Xbyak::CodeGenerator& code, double* data, int& scalarCount, int copy, int copies)
      : c_(code),
        data_(data),
        scalarCount_(scalarCount),
        copy_(copy),
        firstRegister_(copy * (kValueRegisters / copies)),
        registerCount_(kValueRegisters / copies),
        firstSlot_(copy * (kMaxSpills / copies)),
        slotCount_(kMaxSpills / copies) {
    for (int& owner : owner_) owner = kFree;
    for (auto& powers : cache_) {
      for (int& r : powers) r = kNoRegister;
    }
  }

  // Takes the program; then cell(i) for every cell in order, then finish().
  void begin(const std::uint8_t* opcodes, const std::uint8_t* operands, unsigned count,
             const double* pool, const double* userConstants) {
    opcodes_ = opcodes;
    operands_ = operands;
    pool_ = pool;
    userConstants_ = userConstants;
    for (int& k : lastRead_) k = -1;
    for (unsigned i = 0; i < count; ++i) {
      const unsigned op = opcodes[i];
      if (op >= OpC1 && op < OpC1 + 8) lastRead_[op - OpC1] = static_cast<int>(i);
      if (!isSupported(op)) throw Unsupported{};
    }
    for (int& k : constant_) k = -1;
  }

  void cell(unsigned i) {
    const unsigned op = opcodes_[i];
    switch (op) {
      case OpNumber:
        push(scalar(pool_[operands_[i]]));
        break;
      case OpPi:
        push(scalar(cm::kPi));
        break;
      case OpE:
        push(scalar(cm::kE));
        break;
      case OpX:
      case OpY:
      case OpZ:
        push(input(op - OpX));
        break;
      case OpAdd:
      case OpSubtract:
      case OpMultiply:
      case OpMin:
        binary(op);
        break;
      case OpDivide:
        divide();
        break;
      case OpMax:
        maximum();
        break;
      case OpSquare:
      case OpCube:
      case OpFourth:
      case OpNegate:
      case OpSqrt:
      case OpAbs:
      case OpCeil:
      case OpFloor:
        unary(op);
        break;
      default:
        if (op >= OpC1 && op < OpC1 + 8) {
          const unsigned k = op - OpC1;
          if (constant_[k] >= 0) {
            ++values_[constant_[k]].refs;
            push(constant_[k]);
          } else {
            readUnstored_[k] = true;
            push(scalar(userConstants_[k]));
          }
        } else if (op >= OpStoreC1 && op < OpStoreC1 + 8) {
          const unsigned k = op - OpStoreC1;
          // Read before it is stored, the constant carries a value from one point to
          // the next.
          if (readUnstored_[k] || top_ < 1) throw Unsupported{};
          if (constant_[k] >= 0) release(constant_[k]);
          constant_[k] = level_[top_--];
        }
        // "(" ")" "," and opcodes of 55 and more are skipped, as in Evaluate().
        break;
    }
    for (int k = 0; k < 8; ++k) {
      if (constant_[k] >= 0 && lastRead_[k] <= static_cast<int>(i)) {
        release(constant_[k]);
        constant_[k] = -2;  // read no more
      }
    }
  }

  // Stores the result; returns the number of spills the copy needed.
  int finish() {
    // Evaluate() returns slot 1, whatever is above it.
    if (top_ < 1) throw Unsupported{};
    const Xbyak::Ymm result = readable(level_[1], c_.ymm15);
    c_.vmovupd(c_.yword[c_.rcx + offset()], result);
    return spills_;
  }

 private:
  struct Value {
    enum Kind : std::uint8_t { Scalar, Input, InRegister, Spilled } kind;
    std::uint8_t input;  // 0..2: x, y, z
    std::uint8_t power;  // an input's: 1, 2 or 4
    int reg;
    int slot;
    int entry;  // a scalar's data entry
    double scalar;
    int refs;
  };

  int offset() const { return copy_ * 32; }

  int add(const Value& v) {
    if (valueCount_ >= kMaxValues) throw Unsupported{};
    values_[valueCount_] = v;
    values_[valueCount_].refs = 1;
    return valueCount_++;
  }
  int scalar(double value) {
    int entry = -1;
    for (int k = 0; k < scalarCount_; ++k) {
      if (std::memcmp(&data_[4 * (kFirstScalar + k)], &value, sizeof value) == 0) {
        entry = kFirstScalar + k;
        break;
      }
    }
    if (entry < 0) {
      if (scalarCount_ >= kMaxScalars) throw Unsupported{};
      entry = kFirstScalar + scalarCount_++;
      for (int lane = 0; lane < 4; ++lane) data_[4 * entry + lane] = value;
    }
    return add({Value::Scalar, 0, 1, kNoRegister, -1, entry, value, 0});
  }
  int input(unsigned which, std::uint8_t power = 1) {
    return add(
        {Value::Input, static_cast<std::uint8_t>(which), power, kNoRegister, -1, -1, 0.0, 0});
  }
  int inRegister(int reg) {
    const int id = add({Value::InRegister, 0, 1, reg, -1, -1, 0.0, 0});
    owner_[reg] = id;
    return id;
  }

  void push(int id) {
    if (top_ >= CEquation::kMaxStack) throw Unsupported{};
    level_[++top_] = id;
  }
  int pop() {
    if (top_ < 1) throw Unsupported{};
    return level_[top_--];
  }
  void release(int id) {
    Value& v = values_[id];
    if (--v.refs > 0) return;
    if (v.kind == Value::InRegister && owner_[v.reg] == id) owner_[v.reg] = kFree;
    if (v.kind == Value::Spilled) slotUsed_[v.slot] = false;
  }

  Xbyak::Address entry(int e) const { return c_.yword[c_.r9 + e * 32]; }
  Xbyak::Address memory(const Value& v) const {
    switch (v.kind) {
      case Value::Scalar:
        return entry(v.entry);
      case Value::Spilled:
        return entry(kFirstSpill + v.slot);
      default:
        break;
    }
    const Xbyak::Reg64& base = v.input == 0 ? c_.rdi : (v.input == 1 ? c_.rsi : c_.rdx);
    return c_.yword[base + offset()];
  }
  static bool inMemory(const Value& v) {
    return v.kind == Value::Scalar || v.kind == Value::Spilled ||
           (v.kind == Value::Input && v.power == 1);
  }

  // Inputs and their powers are loaded or computed once per copy into a free register
  // and read from it while it stays there; a register they hold is the first taken back
  // when a value needs one (it costs no store).
  int freeRegister() const {
    for (int r = firstRegister_; r < firstRegister_ + registerCount_; ++r) {
      if (owner_[r] == kFree) return r;
    }
    return kNoRegister;
  }
  static int powerIndex(int power) { return power == 4 ? 2 : power - 1; }
  int& cached(int which, int power) { return cache_[which][powerIndex(power)]; }
  Xbyak::Address inputAddress(int which) const {
    const Xbyak::Reg64& base = which == 0 ? c_.rdi : (which == 1 ? c_.rsi : c_.rdx);
    return c_.yword[base + offset()];
  }
  // A register holding input `which` to `power`: the cached one, else a free register
  // that becomes the cache, else `scratch`. x^2 is x*x and x^4 (x*x)*(x*x), as the cells
  // compute them.
  Xbyak::Ymm inputRegister(int which, int power, const Xbyak::Ymm& scratch) {
    if (cached(which, power) != kNoRegister) return Xbyak::Ymm(cached(which, power));
    const int r = freeRegister();
    const Xbyak::Ymm to = r != kNoRegister ? Xbyak::Ymm(r) : scratch;
    if (r != kNoRegister) owner_[r] = kCached;  // before the lower powers take registers
    if (power == 1) {
      c_.vmovupd(to, inputAddress(which));
    } else {
      const int lower = power == 4 ? 2 : 1;
      const Xbyak::Ymm base = cached(which, lower) != kNoRegister ? Xbyak::Ymm(cached(which, lower))
                                                                  : inputRegister(which, lower, to);
      c_.vmulpd(to, base, base);
    }
    if (r != kNoRegister) cached(which, power) = r;
    return to;
  }
  // Takes back a register of the cache for a value; kNoRegister when none holds one.
  int uncache() {
    for (int which = 0; which < 3; ++which) {
      for (int& r : cache_[which]) {
        if (r != kNoRegister) {
          const int taken = r;
          r = kNoRegister;
          owner_[taken] = kFree;
          return taken;
        }
      }
    }
    return kNoRegister;
  }

  void load(const Value& v, const Xbyak::Ymm& to) {
    switch (v.kind) {
      case Value::InRegister:
        if (v.reg != to.getIdx()) c_.vmovapd(to, Xbyak::Ymm(v.reg));
        break;
      case Value::Scalar:
      case Value::Spilled:
        c_.vmovapd(to, memory(v));
        break;
      case Value::Input: {
        const Xbyak::Ymm r = inputRegister(v.input, v.power, to);
        if (r.getIdx() != to.getIdx()) c_.vmovapd(to, r);
        break;
      }
    }
  }
  // The value in a register: its own or the cache's, or loaded into `scratch`.
  Xbyak::Ymm readable(int id, const Xbyak::Ymm& scratch) {
    const Value& v = values_[id];
    if (v.kind == Value::InRegister) return Xbyak::Ymm(v.reg);
    if (v.kind == Value::Input) return inputRegister(v.input, v.power, scratch);
    load(v, scratch);
    return scratch;
  }
  // Calls emit with the value as a register or, where it can be, a memory operand.
  template <class Emit>
  void withOperand(int id, const Xbyak::Ymm& scratch, Emit emit) {
    const Value& v = values_[id];
    if (v.kind == Value::InRegister) {
      emit(Xbyak::Ymm(v.reg));
    } else if (v.kind == Value::Input && (v.power != 1 || cached(v.input, 1) != kNoRegister ||
                                          freeRegister() != kNoRegister)) {
      emit(inputRegister(v.input, v.power, scratch));
    } else if (inMemory(v)) {
      emit(memory(v));
    } else {
      load(v, scratch);
      emit(scratch);
    }
  }

  int registerOf(int id) const {
    return values_[id].kind == Value::InRegister ? values_[id].reg : kNoRegister;
  }
  // A register for a new value: a free one, else one the cache gives back, else the
  // register of the deepest stack level (needed last) is spilled, but never `keepA`'s
  // or `keepB`'s. The register is reserved until finish().
  int allocate(int keepA, int keepB) {
    int r = freeRegister();
    if (r == kNoRegister) r = uncache();
    if (r == kNoRegister) r = spill(keepA, keepB);
    owner_[r] = kReserved;
    return r;
  }
  int spill(int keepA, int keepB) {
    const int end = firstRegister_ + registerCount_;
    int victim = kNoRegister;
    int victimDepth = 0;
    for (int r = firstRegister_; r < end; ++r) {
      if (r == keepA || r == keepB || owner_[r] < 0) continue;
      int depth = CEquation::kMaxStack + 1;  // held only by a user constant
      for (int l = 1; l <= top_; ++l) {
        if (level_[l] == owner_[r]) {
          depth = l;
          break;
        }
      }
      if (victim == kNoRegister || depth < victimDepth) {
        victim = r;
        victimDepth = depth;
      }
    }
    int slot = firstSlot_;
    while (slot < firstSlot_ + slotCount_ && slotUsed_[slot]) ++slot;
    if (victim == kNoRegister || slot == firstSlot_ + slotCount_) throw Unsupported{};
    slotUsed_[slot] = true;
    ++spills_;
    Value& v = values_[owner_[victim]];
    c_.vmovapd(entry(kFirstSpill + slot), Xbyak::Ymm(victim));
    v.kind = Value::Spilled;
    v.slot = slot;
    owner_[victim] = kFree;
    return victim;
  }
  // The register a cell writes: an operand's own when nothing else refers to it (b's only
  // where `mayTakeB`), otherwise a new one.
  int destination(int a, int b, bool mayTakeB) {
    if (values_[a].kind == Value::InRegister && values_[a].refs == 1) return values_[a].reg;
    if (mayTakeB && b >= 0 && values_[b].kind == Value::InRegister && values_[b].refs == 1) {
      return values_[b].reg;
    }
    return allocate(registerOf(a), b >= 0 ? registerOf(b) : kNoRegister);
  }
  // The left operand as a register: its own or the cache's, or loaded into d (into ymm14
  // when d holds the right operand).
  Xbyak::Ymm leftOperand(int a, int b, int d) {
    const Value& va = values_[a];
    if (va.kind == Value::InRegister) return Xbyak::Ymm(va.reg);
    const Xbyak::Ymm to = (b >= 0 && registerOf(b) == d) ? c_.ymm14 : Xbyak::Ymm(d);
    if (va.kind == Value::Input) return inputRegister(va.input, va.power, to);
    load(va, to);
    return to;
  }
  // The cell's result is known while translating: its operands give way to it.
  void fold(int a, int b, double r) {
    release(a);
    if (b >= 0) release(b);
    push(scalar(r));
  }
  void finish(int a, int b, int d) {
    release(a);
    if (b >= 0) release(b);
    push(inRegister(d));
  }

  void binary(unsigned op) {
    const int b = pop(), a = pop();
    const Value &va = values_[a], &vb = values_[b];
    if (va.kind == Value::Scalar && vb.kind == Value::Scalar) {
      double r = 0.0;
      switch (op) {
        case OpAdd:
          r = cm::add(va.scalar, vb.scalar);
          break;
        case OpSubtract:
          r = cm::subtract(va.scalar, vb.scalar);
          break;
        case OpMultiply:
          r = cm::multiply(va.scalar, vb.scalar);
          break;
        default:
          r = cm::minimum(va.scalar, vb.scalar);
          break;
      }
      fold(a, b, r);
      return;
    }
    const int d = destination(a, b, true);
    const Xbyak::Ymm dest(d);
    const Xbyak::Ymm left = leftOperand(a, b, d);
    withOperand(b, c_.ymm15, [&](const Xbyak::Operand& right) {
      switch (op) {
        case OpAdd:
          c_.vaddpd(dest, left, right);
          break;
        case OpSubtract:
          c_.vsubpd(dest, left, right);
          break;
        case OpMultiply:
          c_.vmulpd(dest, left, right);
          break;
        // minimum(a, b) = b > a ? a : b, which is vminpd's a < b ? a : b.
        default:
          c_.vminpd(dest, left, right);
          break;
      }
    });
    finish(a, b, d);
  }

  void divide() {
    const int b = pop(), a = pop();
    const Value &va = values_[a], &vb = values_[b];
    if (vb.kind == Value::Scalar) {
      if (vb.scalar == 0.0 || vb.scalar != vb.scalar) {
        fold(a, b, cm::kDivisionSubstitute);
        return;
      }
      if (va.kind == Value::Scalar) {
        const double r = cm::divide(va.scalar, vb.scalar);
        fold(a, b, r);
        return;
      }
      const int d = destination(a, -1, false);
      c_.vdivpd(Xbyak::Ymm(d), leftOperand(a, -1, d), memory(vb));
      finish(a, b, d);
      return;
    }
    // Never the divisor's register: it is read again after the quotient is written.
    const int d = destination(a, b, false);
    const Xbyak::Ymm dest(d);
    const Xbyak::Ymm left = leftOperand(a, -1, d);
    const Xbyak::Ymm right = readable(b, c_.ymm15);
    c_.vcmppd(c_.ymm14, right, entry(kEntryZero), 0x08);  // EQ_UQ: zero or NaN
    c_.vdivpd(dest, left, right);
    c_.vblendvpd(dest, dest, entry(kEntrySubstitute), c_.ymm14);
    finish(a, b, d);
  }

  // maximum(a, b) = b >= a ? b : a. vmaxpd differs on equal zeros and on NaN, so a
  // compare and a blend.
  void maximum() {
    const int b = pop(), a = pop();
    const Value &va = values_[a], &vb = values_[b];
    if (va.kind == Value::Scalar && vb.kind == Value::Scalar) {
      const double r = cm::maximum(va.scalar, vb.scalar);
      fold(a, b, r);
      return;
    }
    const int d = destination(a, b, false);
    const Xbyak::Ymm dest(d);
    const Xbyak::Ymm left = leftOperand(a, -1, d);
    const Xbyak::Ymm right = readable(b, c_.ymm15);
    c_.vcmppd(c_.ymm14, right, left, 0x1D);  // GE_OQ: b >= a
    c_.vblendvpd(dest, left, right, c_.ymm14);
    finish(a, b, d);
  }

  void unary(unsigned op) {
    const int v = pop();
    const Value& value = values_[v];
    if (value.kind == Value::Scalar) {
      double r = value.scalar;
      switch (op) {
        case OpSquare:
          r = cm::square(r);
          break;
        case OpCube:
          r = cm::cube(r);
          break;
        case OpFourth:
          r = cm::fourth(r);
          break;
        case OpNegate:
          r = cm::negate(r);
          break;
        case OpSqrt:
          r = cm::squareRoot(r);
          break;
        case OpAbs:
          r = cm::absolute(r);
          break;
        case OpCeil:
          r = std::ceil(r);
          break;
        default:
          r = std::floor(r);
          break;
      }
      fold(v, -1, r);
      return;
    }
    // Powers of an input wait for the cell that uses them.
    if (value.kind == Value::Input && (op == OpSquare || op == OpFourth)) {
      const int power = value.power * (op == OpSquare ? 2 : 4);
      if (power <= 4) {
        const unsigned which = value.input;
        release(v);
        push(input(which, static_cast<std::uint8_t>(power)));
        return;
      }
    }
    const int d = destination(v, -1, false);
    const Xbyak::Ymm dest(d);
    const Xbyak::Ymm s = leftOperand(v, -1, d);
    switch (op) {
      case OpSquare:
        c_.vmulpd(dest, s, s);
        break;
      case OpCube:
        c_.vmulpd(c_.ymm14, s, s);
        c_.vmulpd(dest, c_.ymm14, s);
        break;
      case OpFourth:
        c_.vmulpd(dest, s, s);
        c_.vmulpd(dest, dest, dest);
        break;
      case OpNegate:
        c_.vxorpd(dest, s, entry(kEntrySign));
        break;
      case OpAbs:
        c_.vandpd(dest, s, entry(kEntryMagnitude));
        break;
      case OpSqrt:
        // squareRoot(v) = v >= 0 ? sqrt(v) : 0: the mask clears the NaN of a negative
        // value and of NaN itself to +0.
        c_.vcmppd(c_.ymm14, s, entry(kEntryZero), 0x1D);  // GE_OQ
        c_.vsqrtpd(dest, s);
        c_.vandpd(dest, dest, c_.ymm14);
        break;
      case OpCeil:
        c_.vroundpd(dest, s, 0x0A);
        break;  // toward +inf, no inexact
      default:
        c_.vroundpd(dest, s, 0x09);
        break;  // toward -inf, no inexact
    }
    finish(v, -1, d);
  }

  static constexpr int kMaxValues = 2 * CEquation::kMaxCells + 16;

  Xbyak::CodeGenerator& c_;
  double* data_;
  int& scalarCount_;
  const int copy_;
  const int firstRegister_, registerCount_;
  const int firstSlot_, slotCount_;
  const std::uint8_t* opcodes_ = nullptr;
  const std::uint8_t* operands_ = nullptr;
  const double* pool_ = nullptr;
  const double* userConstants_ = nullptr;
  int lastRead_[8];
  int constant_[8];
  bool readUnstored_[8] = {};
  int spills_ = 0;
  Value values_[kMaxValues];
  int valueCount_ = 0;
  int level_[CEquation::kMaxStack + 1] = {};
  int top_ = 0;
  // Each register's value, or one of these.
  static constexpr int kFree = -1, kReserved = -2, kCached = -3;
  int owner_[kValueRegisters];
  int cache_[3][3];  // the register of x, y, z to the first, second and fourth power
  bool slotUsed_[kMaxSpills] = {};
};

}  // namespace

struct MachineProgram::Impl {
  Impl() : code(kCodeBytes, Xbyak::DontSetProtectRWE) {}
  Xbyak::CodeGenerator code;
  alignas(64) double data[4 * kEntries] = {};
  Function function = nullptr;
  std::size_t group = 4;
};

std::unique_ptr<MachineProgram> MachineProgram::Create() {
  const char* forced = std::getenv("ORVANE_BATCH_BASELINE");
  if (forced != nullptr && forced[0] == '1') return nullptr;
  __builtin_cpu_init();
  if (!__builtin_cpu_supports("avx")) return nullptr;
  try {
    std::unique_ptr<MachineProgram> program(new MachineProgram(std::make_unique<Impl>()));
    // A system that refuses executable memory refuses it here.
    const std::uint8_t cells[] = {OpX};
    const double pool[1] = {};
    const double constants[8] = {};
    if (!program->Compile(cells, cells, 1, pool, constants)) return nullptr;
    return program;
  } catch (const std::exception&) {
    return nullptr;
  }
}

bool MachineProgram::Compile(const std::uint8_t* opcodes, const std::uint8_t* operands,
                             unsigned count, const double* pool, const double* userConstants) {
  Impl& m = *impl_;
  m.function = nullptr;
  if (!m.code.setProtectModeRW(false)) return false;
  const double sign = -0.0;
  const std::uint64_t magnitude = 0x7fffffffffffffffu;
  for (int lane = 0; lane < 4; ++lane) {
    m.data[4 * kEntrySign + lane] = sign;
    std::memcpy(&m.data[4 * kEntryMagnitude + lane], &magnitude, sizeof magnitude);
    m.data[4 * kEntryZero + lane] = 0.0;
    m.data[4 * kEntrySubstitute + lane] = cm::kDivisionSubstitute;
  }
  // Independent copies of the program, interleaved cell by cell, keep the processor
  // busy while each waits for the latency of its own chain of operations. More copies
  // leave fewer registers to each: take the most that need no spill.
  // ORVANE_MACHINE_COPIES=1, 2 or 4 makes that many, spilling as it must (the tests run
  // each).
  int copies = kMaxCopies;
  bool forced = false;
  if (const char* asked = std::getenv("ORVANE_MACHINE_COPIES")) {
    const int n = std::atoi(asked);
    forced = n == 1 || n == 2 || n == kCopyLimit;
    if (forced) copies = n;
  }
  for (; copies >= 1; copies /= 2) {
    const int spills = generate(opcodes, operands, count, pool, userConstants, copies);
    if (spills < 0) return false;
    if (spills == 0 || copies == 1 || forced) break;
  }
  if (!m.code.setProtectModeRE(false)) return false;
  m.function = m.code.getCode<Function>();
  m.group = 4 * static_cast<std::size_t>(copies);
  return true;
}

// Generates the code with `copies` copies; returns the number of spills, or -1 where the
// program needs what the code does not do.
int MachineProgram::generate(const std::uint8_t* opcodes, const std::uint8_t* operands,
                             unsigned count, const double* pool, const double* userConstants,
                             int copies) {
  Impl& m = *impl_;
  Xbyak::CodeGenerator& c = m.code;
  int spills = 0;
  try {
    c.reset();
    int scalarCount = 0;
    std::unique_ptr<Translator> copy[kCopyLimit];
    for (int k = 0; k < copies; ++k) {
      copy[k] = std::make_unique<Translator>(c, m.data, scalarCount, k, copies);
      copy[k]->begin(opcodes, operands, count, pool, userConstants);
    }
    // void f(x rdi, y rsi, z rdx, out rcx, groups r8, data r9)
    Xbyak::Label loop, done;
    c.test(c.r8, c.r8);
    c.jz(done, Xbyak::CodeGenerator::T_NEAR);
    c.align(32);
    c.L(loop);
    for (unsigned i = 0; i < count; ++i) {
      for (int k = 0; k < copies; ++k) copy[k]->cell(i);
    }
    for (int k = 0; k < copies; ++k) spills += copy[k]->finish();
    const int bytes = 32 * copies;
    c.add(c.rdi, bytes);
    c.add(c.rsi, bytes);
    c.add(c.rdx, bytes);
    c.add(c.rcx, bytes);
    c.dec(c.r8);
    c.jnz(loop, Xbyak::CodeGenerator::T_NEAR);
    c.L(done);
    c.vzeroupper();
    c.ret();
    c.ready();
  } catch (const Unsupported&) {
    return -1;
  } catch (const std::exception&) {  // Xbyak::Error: the code does not fit
    return -1;
  }
  return spills;
}

std::size_t MachineProgram::Group() const { return impl_->group; }

void MachineProgram::Run(const double* x, const double* y, const double* z, double* out,
                         std::size_t groups) const {
  impl_->function(x, y, z, out, groups, impl_->data);
}

#else  // no generated code on this platform

struct MachineProgram::Impl {};

std::unique_ptr<MachineProgram> MachineProgram::Create() { return nullptr; }

bool MachineProgram::Compile(const std::uint8_t*, const std::uint8_t*, unsigned, const double*,
                             const double*) {
  return false;
}

void MachineProgram::Run(const double*, const double*, const double*, double*, std::size_t) const {}

std::size_t MachineProgram::Group() const { return 4; }

#endif

MachineProgram::MachineProgram(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
MachineProgram::~MachineProgram() = default;
