#pragma once

#include <array>
#include <string>

#include "settings/plot_parameters.h"
#include "settings/surface_library.h"

// What the user has turned, scaled and slid in one view since its last Draw Plot: the
// record the picture was drawn from (Drawn) and the same record with the user's changes
// (Current). Only the two angles, the plot scale and the constants C1..C8 change. None
// of it reaches the surface library unless SaveToSurface is called.
class LiveExploration {
 public:
  using Texts = std::array<std::string, 8>;

  // Degrees of turn for a drag across the whole width of the client area.
  static constexpr double kDegreesPerWidth = 360;
  // Plot scale factor for one notch of the wheel (120 eighths of a degree).
  static constexpr double kScalePerNotch = 1.1;

  // Begins on a picture drawn from drawn, which came from surface surfaceName of the
  // library. Current becomes drawn.
  void Start(const PlotParameters& drawn, const std::string& surfaceName);
  // Back to no picture: nothing to turn.
  void Stop();
  bool Started() const { return started_; }

  const PlotParameters& Drawn() const { return drawn_; }
  const PlotParameters& Current() const { return current_; }
  const std::string& SurfaceName() const { return surfaceName_; }
  // Whether Current differs from Drawn.
  bool Changed() const { return current_ != drawn_; }

  // A drag of (dx, dy) pixels in a client area width pixels wide: right turns Z Rotate
  // up, down turns XY Tilt up, so the near side of the surface follows the pointer. Z
  // Rotate is kept in [0, 360), XY Tilt in [-180, 180). Does nothing without a width.
  void Turn(int dx, int dy, int width);
  // The wheel: angleDelta in eighths of a degree (120 a notch), up makes the picture
  // larger. Limited to the limits of PlotScale's field (0.01 to 1); returns false when
  // the scale did not change.
  bool Scale(int angleDelta);
  // New texts for C1..C8.
  void SetConstants(const Texts& texts);
  Texts Constants() const;
  // Current becomes Drawn again.
  void Reset();

  // Stores the angles, the plot scale and the constants of Current into the surface
  // the picture came from, through the library's save (which also makes that surface
  // the current one); every other value of the stored surface stays. A surface that
  // is no longer in the library is stored again whole, from Current. Afterwards the
  // picture counts as drawn from what was saved (Drawn becomes Current). When the store
  // cannot take it, nothing changes and the result says why.
  LibraryResult SaveToSurface();

  // The arithmetic of Turn and Scale, for one value.
  static double TurnedAngle(double degrees, int pixels, int width, double low);
  static double ScaledScale(double scale, int angleDelta);

 private:
  bool started_ = false;
  PlotParameters drawn_;
  PlotParameters current_;
  std::string surfaceName_;
};

// The live fields of from copied into to: ZRotate, XYTilt, PlotScale and C1..C8.
void CopyLiveFields(const PlotParameters& from, PlotParameters& to);
