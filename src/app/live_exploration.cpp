/*
 * Keeps two records for one view: the one its picture was drawn from, and the one that drags, the
 * wheel and the sliders have changed. Turn, Scale and SetConstants touch only the second; Reset
 * and a successful SaveToSurface make the two equal again, in opposite directions.
 */
#include "app/live_exploration.h"

#include <algorithm>
#include <cmath>

#include "settings/surface_library.h"

namespace {

std::string PlotParameters::*const kConstantFields[8] = {
    &PlotParameters::C1, &PlotParameters::C2, &PlotParameters::C3, &PlotParameters::C4,
    &PlotParameters::C5, &PlotParameters::C6, &PlotParameters::C7, &PlotParameters::C8,
};

}  // namespace

void CopyLiveFields(const PlotParameters& from, PlotParameters& to) {
  to.ZRotate = from.ZRotate;
  to.XYTilt = from.XYTilt;
  to.PlotScale = from.PlotScale;
  for (auto field : kConstantFields) to.*field = from.*field;
}

void LiveExploration::Start(const PlotParameters& drawn, const std::string& surfaceName) {
  started_ = true;
  drawn_ = drawn;
  current_ = drawn;
  surfaceName_ = surfaceName;
}

void LiveExploration::Stop() {
  started_ = false;
  drawn_ = current_ = PlotParameters{};
  surfaceName_.clear();
}

double LiveExploration::TurnedAngle(double degrees, int pixels, int width, double low) {
  if (width <= 0 || pixels == 0) return degrees;
  // A drag of 100 pixels in a width of 800 adds 45 degrees: 350 becomes 395, which wraps to 35
  // when low is 0.
  double turned = degrees + pixels * kDegreesPerWidth / width;
  // Into [low, low + 360): the same view, and a number the dialog shows plainly.
  turned = std::fmod(turned - low, 360.0);
  // fmod keeps the sign of its first argument: -190 with low -180 leaves -10 here, becomes 350 and
  // returns as 170.
  if (turned < 0) turned += 360;
  return turned + low;
}

double LiveExploration::ScaledScale(double scale, int angleDelta) {
  const double scaled = scale * std::pow(kScalePerNotch, angleDelta / 120.0);
  const PlotField& limits = FieldOf(&PlotParameters::PlotScale);
  return std::clamp(scaled, limits.min, limits.max);
}

void LiveExploration::Turn(int dx, int dy, int width) {
  if (!started_) return;
  current_.ZRotate = TurnedAngle(current_.ZRotate, dx, width, 0);
  current_.XYTilt = TurnedAngle(current_.XYTilt, dy, width, -180);
}

bool LiveExploration::Scale(int angleDelta) {
  if (!started_) return false;
  const double scaled = ScaledScale(current_.PlotScale, angleDelta);
  // At a limit the clamp gives back the same value, and the caller then needs no new preview.
  if (scaled == current_.PlotScale) return false;
  current_.PlotScale = scaled;
  return true;
}

void LiveExploration::SetConstants(const Texts& texts) {
  if (!started_) return;
  for (size_t i = 0; i < 8; ++i) current_.*kConstantFields[i] = texts[i];
}

LiveExploration::Texts LiveExploration::Constants() const {
  Texts texts;
  for (size_t i = 0; i < 8; ++i) texts[i] = current_.*kConstantFields[i];
  return texts;
}

void LiveExploration::Reset() { current_ = drawn_; }

LibraryResult LiveExploration::SaveToSurface() {
  if (!started_) return {};
  PlotParameters stored;
  // Reading the stored record afresh keeps whatever else was changed in it since the picture was
  // drawn.
  if (ReadSurface(surfaceName_, stored) == 0) {
    CopyLiveFields(current_, stored);
  } else {
    stored = current_;
  }
  // The save works on a copy, so a failure leaves surfaceName_ and drawn_ as they were.
  std::string name = surfaceName_;
  LibraryResult result = SaveSurface(name, stored);
  if (!result.Ok()) return result;
  surfaceName_ = name;
  drawn_ = current_;
  return result;
}
