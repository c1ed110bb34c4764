#pragma once

#include <iosfwd>
#include <string>

#include "cli/render_options.h"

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

// Runs a parsed command line. Messages go to err, results of store commands to out;
// progress goes to err when progress is set. Returns the exit code: 0 or 2.
int RunRender(const RenderOptions& options, const std::string& programDir, bool progress,
              std::ostream& out, std::ostream& err);
