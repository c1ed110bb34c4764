#pragma once

#include <span>

// A dialog as data: what the dialog builder turns into widgets.
// Positions and sizes are in dialog units (a quarter of the dialog font's average
// character width across, an eighth of its height down), measured from the top left
// of the dialog's client area.

enum class ControlKind {
  Label,     // static text, left aligned, wrapping at word boundaries
  Icon,      // static icon; the text holds the icon's resource number ("128")
  GroupBox,  // frame with a title; it does not own the controls inside it
  PushButton,
  DefaultPushButton,  // the button that Enter presses
  Edit,               // single-line edit box
  AutoCheckBox,       // check box that toggles itself on a click
  RadioButton,        // radio button; the dialog's handlers decide what is checked
  AutoRadioButton,    // radio button that checks itself and unchecks its group
  DropDownList,       // combo box whose list only can be chosen from; cy is the dropped height
};

// Style bits of a control. Only the ones the builder gives a meaning to exist.
namespace ControlStyle {
inline constexpr unsigned None = 0;
inline constexpr unsigned Border = 1u << 0;       // edit box with a frame
inline constexpr unsigned AutoHScroll = 1u << 1;  // edit box scrolls sideways as one types
inline constexpr unsigned ReadOnly = 1u << 2;     // edit box that cannot be typed into
inline constexpr unsigned Sunken = 1u << 3;       // label drawn in a sunken frame
inline constexpr unsigned VScroll = 1u << 4;      // list with a vertical scroll bar
inline constexpr unsigned Group = 1u << 5;        // first radio button of a new radio group
inline constexpr unsigned TabStop = 1u << 6;      // reachable with the Tab key
inline constexpr unsigned Sort = 1u << 7;         // list sorts its entries
}  // namespace ControlStyle

// Style bits of a dialog's frame.
namespace DialogStyle {
inline constexpr unsigned ModalFrame = 1u << 0;
inline constexpr unsigned Caption = 1u << 1;
inline constexpr unsigned SysMenu = 1u << 2;
inline constexpr unsigned Standard = ModalFrame | Caption | SysMenu;
}  // namespace DialogStyle

struct ControlTemplate {
  int id;  // IDC_STATIC (-1) for controls that are never looked up
  ControlKind kind;
  const char* text;  // UTF-8, "\n" breaks a line; never null
  int x, y, cx, cy;
  unsigned style;
  // What a screen reader calls the control, for the few whose name cannot be read off
  // the labels around them (dialog_accessibility.h); null for all others.
  const char* accessibleName = nullptr;
};

struct DialogTemplate {
  int id;
  const char* caption;
  int cx, cy;  // size of the client area
  int pointSize;
  const char* faceName;
  unsigned style;
  std::span<const ControlTemplate> controls;  // in creation (and Tab) order
};
