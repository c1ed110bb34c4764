#include "dialogs/dialog_accessibility.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QColor>
#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <span>
#include <utility>
#include <vector>

#include "dialogs/dialog_builder.h"
#include "dialogs/dialog_template.h"

namespace {

// Closed, a drop-down list is about as high as an edit box; the rest of its template height
// is the dropped list, which covers what lies below it and labels nothing.
constexpr int kClosedListUnits = 12;
// A control and its label may touch or overlap by a unit or two.
constexpr int kTouchUnits = 2;

struct Area {
  int left, top, right, bottom;
  int CentreX() const { return (left + right) / 2; }
  int CentreY() const { return (top + bottom) / 2; }
  bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

Area AreaOf(const ControlTemplate& c) {
  const int height = c.kind == ControlKind::DropDownList ? std::min(c.cy, kClosedListUnits) : c.cy;
  return {c.x, c.y, c.x + c.cx, c.y + height};
}

bool IsField(ControlKind kind) {
  return kind == ControlKind::Edit || kind == ControlKind::DropDownList;
}

bool IsButton(ControlKind kind) {
  switch (kind) {
    case ControlKind::PushButton:
    case ControlKind::DefaultPushButton:
    case ControlKind::AutoCheckBox:
    case ControlKind::RadioButton:
    case ControlKind::AutoRadioButton:
      return true;
    default:
      return false;
  }
}

// A text as a screen reader should say it: one line, no colon at the end ("Status:").
QString Spoken(const char* text) {
  QString spoken = QString::fromUtf8(text).simplified();
  while (spoken.endsWith(QLatin1Char(':'))) spoken.chop(1);
  return spoken.trimmed();
}

// Where the controls of a template stand relative to each other, in dialog units.
class Layout {
 public:
  explicit Layout(std::span<const ControlTemplate> controls) : controls_(controls) {
    areas_.reserve(controls.size());
    for (const ControlTemplate& c : controls) areas_.push_back(AreaOf(c));
    groups_.reserve(controls.size());
    for (size_t i = 0; i < controls.size(); ++i) groups_.push_back(InnermostGroup(i));
  }

  const ControlTemplate& operator[](int i) const { return controls_[i]; }
  int Group(int i) const { return groups_[i]; }

  // The title of the group box i stands in, or "".
  QString GroupTitle(int i) const {
    return groups_[i] < 0 ? QString() : Spoken(controls_[groups_[i]].text);
  }

  // The nearest control left of i on its row, in the same group box; -1 for none.
  int LeftOf(int i) const {
    const Area& a = areas_[i];
    int best = -1;
    for (int j = 0; j < Count(); ++j) {
      const Area& b = areas_[j];
      if (!Neighbours(i, j) || b.right > a.left + kTouchUnits || b.left >= a.left) continue;
      const bool sameRow = (b.CentreY() >= a.top && b.CentreY() < a.bottom) ||
                           (a.CentreY() >= b.top && a.CentreY() < b.bottom);
      if (sameRow && (best < 0 || b.right > areas_[best].right)) best = j;
    }
    return best;
  }

  // The nearest control above i that spans i's middle, in the same group box; -1 for none.
  int Above(int i) const {
    const Area& a = areas_[i];
    int best = -1;
    for (int j = 0; j < Count(); ++j) {
      const Area& b = areas_[j];
      if (!Neighbours(i, j) || b.bottom > a.top + kTouchUnits || b.top >= a.top) continue;
      if (b.left <= a.CentreX() && a.CentreX() < b.right &&
          (best < 0 || b.bottom > areas_[best].bottom)) {
        best = j;
      }
    }
    return best;
  }

  // The group box whose top edge (its title line) button i sits on; -1 for none.
  int GroupUnder(int i) const {
    const Area& a = areas_[i];
    for (int j = 0; j < Count(); ++j) {
      const Area& b = areas_[j];
      if (controls_[j].kind == ControlKind::GroupBox && b.top >= a.top && b.top < a.bottom &&
          b.left <= a.CentreX() && a.CentreX() < b.right) {
        return j;
      }
    }
    return -1;
  }

  bool IsTextLabel(int j) const {
    return j >= 0 && controls_[j].kind == ControlKind::Label && controls_[j].text[0] != '\0';
  }

  // The label heading i's column: the label right above it, or above the edit boxes and
  // lists stacked over it. -1 for none.
  int ColumnLabel(int i) const {
    const int j = Above(i);
    if (j < 0) return -1;
    if (IsTextLabel(j)) return j;
    return IsField(controls_[j].kind) ? ColumnLabel(j) : -1;
  }

  // The label heading i's row: the label just left of it or, in a grid whose cells all
  // stand under column labels, the label left of the row's first cell. -1 for none.
  int RowLabel(int i) const {
    const int j = LeftOf(i);
    if (j < 0) return -1;
    if (IsTextLabel(j)) return j;
    if (IsField(controls_[j].kind) && ColumnLabel(i) >= 0 && ColumnLabel(j) >= 0) {
      return RowLabel(j);
    }
    return -1;
  }

 private:
  int Count() const { return static_cast<int>(controls_.size()); }

  // Whether j can label or stand beside i: another control, not a group box, in the same
  // group box as i.
  bool Neighbours(int i, int j) const {
    return j != i && controls_[j].kind != ControlKind::GroupBox && groups_[j] == groups_[i];
  }

  // The smallest group box around the middle of control i; -1 for none.
  int InnermostGroup(size_t i) const {
    const Area& a = areas_[i];
    int best = -1;
    long bestArea = 0;
    for (size_t j = 0; j < controls_.size(); ++j) {
      const ControlTemplate& g = controls_[j];
      if (j == i || g.kind != ControlKind::GroupBox) continue;
      if (!areas_[j].Contains(a.CentreX(), a.CentreY())) continue;
      const long area = static_cast<long>(g.cx) * g.cy;
      if (best < 0 || area < bestArea) {
        best = static_cast<int>(j);
        bestArea = area;
      }
    }
    return best;
  }

  std::span<const ControlTemplate> controls_;
  std::vector<Area> areas_;
  std::vector<int> groups_;
};

struct Naming {
  QString name;
  int buddy = -1;     // the label that alone gives the name
  int swatchOf = -1;  // for a colour swatch, the button it shows the colour of
};

Naming NameOf(const Layout& layout, int i) {
  const ControlTemplate& c = layout[i];
  Naming naming;
  if (c.accessibleName != nullptr) {
    naming.name = QString::fromUtf8(c.accessibleName);
    return naming;
  }
  if (IsField(c.kind)) {
    const int row = layout.RowLabel(i);
    const int column = layout.ColumnLabel(i);
    if (row >= 0 && column >= 0) {
      naming.name = Spoken(layout[row].text) + QLatin1Char(' ') + Spoken(layout[column].text);
    } else if (row >= 0 || column >= 0) {
      naming.buddy = row >= 0 ? row : column;
      naming.name = Spoken(layout[naming.buddy].text);
    } else {
      naming.name = layout.GroupTitle(i);
    }
  } else if (IsButton(c.kind) && c.text[0] == '\0') {
    const int box = layout.GroupUnder(i);
    naming.name = box >= 0 ? Spoken(layout[box].text) : layout.GroupTitle(i);
  } else if (c.kind == ControlKind::Label && c.text[0] == '\0' &&
             (c.style & ControlStyle::Sunken) != 0) {
    const int left = layout.LeftOf(i);
    if (left >= 0 && layout[left].text[0] != '\0') {
      naming.name = Spoken(layout[left].text) + QStringLiteral(" swatch");
      if (IsButton(layout[left].kind)) naming.swatchOf = left;
    }
  }
  return naming;
}

// A colour as words: its name when it is one of the plain ones, else its three parts.
QString ColourWords(const QColor& colour) {
  struct Named {
    QRgb rgb;
    const char* name;
  };
  static constexpr Named kNames[] = {
      {0x000000, "black"}, {0xFFFFFF, "white"},  {0xFF0000, "red"},    {0x00FF00, "green"},
      {0x0000FF, "blue"},  {0xFFFF00, "yellow"}, {0x00FFFF, "cyan"},   {0xFF00FF, "magenta"},
      {0x808080, "grey"},  {0xC0C0C0, "silver"}, {0x800000, "maroon"}, {0x008000, "dark green"},
      {0x000080, "navy"},  {0x808000, "olive"},  {0x008080, "teal"},   {0x800080, "purple"},
  };
  const QRgb rgb = colour.rgb() & 0xFFFFFF;
  for (const Named& n : kNames) {
    if (n.rgb == rgb) return QString::fromLatin1(n.name);
  }
  return QStringLiteral("red %1, green %2, blue %3")
      .arg(colour.red())
      .arg(colour.green())
      .arg(colour.blue());
}

// Keeps the descriptions of a colour swatch and of its button saying the colour the swatch
// shows. Whoever colours the swatch (palette, style sheet, picture) repaints it; after each
// repaint the swatch is drawn once more off screen and the colour in its middle is read.
class SwatchReader : public QObject {
 public:
  SwatchReader(QWidget& swatch, QWidget& button, QString swatchName)
      : QObject(&swatch), swatch_(&swatch), button_(&button), swatchName_(std::move(swatchName)) {
    swatch.installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == swatch_ && event->type() == QEvent::Paint && !reading_ && !pending_) {
      pending_ = true;
      QTimer::singleShot(0, this, [this] { Read(); });
    }
    return false;
  }

 private:
  void Read() {
    pending_ = false;
    if (swatch_ == nullptr) return;
    reading_ = true;
    const QImage image = swatch_->grab().toImage();
    reading_ = false;
    if (image.isNull()) return;
    const QString words = ColourWords(image.pixelColor(image.width() / 2, image.height() / 2));
    if (words == swatch_->accessibleDescription()) return;
    swatch_->setAccessibleDescription(words);
    if (button_ != nullptr)
      button_->setAccessibleDescription(swatchName_ + QStringLiteral(": ") + words);
  }

  QPointer<QWidget> swatch_;
  QPointer<QWidget> button_;
  QString swatchName_;
  bool reading_ = false;  // the off-screen drawing paints the swatch too
  bool pending_ = false;
};

// A radio group is one Tab stop; Qt moves it to the button that last had the focus. It
// moves to the button that gets checked too, by the user or the program, so that Tab lands
// on the checked button and the arrow keys move on from there.
void MakeTabStopOfGroup(QButtonGroup& group, QAbstractButton& stop) {
  for (QAbstractButton* b : group.buttons()) {
    const int policy = b->focusPolicy();
    b->setFocusPolicy(Qt::FocusPolicy(b == &stop ? policy | Qt::TabFocus : policy & ~Qt::TabFocus));
  }
}

// The widget that takes the focus for a control: the control, or the scroll area that holds
// a long text. nullptr when neither takes it. Whether Tab stops there is the widget's focus
// policy, which Qt changes among the buttons of a radio group; the chain holds them all.
QWidget* FocusTarget(QWidget* control, const QWidget& dialog) {
  for (QWidget* w = control; w != nullptr && w != &dialog; w = w->parentWidget()) {
    if (w->focusPolicy() != Qt::NoFocus) return w;
  }
  return nullptr;
}

}  // namespace

void MakeDialogAccessible(const DialogTemplate& dialog, const BuiltControls& built,
                          QWidget& widget) {
  const Layout layout(dialog.controls);
  const int count = static_cast<int>(dialog.controls.size());
  QWidget* previous = nullptr;
  for (int i = 0; i < count; ++i) {
    QWidget* control = built.inOrder[i];
    const Naming naming = NameOf(layout, i);
    if (!naming.name.isEmpty()) control->setAccessibleName(naming.name);
    QLabel* label =
        naming.buddy >= 0 ? qobject_cast<QLabel*>(built.inOrder[naming.buddy]) : nullptr;
    if (label != nullptr && label->buddy() == nullptr) {
      label->setBuddy(control);
    } else if (dialog.controls[i].kind == ControlKind::DropDownList && !naming.name.isEmpty()) {
      // On Linux a combo box is read by its current entry; screen readers take its name
      // from the label it is labelled by. One that no single label names gets a hidden one.
      auto* hidden = new QLabel(naming.name, &widget);
      hidden->setObjectName(QStringLiteral("accessibleLabel"));
      hidden->resize(hidden->sizeHint());
      hidden->hide();
      hidden->setBuddy(control);
    }
    if (naming.swatchOf >= 0) {
      new SwatchReader(*control, *built.inOrder[naming.swatchOf], naming.name);
    }
    QWidget* target = FocusTarget(control, widget);
    if (target == nullptr) continue;
    const QString group = layout.GroupTitle(i);
    const QString own = naming.name.isEmpty() ? Spoken(dialog.controls[i].text) : naming.name;
    if (!group.isEmpty() && group != own && target == control) {
      control->setAccessibleDescription(group);
    }
    if (previous != nullptr) QWidget::setTabOrder(previous, target);
    previous = target;
  }
  for (QButtonGroup* group : built.radioGroups) {
    QObject::connect(group, &QButtonGroup::buttonToggled, group,
                     [group](QAbstractButton* button, bool checked) {
                       if (checked) MakeTabStopOfGroup(*group, *button);
                     });
  }
}
