#include <locale.h>

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "expression/equation.h"

// The compiler: a character scanner feeding a shunting-yard loop. Pending operators,
// parentheses and open calls live on CEquation::OperatorStack, the argument state of
// enclosing calls on CEquation::CallStack; finished cells go out through AppendCell().
// The first error stops the whole LoadProgram().

namespace {

// Messages, each with an example text that raises it.
constexpr const char* kNullPointer = "LoadProgram() called with null pointer";
// a name of 99 characters
constexpr const char* kTooManyCharacters = "Unrecognized operand; too many characters";
// 'foo', 'neg(x)', 'sin x' (read as the name 'sinx')
constexpr const char* kUnrecognized = "Unrecongnized operand";
// a 256th number in the nine texts
constexpr const char* kTooManyConstants = "Too many constants";
// C2 = 'c3'
constexpr const char* kConstantOrder = "C%d cannot use C%d";
// 'sin', 'sin+x'
constexpr const char* kMissingCallParen = "Missing open parenthesis for function call";
// 'x)'
constexpr const char* kMissingOpening = "Missing opening parenthesis";
// 'min(x)', 'rand(1)'
constexpr const char* kArity = "Function %s( ) requires %d parameter(s)";
// 'x,y'
constexpr const char* kImproperComma = "Improper use of comma";
// 'sin(x,y)', 'min(,x)'
constexpr const char* kTooManyParameters = "Too many function parameters";
// 'x*-y', '--x'
constexpr const char* kAdjacentOperators = "Two adjacent operators";
// '(x', 'sin(x', 'min((x,y)'
constexpr const char* kMissingClosing = "Missing closing parenthesis";
// A program that would need more than 1000 cells, e.g. 'x+x+x+...' with 501 terms.
constexpr const char* kTooManyCells = "Equation too long; the program is limited to 1000 cells";
// More than 200 pending parentheses, operators and calls, e.g. 201 '(' in a row.
constexpr const char* kTooDeep = "Equation nested too deeply; the limit is 200 open levels";
// More than 200 values waiting on the evaluation stack, e.g. 'x(x)(x)...' 201 times.
constexpr const char* kStackTooDeep = "Equation needs more than 200 stack values";

// Warnings: texts that compile with "Ok" but are very likely mistakes. Each names what
// the text is read as, after the same "[F @ Col:n] " prefix as an error.
// 'x^2+y^2+z^2-', 'x+', '(x*)'
constexpr const char* kWarnNoRightOperand = "'%c' has nothing after it and is dropped: read as %s";
// '*x', '(/x)'
constexpr const char* kWarnNoLeftOperand = "'%c' has nothing before it and is dropped: read as %s";
// '2x', '1e-3' (its '1e' is read as 1, then 3 is subtracted)
constexpr const char* kWarnNumberPrefix =
    "'%s' is read as the number %s and the rest of it is ignored (write '*' for a product)";
// '2(x+1)', 'x(y)', '(x)(y)', '(x)2'
constexpr const char* kWarnTwoValues =
    "No operator before '%s': read as two separate values (write '*' for a product)";
// F = ''
constexpr const char* kWarnEmptyEquation = "The equation is empty: nothing is drawn";
// C2 = '' with F = 'x-c2'
constexpr const char* kWarnEmptyConstant =
    "C%d is empty but used: its value is left over from what was computed before it";
// Longest text quoted after "read as"; longer ones are cut and end in "...".
constexpr std::size_t kMaxQuotedText = 60;

// The precedence level of a pending kind. The separators and CallMarker are barriers of
// level 1; so is every kind not named here.
int levelOf(int kind) {
  switch (kind) {
    case OpNumber:
    case OpSquare:
    case OpCube:
    case OpFourth:
      return 0;
    case OpAdd:
    case OpSubtract:
      return 2;
    case OpMultiply:
    case OpDivide:
      return 3;
    case OpPower:
      return 4;
    case OpNegate:
      return 5;
    default:
      return 1;  // OpOpenParen, OpCloseParen, OpComma, CallMarker
  }
}

int delimiterCode(char c) {
  switch (c) {
    case '\0':
      return EndOfText;
    case '(':
      return OpOpenParen;
    case ')':
      return OpCloseParen;
    case ',':
      return OpComma;
    case '+':
      return OpAdd;
    case '-':
      return OpSubtract;
    case '*':
      return OpMultiply;
    case '/':
      return OpDivide;
    case '^':
      return OpPower;
    default:
      return -1;
  }
}

bool isBlank(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsIgnoringCase(const char* name, const char* text) {
  for (; *name != '\0' && *text != '\0'; ++name, ++text) {
    if (lowerAscii(*name) != lowerAscii(*text)) return false;
  }
  return *name == *text;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isOperatorCode(int code) { return (code >= OpAdd && code <= OpPower) || code == OpNegate; }

// Whether a token of this code ends a value: a number, an operand name, a ")".
bool endsValue(int code) {
  return code == OpNumber || (code >= OpPi && code < OpStoreC1) || code == OpCloseParen;
}

// The text without its character at column (1-based), blanks at either end trimmed,
// in quotes and cut to kMaxQuotedText characters: what an operator that is dropped
// leaves. An empty result reads as ''.
void quoteWithout(const char* text, std::size_t column, char* out, std::size_t size) {
  char kept[CEquation::kWarningSize];
  std::size_t n = 0;
  for (std::size_t i = 0; text[i] != '\0' && n + 1 < sizeof kept; ++i)
    if (i + 1 != column) kept[n++] = text[i];
  kept[n] = '\0';
  std::size_t first = 0;
  while (first < n && isBlank(kept[first])) ++first;
  while (n > first && isBlank(kept[n - 1])) --n;
  kept[n] = '\0';
  if (n - first > kMaxQuotedText)
    std::snprintf(out, size, "'%.*s...'", static_cast<int>(kMaxQuotedText), kept + first);
  else
    std::snprintf(out, size, "'%s'", kept + first);
}

// Reads the longest leading decimal number of `text` (digits, an optional point and
// fraction, an optional exponent with digits) as formatted input's "%lf" would, and
// ignores what follows: '2x' reads as 2 and '1e' as 1. Hexadecimal forms and words such
// as "inf" are not numbers here. The conversion runs in the C locale so that a GUI's
// locale can never turn '0.5' into 0.
bool readNumber(const char* text, double* value, std::size_t* consumed) {
  std::size_t n = 0;
  std::size_t digits = 0;
  while (isDigit(text[n])) ++n, ++digits;
  if (text[n] == '.') {
    ++n;
    while (isDigit(text[n])) ++n, ++digits;
  }
  if (digits == 0) return false;
  if (text[n] == 'e' || text[n] == 'E') {
    std::size_t e = n + 1;
    if (isDigit(text[e])) {
      while (isDigit(text[e])) ++e;
      n = e;
    }
  }
  char prefix[CEquation::kMaxNameLength + 2];
  std::memcpy(prefix, text, n);
  prefix[n] = '\0';
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  *value = strtod_l(prefix, nullptr, cLocale);
  *consumed = n;
  return true;
}

class Compiler {
 public:
  explicit Compiler(CEquation& eq) : eq_(eq) {}

  // Compiles one text into the program. Returns false with message() set on an error.
  bool compileText(const char* text, int textIndex);

  const char* message() const { return message_; }
  // Warnings about the texts compiled so far, after all nine: empty constants in use.
  void finishWarnings();
  // The 1-based column of the error in the failing text.
  int column() const {
    if (position_ == 0) return 1;
    return position_ > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(position_);
  }

 private:
  bool fail(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(message_, sizeof message_, format, args);
    va_end(args);
    return false;
  }

  bool resolveName();
  bool actOnDelimiter();
  bool actOnOperator(int kind);
  bool closeCall(const CEquation::OperatorEntry& marker);
  bool finishText();
  bool pushOperator(int kind, int operand);
  bool emit(int kind, int operand);
  void warn(int column, const char* format, ...);
  void warnIfNoRightOperand();

  CEquation& eq_;
  const char* text_ = nullptr;
  std::size_t position_ = 0;  // characters of the text consumed so far
  int textIndex_ = 0;         // 0..7 for C1..C8, 8 for F
  char name_[CEquation::kMaxNameLength + 2] = {};
  int nameLength_ = 0;
  int current_ = 0;
  int previous_ = 0;
  bool firstToken_ = true;
  bool ended_ = false;
  int nextSlot_ = 1;  // runs on across all nine texts
  int depth_ = 0;     // values the evaluation stack holds after the cells so far
  char message_[128] = {};
  std::size_t nameStart_ = 0;       // column of the first character of the name being read
  std::size_t operatorColumn_ = 0;  // column of the last operator acted on
  bool constantEmpty_[8] = {};
  bool constantUsed_[8] = {};
};

bool Compiler::compileText(const char* text, int textIndex) {
  text_ = text;
  textIndex_ = textIndex;
  position_ = 0;
  nameLength_ = 0;
  current_ = 0;
  previous_ = 0;
  firstToken_ = true;
  ended_ = false;
  for (;;) {
    const char c = text_[position_];
    if (isBlank(c)) {
      // Blanks are skipped anywhere, also inside a name: 's in ( x )' is 'sin(x)'.
      ++position_;
      continue;
    }
    const int code = delimiterCode(c);
    if (code < 0) {
      if (nameLength_ == 0) nameStart_ = position_ + 1;
      name_[nameLength_++] = c;
      ++position_;
      if (nameLength_ > CEquation::kMaxNameLength) return fail(kTooManyCharacters);
      continue;
    }
    current_ = code;
    if (nameLength_ > 0) {
      // The delimiter stays unconsumed and is looked at again on the next pass.
      if (!resolveName()) return false;
    } else {
      ++position_;
      if (code == EndOfText) {
        ended_ = true;
        if (!finishText()) return false;
      } else if (!actOnDelimiter()) {
        return false;
      }
    }
    previous_ = current_;
    firstToken_ = false;
    if (ended_) return true;
  }
}

bool Compiler::resolveName() {
  name_[nameLength_] = '\0';
  int row = 0;
  for (int r = 1; r < kTokenRowCount; ++r) {
    if (TokenTable[r].Class == TokenInternal) continue;
    if (equalsIgnoringCase(name_, TokenTable[r].Text)) {
      row = r;
      break;
    }
  }
  nameLength_ = 0;
  if (!firstToken_ && endsValue(previous_))
    warn(static_cast<int>(nameStart_), kWarnTwoValues, name_);

  if (row == 0) {
    double value = 0.0;
    std::size_t consumed = 0;
    if (!readNumber(name_, &value, &consumed)) return fail(kUnrecognized);
    if (name_[consumed] != '\0') {
      char number[CEquation::kMaxNameLength + 2];
      std::snprintf(number, sizeof number, "%.*s", static_cast<int>(consumed), name_);
      warn(static_cast<int>(nameStart_), kWarnNumberPrefix, name_, number);
    }
    if (nextSlot_ > CEquation::kMaxConstants) return fail(kTooManyConstants);
    const int slot = nextSlot_++;
    eq_.ConstantPool[slot] = value;
    eq_.ArgHasOperand = 1;
    current_ = OpNumber;
    return emit(OpNumber, slot);
  }

  const TokenRow& token = TokenTable[row];
  if (token.Opcode >= OpC1 && token.Opcode < OpC1 + 8) constantUsed_[token.Opcode - OpC1] = true;
  if (token.Opcode >= OpC1 && token.Opcode < OpC1 + 8 && textIndex_ < 8) {
    // Cn may use only C1..C(n-1): they are computed before it in every evaluation.
    if (token.Opcode - OpC1 >= textIndex_) {
      return fail(kConstantOrder, textIndex_ + 1, token.Opcode - OpC1 + 1);
    }
  }
  if (token.Class == TokenFunction) {
    if (current_ != OpOpenParen) return fail(kMissingCallParen);
    eq_.ArgHasOperand = 1;  // the call is an operand of the enclosing argument
    if (eq_.CallTop >= CEquation::kMaxStack) return fail(kTooDeep);
    eq_.CallStack[++eq_.CallTop] = {eq_.ArgCount, eq_.ArgsRequired, 1};
    eq_.ArgCount = 0;
    eq_.ArgsRequired = static_cast<std::uint8_t>(token.ParameterCount);
    if (!pushOperator(CallMarker, token.Opcode)) return false;
    if (!pushOperator(OpComma, 0)) return false;
    eq_.ArgHasOperand = 0;
    ++position_;  // the "(" belongs to the call
    current_ = CallMarker;
    return true;
  }
  eq_.ArgHasOperand = 1;
  current_ = token.Opcode;
  return emit(token.Opcode, 0);
}

bool Compiler::actOnDelimiter() {
  switch (current_) {
    case OpOpenParen:
      if (!firstToken_ && endsValue(previous_))
        warn(static_cast<int>(position_), kWarnTwoValues, "(");
      return pushOperator(OpOpenParen, 0);
    case OpCloseParen:
      warnIfNoRightOperand();
      for (;;) {
        if (eq_.OperatorTop == 0) return fail(kMissingOpening);
        const CEquation::OperatorEntry entry = eq_.OperatorStack[eq_.OperatorTop--];
        if (entry.Kind == OpOpenParen) return true;
        if (entry.Kind == CallMarker) return closeCall(entry);
        if (!emit(entry.Kind, entry.Operand)) return false;
      }
    case OpComma:
      warnIfNoRightOperand();
      ++eq_.ArgCount;
      if (eq_.ArgsRequired < 2 || eq_.ArgCount > eq_.ArgsRequired || !eq_.ArgHasOperand) {
        return fail(eq_.ArgsRequired == 0 ? kImproperComma : kTooManyParameters);
      }
      while (eq_.OperatorTop > 0 && eq_.OperatorStack[eq_.OperatorTop].Kind != OpComma) {
        const CEquation::OperatorEntry entry = eq_.OperatorStack[eq_.OperatorTop--];
        // A "(" opened inside this argument and not closed before the comma: without
        // this check 'min((x,y)' would compile as min(x,y).
        if (entry.Kind == OpOpenParen) return fail(kMissingClosing);
        if (!emit(entry.Kind, entry.Operand)) return false;
      }
      eq_.ArgHasOperand = 0;
      return true;
    case OpSubtract:
      if (firstToken_ || previous_ == OpOpenParen || previous_ == CallMarker ||
          previous_ == OpComma) {
        current_ = OpNegate;
      }
      return actOnOperator(current_);
    default:  // "+" "*" "/" "^"
      return actOnOperator(current_);
  }
}

bool Compiler::actOnOperator(int kind) {
  if (previous_ >= OpAdd && previous_ <= OpPower) return fail(kAdjacentOperators);
  if (previous_ == OpNegate) return fail(kAdjacentOperators);
  operatorColumn_ = position_;
  // A "+" there is a harmless sign ('+x' is x); "*", "/" and "^" lack their left value.
  if (kind != OpNegate && kind != OpAdd &&
      (firstToken_ || previous_ == OpOpenParen || previous_ == CallMarker ||
       previous_ == OpComma)) {
    char readAs[CEquation::kWarningSize];
    quoteWithout(text_, operatorColumn_, readAs, sizeof readAs);
    warn(static_cast<int>(operatorColumn_), kWarnNoLeftOperand, text_[operatorColumn_ - 1], readAs);
  }
  const int level = levelOf(kind);
  while (eq_.OperatorTop > 0) {
    const int topLevel = levelOf(eq_.OperatorStack[eq_.OperatorTop].Kind);
    if (topLevel < level) break;
    const CEquation::OperatorEntry entry = eq_.OperatorStack[eq_.OperatorTop--];
    if (!emit(entry.Kind, 0)) return false;
    if (topLevel == level) break;  // every infix operator associates to the left
  }
  return pushOperator(kind, 0);
}

bool Compiler::closeCall(const CEquation::OperatorEntry& marker) {
  if (eq_.ArgHasOperand) ++eq_.ArgCount;
  if (eq_.ArgCount != eq_.ArgsRequired) {
    const char* name = TokenTable[FindTokenRow(marker.Operand)].Text;
    return fail(kArity, name != nullptr ? name : "?", static_cast<int>(eq_.ArgsRequired));
  }
  if (!emit(marker.Operand, 0)) return false;
  if (eq_.CallTop >= 1) {
    const CEquation::CallState& saved = eq_.CallStack[eq_.CallTop--];
    eq_.ArgCount = saved.SavedArgCount;
    eq_.ArgsRequired = saved.SavedArgsRequired;
    eq_.ArgHasOperand = saved.SavedArgHasOperand;
  }
  return true;
}

bool Compiler::finishText() {
  warnIfNoRightOperand();
  if (firstToken_) {
    if (textIndex_ == 8)
      warn(1, kWarnEmptyEquation);
    else
      constantEmpty_[textIndex_] = true;
  }
  while (eq_.OperatorTop > 0) {
    const CEquation::OperatorEntry entry = eq_.OperatorStack[eq_.OperatorTop--];
    if (entry.Kind == OpOpenParen || entry.Kind == CallMarker) return fail(kMissingClosing);
    if (!emit(entry.Kind, entry.Operand)) return false;
  }
  if (textIndex_ < 8) return emit(OpStoreC1 + textIndex_, 0);
  return true;
}

bool Compiler::pushOperator(int kind, int operand) {
  if (eq_.OperatorTop >= CEquation::kMaxStack) return fail(kTooDeep);
  eq_.OperatorStack[++eq_.OperatorTop] = {kind, operand};
  return true;
}

void Compiler::warn(int column, const char* format, ...) {
  if (eq_.WarningCount >= CEquation::kMaxWarnings) return;
  // Room for the longest prefix, "[C8 @ Col:2147483647] ", in front of it.
  char message[CEquation::kWarningSize - 24];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  char* out = eq_.Warnings[eq_.WarningCount++];
  if (textIndex_ < 8)
    std::snprintf(out, CEquation::kWarningSize, "[C%d @ Col:%d] %s", textIndex_ + 1, column,
                  message);
  else
    std::snprintf(out, CEquation::kWarningSize, "[F @ Col:%d] %s", column, message);
}

// An operator just before a ")", a "," or the end works on one value only.
void Compiler::warnIfNoRightOperand() {
  if (firstToken_ || !isOperatorCode(previous_)) return;
  char readAs[CEquation::kWarningSize];
  quoteWithout(text_, operatorColumn_, readAs, sizeof readAs);
  warn(static_cast<int>(operatorColumn_), kWarnNoRightOperand, text_[operatorColumn_ - 1], readAs);
}

void Compiler::finishWarnings() {
  for (int i = 0; i < 8; ++i) {
    if (!constantEmpty_[i] || !constantUsed_[i]) continue;
    textIndex_ = i;
    warn(1, kWarnEmptyConstant, i + 1);
  }
}

// Appends through AppendCell() and keeps count of the values the evaluation stack will
// hold at this point of every evaluation; that count does not depend on x, y, z, so a
// program that would overflow the stack is refused here rather than evaluated wrongly.
bool Compiler::emit(int kind, int operand) {
  if (kind == OpOpenParen || kind == OpCloseParen || kind == OpComma) return true;
  const bool pushes = kind == OpNumber || (kind >= OpPi && kind < OpStoreC1) || kind == OpRand;
  const bool pops = (kind >= OpAdd && kind <= OpPower) ||
                    (kind >= OpStoreC1 && kind < OpStoreC1 + 8) ||
                    (kind >= OpMin && kind <= OpHypot);
  if (pushes && depth_ >= CEquation::kMaxStack) return fail(kStackTooDeep);
  if (eq_.AppendCell(kind, operand) != 0) return fail(kTooManyCells);
  // A folded "^" or store removes its number cell instead: the same count either way.
  if (pushes) ++depth_;
  if (pops && depth_ > 0) --depth_;
  return true;
}

}  // namespace

int CEquation::LoadProgram(const char* f, const char* c1, const char* c2, const char* c3,
                           const char* c4, const char* c5, const char* c6, const char* c7,
                           const char* c8) {
  std::snprintf(StatusText, sizeof StatusText, "%s", "Ok");
  WarningCount = 0;
  const char* const texts[9] = {c1, c2, c3, c4, c5, c6, c7, c8, f};
  for (const char* t : texts) {
    if (t == nullptr) {
      std::snprintf(StatusText, sizeof StatusText, "%s", kNullPointer);
      return 1;
    }
  }

  Reset();
  for (double& c : UserConstants) c = 1.0;

  Compiler compiler(*this);
  for (int i = 0; i < 9; ++i) {
    if (compiler.compileText(texts[i], i)) continue;
    // UserConstants keep what they reached, including values folded before the error.
    Reset();
    WarningCount = 0;  // the error says what is wrong
    const int column = compiler.column();
    if (i < 8) {
      std::snprintf(StatusText, sizeof StatusText, "[C%d @ Col:%d] %s", i + 1, column,
                    compiler.message());
    } else {
      std::snprintf(StatusText, sizeof StatusText, "[F @ Col:%d] %s", column, compiler.message());
    }
    return column;
  }
  compiler.finishWarnings();
  return 0;
}
