#include "expression/equation.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "expression/batch/batch_evaluator.h"

CEquation::CEquation() {
  // UserConstants are left as they are until the first LoadProgram(); zero them anyway
  // so that reading them early is defined.
  std::memset(UserConstants, 0, sizeof UserConstants);
  Reset();
  StatusText[0] = '\0';
}

CEquation::~CEquation() = default;

// The program's fields are plain arrays and counters; the batch evaluator (its plan,
// buffers and machine code) is not copied: the copy makes its own when it first needs
// it, so the two never share memory they write.
CEquation::CEquation(const CEquation& other) { *this = other; }

CEquation& CEquation::operator=(const CEquation& other) {
  if (this == &other) return *this;
  std::memcpy(UserConstants, other.UserConstants, sizeof UserConstants);
  ValueTop = other.ValueTop;
  OperatorTop = other.OperatorTop;
  CallTop = other.CallTop;
  ArgCount = other.ArgCount;
  ArgsRequired = other.ArgsRequired;
  ArgHasOperand = other.ArgHasOperand;
  CellCount = other.CellCount;
  std::memcpy(ValueStack, other.ValueStack, sizeof ValueStack);
  std::memcpy(ConstantPool, other.ConstantPool, sizeof ConstantPool);
  std::memcpy(CellOpcode, other.CellOpcode, sizeof CellOpcode);
  std::memcpy(CellOperand, other.CellOperand, sizeof CellOperand);
  std::memcpy(OperatorStack, other.OperatorStack, sizeof OperatorStack);
  std::memcpy(CallStack, other.CallStack, sizeof CallStack);
  std::memcpy(StatusText, other.StatusText, sizeof StatusText);
  WarningCount = other.WarningCount;
  std::memcpy(Warnings, other.Warnings, sizeof Warnings);
  batchOptions_ = other.batchOptions_;
  batch_.reset();
  return *this;
}

CEquation::CEquation(CEquation&& other) noexcept : CEquation(static_cast<const CEquation&>(other)) {
  batch_ = std::move(other.batch_);
}

CEquation& CEquation::operator=(CEquation&& other) noexcept {
  if (this == &other) return *this;
  *this = static_cast<const CEquation&>(other);
  batch_ = std::move(other.batch_);
  return *this;
}

void CEquation::EvaluateBatch(const double* x, const double* y, const double* z, double* out,
                              std::size_t n) {
  if (n == 0) return;
  if (!batch_) batch_ = std::make_unique<BatchEvaluator>();
  batch_->Run(*this, x, y, z, out, n);
}

void CEquation::SetBatchOptions(const BatchOptions& options) { batchOptions_ = options; }

bool CEquation::UsesRandom() const {
  for (unsigned i = 0; i < CellCount; ++i) {
    if (CellOpcode[i] == OpRand) return true;
  }
  return false;
}

void CEquation::Reset() {
  CellCount = 0;
  ValueTop = 0;
  OperatorTop = 0;
  CallTop = 0;
  ArgCount = 0;
  ArgsRequired = 0;
  ArgHasOperand = 0;
  std::memset(ValueStack, 0, sizeof ValueStack);
  std::memset(ConstantPool, 0, sizeof ConstantPool);
  std::memset(CellOpcode, 0, sizeof CellOpcode);
  std::memset(CellOperand, 0, sizeof CellOperand);
  std::memset(OperatorStack, 0, sizeof OperatorStack);
  std::memset(CallStack, 0, sizeof CallStack);
}

int CEquation::AppendCell(int kind, int operand) {
  if (CellCount >= kMaxCells) return 1;
  if (kind == OpOpenParen || kind == OpCloseParen || kind == OpComma) return 0;

  const bool lastIsNumber = CellCount > 0 && CellOpcode[CellCount - 1] == OpNumber;
  if (kind == OpPower && lastIsNumber) {
    // The cell before "^" is the last cell of the exponent; a lone number 2, 3 or 4
    // (within 1e-10) turns the power into plain multiplications. Its pool slot stays
    // taken.
    const double v = ConstantPool[CellOperand[CellCount - 1]];
    int folded = 0;
    if (std::fabs(v - 2.0) < 1e-10) {
      folded = OpSquare;
    } else if (std::fabs(v - 3.0) < 1e-10) {
      folded = OpCube;
    } else if (std::fabs(v - 4.0) < 1e-10) {
      folded = OpFourth;
    }
    if (folded != 0) {
      CellOpcode[CellCount - 1] = static_cast<std::uint8_t>(folded);
      CellOperand[CellCount - 1] = 0;
      return 0;
    }
  }
  if (kind >= OpStoreC1 && kind < OpStoreC1 + 8 && lastIsNumber) {
    // A user constant whose whole code is one number costs nothing at evaluation time.
    UserConstants[kind - OpStoreC1] = ConstantPool[CellOperand[CellCount - 1]];
    --CellCount;
    CellOpcode[CellCount] = 0;
    CellOperand[CellCount] = 0;
    return 0;
  }
  CellOpcode[CellCount] = static_cast<std::uint8_t>(kind);
  CellOperand[CellCount] = static_cast<std::uint8_t>(operand);
  ++CellCount;
  return 0;
}
