#include "view/preview_pacer.h"

#include <algorithm>

#include "view/preview_render.h"

namespace {

// Weight of the newest measurement in the smoothed estimate.
constexpr double kNewWeight = 0.5;

}  // namespace

double PreviewPacer::Share(int level) {
  const PreviewQuality& q = kPreviewLevels[std::clamp(level, 0, kPreviewLevelCount - 1)];
  return 1.0 / (static_cast<double>(q.PlaneDivisor) * q.PixelDivisor * q.PixelDivisor);
}

int PreviewPacer::NextLevel() const {
  if (!(FullMilliseconds > 0)) return kPreviewLevelCount - 1;
  for (int level = 0; level < kPreviewLevelCount; ++level)
    if (FullMilliseconds * Share(level) <= Budget) return level;
  return kPreviewLevelCount - 1;
}

void PreviewPacer::Record(int level, double milliseconds) {
  if (!(milliseconds >= 0)) return;
  const double full = milliseconds / Share(level);
  FullMilliseconds =
      FullMilliseconds > 0 ? kNewWeight * full + (1 - kNewWeight) * FullMilliseconds : full;
}
