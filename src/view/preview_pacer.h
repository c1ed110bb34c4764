#pragma once

#include "view/preview_render.h"

// Chooses the quality level of the next preview (see kPreviewLevels) from how long the
// previous ones took, so that a preview fits a frame budget: the finest level whose
// measured time is within it. The time of each level is smoothed over its previews so
// that one slow frame does not throw the quality about.
//
// Levels are measured as they are used. Until something is measured (or after Reset)
// the coarsest level is chosen: the first preview must come quickly whatever the surface
// costs. A level that takes at most half the budget has the next finer one tried once
// (how much finer costs depends on the surface: measured, from 2 to 9 times as much);
// when no measured level fits, the next coarser one than those measured is chosen.
class PreviewPacer {
 public:
  explicit PreviewPacer(double budgetMilliseconds = 33) : Budget(budgetMilliseconds) {}

  int NextLevel() const;
  // A preview of the level took that long.
  void Record(int level, double milliseconds);
  void Reset();

 private:
  double Budget;
  // The smoothed time of each level; 0 while it has not been measured.
  double Milliseconds[kPreviewLevelCount] = {};
};
