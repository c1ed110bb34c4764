#pragma once

#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>
#include <string>

#include "settings/constant_limits.h"

class QGridLayout;
class QLabel;
class QLineEdit;
class QSlider;
class QToolButton;

// The user constants C1..C8 of one picture, to vary live. A constant whose text is a
// plain number ("6", "-2.5", "1e3") gets a row: a play button, a slider, a box with its
// value to type into, and the slider's minimum and maximum; one that is an expression
// ("C1*2") is shown as its text, since it follows from the others when the nine texts are
// compiled again. Moving a slider, typing a value or playing hands the eight texts, with
// the changed one replaced by its new number, to TextsChanged.
//
// A constant that the equation does not use, directly or through the constants it
// uses, is shown disabled: moving it would change nothing.
//
// Ranges: a constant's minimum and maximum are those kept with the surface
// (ConstantLimits) or, when it has none, its value +- 2 max(1, |value|). Typing a new
// minimum or maximum hands it to LimitsChanged, for the surface to keep. A slider moves in
// steps of 1, 2 or 5 times a power of ten, 1000 to 2500 of them across the range, and in
// tenths of a step with Shift held (drag or arrow keys). The range stays put while the
// texts the panel gets are the ones it handed out, so that a slider never jumps under the
// user's hand.
//
// Play: the constant runs from its value to the maximum, back to the minimum and so on,
// a sweep in kPlaySweepMs, until the button is pressed again or any other input comes
// (a key, a mouse button, the wheel, anywhere in the program); SlidingFinished follows.
// While it plays IsSliding() is true, so that the view shows previews only.
class ConstantsPanel : public QWidget {
 public:
  using Texts = std::array<std::string, 8>;

  explicit ConstantsPanel(QWidget* parent = nullptr);
  ~ConstantsPanel() override;

  // Shows the texts of the constants of a picture of equation, with the ranges kept for
  // its surface. Builds the rows again only when they differ from what the panel shows
  // now, so handing back what TextsChanged gave keeps every slider where it is. Without
  // an equation every constant counts as used. Stops playing when the rows change.
  void SetTexts(const Texts& texts, const std::string& equation = std::string(),
                const ConstantLimits& limits = ConstantLimits());
  // No picture to vary: an empty panel with a line that says so.
  void Clear();
  const Texts& CurrentTexts() const { return texts_; }
  bool HasTexts() const { return hasTexts_; }

  // True while the user holds a slider or a constant plays.
  bool IsSliding() const;

  // The widgets of constant index (0 for C1), or null when that constant has no row (an
  // expression, or no texts shown).
  QSlider* Slider(int index) const { return Row(index).slider; }
  QLineEdit* ValueBox(int index) const { return Row(index).value; }
  QLineEdit* MinimumBox(int index) const { return Row(index).minimum; }
  QLineEdit* MaximumBox(int index) const { return Row(index).maximum; }
  QToolButton* PlayButton(int index) const { return Row(index).play; }
  // The range of the row's slider now (0, 0 without a row).
  double Minimum(int index) const { return Row(index).min; }
  double Maximum(int index) const { return Row(index).max; }

  // Starts playing constant index (stopping another that plays); nothing without a row
  // or when it is disabled.
  void Play(int index);
  // Stops playing; SlidingFinished follows when something played.
  void StopPlaying();
  // The constant that plays, or -1.
  int Playing() const { return playing_; }
  // One step of play, as the timer makes it (for tests).
  void PlayStep();

  // Called with the new texts each time a constant changes (by the user or by play).
  std::function<void(const Texts&)> TextsChanged;
  // Called when the user lets go of a slider and when play stops.
  std::function<void()> SlidingFinished;
  // Called when the user has typed a new range for constant index.
  std::function<void(int index, double min, double max)> LimitsChanged;

  // Whether text is a plain number (surrounding blanks allowed), and its value.
  static bool PlainNumber(const std::string& text, double& value);
  // Which constants the equation uses, directly or through the constants it uses:
  // "(sqrt(x^2+y^2)-C1)^2+z^2-C2^2" with C2 "c1/2.4" uses C1 and C2. Names are found
  // without regard to case, as the compiler finds them.
  static std::array<bool, 8> UsedConstants(const std::string& equation, const Texts& texts);

  // A sweep of play from minimum to maximum, and the pause between its steps.
  static constexpr int kPlaySweepMs = 4000;
  static constexpr int kPlayStepMs = 40;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct RowWidgets {
    QSlider* slider = nullptr;
    QLineEdit* value = nullptr;
    QLineEdit* minimum = nullptr;
    QLineEdit* maximum = nullptr;
    QToolButton* play = nullptr;
    double min = 0;
    double max = 0;
    double step = 0;    // a normal step; a slider position is a tenth of it
    int decimals = 0;   // of a tenth of a step
    int direction = 1;  // of play
  };

  const RowWidgets& Row(int index) const { return rows_[static_cast<size_t>(index)]; }
  void Rebuild();
  void SetRange(int index, double min, double max, double value);
  void SliderMoved(int index, int position);
  void ValueTyped(int index);
  void RangeTyped(int index);
  void SetConstant(int index, const std::string& text);

  QGridLayout* grid_;
  Texts texts_;
  std::string equation_;
  ConstantLimits limits_;
  bool hasTexts_ = false;
  std::array<RowWidgets, 8> rows_;
  int playing_ = -1;
  QTimer playTimer_;
  // A slider moved by the panel itself (play, a typed value): its text is set already.
  bool moving_ = false;
};
