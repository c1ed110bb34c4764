#pragma once

class QWidget;
struct BuiltControls;
struct DialogTemplate;

// Makes a dialog built from a template readable by a screen reader and drivable by the
// keyboard. Called by BuildDialogControls once every control exists.
//
// Names. Buttons, check boxes, radio buttons, group boxes and labels are read by their own
// texts. Every other control gets an accessible name read off the template's geometry,
// the way a sighted user pairs them:
// - an edit box or drop-down list takes the label just to its left on its row, or the label
//   right above it, or both for a cell of a grid ("X" and "Min" make "X Min"; a cell further
//   along a row of cells that all stand under column labels takes the row's label too);
//   with no label, the title of the group box it stands in ("Surface");
// - a button without text takes the title of the group box whose top edge it sits on, else
//   that of the group box it stands in;
// - an empty sunken label, a colour swatch, is "<text of the button to its left> swatch";
//   its description says the colour it shows ("black", "red 255, green 128, blue 0"), and
//   so does the button's, so the colour is heard where the keyboard is;
// - a control's own accessibleName in the template wins over all of these.
// The text taken is the label's as shown, its lines joined by spaces, without a colon at
// the end. A label that alone names a control becomes its buddy, which screen readers
// report as the labelled-by relation; a drop-down list that no single label names gets a
// hidden label with its name, since on Linux a combo box's own name is its current entry.
// Every control that can take the focus and stands in a titled group box gets that title
// as its description, unless that is its name already.
//
// Keyboard. The focus chain runs in the template's order (a text too long for its place
// scrolls, and takes the focus in its place so it can be scrolled). Tab stops at the tab
// stops of the template, a radio group counting as one: its checked button or, while none
// is checked, the one that last had the focus (at first the first one); the arrow keys
// move within the group.
void MakeDialogAccessible(const DialogTemplate& dialog, const BuiltControls& built,
                          QWidget& widget);
