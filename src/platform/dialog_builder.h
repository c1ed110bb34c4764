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
// from dialog units with the font's metrics. Kinds become: labels QLabel (top-left,
// wrapping; a text that does not fit its place scrolls inside it), icons a QLabel with
// the icon, group boxes QGroupBox, buttons QPushButton, edit boxes QLineEdit, check
// boxes QCheckBox, radio buttons QRadioButton, drop-down lists CDropDownList. A radio
// button with the Group style, or the first one, starts a new radio group. Each widget
// carries its number in the property "controlId".
BuiltControls BuildDialogControls(const DialogTemplate& dialog, QWidget& widget);
