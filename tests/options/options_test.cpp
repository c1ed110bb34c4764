// The numbers of option values, the engine options, and the texts of --help and of the
// manual pages made from the option tables.

#include <gtest/gtest.h>

#include <string>

#include "options/engine_options.h"
#include "options/number_text.h"
#include "options/option_text.h"

namespace {

TEST(NumberText, CountsAreDecimalWithinTheirLimits) {
  struct Case {
    const char* text;
    bool ok;
    std::uint32_t value;
  };
  // Both limits are inclusive: 2 and 1000 pass, 1 and 1001 do not. Leading zeros are allowed and
  // do not mean octal, so "007" is 7. A sign, a space at either end, a fraction or a hex prefix
  // refuses the whole text.
  const Case cases[] = {
      {"50", true, 50},     {"2", true, 2},
      {"1000", true, 1000}, {"007", true, 7},
      {"1", false, 77},     {"1001", false, 77},
      {"0x10", false, 77},  {"-3", false, 77},
      {"1.5", false, 77},   {"", false, 77},
      {" 5", false, 77},    {"5 ", false, 77},
      {"+5", false, 77},    {"99999999999", false, 77},
  };
  for (const Case& c : cases) {
    // Refused rows expect 77 back, so they pass only if ParseCount leaves its output alone on
    // failure. The value lies within the limits but belongs to no accepted row, which keeps the
    // two outcomes apart.
    std::uint32_t v = 77;
    EXPECT_EQ(ParseCount(c.text, 2, 1000, v), c.ok) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
  // The widest limits still have to refuse 4294967296: it is 2^32, which would wrap to 0 and look
  // in range if it were narrowed to 32 bits before the check.
  std::uint32_t v = 0;
  EXPECT_TRUE(ParseCount("4294967295", 0, 4294967295u, v));
  EXPECT_EQ(v, 4294967295u);
  EXPECT_FALSE(ParseCount("4294967296", 0, 4294967295u, v));
}

TEST(NumberText, RealsAreFiniteDecimals) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  };
  // Unlike counts, reals may carry a plus sign. The standard strtod reads "inf", "nan", "0x10" and
  // a leading space, so these rows hold ParseReal to a stricter form; "1e999" is well formed but
  // too large for a double.
  const Case cases[] = {
      {"12", true, 12},   {"+1", true, 1},     {"-0.5", true, -0.5}, {"1e3", true, 1000},
      {"", false, 9},     {"1x", false, 9},    {"inf", false, 9},    {"nan", false, 9},
      {"0x10", false, 9}, {"1e999", false, 9}, {" 1", false, 9},
  };
  for (const Case& c : cases) {
    double v = 9;
    EXPECT_EQ(ParseReal(c.text, v), c.ok) << c.text;
    // Exact comparison works here because 12, 1, -0.5, 1000 and the untouched 9 are all
    // represented exactly in a double.
    EXPECT_EQ(v, c.value) << c.text;
  }
}

TEST(NumberText, ColoursAreStoredFormOrWebForm) {
  struct Case {
    const char* text;
    bool ok;
    std::uint32_t value;
  };
  // The web form has red first, the stored form has red in the lowest byte, so "#123456" turns
  // into 0x563412. Hex with 0x and plain decimals are already in stored form and keep their value,
  // up to 0xFFFFFF = 16777215.
  const Case cases[] = {
      {"#FF0000", true, 0x0000FF},
      {"#123456", true, 0x563412},
      {"0x00123456", true, 0x123456},
      {"255", true, 255},
      {"16777215", true, 0xFFFFFF},
      {"16777216", false, 1},
      {"0x01000000", false, 1},
      {"#12345", false, 1},
      {"#12345G", false, 1},
      {"", false, 1},
      {"0x", false, 1},
  };
  for (const Case& c : cases) {
    std::uint32_t v = 1;
    EXPECT_EQ(ParseColor(c.text, v), c.ok) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
}

TEST(EngineOptions, SetTheirValueOrSayWhatIsExpected) {
  struct Case {
    const char* name;
    const char* value;
    bool matched;
    const char* error;
  };
  // Three outcomes are covered: value taken (matched, no error), value refused (matched, with a
  // message quoting it), and a name that is not an engine option (not matched, no error). The last
  // includes "threads" without its dashes.
  const Case cases[] = {
      {"--threads", "4", true, ""},
      {"--math", "exact", true, ""},
      {"--engine", "reference", true, ""},
      {"--threads", "two", true, "--threads: expected a number from 0 to 256, got \"two\""},
      {"--threads", "257", true, "--threads: expected a number from 0 to 256, got \"257\""},
      {"--threads", "0x10", true, "--threads: expected a number from 0 to 256, got \"0x10\""},
      {"--threads", "", true, "--threads: expected a number from 0 to 256, got \"\""},
      {"--math", "quick", true, "--math: expected exact or fast, got \"quick\""},
      {"--engine", "slow", true, "--engine: expected fast or reference, got \"slow\""},
      {"--sights", "grid", true, ""},
      {"--sights", "walked", true, "--sights: expected walk, grid or auto, got \"walked\""},
      {"--size", "4", false, ""},
      {"threads", "4", false, ""},
  };
  for (const Case& c : cases) {
    PlotEngineOptions o = kProgramEngineOptions;
    const EngineOptionResult r = ParseEngineOption(c.name, c.value, o);
    EXPECT_EQ(r.matched, c.matched) << c.name << " " << c.value;
    EXPECT_EQ(r.error, c.error) << c.name << " " << c.value;
    EXPECT_EQ(r.Bad(), *c.error != '\0');
    // A refused value or an unknown name must leave all four fields as they were, so a caller can
    // go on using the options after an error.
    if (r.Bad() || !r.matched) {
      EXPECT_EQ(o.threads, kProgramEngineOptions.threads);
      EXPECT_EQ(o.math, kProgramEngineOptions.math);
      EXPECT_EQ(o.engine, kProgramEngineOptions.engine);
      EXPECT_EQ(o.sights, kProgramEngineOptions.sights);
    }
  }
  // One object goes through all these calls, which shows that setting one option keeps the others.
  // Fast is set after exact because it is the programs' default for math: on a fresh object that
  // call would change nothing.
  PlotEngineOptions o = kProgramEngineOptions;
  ParseEngineOption("--threads", "4", o);
  ParseEngineOption("--math", "exact", o);
  ParseEngineOption("--engine", "reference", o);
  EXPECT_EQ(o.threads, 4u);
  EXPECT_EQ(o.math, PlotMath::Exact);
  EXPECT_EQ(o.engine, PlotEngine::Reference);
  ParseEngineOption("--math", "fast", o);
  ParseEngineOption("--engine", "fast", o);
  EXPECT_EQ(o.math, PlotMath::Fast);
  EXPECT_EQ(o.engine, PlotEngine::Fast);
}

// auto is the sights of the arithmetic: walked with exact math, grid with fast.
TEST(EngineOptions, SightsAreWalkedOrGridAsAskedAndAutoFollowsTheMath) {
  struct Case {
    const char* sights;
    const char* math;
    bool grid;
  };
  const Case kCases[] = {
      {"walk", "exact", false}, {"walk", "fast", false},  {"grid", "exact", true},
      {"grid", "fast", true},   {"auto", "exact", false}, {"auto", "fast", true},
  };
  for (const Case& c : kCases) {
    PlotEngineOptions o = kProgramEngineOptions;
    // Sights are parsed before math on purpose: "auto" has to be resolved when GridSights is
    // called, not when it is parsed. For auto with exact, the math is still fast at this point,
    // yet the result must be false.
    EXPECT_FALSE(ParseEngineOption("--sights", c.sights, o).Bad());
    EXPECT_FALSE(ParseEngineOption("--math", c.math, o).Bad());
    EXPECT_EQ(o.GridSights(), c.grid) << c.sights << " " << c.math;
  }
  EXPECT_EQ(kProgramEngineOptions.sights, PlotSights::Auto);
  EXPECT_TRUE(kProgramEngineOptions.GridSights()) << "the programs' fast math";
  // Default-constructed options and kProgramEngineOptions differ in the sights they lead to, so
  // one cannot stand in for the other.
  EXPECT_FALSE(PlotEngineOptions{}.GridSights()) << "the reference picture walks";
}

TEST(EngineOptions, TheirTextsNameTheProgramsDefaults) {
  const std::string usage = UsageText({{"", "", "", EngineOptionEntries()}});
  EXPECT_NE(usage.find("  --threads N           "), std::string::npos) << usage;
  EXPECT_NE(usage.find("(default 0)"), std::string::npos) << usage;
  EXPECT_NE(usage.find("takes grid sights (default fast)"), std::string::npos) << usage;
  EXPECT_NE(usage.find("  --sights walk|grid|auto"), std::string::npos) << usage;
  EXPECT_NE(usage.find("with --math fast (default auto)"), std::string::npos) << usage;
  const std::string manual = ManualText({{"", "", "", EngineOptionEntries()}});
  EXPECT_NE(manual.find(".TP\n\\fB\\-\\-math\\fR \\fIexact|fast\\fR\n"), std::string::npos)
      << manual;
  // The same default appears in two forms: in parentheses at the end of the usage help, and as a
  // sentence of its own in the manual.
  EXPECT_NE(manual.find("The default is fast."), std::string::npos) << manual;
}

TEST(OptionText, UsagePutsTheHelpInItsColumn) {
  const std::vector<OptionSection> sections = {
      {"Things:",
       "Things",
       "",
       {{{{"--size", "WxH"}}, "image size", ""},
        {{{"--a-rather-long-option", "VALUE"}}, "below the names", ""},
        {{{"--two", ""}, {"--lines", ""}}, "first\nsecond", ""},
        {{{"--c1", "TEXT"},
          {"--c2", "TEXT"},
          {"--c3", "TEXT"},
          {"--c4", "TEXT"},
          {"--c5", "TEXT"},
          {"--c6", "TEXT"},
          {"--c7", "TEXT"},
          {"--c8", "TEXT"}},
         "wrapped",
         ""}}},
  };
  // Help starts after 25 characters: "  --size WxH" takes 12 and gets 13 spaces. The long option
  // takes 30, so its help moves to the next line. A newline in the help continues in the same
  // column. Seven of the --c names with their commas fill 78 characters; the eighth would make 88,
  // so it wraps, and the help follows the last line of names.
  EXPECT_EQ(UsageText(sections),
            "Things:\n"
            "  --size WxH             image size\n"
            "  --a-rather-long-option VALUE\n"
            "                         below the names\n"
            "  --two, --lines         first\n"
            "                         second\n"
            "  --c1 TEXT, --c2 TEXT, --c3 TEXT, --c4 TEXT, --c5 TEXT, --c6 TEXT, --c7 TEXT,\n"
            "  --c8 TEXT              wrapped\n");
}

TEST(OptionText, ManualEscapesForTroff) {
  const std::vector<OptionSection> sections = {
      {"",
       "Some",
       "Lines - and more.",
       {{{{"--x-min", "N"}, {"--no-axes", ""}}, "the box", ""},
        {{{"--dot", ""}}, "", ".starts with a dot, has a \\ backslash."}}},
  };
  // An entry without manual text falls back on its help, made into a sentence: "the box" becomes
  // "The box." Troff takes a line starting with a dot as a request, so \& goes before it; a
  // backslash is written \e and a hyphen \-.
  EXPECT_EQ(ManualText(sections),
            ".SS Some\n"
            "Lines \\- and more.\n"
            ".TP\n"
            "\\fB\\-\\-x\\-min\\fR \\fIN\\fR, \\fB\\-\\-no\\-axes\\fR\n"
            "The box.\n"
            ".TP\n"
            "\\fB\\-\\-dot\\fR\n"
            "\\&.starts with a dot, has a \\e backslash.\n");
}

TEST(OptionText, FieldEntriesComeFromTheRows) {
  const std::vector<OptionEntry> entries = FieldOptionEntries();
  // Returns a pointer into entries, so equal pointers below mean that two names share one entry,
  // not merely that their texts agree.
  auto find = [&](const std::string& name) -> const OptionEntry* {
    for (const OptionEntry& e : entries)
      for (const OptionName& n : e.names)
        if (n.name == name) return &e;
    return nullptr;
  };
  const OptionEntry* planes = find("--planes");
  ASSERT_NE(planes, nullptr);
  EXPECT_EQ(planes->help, "cross sections, 2 to 1000");
  EXPECT_EQ(planes->manual, "The number of cross sections, 2 to 1000.");
  ASSERT_NE(find("--scale"), nullptr);
  EXPECT_EQ(find("--scale")->help, "plot scale, 0.01 to 1");
  const OptionEntry* constants = find("--c1");
  ASSERT_NE(constants, nullptr);
  EXPECT_EQ(constants->names.size(), 8u);
  EXPECT_EQ(find("--c8"), constants);
  // Checked first because the comparison that follows would also hold if both names were missing
  // and both pointers null.
  ASSERT_NE(find("--no-axes"), nullptr);
  EXPECT_EQ(find("--no-axes"), find("--axes"));
  EXPECT_EQ(find("--sphere-x-center"), nullptr);  // SphereXCenter has no option of its own
  EXPECT_EQ(OffOption("--invert-clip"), "--no-invert-clip");
  // The bar-separated words become a list with "or" before the last one, the same wording as in
  // the engine option errors, such as "walk, grid or auto".
  EXPECT_EQ(Alternatives(ChoiceWords("none|function|box|sphere")), "none, function, box or sphere");
}

}  // namespace
