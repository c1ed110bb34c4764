#pragma once

#include <cstdint>

// The token table of the expression language: one row per opcode, in opcode order,
// so that TokenTable[k].Opcode == k for every row. The opcode numbering is shared by
// the compiler, the evaluator and the listing; program cells store these numbers. The
// rows are made from the operation table (operations.h), which says what each cell does.

enum TokenClass : std::int32_t {
  TokenSeparator = 1,  // "(" ")" ","
  TokenOperator = 2,   // "+" "-" "*" "/" "^"
  TokenOperand = 3,    // numbers, pi, e, x, y, z, c1..c8
  TokenFunction = 4,   // sqrt .. hypot, rand
  TokenInternal = 5,   // "^2" "^3" "^4" "neg" "c1=".."c8=": made only by the compiler
};

struct TokenRow {
  std::int32_t Opcode;
  std::int32_t Class;
  const char* Text;             // null for row 0 (a number cell)
  std::int32_t ParameterCount;  // 0 for every row that is not a function
};

// Named opcodes. Cells hold them as one byte; 55 and 56 never appear in a program. Each
// row of the operation table names its opcode, and operations.h checks at compile time
// that every row stands at the number its name has.
enum Opcode : std::int32_t {
  OpNumber = 0,
  OpOpenParen = 1,
  OpCloseParen = 2,
  OpComma = 3,
  OpAdd = 4,
  OpSubtract = 5,
  OpMultiply = 6,
  OpDivide = 7,
  OpPower = 8,
  OpSquare = 9,
  OpCube = 10,
  OpFourth = 11,
  OpNegate = 12,
  OpPi = 13,
  OpE = 14,
  OpX = 15,
  OpY = 16,
  OpZ = 17,
  OpC1 = 18,  // OpC1 + k is c(k+1)
  OpC2 = 19,
  OpC3 = 20,
  OpC4 = 21,
  OpC5 = 22,
  OpC6 = 23,
  OpC7 = 24,
  OpC8 = 25,
  OpStoreC1 = 26,  // OpStoreC1 + k is "c(k+1)="
  OpStoreC2 = 27,
  OpStoreC3 = 28,
  OpStoreC4 = 29,
  OpStoreC5 = 30,
  OpStoreC6 = 31,
  OpStoreC7 = 32,
  OpStoreC8 = 33,
  OpSqrt = 34,
  OpAbs = 35,
  OpSin = 36,
  OpCos = 37,
  OpTan = 38,
  OpAsin = 39,
  OpAcos = 40,
  OpAtan = 41,
  OpSinh = 42,
  OpCosh = 43,
  OpTanh = 44,
  OpExp = 45,
  OpLn = 46,
  OpLog10 = 47,
  OpCeil = 48,
  OpFloor = 49,
  OpRand = 50,
  OpMin = 51,
  OpMax = 52,
  OpAtan2 = 53,
  OpHypot = 54,
  // Compiler-only token codes, never stored in a cell.
  EndOfText = 55,
  CallMarker = 56,
};

// Rows of the token and operation tables: the opcodes a cell may hold.
inline constexpr int kTokenRowCount = OpHypot + 1;

extern const TokenRow (&TokenTable)[kTokenRowCount];

// Scans TokenTable from row 0 to row 54 and returns the index of the first row whose
// Opcode equals `opcode`, or 0 when there is none (so an unknown opcode maps to the
// number row, whose Text is null: callers that print Text must check).
int FindTokenRow(int opcode);
