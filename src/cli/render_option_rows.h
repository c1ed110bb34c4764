#pragma once

#include <span>
#include <string>

#include "cli/render_options.h"

// The options of orvane-render that are neither a field's (kPlotFields) nor the
// engine's (kEngineOptions): one row each. The parser, --help and the manual page read
// the rows, so an option is added by adding its row (render_option_rows.cpp) and, when
// it stores something new, a member of RenderOptions.

// The sections of --help and of the manual page's OPTIONS, in their order.
enum class RenderSection {
  Surface,
  Fields,
  Outputs,
  Solid,
  Turntable,
  Computing,
  Replaying,
  Store,
  Other
};

// What an option counts as when the options are checked together (CheckTogether).
enum class RenderRole {
  Setting,  // how to write: an output, --size, the mesh's and the sheets' numbers
  Drawing,  // chooses or changes what is drawn: refused with a store command or --replay
  Store,    // a store command: one at a time, with nothing that draws
  Action,   // --help, --version: acts at once; the arguments after it are not read
};

// The limits of a number and its value when the option is not given. The texts of a
// row name them as {min}, {max} and {default}; min above max means none.
struct OptionLimits {
  double min = 1, max = 0, initial = 0;
  bool Any() const { return min <= max; }
};

struct RenderOptionRow;

// Stores the value of a row's option into the options; "" or what is wrong with the
// value, which the parser prefixes with the option's name.
using RenderOptionApply = std::string (*)(const RenderOptionRow& row, const std::string& value,
                                          RenderOptions& options);

struct RenderOptionRow {
  const char* name;      // "--mesh-cells"
  const char* argument;  // "N", the words "negative|positive"; "" for an option without a value
  RenderSection section;
  RenderRole role;
  // The line of --help (lower case, no full stop, lines separated by '\n') and the
  // paragraph of the manual page ("" takes the help as a sentence). A row without help
  // joins the entry of the row before it: --svg and --metafile are listed with --png.
  const char* help;
  const char* manual;
  // How the value is stored: apply, which reads the member below that it needs.
  RenderOptionApply apply;
  std::string RenderOptions::*text = nullptr;                    // StoreText, StoreAction
  unsigned RenderOptions::*count = nullptr;                      // StoreCount
  double RenderOptions::*real = nullptr;                         // StoreReal
  RenderOptions::Action action = RenderOptions::Action::Render;  // StoreAction
  // The limits of a number, also given to the Export dialog's fields from the same
  // constants (mesh/solid_region.h, mesh/section_sheets.h).
  OptionLimits limits = {};
  // What a bad value should have been, for "NAME: expected EXPECTED, got \"VALUE\"", or
  // for an empty text "NAME: needs EXPECTED": "a whole number from {min} to {max}".
  const char* expected = "";
};

// The rows, in the order of --help within their sections.
std::span<const RenderOptionRow> RenderOptionRows();

// The row of an option name such as "--stl"; null when none has it.
const RenderOptionRow* FindRenderOption(const std::string& name);

// text with {min}, {max} and {default} replaced by the row's limits as the shortest
// decimals: "cells, {min} to {max}" gives "cells, 2 to 1024".
std::string FilledText(const RenderOptionRow& row, const char* text);

// The option of a field row (kPlotFields), off for the "--no-" form of a Flag: "" with
// its change appended to options.changes, or the problem with the value.
std::string ApplyFieldOption(const PlotField& field, bool off, const std::string& text,
                             RenderOptions& options);
