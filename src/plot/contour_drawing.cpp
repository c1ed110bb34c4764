#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "plot/surface_plot.h"

namespace {

// Douglas-Peucker within tolerance: keeps the first and last point, and every point
// farther than tolerance from the chord of the points kept around it. Done with a stack,
// so a long contour cannot exhaust the call stack.
void Simplify(std::vector<DevicePointF>& points, double tolerance) {
  const std::size_t n = points.size();
  if (n < 3) return;
  std::vector<std::uint8_t> keep(n, 0);
  keep[0] = keep[n - 1] = 1;
  std::vector<std::pair<std::size_t, std::size_t>> stack;
  stack.emplace_back(0, n - 1);
  while (!stack.empty()) {
    const auto [a, b] = stack.back();
    stack.pop_back();
    if (b <= a + 1) continue;
    const double ax = points[a].X, ay = points[a].Y;
    const double dx = points[b].X - ax, dy = points[b].Y - ay;
    const double length = std::sqrt(dx * dx + dy * dy);
    double worst = -1;
    std::size_t at = a;
    for (std::size_t k = a + 1; k < b; ++k) {
      const double px = points[k].X - ax, py = points[k].Y - ay;
      // Distance to the chord; to the first point when the chord has no length (a
      // closed loop).
      const double d =
          length > 0 ? std::fabs(px * dy - py * dx) / length : std::sqrt(px * px + py * py);
      if (d > worst) {
        worst = d;
        at = k;
      }
    }
    if (worst > tolerance) {
      keep[at] = 1;
      stack.emplace_back(a, at);
      stack.emplace_back(at, b);
    }
  }
  std::size_t out = 0;
  for (std::size_t k = 0; k < n; ++k)
    if (keep[k]) points[out++] = points[k];
  points.resize(out);
}

}  // namespace

void CSurfacePlot::DrawContourPlane(const std::vector<ContourSegment>& segments) {
  const std::size_t n = segments.size();
  if (n == 0) return;
  // End e of the pieces: 2 k for the first end of piece k, 2 k + 1 for its second.
  // partner[e]: the end of another piece on the same edge, or -1. An edge belongs to two
  // cells, each with at most one piece ending on it, so an end has at most one partner.
  std::vector<std::pair<std::uint64_t, std::uint32_t>> ends(2 * n);
  for (std::size_t k = 0; k < n; ++k) {
    ends[2 * k] = {segments[k].Edge1, static_cast<std::uint32_t>(2 * k)};
    ends[2 * k + 1] = {segments[k].Edge2, static_cast<std::uint32_t>(2 * k + 1)};
  }
  std::sort(ends.begin(), ends.end());
  std::vector<std::int64_t> partner(2 * n, -1);
  for (std::size_t k = 0; k + 1 < ends.size(); ++k) {
    if (ends[k].first != ends[k + 1].first) continue;
    // A piece joined to itself (both ends on one edge) is no chain.
    if ((ends[k].second >> 1) != (ends[k + 1].second >> 1)) {
      partner[ends[k].second] = ends[k + 1].second;
      partner[ends[k + 1].second] = ends[k].second;
    }
    ++k;
  }
  auto point = [&](std::int64_t e) {
    const ContourSegment& s = segments[static_cast<std::size_t>(e >> 1)];
    return (e & 1) ? DevicePointF{s.X2, s.Y2} : DevicePointF{s.X1, s.Y1};
  };
  const bool smooth = EngineOptions.lines == PlotLines::Smooth;
  std::vector<std::uint8_t> used(n, 0);
  std::vector<DevicePointF> line;
  int lineColor = 0;
  auto flush = [&] {
    if (line.size() >= 2) {
      Simplify(line, kContourTolerance);
      PenColor(lineColor);
      PenPolyline(line.data(), line.size());
    }
    line.clear();
  };
  for (std::size_t s = 0; s < n; ++s) {
    if (used[s]) continue;
    // Back from the first end of s to the start of its chain (or once round a loop).
    std::int64_t entry = static_cast<std::int64_t>(2 * s);
    for (std::size_t steps = 0; steps < n; ++steps) {
      const std::int64_t p = partner[static_cast<std::size_t>(entry)];
      if (p < 0 || used[static_cast<std::size_t>(p >> 1)] || static_cast<std::size_t>(p >> 1) == s)
        break;
      entry = p ^ 1;
    }
    // Forward along the chain, piece by piece.
    std::int64_t in = entry;
    for (;;) {
      const std::size_t k = static_cast<std::size_t>(in >> 1);
      used[k] = 1;
      const ContourSegment& piece = segments[k];
      const int color = ColorAt(piece.X, piece.Y, piece.Z);
      const std::int64_t out = in ^ 1;
      const DevicePointF a = point(in), b = point(out);
      if (smooth) {
        if (!line.empty() && color != lineColor) {
          const DevicePointF last = line.back();
          flush();
          line.push_back(last);
        }
        if (line.empty()) line.push_back(a);
        lineColor = color;
        line.push_back(b);
      } else {
        PenMoveTo(orvane::plot::RoundToDevice(a.X), orvane::plot::RoundToDevice(a.Y));
        PenColor(color);
        PenLineTo(orvane::plot::RoundToDevice(b.X), orvane::plot::RoundToDevice(b.Y));
      }
      const std::int64_t p = partner[static_cast<std::size_t>(out)];
      if (p < 0 || used[static_cast<std::size_t>(p >> 1)]) break;
      in = p;
    }
    if (smooth) flush();
  }
}
