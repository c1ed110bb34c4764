#pragma once

#include <string>

#include "settings/plot_parameters.h"

// The messages orvane-render adds when the plot engine refuses a record: what to change,
// in terms of the record's own fields.

// Angles beyond this many degrees cannot be turned into a rotation: in radians their
// products overflow or keep no digit of the turn. No sensible view needs more than a turn.
inline constexpr double kMaxAngle = 1e300;
// A sphere radius below this cannot be sampled: its grid step underflows.
inline constexpr double kMinRadius = 1e-300;

// Why the plot engine refused the record, with what to change: the engine's status names
// the symptom only ("The plot region is empty" for a sphere whose radius is lost to
// rounding at a centre of 1e308). "" when nothing more can be said; status "" asks about
// the angles and the ranges alone.
std::string ExplainRefusal(const PlotParameters& p, const std::string& status);

// A number as the messages write it, in printf's %g: "1e+308", "0.5".
std::string ShortNumber(double v);
