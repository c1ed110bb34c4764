// Contour pieces joined band by band (JoinContourBand, DrawContourBands), or coloured and
// planned (ColorContourBand, PlanContourBands, MakeContourChunk, DrawContourPlan), against
// the whole plane joined at once (DrawContourPlane): the same device calls for any split
// of the pieces into bands and of the runs into chunks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/plot/recording_plot.h"

namespace {

// The contour of f over a grid of w x h points, as the tracer hands it over: the pieces
// of each cell, row by row and cell by cell, their ends on numbered edges (horizontal
// edges even, vertical ones odd), a saddle split into two pieces. Each piece is kept with
// probability keep, as hidden lines leave some out.
std::vector<ContourSegment> GridContour(unsigned w, unsigned h, double (*f)(double, double),
                                        double keep, std::mt19937& random) {
  auto value = [&](unsigned c, unsigned r) { return f(c * 0.37, r * 0.41); };
  // The crossing on the edge from (c0, r0) to (c1, r1), if the sign changes there.
  struct End {
    bool at;
    double x, y;
    std::uint64_t edge;
  };
  auto crossing = [&](unsigned c0, unsigned r0, unsigned c1, unsigned r1) {
    const double a = value(c0, r0), b = value(c1, r1);
    if ((a >= 0) == (b >= 0)) return End{false, 0, 0, 0};
    const double t = a / (a - b);
    const bool vertical = c0 == c1;
    const unsigned c = std::max(c0, c1), r = std::max(r0, r1);
    return End{true, c0 + t * (double(c1) - c0), r0 + t * (double(r1) - r0),
               (std::uint64_t{r} * w + c) * 2 + (vertical ? 1 : 0)};
  };
  std::uniform_real_distribution<double> chance(0, 1);
  std::vector<ContourSegment> out;
  auto piece = [&](const End& a, const End& b) {
    if (chance(random) >= keep) return;
    out.push_back({a.x, a.y, b.x, b.y, a.edge, b.edge, a.x, a.y, 0});
  };
  for (unsigned r = 1; r < h; ++r)
    for (unsigned c = 1; c < w; ++c) {
      const End top = crossing(c - 1, r - 1, c, r - 1), bottom = crossing(c - 1, r, c, r);
      const End left = crossing(c - 1, r - 1, c - 1, r), right = crossing(c, r - 1, c, r);
      std::vector<End> ends;
      for (const End& e : {top, right, bottom, left})
        if (e.at) ends.push_back(e);
      if (ends.size() == 2) piece(ends[0], ends[1]);
      if (ends.size() == 4) {
        piece(ends[0], ends[1]);
        piece(ends[2], ends[3]);
      }
    }
  return out;
}

double Ripples(double x, double y) {
  return std::sin(x) * std::cos(y * 1.3) + 0.1 * std::sin(3 * x * y);
}
double Rings(double x, double y) { return std::cos(std::hypot(x - 6, y - 5) * 2.1) - 0.2; }

int Stripes(double x, double y, double) { return 1 + (int(x + y) / 5) % 3; }

std::vector<std::string> Whole(const std::vector<ContourSegment>& pieces, PlotLines lines) {
  RecordingPlot plot;
  plot.EngineOptions.lines = lines;
  plot.LogQueries = true;
  plot.Color = Stripes;
  plot.DrawContourPlane(pieces);
  return plot.Log;
}

std::vector<std::string> WithoutQueries(std::vector<std::string> log) {
  std::erase_if(log, [](const std::string& line) { return line.rfind("ColorAt ", 0) == 0; });
  return log;
}

std::vector<ContourBand> Join(const std::vector<ContourSegment>& pieces,
                              const std::vector<std::size_t>& cuts) {
  std::vector<ContourBand> bands(cuts.size() + 1);
  std::size_t from = 0;
  for (std::size_t b = 0; b < bands.size(); ++b) {
    const std::size_t to = b < cuts.size() ? cuts[b] : pieces.size();
    ContourJoinScratch scratch;
    JoinContourBand({pieces.begin() + from, pieces.begin() + to}, bands[b], scratch);
    from = to;
  }
  return bands;
}

// The bands coloured by Stripes, planned into about `chunks` chunks, the chunks made last
// first (as threads may finish them), and drawn. Returns the log, or "refused" when the
// plan was refused.
std::vector<std::string> Planned(const std::vector<ContourSegment>& pieces,
                                 const std::vector<std::size_t>& cuts, PlotLines lines,
                                 std::size_t chunks, ContourPlan& plan) {
  std::vector<ContourBand> bands = Join(pieces, cuts);
  std::vector<const ContourBand*> pointers;
  for (ContourBand& band : bands) {
    ColorContourBand(band, Stripes);
    pointers.push_back(&band);
  }
  if (!PlanContourBands(pointers.data(), pointers.size(), lines == PlotLines::Smooth, chunks, plan))
    return {"refused"};
  for (std::size_t c = plan.chunkCount; c-- > 0;) MakeContourChunk(plan, c);
  RecordingPlot plot;
  plot.EngineOptions.lines = lines;
  plot.LogQueries = true;
  plot.DrawContourPlan(plan);
  return plot.Log;
}

std::vector<std::string> Banded(const std::vector<ContourSegment>& pieces,
                                const std::vector<std::size_t>& cuts, PlotLines lines,
                                bool* drawn = nullptr) {
  const std::vector<ContourBand> bands = Join(pieces, cuts);
  std::vector<const ContourBand*> pointers;
  for (const ContourBand& band : bands) pointers.push_back(&band);
  RecordingPlot plot;
  plot.EngineOptions.lines = lines;
  plot.LogQueries = true;
  plot.Color = Stripes;
  const bool ok = plot.DrawContourBands(pointers.data(), pointers.size());
  if (drawn) *drawn = ok;
  return plot.Log;
}

TEST(ContourJoin, BandsDrawAsTheWholePlaneForAnySplit) {
  std::mt19937 random(7);
  struct Case {
    const char* name;
    double (*f)(double, double);
    double keep;
  };
  const Case cases[] = {{"ripples", Ripples, 1.0},
                        {"ripples, pieces left out", Ripples, 0.93},
                        {"rings (loops)", Rings, 1.0},
                        {"rings, pieces left out", Rings, 0.97}};
  // One plan for all: its vectors are kept from plane to plane.
  ContourPlan plan;
  for (const Case& c : cases) {
    const std::vector<ContourSegment> pieces = GridContour(60, 50, c.f, c.keep, random);
    ASSERT_GT(pieces.size(), 200u) << c.name;
    for (int split = 0; split < 12; ++split) {
      // One band, bands of single pieces, and random cuts (mid-row too).
      std::vector<std::size_t> cuts;
      if (split == 1)
        for (std::size_t k = 1; k < pieces.size(); ++k) cuts.push_back(k);
      if (split > 1) {
        std::uniform_int_distribution<std::size_t> at(0, pieces.size());
        for (int k = 0; k < split * 3; ++k) cuts.push_back(at(random));
        std::sort(cuts.begin(), cuts.end());
      }
      for (PlotLines lines : {PlotLines::Smooth, PlotLines::Pixel}) {
        const auto whole = Whole(pieces, lines);
        bool drawn = false;
        EXPECT_EQ(Banded(pieces, cuts, lines, &drawn), whole)
            << c.name << ", split " << split << (lines == PlotLines::Smooth ? " smooth" : " pixel");
        EXPECT_TRUE(drawn);
        // Planned: the same calls, no colour asked.
        for (std::size_t chunks : {1, 5, 1000}) {
          EXPECT_EQ(Planned(pieces, cuts, lines, chunks, plan), WithoutQueries(whole))
              << c.name << ", split " << split << ", " << chunks << " chunks"
              << (lines == PlotLines::Smooth ? " smooth" : " pixel");
          EXPECT_LE(plan.chunkCount, std::max<std::size_t>(chunks, 1) + 1);
        }
      }
    }
  }
}

TEST(ContourJoin, AnIrregularPlaneIsLeftToTheWholeJoin) {
  // A piece with both ends on one edge; an edge holding three ends, in one band or in
  // three.
  const std::vector<std::vector<ContourSegment>> planes = {
      {{0, 0, 1, 1, 4, 6, 0, 0, 0}, {1, 1, 2, 2, 8, 8, 0, 0, 0}},
      {{0, 0, 1, 1, 4, 6, 0, 0, 0}, {1, 1, 2, 2, 6, 10, 0, 0, 0}, {3, 3, 1, 1, 12, 6, 0, 0, 0}}};
  for (const auto& pieces : planes) {
    for (std::vector<std::size_t> cuts : {std::vector<std::size_t>{}, {1, 2}}) {
      bool drawn = true;
      EXPECT_TRUE(Banded(pieces, cuts, PlotLines::Smooth, &drawn).empty());
      EXPECT_FALSE(drawn);
      ContourPlan plan;
      EXPECT_EQ(Planned(pieces, cuts, PlotLines::Smooth, 3, plan),
                std::vector<std::string>{"refused"});
      EXPECT_TRUE(plan.runs.empty());
    }
  }
}

// The whole join, which the fast engine reaches only when DrawContourBands gives up on an
// irregular band: every piece still drawn once, chains joined where an edge holds exactly
// the two ends of two pieces; an edge with three ends joins the first two (by piece), and
// a piece with both ends on one edge joins nothing through it.
TEST(ContourJoin, TheWholeJoinDrawsAnIrregularPlaneOnce) {
  const std::vector<ContourSegment> selfJoined = {{0, 0, 1, 1, 4, 6, 0, 0, 0},
                                                  {1, 1, 2, 2, 8, 8, 0, 0, 0}};
  const std::vector<ContourSegment> threeEnds = {
      {0, 0, 1, 1, 4, 6, 0, 0, 0}, {1, 1, 2, 0, 6, 10, 0, 0, 0}, {3, 3, 1, 1, 12, 6, 0, 0, 0}};
  RecordingPlot plot;
  plot.EngineOptions.lines = PlotLines::Smooth;
  plot.DrawContourPlane(selfJoined);
  EXPECT_EQ(plot.Log,
            (std::vector<std::string>{"P 0.000,0.000 1.000,1.000", "P 1.000,1.000 2.000,2.000"}));
  plot.Log.clear();
  plot.DrawContourPlane(threeEnds);
  EXPECT_EQ(plot.Log, (std::vector<std::string>{"P 0.000,0.000 1.000,1.000 2.000,0.000",
                                                "P 3.000,3.000 1.000,1.000"}));
}

TEST(ContourJoin, OnlyColouredBandsArePlanned) {
  std::mt19937 random(3);
  const std::vector<ContourSegment> pieces = GridContour(30, 20, Rings, 1.0, random);
  std::vector<ContourBand> bands = Join(pieces, {pieces.size() / 2});
  ColorContourBand(bands[0], Stripes);
  const ContourBand* pointers[] = {&bands[0], &bands[1]};
  ContourPlan plan;
  EXPECT_FALSE(PlanContourBands(pointers, 2, true, 4, plan));
  ColorContourBand(bands[1], Stripes);
  EXPECT_TRUE(PlanContourBands(pointers, 2, true, 4, plan));
  EXPECT_EQ(plan.pieces, pieces.size());
  // Joined again, a band forgets its colours.
  ContourJoinScratch scratch;
  JoinContourBand({pieces.begin(), pieces.begin() + 10}, bands[1], scratch);
  EXPECT_FALSE(bands[1].colored);
}

}  // namespace
