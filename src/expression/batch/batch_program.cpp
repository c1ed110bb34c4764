#include "expression/batch/batch_program.h"

#include "expression/equation.h"
#include "expression/operations.h"

namespace batch {

bool Lower(const std::uint8_t* opcodes, const std::uint8_t* operands, unsigned count,
           const double* pool, const double* userConstants, Program& program) {
  program = Program{};
  // Filled as levels are pushed; nothing is read above the top.
  Operand level[CEquation::kMaxStack + 1];
  Operand stored[8];
  bool isStored[8] = {};
  int top = 0;
  int rands = 0;
  auto newValue = [&]() {
    Operand v;
    v.source = Source::Value;
    v.index = static_cast<std::uint16_t>(program.valueCount++);
    return v;
  };
  auto constant = [](double value) {
    Operand c;
    c.constant = value;
    return c;
  };

  for (unsigned i = 0; i < count; ++i) {
    const Operation* row = FindOperation(opcodes[i]);
    if (row == nullptr) continue;  // opcodes of 55 and more are skipped, as in Evaluate()
    Operand pushed;
    switch (row->effect) {
      case StackEffect::None:
        continue;
      case StackEffect::PushNumber:
        pushed = constant(pool[operands[i]]);
        break;
      case StackEffect::PushConstant:
        pushed = constant(row->value);
        break;
      case StackEffect::PushInput:
        pushed.source = Source::Input;
        pushed.index = static_cast<std::uint16_t>(row->index);
        break;
      case StackEffect::PushUserConstant:
        if (isStored[row->index]) {
          pushed = stored[row->index];
        } else {
          // Not computed by this program (yet): constant for the whole batch.
          program.constantsRead =
              static_cast<std::uint8_t>(program.constantsRead | (1u << row->index));
          pushed = constant(userConstants[row->index]);
        }
        break;
      case StackEffect::PushRandom: {
        // Two rand cells would draw in another order than point by point.
        if (++rands > 1) return false;
        pushed = newValue();
        Instruction draw;
        draw.kind = InstructionKind::Random;
        draw.dest = pushed.index;
        program.code.push_back(draw);
        program.drawsRandom = true;
        break;
      }
      case StackEffect::Store: {
        const int k = row->index;
        // A store that finds the stack empty reads a stale slot; a constant read before
        // its store, or stored twice, would need the previous point's value.
        if (top < 1 || isStored[k] || (program.constantsRead >> k & 1u) != 0) return false;
        stored[k] = level[top--];
        isStored[k] = true;
        continue;
      }
      case StackEffect::Unary: {
        // Slot 0 is the scratch slot: its contents carry over from point to point.
        if (top < 1) return false;
        Operand& a = level[top];
        if (a.source == Source::Constant) {
          a.constant = row->unary(a.constant);
        } else {
          Instruction op;
          op.kind = InstructionKind::Unary;
          op.opcode = opcodes[i];
          op.a = a;
          a = newValue();
          op.dest = a.index;
          program.code.push_back(op);
        }
        continue;
      }
      case StackEffect::Binary: {
        if (top < 2) return false;
        const Operand a = level[top - 1];
        const Operand b = level[top];
        --top;
        if (a.source == Source::Constant && b.source == Source::Constant) {
          level[top] = constant(row->binary(a.constant, b.constant));
        } else {
          Instruction op;
          op.kind = InstructionKind::Binary;
          op.opcode = opcodes[i];
          op.a = a;
          op.b = b;
          level[top] = newValue();
          op.dest = level[top].index;
          program.code.push_back(op);
        }
        continue;
      }
    }
    // A push at the top would rewrite slot 200: leave that to Evaluate().
    if (top >= CEquation::kMaxStack) return false;
    level[++top] = pushed;
  }
  // An empty F returns whatever slot 1 last held: possibly the previous point's value.
  if (top < 1) return false;
  program.result = level[1];
  return true;
}

namespace {

// Calls visit(operand) for every operand an instruction reads.
template <class Visit>
void forEachRead(Instruction& op, Visit visit) {
  switch (op.kind) {
    case InstructionKind::Binary:
      visit(op.a);
      visit(op.b);
      break;
    case InstructionKind::Unary:
    case InstructionKind::SineCosine:
      visit(op.a);
      break;
    case InstructionKind::Random:
      break;
  }
}

}  // namespace

std::vector<unsigned> CountReads(const Program& program) {
  std::vector<unsigned> reads(program.valueCount, 0);
  for (Instruction op : program.code) {
    forEachRead(op, [&](const Operand& o) {
      if (o.source == Source::Value) ++reads[o.index];
    });
  }
  if (program.result.source == Source::Value) ++reads[program.result.index];
  return reads;
}

// The C library's sincos gives the bits of sin and cos (it computes both the same way),
// and the vector library's sincos is what the fast mode calls for such a pair, whatever
// the chunk: either way the plan, not the data, decides.
void PairSinesWithCosines(Program& program) {
  std::vector<Instruction>& code = program.code;
  std::vector<bool> removed(code.size(), false);
  for (std::size_t k = 0; k < code.size(); ++k) {
    Instruction& first = code[k];
    if (removed[k] || first.kind != InstructionKind::Unary ||
        (first.opcode != OpSin && first.opcode != OpCos)) {
      continue;
    }
    const std::uint8_t other = first.opcode == OpSin ? OpCos : OpSin;
    for (std::size_t j = k + 1; j < code.size(); ++j) {
      const Instruction& second = code[j];
      if (removed[j] || second.kind != InstructionKind::Unary || second.opcode != other ||
          !second.a.ReadsSameAs(first.a)) {
        continue;
      }
      // The second value is written earlier than before, and nothing read it before.
      const std::uint16_t sine = first.opcode == OpSin ? first.dest : second.dest;
      const std::uint16_t cosine = first.opcode == OpSin ? second.dest : first.dest;
      first.kind = InstructionKind::SineCosine;
      first.opcode = 0;
      first.dest = sine;
      first.dest2 = cosine;
      removed[j] = true;
      break;
    }
  }
  std::size_t kept = 0;
  for (std::size_t k = 0; k < code.size(); ++k) {
    if (!removed[k]) code[kept++] = code[k];
  }
  code.resize(kept);
}

void FoldSquares(Program& program) {
  std::vector<Instruction>& code = program.code;
  const std::vector<unsigned> reads = CountReads(program);
  // The square instruction writing each value, if any.
  std::vector<int> squareOf(program.valueCount, -1);
  std::vector<bool> removed(code.size(), false);
  for (std::size_t k = 0; k < code.size(); ++k) {
    Instruction& op = code[k];
    if (op.kind == InstructionKind::Unary && op.opcode == OpSquare && !op.a.squared &&
        reads[op.dest] == 1) {
      squareOf[op.dest] = static_cast<int>(k);
    }
    if (op.kind != InstructionKind::Binary) continue;
    for (Operand* o : {&op.a, &op.b}) {
      if (o->source != Source::Value || squareOf[o->index] < 0) continue;
      const int s = squareOf[o->index];
      squareOf[o->index] = -1;
      *o = code[static_cast<std::size_t>(s)].a;
      o->squared = true;
      removed[static_cast<std::size_t>(s)] = true;
    }
  }
  std::size_t kept = 0;
  for (std::size_t k = 0; k < code.size(); ++k) {
    if (!removed[k]) code[kept++] = code[k];
  }
  code.resize(kept);
}

}  // namespace batch
