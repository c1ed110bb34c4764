/*
 * Reads engine options and describes them from a single table, so the parser, the help and the
 * manual work on the same rows. ParseEngineOption finds a row by name and stores the value;
 * EngineOptionEntries walks the rows and adds the default to their texts. A row is a count or a
 * choice, and a non-null count pointer is what tells them apart. For a choice, the position of a
 * word in the row's argument text is the link: choose receives it, chosen returns it, and
 * ChoiceWords turns it back into the word.
 */
#include "options/engine_options.h"

#include "options/number_text.h"

namespace {

// A choice's default is found backwards: chosen gives a position, which indexes the words of the
// argument, so it must stay below the number of words. For --math the program's defaults hold
// Fast, chosen returns 1, and "exact|fast" yields "fast".
std::string DefaultOf(const EngineOption& o) {
  if (o.count != nullptr) return std::to_string(kProgramEngineOptions.*o.count);
  return ChoiceWords(o.argument)[o.chosen(kProgramEngineOptions)];
}

// The words of the choices, in the order of their arguments.
void ChooseMath(PlotEngineOptions& o, unsigned word) {
  // Word 0 is "exact", as in the row's argument. Reordering the words there means changing both
  // this function and ChosenMath, or the option would store one thing and the help name another.
  o.math = word == 0 ? PlotMath::Exact : PlotMath::Fast;
}
// The inverse of ChooseMath: storing word 1 and asking here must give 1 again.
unsigned ChosenMath(const PlotEngineOptions& o) { return o.math == PlotMath::Exact ? 0 : 1; }
void ChooseEngine(PlotEngineOptions& o, unsigned word) {
  // The fast engine is word 0 here, whereas fast arithmetic is word 1 of --math: each pair follows
  // its own row's order.
  o.engine = word == 0 ? PlotEngine::Fast : PlotEngine::Reference;
}
unsigned ChosenEngine(const PlotEngineOptions& o) { return o.engine == PlotEngine::Fast ? 0 : 1; }
void ChooseCrossings(PlotEngineOptions& o, unsigned word) {
  // Word 0, "refined", turns on following a sign change to its zero; word 1 is "sign".
  o.crossings = word == 0 ? PlotCrossings::Refined : PlotCrossings::Sign;
}
unsigned ChosenCrossings(const PlotEngineOptions& o) {
  return o.crossings == PlotCrossings::Refined ? 0 : 1;
}
void ChooseLines(PlotEngineOptions& o, unsigned word) {
  o.lines = word == 0 ? PlotLines::Smooth : PlotLines::Pixel;
}
unsigned ChosenLines(const PlotEngineOptions& o) { return o.lines == PlotLines::Smooth ? 0 : 1; }
void ChooseSights(PlotEngineOptions& o, unsigned word) {
  // Three words, so two tests: 0 walk, 1 grid, and what remains is auto. A fourth word would land
  // on Auto until it got a test of its own, here and in ChosenSights.
  o.sights = word == 0 ? PlotSights::Walk : word == 1 ? PlotSights::Grid : PlotSights::Auto;
}
unsigned ChosenSights(const PlotEngineOptions& o) {
  return o.sights == PlotSights::Walk ? 0 : o.sights == PlotSights::Grid ? 1 : 2;
}
// The member is a plain bool, so the position is turned round: word 0, "on", stores true, and
// ChosenPrune maps true back to 0.
void ChoosePrune(PlotEngineOptions& o, unsigned word) { o.prune = word == 0; }
unsigned ChosenPrune(const PlotEngineOptions& o) { return o.prune ? 0 : 1; }

}  // namespace

// A row sets either count with min and max, or choose with chosen; what it leaves out stays null
// or zero, and the readers rely on that. The designated initialisers must keep the order in which
// EngineOption declares its members. Help lines are broken by hand, since UsageText splits at '\n'
// but does not wrap help: 25 columns come before the text, so 54 characters fill a line of 79.
const EngineOption kEngineOptions[] = {
    {.option = "--threads",
     .argument = "N",
     .min = 0,
     .max = kMaxPlotThreads,
     .count = &PlotEngineOptions::threads,
     .help = "threads that compute the plot, 0 one per core",
     .manual = "Threads that compute the plot; 0 starts one per core. The picture does not "
               "depend on the number of threads."},
    {.option = "--math",
     .argument = "exact|fast",
     .choose = ChooseMath,
     .chosen = ChosenMath,
     .help = "exact: every value as the equation's point-by-point evaluation,\n"
             "with walked sights the reference picture; fast: vectorised\n"
             "functions, which may move the odd segment; with --sights auto\n"
             "fast also takes grid sights",
     .manual = "exact evaluates every value exactly as the equation's point-by-point "
               "evaluation does, so that with walked sights (--sights walk, or auto) the "
               "picture is byte for byte that of the reference engine; fast takes sin, exp "
               "and the other functions from a vectorised library within about 2 units in "
               "the last place, which may move the odd segment. With --sights auto, fast "
               "also switches the hidden-line test to grid sights, which changes more of the "
               "picture than the arithmetic does (see --sights)."},
    {.option = "--engine",
     .argument = "fast|reference",
     .choose = ChooseEngine,
     .chosen = ChosenEngine,
     .help = "reference: one thread, point by point, the picture that\n"
             "defines the others (slow)",
     .manual = "reference draws with the straightforward engine on one thread, point by "
               "point: the picture that defines the others, and much slower. A surface whose "
               "equation uses rand is always drawn that way, since its values depend on the "
               "order of evaluation."},
    {.option = "--crossings",
     .argument = "refined|sign",
     .choose = ChooseCrossings,
     .chosen = ChosenCrossings,
     .help = "refined: each sign change of F followed to its zero, no line\n"
             "at a pole or jump; sign: a line wherever F changes sign",
     .manual = "refined follows every sign change of F along its cell edge to the zero there, "
               "so a line passes through the zero to a small fraction of a pixel; where F "
               "changes sign without a zero (a pole such as that of tan x, or a jump such as "
               "that of floor) no line is drawn. sign draws a line wherever F changes sign "
               "between neighbouring samples."},
    {.option = "--lines",
     .argument = "smooth|pixel",
     .choose = ChooseLines,
     .chosen = ChosenLines,
     .help = "smooth: sub-pixel lines, anti-aliased; pixel: whole-pixel lines.\n"
             "--crossings sign --lines pixel is the reference picture",
     .manual = "smooth draws the lines through the crossings with sub-pixel points, "
               "anti-aliased, one polyline per piece of a contour; the metafile records them in "
               "an extension that older readers skip. pixel draws between whole pixels. With "
               "--crossings sign --lines pixel the picture is the reference one, and the "
               "metafile that of the reference engine."},
    {.option = "--sights",
     .argument = "walk|grid|auto",
     .choose = ChooseSights,
     .chosen = ChosenSights,
     .help = "the hidden-line test: walk: F along each end point's line of\n"
             "sight, the reference's test; grid: the samples of the planes\n"
             "before, no further F, an approximation that may hide or show\n"
             "some segments at outlines; auto: walk with --math exact, grid\n"
             "with --math fast",
     .manual = "How the hidden-line test looks along the line of sight of a line's end. walk "
               "evaluates F at samples along it, as the reference engine does: with --math "
               "exact the picture is byte for byte the reference one. grid takes the line "
               "of sight at the samples of the planes drawn before, so the test asks no "
               "further values of F (one at a few crossings of contours), whatever the "
               "number of planes; it is an approximation of the walk (the clipping is asked "
               "at grid points, and a contour's crossing takes the answer of a grid point "
               "beside it), so some segments at the outlines are hidden or shown otherwise. "
               "auto walks with --math exact and takes grid sights with --math fast. The "
               "reference engine always walks."},
    {.option = "--prune",
     .argument = "on|off",
     .choose = ChoosePrune,
     .chosen = ChosenPrune,
     .help = "on: F is not sampled where its bounds over a tile of a plane\n"
             "prove its sign; the picture is the same either way",
     .manual = "on bounds F over tiles of each plane (and blocks of a mesh) by interval "
               "arithmetic and samples it only where the bounds do not prove its sign; the "
               "picture, the metafile and the mesh are byte for byte those of off, which "
               "samples every point."},
};
// Taken here, where the array's bound is known; the header declares the array without one, so
// users elsewhere need this count to loop over it.
const std::size_t kEngineOptionCount = std::size(kEngineOptions);

const EngineOption* FindEngineOption(const std::string& name) {
  // The name must match in full, dashes included: "threads" finds nothing. The pointer returned
  // leads into the static table, so it stays valid and is not to be freed.
  for (const EngineOption& o : kEngineOptions)
    if (name == o.option) return &o;
  return nullptr;
}

EngineOptionResult ParseEngineOption(const std::string& name, const std::string& value,
                                     PlotEngineOptions& options) {
  EngineOptionResult result;
  const EngineOption* o = FindEngineOption(name);
  // An unknown name leaves error empty as well, so Bad() is false for it; a caller has to look at
  // matched to tell it from a value that was taken.
  if (o == nullptr) return result;
  // Set before the value is read, so that a bad value is still reported as belonging to this
  // option.
  result.matched = true;
  if (o->count != nullptr) {
    std::uint32_t n = 0;
    // The number goes to a local first, so a refused value leaves options as they were.
    if (!ParseCount(value, o->min, o->max, n)) {
      result.error = name + ": expected a number from " + std::to_string(o->min) + " to " +
                     std::to_string(o->max) + ", got \"" + value + "\"";
      return result;
    }
    // The row's member pointer picks the field, so a further count option needs no new branch
    // here.
    options.*o->count = n;
    return result;
  }
  const std::vector<std::string> words = ChoiceWords(o->argument);
  // Words are compared whole and with their case, so "Exact" or "ex" is refused; the index of the
  // match is the position choose expects.
  for (unsigned w = 0; w < words.size(); ++w) {
    if (value == words[w]) {
      o->choose(options, w);
      return result;
    }
  }
  // Reached when no word matched, e.g. --math: expected exact or fast, got "quick".
  result.error = name + ": expected " + Alternatives(words) + ", got \"" + value + "\"";
  return result;
}

std::vector<OptionEntry> EngineOptionEntries() {
  std::vector<OptionEntry> entries;
  for (const EngineOption& o : kEngineOptions) {
    const std::string d = DefaultOf(o);
    // The default follows the last line of a help text of several lines, but becomes a sentence of
    // its own in the manual: "(default 0)" and "The default is 0." for --threads.
    entries.push_back({{{o.option, o.argument}},
                       std::string(o.help) + " (default " + d + ")",
                       std::string(o.manual) + " The default is " + d + "."});
  }
  return entries;
}
