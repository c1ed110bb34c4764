// Evaluation speed of the expression language, in nanoseconds per point, side by side:
//   Evaluate     CEquation::Evaluate() point by point
//   Exact        CEquation::EvaluateBatch() in MathMode::Exact over rows of kRow points,
//                as the plot does
//   Fast         the same in MathMode::Fast (the vector math library)
//   muParser     muParser's Eval() point by point, and its bulk Eval(results, n)
//   C++          the same expression written by hand, built with the project's flags
//   C++ vec      the rows with functions written by hand with AVX2 and the vector math
//                library (the plain C++ for the others, which the compiler vectorizes)
// Each figure is the best of several passes over the same million points. The ratios
// give the goals: Exact within 1.3x of the hand-written C++, Fast within 2x of the
// vectorized C++, and on the polynomial expressions at least 5x faster than muParser.
//
// Then the interval evaluator, ns per box over boxes of a twentieth of the range: each
// pair of rows is one surface written two ways, side by side (an integer power by pow
// against the same power as products), with their ratio.
//
//   orvane_expression_bench [points [passes]]

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/expression_cases.h"
#include "bench/expression_reference.h"
#include "bench/expression_reference_fast.h"
#include "expression/equation.h"
#include "expression/interval/interval_evaluator.h"

#ifdef ORVANE_BENCH_MUPARSER
#include <muParser.h>
#endif

namespace {

constexpr std::size_t kRow = 1024;  // points per EvaluateBatch call
constexpr int kDefaultPasses = 15;

using Clock = std::chrono::steady_clock;

// Runs every method once per pass, interleaved, and keeps each method's best pass, so a
// busy machine slows all columns alike instead of whichever ran during the disturbance.
struct Timer {
  std::size_t points;
  std::vector<double> best;
  template <class F>
  void time(std::size_t method, F&& pass) {
    if (best.size() <= method) best.resize(method + 1, 1e300);
    const auto start = Clock::now();
    pass();
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    best[method] = std::min(best[method], ns / static_cast<double>(points));
  }
};

// Keeps the optimiser from dropping a pass whose results nobody reads.
volatile double sink;

std::size_t countDifferentBits(const std::vector<double>& a, const std::vector<double>& b) {
  std::size_t different = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::memcmp(&a[i], &b[i], sizeof(double)) != 0) ++different;
  }
  return different;
}

#ifdef ORVANE_BENCH_MUPARSER
// Our language's texts for muParser: user constants substituted as parenthesised
// texts (muParser has no per-point constants), pi and e as constants, and the
// functions it lacks.
std::string substituteConstants(const ExpressionCase& c) {
  std::string f = c.f;
  // Constants may refer to lower ones: substitute until no name is left.
  for (int round = 0; round < 9; ++round) {
    std::string next;
    bool changed = false;
    for (std::size_t i = 0; i < f.size(); ++i) {
      if ((f[i] == 'c' || f[i] == 'C') && i + 1 < f.size() && f[i + 1] >= '1' && f[i + 1] <= '8') {
        next += '(';
        next += c.c[f[i + 1] - '1'];
        next += ')';
        ++i;
        changed = true;
      } else {
        next += f[i];
      }
    }
    f = next;
    if (!changed) break;
  }
  return f;
}

double muCeil(double v) { return std::ceil(v); }
double muFloor(double v) { return std::floor(v); }
double muHypot(double a, double b) { return std::hypot(a, b); }

void prepareParser(mu::Parser& parser, const std::string& text) {
  parser.DefineConst("pi", 3.141592653589793238462643383279502884);
  parser.DefineConst("e", 2.718281828459045235360287471352662498);
  parser.DefineFun("ceil", muCeil);
  parser.DefineFun("floor", muFloor);
  parser.DefineFun("hypot", muHypot);
  parser.SetExpr(text);
}
#endif

}  // namespace

// ns per box of IntervalEvaluator::Evaluate() for f, best of `passes`.
double IntervalNanoseconds(const char* f, const std::vector<double> (&lo)[3],
                           const std::vector<double> (&hi)[3], int passes) {
  CEquation eq;
  if (eq.LoadProgram(f, "32", "48", "18", "1", "1", "1", "1", "1") != 0) return -1;
  IntervalEvaluator ie;
  if (!ie.Bind(eq)) return -1;
  const std::size_t n = lo[0].size();
  std::vector<double> l(n), h(n);
  std::vector<std::uint8_t> nan(n);
  const IntervalEvaluator::Boxes boxes{lo[0].data(), hi[0].data(), lo[1].data(),
                                       hi[1].data(), lo[2].data(), hi[2].data()};
  double best = 1e300;
  for (int p = 0; p < passes; ++p) {
    const auto t0 = std::chrono::steady_clock::now();
    ie.Evaluate(boxes, n, IntervalEvaluator::Bounds{l.data(), h.data(), nan.data()});
    const double ns =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    best = std::min(best, ns / static_cast<double>(n));
  }
  return best;
}

void IntervalRows(const std::vector<double>& x, const std::vector<double>& y,
                  const std::vector<double>& z, int passes) {
  struct Pair {
    const char* name;
    const char* power;
    const char* products;
  };
  const Pair kPairs[] = {
      {"Chmutov Sextic", "C1*(x^6+y^6+z^6)-C2*(x^4+y^4+z^4)+C3*(x^2+y^2+z^2)-2",
       "C1*((x^2)^3+(y^2)^3+(z^2)^3)-C2*(x^4+y^4+z^4)+C3*(x^2+y^2+z^2)-2"},
      {"odd powers", "x^5+y^7-z^9-1", "x^4*x+(y^2)^3*y-(z^4)^2*z-1"},
  };
  const std::size_t n = std::min<std::size_t>(x.size(), 1u << 16);
  std::vector<double> lo[3], hi[3];
  const std::vector<double>* axes[3] = {&x, &y, &z};
  for (int a = 0; a < 3; ++a) {
    for (std::size_t i = 0; i < n; ++i) {
      lo[a].push_back((*axes[a])[i]);
      hi[a].push_back((*axes[a])[i] + 0.3);
    }
  }
  std::printf("\ninterval bounds, ns per box (%zu boxes)   %10s %10s %7s\n", n, "x^n", "products",
              "ratio");
  for (const Pair& p : kPairs) {
    const double a = IntervalNanoseconds(p.power, lo, hi, passes);
    const double b = IntervalNanoseconds(p.products, lo, hi, passes);
    std::printf("%-40s %10.1f %10.1f %7.2f\n", p.name, a, b, a / b);
  }
}

int main(int argc, char** argv) {
  // muParser's bulk mode is parallel with OpenMP; measure it on one thread. libgomp reads
  // the variable when it is loaded, so set it and start again.
  const char* threads = std::getenv("OMP_NUM_THREADS");
  if (threads == nullptr || std::strcmp(threads, "1") != 0) {
    setenv("OMP_NUM_THREADS", "1", 1);
    execv("/proc/self/exe", argv);
    std::fprintf(stderr, "warning: could not restart with OMP_NUM_THREADS=1\n");
  }

  const std::size_t n = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : (1u << 20);
  const int passes = argc > 2 ? std::atoi(argv[2]) : kDefaultPasses;
  if (n < kRow || passes < 1) {
    std::fprintf(stderr, "usage: %s [points >= %zu [passes]]\n", argv[0], kRow);
    return 2;
  }
  std::mt19937_64 gen(42);
  std::uniform_real_distribution<double> coordinate(-3.0, 3.0);
  std::vector<double> x(n), y(n), z(n);
  for (std::size_t i = 0; i < n; ++i) {
    x[i] = coordinate(gen);
    y[i] = coordinate(gen);
    z[i] = coordinate(gen);
  }
  std::vector<double> single(n), batch(n), fast(n), hand(n), handFast(n), mu(n), muBulk(n);
  __builtin_cpu_init();
  const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");

  std::printf("%zu points, batch rows of %zu, best of %d passes, ns per point, %u cores%s\n\n", n,
              kRow, passes, std::thread::hardware_concurrency(),
              avx2 ? "" : " (no AVX2: no C++ vec column)");
  std::printf("%-19s %8s %7s %7s %8s %8s %7s %7s  %9s %8s %8s\n", "expression", "Evaluate", "Exact",
              "Fast", "muParser", "mu bulk", "C++", "C++ vec", "Exact/C++", "Fast/vec", "mu/Exact");

  auto eq = std::make_unique<CEquation>();
  auto eqFast = std::make_unique<CEquation>();
  BatchOptions exact;
  exact.math = MathMode::Exact;
  eq->SetBatchOptions(exact);
  BatchOptions fastOptions;
  fastOptions.math = MathMode::Fast;
  eqFast->SetBatchOptions(fastOptions);
  int failures = 0;
  constexpr std::size_t caseCount = sizeof kExpressionCases / sizeof kExpressionCases[0];
  static_assert(sizeof reference::kKernels / sizeof reference::kKernels[0] == caseCount,
                "one hand-written kernel per expression, in the same order");
  for (std::size_t k = 0; k < caseCount; ++k) {
    const ExpressionCase& c = kExpressionCases[k];
    if (eq->LoadProgram(c.f, c.c[0], c.c[1], c.c[2], c.c[3], c.c[4], c.c[5], c.c[6], c.c[7]) != 0) {
      std::printf("%-20s %s\n", c.name, eq->StatusText);
      ++failures;
      continue;
    }
    *eqFast = *eq;  // a copy: the program, and the options set below
    eqFast->SetBatchOptions(fastOptions);
    const reference::Kernel kernel = reference::kKernels[k];
    const reference_fast::Kernel kernelFast = avx2 ? reference_fast::Find(k) : nullptr;
    Timer timer{n, {}};
    enum { kEvaluate, kBatch, kFast, kHand, kHandFast, kMu, kMuBulk };
#ifdef ORVANE_BENCH_MUPARSER
    // muParser gets our texts with the user constants substituted.
    std::unique_ptr<mu::Parser> parser, bulk;
    double px = 0, py = 0, pz = 0;
    try {
      const std::string text = substituteConstants(c);
      parser = std::make_unique<mu::Parser>();
      prepareParser(*parser, text);
      parser->DefineVar("x", &px);
      parser->DefineVar("y", &py);
      parser->DefineVar("z", &pz);
      parser->Eval();
      bulk = std::make_unique<mu::Parser>();
      prepareParser(*bulk, text);
      bulk->DefineVar("x", x.data());
      bulk->DefineVar("y", y.data());
      bulk->DefineVar("z", z.data());
    } catch (const mu::Parser::exception_type& error) {
      std::printf("  muParser: %s\n", error.GetMsg().c_str());
      parser.reset();
      bulk.reset();
    }
#endif
    for (int pass = 0; pass < passes; ++pass) {
      timer.time(kEvaluate, [&] {
        for (std::size_t i = 0; i < n; ++i) single[i] = eq->Evaluate(x[i], y[i], z[i]);
      });
      timer.time(kBatch, [&] {
        for (std::size_t first = 0; first < n; first += kRow) {
          const std::size_t count = std::min(kRow, n - first);
          eq->EvaluateBatch(&x[first], &y[first], &z[first], &batch[first], count);
        }
      });
      timer.time(kFast, [&] {
        for (std::size_t first = 0; first < n; first += kRow) {
          const std::size_t count = std::min(kRow, n - first);
          eqFast->EvaluateBatch(&x[first], &y[first], &z[first], &fast[first], count);
        }
      });
      timer.time(kHand, [&] { kernel(x.data(), y.data(), z.data(), hand.data(), n); });
      if (kernelFast != nullptr) {
        timer.time(kHandFast,
                   [&] { kernelFast(x.data(), y.data(), z.data(), handFast.data(), n / 4 * 4); });
      }
#ifdef ORVANE_BENCH_MUPARSER
      if (parser) {
        timer.time(kMu, [&] {
          for (std::size_t i = 0; i < n; ++i) {
            px = x[i];
            py = y[i];
            pz = z[i];
            mu[i] = parser->Eval();
          }
        });
        timer.time(kMuBulk, [&] { bulk->Eval(muBulk.data(), static_cast<int>(n)); });
      }
#endif
      sink = single[n / 2] + batch[n / 3] + fast[n / 5] + hand[n / 4] + mu[n / 5] + muBulk[n / 6] +
             handFast[n / 7];
    }
    timer.best.resize(kMuBulk + 1, NAN);
    const double tEval = timer.best[kEvaluate], tBatch = timer.best[kBatch];
    const double tFast = timer.best[kFast];
    const double tHand = timer.best[kHand], tMu = timer.best[kMu], tMuBulk = timer.best[kMuBulk];
    const double tHandFast = kernelFast != nullptr ? timer.best[kHandFast] : tHand;
#ifdef ORVANE_BENCH_MUPARSER
    // muParser computes its own way (e.g. pow for "^"): only close values are expected.
    for (std::size_t i = 0; parser && i < n; i += 997) {
      if (!(std::fabs(mu[i] - single[i]) <= 1e-9 * (1.0 + std::fabs(single[i])))) {
        std::printf("  muParser differs on %s at %zu: %.17g vs %.17g\n", c.name, i, mu[i],
                    single[i]);
        break;
      }
    }
#endif

    std::printf("%-19s %8.2f %7.2f %7.2f %8.2f %8.2f %7.2f %7.2f  %9.2f %8.2f %8.2f%s\n", c.name,
                tEval, tBatch, tFast, tMu, tMuBulk, tHand, tHandFast, tBatch / tHand,
                tFast / tHandFast, tMu / tBatch, c.polynomial ? "  (polynomial)" : "");
    // Exact and the plain C++ must give Evaluate()'s bits; Fast the vectorized C++'s
    // (the same library functions after the same operations).
    const std::size_t batchDiff = countDifferentBits(single, batch);
    const std::size_t handDiff = countDifferentBits(single, hand);
    std::size_t fastDiff = 0;
    if (kernelFast != nullptr) {
      for (std::size_t i = 0; i < n / 4 * 4; ++i) {
        if (std::memcmp(&fast[i], &handFast[i], sizeof(double)) != 0) ++fastDiff;
      }
    } else {
      fastDiff = countDifferentBits(single, fast);
    }
    if (batchDiff != 0 || handDiff != 0 || fastDiff != 0) {
      std::printf("  different bits: exact %zu, C++ %zu, fast %zu of %zu points\n", batchDiff,
                  handDiff, fastDiff, n);
      if (batchDiff != 0 || fastDiff != 0) ++failures;
    }
  }
  IntervalRows(x, y, z, passes);
  return failures == 0 ? 0 : 1;
}
