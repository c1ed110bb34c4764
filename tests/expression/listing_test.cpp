#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "equation_test_support.h"

namespace {

std::vector<std::string> Listing(const CEquation& eq) {
  std::vector<std::string> lines;
  char buffer[CEquation::kListingBufferSize];
  for (unsigned i = 0; eq.GetListingLine(i, buffer) == 0; ++i) lines.emplace_back(buffer);
  return lines;
}

TEST(Listing, OneLinePerCell) {
  auto eq = NewEquation();
  // C1 keeps its default text "1" here, and the listing holds no cells that compute it: c1 is only
  // read, at 0008. With "pi/4" below, the constant's own cells come first and end in the store
  // c1=.
  ASSERT_EQ(LoadF(*eq, "2 * pi *sin ( ( x ^ 2 + y ^ 2 ) / c1)"), 0);
  const std::vector<std::string> expected = {
      "0000: 2.000000;", "0001: pi;", "0002: *;",  "0003: x;", "0004: ^2;",  "0005: y;",
      "0006: ^2;",       "0007: +;",  "0008: c1;", "0009: /;", "0010: sin;", "0011: *;"};
  EXPECT_EQ(Listing(*eq), expected);

  ASSERT_EQ(Load(*eq, {"c1*x", {"pi/4"}}), 0);
  const std::vector<std::string> withConstant = {"0000: pi;",  "0001: 4.000000;", "0002: /;",
                                                 "0003: c1=;", "0004: c1;",       "0005: x;",
                                                 "0006: *;"};
  EXPECT_EQ(Listing(*eq), withConstant);

  // The minus sign is listed after its operand as neg, and rand() takes one cell although it has
  // no arguments.
  ASSERT_EQ(LoadF(*eq, "-x+rand()"), 0);
  EXPECT_EQ(Listing(*eq),
            (std::vector<std::string>{"0000: x;", "0001: neg;", "0002: rand;", "0003: +;"}));
}

TEST(Listing, NumbersWithSixDecimals) {
  struct Case {
    const char* f;
    const char* line;
  };
  const Case cases[] = {
      {"0.5", "0000: 0.500000;"},
      {"0.0000001", "0000: 0.000000;"},
      {"123456789.25", "0000: 123456789.250000;"},
      {"1e20", "0000: 100000000000000000000.000000;"},
      {"1e999", "0000: inf;"},
      // Past about 1e185 the fixed form would not fit the line: exponent form instead.
      {"1e300", "0000: 1.000000e+300;"},
  };
  auto eq = NewEquation();
  char buffer[CEquation::kListingBufferSize];
  for (const auto& c : cases) {
    ASSERT_EQ(LoadF(*eq, c.f), 0) << c.f;
    ASSERT_EQ(eq->GetListingLine(0, buffer), 0);
    EXPECT_STREQ(buffer, c.line) << c.f;
  }
}

TEST(Listing, EveryLineFitsTheBuffer) {
  auto eq = NewEquation();
  // 1e184 needs 6 characters of prefix, up to 185 digits, 7 for ".000000" and 1 for the semicolon:
  // at most 199 before the terminating null. The range runs across the switch to exponent form,
  // and 1e185 itself is left open by the checks below.
  for (int exponent = 170; exponent <= 308; ++exponent) {
    const std::string f = Cat({"1e", std::to_string(exponent)});
    ASSERT_EQ(LoadF(*eq, f.c_str()), 0);
    // Fill with a marker to see how much of the buffer was written.
    char buffer[CEquation::kListingBufferSize + 16];
    std::memset(buffer, '#', sizeof buffer);
    ASSERT_EQ(eq->GetListingLine(0, buffer), 0);
    const std::size_t length = std::strlen(buffer);
    EXPECT_LT(length, static_cast<std::size_t>(CEquation::kListingBufferSize)) << f;
    // The first byte past the stated size must still hold the marker; the 16 extra bytes make this
    // read valid.
    EXPECT_EQ(buffer[CEquation::kListingBufferSize], '#') << f;
    EXPECT_EQ(buffer[length - 1], ';') << f;
    // The fixed form is kept for as long as it fits.
    if (exponent <= 184) {
      EXPECT_EQ(std::strchr(buffer, 'e'), nullptr) << f;
    } else if (exponent >= 186) {
      EXPECT_NE(std::strchr(buffer, 'e'), nullptr) << f;
    }
  }
}

TEST(Listing, PastTheEndLeavesBufferAlone) {
  auto eq = NewEquation();
  ASSERT_EQ(LoadF(*eq, "x+y"), 0);
  char buffer[CEquation::kListingBufferSize] = "untouched";
  // x+y compiles to three cells, 0 to 2, so 3 is the first index past the end.
  EXPECT_EQ(eq->GetListingLine(3, buffer), 1);
  EXPECT_EQ(eq->GetListingLine(1000, buffer), 1);
  EXPECT_STREQ(buffer, "untouched");

  // After a failed compilation the listing is empty.
  ASSERT_GT(LoadF(*eq, "(x"), 0);
  EXPECT_TRUE(Listing(*eq).empty());
}

TEST(Listing, InvalidCells) {
  auto eq = NewEquation();
  // AppendCell accepts unknown opcodes, so each still takes a numbered line. That line shows the
  // opcode and has no closing semicolon.
  ASSERT_EQ(eq->AppendCell(OpX, 0), 0);
  ASSERT_EQ(eq->AppendCell(77, 0), 0);
  ASSERT_EQ(eq->AppendCell(55, 0), 0);
  EXPECT_EQ(Listing(*eq), (std::vector<std::string>{"0000: x;", "0001: **Invalid** (77)",
                                                    "0002: **Invalid** (55)"}));
}

}  // namespace
