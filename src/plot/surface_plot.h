#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "plot/plot.h"
#include "plot/plot_engine.h"
#include "plot/region_math.h"

// One sample of a cross-section plane.
struct GridPoint {
  double U, V, W;  // view coordinates
  double X, Y, Z;  // world coordinates of the same point
  double Value;    // SurfaceValue(X, Y, Z)
  int Sign;        // 0xFFFF when Value >= 0; 0 when Value < 0 or not a number
};

// One segment that a cell of a plane draws: device points from (X1, Y1) to (X2, Y2), and
// the world point of its first end, where the device is asked for its colour. The fast
// engine's workers fill Color there when the samplers give the plotter's colours.
struct TracedSegment {
  int X1, Y1, X2, Y2;
  double X, Y, Z;
  int Color = 0;
};

// One piece of a traced contour within a cell, between the crossings of two of its edges
// (PlotEngineOptions::TracesContours): sub-pixel device points, the grid edges they lie
// on (the same number for the same edge of a plane, so that pieces of neighbouring cells
// join there), and the world point of the first end, where the device is asked for the
// colour.
struct ContourSegment {
  double X1, Y1, X2, Y2;
  std::uint64_t Edge1, Edge2;
  double X, Y, Z;
};

// The contour pieces of one band of a plane (a consecutive run of the plane's pieces, in
// their order) joined where their ends meet within the band, so that the plotting thread
// only has to join the fragments whose ends lie on the band's edges.
//
// A fragment is a run of pieces in chain order, each traversed from its in end to its out
// end. The band's pieces are taken as the plane's walk takes them: the first piece not in
// a fragment yet, s, starts one; the fragment is followed back from s's first end and then
// forward, so s runs from its first end to its second. A closed fragment is a loop of the
// band alone, stored as the plane's walk draws it: from the piece after s round to s.
//
// A coloured band (ColorContourBand) also knows each entry's colour and, per fragment,
// where the colour changes along it, so that the plane's polylines can be planned from
// the fragments alone (PlanContourBands).
struct ContourBand {
  struct Entry {
    DevicePointF in, out;
    double X, Y, Z;  // the piece's own first end, where the colour is asked
    int color = 0;   // coloured bands: the colour at (X, Y, Z)
  };
  struct Fragment {
    std::uint32_t begin, count;  // its entries
    std::uint32_t first;         // s: the smallest index of its pieces within the band
    std::uint32_t firstAt;       // where s lies among its entries
    bool closed;
    std::uint64_t headEdge, tailEdge;  // open: the edges of its two free ends
    // Coloured bands: the colour of its first entry, and breaks[breakBegin, breakBegin +
    // breakCount), the entries whose colour differs from the entry before, ascending.
    int headColor;
    std::uint32_t breakBegin, breakCount;
  };
  // An entry whose colour differs from the one before: its place counted from its
  // fragment's first entry, and its colour.
  struct Break {
    std::uint32_t at;
    int color;
  };
  std::vector<Entry> entries;
  std::vector<Fragment> fragments;
  std::vector<Break> breaks;
  std::uint32_t pieces = 0;
  // False when an edge holds more than two ends of the band or a piece both ends: such a
  // plane is joined whole (CSurfacePlot::DrawContourPlane). The tracer makes neither: an
  // edge has two cells, each with at most one end on it.
  bool regular = true;
  bool colored = false;  // ColorContourBand has run since the last join
};

// What JoinContourBand works in, kept by a thread from band to band.
struct ContourJoinScratch {
  std::vector<std::int64_t> partner;
  std::vector<std::pair<std::uint64_t, std::int64_t>> table;
  std::vector<std::uint8_t> used;
};

// Joins the pieces of one band into out (any thread). out is left uncoloured.
void JoinContourBand(const std::vector<ContourSegment>& segments, ContourBand& out,
                     ContourJoinScratch& scratch);

// Colours a regular band: every entry's colour by color(X, Y, Z), and the breaks of every
// fragment. Does nothing to a band that is not regular. Any thread; color must be the
// plotter's ColorAt as a pure function (SurfaceSampler::ColorValue).
template <class Color>
void ColorContourBand(ContourBand& band, Color&& color) {
  band.breaks.clear();
  band.colored = false;
  if (!band.regular) return;
  for (ContourBand::Entry& e : band.entries) e.color = color(e.X, e.Y, e.Z);
  for (ContourBand::Fragment& f : band.fragments) {
    f.breakBegin = static_cast<std::uint32_t>(band.breaks.size());
    const ContourBand::Entry* e = band.entries.data() + f.begin;
    f.headColor = f.count > 0 ? e[0].color : 0;
    for (std::uint32_t k = 1; k < f.count; ++k)
      if (e[k].color != e[k - 1].color) band.breaks.push_back({k, e[k].color});
    f.breakCount = static_cast<std::uint32_t>(band.breaks.size()) - f.breakBegin;
  }
  band.colored = true;
}

// The polylines of one plane of coloured bands, in the order DrawContourBands draws them,
// each one run of pieces of one colour: planned on the plotting thread
// (PlanContourBands), their points made and simplified on any threads, a chunk of runs
// at a time (MakeContourChunk), and drawn on the plotting thread
// (CSurfacePlot::DrawContourPlan). The plan points into the bands, which must stay as
// they are until it is drawn. Its vectors are kept from plane to plane.
struct ContourPlan {
  // Pieces lo..hi - 1 of a fragment's entries, taken forward (from in to out) or backward
  // (from hi - 1 down to lo, each from out to in).
  struct Span {
    const ContourBand::Entry* entries;
    std::uint32_t lo, hi;
    bool forward;
  };
  struct Run {
    std::uint32_t spanBegin, spanEnd;
    int color;
    // The first run of its chain starts at the first end of its first piece; every other
    // at the last point of the run before, as the pen splits a polyline.
    bool chainStart;
  };
  // What one thread makes of runs [runBegin, runEnd): smooth lines, the simplified
  // points of each run (counts per run); pixel lines, the device points of each piece's
  // two ends, four numbers a piece (counts: pieces per run).
  struct Chunk {
    std::uint32_t runBegin = 0, runEnd = 0;
    std::vector<DevicePointF> points;
    std::vector<int> pixels;
    std::vector<std::uint32_t> counts;
    // Scratch of the simplification.
    std::vector<DevicePointF> line;
    std::vector<std::uint8_t> keep;
    std::vector<std::pair<std::size_t, std::size_t>> stack;
  };
  bool smooth = true;
  std::vector<Span> spans;
  std::vector<Run> runs;
  std::vector<Chunk> chunks;  // the first chunkCount are this plane's
  std::size_t chunkCount = 0;
  std::uint64_t pieces = 0;  // in all runs

  // Scratch of the planning.
  struct Frag {
    const ContourBand::Entry* entries;
    const ContourBand::Fragment* f;
    const ContourBand::Break* breaks;
  };
  std::vector<Frag> frags;
  std::vector<std::pair<std::uint64_t, std::uint32_t>> ends;
  std::vector<std::int64_t> link;
  std::vector<std::uint8_t> used;
  std::vector<std::pair<std::size_t, bool>> chain, back;
};

// Plans the plane of bands[0], bands[1], ... (all coloured) into plan, with about
// `chunks` chunks of similar work; smooth: PlotLines::Smooth. Returns false, planning
// nothing, exactly where DrawContourBands would return false. Any thread.
bool PlanContourBands(const ContourBand* const* bands, std::size_t count, bool smooth,
                      std::size_t chunks, ContourPlan& plan);
// Makes chunk c of the plan (any thread; each chunk on one thread at a time).
void MakeContourChunk(ContourPlan& plan, std::size_t c);

// Why Plot refused a plot (CSurfacePlot::PlotStatus). A refused plot samples nothing,
// draws nothing, calls BeginPlot and EndPlot and returns 1.
//
// Example: a sphere region of radius 0, or a box that is a point or a segment along the
// line of view (SetRanges(0, 0, 0, 0, -1, 1) with tilt 0).
inline constexpr char kPlotStatusEmptyRegion[] = "The plot region is empty";
// Example: a box of -1e308..1e308, a sphere radius or centre that is infinite or not a
// number, a view angle that is not a number, a negative sphere radius, a PlotScale of 0
// stored directly.
inline constexpr char kPlotStatusNotFinite[] =
    "The plot region gives no finite, positive grid step or scale";
// Example: a window wider than kMaxRowLength device units, or memory exhausted.
inline constexpr char kPlotStatusNoRows[] = "The rows of the plot grid cannot be allocated";
// Example: a sampler of the fast engine whose Values throws an exception other than
// std::bad_alloc (which gives kPlotStatusNoRows): the plot ends at the plane it was on.
inline constexpr char kPlotStatusSamplerFailed[] =
    "The surface's function failed while the plot was computed";
// Example: SetWindow(-2000000000, 0, 2000000000, 100, 1): the width does not fit a signed
// 32-bit integer.
inline constexpr char kPlotStatusWindowTooLarge[] =
    "The plot window is too large for 32-bit device coordinates";

// Longest row of samples the engine allocates (one sample per device column, 64 bytes
// each): two rows of this length take 512 MiB. A wider window is refused with
// kPlotStatusNoRows rather than committing more memory for one plot.
inline constexpr std::uint32_t kMaxRowLength = 1u << 22;

// How far, in device units, a smooth polyline may be moved by leaving out points.
inline constexpr double kContourTolerance = 0.05;

// Draws a surface F(x, y, z) = 0 as a stack of cross sections of constant depth w, each
// sampled on a grid of one point per device column and row; a segment is drawn wherever
// F changes sign in a cell, unless the clipping region or the hidden-line test rejects it.
// F is supplied by a derived class through SurfaceValue.
//
// A plotter object serves one plot: the pen, colour and stop state are never reset.
class CSurfacePlot : public CPlot {
 public:
  // The CPlot constructor, then SetPlanes(50, 1), ClipMode 0, InvertClip 0 and no rows.
  // UseSpherical, SphereRadius and the sphere centre are left for the caller to set
  // (they start at 0 here so that an unset plotter is at least deterministic).
  CSurfacePlot();
  // Releases the rows.
  ~CSurfacePlot() override;

  // ---- Virtual operations added after those of CPlot, in slot order ----

  // F at a world point; the surface lies where F changes sign.
  virtual double SurfaceValue(double x, double y, double z) = 0;
  // Nonzero: the point may be drawn. Consulted only by InRegion with ClipMode 1.
  // Default: the cube test with ClipMode 2, the sphere test with ClipMode 3 (both with
  // InvertClip applied), 1 for every other mode.
  virtual int ClipFunction(double x, double y, double z);
  // Before each cross-section plane, with its depth. Default: does nothing.
  virtual void BeginPlane(double w);
  // After each plane, with the same depth. Default: does nothing.
  virtual void EndPlane(double w);
  // A sampler of F for one thread of the fast engine (see SurfaceSampler), or null to have
  // the plot drawn by the reference engine. Called on the plotting thread, once per
  // thread the fast engine starts, before the plot begins; math says whether the values
  // must be those of SurfaceValue bit for bit. Default: null.
  virtual std::unique_ptr<SurfaceSampler> CreateSampler(PlotMath math);

  // ---- Operations ----

  // PlaneCount = count, or kMinPlanes when count is below it; RemoveHidden =
  // removeHidden. Returns 0.
  int SetPlanes(unsigned count, int removeHidden);

  // UpdateRotation, ProjectBox, FitGrid, AllocateRows. Returns 0 when the plot can run,
  // or 1 with PlotStatus set (one of the kPlotStatus texts) when it must be refused: the
  // window does not fit 32-bit device coordinates, the fitted region is empty or gives a
  // grid step or PixelsPerUnit that is not finite, or the rows cannot be allocated.
  int PreparePlot();
  // Fits the plotted region to the window: grid size, sphere region, aspect, plot scale,
  // steps, PixelsPerUnit and the axis ends. Counts below 2 become 2 silently.
  void FitGrid();
  // Allocates PrevRow and CurRow, RowLength points each, contents not initialised.
  // Returns 1 after releasing both rows when either allocation fails (or RowLength
  // exceeds kMaxRowLength), else 0.
  int AllocateRows();
  // Releases both rows: PrevRow = CurRow = null, grid sizes and RowLength 0.
  void FreeRows();

  // The region test by ClipMode: 0 true; 1 ClipFunction nonzero; 2 inside the range box
  // (bounds included; a coordinate that is not a number is outside); 3 within
  // SphereRadius of the sphere centre (a distance that is not a number is inside); each of
  // 1 to 3 negated when InvertClip is set; any other mode true.
  bool InRegion(double x, double y, double z);
  // The clip mode, its inversion and the bounds InRegion reads, as they stand.
  orvane::plot::ClipRegion ClipRegionOf() const;

  // Draws the whole plot: PreparePlot, BeginPlot, the planes from WMin to WMax (PollAbort
  // before each), the axes, EndPlot. Returns 0 when it ran to its end, 1 when it was
  // stopped by AbortRequested (the axes are then not drawn) or refused by PreparePlot
  // (PlotStatus says why; nothing is sampled or drawn between BeginPlot and EndPlot).
  //
  // EngineOptions choose the engine. The fast engine draws with the samplers of
  // CreateSampler and gives the device exactly the calls of the reference engine, in the
  // same order, on this thread (with PlotMath::Exact the same calls with the same
  // arguments). It falls back to the reference engine when CreateSampler gives null, or
  // when ClipMode is 1 and the sampler has no clip function. EngineStats tell which
  // engine drew.
  int Plot();
  // The reference engine alone: Plot as the straightforward sweep, point by point.
  int PlotReference();

  // Draws the segments of the cells between rows j - 1 (PrevRow) and j (CurRow) of the
  // current plane; j >= 1.
  void TraceCellRow(unsigned j);

  // True when the grid point at view coordinates (u, v, w) may be drawn: always when
  // RemoveHidden is 0; otherwise false when F changes sign, inside the region, between
  // neighbouring samples at w - WStep, w - 2 WStep, ... down to WMin. The search also ends
  // (visible) when a step no longer lowers the depth (a zero, tiny or not-a-number step).
  bool IsPointVisible(double u, double v, double w);

  // The axis box, ticks and labels between BeginAxes and EndAxes; nothing at all when
  // ShowAxis is 0.
  void DrawAxes();

  // ---- Building blocks of Plot, kept apart so that rows can be sampled in batches and
  // planes computed ahead while the device still receives its calls in plot order. ----

  // Fills the view and world coordinates of row (GridWidth points) at depth w and
  // height v; u starts at UMin and advances by repeated addition of UStep.
  void PlaceRow(GridPoint* row, double v, double w) const;
  // Fills Value and Sign of row (GridWidth points, coordinates placed) through
  // SurfaceValue, left to right.
  void EvaluateRow(GridPoint* row);
  // PlaceRow then EvaluateRow.
  void SampleRow(GridPoint* row, double v, double w);
  // Looks at cell i (1 <= i < GridWidth) between rows prev (row j - 1) and cur (row j):
  // its case, the region test of both ends (both are always asked), then the hidden-line
  // test of the first end and, when that one is visible, of the second. Returns true and
  // the device segment when the cell draws one. Calls no device primitive.
  bool TraceCell(const GridPoint* prev, const GridPoint* cur, unsigned i, unsigned j,
                 TracedSegment& segment);
  // Issues one traced segment: PenMoveTo its start, PenColor(ColorAt at the world point
  // of its first end), PenLineTo its end.
  void DrawCellSegment(const TracedSegment& segment);
  // DrawCellSegment with the segment's own Color, asking no ColorAt.
  void DrawColoredSegment(const TracedSegment& segment);
  // TraceCell and DrawCellSegment for the cells of a row, left to right, each segment
  // drawn before the next cell is looked at. TraceCellRow is this on PrevRow and CurRow.
  void TraceCells(const GridPoint* prev, const GridPoint* cur, unsigned j);
  // Draws the contour pieces of one plane (in cell order, as the tracing found them):
  // pieces that meet on an edge are joined into polylines, each started at the first
  // piece not drawn yet and followed both ways; a polyline is split where ColorAt (asked
  // once per piece, at its first end) changes. With PlotLines::Smooth each polyline goes
  // to PenPolyline, simplified within kContourTolerance; with PlotLines::Pixel its points
  // are rounded to device points and drawn with PenMoveTo, PenColor and PenLineTo. The
  // engines draw through DrawContourBands, and come here only when it gives up on an
  // irregular band.
  void DrawContourPlane(const std::vector<ContourSegment>& segments);
  // DrawContourPlane on the pieces of bands[0], bands[1], ... in turn, from their bands'
  // fragments (JoinContourBand): the same calls with the same arguments, for any split of
  // the plane's pieces into bands where an edge holds at most two ends of the plane (as the
  // tracer's pieces do). Returns false, having drawn nothing, when a band or the plane is not
  // regular.
  bool DrawContourBands(const ContourBand* const* bands, std::size_t count);
  // Draws a plan whose chunks are all made: the calls DrawContourBands makes for the same
  // bands, without asking ColorAt (the bands' colours are its answers).
  void DrawContourPlan(const ContourPlan& plan);

  // ---- Fields added to those of CPlot ----
  unsigned PlaneCount;  // at least 2
  int RemoveHidden;     // nonzero: the hidden-line test applies
  int ClipMode;         // 0 none, 1 clip function, 2 cube, 3 sphere
  int InvertClip;       // nonzero: the region test is inverted
  int UseSpherical;     // nonzero: the region is sized from the sphere, not the box
  double SphereRadius;  // not negative (the caller's responsibility)
  double SphereXCenter, SphereYCenter, SphereZCenter;
  double UStep, VStep;  // grid step per device column and row; equal
  double WStep;         // depth step between neighbouring planes
  unsigned GridWidth, GridHeight;
  unsigned GridPlanes;
  double AxisX0, AxisX1, AxisY0, AxisY1, AxisZ0, AxisZ1;
  std::unique_ptr<GridPoint[]> PrevRow, CurRow;
  unsigned RowLength;

  // How the next Plot computes; see PlotEngineOptions.
  PlotEngineOptions EngineOptions;
  // What the last Plot did.
  PlotEngineStats EngineStats;

  // Why the last PreparePlot refused the plot: one of the kPlotStatus texts, or "" when
  // it did not. A stopped plot leaves it "" (AbortRequested tells that case).
  const char* PlotStatus;
};
