#pragma once

#include <QColor>
#include <cstdint>
#include <functional>

class QWidget;

// The platform's colour dialog for the colour buttons of the settings dialogs. Colours
// are 0x00BBGGRR values (red in the lowest byte), as the plot parameters keep them.
// A test can put a handler in the dialog's place, as SetMessageBoxHandler does for
// message boxes, so that no colour dialog is ever left open.

// Shows the colour dialog over owner, starting on color, any colour allowed. Returns
// true and sets color to the chosen one (top byte 0) when the user ends it with OK;
// returns false and leaves color alone otherwise.
bool ChooseColor(QWidget* owner, std::uint32_t& color);

// Receives the colour ChooseColor starts on and answers in the dialog's place: true
// with the chosen colour put into color, or false for Cancel.
using ColorDialogHandler = std::function<bool(std::uint32_t& color)>;

// Replaces the colour dialog for the whole program; an empty handler brings the real
// dialog back. Returns the handler that was in place before.
ColorDialogHandler SetColorDialogHandler(ColorDialogHandler handler);

// 0x00BBGGRR to a Qt colour and back; the top byte is ignored, and comes back 0.
QColor ColorRefToQColor(std::uint32_t color);
std::uint32_t QColorToColorRef(const QColor& color);
