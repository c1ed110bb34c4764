// Dialogs built from their templates: size, caption, every control at its place in
// dialog units converted with the font's metrics, found by its number, of its kind;
// radio groups; handlers; the modal run and its results; long texts stay readable.
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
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

// What a control of each kind must be built as.
bool IsBuiltAs(ControlKind kind, const QWidget* w) {
  switch (kind) {
    case ControlKind::Label:
    case ControlKind::Icon:
      return qobject_cast<const QLabel*>(w) != nullptr;
    case ControlKind::GroupBox:
      return qobject_cast<const QGroupBox*>(w) != nullptr;
    case ControlKind::PushButton:
    case ControlKind::DefaultPushButton: {
      auto* button = qobject_cast<const QPushButton*>(w);
      return button != nullptr && button->isDefault() == (kind == ControlKind::DefaultPushButton);
    }
    case ControlKind::Edit:
      return qobject_cast<const QLineEdit*>(w) != nullptr;
    case ControlKind::AutoCheckBox:
      return qobject_cast<const QCheckBox*>(w) != nullptr;
    case ControlKind::RadioButton:
    case ControlKind::AutoRadioButton:
      return qobject_cast<const QRadioButton*>(w) != nullptr;
    case ControlKind::DropDownList:
      return dynamic_cast<const CDropDownList*>(w) != nullptr;
  }
  return false;
}

// The widget that occupies the control's place: the control, or the scroll area that
// holds a long label.
const QWidget* Placed(const QWidget* control, const QWidget& dialog) {
  const QWidget* w = control;
  while (w->parentWidget() != &dialog) w = w->parentWidget();
  return w;
}

class CountingDialog : public CDialog {
 public:
  explicit CountingDialog(int id) : CDialog(id) {}
  int inits = 0;
  int exchanges = 0;

 protected:
  bool OnInitDialog() override {
    ++inits;
    return CDialog::OnInitDialog();
  }
  void DoDataExchange(CDataExchange&) override { ++exchanges; }
};

}  // namespace

class DialogBuilderTest : public QObject {
  Q_OBJECT

 private slots:
  void dialogUnits();
  void everyTemplate_data();
  void everyTemplate();
  void longTextsStayReadable_data();
  void longTextsStayReadable();
  void radioGroupsAreIndependent();
  void handlersRun();
  void modalResults_data();
  void modalResults();
  void missingTemplate();
};

void DialogBuilderTest::dialogUnits() {
  QFont font = DialogFont(*FindDialogTemplate(IDD_SYNTAX));
  const DialogUnits units(font);
  const QFontMetrics metrics(font);
  const int average =
      (metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 26 + 1) /
      2;
  QCOMPARE(units.BaseX(), average);
  QCOMPARE(units.BaseY(), metrics.height());
  QCOMPARE(units.X(4), units.BaseX());
  QCOMPARE(units.Y(8), units.BaseY());
  QCOMPARE(units.X(0), 0);
  // Rounded to the nearest pixel, halves away from zero.
  QCOMPARE(units.X(1), (units.BaseX() * 2 + 4) / 8);
  QCOMPARE(units.Y(3), (units.BaseY() * 6 + 8) / 16);
  QCOMPARE(units.X(-2), -units.X(2));
  QCOMPARE(units.Rect(7, 7, 50, 14), QRect(units.X(7), units.Y(7), units.X(50), units.Y(14)));
}

void DialogBuilderTest::everyTemplate_data() {
  QTest::addColumn<int>("id");
  for (const DialogTemplate& t : AllDialogTemplates()) {
    QTest::newRow(qPrintable(QString("%1 %2").arg(t.id).arg(t.caption))) << t.id;
  }
}

void DialogBuilderTest::everyTemplate() {
  QFETCH(int, id);
  const DialogTemplate& t = *FindDialogTemplate(id);
  CDialog dialog(id);
  const DialogUnits units(dialog.font());

  QCOMPARE(dialog.windowTitle(), QString::fromUtf8(t.caption));
  QCOMPARE(dialog.size(), QSize(units.X(t.cx), units.Y(t.cy)));
  QCOMPARE(dialog.font().pointSize(), t.pointSize);

  const QList<QWidget*> built = dialog.findChildren<QWidget*>();
  for (const ControlTemplate& c : t.controls) {
    const QString what = QString("%1 \"%2\"").arg(c.id).arg(c.text);
    // The control of that number (or, for unnumbered ones, of that kind and text).
    const QWidget* control = nullptr;
    if (c.id != IDC_STATIC) {
      control = dialog.GetDlgItem(c.id);
    } else {
      for (const QWidget* w : built) {
        if (w->property("controlId").toInt() == IDC_STATIC && IsBuiltAs(c.kind, w) &&
            (c.kind == ControlKind::Icon || ControlText(w) == QString::fromUtf8(c.text))) {
          const QRect place = Placed(w, dialog)->geometry();
          if (place.topLeft() == units.Rect(c.x, c.y, c.cx, c.cy).topLeft()) control = w;
        }
      }
    }
    QVERIFY2(control != nullptr, qPrintable(what));
    QVERIFY2(IsBuiltAs(c.kind, control), qPrintable(what));
    if (c.kind != ControlKind::Icon) QCOMPARE(ControlText(control), QString::fromUtf8(c.text));
    const QRect place = Placed(control, dialog)->geometry();
    const QRect expected = units.Rect(c.x, c.y, c.cx, c.cy);
    QCOMPARE(place.topLeft(), expected.topLeft());
    if (c.kind == ControlKind::DropDownList) {
      // Closed, a drop-down list is one line high; the template gives the dropped height.
      QCOMPARE(place.width(), expected.width());
      QVERIFY(place.height() <= expected.height());
    } else if (c.kind == ControlKind::Label) {
      // A label may grow by less than half a line to show its last line whole.
      QCOMPARE(place.width(), expected.width());
      QVERIFY2(place.height() >= expected.height(), qPrintable(what));
      QVERIFY2(place.height() <= expected.height() + dialog.fontMetrics().lineSpacing() / 2,
               qPrintable(what));
    } else if (c.kind != ControlKind::Icon) {
      QCOMPARE(place.size(), expected.size());
    }
    if (c.kind == ControlKind::Edit) {
      auto* edit = qobject_cast<const QLineEdit*>(control);
      QCOMPARE(edit->isReadOnly(), (c.style & ControlStyle::ReadOnly) != 0);
      QCOMPARE(edit->hasFrame(), (c.style & ControlStyle::Border) != 0);
    }
    if (c.kind == ControlKind::Label && (c.style & ControlStyle::Sunken)) {
      auto* frame = qobject_cast<const QFrame*>(Placed(control, dialog));
      QVERIFY2(frame != nullptr && frame->frameShadow() == QFrame::Sunken, qPrintable(what));
    }
  }
}

void DialogBuilderTest::longTextsStayReadable_data() { everyTemplate_data(); }

// Every label's text fits its place, or its place scrolls: no line is cut off unseen.
void DialogBuilderTest::longTextsStayReadable() {
  QFETCH(int, id);
  CDialog dialog(id);
  for (QLabel* label : dialog.findChildren<QLabel*>()) {
    if (label->text().isEmpty()) continue;
    if (qobject_cast<const QScrollArea*>(Placed(label, dialog)) != nullptr) {
      QVERIFY2(label->wordWrap(), "a scrolled text wraps at its place's width");
      continue;
    }
    QStringList lines = label->text().split('\n');
    while (!lines.isEmpty() && lines.back().trimmed().isEmpty()) lines.removeLast();
    QLabel probe(lines.join('\n'));
    probe.setFont(label->font());
    probe.setWordWrap(false);
    probe.setFrameStyle(label->frameStyle());
    probe.setMargin(label->margin());
    probe.setIndent(label->indent());
    probe.setContentsMargins(label->contentsMargins());
    // Each line of the text whole, on a line of its own, inside the label.
    QVERIFY2(!label->wordWrap(), qPrintable(label->text()));
    QVERIFY2(probe.sizeHint().width() <= label->width(), qPrintable(label->text()));
    QVERIFY2(probe.sizeHint().height() <= label->height(), qPrintable(label->text()));
    QVERIFY2(label->font().pointSizeF() >= dialog.font().pointSizeF() * 0.85 - 0.01,
             qPrintable(label->text()));
  }
}

void DialogBuilderTest::radioGroupsAreIndependent() {
  CDialog dialog(IDD_PLOT_PARAMETERS);
  auto* cube = dialog.DlgItem<QRadioButton>(IDC_CLIP_CUBE);
  auto* useCube = dialog.DlgItem<QRadioButton>(IDC_USE_CUBE);
  dialog.CheckDlgButton(IDC_USE_CUBE, 1);
  cube->click();
  QVERIFY(cube->isChecked());
  QVERIFY2(useCube->isChecked(), "the clipping radio buttons leave the range ones alone");
  dialog.DlgItem<QRadioButton>(IDC_CLIP_SPHERE)->click();
  QVERIFY(!cube->isChecked());

  // None of a group checked, as a stored clip mode 1 shows.
  dialog.CheckRadioButton(IDC_CLIP_NONE, IDC_CLIP_SPHERE, 0);
  for (int id : {IDC_CLIP_NONE, IDC_CLIP_CUBE, IDC_CLIP_SPHERE}) {
    QCOMPARE(dialog.IsDlgButtonChecked(id), 0);
  }
  dialog.CheckRadioButton(IDC_CLIP_NONE, IDC_CLIP_SPHERE, IDC_CLIP_CUBE);
  QCOMPARE(dialog.IsDlgButtonChecked(IDC_CLIP_CUBE), 1);
  QCOMPARE(dialog.IsDlgButtonChecked(IDC_USE_CUBE), 1);

  // The resize dialog opens with none of its five checked.
  CDialog resize(IDD_RESIZE);
  for (int id = IDC_SIZE_640; id <= IDC_SIZE_CUSTOM; ++id)
    QCOMPARE(resize.IsDlgButtonChecked(id), 0);
}

void DialogBuilderTest::handlersRun() {
  CDialog dialog(IDD_PLOT_PARAMETERS);
  QStringList calls;
  dialog.OnCommand(IDC_TEST, Notify::Clicked, [&] { calls << "test"; });
  dialog.OnCommand(IDC_TEST, Notify::Clicked, [&] { calls << "test again"; });
  dialog.OnCommand(IDC_VIEW_PROGRAM, Notify::DropDown, [&] {
    calls << "drop-down";
    dialog.DlgItem<QComboBox>(IDC_VIEW_PROGRAM)->addItem("PUSH x");
  });
  dialog.OnCommand(IDC_SURFACE_LIST, Notify::SelChange, [&] { calls << "selection"; });
  dialog.OnCommand(IDC_XMIN, Notify::EditChange, [&] { calls << "edit"; });
  dialog.OnCommand(9999, Notify::Clicked, [&] { calls << "nobody"; });

  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  dialog.DlgItem<QPushButton>(IDC_TEST)->click();
  auto* program = dialog.DlgItem<QComboBox>(IDC_VIEW_PROGRAM);
  program->showPopup();
  QCOMPARE(program->count(), 1);  // refilled before it opened
  program->hidePopup();
  auto* surfaces = dialog.DlgItem<QComboBox>(IDC_SURFACE_LIST);
  surfaces->addItems({"Sphere", "Torus"});
  surfaces->setCurrentIndex(1);  // by the program: no notification
  QTest::keyClicks(dialog.DlgItem<QLineEdit>(IDC_XMIN), "5");
  surfaces->setFocus();
  QTest::keyClick(surfaces, Qt::Key_Up);  // by the user

  QCOMPARE(calls, (QStringList{"test", "test again", "drop-down", "edit", "selection"}));
}

void DialogBuilderTest::modalResults_data() {
  QTest::addColumn<int>("press");  // button number, or 0 for Esc
  QTest::addColumn<int>("result");

  QTest::newRow("OK") << IDOK << IDOK;
  QTest::newRow("Cancel") << IDCANCEL << IDCANCEL;
  QTest::newRow("Esc") << 0 << IDCANCEL;
}

void DialogBuilderTest::modalResults() {
  QFETCH(int, press);
  QFETCH(int, result);
  CountingDialog dialog(IDD_NEW_SURFACE);
  int answer = 0;
  bool focused = false;
  QVERIFY(RunWithModal([&] { answer = dialog.DoModal(); },
                       [&](QDialog& shown) {
                         // The first control Tab reaches has the focus once the dialog is up.
                         focused =
                             QApplication::focusWidget() == dialog.GetDlgItem(IDC_NEW_SURFACE_NAME);
                         if (press == 0) QTest::keyClick(&shown, Qt::Key_Escape);
                       },
                       press == 0 ? -5 : press));
  QCOMPARE(answer, result);
  QCOMPARE(dialog.inits, 1);
  // Shown once on init; taken once more on OK.
  QCOMPARE(dialog.exchanges, result == IDOK ? 2 : 1);
  QVERIFY(focused);
}

void DialogBuilderTest::missingTemplate() {
  CDialog dialog(4242);
  QCOMPARE(dialog.DoModal(), -1);
  QCOMPARE(dialog.GetDlgItem(IDOK), nullptr);
  QVERIFY(FindDialogTemplate(4242) == nullptr);
}

QTEST_MAIN(DialogBuilderTest)
#include "dialog_builder_test.moc"
