#include <array>
#include <cstddef>
#include <utility>

#include "expression/equation.h"
#include "expression/operations.h"
#include "expression/random_sequence.h"

// The stack machine. Values live in slots 1..ValueTop; slot 0 is a scratch slot that a
// two-operand cell writes when it finds fewer than two values, so a degenerate program
// ('x+', '*x') never reads or writes outside the stack. A push at the top (200) rewrites
// slot 200. The compiler rejects programs that would need either of these, but programs
// built cell by cell with AppendCell() may still do so.
//
// Each cell runs by its row of the operation table, its stack effect and its exact
// function: runCell<K>() is made from row K at compile time, so the function is called
// directly (and inlined), and one indirect call per cell through kCells is the whole
// dispatch.
namespace {

struct Point {
  const double* inputs;  // x, y, z
  const double* pool;
  const std::uint8_t* operands;
  double* userConstants;
  const double* drawn;  // the value of a rand cell, or null to draw one
};

using CellFunction = int (*)(double* s, int top, unsigned cell, const Point& p);

int push(double* s, int top, double v) {
  if (top < CEquation::kMaxStack) ++top;
  s[top] = v;
  return top;
}

template <std::size_t K>
int runCell(double* s, int top, unsigned cell, const Point& p) {
  constexpr const Operation& row = kOperations[K];
  if constexpr (row.effect == StackEffect::PushNumber) {
    return push(s, top, p.pool[p.operands[cell]]);
  } else if constexpr (row.effect == StackEffect::PushConstant) {
    return push(s, top, row.value);
  } else if constexpr (row.effect == StackEffect::PushInput) {
    return push(s, top, p.inputs[row.index]);
  } else if constexpr (row.effect == StackEffect::PushUserConstant) {
    return push(s, top, p.userConstants[row.index]);
  } else if constexpr (row.effect == StackEffect::PushRandom) {
    return push(s, top,
                p.drawn != nullptr ? *p.drawn : static_cast<double>(random_sequence::next()));
  } else if constexpr (row.effect == StackEffect::Store) {
    if (top >= 1) --top;
    p.userConstants[row.index] = s[top + 1];
    return top;
  } else if constexpr (row.effect == StackEffect::Unary) {
    s[top] = row.unary(s[top]);
    return top;
  } else if constexpr (row.effect == StackEffect::Binary) {
    if (top >= 1) --top;
    s[top] = row.binary(s[top], s[top + 1]);
    return top;
  } else {
    return top;  // "(" ")" ","
  }
}

// Opcodes of 55 and more are skipped.
int skipCell(double*, int top, unsigned, const Point&) { return top; }

template <std::size_t... K>
constexpr std::array<CellFunction, 256> makeCells(std::index_sequence<K...>) {
  std::array<CellFunction, 256> cells{};
  for (CellFunction& f : cells) f = skipCell;
  ((cells[K] = runCell<K>), ...);
  return cells;
}

constexpr std::array<CellFunction, 256> kCells =
    makeCells(std::make_index_sequence<kTokenRowCount>());

}  // namespace

double CEquation::evaluatePoint(double x, double y, double z, const double* drawn) {
  const double inputs[3] = {x, y, z};
  const Point point{inputs, ConstantPool, CellOperand, UserConstants, drawn};
  double* const s = ValueStack;
  int top = 0;
  const unsigned count = CellCount;
  for (unsigned i = 0; i < count; ++i) top = kCells[CellOpcode[i]](s, top, i, point);
  ValueTop = top;
  return s[1];
}

double CEquation::Evaluate(double x, double y, double z) { return evaluatePoint(x, y, z, nullptr); }
