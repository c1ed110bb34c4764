// orvane-render's option table: every option --help and the manual page list is one the
// parser takes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/render_option_rows.h"
#include "cli/render_options.h"

namespace {

// Each listed name is parsed on its own with fresh options, and only the text "unknown option"
// counts as a failure. The return code is ignored, because a lone option may still be refused for
// its value or for what is missing beside it.
TEST(RenderOptions, EveryListedOptionIsUnderstood) {
  int listed = 0;
  for (const OptionSection& section : RenderOptionSections()) {
    for (const OptionEntry& entry : section.entries) {
      for (const OptionName& name : entry.names) {
        RenderOptions options;
        std::string error;
        std::vector<std::string> args = {name.name};
        // The value need not suit the option: --clip refuses 1, but that refusal still shows that
        // the name is known.
        if (!name.argument.empty()) args.push_back("1");
        ParseRenderOptions(args, options, error);
        EXPECT_EQ(error.find("unknown option"), std::string::npos) << name.name << ": " << error;
        ++listed;
      }
    }
  }
  // Without a lower bound, an empty table would pass, since the loops would check nothing.
  EXPECT_GT(listed, 50);
}

TEST(RenderOptions, FieldOptionsChangeTheirField) {
  RenderOptions options;
  std::string error;
  ASSERT_EQ(ParseRenderOptions(
                {"--planes", "80", "--no-hidden", "--clip=sphere", "--region", "sphere",
                 "--line-color", "#FF0000", "--c8", "C1*2", "--scale", "0.5", "--png", "x.png"},
                options, error),
            0)
      << error;
  // The parser leaves field options as a list of changes, so they show only once applied to a
  // record, here one of default values.
  PlotParameters p;
  for (const auto& change : options.changes) change(p);
  EXPECT_EQ(p.nZPlanes, 80u);
  EXPECT_EQ(p.RemoveHidden, 0u);
  EXPECT_EQ(p.ClipMode, 3u);
  EXPECT_EQ(p.UseSpherical, 1u);
  // The option is written red first, the field holds 0x00BBGGRR: #FF0000 becomes 0x0000FF.
  EXPECT_EQ(p.LineColor, 0x0000FFu);
  EXPECT_EQ(p.C8, "C1*2");
  EXPECT_EQ(p.PlotScale, 0.5);
  EXPECT_EQ(CheckPlotParameters(p), "");
  // The record passed just before, so the scale alone causes this message.
  p.PlotScale = 2;
  EXPECT_EQ(CheckPlotParameters(p), "the plot scale must be from 0.01 to 1, not 2");
  EXPECT_EQ(options.engine.math, kProgramEngineOptions.math);
}

// The numbers of the mesh and the sheets are refused outside the limits the mesher, the
// sheets and the Export dialog share, and taken at both ends; the help names them.
TEST(RenderOptions, MeshNumbersTakeTheSharedLimits) {
  struct Case {
    std::vector<std::string> args;
    const char* error;  // "" when taken
  };
  const Case kCases[] = {
      {{"--mesh-cells", "2"}, ""},
      {{"--mesh-cells", "1024"}, ""},
      {{"--mesh-cells", "1025"},
       "--mesh-cells: expected a whole number from 2 to 1024, got \"1025\""},
      {{"--mesh-thickness", "0"}, ""},
      {{"--mesh-thickness", "1000000"}, ""},
      {{"--mesh-thickness", "1e12"},
       "--mesh-thickness: expected a thickness from 0 (none) to 1000000 in world units, got "
       "\"1e12\""},
      {{"--mesh-thickness", "nan"}, "--mesh-thickness: expected a thickness"},
      {{"--sheet-scale", "0.001"}, ""},
      {{"--sheet-scale", "1e6"}, ""},
      {{"--sheet-scale", "1e-6"},
       "--sheet-scale: expected millimetres per unit from 0.001 to 1000000, got \"1e-6\""},
      {{"--sheet-scale", "1000001"}, "--sheet-scale: expected millimetres per unit"},
      {{"--defaults=1"}, "--defaults: takes no value"},
  };
  for (const Case& c : kCases) {
    RenderOptions options;
    std::string error;
    std::vector<std::string> args = c.args;
    // An output is named so that an accepted number is not refused for having nothing to write.
    args.insert(args.end(), {"--stl", "x.stl"});
    const int rc = ParseRenderOptions(args, options, error);
    const std::string expected = c.error;
    // The expected text is only a prefix, so a case may give just the start of a message. An empty
    // one matches any error, which is why the next check compares emptiness as well.
    EXPECT_EQ(error.substr(0, expected.size()), expected) << error;
    EXPECT_EQ(error.empty(), expected.empty()) << error;
    EXPECT_EQ(rc, expected.empty() ? 0 : 2) << c.args[0] << " " << c.args.back();
  }
  // Never parsed, so these are the values that hold when no option is given.
  RenderOptions options;
  EXPECT_EQ(options.meshCells, kDefaultMeshCells);
  EXPECT_EQ(options.sheetScale, kDefaultSheetScale);
  const std::string help = RenderUsage();
  EXPECT_NE(help.find("(sheets), 2 to 1024, default 128"), std::string::npos) << help;
  EXPECT_NE(help.find("millimetres per world unit in the sheets, default 10\n"), std::string::npos);
  EXPECT_NE(ManualText(RenderOptionSections()).find("a mesh of more than 20000000 triangles"),
            std::string::npos);
  EXPECT_STREQ(kMeshStatusTooManyTriangles, "The mesh would have more than 20000000 triangles");
}

// Every section starts with a row that has its own help: a row without help joins the
// entry before it, which must be of its own section.
TEST(RenderOptions, RowsThatJoinFollowARowOfTheirSection) {
  const RenderOptionRow* before = nullptr;
  for (const RenderOptionRow& row : RenderOptionRows()) {
    if (*row.help == '\0') {
      // Must stop the test here, as the next line dereferences the pointer.
      ASSERT_NE(before, nullptr) << row.name;
      EXPECT_EQ(before->section, row.section) << row.name;
    }
    // Compares addresses: of two rows with one name, the lookup can return only one, so the other
    // fails.
    EXPECT_EQ(FindRenderOption(row.name), &row) << "a name given twice: " << row.name;
    EXPECT_EQ(FindEngineOption(row.name), nullptr) << row.name;
    for (const PlotField& f : kPlotFields) {
      if (f.form == OptionForm::None) continue;
      EXPECT_STRNE(f.option, row.name);
    }
    // Moves on for rows without help too, so in a run of joined rows each is tied to its
    // neighbour's section, back to the row that has the help.
    before = &row;
  }
}

}  // namespace
