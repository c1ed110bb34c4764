#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "equation_test_support.h"
#include "expression/random_sequence.h"

namespace {

constexpr double kPi = std::numbers::pi;

struct ValueCase {
  Texts texts;
  double x, y, z;
  double value;
};

// Values compared exactly: every case is either exact in floating point or computed by
// the same library call the evaluator makes.
const ValueCase kValues[] = {
    {{"x/0"}, 3, 0, 0, 1e10},
    {{"-1/0"}, 0, 0, 0, 1e10},
    {{"x/(0*(-1))"}, -3, 0, 0, 1e10},   // negative zero
    {{"x/((-8)^0.5)"}, 2, 0, 0, 1e10},  // not-a-number divisor
    {{"x/y"}, 1, 4, 0, 0.25},
    {{"sqrt(-4)"}, 0, 0, 0, 0},
    {{"sqrt((-8)^0.5)"}, 0, 0, 0, 0},
    {{"sqrt(x)"}, 9, 0, 0, 3},
    {{"asin(2)"}, 0, 0, 0, kPi / 2},
    {{"acos(-3)"}, 0, 0, 0, kPi},
    {{"asin((-8)^0.5)"}, 0, 0, 0, -kPi / 2},
    {{"atan2(1, 0)"}, 0, 0, 0, kPi / 2},
    {{"atan2(0, -1)"}, 0, 0, 0, kPi},
    {{"min(2, 3)"}, 0, 0, 0, 2},
    {{"max(2, 3)"}, 0, 0, 0, 3},
    {{"ceil(-1.5)"}, 0, 0, 0, -1},
    {{"floor(-1.5)"}, 0, 0, 0, -2},
    {{"abs(-x)"}, 2.5, 0, 0, 2.5},
    {{"hypot(3, 4)"}, 0, 0, 0, 5},
    {{"ln(0)"}, 0, 0, 0, 0},
    {{"ln(-1)"}, 0, 0, 0, 0},
    {{"ln((-8)^0.5)"}, 0, 0, 0, 0},
    {{"log10(0)"}, 0, 0, 0, 0},
    {{"log10(1000)"}, 0, 0, 0, 3},
    {{"(-8)^3"}, 0, 0, 0, -512},
    {{"x^4"}, 3, 0, 0, 81},
    {{"2^3^2"}, 0, 0, 0, 64},
    {{"-2^2"}, 0, 0, 0, 4},
    {{"x-y-z"}, 1, 2, 3, -4},
    {{"x/y/z"}, 8, 2, 2, 2},
    {{"1e-3"}, 0, 0, 0, -2},
    {{"c1 - y", {"x*2"}}, 3, 1, 0, 5},
    {{"c2", {"x+1", "c1*c1"}}, 2, 0, 0, 9},
    {{"x*c1+c8", {"2", "1", "1", "1", "1", "1", "1", "0.5"}}, 3, 0, 0, 6.5},
    {{"pi"}, 0, 0, 0, kPi},
    {{"e"}, 0, 0, 0, std::numbers::e},
    // Degenerate programs: extra values are ignored, a missing operand works on the
    // scratch slot 0, an empty program returns slot 1 (0 after LoadProgram).
    {{"2(x+1)"}, 5, 0, 0, 2},
    {{"x(y)"}, 5, 7, 0, 5},
    {{"x+"}, 5, 0, 0, 5},
    {{"+x"}, 5, 0, 0, 5},
    {{"*x"}, 5, 0, 0, 5},
    {{""}, 5, 0, 0, 0},
    {{"", {"x"}}, 5, 0, 0, 5},
};

TEST(Evaluator, ComputesValuesAndGuards) {
  for (const auto& c : kValues) {
    auto eq = NewEquation();
    ASSERT_EQ(Load(*eq, c.texts), 0) << c.texts.f << ": " << eq->StatusText;
    EXPECT_EQ(eq->Evaluate(c.x, c.y, c.z), c.value) << c.texts.f;
  }
}

TEST(Evaluator, LibraryFunctionsAndTrueLogarithmsInsideTheDomain) {
  auto eq = NewEquation();
  struct Case {
    const char* f;
    double expected;
  };
  const double v = 0.5;
  const Case cases[] = {
      {"ln(x)", std::log(v)},      {"log10(x)", std::log10(v)},
      {"sin(x)", std::sin(v)},     {"cos(x)", std::cos(v)},
      {"tan(x)", std::tan(v)},     {"asin(x)", std::asin(v)},
      {"acos(x)", std::acos(v)},   {"atan(x)", std::atan(v)},
      {"sinh(x)", std::sinh(v)},   {"cosh(x)", std::cosh(v)},
      {"tanh(x)", std::tanh(v)},   {"exp(x)", std::exp(v)},
      {"x^1.5", std::pow(v, 1.5)}, {"hypot(x, 3)", std::hypot(v, 3.0)},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(LoadF(*eq, c.f), 0);
    EXPECT_EQ(eq->Evaluate(v, 0, 0), c.expected) << c.f;
  }
  ASSERT_EQ(LoadF(*eq, "(-8)^(1/3)"), 0);
  EXPECT_TRUE(std::isnan(eq->Evaluate(0, 0, 0)));
}

TEST(Evaluator, UserConstantsFollowThePoint) {
  auto eq = NewEquation();
  ASSERT_EQ(Load(*eq, {"c1 - y", {"x*2"}}), 0);
  EXPECT_EQ(eq->Evaluate(3, 1, 0), 5);
  EXPECT_EQ(eq->UserConstants[0], 6);
  EXPECT_EQ(eq->Evaluate(-1, 1, 0), -3);
  EXPECT_EQ(eq->UserConstants[0], -2);
  EXPECT_EQ(eq->ValueTop, 1);
}

// A constant whose text is empty takes whatever slot 1 holds when its store cell runs:
// 0 right after LoadProgram, later the last value written there.
TEST(Evaluator, EmptyConstantReadsSlotOne) {
  auto eq = NewEquation();
  ASSERT_EQ(Load(*eq, {"c1+x", {""}}), 0);
  EXPECT_EQ(eq->Evaluate(5, 0, 0), 5);  // C1 = 0
  EXPECT_EQ(eq->UserConstants[0], 0);
  EXPECT_EQ(eq->Evaluate(1, 0, 0), 6);  // C1 = 5, the previous result
  EXPECT_EQ(eq->UserConstants[0], 5);
}

TEST(Evaluator, OperatorWithoutOperandsUsesScratchSlot) {
  auto eq = NewEquation();
  // C1 = '*' multiplies slots 0 and 1 into slot 0; its store then reads slot 1, which
  // still holds the previous point's x.
  ASSERT_EQ(Load(*eq, {"x+c1", {"*"}}), 0);
  EXPECT_EQ(Cells(*eq), "* c1= x c1 +");
  EXPECT_EQ(eq->Evaluate(2, 0, 0), 2);
  EXPECT_EQ(eq->Evaluate(3, 0, 0), 5);
  EXPECT_EQ(eq->ValueTop, 1);
}

TEST(Evaluator, StackOverflowRewritesTopSlot) {
  auto eq = NewEquation();
  // Built cell by cell: the compiler refuses programs this deep.
  for (int i = 0; i < 200; ++i) ASSERT_EQ(eq->AppendCell(OpX, 0), 0);
  ASSERT_EQ(eq->AppendCell(OpY, 0), 0);  // rewrites slot 200
  for (int i = 0; i < 199; ++i) ASSERT_EQ(eq->AppendCell(OpAdd, 0), 0);
  EXPECT_EQ(eq->Evaluate(1, 10, 0), 209);
  EXPECT_EQ(eq->ValueTop, 1);
}

TEST(Evaluator, SkipsInvalidCells) {
  auto eq = NewEquation();
  ASSERT_EQ(eq->AppendCell(OpX, 0), 0);
  ASSERT_EQ(eq->AppendCell(77, 0), 0);
  ASSERT_EQ(eq->AppendCell(255, 0), 0);
  ASSERT_EQ(eq->AppendCell(OpSquare, 0), 0);
  EXPECT_EQ(eq->CellCount, 4u);
  EXPECT_EQ(eq->Evaluate(3, 0, 0), 9);
}

TEST(Evaluator, RandomSequenceIsFixedAndContinuesAcrossPrograms) {
  random_sequence::restart();
  auto a = NewEquation();
  ASSERT_EQ(LoadF(*a, "rand()"), 0);
  double first[4];
  for (double& v : first) {
    v = a->Evaluate(0, 0, 0);
    EXPECT_EQ(v, std::floor(v));
    EXPECT_GE(v, 0);
    EXPECT_LE(v, 32767);
  }
  EXPECT_FALSE(first[0] == first[1] && first[1] == first[2]);

  random_sequence::restart();
  auto b = NewEquation();
  ASSERT_EQ(LoadF(*b, "rand()"), 0);
  EXPECT_EQ(b->Evaluate(0, 0, 0), first[0]);
  // A new program, even in another object, goes on with the same sequence.
  ASSERT_EQ(LoadF(*b, "rand()+0"), 0);
  EXPECT_EQ(b->Evaluate(0, 0, 0), first[1]);
  auto c = NewEquation();
  ASSERT_EQ(LoadF(*c, "rand()"), 0);
  EXPECT_EQ(c->Evaluate(0, 0, 0), first[2]);
}

}  // namespace
