#include "expression/token_table.h"

// Row k must describe opcode k: the compiler, the evaluator and the listing index this
// table directly by opcode.
const TokenRow TokenTable[kTokenRowCount] = {
    {0, TokenOperand, nullptr, 0},   {1, TokenSeparator, "(", 0},
    {2, TokenSeparator, ")", 0},     {3, TokenSeparator, ",", 0},
    {4, TokenOperator, "+", 0},      {5, TokenOperator, "-", 0},
    {6, TokenOperator, "*", 0},      {7, TokenOperator, "/", 0},
    {8, TokenOperator, "^", 0},      {9, TokenInternal, "^2", 0},
    {10, TokenInternal, "^3", 0},    {11, TokenInternal, "^4", 0},
    {12, TokenInternal, "neg", 0},   {13, TokenOperand, "pi", 0},
    {14, TokenOperand, "e", 0},      {15, TokenOperand, "x", 0},
    {16, TokenOperand, "y", 0},      {17, TokenOperand, "z", 0},
    {18, TokenOperand, "c1", 0},     {19, TokenOperand, "c2", 0},
    {20, TokenOperand, "c3", 0},     {21, TokenOperand, "c4", 0},
    {22, TokenOperand, "c5", 0},     {23, TokenOperand, "c6", 0},
    {24, TokenOperand, "c7", 0},     {25, TokenOperand, "c8", 0},
    {26, TokenInternal, "c1=", 0},   {27, TokenInternal, "c2=", 0},
    {28, TokenInternal, "c3=", 0},   {29, TokenInternal, "c4=", 0},
    {30, TokenInternal, "c5=", 0},   {31, TokenInternal, "c6=", 0},
    {32, TokenInternal, "c7=", 0},   {33, TokenInternal, "c8=", 0},
    {34, TokenFunction, "sqrt", 1},  {35, TokenFunction, "abs", 1},
    {36, TokenFunction, "sin", 1},   {37, TokenFunction, "cos", 1},
    {38, TokenFunction, "tan", 1},   {39, TokenFunction, "asin", 1},
    {40, TokenFunction, "acos", 1},  {41, TokenFunction, "atan", 1},
    {42, TokenFunction, "sinh", 1},  {43, TokenFunction, "cosh", 1},
    {44, TokenFunction, "tanh", 1},  {45, TokenFunction, "exp", 1},
    {46, TokenFunction, "ln", 1},    {47, TokenFunction, "log10", 1},
    {48, TokenFunction, "ceil", 1},  {49, TokenFunction, "floor", 1},
    {50, TokenFunction, "rand", 0},  {51, TokenFunction, "min", 2},
    {52, TokenFunction, "max", 2},   {53, TokenFunction, "atan2", 2},
    {54, TokenFunction, "hypot", 2},
};

int FindTokenRow(int opcode) {
  for (int row = 0; row < kTokenRowCount; ++row) {
    if (TokenTable[row].Opcode == opcode) return row;
  }
  return 0;
}
