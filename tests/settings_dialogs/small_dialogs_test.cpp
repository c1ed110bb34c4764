// The New Surface and Equation Syntax dialogs, run modally as the Edit Plot Parameters
// dialog runs them.
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "dialogs/dialog_units.h"
#include "dialogs/gui_test_support.h"
#include "resources/resource.h"
#include "settings_dialogs/new_surface_dlg.h"
#include "settings_dialogs/syntax_dlg.h"

using guitest::ControlById;
using guitest::LabelTexts;
using guitest::RunWithModal;

namespace {

// The texts of the Equation Syntax dialog as the user must read them, top to bottom.
const char* const kSyntaxTexts[] = {
    " Enter plot equation using \"Basic\" like syntax such as:\n             2 * pi *sin ( ( x ^ 2 "
    "+ y ^ 2 ) / c1)       or\n                 2 * sin ( x * y / 4 )",
    "   1)  Spaces are ignored\n   2)  Case is ignored\n   3)  Use the Test button to check for "
    "errors\n        which are displayed in Status\n   4)  The expression is converted to "
    "postfix\n        which can be seen by View Program\n ",
    "  5)  C1...C8 can be a constant or an\n       expression including other lower number\n       "
    "constants.",
    " Operands:\n   x    parameter x\n   y    parameter y\n   z    parameter z\n   pi   "
    "3.141592654...\n   e   2.718281828...\n\n User Constants or\n Sub-expressions:\n   C1, C2, "
    "... C8",
    " Operators:\n    (  )   ordering\n    +  addition\n    -   subtraction\n    *   "
    "multiplication\n   /   division\n   ^   power",
    "min  ( v1, v2 )   - min of two values",
    "max ( v1, v2 )   - max of two values",
    "abs ( v )           - absolute value",
    "sqrt ( v )           - square root",
    "exp ( v )           -  e ^ v",
    "ln ( v )              - natural logarithm",
    "log10 ( v )        -  base 10 logarithm",
    "ceil ( v )           -  next higher integer",
    "floor ( v )          -  next lower integer",
    "rand ( )            - random number",
    "hypot ( x, y )    - hypotenus side x, y",
    "sin ( radians )     - trig sine",
    "cos ( radians )    - trig cosine",
    "tan ( radians )    - trig tangent",
    "asin ( v )            - arc sine",
    "acos ( v )           - arc cosine",
    "atan ( v )            - arc tangent",
    "sinh ( v )            - hyperbolic sine",
    "cosh ( v )          - hyperbolic cosine",
    "tanh ( v )           - hyperbolic tangent",
    "atan2 ( x , y )     - arc tangent ( y / x )",
    " Guarded results:   v / 0 is 1e10      sqrt ( v ) of a negative v is 0\n   ln ( v ), log10 "
    "( v ) of 0 or less are 0      asin ( v ), acos ( v ) take a v\n   beyond -1 .. 1 as -1 or 1",
};
}  // namespace

// Qt Test runs each private slot below as a test, except the _data one, which supplies rows. Every
// test builds its own dialog on the stack and the class has no fields, so no test relies on what
// another left behind.
class SmallDialogsTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test pairs this with newSurfaceName by the _data suffix and runs that slot once per row.
  // Rename both together, or QFETCH finds no columns.
  void newSurfaceName_data();
  void newSurfaceName();
  void newSurfaceLayout();
  void syntaxTexts();
};

// A row holds the text to type, how to close the dialog, the expected DoModal answer and the
// expected Name. The values must follow the order of the addColumn calls, and their types must
// match, since QFETCH looks them up by both name and type.
void SmallDialogsTest::newSurfaceName_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<int>("press");  // button number, or 0 for Esc
  QTest::addColumn<int>("result");
  QTest::addColumn<QString>("name");

  QTest::newRow("a name") << "Knot" << IDOK << IDOK << "Knot";
  // The two blanks on either side must reach Name, so trimming the input in the dialog would fail
  // this row.
  QTest::newRow("spaces kept") << "  Knot  " << IDOK << IDOK << "  Knot  ";
  QTest::newRow("empty box") << "" << IDOK << IDOK << "";
  QTest::newRow("anything: no check") << "a\\b 1e999" << IDOK << IDOK << "a\\b 1e999";
  // In this row and the Esc row the last value is only a filler, because Name is compared only
  // when the result is IDOK.
  QTest::newRow("Cancel") << "Knot" << IDCANCEL << IDCANCEL << "";
  QTest::newRow("Esc") << "Knot" << 0 << IDCANCEL << "";
}

// Types the row's text into the running dialog, closes it by button or by Esc, then checks the
// answer and the stored Name. For "spaces kept", IDOK must come back and Name must still have all
// eight characters.
void SmallDialogsTest::newSurfaceName() {
  QFETCH(QString, typed);
  QFETCH(int, press);
  QFETCH(int, result);
  QFETCH(QString, name);
  guitest::MessageRecorder messages;
  CNewSurfaceDlg dialog;
  QCOMPARE(dialog.Name, std::string());
  int answer = 0;
  bool emptyAtStart = false;

  // The callback only records what it sees. A failing QVERIFY inside a lambda would return from
  // the lambda alone and let the test run on, so the checks wait until the modal run has ended.
  QVERIFY(RunWithModal([&] { answer = dialog.DoModal(); },
                       [&](QDialog& shown) {
                         auto* edit = ControlById<QLineEdit>(shown, IDC_NEW_SURFACE_NAME);
                         // The dialog's own focus widget: hasFocus() also needs the
                         // window to be active, which a loaded machine may not have made
                         // it yet.
                         emptyAtStart = edit->text().isEmpty() && shown.focusWidget() == edit;
                         // The key events go straight to the edit control, so typing does not
                         // depend on the window being active. The "empty box" row sends no keys at
                         // all.
                         QTest::keyClicks(edit, typed);
                         // Esc goes to the edit control, as it would for a user still typing, and
                         // has to end the dialog with IDCANCEL from there.
                         if (press == 0) QTest::keyClick(edit, Qt::Key_Escape);
                       },
                       press == 0 ? -5 : press));

  QVERIFY(emptyAtStart);
  QCOMPARE(answer, result);
  if (result == IDOK) QCOMPARE(QString::fromStdString(dialog.Name), name);
  QVERIFY(messages.messages.empty());
}

// Checks the layout without running the dialog, so the constructor alone must have placed
// everything.
void SmallDialogsTest::newSurfaceLayout() {
  CNewSurfaceDlg dialog;
  // Expected positions are in dialog units, converted with the dialog's own font, so the test
  // holds when the font's pixel size differs between machines.
  const DialogUnits units(dialog.font());
  QCOMPARE(dialog.windowTitle(), QString("New Surface"));
  QCOMPARE(dialog.size(), QSize(units.X(186), units.Y(55)));
  QCOMPARE(LabelTexts(dialog), QStringList{"Enter name of new surface:"});
  auto* ok = dialog.DlgItem<QPushButton>(IDOK);
  auto* cancel = dialog.DlgItem<QPushButton>(IDCANCEL);
  QCOMPARE(ok->text(), QString("OK"));
  QVERIFY(ok->isDefault());
  QCOMPARE(cancel->text(), QString("Cancel"));
  // In dialog units the buttons end at 129 + 50 = 179, leaving 7 of the 186 wide dialog as margin.
  // OK ends at 7 + 14 = 21, 3 above Cancel at 24.
  QCOMPARE(ok->geometry(), units.Rect(129, 7, 50, 14));
  QCOMPARE(cancel->geometry(), units.Rect(129, 24, 50, 14));
  QCOMPARE(dialog.GetDlgItem(IDC_NEW_SURFACE_NAME)->geometry(), units.Rect(7, 24, 110, 13));
}

// Reads the labels, caption and size while the dialog is up and compares them after it has closed.
// No button is passed to RunWithModal here, and the run is expected to end with IDOK.
void SmallDialogsTest::syntaxTexts() {
  CSyntaxDlg dialog;
  int answer = 0;
  QStringList texts;
  QString caption;
  QSize size;
  QVERIFY(RunWithModal([&] { answer = dialog.DoModal(); },
                       [&](QDialog& shown) {
                         texts = LabelTexts(shown);
                         caption = shown.windowTitle();
                         size = shown.size();
                       }));
  QCOMPARE(answer, IDOK);
  QCOMPARE(caption, QString("Equation Syntax"));
  // The dialog object outlives its modal run, so its font and its OK button can still be read
  // here.
  const DialogUnits units(dialog.font());
  QCOMPARE(size, QSize(units.X(331), units.Y(296)));
  QStringList expected;
  for (const char* text : kSyntaxTexts) expected << QString::fromUtf8(text);
  // The list comparison covers count, order and every character, so an added label, a swapped pair
  // or one changed space fails. Any edit to the dialog's wording needs the same edit in
  // kSyntaxTexts.
  QCOMPARE(texts, expected);
  QCOMPARE(dialog.DlgItem<QPushButton>(IDOK)->geometry(), units.Rect(260, 20, 50, 14));
}

// Supplies main with the application object that widgets need before they can be created. The moc
// include after it is required because the Q_OBJECT class is defined in a source file rather than
// a header.
QTEST_MAIN(SmallDialogsTest)
#include "small_dialogs_test.moc"
