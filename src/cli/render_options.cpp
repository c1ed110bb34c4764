/*
 * Turns the argument list of orvane-render into a RenderOptions and builds the help text from the
 * same option tables. Parsing has two phases: a loop looks up and stores one option at a time
 * while ParseState tallies what kinds were seen, then CheckTogether judges the combination, which
 * no single option can do. Problems travel upward as strings, "" meaning success, and the first
 * one ends the parse with the options read so far already stored. The check of a frame pattern and
 * the naming of frames share one scanner, so a pattern that is accepted is expanded by the same
 * reading.
 */
#include "cli/render_options.h"

#include <algorithm>
#include <charconv>
#include <system_error>

#include "cli/render_option_rows.h"
#include "common/exit_codes.h"
#include "options/decimal_step.h"
#include "options/engine_options.h"
#include "video/video_writer.h"

namespace {

using Action = RenderOptions::Action;

// The one number conversion of a frame pattern: where it starts and ends in the
// pattern, its zero flag and its width.
struct FrameConversion {
  // Half-open range: end is one past the 'd' or 'i'. "out-%03d.png" gives begin 4, end 8, zeros
  // true and width 3.
  size_t begin = 0, end = 0;
  bool zeros = false;
  int width = 0;
};

// Scans a frame pattern; "" and the conversion, or the problem.
std::string ScanFramePattern(const std::string& pattern, FrameConversion& conversion) {
  int count = 0;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%') continue;
    // Both characters of "%%" are passed over, so in "100%%d" the d is plain text and no
    // conversion is counted.
    if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
      ++i;
      continue;
    }
    FrameConversion c;
    c.begin = i;
    size_t j = i + 1;
    // Only the first 0 is the flag; a further one is a width digit. "%0d" sets the flag with width
    // 0, which pads nothing.
    if (j < pattern.size() && pattern[j] == '0') {
      c.zeros = true;
      ++j;
    }
    const size_t digits = j;
    // Takes up to three digits although two are the limit: the third makes the test below refuse
    // the pattern, as for "%100d". An accepted width is thus at most 99 and the sum cannot
    // overflow.
    while (j < pattern.size() && pattern[j] >= '0' && pattern[j] <= '9' && j - digits < 3) {
      c.width = c.width * 10 + (pattern[j] - '0');
      ++j;
    }
    if (j - digits > 2 || j >= pattern.size() || (pattern[j] != 'd' && pattern[j] != 'i')) {
      std::string problem = "\"";
      // Quotes from the '%' through the offending character. The min matters when the pattern ends
      // early: "out-%0" has j at its size, 6, and the quote is "%0".
      problem.append(pattern, i, std::min(pattern.size(), j + 1) - i);
      problem += "\" is not a %d-style number (use %d, %03d or %% for a percent sign) in \"";
      problem += pattern;
      problem += '"';
      return problem;
    }
    c.end = j + 1;
    // Written before the count is known, so with two conversions it holds the last one. The result
    // is meaningful only when "" is returned.
    conversion = c;
    ++count;
    i = j;
  }
  if (count != 1)
    return "expected exactly one %d-style number (e.g. out-%03d.png), got " +
           (count == 0 ? std::string("none") : std::to_string(count)) + " in \"" + pattern + "\"";
  return "";
}

// The turntable options together; "" or the problem.
std::string CheckTurntable(const RenderOptions& options, bool otherOutputs) {
  const bool video = !options.videoFile.empty();
  // A negative quality means none was given. The frame rate has no such mark and counts as given
  // only when it differs from the default.
  if (!video && (options.videoQuality >= 0 || options.videoFps != kDefaultVideoFps))
    return "--fps and --quality are for --video FILE";
  if (video && !options.framePattern.empty())
    return "--video and --png-pattern both write the frames; give one of them";
  if (options.framePattern.empty() && !video) {
    // With neither writer this is an ordinary single picture, which passes only if nothing that
    // needs a series was set.
    if (options.frames != 0 || options.turnGiven || options.animateIndex >= 0 || options.verbose)
      return "--turn, --animate, --frames and --verbose draw a series of frames and need "
             "--png-pattern PATTERN or --video FILE";
    return "";
  }
  const char* writer = video ? "--video" : "--png-pattern";
  if (options.frames == 0) return std::string(writer) + " needs --frames N";
  if (otherOutputs)
    return std::string(writer) +
           " writes the frames; give --png, --svg, --metafile, a mesh or sheets without it";
#if ORVANE_WITH_VIDEO
  // Comes last because it needs the complete settings, whatever order the options were given in.
  if (video)
    if (std::string problem = CheckVideoSettings(VideoSettingsOf(options)); !problem.empty())
      return "--video " + options.videoFile + ": " + problem;
#endif
  return "";
}

// What the parser has seen besides the options' values: the checks of the options
// together need it.
struct ParseState {
  // Counts store commands as they are applied, not distinct ones, so the same command given twice
  // is refused too.
  int storeActions = 0;
  bool drawingOptions = false;
};

// The field row of an option name, off set for the "--no-" form of a Flag; null when
// the name is no field's.
const PlotField* FindFieldOption(const std::string& name, bool& off) {
  for (const PlotField& f : kPlotFields) {
    if (f.form == OptionForm::None) continue;
    // Set anew for each row, so it is true on return only if the matching row is a Flag named in
    // its "--no-" form.
    off = f.form == OptionForm::Flag && name == OffOption(f.option);
    if (name == f.option || off) return &f;
  }
  return nullptr;
}

// The options together, once all are read: kExitOk, or kExitError with the message.
int CheckTogether(const RenderOptions& options, const ParseState& state, std::string& error) {
  // The order of the cases matters: store commands and --replay return before the checks for
  // drawing a surface, which would otherwise refuse a lone store command as having nothing to
  // write.
  if (state.storeActions > 1) {
    error =
        "give one of --import-reg, --export-reg, --list-surfaces, --show-surface and "
        "--restore-surface at a time";
    return kExitError;
  }
  const bool outputs = options.WantsPicture() || options.WantsMesh() || options.WantsSheets();
  if (state.storeActions == 1) {
    if (state.drawingOptions || outputs || options.action == Action::Replay) {
      error =
          "a store command (--import-reg, --export-reg, --list-surfaces, --show-surface, "
          "--restore-surface) takes no drawing options";
      return kExitError;
    }
    return kExitOk;
  }
  if (options.action == Action::Replay) {
    if (state.drawingOptions)
      error = "--replay draws a recorded picture and takes no surface options";
    else if (options.WantsMesh() || options.WantsSheets())
      error = "--replay draws a recorded picture; a mesh or sheets need a surface";
    else if (!options.metaFile.empty())
      error = "--replay writes --png or --svg, not --metafile";
    else if (options.pngFile.empty() && options.svgFile.empty())
      error = "--replay needs --png FILE or --svg FILE";
    // A valid replay assigns nothing to error, so the result is right only if the caller passed it
    // in empty.
    return error.empty() ? kExitOk : kExitError;
  }
  if (options.useDefaults && !options.surface.empty())
    error = "--defaults and --surface exclude each other";
  else
    error = CheckTurntable(options, outputs);
  // A series of frames counts as something to write, although it is none of the outputs. An
  // earlier problem is kept rather than replaced by this one.
  if (error.empty() && !outputs && options.framePattern.empty() && options.videoFile.empty())
    error =
        "nothing to write: give --png FILE, --svg FILE, --metafile FILE, --stl FILE, --obj FILE, "
        "--ply FILE, --3mf FILE, --sections-svg FILE or --sections-dxf FILE";
  return error.empty() ? kExitOk : kExitError;
}

// One option of orvane-render's own rows, with the value it takes; "" or the problem.
std::string ApplyRow(const RenderOptionRow& row, const std::string& value, RenderOptions& options,
                     ParseState& state) {
  // The tallies below change only after the value was accepted.
  if (std::string problem = row.apply(row, value, options); !problem.empty()) return problem;
  if (row.role == RenderRole::Store) ++state.storeActions;
  if (row.role == RenderRole::Drawing) state.drawingOptions = true;
  return "";
}

}  // namespace

#if ORVANE_WITH_VIDEO
VideoSettings VideoSettingsOf(const RenderOptions& options) {
  VideoSettings settings;
  VideoFormatOfName(options.videoFile, settings.format);
  settings.width = options.width;
  settings.height = options.height;
  // Rate and quality are passed on as they stand, so a quality that was not given arrives as a
  // negative number.
  settings.fps = options.videoFps;
  settings.quality = options.videoQuality;
  return settings;
}
#endif

// Each argument is an option of one of three tables: orvane-render's own rows
// (render_option_rows.cpp), the engine's (kEngineOptions) and the fields' (kPlotFields).
// Its value follows '=' or is the next argument; an option without one refuses "=...".
int ParseRenderOptions(const std::vector<std::string>& args, RenderOptions& options,
                       std::string& error) {
  ParseState state;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::string value;
    bool hasInlineValue = false;
    if (name.rfind("--", 0) == 0) {
      // Splits at the first '=' only, so the value may hold others: "--animate=C1=0..2" gives the
      // name "--animate" and the value "C1=0..2".
      if (const size_t eq = name.find('='); eq != std::string::npos) {
        value = name.substr(eq + 1);
        name.resize(eq);
        hasInlineValue = true;
      }
    }
    // The tables are asked in turn, each only when those before it had no match, so a name present
    // in two belongs to the earlier one.
    const RenderOptionRow* row = FindRenderOption(name);
    bool off = false;
    const PlotField* field = row == nullptr ? FindFieldOption(name, off) : nullptr;
    const bool engine = row == nullptr && field == nullptr && FindEngineOption(name) != nullptr;
    if (row == nullptr && field == nullptr && !engine) {
      error = "unknown option \"" + args[i] + "\"";
      return kExitError;
    }
    const bool takesValue = row != nullptr     ? *row->argument != '\0'
                            : field != nullptr ? field->form != OptionForm::Flag
                                               : true;
    // Tests the '=' and not the value, so an empty "=" after a flag is refused as well.
    if (!takesValue && hasInlineValue) {
      error = name + ": takes no value";
      return kExitError;
    }
    if (takesValue && !hasInlineValue) {
      if (i + 1 >= args.size()) {
        error = name + ": needs a value";
        return kExitError;
      }
      // The next argument is taken whatever it looks like, which lets "--equation -1" work; an
      // option name standing there becomes the value. The increment keeps the loop from reading it
      // again.
      value = args[++i];
    }
    if (engine) {
      // The message is passed on without the option's name in front, unlike those of the other two
      // tables. Engine options leave the tallies alone, so they may accompany a store command or
      // --replay.
      if (EngineOptionResult r = ParseEngineOption(name, value, options.engine); r.Bad()) {
        error = r.error;
        return kExitError;
      }
      continue;
    }
    const std::string problem = row != nullptr ? ApplyRow(*row, value, options, state)
                                               : ApplyFieldOption(*field, off, value, options);
    if (!problem.empty()) {
      error = name + ": " + problem;
      return kExitError;
    }
    if (field != nullptr) state.drawingOptions = true;
    // Skips CheckTogether, so --help works beside options that would not fit together. A bad
    // option before it has already ended the parse.
    if (row != nullptr && row->role == RenderRole::Action) return kExitOk;
  }
  return CheckTogether(options, state, error);
}

std::string CheckPlotParameters(const PlotParameters& p) { return CheckFieldLimits(p); }

double RenderOptions::AnimatedValue(unsigned k) const {
  // One frame has no step to take, and the division by frames - 1 below would be by zero.
  if (frames <= 1) return animateFrom;
  // From the ends, not by repeated addition: frame k is the same whatever came before, and
  // the last frame is B itself. From the decimals of the ends where they are known, so
  // that a step is the number its text says.
  double value = 0;
  if (DecimalStep(animateFromText, animateToText, k, frames, value)) return value;
  if (k + 1 == frames) return animateTo;
  // Reached when the decimals gave no answer. From 0 to 1 in 5 frames, k = 1 gives 0 + 1 * 1 / 4 =
  // 0.25.
  return animateFrom + k * (animateTo - animateFrom) / (frames - 1);
}

std::string CheckFramePattern(const std::string& pattern) {
  FrameConversion conversion;
  return ScanFramePattern(pattern, conversion);
}

std::string FrameFileName(const std::string& pattern, unsigned number) {
  FrameConversion c;
  // A bad pattern comes back unchanged, the same name for every number, so patterns should pass
  // CheckFramePattern before a series is written.
  if (!ScanFramePattern(pattern, c).empty()) return pattern;
  std::string digits = std::to_string(number);
  // The width is a minimum: with "out-%03d.png", 7 becomes "out-007.png" and 1234 stays whole in
  // "out-1234.png". The test also keeps the unsigned subtraction from wrapping.
  if (static_cast<int>(digits.size()) < c.width)
    digits.insert(0, static_cast<size_t>(c.width) - digits.size(), c.zeros ? '0' : ' ');
  std::string name;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (i == c.begin) {
      name += digits;
      // One short of the end, since the loop's own increment moves on to it.
      i = c.end - 1;
    } else if (pattern[i] == '%') {
      name += '%';  // the first of %%
      // After a successful scan, a '%' outside the conversion is always the first of a pair, so
      // there is a second one to skip.
      ++i;
    } else {
      name += pattern[i];
    }
  }
  return name;
}

// The sections of --help and the manual page: the fields' options come from their rows
// (settings/plot_parameters.cpp), the engine's from theirs (options/engine_options.cpp),
// the rest from orvane-render's own (render_option_rows.cpp), in the order of each table.
std::vector<OptionSection> RenderOptionSections() {
  // Must list the sections in the order of RenderSection, one for each value, because the rows
  // below are filed by using that value as an index.
  std::vector<OptionSection> sections = {
      {"Surface (the store is never changed by drawing):", "Surface", "", {}},
      {"Fields (each changes one value of that surface, in the order given):", "Fields",
       "Each changes one value of the surface, in the order given.", FieldOptionEntries()},
      {"Outputs (any of them in one run):", "Outputs", "Any of them in one run.", {}},
      {"Solid and sheets (any of them, with or without a picture):",
       "Solid and sheets",
       "Any of them, with or without a picture; one mesh serves every mesh file of a run. A "
       "region where nothing is solid, or a mesh of more than " +
           std::to_string(kMaxMeshTriangles) +
           " triangles, is refused with a message and nothing is written. Where the whole "
           "region is solid (--equation -1) the mesh is the region itself and each sheet the "
           "plane's section of it. Parts thinner than about two cells, which the grid may "
           "lose or break apart, bring a warning on standard error with the cells that "
           "would hold them.",
       {}},
      {"Turntable (instead of the outputs above):",
       "Turntable",
       "Instead of the outputs above: a series of pictures turning about the z axis.",
       {}},
      {"Computing:", "Computing", "", EngineOptionEntries()},
      {"Replaying:", "Replaying", "", {}},
      {"Store commands (the settings store of the program; ORVANE_REGISTRY names another file):",
       "Store commands",
       "They work on the settings store of orvane(1).",
       {}},
      {"Other:", "Other", "", {}},
  };
  for (const RenderOptionRow& row : RenderOptionRows()) {
    std::vector<OptionEntry>& entries = sections[static_cast<size_t>(row.section)].entries;
    // A row without help joins the last entry of its own section, so it must follow the row it
    // belongs to, and its manual text is not used. The test for an empty section makes sure that
    // back() has an entry to return.
    if (*row.help != '\0' || entries.empty())
      entries.push_back({{}, FilledText(row, row.help), FilledText(row, row.manual)});
    entries.back().names.push_back({row.name, row.argument});
  }
  return sections;
}

std::string RenderUsage() {
  // The synopsis and the closing text are written by hand, while the options between them come
  // from the tables. A new row is therefore listed by itself, but a new form of call has to be
  // added here.
  return R"(Usage: orvane-render [SURFACE] [FIELDS] [--size WxH] OUTPUTS
       orvane-render [SURFACE] [FIELDS] [--size WxH] --frames N [--turn DEG] --png-pattern PATTERN
       orvane-render [SURFACE] [FIELDS] --frames N --animate Ck=A..B [--turn DEG] --png-pattern PATTERN
       orvane-render --replay METAFILE [--size WxH] --png FILE | --svg FILE
       orvane-render --import-reg FILE | --export-reg FILE | --list-surfaces | --show-surface NAME
       orvane-render --restore-surface NAME

Draws a surface F(x,y,z) = 0 as the program's plot view does, into an image of the
given size, and writes it as PNG, SVG and/or the plot metafile; or writes the solid it
bounds as a mesh to print, or its cross sections as sheets to cut.

)" + UsageText(RenderOptionSections()) +
         R"(
A progress bar is shown on standard error when it is a terminal. Ctrl+C stops a plot
before its next plane; nothing is then written.
Exit status: 0 on success, 2 on any error (bad equation, bad option, empty region,
unwritable output) with a message on standard error, 130 when stopped.
)";
}
