#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "equation_test_support.h"
#include "expression/batch/kernel_table.h"
#include "expression/operations.h"
#include "expression/random_sequence.h"

// The fast math mode of EvaluateBatch(): close to the exact mode function by function,
// the same guards, and the same bits whatever the batch sizes, offsets, threads and
// plans.

namespace {

std::uint64_t Bits(double v) {
  std::uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

BatchOptions Options(MathMode math, BatchPlan plan = BatchPlan::Automatic, bool baseline = false) {
  BatchOptions o;
  o.math = math;
  o.plan = plan;
  o.baseline = baseline;
  return o;
}

// Units in the last place between two doubles: 0 for equal values and for two NaNs, a
// huge number when only one is a NaN or the signs differ (other than at zero).
std::uint64_t UlpDistance(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b) ? 0 : UINT64_MAX;
  if (a == b) return 0;
  if (std::signbit(a) != std::signbit(b)) return UINT64_MAX;
  const std::uint64_t ia = Bits(std::fabs(a)), ib = Bits(std::fabs(b));
  return ia > ib ? ia - ib : ib - ia;
}

std::vector<double> Batch(CEquation& eq, const std::vector<double>& x, const std::vector<double>& y,
                          const std::vector<double>& z, std::size_t batchSize) {
  std::vector<double> out(x.size());
  for (std::size_t first = 0; first < x.size(); first += batchSize) {
    const std::size_t count = std::min(batchSize, x.size() - first);
    eq.EvaluateBatch(&x[first], &y[first], &z[first], &out[first], count);
  }
  return out;
}

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// Arguments across the domains, with the edges where the libraries special-case.
const std::vector<double> kArguments = {
    -1e300,   -1e15,   -1e6, -710,   -709.5, -100,  -20,     -3.5,
    -3.14159, -2,      -1,   -0.999, -0.5,   -1e-8, -1e-300, -0.0,
    0.0,      1e-300,  1e-8, 0.25,   0.5,    0.999, 1,       1.5707963267948966,
    2,        3.14159, 10,   20,     100,    709.5, 710,     1e6,
    1e15,     1e300,   kInf, -kInf,  kNan};

// Each library is within 1 ulp of the true value (the C library's functions used here
// are documented so, the vector library's u10 functions too, hypot 0.5 ulp), so the two
// modes differ by at most 2 ulp; special values (zeros, infinities, NaN) are the same.
constexpr std::uint64_t kToleranceUlp = 2;

TEST(BatchFast, StaysWithinTwoUlpOfExactForEveryFunction) {
  const char* const kUnary[] = {"sin(x)",  "cos(x)",  "tan(x)",  "asin(x)", "acos(x)", "atan(x)",
                                "sinh(x)", "cosh(x)", "tanh(x)", "exp(x)",  "ln(x)",   "log10(x)"};
  const char* const kBinary[] = {"x^y", "atan2(x, y)", "hypot(x, y)"};
  std::vector<double> x, y;
  for (double a : kArguments) {
    for (double b : kArguments) {
      x.push_back(a);
      y.push_back(b);
    }
  }
  // And ordinary arguments, for the bulk of each function's range.
  std::mt19937_64 gen(5);
  std::uniform_real_distribution<double> ordinary(-12.0, 12.0);
  for (int i = 0; i < 4000; ++i) {
    x.push_back(ordinary(gen));
    y.push_back(ordinary(gen));
  }
  const std::vector<double> zero(x.size(), 0.0);
  auto check = [&](const char* f, bool binary, bool baseline) {
    auto eq = NewEquation();
    ASSERT_EQ(LoadF(*eq, f), 0) << f;
    eq->SetBatchOptions(Options(MathMode::Fast, BatchPlan::Automatic, baseline));
    const std::vector<double> fast = Batch(*eq, x, binary ? y : zero, zero, 1000);
    for (std::size_t i = 0; i < x.size(); ++i) {
      const double exact = eq->Evaluate(x[i], binary ? y[i] : 0.0, 0.0);
      EXPECT_LE(UlpDistance(fast[i], exact), kToleranceUlp)
          << f << (baseline ? " (baseline)" : "") << " at x=" << x[i] << " y=" << y[i] << ": fast "
          << fast[i] << " exact " << exact;
    }
  };
  for (bool baseline : {false, true}) {
    for (const char* f : kUnary) check(f, false, baseline);
    for (const char* f : kBinary) check(f, true, baseline);
  }
}

// Vectors of eight points whose halves of four take every pair of the vector library's
// trigonometric argument reductions (below 15, below 1e14, beyond, with infinities and
// NaN; each reduction gives some points bits of its own), each half all of one kind or
// one such point among small ones, with the limits themselves and the values next to
// them.
void AppendTrigHalves(std::vector<double>& x, std::mt19937_64& gen) {
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  const double kLimits[] = {15.0,
                            std::nextafter(15.0, 0.0),
                            1e14,
                            std::nextafter(1e14, 0.0),
                            std::nextafter(1e14, kInf),
                            -0.0,
                            kInf,
                            kNan};
  auto draw = [&](int reduction) {
    const double sign = unit(gen) < 0 ? -1.0 : 1.0;
    switch (reduction) {
      // Half of the small ones next to a multiple of pi/2 (up to 9 pi/2 = 14.1), where
      // the reductions part most often.
      case 0:
        return gen() % 2 ? 15.0 * unit(gen)
                         : std::round(9.0 * unit(gen)) * 1.5707963267948966 +
                               std::pow(10.0, -15.0 + 8.0 * unit(gen)) * unit(gen);
      case 1:
        return sign * (gen() % 2 ? 15.0 + 20.0 * std::fabs(unit(gen))
                                 : std::pow(10.0, 1.2 + 12.8 * std::fabs(unit(gen))));
      case 2:
        return gen() % 4 ? sign * std::pow(10.0, 14.0 + 294.0 * std::fabs(unit(gen)))
                         : (gen() % 2 ? kInf : kNan);
      default:
        return sign * kLimits[gen() % (sizeof kLimits / sizeof kLimits[0])];
    }
  };
  for (int low = 0; low < 4; ++low) {
    for (int high = 0; high < 4; ++high) {
      for (int k = 0; k < 200; ++k) {
        const bool alone = k % 2 == 1;  // one point of the kind among small ones
        for (int reduction : {low, high}) {
          const std::size_t which = gen() % 4;
          for (std::size_t l = 0; l < 4; ++l)
            x.push_back(draw(alone && l != which ? 0 : reduction));
        }
      }
    }
  }
}

// The AVX-512 kernels give the bits of the AVX2 ones, in both math modes, for every
// operation with a kernel: wherever a point stands among its neighbours in a vector
// (the vector library's trigonometry reduces all lanes of a vector alike), far beyond
// the reductions' limits, and at the edges of every domain.
TEST(BatchFast, Avx512KernelsGiveTheBitsOfTheAvx2Ones) {
  if (batch::Avx512Kernels() == nullptr || batch::Avx2Kernels() == nullptr)
    GTEST_SKIP() << "this processor has no AVX-512";
  const char* const kFunctions[] = {
      "sin(x)",      "cos(x)",           "tan(x)", "asin(x)", "acos(x)",  "atan(x)",  "sinh(x)",
      "cosh(x)",     "tanh(x)",          "exp(x)", "ln(x)",   "log10(x)", "x^y",      "atan2(x, y)",
      "hypot(x, y)", "sin(x)*cos(x)",    "x/y",    "sqrt(x)", "ceil(x)",  "floor(x)", "min(x, y)",
      "max(x, y)",   "-x*abs(y)+x^2-y^3"};
  std::vector<double> x, y;
  std::mt19937_64 gen(11);
  AppendTrigHalves(x, gen);  // first: batches of 1000 points keep its groups of eight
  y.assign(x.size(), 2.0);
  for (double a : kArguments)
    for (double b : kArguments) {
      x.push_back(a);
      y.push_back(b);
    }
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (int i = 0; i < 30000; ++i) {
    // Near the trigonometry's first limit, within a few hundred, and anywhere.
    const double scale = i % 3 == 0   ? 16.0
                         : i % 3 == 1 ? 400.0
                                      : std::pow(10.0, 300 * std::fabs(unit(gen)));
    x.push_back(scale * unit(gen));
    y.push_back(8.0 * unit(gen));
  }
  const std::vector<double> zero(x.size(), 0.0);
  for (MathMode math : {MathMode::Exact, MathMode::Fast}) {
    for (const char* f : kFunctions) {
      std::vector<double> results[2];
      for (bool avx512 : {false, true}) {
        auto eq = NewEquation();
        ASSERT_EQ(LoadF(*eq, f), 0) << f;
        BatchOptions o = Options(math, BatchPlan::Interpreter);
        o.avx512 = avx512;
        eq->SetBatchOptions(o);
        results[avx512 ? 1 : 0] = Batch(*eq, x, y, zero, 1000);
      }
      for (std::size_t i = 0; i < x.size(); ++i)
        ASSERT_EQ(Bits(results[0][i]), Bits(results[1][i]))
            << f << (math == MathMode::Fast ? " fast" : " exact") << " at x=" << x[i]
            << " y=" << y[i] << ": AVX2 " << results[0][i] << " AVX-512 " << results[1][i];
    }
  }
}

// The guards decide the same way in both modes: the substitutes are the same bits, and
// a clamped argument gives what the clamp's bound gives.
TEST(BatchFast, KeepsTheGuards) {
  struct Case {
    const char* f;
    double x, y;
  };
  const Case kSubstituted[] = {
      {"ln(x)", 0.0, 0},    {"ln(x)", -0.0, 0},   {"ln(x)", -1, 0},       {"ln(x)", -kInf, 0},
      {"ln(x)", kNan, 0},   {"log10(x)", 0.0, 0}, {"log10(x)", -5, 0},    {"log10(x)", kNan, 0},
      {"x/y", 1, 0.0},      {"x/y", -1, -0.0},    {"x/y", 2, kNan},       {"sqrt(x)", -4, 0},
      {"sqrt(x)", kNan, 0}, {"sqrt(x)", -0.0, 0}, {"ln(x)+sin(y)", -2, 0}};
  for (const Case& c : kSubstituted) {
    auto eq = NewEquation();
    ASSERT_EQ(LoadF(*eq, c.f), 0);
    eq->SetBatchOptions(Options(MathMode::Fast));
    const std::vector<double> x(5, c.x), y(5, c.y), z(5, 0.0);
    const std::vector<double> out = Batch(*eq, x, y, z, 5);
    EXPECT_EQ(Bits(out[4]), Bits(eq->Evaluate(c.x, c.y, 0))) << c.f << " at " << c.x;
  }
  const Case kClamped[] = {{"asin(x)", 2, 1},    {"asin(x)", -7, -1},   {"asin(x)", kNan, -1},
                           {"acos(x)", -3, -1},  {"acos(x)", 1.5, 1},   {"acos(x)", kNan, -1},
                           {"asin(x)", kInf, 1}, {"acos(x)", -kInf, -1}};
  for (const Case& c : kClamped) {
    auto eq = NewEquation();
    ASSERT_EQ(LoadF(*eq, c.f), 0);
    eq->SetBatchOptions(Options(MathMode::Fast));
    const std::vector<double> x = {c.x, c.y}, zero(2, 0.0);
    const std::vector<double> out = Batch(*eq, x, zero, zero, 2);
    EXPECT_EQ(Bits(out[0]), Bits(out[1])) << c.f << " at " << c.x;
  }
}

// Every fast function, sin and cos of one argument (one sincos), arithmetic between
// them, and user constants.
const char* const kEveryFunction =
    "sin(x)+cos(y)*tan(z/3) + asin(x/4) - acos(y/4) + atan(z) + sinh(x/2) - cosh(y/3) + "
    "tanh(z) + exp(x/2) + ln(abs(y)) + log10(c1) + abs(x)^y + atan2(y, x) + hypot(x, z) + "
    "sin(z)*cos(z) + c2";

struct Inputs {
  std::vector<double> x, y, z;
};

Inputs RandomInputs(std::size_t n) {
  std::mt19937_64 gen(77);
  std::uniform_real_distribution<double> coordinate(-5.0, 5.0);
  Inputs in;
  for (std::size_t i = 0; i < n; ++i) {
    in.x.push_back(coordinate(gen));
    in.y.push_back(coordinate(gen));
    in.z.push_back(coordinate(gen));
  }
  return in;
}

std::unique_ptr<CEquation> EveryFunction(const BatchOptions& options) {
  auto eq = NewEquation();
  EXPECT_EQ(Load(*eq, Texts{kEveryFunction, {"abs(z)+1", "x*c1"}}), 0) << eq->StatusText;
  eq->SetBatchOptions(options);
  return eq;
}

void ExpectSameBits(const std::vector<double>& a, const std::vector<double>& b,
                    const std::string& what) {
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    ASSERT_EQ(Bits(a[i]), Bits(b[i])) << what << " at point " << i;
  }
}

TEST(BatchFast, SameBitsForEveryBatchSizeOffsetAndPlan) {
  const Inputs in = RandomInputs(1000);
  for (bool baseline : {false, true}) {
    SCOPED_TRACE(baseline ? "baseline" : "automatic");
    auto eq = EveryFunction(Options(MathMode::Fast, BatchPlan::Automatic, baseline));
    const std::vector<double> reference = Batch(*eq, in.x, in.y, in.z, in.x.size());
    for (std::size_t size : {1, 3, 63, 64, 65, 100, 999}) {
      ExpectSameBits(Batch(*eq, in.x, in.y, in.z, size), reference,
                     "batches of " + std::to_string(size));
    }
    // The points at other positions in their chunks.
    for (std::size_t offset : {1, 5, 37}) {
      const Inputs shifted{{in.x.begin() + offset, in.x.end()},
                           {in.y.begin() + offset, in.y.end()},
                           {in.z.begin() + offset, in.z.end()}};
      const std::vector<double> out = Batch(*eq, shifted.x, shifted.y, shifted.z, 64);
      ExpectSameBits(out, {reference.begin() + offset, reference.end()},
                     "offset " + std::to_string(offset));
    }
    auto interpreted = EveryFunction(Options(MathMode::Fast, BatchPlan::Interpreter, baseline));
    ExpectSameBits(Batch(*interpreted, in.x, in.y, in.z, 128), reference, "interpreter");
  }
}

// Each worker thread evaluates its own copy of one CEquation while the original is used
// too; every copy gives the original's bits.
TEST(BatchFast, CopiesOnThreadsGiveTheSameBits) {
  const Inputs in = RandomInputs(5000);
  auto original = EveryFunction(Options(MathMode::Fast));
  const std::vector<double> reference = Batch(*original, in.x, in.y, in.z, 256);
  constexpr int kThreads = 4;
  std::vector<std::vector<double>> results(kThreads + 1);
  std::vector<CEquation> copies(kThreads, *original);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      results[t] = Batch(copies[t], in.x, in.y, in.z, static_cast<std::size_t>(17 + 100 * t));
    });
  }
  results[kThreads] = Batch(*original, in.x, in.y, in.z, 1024);
  for (std::thread& t : threads) t.join();
  for (const std::vector<double>& r : results) ExpectSameBits(r, reference, "thread");
  // The copies left the state a point-by-point run leaves.
  EXPECT_EQ(Bits(copies[0].UserConstants[1]), Bits(original->UserConstants[1]));
}

// With rand the batch draws once per point and the last point keeps its fast value.
TEST(BatchFast, RandomProgramsGiveTheSameBitsForEveryBatchSize) {
  const Inputs in = RandomInputs(300);
  auto eq = NewEquation();
  ASSERT_EQ(LoadF(*eq, "rand()*sin(x) + cos(x)"), 0);
  eq->SetBatchOptions(Options(MathMode::Fast));
  random_sequence::restart();
  const std::vector<double> reference = Batch(*eq, in.x, in.y, in.z, 300);
  for (std::size_t size : {1, 7, 64, 100}) {
    random_sequence::restart();
    ExpectSameBits(Batch(*eq, in.x, in.y, in.z, size), reference,
                   "batches of " + std::to_string(size));
  }
  random_sequence::restart();
  for (int i = 0; i < 300; ++i) random_sequence::next();
  const int following = random_sequence::next();
  random_sequence::restart();
  Batch(*eq, in.x, in.y, in.z, 64);
  EXPECT_EQ(random_sequence::next(), following);
}

// The plan follows the options: switching to the exact mode gives Evaluate()'s bits
// again.
TEST(BatchFast, FollowsChangesOfTheOptions) {
  const Inputs in = RandomInputs(20000);
  auto eq = NewEquation();
  ASSERT_EQ(LoadF(*eq, "2*sin(x*y/4)"), 0);
  std::vector<double> expected(in.x.size());
  for (std::size_t i = 0; i < in.x.size(); ++i) expected[i] = eq->Evaluate(in.x[i], in.y[i], 0);
  EXPECT_EQ(eq->GetBatchOptions().math, MathMode::Fast);  // the default
  const std::vector<double> fast = Batch(*eq, in.x, in.y, in.z, 1024);
  std::size_t different = 0;
  for (std::size_t i = 0; i < fast.size(); ++i) different += Bits(fast[i]) != Bits(expected[i]);
  EXPECT_GT(different, 0u) << "the fast mode should differ from the C library somewhere";
  eq->SetBatchOptions(Options(MathMode::Exact));
  ExpectSameBits(Batch(*eq, in.x, in.y, in.z, 1024), expected, "exact");
}

TEST(Batch, UsesRandomWhenAnyCellIsRand) {
  struct Case {
    Texts texts;
    bool random;
  };
  const Case kCases[] = {
      {Texts{"x"}, false},
      {Texts{"sin(x)*y"}, false},
      {Texts{"rand()*x"}, true},
      {Texts{"c1+x", {"rand()"}}, true},
  };
  for (const Case& c : kCases) {
    auto eq = NewEquation();
    ASSERT_EQ(Load(*eq, c.texts), 0);
    EXPECT_EQ(eq->UsesRandom(), c.random) << c.texts.f;
  }
  EXPECT_FALSE(NewEquation()->UsesRandom());
}

// A copy is independent of the original: later changes to either stay their own.
TEST(Batch, CopyIsIndependent) {
  auto original = NewEquation();
  ASSERT_EQ(LoadF(*original, "x*c1"), 0);
  original->UserConstants[0] = 3;
  const std::vector<double> x = {1, 2, 3, 4}, zero(4, 0.0);
  std::vector<double> out(4);
  original->EvaluateBatch(x.data(), zero.data(), zero.data(), out.data(), 4);
  CEquation copy = *original;
  original->UserConstants[0] = 5;
  copy.EvaluateBatch(x.data(), zero.data(), zero.data(), out.data(), 4);
  EXPECT_EQ(out[3], 12);
  ASSERT_EQ(LoadF(copy, "x+1"), 0);
  original->EvaluateBatch(x.data(), zero.data(), zero.data(), out.data(), 4);
  EXPECT_EQ(out[3], 20);
  EXPECT_EQ(copy.Evaluate(4, 0, 0), 5);
}

// The operation table is the allow-list of the chunk kernels: an operation has kernels
// exactly where its row says so, and a fast kernel of its own only where the row says
// FastKernel.
TEST(Batch, KernelsFollowTheOperationTable) {
  for (const batch::KernelTable* kernels :
       {&batch::BaselineKernels(), batch::Avx2Kernels(), batch::Avx512Kernels()}) {
    if (kernels == nullptr) continue;
    for (unsigned op = 0; op < static_cast<unsigned>(kTokenRowCount); ++op) {
      const Operation& row = kOperations[op];
      const batch::Form a = batch::Form::Array;
      batch::Kernel exact = nullptr, fast = nullptr;
      if (row.effect == StackEffect::Unary) {
        exact = kernels->Unary(MathMode::Exact, op, a);
        fast = kernels->Unary(MathMode::Fast, op, a);
      } else if (row.effect == StackEffect::Binary) {
        exact = kernels->Binary(MathMode::Exact, op, a, a);
        fast = kernels->Binary(MathMode::Fast, op, a, a);
      }
      const bool listed = row.batch != BatchSupport::PointByPoint;
      EXPECT_EQ(exact != nullptr, listed) << "opcode " << op;
      EXPECT_EQ(fast != nullptr, listed) << "opcode " << op;
      EXPECT_EQ(exact != fast, row.batch == BatchSupport::FastKernel) << "opcode " << op;
    }
  }
}

}  // namespace
