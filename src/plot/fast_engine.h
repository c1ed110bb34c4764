#pragma once

class CSurfacePlot;

namespace orvane::plot {

// The fast engine of CSurfacePlot::Plot (see fast_engine.cpp); falls back to
// PlotReference where it cannot draw the same picture. Returns what Plot returns.
int PlotFast(CSurfacePlot& plot);

}  // namespace orvane::plot
