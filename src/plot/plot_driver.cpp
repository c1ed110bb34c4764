#include "plot/surface_plot.h"

#include <utility>

#include "plot/fast_engine.h"

int CSurfacePlot::Plot() {
  if (EngineOptions.engine == PlotEngine::Reference) return PlotReference();
  return orvane::plot::PlotFast(*this);
}

int CSurfacePlot::PlotReference() {
  if (EngineOptions.TracesContours()) return orvane::plot::PlotContoursPointByPoint(*this);
  EngineStats = PlotEngineStats{};
  const int prepared = PreparePlot();
  BeginPlot();
  if (prepared != 0) {
    // Refused (PlotStatus says why): the rows may be missing, so nothing is sampled.
    EndPlot();
    return 1;
  }
  double w = WMin;
  for (unsigned p = 0; p < GridPlanes; ++p) {
    PollAbort();
    if (AbortRequested) {
      EndPlot();
      return 1;
    }
    BeginPlane(w);
    double v = VMin;
    for (unsigned j = 0; j < GridHeight; ++j) {
      SampleRow(CurRow.get(), v, w);
      // The first row of a plane has no row before it in the same plane.
      if (j > 0) TraceCellRow(j);
      v = v + VStep;
      std::swap(PrevRow, CurRow);
    }
    EndPlane(w);
    // Repeated addition, not WMin + p * WStep: the hidden-line search walks back by
    // repeated subtraction and these are the depths it is meant to meet.
    w = w + WStep;
  }
  DrawAxes();
  EndPlot();
  return 0;
}

void CSurfacePlot::PlaceRow(GridPoint* row, double v, double w) const {
  const double(&r)[3][3] = Rotation;
  // The v and w parts of the world point are the same along the row; u advances by
  // repeated addition. Sums are formed u-part + v-part + w-part, as in the transpose
  // formula, so that the bits match a point computed on its own.
  double u = UMin;
  for (unsigned i = 0; i < GridWidth; ++i) {
    GridPoint& g = row[i];
    g.U = u;
    g.V = v;
    g.W = w;
    g.X = u * r[0][0] + v * r[1][0] + w * r[2][0];
    g.Y = u * r[0][1] + v * r[1][1] + w * r[2][1];
    g.Z = u * r[0][2] + v * r[1][2] + w * r[2][2];
    u = u + UStep;
  }
}

void CSurfacePlot::EvaluateRow(GridPoint* row) {
  for (unsigned i = 0; i < GridWidth; ++i) {
    GridPoint& g = row[i];
    g.Value = SurfaceValue(g.X, g.Y, g.Z);
    // Not a number fails the comparison and counts as F < 0.
    g.Sign = g.Value >= 0 ? 0xFFFF : 0;
  }
}

void CSurfacePlot::SampleRow(GridPoint* row, double v, double w) {
  PlaceRow(row, v, w);
  EvaluateRow(row);
}
