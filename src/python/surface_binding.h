#pragma once

#include <pybind11/pybind11.h>

#include <optional>
#include <string>

#include "plot/plot_engine.h"
#include "settings/constant_limits.h"
#include "settings/plot_parameters.h"

// One surface as Python sees it: the 32 fields of the record, the ranges kept for its
// constants (the Constants panel's sliders), the picture style of the programs
// (crossings and lines, as --crossings and --lines give them), and the name it came
// from or was saved as ("" for a new one).
struct PySurface {
  PlotParameters fields;
  ConstantLimits ranges;
  PlotCrossings crossings = PlotCrossings::Refined;
  PlotLines lines = PlotLines::Smooth;
  std::string name;
};

// Names the settings store of the next library call: the file given, or the programs'
// own (ORVANE_REGISTRY, else under XDG_CONFIG_HOME or HOME) for std::nullopt. Seeds a
// new store from the shipped library as the programs do. Raises RuntimeError with the
// store's own message when it cannot be used.
void UseStore(const std::optional<std::string>& store);

// Where the build tree's or the package's seed library may lie (the package's folder).
void SetSeedFolder(const std::string& folder);

void BindSurface(pybind11::module_& m);
