#pragma once

class CSurfacePlot;

namespace orvane::plot {

// The fast engine of CSurfacePlot::Plot (see fast_engine.cpp); falls back to
// PlotReference where it cannot draw the same picture. Returns what Plot returns.
int PlotFast(CSurfacePlot& plot);

// The reference engine when the plot traces contours (PlotEngineOptions::TracesContours):
// the contour tracing of the fast engine on the calling thread, with F and the clip
// function asked of the plotter point by point. Returns what Plot returns.
int PlotContoursPointByPoint(CSurfacePlot& plot);

}  // namespace orvane::plot
