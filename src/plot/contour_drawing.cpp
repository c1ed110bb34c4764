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


// The ends of pieces as numbered by the walks below: 2 k for the first end of piece k,
// 2 k + 1 for its second. Fills partner[e] with the end of another piece on the same edge,
// or -1, and returns false when an edge holds more than two ends or a piece both ends
// (its partners are then those DrawContourPlane has always used).
bool FindPartners(const std::vector<ContourSegment>& segments, std::vector<std::int64_t>& partner) {
  const std::size_t n = segments.size();
  std::vector<std::pair<std::uint64_t, std::uint32_t>> ends(2 * n);
  for (std::size_t k = 0; k < n; ++k) {
    ends[2 * k] = {segments[k].Edge1, static_cast<std::uint32_t>(2 * k)};
    ends[2 * k + 1] = {segments[k].Edge2, static_cast<std::uint32_t>(2 * k + 1)};
  }
  std::sort(ends.begin(), ends.end());
  partner.assign(2 * n, -1);
  bool regular = true;
  for (std::size_t k = 0; k + 1 < ends.size(); ++k) {
    if (ends[k].first != ends[k + 1].first) continue;
    if (k + 2 < ends.size() && ends[k + 2].first == ends[k].first) regular = false;
    // A piece joined to itself (both ends on one edge) is no chain.
    if ((ends[k].second >> 1) != (ends[k + 1].second >> 1)) {
      partner[ends[k].second] = ends[k + 1].second;
      partner[ends[k + 1].second] = ends[k].second;
    } else {
      regular = false;
    }
    ++k;
  }
  return regular;
}

// The drawing of joined pieces, one chain after another, for CSurfacePlot.
class ChainPen {
 public:
  explicit ChainPen(CSurfacePlot& plot)
      : Plot(plot), Smooth(plot.EngineOptions.lines == PlotLines::Smooth) {}

  // The next piece of the chain, from in to out, its colour asked at (x, y, z).
  void Piece(DevicePointF a, DevicePointF b, double x, double y, double z) {
    const int color = Plot.ColorAt(x, y, z);
    if (Smooth) {
      if (!Line.empty() && color != LineColor) {
        const DevicePointF last = Line.back();
        Flush();
        Line.push_back(last);
      }
      if (Line.empty()) Line.push_back(a);
      LineColor = color;
      Line.push_back(b);
    } else {
      Plot.PenMoveTo(orvane::plot::RoundToDevice(a.X), orvane::plot::RoundToDevice(a.Y));
      Plot.PenColor(color);
      Plot.PenLineTo(orvane::plot::RoundToDevice(b.X), orvane::plot::RoundToDevice(b.Y));
    }
  }
  void Piece(const ContourBand::Entry& e, bool forward) {
    if (forward)
      Piece(e.in, e.out, e.X, e.Y, e.Z);
    else
      Piece(e.out, e.in, e.X, e.Y, e.Z);
  }
  // The chain has ended.
  void EndChain() {
    if (Smooth) Flush();
  }

 private:
  void Flush() {
    if (Line.size() >= 2) {
      Simplify(Line, kContourTolerance);
      Plot.PenColor(LineColor);
      Plot.PenPolyline(Line.data(), Line.size());
    }
    Line.clear();
  }

  CSurfacePlot& Plot;
  const bool Smooth;
  std::vector<DevicePointF> Line;
  int LineColor = 0;
};

}  // namespace

void CSurfacePlot::DrawContourPlane(const std::vector<ContourSegment>& segments) {
  const std::size_t n = segments.size();
  if (n == 0) return;
  // partner[e]: the end of another piece on the same edge, or -1. An edge belongs to two
  // cells, each with at most one piece ending on it, so an end has at most one partner.
  std::vector<std::int64_t> partner;
  FindPartners(segments, partner);
  auto point = [&](std::int64_t e) {
    const ContourSegment& s = segments[static_cast<std::size_t>(e >> 1)];
    return (e & 1) ? DevicePointF{s.X2, s.Y2} : DevicePointF{s.X1, s.Y1};
  };
  ChainPen pen(*this);
  std::vector<std::uint8_t> used(n, 0);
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
      const std::int64_t out = in ^ 1;
      pen.Piece(point(in), point(out), piece.X, piece.Y, piece.Z);
      const std::int64_t p = partner[static_cast<std::size_t>(out)];
      if (p < 0 || used[static_cast<std::size_t>(p >> 1)]) break;
      in = p;
    }
    pen.EndChain();
  }
}

void JoinContourBand(const std::vector<ContourSegment>& segments, ContourBand& out) {
  out.entries.clear();
  out.fragments.clear();
  const std::size_t n = segments.size();
  out.pieces = static_cast<std::uint32_t>(n);
  std::vector<std::int64_t> partner;
  out.regular = FindPartners(segments, partner);
  if (!out.regular) return;
  auto point = [&](std::int64_t e) {
    const ContourSegment& s = segments[static_cast<std::size_t>(e >> 1)];
    return (e & 1) ? DevicePointF{s.X2, s.Y2} : DevicePointF{s.X1, s.Y1};
  };
  auto edge = [&](std::int64_t e) {
    const ContourSegment& s = segments[static_cast<std::size_t>(e >> 1)];
    return (e & 1) ? s.Edge2 : s.Edge1;
  };
  out.entries.reserve(n);
  std::vector<std::uint8_t> used(n, 0);
  // The walk of DrawContourPlane, within the band.
  for (std::size_t s = 0; s < n; ++s) {
    if (used[s]) continue;
    bool closed = false;
    std::int64_t entry = static_cast<std::int64_t>(2 * s);
    for (std::size_t steps = 0; steps < n; ++steps) {
      const std::int64_t p = partner[static_cast<std::size_t>(entry)];
      if (p < 0 || used[static_cast<std::size_t>(p >> 1)]) break;
      if (static_cast<std::size_t>(p >> 1) == s) {
        closed = true;
        break;
      }
      entry = p ^ 1;
    }
    ContourBand::Fragment f{};
    f.begin = static_cast<std::uint32_t>(out.entries.size());
    f.first = static_cast<std::uint32_t>(s);
    f.closed = closed;
    f.headEdge = edge(entry);
    std::int64_t in = entry;
    for (;;) {
      const std::size_t k = static_cast<std::size_t>(in >> 1);
      used[k] = 1;
      if (k == s) f.firstAt = static_cast<std::uint32_t>(out.entries.size()) - f.begin;
      const ContourSegment& piece = segments[k];
      const std::int64_t o = in ^ 1;
      out.entries.push_back({point(in), point(o), piece.X, piece.Y, piece.Z});
      const std::int64_t p = partner[static_cast<std::size_t>(o)];
      if (p < 0 || used[static_cast<std::size_t>(p >> 1)]) {
        f.tailEdge = edge(o);
        break;
      }
      in = p;
    }
    f.count = static_cast<std::uint32_t>(out.entries.size()) - f.begin;
    out.fragments.push_back(f);
  }
}

bool CSurfacePlot::DrawContourBands(const ContourBand* const* bands, std::size_t count) {
  // The fragments of the plane, in band order: their first pieces then come in the
  // plane's order, so the first fragment not drawn yet holds the first piece of its chain,
  // where the plane's walk starts that chain.
  struct Frag {
    const ContourBand::Entry* entries;
    const ContourBand::Fragment* f;
  };
  std::vector<Frag> frags;
  for (std::size_t b = 0; b < count; ++b) {
    if (!bands[b]->regular) return false;
    for (const ContourBand::Fragment& f : bands[b]->fragments)
      frags.push_back({bands[b]->entries.data() + f.begin, &f});
  }
  if (frags.empty()) return true;
  // Free ends of open fragments: 2 i for the head of fragment i, 2 i + 1 for its tail.
  // Ends on one edge lie in two bands (the band's own were joined by JoinContourBand).
  std::vector<std::pair<std::uint64_t, std::uint32_t>> ends;
  for (std::size_t i = 0; i < frags.size(); ++i) {
    if (frags[i].f->closed) continue;
    ends.push_back({frags[i].f->headEdge, static_cast<std::uint32_t>(2 * i)});
    ends.push_back({frags[i].f->tailEdge, static_cast<std::uint32_t>(2 * i + 1)});
  }
  std::sort(ends.begin(), ends.end());
  std::vector<std::int64_t> link(2 * frags.size(), -1);
  for (std::size_t k = 0; k + 1 < ends.size(); ++k) {
    if (ends[k].first != ends[k + 1].first) continue;
    if (k + 2 < ends.size() && ends[k + 2].first == ends[k].first) return false;
    link[ends[k].second] = ends[k + 1].second;
    link[ends[k + 1].second] = ends[k].second;
    ++k;
  }
  ChainPen pen(*this);
  std::vector<std::uint8_t> used(frags.size(), 0);
  auto run = [&](std::size_t i, bool forward, std::uint32_t from, std::uint32_t to) {
    const ContourBand::Entry* e = frags[i].entries;
    if (forward) {
      for (std::uint32_t k = from; k < to; ++k) pen.Piece(e[k], true);
    } else {
      for (std::uint32_t k = to; k-- > from;) pen.Piece(e[k], false);
    }
  };
  auto whole = [&](std::size_t i, bool forward) {
    used[i] = 1;
    run(i, forward, 0, frags[i].f->count);
  };
  std::vector<std::pair<std::size_t, bool>> chain;
  for (std::size_t i = 0; i < frags.size(); ++i) {
    if (used[i]) continue;
    const ContourBand::Fragment& f = *frags[i].f;
    used[i] = 1;
    if (f.closed) {
      run(i, true, 0, f.count);
      pen.EndChain();
      continue;
    }
    // On from the tail of i: a fragment entered at its head runs forward.
    chain.clear();
    bool loop = false;
    for (std::int64_t t = link[2 * i + 1]; t >= 0;) {
      const std::size_t j = static_cast<std::size_t>(t >> 1);
      if (j == i) {
        loop = true;
        break;
      }
      chain.push_back({j, (t & 1) == 0});
      t = link[static_cast<std::size_t>(t ^ 1)];
    }
    if (loop) {
      // Drawn as the plane's walk draws a loop: from the piece after the first round to it.
      run(i, true, f.firstAt + 1, f.count);
      for (const auto& [j, forward] : chain) whole(j, forward);
      run(i, true, 0, f.firstAt + 1);
      pen.EndChain();
      continue;
    }
    // Back from the head of i to the start of the chain: a fragment entered at its tail
    // runs forward towards i.
    std::vector<std::pair<std::size_t, bool>> back;
    for (std::int64_t t = link[2 * i]; t >= 0; t = link[static_cast<std::size_t>(t ^ 1)])
      back.push_back({static_cast<std::size_t>(t >> 1), (t & 1) == 1});
    for (std::size_t k = back.size(); k-- > 0;) whole(back[k].first, back[k].second);
    run(i, true, 0, f.count);
    for (const auto& [j, forward] : chain) whole(j, forward);
    pen.EndChain();
  }
  return true;
}
