#pragma once

#include <array>
#include <string>

// The range of each constant's slider in the Constants panel, kept with the surface as
// values of their own in its key: C1Min and C1Max to C8Min and C8Max, real-number texts
// as the record's other reals (so five decimals are kept). A constant without both
// values stored has no range of its own; the panel then picks one around its value.
struct ConstantLimits {
  std::array<double, 8> Min{};
  std::array<double, 8> Max{};
  std::array<bool, 8> Stored{};

  bool operator==(const ConstantLimits&) const = default;
};

// The value names of constant index (0 for C1): "C1Min" and "C1Max".
std::string ConstantMinName(int index);
std::string ConstantMaxName(int index);

// Reads the ranges of the stored surface name (without regard to case). A range is
// taken only when both of its values read as numbers and the minimum is below the
// maximum. Returns 1 and leaves limits as they were when no such surface is stored;
// creates nothing.
int ReadConstantLimits(const std::string& surfaceName, ConstantLimits& limits);

// Stores the range of constant index into the surface name when that surface is stored
// (a missing one is not created). Returns 0, or 1 when nothing was stored: no such
// surface, index outside 0..7, min not below max, or a store failure.
int WriteConstantLimits(const std::string& surfaceName, int index, double min, double max);
