#pragma once

#include <cstdint>
#include <vector>

// The intermediate form of the batch evaluator: the cells of a CEquation lowered once,
// by one walk over the stack, into instructions on numbered values (each value written
// by exactly one instruction, read any number of times after it). The chunk interpreter
// and the machine code both start from it; the fusions are small passes over it. See
// batch_evaluator.cpp for the invariants.
namespace batch {

enum class Source : std::uint8_t {
  Constant,  // known while planning: Operand::constant
  Input,     // the coordinate Operand::index: 0 x, 1 y, 2 z
  Value,     // the value Operand::index, written by an earlier instruction
};

struct Operand {
  Source source = Source::Constant;
  std::uint16_t index = 0;
  double constant = 0.0;
  // The operand enters squared (v*v, the "^2" cell folded into its reader by
  // FoldSquares()); never for a Constant.
  bool squared = false;

  // Both read the same input or value the same way (constants are never compared).
  bool ReadsSameAs(const Operand& other) const {
    return source != Source::Constant && source == other.source && index == other.index &&
           squared == other.squared;
  }
};

enum class InstructionKind : std::uint8_t {
  Unary,       // dest = the cell `opcode` applied to a
  Binary,      // dest = the cell `opcode` applied to a, b (a the left operand)
  SineCosine,  // dest = sin(a), dest2 = cos(a): made by PairSinesWithCosines()
  Random,      // dest = the next value of the random sequence, point by point
};

struct Instruction {
  InstructionKind kind = InstructionKind::Unary;
  std::uint8_t opcode = 0;
  Operand a, b;
  std::uint16_t dest = 0;
  std::uint16_t dest2 = 0;
};

struct Program {
  std::vector<Instruction> code;
  Operand result;  // what slot 1 holds at the end
  unsigned valueCount = 0;
  bool drawsRandom = false;
  // The user constants the cells read before (or without) storing them: taken as
  // constants, so the plan depends on their values.
  std::uint8_t constantsRead = 0;
};

// Lowers the cells. Returns false, for Evaluate() point by point, where the program
// depends on the stack as the previous point left it or reads a slot other than its own
// values: a push at the top slot, an operation or store with too few values, an empty F,
// a user constant read before its store or stored twice, more than one rand cell. Values
// known while planning are computed here with the exact functions of the operation
// table, the same bits as Evaluate().
bool Lower(const std::uint8_t* opcodes, const std::uint8_t* operands, unsigned count,
           const double* pool, const double* userConstants, Program& program);

// sin(v) and cos(v) of the same operand become one SineCosine instruction.
void PairSinesWithCosines(Program& program);

// A "^2" whose only reader is a binary instruction becomes a squared operand of it.
void FoldSquares(Program& program);

// The number of reads of each value, the result counted as one.
std::vector<unsigned> CountReads(const Program& program);

}  // namespace batch
