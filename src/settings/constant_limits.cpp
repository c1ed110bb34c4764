/*
 * Keeps the slider ranges of a surface's eight constants as pairs of values in that surface's key.
 * Reading and writing both check first that the surface exists, and both build the value names
 * through LimitName, so they agree on them. The store is the only state they share.
 */
#include "settings/constant_limits.h"

#include <cstdio>

#include "settings/registry.h"
#include "settings/surface_library.h"
#include "store/reg_store.h"

namespace {

std::string LimitName(int index, const char* end) {
  char name[32];
  std::snprintf(name, sizeof name, "C%d%s", index + 1, end);
  return name;
}

}  // namespace

std::string ConstantMinName(int index) { return LimitName(index, "Min"); }
std::string ConstantMaxName(int index) { return LimitName(index, "Max"); }

int ReadConstantLimits(const std::string& surfaceName, ConstantLimits& limits) {
  if (!SurfaceExists(surfaceName)) return 1;
  std::string name = surfaceName;
  RegKey key;
  if (OpenRegKey(SurfaceKeyPath(name), 0, key) != 0) return 1;
  for (int i = 0; i < 8; ++i) {
    double min = 0, max = 0;
    const auto k = static_cast<size_t>(i);
    if (GetRegDouble(key, ConstantMinName(i), min) == 0 &&
        GetRegDouble(key, ConstantMaxName(i), max) == 0 && min < max) {
      limits.Min[k] = min;
      limits.Max[k] = max;
      limits.Stored[k] = true;
    } else {
      // Only the flag changes; Min and Max keep the caller's numbers, which mean nothing while
      // Stored is false.
      limits.Stored[k] = false;
    }
  }
  CloseRegKey(key);
  return 0;
}

int WriteConstantLimits(const std::string& surfaceName, int index, double min, double max) {
  // Written as !(min < max) so that NaN is refused too: min >= max would be false for it.
  if (index < 0 || index > 7 || !(min < max) || !SurfaceExists(surfaceName)) return 1;
  std::string name = surfaceName;
  RegKey key;
  if (OpenRegKey(SurfaceKeyPath(name), 0, key) != 0) return 1;
  // Both or neither: a range half written would read as none.
  store::RegTransaction transaction;
  // The chain stops at the first failure, so Commit runs only after both values are set.
  const bool written = transaction.ok() && SetRegDouble(key, ConstantMinName(index), min) == 0 &&
                       SetRegDouble(key, ConstantMaxName(index), max) == 0 && transaction.Commit();
  CloseRegKey(key);
  return written ? 0 : 1;
}
