/*
 * Creates the Qt widgets of a dialog from a template whose places are in dialog units.
 * BuildDialogControls prepares the window, then passes each control to MakeControl, which leaves
 * labels to MakeLabel. Both return the control itself and report in placed the widget that stands
 * in the dialog; the two differ when a long label sits inside a scroll area. The dialog's font
 * must be set before anything is measured, since both the unit conversion and the label heights
 * depend on it.
 */
#include "platform/dialog_builder.h"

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

#include "platform/dialog_units.h"
#include "platform/drop_down_list.h"
#include "resources/dialog_template.h"
#include "resources/icons.h"

namespace {

constexpr int kIconPixels = 32;  // icons in dialogs are drawn at the standard icon size

QString TextOf(const ControlTemplate& c) { return QString::fromUtf8(c.text); }

// A label's text without the line breaks at its end: they take no room on screen, so
// they must not make a text that fits look too tall.
QString VisibleText(const QString& text) {
  QString visible = text;
  while (visible.endsWith(QLatin1Char('\n'))) visible.chop(1);
  return visible;
}

QWidget* MakeLabel(const ControlTemplate& c, const QRect& place, QWidget& parent,
                   QWidget*& placed) {
  // Created without a parent, because its owner is decided below: the dialog when the text fits,
  // otherwise the scroll area.
  auto* label = new QLabel(TextOf(c));
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setMargin(0);
  label->setIndent(0);
  const bool sunken = (c.style & ControlStyle::Sunken) != 0;
  if (sunken) label->setFrameStyle(QFrame::Panel | QFrame::Sunken);

  // Measure the text as it will wrap in its place; when it is taller, it scrolls.
  QLabel probe(VisibleText(label->text()));
  // The probe has no parent to inherit a font from, and its margin, indent and frame must match
  // the label's or the measured height would be wrong.
  probe.setFont(parent.font());
  probe.setWordWrap(true);
  probe.setMargin(0);
  probe.setIndent(0);
  if (sunken) probe.setFrameStyle(QFrame::Panel | QFrame::Sunken);
  const int needed = probe.heightForWidth(place.width());
  if (!c.text[0] || needed <= place.height()) {
    label->setParent(&parent);
    label->setGeometry(place);
    placed = label;
    return label;
  }
  auto* scroll = new QScrollArea(&parent);
  scroll->setFrameStyle(sunken ? (QFrame::Panel | QFrame::Sunken) : QFrame::NoFrame);
  // The scroll area now draws the sunken frame; left on the label too, it would show twice and
  // scroll with the text.
  label->setFrameStyle(QFrame::NoFrame);
  // Lets the label follow the viewport's width, so that it wraps there instead of keeping a size
  // of its own.
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  scroll->setWidget(label);
  scroll->setGeometry(place);
  scroll->setBackgroundRole(QPalette::Window);
  scroll->viewport()->setAutoFillBackground(false);
  // Must come after setWidget, which turns this property on for the widget it takes over.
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
      // The control's text holds the icon's number in decimal. The image is rendered in device
      // pixels, 48 for a ratio of 1.5, and setDevicePixelRatio brings it back to 32 logical
      // pixels, so it stays sharp.
      QPixmap pixmap = QPixmap::fromImage(
          RenderIcon(QString::fromUtf8(c.text).toInt(), qRound(kIconPixels * ratio)));
      pixmap.setDevicePixelRatio(ratio);
      icon->setPixmap(pixmap);
      icon->setGeometry(place.x(), place.y(), kIconPixels, kIconPixels);
      placed = icon;
      return icon;
    }
    case ControlKind::GroupBox:
      control = new QGroupBox(TextOf(c), &parent);
      break;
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
    case ControlKind::AutoCheckBox:
      control = new QCheckBox(TextOf(c), &parent);
      break;
    case ControlKind::RadioButton:
    case ControlKind::AutoRadioButton:
      control = new QRadioButton(TextOf(c), &parent);
      break;
    case ControlKind::DropDownList: {
      auto* list = new CDropDownList(&parent);
      list->setEditable(false);
      // The template's height is that of the dropped list; closed, the box is one line.
      const int closed = std::min(place.height(), list->sizeHint().height());
      list->setGeometry(place.x(), place.y(), place.width(), closed);
      const int row = std::max(1, list->fontMetrics().height() + 2);
      // The rest of the template's height becomes rows: with a height of 100, a closed box of 22
      // and rows of 16, (100 - 22) / 16 gives 4. At least one row is shown.
      list->setMaxVisibleItems(std::max(1, (place.height() - closed) / row));
      placed = list;
      return list;
    }
  }
  // Labels, icons and drop-down lists have returned by now, as they set their own geometry; the
  // other kinds fill the template's rectangle.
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
  Qt::WindowFlags flags = Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint;
  if (dialog.style & DialogStyle::Caption) flags |= Qt::WindowTitleHint;
  if (dialog.style & DialogStyle::SysMenu) {
    flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  }
  // Replaces all window flags at once, so they are collected first. Qt hides a visible widget on
  // this call, so the dialog is to be shown afterwards.
  widget.setWindowFlags(flags);
  const DialogUnits units(widget.font());
  widget.setFixedSize(units.X(dialog.cx), units.Y(dialog.cy));

  BuiltControls built;
  QButtonGroup* group = nullptr;
  for (const ControlTemplate& c : dialog.controls) {
    QWidget* placed = nullptr;
    QWidget* control = MakeControl(c, units, widget, placed);
    control->setProperty("controlId", c.id);
    // Without TabStop the Tab key skips the control but a click still reaches it. Widgets that
    // take no focus are left alone, or a click would give it to them.
    if ((c.style & ControlStyle::TabStop) == 0 && control->focusPolicy() != Qt::NoFocus) {
      control->setFocusPolicy(Qt::ClickFocus);
    }
    if (IsRadio(c.kind)) {
      // The radio buttons share one parent, where Qt would make them all exclude each other; a
      // QButtonGroup limits that to its members. Controls of other kinds in between do not end a
      // group, even with the Group style.
      if (group == nullptr || (c.style & ControlStyle::Group)) {
        group = new QButtonGroup(&widget);
        group->setExclusive(true);
        built.radioGroups.push_back(group);
      }
      // The cast relies on MakeControl creating a QRadioButton for both kinds that IsRadio
      // accepts.
      group->addButton(static_cast<QRadioButton*>(control));
    }
    // Group boxes go to the back so that the controls they frame stay clickable.
    if (c.kind == ControlKind::GroupBox) placed->lower();
    // emplace keeps the first control when a number repeats; later ones are found through inOrder
    // only.
    if (c.id != -1) built.byId.emplace(c.id, control);
    built.inOrder.push_back(control);
  }
  return built;
}
