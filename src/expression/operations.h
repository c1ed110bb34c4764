#pragma once

#include <cstdint>

#include "expression/cell_math.h"
#include "expression/token_table.h"

// The table of operations: one row per opcode, in opcode order, and the one place that
// says what a cell does. TokenTable (token_table.h) is made from its first columns, so
// the compiler and the listing read it; Evaluate() runs each cell by its stack effect
// and exact function; the batch planner lowers the cells by the same columns, and its
// chunk kernels and machine code take only the operations whose row lists them.
//
// Adding a function: one row here (and its opcode in token_table.h), then its chunk
// kernel in batch/chunk_kernels.h (a Lane specialisation; a FastLane one when the fast
// mode computes it with the vector math library). Nothing else: a row that does not
// list a kernel or machine code is simply evaluated point by point.
//
// Not for the files compiled for other instruction sets (batch/kernels_avx2.cpp,
// batch/kernels_avx512.cpp): the table points to inline functions, whose copies must all
// be compiled the same way.

// What a cell does to the value stack.
enum class StackEffect : std::uint8_t {
  None,              // "(" ")" ",": steer the compiler, never in a program
  PushNumber,        // the ConstantPool value of the cell's operand
  PushConstant,      // Operation::value (pi, e)
  PushInput,         // the coordinate Operation::index: 0 x, 1 y, 2 z
  PushUserConstant,  // UserConstants[Operation::index]
  PushRandom,        // the next value of the random sequence
  Store,             // pops into UserConstants[Operation::index]
  Unary,             // replaces the top by Operation::unary of it
  Binary,            // replaces the two top values a, b by Operation::binary(a, b)
};

// What the batch evaluator offers for a unary or binary operation.
enum class BatchSupport : std::uint8_t {
  PointByPoint,  // no chunk kernel: programs using it run through Evaluate()
  Kernel,        // a chunk kernel, the same in both math modes
  FastKernel,    // a chunk kernel, and in the fast mode the vector math library's
};

struct Operation {
  Opcode opcode;     // the row's own opcode: kOperations[k].opcode == k
  const char* text;  // null for the number row
  TokenClass tokenClass;
  int parameterCount;  // arguments of a function, 0 for every other row
  StackEffect effect;
  int index;     // PushInput, PushUserConstant, Store
  double value;  // PushConstant
  double (*unary)(double);
  double (*binary)(double, double);
  BatchSupport batch;
  bool machineCode;  // batch/machine_program.cpp emits it
};

namespace operation_rows {

constexpr Operation plain(Opcode op, const char* text, TokenClass c, StackEffect effect,
                          int index = 0, double value = 0.0) {
  return {op,   text, c, 0, effect, index, value, nullptr, nullptr, BatchSupport::PointByPoint,
          false};
}
constexpr Operation unary(Opcode op, const char* text, TokenClass c, int parameters,
                          double (*f)(double), BatchSupport batch, bool machineCode) {
  return {op, text, c, parameters, StackEffect::Unary, 0, 0.0, f, nullptr, batch, machineCode};
}
constexpr Operation binary(Opcode op, const char* text, TokenClass c, int parameters,
                           double (*f)(double, double), BatchSupport batch, bool machineCode) {
  return {op, text, c, parameters, StackEffect::Binary, 0, 0.0, nullptr, f, batch, machineCode};
}

namespace cm = cell_math;
constexpr auto K = BatchSupport::Kernel;
constexpr auto F = BatchSupport::FastKernel;
constexpr auto S = StackEffect::Store;
constexpr auto C = StackEffect::PushUserConstant;

inline constexpr Operation kRows[kTokenRowCount] = {
    // opcode 0: a number of the constant pool
    plain(OpNumber, nullptr, TokenOperand, StackEffect::PushNumber),
    plain(OpOpenParen, "(", TokenSeparator, StackEffect::None),
    plain(OpCloseParen, ")", TokenSeparator, StackEffect::None),
    plain(OpComma, ",", TokenSeparator, StackEffect::None),
    //     opcode     text class          args function    batch machine code
    binary(OpAdd, "+", TokenOperator, 0, cm::add, K, true),
    binary(OpSubtract, "-", TokenOperator, 0, cm::subtract, K, true),
    binary(OpMultiply, "*", TokenOperator, 0, cm::multiply, K, true),
    binary(OpDivide, "/", TokenOperator, 0, cm::divide, K, true),
    binary(OpPower, "^", TokenOperator, 0, cm::power, F, false),
    unary(OpSquare, "^2", TokenInternal, 0, cm::square, K, true),
    unary(OpCube, "^3", TokenInternal, 0, cm::cube, K, true),
    unary(OpFourth, "^4", TokenInternal, 0, cm::fourth, K, true),
    unary(OpNegate, "neg", TokenInternal, 0, cm::negate, K, true),
    plain(OpPi, "pi", TokenOperand, StackEffect::PushConstant, 0, cm::kPi),
    plain(OpE, "e", TokenOperand, StackEffect::PushConstant, 0, cm::kE),
    plain(OpX, "x", TokenOperand, StackEffect::PushInput, 0),
    plain(OpY, "y", TokenOperand, StackEffect::PushInput, 1),
    plain(OpZ, "z", TokenOperand, StackEffect::PushInput, 2),
    plain(OpC1, "c1", TokenOperand, C, 0),
    plain(OpC2, "c2", TokenOperand, C, 1),
    plain(OpC3, "c3", TokenOperand, C, 2),
    plain(OpC4, "c4", TokenOperand, C, 3),
    plain(OpC5, "c5", TokenOperand, C, 4),
    plain(OpC6, "c6", TokenOperand, C, 5),
    plain(OpC7, "c7", TokenOperand, C, 6),
    plain(OpC8, "c8", TokenOperand, C, 7),
    plain(OpStoreC1, "c1=", TokenInternal, S, 0),
    plain(OpStoreC2, "c2=", TokenInternal, S, 1),
    plain(OpStoreC3, "c3=", TokenInternal, S, 2),
    plain(OpStoreC4, "c4=", TokenInternal, S, 3),
    plain(OpStoreC5, "c5=", TokenInternal, S, 4),
    plain(OpStoreC6, "c6=", TokenInternal, S, 5),
    plain(OpStoreC7, "c7=", TokenInternal, S, 6),
    plain(OpStoreC8, "c8=", TokenInternal, S, 7),
    unary(OpSqrt, "sqrt", TokenFunction, 1, cm::squareRoot, K, true),
    unary(OpAbs, "abs", TokenFunction, 1, cm::absolute, K, true),
    unary(OpSin, "sin", TokenFunction, 1, cm::sine, F, false),
    unary(OpCos, "cos", TokenFunction, 1, cm::cosine, F, false),
    unary(OpTan, "tan", TokenFunction, 1, cm::tangent, F, false),
    unary(OpAsin, "asin", TokenFunction, 1, cm::arcSine, F, false),
    unary(OpAcos, "acos", TokenFunction, 1, cm::arcCosine, F, false),
    unary(OpAtan, "atan", TokenFunction, 1, cm::arcTangent, F, false),
    unary(OpSinh, "sinh", TokenFunction, 1, cm::sineHyperbolic, F, false),
    unary(OpCosh, "cosh", TokenFunction, 1, cm::cosineHyperbolic, F, false),
    unary(OpTanh, "tanh", TokenFunction, 1, cm::tangentHyperbolic, F, false),
    unary(OpExp, "exp", TokenFunction, 1, cm::exponential, F, false),
    unary(OpLn, "ln", TokenFunction, 1, cm::naturalLog, F, false),
    unary(OpLog10, "log10", TokenFunction, 1, cm::log10, F, false),
    unary(OpCeil, "ceil", TokenFunction, 1, cm::ceiling, K, true),
    unary(OpFloor, "floor", TokenFunction, 1, cm::floor, K, true),
    {OpRand, "rand", TokenFunction, 0, StackEffect::PushRandom, 0, 0.0, nullptr, nullptr,
     BatchSupport::PointByPoint, false},
    binary(OpMin, "min", TokenFunction, 2, cm::minimum, K, true),
    binary(OpMax, "max", TokenFunction, 2, cm::maximum, K, true),
    binary(OpAtan2, "atan2", TokenFunction, 2, cm::arcTangent2, F, false),
    binary(OpHypot, "hypot", TokenFunction, 2, cm::hypotenuse, F, false),
};

// Every row stands at its own opcode, and the opcodes end where the rows do.
constexpr bool EveryRowAtItsOpcode() {
  for (int k = 0; k < kTokenRowCount; ++k) {
    if (kRows[k].opcode != k) return false;
  }
  return true;
}
static_assert(EveryRowAtItsOpcode(), "a row of kRows does not stand at its opcode");
static_assert(OpHypot + 1 == kTokenRowCount && EndOfText == kTokenRowCount,
              "the opcodes and the rows of kRows end together");

}  // namespace operation_rows

inline constexpr const Operation (&kOperations)[kTokenRowCount] = operation_rows::kRows;

// The row of a cell's opcode, or null for an opcode of 55 or more (skipped everywhere).
inline const Operation* FindOperation(unsigned opcode) {
  return opcode < static_cast<unsigned>(kTokenRowCount) ? &kOperations[opcode] : nullptr;
}
