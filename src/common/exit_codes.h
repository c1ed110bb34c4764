#pragma once

// Exit statuses of the command-line tools (orvane-render, orvane-eval).
inline constexpr int kExitOk = 0;
// Bad usage, bad input or a failed output: the message is on standard error.
// Example: orvane-eval --equation "(x" 1,2,3 prints "[F @ Col:3] Missing closing parenthesis".
inline constexpr int kExitError = 2;
// Stopped by a signal (Ctrl+C, a closed terminal, kill), as a shell reports it.
inline constexpr int kExitInterrupted = 130;
