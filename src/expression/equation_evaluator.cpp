#include "expression/cell_math.h"
#include "expression/equation.h"
#include "expression/random_sequence.h"

namespace cm = cell_math;

// The stack machine. Values live in slots 1..ValueTop; slot 0 is a scratch slot that a
// two-operand cell writes when it finds fewer than two values, so a degenerate program
// ('x+', '*x') never reads or writes outside the stack. A push at the top (200) rewrites
// slot 200. The compiler rejects programs that would need either of these, but programs
// built cell by cell with AppendCell() may still do so.
double CEquation::Evaluate(double x, double y, double z) {
  double* const s = ValueStack;
  int top = 0;
  auto push = [&](double v) {
    if (top < kMaxStack) ++top;
    s[top] = v;
  };
  auto pop2 = [&]() {
    if (top >= 1) --top;
  };

  const unsigned count = CellCount;
  for (unsigned i = 0; i < count; ++i) {
    const unsigned op = CellOpcode[i];
    switch (op) {
      case OpNumber:
        push(ConstantPool[CellOperand[i]]);
        break;
      case OpAdd:
        pop2();
        s[top] = cm::add(s[top], s[top + 1]);
        break;
      case OpSubtract:
        pop2();
        s[top] = cm::subtract(s[top], s[top + 1]);
        break;
      case OpMultiply:
        pop2();
        s[top] = cm::multiply(s[top], s[top + 1]);
        break;
      case OpDivide:
        pop2();
        s[top] = cm::divide(s[top], s[top + 1]);
        break;
      case OpPower:
        pop2();
        s[top] = cm::power(s[top], s[top + 1]);
        break;
      case OpSquare:
        s[top] = cm::square(s[top]);
        break;
      case OpCube:
        s[top] = cm::cube(s[top]);
        break;
      case OpFourth:
        s[top] = cm::fourth(s[top]);
        break;
      case OpNegate:
        s[top] = cm::negate(s[top]);
        break;
      case OpPi:
        push(cm::kPi);
        break;
      case OpE:
        push(cm::kE);
        break;
      case OpX:
        push(x);
        break;
      case OpY:
        push(y);
        break;
      case OpZ:
        push(z);
        break;
      case OpC1:
      case OpC1 + 1:
      case OpC1 + 2:
      case OpC1 + 3:
      case OpC1 + 4:
      case OpC1 + 5:
      case OpC1 + 6:
      case OpC1 + 7:
        push(UserConstants[op - OpC1]);
        break;
      case OpStoreC1:
      case OpStoreC1 + 1:
      case OpStoreC1 + 2:
      case OpStoreC1 + 3:
      case OpStoreC1 + 4:
      case OpStoreC1 + 5:
      case OpStoreC1 + 6:
      case OpStoreC1 + 7:
        pop2();
        UserConstants[op - OpStoreC1] = s[top + 1];
        break;
      case OpSqrt:
        s[top] = cm::squareRoot(s[top]);
        break;
      case OpAbs:
        s[top] = cm::absolute(s[top]);
        break;
      case OpSin:
        s[top] = std::sin(s[top]);
        break;
      case OpCos:
        s[top] = std::cos(s[top]);
        break;
      case OpTan:
        s[top] = std::tan(s[top]);
        break;
      case OpAsin:
        s[top] = cm::arcSine(s[top]);
        break;
      case OpAcos:
        s[top] = cm::arcCosine(s[top]);
        break;
      case OpAtan:
        s[top] = std::atan(s[top]);
        break;
      case OpSinh:
        s[top] = std::sinh(s[top]);
        break;
      case OpCosh:
        s[top] = std::cosh(s[top]);
        break;
      case OpTanh:
        s[top] = std::tanh(s[top]);
        break;
      case OpExp:
        s[top] = std::exp(s[top]);
        break;
      case OpLn:
        s[top] = cm::naturalLog(s[top]);
        break;
      case OpLog10:
        s[top] = cm::log10(s[top]);
        break;
      case OpCeil:
        s[top] = std::ceil(s[top]);
        break;
      case OpFloor:
        s[top] = std::floor(s[top]);
        break;
      case OpRand:
        push(static_cast<double>(random_sequence::next()));
        break;
      case OpMin:
        pop2();
        s[top] = cm::minimum(s[top], s[top + 1]);
        break;
      case OpMax:
        pop2();
        s[top] = cm::maximum(s[top], s[top + 1]);
        break;
      case OpAtan2:
        pop2();
        s[top] = cm::arcTangent2(s[top], s[top + 1]);
        break;
      case OpHypot:
        pop2();
        s[top] = cm::hypotenuse(s[top], s[top + 1]);
        break;
      default:
        break;  // "(" ")" "," and opcodes of 55 and more are skipped
    }
  }
  ValueTop = top;
  return s[1];
}
