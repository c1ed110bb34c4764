#pragma once

// Chooses the quality level of the next preview (see kPreviewLevels) from how long the
// previous ones took, so that a preview fits a frame budget: the finest level whose
// expected time is within it. Each measured preview gives an estimate of the full
// picture's time (its time divided by the level's share of the work); the estimates are
// smoothed so that one slow frame does not throw the quality about.
//
// Until something is measured (or after Reset) the coarsest level is chosen: the first
// preview must come quickly whatever the surface costs.
class PreviewPacer {
 public:
  explicit PreviewPacer(double budgetMilliseconds = 33) : Budget(budgetMilliseconds) {}

  int NextLevel() const;
  // A preview of the level took that long.
  void Record(int level, double milliseconds);
  void Reset() { FullMilliseconds = 0; }

  // The level's share of the full picture's work: 1 / (PlaneDivisor * PixelDivisor^2).
  static double Share(int level);

 private:
  double Budget;
  double FullMilliseconds = 0;  // the smoothed estimate of level 0; 0 when not measured
};
