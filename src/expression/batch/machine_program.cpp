#include "expression/batch/machine_program.h"

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "expression/cell_math.h"
#include "expression/equation.h"
#include "expression/operations.h"

#if defined(__x86_64__) && defined(ORVANE_HAVE_XBYAK)
#define ORVANE_MACHINE_CODE 1
#include <xbyak/xbyak.h>
#endif

namespace cm = cell_math;
using batch::Instruction;
using batch::InstructionKind;
using batch::Operand;
using batch::Source;

bool MachineProgram::Accepts(const batch::Program& program) {
  for (const Instruction& op : program.code) {
    if (op.kind != InstructionKind::Unary && op.kind != InstructionKind::Binary) return false;
    const Operation* row = FindOperation(op.opcode);
    if (row == nullptr || !row->machineCode) return false;
  }
  return true;
}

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

// ymm0..ymm13 hold values; ymm14 and ymm15 are scratch within one instruction.
constexpr int kValueRegisters = 14;
// Copies of the program per iteration. Measured on the benchmark's polynomials: two
// beat one by about 5%; four, with three or four registers each, are slower again.
constexpr int kMaxCopies = 2;
constexpr int kCopyLimit = 4;  // what Compile() may be asked for
constexpr int kNoRegister = -1;

// Thrown while translating when the program needs what the code does not do.
struct Unsupported {};

// When each value of the program is read: the instruction positions, in order; the
// result counts as a read at the end.
struct ReadTimes {
  explicit ReadTimes(const batch::Program& program) : reads(program.valueCount) {
    for (std::size_t k = 0; k < program.code.size(); ++k) {
      const Instruction& op = program.code[k];
      note(op.a, k);
      if (op.kind == InstructionKind::Binary) note(op.b, k);
    }
    note(program.result, program.code.size());
  }
  void note(const Operand& o, std::size_t at) {
    if (o.source == Source::Value) reads[o.index].push_back(static_cast<int>(at));
  }
  // The first read after instruction `at`, or a large number when there is none.
  int next(int value, int at) const {
    for (int k : reads[static_cast<std::size_t>(value)]) {
      if (k > at) return k;
    }
    return 1 << 30;
  }
  std::vector<std::vector<int>> reads;
};

// Translates the instructions into one copy of the loop body: the code for four points
// whose inputs lie `copy` ymm values past the loop's pointers. Each value of the program
// is a scalar known while translating, an input (perhaps squared or to the fourth power,
// computed where it is used), a register, or a spill slot. A value counts the reads it
// still has to come; its register or slot is reused after the last one.
class Translator {
 public:
  // Copy `copy` of `copies` owns its share of the value registers and spill slots.
  Translator(Xbyak::CodeGenerator& code, double* data, int& scalarCount, int copy, int copies,
             const batch::Program& program, const ReadTimes& times)
      : c_(code),
        program_(program),
        times_(times),
        irValue_(program.valueCount, -1),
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

  // Translates instruction k; call for every instruction in order, then finish().
  void instruction(std::size_t k) {
    at_ = static_cast<int>(k);
    const Instruction& op = program_.code[k];
    const Operation* row = FindOperation(op.opcode);
    // Only what the operation table lists (Accepts() checked it before).
    if (row == nullptr || !row->machineCode) throw Unsupported{};
    if (op.kind == InstructionKind::Binary) {
      const int a = operand(op.a), b = operand(op.b);
      switch (op.opcode) {
        case OpAdd:
        case OpSubtract:
        case OpMultiply:
        case OpMin:
          binary(op.opcode, a, b, op.dest);
          break;
        case OpDivide:
          divide(a, b, op.dest);
          break;
        case OpMax:
          maximum(a, b, op.dest);
          break;
        default:
          throw Unsupported{};
      }
    } else if (op.kind == InstructionKind::Unary) {
      unary(op.opcode, operand(op.a), op.dest);
    } else {
      throw Unsupported{};
    }
  }

  // Stores the result; returns the number of spills the copy needed.
  int finish() {
    at_ = static_cast<int>(program_.code.size());
    const int result = operand(program_.result);
    const Xbyak::Ymm r = readable(result, c_.ymm15);
    c_.vmovupd(c_.yword[c_.rcx + offset()], r);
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
    int refs;     // reads still to come
    int program;  // the program's value number, -1 for a constant or input operand
  };

  int offset() const { return copy_ * 32; }

  int add(const Value& v) {
    if (valueCount_ >= kMaxValues) throw Unsupported{};
    values_[valueCount_] = v;
    values_[valueCount_].refs = 1;
    values_[valueCount_].program = -1;
    return valueCount_++;
  }
  // The translator's value for an operand: a value of the program (one read of it
  // taken), or a new scalar or input read once.
  int operand(const Operand& o) {
    int id = -1;
    switch (o.source) {
      case Source::Constant:
        return scalar(o.constant);
      case Source::Input:
        id = input(o.index, o.squared ? 2 : 1);
        return id;
      case Source::Value:
        id = irValue_[o.index];
        if (id < 0 || o.squared) throw Unsupported{};
        return id;
    }
    throw Unsupported{};
  }
  // Makes `id` the program's value `dest`, read `reads` times from now on.
  void define(int dest, int id) {
    const int reads = static_cast<int>(times_.reads[static_cast<std::size_t>(dest)].size());
    values_[id].refs = reads;
    values_[id].program = dest;
    irValue_[static_cast<std::size_t>(dest)] = id;
    if (reads == 0) release(id, 0);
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
    return add({Value::Scalar, 0, 1, kNoRegister, -1, entry, value, 0, -1});
  }
  int input(unsigned which, std::uint8_t power = 1) {
    return add(
        {Value::Input, static_cast<std::uint8_t>(which), power, kNoRegister, -1, -1, 0.0, 0, -1});
  }
  int inRegister(int reg) {
    const int id = add({Value::InRegister, 0, 1, reg, -1, -1, 0.0, 0, -1});
    owner_[reg] = id;
    return id;
  }

  // Takes `count` reads of the value; after the last its register or slot is free.
  void release(int id, int count = 1) {
    Value& v = values_[id];
    v.refs -= count;
    if (v.refs > 0) return;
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
    // The value read again latest gives its register (Belady's choice).
    for (int r = firstRegister_; r < end; ++r) {
      if (r == keepA || r == keepB || owner_[r] < 0) continue;
      const int program = values_[owner_[r]].program;
      const int next = program >= 0 ? times_.next(program, at_) : at_ + 1;
      if (victim == kNoRegister || next > victimDepth) {
        victim = r;
        victimDepth = next;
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
  // The instruction's result is known while translating: its operands give way to it.
  void fold(int a, int b, double r, int dest) {
    release(a);
    if (b >= 0) release(b);
    define(dest, scalar(r));
  }
  void finish(int a, int b, int d, int dest) {
    release(a);
    if (b >= 0) release(b);
    define(dest, inRegister(d));
  }

  void binary(unsigned op, int a, int b, int out) {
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
      fold(a, b, r, out);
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
    finish(a, b, d, out);
  }

  void divide(int a, int b, int out) {
    const Value &va = values_[a], &vb = values_[b];
    if (vb.kind == Value::Scalar) {
      if (vb.scalar == 0.0 || vb.scalar != vb.scalar) {
        fold(a, b, cm::kDivisionSubstitute, out);
        return;
      }
      if (va.kind == Value::Scalar) {
        const double r = cm::divide(va.scalar, vb.scalar);
        fold(a, b, r, out);
        return;
      }
      const int d = destination(a, -1, false);
      c_.vdivpd(Xbyak::Ymm(d), leftOperand(a, -1, d), memory(vb));
      finish(a, b, d, out);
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
    finish(a, b, d, out);
  }

  // maximum(a, b) = b >= a ? b : a. vmaxpd differs on equal zeros and on NaN, so a
  // compare and a blend.
  void maximum(int a, int b, int out) {
    const Value &va = values_[a], &vb = values_[b];
    if (va.kind == Value::Scalar && vb.kind == Value::Scalar) {
      const double r = cm::maximum(va.scalar, vb.scalar);
      fold(a, b, r, out);
      return;
    }
    const int d = destination(a, b, false);
    const Xbyak::Ymm dest(d);
    const Xbyak::Ymm left = leftOperand(a, -1, d);
    const Xbyak::Ymm right = readable(b, c_.ymm15);
    c_.vcmppd(c_.ymm14, right, left, 0x1D);  // GE_OQ: b >= a
    c_.vblendvpd(dest, left, right, c_.ymm14);
    finish(a, b, d, out);
  }

  void unary(unsigned op, int v, int out) {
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
          r = cm::ceiling(r);
          break;
        case OpFloor:
          r = cm::floor(r);
          break;
        default:
          throw Unsupported{};
      }
      fold(v, -1, r, out);
      return;
    }
    // Powers of an input wait for the cell that uses them.
    if (value.kind == Value::Input && (op == OpSquare || op == OpFourth)) {
      const int power = value.power * (op == OpSquare ? 2 : 4);
      if (power <= 4) {
        const unsigned which = value.input;
        release(v);
        define(out, input(which, static_cast<std::uint8_t>(power)));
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
    finish(v, -1, d, out);
  }

  // Each instruction defines one value and may make two for its constant or input operands.
  static constexpr int kMaxValues = 4 * CEquation::kMaxCells + 16;

  Xbyak::CodeGenerator& c_;
  const batch::Program& program_;
  const ReadTimes& times_;
  std::vector<int> irValue_;  // the translator's value of each program value
  int at_ = 0;                // the instruction being translated
  double* data_;
  int& scalarCount_;
  const int copy_;
  const int firstRegister_, registerCount_;
  const int firstSlot_, slotCount_;
  int spills_ = 0;
  Value values_[kMaxValues];
  int valueCount_ = 0;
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
  __builtin_cpu_init();
  if (!__builtin_cpu_supports("avx")) return nullptr;
  try {
    std::unique_ptr<MachineProgram> program(new MachineProgram(std::make_unique<Impl>()));
    // A system that refuses executable memory refuses it here: compile "x".
    batch::Program identity;
    identity.result.source = Source::Input;
    if (!program->Compile(identity, 1)) return nullptr;
    return program;
  } catch (const std::exception&) {
    return nullptr;
  }
}

bool MachineProgram::Compile(const batch::Program& program, int copies) {
  Impl& m = *impl_;
  m.function = nullptr;
  if (!Accepts(program)) return false;
  if (!m.code.setProtectModeRW(false)) return false;
  const double sign = -0.0;
  const std::uint64_t magnitude = 0x7fffffffffffffffu;
  for (int lane = 0; lane < 4; ++lane) {
    m.data[4 * kEntrySign + lane] = sign;
    std::memcpy(&m.data[4 * kEntryMagnitude + lane], &magnitude, sizeof magnitude);
    m.data[4 * kEntryZero + lane] = 0.0;
    m.data[4 * kEntrySubstitute + lane] = cm::kDivisionSubstitute;
  }
  // Independent copies of the program, interleaved instruction by instruction, keep the
  // processor busy while each waits for the latency of its own chain of operations.
  // More copies leave fewer registers to each: take the most that need no spill, unless
  // the caller asks for a number (the tests run each).
  const bool forced = copies == 1 || copies == 2 || copies == kCopyLimit;
  if (!forced) copies = kMaxCopies;
  for (; copies >= 1; copies /= 2) {
    const int spills = generate(program, copies);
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
int MachineProgram::generate(const batch::Program& program, int copies) {
  Impl& m = *impl_;
  Xbyak::CodeGenerator& c = m.code;
  int spills = 0;
  try {
    c.reset();
    int scalarCount = 0;
    const ReadTimes times(program);
    std::unique_ptr<Translator> copy[kCopyLimit];
    for (int k = 0; k < copies; ++k) {
      copy[k] = std::make_unique<Translator>(c, m.data, scalarCount, k, copies, program, times);
    }
    // void f(x rdi, y rsi, z rdx, out rcx, groups r8, data r9)
    Xbyak::Label loop, done;
    c.test(c.r8, c.r8);
    c.jz(done, Xbyak::CodeGenerator::T_NEAR);
    c.align(32);
    c.L(loop);
    for (std::size_t i = 0; i < program.code.size(); ++i) {
      for (int k = 0; k < copies; ++k) copy[k]->instruction(i);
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

bool MachineProgram::Compile(const batch::Program&, int) { return false; }

void MachineProgram::Run(const double*, const double*, const double*, double*, std::size_t) const {}

std::size_t MachineProgram::Group() const { return 4; }

#endif

MachineProgram::MachineProgram(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
MachineProgram::~MachineProgram() = default;
