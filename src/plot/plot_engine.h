#pragma once

#include <cstddef>
#include <cstdint>

// How CSurfacePlot::Plot computes a picture. The device always receives the same calls in
// the same order from the thread that called Plot; what differs is how the samples are
// computed.

// Which engine draws.
enum class PlotEngine {
  // One thread, point by point through SurfaceValue, ClipFunction and IsPointVisible: the
  // engine that defines the picture.
  Reference,
  // Rows sampled in batches through the plotter's samplers, bands of rows computed on a
  // pool of threads, each end point's line of sight searched once. Falls back to the
  // reference engine when the plotter supplies no sampler (see CreateSampler).
  Fast,
};

// What a sampler may do to the arithmetic of F.
enum class PlotMath {
  // Every value bit for bit as SurfaceValue gives it: the fast engine then draws exactly
  // the picture of the reference engine.
  Exact,
  // Values may differ from SurfaceValue in their last bits (vectorised functions); the
  // picture may then differ from the reference in the odd segment, but never with the
  // number of threads.
  Fast,
};

// Options of one plot, handed to the plotter (CSurfacePlot::EngineOptions) before Plot.
struct PlotEngineOptions {
  PlotEngine engine = PlotEngine::Fast;
  PlotMath math = PlotMath::Exact;
  // Threads that compute samples; 0 means one per core. With 1 everything runs on the
  // thread that called Plot.
  unsigned threads = 0;
};

// The most threads a plot starts, whatever is asked.
inline constexpr unsigned kMaxPlotThreads = 256;

// What the last Plot did, for benchmarks and diagnostics.
struct PlotEngineStats {
  PlotEngine engine = PlotEngine::Reference;  // the engine that actually drew
  unsigned threads = 1;                       // threads that computed samples
  // Values of F asked for by the fast engine: grid points (rows shared by two bands are
  // sampled by both) and line-of-sight samples of the hidden-line test. The reference
  // engine leaves both 0: its device's SurfaceValue sees every call.
  std::uint64_t gridValues = 0;
  std::uint64_t sightValues = 0;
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
};
