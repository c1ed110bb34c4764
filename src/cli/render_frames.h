#pragma once

// The series of frames of orvane-render (--png-pattern, --video): a turntable, an animated
// constant, or both.
#include <iosfwd>
#include <string>

#include "cli/render_options.h"

namespace render_job {

// The turntable: one ordinary render per frame, each with its own ZRotate and PNG
// file, so that every frame is exactly the picture a single render with that angle
// gives. All frames or none, as for the other outputs: every frame's name, angle and
// constant are checked before the first is drawn, each frame is made whole beside its
// name, and only when the last is done are they all put in place. A failure or a stop on
// the way leaves every file of those names as it was. An animated constant (--animate)
// gives each frame its value, as its text: the frame is the picture of a single render
// with --cK and that text.
int RenderFrames(const RenderOptions& given, const std::string& programDir, bool progress,
                 std::ostream& err);

}  // namespace render_job
