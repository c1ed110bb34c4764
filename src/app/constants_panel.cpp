#include "app/constants_panel.h"

#include <QGridLayout>
#include <QLabel>
#include <QSlider>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

// Steps of a slider across its whole range: at least this many, at most 2.5 times as
// many (the step is rounded down to 1, 2 or 5 times a power of ten).
constexpr double kMinSliderSteps = 1000;
// Numbers from this size on get no slider: the texts of their steps would grow past
// what the compiler takes as one number (98 characters).
constexpr double kMaxSliderMagnitude = 1e12;
// Long enough to move a step at a time with the mouse on a common screen.
constexpr int kSliderMinimumWidth = 160;

// The largest of 1, 2, 5 times a power of ten that is not above raw (raw > 0).
double NiceStep(double raw) {
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {5.0, 2.0, 1.0})
    if (m * power <= raw) return m * power;
  return power / 2;  // rounding in log10 put power just above raw
}

// The number as a constant's text: enough decimals for the step, no trailing zeros.
std::string NumberText(double value, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  std::string text = buffer;
  if (text.find('.') != std::string::npos) {
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
  }
  if (text == "-0") text = "0";
  return text;
}

bool NameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The constants a text names: C1 to C8 as whole names.
std::array<bool, 8> NamedConstants(const std::string& text) {
  std::array<bool, 8> named{};
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if ((text[i] != 'c' && text[i] != 'C') || (i > 0 && NameCharacter(text[i - 1]))) continue;
    const char digit = text[i + 1];
    if (digit < '1' || digit > '8') continue;
    if (i + 2 < text.size() && NameCharacter(text[i + 2])) continue;
    named[static_cast<size_t>(digit - '1')] = true;
  }
  return named;
}

}  // namespace

ConstantsPanel::ConstantsPanel(QWidget* parent) : QWidget(parent), grid_(new QGridLayout(this)) {
  grid_->setColumnStretch(1, 1);
  Clear();
}

bool ConstantsPanel::PlainNumber(const std::string& text, double& value) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return false;
  const size_t last = text.find_last_not_of(" \t") + 1;
  const std::string t = text.substr(first, last - first);
  // A sign, then a number as the compiler reads one: digits with an optional point and
  // fraction, an optional exponent of digits alone. "1e-3" is no number there: it is
  // 1e minus 3.
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  size_t n = 0;
  if (t[n] == '+' || t[n] == '-') ++n;
  const size_t start = n;
  size_t digits = 0;
  while (n < t.size() && digit(t[n])) ++n, ++digits;
  if (n < t.size() && t[n] == '.') {
    ++n;
    while (n < t.size() && digit(t[n])) ++n, ++digits;
  }
  if (digits == 0) return false;
  if (n < t.size() && (t[n] == 'e' || t[n] == 'E')) {
    ++n;
    const size_t exponent = n;
    while (n < t.size() && digit(t[n])) ++n;
    if (n == exponent) return false;
  }
  if (n != t.size()) return false;
  double v = 0;
  const char* begin = t.data() + start;
  const auto [stop, ec] = std::from_chars(begin, t.data() + t.size(), v);
  if (ec != std::errc() || stop != t.data() + t.size() || !std::isfinite(v)) return false;
  value = t[0] == '-' ? -v : v;
  return true;
}

std::array<bool, 8> ConstantsPanel::UsedConstants(const std::string& equation, const Texts& texts) {
  std::array<bool, 8> used = NamedConstants(equation);
  // A constant names only constants before it, so one pass from the last is enough.
  for (size_t k = 8; k-- > 0;) {
    if (!used[k]) continue;
    const std::array<bool, 8> named = NamedConstants(texts[k]);
    for (size_t j = 0; j < k; ++j) used[j] = used[j] || named[j];
  }
  return used;
}

void ConstantsPanel::SetTexts(const Texts& texts, const std::string& equation) {
  if (hasTexts_ && texts == texts_ && equation == equation_) return;
  texts_ = texts;
  equation_ = equation;
  hasTexts_ = true;
  Rebuild();
}

void ConstantsPanel::Clear() {
  texts_ = {};
  equation_.clear();
  hasTexts_ = false;
  Rebuild();
}

bool ConstantsPanel::IsSliding() const {
  return std::any_of(rows_.begin(), rows_.end(),
                     [](const Row& r) { return r.slider != nullptr && r.slider->isSliderDown(); });
}

void ConstantsPanel::Rebuild() {
  // Later, not now: a row may go while its slider is still telling of a move.
  while (QLayoutItem* item = grid_->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      widget->hide();
      widget->deleteLater();
    }
    delete item;
  }
  rows_ = {};
  for (int r = 0; r <= 8; ++r) grid_->setRowStretch(r, 0);
  if (!hasTexts_) {
    auto* none = new QLabel(QStringLiteral("No picture in the active view."), this);
    none->setWordWrap(true);
    grid_->addWidget(none, 0, 0, 1, 3);
    grid_->setRowStretch(1, 1);
    return;
  }
  std::array<bool, 8> used;
  used.fill(true);
  if (!equation_.empty()) used = UsedConstants(equation_, texts_);
  for (int i = 0; i < 8; ++i) {
    const QString name = QStringLiteral("C%1").arg(i + 1);
    auto* label = new QLabel(name, this);
    grid_->addWidget(label, i, 0);
    if (!used[static_cast<size_t>(i)]) {
      label->setEnabled(false);
      label->setToolTip(QStringLiteral("%1 is not used by the equation.").arg(name));
    }
    double value = 0;
    if (!PlainNumber(texts_[static_cast<size_t>(i)], value) ||
        std::fabs(value) >= kMaxSliderMagnitude) {
      auto* expression = new QLabel(
          QStringLiteral("= ") + QString::fromStdString(texts_[static_cast<size_t>(i)]), this);
      expression->setEnabled(false);  // follows from the others
      expression->setToolTip(
          QStringLiteral("An expression: it follows when the constants it uses move."));
      grid_->addWidget(expression, i, 1, 1, 2);
      continue;
    }
    Row& row = rows_[static_cast<size_t>(i)];
    const double half = 2 * std::max(1.0, std::fabs(value));
    row.step = NiceStep(2 * half / kMinSliderSteps);
    row.decimals = std::max(0, static_cast<int>(-std::floor(std::log10(row.step) + 1e-9)));
    row.slider = new QSlider(Qt::Horizontal, this);
    row.slider->setAccessibleName(name);
    row.slider->setMinimumWidth(kSliderMinimumWidth);
    row.slider->setRange(static_cast<int>(std::floor((value - half) / row.step)),
                         static_cast<int>(std::ceil((value + half) / row.step)));
    row.slider->setSingleStep(1);
    row.slider->setPageStep(static_cast<int>(kMinSliderSteps / 20));
    row.slider->setValue(static_cast<int>(std::lround(value / row.step)));
    row.value = new QLabel(QString::fromStdString(texts_[static_cast<size_t>(i)]), this);
    row.value->setMinimumWidth(row.value->fontMetrics().horizontalAdvance("-0000.000"));
    row.value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid_->addWidget(row.slider, i, 1);
    grid_->addWidget(row.value, i, 2);
    if (!used[static_cast<size_t>(i)]) {
      row.slider->setEnabled(false);
      row.value->setEnabled(false);
      row.slider->setToolTip(label->toolTip());
    }
    QObject::connect(row.slider, &QSlider::valueChanged, this,
                     [this, i](int position) { SliderMoved(i, position); });
    QObject::connect(row.slider, &QSlider::sliderReleased, this, [this] {
      if (SlidingFinished) SlidingFinished();
    });
  }
  grid_->setRowStretch(8, 1);
}

void ConstantsPanel::SliderMoved(int index, int position) {
  Row& row = rows_[static_cast<size_t>(index)];
  const std::string text = NumberText(position * row.step, row.decimals);
  texts_[static_cast<size_t>(index)] = text;
  row.value->setText(QString::fromStdString(text));
  if (TextsChanged) TextsChanged(texts_);
}
