#pragma once

#include <functional>
#include <string>

#include "dialogs/dialog_ids.h"

// The application's standard message box: caption "Orvane", the buttons and icon that
// the type asks for, owned by the active modal window (or the active window). Every
// message of the program to the user goes through AppMessageBox, so a test can put a
// handler in its place and answer each message without a window.

// Types: one of the button sets, or-ed with at most one icon.
inline constexpr unsigned MB_OK = 0x0;
inline constexpr unsigned MB_OKCANCEL = 0x1;
inline constexpr unsigned MB_YESNOCANCEL = 0x3;
inline constexpr unsigned MB_YESNO = 0x4;
inline constexpr unsigned MB_ICONSTOP = 0x10;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONEXCLAMATION = 0x30;
inline constexpr unsigned MB_ICONINFORMATION = 0x40;

inline constexpr const char* kMessageBoxCaption = "Orvane";

// Shows the text and returns the button the user pressed (IDOK, IDCANCEL, IDYES, IDNO).
// Closing the box without a button gives IDCANCEL, or IDOK for a box with only OK.
int AppMessageBox(const std::string& text, unsigned type = MB_OK);

// Receives what AppMessageBox would show and returns the answer in its place.
using MessageBoxHandler = std::function<int(const std::string& text, unsigned type)>;

// Replaces the message box for the whole program; an empty handler brings the real box
// back. Returns the handler that was in place before.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);
