// The field table: its rows agree with the record and the engine, and the checks made
// from them (limits, store resets, --show-surface's texts).

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <set>
#include <string>

#include "plot/plot.h"
#include "settings/plot_parameters.h"

namespace {

using P = PlotParameters;

// The sets catch names and options used twice, since insert reports false for a string already
// there. A row with OptionForm::None leaves the loop body early, after its name has been counted,
// so the size compared with kPlotFieldCount at the end still covers it.
TEST(PlotFields, EveryRowNamesOneMemberOfItsKindAndAnOptionOfItsForm) {
  std::set<std::string> names, options;
  for (const PlotField& f : kPlotFields) {
    SCOPED_TRACE(f.name);
    EXPECT_TRUE(names.insert(f.name).second);
    // Each comparison adds 0 or 1, so the sum counts the member pointers a row fills in. The
    // switch below sees only that the pointer of the row's kind is there; a row that also set a
    // second one would pass it and is caught here with a sum of 2.
    const int set = (f.text != nullptr) + (f.real != nullptr) + (f.dword != nullptr);
    EXPECT_EQ(set, 1);
    switch (f.kind) {
      case FieldKind::Text:
        EXPECT_NE(f.text, nullptr);
        break;
      case FieldKind::Real:
        EXPECT_NE(f.real, nullptr);
        break;
      case FieldKind::Dword:
        EXPECT_NE(f.dword, nullptr);
        break;
    }
    // Member pointers have no order: each is compared with the rows after it.
    for (const PlotField* g = &f + 1; g != std::end(kPlotFields); ++g) {
      if (f.kind != g->kind) continue;
      // Two null member pointers compare equal, so without the null test any two Real rows would
      // count as sharing a text member.
      EXPECT_FALSE(f.text != nullptr && f.text == g->text) << g->name;
      EXPECT_FALSE(f.real != nullptr && f.real == g->real) << g->name;
      EXPECT_FALSE(f.dword != nullptr && f.dword == g->dword) << g->name;
    }
    if (f.outside != OutOfRange::None) {
      EXPECT_LE(f.min, f.max);
      EXPECT_NE(f.kind, FieldKind::Text);
      EXPECT_STRNE(f.what, "");
    }
    if (f.form == OptionForm::None) continue;
    // rfind with position 0 can match only at the start, so this tests for a prefix: "--x" gives
    // 0, "x--" gives npos.
    EXPECT_EQ(std::string(f.option).rfind("--", 0), 0u);
    EXPECT_TRUE(options.insert(f.option).second);
    switch (f.form) {
      case OptionForm::Text:
        EXPECT_EQ(f.kind, FieldKind::Text);
        break;
      case OptionForm::Real:
        EXPECT_EQ(f.kind, FieldKind::Real);
        break;
      case OptionForm::Flag:
        EXPECT_STREQ(f.argument, "");
        EXPECT_EQ(f.kind, FieldKind::Dword);
        break;
      case OptionForm::Choice:
        EXPECT_NE(std::string(f.argument).find('|'), std::string::npos);
        EXPECT_EQ(f.kind, FieldKind::Dword);
        break;
      default:
        EXPECT_EQ(f.kind, FieldKind::Dword);
    }
  }
  EXPECT_EQ(names.size(), static_cast<size_t>(kPlotFieldCount));
}

TEST(PlotFields, TheLimitsAreTheEngines) {
  const PlotField& scale = FieldOf(&P::PlotScale);
  EXPECT_EQ(scale.min, CPlot::kMinPlotScale);
  EXPECT_EQ(scale.max, CPlot::kMaxPlotScale);
  EXPECT_EQ(scale.outside, OutOfRange::Refuse);
  const PlotField& planes = FieldOf(&P::nZPlanes);
  EXPECT_EQ(planes.min, CPlot::kMinPlanes);
  EXPECT_EQ(planes.max, CPlot::kMaxPlanes);
  EXPECT_EQ(planes.outside, OutOfRange::Refuse);
  EXPECT_EQ(LimitsText(scale), "0.01 to 1");
  EXPECT_EQ(LimitsText(planes), "2 to 1000");
  EXPECT_EQ(LimitsText(FieldOf(&P::XMin)), "");
  // Comparing addresses shows that FindField and FieldOf return the same row of the table and not
  // a copy. The name is matched without regard to case, but in full: "Planes" is only a part of
  // nZPlanes and finds nothing.
  EXPECT_EQ(FindField("nzplanes"), &planes);
  EXPECT_EQ(FindField("Planes"), nullptr);
}

TEST(PlotFields, CheckRefusesTheFirstFieldOutsideItsLimits) {
  struct Case {
    double scale;
    std::uint32_t planes;
    const char* message;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // An empty message means accepted, and both ends of each range are. NaN compares false with
  // either limit, so a test for "below min or above max" would let it through. In the last case
  // both fields are out of range and only the scale is named, which fixes the order of the check.
  const Case cases[] = {
      {1, 50, ""},
      {0.01, 2, ""},
      {1, 1000, ""},
      {2, 50, "the plot scale must be from 0.01 to 1, not 2"},
      {0.001, 50, "the plot scale must be from 0.01 to 1, not 0.001"},
      {nan, 50, "the plot scale must be from 0.01 to 1, not nan"},
      {1, 5000, "the number of planes must be from 2 to 1000, not 5000"},
      {1, 1, "the number of planes must be from 2 to 1000, not 1"},
      {5, 0, "the plot scale must be from 0.01 to 1, not 5"},
  };
  for (const Case& c : cases) {
    P p;
    p.PlotScale = c.scale;
    p.nZPlanes = c.planes;
    p.ClipMode = 7;  // reset on a load, never refused
    EXPECT_EQ(CheckFieldLimits(p), c.message) << c.scale << " " << c.planes;
  }
}

TEST(PlotFields, ALoadResetsPlotModeAndAClipModeOutsideItsRange) {
  struct Case {
    std::uint32_t clip, mode, clipAfter;
  };
  // PlotMode becomes 0 whatever it was, even 1. ClipMode keeps 1 and 3, while 4 and 0xFFFFFFFF
  // fall back to 0; the last would be -1 if it were taken as signed and slip under an upper limit.
  const Case cases[] = {{0, 0, 0}, {3, 5, 3}, {1, 1, 1}, {4, 0, 0}, {0xFFFFFFFF, 9, 0}};
  for (const Case& c : cases) {
    P p;
    p.ClipMode = c.clip;
    p.PlotMode = c.mode;
    p.nZPlanes = 5000;  // refused by a check, kept by a load
    ResetOutOfRangeFields(p);
    EXPECT_EQ(p.ClipMode, c.clipAfter) << c.clip;
    EXPECT_EQ(p.PlotMode, 0u);
    EXPECT_EQ(p.nZPlanes, 5000u);
  }
}

TEST(PlotFields, TextsAreAsShowSurfacePrintsThem) {
  // ZRotate, LineColor and nZPlanes are not set here, so their expected texts, 70, 0x00000000 and
  // 50, are the defaults of a new record.
  P p;
  p.PlotScale = 0.01;
  p.BackgroundColor = 0xFFFFFF;
  p.PlotEquation = "x^2 - 1";
  EXPECT_EQ(FieldText(FieldOf(&P::PlotScale), p), "0.01");
  EXPECT_EQ(FieldText(FieldOf(&P::ZRotate), p), "70");
  EXPECT_EQ(FieldText(FieldOf(&P::BackgroundColor), p), "0x00FFFFFF");
  EXPECT_EQ(FieldText(FieldOf(&P::LineColor), p), "0x00000000");
  EXPECT_EQ(FieldText(FieldOf(&P::nZPlanes), p), "50");
  EXPECT_EQ(FieldText(FieldOf(&P::PlotEquation), p), "x^2 - 1");
}

}  // namespace
