#pragma once

#include <string>
#include <vector>

#include "settings/plot_parameters.h"

// The texts of command-line options: one entry per line of --help, the same entry one
// paragraph of the manual page. The programs build their --help and the build writes
// the option lists of their manual pages (orvane-manual-options) from the same entries,
// so the two cannot drift apart.

// One option as written: "--planes" with its argument "N" ("" for none).
struct OptionName {
  std::string name;
  std::string argument;
};

// One or more options described together, e.g. --color and --no-color.
struct OptionEntry {
  std::vector<OptionName> names;
  // The line of --help, lower case, no full stop: "cross sections, 2 to 1000". Several
  // lines are separated by '\n'.
  std::string help;
  // The paragraph of the manual page as plain text, full sentences; "" takes the help
  // with a capital and a full stop.
  std::string manual;
};

// A heading and its entries.
struct OptionSection {
  std::string usageTitle;  // "Fields (each changes one value of that surface, in the order given):"
  std::string manualTitle;  // "Fields"
  std::string manualIntro;  // a sentence under the manual's heading, or ""
  std::vector<OptionEntry> entries;
};

// The options of the rows of kPlotFields that have one, in table order: each row with a
// help text starts an entry, a row without joins the entry before (--c1 .. --c8). A row
// with limits it refuses gets them in its texts ("cross sections, 2 to
// 1000"); a Flag row is written with its "--no-" form.
std::vector<OptionEntry> FieldOptionEntries();

// The "--no-" form of a Flag option: "--axes" gives "--no-axes".
std::string OffOption(const char* option);

// The sections as --help shows them: each title on a line of its own, each entry indented
// by two, the help from column 25 (on a line of its own below longer names), names wrapped
// before column 80.
std::string UsageText(const std::vector<OptionSection>& sections);

// The sections as the body of a manual page's OPTIONS: a .SS heading per section, its
// intro, and a .TP paragraph per entry, the names bold and the arguments in italics.
// Text is escaped for troff (hyphens as \-, a leading full stop guarded).
std::string ManualText(const std::vector<OptionSection>& sections);

// The words of a choice argument: "box|sphere" gives box and sphere.
std::vector<std::string> ChoiceWords(const char* argument);

// The words for a message: "exact or fast", "none, function, box or sphere".
std::string Alternatives(const std::vector<std::string>& words);
