#include "plot/plot_engine.h"

#include <charconv>

int ParsePlotEngineOption(const std::string& name, const std::string& value,
                          PlotEngineOptions& options, std::string& error) {
  if (name == "--threads") {
    unsigned n = 0;
    const char* end = value.data() + value.size();
    const auto parsed = std::from_chars(value.data(), end, n);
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
  return 0;
}

const char kPlotEngineUsage[] =
    R"(  --threads N            threads that compute the plot, 0 (default) one per core
  --math exact|fast      exact: every value as the equation's point-by-point evaluation,
                         the reference picture; fast (default): vectorised functions,
                         which may move the odd segment
  --engine fast|reference   reference: one thread, point by point, the picture that
                         defines the others (slow)
)";
