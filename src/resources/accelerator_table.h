#pragma once

#include <span>

// Keys of an accelerator: an upper-case letter stands for itself; the others are named.
namespace AccelKey {
inline constexpr int Backspace = 0x08;
inline constexpr int Insert = 0x2D;
inline constexpr int Delete = 0x2E;
inline constexpr int F1 = 0x70;  // F1 .. F12 are 0x70 .. 0x7B
inline constexpr int F5 = 0x74;
inline constexpr int F6 = 0x75;
inline constexpr int F12 = 0x7B;
}  // namespace AccelKey

namespace AccelModifier {
inline constexpr unsigned None = 0;
inline constexpr unsigned Shift = 1u << 0;
inline constexpr unsigned Control = 1u << 1;
inline constexpr unsigned Alt = 1u << 2;
}  // namespace AccelModifier

struct Accelerator {
  int key;
  unsigned modifiers;
  int command;  // sent as if its menu item were chosen; a command no one handles does nothing
};

// Accelerator table 128, used by the main frame and every view; empty for other numbers.
std::span<const Accelerator> FindAcceleratorTable(int id);
