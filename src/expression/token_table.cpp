#include "expression/token_table.h"

#include <utility>

#include "expression/operations.h"

namespace {

// The texts, classes and parameter counts are the operation table's, row for row.
template <class Sequence>
struct TokenRows;
template <std::size_t... K>
struct TokenRows<std::index_sequence<K...>> {
  static constexpr TokenRow rows[kTokenRowCount] = {
      TokenRow{kOperations[K].opcode, kOperations[K].tokenClass, kOperations[K].text,
               kOperations[K].parameterCount}...};
};

}  // namespace

// Constant-initialised: usable from the constructors of other files' static objects.
const TokenRow (&TokenTable)[kTokenRowCount] =
    TokenRows<std::make_index_sequence<kTokenRowCount>>::rows;

int FindTokenRow(int opcode) {
  for (int row = 0; row < kTokenRowCount; ++row) {
    if (TokenTable[row].Opcode == opcode) return row;
  }
  return 0;
}
