#include "options/decimal_step.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <system_error>
#include <vector>

#include "options/number_text.h"

// How it works: each text is read as sign, digits and a power of ten, exactly. Both are
// brought to the smaller power of ten, so from = A * 10^e and to = B * 10^e with whole
// numbers A and B, and the step is (A * (count - 1 - k) + B * k) / (count - 1) * 10^e.
// The numerator is a whole number (small multipliers, a signed sum), divided by
// count - 1 to kSignificantDigits significant decimals with a last digit 1 when anything
// remains. That text is then read by from_chars, which rounds a decimal of any length
// correctly: no midpoint of two doubles has that many significant digits, so the
// truncated text with its sticky digit rounds as the exact number does.

namespace {

// More than the longest exact decimal of a midpoint between two doubles (about 770
// significant digits, for the smallest subnormals).
constexpr std::size_t kSignificantDigits = 800;

// A whole number as its decimal digits, most significant first, no leading zeros (zero
// is empty).
using Digits = std::vector<std::uint8_t>;

struct Decimal {
  bool negative = false;
  Digits digits;      // the digits of the text, the point taken out
  long exponent = 0;  // value = digits * 10^exponent
};

bool ReadDecimal(const std::string& text, Decimal& d) {
  double check = 0;
  if (!ParseReal(text, check)) return false;  // the same texts as every option
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) d.negative = text[i++] == '-';
  bool point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.') {
      point = true;
    } else if (c >= '0' && c <= '9') {
      if (!(d.digits.empty() && c == '0')) d.digits.push_back(static_cast<std::uint8_t>(c - '0'));
      if (point) --d.exponent;
    } else {
      break;  // 'e' or 'E'
    }
  }
  if (i < text.size()) {
    long e = 0;
    const char* first = text.data() + i + 1;
    if (first < text.data() + text.size() && *first == '+') ++first;
    const auto [end, ec] = std::from_chars(first, text.data() + text.size(), e);
    if (ec != std::errc() || end != text.data() + text.size()) return false;
    d.exponent += e;
  }
  if (d.digits.empty()) d.exponent = 0;
  return true;
}

int Compare(const Digits& a, const Digits& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

void Trim(Digits& a) {
  const auto first = std::find_if(a.begin(), a.end(), [](std::uint8_t v) { return v != 0; });
  a.erase(a.begin(), first);
}

Digits Times(const Digits& a, unsigned m) {
  Digits out(a.size() + 10, 0);
  std::uint64_t carry = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const std::uint64_t v = static_cast<std::uint64_t>(a[a.size() - 1 - i]) * m + carry;
    out[out.size() - 1 - i] = static_cast<std::uint8_t>(v % 10);
    carry = v / 10;
  }
  for (std::size_t i = a.size(); carry != 0; ++i) {
    out[out.size() - 1 - i] = static_cast<std::uint8_t>(carry % 10);
    carry /= 10;
  }
  Trim(out);
  return out;
}

Digits Plus(const Digits& a, const Digits& b) {
  Digits out(std::max(a.size(), b.size()) + 1, 0);
  int carry = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    int v = carry;
    if (i < a.size()) v += a[a.size() - 1 - i];
    if (i < b.size()) v += b[b.size() - 1 - i];
    out[out.size() - 1 - i] = static_cast<std::uint8_t>(v % 10);
    carry = v / 10;
  }
  Trim(out);
  return out;
}

// a - b for a >= b.
Digits Minus(const Digits& a, const Digits& b) {
  Digits out(a.size(), 0);
  int borrow = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    int v = a[a.size() - 1 - i] - borrow - (i < b.size() ? b[b.size() - 1 - i] : 0);
    borrow = v < 0;
    out[out.size() - 1 - i] = static_cast<std::uint8_t>(v + (borrow ? 10 : 0));
  }
  Trim(out);
  return out;
}

// Signed sum of two magnitudes with signs.
void SignedAdd(bool an, const Digits& a, bool bn, const Digits& b, bool& negative, Digits& sum) {
  if (an == bn) {
    negative = an;
    sum = Plus(a, b);
  } else if (Compare(a, b) >= 0) {
    negative = an;
    sum = Minus(a, b);
  } else {
    negative = bn;
    sum = Minus(b, a);
  }
  if (sum.empty()) negative = false;
}

}  // namespace

bool DecimalStep(const std::string& from, const std::string& to, unsigned k, unsigned count,
                 double& value) {
  Decimal a, b;
  if (!ReadDecimal(from, a) || !ReadDecimal(to, b) || k >= count) return false;
  if (count == 1 || k == 0) return ParseReal(from, value);
  if (k + 1 == count) return ParseReal(to, value);
  const long e = std::min(a.digits.empty() ? b.exponent : a.exponent,
                          b.digits.empty() ? a.exponent : b.exponent);
  if (!a.digits.empty())
    a.digits.resize(a.digits.size() + static_cast<std::size_t>(a.exponent - e), 0);
  if (!b.digits.empty())
    b.digits.resize(b.digits.size() + static_cast<std::size_t>(b.exponent - e), 0);
  const unsigned divisor = count - 1;
  bool negative = false;
  Digits numerator;
  SignedAdd(a.negative, Times(a.digits, divisor - k), b.negative, Times(b.digits, k), negative,
            numerator);
  // Long division by the divisor, digit after digit, past the numerator's own digits as
  // far as needed for kSignificantDigits significant ones.
  std::string text = negative ? "-" : "";
  std::uint64_t remainder = 0;
  std::size_t significant = 0;
  std::size_t i = 0;  // the next place: numerator[i], or a zero past its end
  bool more = false;  // something nonzero is left beyond the digits written
  for (;; ++i) {
    if (i >= numerator.size() && remainder == 0) break;
    if (significant == kSignificantDigits) {
      more = remainder != 0 || std::any_of(numerator.begin() + static_cast<std::ptrdiff_t>(
                                                                   std::min(i, numerator.size())),
                                           numerator.end(), [](std::uint8_t v) { return v != 0; });
      break;
    }
    remainder = remainder * 10 + (i < numerator.size() ? numerator[i] : 0);
    const auto digit = static_cast<char>('0' + remainder / divisor);
    remainder %= divisor;
    if (significant > 0 || digit != '0') {
      text += digit;
      ++significant;
    }
  }
  if (significant == 0) {
    value = 0.0;
    return true;
  }
  // The last digit written stands for place i - 1 of the numerator's digits, whose last
  // is the ones.
  long exponent = e + static_cast<long>(numerator.size()) - static_cast<long>(i);
  if (more) {
    text += '1';  // sticky: the exact number lies beyond the digits written
    --exponent;
  }
  text += 'e' + std::to_string(exponent);
  double v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() && ec != std::errc::result_out_of_range) return false;
  (void)end;
  value = v;
  return true;
}
