#include "dialogs/dialog_builder.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>

#include "dialogs/dialog_accessibility.h"
#include "dialogs/dialog_units.h"
#include "dialogs/drop_down_list.h"
#include "dialogs/dialog_template.h"
#include "dialogs/dialog_resources.h"

namespace {

constexpr int kIconPixels = 32;  // icons in dialogs are drawn at the standard icon size

QString TextOf(const ControlTemplate& c) { return QString::fromUtf8(c.text); }

// A label's text without the blank lines at its end: they show nothing, so they must
// not make a text that fits look too tall.
QString VisibleText(const QString& text) {
  QStringList lines = text.split(QLatin1Char('\n'));
  while (!lines.isEmpty() && lines.back().trimmed().isEmpty()) lines.removeLast();
  return lines.join(QLatin1Char('\n'));
}

// How a label's text takes its place: each line of the text as one line, in the
// dialog's font or, when that is a little too wide or tall, in a font up to 15% smaller.
// The templates' texts were laid out line by line for a font slightly narrower than
// ours, so keeping their lines beats wrapping them. A last line cut by less than half
// its height makes the place that much taller. Returns false when no size fits.
bool FitLabel(QLabel& label, const QRect& place, const QFont& font) {
  const QString visible = VisibleText(label.text());
  for (int percent = 100; percent >= 85; percent -= 5) {
    QFont tried = font;
    tried.setPointSizeF(font.pointSizeF() * percent / 100.0);
    QLabel probe(visible);
    probe.setFont(tried);
    probe.setWordWrap(false);
    probe.setMargin(0);
    probe.setIndent(0);
    probe.setFrameStyle(label.frameStyle());
    probe.setContentsMargins(label.contentsMargins());
    const QSize needed = probe.sizeHint();
    const int slack = probe.fontMetrics().lineSpacing() / 2;
    if (needed.width() <= place.width() && needed.height() <= place.height() + slack) {
      if (percent != 100) label.setFont(tried);
      label.setWordWrap(false);
      label.setGeometry(place.x(), place.y(), place.width(),
                        std::max(place.height(), needed.height()));
      return true;
    }
  }
  return false;
}

QWidget* MakeLabel(const ControlTemplate& c, const QRect& place, QWidget& parent,
                   QWidget*& placed) {
  auto* label = new QLabel(TextOf(c), &parent);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setMargin(0);
  label->setIndent(0);
  const bool sunken = (c.style & ControlStyle::Sunken) != 0;
  if (sunken) label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  // A little air between a sunken frame and its text.
  label->setContentsMargins(sunken ? QMargins(3, 1, 3, 1) : QMargins());
  if (!c.text[0]) {
    label->setGeometry(place);
    placed = label;
    return label;
  }
  if (FitLabel(*label, place, parent.font())) {
    placed = label;
    return label;
  }
  // Too long for its place even so: the text wraps at the place's width and scrolls.
  auto* scroll = new QScrollArea(&parent);
  scroll->setFrameStyle(sunken ? (QFrame::Panel | QFrame::Sunken) : QFrame::NoFrame);
  label->setFrameStyle(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  scroll->setWidget(label);
  scroll->setGeometry(place);
  scroll->setBackgroundRole(QPalette::Window);
  scroll->viewport()->setAutoFillBackground(false);
  label->setAutoFillBackground(false);
  placed = scroll;
  return label;
}

QWidget* MakeControl(const ControlTemplate& c, const DialogUnits& units, QWidget& parent,
                     QWidget*& placed) {
  const QRect place = units.Rect(c.x, c.y, c.cx, c.cy);
  QWidget* control = nullptr;
  switch (c.kind) {
    case ControlKind::Label:
      return MakeLabel(c, place, parent, placed);
    case ControlKind::Icon: {
      auto* icon = new QLabel(&parent);
      const qreal ratio = parent.devicePixelRatioF();
      QPixmap pixmap = QPixmap::fromImage(
          RenderInstalledIcon(QString::fromUtf8(c.text).toInt(), qRound(kIconPixels * ratio)));
      pixmap.setDevicePixelRatio(ratio);
      icon->setPixmap(pixmap);
      icon->setGeometry(place.x(), place.y(), kIconPixels, kIconPixels);
      placed = icon;
      return icon;
    }
    case ControlKind::GroupBox: {
      // The frame runs through the middle of the title, as dialog layouts expect: the
      // controls inside start just below the title's middle.
      auto* group = new QGroupBox(TextOf(c), &parent);
      const int half = group->fontMetrics().height() / 2;
      group->setStyleSheet(
          QStringLiteral("QGroupBox { border: 1px solid palette(mid); border-radius: 2px;"
                         " margin-top: %1px; }"
                         "QGroupBox::title { subcontrol-origin: margin;"
                         " subcontrol-position: top left; left: %2px; padding: 0px 2px; }")
              .arg(half)
              .arg(units.X(3)));
      control = group;
      break;
    }
    case ControlKind::PushButton:
    case ControlKind::DefaultPushButton: {
      auto* button = new QPushButton(TextOf(c), &parent);
      button->setAutoDefault(true);
      button->setDefault(c.kind == ControlKind::DefaultPushButton);
      control = button;
      break;
    }
    case ControlKind::Edit: {
      auto* edit = new QLineEdit(TextOf(c), &parent);
      edit->setFrame((c.style & ControlStyle::Border) != 0);
      edit->setReadOnly((c.style & ControlStyle::ReadOnly) != 0);
      edit->setTextMargins(0, 0, 0, 0);
      control = edit;
      break;
    }
    // Box and text sit close together, as the templates' narrow places expect.
    case ControlKind::AutoCheckBox:
      control = new QCheckBox(TextOf(c), &parent);
      control->setStyleSheet(QStringLiteral("QCheckBox { spacing: 3px; }"));
      break;
    case ControlKind::RadioButton:
    case ControlKind::AutoRadioButton:
      control = new QRadioButton(TextOf(c), &parent);
      control->setStyleSheet(QStringLiteral("QRadioButton { spacing: 3px; }"));
      break;
    case ControlKind::DropDownList: {
      auto* list = new CDropDownList(&parent);
      list->setEditable(false);
      // The template's height is that of the dropped list; closed, the box is one line.
      const int closed = std::min(place.height(), list->sizeHint().height());
      list->setGeometry(place.x(), place.y(), place.width(), closed);
      list->SetDroppedHeight(place.height() - closed);
      placed = list;
      return list;
    }
  }
  control->setGeometry(place);
  placed = control;
  return control;
}

bool IsRadio(ControlKind kind) {
  return kind == ControlKind::RadioButton || kind == ControlKind::AutoRadioButton;
}

}  // namespace

BuiltControls BuildDialogControls(const DialogTemplate& dialog, QWidget& widget) {
  widget.setWindowTitle(QString::fromUtf8(dialog.caption));
  widget.setFont(DialogFont(dialog));
  // A fixed frame: title and close box when asked for, never minimise or maximise.
  Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint;
  if (dialog.style & DialogStyle::Caption) flags |= Qt::WindowTitleHint;
  if (dialog.style & DialogStyle::SysMenu) {
    flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  }
  widget.setWindowFlags(flags);
  const DialogUnits units(widget.font());
  widget.setFixedSize(units.X(dialog.cx), units.Y(dialog.cy));

  BuiltControls built;
  QButtonGroup* group = nullptr;
  for (const ControlTemplate& c : dialog.controls) {
    QWidget* placed = nullptr;
    QWidget* control = MakeControl(c, units, widget, placed);
    control->setProperty("controlId", c.id);
    if ((c.style & ControlStyle::TabStop) == 0 && control->focusPolicy() != Qt::NoFocus) {
      control->setFocusPolicy(Qt::ClickFocus);
    }
    if (IsRadio(c.kind)) {
      if (group == nullptr || (c.style & ControlStyle::Group)) {
        group = new QButtonGroup(&widget);
        group->setExclusive(true);
        built.radioGroups.push_back(group);
      }
      group->addButton(static_cast<QRadioButton*>(control));
    }
    // Group boxes go to the back so that the controls they frame stay clickable.
    if (c.kind == ControlKind::GroupBox) placed->lower();
    if (c.id != -1) built.byId.emplace(c.id, control);
    built.inOrder.push_back(control);
  }
  MakeDialogAccessible(dialog, built, widget);
  return built;
}
