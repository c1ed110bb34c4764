#pragma once

#include <QWidget>
#include <map>
#include <vector>

class QButtonGroup;
struct DialogTemplate;

// What BuildDialogControls made: every control with a number other than IDC_STATIC
// (the first one when a number repeats), all controls in template order, and one
// exclusive group per run of radio buttons.
struct BuiltControls {
  std::map<int, QWidget*> byId;
  std::vector<QWidget*> inOrder;
  std::vector<QButtonGroup*> radioGroups;
};

// Gives the dialog widget the template's caption, font, frame and fixed client size, and
// creates every control of the template as its child at the template's place converted
// from dialog units with the font's metrics. Kinds become: labels QLabel, icons a QLabel
// with the icon, group boxes QGroupBox, buttons QPushButton, edit boxes QLineEdit, check
// boxes QCheckBox, radio buttons QRadioButton, drop-down lists CDropDownList. A radio
// button with the Group style, or the first one, starts a new radio group. Each widget
// carries its number in the property "controlId".
//
// A label's text keeps its lines, top left in its place. When it is a little too large
// for the place, it is drawn up to 15% smaller, and a last line cut by less than half
// its height makes the place that much taller; when it is still too large, it wraps at
// the place's width and scrolls inside the place. So every text can be read whole.
// Lists set out with runs of spaces ("   x    parameter x", "sin ( radians )     - trig
// sine") have their descriptions drawn at one column, whatever the font's widths.
//
// Last, it names the controls for screen readers and lays the Tab chain in the template's
// order (MakeDialogAccessible).
BuiltControls BuildDialogControls(const DialogTemplate& dialog, QWidget& widget);
