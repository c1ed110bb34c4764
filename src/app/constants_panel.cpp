#include "app/constants_panel.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSlider>
#include <QStyle>
#include <QToolButton>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

// Steps of a slider across its whole range: at least this many, at most 2.5 times as
// many (the step is rounded down to 1, 2 or 5 times a power of ten).
constexpr double kMinSliderSteps = 1000;
// Slider positions in one step: with Shift a slider moves one position, a tenth of a step.
constexpr int kFineSteps = 10;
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

int DecimalsOf(double step) {
  return std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
}

// A slider that moves a tenth as fast with Shift held: dragged, the value follows a tenth
// of the pointer's way; the arrow keys move one position instead of a step. Fine() tells
// whether the last move was such a fine one.
class FineSlider : public QSlider {
 public:
  explicit FineSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {}
  bool Fine() const { return fine_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    fine_ = (event->modifiers() & Qt::ShiftModifier) != 0;
    const int key = event->key();
    if (fine_ &&
        (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down)) {
      const int way = key == Qt::Key_Left || key == Qt::Key_Down ? -1 : 1;
      setValue(value() + way);
      event->accept();
    } else {
      QSlider::keyPressEvent(event);
    }
    fine_ = false;
  }
  void mousePressEvent(QMouseEvent* event) override {
    lastX_ = event->position().x();
    carry_ = 0;
    QSlider::mousePressEvent(event);
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    const double x = event->position().x();
    if ((event->modifiers() & Qt::ShiftModifier) == 0 || !isSliderDown() || width() <= 0) {
      fine_ = false;
      lastX_ = x;
      QSlider::mouseMoveEvent(event);
      return;
    }
    carry_ += (x - lastX_) * (maximum() - minimum()) / width() / kFineSteps;
    lastX_ = x;
    const int whole = static_cast<int>(std::trunc(carry_));
    carry_ -= whole;
    fine_ = true;
    if (whole != 0) setSliderPosition(sliderPosition() + whole);
    event->accept();
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    QSlider::mouseReleaseEvent(event);
    fine_ = false;
  }

 private:
  bool fine_ = false;
  double lastX_ = 0;
  double carry_ = 0;
};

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
  grid_->setColumnStretch(2, 1);
  playTimer_.setInterval(kPlayStepMs);
  connect(&playTimer_, &QTimer::timeout, this, [this] { PlayStep(); });
  Clear();
}

ConstantsPanel::~ConstantsPanel() {
  if (playing_ >= 0) qApp->removeEventFilter(this);
  // A box that loses the focus while the widgets go says its editing finished.
  for (QWidget* child : findChildren<QWidget*>()) disconnect(child, nullptr, this, nullptr);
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

void ConstantsPanel::SetTexts(const Texts& texts, const std::string& equation,
                              const ConstantLimits& limits) {
  if (hasTexts_ && texts == texts_ && equation == equation_ && limits == limits_) return;
  texts_ = texts;
  equation_ = equation;
  limits_ = limits;
  hasTexts_ = true;
  Rebuild();
}

void ConstantsPanel::Clear() {
  texts_ = {};
  equation_.clear();
  limits_ = {};
  hasTexts_ = false;
  Rebuild();
}

bool ConstantsPanel::IsSliding() const {
  return playing_ >= 0 || std::any_of(rows_.begin(), rows_.end(), [](const RowWidgets& r) {
           return r.slider != nullptr && r.slider->isSliderDown();
         });
}

namespace {

QLineEdit* NumberBox(QWidget* parent, const QString& name, const char* widest) {
  auto* box = new QLineEdit(parent);
  box->setAccessibleName(name);
  box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  const int width = box->fontMetrics().horizontalAdvance(QString::fromLatin1(widest)) +
                    box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) * 2 + 8;
  box->setFixedWidth(width);
  return box;
}

QString Number(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.10g", value);
  return QString::fromLatin1(buffer);
}

}  // namespace

void ConstantsPanel::Rebuild() {
  if (playing_ >= 0) {
    // The rows go: what played belongs to texts that are no longer shown.
    playTimer_.stop();
    qApp->removeEventFilter(this);
    playing_ = -1;
  }
  // Later, not now: a row may go while its slider is still telling of a move. Nothing
  // of it may call back any more: a box hidden now loses the focus and says so.
  while (QLayoutItem* item = grid_->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      disconnect(widget, nullptr, this, nullptr);
      widget->hide();
      widget->deleteLater();
    }
    delete item;
  }
  rows_ = {};
  for (int r = 0; r <= 9; ++r) grid_->setRowStretch(r, 0);
  if (!hasTexts_) {
    auto* none = new QLabel(QStringLiteral("No picture in the active view."), this);
    none->setWordWrap(true);
    grid_->addWidget(none, 0, 0, 1, 6);
    grid_->setRowStretch(1, 1);
    return;
  }
  const char* headings[] = {"Value", "Min", "Max"};
  for (int c = 0; c < 3; ++c) {
    auto* heading = new QLabel(QString::fromLatin1(headings[c]), this);
    heading->setAlignment(Qt::AlignCenter);
    grid_->addWidget(heading, 0, 3 + c);
  }
  std::array<bool, 8> used;
  used.fill(true);
  if (!equation_.empty()) used = UsedConstants(equation_, texts_);
  for (int i = 0; i < 8; ++i) {
    const auto k = static_cast<size_t>(i);
    const QString name = QStringLiteral("C%1").arg(i + 1);
    auto* label = new QLabel(name, this);
    grid_->addWidget(label, i + 1, 0);
    if (!used[k]) {
      label->setEnabled(false);
      label->setToolTip(QStringLiteral("%1 is not used by the equation.").arg(name));
    }
    double value = 0;
    if (!PlainNumber(texts_[k], value) || std::fabs(value) >= kMaxSliderMagnitude) {
      auto* expression = new QLabel(QStringLiteral("= ") + QString::fromStdString(texts_[k]), this);
      expression->setEnabled(false);  // follows from the others
      expression->setToolTip(
          QStringLiteral("An expression: it follows when the constants it uses move."));
      grid_->addWidget(expression, i + 1, 2, 1, 4);
      continue;
    }
    RowWidgets& row = rows_[k];
    row.play = new QToolButton(this);
    row.play->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    row.play->setAccessibleName(QStringLiteral("Play %1").arg(name));
    row.play->setToolTip(QStringLiteral("Play %1 between its minimum and maximum").arg(name));
    row.play->setAutoRaise(true);
    row.slider = new FineSlider(this);
    row.slider->setAccessibleName(name);
    row.slider->setMinimumWidth(kSliderMinimumWidth);
    row.slider->setToolTip(QStringLiteral("Hold Shift for steps a tenth as large"));
    row.value = NumberBox(this, QStringLiteral("%1 value").arg(name), "-0000.0000");
    row.value->setText(QString::fromStdString(texts_[k]));
    row.minimum = NumberBox(this, QStringLiteral("%1 minimum").arg(name), "-000.000");
    row.maximum = NumberBox(this, QStringLiteral("%1 maximum").arg(name), "-000.000");
    double min = value - 2 * std::max(1.0, std::fabs(value));
    double max = value + 2 * std::max(1.0, std::fabs(value));
    if (limits_.Stored[k] && limits_.Min[k] < limits_.Max[k] &&
        std::fabs(limits_.Min[k]) < kMaxSliderMagnitude &&
        std::fabs(limits_.Max[k]) < kMaxSliderMagnitude) {
      min = limits_.Min[k];
      max = limits_.Max[k];
    }
    SetRange(i, min, max, value);
    grid_->addWidget(row.play, i + 1, 1);
    grid_->addWidget(row.slider, i + 1, 2);
    grid_->addWidget(row.value, i + 1, 3);
    grid_->addWidget(row.minimum, i + 1, 4);
    grid_->addWidget(row.maximum, i + 1, 5);
    if (!used[k]) {
      for (QWidget* w : std::initializer_list<QWidget*>{row.play, row.slider, row.value,
                                                        row.minimum, row.maximum}) {
        w->setEnabled(false);
        w->setToolTip(label->toolTip());
      }
    }
    connect(row.slider, &QSlider::valueChanged, this,
            [this, i](int position) { SliderMoved(i, position); });
    connect(row.slider, &QSlider::sliderReleased, this, [this] {
      if (SlidingFinished) SlidingFinished();
    });
    connect(row.play, &QToolButton::clicked, this, [this, i] {
      if (playing_ == i)
        StopPlaying();
      else
        Play(i);
    });
    connect(row.value, &QLineEdit::editingFinished, this, [this, i] { ValueTyped(i); });
    connect(row.minimum, &QLineEdit::editingFinished, this, [this, i] { RangeTyped(i); });
    connect(row.maximum, &QLineEdit::editingFinished, this, [this, i] { RangeTyped(i); });
  }
  grid_->setRowStretch(9, 1);
}

void ConstantsPanel::SetRange(int index, double min, double max, double value) {
  RowWidgets& row = rows_[static_cast<size_t>(index)];
  row.min = min;
  row.max = max;
  row.step = NiceStep((max - min) / kMinSliderSteps);
  const double unit = row.step / kFineSteps;
  row.decimals = DecimalsOf(unit);
  row.minimum->setText(Number(min));
  row.maximum->setText(Number(max));
  const bool was = moving_;
  moving_ = true;  // the value stays as it is: only its place on the slider changes
  // The ends rounded outwards, but not past a whole position lost to rounding.
  row.slider->setRange(static_cast<int>(std::floor(min / unit + 1e-9)),
                       static_cast<int>(std::ceil(max / unit - 1e-9)));
  row.slider->setSingleStep(kFineSteps);
  row.slider->setPageStep(static_cast<int>(kMinSliderSteps / 20) * kFineSteps);
  row.slider->setValue(static_cast<int>(std::lround(value / unit)));
  moving_ = was;
}

void ConstantsPanel::SliderMoved(int index, int position) {
  if (moving_) return;
  RowWidgets& row = rows_[static_cast<size_t>(index)];
  const auto* slider = static_cast<const FineSlider*>(row.slider);
  const double unit = row.step / kFineSteps;
  // A normal move shows the digits of a step, a fine one those of a tenth of it.
  SetConstant(index, NumberText(position * unit,
                                slider->Fine() ? row.decimals : std::max(0, row.decimals - 1)));
}

void ConstantsPanel::SetConstant(int index, const std::string& text) {
  RowWidgets& row = rows_[static_cast<size_t>(index)];
  texts_[static_cast<size_t>(index)] = text;
  row.value->setText(QString::fromStdString(text));
  if (TextsChanged) TextsChanged(texts_);
}

void ConstantsPanel::ValueTyped(int index) {
  RowWidgets& row = rows_[static_cast<size_t>(index)];
  const std::string typed = row.value->text().trimmed().toStdString();
  if (typed == texts_[static_cast<size_t>(index)]) return;
  double value = 0;
  if (!PlainNumber(typed, value) || std::fabs(value) >= kMaxSliderMagnitude) {
    QApplication::beep();
    row.value->setText(QString::fromStdString(texts_[static_cast<size_t>(index)]));
    return;
  }
  const bool was = moving_;
  moving_ = true;
  row.slider->setValue(static_cast<int>(std::lround(value / (row.step / kFineSteps))));
  moving_ = was;
  SetConstant(index, typed);
}

void ConstantsPanel::RangeTyped(int index) {
  RowWidgets& row = rows_[static_cast<size_t>(index)];
  double min = 0, max = 0;
  const bool read = PlainNumber(row.minimum->text().toStdString(), min) &&
                    PlainNumber(row.maximum->text().toStdString(), max);
  if (read && min == row.min && max == row.max) return;
  if (!read || !(min < max) || std::fabs(min) >= kMaxSliderMagnitude ||
      std::fabs(max) >= kMaxSliderMagnitude) {
    // Both boxes are read together: a minimum typed above the old maximum waits until
    // the maximum is typed too, and is refused only when that is not larger.
    if (read && !(min < max) && (row.minimum->hasFocus() || row.maximum->hasFocus())) return;
    QApplication::beep();
    row.minimum->setText(Number(row.min));
    row.maximum->setText(Number(row.max));
    return;
  }
  double value = 0;
  PlainNumber(texts_[static_cast<size_t>(index)], value);
  SetRange(index, min, max, value);
  const auto k = static_cast<size_t>(index);
  limits_.Min[k] = min;
  limits_.Max[k] = max;
  limits_.Stored[k] = true;
  if (LimitsChanged) LimitsChanged(index, min, max);
}

void ConstantsPanel::Play(int index) {
  if (index < 0 || index > 7) return;
  const RowWidgets& row = Row(index);
  if (row.slider == nullptr || !row.slider->isEnabled()) return;
  if (playing_ >= 0) StopPlaying();
  playing_ = index;
  rows_[static_cast<size_t>(index)].direction =
      row.slider->value() >= row.slider->maximum() ? -1 : 1;
  row.play->setIcon(style()->standardIcon(QStyle::SP_MediaStop));
  row.play->setAccessibleName(QStringLiteral("Stop C%1").arg(index + 1));
  qApp->installEventFilter(this);
  playTimer_.start();
}

void ConstantsPanel::StopPlaying() {
  if (playing_ < 0) return;
  const RowWidgets& row = Row(playing_);
  row.play->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
  row.play->setAccessibleName(QStringLiteral("Play C%1").arg(playing_ + 1));
  playing_ = -1;
  playTimer_.stop();
  qApp->removeEventFilter(this);
  if (SlidingFinished) SlidingFinished();
}

void ConstantsPanel::PlayStep() {
  if (playing_ < 0) return;
  RowWidgets& row = rows_[static_cast<size_t>(playing_)];
  QSlider* slider = row.slider;
  const int span = slider->maximum() - slider->minimum();
  const int stride = std::max(1, span * kPlayStepMs / kPlaySweepMs);
  int next = slider->value() + row.direction * stride;
  if (next >= slider->maximum()) {
    next = slider->maximum();
    row.direction = -1;
  } else if (next <= slider->minimum()) {
    next = slider->minimum();
    row.direction = 1;
  }
  slider->setValue(next);
}

bool ConstantsPanel::eventFilter(QObject* watched, QEvent* event) {
  if (playing_ < 0 || !watched->isWidgetType()) return false;
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
      // The playing button stops it itself, when it is clicked.
      if (watched != Row(playing_).play) StopPlaying();
      break;
    default:
      break;
  }
  return false;
}
