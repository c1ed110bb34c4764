// orvane-render's option table: every option --help and the manual page list is one the
// parser takes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/render_options.h"

namespace {

// Walks the option table that --help is built from and feeds each spelling to the parser by
// itself. Other errors are allowed, since "1" is not a valid value for every option; only "unknown
// option" means table and parser disagree.
TEST(RenderOptions, EveryListedOptionIsUnderstood) {
  int listed = 0;
  for (const OptionSection& section : RenderOptionSections()) {
    for (const OptionEntry& entry : section.entries) {
      for (const OptionName& name : entry.names) {
        RenderOptions options;
        std::string error;
        std::vector<std::string> args = {name.name};
        if (!name.argument.empty()) args.push_back("1");
        ParseRenderOptions(args, options, error);
        EXPECT_EQ(error.find("unknown option"), std::string::npos) << name.name << ": " << error;
        ++listed;
      }
    }
  }
  // Without this floor an empty table would pass, because the loops above would check nothing.
  EXPECT_GT(listed, 50);
}

TEST(RenderOptions, FieldOptionsChangeTheirField) {
  RenderOptions options;
  std::string error;
  ASSERT_EQ(ParseRenderOptions({"--planes", "80", "--no-hidden", "--clip=sphere", "--region",
                                "sphere", "--line-color", "#FF0000", "--c8", "C1*2", "--scale",
                                "0.5", "--png", "x.png"},
                               options, error),
            0)
      << error;
  PlotParameters p;
  // The parser only queues changes; they take effect when applied in order to a record, here a
  // default one.
  for (const auto& change : options.changes) change(p);
  EXPECT_EQ(p.nZPlanes, 80u);
  EXPECT_EQ(p.RemoveHidden, 0u);
  EXPECT_EQ(p.ClipMode, 3u);
  EXPECT_EQ(p.UseSpherical, 1u);
  // #FF0000 is red first, while the record keeps 0x00BBGGRR, so red lands in the low byte.
  EXPECT_EQ(p.LineColor, 0x0000FFu);
  EXPECT_EQ(p.C8, "C1*2");
  EXPECT_EQ(p.PlotScale, 0.5);
  EXPECT_EQ(CheckPlotParameters(p), "");
  p.PlotScale = 2;
  EXPECT_EQ(CheckPlotParameters(p), "the plot scale must be from 0.01 to 1, not 2");
  EXPECT_EQ(options.engine.math, kProgramEngineOptions.math);
}

}  // namespace
