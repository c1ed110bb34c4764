// The interval evaluator against dense point sampling: the value the point evaluator
// gives at every sample of a box, in both math modes, lies within the box's bounds (or
// is NaN only where the bounds say it may be).

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "expression/interval/interval_evaluator.h"
#include "tests/expression/equation_test_support.h"
#include "tests/plot/seed_surfaces.h"

namespace {

using Sign = IntervalEvaluator::Sign;

// A closed box with one entry per axis in the order x, y, z. Each test keeps lo[a] <= hi[a], apart
// from the one that sets a NaN side on purpose. The two may be equal, which pins that coordinate
// to one value, and hi may be infinite.
struct Box {
  double lo[3];
  double hi[3];
};

// Every value that is a number must lie in [lo, hi], both ends included. NaN cannot be ordered
// against them, so nan says separately whether the box may produce one.
struct Result {
  double lo, hi;
  bool nan;
};

// Passes one box as a batch of length 1: each of the six coordinate pointers is an array of one
// element inside b, and the bounds come back through the addresses of three locals. Needs an
// evaluator that outlives the call, but not necessarily one whose Bind() succeeded.
Result Bound(IntervalEvaluator& ie, const Box& b) {
  double lo = 0, hi = 0;
  std::uint8_t nan = 0;
  const IntervalEvaluator::Boxes boxes{&b.lo[0], &b.hi[0], &b.lo[1], &b.hi[1], &b.lo[2], &b.hi[2]};
  ie.Evaluate(boxes, 1, IntervalEvaluator::Bounds{&lo, &hi, &nan});
  return {lo, hi, nan != 0};
}

// Samples of a box: a grid of `side` points along each axis (corners included), the
// coordinates 0, -0 and the integers inside it, and `extra` random points.
std::vector<std::array<double, 3>> Samples(const Box& b, int side, int extra,
                                           std::mt19937_64& rng) {
  std::vector<double> axis[3];
  for (int a = 0; a < 3; ++a) {
    for (int i = 0; i < side; ++i) {
      // A single point would divide 0 by 0, so it gets t = 0; it is also the last point and
      // therefore lands on hi.
      const double t = side == 1 ? 0.0 : static_cast<double>(i) / (side - 1);
      // The last point is hi itself, because lo + 1 * (hi - lo) can round to a neighbour of it.
      // The argument order of std::min matters for an infinite hi: at t = 0 the product 0 *
      // infinity is NaN, the comparison fails, and std::min returns its first argument, hi,
      // instead of passing the NaN on as a coordinate.
      axis[a].push_back(i == side - 1 ? b.hi[a]
                                      : std::min(b.hi[a], b.lo[a] + t * (b.hi[a] - b.lo[a])));
    }
    // Both zeros are added because they compare equal yet give different results: atan2(0, -1) is
    // pi and atan2(-0, -1) is -pi. A side that merely touches 0 counts as holding both.
    if (b.lo[a] <= 0.0 && 0.0 <= b.hi[a]) {
      axis[a].push_back(0.0);
      axis[a].push_back(-0.0);
    }
    // The width limit keeps this to at most 50 integers and turns away infinite sides. The
    // magnitude limit keeps the loop finite: above 2^53 adding 1.0 can leave k unchanged, so it
    // would never pass hi.
    if (b.hi[a] - b.lo[a] < 50.0 && std::fabs(b.lo[a]) < 1e6 && std::fabs(b.hi[a]) < 1e6) {
      for (double k = std::ceil(b.lo[a]); k <= b.hi[a]; k += 1.0) axis[a].push_back(k);
    }
  }
  // The samples are the full product of the three lists, so the cost grows fast. With side 17, x
  // and z over [-1, 1] have 17 + 2 + 3 = 22 entries and y over [0, 0] has 17 + 2 + 1 = 20, which
  // makes 22 * 20 * 22 = 9680 points before the random ones.
  std::vector<std::array<double, 3>> out;
  for (double x : axis[0])
    for (double y : axis[1])
      for (double z : axis[2]) out.push_back({x, y, z});
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (int i = 0; i < extra; ++i) {
    std::array<double, 3> p;
    // Rounding in the sum could step just past hi, and a sample outside the box would be reported
    // as a false failure.
    for (int a = 0; a < 3; ++a) p[a] = std::min(b.hi[a], b.lo[a] + u(rng) * (b.hi[a] - b.lo[a]));
    out.push_back(p);
  }
  return out;
}

// Evaluates the samples with EvaluateBatch() in eq's math mode and checks each against
// the bounds; returns the number of failures (and reports the first few).
int CheckBox(CEquation& eq, const Result& r, const Box& b,
             const std::vector<std::array<double, 3>>& samples, const std::string& what) {
  // EvaluateBatch() takes one array per coordinate, so the points are split into columns first;
  // index i names the same sample in all four arrays.
  const std::size_t n = samples.size();
  std::vector<double> x(n), y(n), z(n), f(n);
  for (std::size_t i = 0; i < n; ++i)
    x[i] = samples[i][0], y[i] = samples[i][1], z[i] = samples[i][2];
  eq.EvaluateBatch(x.data(), y.data(), z.data(), f.data(), n);
  int failures = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // f[i] != f[i] is true only for NaN, which passes only when the bounds allow it. The other
    // comparisons are inclusive, so an infinite value needs an infinite bound, and a bound that is
    // itself NaN fails every number.
    const bool ok = f[i] != f[i] ? r.nan : (r.lo <= f[i] && f[i] <= r.hi);
    // The short circuit matters: failures is incremented for each bad sample but not for good
    // ones, while only the first three add a message.
    if (!ok && ++failures <= 3) {
      ADD_FAILURE() << what << ": F(" << x[i] << ", " << y[i] << ", " << z[i] << ") = " << f[i]
                    << " outside [" << r.lo << ", " << r.hi << "]" << (r.nan ? " or NaN" : "")
                    << " over x [" << b.lo[0] << ", " << b.hi[0] << "] y [" << b.lo[1] << ", "
                    << b.hi[1] << "] z [" << b.lo[2] << ", " << b.hi[2] << "]";
    }
  }
  return failures;
}

constexpr MathMode kModes[] = {MathMode::Exact, MathMode::Fast};
const char* ModeName(MathMode m) { return m == MathMode::Exact ? "exact" : "fast"; }

// Changes the math mode alone by reading the options, editing them and writing them back. The
// tests call it before Bind(), so the evaluator is bound to an equation already in the mode that
// the samples are computed in.
void SetMode(CEquation& eq, MathMode m) {
  BatchOptions o = eq.GetBatchOptions();
  o.math = m;
  eq.SetBatchOptions(o);
}

// A random box within [lo, hi] on each axis, its sides from the whole range down to a
// ten-thousandth of it.
Box RandomBox(const double lo[3], const double hi[3], std::mt19937_64& rng) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  // One factor for all three axes, spread evenly over its logarithm: a draw of 0 gives the full
  // range, 0.5 gives a hundredth. A uniform factor would make small boxes rare.
  const double scale = std::pow(10.0, -4.0 * u(rng));
  Box b;
  for (int a = 0; a < 3; ++a) {
    const double side = (hi[a] - lo[a]) * scale;
    // The start is drawn from the room left after subtracting the side, so the box stays in range.
    // For [-5, 5] and a factor of 0.1 the side is 1 and lo falls between -5 and 4.
    b.lo[a] = lo[a] + u(rng) * (hi[a] - lo[a] - side);
    b.hi[a] = b.lo[a] + side;
  }
  return b;
}

// The generator is seeded once and shared by all surfaces and modes, so a run is repeatable while
// each program still meets different boxes. Containment is checked for each box, and the number of
// boxes with a proven sign is checked at the end: bounds of minus to plus infinity would hold
// every sample and yet prove nothing.
TEST(Interval, HoldsEverySampleOfEverySeedSurface) {
  const std::vector<Seed> seeds = ReadSeeds();
  ASSERT_GE(seeds.size(), 20u);
  std::mt19937_64 rng(33);
  int proven = 0, boxes = 0;
  for (const Seed& s : seeds) {
    for (MathMode mode : kModes) {
      auto eq = NewEquation();
      std::string c[8];
      // The array owns the eight texts, so that the c_str() pointers stay valid throughout
      // LoadProgram().
      for (int k = 0; k < 8; ++k) c[k] = s.Text(("C" + std::to_string(k + 1)).c_str());
      ASSERT_EQ(
          eq->LoadProgram(s.Text("PlotEquation").c_str(), c[0].c_str(), c[1].c_str(), c[2].c_str(),
                          c[3].c_str(), c[4].c_str(), c[5].c_str(), c[6].c_str(), c[7].c_str()),
          0)
          << s.name << ": " << eq->StatusText;
      SetMode(*eq, mode);
      IntervalEvaluator ie;
      ASSERT_TRUE(ie.Bind(*eq)) << s.name;
      const double lo[3] = {s.Number("XMin"), s.Number("YMin"), s.Number("ZMin")};
      const double hi[3] = {s.Number("XMax"), s.Number("YMax"), s.Number("ZMax")};
      int failures = 0;
      // Stops at the first box with a failure, so that one bad bound does not flood the log with
      // the remaining boxes.
      for (int k = 0; k < 150 && failures == 0; ++k) {
        const Box b = RandomBox(lo, hi, rng);
        const Result r = Bound(ie, b);
        // A grid of 4 per axis and 16 random points give at least 4 * 4 * 4 + 16 = 80 samples a
        // box, plus those added for zeros and integers.
        failures +=
            CheckBox(*eq, r, b, Samples(b, 4, 16, rng), s.name + " (" + ModeName(mode) + ")");
        ++boxes;
        if (IntervalEvaluator::SignOf(r.lo, r.hi, r.nan) != Sign::Unknown) ++proven;
      }
    }
  }
  // Most random boxes lie off the surface, and the bounds are tight enough to say so.
  EXPECT_GT(proven, boxes / 3) << proven << " of " << boxes;
}

// The hard cases: poles, floor, atan2 across its cut, powers of negative bases, huge and
// tiny values, NaN, each with the sign the bounds must prove (Unknown: only hold).
struct HardCase {
  // f is the text of F, with C1 to C8 left at 1. The ranges are x0..x1 and y0..y1; z has no
  // columns because each row uses the same range, kZ0 to kZ1.
  const char* f;
  double x0, x1, y0, y1;
  Sign sign;
};
constexpr double kZ0 = -1.0, kZ1 = 1.0;
// A row's sign follows from the evaluator's own rules, not from plain algebra. "x/0" over negative
// x is Positive because a zero divisor gives 1e10. "atan2(y, x)-3" is Positive because the
// smallest angle, at y = 0.1 and x = -1, is about 3.042. "ln(x)+800" is Positive from 0 up: ln(0)
// gives 0, and the smallest subnormal has a logarithm near -744. When a guard value changes, the
// rows that rely on it must be worked out again.
const HardCase kHardCases[] = {
    {"1/x", -1, 1, 0, 0, Sign::Unknown},
    {"1/x", 0.5, 2, 0, 0, Sign::Positive},
    {"1/(x-1)", 0.5, 0.9, 0, 0, Sign::Negative},
    {"y/x", 0, 1, 1, 2, Sign::Positive},  // x = 0 gives 1e10
    {"x/0", -5, -4, 0, 0, Sign::Positive},
    {"floor(x)", 0.5, 1.5, 0, 0, Sign::Unknown},
    {"floor(x)-0.5", 1, 1.9, 0, 0, Sign::Positive},
    {"ceil(x)", -0.9, -0.1, 0, 0, Sign::Unknown},  // -0
    {"atan2(y, x)", -2, -1, -1, 1, Sign::Unknown},
    {"atan2(y, x)", -2, -1, 0, 1, Sign::Unknown},  // y = -0 gives -pi
    {"atan2(y, x)-3", -2, -1, 0.01, 0.1, Sign::Positive},
    {"atan2(y, x)+3", -2, -1, -0.1, -0.01, Sign::Negative},
    {"atan2(y, x)", -1, 1, -1, 1, Sign::Unknown},
    {"atan2(y, x)", 0.5, 1, -1, 1, Sign::Unknown},
    {"x^y", -2, -1, 1, 3, Sign::Unknown},
    {"x^y", -2, 2, -3, 3, Sign::Unknown},
    {"x^y", 0, 2, -3, 3, Sign::Unknown},
    {"x^y", 0.5, 2, -3, 3, Sign::Positive},
    {"x^5", -2, -1, 0, 0, Sign::Negative},
    {"x^(-3)", -1, 1, 0, 0, Sign::Unknown},
    {"x^(-2)", -1, 1, 0, 0, Sign::Positive},
    {"x^0.5", -1, 1, 0, 0, Sign::Unknown},
    {"x^(1/3)", -8, -1, 0, 0, Sign::Unknown},
    {"(x-x)^0", -1, 1, 0, 0, Sign::Positive},
    {"x^(10^300)", -1.5, -1.1, 0, 0, Sign::Positive},
    // Constant integer powers by repeated squaring: negative, mixed and huge bases.
    {"x^6", -2, -1, 0, 0, Sign::Positive},
    {"x^6+0.1^300", -1, 2, 0, 0, Sign::Positive},  // an even power starts at 0
    {"x^6-y^6", -1, 1, -1, 1, Sign::Unknown},
    {"x^7", -3, -0.5, 0, 0, Sign::Negative},
    {"x^7", -1, 2, 0, 0, Sign::Unknown},
    {"x^7-y", -1, 2, -3, -2.5, Sign::Unknown},
    {"x^(-6)", -3, -0.5, 0, 0, Sign::Positive},
    {"x^(-7)", -3, -0.5, 0, 0, Sign::Negative},
    {"x^(-6)", -1, 1, 0, 0, Sign::Positive},  // the pole
    {"x^(-7)", -1, 1, 0, 0, Sign::Unknown},
    {"x^(2*3)-1", 1.01, 2, 0, 0, Sign::Positive},
    {"x^1023-1", 1.0001, 1.1, 0, 0, Sign::Positive},
    {"x^1024", -1.001, -0.999, 0, 0, Sign::Positive},
    {"x^1025", -2, -1, 0, 0, Sign::Negative},       // beyond repeated squaring
    {"x^6", 1e100, 1e200, 0, 0, Sign::Positive},    // overflows to inf
    {"x^7", -1e60, -1e50, 0, 0, Sign::Unknown},     // -inf
    {"x^7", -1e-40, -1e-44, 0, 0, Sign::Negative},  // near the subnormals
    {"x^9", -1e-40, -1e-20, 0, 0, Sign::Unknown},   // underflows to -0
    {"x^(-9)", 1e-40, 1e-20, 0, 0, Sign::Unknown},  // overflows
    {"x^6*y", -2, 2, 1, 2, Sign::Unknown},
    {"(x-y)^4^2", -1, 1, -1, 1, Sign::Unknown},
    {"exp(x)", 700, 800, 0, 0, Sign::Positive},
    {"exp(x)-10^308", 709, 710, 0, 0, Sign::Unknown},
    {"exp(-x)", 700, 800, 0, 0, Sign::Unknown},  // underflows to 0
    {"x*0.1^310", 1, 2, 0, 0, Sign::Positive},   // subnormal
    {"x*10^300*10^10", 1, 2, 0, 0, Sign::Positive},
    {"x*10^300*10^10-x*10^300*10^10", 1, 2, 0, 0, Sign::Unknown},  // inf - inf
    {"sinh(x)", 700, 712, 0, 0, Sign::Positive},
    {"cosh(x)-1", -1, 1, 0, 0, Sign::Unknown},
    {"tanh(x)", 1e-300, 1e-200, 0, 0, Sign::Positive},
    {"tanh(x*0.1^300)", 1, 2, 0, 0, Sign::Positive},
    {"sqrt(x)", -2, -1, 0, 0, Sign::Unknown},
    {"sqrt(x)+0.1^300", -2, 4, 0, 0, Sign::Positive},
    {"ln(x)", -1, 1, 0, 0, Sign::Unknown},
    {"log10(x)-1", 20, 30, 0, 0, Sign::Positive},
    {"ln(x)+800", 0, 1e-300, 0, 0, Sign::Positive},
    {"asin(x*2)", 0.25, 3, 0, 0, Sign::Positive},
    {"acos(x)", -3, 0.5, 0, 0, Sign::Positive},
    {"asin(exp(1000)-exp(1000)+x)+2", -1, 1, 0, 0, Sign::Positive},  // NaN clamps to -1
    {"min(x, exp(1000)-exp(1000))", -1, 1, 0, 0, Sign::Unknown},
    {"max(exp(1000)-exp(1000), x)", 1, 2, 0, 0, Sign::Unknown},
    {"min(exp(1000)-exp(1000), x)", 1, 2, 0, 0, Sign::Unknown},  // x, but NaN widens
    {"max(x, exp(1000)-exp(1000))", 1, 2, 0, 0, Sign::Unknown},
    {"tan(x)", 1.5, 1.7, 0, 0, Sign::Unknown},
    {"tan(x)", 0.1, 1.5, 0, 0, Sign::Positive},
    {"tan(x)", 2, 3, 0, 0, Sign::Negative},
    {"sin(x)", 1e6, 1e6 + 1, 0, 0, Sign::Unknown},
    {"sin(x)", 1e300, 1e300, 0, 0, Sign::Unknown},
    {"sin(x)-0.5", 1, 2, 0, 0, Sign::Positive},
    {"cos(x)-0.5", -0.5, 0.5, 0, 0, Sign::Positive},
    {"cos(x)+1", 3, 3.3, 0, 0, Sign::Unknown},  // cos(pi) = -1 to the last bit
    {"sin(x)*0.1^300", 3, 3.2, 0, 0, Sign::Unknown},
    {"sin(x)", 3.15, 6.2, 0, 0, Sign::Negative},
    {"hypot(x, y)", -1, 1, -1, 1, Sign::Unknown},
    {"hypot(x, y)-1", 1, 2, -1, 1, Sign::Unknown},
    {"hypot(x, y)-0.5", 1, 2, -1, 1, Sign::Positive},
    {"abs(x)-y", -2, -1, -0.5, 0.5, Sign::Positive},
    {"x^2+y^2+z^2+1", -1e10, 1e10, -1e10, 1e10, Sign::Positive},
    {"x^3-y^4", 1, 2, -0.5, 0.5, Sign::Positive},
    {"rand()", -1, 1, 0, 0, Sign::Unknown},
    {"rand()+1", -1, 1, 0, 0, Sign::Positive},
};

// Each row is tested twice per mode: the samples must lie in the bounds, and the bounds must be
// tight enough to prove the stated sign. The odd grid of 17 puts a point on the middle of each
// side, which is the pole or the kink for many rows over [-1, 1].
TEST(Interval, HoldsAndProvesTheHardCases) {
  std::mt19937_64 rng(7);
  for (const HardCase& c : kHardCases) {
    for (MathMode mode : kModes) {
      auto eq = NewEquation();
      ASSERT_EQ(LoadF(*eq, c.f), 0) << c.f << ": " << eq->StatusText;
      SetMode(*eq, mode);
      IntervalEvaluator ie;
      ASSERT_TRUE(ie.Bind(*eq)) << c.f;
      const Box b{{c.x0, c.y0, kZ0}, {c.x1, c.y1, kZ1}};
      const Result r = Bound(ie, b);
      const std::string what = std::string(c.f) + " (" + ModeName(mode) + ")";
      CheckBox(*eq, r, b, Samples(b, 17, 300, rng), what);
      // An Unknown row makes no demand on tightness, so an evaluator that manages to prove a sign
      // there still passes.
      if (c.sign != Sign::Unknown) {
        EXPECT_EQ(IntervalEvaluator::SignOf(r.lo, r.hi, r.nan), c.sign)
            << what << ": [" << r.lo << ", " << r.hi << "]" << (r.nan ? " or NaN" : "");
      }
    }
  }
}

// Random programs over every operation and function, on random boxes of every size, some
// with infinite sides: each sample of each box within its bounds.
std::string RandomExpression(std::mt19937_64& rng, int depth) {
  // The leaves mix ordinary values with 10^300 and 0.1^300, so that products and powers of them
  // readily overflow or underflow.
  static const char* const kLeaves[] = {"x", "y",      "z",       "0",  "1", "-2", "0.5",
                                        "3", "10^300", "0.1^300", "pi", "6", "-7"};
  static const char* const kUnary[] = {"sqrt", "abs",   "sin",  "cos",   "tan",  "asin",
                                       "acos", "atan",  "sinh", "cosh",  "tanh", "exp",
                                       "ln",   "log10", "ceil", "floor", "-"};
  static const char* const kBinary[] = {"+", "-", "*", "/", "^"};
  static const char* const kCalls[] = {"min", "max", "atan2", "hypot"};
  std::uniform_int_distribution<int> pick(0, 9);
  // Depth 0 forces a leaf and ends the recursion. Otherwise the digits 0 to 9 modulo 4 favour the
  // first two kinds: a leaf or a unary form has 3 chances in 10 each, a binary operator or a
  // two-argument call 2 in 10 each.
  const int kind = depth <= 0 ? 0 : pick(rng) % 4;
  auto any = [&](const auto& list) {
    return std::string(
        list[std::uniform_int_distribution<std::size_t>(0, std::size(list) - 1)(rng)]);
  };
  switch (kind) {
    case 0:
      return any(kLeaves);
    case 1: {
      const std::string u = any(kUnary);
      // The minus gets its own parentheses because the compiler rejects two adjacent operators:
      // "x*-y" is an error where "x*(-y)" is not.
      return u == "-" ? "(-" + RandomExpression(rng, depth - 1) + ")"
                      : u + "(" + RandomExpression(rng, depth - 1) + ")";
    }
    case 2:
      return "(" + RandomExpression(rng, depth - 1) + any(kBinary) +
             RandomExpression(rng, depth - 1) + ")";
    default:
      return any(kCalls) + "(" + RandomExpression(rng, depth - 1) + ", " +
             RandomExpression(rng, depth - 1) + ")";
  }
}

TEST(Interval, HoldsForRandomProgramsOverEveryOperation) {
  std::mt19937_64 rng(2027);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  const double ranges[] = {0.001, 1.0, 10.0, 1e3, 1e20};
  int programs = 0;
  for (int k = 0; k < 600; ++k) {
    const std::string f = RandomExpression(rng, 4);
    auto eq = NewEquation();
    // Some texts are refused, for example when the leaf -2 lands to the right of an operator, as
    // in "(x+-2)". They are skipped here, and the count at the end guards against skipping too
    // many.
    if (LoadF(*eq, f.c_str()) != 0) continue;
    ++programs;
    const MathMode mode = kModes[k % 2];
    SetMode(*eq, mode);
    IntervalEvaluator ie;
    ASSERT_TRUE(ie.Bind(*eq)) << f;
    for (int j = 0; j < 6; ++j) {
      Box b;
      // Six boxes step through the five ranges, so each program meets every scale and one of them
      // twice; adding k varies which one is repeated.
      const double range = ranges[(k + j) % 5];
      for (int a = 0; a < 3; ++a) {
        const double p = u(rng) * range, q = u(rng) * range;
        b.lo[a] = std::min(p, q);
        b.hi[a] = std::max(p, q);
      }
      // The last box of each program is open upwards on one axis, and k % 3 moves that axis from
      // program to program.
      if (j == 5) b.hi[k % 3] = INFINITY;
      const Result r = Bound(ie, b);
      // The first bad box ends the whole test, since its message already names the program, the
      // mode and the box.
      if (CheckBox(*eq, r, b, Samples(b, 5, 40, rng), f + " (" + ModeName(mode) + ")") > 0) return;
    }
  }
  // Without this floor, a change that made the compiler refuse most texts would leave the test
  // passing on almost nothing.
  EXPECT_GT(programs, 400);
}

// Integer powers at their tightest: boxes a few ulp wide around bases of every sign and
// scale, each exponent's bounds holding pow's value at each sample in both math modes.
TEST(Interval, IntegerPowersHoldAtTheLastBit) {
  const int kExponents[] = {5, 6, 7, 8, 11, 12, 31, 64, 100, 1023, 1024, -1, -2, -6, -7, -31, -100};
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> mantissa(-1.0, 1.0), scale(-40.0, 40.0);
  for (int n : kExponents) {
    const std::string f = "x^(" + std::to_string(n) + ")";
    for (MathMode mode : kModes) {
      auto eq = NewEquation();
      ASSERT_EQ(LoadF(*eq, f.c_str()), 0) << f;
      SetMode(*eq, mode);
      IntervalEvaluator ie;
      ASSERT_TRUE(ie.Bind(*eq)) << f;
      int failures = 0;
      for (int k = 0; k < 200 && failures == 0; ++k) {
        // Dividing by the square root of |n| keeps the base nearer to 1 as the exponent grows. For
        // n = 100 the factor lies within 2^-4 to 2^4, so the power stays below 2^400; for n = 1024
        // it reaches 2^1.25, enough for some powers to overflow.
        const double t = mantissa(rng) * std::pow(2.0, scale(rng) / std::sqrt(std::abs(n)));
        Box b{{t, 0, 0}, {t, 0, 0}};
        // Widens the box by 0 to 3 representable steps. The loop below can then visit every double
        // in it, one to four of them, so no value between samples goes unchecked.
        for (int ulps = 0; ulps < k % 4; ++ulps) b.hi[0] = std::nextafter(b.hi[0], INFINITY);
        std::vector<std::array<double, 3>> samples;
        for (double x = b.lo[0]; x <= b.hi[0]; x = std::nextafter(x, INFINITY))
          samples.push_back({x, 0, 0});
        failures += CheckBox(*eq, Bound(ie, b), b, samples, f + " (" + ModeName(mode) + ")");
      }
    }
  }
}

// Every instruction set the processor has gives the bounds of the baseline one, bit for
// bit, over boxes that take the vector path and boxes that do not.
TEST(Interval, EveryInstructionSetGivesTheSameBounds) {
  const char* const kPrograms[] = {
      "x*y-z/(x+2)+min(x,y)-max(y,z)+sqrt(x)+abs(y)+floor(z)+ceil(x)+x^2+y^3+z^4-(-x)",
      "(sqrt(x^2+y^2)-6)^2+z^2-6.25",
      "sin(x)*cos(y)+sin(y)*cos(z)+sin(z)*cos(x)",
      "x/y",
      "1/(x*y-z)",
      "x^6+y^7-z^(-5)+(x*y)^11-x^(-8)"};
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> u(-3.0, 3.0);
  constexpr std::size_t kBoxes = 300;
  std::vector<double> lo[3], hi[3];
  for (int a = 0; a < 3; ++a) {
    for (std::size_t i = 0; i < kBoxes; ++i) {
      const double p = u(rng), q = u(rng);
      lo[a].push_back(std::min(p, q));
      // Boxes 0, 17, 34 and so on, 18 of the 300, are infinite upwards on all three axes and sit
      // among finite neighbours in the same batch.
      hi[a].push_back(i % 17 == 0 ? INFINITY : std::max(p, q));
    }
  }
  const IntervalEvaluator::Boxes boxes{lo[0].data(), hi[0].data(), lo[1].data(),
                                       hi[1].data(), lo[2].data(), hi[2].data()};
  for (const char* f : kPrograms) {
    std::vector<double> reference;
    // Pass 0 asks for the baseline, pass 1 sets neither switch and pass 2 asks for AVX-512. The
    // baseline has to run first because it fills the reference that the others are compared with.
    for (int isa = 0; isa < 3; ++isa) {
      auto eq = NewEquation();
      ASSERT_EQ(LoadF(*eq, f), 0);
      BatchOptions o;
      o.baseline = isa == 0;
      o.avx512 = isa == 2;
      eq->SetBatchOptions(o);
      IntervalEvaluator ie;
      ASSERT_TRUE(ie.Bind(*eq));
      std::vector<double> l(kBoxes), h(kBoxes);
      std::vector<std::uint8_t> n(kBoxes);
      ie.Evaluate(boxes, kBoxes, IntervalEvaluator::Bounds{l.data(), h.data(), n.data()});
      // Lower bounds, upper bounds and NaN flags are joined into one array of 900 doubles, so a
      // single comparison covers all three outputs.
      std::vector<double> all = l;
      all.insert(all.end(), h.begin(), h.end());
      for (std::uint8_t v : n) all.push_back(v);
      if (isa == 0) {
        reference = all;
      } else {
        // Bytes are compared rather than values, because == would accept 0 for -0 and would reject
        // two identical NaNs.
        EXPECT_EQ(std::memcmp(all.data(), reference.data(), all.size() * sizeof(double)), 0)
            << f << " on instruction set " << isa;
      }
    }
  }
}

// Covers an evaluator that was never bound, one whose Bind() refused the program, and a bound one
// given a NaN side. Each must fall back to bounds that hold for any result, NaN included, so a
// caller cannot mistake the lack of an answer for a proof.
TEST(Interval, ProgramsWithoutBoundsAreUnbounded) {
  IntervalEvaluator unbound;
  EXPECT_FALSE(unbound.Bounded());
  CEquation eq;
  eq.AppendCell(OpAdd, 0);  // "+" with nothing to add: run point by point
  IntervalEvaluator ie;
  EXPECT_FALSE(ie.Bind(eq));
  const Box b{{0, 0, 0}, {1, 1, 1}};
  for (IntervalEvaluator* e : {&unbound, &ie}) {
    const Result r = Bound(*e, b);
    EXPECT_EQ(r.lo, -INFINITY);
    EXPECT_EQ(r.hi, INFINITY);
    EXPECT_TRUE(r.nan);
  }
  // A box with a NaN side is the whole line.
  auto sphere = NewEquation();
  ASSERT_EQ(LoadF(*sphere, "x^2+1"), 0);
  // This is the evaluator whose Bind() failed above: a refusal must not prevent a later program
  // from being bound.
  ASSERT_TRUE(ie.Bind(*sphere));
  // Only the lower side of x is NaN. With 0 in its place x^2+1 would stay between 1 and 2, so the
  // infinite upper bound below comes from the NaN side and not from the program.
  const Box nanBox{{NAN, 0, 0}, {1, 1, 1}};
  const Result r = Bound(ie, nanBox);
  EXPECT_TRUE(r.nan);
  EXPECT_EQ(r.hi, INFINITY);
}

}  // namespace
