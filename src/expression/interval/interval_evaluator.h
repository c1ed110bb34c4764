#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "expression/interval/interval_kernel_table.h"

class CEquation;

// Bounds of F over boxes: the interval evaluator of a compiled program.
//
// Bind() takes a CEquation's program as it stands, with the user constants it reads as
// they are now (those it computes are computed over the box like F), and the instruction
// set its batch options choose. Evaluate() then gives, for each box [xLo, xHi] x
// [yLo, yHi] x [zLo, zHi], bounds lo <= hi and a NaN flag such that the value the point
// evaluator gives at every point (x, y, z) of the box (CEquation::Evaluate(), or
// EvaluateBatch() in either math mode, rounding included) lies in [lo, hi], or is
// not-a-number only where the flag is set. So a box whose bounds exclude zero, without
// the flag, has the sign of its bounds at every sample inside it (SignOf()). How each
// operation is bounded, and by how much the library functions are widened, is told in
// interval_functions.h.
//
// A program with a "rand" cell is bounded over the whole range of the sequence (0 to
// 32767); its bounds hold, but a caller that skips evaluating points changes the values
// the later points draw. A program EvaluateBatch() runs point by point (one that reads a
// stack slot it did not write, see batch::Lower()) has no bounds: every box is
// unbounded, [-inf, inf] with the flag.
//
// Threads: one evaluator per thread. Binding allocates (the buffers); evaluating does
// not. Nothing refers back to the CEquation after Bind().
class IntervalEvaluator {
 public:
  // The boxes of one Evaluate() call, box i at index i of every array. A box with a NaN
  // bound, or with a lower bound above its upper one, is taken as the whole line.
  struct Boxes {
    const double* xLo;
    const double* xHi;
    const double* yLo;
    const double* yHi;
    const double* zLo;
    const double* zHi;
  };
  // Where the bounds go, box i at index i: lo[i] <= hi[i]; mayBeNaN[i] is 1 or 0.
  struct Bounds {
    double* lo;
    double* hi;
    std::uint8_t* mayBeNaN;
  };
  enum class Sign : std::int8_t {
    Negative = -1,  // F < 0 at every point of the box
    Unknown = 0,    // zero, both signs or NaN may occur
    Positive = 1,   // F > 0 at every point of the box
  };

  IntervalEvaluator();
  ~IntervalEvaluator();
  IntervalEvaluator(const IntervalEvaluator&) = delete;
  IntervalEvaluator& operator=(const IntervalEvaluator&) = delete;
  IntervalEvaluator(IntervalEvaluator&&) noexcept;
  IntervalEvaluator& operator=(IntervalEvaluator&&) noexcept;

  // Binds eq's program and constants as described above, replacing any earlier one.
  // Returns true, or false for a program without bounds (see above).
  bool Bind(const CEquation& eq);

  // True after a Bind() that returned true.
  bool Bounded() const { return bounded_; }

  // The bounds of F over n boxes. Before any Bind(), every box is unbounded.
  void Evaluate(const Boxes& boxes, std::size_t n, const Bounds& out);

  // The proven sign of F over each of n boxes: out[i] is the Sign's value, -1, 0 or 1.
  void Signs(const Boxes& boxes, std::size_t n, signed char* out);

  // The sign bounds prove: Positive for lo > 0, Negative for hi < 0, both without NaN.
  static Sign SignOf(double lo, double hi, bool mayBeNaN) {
    if (mayBeNaN) return Sign::Unknown;
    return lo > 0.0 ? Sign::Positive : hi < 0.0 ? Sign::Negative : Sign::Unknown;
  }

 private:
  struct Step {
    interval::Kernel kernel;
    std::uint32_t dest, a, b;  // slots
  };
  // A slot: the three arrays of one value over a chunk.
  double* loOf(std::uint32_t slot) { return &buffers_[(slot * 3 + 0) * interval::kChunk]; }
  double* hiOf(std::uint32_t slot) { return &buffers_[(slot * 3 + 1) * interval::kChunk]; }
  double* nanOf(std::uint32_t slot) { return &buffers_[(slot * 3 + 2) * interval::kChunk]; }
  void runChunk(const Boxes& boxes, std::size_t first, std::size_t count, const Bounds& out);

  bool bounded_ = false;
  std::vector<Step> steps_;
  std::uint32_t result_ = 0;
  std::vector<double> buffers_;
};
