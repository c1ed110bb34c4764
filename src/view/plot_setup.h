#pragma once

#include <string>

class CViewPlot;
struct PlotParameters;

// Sets a view plotter up from a surface record for a client area of width x height,
// exactly as the program's Draw Plot command does: ranges, angles, planes and hidden
// lines, the window (0, 0, width, height) with the plot scale, colour mode, the
// metafile, the axes (default look), the absolute sphere radius, the colours, the
// sphere, and the clipping only when ClipMode is 0 to 3. The results of SetRanges and
// SetWindow are not looked at: a refused box leaves -1 to 1 on every axis.
void SetUpViewPlot(CViewPlot& plot, const PlotParameters& p, int width, int height,
                   const std::string& metaFile);
