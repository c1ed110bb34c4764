/*
 * Converts numbers to text and back, and carries values between a dialog's fields and its
 * controls. Each DDX_ function gets its control through the CDataExchange, then fills it or reads
 * it, depending on m_bSaveAndValidate; the DDV_ functions check a value already read. All of them
 * share the failed flag, which the first failure sets and later calls test, and the last prepared
 * control, which then receives the focus. A DDV_ call therefore belongs directly after the DDX_
 * call of its value, or another control gets the blame.
 */
#include "dialogs/data_exchange.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "common/text.h"
#include "dialogs/dialog.h"
#include "dialogs/message_box.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the decimal number at the start of text, or 0 when none starts there.
size_t DecimalNumberLength(std::string_view text) {
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  // Counts digits on both sides of the point together, so "5." and ".5" are numbers while "." and
  // "+" give 0.
  size_t digits = 0;
  while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    size_t expDigits = 0;
    while (j < text.size() && IsDigit(text[j])) ++j, ++expDigits;
    // An 'e' counts only with digits behind it: "1e+" gives length 1, which is shorter than the
    // text, so ParseReal refuses it.
    if (expDigits > 0) i = j;
  }
  return i;
}

// Digits with an optional sign, the whole text; the value as a wide integer, or none
// when the text is no integer or its magnitude is beyond any 32-bit value.
std::optional<long long> ParseWholeInteger(std::string_view text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Catches an empty text and a lone sign alike; without this check both would come out as 0.
  if (i == text.size()) return std::nullopt;
  long long value = 0;
  for (; i < text.size(); ++i) {
    if (!IsDigit(text[i])) return std::nullopt;
    value = value * 10 + (text[i] - '0');
    // Testing after each digit keeps the sum from overflowing: value is at most 4294967295 when
    // the next digit arrives, and ten times that fits easily in a long long. The limit concerns
    // the magnitude; the callers apply the range of their own type.
    if (value > 0xFFFFFFFFLL) return std::nullopt;
  }
  return negative ? -value : value;
}

// The first characters of the control's text that take part in reading a number.
std::string NumberText(const QWidget* control) {
  // The cut comes before the conversion to UTF-8, so the limit counts QString characters, not
  // bytes, and leading blanks use up part of it.
  return ControlText(control).left(kNumberTextLimit).toStdString();
}

}  // namespace

std::optional<double> ParseReal(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  // Remembers how the text begins, sign or point included, because the test for zero further down
  // can't tell this from the parsed value.
  const char first = text.empty() ? '\0' : text.front();
  const std::string_view number = TrimBlanks(text);
  // Requiring one decimal number from end to end keeps out "inf" and "nan", which from_chars would
  // accept, as well as leftovers such as the ",5" of "1,5".
  if (number.empty() || DecimalNumberLength(number) != number.size()) return std::nullopt;
  // from_chars takes no '+' of its own.
  std::string_view digits = number;
  if (digits.front() == '+') digits.remove_prefix(1);
  double value = 0.0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // For "1e999" from_chars reports an error and leaves value at 0.0, so the error has to be tested
  // before the value is used.
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  if (!std::isfinite(value)) return std::nullopt;
  if (value == 0.0 && first != '0') return std::nullopt;
  return value;
}

std::optional<unsigned> ParseUnsigned(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  const char first = text.empty() ? '\0' : text.front();
  if (first == '-') return std::nullopt;
  const auto value = ParseWholeInteger(TrimBlanks(text));
  if (!value || *value < 0 || *value > std::numeric_limits<unsigned>::max()) return std::nullopt;
  if (*value == 0 && first != '0') return std::nullopt;
  return static_cast<unsigned>(*value);
}

std::optional<int> ParseInt(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  const char first = text.empty() ? '\0' : text.front();
  const auto value = ParseWholeInteger(TrimBlanks(text));
  // ParseWholeInteger lets magnitudes up to 4294967295 through, so 3000000000 gets this far and is
  // refused here. Comparing as long long, before the cast, keeps the value from being changed by
  // the conversion.
  if (!value || *value < std::numeric_limits<int>::min() ||
      *value > std::numeric_limits<int>::max()) {
    return std::nullopt;
  }
  if (*value == 0 && first != '0') return std::nullopt;
  return static_cast<int>(*value);
}

std::string FormatReal(double value) {
  char buffer[64];
  // Fifteen significant digits hide binary rounding: 0.1 + 0.2 shows as "0.3". In return, the text
  // may read back as a slightly different double, unlike that of ShortestRealText.
  const auto [end, error] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
  if (error != std::errc()) return {};
  return std::string(buffer, end);
}

std::string FormatMessage2(std::string_view pattern, std::string_view first,
                           std::string_view second) {
  std::string out;
  for (size_t i = 0; i < pattern.size(); ++i) {
    // The pattern is scanned once and inserted text is never scanned, so a "%2" inside the first
    // text stays as it is. A '%' before any other character, or at the end, is copied unchanged.
    if (pattern[i] == '%' && i + 1 < pattern.size() &&
        (pattern[i + 1] == '1' || pattern[i + 1] == '2')) {
      out += pattern[i + 1] == '1' ? first : second;
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

QString ControlText(const QWidget* control) {
  if (auto* edit = qobject_cast<const QLineEdit*>(control)) return edit->text();
  if (auto* label = qobject_cast<const QLabel*>(control)) return label->text();
  if (auto* button = qobject_cast<const QAbstractButton*>(control)) return button->text();
  if (auto* list = qobject_cast<const QComboBox*>(control)) return list->currentText();
  if (auto* group = qobject_cast<const QGroupBox*>(control)) return group->title();
  if (control != nullptr) return control->windowTitle();
  return {};
}

void SetControlText(QWidget* control, const QString& text) {
  if (auto* edit = qobject_cast<QLineEdit*>(control)) {
    edit->setText(text);
    // setText leaves the cursor at the end; moving it back shows the beginning of a text wider
    // than the box.
    edit->setCursorPosition(0);
  } else if (auto* label = qobject_cast<QLabel*>(control)) {
    label->setText(text);
  } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
    button->setText(text);
  } else if (auto* list = qobject_cast<QComboBox*>(control)) {
    if (list->isEditable()) {
      list->setEditText(text);
    } else {
      // MatchFixedString ignores case. Without a matching entry findText returns -1, and that
      // index leaves the list with nothing selected.
      list->setCurrentIndex(list->findText(text, Qt::MatchFixedString));
    }
  } else if (auto* group = qobject_cast<QGroupBox*>(control)) {
    group->setTitle(text);
  } else if (control != nullptr) {
    control->setWindowTitle(text);
  }
}

CDataExchange::CDataExchange(CDialog& dialog, bool saveAndValidate)
    : m_bSaveAndValidate(saveAndValidate), dialog_(dialog) {}

QWidget* CDataExchange::PrepareCtrl(int id) {
  QWidget* control = dialog_.GetDlgItem(id);
  if (control != nullptr) lastControl_ = control;
  return control;
}

void CDataExchange::Fail(const std::string& message) {
  if (failed_) return;
  failed_ = true;
  AppMessageBox(message, MB_ICONEXCLAMATION);
  // A run can fail before any control was prepared; the message is then shown without moving the
  // focus.
  if (lastControl_ == nullptr) return;
  lastControl_->setFocus(Qt::OtherFocusReason);
  if (auto* edit = qobject_cast<QLineEdit*>(lastControl_)) edit->selectAll();
}

namespace {

// One number exchange: shows `value` with `format`, or reads it back with `parse` and
// fails with `message` when the text is no such number.
template <typename T, typename Format, typename Parse>
void ExchangeNumber(CDataExchange& dx, int id, T& value, Format format, Parse parse,
                    const char* message) {
  if (dx.Failed()) return;
  QWidget* control = dx.PrepareCtrl(id);
  if (control == nullptr) return;
  if (!dx.m_bSaveAndValidate) {
    SetControlText(control, format(value));
    return;
  }
  // The field is assigned only when the text parses, so a refused text leaves the old value in
  // place.
  if (const auto read = parse(NumberText(control))) {
    value = *read;
  } else {
    dx.Fail(message);
  }
}

}  // namespace

void DDX_Text(CDataExchange& dx, int id, double& value) {
  ExchangeNumber(
      dx, id, value, [](double v) { return QString::fromStdString(FormatReal(v)); }, ParseReal,
      kMsgParseReal);
}

void DDX_Text(CDataExchange& dx, int id, unsigned& value) {
  ExchangeNumber(
      dx, id, value, [](unsigned v) { return QString::number(v); }, ParseUnsigned, kMsgParseUInt);
}

void DDX_Text(CDataExchange& dx, int id, int& value) {
  ExchangeNumber(
      dx, id, value, [](int v) { return QString::number(v); }, ParseInt, kMsgParseInt);
}

void DDX_Text(CDataExchange& dx, int id, std::string& value) {
  if (dx.Failed()) return;
  QWidget* control = dx.PrepareCtrl(id);
  if (control == nullptr) return;
  if (dx.m_bSaveAndValidate) {
    value = ControlText(control).toStdString();
  } else {
    SetControlText(control, QString::fromStdString(value));
  }
}

void DDX_Check(CDataExchange& dx, int id, int& value) {
  if (dx.Failed()) return;
  if (dx.PrepareCtrl(id) == nullptr) return;
  if (dx.m_bSaveAndValidate) {
    value = dx.Dialog().IsDlgButtonChecked(id);
  } else {
    // The reference is corrected, not just the display: showing a field that holds 5 leaves 0 in
    // it.
    if (value < 0 || value > 2) value = 0;
    dx.Dialog().CheckDlgButton(id, value);
  }
}

void DDX_Check(CDataExchange& dx, int id, unsigned& value) {
  // Values above 2 travel as -1, which the int version turns into 0 when showing and overwrites
  // when reading. If the run has already failed or the control does not exist, state stays -1 and
  // the last line leaves the field alone: 7 remains 7.
  int state = value <= 2 ? static_cast<int>(value) : -1;
  DDX_Check(dx, id, state);
  if (state >= 0) value = static_cast<unsigned>(state);
}

void DDV_MinMaxDouble(CDataExchange& dx, double value, double minValue, double maxValue) {
  if (dx.Failed() || !dx.m_bSaveAndValidate) return;
  // Both bounds are themselves allowed. With a range of 0.5 to 2, the value 2 passes and 2.5
  // reports "Please enter a number between 0.5 and 2."
  if (value < minValue || value > maxValue) {
    dx.Fail(FormatMessage2(kMsgRealRange, FormatReal(minValue), FormatReal(maxValue)));
  }
}

void DDV_MinMaxUInt(CDataExchange& dx, unsigned value, unsigned minValue, unsigned maxValue) {
  if (dx.Failed() || !dx.m_bSaveAndValidate) return;
  if (value < minValue || value > maxValue) {
    dx.Fail(FormatMessage2(kMsgIntRange, std::to_string(minValue), std::to_string(maxValue)));
  }
}

void DDV_MinMaxInt(CDataExchange& dx, int value, int minValue, int maxValue) {
  if (dx.Failed() || !dx.m_bSaveAndValidate) return;
  if (value < minValue || value > maxValue) {
    dx.Fail(FormatMessage2(kMsgIntRange, std::to_string(minValue), std::to_string(maxValue)));
  }
}
