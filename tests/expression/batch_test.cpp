#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/expression_cases.h"
#include "equation_test_support.h"
#include "expression/random_sequence.h"

namespace {

std::uint64_t Bits(double v) {
  std::uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// A quiet NaN with the given payload.
double QuietNan(std::uint64_t payload) {
  const std::uint64_t bits = 0x7ff8000000000000u | payload;
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// The bit-equality tests run in the exact mode, on the plans given.
BatchOptions Exact(BatchPlan plan = BatchPlan::Automatic, bool baseline = false, int copies = 0) {
  BatchOptions o;
  o.math = MathMode::Exact;
  o.plan = plan;
  o.baseline = baseline;
  o.machineCopies = copies;
  return o;
}

// Every way the batch evaluator can run a program: machine code with its automatic and
// its forced numbers of copies, the chunk interpreter on AVX2 (where the processor has
// it) and on the baseline instruction set.
struct NamedOptions {
  const char* name;
  BatchOptions options;
};
const NamedOptions kEveryPlan[] = {
    {"automatic", Exact()},
    {"code x1", Exact(BatchPlan::Automatic, false, 1)},
    {"code x2", Exact(BatchPlan::Automatic, false, 2)},
    {"code x4", Exact(BatchPlan::Automatic, false, 4)},
    {"interpreter", Exact(BatchPlan::Interpreter)},
    {"baseline", Exact(BatchPlan::Automatic, true)},
};

struct Points {
  std::vector<double> x, y, z;
};

// Random points, with exact zeros, negative zeros and a few special values mixed in so
// the guards (division, square root, logarithms, asin/acos clamps) are reached.
Points RandomPoints(std::size_t n, unsigned seed) {
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> coordinate(-4.0, 4.0);
  std::uniform_int_distribution<int> pick(0, 19);
  // Two NaNs of different payloads: with both as operands the result must carry the
  // payload Evaluate() gives it.
  const double special[] = {0.0, -0.0, 1.0, -1.0, 2.0, 1e300, -1e-300, QuietNan(1), QuietNan(2)};
  constexpr int kSpecial = sizeof special / sizeof special[0];
  Points p;
  for (auto* v : {&p.x, &p.y, &p.z}) {
    v->resize(n);
    for (double& d : *v) {
      const int k = pick(gen);
      d = k < kSpecial ? special[k] : coordinate(gen);
    }
  }
  return p;
}

// Evaluates the same program point by point in one object and in batches of uneven
// sizes in another, and compares every value and the state left behind, bit for bit.
void ExpectBatchMatches(const Texts& texts, std::size_t n, unsigned seed,
                        const BatchOptions& options = Exact()) {
  auto single = NewEquation();
  auto batch = NewEquation();
  ASSERT_EQ(Load(*single, texts), 0) << texts.f << ": " << single->StatusText;
  ASSERT_EQ(Load(*batch, texts), 0) << texts.f;
  batch->SetBatchOptions(options);
  const Points p = RandomPoints(n, seed);

  random_sequence::restart();
  std::vector<double> expected(n);
  for (std::size_t i = 0; i < n; ++i) expected[i] = single->Evaluate(p.x[i], p.y[i], p.z[i]);

  random_sequence::restart();
  std::vector<double> got(n, -12345.0);
  // Batches of 1, a chunk and a bit, exactly one chunk, and the rest.
  const std::size_t sizes[] = {1, CEquation::kBatchChunk + 3, CEquation::kBatchChunk, n};
  std::size_t done = 0;
  for (std::size_t size : sizes) {
    const std::size_t count = std::min(size, n - done);
    batch->EvaluateBatch(&p.x[done], &p.y[done], &p.z[done], &got[done], count);
    done += count;
  }
  ASSERT_EQ(done, n);
  for (std::size_t i = 0; i < n; ++i) {
    ASSERT_EQ(Bits(got[i]), Bits(expected[i]))
        << texts.f << " at point " << i << ": " << got[i] << " vs " << expected[i];
  }
  EXPECT_EQ(batch->ValueTop, single->ValueTop) << texts.f;
  for (int k = 0; k <= CEquation::kMaxStack; ++k) {
    ASSERT_EQ(Bits(batch->ValueStack[k]), Bits(single->ValueStack[k])) << texts.f << " slot " << k;
  }
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(Bits(batch->UserConstants[k]), Bits(single->UserConstants[k])) << texts.f;
  }
}

TEST(Batch, MatchesEvaluateOnBenchmarkExpressions) {
  unsigned seed = 1;
  for (const auto& c : kExpressionCases) {
    Texts t{c.f};
    for (int k = 0; k < 8; ++k) t.c[k] = c.c[k];
    ExpectBatchMatches(t, 3000, seed++);
  }
}

// Every cell kind, constant folding while planning, and the degenerate programs that the
// batch path hands to Evaluate().
const Texts kMoreTexts[] = {
    {"x/y + sqrt(x) - ln(y) + log10(z) + asin(x) * acos(y) + atan(z)"},
    {"sinh(x) + cosh(y/2) + tanh(z) + exp(x/3) + tan(y) - ceil(x) + floor(z) + abs(y)"},
    {"min(x, y) + max(y, z) + atan2(x, z) + hypot(y, z) + x^3 - y^4 + z^y"},
    {"-x^2 + 2^3^2 + pi/4 + sqrt(2)*e + ln(2)"},
    // Chains that the batch path fuses into one loop, the intermediate on either side.
    {"1-(2-(x-y)*z)*3"},
    // Scalar operands of -0 keep their sign: y*(-0) is +0 for negative y.
    {"y*(-0) - (-0)*z + (x-x)*(-0)"},
    {"x-y*(z-(x*2-y))+(y-x)*(z+1)-z*(x*y-1)"},
    {"(x^2-y)^2*z - (y*z)^2 + z^4 - (x+y)^4"},
    {"sqrt(x)-2 + 3*abs(y) - (-z)*x + x^3*y - y^2*sqrt(z) + (y-sqrt(x*x))"},
    {"c3 * x + c4", {"sin(pi/7)", "c1^2", "c1+c2", "x/y"}},
    {"c1 + c2", {"x", "", "1"}},
    {"rand()*x"},
    {"rand() - rand()"},
    {"2(x+1)"},
    {"x+"},
    {"+x"},
    {"*x"},
    {""},
    {"", {"x*y"}},
    {"x+c1", {"*"}},
    {"c1+x", {""}},
    {"x/0 + y/(0*(-1)) + sqrt(-x*x-1) + ln(-abs(y)) + asin(y*9)"},
    // Arithmetic only, so compiled to machine code: the guards as compares and blends,
    // min and max on equal zeros and NaN, rounding, and values made infinite or NaN
    // ((x*1e300*1e300)*0 is NaN for all but the smallest x). Each case alone, so the
    // sign of a zero and the bits of a NaN reach the result.
    {"x/y - 1/(z*0) + y/(x-x) + sqrt(y) - sqrt(-abs(z))"},
    {"x/((y*1e300*1e300)*0)"},
    {"sqrt((x*1e300*1e300)*0)"},
    {"min(x*0, -0)"},
    {"max(x*0, -0)"},
    {"max(-0, y*0)"},
    {"min((x*1e300*1e300)*0, y)"},
    {"min(y, (x*1e300*1e300)*0)"},
    {"max((x*1e300*1e300)*0, y)"},
    {"max(y, (x*1e300*1e300)*0)"},
    {"ceil(x*3) - floor(-y*2)"},
    {"ceil(-0.25*y)"},
    {"floor((x*1e300*1e300)*0) + ceil(-abs(z)*0)"},
    {"-x^2 + abs(-y)^3 - z^4 + (x-y)^4 - (-z)^3 + c1*c1/c2", {"x*y-1", "c1^2-y"}},
    {"c2 - c1 + 3", {"2*4", "x"}},
    // The machine code keeps x, x^2 and x^4 apart in its registers.
    {"x^4 - x^2 + y^2*x^4 - y^4*y^2 + z^2*z"},
};

TEST(Batch, MatchesEvaluateOnEveryCellAndDegenerateProgram) {
  unsigned seed = 100;
  for (const auto& t : kMoreTexts) ExpectBatchMatches(t, 500, seed++);
}

// Deep programs run in shorter chunks (their buffers would not fit otherwise); past
// the buffers' reach they run point by point.
TEST(Batch, MatchesEvaluateOnDeepPrograms) {
  for (int depth : {10, 40}) {
    const std::string f = Cat({Repeat("sin(x)*(y+", depth), "z", Repeat(")", depth)});
    ExpectBatchMatches(Texts{f.c_str()}, 700, static_cast<unsigned>(depth));
  }
  // 131 values left on the stack: more levels than the chunk buffers hold.
  const std::string wide = Cat({"x", Repeat("(y)", 130)});
  ExpectBatchMatches(Texts{wide.c_str()}, 300, 3);
}

// Machine code is taken where it can be made, otherwise the chunk interpreter. Each
// must give the same bits wherever it can run: the machine code with one, two and four
// copies of the program per iteration, the interpreter on each instruction set.
TEST(Batch, MatchesEvaluateWithEveryPlan) {
  // 121 stack levels.
  const std::string deep = Cat({Repeat("x*(y-", 60), "z", Repeat(")", 60)});
  const std::string roots = "sqrt(abs(x)/y)*(-z) - (c1-sqrt(c1))^4/(x*x*x+y^3)";
  // Sixteen computed values alive at once beside two computed constants: more than the
  // machine code's registers, so values and constants spill and are read back.
  const std::string wide = Cat({Repeat("(x*y-c1*", 16), "z", Repeat(")", 16), "*c1+c2"});
  // Close to the 1000-cell limit: the longest machine code.
  const std::string longest = Cat({Repeat("x*y-z/x+c1*", 99), "y"});
  for (const NamedOptions& p : kEveryPlan) {
    SCOPED_TRACE(p.name);
    unsigned seed = 300;
    for (const auto& c : kExpressionCases) {
      Texts t{c.f};
      for (int k = 0; k < 8; ++k) t.c[k] = c.c[k];
      ExpectBatchMatches(t, 1000, seed++, p.options);
    }
    for (const auto& t : kMoreTexts) ExpectBatchMatches(t, 300, seed++, p.options);
    ExpectBatchMatches(Texts{deep.c_str()}, 300, seed++, p.options);
    ExpectBatchMatches(Texts{roots.c_str(), {"y-x"}}, 500, seed++, p.options);
    ExpectBatchMatches(Texts{wide.c_str(), {"y/3", "z+c1"}}, 500, seed++, p.options);
    ExpectBatchMatches(Texts{longest.c_str(), {"z-y"}}, 300, seed++, p.options);
  }
}

// With two NaNs of different payloads as operands, x86 returns the first operand's; a
// compiler may swap the operands of + and * in a loop, which changed the payload the
// batch path returned. Every plan keeps the program's operand order.
TEST(Batch, KeepsTheNanPayloadOfEvaluate) {
  const char* const kTexts[] = {
      "x*y",         "y*x",   "x+y",   "y+x",   "x-y",  "x/y",     "min(x, y)",       "max(x, y)",
      "(x*2)*(y*3)", "x*y+z", "z+x*y", "x*y*z", "c1*x", "x^2+y^2", "x*c1 + sin(y)*c1"};
  const std::vector<double> x(100, QuietNan(1)), y(100, QuietNan(2)), z(100, QuietNan(3));
  for (const NamedOptions& p : kEveryPlan) {
    for (const char* f : kTexts) {
      auto eq = NewEquation();
      ASSERT_EQ(Load(*eq, Texts{f, {"y"}}), 0) << f;
      eq->SetBatchOptions(p.options);
      std::vector<double> out(x.size());
      eq->EvaluateBatch(x.data(), y.data(), z.data(), out.data(), out.size());
      const double expected = eq->Evaluate(x[0], y[0], z[0]);
      EXPECT_EQ(Bits(out[10]), Bits(expected)) << f << " " << p.name;
      EXPECT_EQ(Bits(out[99]), Bits(expected)) << f << " " << p.name;
    }
  }
}

TEST(Batch, MatchesEvaluateOnHandBuiltPrograms) {
  auto single = NewEquation();
  auto batch = NewEquation();
  for (CEquation* eq : {single.get(), batch.get()}) {
    for (int i = 0; i < 201; ++i) eq->AppendCell(i % 2 == 0 ? OpX : OpY, 0);
    eq->AppendCell(77, 0);
    for (int i = 0; i < 150; ++i) eq->AppendCell(OpSubtract, 0);
  }
  const Points p = RandomPoints(200, 7);
  std::vector<double> got(200);
  batch->EvaluateBatch(p.x.data(), p.y.data(), p.z.data(), got.data(), got.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    ASSERT_EQ(Bits(got[i]), Bits(single->Evaluate(p.x[i], p.y[i], p.z[i])));
  }
}

// The batch path keeps its plan between calls; changing the program, a pool value or a
// user constant that the program only reads must be seen by the next call.
TEST(Batch, FollowsChangesToProgramAndConstants) {
  auto eq = NewEquation();
  const std::vector<double> x = {1, 2, 3, 4}, zero(4, 0.0);
  std::vector<double> out(4);
  auto batch = [&] {
    eq->EvaluateBatch(x.data(), zero.data(), zero.data(), out.data(), out.size());
    return out[0];
  };
  ASSERT_EQ(LoadF(*eq, "x*c1+1"), 0);
  EXPECT_EQ(batch(), 2);
  eq->UserConstants[0] = 10;
  EXPECT_EQ(batch(), 11);
  ASSERT_EQ(LoadF(*eq, "x*c1+5"), 0);  // same cells, another pool value
  EXPECT_EQ(batch(), 6);
  eq->ConstantPool[eq->CellOperand[3]] = 7;
  EXPECT_EQ(batch(), 8);
  ASSERT_EQ(eq->AppendCell(OpNegate, 0), 0);
  EXPECT_EQ(batch(), -8);
  eq->Reset();
  ASSERT_EQ(eq->AppendCell(OpY, 0), 0);
  EXPECT_EQ(batch(), 0);
}

TEST(Batch, OutputMayBeAnInputArray) {
  auto eq = NewEquation();
  ASSERT_EQ(LoadF(*eq, "x"), 0);
  std::vector<double> x = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  const std::vector<double> y(x.size(), 0.0);
  eq->EvaluateBatch(x.data(), y.data(), y.data(), x.data(), x.size());
  EXPECT_EQ(x[9], 10);
  ASSERT_EQ(LoadF(*eq, "x*2+y"), 0);
  eq->EvaluateBatch(x.data(), y.data(), y.data(), x.data(), x.size());
  EXPECT_EQ(x[0], 2);
  EXPECT_EQ(x[9], 20);
}

}  // namespace
