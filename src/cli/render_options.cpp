#include "cli/render_options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <strings.h>
#include <system_error>

#include "common/exit_codes.h"

namespace {

constexpr double kMinPlotScale = 0.01;
constexpr double kMaxPlotScale = 1.0;
constexpr std::uint32_t kMinPlanes = 2;
constexpr std::uint32_t kMaxPlanes = 1000;

// A finite real, in the C locale whatever the environment says: "12", "-0.5", "1e3".
bool ParseReal(const std::string& text, double& value) {
  const char* first = text.data();
  const char* last = first + text.size();
  if (first != last && *first == '+') ++first;
  auto [end, ec] = std::from_chars(first, last, value);
  return ec == std::errc() && end == last && first != last && std::isfinite(value);
}

// A 32-bit unsigned: decimal, or hex with 0x.
bool ParseDword(const std::string& text, std::uint32_t& value) {
  int base = 10;
  const char* first = text.data();
  const char* last = first + text.size();
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    first += 2;
  }
  auto [end, ec] = std::from_chars(first, last, value, base);
  return ec == std::errc() && end == last && first != last;
}

// A colour: "0x00BBGGRR" or decimal (the stored form, red in the lowest byte), or
// "#RRGGBB" as web pages write it.
bool ParseColor(const std::string& text, std::uint32_t& value) {
  if (text.size() == 7 && text[0] == '#') {
    std::uint32_t rgb = 0;
    if (!ParseDword("0x" + text.substr(1), rgb)) return false;
    value = ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
    return true;
  }
  return ParseDword(text, value) && value <= 0x00FFFFFF;
}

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
  const std::string ws = text.substr(0, x), hs = text.substr(x + 1);
  auto okw = std::from_chars(ws.data(), ws.data() + ws.size(), w);
  auto okh = std::from_chars(hs.data(), hs.data() + hs.size(), h);
  if (ws.empty() || hs.empty() || okw.ec != std::errc() || okw.ptr != ws.data() + ws.size() ||
      okh.ec != std::errc() || okh.ptr != hs.data() + hs.size())
    return false;
  if (w < 1 || h < 1 || w > kMaxImageSide || h > kMaxImageSide) return false;
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return true;
}

const PlotField* FindField(const std::string& name) {
  for (const PlotField& f : kPlotFields)
    if (strcasecmp(f.name, name.c_str()) == 0) return &f;
  return nullptr;
}

// Sets one field from its text the way --set does; "" or the problem.
std::string SetField(const PlotField& field, const std::string& value,
                     std::function<void(PlotParameters&)>& change) {
  switch (field.kind) {
    case FieldKind::Text: {
      auto member = field.text;
      change = [member, value](PlotParameters& p) { p.*member = value; };
      return "";
    }
    case FieldKind::Real: {
      double v = 0;
      if (!ParseReal(value, v)) return "expected a number, got \"" + value + "\"";
      auto member = field.real;
      change = [member, v](PlotParameters& p) { p.*member = v; };
      return "";
    }
    case FieldKind::Dword: {
      std::uint32_t v = 0;
      if (!ParseDword(value, v))
        return "expected a whole number from 0 to 4294967295 (or 0x...), got \"" + value + "\"";
      auto member = field.dword;
      change = [member, v](PlotParameters& p) { p.*member = v; };
      return "";
    }
  }
  return "unknown field kind";
}

template <typename T>
std::function<void(PlotParameters&)> Assign(T PlotParameters::*member, T value) {
  return [member, value](PlotParameters& p) { p.*member = value; };
}

struct RealOption {
  const char* name;
  double PlotParameters::*field;
};
const RealOption kRealOptions[] = {
    {"--z-rotate", &PlotParameters::ZRotate}, {"--xy-tilt", &PlotParameters::XYTilt},
    {"--scale", &PlotParameters::PlotScale},  {"--x-min", &PlotParameters::XMin},
    {"--x-max", &PlotParameters::XMax},       {"--y-min", &PlotParameters::YMin},
    {"--y-max", &PlotParameters::YMax},       {"--z-min", &PlotParameters::ZMin},
    {"--z-max", &PlotParameters::ZMax},       {"--sphere-radius", &PlotParameters::SphereRadius},
};

struct FlagOption {
  const char* on;
  const char* off;
  std::uint32_t PlotParameters::*field;
};
const FlagOption kFlagOptions[] = {
    {"--color", "--no-color", &PlotParameters::ShowColor},
    {"--hidden", "--no-hidden", &PlotParameters::RemoveHidden},
    {"--axes", "--no-axes", &PlotParameters::ShowAxis},
    {"--invert-clip", "--no-invert-clip", &PlotParameters::InvertClip},
};

struct TextOption {
  const char* name;
  std::string PlotParameters::*field;
};
const TextOption kTextOptions[] = {
    {"--equation", &PlotParameters::PlotEquation},
    {"--c1", &PlotParameters::C1},
    {"--c2", &PlotParameters::C2},
    {"--c3", &PlotParameters::C3},
    {"--c4", &PlotParameters::C4},
    {"--c5", &PlotParameters::C5},
    {"--c6", &PlotParameters::C6},
    {"--c7", &PlotParameters::C7},
    {"--c8", &PlotParameters::C8},
};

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

// The turntable options together; "" or the problem.
std::string CheckTurntable(const RenderOptions& options, bool otherOutputs) {
  if (options.framePattern.empty()) {
    if (options.frames != 0 || options.turnGiven)
      return "--turn and --frames draw a turntable and need --png-pattern PATTERN";
    return "";
  }
  if (options.frames == 0) return "--png-pattern needs --frames N";
  if (otherOutputs)
    return "--png-pattern writes the frames; give --png, --svg or --metafile without it";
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
    if (arg == "--import-reg" || arg == "--export-reg" || arg == "--show-surface") {
      if (!take(options.actionArgument)) return kExitError;
      if (options.actionArgument.empty())
        return bad(arg == "--show-surface" ? "needs a surface name" : "needs a file name");
      options.action = arg == "--import-reg"   ? Action::ImportReg
                       : arg == "--export-reg" ? Action::ExportReg
                                               : Action::ShowSurface;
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
      if (!ParseDword(text, n) || n < 1 || n > kMaxFrames)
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
    if (arg == "--size") {
      std::string size;
      if (!take(size)) return kExitError;
      if (!ParseSize(size, options.width, options.height))
        return bad("expected WxH with W and H from 1 to " + std::to_string(kMaxImageSide) +
                   ", got \"" + size + "\"");
      continue;
    }
    if (arg == "--threads" || arg == "--math" || arg == "--engine" || arg == "--crossings" ||
        arg == "--lines") {
      std::string text;
      if (!take(text)) return kExitError;
      if (ParsePlotEngineOption(arg, text, options.engine, error) < 0) return kExitError;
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
    bool matched = false;
    for (const TextOption& o : kTextOptions) {
      if (arg != o.name) continue;
      std::string text;
      if (!take(text)) return kExitError;
      options.changes.push_back(Assign(o.field, text));
      matched = true;
    }
    for (const RealOption& o : kRealOptions) {
      if (arg != o.name) continue;
      std::string text;
      double v = 0;
      if (!take(text)) return kExitError;
      if (!ParseReal(text, v)) return bad("expected a number, got \"" + text + "\"");
      options.changes.push_back(Assign(o.field, v));
      matched = true;
    }
    for (const FlagOption& o : kFlagOptions) {
      if (arg != o.on && arg != o.off) continue;
      if (hasInlineValue) return bad("takes no value");
      options.changes.push_back(Assign(o.field, std::uint32_t{arg == o.on ? 1u : 0u}));
      matched = true;
    }
    if (matched) {
      drawingOptions = true;
      continue;
    }
    drawingOptions = true;
    std::string text;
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
    } else if (arg == "--planes") {
      std::uint32_t n = 0;
      if (!take(text)) return kExitError;
      if (!ParseDword(text, n) || n < kMinPlanes || n > kMaxPlanes)
        return bad("expected a whole number from 2 to 1000, got \"" + text + "\"");
      options.changes.push_back(Assign(&PlotParameters::nZPlanes, n));
    } else if (arg == "--region") {
      if (!take(text)) return kExitError;
      if (text != "box" && text != "sphere")
        return bad("expected box or sphere, got \"" + text + "\"");
      options.changes.push_back(
          Assign(&PlotParameters::UseSpherical, std::uint32_t{text == "sphere" ? 1u : 0u}));
    } else if (arg == "--clip") {
      static const char* const kModes[] = {"none", "function", "box", "sphere"};
      if (!take(text)) return kExitError;
      std::uint32_t mode = 4;
      for (std::uint32_t m = 0; m < 4; ++m)
        if (text == kModes[m]) mode = m;
      if (mode == 4) return bad("expected none, function, box or sphere, got \"" + text + "\"");
      options.changes.push_back(Assign(&PlotParameters::ClipMode, mode));
    } else if (arg == "--line-color" || arg == "--background-color") {
      std::uint32_t c = 0;
      if (!take(text)) return kExitError;
      if (!ParseColor(text, c))
        return bad("expected a colour 0x00BBGGRR or #RRGGBB, got \"" + text + "\"");
      options.changes.push_back(Assign(
          arg == "--line-color" ? &PlotParameters::LineColor : &PlotParameters::BackgroundColor,
          c));
    } else if (arg == "--plot-mode") {
      std::uint32_t n = 0;
      if (!take(text)) return kExitError;
      if (!ParseDword(text, n)) return bad("expected a whole number, got \"" + text + "\"");
      options.changes.push_back(Assign(&PlotParameters::PlotMode, n));
    } else if (arg == "--set") {
      if (!take(text)) return kExitError;
      const size_t eq = text.find('=');
      const PlotField* field = eq == std::string::npos ? nullptr : FindField(text.substr(0, eq));
      if (field == nullptr)
        return bad("expected NAME=VALUE with NAME a field such as XYTilt or nZPlanes, got \"" +
                   text + "\"");
      std::function<void(PlotParameters&)> change;
      std::string problem = SetField(*field, text.substr(eq + 1), change);
      if (!problem.empty()) return bad(std::string(field->name) + ": " + problem);
      options.changes.push_back(change);
    } else {
      error = "unknown option \"" + args[i] + "\"";
      return kExitError;
    }
  }
  if (storeActions > 1) {
    error = "give one of --import-reg, --export-reg, --list-surfaces and --show-surface at a time";
    return kExitError;
  }
  const bool outputs =
      !options.pngFile.empty() || !options.svgFile.empty() || !options.metaFile.empty();
  if (storeActions == 1) {
    if (drawingOptions || outputs || options.action == Action::Replay) {
      error =
          "a store command (--import-reg, --export-reg, --list-surfaces, --show-surface) takes no "
          "drawing options";
      return kExitError;
    }
    return kExitOk;
  }
  if (options.action == Action::Replay) {
    if (drawingOptions) {
      error = "--replay draws a recorded picture and takes no surface options";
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
    error = "nothing to write: give --png FILE, --svg FILE or --metafile FILE";
    return kExitError;
  }
  return kExitOk;
}

std::string CheckPlotParameters(const PlotParameters& p) {
  char message[200];
  if (!(p.PlotScale >= kMinPlotScale && p.PlotScale <= kMaxPlotScale)) {
    std::snprintf(message, sizeof message, "the plot scale must be from 0.01 to 1, not %g",
                  p.PlotScale);
    return message;
  }
  if (p.nZPlanes < kMinPlanes || p.nZPlanes > kMaxPlanes) {
    std::snprintf(message, sizeof message, "the number of planes must be from 2 to 1000, not %u",
                  static_cast<unsigned>(p.nZPlanes));
    return message;
  }
  return "";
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

std::string RenderUsage() {
  return R"(Usage: orvane-render [SURFACE] [FIELDS] [--size WxH] OUTPUTS
       orvane-render [SURFACE] [FIELDS] [--size WxH] --frames N [--turn DEG] --png-pattern PATTERN
       orvane-render --replay METAFILE [--size WxH] --png FILE | --svg FILE
       orvane-render --import-reg FILE | --export-reg FILE | --list-surfaces | --show-surface NAME

Draws a surface F(x,y,z) = 0 as the program's plot view does, into an image of the
given size, and writes it as PNG, SVG and/or the plot metafile.

Surface (the store is never changed by drawing):
  --surface NAME         a surface of the library (default: the current surface)
  --defaults             start from the default record instead; the store is not opened
Fields (each changes one value of that surface, in the order given):
  --equation F           the plot equation, e.g. "x^2+y^2+z^2-25"
  --c1 TEXT .. --c8 TEXT the user constants C1 to C8 (each may be an expression)
  --z-rotate DEG         rotation about the z axis        --xy-tilt DEG  tilt of the view
  --x-min N --x-max N --y-min N --y-max N --z-min N --z-max N   the box
  --range MIN,MAX        the same range on all three axes
  --region box|sphere    which region the plot covers
  --sphere-center X,Y,Z  --sphere-radius R                       the sphere
  --planes N             cross sections, 2 to 1000
  --scale S              plot scale, 0.01 to 1
  --clip none|function|box|sphere   --invert-clip, --no-invert-clip
  --hidden, --no-hidden  hidden-line removal
  --color, --no-color    colour stripes instead of the line colour
  --axes, --no-axes      coordinate axes
  --line-color C  --background-color C   0x00BBGGRR (as stored) or #RRGGBB
  --plot-mode N          stored with a surface, not used by the plot
  --set NAME=VALUE       any field by its stored name, e.g. --set nZPlanes=80
Outputs (any of them in one run):
  --png FILE  --svg FILE  --metafile FILE
  --size WxH             image size in pixels, default 640x480
Turntable (instead of the outputs above):
  --png-pattern PATTERN  writes each frame as PNG; PATTERN holds one %d-style number,
                         e.g. out-%03d.png gives out-000.png, out-001.png, ...
  --frames N             N frames, 1 to 3600, numbered from 0
  --turn DEG             frame k turns Z Rotate by k * DEG / N (default 360: a full turn)
Computing:
)" + std::string(kPlotEngineUsage) +
         R"(
Store commands (the settings store of the program; ORVANE_REGISTRY names another file):
  --import-reg FILE  --export-reg FILE  --list-surfaces  --show-surface NAME

A progress bar is shown on standard error when it is a terminal. Ctrl+C stops a plot
before its next plane; nothing is then written.
Exit status: 0 on success, 2 on any error (bad equation, bad option, empty region,
unwritable output) with a message on standard error, 130 when stopped.
  --help  --version
)";
}
