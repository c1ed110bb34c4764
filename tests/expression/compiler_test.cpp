#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "equation_test_support.h"

namespace {

struct ErrorCase {
  Texts texts;
  const char* status;
  int result;
};

// Messages and columns. The column counts the characters consumed, skipped blanks
// included; the end of the text counts as one.
const ErrorCase kErrors[] = {
    {{"(x"}, "[F @ Col:3] Missing closing parenthesis", 3},
    {{"sin(x"}, "[F @ Col:6] Missing closing parenthesis", 6},
    {{"  (x"}, "[F @ Col:5] Missing closing parenthesis", 5},
    {{"x)"}, "[F @ Col:2] Missing opening parenthesis", 2},
    {{"(x))"}, "[F @ Col:4] Missing opening parenthesis", 4},
    {{"x*-y"}, "[F @ Col:3] Two adjacent operators", 3},
    {{"--x"}, "[F @ Col:2] Two adjacent operators", 2},
    {{"x^-2"}, "[F @ Col:3] Two adjacent operators", 3},
    {{"x+*y"}, "[F @ Col:3] Two adjacent operators", 3},
    {{"x,y"}, "[F @ Col:2] Improper use of comma", 2},
    {{"(x,y)"}, "[F @ Col:3] Improper use of comma", 3},
    {{"sin(x,y)"}, "[F @ Col:6] Too many function parameters", 6},
    {{"min(,x)"}, "[F @ Col:5] Too many function parameters", 5},
    {{"min(x,,y)"}, "[F @ Col:7] Too many function parameters", 7},
    {{"min(x)"}, "[F @ Col:6] Function min( ) requires 2 parameter(s)", 6},
    {{"min(x,y,z)"}, "[F @ Col:10] Function min( ) requires 2 parameter(s)", 10},
    {{"hypot()"}, "[F @ Col:7] Function hypot( ) requires 2 parameter(s)", 7},
    {{"rand(1)"}, "[F @ Col:7] Function rand( ) requires 0 parameter(s)", 7},
    {{"sqrt()"}, "[F @ Col:6] Function sqrt( ) requires 1 parameter(s)", 6},
    {{"sin x"}, "[F @ Col:5] Unrecongnized operand", 5},
    {{"sin"}, "[F @ Col:3] Missing open parenthesis for function call", 3},
    {{"sin+x"}, "[F @ Col:3] Missing open parenthesis for function call", 3},
    {{"neg(x)"}, "[F @ Col:3] Unrecongnized operand", 3},
    {{"c1=+x"}, "[F @ Col:3] Unrecongnized operand", 3},
    {{"foo  +1"}, "[F @ Col:5] Unrecongnized operand", 5},
    {{"inf"}, "[F @ Col:3] Unrecongnized operand", 3},
    {{"."}, "[F @ Col:1] Unrecongnized operand", 1},
    {{"x+1", {"c1"}}, "[C1 @ Col:2] C1 cannot use C1", 2},
    {{"x", {"1", "c3"}}, "[C2 @ Col:2] C2 cannot use C3", 2},
    {{"x", {"1", "1", "1", "1", "1", "1", "1", "C8 + 1"}}, "[C8 @ Col:3] C8 cannot use C8", 3},
    // After an error in C3 the later texts are not compiled: F's error is never seen.
    {{"(", {"1", "1", "x)"}}, "[C3 @ Col:2] Missing opening parenthesis", 2},
    {{"x", {"", "", "", "", "(", "", "", ""}}, "[C5 @ Col:2] Missing closing parenthesis", 2},
    // A "(" left open inside an argument is not closed by the comma.
    {{"min((x,y)"}, "[F @ Col:7] Missing closing parenthesis", 7},
};

TEST(Compiler, ReportsMessageAndColumn) {
  for (const auto& c : kErrors) {
    auto eq = NewEquation();
    EXPECT_EQ(Load(*eq, c.texts), c.result) << c.texts.f;
    EXPECT_STREQ(eq->StatusText, c.status) << c.texts.f;
    EXPECT_EQ(eq->CellCount, 0u) << c.texts.f;
  }
}

struct ProgramCase {
  Texts texts;
  const char* cells;
};

const ProgramCase kPrograms[] = {
    {{"2 * pi *sin ( ( x ^ 2 + y ^ 2 ) / c1)"}, "2 pi * x ^2 y ^2 + c1 / sin *"},
    {{"SIN(X)"}, "x sin"},
    {{"Sin(x)"}, "x sin"},
    {{"s in ( x )"}, "x sin"},
    {{"1 000"}, "1000"},
    {{"x*c1", {"2"}}, "x c1 *"},
    {{"c1", {"x+1"}}, "x 1 + c1= c1"},
    {{"sin(x)*c1 + 2", {"pi/4"}}, "pi 4 / c1= x sin c1 * 2 +"},
    {{"c8", {"1", "1", "c1+c2"}}, "c1 c2 + c3= c8"},
    {{"PI+E"}, "pi e +"},
    // Precedence and associativity: every infix operator is left-associative, "^" too,
    // and unary minus binds tighter than "^".
    {{"2^3^2"}, "2 ^3 ^2"},
    {{"-2^2"}, "2 neg ^2"},
    {{"-x^2"}, "x neg ^2"},
    {{"x-y-z"}, "x y - z -"},
    {{"x/y/z"}, "x y / z /"},
    {{"x+y*z^2"}, "x y z ^2 * +"},
    {{"x*y+z"}, "x y * z +"},
    {{"x*(-y)"}, "x y neg *"},
    {{"min(-x, -y)"}, "x neg y neg min"},
    {{"max(min(x,y),z)"}, "x y min z max"},
    {{"atan2(y, x)"}, "y x atan2"},
    {{"rand()"}, "rand"},
    // Foldings of literal exponents 2, 3, 4 (within 1e-10).
    {{"x^(2)"}, "x ^2"},
    {{"(x+1)^4"}, "x 1 + ^4"},
    {{"x^3"}, "x ^3"},
    {{"x^2.00000000001"}, "x ^2"},
    {{"x^2.001"}, "x 2.001 ^"},
    {{"x^5"}, "x 5 ^"},
    {{"x^(1+1)"}, "x 1 1 + ^"},
    {{"2^x"}, "2 x ^"},
    // User constants that are single numbers leave no cells.
    {{"c1", {"-3"}}, "3 neg c1= c1"},
    {{"c1", {"(3)"}}, "c1"},
    // Numbers: the longest leading decimal number of the name.
    {{"1e3"}, "1000"},
    {{"1e-3"}, "1 3 -"},
    {{".5"}, "0.5"},
    {{"2x"}, "2"},
    {{"2pi"}, "2"},
    {{"0x10"}, "0"},
    // Accepted without an operand check; the evaluator copes.
    {{"2(x+1)"}, "2 x 1 +"},
    {{"x(y)"}, "x y"},
    {{"+x"}, "x +"},
    {{"x+"}, "x +"},
    {{"*x"}, "x *"},
    {{"()"}, ""},
    {{""}, ""},
    {{"", {""}}, "c1="},
};

TEST(Compiler, BuildsPostfixProgram) {
  for (const auto& c : kPrograms) {
    auto eq = NewEquation();
    EXPECT_EQ(Load(*eq, c.texts), 0) << c.texts.f;
    EXPECT_STREQ(eq->StatusText, "Ok") << c.texts.f;
    EXPECT_EQ(Cells(*eq), c.cells) << c.texts.f;
    EXPECT_EQ(eq->OperatorTop, 0) << c.texts.f;
    EXPECT_EQ(eq->CallTop, 0) << c.texts.f;
  }
}

TEST(Compiler, FoldsNumericConstantsAndHandsOutPoolSlotsInOrder) {
  auto eq = NewEquation();
  ASSERT_EQ(Load(*eq, {"sin(x)*c1 + 2", {"pi/4", "1", "1", "1", "1", "1", "1", "1"}}), 0);
  ASSERT_EQ(eq->CellCount, 10u);
  EXPECT_EQ(eq->CellOperand[1], 1);  // the 4 of C1
  EXPECT_EQ(eq->CellOperand[8], 9);  // the 2 of F: C2..C8 took slots 2..8
  EXPECT_EQ(eq->ConstantPool[9], 2.0);

  auto folded = NewEquation();
  ASSERT_EQ(Load(*folded, {"x*c1", {"2", "1", "1", "1", "1", "1", "1", "0.25"}}), 0);
  EXPECT_EQ(folded->UserConstants[0], 2.0);
  EXPECT_EQ(folded->UserConstants[7], 0.25);
  EXPECT_EQ(folded->UserConstants[1], 1.0);
}

TEST(Compiler, NullPointerKeepsThePreviousProgram) {
  auto eq = NewEquation();
  ASSERT_EQ(LoadF(*eq, "x+y"), 0);
  EXPECT_EQ(eq->LoadProgram("x", "1", "1", nullptr, "1", "1", "1", "1", "1"), 1);
  EXPECT_STREQ(eq->StatusText, "LoadProgram() called with null pointer");
  EXPECT_EQ(Cells(*eq), "x y +");
  EXPECT_EQ(eq->LoadProgram(nullptr, "1", "1", "1", "1", "1", "1", "1", "1"), 1);
}

TEST(Compiler, ErrorKeepsConstantsFoldedBeforeIt) {
  auto eq = NewEquation();
  EXPECT_EQ(Load(*eq, {"x", {"5", "(", "1", "1", "1", "1", "1", "1"}}), 2);
  EXPECT_EQ(eq->UserConstants[0], 5.0);
  EXPECT_EQ(eq->UserConstants[1], 1.0);
  EXPECT_EQ(eq->CellCount, 0u);
  // The next LoadProgram starts again from 1.
  ASSERT_EQ(LoadF(*eq, "x"), 0);
  EXPECT_EQ(eq->UserConstants[0], 1.0);
}

// The limits, each at the largest accepted size and one past it.
TEST(Compiler, NameLengthLimit) {
  auto eq = NewEquation();
  const std::string name98(98, 'a');
  EXPECT_EQ(LoadF(*eq, name98.c_str()), 98);
  EXPECT_STREQ(eq->StatusText, "[F @ Col:98] Unrecongnized operand");

  const std::string number98 = std::string(97, '0') + "7";
  EXPECT_EQ(LoadF(*eq, number98.c_str()), 0);
  EXPECT_EQ(Cells(*eq), "7");

  const std::string name99 = Cat({"x+", std::string(99, 'a')});
  EXPECT_EQ(LoadF(*eq, name99.c_str()), 101);
  EXPECT_STREQ(eq->StatusText, "[F @ Col:101] Unrecognized operand; too many characters");
}

TEST(Compiler, ConstantLimitCountsFoldedNumbers) {
  auto eq = NewEquation();
  // C1..C8 take 8 slots; F may hold 247 more numbers.
  std::string f247 = Cat({"1", Repeat("+1", 246)});
  EXPECT_EQ(LoadF(*eq, f247.c_str()), 0);
  std::string f248 = Cat({f247, "+1"});
  EXPECT_EQ(LoadF(*eq, f248.c_str()), static_cast<int>(f248.size()) + 0);
  EXPECT_STREQ(eq->StatusText,
               Cat({"[F @ Col:", std::to_string(f248.size()), "] Too many constants"}).c_str());
  // Folded exponents keep their slots too.
  std::string squares = Cat({"x^2", Repeat("+x^2", 246)});
  EXPECT_EQ(LoadF(*eq, squares.c_str()), 0);
  std::string more = Cat({squares, "+x^2"});
  EXPECT_GT(LoadF(*eq, more.c_str()), 0);
  EXPECT_NE(std::string(eq->StatusText).find("Too many constants"), std::string::npos);
}

TEST(Compiler, CellLimit) {
  auto eq = NewEquation();
  // -x+x+...+x with 500 terms: x, neg and then 499 pairs "x +": 1000 cells.
  const std::string f1000 = Cat({"-x", Repeat("+x", 499)});
  ASSERT_EQ(LoadF(*eq, f1000.c_str()), 0) << eq->StatusText;
  EXPECT_EQ(eq->CellCount, 1000u);

  const std::string f1001 = Cat({"x", Repeat("+x", 500)});
  EXPECT_GT(LoadF(*eq, f1001.c_str()), 0);
  EXPECT_STREQ(eq->StatusText,
               "[F @ Col:1002] Equation too long; the program is limited to 1000 cells");
  EXPECT_EQ(eq->CellCount, 0u);

  // The constants' cells count toward the same program.
  const std::string half = Cat({"x", Repeat("+x", 250)});
  EXPECT_GT(Load(*eq, {half.c_str(), {half.c_str(), "1", "1", "1", "1", "1", "1", "1"}}), 0);
  EXPECT_NE(std::string(eq->StatusText).find("[F @ Col:"), std::string::npos);
}

TEST(Compiler, NestingLimit) {
  auto eq = NewEquation();
  const std::string p200 = Cat({Repeat("(", 200), "x", Repeat(")", 200)});
  EXPECT_EQ(LoadF(*eq, p200.c_str()), 0);
  EXPECT_EQ(Cells(*eq), "x");

  const std::string p201 = Cat({Repeat("(", 201), "x", Repeat(")", 201)});
  EXPECT_EQ(LoadF(*eq, p201.c_str()), 201);
  EXPECT_STREQ(eq->StatusText,
               "[F @ Col:201] Equation nested too deeply; the limit is 200 open levels");
  EXPECT_EQ(eq->CellCount, 0u);

  // Each open call takes two entries (the call and its argument barrier).
  const std::string calls100 = Cat({Repeat("sin(", 100), "x", Repeat(")", 100)});
  EXPECT_EQ(LoadF(*eq, calls100.c_str()), 0);
  EXPECT_EQ(eq->CellCount, 101u);
  const std::string calls101 = Cat({Repeat("sin(", 101), "x", Repeat(")", 101)});
  EXPECT_GT(LoadF(*eq, calls101.c_str()), 0);
  EXPECT_NE(std::string(eq->StatusText).find("nested too deeply"), std::string::npos);

  // Pending operators count as well: x^(x^(x^(...))) holds "^" and "(" per level.
  const std::string powers = Cat({Repeat("x^(", 101), "x", Repeat(")", 101)});
  EXPECT_GT(LoadF(*eq, powers.c_str()), 0);
  EXPECT_NE(std::string(eq->StatusText).find("nested too deeply"), std::string::npos);
}

TEST(Compiler, EvaluationStackLimit) {
  auto eq = NewEquation();
  // Every "(x)" leaves one more value on the stack.
  const std::string v200 = Cat({"x", Repeat("(x)", 199)});
  EXPECT_EQ(LoadF(*eq, v200.c_str()), 0);
  const std::string v201 = Cat({"x", Repeat("(x)", 200)});
  EXPECT_EQ(LoadF(*eq, v201.c_str()), static_cast<int>(v201.size()) - 1);
  EXPECT_NE(std::string(eq->StatusText).find("] Equation needs more than 200 stack values"),
            std::string::npos);
  EXPECT_EQ(eq->CellCount, 0u);
}

// Texts that compile with "Ok" but are very likely mistakes: the result, the status and
// the program stay as without the warning; the warnings say where and how it is read.
struct WarningCase {
  Texts texts;
  std::vector<std::string> warnings;
};
const WarningCase kWarnings[] = {
    {{"x^2+y^2+z^2-"},
     {"[F @ Col:12] '-' has nothing after it and is dropped: read as 'x^2+y^2+z^2'"}},
    {{"x+"}, {"[F @ Col:2] '+' has nothing after it and is dropped: read as 'x'"}},
    {{"(x* ) + y"}, {"[F @ Col:3] '*' has nothing after it and is dropped: read as '(x ) + y'"}},
    {{"min(x-,y)"}, {"[F @ Col:6] '-' has nothing after it and is dropped: read as 'min(x,y)'"}},
    {{"*x"}, {"[F @ Col:1] '*' has nothing before it and is dropped: read as 'x'"}},
    {{"2x"},
     {"[F @ Col:1] '2x' is read as the number 2 and the rest of it is ignored (write '*' for a "
      "product)"}},
    {{"x-1e-3"},
     {"[F @ Col:3] '1e' is read as the number 1 and the rest of it is ignored (write '*' for a "
      "product)"}},
    {{"2(x+1)"},
     {"[F @ Col:2] No operator before '(': read as two separate values (write '*' for a "
      "product)"}},
    {{"(x)y"},
     {"[F @ Col:4] No operator before 'y': read as two separate values (write '*' for a "
      "product)"}},
    {{"(x)sin(y)"},
     {"[F @ Col:4] No operator before 'sin': read as two separate values (write '*' for a "
      "product)"}},
    {{""}, {"[F @ Col:1] The equation is empty: nothing is drawn"}},
    {{"   "}, {"[F @ Col:1] The equation is empty: nothing is drawn"}},
    {{"x-c2", {"1", ""}},
     {"[C2 @ Col:1] C2 is empty but used: its value is left over from what was computed "
      "before it"}},
    {{"x", {"3+"}}, {"[C1 @ Col:2] '+' has nothing after it and is dropped: read as '3'"}},
    // Several in one text, in the order met.
    {{"2x+"},
     {"[F @ Col:1] '2x' is read as the number 2 and the rest of it is ignored (write '*' for a "
      "product)",
      "[F @ Col:3] '+' has nothing after it and is dropped: read as '2x'"}},
};

std::vector<std::string> WarningsOf(const CEquation& eq) {
  std::vector<std::string> out;
  for (int i = 0; i < eq.WarningCount; ++i) out.emplace_back(eq.Warnings[i]);
  return out;
}

TEST(Compiler, WarnsBesideAnUnchangedResult) {
  for (const auto& c : kWarnings) {
    auto eq = NewEquation();
    EXPECT_EQ(Load(*eq, c.texts), 0) << c.texts.f;
    EXPECT_STREQ(eq->StatusText, "Ok") << c.texts.f;
    EXPECT_EQ(WarningsOf(*eq), c.warnings) << c.texts.f;
  }
  // A warning changes nothing in the program the compiler makes: '2(x+1)' is the cells
  // 2, x, 1 and + that it gives without the warning; no product is made up.
  auto eq = NewEquation();
  LoadF(*eq, "2(x+1)");
  EXPECT_EQ(Cells(*eq), "2 x 1 +");
}

TEST(Compiler, NoWarningForSoundTexts) {
  const Texts kSound[] = {
      {"2 * pi *sin ( ( x ^ 2 + y ^ 2 ) / c1)"},
      {"+x"},
      {"-x^2+(-y)"},
      {"min(-x, y) - rand()"},
      {"1e3*x - 2.5"},
      {"(sqrt(x^2+y^2)-C1)^2+z^2-C2^2", {"6", "c1/2.4"}},
      {"x", {"", "1"}},  // an empty constant that nothing uses
  };
  for (const auto& t : kSound) {
    auto eq = NewEquation();
    EXPECT_EQ(Load(*eq, t), 0) << t.f;
    EXPECT_EQ(WarningsOf(*eq), std::vector<std::string>()) << t.f;
  }
  // An error replaces the warnings: the status says what is wrong.
  auto eq = NewEquation();
  LoadF(*eq, "2x");
  EXPECT_GT(LoadF(*eq, "2x+("), 0);
  EXPECT_EQ(eq->WarningCount, 0);
}

TEST(Compiler, KeepsAtMostEightWarnings) {
  auto eq = NewEquation();
  EXPECT_EQ(LoadF(*eq, "2a+2b+2c+2d+2e+2f+2g+2h+2i+2j"), 0);
  EXPECT_EQ(eq->WarningCount, CEquation::kMaxWarnings);
  // A long text is cut where it is quoted.
  const std::string longText = Cat({Repeat("x+", 40), "x-"});
  LoadF(*eq, longText.c_str());
  ASSERT_EQ(eq->WarningCount, 1);
  EXPECT_NE(std::string(eq->Warnings[0]).find("...'"), std::string::npos);
}

TEST(TokenTable, RowsAreInOpcodeOrder) {
  for (int k = 0; k < kTokenRowCount; ++k) {
    EXPECT_EQ(TokenTable[k].Opcode, k);
    EXPECT_EQ(FindTokenRow(k), k);
  }
  EXPECT_EQ(FindTokenRow(55), 0);
  EXPECT_EQ(FindTokenRow(-1), 0);
  EXPECT_STREQ(TokenTable[OpHypot].Text, "hypot");
  EXPECT_EQ(TokenTable[OpAtan2].ParameterCount, 2);
  EXPECT_EQ(TokenTable[OpRand].ParameterCount, 0);
}

TEST(AppendCell, RefusesTheThousandAndFirstCell) {
  auto eq = NewEquation();
  for (unsigned i = 0; i < CEquation::kMaxCells; ++i) ASSERT_EQ(eq->AppendCell(OpX, 0), 0);
  EXPECT_EQ(eq->AppendCell(OpY, 0), 1);
  EXPECT_EQ(eq->CellCount, CEquation::kMaxCells);
  EXPECT_EQ(eq->CellOpcode[CEquation::kMaxCells - 1], OpX);
}

}  // namespace
