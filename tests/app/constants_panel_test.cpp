// The Constants panel on its own: which constants get a slider, where a slider starts
// and what its moves hand out, and that its rows stay put while the texts it handed
// out come back.
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QSlider>
#include <QtTest>

#include "app/constants_panel.h"

namespace {

using Texts = ConstantsPanel::Texts;

// Slots past the end of the list keep "1", so each test names just the constants it cares about.
// The list must not be longer than Texts, because texts[i++] does not check its index.
Texts Make(std::initializer_list<const char*> first) {
  Texts texts;
  texts.fill("1");
  size_t i = 0;
  for (const char* t : first) texts[i++] = t;
  return texts;
}

}  // namespace

// Qt Test runs the private slots one by one, and a slot with a matching _data slot runs once for
// each row. Each test that needs a panel builds its own, so no state passes from one test to the
// next.
class ConstantsPanelTest : public QObject {
  Q_OBJECT

 private slots:
  void plainNumbers_data();
  void plainNumbers();
  void slidersOnlyForPlainNumbers();
  void usedConstants_data();
  void usedConstants();
  void unusedConstantsAreDisabled();
  void sliderRangeAndSteps_data();
  void sliderRangeAndSteps();
  void movesHandOutTheNewTexts();
  void rowsStayWhileTheirTextsComeBack();
  void clearedPanelHasNoSliders();
  void rangesKeptWithTheSurface();
  void typedValuesAndRanges();
  void shiftMovesATenthOfAStep();
  void playRunsBackAndForthUntilOtherInput();
};

void ConstantsPanelTest::plainNumbers_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("plain");
  QTest::addColumn<double>("value");
  // The value column counts only where plain is true; the refused rows carry 0.0 as a filler that
  // is never compared.
  QTest::newRow("integer") << "6" << true << 6.0;
  QTest::newRow("negative") << "-2.5" << true << -2.5;
  QTest::newRow("plus and blanks") << " +0.25 " << true << 0.25;
  QTest::newRow("exponent") << "1e3" << true << 1000.0;
  QTest::newRow("no fraction digits") << "5." << true << 5.0;
  QTest::newRow("no integer digits") << "-.5" << true << -0.5;
  // The compiler reads "1e-3" as 1e minus 3, and "0x10" as 0 followed by a name.
  QTest::newRow("signed exponent") << "1e-3" << false << 0.0;
  QTest::newRow("hexadecimal") << "0x10" << false << 0.0;
  QTest::newRow("a point alone") << "." << false << 0.0;
  QTest::newRow("exponent without digits") << "1e" << false << 0.0;
  QTest::newRow("two signs") << "--2" << false << 0.0;
  QTest::newRow("expression") << "C1*2" << false << 0.0;
  QTest::newRow("parenthesised") << "(3)" << false << 0.0;
  QTest::newRow("pi") << "pi" << false << 0.0;
  QTest::newRow("empty") << "" << false << 0.0;
  QTest::newRow("blanks") << "   " << false << 0.0;
  QTest::newRow("trailing text") << "3x" << false << 0.0;
  // 1e999 is written like a number but overflows a double, so the spelling alone does not make a
  // text plain.
  QTest::newRow("infinite") << "1e999" << false << 0.0;
  QTest::newRow("not a number") << "nan" << false << 0.0;
}

void ConstantsPanelTest::plainNumbers() {
  QFETCH(QString, text);
  QFETCH(bool, plain);
  QFETCH(double, value);
  double got = 0;
  // The return value is checked for each row, but got is compared only after a success, so what a
  // refused text leaves in it stays open.
  QCOMPARE(ConstantsPanel::PlainNumber(text.toStdString(), got), plain);
  if (plain) QCOMPARE(got, value);
}

void ConstantsPanelTest::slidersOnlyForPlainNumbers() {
  ConstantsPanel panel;
  // Slots 6 and 7 are not named and hold "1", so they must have sliders as well.
  panel.SetTexts(Make({"6", "C1/2.4", "-3", "sin(C1)", "1", "2e12"}));
  for (int i = 0; i < 8; ++i) {
    // Slots 1 and 3 are expressions. Slot 5 is a number, but 2e12 is treated like an expression
    // because of its size.
    const bool plain = i != 1 && i != 3 && i != 5;
    QCOMPARE(panel.Slider(i) != nullptr, plain);
    QCOMPARE(panel.ValueBox(i) != nullptr, plain);
  }
  QCOMPARE(panel.ValueBox(0)->text(), QString("6"));
  // The accessible name counts from one: index 2 is C3.
  QCOMPARE(panel.Slider(2)->accessibleName(), QString("C3"));
  // The expressions are shown as their texts.
  QStringList labels;
  for (const QLabel* label : panel.findChildren<QLabel*>())
    if (label->isVisibleTo(&panel)) labels << label->text();
  QVERIFY(labels.contains("= C1/2.4"));
  QVERIFY(labels.contains("= sin(C1)"));
  QVERIFY(labels.contains("= 2e12"));  // too large for the texts of its steps
}

void ConstantsPanelTest::usedConstants_data() {
  QTest::addColumn<QString>("equation");
  QTest::addColumn<QStringList>("constants");
  QTest::addColumn<QString>("used");  // one character per constant
  const QStringList ones = {"1", "1", "1", "1", "1", "1", "1", "1"};
  // The equation names C1 and C2 itself, and the text of C2 names C1 in lower case, so the result
  // is the first two constants and no more.
  QTest::newRow("torus") << "(sqrt(x^2+y^2)-C1)^2+z^2-C2^2"
                         << QStringList{"6", "c1/2.4", "1", "1", "1", "1", "1", "1"} << "yynnnnnn";
  // The equation names only c3. Its text "C2+1" brings in C2, and the text of that, "C1*2", brings
  // in C1, so the search has to follow texts until nothing new turns up.
  QTest::newRow("through a chain")
      << "x-c3" << QStringList{"2", "C1*2", "C2+1", "1", "1", "1", "1", "1"} << "yyynnnnn";
  QTest::newRow("none") << "2*sin(x*y/4)" << ones << "nnnnnnnn";
  QTest::newRow("all, any case") << "c1+C2+c3+C4+c5+C6+c7+C8" << ones << "yyyyyyyy";
  // Each name here has a constant's name inside it or looks like one: cc1, c12 and c1x contain c1,
  // sec8 ends in c8, and c9 lies past the eight constants. A plain substring search would wrongly
  // mark C1 and C8.
  QTest::newRow("whole names only") << "cc1+c12+c1x+sec8(x)+c9" << ones << "nnnnnnnn";
  QTest::newRow("a name at the end") << "x*C8" << ones << "nnnnnnny";
  // The text of C3 names C1 and C2, but the equation never reaches C3, so C1 stays unused. C2
  // counts only because the equation names it.
  QTest::newRow("unused constants name nothing")
      << "x-C2" << QStringList{"1", "3", "C1+C2", "1", "1", "1", "1", "1"} << "nynnnnnn";
}

void ConstantsPanelTest::usedConstants() {
  QFETCH(QString, equation);
  QFETCH(QStringList, constants);
  QFETCH(QString, used);
  Texts texts;
  for (int i = 0; i < 8; ++i) texts[static_cast<size_t>(i)] = constants[i].toStdString();
  const std::array<bool, 8> got = ConstantsPanel::UsedConstants(equation.toStdString(), texts);
  // The flags are joined into one string such as "yyynnnnn", so a failure prints all eight at once
  // instead of stopping at the first wrong one.
  QString shown;
  for (bool u : got) shown += u ? 'y' : 'n';
  QCOMPARE(shown, used);
}

void ConstantsPanelTest::unusedConstantsAreDisabled() {
  ConstantsPanel panel;
  // C2 holds an expression and has no slider, so the enabled state is checked on C1, which is
  // used, and C3, which is not.
  panel.SetTexts(Make({"6", "C1/2.4", "3"}), "(sqrt(x^2+y^2)-C1)^2+z^2-C2^2");
  QVERIFY(panel.Slider(0)->isEnabled());
  QVERIFY(!panel.Slider(2)->isEnabled());
  QVERIFY(!panel.ValueBox(2)->isEnabled());
  QCOMPARE(panel.Slider(2)->toolTip(), QString("C3 is not used by the equation."));
  // Another equation with the same constants builds the rows again.
  QSlider* before = panel.Slider(2);
  panel.SetTexts(Make({"6", "C1/2.4", "3"}), "x-C3");
  // The old pointer is only compared, never followed, since the slider it points to belongs to
  // rows that have been replaced.
  QVERIFY(panel.Slider(2) != before);
  QVERIFY(panel.Slider(2)->isEnabled());
  QVERIFY(!panel.Slider(0)->isEnabled());
}

void ConstantsPanelTest::sliderRangeAndSteps_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("minimum");
  QTest::addColumn<int>("maximum");
  QTest::addColumn<int>("position");
  QTest::addColumn<QString>("oneStepUp");
  // 6 +- 12 in steps of 0.02; 1 +- 2 in steps of 0.002; 0 +- 2 too; -250 +- 500 in 1.
  // A position is a tenth of a step.
  QTest::newRow("six") << "6" << -3000 << 9000 << 3000 << "6.02";
  QTest::newRow("one") << "1" << -5000 << 15000 << 5000 << "1.002";
  QTest::newRow("zero") << "0" << -10000 << 10000 << 0 << "0.002";
  QTest::newRow("negative") << "-250" << -7500 << 2500 << -2500 << "-249";
  // The range is centred on the value and not rounded to whole steps: 0.001 - 2 = -1.999, and
  // divided by 0.0002 that is -9995. The step up goes from position 5 to 15, which is 0.003.
  QTest::newRow("small") << "0.001" << -9995 << 10005 << 5 << "0.003";
}

void ConstantsPanelTest::sliderRangeAndSteps() {
  QFETCH(QString, text);
  QFETCH(int, minimum);
  QFETCH(int, maximum);
  QFETCH(int, position);
  QFETCH(QString, oneStepUp);
  ConstantsPanel panel;
  // The bytes from toUtf8() live until the end of this statement, and Make copies them into a
  // std::string before that, so the pointer is valid for as long as it is read.
  panel.SetTexts(Make({text.toUtf8().constData()}));
  QSlider* slider = panel.Slider(0);
  QVERIFY(slider != nullptr);
  QCOMPARE(slider->minimum(), minimum);
  QCOMPARE(slider->maximum(), maximum);
  QCOMPARE(slider->value(), position);
  // Ten positions make a step, so this asks for at least 1000 steps across the range. The steps in
  // these tests are 1, 2 or 5 times a power of ten, and the widest gap between such steps, from 2
  // to 5, allows up to 2500; the extra ten positions leave room for rounding.
  QVERIFY(slider->maximum() - slider->minimum() >= 10000);
  QVERIFY(slider->maximum() - slider->minimum() <= 25010);
  slider->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  QCOMPARE(QString::fromStdString(panel.CurrentTexts()[0]), oneStepUp);
}

void ConstantsPanelTest::movesHandOutTheNewTexts() {
  ConstantsPanel panel;
  const Texts start = Make({"6", "C1/2.4", "1", "1", "1", "1", "1", "7"});
  panel.SetTexts(start);
  std::vector<Texts> handed;
  panel.TextsChanged = [&](const Texts& t) { handed.push_back(t); };
  int finished = 0;
  panel.SlidingFinished = [&] { ++finished; };

  panel.Slider(0)->setValue(4000);   // 8
  // -3500 positions of 0.002 are -7, the lowest value of 7 +- 14.
  panel.Slider(7)->setValue(-3500);  // 7 +- 14 in steps of 0.02
  // Each setValue hands out the texts once, at once, even though no mouse or key is involved.
  QCOMPARE(handed.size(), size_t{2});
  Texts expected = start;
  expected[0] = "8";
  QCOMPARE(handed[0], expected);
  // The "8" from the first move stays in expected: each call hands out all eight texts with the
  // earlier moves in them, not just the one that changed.
  expected[7] = "-7";
  QCOMPARE(handed[1], expected);
  QCOMPARE(panel.ValueBox(7)->text(), QString("-7"));
  // C2 depends on the moved C1, yet its expression is handed on as text and not replaced by a
  // computed number.
  QCOMPARE(handed[1][1], std::string("C1/2.4"));

  // A drag with the mouse: sliding while held, finished when let go.
  panel.resize(400, 300);
  panel.show();
  // The drag below works with pixel positions, so the slider must have its real size on screen
  // first.
  QVERIFY(QTest::qWaitForWindowExposed(&panel));
  QSlider* slider = panel.Slider(2);
  // The range of a constant without stored limits is centred on its value, so the handle starts in
  // the middle of the slider and the press lands on it.
  const QPoint handle = slider->rect().center();
  QTest::mousePress(slider, Qt::LeftButton, {}, handle);
  QVERIFY(panel.IsSliding());
  // The event is built by hand to state exactly what is held: the left button is down during the
  // move, while the move itself changes no button.
  QMouseEvent move(QEvent::MouseMove, QPointF(handle + QPoint(40, 0)),
                   slider->mapToGlobal(QPointF(handle + QPoint(40, 0))), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(slider, &move);
  QVERIFY(handed.size() > 2);
  QVERIFY(handed.back()[2] != "1");
  // Still zero after two setValue calls and a drag in progress: changes alone do not finish a
  // slide, only the release does.
  QCOMPARE(finished, 0);
  QTest::mouseRelease(slider, Qt::LeftButton, {}, handle + QPoint(40, 0));
  QVERIFY(!panel.IsSliding());
  QCOMPARE(finished, 1);
}

void ConstantsPanelTest::rowsStayWhileTheirTextsComeBack() {
  ConstantsPanel panel;
  panel.SetTexts(Make({"6"}));
  Texts last;
  panel.TextsChanged = [&](const Texts& t) { last = t; };
  QSlider* slider = panel.Slider(0);
  slider->setValue(8500);  // 17, near the top of 6 +- 12
  // These are the texts the panel has just handed out, so it must keep its rows. Building them
  // again around 17 would give a range of 17 +- 34 and replace the slider under the user's hand.
  panel.SetTexts(last);    // the view hands the texts back
  QCOMPARE(panel.Slider(0), slider);
  QCOMPARE(slider->maximum(), 9000);
  // Texts from elsewhere (another view, a reset) build the rows again around them.
  panel.SetTexts(Make({"16"}));
  QVERIFY(panel.Slider(0) != nullptr);
  QVERIFY(panel.Slider(0) != slider);
  QCOMPARE(panel.ValueBox(0)->text(), QString("16"));
  QCOMPARE(panel.Slider(0)->value(), 3200);  // 16 +- 32 in steps of 0.05
}

void ConstantsPanelTest::clearedPanelHasNoSliders() {
  ConstantsPanel panel;
  QVERIFY(!panel.HasTexts());
  // Asking for a slider is allowed before any texts are set and gives null for each index.
  for (int i = 0; i < 8; ++i) QVERIFY(panel.Slider(i) == nullptr);
  panel.SetTexts(Make({"2"}));
  QVERIFY(panel.Slider(0) != nullptr);
  panel.Clear();
  QVERIFY(panel.Slider(0) == nullptr);
  QVERIFY(!panel.IsSliding());
}

void ConstantsPanelTest::rangesKeptWithTheSurface() {
  ConstantsPanel panel;
  ConstantLimits limits;
  // The range counts only for an index whose Stored flag is set; the other entries of limits are
  // left alone and C2 falls back to its own range.
  limits.Stored[0] = true;
  limits.Min[0] = 2;
  limits.Max[0] = 12;
  panel.SetTexts(Make({"6", "3"}), "", limits);
  QCOMPARE(panel.Minimum(0), 2.0);
  QCOMPARE(panel.Maximum(0), 12.0);
  QCOMPARE(panel.MinimumBox(0)->text(), QString("2"));
  QCOMPARE(panel.MaximumBox(0)->text(), QString("12"));
  // 10 / 1000 is a step of 0.01: a thousand steps across the range.
  QCOMPARE(panel.Slider(0)->minimum(), 2000);
  QCOMPARE(panel.Slider(0)->maximum(), 12000);
  panel.Slider(0)->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  QCOMPARE(panel.CurrentTexts()[0], std::string("6.01"));
  // C2 has none of its own: 3 +- 6.
  QCOMPARE(panel.Minimum(1), -3.0);
  QCOMPARE(panel.Maximum(1), 9.0);
  // Other ranges for the same texts build the rows again.
  QSlider* before = panel.Slider(0);
  limits.Max[0] = 7;
  // The texts are the panel's own, so only the new limit tells this call from texts coming back.
  // The check for keeping the rows has to look at the limits as well.
  panel.SetTexts(panel.CurrentTexts(), "", limits);
  QVERIFY(panel.Slider(0) != before);
  QCOMPARE(panel.Maximum(0), 7.0);
}

void ConstantsPanelTest::typedValuesAndRanges() {
  ConstantsPanel panel;
  panel.SetTexts(Make({"6"}));
  std::vector<Texts> handed;
  panel.TextsChanged = [&](const Texts& t) { handed.push_back(t); };
  std::vector<std::tuple<int, double, double>> ranges;
  panel.LimitsChanged = [&](int i, double min, double max) { ranges.emplace_back(i, min, max); };
  panel.show();
  QVERIFY(QTest::qWaitForWindowExposed(&panel));

  QLineEdit* value = panel.ValueBox(0);
  value->selectAll();
  QTest::keyClicks(value, "7.125");
  QTest::keyClick(value, Qt::Key_Return);
  QCOMPARE(handed.size(), size_t{1});
  QCOMPARE(handed[0][0], std::string("7.125"));
  // 7.125 / 0.002 is 3562.5, which rounds to 3563. The slider stands at the nearest position while
  // the text keeps the typed 7.125.
  QCOMPARE(panel.Slider(0)->value(), 3563);  // positions of 0.002
  // Not a number: the value stays, nothing is handed out.
  value->selectAll();
  QTest::keyClicks(value, "abc");
  QTest::keyClick(value, Qt::Key_Return);
  QCOMPARE(value->text(), QString("7.125"));
  QCOMPARE(handed.size(), size_t{1});

  QLineEdit* max = panel.MaximumBox(0);
  max->selectAll();
  QTest::keyClicks(max, "100");
  QTest::keyClick(max, Qt::Key_Return);
  QCOMPARE(ranges.size(), size_t{1});
  // Only the maximum was typed. The minimum of -6 comes from the first range, 6 - 12, and is
  // handed out with it, so the receiver gets a whole range.
  QCOMPARE(ranges[0], std::make_tuple(0, -6.0, 100.0));
  QCOMPARE(panel.CurrentTexts()[0], std::string("7.125"));  // the value stays
  QCOMPARE(panel.Slider(0)->singleStep(), 10);
  panel.Slider(0)->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  // The step of 0.1 has one decimal, and so has the new text: 7.125 moved up by a step is written
  // as 7.2.
  QCOMPARE(panel.CurrentTexts()[0], std::string("7.2"));  // steps of 0.1 across 106
  // A minimum not below the maximum is refused once the boxes are left.
  QLineEdit* min = panel.MinimumBox(0);
  min->selectAll();
  QTest::keyClicks(min, "200");
  min->clearFocus();
  // Leaving a box that holds the focus already ends the edit; emitting the signal by hand makes
  // the check run even if the box never had the focus. It may therefore run twice, and must refuse
  // both times.
  emit min->editingFinished();
  QCOMPARE(min->text(), QString("-6"));
  QCOMPARE(ranges.size(), size_t{1});
}

void ConstantsPanelTest::shiftMovesATenthOfAStep() {
  ConstantsPanel panel;
  panel.SetTexts(Make({"6"}));
  panel.show();
  QVERIFY(QTest::qWaitForWindowExposed(&panel));
  QSlider* slider = panel.Slider(0);
  slider->setFocus();
  // A plain arrow key moves ten positions, from 3000 to 3010, and with Shift it moves one, to
  // 3011, which is 6.022. Two Shift steps back give 3009, which is 6.018.
  QTest::keyClick(slider, Qt::Key_Right);
  QCOMPARE(panel.CurrentTexts()[0], std::string("6.02"));
  QTest::keyClick(slider, Qt::Key_Right, Qt::ShiftModifier);
  QCOMPARE(panel.CurrentTexts()[0], std::string("6.022"));
  QTest::keyClick(slider, Qt::Key_Left, Qt::ShiftModifier);
  QTest::keyClick(slider, Qt::Key_Left, Qt::ShiftModifier);
  QCOMPARE(panel.CurrentTexts()[0], std::string("6.018"));
  // A drag with Shift goes a tenth of the way the pointer goes.
  const int start = slider->value();
  const QPoint handle = slider->rect().center();
  QTest::mousePress(slider, Qt::LeftButton, {}, handle);
  // Read after the press, so that the difference below measures the move alone, even if the press
  // itself shifted the slider.
  const int pressed = slider->value();
  QMouseEvent move(QEvent::MouseMove, QPointF(handle + QPoint(50, 0)),
                   slider->mapToGlobal(QPointF(handle + QPoint(50, 0))), Qt::NoButton,
                   Qt::LeftButton, Qt::ShiftModifier);
  QApplication::sendEvent(slider, &move);
  const int fine = slider->value() - pressed;
  // On a slider 300 pixels wide, for example, 50 pixels of 12000 positions are 2000, and a tenth
  // of that is 200. The check allows one position either way for rounding.
  const int expected = 50 * (slider->maximum() - slider->minimum()) / slider->width() / 10;
  QVERIFY2(std::abs(fine - expected) <= 1, qPrintable(QString("%1 %2").arg(fine).arg(expected)));
  QTest::mouseRelease(slider, Qt::LeftButton, {}, handle + QPoint(50, 0));
  Q_UNUSED(start);
}

void ConstantsPanelTest::playRunsBackAndForthUntilOtherInput() {
  ConstantsPanel panel;
  ConstantLimits limits;
  limits.Stored[0] = true;
  limits.Min[0] = 0;
  limits.Max[0] = 10;
  panel.SetTexts(Make({"9"}), "x-c1", limits);
  std::vector<double> values;
  panel.TextsChanged = [&](const Texts& t) { values.push_back(std::stod(t[0])); };
  int finished = 0;
  panel.SlidingFinished = [&] { ++finished; };
  panel.show();
  QVERIFY(QTest::qWaitForWindowExposed(&panel));

  QTest::mouseClick(panel.PlayButton(0), Qt::LeftButton);
  QCOMPARE(panel.Playing(), 0);
  QVERIFY(panel.IsSliding());
  const int steps = ConstantsPanel::kPlaySweepMs / ConstantsPanel::kPlayStepMs;
  // Calling PlayStep directly runs the animation without waiting for the timer. Starting at 9 of
  // 10, these steps are enough to reach the top and turn round.
  for (int i = 0; i < steps + 10; ++i) panel.PlayStep();
  // Up to the maximum, then back down.
  const double top = *std::max_element(values.begin(), values.end());
  QCOMPARE(top, 10.0);
  QVERIFY(values.back() < 10.0);
  QVERIFY(values.back() >= 0.0);
  for (double v : values) QVERIFY(v >= 0 && v <= 10);
  // Turning at the maximum is not an end: play counts as one long slide until something stops it.
  QCOMPARE(finished, 0);
  // Any other input stops it: a key in another widget.
  QTest::keyClick(panel.ValueBox(0), Qt::Key_A);
  QCOMPARE(panel.Playing(), -1);
  QVERIFY(!panel.IsSliding());
  QCOMPARE(finished, 1);
  // The button stops it too, and the timer plays by itself.
  QTest::mouseClick(panel.PlayButton(0), Qt::LeftButton);
  const size_t before = values.size();
  QTRY_VERIFY_WITH_TIMEOUT(values.size() > before + 2, 30000);
  // The press is also input that stops play, so the click must not start it again. Playing() at -1
  // and exactly one more finish show that it does not.
  QTest::mouseClick(panel.PlayButton(0), Qt::LeftButton);
  QCOMPARE(panel.Playing(), -1);
  QCOMPARE(finished, 2);
  // A constant the equation does not use does not play; new texts stop play silently.
  panel.SetTexts(Make({"9", "2"}), "x-c1", limits);
  panel.Play(1);
  QCOMPARE(panel.Playing(), -1);
  panel.Play(0);
  // Play was running on C1, and replacing the texts ends it without SlidingFinished: the count
  // stays at 2.
  panel.SetTexts(Make({"3"}), "x-c1");
  QCOMPARE(panel.Playing(), -1);
  QCOMPARE(finished, 2);
}

// The class with Q_OBJECT is defined in this .cpp, so the code moc makes for it has to be included
// here, after the class.
QTEST_MAIN(ConstantsPanelTest)
#include "constants_panel_test.moc"
