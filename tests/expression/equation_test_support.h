#pragma once

#include <cstdio>
#include <memory>
#include <initializer_list>
#include <string>
#include <string_view>

#include "expression/equation.h"

// Small helpers shared by the expression tests.

// F and C1..C8; constants not given (null) are "1".
struct Texts {
  const char* f;
  const char* c[8] = {"1", "1", "1", "1", "1", "1", "1", "1"};
};

inline int Load(CEquation& eq, const Texts& t) {
  const char* c[8];
  for (int i = 0; i < 8; ++i) c[i] = t.c[i] != nullptr ? t.c[i] : "1";
  return eq.LoadProgram(t.f, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]);
}

inline int LoadF(CEquation& eq, const char* f) { return Load(eq, Texts{f}); }

// CEquation is large (its batch buffers); keep it off the test's stack.
inline std::unique_ptr<CEquation> NewEquation() { return std::make_unique<CEquation>(); }

// The program as one line of cell names, numbers printed with %g: "x ^2 y ^2 + sin".
inline std::string Cells(const CEquation& eq) {
  std::string out;
  for (unsigned i = 0; i < eq.CellCount; ++i) {
    if (!out.empty()) out += ' ';
    const unsigned op = eq.CellOpcode[i];
    if (op == OpNumber) {
      char number[64];
      std::snprintf(number, sizeof number, "%g", eq.ConstantPool[eq.CellOperand[i]]);
      out += number;
    } else if (op < static_cast<unsigned>(kTokenRowCount)) {
      out += TokenTable[op].Text;
    } else {
      out += '?';
      out += std::to_string(op);
    }
  }
  return out;
}

inline std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Joins texts (in place of chains of operator+, which draw false -Wrestrict warnings
// from GCC 12 at -O3).
inline std::string Cat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view p : parts) out.append(p);
  return out;
}
