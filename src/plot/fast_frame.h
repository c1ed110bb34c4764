#pragma once

// What every part of the fast engine reads: its fixed sizes and the frame of one plot, a
// snapshot of the plotter taken before any thread starts (fast_engine.cpp lists the parts).
//
// Every number that decides a segment is computed with the same operations in the same
// order as the reference engine (plot_driver.cpp, cell_tracing.cpp, hidden_line.cpp):
// columns, rows and planes by repeated addition of their steps, a world coordinate as
// (u-part + v-part) + w-part, the line-of-sight depths by repeated subtraction from the
// point's own depth, the same region formulas (region_math.h). With samplers of
// PlotMath::Exact and walked sights every answer is therefore the reference's answer; with
// PlotMath::Fast the values of F differ by the sampler's last bits, and grid sights
// (sight_tests.cpp) answer the hidden-line test from the planes' own samples.
//
// The plotter's virtual functions other than the device's are not called from workers: F
// and, with clip mode 1, the clip function come from the samplers (a plot in clip mode 1
// whose sampler has no clip function is drawn by the reference engine); the cube and
// sphere of modes 2 and 3 are the engine's own formulas, as in CSurfacePlot::InRegion.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "plot/plot_engine.h"
#include "plot/region_math.h"

class CSurfacePlot;

namespace orvane::plot::fast {

// Rows per band. Fixed, whatever the threads, so that the batches of F are the same for
// every number of threads; each band samples one row twice (3 % more grid values). Small
// enough that a picture of 600 rows has a band for every core: with grid sights the
// bands of one plane are what runs at once.
constexpr unsigned kBandRows = 32;
// Points of a row that go through the sampler at once: the chunk's coordinates and values
// stay in the first-level cache. A multiple of 64, the points of one word of signs.
constexpr unsigned kRowChunk = 512;
// Columns and rows of a tile of pruning (band_tracer.cpp); the columns a divisor of
// kRowChunk and a multiple of 4.
constexpr unsigned kTileColumns = 64;
constexpr unsigned kTileRows = 16;
// Items a thread may be ahead of the plotting thread.
constexpr unsigned kItemsAheadPerThread = 8;
// End points whose lines of sight are walked together, and the most depths evaluated per
// round. A round of a walk that has done k depths evaluates k / 4 more (at least one, two
// in the first round): a point found hidden then costs at most a quarter more values than
// the reference's walk. Also the size of the batches of crossing probes.
constexpr std::size_t kWalkGroup = 256;
constexpr std::size_t kMaxWalkDepths = 16;

// What every thread reads and nobody writes while the plot runs: a snapshot of the
// plotter, so that a device changing fields in its notifications cannot reach the workers.
struct EngineFrame {
  unsigned width = 0, height = 0, planes = 0, bands = 0;
  int devX0 = 0, devY0 = 0;
  double r[3][3] = {};
  std::vector<double> u;      // u of column i
  std::vector<double> ur[3];  // u of column i times the u row of the rotation, per axis
  bool zeroUz = false;        // every ur[2][i] is a zero (the u row has no z part)
  std::vector<double> v;      // v of row j
  std::vector<double> w;      // w of plane p
  // Depths of the samples of a walked line of sight from a point on plane p, in search
  // order: the first sample, then every one that the reference compares with the one
  // before. Fewer than two: every point of the plane is visible.
  std::vector<std::vector<double>> walkDepths;
  // Grid sights: a crossing between planes q - 1 and q hides a point of plane p when
  // q >= hideFrom[p] (at least 1); keepsLast when some hideFrom exceeds 2 (BandHistory).
  std::vector<unsigned> hideFrom;
  bool keepsLast = false;
  bool removeHidden = false;
  bool gridSights = false;  // hidden lines from the planes' own samples (PlotSights::Grid)
  bool contours = false;    // PlotEngineOptions::TracesContours
  bool refine = false;      // PlotCrossings::Refined
  bool prune = false;       // PlotEngineOptions::prune
  bool colors = false;      // segments coloured on the threads (SurfaceSampler::HasColor)
  ClipRegion clip;          // the plot's clip mode, its inversion and bounds
};

// Takes the frame of a plot that PreparePlot has accepted; gridSights and colors are left
// to the caller. Throws std::bad_alloc.
void BuildFrame(const CSurfacePlot& plot, EngineFrame& frame);

// CSurfacePlot::InRegion with the clip function of mode 1 from the sampler.
inline bool InRegion(const EngineFrame& f, SurfaceSampler& s, double x, double y, double z) {
  return InsideClip(f.clip, x, y, z,
                    [&s](double cx, double cy, double cz) { return s.ClipValue(cx, cy, cz) != 0; });
}

}  // namespace orvane::plot::fast
