#pragma once

// The numbers every dialog and message box shares, whatever program uses them: the
// standard buttons and answers, and the number of a control that is never looked up.
// A program's own resource numbers live with its resources and must not reuse these.

// The number of a control that is never looked up (labels, group boxes).
inline constexpr int IDC_STATIC = -1;

// Standard buttons of every dialog, and the answers of a message box.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;
