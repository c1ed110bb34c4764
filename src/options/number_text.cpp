/*
 * Turns option texts into numbers with from_chars, and a number back into text with to_chars,
 * neither of which looks at the locale. The readers parse into a local and assign the result only
 * after every check has passed, so a refused text leaves the caller's value alone.
 */
#include "options/number_text.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace {

// For an unsigned type from_chars takes no sign, blank or "0x"; the test of end refuses trailing
// characters, and ec an overflow.
bool ParseUnsigned(const char* first, const char* last, int base, std::uint32_t& value) {
  std::uint32_t v = 0;
  auto [end, ec] = std::from_chars(first, last, v, base);
  if (first == last || ec != std::errc() || end != last) return false;
  value = v;
  return true;
}

}  // namespace

bool ParseReal(const std::string& text, double& value) {
  const char* first = text.data();
  const char* last = first + text.size();
  // from_chars does not accept a leading plus, so it is skipped here.
  if (first != last && *first == '+') ++first;
  double v = 0;
  auto [end, ec] = std::from_chars(first, last, v);
  // from_chars reads "inf" and "nan" as numbers, hence isfinite.
  if (first == last || ec != std::errc() || end != last || !std::isfinite(v)) return false;
  value = v;
  return true;
}

bool ParseCount(const std::string& text, std::uint32_t min, std::uint32_t max,
                std::uint32_t& value) {
  std::uint32_t v = 0;
  if (!ParseUnsigned(text.data(), text.data() + text.size(), 10, v) || v < min || v > max)
    return false;
  value = v;
  return true;
}

bool ParseColor(const std::string& text, std::uint32_t& value) {
  std::uint32_t v = 0;
  const char* first = text.data();
  const char* last = first + text.size();
  if (text.size() == 7 && text[0] == '#') {
    if (!ParseUnsigned(first + 1, last, 16, v)) return false;
    // Swaps red and blue, green stays: "#FF8000" becomes 0x0080FF.
    value = ((v >> 16) & 0xFF) | (v & 0xFF00) | ((v & 0xFF) << 16);
    return true;
  }
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  if (!ParseUnsigned(hex ? first + 2 : first, last, hex ? 16 : 10, v) || v > 0x00FFFFFF)
    return false;
  value = v;
  return true;
}

std::string ConstantText(double value) {
  char buffer[400];
  const auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (ec != std::errc()) return "";
  std::string text(buffer, end);
  // A minus sign is the operator of the same name: "-2" is the negation of 2, the same number.
  const size_t digits = text.size() - (text[0] == '-' ? 1 : 0);
  // The point counts, the minus does not: 1e100 needs 101 digits and gives "".
  if (digits > 98) return "";
  return text;
}
