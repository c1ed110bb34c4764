#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "expression/batch_options.h"
#include "expression/token_table.h"

class BatchEvaluator;

// One compiled plot equation: the nine texts F, C1..C8 turned into a single postfix
// program (the code of C1 and its store cell, ..., the code of C8 and its store cell,
// then the code of F), with its constant pool and the fixed stacks of the compiler and
// the evaluator. Compiling and Evaluate() never allocate; the batch evaluator lives on
// the heap, made on the first EvaluateBatch().
//
// Threads: not thread-safe and not reentrant; one object per thread that evaluates. A
// copy is a fully independent object (the program, the constants, the stacks and the
// batch options; its batch evaluator is made afresh on its first EvaluateBatch()), so
// each worker thread may evaluate its own copy while the original is used elsewhere.
// What the objects still share is the process-wide random sequence of "rand": a
// program for which UsesRandom() is true must be evaluated by one thread, in the order
// of the points, to give the values of a point-by-point run.
class CEquation {
 public:
  // Limits of one program. Each is enforced by the compiler with a message of its own.
  static constexpr unsigned kMaxCells = 1000;
  static constexpr int kMaxConstants = 255;  // constant-pool slots 1..255
  static constexpr int kMaxNameLength = 98;  // characters in one name or number
  static constexpr int kMaxStack = 200;      // operator, call and value stacks
  static constexpr int kMaxWarnings = 8;     // warnings kept from one LoadProgram()
  static constexpr int kWarningSize = 200;   // characters of one warning, with its zero
  static constexpr int kListingBufferSize = 200;
  // Points evaluated per dispatch of an operation in EvaluateBatch.
  static constexpr std::size_t kBatchChunk = 64;

  struct OperatorEntry {
    std::int32_t Kind;     // token code: 1 "(", 3 argument barrier, 56 call, or an operator
    std::int32_t Operand;  // the function's opcode for a CallMarker entry, else 0
  };
  struct CallState {
    std::uint8_t SavedArgCount;
    std::uint8_t SavedArgsRequired;
    std::uint8_t SavedArgHasOperand;
  };

  // Performs Reset() and empties StatusText. UserConstants stay unset until the first
  // LoadProgram().
  CEquation();
  ~CEquation();
  CEquation(const CEquation& other);
  CEquation& operator=(const CEquation& other);
  CEquation(CEquation&& other) noexcept;
  CEquation& operator=(CEquation&& other) noexcept;

  // Empties the program and every stack and counter. Leaves UserConstants and
  // StatusText alone.
  void Reset();

  // Compiles F and C1..C8 (in the order f, c1, ..., c8), replacing any previous
  // program. Returns 0 with "Ok" in StatusText; 1 with "LoadProgram() called with null
  // pointer" when a pointer is null (the previous program then stays); otherwise the
  // 1-based error column in the failing text, with "[F @ Col:n] message" or
  // "[Cn @ Col:n] message" in StatusText and an empty program.
  int LoadProgram(const char* f, const char* c1, const char* c2, const char* c3, const char* c4,
                  const char* c5, const char* c6, const char* c7, const char* c8);

  // Runs the whole program for one point and returns slot 1 of the value stack. Never
  // fails: division by zero or not-a-number gives 1e10, sqrt of a negative value 0,
  // ln/log10 at or below 0 give 0, asin/acos clamp their argument to -1..1. Rewrites
  // the user constants that are expressions.
  double Evaluate(double x, double y, double z);

  // Evaluates the program at n points (x[i], y[i], z[i]) into out[i]. `out` may be one
  // of the input arrays (the same pointer, not a shifted part of it). In MathMode::Exact the values
  // are those of n calls of Evaluate() in order, bit for bit; in MathMode::Fast (the default) the
  // functions of batch_options.h come from a vectorized math library (the same bits on every run,
  // every batch size and every thread count). In both modes the user constants, the
  // value stack and the random sequence end up as n calls of Evaluate() leave them.
  // Degenerate programs (stack underflow or overflow, stale stack slots, several rand
  // cells) are run point by point through Evaluate(). The plan is kept from call to
  // call while the program, the constants it reads and the options are unchanged;
  // planning may allocate, evaluating allocates nothing.
  void EvaluateBatch(const double* x, const double* y, const double* z, double* out, std::size_t n);

  // The options of later EvaluateBatch() calls (batch_options.h); the next call plans
  // again when they differ from the current ones.
  void SetBatchOptions(const BatchOptions& options);
  const BatchOptions& GetBatchOptions() const { return batchOptions_; }

  // True when the program contains a "rand" cell: its values depend on the order in
  // which points are evaluated (one sequence for the whole process).
  bool UsesRandom() const;

  // Writes the listing line of cell `index` ("0003: sin;", "0001: 4.000000;") into
  // `buffer`, which must hold kListingBufferSize (200) characters, and returns 0; returns
  // 1 and leaves the buffer alone when index >= CellCount. The line always fits.
  int GetListingLine(unsigned index, char* buffer) const;

  // Appends one cell, folding "^" after a number 2, 3 or 4 into "^2".."^4" and a store
  // after a number into UserConstants. Kinds 1, 2 and 3 are accepted and dropped.
  // Returns 1 (and changes nothing) when the program already holds kMaxCells cells.
  int AppendCell(int kind, int operand);

  // The program's state: its constants and the tops and counts of its stacks.
  double UserConstants[8];
  std::int32_t ValueTop;
  std::int32_t OperatorTop;
  std::int32_t CallTop;
  std::uint8_t ArgCount;
  std::uint8_t ArgsRequired;
  std::uint8_t ArgHasOperand;
  std::uint32_t CellCount;
  double ValueStack[kMaxStack + 1];        // slot 0 scratch, 1..200 values
  double ConstantPool[kMaxConstants + 1];  // slot 0 never filled
  std::uint8_t CellOpcode[kMaxCells];
  std::uint8_t CellOperand[kMaxCells];
  OperatorEntry OperatorStack[kMaxStack + 1];  // entries in 1..200
  CallState CallStack[kMaxStack + 1];          // states in 1..200
  char StatusText[128];

  // Beside the result and StatusText, which stay as they are: what LoadProgram() found
  // that compiles but is very likely a mistake, the first kMaxWarnings of it, each with
  // its place and what the text is read as, e.g. "[F @ Col:1] '2x' is read as the number
  // 2 and the rest of it is ignored (write '*' for a product)". None after an error.
  int WarningCount = 0;
  char Warnings[kMaxWarnings][kWarningSize] = {};

 private:
  friend class BatchEvaluator;
  // Evaluate() for one point; with `drawn` a "rand" cell pushes *drawn instead of
  // drawing from the sequence (the batch evaluator's last point, whose value it drew).
  double evaluatePoint(double x, double y, double z, const double* drawn);

  BatchOptions batchOptions_;
  std::unique_ptr<BatchEvaluator> batch_;
};
