#include "options/decimal_step.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>

namespace {

double Read(const char* text) { return std::stod(text); }

struct StepCase {
  const char* from;
  const char* to;
  unsigned k, count;
  const char* expected;  // the text whose double the step is
};

// The steps a user types: each is the double of its own decimal text, where the
// arithmetic of doubles misses some of them by an ulp (0.2 + 2 * 0.6 / 3 is
// 0.6000000000000001).
const StepCase kSteps[] = {
    {"0.2", "0.8", 2, 4, "0.6"},
    {"0.2", "0.8", 1, 4, "0.4"},
    {"0.2", "0.8", 0, 4, "0.2"},
    {"0.2", "0.8", 3, 4, "0.8"},
    {"3", "9", 7, 25, "4.75"},
    {"-1", "1", 1, 3, "0"},
    {"-0.3", "0.6", 1, 4, "0"},
    {"1e-3", "2e-3", 1, 3, "0.0015"},
    {"0.1", "0.7", 1, 7, "0.2"},
    {"0.1", "0.7", 2, 7, "0.3"},
    {"2", "-2", 1, 5, "1"},
    {"1e300", "-1e300", 1, 3, "0"},
    {"0.5", "0.5", 5, 9, "0.5"},
    {"+1.25", "1.5E1", 1, 2, "15"},
    {"0", "1", 1, 3, "0.5"},
    {"7", "8", 0, 1, "7"},
    {"0.000001", "0.000007", 3, 7, "0.000004"},
};

TEST(DecimalStep, GivesTheDoubleOfTheDecimalAUserWouldType) {
  for (const StepCase& c : kSteps) {
    double v = -12345;
    ASSERT_TRUE(DecimalStep(c.from, c.to, c.k, c.count, v)) << c.from << ".." << c.to;
    EXPECT_EQ(v, Read(c.expected))
        << c.from << ".." << c.to << " step " << c.k << " of " << c.count;
  }
  // The double arithmetic this replaces, for the record: it misses.
  EXPECT_NE(0.2 + 2 * (0.8 - 0.2) / 3, 0.6);
}

TEST(DecimalStep, RefusesWhatIsNoNumber) {
  const struct {
    const char* from;
    const char* to;
    unsigned k, count;
  } bad[] = {{"", "1", 0, 2},    {"1x", "1", 0, 2}, {"0", "inf", 1, 2},
             {"nan", "1", 0, 2}, {"0", "1", 2, 2},  {"0", "1", 0, 0}};
  for (const auto& c : bad) {
    double v = 42;
    EXPECT_FALSE(DecimalStep(c.from, c.to, c.k, c.count, v)) << c.from << " " << c.to;
    EXPECT_EQ(v, 42);
  }
}

// r = m * 2^e exactly, m a whole number.
void Split(double r, std::int64_t& m, int& e) {
  int exp = 0;
  const double f = std::frexp(r, &exp);
  m = static_cast<std::int64_t>(std::ldexp(f, 53));
  e = exp - 53;
}

// |r - num/den| * den * 2^-emin, exact in 128 bits for the sizes of the test.
__int128 Distance(double r, __int128 num, __int128 den, int emin) {
  std::int64_t m = 0;
  int e = 0;
  Split(r, m, e);
  const __int128 scaled = static_cast<__int128>(m) * den * (static_cast<__int128>(1) << (e - emin));
  const __int128 target = num * (static_cast<__int128>(1) << (-emin));
  const __int128 d = scaled - target;
  return d < 0 ? -d : d;
}

// For random decimals with up to nine digits after the point and up to 3600 steps, the
// step is the nearest double to the exact number (checked against its two neighbours in
// exact integer arithmetic), for any input of that kind.
TEST(DecimalStep, IsTheNearestDoubleForRandomRanges) {
  std::mt19937_64 random(20270104);
  std::uniform_int_distribution<std::int64_t> digits(-999999999, 999999999);
  std::uniform_int_distribution<int> places(0, 9);
  std::uniform_int_distribution<unsigned> counts(2, 3600);
  for (int trial = 0; trial < 20000; ++trial) {
    const int p = places(random);
    const std::int64_t a = digits(random), b = digits(random);
    const unsigned count = counts(random);
    const unsigned k =
        std::uniform_int_distribution<unsigned>(1, count - 2 + (count == 2))(random) % count;
    auto text = [p](std::int64_t v) {
      std::string s = std::to_string(v < 0 ? -v : v);
      if (p > 0) {
        if (s.size() <= static_cast<size_t>(p))
          s.insert(0, static_cast<size_t>(p) + 1 - s.size(), '0');
        s.insert(s.size() - static_cast<size_t>(p), ".");
      }
      return (v < 0 ? "-" : "") + s;
    };
    double r = 0;
    ASSERT_TRUE(DecimalStep(text(a), text(b), k, count, r)) << text(a) << " " << text(b);
    __int128 pow10 = 1;
    for (int i = 0; i < p; ++i) pow10 *= 10;
    const __int128 num = static_cast<__int128>(a) * (count - 1 - k) + static_cast<__int128>(b) * k;
    const __int128 den = static_cast<__int128>(count - 1) * pow10;
    if (num == 0) {
      EXPECT_EQ(r, 0.0);
      continue;
    }
    const double below = std::nextafter(r, -INFINITY), above = std::nextafter(r, INFINITY);
    int emin = 0;
    for (double v : {below, r, above}) {
      std::int64_t m = 0;
      int e = 0;
      Split(v, m, e);
      emin = std::min(emin, e);
    }
    const __int128 d = Distance(r, num, den, emin);
    EXPECT_LE(d, Distance(below, num, den, emin))
        << text(a) << ".." << text(b) << " " << k << "/" << count;
    EXPECT_LE(d, Distance(above, num, den, emin))
        << text(a) << ".." << text(b) << " " << k << "/" << count;
  }
}

}  // namespace
