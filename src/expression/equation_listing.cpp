#include <charconv>
#include <cstdio>
#include <cstring>

#include "expression/equation.h"

namespace {

// Formats the pool value of a number cell as "%lf" would in the C locale (six
// decimals), independent of the process locale, which a GUI may have changed. A value
// whose fixed-point text would not fit the line (about 1e185 and up) is written in
// exponent form with six decimals instead ("1.000000e+300").
char* formatNumber(char* first, char* last, double value) {
  auto fixed = std::to_chars(first, last, value, std::chars_format::fixed, 6);
  if (fixed.ec == std::errc()) return fixed.ptr;
  auto scientific = std::to_chars(first, last, value, std::chars_format::scientific, 6);
  return scientific.ec == std::errc() ? scientific.ptr : first;
}

}  // namespace

int CEquation::GetListingLine(unsigned index, char* buffer) const {
  if (index >= CellCount) return 1;
  const unsigned opcode = CellOpcode[index];
  if (opcode == OpNumber) {
    // Room for the index, ": ", the number, ";" and the NUL.
    int head = std::snprintf(buffer, kListingBufferSize, "%04u: ", index);
    char* end = formatNumber(buffer + head, buffer + kListingBufferSize - 2,
                             ConstantPool[CellOperand[index]]);
    *end++ = ';';
    *end = '\0';
  } else if (opcode < static_cast<unsigned>(kTokenRowCount)) {
    std::snprintf(buffer, kListingBufferSize, "%04u: %s%c", index, TokenTable[opcode].Text, ';');
  } else {
    std::snprintf(buffer, kListingBufferSize, "%04u: **Invalid** (%u)", index, opcode);
  }
  return 0;
}
