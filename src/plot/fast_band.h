#pragma once

// What one item of the fast engine works on: the cells, crossings and pieces of a band of
// one plane, the tests of their end points, and the buffers one thread reuses from item
// to item (band_tracer.cpp fills them, sight_tests.cpp tests their ends).

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "plot/crossing_refiner.h"
#include "plot/fast_frame.h"
#include "plot/surface_plot.h"

namespace orvane::plot::fast {

// A cell that draws a segment unless the hidden-line test rejects an end.
struct Cell {
  std::uint32_t col;           // i, 1 <= i < width
  std::uint32_t row;           // j, the row of corners C and D
  std::uint32_t cellCase;      // its case in CellSegmentTable
  std::int32_t first, second;  // end points' tests, -1 without hidden lines
};

// Where the hidden-line test of an end point stands.
enum EndState : std::uint8_t { kUntested = 0, kQueued, kVisible, kHidden };

// The hidden-line test of an end point (a grid point, or a crossing of contours): the
// u-part + v-part of the world coordinates along its line of sight (the same for every
// depth) and its answer.
struct EndTest {
  double gx, gy, gz;
  std::uint8_t state;
  std::uint32_t col = 0, row = 0;  // the grid point's, for grid sights
};

// A sign change on an edge of the grid (contours). Kept small: a band has one for every
// edge the contour crosses. The edge's view and device coordinates come from its grid
// point (CrossingPoint, BandTracer::EmitPieces); its refinement, when asked for, is the
// EdgeBracket of the same index in Scratch::brackets.
struct Crossing {
  std::uint64_t edge;           // the edge's number within the plane (EdgeNumber)
  double t = 0.5;               // the crossing on the edge, 0 at the first grid point
  double x = 0, y = 0, z = 0;   // its world point
  std::uint32_t col, row;       // the edge's first grid point; the second is one further on
  std::int32_t test = -1;       // its EndTest, when its line of sight is walked
  bool vertical;                // along v (a column), else along u (a row)
  bool zero = false;            // a crossing of the zero set, to be drawn through
  std::uint8_t state = 0;       // the hidden-line test of the crossing: kUntested, ...
  std::uint8_t gridHidden = 0;  // grid sights: bit 0 its first grid point hidden, bit 1 the
                                // second
};

// A piece of a contour found in a cell, before the hidden-line tests: one per cell, two
// in a saddle.
struct Piece {
  std::int32_t a, b;  // crossings
};

// Horizontal edges (row r, between columns c - 1 and c) are even, vertical ones (column
// c, between rows r - 1 and r) odd; both unique within a plane.
inline std::uint64_t EdgeNumber(unsigned c, unsigned r, unsigned width, bool vertical) {
  return (static_cast<std::uint64_t>(r) * width + c) * 2 + (vertical ? 1 : 0);
}

// The view coordinates of a crossing at t on its edge.
inline void CrossingPoint(const EngineFrame& frame, const Crossing& x, double t, double& u,
                          double& v) {
  const double u0 = frame.u[x.col], v0 = frame.v[x.row];
  const double du = x.vertical ? 0.0 : frame.u[x.col + 1] - u0;
  const double dv = x.vertical ? frame.v[x.row + 1] - v0 : 0.0;
  u = u0 + t * du;
  v = v0 + t * dv;
}

// What one item hands the plotting thread: cell segments, or contour pieces.
struct ItemResult {
  std::vector<TracedSegment> segments;
  std::vector<ContourSegment> contour;
  ContourBand joined;  // contour, joined within the band
  // Set when the item could not be computed: the PlotStatus of the plot (FailureOf).
  const char* failure = nullptr;
  void clear() {
    failure = nullptr;
    segments.clear();
    contour.clear();
    joined.entries.clear();
    joined.fragments.clear();
    joined.breaks.clear();
    joined.pieces = 0;
    joined.regular = true;
    joined.colored = false;
  }
  void swap(ItemResult& other) {
    segments.swap(other.segments);
    contour.swap(other.contour);
    std::swap(joined, other.joined);
    std::swap(failure, other.failure);
  }
};

// Runs compute and returns null, or the PlotStatus of what it threw: kPlotStatusNoRows when
// memory ran out, kPlotStatusSamplerFailed for anything else (a sampler's own error).
template <class Compute>
const char* FailureOf(Compute&& compute) {
  try {
    compute();
  } catch (const std::bad_alloc&) {
    return kPlotStatusNoRows;
  } catch (...) {
    return kPlotStatusSamplerFailed;
  }
  return nullptr;
}

// Everything one thread needs for its items, reused from item to item. Aligned so that
// the counters of one thread never share a cache line with another thread's.
struct alignas(64) Scratch {
  std::vector<double> cx, cy, cz, cf;           // one chunk of a row of samples
  std::vector<std::uint64_t> bits[2];           // the signs of two rows, bit i set when F >= 0
  std::vector<std::int32_t> testOfColumn[2];    // EndTest per column of the two rows, or -1
  std::vector<std::uint32_t> testedColumns[2];  // columns whose test is set
  std::vector<Cell> cells;
  std::vector<EndTest> endTests;
  std::vector<std::int32_t> queue;
  // Walked lines of sight: the walks of one group and the samples of one round (also the
  // probes of one round of refinement).
  std::vector<std::int32_t> walkId;
  std::vector<double> walkX, walkY, walkZ, walkF;
  std::vector<std::uint8_t> walkR;
  std::vector<double> bx, by, bz, bf;
  std::vector<std::uint8_t> br;
  // Grid sights: the current plane's strict signs of the band's rows, as BandHistory
  // keeps them.
  std::vector<std::uint64_t> positive, negative;
  // Contours: the values of two rows, the crossing on the edge left of each column of
  // two rows and on the edge at each column between the two (valid where the signs
  // change), and what a band found.
  std::vector<double> vals[2];
  std::vector<std::int32_t> across[2];
  std::vector<std::int32_t> upward;
  std::vector<Crossing> crossings;
  std::vector<EdgeBracket> brackets;   // per crossing, when refined
  std::vector<std::uint8_t> needed;    // per crossing: a piece may be drawn through it
  std::vector<std::uint8_t> drawable;  // per crossing: needed, a zero inside the region
  std::vector<Piece> pieces;
  std::vector<std::uint32_t> pending;  // crossings whose refinement goes on
  std::vector<double> probeF;
  ContourJoinScratch join;
  // Pruning: the boxes of the band's tiles (x, y, z lows and highs) and the sign proven
  // over each, 0 where none is.
  std::vector<double> tileBox[6];
  std::vector<signed char> tileSign;  // row of tiles by row of tiles
  unsigned tileColumns = 0, tileRows = 0;
  bool pruned = false;  // the band has proven tiles
  std::uint64_t gridValues = 0, sightValues = 0, refineValues = 0, refined = 0, dropped = 0;

  // Sizes the buffers for rows of width points. Throws std::bad_alloc.
  void Size(unsigned width, bool contours);
  // Adds the refinement counters to stats.
  void AddRefineStats(PlotEngineStats& stats) const;
};

}  // namespace orvane::plot::fast
