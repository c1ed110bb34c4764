// The hidden-line rule of the fast engine (sight_tests.h): whether an end point of a cell
// or of a contour piece is hidden, by one of two kinds of sights (PlotSights).
//
// 4. Walked sights (PlotSights::Walk; auto with PlotMath::Exact) are the reference's
//    IsPointVisible: the samples along the point's line of sight, at the depths
//    EngineFrame::walkDepths, until two neighbouring samples inside the region differ in
//    sign (hidden) or the walk ends (visible). F is pure here (programs drawing random
//    numbers get no sampler), so an end point shared by neighbouring cells of a band is
//    walked once, and the samples of many points are evaluated together, a few depths at
//    a time (SearchGroup). The second end of a segment is walked only when the first is
//    visible, as in the reference. With exact math the answer is the reference's, bit for
//    bit. Contours walk from the crossings themselves, once they are refined.
//
//    Grid sights (PlotSights::Grid; auto with PlotMath::Fast) take the line of sight of a
//    grid point at the planes drawn before it instead: the samples IsPointVisible takes
//    lie at w - WStep, w - 2 WStep, ..., the depths of those planes up to the rounding of
//    the repeated subtraction, and F is already known there. So every band keeps, for each
//    of its grid points, whether a crossing inside the region has been met between two
//    neighbouring planes so far, and the sign and region of the plane before
//    (BandHistory); a point is visible when no crossing lies in front of it. The test then
//    evaluates no F at all, whatever the number of planes; it is an approximation of the
//    walk (the region is asked at grid points rather than at the walk's samples, and the
//    depths differ by rounding), so the picture may differ from the reference's in a few
//    segments. It makes band b of plane p wait for band b of plane p - 1 (the items of a
//    band run in plane order, each band on one thread at a time), but only from the
//    hidden-line test until the band's history is kept (BandOrder::PlaneDone): the rest
//    of the item overlaps the next plane. The picture still depends on nothing but the
//    plane and band.
//
//    Contours with grid sights: a crossing lies on an edge between two grid points of its
//    plane, and its line of sight samples at the same depths as theirs; their grid sights
//    are known before the crossing is refined, so only the crossings of pieces that the
//    grid does not hide are refined. Where the two points agree, the crossing takes their
//    answer. Where they differ, the surface through the crossing itself may be what one of
//    them meets: going towards the eye, the contour moves towards one of the two points,
//    and crosses its line of sight within the walk wherever it moves by less than the
//    point's distance from plane to plane (near a silhouette always, and almost everywhere
//    at many planes). The crossing then takes the answer of the other point, the one the
//    contour leaves behind: its line of sight does not meet the crossing's own sheet, only
//    what lies in front of it, up to one cell away. Where the contour goes tells the sign
//    of F at the first sample of the crossing's walk, evaluated for these crossings alone,
//    a few in a hundred (SettleDisputedEnds); where it tells nothing (a zero or not a
//    number), the crossing is hidden only when both points are, which never cuts a
//    silhouette.
#include "plot/sight_tests.h"

#include <algorithm>
#include <cstddef>

namespace orvane::plot::fast {

void SightTests::Begin(unsigned plane, unsigned firstRow) {
  Plane = plane;
  First = firstRow;
  const double w = Frame.w[plane];
  for (int k = 0; k < 3; ++k) Wr[k] = w * Frame.r[2][k];
  S.endTests.clear();
}

bool SightTests::TestItem(unsigned band, unsigned rows, const std::function<void()>& refine) {
  if (Frame.gridSights) {
    if (Order != nullptr && !Order->AwaitPlaneBefore(Plane, band)) return false;
    BandHistory& history = (*Histories)[band];
    if (Frame.contours) {
      TestPieceEndsOnGrid(history);
    } else {
      for (EndTest& t : S.endTests)
        t.state = HiddenOnGrid(history, t.col, t.row) ? kHidden : kVisible;
    }
    KeepPlane(history, rows);
    if (Order != nullptr) Order->PlaneDone(Plane, band);
    if (refine) refine();
    if (Frame.contours) SettleDisputedEnds();
    return true;
  }
  // Walks start from the placed crossings: every crossing is needed.
  std::fill(S.needed.begin(), S.needed.end(), 1);
  if (refine) refine();
  if (!Frame.removeHidden) return true;
  if (Frame.contours)
    WalkPieceEnds();
  else
    WalkPairs(
        S.cells, [](const Cell& c) { return c.first; }, [](const Cell& c) { return c.second; });
  return true;
}

// ---- Grid sights ----

// Whether the grid sight of grid point (col, row) of the band finds a crossing in front.
bool SightTests::HiddenOnGrid(const BandHistory& history, unsigned col, unsigned row) const {
  if (history.positive.empty()) return false;  // the first plane
  const unsigned from = Frame.hideFrom[Plane];
  if (from > 2) return history.crossedLast[(row - First) * Frame.width + col] >= from;
  const std::vector<std::uint64_t>& bits = from == 1 ? history.crossedOnce : history.crossedTwice;
  return (bits[(row - First) * S.bits[0].size() + col / 64] >> (col & 63)) & 1;
}

// Before the refinement: the state of every piece end from the grid points of its edge,
// the disputed ends queued, and the crossings of the pieces that no end hides marked as
// needed.
void SightTests::TestPieceEndsOnGrid(const BandHistory& history) {
  S.queue.clear();  // the disputed crossings
  for (const Piece& piece : S.pieces) {
    for (std::int32_t c : {piece.a, piece.b}) {
      Crossing& x = S.crossings[c];
      if (x.state != kUntested) continue;
      const bool a = HiddenOnGrid(history, x.col, x.row);
      const bool b = x.vertical ? HiddenOnGrid(history, x.col, x.row + 1)
                                : HiddenOnGrid(history, x.col + 1, x.row);
      x.state = a && b ? kHidden : kVisible;
      if (a != b) {
        // Kept for SettleDisputedEnds, which runs once the band's history has moved on.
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
void SightTests::SettleDisputedEnds() {
  std::size_t kept = 0;
  for (std::int32_t c : S.queue) {
    Crossing& x = S.crossings[c];
    // A disputed end the contour does not settle is visible.
    x.state = kVisible;
    if (S.drawable[c]) S.queue[kept++] = c;
  }
  S.queue.resize(kept);
  if (S.queue.empty()) return;
  const double d = Frame.walkDepths[Plane][0];
  const std::size_t batch = S.bx.size();
  for (std::size_t start = 0; start < S.queue.size(); start += batch) {
    const std::size_t n = std::min(batch, S.queue.size() - start);
    for (std::size_t q = 0; q < n; ++q) {
      // The first sample of the crossing's line of sight, formed as TestOfCrossing and
      // SearchGroup form it: (u-part + v-part) + w-part.
      const Crossing& x = S.crossings[S.queue[start + q]];
      double u, v;
      CrossingPoint(Frame, x, x.t, u, v);
      S.bx[q] = (u * Frame.r[0][0] + v * Frame.r[1][0]) + d * Frame.r[2][0];
      S.by[q] = (u * Frame.r[0][1] + v * Frame.r[1][1]) + d * Frame.r[2][1];
      S.bz[q] = (u * Frame.r[0][2] + v * Frame.r[1][2]) + d * Frame.r[2][2];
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
int SightTests::ClassOf(unsigned col, unsigned row) const {
  const std::size_t at = (row - First) * S.bits[0].size() + col / 64;
  const unsigned bit = col & 63;
  if ((S.positive[at] >> bit) & 1) return 1;
  return (S.negative[at] >> bit) & 1 ? -1 : 0;
}

// The crossings between the plane before and this one join those in front, and this plane
// becomes the one before. A product of exactly 0 or not a number counts as a crossing, as
// in IsPointVisible: only two values of one strict sign do not. The region is asked only
// where the signs say crossing, at both planes' points.
void SightTests::KeepPlane(BandHistory& history, unsigned rows) {
  const std::size_t words = S.bits[0].size();
  const std::size_t n = words * rows;
  if (history.positive.empty()) {
    // The first plane.
    history.positive.assign(words * (kBandRows + 1), 0);
    history.negative = history.positive;
    history.crossedOnce = history.positive;
    history.crossedTwice = history.positive;
    if (Frame.keepsLast)
      history.crossedLast.assign(static_cast<std::size_t>(Frame.width) * (kBandRows + 1), 0);
  } else {
    double before[3];
    for (int k = 0; k < 3; ++k) before[k] = Frame.w[Plane - 1] * Frame.r[2][k];
    // The columns of the last word beyond the row take no crossing.
    const std::uint64_t lastMask =
        (Frame.width & 63) == 0 ? ~std::uint64_t{0} : (std::uint64_t{1} << (Frame.width & 63)) - 1;
    for (std::size_t q = 0; q < n; ++q) {
      const std::uint64_t same =
          (history.positive[q] & S.positive[q]) | (history.negative[q] & S.negative[q]);
      std::uint64_t cross = ~same;
      if (q % words == words - 1) cross &= lastMask;
      if (Frame.clip.shape != ClipShape::None) {
        std::uint64_t inside = 0;
        for (std::uint64_t c = cross; c != 0; c &= c - 1) {
          const unsigned bit = static_cast<unsigned>(__builtin_ctzll(c));
          const unsigned col = static_cast<unsigned>(q % words) * 64 + bit;
          const unsigned row = First + static_cast<unsigned>(q / words);
          double x, y, z;
          WorldAt(Wr, col, row, x, y, z);
          if (!InRegion(Frame, Sampler, x, y, z)) continue;
          WorldAt(before, col, row, x, y, z);
          if (InRegion(Frame, Sampler, x, y, z)) inside |= std::uint64_t{1} << bit;
        }
        cross = inside;
      }
      history.crossedOnce[q] |= cross;
      if (Plane >= 2) history.crossedTwice[q] |= cross;
      if (Frame.keepsLast) {
        const std::size_t row = q / words, col0 = (q % words) * 64;
        for (std::uint64_t c = cross; c != 0; c &= c - 1) {
          const std::size_t col = col0 + static_cast<unsigned>(__builtin_ctzll(c));
          history.crossedLast[row * Frame.width + col] = static_cast<std::uint16_t>(Plane);
        }
      }
    }
  }
  std::copy(S.positive.begin(), S.positive.begin() + static_cast<std::ptrdiff_t>(n),
            history.positive.begin());
  std::copy(S.negative.begin(), S.negative.begin() + static_cast<std::ptrdiff_t>(n),
            history.negative.begin());
}

// The world point of grid point (col, row) at the depth whose w-parts are wr, as the grid
// sample has it: (u-part + v-part) + w-part.
void SightTests::WorldAt(const double wr[3], unsigned col, unsigned row, double& x, double& y,
                         double& z) const {
  const double v = Frame.v[row];
  x = (Frame.ur[0][col] + v * Frame.r[1][0]) + wr[0];
  y = (Frame.ur[1][col] + v * Frame.r[1][1]) + wr[1];
  z = (Frame.ur[2][col] + v * Frame.r[1][2]) + wr[2];
}

// ---- Walked sights ----

// The test of a crossing's end, made once, from its placed point.
std::int32_t SightTests::TestOfCrossing(std::int32_t crossing) {
  Crossing& x = S.crossings[crossing];
  if (x.test < 0) {
    double u, v;
    CrossingPoint(Frame, x, x.t, u, v);
    x.test = static_cast<std::int32_t>(S.endTests.size());
    S.endTests.push_back(EndTest{u * Frame.r[0][0] + v * Frame.r[1][0],
                                 u * Frame.r[0][1] + v * Frame.r[1][1],
                                 u * Frame.r[0][2] + v * Frame.r[1][2], kUntested, 0, 0});
  }
  return x.test;
}

// The walks of the pieces' ends, their answers kept in the crossings.
void SightTests::WalkPieceEnds() {
  for (const Piece& piece : S.pieces) {
    TestOfCrossing(piece.a);
    TestOfCrossing(piece.b);
  }
  WalkPairs(
      S.pieces, [this](const Piece& p) { return S.crossings[p.a].test; },
      [this](const Piece& p) { return S.crossings[p.b].test; });
  for (const Piece& piece : S.pieces)
    for (std::int32_t c : {piece.a, piece.b}) {
      Crossing& x = S.crossings[c];
      x.state = S.endTests[x.test].state;
    }
}

// The walks the pairs of ends need (a cell's or a piece's): first every first end, then
// the second ends of the pairs whose first end is visible.
template <class Pairs, class FirstOf, class SecondOf>
void SightTests::WalkPairs(const Pairs& pairs, FirstOf first, SecondOf second) {
  if (Frame.walkDepths[Plane].size() < 2) {
    for (EndTest& t : S.endTests) t.state = kVisible;
    return;
  }
  S.queue.clear();
  for (const auto& pair : pairs) Queue(first(pair));
  Search();
  S.queue.clear();
  for (const auto& pair : pairs)
    if (S.endTests[first(pair)].state == kVisible) Queue(second(pair));
  Search();
}

void SightTests::Queue(std::int32_t t) {
  EndTest& e = S.endTests[t];
  if (e.state != kUntested) return;
  e.state = kQueued;
  S.queue.push_back(t);
}

void SightTests::Search() {
  for (std::size_t start = 0; start < S.queue.size(); start += kWalkGroup) {
    const std::size_t end = std::min(S.queue.size(), start + kWalkGroup);
    SearchGroup(S.queue.data() + start, end - start);
  }
}

namespace {

// x[q] = gx[q] + dx and likewise y and z: a line-of-sight sample as the reference forms
// it, (u-part + v-part) + w-part.
void AddDepth(const double* __restrict gx, const double* __restrict gy, const double* __restrict gz,
              double dx, double dy, double dz, double* __restrict x, double* __restrict y,
              double* __restrict z, std::size_t n) {
  for (std::size_t q = 0; q < n; ++q) {
    x[q] = gx[q] + dx;
    y[q] = gy[q] + dy;
    z[q] = gz[q] + dz;
  }
}

}  // namespace

// IsPointVisible for the points of a group: the samples along their lines of sight, a
// few depths for all points at once, until each point meets a crossing inside the
// region (hidden) or the end of its walk (visible).
void SightTests::SearchGroup(const std::int32_t* tests, std::size_t count) {
  const std::vector<double>& depths = Frame.walkDepths[Plane];
  const std::size_t n = depths.size();
  const bool clips = Frame.clip.shape != ClipShape::None;
  // The walks still going, packed at the front: their tests, the u-part + v-part of
  // their world coordinates (the same for every depth), and the last sample.
  std::int32_t* id = S.walkId.data();
  double* gx = S.walkX.data();
  double* gy = S.walkY.data();
  double* gz = S.walkZ.data();
  double* lastF = S.walkF.data();
  std::uint8_t* lastR = S.walkR.data();
  for (std::size_t q = 0; q < count; ++q) {
    const EndTest& s = S.endTests[tests[q]];
    id[q] = tests[q];
    gx[q] = s.gx;
    gy[q] = s.gy;
    gz[q] = s.gz;
    lastF[q] = 0;
    lastR[q] = 1;
  }
  std::size_t a = count, k = 0;
  while (a > 0 && k < n) {
    const std::size_t round = k == 0 ? 2 : std::clamp<std::size_t>(k / 4, 1, kMaxWalkDepths);
    const std::size_t m = std::min(round, n - k);
    const std::size_t total = a * m;
    for (std::size_t t = 0; t < m; ++t) {
      const double d = depths[k + t];
      AddDepth(gx, gy, gz, d * Frame.r[2][0], d * Frame.r[2][1], d * Frame.r[2][2],
               S.bx.data() + t * a, S.by.data() + t * a, S.bz.data() + t * a, a);
    }
    Sampler.Values(S.bx.data(), S.by.data(), S.bz.data(), S.bf.data(), total);
    S.sightValues += total;
    if (clips)
      for (std::size_t q = 0; q < total; ++q)
        S.br[q] = InRegion(Frame, Sampler, S.bx[q], S.by[q], S.bz[q]) ? 1 : 0;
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
        S.endTests[id[q]].state = kHidden;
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
  for (std::size_t q = 0; q < a; ++q) S.endTests[id[q]].state = kVisible;
}

}  // namespace orvane::plot::fast
