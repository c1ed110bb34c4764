// How every dialog of the program looks, at the default scale and at the scale the test
// is started with (QT_SCALE_FACTOR, e.g. 1.25): nothing cut, nothing overlapping, every
// text a visible line gap below the one above it, buttons and boxes whole inside their
// frames. With ORVANE_SHOTS_DIR set, each dialog is also grabbed into that folder as
// <id>-<scale>.png to be looked at.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWindow>
#include <QtTest>

#include "dialogs/dialog.h"
#include "dialogs/gui_test_support.h"
#include "resources/dialog_templates.h"
#include "resources/resource.h"

namespace {

// Pixels between a group box's frame and what it holds, that the two do not seem to touch.
constexpr int kClearance = 4;

// The controls of a dialog as placed on it: a long label counts as its scroll area. Hidden
// helpers (names for screen readers) are not drawn and do not count.
QList<QWidget*> PlacedControls(const QWidget& dialog) {
  QList<QWidget*> placed;
  for (QWidget* w : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (!w->isWindow() && w->isVisibleTo(&dialog)) placed << w;
  }
  return placed;
}

QString Describe(const QWidget* w) {
  QString text;
  if (auto* b = qobject_cast<const QAbstractButton*>(w)) text = b->text();
  if (auto* l = qobject_cast<const QLabel*>(w)) text = l->text().left(30);
  if (auto* g = qobject_cast<const QGroupBox*>(w)) text = g->title();
  return QStringLiteral("%1 %2 \"%3\" at %4,%5 %6x%7")
      .arg(QString::fromLatin1(w->metaObject()->className()))
      .arg(w->property("controlId").toInt())
      .arg(text)
      .arg(w->x())
      .arg(w->y())
      .arg(w->width())
      .arg(w->height());
}

// The rectangle a check box or radio button actually paints: indicator and text.
QRect PaintedButtonRect(const QAbstractButton& button) {
  QStyleOptionButton option;
  option.initFrom(&button);
  option.text = button.text();
  const bool radio = qobject_cast<const QRadioButton*>(&button) != nullptr;
  const QStyle::SubElement indicator =
      radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator;
  const QStyle::SubElement contents =
      radio ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents;
  QRect painted = button.style()->subElementRect(indicator, &option, &button);
  if (!button.text().isEmpty()) {
    QRect text = button.style()->subElementRect(contents, &option, &button);
    text.setWidth(
        std::min(text.width(), button.fontMetrics().horizontalAdvance(button.text()) + 2));
    painted |= text;
  }
  return painted.translated(button.pos());
}

// The label's visible lines (trailing blank lines show nothing).
int VisibleLines(const QLabel& label) {
  QStringList lines = label.text().split(QLatin1Char('\n'));
  while (!lines.isEmpty() && lines.back().trimmed().isEmpty()) lines.removeLast();
  return static_cast<int>(lines.size());
}

}  // namespace

class DialogLookTest : public QObject {
  Q_OBJECT

 private slots:
  void everyDialog_data();
  void everyDialog();
  void modalDialogStaysWithItsWindow();
};

void DialogLookTest::everyDialog_data() {
  QTest::addColumn<int>("id");
  for (const DialogTemplate& t : AllDialogTemplates()) {
    QTest::newRow(qPrintable(QString("%1 %2").arg(t.id).arg(t.caption))) << t.id;
  }
}

void DialogLookTest::everyDialog() {
  QFETCH(int, id);
  CDialog dialog(id);
  // Typical contents, so that cut texts would show.
  for (QLineEdit* edit : dialog.findChildren<QLineEdit*>()) edit->setText(QStringLiteral("-10.5"));
  for (QComboBox* list : dialog.findChildren<QComboBox*>()) list->addItem(QStringLiteral("Torus"));
  for (QAbstractButton* b : dialog.findChildren<QAbstractButton*>()) {
    if (b->isCheckable()) b->setChecked(true);
  }
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));

  if (const QByteArray dir = qgetenv("ORVANE_SHOTS_DIR"); !dir.isEmpty()) {
    QDir().mkpath(QString::fromLocal8Bit(dir));
    const QString scale = qEnvironmentVariableIsSet("QT_SCALE_FACTOR")
                              ? QString::fromLocal8Bit(qgetenv("QT_SCALE_FACTOR"))
                              : QStringLiteral("1");
    QVERIFY(dialog.grab().save(
        QStringLiteral("%1/%2-%3.png").arg(QString::fromLocal8Bit(dir)).arg(id).arg(scale)));
  }

  // A fixed-size modal window: no minimise or maximise button.
  const Qt::WindowFlags flags = dialog.windowFlags();
  QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
  QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
  QCOMPARE(dialog.minimumSize(), dialog.maximumSize());

  const QList<QWidget*> controls = PlacedControls(dialog);
  QStringList problems;
  const QRect client = dialog.rect();
  for (QWidget* w : controls) {
    if (!(client.contains(w->geometry()))) problems << ("outside the dialog: " + Describe(w));
    // Whole: a button's text, a box's indicator, an edit's line of text.
    if (auto* button = qobject_cast<QPushButton*>(w)) {
      if (!(button->fontMetrics().horizontalAdvance(button->text()) + 4 <= button->width() &&
            button->fontMetrics().height() + 2 <= button->height()))
        problems << ("button text cut: " + Describe(w));
    } else if (qobject_cast<QCheckBox*>(w) != nullptr ||
               qobject_cast<QRadioButton*>(w) != nullptr) {
      const QRect painted = PaintedButtonRect(*static_cast<QAbstractButton*>(w));
      if (!(w->geometry().contains(painted)))
        problems << (QStringLiteral("box or text cut (paints %1,%2 %3x%4): ")
                         .arg(painted.x())
                         .arg(painted.y())
                         .arg(painted.width())
                         .arg(painted.height()) +
                     Describe(w));
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
      if (!(edit->height() >= edit->fontMetrics().height() + 4))
        problems << ("edit text cut: " + Describe(w));
    }
  }

  for (QWidget* a : controls) {
    auto* groupA = qobject_cast<QGroupBox*>(a);
    for (QWidget* b : controls) {
      if (a == b) continue;
      if (groupA != nullptr) {
        // A control inside a group box stays clear of its frame and its title.
        if (qobject_cast<QGroupBox*>(b) != nullptr) continue;
        QRect drawn = b->geometry();
        if (auto* button = qobject_cast<QAbstractButton*>(b);
            button != nullptr && qobject_cast<QPushButton*>(b) == nullptr) {
          drawn = PaintedButtonRect(*button);
        }
        // Inside (its middle within the frame): clear of the frame by kClearance and below
        // the title. Outside: off the frame line.
        const int title = a->fontMetrics().height();
        const QRect frame = a->geometry().adjusted(0, title / 2, 0, 0);
        if (a->geometry().contains(drawn.center())) {
          const QRect inside = frame.adjusted(kClearance, title / 2, -kClearance, -kClearance);
          if (!inside.contains(drawn))
            problems << ("on the frame of " + Describe(a) + ": " + Describe(b));
        } else if (drawn.intersects(frame)) {
          problems << ("on the frame of " + Describe(a) + " from outside: " + Describe(b));
        }
        continue;
      }
      if (qobject_cast<QGroupBox*>(b) != nullptr || a > b) continue;
      QRect ra = a->geometry(), rb = b->geometry();
      // Check boxes and radio buttons may have room to spare beyond what they paint.
      if (auto* button = qobject_cast<QAbstractButton*>(a);
          button != nullptr && qobject_cast<QPushButton*>(a) == nullptr) {
        ra = PaintedButtonRect(*button);
      }
      if (auto* button = qobject_cast<QAbstractButton*>(b);
          button != nullptr && qobject_cast<QPushButton*>(b) == nullptr) {
        rb = PaintedButtonRect(*button);
      }
      if (ra.intersects(rb)) problems << ("overlap: " + Describe(a) + " and " + Describe(b));
    }
  }

  // Every text in the dialog's own font (none drawn smaller to squeeze it in), whole.
  QList<QLabel*> labels;
  for (QLabel* label : dialog.findChildren<QLabel*>()) {
    if (label->isVisibleTo(&dialog)) labels << label;
  }
  for (QLabel* label : labels) {
    if (label->text().isEmpty() || label->parentWidget() != &dialog) continue;
    // Blank lines at the end show nothing and need no room.
    QSize needed = label->sizeHint();
    if (VisibleLines(*label) < label->text().split(QLatin1Char('\n')).size()) {
      QStringList lines = label->text().split(QLatin1Char('\n'));
      lines = lines.mid(0, VisibleLines(*label));
      QLabel probe(lines.join(QLatin1Char('\n')));
      probe.setFont(label->font());
      probe.setFrameStyle(label->frameStyle());
      probe.setContentsMargins(label->contentsMargins());
      needed.setHeight(probe.sizeHint().height());
    }
    if (needed.width() > label->width() || needed.height() > label->height())
      problems
          << QStringLiteral("text cut (needs %1x%2): ").arg(needed.width()).arg(needed.height()) +
                 Describe(label);
    if (!label->text().isEmpty() && label->font() != dialog.font()) {
      QLabel probe(label->text());
      probe.setFont(dialog.font());
      probe.setFrameStyle(label->frameStyle());
      probe.setContentsMargins(label->contentsMargins());
      problems
          << ("smaller font: " + Describe(label) +
              QString(" needs %1x%2").arg(probe.sizeHint().width()).arg(probe.sizeHint().height()));
    }
  }

  // Texts one above the other: the lower starts at least one line pitch below the
  // upper's last line, as the lines inside one text are spaced.
  for (QLabel* upper : labels) {
    if (upper->text().isEmpty() || upper->parentWidget() != &dialog) continue;
    const int pitch = upper->fontMetrics().lineSpacing();
    const int textBottom = upper->y() + upper->contentsMargins().top() + upper->frameWidth() +
                           VisibleLines(*upper) * pitch;
    for (QLabel* lower : labels) {
      if (lower == upper || lower->text().isEmpty() || lower->parentWidget() != &dialog) continue;
      const bool sameColumn =
          lower->x() < upper->x() + upper->width() && upper->x() < lower->x() + lower->width();
      if (!sameColumn || lower->y() <= upper->y()) continue;
      const int lowerTextTop = lower->y() + lower->contentsMargins().top() + lower->frameWidth();
      if (!(lowerTextTop >= textBottom))
        problems << (QStringLiteral("no line gap (%1 < %2): ").arg(lowerTextTop).arg(textBottom) +
                     Describe(upper) + " above " + Describe(lower));
    }
  }
  QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("\n"))));
}

// A dialog made without a parent (as the Syntax dialog is) belongs to the window it was
// opened from, so that the window system keeps it above that window.
void DialogLookTest::modalDialogStaysWithItsWindow() {
  QWidget program;
  program.resize(400, 300);
  program.show();
  QApplication::setActiveWindow(&program);
  QVERIFY(QTest::qWaitForWindowActive(&program));
  CDialog dialog(IDD_NEW_SURFACE);
  QWindow* owner = nullptr;
  QVERIFY(guitest::RunWithModal(
      [&] { dialog.DoModal(); },
      [&](QDialog& shown) { owner = shown.windowHandle()->transientParent(); }, IDCANCEL));
  QCOMPARE(owner, program.windowHandle());
}

QTEST_MAIN(DialogLookTest)
#include "dialog_look_test.moc"
