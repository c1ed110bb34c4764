#pragma once

// One picture of orvane-render: the record gathered from the store and the command line,
// drawn in its style and written to every output asked for.
#include <QImage>

#include <functional>
#include <iosfwd>
#include <string>

#include "cli/render_options.h"
#include "common/temp_name.h"
#include "settings/picture_style.h"
#include "settings/plot_parameters.h"

namespace render_job {

// Where a frame of a video goes: "" when taken, else the problem.
using FrameSink = std::function<std::string(const QImage&)>;

// The record to draw: the store's surface (or the defaults) with the command line's
// changes. Returns 0, or 2 with a message on err.
int GatherParameters(const RenderOptions& options, const std::string& programDir, PlotParameters& p,
                     std::ostream& err);

// The style of the picture: --style, or the surface's own; the default record's is
// Sections.
PictureStyle StyleOf(const RenderOptions& options);

// The shaded picture of p over the sections already drawn in picture: shading gets the
// shading alone (the SVG's underlay), picture the finished picture of the style.
int Shade(const RenderOptions& options, const PlotParameters& p, PictureStyle style, bool progress,
          QImage& picture, QImage& shading, std::ostream& err);

// One picture. frame, when given, is the PNG of a turntable frame, opened by the caller
// and left finished beside its name; sink, when given, takes the picture of a video frame
// instead. warn: whether to print the compiler's warnings (once for a series of frames).
int Render(const RenderOptions& options, const std::string& programDir, bool progress,
           std::ostream& err, OutputFile* frame = nullptr, bool warn = true,
           const FrameSink* sink = nullptr);

}  // namespace render_job
