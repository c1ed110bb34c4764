#pragma once

#include <iosfwd>
#include <string>

#include "cli/render_options.h"

// Runs a parsed command line. Messages go to err, results of store commands to out;
// progress goes to err when progress is set. Returns the exit code: 0 or 2.
int RunRender(const RenderOptions& options, const std::string& programDir, bool progress,
              std::ostream& out, std::ostream& err);
