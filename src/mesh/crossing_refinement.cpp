/*
 * Runs many independent root searches in step: each bracket gets its own EdgeBracket, and every
 * round gathers one probe point per unfinished bracket, evaluates them in a single Values call and
 * feeds the results back. The scratch vectors belong to the caller's CrossingWork, so later calls
 * reuse their capacity.
 */
#include "mesh/crossing_refinement.h"

#include "mesh/solid_region.h"

using orvane::plot::EdgeBracket;

void RefineCrossings(SolidField& field, const CrossingBracket* brackets, std::size_t n, double* t,
                     CrossingWork& w) {
  if (n == 0) return;
  w.edges.resize(n);
  w.open.clear();
  for (std::size_t i = 0; i < n; ++i) {
    // The refiner's sides are F >= 0 and the rest, the same split as SolidField::Solid.
    w.edges[i].Start(brackets[i].fa, brackets[i].fb);
    if (w.edges[i].state == EdgeBracket::kPending)
      w.open.push_back(i);
    else
      t[i] = w.edges[i].t;
  }
  w.probe.resize(n);
  w.x.resize(n);
  w.y.resize(n);
  w.z.resize(n);
  w.f.resize(n);
  while (!w.open.empty()) {
    const std::size_t open = w.open.size();
    for (std::size_t k = 0; k < open; ++k) {
      const std::size_t i = w.open[k];
      const double m = w.edges[i].Probe();
      const CrossingBracket& c = brackets[i];
      w.probe[k] = m;
      w.x[k] = c.a[0] + m * (c.b[0] - c.a[0]);
      w.y[k] = c.a[1] + m * (c.b[1] - c.a[1]);
      w.z[k] = c.a[2] + m * (c.b[2] - c.a[2]);
    }
    field.Values(w.x.data(), w.y.data(), w.z.data(), w.f.data(), open);
    // Compacts the open list in place: still never gets ahead of k, so an index is overwritten
    // only after it has been read.
    std::size_t still = 0;
    for (std::size_t k = 0; k < open; ++k) {
      const std::size_t i = w.open[k];
      EdgeBracket& e = w.edges[i];
      e.Take(w.probe[k], w.f[k]);
      if (e.state == EdgeBracket::kPending)
        w.open[still++] = i;
      else
        t[i] = e.state == EdgeBracket::kZero ? e.t : 0.5 * (e.lo + e.hi);
    }
    w.open.resize(still);
  }
}
