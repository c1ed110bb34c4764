/*
 * Cuts a solid, given by a sampled field and a region, with parallel planes and draws the outlines
 * as numbered sheets. SheetGeometryOfPlot fixes the planes' frame, bounds and depths;
 * BuildSectionSheets then shares the planes among threads, each with a tracer and sampler of its
 * own. A tracer samples a padded grid, puts vertices on the edges between solid and not solid,
 * links them cell by cell into closed loops and finds a spot for a number in each piece. Loops and
 * labels stay in the plane's own units; LayOutSheets, PlaceNumber and the writer turn them into
 * millimetres with mmPerUnit.
 */
#include "mesh/section_sheets.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>

#include "common/parallel.h"
#include "mesh/crossing_refinement.h"
#include "plot/surface_plot.h"

namespace {

constexpr double kMinFraction = 1e-3;  // as in the mesh: no vertex on a grid point
constexpr std::size_t kChunk = 4096;   // points per call of the field

// A sample is kSolid only when it is both kFieldSolid and kInRegion; the two are kept apart so
// that Cut can tell which of them ends the solid. kSolid must stay 1, as Trace shifts it into the
// bits of a cell's pattern.
constexpr std::uint8_t kSolid = 1, kFieldSolid = 2, kInRegion = 4, kPadding = 8;

// The segments of a cell by the solid corners (bit k for corner k; corners 0 (i, j),
// 1 (i + 1, j), 2 (i + 1, j + 1), 3 (i, j + 1), counter-clockwise). Edge k runs from corner
// k to corner k + 1. A segment leaves the cell's solid where an edge goes from solid to
// not (an exit) and goes to the nearest edge before it that goes the other way (an
// entry): the solid stays on its left, and the two saddle cases keep their solid
// corners apart; with join, the segment goes to the nearest entry after it, which joins
// them. As in the mesh, the solid F >= 0 joins where the solid F < 0 keeps apart.
struct SquareCases {
  int count[16];
  int from[16][2], to[16][2];
};

// Corner 0 alone (c = 1) has its exit on edge 0 and its entry on edge 3, giving the segment 0 to
// 3. The saddle c = 5, with corners 0 and 2, gives 0 to 3 and 2 to 1 when kept apart, and 0 to 1
// and 2 to 3 when joined.
SquareCases MakeSquareCases(bool join) {
  SquareCases cases{};
  for (int c = 0; c < 16; ++c) {
    auto solid = [c](int corner) { return ((c >> (corner & 3)) & 1) != 0; };
    for (int k = 0; k < 4; ++k) {
      if (!(solid(k) && !solid(k + 1))) continue;
      for (int step = 1; step < 4; ++step) {
        const int e = join ? (k + step) % 4 : (k + 4 - step) % 4;
        if (!solid(e) && solid(e + 1)) {
          cases.from[c][cases.count[c]] = k;
          cases.to[c][cases.count[c]] = e;
          ++cases.count[c];
          break;
        }
      }
    }
  }
  return cases;
}

// Both tables are built on the first call. The initialisation of local statics is thread-safe, so
// tracers on several threads may call this at once.
const SquareCases& Squares(bool join) {
  static const SquareCases apart = MakeSquareCases(false), joined = MakeSquareCases(true);
  return join ? joined : apart;
}

struct PendingEdge {
  std::int32_t vertex;
  // The fraction of the way from the solid end at which the region ends, or 1 when the other end
  // is in the region too.
  double regionT;
  double a[2], b[2];  // the edge's ends in the plane, solid end first
};

// Outlines one plane at a time for one thread.
class PlaneTracer {
 public:
  // The geometry is kept by reference and must outlive the tracer. The region test uses the
  // sampler, so sampler_ has to stay declared before region_: members are initialised in the order
  // of their declaration, and the parameter is already moved from by then.
  PlaneTracer(const SheetGeometry& g, const MeshRegion& region, const SectionOptions& options,
              std::unique_ptr<SurfaceSampler> sampler)
      : g_(g),
        sampler_(std::move(sampler)),
        region_(region, *sampler_),
        join_(options.shape.side == MeshSolid::Positive && options.shape.thickness <= 0) {
    const double du = g.uMax - g.uMin, dv = g.vMax - g.vMin;
    const double h = std::max(du, dv) / options.cells;
    // The longer side gets options.cells cells and the other as many as keep the cells about
    // square: 10 by 4 with 50 cells gives h = 0.2, so 50 by 20. The 1e-9 keeps a quotient that
    // rounding put just above 20 from becoming 21.
    nu_ = static_cast<unsigned>(std::clamp(std::ceil(du / h - 1e-9), 1.0, double(options.cells)));
    nv_ = static_cast<unsigned>(std::clamp(std::ceil(dv / h - 1e-9), 1.0, double(options.cells)));
    hu_ = du / nu_;
    hv_ = dv / nv_;
    // The plane may be turned against the world's axes, so the smaller of its two steps stands for
    // all three.
    const double step = std::min(hu_, hv_);
    const double steps[3] = {step, step, step};
    field_ = std::make_unique<SolidField>(*sampler_, options.shape, steps);
    // One ring of padding samples surrounds the nu_ by nv_ real ones. It is never solid, which
    // closes each outline at the bounds and spares the neighbour lookups a range check.
    NU_ = nu_ + 2;
    NV_ = nv_ + 2;
    const std::size_t points = static_cast<std::size_t>(NU_) * NV_;
    flags_.assign(points, kPadding);
    values_.assign(points, 0);
    hIds_.assign(points, -1);
    vIds_.assign(points, -1);
  }

  void Trace(unsigned plane, SectionSheet& sheet);

 private:
  std::size_t At(unsigned i, unsigned j) const { return static_cast<std::size_t>(j) * NU_ + i; }
  // Samples lie at the centres of the cells: number 1 is half a cell inside uMin and the padding
  // sample 0 half a cell outside, so the middle of the edge between them is uMin itself.
  double U(unsigned i) const { return g_.uMin + (i - 0.5) * hu_; }
  double V(unsigned j) const { return g_.vMin + (j - 0.5) * hv_; }
  // The rows of the rotation are the directions of u, v and w in the world, so the point is their
  // sum weighted by the three coordinates.
  void World(double u, double v, double w, double p[3]) const {
    const auto& r = g_.rotation;
    for (int a = 0; a < 3; ++a) p[a] = (u * r[0][a] + v * r[1][a]) + w * r[2][a];
  }
  std::int32_t Cut(std::size_t p0, unsigned i0, unsigned j0, std::size_t p1, unsigned i1,
                   unsigned j1, double w);
  void PlaceLabel(SectionSheet& sheet);

  const SheetGeometry& g_;
  std::unique_ptr<SurfaceSampler> sampler_;
  RegionTest region_;
  bool join_;
  std::unique_ptr<SolidField> field_;
  unsigned nu_, nv_, NU_, NV_;
  double hu_, hv_;
  std::vector<std::uint8_t> flags_;
  std::vector<double> values_;
  // For each sample, the vertex on the edge to its right neighbour and on the edge to the next
  // row, or -1 where the ends are alike.
  std::vector<std::int32_t> hIds_, vIds_;
  std::vector<double> vu_, vv_;  // vertices in the plane
  std::vector<PendingEdge> pending_;
  std::vector<CrossingBracket> brackets_;
  std::vector<double> t_, x_, y_, z_, f_;
  // The vertex that follows each vertex along its outline, with the solid on the left.
  std::vector<std::int32_t> next_;
  std::vector<float> distance_;
  CrossingWork work_;
  // Adds up over all the planes this tracer is given; Trace does not reset it.
  std::uint64_t surfaceVertices_ = 0;

 public:
  std::uint64_t SurfaceVertices() const { return surfaceVertices_; }
};

// Puts a vertex on the edge if just one end is solid and returns its index, or -1 if not. Where
// the field also changes along the edge, the position stored here is provisional: the edge is
// queued and Trace moves the vertex once the crossings are refined.
std::int32_t PlaneTracer::Cut(std::size_t p0, unsigned i0, unsigned j0, std::size_t p1, unsigned i1,
                              unsigned j1, double w) {
  const std::uint8_t f0 = flags_[p0], f1 = flags_[p1];
  if ((f0 & kSolid) == (f1 & kSolid)) return -1;
  const bool firstSolid = (f0 & kSolid) != 0;
  const double q0[2] = {U(i0), V(j0)}, q1[2] = {U(i1), V(j1)};
  // From here a is the solid end and b the other, so every fraction t runs from solid to not
  // solid.
  const double* a = firstSolid ? q0 : q1;
  const double* b = firstSolid ? q1 : q0;
  const std::uint8_t fb = firstSolid ? f1 : f0;
  const auto index = static_cast<std::int32_t>(vu_.size());
  // The other end is padding, so the solid reaches the bounds, and the midpoint lies exactly on
  // them. Padding has no sampled value and must not get as far as the refinement.
  if (fb & kPadding) {
    vu_.push_back(0.5 * (a[0] + b[0]));
    vv_.push_back(0.5 * (a[1] + b[1]));
    return index;
  }
  double wa[3], wb[3];
  World(a[0], a[1], w, wa);
  World(b[0], b[1], w, wb);
  const double regionT = (fb & kInRegion) ? 1.0 : region_.Crossing(wa, wb);
  const double t = std::clamp(regionT, kMinFraction, 1 - kMinFraction);
  vu_.push_back(a[0] + t * (b[0] - a[0]));
  vv_.push_back(a[1] + t * (b[1] - a[1]));
  // If the field is solid at b as well, only the region ends the solid here and the vertex just
  // stored is final. Otherwise there is a crossing of the field to refine; brackets_ and pending_
  // grow together so that entry e of both means the same edge.
  if (!(fb & kFieldSolid)) {
    CrossingBracket c;
    for (int k = 0; k < 3; ++k) {
      c.a[k] = wa[k];
      c.b[k] = wb[k];
    }
    c.fa = values_[firstSolid ? p0 : p1];
    c.fb = values_[firstSolid ? p1 : p0];
    brackets_.push_back(c);
    pending_.push_back({index, regionT, {a[0], a[1]}, {b[0], b[1]}});
  }
  return index;
}

// Fills the sheet for one plane from scratch. The buffers are reused from plane to plane, so a
// tracer must not work on two planes at once. Planes are numbered from 1.
void PlaneTracer::Trace(unsigned plane, SectionSheet& sheet) {
  const double w = g_.depths[plane];
  sheet = SectionSheet{};
  sheet.plane = plane + 1;
  sheet.depth = w;
  // Sample the plane.
  std::fill(flags_.begin(), flags_.end(), kPadding);
  x_.resize(kChunk);
  y_.resize(kChunk);
  z_.resize(kChunk);
  f_.resize(kChunk);
  std::vector<std::size_t> where(kChunk);
  std::size_t count = 0;
  // Evaluates the points gathered so far and stores each result at its grid position, kept in
  // where. Writing the flags replaces the kPadding set before.
  auto flush = [&] {
    if (count == 0) return;
    field_->Values(x_.data(), y_.data(), z_.data(), f_.data(), count);
    for (std::size_t k = 0; k < count; ++k) {
      const bool fieldSolid = SolidField::Solid(f_[k]);
      const bool in = region_.Inside(x_[k], y_[k], z_[k]);
      values_[where[k]] = f_[k];
      flags_[where[k]] = static_cast<std::uint8_t>(
          (fieldSolid && in ? kSolid : 0) | (fieldSolid ? kFieldSolid : 0) | (in ? kInRegion : 0));
    }
    count = 0;
  };
  // Only the inner samples are evaluated; the ring around them keeps kPadding.
  for (unsigned j = 1; j <= nv_; ++j)
    for (unsigned i = 1; i <= nu_; ++i) {
      double p[3];
      World(U(i), V(j), w, p);
      x_[count] = p[0];
      y_[count] = p[1];
      z_[count] = p[2];
      where[count++] = At(i, j);
      if (count == kChunk) flush();
    }
  // The last chunk is usually not full and still has to be evaluated.
  flush();
  // The vertices of the edges.
  vu_.clear();
  vv_.clear();
  pending_.clear();
  brackets_.clear();
  // Each sample handles the edges to its right and to the next row, so an edge is cut once and the
  // cells on both sides of it share one vertex index. That sharing is what links the segments into
  // loops.
  for (unsigned j = 0; j < NV_; ++j)
    for (unsigned i = 0; i < NU_; ++i) {
      const std::size_t p = At(i, j);
      hIds_[p] = i + 1 < NU_ ? Cut(p, i, j, p + 1, i + 1, j, w) : -1;
      vIds_[p] = j + 1 < NV_ ? Cut(p, i, j, At(i, j + 1), i, j + 1, w) : -1;
    }
  if (!brackets_.empty()) {
    t_.resize(brackets_.size());
    RefineCrossings(*field_, brackets_.data(), brackets_.size(), t_.data(), work_);
    for (std::size_t e = 0; e < pending_.size(); ++e) {
      const PendingEdge& pe = pending_[e];
      double t = pe.regionT;
      // The solid ends at whichever comes first. With the region's end at 0.6, a field crossing at
      // 0.3 wins and is counted, while one at 0.8 leaves the vertex at 0.6 and is not counted.
      if (t_[e] <= pe.regionT) {
        t = t_[e];
        ++surfaceVertices_;
      }
      t = std::clamp(t, kMinFraction, 1 - kMinFraction);
      vu_[static_cast<std::size_t>(pe.vertex)] = pe.a[0] + t * (pe.b[0] - pe.a[0]);
      vv_[static_cast<std::size_t>(pe.vertex)] = pe.a[1] + t * (pe.b[1] - pe.a[1]);
    }
  }
  // A solid sample would have made at least one vertex, as the padding around the grid is not
  // solid. So the plane is empty, and the sheet keeps no loops or labels.
  if (vu_.empty()) return;
  // The segments, as the vertex each vertex leads to.
  const SquareCases& squares = Squares(join_);
  next_.assign(vu_.size(), -1);
  for (unsigned j = 0; j + 1 < NV_; ++j)
    for (unsigned i = 0; i + 1 < NU_; ++i) {
      const std::size_t p = At(i, j), q = At(i, j + 1);
      // The corners go round the cell in the order SquareCases expects: p, p + 1, q + 1, q.
      const int c = (flags_[p] & kSolid) | (flags_[p + 1] & kSolid) << 1 |
                    (flags_[q + 1] & kSolid) << 2 | (flags_[q] & kSolid) << 3;
      if (c == 0 || c == 15) continue;
      // Edges 0 to 3 are the lower, right, upper and left one. A segment names only edges whose
      // ends differ, so the indices it reads here are not -1.
      const std::int32_t edge[4] = {hIds_[p], vIds_[p + 1], hIds_[q], vIds_[p]};
      for (int s = 0; s < squares.count[c]; ++s)
        next_[static_cast<std::size_t>(edge[squares.from[c][s]])] = edge[squares.to[c][s]];
    }
  // Walk the loops.
  std::vector<bool> seen(vu_.size(), false);
  // An edge that is an exit in one cell is an entry in the cell across it, so each vertex has one
  // successor and one predecessor. A walk therefore comes back to its start, where seen ends it.
  for (std::size_t start = 0; start < vu_.size(); ++start) {
    if (seen[start] || next_[start] < 0) continue;
    std::vector<double> loop;
    for (auto k = static_cast<std::int32_t>(start); k >= 0 && !seen[static_cast<std::size_t>(k)];
         k = next_[static_cast<std::size_t>(k)]) {
      seen[static_cast<std::size_t>(k)] = true;
      loop.push_back(vu_[static_cast<std::size_t>(k)]);
      loop.push_back(vv_[static_cast<std::size_t>(k)]);
    }
    // Six numbers are three points, the fewest that can enclose an area.
    if (loop.size() >= 6) sheet.loops.push_back(std::move(loop));
  }
  PlaceLabel(sheet);
}

// For every piece (the solid samples joined side by side), its sample farthest from any
// sample outside, by two chamfer passes and a flood fill.
void PlaneTracer::PlaceLabel(SectionSheet& sheet) {
  // kFar only has to exceed any distance on the grid; the passes replace it. Distances count in
  // samples, 1 to the side and the square root of 2 across, and 0 outside the solid. In a solid
  // block of 3 by 3 samples the middle one gets 2 and the others 1.
  constexpr float kFar = 1e30f, kDiagonal = 1.41421356f;
  distance_.assign(flags_.size(), 0);
  for (std::size_t p = 0; p < flags_.size(); ++p) distance_[p] = (flags_[p] & kSolid) ? kFar : 0;
  // The first pass looks at the neighbours it has already visited, to the left and in the row
  // before; the second runs backwards and covers the others. Both orders matter, since each step
  // builds on finished values.
  for (unsigned j = 1; j + 1 < NV_; ++j)
    for (unsigned i = 1; i + 1 < NU_; ++i) {
      float& d = distance_[At(i, j)];
      d = std::min({d, distance_[At(i - 1, j)] + 1, distance_[At(i, j - 1)] + 1,
                    distance_[At(i - 1, j - 1)] + kDiagonal,
                    distance_[At(i + 1, j - 1)] + kDiagonal});
    }
  // The counters are unsigned: the loops end when they reach 0 and never step below it.
  for (unsigned j = NV_ - 2; j >= 1; --j)
    for (unsigned i = NU_ - 2; i >= 1; --i) {
      float& d = distance_[At(i, j)];
      d = std::min({d, distance_[At(i + 1, j)] + 1, distance_[At(i, j + 1)] + 1,
                    distance_[At(i + 1, j + 1)] + kDiagonal,
                    distance_[At(i - 1, j + 1)] + kDiagonal});
    }
  std::vector<bool> seen(flags_.size(), false);
  std::vector<std::size_t> stack;
  for (std::size_t start = 0; start < flags_.size(); ++start) {
    if (seen[start] || !(flags_[start] & kSolid)) continue;
    // A solid sample is at least 1 from the outside, so the first one visited replaces this. Among
    // equals the first one found is kept.
    float best = 0;
    std::size_t bestAt = start;
    std::size_t iMin = NU_, iMax = 0, jMin = NV_, jMax = 0;
    // Samples are marked when they are pushed, not when they are popped, so none gets onto the
    // stack twice.
    seen[start] = true;
    stack.assign(1, start);
    while (!stack.empty()) {
      const std::size_t p = stack.back();
      stack.pop_back();
      // The inverse of At: the remainder is the column i and the quotient the row j.
      iMin = std::min(iMin, p % NU_);
      iMax = std::max(iMax, p % NU_);
      jMin = std::min(jMin, p / NU_);
      jMax = std::max(jMax, p / NU_);
      if (distance_[p] > best) {
        best = distance_[p];
        bestAt = p;
      }
      // Padding is never solid, so the neighbours of a solid sample lie in the grid.
      for (const std::size_t q : {p - 1, p + 1, p - NU_, p + NU_})
        if (!seen[q] && (flags_[q] & kSolid)) {
          seen[q] = true;
          stack.push_back(q);
        }
    }
    SheetLabel label;
    label.u = U(static_cast<unsigned>(bestAt % NU_));
    label.v = V(static_cast<unsigned>(bestAt / NU_));
    // A sample next to the outline is about half a cell from it.
    label.room = (best - 0.5f) * std::min(hu_, hv_);
    // The outline lies within half a cell of the outer solid samples.
    label.uMin = U(static_cast<unsigned>(iMin)) - 0.5 * hu_;
    label.uMax = U(static_cast<unsigned>(iMax)) + 0.5 * hu_;
    label.vMin = V(static_cast<unsigned>(jMin)) - 0.5 * hv_;
    label.vMax = V(static_cast<unsigned>(jMax)) + 0.5 * hv_;
    sheet.labels.push_back(label);
  }
}

}  // namespace

// Takes the frame, bounds and depths from the plot. Rotation and the projected bounds are read
// only after the two calls that come first. A choice of axis replaces both, and a spherical plot
// then replaces the bounds again.
SheetGeometry SheetGeometryOfPlot(CSurfacePlot& plot, SheetAxis axis) {
  plot.UpdateRotation();
  plot.ProjectBox();
  SheetGeometry g;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) g.rotation[r][c] = plot.Rotation[r][c];
  double wMin = plot.WMin, wMax = plot.WMax;
  g.uMin = plot.UMin;
  g.uMax = plot.UMax;
  g.vMin = plot.VMin;
  g.vMax = plot.VMax;
  if (axis != SheetAxis::View) {
    // Rows u, v, w of a turn that takes the axis to w, each a right-handed frame.
    static constexpr double kAxes[3][3][3] = {
        {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
        {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
    };
    // For Y the rows make u = x, v = z and w = -y. A box with y from 1 to 3 thus has w from -3 to
    // -1, and its first plane lies at y = 3.
    const int a = axis == SheetAxis::X ? 0 : axis == SheetAxis::Y ? 1 : 2;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) g.rotation[r][c] = kAxes[a][r][c];
    double range[3][2];
    for (int r = 0; r < 3; ++r) {
      range[r][0] = 0;
      range[r][1] = 0;
      // The three bits of n choose the upper or lower bound on each axis, so n runs through the
      // eight corners of the box; the first corner starts the range.
      for (int n = 0; n < 8; ++n) {
        const double p[3] = {(n & 1) ? plot.XMax : plot.XMin, (n & 2) ? plot.YMax : plot.YMin,
                             (n & 4) ? plot.ZMax : plot.ZMin};
        const double t =
            g.rotation[r][0] * p[0] + g.rotation[r][1] * p[1] + g.rotation[r][2] * p[2];
        range[r][0] = n == 0 ? t : std::min(range[r][0], t);
        range[r][1] = n == 0 ? t : std::max(range[r][1], t);
      }
    }
    g.uMin = range[0][0], g.uMax = range[0][1];
    g.vMin = range[1][0], g.vMax = range[1][1];
    wMin = range[2][0], wMax = range[2][1];
  }
  // A turn does not change a sphere's radius, so only its centre has to be taken into the frame.
  if (plot.UseSpherical) {
    const double centre[3] = {plot.SphereXCenter, plot.SphereYCenter, plot.SphereZCenter};
    double c[3];
    for (int r = 0; r < 3; ++r)
      c[r] = g.rotation[r][0] * centre[0] + g.rotation[r][1] * centre[1] +
             g.rotation[r][2] * centre[2];
    const double radius = plot.SphereRadius;
    g.uMin = c[0] - radius;
    g.uMax = c[0] + radius;
    g.vMin = c[1] - radius;
    g.vMax = c[1] + radius;
    wMin = c[2] - radius;
    wMax = c[2] + radius;
  }
  // At least two planes, so that the step does not divide by zero. The first and last lie on the
  // bounds: 5 planes from 0 to 10 stand at 0, 2.5, 5, 7.5 and 10.
  const unsigned planes = std::max(plot.PlaneCount, 2u);
  const double step = (wMax - wMin) / (planes - 1);
  double w = wMin;
  for (unsigned p = 0; p < planes; ++p) {
    g.depths.push_back(w);
    w = w + step;
  }
  return g;
}

// Returns an empty string when it succeeds and a status text otherwise, and then sheets is left
// empty.
const char* BuildSectionSheets(const SheetGeometry& geometry, const MeshRegion& region,
                               const SectionOptions& options, const SamplerFactory& samplers,
                               std::vector<SectionSheet>& sheets, const SectionControl& control) {
  sheets.clear();
  // The thickness test is written as a negated range so that a NaN, which fails every comparison,
  // is refused too.
  if (options.cells < kMinMeshCells || options.cells > kMaxMeshCells ||
      !(options.shape.thickness >= 0 && options.shape.thickness <= kMaxMeshThickness))
    return kSectionStatusBadOptions;
  const double du = geometry.uMax - geometry.uMin, dv = geometry.vMax - geometry.vMin;
  const double h = std::max(du, dv) / options.cells;
  // The sums with h catch bounds so far from zero that a step is lost in rounding: at 1e17 doubles
  // are 16 apart, so adding 1 changes nothing and the samples would coincide.
  if (!std::isfinite(du) || !std::isfinite(dv) || !(du > 0) || !(dv > 0) ||
      geometry.uMin + h == geometry.uMin || geometry.vMin + h == geometry.vMin ||
      geometry.depths.empty())
    return kSectionStatusBadGeometry;
  for (double w : geometry.depths)
    if (!std::isfinite(w)) return kSectionStatusBadGeometry;
  const auto planes = static_cast<unsigned>(geometry.depths.size());
  const unsigned threads = std::min(orvane::ThreadCount(options.threads), planes);

  std::vector<std::unique_ptr<PlaneTracer>> tracers;
  try {
    // The tracers are all made on this thread before the loop starts, so a missing sampler or a
    // lack of memory is reported before any plane is traced.
    for (unsigned t = 0; t < threads; ++t) {
      std::unique_ptr<SurfaceSampler> s = samplers ? samplers() : nullptr;
      if (!s) return kSectionStatusNoSampler;
      tracers.push_back(std::make_unique<PlaneTracer>(geometry, region, options, std::move(s)));
    }
    // Sized beforehand, so each plane is written to its own element and the vector does not move
    // while threads are at work.
    sheets.resize(planes);
  } catch (const std::bad_alloc&) {
    sheets.clear();
    return kSectionStatusNoMemory;
  }

  // Each plane on the next free tracer; this thread reports each new count of planes and
  // passes a stop request on (a stop asked for by the last report still counts).
  orvane::LoopControl loop;
  loop.stop = control.stop;
  if (control.progress)
    loop.progress = [&](std::size_t done, std::size_t count) {
      // Once a stop has been asked for, no more progress is reported.
      if (control.stop != nullptr && control.stop->load()) return;
      control.progress(static_cast<unsigned>(done), static_cast<unsigned>(count));
    };
  bool failed = false, stop = false;
  try {
    stop = orvane::ParallelFor(
               planes, threads,
               [&](std::size_t plane, unsigned t) {
                 tracers[t]->Trace(static_cast<unsigned>(plane), sheets[plane]);
               },
               loop) == orvane::LoopEnd::Stopped;
  } catch (const std::bad_alloc&) {
    failed = true;
  }
  stop = stop || (control.stop != nullptr && control.stop->load());
  // A solid that fills the region (no vertex on F = 0) gives the region's sections.
  std::uint64_t surface = 0;
  for (const auto& t : tracers) surface += t->SurfaceVertices();
  for (const SectionSheet& sheet : sheets) surface += sheet.loops.empty() ? 0 : 1;
  // The order decides when several hold: a stop comes before a lack of memory, and that before an
  // empty result.
  const char* status = stop           ? kSectionStatusStopped
                       : failed       ? kSectionStatusNoMemory
                       : surface == 0 ? kSectionStatusNoSurface
                                      : "";
  if (status[0] != '\0') sheets.clear();
  return status;
}

namespace {

// Trimming halts at the decimal point, so the zeros of a whole number survive: "100.0000" becomes
// "100." and then "100". A tiny negative ends as "-0" and loses its sign.
std::string Number(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.4f", v);
  // Trim the zeros a fixed format leaves: "12.5000" -> "12.5", "3.0000" -> "3".
  std::string s = b;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  if (s == "-0") s = "0";
  return s;
}

// Makes text fit for the content of an XML element; quotes pass unchanged, so it does not suit an
// attribute. Control characters other than the tab are dropped. The cast is needed where char is
// signed: the bytes of UTF-8 above 127 would be negative and would be dropped as well.
std::string Escaped(const std::string& text) {
  std::string s;
  for (char c : text) {
    if (c == '&')
      s += "&amp;";
    else if (c == '<')
      s += "&lt;";
    else if (c == '>')
      s += "&gt;";
    else if (static_cast<unsigned char>(c) >= 32 || c == '\t')
      s += c;
  }
  return s;
}

}  // namespace

SheetLayout LayOutSheets(const std::vector<SectionSheet>& sheets, const SheetGeometry& geometry,
                         double mmPerUnit) {
  SheetLayout layout;
  layout.sheetWidth = (geometry.uMax - geometry.uMin) * mmPerUnit;
  layout.sheetHeight = (geometry.vMax - geometry.vMin) * mmPerUnit;
  std::size_t count = 0;
  for (const SectionSheet& sheet : sheets) count += sheet.loops.empty() ? 0 : 1;
  // About as many columns as rows: 5 sheets give 3 columns and (5 + 2) / 3 = 2 rows. With no sheet
  // to place there is still one column and one row, so the drawing has a size.
  const auto columns = static_cast<std::size_t>(std::max(1.0, std::ceil(std::sqrt(double(count)))));
  const std::size_t rows = std::max<std::size_t>(1, (count + columns - 1) / columns);
  layout.width = columns * (layout.sheetWidth + kSheetMarginMm) + kSheetMarginMm;
  layout.height = rows * (layout.sheetHeight + kSheetMarginMm) + kSheetMarginMm;
  for (std::size_t s = 0; s < sheets.size(); ++s) {
    if (sheets[s].loops.empty()) continue;
    // Counts the sheets placed so far and not s, so planes without an outline leave no gap. With 3
    // columns, k = 4 goes to column 1 of row 1, both counted from 0.
    const std::size_t k = layout.places.size();
    layout.places.push_back(
        {s, kSheetMarginMm + (k % columns) * (layout.sheetWidth + kSheetMarginMm),
         kSheetMarginMm + (k / columns) * (layout.sheetHeight + kSheetMarginMm)});
  }
  return layout;
}

namespace {

// True when the box of centre (u, v) and half sizes hu, hv meets a segment of a loop.
bool BoxMeetsOutline(const SectionSheet& sheet, double u, double v, double hu, double hv) {
  // Only the outline itself counts: a box wholly inside or outside a piece does not meet it, while
  // one that just touches a segment does.
  const double x0 = u - hu, x1 = u + hu, y0 = v - hv, y1 = v + hv;
  for (const auto& loop : sheet.loops) {
    const std::size_t n = loop.size() / 2;
    for (std::size_t k = 0; k < n; ++k) {
      const double ax = loop[2 * k], ay = loop[2 * k + 1];
      // The remainder joins the last point to the first, as loops do not repeat their start.
      const double bx = loop[2 * ((k + 1) % n)], by = loop[2 * ((k + 1) % n) + 1];
      if (std::max(ax, bx) < x0 || std::min(ax, bx) > x1 || std::max(ay, by) < y0 ||
          std::min(ay, by) > y1)
        continue;
      // Clip the segment to the box (Liang-Barsky): it meets the box when some part is left.
      double t0 = 0, t1 = 1;
      const double dx = bx - ax, dy = by - ay;
      // One entry for each side of the box: the point at fraction t is within that side when p * t
      // <= q.
      const double p[4] = {-dx, dx, -dy, dy}, q[4] = {ax - x0, x1 - ax, ay - y0, y1 - ay};
      bool inside = true;
      for (int e = 0; e < 4 && inside; ++e) {
        // The segment runs parallel to this side, so it is within it everywhere or nowhere.
        if (p[e] == 0) {
          inside = q[e] >= 0;
        } else {
          const double t = q[e] / p[e];
          // A negative p means the segment comes in across this side, which raises t0; a positive
          // one means it goes out, which lowers t1. From (-1, 0.5) to (1, 0.5) against the unit
          // box, t0 becomes 0.5 and t1 stays 1, so they meet.
          if (p[e] < 0)
            t0 = std::max(t0, t);
          else
            t1 = std::min(t1, t);
          inside = t0 <= t1;
        }
      }
      if (inside) return true;
    }
  }
  return false;
}

}  // namespace

// Finds the centre and height for a plane's number, aspect being its width over its height. The
// label's own spot is tried first with shrinking heights, then places beside the piece at the
// smallest height.
NumberPlace PlaceNumber(const SectionSheet& sheet, const SheetLabel& label, double aspect,
                        const SheetGeometry& geometry, double mmPerUnit) {
  // The box's corners lie within its half diagonal of the centre, and the outline at
  // least room from it, but for the room's estimate (half a sample): checked, and made
  // smaller until it is clear.
  const double halfDiagonal = 0.5 * std::hypot(aspect, 1.0);
  NumberPlace place;
  place.u = label.u;
  place.v = label.v;
  // With an aspect of 1.4 the half diagonal is 0.86 heights, so 10 mm of room allows 11.6 mm, if
  // the maximum does not cut it. Each retry takes a fifth off: 9.3, then 7.4.
  for (double h = std::min(label.room * mmPerUnit / halfDiagonal, kMaxNumberMm); h >= kMinNumberMm;
       h *= 0.8) {
    const double hv = 0.5 * h / mmPerUnit, hu = aspect * hv;
    if (!BoxMeetsOutline(sheet, label.u, label.v, hu, hv)) {
      place.heightMm = h;
      return place;
    }
  }
  place.beside = true;
  place.heightMm = kMinNumberMm;
  const double hv = 0.5 * kMinNumberMm / mmPerUnit, hu = aspect * hv;
  const double u = std::clamp(label.u, label.uMin, label.uMax);
  const double v = std::clamp(label.v, label.vMin, label.vMax);
  bool found = false;
  // The gap starts at half the number's height and doubles up to 32 times that, six rounds in all,
  // each trying right, left, above and below the piece's bounds. The nearest round with a clear
  // place wins.
  for (double gap = hv; gap < 40 * hv && !found; gap *= 2) {
    const double candidates[4][2] = {{label.uMax + gap + hu, v},
                                     {label.uMin - gap - hu, v},
                                     {u, label.vMax + gap + hv},
                                     {u, label.vMin - gap - hv}};
    for (const auto& c : candidates) {
      // A candidate has to lie wholly on the sheet and off every outline of the plane, not only
      // that of its own piece.
      if (c[0] - hu < geometry.uMin || c[0] + hu > geometry.uMax || c[1] - hv < geometry.vMin ||
          c[1] + hv > geometry.vMax || BoxMeetsOutline(sheet, c[0], c[1], hu, hv))
        continue;
      place.u = c[0];
      place.v = c[1];
      found = true;
      break;
    }
  }
  if (!found) {
    // Nowhere clear on the plane: right of the piece, off its outline at least.
    place.u = label.uMax + hv + hu;
    place.v = v;
  }
  return place;
}

std::string WriteSectionsSvg(const std::vector<SectionSheet>& sheets, const SheetGeometry& geometry,
                             double mmPerUnit, const std::string& title, const ByteSink& sink) {
  const SheetLayout layout = LayOutSheets(sheets, geometry, mmPerUnit);
  std::string out;
  bool ok = true;
  // After the sink has refused once, later text is discarded unsent, and the return value tells
  // the caller.
  auto flush = [&] {
    if (ok && !out.empty()) ok = sink(out.data(), out.size());
    out.clear();
  };
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  // The size in millimetres and the viewBox use the same numbers, so one user unit is one
  // millimetre and the coordinates below need no further scale.
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Number(layout.width) +
         "mm\" height=\"" + Number(layout.height) + "mm\" viewBox=\"0 0 " + Number(layout.width) +
         " " + Number(layout.height) + "\">\n";
  out += "<title>" + Escaped(title) + "</title>\n";
  out += "<desc>Cross sections in millimetres, " + Number(mmPerUnit) +
         " mm per unit; red: cut, blue: engrave</desc>\n";
  for (const SheetPlace& place : layout.places) {
    const SectionSheet& sheet = sheets[place.sheet];
    const std::string n = std::to_string(sheet.plane);
    out += "<g id=\"section-" + n + "\" data-plane=\"" + n + "\" data-depth=\"" +
           Number(sheet.depth) + "\" transform=\"translate(" + Number(place.x) + " " +
           Number(place.y) + ")\">\n";
    auto mmX = [&](double u) { return Number((u - geometry.uMin) * mmPerUnit); };
    // SVG's y runs down, so vMax is the sheet's top edge at 0. The group's translation adds the
    // sheet's place.
    auto mmY = [&](double v) { return Number((geometry.vMax - v) * mmPerUnit); };
    out += "<path fill=\"none\" stroke=\"#ff0000\" stroke-width=\"0.1\" d=\"";
    for (const auto& loop : sheet.loops) {
      for (std::size_t k = 0; k + 1 < loop.size(); k += 2) {
        out += k == 0 ? "M" : " L";
        out += mmX(loop[k]) + " " + mmY(loop[k + 1]);
      }
      // Z draws the side back to the loop's first point. All loops of a sheet are parts of one
      // path.
      out += " Z ";
      if (out.size() > (1 << 20)) flush();
    }
    out += "\"/>\n";
    for (const SheetLabel& label : sheet.labels) {
      // Digits of a sans-serif face are about 0.56 em wide and 0.72 em high; the box
      // is taken a little larger.
      const double aspect = (0.6 * static_cast<double>(n.size())) / 0.75;
      const NumberPlace at = PlaceNumber(sheet, label, aspect, geometry, mmPerUnit);
      // The inverse of the 0.75 used for the aspect: a number 3 mm high gets a font size of 4. For
      // the plane "12" that aspect is 1.2 / 0.75 = 1.6.
      out += "<text x=\"" + mmX(at.u) + "\" y=\"" + mmY(at.v) + "\" font-size=\"" +
             Number(at.heightMm / 0.75) +
             "\" font-family=\"sans-serif\" fill=\"#0000ff\" text-anchor=\"middle\" "
             "dominant-baseline=\"central\">" +
             n + "</text>\n";
    }
    out += "</g>\n";
    flush();
  }
  out += "</svg>\n";
  flush();
  return ok ? "" : "the file could not be written";
}
