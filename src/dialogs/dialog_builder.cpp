#include "dialogs/dialog_builder.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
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

// Texts set out in two columns with runs of spaces, as the templates' texts are:
// "   x    parameter x", "sin ( radians )     - trig sine", "   1)  Spaces are ignored".
// The runs were counted for the metrics of another font; in ours they would not line up.
// So such a line is drawn as its head (indent and name, as typed) and its tail (the
// description), and the tails of all lines of one text start at one column: past the
// widest head by the shortest run of spaces. A text of several lines is a list only when
// two or more of them have a name; then a line that is only indented deeper than the
// names carries on the description above it, at the column. One-line texts under each
// other (at the same place across) share one column, the whole stack. The label's text
// stays the template's, spaces and all; only the drawing differs.
struct ColumnText {
  struct Line {
    QString head;  // drawn at the left; the whole line when tail is empty
    QString tail;  // drawn at the column
  };
  std::vector<Line> lines;
  int namedLines = 0;  // lines with a head and a tail of their own
  int shortestRun = 0;
  int nameIndent = 0;
};

int IndentOf(const QString& line) {
  int n = 0;
  while (n < line.size() && line[n] == QLatin1Char(' ')) ++n;
  return n;
}

// The run of two or more spaces that ends a line's name: the first after the name's
// first character that is followed by a letter, a digit or "-" and that does not follow
// the end of a sentence ("hidden.  A root step" is prose, not two columns). Returns its
// start and sets length, or returns -1.
int FindColumnGap(const QString& line, int& length) {
  const int indent = IndentOf(line);
  for (int i = indent + 1; i + 2 < line.size(); ++i) {
    if (line[i] != QLatin1Char(' ') || line[i + 1] != QLatin1Char(' ')) continue;
    int end = i;
    while (end < line.size() && line[end] == QLatin1Char(' ')) ++end;
    const QChar before = line[i - 1];
    const bool sentenceEnd = before == QLatin1Char('.') || before == QLatin1Char('!') ||
                             before == QLatin1Char('?') || before == QLatin1Char(':');
    if (end < line.size() && !sentenceEnd &&
        (line[end].isLetterOrNumber() || line[end] == QLatin1Char('-'))) {
      length = end - i;
      return i;
    }
    i = end - 1;
  }
  return -1;
}

ColumnText SplitColumns(const QString& visible) {
  ColumnText columns;
  const QStringList lines = visible.split(QLatin1Char('\n'));
  int nameIndent = -1;
  for (const QString& line : lines) {
    int run = 0;
    const int gap = FindColumnGap(line, run);
    if (gap < 0) {
      columns.lines.push_back({line, QString()});
      continue;
    }
    columns.lines.push_back({line.left(gap), line.mid(gap + run)});
    ++columns.namedLines;
    columns.shortestRun = columns.shortestRun == 0 ? run : std::min(columns.shortestRun, run);
    nameIndent = nameIndent < 0 ? IndentOf(line) : std::min(nameIndent, IndentOf(line));
  }
  columns.nameIndent = std::max(0, nameIndent);
  // One named line among several is a sentence with a wide gap, not a list: plain text.
  if (columns.namedLines == 0 || (columns.namedLines == 1 && lines.size() > 1)) return {};
  for (ColumnText::Line& line : columns.lines) {
    if (line.tail.isEmpty() && !line.head.trimmed().isEmpty() &&
        IndentOf(line.head) > columns.nameIndent) {
      line.tail = line.head.trimmed();
      line.head.clear();
    }
  }
  return columns;
}

// A label that draws a ColumnText; without one it is a plain QLabel.
class ColumnLabel : public QLabel {
 public:
  ColumnLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

  bool HasColumns() const { return columns_.namedLines > 0; }
  const ColumnText& Columns() const { return columns_; }
  void SetColumns(ColumnText columns) {
    columns_ = std::move(columns);
    tailX_ = -1;
  }
  // The column of the tails, in pixels from the left of the text: the label's own in
  // that font, unless a stack has set one for all its labels.
  int TailX(const QFont& font) const {
    if (tailX_ >= 0) return tailX_;
    const QFontMetrics metrics(font);
    int widest = 0;
    for (const ColumnText::Line& line : columns_.lines) {
      if (!line.tail.isEmpty() && !line.head.isEmpty())
        widest = std::max(widest, metrics.horizontalAdvance(line.head));
    }
    return widest + columns_.shortestRun * metrics.horizontalAdvance(QLatin1Char(' '));
  }
  void SetTailX(int x) {
    tailX_ = x;
    updateGeometry();
    update();
  }
  // The size the text needs in the font given, frame and margins included.
  QSize NeededSize(const QFont& font) const {
    const QFontMetrics metrics(font);
    const int tailX = TailX(font);
    int width = 0;
    for (const ColumnText::Line& line : columns_.lines) {
      width = std::max(width, line.tail.isEmpty() ? metrics.horizontalAdvance(line.head)
                                                  : tailX + metrics.horizontalAdvance(line.tail));
    }
    // As tall as QLabel makes the same lines.
    QStringList rows;
    for (const ColumnText::Line& line : columns_.lines) rows << line.head + line.tail;
    const int height = metrics
                           .boundingRect(QRect(0, 0, 1 << 20, 1 << 20),
                                         Qt::AlignLeft | Qt::AlignTop, rows.join(QLatin1Char('\n')))
                           .height();
    const QMargins m = contentsMargins();
    const int frame = 2 * frameWidth();
    return QSize(width + m.left() + m.right() + frame, height + m.top() + m.bottom() + frame);
  }
  QSize sizeHint() const override { return HasColumns() ? NeededSize(font()) : QLabel::sizeHint(); }
  QSize minimumSizeHint() const override {
    return HasColumns() ? NeededSize(font()) : QLabel::minimumSizeHint();
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    if (!HasColumns()) {
      QLabel::paintEvent(event);
      return;
    }
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setFont(font());
    const QFontMetrics metrics(font());
    const int tailX = TailX(font());
    const QRect text = contentsRect();
    int y = text.top();
    for (const ColumnText::Line& line : columns_.lines) {
      const QRect row(text.left(), y, text.width(), metrics.height());
      const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine;
      if (!line.head.isEmpty())
        style()->drawItemText(&painter, row, flags, palette(), isEnabled(), line.head,
                              foregroundRole());
      if (!line.tail.isEmpty())
        style()->drawItemText(&painter, row.adjusted(tailX, 0, 0, 0), flags, palette(), isEnabled(),
                              line.tail, foregroundRole());
      y += metrics.lineSpacing();
    }
  }

 private:
  ColumnText columns_;
  int tailX_ = 0;
};

// What a label's text needs in a font: its column layout, or its lines as QLabel draws them.
QSize NeededLabelSize(const QLabel& label, const QString& visible, const QFont& font) {
  if (auto* columns = dynamic_cast<const ColumnLabel*>(&label); columns && columns->HasColumns())
    return columns->NeededSize(font);
  QLabel probe(visible);
  probe.setFont(font);
  probe.setWordWrap(false);
  probe.setMargin(0);
  probe.setIndent(0);
  probe.setFrameStyle(label.frameStyle());
  probe.setContentsMargins(label.contentsMargins());
  return probe.sizeHint();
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
    const QSize needed = NeededLabelSize(label, visible, tried);
    const int slack = QFontMetrics(tried).lineSpacing() / 2;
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
  auto* label = new ColumnLabel(TextOf(c), &parent);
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
  label->setFont(parent.font());
  label->SetColumns(SplitColumns(VisibleText(label->text())));
  if (FitLabel(*label, place, parent.font())) {
    placed = label;
    return label;
  }
  // Too long for its place even so: the text wraps at the place's width and scrolls.
  label->SetColumns(ColumnText());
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

// One-line column texts under each other in the same place across share their column,
// so that the descriptions of a list of names line up (the Functions of dialog 141).
void AlignColumnStacks(const std::vector<QWidget*>& controls) {
  std::map<std::pair<int, int>, std::vector<ColumnLabel*>> stacks;
  for (QWidget* control : controls) {
    auto* label = dynamic_cast<ColumnLabel*>(control);
    if (label == nullptr || !label->HasColumns() || label->Columns().lines.size() != 1) continue;
    stacks[{label->x(), label->width()}].push_back(label);
  }
  for (auto& [place, labels] : stacks) {
    if (labels.size() < 2) continue;
    int column = 0;
    for (const ColumnLabel* label : labels) column = std::max(column, label->TailX(label->font()));
    for (ColumnLabel* label : labels) label->SetTailX(column);
  }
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
  AlignColumnStacks(built.inOrder);
  MakeDialogAccessible(dialog, built, widget);
  return built;
}
