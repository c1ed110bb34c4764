#pragma once

#include <cstdint>
#include <string>

#include "settings/plot_parameters.h"

// Records for the tests of the surface library and of the dialogs that edit it.

// A record with no default left in it, every field but the flags, the modes and the
// background telling the seed (0 to 30), within the limits the Edit Plot Parameters dialog
// accepts; reals with at most five decimals, each the double nearest to its decimal text
// (a quotient, not a sum), so that they come back from the store as they were.
inline PlotParameters DistinctRecord(int seed) {
  PlotParameters p;
  p.PlotEquation = "x^2+y^2+z^2-" + std::to_string(seed);
  std::string* texts[] = {&p.C1, &p.C2, &p.C3, &p.C4, &p.C5, &p.C6, &p.C7, &p.C8};
  for (int i = 0; i < 8; ++i) *texts[i] = std::to_string((seed + 1) * 10 + i);
  const double s = seed;
  p.ZRotate = 30 + s;
  p.XYTilt = 20 + s;
  p.LineColor = 0x102030u + static_cast<std::uint32_t>(seed);
  p.BackgroundColor = 0x405060;
  p.ShowColor = 1;
  p.RemoveHidden = 0;
  p.PlotScale = (50 + s) / 100;
  p.ShowAxis = 1;
  p.XMin = -(seed * 100000 + 25001) / 100000.0;
  p.XMax = s + 0.25;
  p.YMin = -s - 2.5;
  p.YMax = s + 3.5;
  p.ZMin = -s - 4.75;
  p.ZMax = s + 5.75;
  p.nZPlanes = 70u + static_cast<std::uint32_t>(seed);
  p.UseSpherical = 1;
  p.SphereXCenter = s + 1.5;
  p.SphereYCenter = s + 2.5;
  p.SphereZCenter = s + 3.5;
  p.SphereRadius = (seed * 100000 + 700025) / 100000.0;
  p.ClipMode = 3;
  p.InvertClip = 1;
  return p;
}

// The record the store writer saves for a counter: every one of the 32 fields tells the
// counter, so a surface with fields of two different saves shows up at once.
inline PlotParameters WriterRecord(long counter) {
  PlotParameters p;
  std::string c = std::to_string(counter);
  for (const PlotField& f : kPlotFields) {
    if (f.kind == FieldKind::Text) p.*f.text = c;
    if (f.kind == FieldKind::Real) p.*f.real = static_cast<double>(counter);
    if (f.kind == FieldKind::Dword) p.*f.dword = static_cast<std::uint32_t>(counter);
  }
  p.PlotMode = 0;
  p.ClipMode = static_cast<std::uint32_t>(counter % 4);  // a load resets other values
  return p;
}
