#pragma once

#include <cstddef>
#include <cstdint>

#include "common/parallel.h"

// How CSurfacePlot::Plot computes a picture. The device always receives the same calls in
// the same order from the thread that called Plot; what differs is how the samples are
// computed.

// Which engine draws.
enum class PlotEngine {
  // One thread, point by point through SurfaceValue, ClipFunction and IsPointVisible: the
  // engine that defines the picture.
  Reference,
  // Rows sampled in batches through the plotter's samplers, bands of rows computed on a
  // pool of threads; the hidden-line test of an end point shared by neighbouring cells
  // runs once, by walked or grid sights (PlotSights). Falls back to the reference engine
  // when the plotter supplies no sampler (see CreateSampler).
  Fast,
};

// What a sampler may do to the arithmetic of F.
enum class PlotMath {
  // Every value bit for bit as SurfaceValue gives it: with walked sights the fast engine
  // then draws exactly the picture of the reference engine.
  Exact,
  // Values may differ from SurfaceValue in their last bits (vectorised functions); the
  // picture may then differ from the reference in the odd segment, but never with the
  // number of threads. With PlotSights::Auto it also takes grid sights.
  Fast,
};

// How the fast engine's hidden-line test looks along an end point's line of sight. The
// reference engine always walks (IsPointVisible).
enum class PlotSights {
  // Walk with PlotMath::Exact, grid with PlotMath::Fast.
  Auto,
  // F at the samples along the line of sight, as IsPointVisible takes them: with
  // PlotMath::Exact the reference's answer, bit for bit.
  Walk,
  // The line of sight taken at the samples of the planes drawn before, so that the test
  // asks no further F at grid points, and one value at a few crossings of contours,
  // whatever the number of planes. An approximation of the walk: the region is asked at
  // the planes' grid points rather than at the walk's samples, and a crossing between two
  // grid points takes the answer of one of them, so the picture may differ from the
  // walked one in some segments, mostly at outlines.
  Grid,
};

// Where a cell of a plane draws its line.
enum class PlotCrossings {
  // Wherever F changes sign between neighbouring samples: with PlotLines::Pixel the
  // segment of the cell table, grid point to grid point (the reference picture of sign
  // crossings and pixel lines); with
  // PlotLines::Smooth the crossing of each edge placed by linear interpolation of its two
  // values. No further value of F is computed.
  Sign,
  // Each sign change is refined along its cell edge by a bracketing root finder (regula
  // falsi with the Illinois rule, bisection where values are not finite). Where |F|
  // shrinks toward the crossing it is a zero and the line passes through it; where |F|
  // stays (a jump) or grows (a pole) there is no zero and the cell draws nothing there.
  Refined,
};

// How the lines reach the device.
enum class PlotLines {
  // Whole device points through DeviceMoveTo and DeviceLineTo, as a device context
  // draws them.
  Pixel,
  // Sub-pixel polylines, one per contour piece and colour, through DevicePolyline.
  Smooth,
};

// Options of one plot, handed to the plotter (CSurfacePlot::EngineOptions) before Plot.
// The defaults here give the reference picture (exact values, sign changes, whole pixels,
// walked sights); the programs start from kProgramEngineOptions (options/engine_options.h).
struct PlotEngineOptions {
  PlotEngine engine = PlotEngine::Fast;
  PlotMath math = PlotMath::Exact;
  // Threads that compute samples; 0 means one per core. With 1 everything runs on the
  // thread that called Plot.
  unsigned threads = 0;
  PlotCrossings crossings = PlotCrossings::Sign;
  PlotLines lines = PlotLines::Pixel;
  PlotSights sights = PlotSights::Auto;
  // Samples F only in the tiles of a plane whose sign the sampler cannot prove
  // (SurfaceSampler::BoxSigns); the picture is the same either way.
  bool prune = true;

  // True unless this is the reference picture of sign crossings and pixel lines (Sign
  // with Pixel): the plane's lines are then traced as contours through the crossings of
  // the cell edges.
  bool TracesContours() const {
    return crossings != PlotCrossings::Sign || lines != PlotLines::Pixel;
  }
  // Whether the fast engine takes grid sights (PlotSights).
  bool GridSights() const {
    return sights == PlotSights::Grid || (sights == PlotSights::Auto && math == PlotMath::Fast);
  }
};

// The most threads a plot runs, whatever is asked: the program's one limit.
inline constexpr unsigned kMaxPlotThreads = orvane::kMaxThreads;

// What the last Plot did, for benchmarks and diagnostics.
struct PlotEngineStats {
  PlotEngine engine = PlotEngine::Reference;  // the engine that actually drew
  unsigned threads = 1;                       // threads that computed samples
  // Values of F asked for by the fast engine: grid points (rows shared by two bands are
  // sampled by both) and line-of-sight samples of the hidden-line test. The reference
  // engine leaves both 0: its device's SurfaceValue sees every call.
  std::uint64_t gridValues = 0;
  std::uint64_t sightValues = 0;
  // Values of F asked for by the refinement of crossings (PlotCrossings::Refined), by
  // either engine, and the crossings refined and found to be no zero (poles, jumps).
  std::uint64_t refineValues = 0;
  std::uint64_t crossingsRefined = 0;
  std::uint64_t crossingsDropped = 0;
};

// Evaluates F (and, with clip mode 1, the clip function) for one thread of the fast
// engine. The engine asks the plotter for one sampler per thread (CreateSampler) on the
// thread that called Plot, before any thread starts, and then uses each sampler from one
// thread only, while the plotter's own operations keep being called on the plotting
// thread. A sampler therefore shares nothing mutable with the plotter or with other
// samplers.
//
// Contract: Values gives F at every point whatever the batch it comes in and whichever
// sampler computes it; with PlotMath::Exact the values are those of SurfaceValue, bit for
// bit. F must not depend on the order of evaluation (a program that draws random numbers
// gets no sampler and is drawn by the reference engine).
class SurfaceSampler {
 public:
  virtual ~SurfaceSampler();

  // out[i] = F(x[i], y[i], z[i]) for i < n. out never aliases the inputs here.
  virtual void Values(const double* x, const double* y, const double* z, double* out,
                      std::size_t n) = 0;

  // True when ClipValue gives the plotter's ClipFunction. With clip mode 1 the fast
  // engine needs it; without it the plot is drawn by the reference engine. Default: false.
  virtual bool HasClipFunction() const;
  // The plotter's ClipFunction at a world point (nonzero: inside), for this thread.
  // Default: 1.
  virtual int ClipValue(double x, double y, double z);

  // True when ColorValue gives the plotter's ColorAt at every point, for the whole plot:
  // the fast engine then takes the colours of contour pieces on its threads and does not
  // ask ColorAt for them (the device calls stay the same). A plotter whose ColorAt depends
  // on anything but the point and its settings, or must be asked, says false. Default:
  // false.
  virtual bool HasColor() const;
  // The plotter's ColorAt at a world point, for this thread. Default: 1, as CPlot's.
  virtual int ColorValue(double x, double y, double z);

  // Signs of F proven over boxes, so that a caller may skip sampling where F keeps one
  // sign: sign[i] = 1 when every value Values gives at a point of box i, [xLo[i], xHi[i]]
  // x [yLo[i], yHi[i]] x [zLo[i], zHi[i]], is > 0, -1 when every one is < 0 (neither
  // zero nor not-a-number), else 0. Returns false, writing nothing, where the sampler
  // cannot bound F. Default: false.
  virtual bool BoxSigns(const double* /*xLo*/, const double* /*xHi*/, const double* /*yLo*/,
                        const double* /*yHi*/, const double* /*zLo*/, const double* /*zHi*/,
                        std::size_t /*n*/, signed char* /*sign*/) {
    return false;
  }
};
