// The fast engine of CSurfacePlot::Plot.
//
// What it keeps from the reference engine (plot_driver.cpp, cell_tracing.cpp,
// hidden_line.cpp), and why each of these holds:
//
// 1. The device hears only the plotting thread, in the reference order: PollAbort,
//    BeginPlane, the segments of the plane row by row and cell by cell, EndPlane, then
//    the axes and EndPlot. Workers compute; they never call the plotter. ColorAt is asked
//    on the plotting thread while the segments are drawn, exactly where the reference asks,
//    unless the samplers give the plotter's colours (SurfaceSampler::HasColor): segments
//    and contour pieces are then coloured on the workers and ColorAt is not asked at all.
// 2. Every number that decides a segment is computed with the same operations in the same
//    order: columns, rows and planes by repeated addition of their steps, a world
//    coordinate as (u-part + v-part) + w-part, the line-of-sight depths by repeated
//    subtraction from the point's own depth, the same region formulas (region_math.h).
//    With samplers of PlotMath::Exact every answer is therefore the reference's answer;
//    with PlotMath::Fast only the values of F differ, by the sampler's last bits.
// 3. The unit of work is an item: one band of kBandRows rows of one plane. A band samples
//    its rows (and the last row of the band before, so that the cells between two bands
//    belong to the lower one), traces its cells, runs the hidden-line tests of its end
//    points and hands back its segments in drawing order. An item depends on nothing but
//    its plane and band, so the segments do not depend on the number of threads, nor on
//    which thread computed an item.
// 4. Hidden lines: F is pure here (programs drawing random numbers get no sampler), so an
//    end point shared by neighbouring cells of a band is searched once, and the samples of
//    many points are evaluated together, a few depths at a time. The second end of a
//    segment is searched only when the first is visible, as in the reference.
//    With PlotMath::Fast the line of sight of a grid point is taken at the planes drawn
//    before it instead (a "grid sight"): the samples IsPointVisible takes lie at
//    w - WStep, w - 2 WStep, ..., the depths of those planes up to the rounding of the
//    repeated subtraction, and F is already known there. So every band keeps, for each
//    of its grid points, whether a crossing inside the region has been met between two
//    neighbouring planes so far, and the sign and region of the plane before; a point is
//    visible when no crossing lies in front of it. The test then evaluates no F at all,
//    whatever the number of planes. It makes band b of plane p wait for band b of plane
//    p - 1 (the items of a band run in plane order, each band on one thread at a time),
//    but only from the hidden-line test until the band's sights are kept (PlaneDone):
//    the rest of the item overlaps the next plane. The picture still depends on nothing
//    but the plane and band. Contours take the sight of a crossing from the grid points
//    at the ends of its edge (point 8), which needs no refinement: with grid sights only
//    the crossings of pieces that the grid does not hide are refined.
// 5. Memory: every thread keeps the signs of two rows, one chunk of samples and the cells
//    of one band; the plotting thread keeps the segments of at most kItemsAheadPerThread
//    items per thread that are ready but not drawn yet (and, for contours, the plan of
//    the plane being drawn). Workers wait rather than run further ahead. No volume of
//    samples is ever kept; grid sights keep one plane of what they need (BandSight).
//    A waiting worker is woken for the first free slot or the first chunk; each worker
//    that takes one wakes the next while there is more, so the wake-ups are paid by the
//    workers rather than by the plotting thread.
// 6. A stop request is polled before each plane, as in the reference; the workers then
//    finish the item in hand and end.
// 7. The plotter's virtual functions other than the device's are not called from workers:
//    F and, with clip mode 1, the clip function come from the samplers (a plot in clip
//    mode 1 whose sampler has no clip function is drawn by the reference engine); the
//    cube and sphere of modes 2 and 3 are the engine's own formulas, as in InRegion.
// 8. Contours (PlotEngineOptions::TracesContours): a band keeps the values of its two rows,
//    gives every edge with a sign change one crossing (made row by row from the signs,
//    shared by the two cells of the edge, numbered by the edge within the plane), refines the crossings together in
//    rounds of one probe each (crossing_refiner.h; only crossing edges pay), and tests
//    regions at the crossings themselves. Lines of sight are walked from the crossings
//    too, except with PlotMath::Fast: there a crossing takes the grid sights (point 4) of
//    the grid points of its edge, and one value of F where they differ decides which of
//    the two to follow (TestPieceEndsOnGrid). Its pieces carry
//    their edge numbers, and the band joins them where they meet within it
//    (JoinContourBand); the plotting thread joins only the fragments that end on the
//    bands' shared rows, and draws the plane's polylines as DrawContourPlane would
//    (DrawContourBands).
//    With the colours on the workers, the plotting thread only plans the plane's
//    polylines from the fragments and their colour breaks (PlanContourBands: which
//    pieces, which way, split where the colour changes); their points are gathered and
//    simplified in chunks by all threads, the plotting thread taking chunks too, and it
//    then draws them (DrawContourPlan). A thread takes a posted chunk before a new item.
//    An edge on the row shared by two bands is refined by both, from the same values, to
//    the same point. The reference engine draws contours with this same code, one
//    thread, F and the clip function point by point through the plotter.
#include "plot/fast_engine.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "plot/cell_segment_table.h"
#include "plot/crossing_refiner.h"
#include "plot/region_math.h"
#include "plot/surface_plot.h"

SurfaceSampler::~SurfaceSampler() = default;
bool SurfaceSampler::HasClipFunction() const { return false; }
int SurfaceSampler::ClipValue(double, double, double) { return 1; }
bool SurfaceSampler::HasColor() const { return false; }
int SurfaceSampler::ColorValue(double, double, double) { return 1; }

namespace orvane::plot {
namespace {

// Rows per band. Fixed, whatever the threads, so that the batches of F are the same for
// every number of threads; each band samples one row twice (3 % more grid values). Small
// enough that a picture of 600 rows has a band for every core: with grid sights the
// bands of one plane are what runs at once.
constexpr unsigned kBandRows = 32;
// Points of a row that go through the sampler at once: the chunk's coordinates and values
// stay in the first-level cache. A multiple of 64, the points of one word of signs.
constexpr unsigned kRowChunk = 512;
// Items a thread may be ahead of the plotting thread.
constexpr unsigned kItemsAheadPerThread = 8;
// End points searched together, and the most depths evaluated per round. A round of a
// walk that has done k depths evaluates k / 4 more (at least one, two in the first round):
// a point found hidden then costs at most a quarter more values than the reference's walk.
constexpr std::size_t kSightGroup = 256;
constexpr std::size_t kMaxSightDepths = 16;

// ---- Row kernels. The AVX2 versions perform the same additions and comparisons as the
// plain ones, lane by lane, so they give the same bits; they only run where the processor
// has AVX2. ----

// x[i] = (a[i] + va) + wa, and likewise y from b and z from c: a world coordinate as the
// reference forms it, u-part + v-part first.
void PlaceRowPlain(const double* __restrict a, const double* __restrict b,
                   const double* __restrict c, double va, double vb, double vc, double wa,
                   double wb, double wc, double* __restrict x, double* __restrict y,
                   double* __restrict z, unsigned n) {
  for (unsigned i = 0; i < n; ++i) {
    x[i] = (a[i] + va) + wa;
    y[i] = (b[i] + vb) + wb;
    z[i] = (c[i] + vc) + wc;
  }
}

// PlaceRowPlain for x and y alone.
void PlaceRowXYPlain(const double* __restrict a, const double* __restrict b, double va, double vb,
                     double wa, double wb, double* __restrict x, double* __restrict y, unsigned n) {
  for (unsigned i = 0; i < n; ++i) {
    x[i] = (a[i] + va) + wa;
    y[i] = (b[i] + vb) + wb;
  }
}

// Bit t of bits[k] is set when f[64 k + t] >= 0; not a number counts as F < 0.
void PackSignsPlain(const double* f, unsigned n, std::uint64_t* bits) {
  for (unsigned word = 0; word * 64 < n; ++word) {
    const unsigned count = std::min(64u, n - word * 64);
    std::uint64_t b = 0;
    for (unsigned t = 0; t < count; ++t)
      b |= static_cast<std::uint64_t>(f[word * 64 + t] >= 0) << t;
    bits[word] = b;
  }
}

// Bit t of pos[k] is set when f[64 k + t] > 0, of neg[k] when it is < 0: a zero and not a
// number set neither.
void PackStrictSignsPlain(const double* f, unsigned n, std::uint64_t* pos, std::uint64_t* neg) {
  for (unsigned word = 0; word * 64 < n; ++word) {
    const unsigned count = std::min(64u, n - word * 64);
    std::uint64_t p = 0, m = 0;
    for (unsigned t = 0; t < count; ++t) {
      p |= static_cast<std::uint64_t>(f[word * 64 + t] > 0) << t;
      m |= static_cast<std::uint64_t>(f[word * 64 + t] < 0) << t;
    }
    pos[word] = p;
    neg[word] = m;
  }
}

// PackSigns and PackStrictSigns in one pass over f.
void PackAllSignsPlain(const double* f, unsigned n, std::uint64_t* bits, std::uint64_t* pos,
                       std::uint64_t* neg) {
  PackSignsPlain(f, n, bits);
  PackStrictSignsPlain(f, n, pos, neg);
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) void PackAllSignsAvx2(const double* f, unsigned n,
                                                      std::uint64_t* bits, std::uint64_t* pos,
                                                      std::uint64_t* neg) {
  const __m256d zero = _mm256_setzero_pd();
  const unsigned full = n / 64;
  for (unsigned word = 0; word < full; ++word) {
    const double* g = f + word * 64;
    std::uint64_t b = 0, p = 0, m = 0;
    for (unsigned t = 0; t < 16; ++t) {
      // Ordered comparisons: not a number is none of them.
      const __m256d v = _mm256_loadu_pd(g + 4 * t);
      b |= static_cast<std::uint64_t>(_mm256_movemask_pd(_mm256_cmp_pd(v, zero, _CMP_GE_OQ)))
           << (4 * t);
      p |= static_cast<std::uint64_t>(_mm256_movemask_pd(_mm256_cmp_pd(v, zero, _CMP_GT_OQ)))
           << (4 * t);
      m |= static_cast<std::uint64_t>(_mm256_movemask_pd(_mm256_cmp_pd(v, zero, _CMP_LT_OQ)))
           << (4 * t);
    }
    bits[word] = b;
    pos[word] = p;
    neg[word] = m;
  }
  if (full * 64 < n)
    PackAllSignsPlain(f + full * 64, n - full * 64, bits + full, pos + full, neg + full);
}

__attribute__((target("avx2"))) void PlaceRowAvx2(const double* __restrict a,
                                                  const double* __restrict b,
                                                  const double* __restrict c, double va, double vb,
                                                  double vc, double wa, double wb, double wc,
                                                  double* __restrict x, double* __restrict y,
                                                  double* __restrict z, unsigned n) {
  const __m256d va4 = _mm256_set1_pd(va), vb4 = _mm256_set1_pd(vb), vc4 = _mm256_set1_pd(vc);
  const __m256d wa4 = _mm256_set1_pd(wa), wb4 = _mm256_set1_pd(wb), wc4 = _mm256_set1_pd(wc);
  unsigned i = 0;
  for (; i + 4 <= n; i += 4) {
    _mm256_storeu_pd(x + i, _mm256_add_pd(_mm256_add_pd(_mm256_loadu_pd(a + i), va4), wa4));
    _mm256_storeu_pd(y + i, _mm256_add_pd(_mm256_add_pd(_mm256_loadu_pd(b + i), vb4), wb4));
    _mm256_storeu_pd(z + i, _mm256_add_pd(_mm256_add_pd(_mm256_loadu_pd(c + i), vc4), wc4));
  }
  PlaceRowPlain(a + i, b + i, c + i, va, vb, vc, wa, wb, wc, x + i, y + i, z + i, n - i);
}

__attribute__((target("avx2"))) void PlaceRowXYAvx2(const double* __restrict a,
                                                    const double* __restrict b, double va,
                                                    double vb, double wa, double wb,
                                                    double* __restrict x, double* __restrict y,
                                                    unsigned n) {
  const __m256d va4 = _mm256_set1_pd(va), vb4 = _mm256_set1_pd(vb);
  const __m256d wa4 = _mm256_set1_pd(wa), wb4 = _mm256_set1_pd(wb);
  unsigned i = 0;
  for (; i + 4 <= n; i += 4) {
    _mm256_storeu_pd(x + i, _mm256_add_pd(_mm256_add_pd(_mm256_loadu_pd(a + i), va4), wa4));
    _mm256_storeu_pd(y + i, _mm256_add_pd(_mm256_add_pd(_mm256_loadu_pd(b + i), vb4), wb4));
  }
  PlaceRowXYPlain(a + i, b + i, va, vb, wa, wb, x + i, y + i, n - i);
}

__attribute__((target("avx2"))) void PackSignsAvx2(const double* f, unsigned n,
                                                   std::uint64_t* bits) {
  const __m256d zero = _mm256_setzero_pd();
  const unsigned full = n / 64;
  for (unsigned word = 0; word < full; ++word) {
    const double* g = f + word * 64;
    std::uint64_t b = 0;
    for (unsigned t = 0; t < 16; ++t) {
      // Ordered comparison: not a number gives 0, as g >= 0 does.
      const int m = _mm256_movemask_pd(_mm256_cmp_pd(_mm256_loadu_pd(g + 4 * t), zero, _CMP_GE_OQ));
      b |= static_cast<std::uint64_t>(m) << (4 * t);
    }
    bits[word] = b;
  }
  if (full * 64 < n) PackSignsPlain(f + full * 64, n - full * 64, bits + full);
}

const bool kHasAvx2 = __builtin_cpu_supports("avx2");
#else
constexpr bool kHasAvx2 = false;
#endif

void PlaceRow(const double* a, const double* b, const double* c, double va, double vb, double vc,
              double wa, double wb, double wc, double* x, double* y, double* z, unsigned n) {
#if defined(__x86_64__)
  if (kHasAvx2) return PlaceRowAvx2(a, b, c, va, vb, vc, wa, wb, wc, x, y, z, n);
#endif
  PlaceRowPlain(a, b, c, va, vb, vc, wa, wb, wc, x, y, z, n);
}

void PlaceRowXY(const double* a, const double* b, double va, double vb, double wa, double wb,
                double* x, double* y, unsigned n) {
#if defined(__x86_64__)
  if (kHasAvx2) return PlaceRowXYAvx2(a, b, va, vb, wa, wb, x, y, n);
#endif
  PlaceRowXYPlain(a, b, va, vb, wa, wb, x, y, n);
}

void PackSigns(const double* f, unsigned n, std::uint64_t* bits) {
#if defined(__x86_64__)
  if (kHasAvx2) return PackSignsAvx2(f, n, bits);
#endif
  PackSignsPlain(f, n, bits);
}

void PackAllSigns(const double* f, unsigned n, std::uint64_t* bits, std::uint64_t* pos,
                  std::uint64_t* neg) {
#if defined(__x86_64__)
  if (kHasAvx2) return PackAllSignsAvx2(f, n, bits, pos, neg);
#endif
  PackAllSignsPlain(f, n, bits, pos, neg);
}

// What every thread reads and nobody writes while the plot runs: a snapshot of the
// plotter, so that a device changing fields in its notifications cannot reach the workers.
struct Frame {
  unsigned width = 0, height = 0, planes = 0, bands = 0;
  int devX0 = 0, devY0 = 0;
  double r[3][3] = {};
  std::vector<double> u;      // u of column i
  std::vector<double> ur[3];  // u of column i times the u row of the rotation, per axis
  bool zeroUz = false;        // every ur[2][i] is a zero (the u row has no z part)
  std::vector<double> v;      // v of row j
  std::vector<double> w;      // w of plane p
  // Depths of the line-of-sight samples of a point on plane p, in search order: the
  // first sample, then every one that the reference compares with the one before. Fewer
  // than two: every point of the plane is visible.
  std::vector<std::vector<double>> sight;
  // Grid sights: a crossing between planes q - 1 and q hides a point of plane p when
  // q >= hideFrom[p] (at least 1); keepsLast when some hideFrom exceeds 2 (BandSight).
  std::vector<unsigned> hideFrom;
  bool keepsLast = false;
  bool removeHidden = false;
  bool gridSight = false;  // hidden lines from the planes' own samples (PlotMath::Fast)
  bool contours = false;  // PlotEngineOptions::TracesContours
  bool refine = false;    // PlotCrossings::Refined
  bool colors = false;    // segments coloured on the threads (SurfaceSampler::HasColor)
  int clipMode = 0;
  bool invertClip = false;
  double xMin = 0, xMax = 0, yMin = 0, yMax = 0, zMin = 0, zMax = 0;
  double sx = 0, sy = 0, sz = 0, sRadius = 0;
};

void BuildFrame(const CSurfacePlot& p, Frame& f) {
  f.width = p.GridWidth;
  f.height = p.GridHeight;
  f.planes = p.GridPlanes;
  f.bands = (f.height + kBandRows - 1) / kBandRows;
  f.devX0 = p.DevX0;
  f.devY0 = p.DevY0;
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b) f.r[a][b] = p.Rotation[a][b];
  for (auto& column : f.ur) column.resize(f.width);
  f.u.resize(f.width);
  double u = p.UMin;
  for (unsigned i = 0; i < f.width; ++i) {
    f.u[i] = u;
    for (int k = 0; k < 3; ++k) f.ur[k][i] = u * f.r[0][k];
    u = u + p.UStep;
  }
  f.zeroUz = std::all_of(f.ur[2].begin(), f.ur[2].end(), [](double d) { return d == 0; });
  f.v.resize(f.height);
  double v = p.VMin;
  for (unsigned j = 0; j < f.height; ++j) {
    f.v[j] = v;
    v = v + p.VStep;
  }
  f.w.resize(f.planes);
  f.sight.resize(f.planes);
  double w = p.WMin;
  for (unsigned k = 0; k < f.planes; ++k) {
    f.w[k] = w;
    // The walk of IsPointVisible: the first sample, then each next one until it falls
    // below WMin or no longer lowers the depth.
    std::vector<double>& s = f.sight[k];
    double w1 = w - p.WStep;
    s.push_back(w1);
    for (;;) {
      const double w2 = w1 - p.WStep;
      if (w2 < p.WMin || !(w2 < w1)) break;
      s.push_back(w2);
      w1 = w2;
    }
    const std::size_t n = s.size();
    f.hideFrom.push_back(k + 1 > n ? static_cast<unsigned>(k + 1 - n) : 1u);
    if (f.hideFrom.back() > 2) f.keepsLast = true;
    w = w + p.WStep;
  }
  f.removeHidden = p.RemoveHidden != 0;
  f.contours = p.EngineOptions.TracesContours();
  f.refine = p.EngineOptions.crossings == PlotCrossings::Refined;
  f.clipMode = p.ClipMode;
  f.invertClip = p.InvertClip != 0;
  f.xMin = p.XMin;
  f.xMax = p.XMax;
  f.yMin = p.YMin;
  f.yMax = p.YMax;
  f.zMin = p.ZMin;
  f.zMax = p.ZMax;
  f.sx = p.SphereXCenter;
  f.sy = p.SphereYCenter;
  f.sz = p.SphereZCenter;
  f.sRadius = p.SphereRadius;
}

// CSurfacePlot::InRegion with the clip function of mode 1 from the sampler.
inline bool InRegion(const Frame& f, SurfaceSampler& s, double x, double y, double z) {
  bool inside;
  switch (f.clipMode) {
    case 0:
      return true;
    case 1:
      inside = s.ClipValue(x, y, z) != 0;
      break;
    case 2:
      inside = InsideBox(x, y, z, f.xMin, f.xMax, f.yMin, f.yMax, f.zMin, f.zMax);
      break;
    case 3:
      inside = InsideSphere(x, y, z, f.sx, f.sy, f.sz, f.sRadius);
      break;
    default:
      return true;
  }
  return f.invertClip ? !inside : inside;
}

// A cell that draws a segment unless the hidden-line test rejects an end.
struct Cell {
  std::uint32_t col;  // i, 1 <= i < width
  std::uint32_t row;  // j, the row of corners C and D
  std::uint32_t kase;
  std::int32_t first, second;  // end points' tests, -1 without hidden lines
};

enum : std::uint8_t { kUntested = 0, kQueued, kVisible, kHidden };

// An end point whose line of sight is searched: the u-part + v-part of the world
// coordinates along it (the same for every depth).
struct Sight {
  double gx, gy, gz;
  std::uint8_t state;
  std::uint32_t col = 0, row = 0;  // the grid point's, for grid sights
};

// What a band knows of the planes before the current one, with grid sights: per grid
// point of its rows (the row it shares with the band before included), one bit each in
// rows of words: on the plane before, F > 0 (positive), F < 0 (negative); and whether the
// point's samples crossed, inside the region, between some plane q and plane q - 1 with
// q >= 1 (crossedOnce) or q >= 2 (crossedTwice). A point of plane p is hidden when such
// a q lies within the walk of IsPointVisible, which compares the planes p - 1 down to
// p - n with n its samples: q >= p + 1 - n (Frame::hideFrom). n is p, or one less where
// the repeated subtraction falls just below WMin, so the two bits answer; a walk cut
// shorter still (the subtraction no longer lowering the depth) needs the last such q of
// the point (crossedLast, kept only then). Handed from thread to thread with the band.
struct BandSight {
  std::vector<std::uint64_t> positive, negative;
  std::vector<std::uint64_t> crossedOnce, crossedTwice;
  std::vector<std::uint16_t> crossedLast;  // per point: the last q with a crossing, 0 for none
};

// A sign change on an edge of the grid (contours). Kept small: a band has one for every
// edge the contour crosses. The edge's view and device coordinates come from its grid
// point (BandTracer::CrossingPoint, EmitPieces); its refinement, when asked for, is the
// EdgeBracket of the same index in Scratch::brackets.
struct Crossing {
  std::uint64_t edge;           // the edge's number within the plane (EdgeNumber)
  double t = 0.5;               // the crossing on the edge, 0 at the first grid point
  double x = 0, y = 0, z = 0;   // its world point
  std::uint32_t col, row;       // the edge's first grid point; the second is one further on
  std::int32_t sight = -1;      // its line-of-sight search, when one is walked
  bool vertical;                // along v (a column), else along u (a row)
  bool zero = false;            // a crossing of the zero set, to be drawn through
  std::uint8_t state = 0;       // the hidden-line test of the crossing: kUntested, ...
  std::uint8_t gridHidden = 0;  // grid sights: bit 0 its first grid point hidden, bit 1 the
                                // second
};

// A piece of a contour found in a cell, before the hidden-line tests: one per cell, two
// in a saddle.
struct Piece {
  std::int32_t a, b;  // crossings
};

// Horizontal edges (row r, between columns c - 1 and c) are even, vertical ones (column
// c, between rows r - 1 and r) odd; both unique within a plane.
inline std::uint64_t EdgeNumber(unsigned c, unsigned r, unsigned width, bool vertical) {
  return (static_cast<std::uint64_t>(r) * width + c) * 2 + (vertical ? 1 : 0);
}

// The segments of one item: cell segments, or contour pieces.
struct ItemResult {
  std::vector<TracedSegment> segments;
  std::vector<ContourSegment> contour;
  ContourBand joined;  // contour, joined within the band
  void clear() {
    segments.clear();
    contour.clear();
    joined.entries.clear();
    joined.fragments.clear();
    joined.breaks.clear();
    joined.pieces = 0;
    joined.regular = true;
    joined.colored = false;
  }
  void swap(ItemResult& other) {
    segments.swap(other.segments);
    contour.swap(other.contour);
    std::swap(joined, other.joined);
  }
};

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

// Everything one thread needs for its items, reused from item to item. Aligned so that
// the counters of one thread never share a cache line with another thread's.
struct alignas(64) Scratch {
  std::vector<double> cx, cy, cz, cf;    // one chunk of a row of samples
  std::vector<std::uint64_t> bits[2];    // the signs of two rows, bit i set when F >= 0
  std::vector<std::int32_t> test[2];     // test per column of the two rows, or -1
  std::vector<std::uint32_t> tested[2];  // columns whose test is set
  std::vector<Cell> cells;
  std::vector<Sight> sights;
  std::vector<std::int32_t> queue;
  // Line-of-sight searches: the walks of one group and the samples of one round.
  std::vector<std::int32_t> walkId;
  std::vector<double> walkX, walkY, walkZ, walkF;
  std::vector<std::uint8_t> walkR;
  std::vector<double> bx, by, bz, bf;
  std::vector<std::uint8_t> br;
  // Grid sights: the current plane's rows of the band, as BandSight keeps them.
  std::vector<std::uint64_t> positive, negative;
  // Contours: the values of two rows, the crossing on the edge left of each column of
  // two rows and on the edge at each column between the two (valid where the signs
  // change), and what a band found.
  std::vector<double> vals[2];
  std::vector<std::int32_t> across[2];
  std::vector<std::int32_t> upward;
  std::vector<Crossing> crossings;
  std::vector<orvane::plot::EdgeBracket> brackets;  // per crossing, when refined
  std::vector<std::uint8_t> needed;    // per crossing: a piece may be drawn through it
  std::vector<std::uint8_t> drawable;  // per crossing: needed, a zero inside the region
  std::vector<Piece> pieces;
  std::vector<std::uint32_t> pending;  // crossings whose refinement goes on
  std::vector<double> probeF;
  std::uint64_t gridValues = 0, sightValues = 0, refineValues = 0, refined = 0, dropped = 0;

  void Size(unsigned width, bool contours) {
    const std::size_t words = (width + 63) / 64;
    for (int k = 0; k < 2; ++k) {
      bits[k].assign(words, 0);
      test[k].assign(width, -1);
      tested[k].clear();
    }
    if (contours) {
      for (int k = 0; k < 2; ++k) {
        vals[k].assign(width, 0);
        across[k].assign(width, -1);
      }
      upward.assign(width, -1);
      probeF.resize(kSightGroup * kMaxSightDepths);
    }
    for (auto* v : {&cx, &cy, &cz, &cf}) v->resize(kRowChunk);
    walkId.resize(kSightGroup);
    for (auto* v : {&walkX, &walkY, &walkZ, &walkF}) v->resize(kSightGroup);
    walkR.resize(kSightGroup);
    for (auto* v : {&bx, &by, &bz, &bf}) v->resize(kSightGroup * kMaxSightDepths);
    br.resize(kSightGroup * kMaxSightDepths);
    for (auto* v : {&positive, &negative}) v->assign(words * (kBandRows + 1), 0);
  }
};

// With grid sights, an item needs the BandSight of its band as the plane before left it.
// Its rows, crossings and pieces do not: a thread waits for the plane before only once it
// comes to the hidden-line test, so that the order of the planes costs little more than
// the tests themselves.
class BandOrder {
 public:
  // Waits until the band has done the planes before plane; false when the plot stops.
  virtual bool AwaitPlaneBefore(unsigned plane, unsigned band) = 0;
  // The band's BandSight holds plane: the band's next plane may go on, while this one
  // finishes its pieces.
  virtual void PlaneDone(unsigned plane, unsigned band) = 0;

 protected:
  ~BandOrder() = default;
};

class BandTracer {
 public:
  // bandSights: one per band, for grid sights (may be null without them); order: who
  // runs the items of a band in plane order, null when they run so anyway.
  BandTracer(const Frame& frame, Scratch& s, SurfaceSampler& sampler,
             std::vector<BandSight>* bandSights, BandOrder* order = nullptr)
      : F(frame), S(s), Sampler(sampler), BandSights(bandSights), Order(order) {}

  // Computes item (plane, band) into out, in drawing order.
  void Run(unsigned plane, unsigned band, ItemResult& out) {
    Plane = plane;
    const double w = F.w[plane];
    for (int k = 0; k < 3; ++k) Wr[k] = w * F.r[2][k];
    S.cells.clear();
    S.sights.clear();
    S.crossings.clear();
    S.brackets.clear();
    S.needed.clear();
    S.pending.clear();
    S.pieces.clear();
    for (int k = 0; k < 2; ++k) ClearTests(k);
    const unsigned j0 = band * kBandRows;
    const unsigned j1 = std::min(F.height, j0 + kBandRows);
    const unsigned first = j0 == 0 ? 0 : j0 - 1;
    First = first;
    int cur = 0;
    for (unsigned j = first; j < j1; ++j) {
      ClearTests(cur);
      SampleRow(j, cur);
      if (F.contours) MakeAcross(j, cur);
      if (j > first) ScanCells(j, cur ^ 1, cur);
      cur ^= 1;
    }
    out.clear();
    if (F.contours) {
      if (F.gridSight) {
        // The grid sights of a crossing's edge need no refinement: only the crossings of
        // pieces that they do not hide are refined.
        if (Order != nullptr && !Order->AwaitPlaneBefore(plane, band)) return;
        BandSight& sights = (*BandSights)[band];
        TestPieceEndsOnGrid(sights);
        KeepPlane(sights, j1 - first);
        if (Order != nullptr) Order->PlaneDone(plane, band);
        FinishCrossings();
        KeepDrawablePieces();
        SettleDisputedEnds();
      } else {
        std::fill(S.needed.begin(), S.needed.end(), 1);
        FinishCrossings();
        KeepDrawablePieces();
        if (F.removeHidden) TestPieceEnds();
      }
      EmitPieces(out.contour);
      JoinContourBand(out.contour, out.joined);
      if (F.colors)
        ColorContourBand(out.joined, [this](double x, double y, double z) {
          return Sampler.ColorValue(x, y, z);
        });
      return;
    }
    if (F.gridSight) {
      if (Order != nullptr && !Order->AwaitPlaneBefore(plane, band)) return;
      BandSight& sights = (*BandSights)[band];
      TestEndsOnGrid(sights);
      KeepPlane(sights, j1 - first);
      if (Order != nullptr) Order->PlaneDone(plane, band);
    } else if (F.removeHidden) {
      TestEnds();
    }
    Emit(out.segments);
  }

 private:
  void ClearTests(int k) {
    for (std::uint32_t col : S.tested[k]) S.test[k][col] = -1;
    S.tested[k].clear();
  }

  // ---- Contours ----

  // The columns of a word of signs that lie in the row: all but column 0 of the first
  // word (there is no cell 0, nor an edge left of it) and those beyond the last column.
  std::uint64_t InRow(unsigned word, unsigned words, bool fromOne) const {
    std::uint64_t m = ~std::uint64_t{0};
    if (fromOne && word == 0) m &= ~std::uint64_t{1};
    if (word == words - 1 && (F.width & 63) != 0) m &= (std::uint64_t{1} << (F.width & 63)) - 1;
    return m;
  }

  // The crossings on the edges of row j (buffer k) whose signs change, one per edge, in
  // column order: across[k][col] for the edge left of column col. The cells above and below
  // the row share them; the sign of every grid point being known, they are made here once
  // rather than looked up cell by cell.
  void MakeAcross(unsigned j, int k) {
    const std::uint64_t* bits = S.bits[k].data();
    const auto words = static_cast<unsigned>(S.bits[k].size());
    std::uint64_t carry = 0;
    for (unsigned word = 0; word < words; ++word) {
      const std::uint64_t w = bits[word];
      // Bit i: columns i - 1 and i differ.
      std::uint64_t m = (w ^ ((w << 1) | carry)) & InRow(word, words, true);
      carry = w >> 63;
      for (; m != 0; m &= m - 1) {
        const unsigned col = word * 64 + static_cast<unsigned>(__builtin_ctzll(m));
        S.across[k][col] = NewCrossing(EdgeNumber(col, j, F.width, false), col - 1, j, false,
                                       S.vals[k][col - 1], S.vals[k][col]);
      }
    }
  }

  // The crossings on the edges of the columns between row j - 1 (buffer p) and row j
  // (buffer c) whose signs change: upward[col].
  void MakeUpward(unsigned j, int p, int c) {
    const std::uint64_t* pb = S.bits[p].data();
    const std::uint64_t* cb = S.bits[c].data();
    const auto words = static_cast<unsigned>(S.bits[p].size());
    for (unsigned word = 0; word < words; ++word) {
      for (std::uint64_t m = (pb[word] ^ cb[word]) & InRow(word, words, false); m != 0;
           m &= m - 1) {
        const unsigned col = word * 64 + static_cast<unsigned>(__builtin_ctzll(m));
        S.upward[col] = NewCrossing(EdgeNumber(col, j, F.width, true), col, j - 1, true,
                                    S.vals[p][col], S.vals[c][col]);
      }
    }
  }

  std::int32_t NewCrossing(std::uint64_t edge, unsigned col, unsigned row, bool vertical,
                           double f0, double f1) {
    const auto id = static_cast<std::int32_t>(S.crossings.size());
    S.needed.push_back(0);
    Crossing& x = S.crossings.emplace_back();
    x.edge = edge;
    x.col = col;
    x.row = row;
    x.vertical = vertical;
    if (F.refine) {
      orvane::plot::EdgeBracket& bracket = S.brackets.emplace_back();
      bracket.Start(f0, f1);
      if (bracket.state == orvane::plot::EdgeBracket::kPending)
        S.pending.push_back(static_cast<std::uint32_t>(id));
    } else {
      x.t = orvane::plot::InterpolatedCrossing(f0, f1);
      x.zero = true;
    }
    return id;
  }

  // The cell's pieces, between the crossings of its edges: bottom (A-B), left (A-C),
  // right (B-D), top (C-D).
  void AddContourCell(unsigned i, unsigned kase, int p, int c) {
    const bool a = (kase & 2) != 0, b = (kase & 1) != 0, cc = (kase & 8) != 0, d = (kase & 4) != 0;
    if (kase == 6 || kase == 9) {
      // Four crossings. The centre, the mean of the corner values, decides whether the
      // corners of F >= 0 are joined through the cell (then the other two corners are cut
      // off) or cut off themselves; a centre that is not a number cuts off the corners of
      // F >= 0.
      const std::int32_t bottom = S.across[p][i], left = S.upward[i - 1];
      const std::int32_t right = S.upward[i], top = S.across[c][i];
      const double centre =
          ((S.vals[p][i - 1] + S.vals[p][i]) + (S.vals[c][i - 1] + S.vals[c][i])) * 0.25;
      const bool joined = centre >= 0;
      if ((kase == 6) != joined) {
        S.pieces.push_back(Piece{bottom, left});  // around A
        S.pieces.push_back(Piece{right, top});    // around D
      } else {
        S.pieces.push_back(Piece{bottom, right});  // around B
        S.pieces.push_back(Piece{left, top});      // around C
      }
      return;
    }
    // Two crossings.
    std::int32_t ends[2];
    int k = 0;
    if (a != b) ends[k++] = S.across[p][i];
    if (a != cc) ends[k++] = S.upward[i - 1];
    if (b != d) ends[k++] = S.upward[i];
    if (cc != d) ends[k++] = S.across[c][i];
    S.pieces.push_back(Piece{ends[0], ends[1]});
  }

  // The view coordinates of a crossing at t on its edge.
  void CrossingPoint(const Crossing& x, double t, double& u, double& v) const {
    const double u0 = F.u[x.col], v0 = F.v[x.row];
    const double du = x.vertical ? 0.0 : F.u[x.col + 1] - u0;
    const double dv = x.vertical ? F.v[x.row + 1] - v0 : 0.0;
    u = u0 + t * du;
    v = v0 + t * dv;
  }

  void WorldAt(double u, double v, double& x, double& y, double& z) const {
    x = (u * F.r[0][0] + v * F.r[1][0]) + Wr[0];
    y = (u * F.r[0][1] + v * F.r[1][1]) + Wr[1];
    z = (u * F.r[0][2] + v * F.r[1][2]) + Wr[2];
  }

  // Refines the needed crossings, one probe each per round, all probes of a round
  // evaluated together; then places every zero and tests it against the region.
  void FinishCrossings() {
    if (F.refine) {
      std::size_t kept = 0;
      for (std::uint32_t k : S.pending)
        if (S.needed[k]) S.pending[kept++] = k;
      S.pending.resize(kept);
      const std::size_t batch = S.bx.size();
      while (!S.pending.empty()) {
        for (std::size_t start = 0; start < S.pending.size(); start += batch) {
          const std::size_t n = std::min(batch, S.pending.size() - start);
          for (std::size_t q = 0; q < n; ++q) {
            const std::uint32_t k = S.pending[start + q];
            const double t = S.brackets[k].Probe();
            S.bf[q] = t;  // the probe's t, kept until its value comes back
            double u, v;
            CrossingPoint(S.crossings[k], t, u, v);
            WorldAt(u, v, S.bx[q], S.by[q], S.bz[q]);
          }
          Sampler.Values(S.bx.data(), S.by.data(), S.bz.data(), S.probeF.data(), n);
          for (std::size_t q = 0; q < n; ++q)
            S.brackets[S.pending[start + q]].Take(S.bf[q], S.probeF[q]);
          S.refineValues += n;
        }
        std::size_t kept = 0;
        for (std::uint32_t k : S.pending)
          if (S.brackets[k].state == orvane::plot::EdgeBracket::kPending) S.pending[kept++] = k;
        S.pending.resize(kept);
      }
    }
    S.drawable.resize(S.crossings.size());
    for (std::size_t k = 0; k < S.crossings.size(); ++k) {
      Crossing& x = S.crossings[k];
      S.drawable[k] = 0;
      if (!S.needed[k]) continue;
      if (F.refine) {
        ++S.refined;
        const orvane::plot::EdgeBracket& bracket = S.brackets[k];
        x.zero = bracket.state == orvane::plot::EdgeBracket::kZero;
        if (x.zero)
          x.t = bracket.t;
        else
          ++S.dropped;
      }
      if (!x.zero) continue;
      double u, v;
      CrossingPoint(x, x.t, u, v);
      WorldAt(u, v, x.x, x.y, x.z);
      S.drawable[k] = F.clipMode == 0 || InRegion(F, Sampler, x.x, x.y, x.z) ? 1 : 0;
    }
  }

  // Keeps the pieces, in cell order, whose two crossings are zeros inside the region.
  void KeepDrawablePieces() {
    std::size_t kept = 0;
    for (const Piece& piece : S.pieces)
      if (S.drawable[piece.a] & S.drawable[piece.b]) S.pieces[kept++] = piece;
    S.pieces.resize(kept);
  }

  std::int32_t SightOf(std::int32_t crossing) {
    Crossing& x = S.crossings[crossing];
    if (x.sight < 0) {
      double u, v;
      CrossingPoint(x, x.t, u, v);
      x.sight = static_cast<std::int32_t>(S.sights.size());
      S.sights.push_back(Sight{u * F.r[0][0] + v * F.r[1][0], u * F.r[0][1] + v * F.r[1][1],
                               u * F.r[0][2] + v * F.r[1][2], kUntested, 0, 0});
    }
    return x.sight;
  }

  // The hidden-line tests of the pieces: every first end, then the second ends of the
  // pieces whose first end is visible.
  void TestPieceEnds() {
    for (const Piece& piece : S.pieces) {
      SightOf(piece.a);
      SightOf(piece.b);
    }
    if (F.sight[Plane].size() < 2) {
      for (Crossing& x : S.crossings) x.state = kVisible;
      return;
    }
    S.queue.clear();
    for (const Piece& piece : S.pieces) Queue(S.crossings[piece.a].sight);
    Search();
    S.queue.clear();
    for (const Piece& piece : S.pieces)
      if (S.sights[S.crossings[piece.a].sight].state == kVisible) Queue(S.crossings[piece.b].sight);
    Search();
    for (const Piece& piece : S.pieces)
      for (std::int32_t c : {piece.a, piece.b}) {
        Crossing& x = S.crossings[c];
        x.state = S.sights[x.sight].state;
      }
  }

  // Grid sights for contours. A crossing lies on an edge between two grid points of its
  // plane, and its line of sight samples at the same depths as theirs; their grid sights
  // are known. Where they agree, the crossing takes their answer. Where they differ, the
  // surface through the crossing itself may be what one of them meets: going towards the
  // eye, the contour moves towards one of the two points, and crosses its line of sight
  // within the walk wherever it moves by less than the point's distance from plane to
  // plane (near a silhouette always, and almost everywhere at many planes). The crossing
  // then takes the answer of the other point, the one the contour leaves behind: its
  // line of sight does not meet the crossing's own sheet, only what lies in front of it,
  // up to one cell away. Where the contour goes tells the sign of F at the first sample
  // of the crossing's walk, evaluated for these crossings alone, a few in a hundred; where
  // it tells nothing (a zero or not a number), the crossing is hidden only when both
  // points are, which never cuts a silhouette.
  // Before the refinement: the state of every piece end from the grid points of its
  // edge, the disputed ends queued, and the crossings of the pieces that no end hides
  // marked as needed.
  void TestPieceEndsOnGrid(const BandSight& band) {
    S.queue.clear();  // the disputed crossings
    for (const Piece& piece : S.pieces) {
      for (std::int32_t c : {piece.a, piece.b}) {
        Crossing& x = S.crossings[c];
        if (x.state != kUntested) continue;
        const bool a = HiddenOnGrid(band, x.col, x.row);
        const bool b = x.vertical ? HiddenOnGrid(band, x.col, x.row + 1)
                                  : HiddenOnGrid(band, x.col + 1, x.row);
        x.state = a && b ? kHidden : kVisible;
        if (a != b) {
          // Kept for SettleDisputedEnds, which runs once the band's sights have moved on.
          x.gridHidden = static_cast<std::uint8_t>((a ? 1 : 0) | (b ? 2 : 0));
          x.state = kQueued;
          S.queue.push_back(c);
        }
      }
      if (S.crossings[piece.a].state != kHidden && S.crossings[piece.b].state != kHidden)
        S.needed[piece.a] = S.needed[piece.b] = 1;
    }
  }

  // After the refinement: the disputed ends that are zeros inside the region, from the
  // grid sights TestPieceEndsOnGrid kept.
  void SettleDisputedEnds() {
    std::size_t kept = 0;
    for (std::int32_t c : S.queue) {
      Crossing& x = S.crossings[c];
      // A disputed end the contour does not settle is visible.
      x.state = kVisible;
      if (S.drawable[c]) S.queue[kept++] = c;
    }
    S.queue.resize(kept);
    if (S.queue.empty()) return;
    const double d = F.sight[Plane][0];
    const std::size_t batch = S.bx.size();
    for (std::size_t start = 0; start < S.queue.size(); start += batch) {
      const std::size_t n = std::min(batch, S.queue.size() - start);
      for (std::size_t q = 0; q < n; ++q) {
        // The first sample of the crossing's line of sight, formed as SightOf and
        // SearchGroup form it: (u-part + v-part) + w-part.
        const Crossing& x = S.crossings[S.queue[start + q]];
        double u, v;
        CrossingPoint(x, x.t, u, v);
        S.bx[q] = (u * F.r[0][0] + v * F.r[1][0]) + d * F.r[2][0];
        S.by[q] = (u * F.r[0][1] + v * F.r[1][1]) + d * F.r[2][1];
        S.bz[q] = (u * F.r[0][2] + v * F.r[1][2]) + d * F.r[2][2];
      }
      Sampler.Values(S.bx.data(), S.by.data(), S.bz.data(), S.bf.data(), n);
      S.sightValues += n;
      for (std::size_t q = 0; q < n; ++q) {
        Crossing& x = S.crossings[S.queue[start + q]];
        const unsigned bc = x.vertical ? x.col : x.col + 1, br = x.vertical ? x.row + 1 : x.row;
        // The point with the sign F has there is the one the contour leaves behind.
        const int before = S.bf[q] > 0 ? 1 : S.bf[q] < 0 ? -1 : 0;
        unsigned hidden;
        if (before != 0 && ClassOf(x.col, x.row) == before)
          hidden = x.gridHidden & 1;
        else if (before != 0 && ClassOf(bc, br) == before)
          hidden = x.gridHidden & 2;
        else
          continue;
        x.state = hidden != 0 ? kHidden : kVisible;
      }
    }
  }

  // The strict sign of F at grid point (col, row) of the band on this plane: 1, -1, or 0
  // for a zero or not a number.
  int ClassOf(unsigned col, unsigned row) const {
    const std::size_t at = (row - First) * S.bits[0].size() + col / 64;
    const unsigned bit = col & 63;
    if ((S.positive[at] >> bit) & 1) return 1;
    return (S.negative[at] >> bit) & 1 ? -1 : 0;
  }

  // Whether the grid sight of grid point (col, row) of the band finds a crossing in front.
  bool HiddenOnGrid(const BandSight& band, unsigned col, unsigned row) const {
    if (band.positive.empty()) return false;  // the first plane
    const unsigned from = F.hideFrom[Plane];
    if (from > 2) return band.crossedLast[(row - First) * F.width + col] >= from;
    const std::vector<std::uint64_t>& bits = from == 1 ? band.crossedOnce : band.crossedTwice;
    return (bits[(row - First) * S.bits[0].size() + col / 64] >> (col & 63)) & 1;
  }

  // The device point of a crossing. PreparePlot has checked that every grid column and
  // row is a device coordinate.
  void DevicePoint(const Crossing& x, double& dx, double& dy) const {
    const auto dx0 = static_cast<double>(static_cast<std::int64_t>(F.devX0) + x.col);
    const auto dy0 = static_cast<double>(static_cast<std::int64_t>(F.devY0) + x.row);
    dx = x.vertical ? dx0 : dx0 + x.t;
    dy = x.vertical ? dy0 + x.t : dy0;
  }

  void EmitPieces(std::vector<ContourSegment>& out) {
    for (const Piece& piece : S.pieces) {
      const Crossing& a = S.crossings[piece.a];
      const Crossing& b = S.crossings[piece.b];
      if (F.removeHidden && (a.state != kVisible || b.state != kVisible)) continue;
      ContourSegment seg;
      DevicePoint(a, seg.X1, seg.Y1);
      DevicePoint(b, seg.X2, seg.Y2);
      seg.Edge1 = a.edge;
      seg.Edge2 = b.edge;
      seg.X = a.x;
      seg.Y = a.y;
      seg.Z = a.z;
      out.push_back(seg);
    }
  }

  // Samples row j into the signs of buffer k. The row goes through the sampler in chunks
  // that stay in the first-level cache; only its signs are kept.
  void SampleRow(unsigned j, int k) {
    const double v = F.v[j];
    const double v0 = v * F.r[1][0], v1 = v * F.r[1][1], v2 = v * F.r[1][2];
    double* x = S.cx.data();
    double* y = S.cy.data();
    double* z = S.cz.data();
    double* f = S.cf.data();
    // A u row without z part gives every point of the row the same z, (±0 + v2) + w2,
    // unless the sign of a zero tells the two apart.
    const double zPlus = (0.0 + v2) + Wr[2], zMinus = (-0.0 + v2) + Wr[2];
    const bool flatZ = F.zeroUz && std::signbit(zPlus) == std::signbit(zMinus) && zPlus == zMinus;
    if (flatZ) std::fill(z, z + kRowChunk, zPlus);
    for (unsigned start = 0; start < F.width; start += kRowChunk) {
      const unsigned n = std::min(kRowChunk, F.width - start);
      if (flatZ)
        PlaceRowXY(F.ur[0].data() + start, F.ur[1].data() + start, v0, v1, Wr[0], Wr[1], x, y, n);
      else
        PlaceRow(F.ur[0].data() + start, F.ur[1].data() + start, F.ur[2].data() + start, v0, v1, v2,
                 Wr[0], Wr[1], Wr[2], x, y, z, n);
      // Contours keep the row's values: the sampler writes them in place.
      if (F.contours) f = S.vals[k].data() + start;
      Sampler.Values(x, y, z, f, n);
      if (F.gridSight)
        PackAllSigns(f, n, S.bits[k].data() + start / 64, S.positive.data() + RowWord(j, start),
                     S.negative.data() + RowWord(j, start));
      else
        PackSigns(f, n, S.bits[k].data() + start / 64);
    }
    S.gridValues += F.width;
  }

  // Grid sights: the word of the band's rows of signs (Scratch::positive) that holds
  // column start (a multiple of 64) of grid row j.
  std::size_t RowWord(unsigned j, unsigned start) const {
    return (j - First) * S.bits[0].size() + start / 64;
  }

  // Grid sights: a point is hidden when a crossing lies in front of it, within the walk.
  void TestEndsOnGrid(const BandSight& band) {
    for (Sight& s : S.sights) s.state = HiddenOnGrid(band, s.col, s.row) ? kHidden : kVisible;
  }

  // Grid sights: the crossings between the plane before and this one join those in front,
  // and this plane becomes the one before. A product of exactly 0 or not a number counts
  // as a crossing, as in IsPointVisible: only two values of one strict sign do not. The
  // region is asked only where the signs say crossing, at both planes' points.
  void KeepPlane(BandSight& band, unsigned rows) {
    const std::size_t words = S.bits[0].size();
    const std::size_t n = words * rows;
    if (band.positive.empty()) {
      // The first plane.
      band.positive.assign(words * (kBandRows + 1), 0);
      band.negative = band.positive;
      band.crossedOnce = band.positive;
      band.crossedTwice = band.positive;
      if (F.keepsLast) band.crossedLast.assign(static_cast<std::size_t>(F.width) * (kBandRows + 1), 0);
    } else {
      double before[3];
      for (int k = 0; k < 3; ++k) before[k] = F.w[Plane - 1] * F.r[2][k];
      // The columns of the last word beyond the row take no crossing.
      const std::uint64_t lastMask =
          (F.width & 63) == 0 ? ~std::uint64_t{0} : (std::uint64_t{1} << (F.width & 63)) - 1;
      for (std::size_t q = 0; q < n; ++q) {
        const std::uint64_t same = (band.positive[q] & S.positive[q]) |
                                   (band.negative[q] & S.negative[q]);
        std::uint64_t cross = ~same;
        if (q % words == words - 1) cross &= lastMask;
        if (F.clipMode != 0) {
          std::uint64_t inside = 0;
          for (std::uint64_t c = cross; c != 0; c &= c - 1) {
            const unsigned bit = static_cast<unsigned>(__builtin_ctzll(c));
            const unsigned col = static_cast<unsigned>(q % words) * 64 + bit;
            const unsigned row = First + static_cast<unsigned>(q / words);
            double x, y, z;
            World(col, row, x, y, z);
            if (!InRegion(F, Sampler, x, y, z)) continue;
            const double v = F.v[row];
            x = (F.ur[0][col] + v * F.r[1][0]) + before[0];
            y = (F.ur[1][col] + v * F.r[1][1]) + before[1];
            z = (F.ur[2][col] + v * F.r[1][2]) + before[2];
            if (InRegion(F, Sampler, x, y, z)) inside |= std::uint64_t{1} << bit;
          }
          cross = inside;
        }
        band.crossedOnce[q] |= cross;
        if (Plane >= 2) band.crossedTwice[q] |= cross;
        if (F.keepsLast) {
          const std::size_t row = q / words, col0 = (q % words) * 64;
          for (std::uint64_t c = cross; c != 0; c &= c - 1) {
            const std::size_t col = col0 + static_cast<unsigned>(__builtin_ctzll(c));
            band.crossedLast[row * F.width + col] = static_cast<std::uint16_t>(Plane);
          }
        }
      }
    }
    std::copy(S.positive.begin(), S.positive.begin() + static_cast<std::ptrdiff_t>(n),
              band.positive.begin());
    std::copy(S.negative.begin(), S.negative.begin() + static_cast<std::ptrdiff_t>(n),
              band.negative.begin());
  }

  // The world point of grid point (col, row) of the plane, as the grid sample has it.
  void World(unsigned col, unsigned row, double& x, double& y, double& z) const {
    const double v = F.v[row];
    x = (F.ur[0][col] + v * F.r[1][0]) + Wr[0];
    y = (F.ur[1][col] + v * F.r[1][1]) + Wr[1];
    z = (F.ur[2][col] + v * F.r[1][2]) + Wr[2];
  }

  static unsigned Bit(const std::uint64_t* bits, unsigned i) {
    return static_cast<unsigned>(bits[i >> 6] >> (i & 63)) & 1u;
  }

  // The cells between row j - 1 (buffers p) and row j (buffers c). A cell draws nothing
  // when its four signs agree; those are skipped 64 at a time.
  void ScanCells(unsigned j, int p, int c) {
    if (F.contours) MakeUpward(j, p, c);
    const std::uint64_t* pb = S.bits[p].data();
    const std::uint64_t* cb = S.bits[c].data();
    const unsigned words = static_cast<unsigned>(S.bits[p].size());
    std::uint64_t carryE = 0, carryP = 0;
    for (unsigned word = 0; word < words; ++word) {
      const std::uint64_t pw = pb[word], cw = cb[word];
      const std::uint64_t e = pw ^ cw;
      // Bit i of cell i looks at columns i - 1 and i.
      const std::uint64_t eLeft = (e << 1) | carryE;
      const std::uint64_t pLeft = (pw << 1) | carryP;
      carryE = e >> 63;
      carryP = pw >> 63;
      std::uint64_t live = (e | eLeft | (pw ^ pLeft)) & InRow(word, words, true);
      while (live != 0) {
        const unsigned i = word * 64 + static_cast<unsigned>(__builtin_ctzll(live));
        live &= live - 1;
        const unsigned kase = 8 * Bit(cb, i - 1) + 4 * Bit(cb, i) + 2 * Bit(pb, i - 1) + Bit(pb, i);
        if (F.contours)
          AddContourCell(i, kase, p, c);
        else
          AddCell(i, j, kase, p, c);
      }
    }
  }

  void AddCell(unsigned i, unsigned j, unsigned kase, int p, int c) {
    const CellSegment& seg = CellSegmentTable[kase];
    // Corner n (1 A, 2 B, 3 C, 4 D): column i - 1 + Dx, row j - 1 + Dy.
    const unsigned pc = i - 1 + static_cast<unsigned>(seg.First.Dx);
    const int pk = seg.First.Dy ? c : p;
    const unsigned qc = i - 1 + static_cast<unsigned>(seg.Second.Dx);
    const int qk = seg.Second.Dy ? c : p;
    if (F.clipMode != 0) {
      // The clip function is pure (SurfaceSampler's contract), so the second region test
      // may be left out when the first fails.
      double x, y, z;
      World(pc, j - 1 + static_cast<unsigned>(seg.First.Dy), x, y, z);
      if (!InRegion(F, Sampler, x, y, z)) return;
      World(qc, j - 1 + static_cast<unsigned>(seg.Second.Dy), x, y, z);
      if (!InRegion(F, Sampler, x, y, z)) return;
    }
    Cell cell{i, j, kase, -1, -1};
    if (F.removeHidden) {
      cell.first = TestOf(pc, j - 1 + static_cast<unsigned>(seg.First.Dy), pk);
      cell.second = TestOf(qc, j - 1 + static_cast<unsigned>(seg.Second.Dy), qk);
    }
    S.cells.push_back(cell);
  }

  std::int32_t TestOf(unsigned col, unsigned row, int k) {
    std::int32_t& t = S.test[k][col];
    if (t < 0) {
      t = static_cast<std::int32_t>(S.sights.size());
      const double v = F.v[row];
      S.sights.push_back(Sight{F.ur[0][col] + v * F.r[1][0], F.ur[1][col] + v * F.r[1][1],
                               F.ur[2][col] + v * F.r[1][2], kUntested, col, row});
      S.tested[k].push_back(col);
    }
    return t;
  }

  // The hidden-line tests the cells need: first every first end, then the second ends of
  // the cells whose first end is visible.
  void TestEnds() {
    if (F.sight[Plane].size() < 2) {
      for (Sight& s : S.sights) s.state = kVisible;
      return;
    }
    S.queue.clear();
    for (const Cell& cell : S.cells) Queue(cell.first);
    Search();
    S.queue.clear();
    for (const Cell& cell : S.cells)
      if (S.sights[cell.first].state == kVisible) Queue(cell.second);
    Search();
  }

  void Queue(std::int32_t t) {
    Sight& s = S.sights[t];
    if (s.state != kUntested) return;
    s.state = kQueued;
    S.queue.push_back(t);
  }

  void Search() {
    for (std::size_t start = 0; start < S.queue.size(); start += kSightGroup) {
      const std::size_t end = std::min(S.queue.size(), start + kSightGroup);
      SearchGroup(S.queue.data() + start, end - start);
    }
  }

  // IsPointVisible for the points of a group: the samples along their lines of sight, a
  // few depths for all points at once, until each point meets a crossing inside the
  // region (hidden) or the end of its walk (visible).
  void SearchGroup(const std::int32_t* tests, std::size_t count) {
    const std::vector<double>& depths = F.sight[Plane];
    const std::size_t n = depths.size();
    const bool clips = F.clipMode >= 1 && F.clipMode <= 3;
    // The walks still going, packed at the front: their tests, the u-part + v-part of
    // their world coordinates (the same for every depth), and the last sample.
    std::int32_t* id = S.walkId.data();
    double* gx = S.walkX.data();
    double* gy = S.walkY.data();
    double* gz = S.walkZ.data();
    double* lastF = S.walkF.data();
    std::uint8_t* lastR = S.walkR.data();
    for (std::size_t q = 0; q < count; ++q) {
      const Sight& s = S.sights[tests[q]];
      id[q] = tests[q];
      gx[q] = s.gx;
      gy[q] = s.gy;
      gz[q] = s.gz;
      lastF[q] = 0;
      lastR[q] = 1;
    }
    std::size_t a = count, k = 0;
    while (a > 0 && k < n) {
      const std::size_t round = k == 0 ? 2 : std::clamp<std::size_t>(k / 4, 1, kMaxSightDepths);
      const std::size_t m = std::min(round, n - k);
      const std::size_t total = a * m;
      for (std::size_t t = 0; t < m; ++t) {
        const double d = depths[k + t];
        AddDepth(gx, gy, gz, d * F.r[2][0], d * F.r[2][1], d * F.r[2][2], S.bx.data() + t * a,
                 S.by.data() + t * a, S.bz.data() + t * a, a);
      }
      Sampler.Values(S.bx.data(), S.by.data(), S.bz.data(), S.bf.data(), total);
      S.sightValues += total;
      if (clips)
        for (std::size_t q = 0; q < total; ++q)
          S.br[q] = InRegion(F, Sampler, S.bx[q], S.by[q], S.bz[q]) ? 1 : 0;
      std::size_t kept = 0;
      for (std::size_t q = 0; q < a; ++q) {
        double f1 = lastF[q];
        bool r1 = lastR[q] != 0;
        bool hidden = false;
        for (std::size_t t = 0; t < m; ++t) {
          const double f2 = S.bf[t * a + q];
          const bool r2 = !clips || S.br[t * a + q] != 0;
          // A product of exactly 0 or not a number counts as a sign change. The first
          // sample of the walk is only kept.
          if (k + t > 0 && !(f1 * f2 > 0) && r1 && r2) {
            hidden = true;
            break;
          }
          f1 = f2;
          r1 = r2;
        }
        if (hidden) {
          S.sights[id[q]].state = kHidden;
          continue;
        }
        id[kept] = id[q];
        gx[kept] = gx[q];
        gy[kept] = gy[q];
        gz[kept] = gz[q];
        lastF[kept] = f1;
        lastR[kept] = r1 ? 1 : 0;
        ++kept;
      }
      a = kept;
      k += m;
    }
    for (std::size_t q = 0; q < a; ++q) S.sights[id[q]].state = kVisible;
  }

  // x[q] = gx[q] + dx and likewise y and z: a line-of-sight sample as the reference forms
  // it, (u-part + v-part) + w-part.
  static void AddDepth(const double* __restrict gx, const double* __restrict gy,
                       const double* __restrict gz, double dx, double dy, double dz,
                       double* __restrict x, double* __restrict y, double* __restrict z,
                       std::size_t n) {
    for (std::size_t q = 0; q < n; ++q) {
      x[q] = gx[q] + dx;
      y[q] = gy[q] + dy;
      z[q] = gz[q] + dz;
    }
  }

  bool Visible(std::int32_t t) const { return t < 0 || S.sights[t].state == kVisible; }

  void Emit(std::vector<TracedSegment>& out) {
    out.clear();
    for (const Cell& cell : S.cells) {
      if (!Visible(cell.first) || !Visible(cell.second)) continue;
      const CellSegment& seg = CellSegmentTable[cell.kase];
      // PreparePlot has checked that every grid column and row is a device coordinate.
      const int x0 = static_cast<int>(static_cast<std::int64_t>(F.devX0) + cell.col - 1);
      const int y0 = static_cast<int>(static_cast<std::int64_t>(F.devY0) + cell.row - 1);
      TracedSegment t;
      t.X1 = x0 + seg.First.Dx;
      t.Y1 = y0 + seg.First.Dy;
      t.X2 = x0 + seg.Second.Dx;
      t.Y2 = y0 + seg.Second.Dy;
      // The world point of the first end, where the device is asked for its colour.
      World(cell.col - 1 + static_cast<unsigned>(seg.First.Dx),
            cell.row - 1 + static_cast<unsigned>(seg.First.Dy), t.X, t.Y, t.Z);
      t.Color = F.colors ? Sampler.ColorValue(t.X, t.Y, t.Z) : 0;
      out.push_back(t);
    }
  }

  const Frame& F;
  Scratch& S;
  SurfaceSampler& Sampler;
  std::vector<BandSight>* BandSights;
  BandOrder* Order;
  unsigned Plane = 0;
  unsigned First = 0;  // the band's first row
  double Wr[3] = {};  // w of the plane times the w row of the rotation
};

void AddRefine(const Scratch& s, PlotEngineStats& stats) {
  stats.refineValues += s.refineValues;
  stats.crossingsRefined += s.refined;
  stats.crossingsDropped += s.dropped;
}

// Hands items to worker threads in order and keeps their results until the plotting
// thread draws them. Item k is plane k / bands, band k % bands.
class ItemPool final : public BandOrder {
 public:
  ItemPool(const Frame& frame, std::vector<std::unique_ptr<SurfaceSampler>>& samplers)
      : F(frame),
        Samplers(samplers),
        Total(static_cast<std::uint64_t>(frame.planes) * frame.bands),
        Ring(std::max<std::size_t>(4, kItemsAheadPerThread * samplers.size())),
        Slots(Ring),
        Scratches(samplers.size()),
        Sights(frame.gridSight ? frame.bands : 0),
        BandPlanes(frame.gridSight ? frame.bands : 0, 0),
        BandDone(frame.gridSight ? frame.bands : 0) {}

  ~ItemPool() { Stop(); }

  // Starts the threads; returns how many started (at least one, or 0 when none could).
  unsigned Start() {
    for (auto& s : Scratches) s.Size(F.width, F.contours);
    for (std::size_t t = 0; t < Samplers.size(); ++t) {
      try {
        Threads.emplace_back([this, t] { Work(t); });
      } catch (const std::exception&) {
        break;
      }
    }
    return static_cast<unsigned>(Threads.size());
  }

  // Waits for item k (the next one in order) and returns its segments, or null when the
  // thread computing it failed. The segments stay valid until Release.
  ItemResult* Wait(std::uint64_t k) {
    std::unique_lock<std::mutex> lock(Mutex);
    Slot& slot = Slots[k % Ring];
    if (!slot.done) {
      Awaited = k;
      Ready.wait(lock, [&] { return slot.done; });
      Awaited = kNone;
    }
    return slot.failed ? nullptr : &slot.segments;
  }

  // Item k has been drawn: its slot takes a later item.
  void Release(std::uint64_t k) {
    bool wake;
    {
      std::lock_guard<std::mutex> lock(Mutex);
      Slot& slot = Slots[k % Ring];
      slot.done = false;
      slot.failed = false;
      // A thread is woken only for the first free slot: the thread that takes a slot wakes
      // the next one while slots are left, so the plotting thread seldom pays for a wake-up.
      wake = Waiting > 0 && Next >= Drawn + Ring && Next < Total;
      Drawn = k + 1;
    }
    if (wake) Free.notify_one();
  }

  // Makes the chunks of the plan, on the threads and on this one, and returns when all
  // are made: true, or false when one could not be (out of memory).
  bool Make(ContourPlan& plan) {
    bool wake;
    {
      std::lock_guard<std::mutex> lock(Mutex);
      Job = &plan;
      JobNext = JobDone = 0;
      JobTotal = plan.chunkCount;
      JobFailed = false;
      wake = Waiting > 0 && JobTotal > 1;
    }
    if (wake) Free.notify_one();
    for (;;) {
      std::size_t c;
      {
        std::lock_guard<std::mutex> lock(Mutex);
        if (JobNext >= JobTotal) break;
        c = JobNext++;
      }
      MakeChunk(plan, c);
    }
    std::unique_lock<std::mutex> lock(Mutex);
    JobFinished.wait(lock, [&] { return JobDone == JobTotal; });
    Job = nullptr;
    return !JobFailed;
  }

  void PlaneDone(unsigned plane, unsigned band) override {
    {
      std::lock_guard<std::mutex> lock(Mutex);
      BandPlanes[band] = std::max(BandPlanes[band], plane + 1);
    }
    BandDone[band].notify_all();
  }

  bool AwaitPlaneBefore(unsigned plane, unsigned band) override {
    // The band's plane before is taken by a thread already (items go out in order).
    std::unique_lock<std::mutex> lock(Mutex);
    BandDone[band].wait(lock, [&] { return Stopping || BandPlanes[band] == plane; });
    return !Stopping;
  }

  void Stop() {
    {
      std::lock_guard<std::mutex> lock(Mutex);
      Stopping = true;
    }
    Free.notify_all();
    for (auto& band : BandDone) band.notify_all();
    for (auto& t : Threads) t.join();
    Threads.clear();
  }

  std::uint64_t GridValues() const {
    std::uint64_t n = 0;
    for (const auto& s : Scratches) n += s.gridValues;
    return n;
  }
  std::uint64_t SightValues() const {
    std::uint64_t n = 0;
    for (const auto& s : Scratches) n += s.sightValues;
    return n;
  }
  void AddRefineStats(PlotEngineStats& stats) const {
    for (const auto& s : Scratches) AddRefine(s, stats);
  }

 private:
  struct Slot {
    ItemResult segments;
    bool done = false;
    bool failed = false;
  };

  bool JobOpen() const { return Job != nullptr && JobNext < JobTotal; }
  // Work for a thread that is woken: a chunk or an item.
  bool Takeable() const { return JobOpen() || (Next < Total && Next < Drawn + Ring); }

  void MakeChunk(ContourPlan& plan, std::size_t c) {
    bool ok = true;
    try {
      MakeContourChunk(plan, c);
    } catch (const std::exception&) {
      ok = false;
    }
    bool finished;
    {
      std::lock_guard<std::mutex> lock(Mutex);
      if (!ok) JobFailed = true;
      finished = ++JobDone == JobTotal;
    }
    if (finished) JobFinished.notify_one();
  }

  void Work(std::size_t t) {
    BandTracer tracer(F, Scratches[t], *Samplers[t], &Sights, this);
    ItemResult segments;
    for (;;) {
      std::uint64_t k = 0;
      ContourPlan* job = nullptr;
      std::size_t chunk = 0;
      bool wake;
      {
        std::unique_lock<std::mutex> lock(Mutex);
        if (!Stopping && !Takeable() && Next < Total) {
          ++Waiting;
          Free.wait(lock, [&] { return Stopping || Next >= Total || Takeable(); });
          --Waiting;
        }
        if (Stopping) return;
        if (JobOpen()) {
          job = Job;
          chunk = JobNext++;
        } else if (Next >= Total) {
          return;
        } else {
          k = Next++;
        }
        // Pass the wake-up on while there is more to take.
        wake = Waiting > 0 && Takeable();
      }
      if (wake) Free.notify_one();
      if (job != nullptr) {
        MakeChunk(*job, chunk);
        continue;
      }
      const auto p = static_cast<unsigned>(k / F.bands), b = static_cast<unsigned>(k % F.bands);
      bool failed = false;
      try {
        tracer.Run(p, b, segments);
      } catch (const std::exception&) {
        failed = true;
      }
      bool awaited;
      {
        std::lock_guard<std::mutex> lock(Mutex);
        Slot& slot = Slots[k % Ring];
        slot.segments.swap(segments);
        slot.failed = failed;
        slot.done = true;
        awaited = Awaited == k;
        // The item may have told PlaneDone already, and the band's next plane have gone on.
        if (F.gridSight) BandPlanes[b] = std::max(BandPlanes[b], p + 1);
      }
      if (awaited) Ready.notify_one();
      if (F.gridSight) BandDone[b].notify_all();
    }
  }

  const Frame& F;
  std::vector<std::unique_ptr<SurfaceSampler>>& Samplers;
  const std::uint64_t Total;
  const std::size_t Ring;
  std::vector<Slot> Slots;
  std::vector<Scratch> Scratches;
  std::vector<BandSight> Sights;     // grid sights: one per band
  std::vector<unsigned> BandPlanes;  // grid sights: planes each band has done
  std::vector<std::thread> Threads;
  std::mutex Mutex;
  std::condition_variable Ready;  // a slot is done
  std::condition_variable Free;   // a slot was released, a chunk posted, or stopping
  std::condition_variable JobFinished;  // the last chunk of the job is made
  // Per band: it has done a plane, or stopping. One per band, so that a thread waits to
  // be woken by its own band only.
  std::vector<std::condition_variable> BandDone;
  std::uint64_t Next = 0;         // the next item a thread takes
  std::uint64_t Drawn = 0;        // items drawn by the plotting thread
  static constexpr std::uint64_t kNone = ~std::uint64_t{0};
  std::uint64_t Awaited = kNone;  // the item the plotting thread waits for
  unsigned Waiting = 0;           // threads waiting for Free
  // The plane whose chunks are being made (Make), its next chunk and those made.
  ContourPlan* Job = nullptr;
  std::size_t JobNext = 0, JobDone = 0, JobTotal = 0;
  bool JobFailed = false;
  bool Stopping = false;
};

unsigned ThreadsFor(unsigned asked) {
  unsigned n = asked;
  if (n == 0) n = std::thread::hardware_concurrency();
  if (n == 0) n = 1;
  return std::min(n, kMaxPlotThreads);
}

// The sweep of plot_driver.cpp, with the segments of each item from items.Get. Returns
// what Plot returns.
template <class Items>
int Sweep(CSurfacePlot& plot, const Frame& frame, Items items) {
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
      if (result == nullptr) {
        plot.PlotStatus = kPlotStatusNoRows;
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
    const bool planned =
        frame.contours && frame.colors &&
        PlanContourBands(bands.data(), bands.size(), smooth, items.Chunks(), plan) &&
        items.Make(plan);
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
  const Frame& F;
  BandTracer& Tracer;
  ItemResult& Segments;
  ItemResult* Get(std::uint64_t k) {
    try {
      Tracer.Run(static_cast<unsigned>(k / F.bands), static_cast<unsigned>(k % F.bands), Segments);
    } catch (const std::exception&) {
      return nullptr;
    }
    return &Segments;
  }
  void Done(std::uint64_t) {}
  std::size_t Chunks() const { return 1; }
  bool Make(ContourPlan& plan) {
    try {
      for (std::size_t c = 0; c < plan.chunkCount; ++c) MakeContourChunk(plan, c);
    } catch (const std::exception&) {
      return false;
    }
    return true;
  }
};

struct PooledItems {
  ItemPool& Pool;
  std::size_t Threads;
  ItemResult* Get(std::uint64_t k) { return Pool.Wait(k); }
  void Done(std::uint64_t k) { Pool.Release(k); }
  // A few chunks a thread, so that a thread held back delays little.
  std::size_t Chunks() const { return 2 * (Threads + 1); }
  bool Make(ContourPlan& plan) { return Pool.Make(plan); }
};

}  // namespace

int PlotFast(CSurfacePlot& plot) {
  const PlotEngineOptions options = plot.EngineOptions;
  // The refusals of PreparePlot are the reference engine's business.
  if (plot.PreparePlot() != 0) return plot.PlotReference();

  Frame frame;
  std::vector<std::unique_ptr<SurfaceSampler>> samplers;
  try {
    BuildFrame(plot, frame);
    // Plane numbers are kept in 16 bits.
    frame.gridSight = frame.removeHidden && options.math == PlotMath::Fast &&
                      frame.planes <= 0xFFFF;
    frame.colors = true;
    const std::uint64_t items = static_cast<std::uint64_t>(frame.planes) * frame.bands;
    const unsigned threads =
        static_cast<unsigned>(std::min<std::uint64_t>(ThreadsFor(options.threads), items));
    for (unsigned t = 0; t < threads; ++t) {
      std::unique_ptr<SurfaceSampler> s = plot.CreateSampler(options.math);
      if (!s) break;
      if (plot.ClipMode == 1 && !s->HasClipFunction()) break;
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
      const int result = Sweep(plot, frame, PooledItems{pool, started});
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
  ItemResult segments;
  try {
    scratch.Size(frame.width, frame.contours);
  } catch (const std::exception&) {
    plot.PlotStatus = kPlotStatusNoRows;
    plot.EndPlot();
    return 1;
  }
  std::vector<BandSight> sights(frame.gridSight ? frame.bands : 0);
  BandTracer tracer(frame, scratch, *samplers[0], &sights);
  const int result = Sweep(plot, frame, InlineItems{frame, tracer, segments});
  plot.EngineStats.threads = 1;
  plot.EngineStats.gridValues = scratch.gridValues;
  plot.EngineStats.sightValues = scratch.sightValues;
  AddRefine(scratch, plot.EngineStats);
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
  Frame frame;
  Scratch scratch;
  try {
    BuildFrame(plot, frame);
    scratch.Size(frame.width, frame.contours);
  } catch (const std::exception&) {
    plot.PlotStatus = kPlotStatusNoRows;
    plot.EndPlot();
    return 1;
  }
  PlotterSampler sampler(plot);
  BandTracer tracer(frame, scratch, sampler, nullptr);
  ItemResult segments;
  const int result = Sweep(plot, frame, InlineItems{frame, tracer, segments});
  AddRefine(scratch, plot.EngineStats);
  return result;
}

}  // namespace orvane::plot
