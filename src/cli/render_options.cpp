#include "cli/render_options.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <system_error>

#include "common/exit_codes.h"
#include "options/decimal_step.h"
#include "options/engine_options.h"
#include "options/number_text.h"

namespace {

// Reals separated by commas, exactly count of them.
bool ParseReals(const std::string& text, std::vector<double>& values, size_t count) {
  values.clear();
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    double v = 0;
    if (!ParseReal(
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start), v))
      return false;
    values.push_back(v);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return values.size() == count;
}

bool ParseSize(const std::string& text, int& width, int& height) {
  const size_t x = text.find_first_of("xX");
  if (x == std::string::npos) return false;
  std::uint32_t w = 0, h = 0;
  if (!ParseCount(text.substr(0, x), 1, kMaxImageSide, w) ||
      !ParseCount(text.substr(x + 1), 1, kMaxImageSide, h))
    return false;
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return true;
}

// The stored form of a colour for --set: 0x00BBGGRR or decimal, any 32 bits.
bool ParseStoredColor(const std::string& text, std::uint32_t& value) {
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const char* first = text.data() + (hex ? 2 : 0);
  const char* last = text.data() + text.size();
  std::uint32_t v = 0;
  auto [end, ec] = std::from_chars(first, last, v, hex ? 16 : 10);
  if (first == last || ec != std::errc() || end != last) return false;
  value = v;
  return true;
}

constexpr std::uint32_t kMaxDword = std::numeric_limits<std::uint32_t>::max();

using Change = std::function<void(PlotParameters&)>;

template <typename T>
Change Assign(T PlotParameters::*member, T value) {
  return [member, value](PlotParameters& p) { p.*member = value; };
}

// A real field from its text: "" and the change, or the problem.
std::string RealChange(double PlotParameters::*member, const std::string& text, Change& change) {
  double v = 0;
  if (!ParseReal(text, v)) return "expected a number, got \"" + text + "\"";
  change = Assign(member, v);
  return "";
}

// Sets one field from its text the way --set does; "" or the problem.
std::string SetField(const PlotField& field, const std::string& value, Change& change) {
  switch (field.kind) {
    case FieldKind::Text:
      change = Assign(field.text, value);
      return "";
    case FieldKind::Real:
      return RealChange(field.real, value, change);
    case FieldKind::Dword: {
      std::uint32_t v = 0;
      if (field.form == OptionForm::Color) {
        if (!ParseStoredColor(value, v))
          return "expected a colour 0x00BBGGRR or a decimal number, got \"" + value + "\"";
      } else if (!ParseCount(value, 0, kMaxDword, v)) {
        return "expected a whole number from 0 to " + std::to_string(kMaxDword) + ", got \"" +
               value + "\"";
      }
      change = Assign(field.dword, v);
      return "";
    }
  }
  return "unknown field kind";
}

// The option of one field row: "" and the change, or the problem with the value.
std::string FieldOptionChange(const PlotField& f, bool off, const std::string& text,
                              Change& change) {
  switch (f.form) {
    case OptionForm::None:
      break;
    case OptionForm::Text:
      change = Assign(f.text, text);
      return "";
    case OptionForm::Real:
      return RealChange(f.real, text, change);
    case OptionForm::Count:
    case OptionForm::Flag:
    case OptionForm::Color:
    case OptionForm::Choice: {
      std::uint32_t v = 0;
      if (f.form == OptionForm::Flag) {
        v = off ? 0 : 1;
      } else if (f.form == OptionForm::Color) {
        if (!ParseColor(text, v))
          return "expected a colour 0x00BBGGRR or #RRGGBB, got \"" + text + "\"";
      } else if (f.form == OptionForm::Choice) {
        const std::vector<std::string> words = ChoiceWords(f.argument);
        const auto at = std::find(words.begin(), words.end(), text);
        if (at == words.end()) return "expected " + Alternatives(words) + ", got \"" + text + "\"";
        v = static_cast<std::uint32_t>(at - words.begin());
      } else {
        const bool limited = f.outside == OutOfRange::Refuse;
        if (!ParseCount(text, limited ? static_cast<std::uint32_t>(f.min) : 0,
                        limited ? static_cast<std::uint32_t>(f.max) : kMaxDword, v))
          return "expected a whole number" + (limited ? " from " + LimitsText(f) : "") +
                 ", got \"" + text + "\"";
      }
      change = Assign(f.dword, v);
      return "";
    }
  }
  return "not an option";
}

// The one number conversion of a frame pattern: where it starts and ends in the
// pattern, its zero flag and its width.
struct FrameConversion {
  size_t begin = 0, end = 0;
  bool zeros = false;
  int width = 0;
};

// Scans a frame pattern; "" and the conversion, or the problem.
std::string ScanFramePattern(const std::string& pattern, FrameConversion& conversion) {
  int count = 0;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%') continue;
    if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
      ++i;
      continue;
    }
    FrameConversion c;
    c.begin = i;
    size_t j = i + 1;
    if (j < pattern.size() && pattern[j] == '0') {
      c.zeros = true;
      ++j;
    }
    const size_t digits = j;
    while (j < pattern.size() && pattern[j] >= '0' && pattern[j] <= '9' && j - digits < 3) {
      c.width = c.width * 10 + (pattern[j] - '0');
      ++j;
    }
    if (j - digits > 2 || j >= pattern.size() || (pattern[j] != 'd' && pattern[j] != 'i')) {
      std::string problem = "\"";
      problem.append(pattern, i, std::min(pattern.size(), j + 1) - i);
      problem += "\" is not a %d-style number (use %d, %03d or %% for a percent sign) in \"";
      problem += pattern;
      problem += '"';
      return problem;
    }
    c.end = j + 1;
    conversion = c;
    ++count;
    i = j;
  }
  if (count != 1)
    return "expected exactly one %d-style number (e.g. out-%03d.png), got " +
           (count == 0 ? std::string("none") : std::to_string(count)) + " in \"" + pattern + "\"";
  return "";
}

// "C3=0.5..2" (or "c3" alone, for the stored range) into the options; "" or the problem.
std::string ParseAnimate(const std::string& text, RenderOptions& options) {
  const std::string expected =
      "expected Ck=A..B with k from 1 to 8 and A, B numbers (or Ck alone, for the range kept "
      "with the surface), got \"" +
      text + "\"";
  if (text.size() < 2 || (text[0] != 'C' && text[0] != 'c') || text[1] < '1' || text[1] > '8')
    return expected;
  options.animateIndex = text[1] - '1';
  if (text.size() == 2) {
    options.animateStoredRange = true;
    return "";
  }
  const size_t dots = text.find("..", 3);
  if (text[2] != '=' || dots == std::string::npos ||
      !ParseReal(text.substr(3, dots - 3), options.animateFrom) ||
      !ParseReal(text.substr(dots + 2), options.animateTo))
    return expected;
  options.animateFromText = text.substr(3, dots - 3);
  options.animateToText = text.substr(dots + 2);
  options.animateStoredRange = false;
  return "";
}

// The turntable options together; "" or the problem.
std::string CheckTurntable(const RenderOptions& options, bool otherOutputs) {
  if (options.framePattern.empty()) {
    if (options.frames != 0 || options.turnGiven || options.animateIndex >= 0)
      return "--turn, --animate and --frames draw a series of frames and need --png-pattern "
             "PATTERN";
    return "";
  }
  if (options.frames == 0) return "--png-pattern needs --frames N";
  if (otherOutputs)
    return "--png-pattern writes the frames; give --png, --svg, --metafile, a mesh or "
           "sheets without it";
  return "";
}

}  // namespace

int ParseRenderOptions(const std::vector<std::string>& args, RenderOptions& options,
                       std::string& error) {
  using Action = RenderOptions::Action;
  int storeActions = 0;
  bool drawingOptions = false;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    std::string value;
    bool hasInlineValue = false;
    if (arg.rfind("--", 0) == 0) {
      const size_t eq = arg.find('=');
      if (eq != std::string::npos && arg != "--set") {
        value = arg.substr(eq + 1);
        arg = arg.substr(0, eq);
        hasInlineValue = true;
      }
    }
    // The value of an option that takes one: after '=' or the next argument.
    auto take = [&](std::string& out) {
      if (hasInlineValue) {
        out = value;
        return true;
      }
      if (i + 1 >= args.size()) {
        error = arg + ": needs a value";
        return false;
      }
      out = args[++i];
      return true;
    };
    auto bad = [&](const std::string& what) {
      error = arg + ": " + what;
      return kExitError;
    };

    if (arg == "--help" || arg == "-h") {
      options.action = Action::Help;
      return kExitOk;
    }
    if (arg == "--version") {
      options.action = Action::Version;
      return kExitOk;
    }
    if (arg == "--import-reg" || arg == "--export-reg" || arg == "--show-surface" ||
        arg == "--restore-surface") {
      if (!take(options.actionArgument)) return kExitError;
      const bool named = arg == "--show-surface" || arg == "--restore-surface";
      if (options.actionArgument.empty())
        return bad(named ? "needs a surface name" : "needs a file name");
      options.action = arg == "--import-reg"     ? Action::ImportReg
                       : arg == "--export-reg"   ? Action::ExportReg
                       : arg == "--show-surface" ? Action::ShowSurface
                                                 : Action::RestoreSurface;
      ++storeActions;
      continue;
    }
    if (arg == "--list-surfaces") {
      options.action = Action::ListSurfaces;
      ++storeActions;
      continue;
    }
    if (arg == "--replay") {
      if (!take(options.actionArgument)) return kExitError;
      if (options.actionArgument.empty()) return bad("needs a file name");
      options.action = Action::Replay;
      continue;
    }
    if (arg == "--png" || arg == "--svg" || arg == "--metafile") {
      std::string file;
      if (!take(file)) return kExitError;
      if (file.empty()) return bad("needs a file name");
      (arg == "--png"   ? options.pngFile
       : arg == "--svg" ? options.svgFile
                        : options.metaFile) = file;
      continue;
    }
    if (arg == "--stl" || arg == "--obj" || arg == "--ply" || arg == "--sections-svg") {
      std::string file;
      if (!take(file)) return kExitError;
      if (file.empty()) return bad("needs a file name");
      (arg == "--stl"   ? options.stlFile
       : arg == "--obj" ? options.objFile
       : arg == "--ply" ? options.plyFile
                        : options.sectionsSvgFile) = file;
      continue;
    }
    if (arg == "--mesh-cells") {
      std::string text;
      std::uint32_t n = 0;
      if (!take(text)) return kExitError;
      if (!ParseCount(text, kMinMeshCells, kMaxMeshCells, n))
        return bad("expected a whole number from " + std::to_string(kMinMeshCells) + " to " +
                   std::to_string(kMaxMeshCells) + ", got \"" + text + "\"");
      options.meshCells = n;
      continue;
    }
    if (arg == "--mesh-solid") {
      std::string text;
      if (!take(text)) return kExitError;
      if (text != "negative" && text != "positive")
        return bad("expected negative or positive, got \"" + text + "\"");
      options.meshSolid = text == "negative" ? MeshSolid::Negative : MeshSolid::Positive;
      continue;
    }
    if (arg == "--mesh-thickness" || arg == "--sheet-scale") {
      std::string text;
      double v = 0;
      if (!take(text)) return kExitError;
      const bool thickness = arg == "--mesh-thickness";
      const double lo = thickness ? 0 : kMinSheetScale;
      const double hi = thickness ? kMaxMeshThickness : kMaxSheetScale;
      if (!ParseReal(text, v) || !(v >= lo && v <= hi) || (!thickness && v <= 0))
        return bad(thickness ? "expected a thickness of 0 (none) or more in world units, got \"" +
                                   text + "\""
                             : "expected millimetres per unit above 0, up to 1e6, got \"" + text +
                                   "\"");
      (thickness ? options.meshThickness : options.sheetScale) = v;
      continue;
    }
    if (arg == "--png-pattern") {
      if (!take(options.framePattern)) return kExitError;
      FrameConversion conversion;
      if (std::string problem = ScanFramePattern(options.framePattern, conversion);
          !problem.empty())
        return bad(problem);
      drawingOptions = true;
      continue;
    }
    if (arg == "--frames") {
      std::string text;
      std::uint32_t n = 0;
      if (!take(text)) return kExitError;
      if (!ParseCount(text, 1, kMaxFrames, n))
        return bad("expected a whole number from 1 to " + std::to_string(kMaxFrames) + ", got \"" +
                   text + "\"");
      options.frames = n;
      drawingOptions = true;
      continue;
    }
    if (arg == "--turn") {
      std::string text;
      if (!take(text)) return kExitError;
      if (!ParseReal(text, options.turnDegrees))
        return bad("expected a number of degrees, got \"" + text + "\"");
      options.turnGiven = true;
      drawingOptions = true;
      continue;
    }
    if (arg == "--animate") {
      std::string text;
      if (!take(text)) return kExitError;
      if (std::string problem = ParseAnimate(text, options); !problem.empty()) return bad(problem);
      drawingOptions = true;
      continue;
    }
    if (arg == "--size") {
      std::string size;
      if (!take(size)) return kExitError;
      if (!ParseSize(size, options.width, options.height))
        return bad("expected WxH with W and H from 1 to " + std::to_string(kMaxImageSide) +
                   ", got \"" + size + "\"");
      continue;
    }
    if (FindEngineOption(arg) != nullptr) {
      std::string text;
      if (!take(text)) return kExitError;
      if (EngineOptionResult r = ParseEngineOption(arg, text, options.engine); r.Bad()) {
        error = r.error;
        return kExitError;
      }
      continue;
    }
    if (arg == "--surface") {
      if (!take(options.surface)) return kExitError;
      if (options.surface.empty()) return bad("needs a surface name");
      drawingOptions = true;
      continue;
    }
    if (arg == "--defaults") {
      options.useDefaults = true;
      drawingOptions = true;
      continue;
    }
    const PlotField* field = nullptr;
    bool off = false;
    for (const PlotField& f : kPlotFields) {
      if (f.form == OptionForm::None) continue;
      off = f.form == OptionForm::Flag && arg == OffOption(f.option);
      if (arg == f.option || off) {
        field = &f;
        break;
      }
    }
    drawingOptions = true;
    std::string text;
    if (field != nullptr) {
      if (field->form == OptionForm::Flag) {
        if (hasInlineValue) return bad("takes no value");
      } else if (!take(text)) {
        return kExitError;
      }
      Change change;
      if (std::string problem = FieldOptionChange(*field, off, text, change); !problem.empty())
        return bad(problem);
      options.changes.push_back(change);
      continue;
    }
    if (arg == "--range") {
      std::vector<double> v;
      if (!take(text)) return kExitError;
      if (!ParseReals(text, v, 2)) return bad("expected MIN,MAX, got \"" + text + "\"");
      const double lo = v[0], hi = v[1];
      options.changes.push_back([lo, hi](PlotParameters& p) {
        p.XMin = p.YMin = p.ZMin = lo;
        p.XMax = p.YMax = p.ZMax = hi;
      });
    } else if (arg == "--sphere-center") {
      std::vector<double> v;
      if (!take(text)) return kExitError;
      if (!ParseReals(text, v, 3)) return bad("expected X,Y,Z, got \"" + text + "\"");
      options.changes.push_back([v](PlotParameters& p) {
        p.SphereXCenter = v[0];
        p.SphereYCenter = v[1];
        p.SphereZCenter = v[2];
      });
    } else if (arg == "--set") {
      if (!take(text)) return kExitError;
      const size_t eq = text.find('=');
      const PlotField* named = eq == std::string::npos ? nullptr : FindField(text.substr(0, eq));
      if (named == nullptr)
        return bad("expected NAME=VALUE with NAME a field such as XYTilt or nZPlanes, got \"" +
                   text + "\"");
      Change change;
      std::string problem = SetField(*named, text.substr(eq + 1), change);
      if (!problem.empty()) return bad(std::string(named->name) + ": " + problem);
      options.changes.push_back(change);
    } else {
      error = "unknown option \"" + args[i] + "\"";
      return kExitError;
    }
  }
  if (storeActions > 1) {
    error =
        "give one of --import-reg, --export-reg, --list-surfaces, --show-surface and "
        "--restore-surface at a time";
    return kExitError;
  }
  const bool outputs = options.WantsPicture() || options.WantsMesh() ||
                       !options.sectionsSvgFile.empty();
  if (storeActions == 1) {
    if (drawingOptions || outputs || options.action == Action::Replay) {
      error =
          "a store command (--import-reg, --export-reg, --list-surfaces, --show-surface, "
          "--restore-surface) takes no drawing options";
      return kExitError;
    }
    return kExitOk;
  }
  if (options.action == Action::Replay) {
    if (drawingOptions) {
      error = "--replay draws a recorded picture and takes no surface options";
      return kExitError;
    }
    if (options.WantsMesh() || !options.sectionsSvgFile.empty()) {
      error = "--replay draws a recorded picture; a mesh or sheets need a surface";
      return kExitError;
    }
    if (!options.metaFile.empty()) {
      error = "--replay writes --png or --svg, not --metafile";
      return kExitError;
    }
    if (options.pngFile.empty() && options.svgFile.empty()) {
      error = "--replay needs --png FILE or --svg FILE";
      return kExitError;
    }
    return kExitOk;
  }
  if (options.useDefaults && !options.surface.empty()) {
    error = "--defaults and --surface exclude each other";
    return kExitError;
  }
  if (std::string problem = CheckTurntable(options, outputs); !problem.empty()) {
    error = problem;
    return kExitError;
  }
  if (!outputs && options.framePattern.empty()) {
    error =
        "nothing to write: give --png FILE, --svg FILE, --metafile FILE, --stl FILE, --obj FILE, "
        "--ply FILE or --sections-svg FILE";
    return kExitError;
  }
  return kExitOk;
}

std::string CheckPlotParameters(PlotParameters& p) { return CheckFieldLimits(p); }

double RenderOptions::AnimatedValue(unsigned k) const {
  if (frames <= 1) return animateFrom;
  // From the ends, not by repeated addition: frame k is the same whatever came before, and
  // the last frame is B itself. From the decimals of the ends where they are known, so
  // that a step is the number its text says.
  double value = 0;
  if (DecimalStep(animateFromText, animateToText, k, frames, value)) return value;
  if (k + 1 == frames) return animateTo;
  return animateFrom + k * (animateTo - animateFrom) / (frames - 1);
}

std::string ConstantText(double value) {
  char buffer[400];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (ec != std::errc()) return "";
  std::string text(buffer, end);
  // A minus sign is the operator of the same name: "-2" is the negation of 2, the same number.
  const size_t digits = text.size() - (text[0] == '-' ? 1 : 0);
  if (digits > 98) return "";
  return text;
}

std::string CheckFramePattern(const std::string& pattern) {
  FrameConversion conversion;
  return ScanFramePattern(pattern, conversion);
}

std::string FrameFileName(const std::string& pattern, unsigned number) {
  FrameConversion c;
  if (!ScanFramePattern(pattern, c).empty()) return pattern;
  std::string digits = std::to_string(number);
  if (static_cast<int>(digits.size()) < c.width)
    digits.insert(0, static_cast<size_t>(c.width) - digits.size(), c.zeros ? '0' : ' ');
  std::string name;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (i == c.begin) {
      name += digits;
      i = c.end - 1;
    } else if (pattern[i] == '%') {
      name += '%';  // the first of %%
      ++i;
    } else {
      name += pattern[i];
    }
  }
  return name;
}

// The fields' options come from their rows (settings/plot_parameters.cpp) and the
// engine's from theirs (options/engine_options.cpp). An option of this program alone
// gets an entry here and its case in ParseRenderOptions; a test checks that every
// option listed here is parsed.
std::vector<OptionSection> RenderOptionSections() {
  const std::string frames = std::to_string(kMaxFrames);
  const std::string side = std::to_string(kMaxImageSide);
  std::vector<OptionEntry> fields = FieldOptionEntries();
  fields.push_back({{{"--range", "MIN,MAX"}}, "the same range on all three axes", ""});
  fields.push_back({{{"--sphere-center", "X,Y,Z"}}, "the centre of the sphere", ""});
  fields.push_back({{{"--set", "NAME=VALUE"}},
                    "any field by its stored name, e.g. --set nZPlanes=80",
                    "Any field by its stored name, e.g. --set nZPlanes=80 (as --show-surface "
                    "shows them)."});
  return {
      {"Surface (the store is never changed by drawing):",
       "Surface",
       "",
       {{{{"--surface", "NAME"}}, "a surface of the library (default: the current surface)", ""},
        {{{"--defaults", ""}},
         "start from the default record instead; the store is not opened",
         ""}}},
      {"Fields (each changes one value of that surface, in the order given):", "Fields",
       "Each changes one value of the surface, in the order given.", fields},
      {"Outputs (any of them in one run):",
       "Outputs",
       "Any of them in one run.",
       {{{{"--png", "FILE"}, {"--svg", "FILE"}, {"--metafile", "FILE"}},
         "the picture as PNG, as SVG, the plot metafile (the recorded drawing)",
         "Write the picture as PNG, as SVG, or the plot metafile, the recorded drawing."},
        {{{"--size", "WxH"}},
         "image size in pixels, W and H from 1 to " + side + ", default 640x480",
         ""}}},
      {"Solid and sheets (any of them, with or without a picture):",
       "Solid and sheets",
       "Any of them, with or without a picture; one mesh serves every mesh file of a run. A "
       "region that holds no part of the surface F = 0, or a mesh of more than 20000000 "
       "triangles, is refused with a message and nothing is written.",
       {{{{"--stl", "FILE"}, {"--obj", "FILE"}, {"--ply", "FILE"}},
         "the boundary of the solid where F < 0 inside the plot's region\n"
         "(box or sphere), clipping and inversion applied: a closed mesh",
         "Write the boundary of the solid where F < 0, inside the plot's region (the box, or "
         "the ball of the sphere with --region sphere), with the clipping and its inversion "
         "applied as in the plot: a closed, consistently oriented triangle mesh with its "
         "normals outward, to print. STL is binary in single precision; OBJ keeps every "
         "digit; PLY is binary with double-precision coordinates. The units are those of the "
         "equation."},
        {{{"--sections-svg", "FILE"}},
         "every cross section of the plot as a sheet to cut: one SVG\n"
         "group per plane, outlines in millimetres, its number engraved",
         "Write every cross section of the plot as a sheet to cut: one SVG group per plane, "
         "with the id section-N and the plane's depth, its outline as closed paths in "
         "millimetres (red) and its number on every piece (blue, to engrave), so that the "
         "sheets can be stacked in order. Hidden lines play no part."},
        {{{"--mesh-cells", "N"}},
         "cells along the region's longest side (mesh) or along a plane\n"
         "(sheets), " + std::to_string(kMinMeshCells) + " to " + std::to_string(kMaxMeshCells) +
             ", default " + std::to_string(kDefaultMeshCells),
         ""},
        {{{"--mesh-solid", "negative|positive"}},
         "the side of F = 0 that is solid, default negative (F < 0)",
         "The side of F = 0 that is solid: where F < 0 (negative, the default) or where F >= 0 "
         "(positive)."},
        {{{"--mesh-thickness", "T"}},
         "instead, a shell of thickness T (world units) about F = 0",
         "Instead of one side, a shell of thickness T (in the equation's units) about F = 0, "
         "for sheets such as the gyroid; the distance to the surface is estimated as "
         "|F| / |grad F|."},
        {{{"--sheet-scale", "MM"}}, "millimetres per world unit in the sheets, default 10", ""}}},
      {"Turntable (instead of the outputs above):",
       "Turntable",
       "Instead of the outputs above: a series of pictures turning about the z axis.",
       {{{{"--png-pattern", "PATTERN"}},
         "writes each frame as PNG; PATTERN holds one %d-style number,\n"
         "e.g. out-%03d.png gives out-000.png, out-001.png, ...",
         "Write each frame as PNG to the file name PATTERN gives with the frame's number: it "
         "holds exactly one number conversion of the form %d, %i, %5d or %03d (a zero flag and "
         "a width of at most two digits), and may hold %% for a percent sign. Anything else "
         "is refused."},
        {{{"--frames", "N"}}, "N frames, 1 to " + frames + ", numbered from 0", ""},
        {{{"--turn", "DEG"}},
         "frame k turns Z Rotate by k * DEG / N (default 360: a full turn)",
         "Frame k is drawn with Z Rotate turned by k * DEG / N degrees; the default, 360, is a "
         "whole turn whose last frame is one step before the first."},
        {{{"--animate", "Ck=A..B"}},
         "frame k sets constant Ck to A + k * (B - A) / (N - 1), from A to B;\n"
         "Ck alone takes the range kept with the surface; --turn may turn too",
         "Frame k is drawn with the constant Ck (C1 to C8) set to A + k * (B - A) / (N - 1), so "
         "that the first frame has A and the last B; each frame is the picture a single render "
         "with that --ck gives. Ck alone takes the slider range kept with the surface (its "
         "CkMin and CkMax). Together with --turn, each frame is turned as well."}}},
      {"Computing:", "Computing", "", EngineOptionEntries()},
      {"Replaying:",
       "Replaying",
       "",
       {{{{"--replay", "METAFILE"}},
         "draw a recorded picture into --png or --svg instead of plotting",
         "Draw a recorded picture into --png or --svg instead of plotting; it takes no "
         "surface options."}}},
      {"Store commands (the settings store of the program; ORVANE_REGISTRY names another file):",
       "Store commands",
       "They work on the settings store of orvane(1).",
       {{{{"--import-reg", "FILE"}}, "read a .reg file into the library", ""},
        {{{"--export-reg", "FILE"}}, "save the library as a .reg file", ""},
        {{{"--list-surfaces", ""}}, "list the names of the stored surfaces", ""},
        {{{"--show-surface", "NAME"}}, "show every value of one stored surface", ""},
        {{{"--restore-surface", "NAME"}},
         "put a built-in surface back as shipped; the others stay",
         "Put the surface NAME of the shipped library back as it was shipped (from orvane.reg), "
         "the ranges kept for its constants included; the other surfaces and the current "
         "surface stay as they are."}}},
      {"Other:",
       "Other",
       "",
       {{{{"--help", ""}, {"-h", ""}}, "show the options and exit", ""},
        {{{"--version", ""}}, "show the version and exit", ""}}},
  };
}

std::string RenderUsage() {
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
