#include "view/preview_pacer.h"

#include <algorithm>

namespace {

// Weight of the newest measurement in a level's smoothed time.
constexpr double kNewWeight = 0.5;

}  // namespace

int PreviewPacer::NextLevel() const {
  constexpr int kCoarsest = kPreviewLevelCount - 1;
  int fitting = -1;   // the finest measured level within the budget
  int coarsest = -1;  // the coarsest measured level
  for (int level = kCoarsest; level >= 0; --level) {
    if (!(Milliseconds[level] > 0)) continue;
    if (coarsest < 0) coarsest = level;
    if (Milliseconds[level] <= Budget) fitting = level;
  }
  if (coarsest < 0) return kCoarsest;
  if (fitting < 0) return std::min(coarsest + 1, kCoarsest);
  if (fitting > 0 && !(Milliseconds[fitting - 1] > 0) && Milliseconds[fitting] <= Budget / 2)
    return fitting - 1;
  return fitting;
}

void PreviewPacer::Record(int level, double milliseconds) {
  if (!(milliseconds >= 0)) return;
  level = std::clamp(level, 0, kPreviewLevelCount - 1);
  // A time of 0 would read as "not measured": the shortest time a clock tells instead.
  milliseconds = std::max(milliseconds, 1e-6);
  double& smoothed = Milliseconds[level];
  smoothed = smoothed > 0 ? kNewWeight * milliseconds + (1 - kNewWeight) * smoothed : milliseconds;
}

void PreviewPacer::Reset() { std::fill(std::begin(Milliseconds), std::end(Milliseconds), 0.0); }
