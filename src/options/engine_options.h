#pragma once

#include <cstdint>
#include <string>

#include "options/option_text.h"
#include "plot/plot_engine.h"

// The options that say how a plot is computed, shared by orvane and orvane-render:
// --threads N, --math exact|fast, --engine fast|reference, --crossings refined|sign,
// --lines smooth|pixel, --sights walk|grid|auto, --prune on|off.

// How both programs compute a plot unless an option says otherwise: the fast engine
// with fast arithmetic on every core, refined crossings, smooth lines, and the sights
// that go with the arithmetic (grid sights with fast arithmetic). (A PlotEngineOptions{}
// holds exact arithmetic, sign changes, pixel lines and so walked sights: the reference
// picture, what the engine's tests compare with.)
inline constexpr PlotEngineOptions kProgramEngineOptions{
    PlotEngine::Fast,       PlotMath::Fast,    0,
    PlotCrossings::Refined, PlotLines::Smooth, PlotSights::Auto};

// One engine option. A Count option takes a decimal number from min to max into its
// member; a Choice option takes one of its words, separated by '|', and choose stores
// the word's position.
struct EngineOption {
  const char* option;    // "--math"
  const char* argument;  // "N", or the words "exact|fast"
  std::uint32_t min = 0, max = 0;
  unsigned PlotEngineOptions::*count = nullptr;
  void (*choose)(PlotEngineOptions&, unsigned word) = nullptr;
  // The position of the word options holds, for the default in the help.
  unsigned (*chosen)(const PlotEngineOptions&) = nullptr;
  const char* help;    // the line of --help, without the default
  const char* manual;  // the manual's paragraph, without the default
};

// The rows, in the order of --help. To add an engine option: a member of
// PlotEngineOptions and a row in engine_options.cpp.
extern const EngineOption kEngineOptions[];
extern const std::size_t kEngineOptionCount;

// The row of an option name such as "--threads"; null when it is none of them.
const EngineOption* FindEngineOption(const std::string& name);

// What ParseEngineOption made of one option and its value.
struct EngineOptionResult {
  bool matched = false;  // the name is an engine option
  std::string error;     // "" when the value was taken, else the message
  bool Bad() const { return !error.empty(); }
};

// Sets the option name to value. Not matched, nothing changed, when name is none of
// them; matched with an error for a bad value, e.g. "--threads: expected a number from 0
// to 256, got \"two\"", options then unchanged.
EngineOptionResult ParseEngineOption(const std::string& name, const std::string& value,
                                     PlotEngineOptions& options);

// The options' entries for --help and the manual page, the defaults of
// kProgramEngineOptions named in them.
std::vector<OptionEntry> EngineOptionEntries();
