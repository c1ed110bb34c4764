/*
 * Holds the table of command-line options that are not tied to one field, and the functions that
 * check an option's text and store it in RenderOptions. A row names its applier, and the applier
 * uses the row's member pointer, limits and texts, returning "" or the problem to show. Settings
 * of the run are written straight into RenderOptions, while settings of the plotted record are
 * queued in its changes as functions to run on a PlotParameters later. ApplyFieldOption does the
 * same for the options that come from a PlotField, and FilledText puts a row's limits into its
 * texts.
 */
#include "cli/render_option_rows.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <functional>
#include <limits>
#include <system_error>
#include <vector>

#include "mesh/section_sheets.h"
#include "mesh/solid_region.h"
#include "options/number_text.h"
// The video limits; the library itself is linked only with ORVANE_WITH_VIDEO.
#include "video/video_writer.h"

namespace {

// An ordinary constant lets StoreVideo test for video without an #if. The macro must be defined
// with a value here: an #if takes an undefined macro as 0, but this expression would not compile.
constexpr bool kRenderHasVideo = ORVANE_WITH_VIDEO != 0;

// The call into the video code has to stay inside the #if, since the library is not linked
// otherwise. StoreVideo returns before it gets here in a build without video, so the plain false
// below never reaches a user as a suffix problem.
bool VideoSuffixKnown(const std::string& name) {
#if ORVANE_WITH_VIDEO
  // Needed only as the place for the result; the caller wants to know whether the suffix is
  // recognised, and the format itself is dropped.
  VideoFormat format;
  return VideoFormatOfName(name, format);
#else
  (void)name;
  return false;
#endif
}

using Action = RenderOptions::Action;
using Change = std::function<void(PlotParameters&)>;

// The upper bound for whole-number fields that have no limits to enforce: whatever fits the 32
// bits of the field is taken.
constexpr std::uint32_t kMaxDword = std::numeric_limits<std::uint32_t>::max();

// The shortest decimal that reads back as value, without an exponent: 1e6 is 1000000.
std::string Decimal(double value) {
  // Fixed notation can be long: the largest double has 309 digits before the point, and 1e-300
  // takes 302 characters. 400 leaves room for these.
  char buffer[400];
  const auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  // to_chars writes no terminating zero, so the string is built from the two pointers and not from
  // buffer alone.
  return ec == std::errc() ? std::string(buffer, end) : std::string();
}

// The row's expected text gets its limits filled in, so a message follows the limits by itself:
// --quality 70 gives expected a whole number from 0 to 63, got "70". An applier that calls this
// needs a row with an expected text.
std::string Expected(const RenderOptionRow& row, const std::string& value) {
  return "expected " + FilledText(row, row.expected) + ", got \"" + value + "\"";
}

// Reals separated by commas, exactly count of them.
bool ParseReals(const std::string& text, std::vector<double>& values, size_t count) {
  // The vector is filled as the pieces are read, so after a false return it may hold some of them;
  // callers must not use it then.
  values.clear();
  size_t start = 0;
  for (;;) {
    // With "1,2" the first pass finds the comma at 1 and reads "1", then start becomes 2 and the
    // second pass reads "2". After a trailing comma start equals the text's length, which substr
    // allows: it gives an empty piece, and that goes to ParseReal like the others.
    const size_t comma = text.find(',', start);
    double v = 0;
    if (!ParseReal(
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start), v))
      return false;
    values.push_back(v);
    // The last piece has no comma behind it, so even a text without commas yields one piece before
    // the loop ends.
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  // The number of pieces is compared only here, after all were read: "1,2,3" parses as reals but
  // is refused for --range, which wants two. The callers index the vector without further tests
  // and depend on this.
  return values.size() == count;
}

// The stored form of a colour for --set: 0x00BBGGRR or decimal, any 32 bits.
bool ParseStoredColor(const std::string& text, std::uint32_t& value) {
  // A bare "0x" is too short to count as hexadecimal. It is then read as decimal, stops at the x
  // and is refused for the text left over.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const char* first = text.data() + (hex ? 2 : 0);
  const char* last = text.data() + text.size();
  std::uint32_t v = 0;
  // from_chars skips no blanks and takes no sign for an unsigned type, and it reports a number
  // beyond 32 bits as an error instead of wrapping. It also accepts no 0x prefix, which is why
  // first starts behind it. "0x00FF0000" gives 16711680, the same as that decimal.
  auto [end, ec] = std::from_chars(first, last, v, hex ? 16 : 10);
  // The test of end refuses trailing characters, as in "12px", where from_chars itself succeeds
  // after the 12.
  if (first == last || ec != std::errc() || end != last) return false;
  value = v;
  return true;
}

// Both parameters deduce T, so the value's type must match the field's exactly; passing an int for
// a std::uint32_t field does not compile.
template <typename T>
Change Assign(T PlotParameters::*member, T value) {
  // The value is captured by copy, because the change runs after the option's text and the locals
  // of the applier are gone.
  return [member, value](PlotParameters& p) { p.*member = value; };
}

// A real field from its text: "" and the change, or the problem.
std::string RealChange(double PlotParameters::*member, const std::string& text, Change& change) {
  double v = 0;
  // No limits are applied to a real field here, for --set and for the field's own option alike. On
  // a problem change is left as it was, so callers must return without queuing it.
  if (!ParseReal(text, v)) return "expected a number, got \"" + text + "\"";
  change = Assign(member, v);
  return "";
}

// Sets one field from its text the way --set does; "" or the problem.
std::string SetField(const PlotField& field, const std::string& value, Change& change) {
  // The choice goes by how the field is stored, not by the form of its option. A Flag or Choice
  // field is therefore set by its number here, not by a word: the second word of a choice is 1.
  switch (field.kind) {
    case FieldKind::Text:
      // An empty text is accepted, so NAME= with nothing behind it clears a text field.
      change = Assign(field.text, value);
      return "";
    case FieldKind::Real:
      return RealChange(field.real, value, change);
    case FieldKind::Dword: {
      std::uint32_t v = 0;
      // A colour is read in its stored form, so "#FF0000" is refused here although the message of
      // the field's own option offers #RRGGBB.
      if (field.form == OptionForm::Color) {
        if (!ParseStoredColor(value, v))
          return "expected a colour 0x00BBGGRR or a decimal number, got \"" + value + "\"";
      } else if (!ParseCount(value, 0, kMaxDword, v)) {
        return "expected a whole number from 0 to " + std::to_string(kMaxDword) + ", got \"" +
               value + "\"";
      }
      // Both ways of reading leave their result in v, so colours and plain numbers share this
      // assignment.
      change = Assign(field.dword, v);
      return "";
    }
  }
  // Each case above returns, so this is reached only when kind holds a value outside the three
  // enumerators.
  return "unknown field kind";
}

// The value of a whole-number field option (Count, Flag, Color, Choice); "" or the problem.
std::string DwordOptionValue(const PlotField& f, bool off, const std::string& text,
                             std::uint32_t& v) {
  // A flag looks at off alone and ignores the text; off has no effect on the other forms.
  if (f.form == OptionForm::Flag) {
    v = off ? 0 : 1;
  } else if (f.form == OptionForm::Color) {
    if (!ParseColor(text, v))
      return "expected a colour 0x00BBGGRR or #RRGGBB, got \"" + text + "\"";
  } else if (f.form == OptionForm::Choice) {
    // The allowed words come from the same argument text that describes the option, so the check
    // and the description cannot drift apart.
    const std::vector<std::string> words = ChoiceWords(f.argument);
    const auto at = std::find(words.begin(), words.end(), text);
    if (at == words.end()) return "expected " + Alternatives(words) + ", got \"" + text + "\"";
    // The word's position is the number stored in the field: first word 0, second word 1. Changing
    // the order of the words in the field's argument changes what an option writes into the
    // record.
    v = static_cast<std::uint32_t>(at - words.begin());
  } else {
    // Limits bind only where the field asks for refusal. For other fields the full 32-bit range is
    // accepted here, and the message then names no limits.
    const bool limited = f.outside == OutOfRange::Refuse;
    if (!ParseCount(text, limited ? static_cast<std::uint32_t>(f.min) : 0,
                    limited ? static_cast<std::uint32_t>(f.max) : kMaxDword, v))
      return "expected a whole number" + (limited ? " from " + LimitsText(f) : "") + ", got \"" +
             text + "\"";
  }
  return "";
}

// "C3=0.5..2" (or "c3" alone, for the stored range) into the options; "" or the problem.
std::string ParseAnimate(const std::string& text, RenderOptions& options) {
  // Built ahead because both refusals below return it.
  const std::string expected =
      "expected Ck=A..B with k from 1 to 8 and A, B numbers (or Ck alone, for the range kept "
      "with the surface), got \"" +
      text + "\"";
  // The length is tested first, so that text[0] and text[1] exist. One digit is read, hence C0 and
  // C9 are refused here and "C12" fails further down for want of an equals sign.
  if (text.size() < 2 || (text[0] != 'C' && text[0] != 'c') || text[1] < '1' || text[1] > '8')
    return expected;
  // Counted from 0: C3 gives 2. RenderFrames adds the 1 back for its messages, and takes an index
  // below 0 to mean that no constant is animated.
  options.animateIndex = text[1] - '1';
  if (text.size() == 2) {
    // Only the wish is recorded. TakeStoredRange looks the range up when the run starts, because
    // --surface may still follow on the command line.
    options.animateStoredRange = true;
    return "";
  }
  // In "C3=0.5..2" the search from 3 passes the single point of 0.5 and finds the pair at 6, so A
  // is the three characters from 3 and B starts at 8. The first pair counts: "1...2" splits into
  // "1" and ".2".
  const size_t dots = text.find("..", 3);
  // The test for npos must come before the two substr calls, which compute their positions from
  // dots.
  if (text[2] != '=' || dots == std::string::npos ||
      !ParseReal(text.substr(3, dots - 3), options.animateFrom) ||
      !ParseReal(text.substr(dots + 2), options.animateTo))
    return expected;
  // The texts are kept beside the numbers because the frames' values are worked out from the
  // decimals as typed; RenderFrames hands these two to AnimationMotion.
  options.animateFromText = text.substr(3, dots - 3);
  options.animateToText = text.substr(dots + 2);
  // Cleared explicitly, so that a range given here replaces a stored range asked for by an earlier
  // --animate.
  options.animateStoredRange = false;
  return "";
}

// The appliers: how a row's value is stored.

// A text into row.text, refused when empty ("needs a file name").
std::string StoreText(const RenderOptionRow& row, const std::string& value, RenderOptions& o) {
  if (value.empty()) return std::string("needs ") + row.expected;
  // row.text is a pointer to a member of RenderOptions, such as &R::pngFile, which lets one
  // applier serve every plain text option. A row that uses StoreText must set it, as it is not
  // tested here.
  o.*row.text = value;
  return "";
}

// The row's action, with its text (if it has one) into row.text.
std::string StoreAction(const RenderOptionRow& row, const std::string& value, RenderOptions& o) {
  // Actions without an argument, such as --help and --list-surfaces, leave row.text null, and
  // their value is ignored.
  if (row.text != nullptr) {
    if (std::string problem = StoreText(row, value, o); !problem.empty()) return problem;
  }
  // Set only after the text was accepted. There is one action per run, so a later action option
  // replaces an earlier one, and those with a text share actionArgument.
  o.action = row.action;
  return "";
}

// A whole number within the row's limits into row.count.
std::string StoreCount(const RenderOptionRow& row, const std::string& value, RenderOptions& o) {
  std::uint32_t n = 0;
  // ParseCount works on 32-bit numbers, so a row that uses this applier needs whole limits from 0
  // to kMaxDword; a fraction would be cut off by the casts. With --frames the lower limit of 1
  // refuses 0.
  if (!ParseCount(value, static_cast<std::uint32_t>(row.limits.min),
                  static_cast<std::uint32_t>(row.limits.max), n))
    return Expected(row, value);
  o.*row.count = n;
  return "";
}

// A real, within the row's limits when it has any, into row.real.
std::string StoreReal(const RenderOptionRow& row, const std::string& value, RenderOptions& o) {
  double v = 0;
  // A row without limits, such as --turn, takes whatever ParseReal accepts. The range test is
  // written as a negation so that a NaN, which fails both comparisons, would be refused. Both ends
  // are allowed: --mesh-thickness 0 is accepted and means no shell.
  if (!ParseReal(value, v) || (row.limits.Any() && !(v >= row.limits.min && v <= row.limits.max)))
    return Expected(row, value);
  o.*row.real = v;
  return "";
}

// The row has no argument, so the value is ignored. Once this is set, TakeStoredRange refuses
// --animate with a bare Ck, as there is no surface to take the range from.
std::string StoreDefaults(const RenderOptionRow&, const std::string&, RenderOptions& o) {
  o.useDefaults = true;
  return "";
}

std::string StoreSize(const RenderOptionRow& row, const std::string& value, RenderOptions& o) {
  // "640x480" splits at 3 into 640 and 480. Only the first x splits, so in "1x2x3" the height text
  // is "2x3", which is not a number.
  const size_t x = value.find_first_of("xX");
  const auto lo = static_cast<std::uint32_t>(row.limits.min);
  const auto hi = static_cast<std::uint32_t>(row.limits.max);
  std::uint32_t w = 0, h = 0;
  // The npos test must stay first: x + 1 would wrap to 0 and the whole text would be read as the
  // height. Both sides share the row's one pair of limits.
  if (x == std::string::npos || !ParseCount(value.substr(0, x), lo, hi, w) ||
      !ParseCount(value.substr(x + 1), lo, hi, h))
    return Expected(row, value);
  // Written only when both numbers have passed, so a refused size leaves the width and height as
  // they were.
  o.width = static_cast<int>(w);
  o.height = static_cast<int>(h);
  return "";
}

std::string StoreSolidSide(const RenderOptionRow& row, const std::string& value, RenderOptions& o) {
  const std::vector<std::string> words = ChoiceWords(row.argument);
  const auto at = std::find(words.begin(), words.end(), value);
  if (at == words.end()) return "expected " + Alternatives(words) + ", got \"" + value + "\"";
  // The first word of the row's argument stands for Negative and the other for Positive.
  // Reordering "negative|positive" in the table would swap the two sides.
  o.meshSolid = at == words.begin() ? MeshSolid::Negative : MeshSolid::Positive;
  return "";
}

// ParsePictureStyle decides which words are valid, while the words of the row serve the message
// only. A new style has to be added in both places.
std::string StoreStyle(const RenderOptionRow& row, const std::string& value, RenderOptions& o) {
  if (!ParsePictureStyle(value, o.style))
    return "expected " + Alternatives(ChoiceWords(row.argument)) + ", got \"" + value + "\"";
  // Tells a style given on the command line from the initial value of o.style, so that the
  // surface's own PictureStyle can apply when the option is absent.
  o.styleGiven = true;
  return "";
}

std::string StoreCutFaces(const RenderOptionRow&, const std::string&, RenderOptions& o) {
  o.cutFaces = true;
  return "";
}

std::string StoreSheetAxis(const RenderOptionRow& row, const std::string& value, RenderOptions& o) {
  const std::vector<std::string> words = ChoiceWords(row.argument);
  const auto at = std::find(words.begin(), words.end(), value);
  if (at == words.end()) return "expected " + Alternatives(words) + ", got \"" + value + "\"";
  // Runs parallel to the words "x|y|z|view" of the row's argument: "view" is found at 3 and picks
  // SheetAxis::View. A word added there without an entry here would index past the end of the
  // array.
  constexpr SheetAxis kAxes[] = {SheetAxis::X, SheetAxis::Y, SheetAxis::Z, SheetAxis::View};
  o.sectionsAxis = kAxes[at - words.begin()];
  return "";
}

std::string StorePattern(const RenderOptionRow&, const std::string& value, RenderOptions& o) {
  // Stored before it is checked; the text returned below is what refuses a bad pattern. A pattern
  // that is not empty makes RunAction choose the series of frames instead of a single render.
  o.framePattern = value;
  return CheckFramePattern(value);
}

std::string StoreTurn(const RenderOptionRow& row, const std::string& value, RenderOptions& o) {
  std::string problem = StoreReal(row, value, o);
  // RenderFrames turns an animated constant's frames only when this is set, whereas a plain
  // turntable turns anyway with the default angle. The flag is needed because --turn 360 and no
  // --turn leave the same number in turnDegrees.
  o.turnGiven = problem.empty();
  return problem;
}

std::string StoreAnimate(const RenderOptionRow&, const std::string& value, RenderOptions& o) {
  // ParseAnimate writes its own message, so the row carries no expected text.
  return ParseAnimate(value, o);
}

// A video file by its suffix; refused at once in a build without video.
std::string StoreVideo(const RenderOptionRow& row, const std::string& value, RenderOptions& o) {
  // Comes before the other checks, because without video no suffix is known and the user would be
  // told to correct a file name that is fine.
  if (!kRenderHasVideo)
    return "this orvane-render was built without video (-DORVANE_WITH_VIDEO=OFF); write the "
           "frames with --png-pattern";
  if (value.empty()) return std::string("needs ") + row.expected;
  // The suffix also selects the format, so a name without a known one cannot be used. An empty
  // name was caught above with a shorter message.
  if (!VideoSuffixKnown(value)) return Expected(row, value);
  // From here on videoFile marks a video run: RunAction goes to RenderFrames, which then names no
  // PNG files.
  o.videoFile = value;
  return "";
}

// The codec's quality: a whole number, checked against the format's range with the
// other options (CheckTogether), since the file may come after it.
std::string StoreQuality(const RenderOptionRow& row, const std::string& value, RenderOptions& o) {
  std::uint32_t n = 0;
  // The row's 0 to 63 is the widest range among the formats. A .mp4 goes only to 51, so 60 passes
  // here and has to be judged once the file's name is known.
  if (!ParseCount(value, static_cast<std::uint32_t>(row.limits.min),
                  static_cast<std::uint32_t>(row.limits.max), n))
    return Expected(row, value);
  o.videoQuality = static_cast<int>(n);
  return "";
}

std::string StoreVerbose(const RenderOptionRow&, const std::string&, RenderOptions& o) {
  // In RenderFrames the verbose line takes the place of the progress line, so a frame is not
  // reported twice.
  o.verbose = true;
  return "";
}

std::string StoreRange(const RenderOptionRow& row, const std::string& value, RenderOptions& o) {
  std::vector<double> v;
  if (!ParseReals(value, v, 2)) return Expected(row, value);
  const double lo = v[0], hi = v[1];
  // Queued as a change because the record is not loaded while the options are parsed. The two
  // numbers go to the three minima and the three maxima in the order given, without being compared
  // or swapped: -2,2 makes a cube from -2 to 2.
  o.changes.push_back([lo, hi](PlotParameters& p) {
    p.XMin = p.YMin = p.ZMin = lo;
    p.XMax = p.YMax = p.ZMax = hi;
  });
  return "";
}

std::string StoreSphereCenter(const RenderOptionRow& row, const std::string& value,
                              RenderOptions& o) {
  std::vector<double> v;
  if (!ParseReals(value, v, 3)) return Expected(row, value);
  // The vector is copied into the change, and ParseReals has made sure that it holds three
  // numbers, so v[2] exists when the change runs.
  o.changes.push_back([v](PlotParameters& p) {
    p.SphereXCenter = v[0];
    p.SphereYCenter = v[1];
    p.SphereZCenter = v[2];
  });
  return "";
}

std::string StoreSet(const RenderOptionRow& row, const std::string& value, RenderOptions& o) {
  // The first equals sign ends the name; later ones belong to the value, so a text field can hold
  // an equation with an equals sign.
  const size_t eq = value.find('=');
  const PlotField* named = eq == std::string::npos ? nullptr : FindField(value.substr(0, eq));
  // Covers two cases with one message: a text without an equals sign, and a name that FindField
  // does not know.
  if (named == nullptr) return Expected(row, value);
  Change change;
  std::string problem = SetField(*named, value.substr(eq + 1), change);
  // The field's name goes in front, since the option is just --set for all of them: XYTilt:
  // expected a number, got "abc".
  if (!problem.empty()) return std::string(named->name) + ": " + problem;
  o.changes.push_back(change);
  return "";
}

using R = RenderOptions;
using S = RenderSection;
using Role = RenderRole;

// The order is minimum, maximum, default. Kept in one place, it feeds both the check in StoreCount
// and the {min}, {max} and {default} marks of the --mesh-cells texts.
constexpr OptionLimits kCells{kMinMeshCells, kMaxMeshCells, kDefaultMeshCells};

// One row per option. The applier decides what else a row must set: StoreText needs .text,
// StoreCount needs .count with .limits, StoreReal needs .real, and StoreAction needs .action, plus
// .text when it takes a value. An empty argument marks an option without a value. An empty help
// text belongs to a row that an earlier one describes, as --png does for --svg and --metafile.
// Members have to be named in the order RenderOptionRow declares them. Each name should occur
// once, because the lookup stops at the first match.
const RenderOptionRow kRows[] = {
    // Surface.
    {.name = "--surface",
     .argument = "NAME",
     .section = S::Surface,
     .role = Role::Drawing,
     .help = "a surface of the library (default: the current surface)",
     .manual = "",
     .apply = StoreText,
     .text = &R::surface,
     .expected = "a surface name"},
    {.name = "--defaults",
     .argument = "",
     .section = S::Surface,
     .role = Role::Drawing,
     .help = "start from the default record instead; the store is not opened",
     .manual = "",
     .apply = StoreDefaults},
    // Fields, after the fields' own options.
    {.name = "--range",
     .argument = "MIN,MAX",
     .section = S::Fields,
     .role = Role::Drawing,
     .help = "the same range on all three axes",
     .manual = "",
     .apply = StoreRange,
     .expected = "MIN,MAX"},
    {.name = "--sphere-center",
     .argument = "X,Y,Z",
     .section = S::Fields,
     .role = Role::Drawing,
     .help = "the centre of the sphere",
     .manual = "",
     .apply = StoreSphereCenter,
     .expected = "X,Y,Z"},
    {.name = "--set",
     .argument = "NAME=VALUE",
     .section = S::Fields,
     .role = Role::Drawing,
     .help = "any field by its stored name, e.g. --set nZPlanes=80",
     .manual = "Any field by its stored name, e.g. --set nZPlanes=80 (as --show-surface "
               "shows them).",
     .apply = StoreSet,
     .expected = "NAME=VALUE with NAME a field such as XYTilt or nZPlanes"},
    // Outputs.
    {.name = "--png",
     .argument = "FILE",
     .section = S::Outputs,
     .role = Role::Setting,
     .help = "the picture as PNG, as SVG, the plot metafile (the recorded drawing)",
     .manual = "Write the picture as PNG, as SVG, or the plot metafile, the recorded drawing.",
     .apply = StoreText,
     .text = &R::pngFile,
     .expected = "a file name"},
    {.name = "--svg",
     .argument = "FILE",
     .section = S::Outputs,
     .role = Role::Setting,
     .help = "",
     .manual = "",
     .apply = StoreText,
     .text = &R::svgFile,
     .expected = "a file name"},
    {.name = "--metafile",
     .argument = "FILE",
     .section = S::Outputs,
     .role = Role::Setting,
     .help = "",
     .manual = "",
     .apply = StoreText,
     .text = &R::metaFile,
     .expected = "a file name"},
    {.name = "--size",
     .argument = "WxH",
     .section = S::Outputs,
     .role = Role::Setting,
     .help = "image size in pixels, W and H from {min} to {max}, default 640x480",
     .manual = "",
     .apply = StoreSize,
     .limits = {1, kMaxImageSide, 0},
     .expected = "WxH with W and H from {min} to {max}"},
    {.name = "--style",
     .argument = "sections|shaded|both",
     .section = S::Outputs,
     .role = Role::Drawing,
     .help = "the picture: cross sections, the solid shaded under light, or the\n"
             "sections over the shading; default the surface's own (PictureStyle)",
     .manual = "The picture: the stack of cross sections (sections), the solid shaded under "
               "two lights, each pixel the first zero of F along its line of sight (shaded), or "
               "the section lines drawn over the shading (both). Without it the surface's own "
               "style is used (its PictureStyle value; sections when it has none). The "
               "metafile always holds the sections; an SVG of a shaded picture holds the "
               "shading as an embedded PNG under the section lines.",
     .apply = StoreStyle},
    {.name = "--cut-faces",
     .argument = "",
     .section = S::Outputs,
     .role = Role::Drawing,
     .help = "shaded: draw where the region or the clipping cuts the solid (F < 0)",
     .manual = "In a shaded picture, draw the faces where the region's bound or the clipping "
               "shape cuts the solid (where F < 0) in a flat colour of their own, so that the "
               "inside shows.",
     .apply = StoreCutFaces},
    // Solid and sheets.
    {.name = "--stl",
     .argument = "FILE",
     .section = S::Solid,
     .role = Role::Setting,
     .help = "the boundary of the solid where F < 0 inside the plot's region\n"
             "(box or sphere), clipping and inversion applied: a closed mesh",
     .manual = "Write the boundary of the solid where F < 0, inside the plot's region (the "
               "box, or the ball of the sphere with --region sphere), with the clipping and "
               "its inversion applied as in the plot: a closed, consistently oriented triangle "
               "mesh with its normals outward, to print. STL is binary in single precision; "
               "OBJ keeps every digit; PLY is binary with double-precision coordinates; 3MF "
               "(a ZIP package of XML, the format slicers prefer) says millimetres. Each "
               "coordinate is the world's times --mesh-scale.",
     .apply = StoreText,
     .text = &R::stlFile,
     .expected = "a file name"},
    {.name = "--obj",
     .argument = "FILE",
     .section = S::Solid,
     .role = Role::Setting,
     .help = "",
     .manual = "",
     .apply = StoreText,
     .text = &R::objFile,
     .expected = "a file name"},
    {.name = "--ply",
     .argument = "FILE",
     .section = S::Solid,
     .role = Role::Setting,
     .help = "",
     .manual = "",
     .apply = StoreText,
     .text = &R::plyFile,
     .expected = "a file name"},
    {.name = "--3mf",
     .argument = "FILE",
     .section = S::Solid,
     .role = Role::Setting,
     .help = "",
     .manual = "",
     .apply = StoreText,
     .text = &R::threeMfFile,
     .expected = "a file name"},
    {.name = "--sections-svg",
     .argument = "FILE",
     .section = S::Solid,
     .role = Role::Setting,
     .help = "every cross section of the plot as a sheet to cut: one SVG\n"
             "group per plane, outlines in millimetres, its number engraved",
     .manual = "Write every cross section of the plot as a sheet to cut: one SVG group per "
               "plane, with the id section-N and the plane's depth, its outline as closed "
               "paths in millimetres (red) and its number on every piece (blue, to engrave), "
               "so that the sheets can be stacked in order. Hidden lines play no part.",
     .apply = StoreText,
     .text = &R::sectionsSvgFile,
     .expected = "a file name"},
    {.name = "--sections-dxf",
     .argument = "FILE",
     .section = S::Solid,
     .role = Role::Setting,
     .help = "the same sheets as DXF for laser cutters: closed polylines in\n"
             "millimetres on layer CUT, numbers as single strokes on ENGRAVE",
     .manual = "Write the same sheets as a DXF drawing (AutoCAD 2000) for laser cutters, in "
               "millimetres ($INSUNITS): every outline a closed LWPOLYLINE on the layer CUT, "
               "the plane's number on every piece as single-stroke lines on the layer ENGRAVE, "
               "so that no font is needed. Planes that miss the solid take no room.",
     .apply = StoreText,
     .text = &R::sectionsDxfFile,
     .expected = "a file name"},
    {.name = "--sections-axis",
     .argument = "x|y|z|view",
     .section = S::Solid,
     .role = Role::Setting,
     .help = "the planes of the sheets: across the x, y or z axis (z: horizontal\n"
             "slices from the bottom up), or as the view draws them (default view)",
     .manual = "",
     .apply = StoreSheetAxis},
    {.name = "--mesh-cells",
     .argument = "N",
     .section = S::Solid,
     .role = Role::Setting,
     .help = "cells along the region's longest side (mesh) or along a plane\n"
             "(sheets), {min} to {max}, default {default}",
     .manual = "",
     .apply = StoreCount,
     .count = &R::meshCells,
     .limits = kCells,
     .expected = "a whole number from {min} to {max}"},
    {.name = "--mesh-solid",
     .argument = "negative|positive",
     .section = S::Solid,
     .role = Role::Setting,
     .help = "the side of F = 0 that is solid, default negative (F < 0)",
     .manual = "The side of F = 0 that is solid: where F < 0 (negative, the default) or where "
               "F >= 0 (positive).",
     .apply = StoreSolidSide},
    {.name = "--mesh-thickness",
     .argument = "T",
     .section = S::Solid,
     .role = Role::Setting,
     .help = "instead, a shell of thickness T (world units) about F = 0",
     .manual = "Instead of one side, a shell of thickness T (in the equation's units) about "
               "F = 0, for sheets such as the gyroid; the distance to the surface is estimated "
               "as |F| / |grad F|.",
     .apply = StoreReal,
     .real = &R::meshThickness,
     .limits = {0, kMaxMeshThickness, 0},
     .expected = "a thickness from {min} (none) to {max} in world units"},
    {.name = "--mesh-scale",
     .argument = "MM",
     .section = S::Solid,
     .role = Role::Setting,
     .help = "millimetres per world unit in the mesh files, default {default}",
     .manual = "Millimetres per world unit in the mesh files, all four formats: STL, OBJ and "
               "PLY carry no unit and slicers read them as millimetres, so at the default one "
               "world unit prints as one millimetre.",
     .apply = StoreReal,
     .real = &R::meshScale,
     .limits = {kMinMeshScale, kMaxMeshScale, kDefaultMeshScale},
     .expected = "millimetres per unit from {min} to {max}"},
    {.name = "--sheet-scale",
     .argument = "MM",
     .section = S::Solid,
     .role = Role::Setting,
     .help = "millimetres per world unit in the sheets, default {default}",
     .manual = "",
     .apply = StoreReal,
     .real = &R::sheetScale,
     .limits = {kMinSheetScale, kMaxSheetScale, kDefaultSheetScale},
     .expected = "millimetres per unit from {min} to {max}"},
    // Turntable.
    {.name = "--png-pattern",
     .argument = "PATTERN",
     .section = S::Turntable,
     .role = Role::Drawing,
     .help = "writes each frame as PNG; PATTERN holds one %d-style number,\n"
             "e.g. out-%03d.png gives out-000.png, out-001.png, ...",
     .manual = "Write each frame as PNG to the file name PATTERN gives with the frame's "
               "number: it holds exactly one number conversion of the form %d, %i, %5d or "
               "%03d (a zero flag and a width of at most two digits), and may hold %% for a "
               "percent sign. Anything else is refused.",
     .apply = StorePattern},
    {.name = "--frames",
     .argument = "N",
     .section = S::Turntable,
     .role = Role::Drawing,
     .help = "N frames, {min} to {max}, numbered from 0",
     .manual = "",
     .apply = StoreCount,
     .count = &R::frames,
     .limits = {1, kMaxFrames, 0},
     .expected = "a whole number from {min} to {max}"},
    {.name = "--turn",
     .argument = "DEG",
     .section = S::Turntable,
     .role = Role::Drawing,
     .help = "frame k turns Z Rotate by k * DEG / N (default 360: a full turn)",
     .manual = "Frame k is drawn with Z Rotate turned by k * DEG / N degrees; the default, "
               "360, is a whole turn whose last frame is one step before the first.",
     .apply = StoreTurn,
     .real = &R::turnDegrees,
     .expected = "a number of degrees"},
    {.name = "--animate",
     .argument = "Ck=A..B",
     .section = S::Turntable,
     .role = Role::Drawing,
     .help = "frame k sets constant Ck to A + k * (B - A) / (N - 1), from A to B;\n"
             "Ck alone takes the range kept with the surface; --turn may turn too",
     .manual = "Frame k is drawn with the constant Ck (C1 to C8) set to A + k * (B - A) / "
               "(N - 1), so that the first frame has A and the last B; each frame is the "
               "picture a single render with that --ck gives. Ck alone takes the slider range "
               "kept with the surface (its CkMin and CkMax). Together with --turn, each frame "
               "is turned as well.",
     .apply = StoreAnimate},
    {.name = "--video",
     .argument = "FILE",
     .section = S::Turntable,
     .role = Role::Drawing,
     .help = "instead of --png-pattern, the frames as one video: .mp4 (H.264),\n"
             ".webm (VP9) or .gif, by the suffix",
     .manual = "Instead of --png-pattern, write the frames as one video file, its format "
               "from the suffix: .mp4 is H.264 in yuv420p (for every player and web page), "
               ".webm is VP9, .gif is a looping GIF with a palette made from each frame (its "
               "pixels exact when it has at most 256 colours). MP4 and WebM need an even width "
               "and height. The frames are encoded as they are drawn, and the file is put in "
               "place only when it is whole: a failed or stopped run leaves a file of that "
               "name as it was.",
     .apply = StoreVideo,
     .expected = "a file name ending in .mp4, .webm or .gif"},
    {.name = "--fps",
     .argument = "N",
     .section = S::Turntable,
     .role = Role::Drawing,
     .help = "frames a second of --video, {min} to {max}, default {default}",
     .manual = "",
     .apply = StoreCount,
     .count = &R::videoFps,
     .limits = {1, kMaxVideoFps, kDefaultVideoFps},
     .expected = "a whole number from {min} to {max}"},
    {.name = "--quality",
     .argument = "Q",
     .section = S::Turntable,
     .role = Role::Drawing,
     .help = "the codec's rate factor, lower is better: .mp4 0 to 51 (default 12),\n"
             ".webm 0 to 63 (default 10); a GIF has none",
     .manual = "The quality of --video as the codec's constant rate factor, lower is better "
               "and larger: for .mp4 from 0 (lossless) to 51, default 12; for .webm from 0 to "
               "63, default 10. A GIF has no quality to set.",
     .apply = StoreQuality,
     .limits = {0, 63, 0},
     .expected = "a whole number from {min} to {max}"},
    {.name = "--verbose",
     .argument = "",
     .section = S::Turntable,
     .role = Role::Drawing,
     .help = "print each frame's name and values (Z Rotate, the constant)",
     .manual = "Print each frame's name and what it was drawn with (its Z Rotate when it "
               "turns, the animated constant's value as a decimal) on standard error as it is "
               "done.",
     .apply = StoreVerbose},
    // Replaying.
    {.name = "--replay",
     .argument = "METAFILE",
     .section = S::Replaying,
     .role = Role::Setting,
     .help = "draw a recorded picture into --png or --svg instead of plotting",
     .manual = "Draw a recorded picture into --png or --svg instead of plotting; it takes no "
               "surface options.",
     .apply = StoreAction,
     .text = &R::actionArgument,
     .action = Action::Replay,
     .expected = "a file name"},
    // Store commands.
    {.name = "--import-reg",
     .argument = "FILE",
     .section = S::Store,
     .role = Role::Store,
     .help = "read a .reg file into the library",
     .manual = "",
     .apply = StoreAction,
     .text = &R::actionArgument,
     .action = Action::ImportReg,
     .expected = "a file name"},
    {.name = "--export-reg",
     .argument = "FILE",
     .section = S::Store,
     .role = Role::Store,
     .help = "save the library as a .reg file",
     .manual = "",
     .apply = StoreAction,
     .text = &R::actionArgument,
     .action = Action::ExportReg,
     .expected = "a file name"},
    {.name = "--list-surfaces",
     .argument = "",
     .section = S::Store,
     .role = Role::Store,
     .help = "list the names of the stored surfaces",
     .manual = "",
     .apply = StoreAction,
     .action = Action::ListSurfaces},
    {.name = "--show-surface",
     .argument = "NAME",
     .section = S::Store,
     .role = Role::Store,
     .help = "show every value of one stored surface",
     .manual = "",
     .apply = StoreAction,
     .text = &R::actionArgument,
     .action = Action::ShowSurface,
     .expected = "a surface name"},
    {.name = "--restore-surface",
     .argument = "NAME",
     .section = S::Store,
     .role = Role::Store,
     .help = "put a built-in surface back as shipped; the others stay",
     .manual = "Put the surface NAME of the shipped library back as it was shipped (from "
               "orvane.reg), the ranges kept for its constants included; the other surfaces "
               "and the current surface stay as they are.",
     .apply = StoreAction,
     .text = &R::actionArgument,
     .action = Action::RestoreSurface,
     .expected = "a surface name"},
    // Other.
    {.name = "--help",
     .argument = "",
     .section = S::Other,
     .role = Role::Action,
     .help = "show the options and exit",
     .manual = "",
     .apply = StoreAction,
     .action = Action::Help},
    {.name = "-h",
     .argument = "",
     .section = S::Other,
     .role = Role::Action,
     .help = "",
     .manual = "",
     .apply = StoreAction,
     .action = Action::Help},
    {.name = "--version",
     .argument = "",
     .section = S::Other,
     .role = Role::Action,
     .help = "show the version and exit",
     .manual = "",
     .apply = StoreAction,
     .action = Action::Version},
};

}  // namespace

// The span refers to the table itself, which lives as long as the program, so callers may keep it
// and the addresses of its rows. The rows come in the order written above.
std::span<const RenderOptionRow> RenderOptionRows() { return kRows; }

// Compares the whole name, dashes included, so "--siz" or "--size=640x480" finds nothing and a
// value must be split off beforehand. Returns null for an unknown name; a found row is never to be
// freed.
const RenderOptionRow* FindRenderOption(const std::string& name) {
  for (const RenderOptionRow& row : kRows)
    if (name == row.name) return &row;
  return nullptr;
}

// The text is a parameter of its own so that the help, the manual and the expected text can all be
// filled from the same row. It must not be null, as a string is made from it.
std::string FilledText(const RenderOptionRow& row, const char* text) {
  std::string out = text;
  // The numbers are taken from the row each time, so changing a limit in the table changes the
  // texts with it. A mark used in a row that sets no limits would show whatever the limits are
  // initialised to.
  const struct {
    const char* mark;
    double value;
  } marks[] = {
      {"{min}", row.limits.min}, {"{max}", row.limits.max}, {"{default}", row.limits.initial}};
  for (const auto& m : marks) {
    const std::string mark = m.mark;
    // Repeats until the mark is gone, since a text may use it more than once. It ends because a
    // number from Decimal never contains a mark. For --quality, "from {min} to {max}" becomes
    // "from 0 to 63".
    for (size_t at; (at = out.find(mark)) != std::string::npos;)
      out.replace(at, mark.size(), Decimal(m.value));
  }
  return out;
}

// The counterpart of the appliers for options that a PlotField describes: the form picks the
// parser, and the result is one queued change for the field. The problem is returned without the
// option's name, which is left to the caller to add.
std::string ApplyFieldOption(const PlotField& f, bool off, const std::string& text,
                             RenderOptions& options) {
  Change change;
  switch (f.form) {
    // Such a field has no option of its own. SetField goes by the kind and not by this form, so
    // --set is not stopped here.
    case OptionForm::None:
      return "not an option";
    case OptionForm::Text:
      // Unlike StoreText, this accepts an empty text, because a text field of the record may be
      // cleared.
      change = Assign(f.text, text);
      break;
    case OptionForm::Real:
      // Returns at once on a problem, since change is then still empty and calling it later would
      // throw.
      if (std::string problem = RealChange(f.real, text, change); !problem.empty()) return problem;
      break;
    // These four forms differ only in how the text is read. They all end in one 32-bit field, so
    // DwordOptionValue tells them apart and the assignment is shared.
    case OptionForm::Count:
    case OptionForm::Flag:
    case OptionForm::Color:
    case OptionForm::Choice: {
      std::uint32_t v = 0;
      if (std::string problem = DwordOptionValue(f, off, text, v); !problem.empty()) return problem;
      change = Assign(f.dword, v);
      break;
    }
  }
  // Reached only with a change set, so a refused value queues nothing. Appending keeps the order
  // of the calls, and RenderFrames adds each frame's own turn and constant behind these, so that
  // its turn is meant to add to a Z rotation given as an option.
  options.changes.push_back(change);
  return "";
}
