#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "plot/surface_plot.h"

namespace {

// Douglas-Peucker within tolerance: keeps the first and last point, and every point
// farther than tolerance from the chord of the points kept around it. Done with a stack,
// so a long contour cannot exhaust the call stack; keep and stack are scratch.
void Simplify(std::vector<DevicePointF>& points, double tolerance, std::vector<std::uint8_t>& keep,
              std::vector<std::pair<std::size_t, std::size_t>>& stack) {
  const std::size_t n = points.size();
  if (n < 3) return;
  keep.assign(n, 0);
  keep[0] = keep[n - 1] = 1;
  stack.clear();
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
// (the first two ends of such an edge are still partners, by piece order). Only
// DrawContourPlane uses it: the engines reach that whole-plane join only where
// DrawContourBands gives up on an irregular band, which the tracer's pieces never make
// (an edge has two cells, each with at most one end on it).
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

// FindPartners where the pieces are regular, in time linear in their number: the ends go
// into a hash table by edge. Returns false as soon as an edge holds more than two ends or
// a piece both ends (partner is then of no use). table is scratch.
bool FindRegularPartners(const std::vector<ContourSegment>& segments,
                         std::vector<std::int64_t>& partner,
                         std::vector<std::pair<std::uint64_t, std::int64_t>>& table) {
  const std::size_t n = segments.size();
  partner.assign(2 * n, -1);
  int bits = 4;
  while ((std::size_t{1} << bits) < 4 * n) ++bits;
  const std::size_t mask = (std::size_t{1} << bits) - 1;
  // A slot holds an edge and its first end, or -1: free.
  table.assign(mask + 1, {0, -1});
  for (std::size_t e = 0; e < 2 * n; ++e) {
    const ContourSegment& s = segments[e >> 1];
    const std::uint64_t edge = (e & 1) ? s.Edge2 : s.Edge1;
    std::size_t at = static_cast<std::size_t>((edge * 0x9E3779B97F4A7C15ull) >> (64 - bits));
    while (table[at].second >= 0 && table[at].first != edge) at = (at + 1) & mask;
    auto& slot = table[at];
    if (slot.second < 0) {
      slot = {edge, static_cast<std::int64_t>(e)};
      continue;
    }
    const std::int64_t other = slot.second;
    if (partner[static_cast<std::size_t>(other)] >= 0 ||
        (other >> 1) == static_cast<std::int64_t>(e >> 1))
      return false;
    partner[static_cast<std::size_t>(other)] = static_cast<std::int64_t>(e);
    partner[e] = other;
  }
  return true;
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
      Simplify(Line, kContourTolerance, Keep, Stack);
      Plot.PenColor(LineColor);
      Plot.PenPolyline(Line.data(), Line.size());
    }
    Line.clear();
  }

  CSurfacePlot& Plot;
  const bool Smooth;
  std::vector<DevicePointF> Line;
  int LineColor = 0;
  std::vector<std::uint8_t> Keep;
  std::vector<std::pair<std::size_t, std::size_t>> Stack;
};

}  // namespace

// Reached from the fast engine's sweep only when DrawContourBands gives up on an irregular
// band (contour pieces from elsewhere than the tracer); the banded join draws the same.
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

void JoinContourBand(const std::vector<ContourSegment>& segments, ContourBand& out,
                     ContourJoinScratch& scratch) {
  out.entries.clear();
  out.fragments.clear();
  out.breaks.clear();
  out.colored = false;
  const std::size_t n = segments.size();
  out.pieces = static_cast<std::uint32_t>(n);
  // The caller's, not thread_local: a thread's first thread_local with a destructor
  // allocates in the C library, which ends the process when that allocation fails.
  std::vector<std::int64_t>& partner = scratch.partner;
  std::vector<std::pair<std::uint64_t, std::int64_t>>& table = scratch.table;
  std::vector<std::uint8_t>& used = scratch.used;
  out.regular = FindRegularPartners(segments, partner, table);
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
  used.assign(n, 0);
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

namespace {

// The walk of DrawContourPlane over the fragments of bands[0], bands[1], ...: every chain
// of the plane, in the plane's order, as ranges of fragments' pieces (walk.Range(frag, forward,
// from, to)) and the end of each chain (walk.EndChain()). The fragments of the plane go
// to frags, in band order: their first pieces then come in the plane's order, so the first
// fragment not walked yet holds the first piece of its chain, where the plane's walk
// starts that chain. Returns false, having walked nothing, when a band or the plane is not
// regular. The vectors are scratch.
template <class Walk>
bool WalkBands(const ContourBand* const* bands, std::size_t count, Walk& walk,
               std::vector<ContourPlan::Frag>& frags,
               std::vector<std::pair<std::uint64_t, std::uint32_t>>& ends,
               std::vector<std::int64_t>& link, std::vector<std::uint8_t>& used,
               std::vector<std::pair<std::size_t, bool>>& chain,
               std::vector<std::pair<std::size_t, bool>>& back) {
  frags.clear();
  for (std::size_t b = 0; b < count; ++b) {
    if (!bands[b]->regular) return false;
    for (const ContourBand::Fragment& f : bands[b]->fragments)
      frags.push_back({bands[b]->entries.data() + f.begin, &f,
                       bands[b]->colored ? bands[b]->breaks.data() + f.breakBegin : nullptr});
  }
  if (frags.empty()) return true;
  // Free ends of open fragments: 2 i for the head of fragment i, 2 i + 1 for its tail.
  // Ends on one edge lie in two bands (the band's own were joined by JoinContourBand).
  ends.clear();
  for (std::size_t i = 0; i < frags.size(); ++i) {
    if (frags[i].f->closed) continue;
    ends.push_back({frags[i].f->headEdge, static_cast<std::uint32_t>(2 * i)});
    ends.push_back({frags[i].f->tailEdge, static_cast<std::uint32_t>(2 * i + 1)});
  }
  std::sort(ends.begin(), ends.end());
  link.assign(2 * frags.size(), -1);
  for (std::size_t k = 0; k + 1 < ends.size(); ++k) {
    if (ends[k].first != ends[k + 1].first) continue;
    if (k + 2 < ends.size() && ends[k + 2].first == ends[k].first) return false;
    link[ends[k].second] = ends[k + 1].second;
    link[ends[k + 1].second] = ends[k].second;
    ++k;
  }
  used.assign(frags.size(), 0);
  auto whole = [&](std::size_t i, bool forward) {
    used[i] = 1;
    walk.Range(frags[i], forward, 0, frags[i].f->count);
  };
  for (std::size_t i = 0; i < frags.size(); ++i) {
    if (used[i]) continue;
    const ContourBand::Fragment& f = *frags[i].f;
    used[i] = 1;
    if (f.closed) {
      walk.Range(frags[i], true, 0, f.count);
      walk.EndChain();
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
      walk.Range(frags[i], true, f.firstAt + 1, f.count);
      for (const auto& [j, forward] : chain) whole(j, forward);
      walk.Range(frags[i], true, 0, f.firstAt + 1);
      walk.EndChain();
      continue;
    }
    // Back from the head of i to the start of the chain: a fragment entered at its tail
    // runs forward towards i.
    back.clear();
    for (std::int64_t t = link[2 * i]; t >= 0; t = link[static_cast<std::size_t>(t ^ 1)])
      back.push_back({static_cast<std::size_t>(t >> 1), (t & 1) == 1});
    for (std::size_t k = back.size(); k-- > 0;) whole(back[k].first, back[k].second);
    walk.Range(frags[i], true, 0, f.count);
    for (const auto& [j, forward] : chain) whole(j, forward);
    walk.EndChain();
  }
  return true;
}

// DrawContourBands' walk: every piece through the pen.
struct PenWalk {
  ChainPen& pen;
  void Range(const ContourPlan::Frag& frag, bool forward, std::uint32_t from, std::uint32_t to) {
    const ContourBand::Entry* e = frag.entries;
    if (forward) {
      for (std::uint32_t k = from; k < to; ++k) pen.Piece(e[k], true);
    } else {
      for (std::uint32_t k = to; k-- > from;) pen.Piece(e[k], false);
    }
  }
  void EndChain() { pen.EndChain(); }
};

// PlanContourBands' walk: the runs of one colour, split where the pen splits its
// polylines (a colour differs from the piece before), from the fragments' breaks.
struct PlanWalk {
  ContourPlan& plan;
  bool open = false;     // a run takes more pieces
  bool inChain = false;  // the chain has a run already
  int color = 0;

  // Pieces lo..hi - 1 of colour c, in the direction of travel.
  void Add(const ContourBand::Entry* entries, std::uint32_t lo, std::uint32_t hi, bool forward,
           int c) {
    if (!open || c != color) {
      Close();
      plan.runs.push_back({static_cast<std::uint32_t>(plan.spans.size()), 0, c, !inChain});
      open = inChain = true;
      color = c;
    }
    plan.spans.push_back({entries, lo, hi, forward});
    plan.pieces += hi - lo;
  }
  void Close() {
    if (open) plan.runs.back().spanEnd = static_cast<std::uint32_t>(plan.spans.size());
    open = false;
  }
  void Range(const ContourPlan::Frag& frag, bool forward, std::uint32_t from, std::uint32_t to) {
    if (from >= to) return;
    // The breaks strictly inside (from, to): the colour changes between pieces k - 1 and
    // k of the range. The colour at from is that of the last break before it.
    const ContourBand::Break* first = frag.breaks;
    const ContourBand::Break* last = frag.breaks + frag.f->breakCount;
    const ContourBand::Break* lo = first;
    while (lo != last && lo->at <= from) ++lo;
    const ContourBand::Break* hi = lo;
    while (hi != last && hi->at < to) ++hi;
    const int fromColor = lo == first ? frag.f->headColor : (lo - 1)->color;
    if (forward) {
      std::uint32_t at = from;
      int c = fromColor;
      for (const ContourBand::Break* b = lo; b != hi; ++b) {
        Add(frag.entries, at, b->at, true, c);
        at = b->at;
        c = b->color;
      }
      Add(frag.entries, at, to, true, c);
    } else {
      std::uint32_t at = to;
      for (const ContourBand::Break* b = hi; b != lo;) {
        --b;
        Add(frag.entries, b->at, at, false, b->color);
        at = b->at;
      }
      Add(frag.entries, from, at, false, fromColor);
    }
  }
  void EndChain() {
    Close();
    inChain = false;
  }
};

}  // namespace

bool CSurfacePlot::DrawContourBands(const ContourBand* const* bands, std::size_t count) {
  std::vector<ContourPlan::Frag> frags;
  std::vector<std::pair<std::uint64_t, std::uint32_t>> ends;
  std::vector<std::int64_t> link;
  std::vector<std::uint8_t> used;
  std::vector<std::pair<std::size_t, bool>> chain, back;
  ChainPen pen(*this);
  PenWalk walk{pen};
  return WalkBands(bands, count, walk, frags, ends, link, used, chain, back);
}

bool PlanContourBands(const ContourBand* const* bands, std::size_t count, bool smooth,
                      std::size_t chunks, ContourPlan& plan) {
  plan.smooth = smooth;
  plan.spans.clear();
  plan.runs.clear();
  plan.chunkCount = 0;
  plan.pieces = 0;
  for (std::size_t b = 0; b < count; ++b)
    if (!bands[b]->colored && bands[b]->regular && !bands[b]->entries.empty()) return false;
  PlanWalk walk{plan};
  if (!WalkBands(bands, count, walk, plan.frags, plan.ends, plan.link, plan.used, plan.chain,
                 plan.back)) {
    plan.spans.clear();
    plan.runs.clear();
    plan.pieces = 0;
    return false;
  }
  walk.EndChain();
  // Chunks of about the same number of pieces, whole runs each.
  if (plan.runs.empty()) return true;
  const std::uint64_t share =
      std::max<std::uint64_t>(1, plan.pieces / std::max<std::size_t>(1, chunks));
  std::uint64_t inChunk = 0;
  auto open = [&](std::uint32_t run) {
    if (plan.chunks.size() <= plan.chunkCount) plan.chunks.emplace_back();
    ContourPlan::Chunk& c = plan.chunks[plan.chunkCount++];
    c.runBegin = c.runEnd = run;
    inChunk = 0;
  };
  open(0);
  for (std::uint32_t r = 0; r < plan.runs.size(); ++r) {
    if (inChunk >= share) {
      plan.chunks[plan.chunkCount - 1].runEnd = r;
      open(r);
    }
    const ContourPlan::Run& run = plan.runs[r];
    for (std::uint32_t s = run.spanBegin; s < run.spanEnd; ++s)
      inChunk += plan.spans[s].hi - plan.spans[s].lo;
  }
  plan.chunks[plan.chunkCount - 1].runEnd = static_cast<std::uint32_t>(plan.runs.size());
  return true;
}

void MakeContourChunk(ContourPlan& plan, std::size_t index) {
  ContourPlan::Chunk& c = plan.chunks[index];
  c.points.clear();
  c.pixels.clear();
  c.counts.clear();
  // The last point of piece k of a span, and its first, in the direction of travel.
  auto end = [](const ContourPlan::Span& s, std::uint32_t k) {
    return s.forward ? s.entries[k].out : s.entries[k].in;
  };
  auto start = [](const ContourPlan::Span& s, std::uint32_t k) {
    return s.forward ? s.entries[k].in : s.entries[k].out;
  };
  for (std::uint32_t r = c.runBegin; r < c.runEnd; ++r) {
    const ContourPlan::Run& run = plan.runs[r];
    if (!plan.smooth) {
      // As the pen draws pixel lines: each piece from its first end to its last.
      std::uint32_t pieces = 0;
      for (std::uint32_t si = run.spanBegin; si < run.spanEnd; ++si) {
        const ContourPlan::Span& s = plan.spans[si];
        auto piece = [&](std::uint32_t k) {
          const DevicePointF a = start(s, k), b = end(s, k);
          c.pixels.insert(c.pixels.end(),
                          {orvane::plot::RoundToDevice(a.X), orvane::plot::RoundToDevice(a.Y),
                           orvane::plot::RoundToDevice(b.X), orvane::plot::RoundToDevice(b.Y)});
        };
        if (s.forward)
          for (std::uint32_t k = s.lo; k < s.hi; ++k) piece(k);
        else
          for (std::uint32_t k = s.hi; k-- > s.lo;) piece(k);
        pieces += s.hi - s.lo;
      }
      c.counts.push_back(pieces);
      continue;
    }
    c.line.clear();
    const ContourPlan::Span& first = plan.spans[run.spanBegin];
    if (run.chainStart) {
      c.line.push_back(start(first, first.forward ? first.lo : first.hi - 1));
    } else {
      const ContourPlan::Span& before = plan.spans[plan.runs[r - 1].spanEnd - 1];
      c.line.push_back(end(before, before.forward ? before.hi - 1 : before.lo));
    }
    for (std::uint32_t si = run.spanBegin; si < run.spanEnd; ++si) {
      const ContourPlan::Span& s = plan.spans[si];
      if (s.forward)
        for (std::uint32_t k = s.lo; k < s.hi; ++k) c.line.push_back(s.entries[k].out);
      else
        for (std::uint32_t k = s.hi; k-- > s.lo;) c.line.push_back(s.entries[k].in);
    }
    Simplify(c.line, kContourTolerance, c.keep, c.stack);
    c.points.insert(c.points.end(), c.line.begin(), c.line.end());
    c.counts.push_back(static_cast<std::uint32_t>(c.line.size()));
  }
}

void CSurfacePlot::DrawContourPlan(const ContourPlan& plan) {
  for (std::size_t ci = 0; ci < plan.chunkCount; ++ci) {
    const ContourPlan::Chunk& c = plan.chunks[ci];
    const DevicePointF* points = c.points.data();
    const int* pixels = c.pixels.data();
    for (std::uint32_t r = c.runBegin; r < c.runEnd; ++r) {
      const int color = plan.runs[r].color;
      const std::uint32_t n = c.counts[r - c.runBegin];
      if (plan.smooth) {
        PenColor(color);
        PenPolyline(points, n);
        points += n;
        continue;
      }
      for (std::uint32_t k = 0; k < n; ++k, pixels += 4) {
        PenMoveTo(pixels[0], pixels[1]);
        PenColor(color);
        PenLineTo(pixels[2], pixels[3]);
      }
    }
  }
}
