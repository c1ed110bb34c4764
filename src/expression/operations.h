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
// Not for the files compiled for other instruction sets (batch/kernels_avx2.cpp): the
// table points to inline functions, whose copies must all be compiled the same way.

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

constexpr Operation plain(const char* text, TokenClass c, StackEffect effect, int index = 0,
                          double value = 0.0) {
  return {text, c, 0, effect, index, value, nullptr, nullptr, BatchSupport::PointByPoint, false};
}
constexpr Operation unary(const char* text, TokenClass c, int parameters, double (*f)(double),
                          BatchSupport batch, bool machineCode) {
  return {text, c, parameters, StackEffect::Unary, 0, 0.0, f, nullptr, batch, machineCode};
}
constexpr Operation binary(const char* text, TokenClass c, int parameters,
                           double (*f)(double, double), BatchSupport batch, bool machineCode) {
  return {text, c, parameters, StackEffect::Binary, 0, 0.0, nullptr, f, batch, machineCode};
}

namespace cm = cell_math;
constexpr auto K = BatchSupport::Kernel;
constexpr auto F = BatchSupport::FastKernel;
constexpr auto S = StackEffect::Store;
constexpr auto C = StackEffect::PushUserConstant;

inline constexpr Operation kRows[kTokenRowCount] = {
    // opcode 0: a number of the constant pool
    plain(nullptr, TokenOperand, StackEffect::PushNumber),
    plain("(", TokenSeparator, StackEffect::None),
    plain(")", TokenSeparator, StackEffect::None),
    plain(",", TokenSeparator, StackEffect::None),
    //     text   class          args function         batch machine code
    binary("+", TokenOperator, 0, cm::add, K, true),
    binary("-", TokenOperator, 0, cm::subtract, K, true),
    binary("*", TokenOperator, 0, cm::multiply, K, true),
    binary("/", TokenOperator, 0, cm::divide, K, true),
    binary("^", TokenOperator, 0, cm::power, F, false),
    unary("^2", TokenInternal, 0, cm::square, K, true),
    unary("^3", TokenInternal, 0, cm::cube, K, true),
    unary("^4", TokenInternal, 0, cm::fourth, K, true),
    unary("neg", TokenInternal, 0, cm::negate, K, true),
    plain("pi", TokenOperand, StackEffect::PushConstant, 0, cm::kPi),
    plain("e", TokenOperand, StackEffect::PushConstant, 0, cm::kE),
    plain("x", TokenOperand, StackEffect::PushInput, 0),
    plain("y", TokenOperand, StackEffect::PushInput, 1),
    plain("z", TokenOperand, StackEffect::PushInput, 2),
    plain("c1", TokenOperand, C, 0),
    plain("c2", TokenOperand, C, 1),
    plain("c3", TokenOperand, C, 2),
    plain("c4", TokenOperand, C, 3),
    plain("c5", TokenOperand, C, 4),
    plain("c6", TokenOperand, C, 5),
    plain("c7", TokenOperand, C, 6),
    plain("c8", TokenOperand, C, 7),
    plain("c1=", TokenInternal, S, 0),
    plain("c2=", TokenInternal, S, 1),
    plain("c3=", TokenInternal, S, 2),
    plain("c4=", TokenInternal, S, 3),
    plain("c5=", TokenInternal, S, 4),
    plain("c6=", TokenInternal, S, 5),
    plain("c7=", TokenInternal, S, 6),
    plain("c8=", TokenInternal, S, 7),
    unary("sqrt", TokenFunction, 1, cm::squareRoot, K, true),
    unary("abs", TokenFunction, 1, cm::absolute, K, true),
    unary("sin", TokenFunction, 1, cm::sine, F, false),
    unary("cos", TokenFunction, 1, cm::cosine, F, false),
    unary("tan", TokenFunction, 1, cm::tangent, F, false),
    unary("asin", TokenFunction, 1, cm::arcSine, F, false),
    unary("acos", TokenFunction, 1, cm::arcCosine, F, false),
    unary("atan", TokenFunction, 1, cm::arcTangent, F, false),
    unary("sinh", TokenFunction, 1, cm::sineHyperbolic, F, false),
    unary("cosh", TokenFunction, 1, cm::cosineHyperbolic, F, false),
    unary("tanh", TokenFunction, 1, cm::tangentHyperbolic, F, false),
    unary("exp", TokenFunction, 1, cm::exponential, F, false),
    unary("ln", TokenFunction, 1, cm::naturalLog, F, false),
    unary("log10", TokenFunction, 1, cm::log10, F, false),
    unary("ceil", TokenFunction, 1, cm::ceiling, K, true),
    unary("floor", TokenFunction, 1, cm::floor, K, true),
    {"rand", TokenFunction, 0, StackEffect::PushRandom, 0, 0.0, nullptr, nullptr,
     BatchSupport::PointByPoint, false},
    binary("min", TokenFunction, 2, cm::minimum, K, true),
    binary("max", TokenFunction, 2, cm::maximum, K, true),
    binary("atan2", TokenFunction, 2, cm::arcTangent2, F, false),
    binary("hypot", TokenFunction, 2, cm::hypotenuse, F, false),
};

}  // namespace operation_rows

inline constexpr const Operation (&kOperations)[kTokenRowCount] = operation_rows::kRows;

// The row of a cell's opcode, or null for an opcode of 55 or more (skipped everywhere).
inline const Operation* FindOperation(unsigned opcode) {
  return opcode < static_cast<unsigned>(kTokenRowCount) ? &kOperations[opcode] : nullptr;
}
