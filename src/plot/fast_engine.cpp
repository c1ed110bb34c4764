// The fast engine of CSurfacePlot::Plot: the entry point and the sweep of the planes.
//
// Its parts, each with its numbered rules at the top:
//   fast_frame.h     the frame every thread reads; rules 2 (same operations, same order)
//                    and 7 (no plotter calls from workers)
//   row_kernels.cpp  the row kernels: world coordinates and packed signs of a row
//   band_tracer.cpp  one item: a band of rows of one plane; rules 3 (items) and 8 (contours)
//   sight_tests.cpp  the hidden-line rule: walked and grid sights; rule 4
//   item_pool.cpp    the worker threads and the order of items; rules 5 (memory) and 6
//   fast_engine.cpp  this file: PlotFast, the sweep; rule 1
//
// What it keeps from the reference engine (plot_driver.cpp, cell_tracing.cpp,
// hidden_line.cpp), and why:
//
// 1. The device hears only the plotting thread, in the reference order: PollAbort,
//    BeginPlane, the segments of the plane row by row and cell by cell, EndPlane, then
//    the axes and EndPlot. Workers compute; they never call the plotter. ColorAt is asked
//    on the plotting thread while the segments are drawn, exactly where the reference asks,
//    unless the samplers give the plotter's colours (SurfaceSampler::HasColor): segments
//    and contour pieces are then coloured on the workers and ColorAt is not asked at all.
// 6. A stop request is polled before each plane, as in the reference (Sweep); the workers
//    then finish the item in hand and end.
#include "plot/fast_engine.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <vector>

#include "common/parallel.h"
#include "plot/band_tracer.h"
#include "plot/fast_band.h"
#include "plot/fast_frame.h"
#include "plot/item_pool.h"
#include "plot/sight_tests.h"
#include "plot/surface_plot.h"

SurfaceSampler::~SurfaceSampler() = default;
bool SurfaceSampler::HasClipFunction() const { return false; }
int SurfaceSampler::ClipValue(double, double, double) { return 1; }
bool SurfaceSampler::HasColor() const { return false; }
int SurfaceSampler::ColorValue(double, double, double) { return 1; }

namespace orvane::plot {
namespace {

using fast::BandHistory;
using fast::BandTracer;
using fast::EngineFrame;
using fast::ItemPool;
using fast::ItemResult;
using fast::Scratch;

// A sampler that asks the plotter itself, point by point: the reference engine's contours.
// Used on the plotting thread only.
class PlotterSampler : public SurfaceSampler {
 public:
  explicit PlotterSampler(CSurfacePlot& plot) : Plot(plot) {}
  void Values(const double* x, const double* y, const double* z, double* out,
              std::size_t n) override {
    for (std::size_t i = 0; i < n; ++i) out[i] = Plot.SurfaceValue(x[i], y[i], z[i]);
  }
  bool HasClipFunction() const override { return true; }
  int ClipValue(double x, double y, double z) override { return Plot.ClipFunction(x, y, z); }

 private:
  CSurfacePlot& Plot;
};

// The coloured polylines of a plane, planned by the sweep, made on the plotting thread:
// a plane's chunks take about 0.2 ms at 1920x1080, which the plotting thread has while
// the workers compute the planes after it, and handing them to the workers cost more in
// waits for the last chunk than it saved (measured: 1920x1080 50 and 300 planes, 3840x2160,
// 15 threads, load 15-21).
bool MakeContourPlan(ContourPlan& plan) {
  try {
    for (std::size_t c = 0; c < plan.chunkCount; ++c) MakeContourChunk(plan, c);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

// The sweep of plot_driver.cpp, with the segments of each item from items.Get. Returns
// what Plot returns.
template <class Items>
int Sweep(CSurfacePlot& plot, const EngineFrame& frame, Items items) {
  ContourPlan plan;
  const bool smooth = plot.EngineOptions.lines == PlotLines::Smooth;
  // Contours: the pieces of each band of the plane, taken from the items, and their
  // fragments.
  std::vector<std::vector<ContourSegment>> pieces(frame.contours ? frame.bands : 0);
  std::vector<ContourBand> joined(pieces.size());
  std::vector<const ContourBand*> bands;
  for (const ContourBand& band : joined) bands.push_back(&band);
  std::vector<ContourSegment> plane;
  for (unsigned p = 0; p < frame.planes; ++p) {
    plot.PollAbort();
    if (plot.AbortRequested) {
      plot.EndPlot();
      return 1;
    }
    plot.BeginPlane(frame.w[p]);
    for (unsigned b = 0; b < frame.bands; ++b) {
      const std::uint64_t k = static_cast<std::uint64_t>(p) * frame.bands + b;
      ItemResult* result = items.Get(k);
      if (result->failure != nullptr) {
        plot.PlotStatus = result->failure;
        plot.EndPlot();
        return 1;
      }
      if (frame.colors)
        for (const TracedSegment& s : result->segments) plot.DrawColoredSegment(s);
      else
        for (const TracedSegment& s : result->segments) plot.DrawCellSegment(s);
      // Contour pieces join across bands: the plane is drawn once all its bands are in.
      if (frame.contours) {
        pieces[b].swap(result->contour);
        std::swap(joined[b], result->joined);
      }
      items.Done(k);
    }
    // Coloured bands: the polylines planned here, their points made on all threads, drawn
    // here. Otherwise (or should a chunk fail) the plane is drawn as it comes, asking
    // ColorAt.
    const bool planned = frame.contours && frame.colors &&
                         PlanContourBands(bands.data(), bands.size(), smooth, 1, plan) &&
                         MakeContourPlan(plan);
    if (planned)
      plot.DrawContourPlan(plan);
    else if (frame.contours && !plot.DrawContourBands(bands.data(), bands.size())) {
      plane.clear();
      for (const auto& band : pieces) plane.insert(plane.end(), band.begin(), band.end());
      plot.DrawContourPlane(plane);
    }
    plot.EndPlane(frame.w[p]);
  }
  plot.DrawAxes();
  plot.EndPlot();
  return 0;
}

// Items computed on the plotting thread itself, one at a time.
struct InlineItems {
  const EngineFrame& Frame;
  BandTracer& Tracer;
  ItemResult& Result;
  ItemResult* Get(std::uint64_t k) {
    const char* failure = fast::FailureOf([&] {
      Tracer.Run(static_cast<unsigned>(k / Frame.bands), static_cast<unsigned>(k % Frame.bands),
                 Result);
    });
    Result.failure = failure;
    return &Result;
  }
  void Done(std::uint64_t) {}
};

struct PooledItems {
  ItemPool& Pool;
  ItemResult* Get(std::uint64_t k) { return Pool.Wait(k); }
  void Done(std::uint64_t k) { Pool.Release(k); }
};

}  // namespace

int PlotFast(CSurfacePlot& plot) {
  const PlotEngineOptions options = plot.EngineOptions;
  // The refusals of PreparePlot are the reference engine's business.
  if (plot.PreparePlot() != 0) return plot.PlotReference();

  EngineFrame frame;
  std::vector<std::unique_ptr<SurfaceSampler>> samplers;
  try {
    fast::BuildFrame(plot, frame);
    // Grid sights keep plane numbers in 16 bits (BandHistory::crossedLast); more planes
    // than that (the programs draw at most 1000) are walked.
    frame.gridSights = frame.removeHidden && options.GridSights() && frame.planes <= 0xFFFF;
    frame.colors = true;
    frame.prune = options.prune;
    const std::uint64_t items = static_cast<std::uint64_t>(frame.planes) * frame.bands;
    const unsigned threads =
        static_cast<unsigned>(std::min<std::uint64_t>(orvane::ThreadCount(options.threads), items));
    for (unsigned t = 0; t < threads; ++t) {
      std::unique_ptr<SurfaceSampler> s = plot.CreateSampler(options.math);
      if (!s) break;
      if (frame.clip.shape == ClipShape::Function && !s->HasClipFunction()) break;
      if (!s->HasColor()) frame.colors = false;
      samplers.push_back(std::move(s));
    }
    if (samplers.size() != threads) return plot.PlotReference();
  } catch (const std::exception&) {
    return plot.PlotReference();
  }

  plot.EngineStats = PlotEngineStats{};
  plot.EngineStats.engine = PlotEngine::Fast;
  plot.BeginPlot();
  if (samplers.size() > 1) {
    ItemPool pool(frame, samplers);
    unsigned started = 0;
    try {
      started = pool.Start();
    } catch (const std::exception&) {
      started = 0;
    }
    if (started > 0) {
      const int result = Sweep(plot, frame, PooledItems{pool});
      pool.Stop();
      plot.EngineStats.threads = started;
      plot.EngineStats.gridValues = pool.GridValues();
      plot.EngineStats.sightValues = pool.SightValues();
      pool.AddRefineStats(plot.EngineStats);
      return result;
    }
    // Not a single thread could be started: the plotting thread computes alone.
  }
  Scratch scratch;
  ItemResult item;
  try {
    scratch.Size(frame.width, frame.contours);
  } catch (const std::exception&) {
    plot.PlotStatus = kPlotStatusNoRows;
    plot.EndPlot();
    return 1;
  }
  std::vector<BandHistory> histories(frame.gridSights ? frame.bands : 0);
  BandTracer tracer(frame, scratch, *samplers[0], &histories);
  const int result = Sweep(plot, frame, InlineItems{frame, tracer, item});
  plot.EngineStats.threads = 1;
  plot.EngineStats.gridValues = scratch.gridValues;
  plot.EngineStats.sightValues = scratch.sightValues;
  scratch.AddRefineStats(plot.EngineStats);
  return result;
}

int PlotContoursPointByPoint(CSurfacePlot& plot) {
  plot.EngineStats = PlotEngineStats{};
  const int prepared = plot.PreparePlot();
  plot.BeginPlot();
  if (prepared != 0) {
    plot.EndPlot();
    return 1;
  }
  EngineFrame frame;
  Scratch scratch;
  try {
    fast::BuildFrame(plot, frame);
    scratch.Size(frame.width, frame.contours);
  } catch (const std::exception&) {
    plot.PlotStatus = kPlotStatusNoRows;
    plot.EndPlot();
    return 1;
  }
  PlotterSampler sampler(plot);
  BandTracer tracer(frame, scratch, sampler, nullptr);
  ItemResult item;
  const int result = Sweep(plot, frame, InlineItems{frame, tracer, item});
  scratch.AddRefineStats(plot.EngineStats);
  return result;
}
}  // namespace orvane::plot
