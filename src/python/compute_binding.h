#pragma once

#include <pybind11/pybind11.h>

#include <memory>

#include "expression/equation.h"
#include "plot/plot_engine.h"

struct PlotParameters;

// Compiles the record's equation and constants. Raises orvane.EquationError (a
// ValueError) with the compiler's status text ("[F @ Col:3] Missing closing
// parenthesis") and its column, and gives each warning as an orvane.EquationWarning.
// Without a region (evaluate at the caller's points), the warning about the plot region
// is left out.
std::unique_ptr<CEquation> CompileOrRaise(const PlotParameters& p, bool region = true);

// The words of math= ("exact", "fast") as the engine's.
PlotMath MathOf(const std::string& word);

void BindCompute(pybind11::module_& m);
