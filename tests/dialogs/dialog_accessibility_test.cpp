// Dialogs as a screen reader and the keyboard meet them: every field has a name read off
// its labels, Tab follows the template, Enter and Esc end the dialog, colour swatches say
// their colour, and a long drop-down list opens within its dropped height and scrolls.
#include <QAbstractItemView>
#include <QButtonGroup>
#include <QComboBox>
#include <QRadioButton>
#include <algorithm>
#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QtTest>

#include "dialogs/data_exchange.h"
#include "dialogs/dialog.h"
#include "dialogs/dialog_units.h"
#include "dialogs/drop_down_list.h"
#include "dialogs/gui_test_support.h"
#include "resources/dialog_templates.h"
#include "resources/resource.h"

using guitest::RunWithModal;

namespace {

QString AccessibleText(QWidget* widget, QAccessible::Text which) {
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
  return face == nullptr ? QString() : face->text(which);
}

// What a screen reader calls a control. On Linux a combo box's own name is its current
// entry (so it is given one here) and its name is that of the label it is labelled by.
QString SpokenName(QWidget* widget) {
  if (auto* list = qobject_cast<QComboBox*>(widget)) {
    if (list->count() == 0) list->addItem("An entry");
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    if (face->text(QAccessible::Name) != "An entry") return "(not its entry)";
    const auto labels = face->relations(QAccessible::Label);
    return labels.isEmpty() ? QString() : labels.front().first->text(QAccessible::Name);
  }
  return AccessibleText(widget, QAccessible::Name);
}

// Controls whose text on screen does not name them, so their names must come from elsewhere.
bool NeedsName(const ControlTemplate& c) {
  switch (c.kind) {
    case ControlKind::Edit:
    case ControlKind::DropDownList:
    case ControlKind::RadioButton:
    case ControlKind::AutoRadioButton:
      return true;
    case ControlKind::AutoCheckBox:
    case ControlKind::PushButton:
    case ControlKind::DefaultPushButton:
      return c.text[0] == '\0';
    default:
      return false;
  }
}

QString TemplateText(int dialog, int control) {
  for (const ControlTemplate& c : FindDialogTemplate(dialog)->controls) {
    if (c.id == control) return QString::fromUtf8(c.text);
  }
  return {};
}

int IdOf(const QWidget* w) { return w == nullptr ? 0 : w->property("controlId").toInt(); }

}  // namespace

class DialogAccessibilityTest : public QObject {
  Q_OBJECT

 private slots:
  void everyControlIsNamed_data();
  void everyControlIsNamed();
  void namesOfTheSettingsDialogs_data();
  void namesOfTheSettingsDialogs();
  void swatchesSayTheirColour();
  void tabFollowsTheTemplate();
  void enterAndEscapeEndTheDialog_data();
  void enterAndEscapeEndTheDialog();
  void longListOpensWithinItsDroppedHeight();
};

void DialogAccessibilityTest::everyControlIsNamed_data() {
  QTest::addColumn<int>("id");
  for (const DialogTemplate& t : AllDialogTemplates()) {
    QTest::newRow(qPrintable(QString("%1 %2").arg(t.id).arg(t.caption))) << t.id;
  }
}

// Each edit box, list and radio button of every dialog has a name, and no two fields of a
// dialog share one: a label paired with the wrong box would show as a repeated name.
void DialogAccessibilityTest::everyControlIsNamed() {
  QFETCH(int, id);
  CDialog dialog(id);
  QSet<QString> fieldNames;
  for (const ControlTemplate& c : FindDialogTemplate(id)->controls) {
    if (!NeedsName(c)) continue;
    const QString what = QString("%1 \"%2\"").arg(c.id).arg(c.text);
    const QString name = SpokenName(dialog.GetDlgItem(c.id));
    QVERIFY2(!name.isEmpty(), qPrintable(what));
    if (c.kind == ControlKind::Edit || c.kind == ControlKind::DropDownList) {
      QVERIFY2(!fieldNames.contains(name), qPrintable(what + " repeats " + name));
      fieldNames.insert(name);
    }
  }
}

void DialogAccessibilityTest::namesOfTheSettingsDialogs_data() {
  QTest::addColumn<int>("dialog");
  QTest::addColumn<int>("control");
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("description");  // the enclosing group box's title
  struct Row {
    int dialog, control;
    const char *name, *description;
  };
  const Row rows[] = {
      {IDD_PLOT_PARAMETERS, IDC_SURFACE_LIST, "Surface", ""},  // the group's title
      {IDD_PLOT_PARAMETERS, IDC_LINE_COLOR_SWATCH, "Line Color swatch", nullptr},
      {IDD_PLOT_PARAMETERS, IDC_BACK_COLOR_SWATCH, "Back Color swatch", nullptr},
      {IDD_PLOT_PARAMETERS, IDC_C1, "C1", "Equation to Plot"},
      {IDD_PLOT_PARAMETERS, IDC_C2, "C2", "Equation to Plot"},
      {IDD_PLOT_PARAMETERS, IDC_C3, "C3", "Equation to Plot"},
      {IDD_PLOT_PARAMETERS, IDC_C4, "C4", "Equation to Plot"},
      {IDD_PLOT_PARAMETERS, IDC_C5, "C5", "Equation to Plot"},
      {IDD_PLOT_PARAMETERS, IDC_C6, "C6", "Equation to Plot"},
      {IDD_PLOT_PARAMETERS, IDC_C7, "C7", "Equation to Plot"},
      {IDD_PLOT_PARAMETERS, IDC_C8, "C8", "Equation to Plot"},
      {IDD_PLOT_PARAMETERS, IDC_VIEW_PROGRAM, "View Program", "Equation to Plot"},  // above
      {IDD_PLOT_PARAMETERS, IDC_PLOT_EQUATION, "F(x,y,z)=", "Equation to Plot"},
      {IDD_PLOT_PARAMETERS, IDC_STATUS, "Status", "Equation to Plot"},
      {IDD_PLOT_PARAMETERS, IDC_XYTILT, "XY Tilt", "View Angles (Deg)"},
      {IDD_PLOT_PARAMETERS, IDC_ZROTATE, "Z Rotate", "View Angles (Deg)"},
      {IDD_PLOT_PARAMETERS, IDC_CLIP_NONE, "None", "Clipping"},
      {IDD_PLOT_PARAMETERS, IDC_CLIP_CUBE, "Cube", "Clipping"},
      {IDD_PLOT_PARAMETERS, IDC_CLIP_SPHERE, "Sphere", "Clipping"},
      {IDD_PLOT_PARAMETERS, IDC_INVERT_CLIP, "Invert", "Clipping"},
      {IDD_PLOT_PARAMETERS, IDC_PLOT_SCALE, "Plot Scale", "Options"},
      {IDD_PLOT_PARAMETERS, IDC_NZPLANES, "# Contours", "Options"},
      {IDD_PLOT_PARAMETERS, IDC_USE_CUBE, "Cube range", "Ranges"},
      {IDD_PLOT_PARAMETERS, IDC_USE_SPHERE, "Sphere range", "Ranges"},
      {IDD_PLOT_PARAMETERS, IDC_XMIN, "X Min", "Cube"},  // a grid: row and column
      {IDD_PLOT_PARAMETERS, IDC_XMAX, "X Max", "Cube"},
      {IDD_PLOT_PARAMETERS, IDC_YMIN, "Y Min", "Cube"},
      {IDD_PLOT_PARAMETERS, IDC_YMAX, "Y Max", "Cube"},
      {IDD_PLOT_PARAMETERS, IDC_ZMIN, "Z Min", "Cube"},
      {IDD_PLOT_PARAMETERS, IDC_ZMAX, "Z Max", "Cube"},
      {IDD_PLOT_PARAMETERS, IDC_SPHERE_RADIUS, "Rad", "Sphere"},
      {IDD_PLOT_PARAMETERS, IDC_SPHERE_XCENTER, "X Ctr", "Sphere"},
      {IDD_PLOT_PARAMETERS, IDC_SPHERE_YCENTER, "Y Ctr", "Sphere"},
      {IDD_PLOT_PARAMETERS, IDC_SPHERE_ZCENTER, "Z Ctr", "Sphere"},
      {IDD_PLOT_PARAMETERS, IDOK, "OK", ""},
      {IDD_RESIZE, IDC_SIZE_640, "640 x 480", "Sizes"},
      {IDD_RESIZE, IDC_SIZE_800, "800 x 600", "Sizes"},
      {IDD_RESIZE, IDC_SIZE_1024, "1024 x 768", "Sizes"},
      {IDD_RESIZE, IDC_SIZE_1280, "1280 x 1024", "Sizes"},
      {IDD_RESIZE, IDC_SIZE_CUSTOM, "Custom", "Sizes"},
      {IDD_RESIZE, IDC_CUSTOM_WIDTH, "Custom width", "Sizes"},
      {IDD_RESIZE, IDC_CUSTOM_HEIGHT, "Custom height", "Sizes"},
      {IDD_NEW_SURFACE, IDC_NEW_SURFACE_NAME, "Enter name of new surface", ""},  // above
  };
  for (const Row& r : rows) {
    QTest::newRow(qPrintable(QString("%1 %2").arg(r.dialog).arg(r.control)))
        << r.dialog << r.control << QString(r.name)
        << (r.description ? QString(r.description) : QString("-"));
  }
}

void DialogAccessibilityTest::namesOfTheSettingsDialogs() {
  QFETCH(int, dialog);
  QFETCH(int, control);
  QFETCH(QString, name);
  QFETCH(QString, description);
  CDialog shown(dialog);
  QWidget* w = shown.GetDlgItem(control);
  QVERIFY(w != nullptr);
  // The texts on screen stay as they were.
  QCOMPARE(ControlText(w), TemplateText(dialog, control));
  QCOMPARE(SpokenName(w), name);
  if (description != "-") QCOMPARE(AccessibleText(w, QAccessible::Description), description);
}

// A swatch and its button say the colour the swatch shows, however it was coloured, and
// follow it when it changes.
void DialogAccessibilityTest::swatchesSayTheirColour() {
  CDialog dialog(IDD_PLOT_PARAMETERS);
  auto* swatch = dialog.DlgItem<QLabel>(IDC_LINE_COLOR_SWATCH);
  auto* back = dialog.DlgItem<QLabel>(IDC_BACK_COLOR_SWATCH);
  auto paint = [](QLabel* label, QColor colour) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, colour);
    label->setPalette(palette);
    label->setAutoFillBackground(true);
  };
  paint(swatch, Qt::black);
  back->setStyleSheet("background-color: rgb(255, 128, 0);");
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  QWidget* lineButton = dialog.GetDlgItem(IDC_LINE_COLOR);
  QWidget* backButton = dialog.GetDlgItem(IDC_BACK_COLOR);
  QTRY_COMPARE_WITH_TIMEOUT(AccessibleText(swatch, QAccessible::Description), QString("black"),
                            30000);
  QCOMPARE(AccessibleText(lineButton, QAccessible::Description),
           QString("Line Color swatch: black"));
  QTRY_COMPARE_WITH_TIMEOUT(AccessibleText(backButton, QAccessible::Description),
                            QString("Back Color swatch: red 255, green 128, blue 0"), 30000);
  QCOMPARE(AccessibleText(lineButton, QAccessible::Name), QString("Line Color"));

  paint(swatch, Qt::white);
  QTRY_COMPARE_WITH_TIMEOUT(AccessibleText(lineButton, QAccessible::Description),
                            QString("Line Color swatch: white"), 30000);
}

// The controls of dialog 130 that Tab visits: the template's tab stops in its order, each
// radio group by one button, the checked one or, while none is, the first.
QList<int> TabStops(const CDialog& dialog) {
  QList<int> stops;
  for (const ControlTemplate& c : FindDialogTemplate(dialog.TemplateId())->controls) {
    if ((c.style & ControlStyle::TabStop) == 0) continue;
    if (auto* radio = dialog.DlgItem<QRadioButton>(c.id)) {
      QButtonGroup* group = radio->group();
      QAbstractButton* stop = group->checkedButton() ? group->checkedButton() : group->buttons()[0];
      if (stop != radio) continue;
    }
    stops << c.id;
  }
  return stops;
}

// Presses Tab (or Shift+Tab) once per stop from the focused control and lists the controls
// that had the focus on the way.
QList<int> WalkTab(int steps, Qt::Key key) {
  QList<int> visited;
  for (int i = 0; i < steps; ++i) {
    QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr) break;
    visited << IdOf(focus);
    QTest::keyClick(focus, key);
  }
  return visited;
}

// Tab visits the controls of dialog 130 in the template's order and wraps round; Shift+Tab
// goes the same way back. A radio group is one stop, at the button that is checked.
void DialogAccessibilityTest::tabFollowsTheTemplate() {
  CDialog dialog(IDD_PLOT_PARAMETERS);
  dialog.show();
  QVERIFY(QTest::qWaitForWindowActive(&dialog));
  const QList<int> stops = TabStops(dialog);
  QCOMPARE(stops.size(), 43);  // 46 in the template, three radio buttons behind a first
  QVERIFY2(!stops.contains(IDC_STATUS), "the read-only Status box is no stop");
  QTRY_COMPARE_WITH_TIMEOUT(IdOf(QApplication::focusWidget()), stops.front(), 30000);
  QCOMPARE(WalkTab(stops.size(), Qt::Key_Tab), stops);
  QCOMPARE(IdOf(QApplication::focusWidget()), stops.front());

  // Checked by the program: the stops move to the checked buttons.
  dialog.CheckRadioButton(IDC_CLIP_NONE, IDC_CLIP_SPHERE, IDC_CLIP_CUBE);
  dialog.CheckRadioButton(IDC_USE_SPHERE, IDC_USE_CUBE, IDC_USE_SPHERE);
  const QList<int> moved = TabStops(dialog);
  QVERIFY(moved.contains(IDC_CLIP_CUBE) && !moved.contains(IDC_CLIP_NONE));
  QVERIFY(moved.contains(IDC_USE_SPHERE) && !moved.contains(IDC_USE_CUBE));
  QCOMPARE(WalkTab(moved.size(), Qt::Key_Tab), moved);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
  QList<int> back = WalkTab(moved.size(), Qt::Key_Backtab);
  std::reverse(back.begin(), back.end());
  QCOMPARE(back, moved);

  // Within a group the arrow keys move on; on a checked button they check the next one.
  dialog.GetDlgItem(IDC_CLIP_CUBE)->setFocus(Qt::TabFocusReason);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
  QCOMPARE(IdOf(QApplication::focusWidget()), IDC_CLIP_SPHERE);
  QCOMPARE(dialog.IsDlgButtonChecked(IDC_CLIP_SPHERE), 1);
}

void DialogAccessibilityTest::enterAndEscapeEndTheDialog_data() {
  QTest::addColumn<int>("focus");
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("result");
  QTest::newRow("Enter in an edit box") << IDC_XYTILT << int(Qt::Key_Return) << IDOK;
  QTest::newRow("Enter on the surface list") << IDC_SURFACE_LIST << int(Qt::Key_Enter) << IDOK;
  QTest::newRow("Enter on a check box") << IDC_SHOW_AXIS << int(Qt::Key_Return) << IDOK;
  QTest::newRow("Esc in an edit box") << IDC_PLOT_EQUATION << int(Qt::Key_Escape) << IDCANCEL;
  QTest::newRow("Esc on a button") << IDC_SAVE << int(Qt::Key_Escape) << IDCANCEL;
}

void DialogAccessibilityTest::enterAndEscapeEndTheDialog() {
  QFETCH(int, focus);
  QFETCH(int, key);
  QFETCH(int, result);
  CDialog dialog(IDD_PLOT_PARAMETERS);
  int answer = 0;
  QVERIFY(RunWithModal([&] { answer = dialog.DoModal(); },
                       [&](QDialog&) {
                         QWidget* control = dialog.GetDlgItem(focus);
                         control->setFocus(Qt::TabFocusReason);
                         QTest::keyClick(control, Qt::Key(key));
                       },
                       -5));
  QCOMPARE(answer, result);
}

// 100 surfaces in the surface list: it opens below its box within the template's dropped
// height (257 units in all, the box included), uses that room, and scrolls to the rest.
void DialogAccessibilityTest::longListOpensWithinItsDroppedHeight() {
  CDialog dialog(IDD_PLOT_PARAMETERS);
  auto* list = dynamic_cast<CDropDownList*>(dialog.GetDlgItem(IDC_SURFACE_LIST));
  QVERIFY(list != nullptr);
  for (int i = 1; i <= 100; ++i) list->addItem(QString("Surface %1").arg(i));
  list->setCurrentIndex(70);
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));

  const DialogUnits units(dialog.font());
  const int dropped = units.Y(257) - list->height();
  QCOMPARE(list->DroppedHeight(), dropped);
  list->showPopup();
  QWidget* popup = list->view()->window();
  QTRY_VERIFY_WITH_TIMEOUT(popup->isVisible(), 30000);
  const int row = list->view()->sizeHintForRow(0);
  QVERIFY2(popup->height() <= dropped, qPrintable(QString::number(popup->height())));
  QVERIFY2(popup->height() > dropped - 2 * row, qPrintable(QString::number(popup->height())));
  QVERIFY(popup->geometry().top() >= list->mapToGlobal(QPoint(0, list->height() / 2)).y());
  QScrollBar* bar = list->view()->verticalScrollBar();
  QVERIFY(bar->isVisible());
  QVERIFY(bar->maximum() > 0);
  const QRect current = list->view()->visualRect(list->view()->currentIndex());
  QVERIFY(list->view()->viewport()->rect().contains(current));
  list->hidePopup();

  // A short list opens just as tall as its entries.
  list->clear();
  list->addItems({"Sphere", "Torus", "Wave"});
  list->showPopup();
  QTRY_VERIFY_WITH_TIMEOUT(popup->isVisible(), 30000);
  QVERIFY(popup->height() < 5 * row);
  QVERIFY(!list->view()->verticalScrollBar()->isVisible());
  list->hidePopup();
}

QTEST_MAIN(DialogAccessibilityTest)
#include "dialog_accessibility_test.moc"
