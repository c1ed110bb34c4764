// The dialog data exchange over typed inputs: what each input gives the field, which
// message it shows, where the focus goes, and that a run ends at its first failure.
#include <QCheckBox>
#include <QLineEdit>
#include <QtTest>
#include <limits>
#include <string>

#include "dialogs/data_exchange.h"
#include "dialogs/dialog.h"
#include "dialogs/gui_test_support.h"
#include "resources/resource.h"

using guitest::MessageRecorder;

namespace {

// The Edit Plot Parameters layout with a few fields of each kind, exchanged in this
// order: a real, a real with a range, an unsigned with a range, a signed integer (the
// first C edit box serves), a check box, a text.
class ExchangeDialog : public CDialog {
 public:
  ExchangeDialog() : CDialog(IDD_PLOT_PARAMETERS) {}

  // The starting values double as the expected results of refused input: -10 here, 50 for nZPlanes
  // and 7 for Count reappear in the failure rows of the data functions, so a change here must be
  // made there too.
  double XMin = -10;
  double PlotScale = 1;
  unsigned nZPlanes = 50;
  int Count = 7;
  // Signed, while ShowAxis is unsigned, so the two DDX_Check calls below run on both field types.
  int RemoveHidden = 1;
  unsigned ShowAxis = 0;
  std::string PlotEquation = "2*sin(x*y/4)";

  // Callers use the result without checking it, so id has to name an edit box of this layout.
  QLineEdit* Edit(int id) const { return DlgItem<QLineEdit>(id); }

 protected:
  // One list serves both directions: UpdateData(false) fills the boxes from the fields and
  // UpdateData(true) reads them back. The order matters to failureFocusesSelectsAndStops, which
  // expects XMin to be taken, PlotScale to fail and everything after it to stay unread.
  void DoDataExchange(CDataExchange& dx) override {
    DDX_Text(dx, IDC_XMIN, XMin);
    DDX_Text(dx, IDC_PLOT_SCALE, PlotScale);
    // The range check comes right after the exchange of its own field because it judges the value
    // just stored. Typing 5 first puts 5.0 into PlotScale, and only then does the check against
    // 0.01 to 1 fail.
    DDV_MinMaxDouble(dx, PlotScale, 0.01, 1.0);
    DDX_Text(dx, IDC_NZPLANES, nZPlanes);
    DDV_MinMaxUInt(dx, nZPlanes, 2, 1000);
    DDX_Text(dx, IDC_C1, Count);
    DDX_Check(dx, IDC_REMOVE_HIDDEN, RemoveHidden);
    DDX_Check(dx, IDC_SHOW_AXIS, ShowAxis);
    DDX_Text(dx, IDC_PLOT_EQUATION, PlotEquation);
  }
};

// Fills the boxes with what the fields hold, then types text into one of them.
void Type(ExchangeDialog& dialog, int id, const QString& text) {
  // Filling every box first keeps the others valid: a numeric box left empty earlier in the list
  // would be refused before the one under test is reached. A failed QVERIFY leaves only this
  // helper, and the calling test carries on.
  QVERIFY(dialog.UpdateData(false));
  dialog.Edit(id)->setText(text);
}

}  // namespace

// Qt Test finds the tests through the private slots. A slot with a partner ending in _data runs
// once for each row that partner adds, and the others run once. Every test builds its own dialog,
// so no field values carry over from one row to the next.
class DataExchangeTest : public QObject {
  Q_OBJECT

 private slots:
  void realInput_data();
  void realInput();
  void unsignedInput_data();
  void unsignedInput();
  void integerInput_data();
  void integerInput();
  void ranges_data();
  void ranges();
  void realDisplay_data();
  void realDisplay();
  void failureFocusesSelectsAndStops();
  void checkBoxAndText();
  void messageBoxCaptionAndAnswers_data();
  void messageBoxCaptionAndAnswers();
};

void DataExchangeTest::realInput_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<bool>("ok");
  QTest::addColumn<double>("value");  // the field afterwards (-10 kept on failure)

  QTest::newRow("integer") << "70" << true << 70.0;
  QTest::newRow("spaces and tabs around") << " \t-1.5e3\t " << true << -1500.0;
  QTest::newRow("plus sign") << "+2.5" << true << 2.5;
  QTest::newRow("no leading digit") << ".5" << true << 0.5;
  QTest::newRow("trailing point") << "5." << true << 5.0;
  QTest::newRow("zero") << "0" << true << 0.0;
  QTest::newRow("zero with fraction") << "0.000" << true << 0.0;
  QTest::newRow("exponent E") << "2E-3" << true << 0.002;
  // The digit and 30 spaces make 31 characters, so the x is the 32nd and is not looked at. What
  // remains is 1 with trailing blanks, which is accepted.
  QTest::newRow("31 characters read, rest ignored")
      << QString("1") + QString(30, ' ') + "x" << true << 1.0;
  // One space fewer makes the x the 31st character, the last one read, so it counts as junk and
  // the input is refused. Together with the row above this pins the length limit from both sides.
  QTest::newRow("30 characters then junk")
      << QString("1") + QString(29, ' ') + "x" << false << -10.0;
  // A zero result is accepted only when the text begins with the digit 0. That is why "0.000"
  // passes above while these three spellings of zero are refused.
  QTest::newRow("zero not starting with 0: -0") << "-0" << false << -10.0;
  QTest::newRow("zero not starting with 0: .0") << ".0" << false << -10.0;
  QTest::newRow("zero not starting with 0: +0") << "+0" << false << -10.0;
  QTest::newRow("comma") << "1,5" << false << -10.0;
  QTest::newRow("junk after") << "1.5x" << false << -10.0;
  QTest::newRow("exponent without digits") << "1e" << false << -10.0;
  QTest::newRow("empty") << "" << false << -10.0;
  QTest::newRow("only spaces") << "   " << false << -10.0;
  QTest::newRow("letters") << "abc" << false << -10.0;
  QTest::newRow("two numbers") << "1 2" << false << -10.0;
  // Overflow has to be refused, not stored as infinity.
  QTest::newRow("too large for a double") << "1e999" << false << -10.0;
  // The C function strtod takes inf, nan and hexadecimal (0x10 would give 16), so these rows fail
  // if the conversion relies on it without a further check of the characters.
  QTest::newRow("inf") << "inf" << false << -10.0;
  QTest::newRow("nan") << "nan" << false << -10.0;
  QTest::newRow("hexadecimal") << "0x10" << false << -10.0;
  QTest::newRow("lone point") << "." << false << -10.0;
}

// The exchange runs over the whole list, so an accepted row also needs the untouched boxes to pass
// with the text that Type put there. Comparing the complete message list catches a second message
// as well as a wrong one.
void DataExchangeTest::realInput() {
  QFETCH(QString, typed);
  QFETCH(bool, ok);
  QFETCH(double, value);
  MessageRecorder messages;
  ExchangeDialog dialog;
  Type(dialog, IDC_XMIN, typed);

  QCOMPARE(dialog.UpdateData(true), ok);

  // QCOMPARE compares doubles with a small relative tolerance, so 0.002 need not match to the last
  // bit.
  QCOMPARE(dialog.XMin, value);
  if (ok) {
    QVERIFY(messages.messages.empty());
  } else {
    QCOMPARE(messages.messages, std::vector<std::string>{"Please enter a number."});
  }
}

void DataExchangeTest::unsignedInput_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<bool>("ok");
  QTest::addColumn<unsigned>("value");  // 50 kept on failure

  QTest::newRow("plain") << "500" << true << 500u;
  QTest::newRow("spaces around") << "  7\t" << true << 7u;
  QTest::newRow("plus sign") << "+9" << true << 9u;
  QTest::newRow("leading zeros") << "007" << true << 7u;
  QTest::newRow("minus") << "-3" << false << 50u;
  QTest::newRow("minus zero") << "-0" << false << 50u;
  // "+9" is accepted but "+0" is not: the zero rule of the real inputs holds here too. A plain "0"
  // does convert, and is then stopped by the range check, as the "planes zero" row of ranges_data
  // shows.
  QTest::newRow("plus zero") << "+0" << false << 50u;
  QTest::newRow("fraction") << "2.5" << false << 50u;
  QTest::newRow("exponent") << "1e2" << false << 50u;
  QTest::newRow("empty") << "" << false << 50u;
  // This is 2 to the power 32, one more than a 32-bit unsigned can hold. Wrapped around it would
  // become 0 and bring up the range message, so the expected message also proves that the
  // conversion itself refused it.
  QTest::newRow("beyond 32 bits") << "4294967296" << false << 50u;
}

void DataExchangeTest::unsignedInput() {
  QFETCH(QString, typed);
  QFETCH(bool, ok);
  QFETCH(unsigned, value);
  MessageRecorder messages;
  ExchangeDialog dialog;
  Type(dialog, IDC_NZPLANES, typed);

  QCOMPARE(dialog.UpdateData(true), ok);  // every accepted row lies within 2..1000

  QCOMPARE(dialog.nZPlanes, value);
  if (ok) {
    QVERIFY(messages.messages.empty());
  } else {
    QCOMPARE(messages.messages, std::vector<std::string>{"Please enter a positive integer."});
  }
}

void DataExchangeTest::integerInput_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<bool>("ok");
  QTest::addColumn<int>("value");  // 7 kept on failure

  QTest::newRow("positive") << "640" << true << 640;
  QTest::newRow("negative") << " -5 " << true << -5;
  QTest::newRow("zero") << "0" << true << 0;
  // This row and the next are the very ends of int, and "beyond int" below is one past the top.
  // The limits themselves must be accepted, so a check that uses them as error marks would fail
  // here.
  QTest::newRow("largest") << "2147483647" << true << std::numeric_limits<int>::max();
  QTest::newRow("smallest") << "-2147483648" << true << std::numeric_limits<int>::min();
  QTest::newRow("minus zero") << "-0" << false << 7;
  QTest::newRow("beyond int") << "2147483648" << false << 7;
  QTest::newRow("fraction") << "2.5" << false << 7;
  QTest::newRow("letter") << "5a" << false << 7;
  QTest::newRow("empty") << "" << false << 7;
}

void DataExchangeTest::integerInput() {
  QFETCH(QString, typed);
  QFETCH(bool, ok);
  QFETCH(int, value);
  MessageRecorder messages;
  ExchangeDialog dialog;
  Type(dialog, IDC_C1, typed);

  QCOMPARE(dialog.UpdateData(true), ok);

  QCOMPARE(dialog.Count, value);
  if (ok) {
    QVERIFY(messages.messages.empty());
  } else {
    QCOMPARE(messages.messages, std::vector<std::string>{"Please enter an integer."});
  }
}

void DataExchangeTest::ranges_data() {
  QTest::addColumn<int>("control");
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("message");  // empty: in range

  // The upper limit is passed as 1.0 but appears in the message as "1", without a trailing
  // fraction.
  const QString real = "Please enter a number between 0.01 and 1.";
  const QString integer = "Please enter an integer between 2 and 1000.";
  QTest::newRow("scale at the bottom") << IDC_PLOT_SCALE << "0.01"
                                       << "";
  QTest::newRow("scale at the top") << IDC_PLOT_SCALE << "1"
                                    << "";
  // Just below the limit of 0.01: the value is compared as typed, not after rounding to two
  // decimals, which would turn it into 0.01 and let it pass.
  QTest::newRow("scale too small") << IDC_PLOT_SCALE << "0.0099" << real;
  QTest::newRow("scale too large") << IDC_PLOT_SCALE << "5" << real;
  QTest::newRow("scale negative") << IDC_PLOT_SCALE << "-0.5" << real;
  QTest::newRow("planes at the bottom") << IDC_NZPLANES << "2"
                                        << "";
  QTest::newRow("planes at the top") << IDC_NZPLANES << "1000"
                                     << "";
  QTest::newRow("planes too few") << IDC_NZPLANES << "1" << integer;
  QTest::newRow("planes too many") << IDC_NZPLANES << "1001" << integer;
  QTest::newRow("planes zero") << IDC_NZPLANES << "0" << integer;
}

// The message column also decides the expected result: an empty one means that UpdateData must
// succeed in silence, any other that it must fail with exactly that text.
void DataExchangeTest::ranges() {
  QFETCH(int, control);
  QFETCH(QString, typed);
  QFETCH(QString, message);
  MessageRecorder messages;
  ExchangeDialog dialog;
  Type(dialog, control, typed);

  QCOMPARE(dialog.UpdateData(true), message.isEmpty());

  if (message.isEmpty()) {
    QVERIFY(messages.messages.empty());
  } else {
    QCOMPARE(messages.messages, std::vector<std::string>{message.toStdString()});
  }
  // The field takes the value even when it is out of range.
  if (control == IDC_PLOT_SCALE) QCOMPARE(dialog.PlotScale, typed.toDouble());
  if (control == IDC_NZPLANES) QCOMPARE(dialog.nZPlanes, typed.toUInt());
}

void DataExchangeTest::realDisplay_data() {
  QTest::addColumn<double>("value");
  QTest::addColumn<QString>("shown");

  QTest::newRow("integer") << 70.0 << "70";
  QTest::newRow("hundredth") << 0.01 << "0.01";
  QTest::newRow("negative") << -10.0 << "-10";
  QTest::newRow("zero") << 0.0 << "0";
  QTest::newRow("third: 15 digits") << 1.0 / 3.0 << "0.333333333333333";
  // The display switches to an exponent for very large and very small values, in the manner of
  // printf's %.15g: 0.01 stays plain while 0.00001 becomes 1e-05.
  QTest::newRow("large: exponent") << 1e20 << "1e+20";
  QTest::newRow("small: exponent") << 0.00001 << "1e-05";
  // The first 15 digits are 123456789012345 and the next is 6, so the last digit kept is rounded
  // up to 6.
  QTest::newRow("rounded to 15 digits") << 123456789012345678.0 << "1.23456789012346e+17";
  QTest::newRow("15 digits kept") << 2.71828182845905 << "2.71828182845905";
}

void DataExchangeTest::realDisplay() {
  QFETCH(double, value);
  QFETCH(QString, shown);
  ExchangeDialog dialog;
  dialog.XMin = value;

  QVERIFY(dialog.UpdateData(false));

  QCOMPARE(dialog.Edit(IDC_XMIN)->text(), shown);
  // FormatReal is also called directly, so that the box and any other text made with it show the
  // same digits.
  QCOMPARE(QString::fromStdString(FormatReal(value)), shown);
}

void DataExchangeTest::failureFocusesSelectsAndStops() {
  MessageRecorder messages;
  ExchangeDialog dialog;
  dialog.show();
  // Keyboard focus is only reported for an active window, so the focus check at the end depends on
  // this wait.
  QVERIFY(QTest::qWaitForWindowActive(&dialog));
  QVERIFY(dialog.UpdateData(false));
  dialog.Edit(IDC_XMIN)->setText("-4");
  dialog.Edit(IDC_PLOT_SCALE)->setText("5");
  // This box is invalid too, yet it must bring no message of its own, because the run has already
  // ended at PlotScale.
  dialog.Edit(IDC_NZPLANES)->setText("oops");
  dialog.Edit(IDC_PLOT_EQUATION)->setText("x+y+z");
  // The focus starts on a different box, so finding it on PlotScale later proves that the failure
  // moved it.
  dialog.Edit(IDC_PLOT_EQUATION)->setFocus();

  QVERIFY(!dialog.UpdateData(true));

  // Before the failure: taken. The failing one: out of range, taken. After it: not.
  QCOMPARE(dialog.XMin, -4.0);
  QCOMPARE(dialog.PlotScale, 5.0);
  QCOMPARE(dialog.nZPlanes, 50u);
  QCOMPARE(dialog.PlotEquation, std::string("2*sin(x*y/4)"));
  QCOMPARE(messages.messages.size(), size_t{1});
  // Polled for up to 30 seconds, since a focus change may need the event loop to run before it
  // shows.
  QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(),
                            static_cast<QWidget*>(dialog.Edit(IDC_PLOT_SCALE)), 30000);
  QCOMPARE(dialog.Edit(IDC_PLOT_SCALE)->selectedText(), QString("5"));
}

void DataExchangeTest::checkBoxAndText() {
  MessageRecorder messages;
  ExchangeDialog dialog;
  auto* check = dialog.DlgItem<QCheckBox>(IDC_REMOVE_HIDDEN);

  dialog.RemoveHidden = 5;  // outside 0..2: shown unchecked and set to 0
  dialog.ShowAxis = 7;
  // Text is exchanged as it stands. The outer blanks survive in both directions, unlike in the
  // numeric boxes, where they are skipped.
  dialog.PlotEquation = "  z - x*y  ";
  QVERIFY(dialog.UpdateData(false));
  QCOMPARE(dialog.RemoveHidden, 0);
  QCOMPARE(dialog.ShowAxis, 0u);
  QVERIFY(!check->isChecked());
  QCOMPARE(dialog.Edit(IDC_PLOT_EQUATION)->text(), QString("  z - x*y  "));

  check->setChecked(true);
  dialog.DlgItem<QCheckBox>(IDC_SHOW_AXIS)->setChecked(true);
  dialog.Edit(IDC_PLOT_EQUATION)->setText(" anything at all, unchecked ");
  QVERIFY(dialog.UpdateData(true));
  QCOMPARE(dialog.RemoveHidden, 1);
  QCOMPARE(dialog.ShowAxis, 1u);
  QCOMPARE(dialog.PlotEquation, std::string(" anything at all, unchecked "));
  QVERIFY(messages.messages.empty());
}

void DataExchangeTest::messageBoxCaptionAndAnswers_data() {
  QTest::addColumn<unsigned>("type");
  QTest::addColumn<QString>("press");  // text of the button the user presses
  QTest::addColumn<int>("answer");

  QTest::newRow("OK") << (MB_OK | MB_ICONEXCLAMATION) << "OK" << IDOK;
  // The text must equal the button's own text, including the ampersand that marks its shortcut
  // key. With a mismatch no button is clicked.
  QTest::newRow("Yes of Yes/No") << MB_YESNO << "&Yes" << IDYES;
  QTest::newRow("No of Yes/No") << MB_YESNO << "&No" << IDNO;
  QTest::newRow("Cancel of OK/Cancel") << MB_OKCANCEL << "Cancel" << IDCANCEL;
  // Esc answers Cancel, or No where there is no Cancel.
  QTest::newRow("Esc in OK") << MB_OK << "Esc" << IDOK;
  QTest::newRow("Esc in Yes/No") << MB_YESNO << "Esc" << IDNO;
  QTest::newRow("Esc in OK/Cancel") << MB_OKCANCEL << "Esc" << IDCANCEL;
  QTest::newRow("Esc in Yes/No/Cancel") << MB_YESNOCANCEL << "Esc" << IDCANCEL;
}

// AppMessageBox blocks until the box is closed, so the second function reads the caption and text
// and gives the answer while the box is open. The result is assigned only after that.
void DataExchangeTest::messageBoxCaptionAndAnswers() {
  QFETCH(unsigned, type);
  QFETCH(QString, press);
  QFETCH(int, answer);
  QString caption;
  QString text;
  int result = 0;
  // The real box, no handler in place.
  const bool shown =
      guitest::RunWithModal([&] { result = AppMessageBox("Clipboard unavailable", type); },
                            [&](QDialog& box) {
                              caption = box.windowTitle();
                              // QMessageBox gives its text label this object name. The pointer is
                              // used unchecked, so the lookup depends on Qt keeping that name.
                              text = box.findChild<QLabel*>("qt_msgbox_label")->text();
                              if (press == "Esc") QTest::keyClick(&box, Qt::Key_Escape);
                              for (QAbstractButton* button : box.findChildren<QAbstractButton*>()) {
                                if (button->text() == press) button->click();
                              }
                            });
  // Checked before the rest, because caption and text are still empty if the second function did
  // not run.
  QVERIFY(shown);
  QCOMPARE(caption, QString("Orvane"));
  QCOMPARE(text, QString("Clipboard unavailable"));
  QCOMPARE(result, answer);
}

// Supplies main with the application object that widgets need. The moc include after it is
// required because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(DataExchangeTest)
#include "data_exchange_test.moc"
