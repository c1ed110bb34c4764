/*
 * Matches one option name and its value against the engine settings and stores the result in the
 * caller's PlotEngineOptions. The return value is 1 for an option taken, 0 for a name not known
 * here and -1 for a bad value, with the reason in error. A field is written only once its value
 * has been accepted, so a refused value leaves the earlier setting in place.
 */
#include "plot/plot_engine.h"

#include <charconv>

int ParsePlotEngineOption(const std::string& name, const std::string& value,
                          PlotEngineOptions& options, std::string& error) {
  if (name == "--threads") {
    unsigned n = 0;
    const char* end = value.data() + value.size();
    const auto parsed = std::from_chars(value.data(), end, n);
    // The whole text must be one number: "4x" stops before end, "-1" does not parse as unsigned,
    // and a value too large for unsigned sets ec. 256 passes, 257 does not.
    if (value.empty() || parsed.ec != std::errc() || parsed.ptr != end || n > kMaxPlotThreads) {
      error = "--threads: expected a number from 0 to " + std::to_string(kMaxPlotThreads) +
              ", got \"" + value + "\"";
      return -1;
    }
    options.threads = n;
    return 1;
  }
  if (name == "--math") {
    if (value == "exact") {
      options.math = PlotMath::Exact;
    } else if (value == "fast") {
      options.math = PlotMath::Fast;
    } else {
      error = "--math: expected exact or fast, got \"" + value + "\"";
      return -1;
    }
    return 1;
  }
  if (name == "--engine") {
    if (value == "fast") {
      options.engine = PlotEngine::Fast;
    } else if (value == "reference") {
      options.engine = PlotEngine::Reference;
    } else {
      error = "--engine: expected fast or reference, got \"" + value + "\"";
      return -1;
    }
    return 1;
  }
  // Works together with --lines: only sign with pixel makes TracesContours false; any other pair
  // traces contours, under the reference engine too.
  if (name == "--crossings") {
    if (value == "refined") {
      options.crossings = PlotCrossings::Refined;
    } else if (value == "sign") {
      options.crossings = PlotCrossings::Sign;
    } else {
      error = "--crossings: expected refined or sign, got \"" + value + "\"";
      return -1;
    }
    return 1;
  }
  if (name == "--lines") {
    if (value == "smooth") {
      options.lines = PlotLines::Smooth;
    } else if (value == "pixel") {
      options.lines = PlotLines::Pixel;
    } else {
      error = "--lines: expected smooth or pixel, got \"" + value + "\"";
      return -1;
    }
    return 1;
  }
  // Neither options nor error has been touched, so the caller can try the name elsewhere.
  return 0;
}

// The defaults named here differ from the member defaults of PlotEngineOptions, which are Exact,
// Sign and Pixel.
const char kPlotEngineUsage[] =
    R"(  --threads N            threads that compute the plot, 0 (default) one per core
  --math exact|fast      exact: every value as the equation's point-by-point evaluation,
                         the reference picture; fast (default): vectorised functions,
                         which may move the odd segment
  --engine fast|reference   reference: one thread, point by point, the picture that
                         defines the others (slow)
  --crossings refined|sign   refined (default): each sign change of F is followed to
                         its zero, and none is drawn at a pole or jump; sign: a line
                         wherever F changes sign
  --lines smooth|pixel   smooth (default): lines through the crossings to a hundredth
                         of a pixel, drawn anti-aliased; pixel: whole-pixel lines.
                         --crossings sign --lines pixel is the reference picture
)";
