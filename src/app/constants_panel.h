#pragma once

#include <QWidget>

#include <array>
#include <functional>
#include <string>

class QGridLayout;
class QLabel;
class QSlider;

// The user constants C1..C8 of one picture, to vary live. A constant whose text is a
// plain number ("6", "-2.5", "1e-3") gets a slider and a label with its value; one that
// is an expression ("C1*2") is shown as its text, since it follows from the others when
// the nine texts are compiled again. Moving a slider hands the eight texts, with the
// moved one replaced by its new number, to TextsChanged.
//
// A constant that the equation does not use, directly or through the constants it
// uses, is shown disabled: moving it would change nothing.
//
// A slider spans the value +- 2 max(1, |value|) in steps of 1, 2 or 5 times a power of
// ten, between 1000 and 2500 of them; the range stays put while the texts the panel
// gets are the ones it handed out, so that a slider never jumps under the user's hand.
class ConstantsPanel : public QWidget {
 public:
  using Texts = std::array<std::string, 8>;

  explicit ConstantsPanel(QWidget* parent = nullptr);

  // Shows the texts of the constants of a picture of equation. Builds the rows again
  // only when they differ from what the panel shows now, so handing back what
  // TextsChanged gave keeps every slider where it is. Without an equation every
  // constant counts as used.
  void SetTexts(const Texts& texts, const std::string& equation = std::string());
  // No picture to vary: an empty panel with a line that says so.
  void Clear();
  const Texts& CurrentTexts() const { return texts_; }
  bool HasTexts() const { return hasTexts_; }

  // True while the user holds a slider.
  bool IsSliding() const;

  // The slider and value label of constant index (0 for C1), or null when that constant
  // has no slider (an expression, or no texts shown).
  QSlider* Slider(int index) const { return rows_[static_cast<size_t>(index)].slider; }
  QLabel* ValueLabel(int index) const { return rows_[static_cast<size_t>(index)].value; }

  // Called with the new texts each time a slider moves (by the user or the keyboard).
  std::function<void(const Texts&)> TextsChanged;
  // Called when the user lets go of a slider.
  std::function<void()> SlidingFinished;

  // Whether text is a plain number (surrounding blanks allowed), and its value.
  static bool PlainNumber(const std::string& text, double& value);
  // Which constants the equation uses, directly or through the constants it uses:
  // "(sqrt(x^2+y^2)-C1)^2+z^2-C2^2" with C2 "c1/2.4" uses C1 and C2. Names are found
  // without regard to case, as the compiler finds them.
  static std::array<bool, 8> UsedConstants(const std::string& equation, const Texts& texts);

 private:
  struct Row {
    QSlider* slider = nullptr;
    QLabel* value = nullptr;
    double step = 0;
    int decimals = 0;
  };

  void Rebuild();
  void SliderMoved(int index, int position);

  QGridLayout* grid_;
  Texts texts_;
  std::string equation_;
  bool hasTexts_ = false;
  std::array<Row, 8> rows_;
};
