#pragma once

#include <climits>
#include <cstdint>

namespace orvane::plot {

// Converts a device coordinate to int by truncation toward zero (10.9 gives 10, -0.7
// gives 0). Values beyond the 32-bit range saturate at its ends and not a number gives 0,
// so that a point projected far outside the window (a huge box plotted with the sphere
// region) cannot overflow the conversion.
inline int TruncateToDevice(double d) {
  if (!(d == d)) return 0;
  if (d >= 2147483648.0) return INT_MAX;
  if (d <= -2147483649.0) return INT_MIN;
  return static_cast<int>(d);
}

// A sum of device coordinates computed in 64 bits, saturated to the 32-bit range.
inline int SaturatedDeviceSum(std::int64_t a, std::int64_t b) {
  const std::int64_t s = a + b;
  if (s > INT_MAX) return INT_MAX;
  if (s < INT_MIN) return INT_MIN;
  return static_cast<int>(s);
}

}  // namespace orvane::plot
