#pragma once

#include <string>

#include "settings/plot_parameters.h"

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
