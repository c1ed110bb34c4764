// The band tracer of the fast engine (band_tracer.h).
//
// 3. The unit of work is an item: one band of kBandRows rows of one plane. A band samples
//    its rows (and the last row of the band before, so that the cells between two bands
//    belong to the lower one), traces its cells, has the hidden-line tests of its end
//    points run (SightTests::TestItem, sight_tests.cpp) and hands back its segments in
//    drawing order. An item depends on nothing but its plane and band, so the segments do
//    not depend on the number of threads, nor on which thread computed an item.
// 8. Contours (PlotEngineOptions::TracesContours): a band keeps the values of its two rows,
//    gives every edge with a sign change one crossing (made row by row from the signs,
//    shared by the two cells of the edge, numbered by the edge within the plane), refines
//    the crossings together in rounds of one probe each (crossing_refiner.h; only crossing
//    edges pay), and tests regions at the crossings themselves. Which crossings are
//    refined, and how the ends of the pieces are tested, is the sight tests' business:
//    walked sights start from the placed crossings, grid sights tell before the
//    refinement which crossings a visible piece needs. The pieces carry their edge
//    numbers, and the band joins them where they meet within it (JoinContourBand); the
//    plotting thread joins only the fragments that end on the bands' shared rows, and
//    draws the plane's polylines (DrawContourBands, contour_drawing.cpp).
//    With the colours on the workers, the plotting thread only plans the plane's
//    polylines from the fragments and their colour breaks (PlanContourBands: which
//    pieces, which way, split where the colour changes); their points are gathered and
//    simplified in chunks by all threads, the plotting thread taking chunks too, and it
//    then draws them (DrawContourPlan). A thread takes a posted chunk before a new item.
//    An edge on the row shared by two bands is refined by both, from the same values, to
//    the same point. The reference engine draws contours with this same code, one
//    thread, F and the clip function point by point through the plotter.
#include "plot/band_tracer.h"

#include <algorithm>
#include <cmath>

#include "plot/cell_segment_table.h"
#include "plot/row_kernels.h"

namespace orvane::plot::fast {

void Scratch::Size(unsigned width, bool contours) {
  const std::size_t words = (width + 63) / 64;
  for (int k = 0; k < 2; ++k) {
    bits[k].assign(words, 0);
    testOfColumn[k].assign(width, -1);
    testedColumns[k].clear();
  }
  if (contours) {
    for (int k = 0; k < 2; ++k) {
      vals[k].assign(width, 0);
      across[k].assign(width, -1);
    }
    upward.assign(width, -1);
    probeF.resize(kWalkGroup * kMaxWalkDepths);
  }
  for (auto* v : {&cx, &cy, &cz, &cf}) v->resize(kRowChunk);
  walkId.resize(kWalkGroup);
  for (auto* v : {&walkX, &walkY, &walkZ, &walkF}) v->resize(kWalkGroup);
  walkR.resize(kWalkGroup);
  for (auto* v : {&bx, &by, &bz, &bf}) v->resize(kWalkGroup * kMaxWalkDepths);
  br.resize(kWalkGroup * kMaxWalkDepths);
  for (auto* v : {&positive, &negative}) v->assign(words * (kBandRows + 1), 0);
}

void Scratch::AddRefineStats(PlotEngineStats& stats) const {
  stats.refineValues += refineValues;
  stats.crossingsRefined += refined;
  stats.crossingsDropped += dropped;
}

namespace {

unsigned Bit(const std::uint64_t* bits, unsigned i) {
  return static_cast<unsigned>(bits[i >> 6] >> (i & 63)) & 1u;
}

}  // namespace

BandTracer::BandTracer(const EngineFrame& frame, Scratch& s, SurfaceSampler& sampler,
                       std::vector<BandHistory>* histories, BandOrder* order)
    : Frame(frame),
      S(s),
      Sampler(sampler),
      Sights(frame, s, sampler, histories, order),
      PlaceCrossings(frame.contours ? std::function<void()>([this] {
        FinishCrossings();
        KeepDrawablePieces();
      })
                                    : std::function<void()>()) {}

void BandTracer::Run(unsigned plane, unsigned band, ItemResult& out) {
  Plane = plane;
  const double w = Frame.w[plane];
  for (int k = 0; k < 3; ++k) Wr[k] = w * Frame.r[2][k];
  S.cells.clear();
  S.crossings.clear();
  S.brackets.clear();
  S.needed.clear();
  S.pending.clear();
  S.pieces.clear();
  const unsigned j0 = band * kBandRows;
  const unsigned j1 = std::min(Frame.height, j0 + kBandRows);
  First = j0 == 0 ? 0 : j0 - 1;
  ProveTiles(j1 - First);
  Sights.Begin(plane, First);
  for (int k = 0; k < 2; ++k) Sights.ClearRow(k);
  int cur = 0;
  for (unsigned j = First; j < j1; ++j) {
    Sights.ClearRow(cur);
    SampleRow(j, cur);
    if (Frame.contours) MakeAcross(j, cur);
    if (j > First) ScanCells(j, cur ^ 1, cur);
    cur ^= 1;
  }
  out.clear();
  if (!Sights.TestItem(band, j1 - First, PlaceCrossings)) return;
  if (!Frame.contours) {
    Emit(out.segments);
    return;
  }
  EmitPieces(out.contour);
  JoinContourBand(out.contour, out.joined, S.join);
  if (Frame.colors)
    ColorContourBand(out.joined,
                     [this](double x, double y, double z) { return Sampler.ColorValue(x, y, z); });
}

// Samples row j into the signs of buffer k. The row goes through the sampler in chunks
// that stay in the first-level cache; only its signs are kept. With pruning, only the
// columns that need values get coordinates and values, and the words of signs of blocks
// proven whole are written without looking at values.
void BandTracer::SampleRow(unsigned j, int k) {
  const double v = Frame.v[j];
  const double v0 = v * Frame.r[1][0], v1 = v * Frame.r[1][1], v2 = v * Frame.r[1][2];
  double* x = S.cx.data();
  double* y = S.cy.data();
  double* z = S.cz.data();
  double* f = S.cf.data();
  // A u row without z part gives every point of the row the same z, (±0 + v2) + w2,
  // unless the sign of a zero tells the two apart.
  const double zPlus = (0.0 + v2) + Wr[2], zMinus = (-0.0 + v2) + Wr[2];
  const bool flatZ = Frame.zeroUz && std::signbit(zPlus) == std::signbit(zMinus) && zPlus == zMinus;
  if (flatZ) std::fill(z, z + kRowChunk, zPlus);
  ChunkPlan plan;
  if (S.pruned) ProveRow(j);
  for (unsigned start = 0; start < Frame.width; start += kRowChunk) {
    const unsigned n = std::min(kRowChunk, Frame.width - start);
    // Contours keep the row's values: the sampler writes them in place.
    if (Frame.contours) f = S.vals[k].data() + start;
    if (S.pruned) {
      PlanChunk(start, n, plan);
      // The proven values of blocks whose signs are packed from values. A block proven
      // whole needs none: its edges lie in proven tiles, so no crossing reads them.
      for (unsigned o = 0, b = 0; o < n; o += kTileColumns, ++b)
        if (plan.fill[b] != 0 && !plan.whole[b])
          std::fill(f + o, f + std::min(n, o + kTileColumns), static_cast<double>(plan.fill[b]));
    } else {
      plan.runCount = 1;
      plan.runs[0][0] = 0;
      plan.runs[0][1] = n;
    }
    for (unsigned r = 0; r < plan.runCount; ++r) {
      // Every coordinate and value is computed on its own, lane by lane: a run gives the
      // bits the whole chunk would.
      const unsigned from = plan.runs[r][0], count = plan.runs[r][1] - from;
      const unsigned at = start + from;
      if (flatZ)
        PlaceRowXY(Frame.ur[0].data() + at, Frame.ur[1].data() + at, v0, v1, Wr[0], Wr[1], x + from,
                   y + from, count);
      else
        PlaceRow(Frame.ur[0].data() + at, Frame.ur[1].data() + at, Frame.ur[2].data() + at, v0, v1,
                 v2, Wr[0], Wr[1], Wr[2], x + from, y + from, z + from, count);
      Sampler.Values(x + from, y + from, z + from, f + from, count);
      S.gridValues += count;
    }
    PackChunk(f, j, start, n, k, S.pruned ? &plan : nullptr);
  }
}

// The signs of a chunk's values, packed into the words of buffer k (and, with grid
// sights, of the band's rows). A block proven whole gives the words that its sign, as a
// value, would give.
void BandTracer::PackChunk(const double* f, unsigned j, unsigned start, unsigned n, int k,
                           const ChunkPlan* plan) {
  std::uint64_t* bits = S.bits[k].data() + start / 64;
  std::uint64_t* pos = Frame.gridSights ? S.positive.data() + RowWord(j, start) : nullptr;
  std::uint64_t* neg = Frame.gridSights ? S.negative.data() + RowWord(j, start) : nullptr;
  auto pack = [&](unsigned o, unsigned count) {
    if (Frame.gridSights)
      PackAllSigns(f + o, count, bits + o / 64, pos + o / 64, neg + o / 64);
    else
      PackSigns(f + o, count, bits + o / 64);
  };
  if (plan == nullptr) {
    pack(0, n);
    return;
  }
  for (unsigned o = 0, b = 0; o < n; o += kTileColumns, ++b) {
    const unsigned count = std::min(kTileColumns, n - o);
    if (!plan->whole[b]) {
      pack(o, count);
      continue;
    }
    const std::uint64_t all = count == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
    const bool positive = plan->fill[b] > 0;  // the sign as a value: 1 or -1
    bits[o / 64] = positive ? all : 0;
    if (Frame.gridSights) {
      pos[o / 64] = positive ? all : 0;
      neg[o / 64] = positive ? 0 : all;
    }
  }
}

// Pruning. A band is cut into tiles of kTileColumns x kTileRows grid points (64 x 16),
// each with the first column and the first row of the next tile: tile (t, m) holds
// columns 64 t .. 64 t + 64 and rows First + 16 m .. First + 16 m + 16. (Smaller tiles
// prove more of the default surface but cost more in bounds and short batches than they
// save: measured with 16 x 8.) A tile whose box the sampler
// proves one sign over needs no values of F there. A point takes that sign (1 or -1) as
// its value only when every tile holding it is proven, so both ends of every edge whose
// ends differ in sign (the only edges whose values anything reads: crossings, their
// refinement) are sampled, and the signs, the grid sights and the cells are those of the
// sampled values. The box is exact: a world coordinate, (u part + v part) + w part, grows
// or falls with the column and with the row, each rounding being monotone, so its
// extremes over a tile lie at the tile's corners, computed here as the rows compute them.
void BandTracer::ProveTiles(unsigned rows) {
  S.pruned = false;
  if (!Frame.prune) return;
  const unsigned last = First + rows - 1;
  S.tileColumns = std::max(1u, (Frame.width - 1 + kTileColumns - 1) / kTileColumns);
  S.tileRows = std::max(1u, (rows - 1 + kTileRows - 1) / kTileRows);
  const std::size_t tiles = std::size_t{S.tileColumns} * S.tileRows;
  for (auto& b : S.tileBox) b.resize(tiles);
  S.tileSign.assign(tiles, 0);
  for (unsigned m = 0, k = 0; m < S.tileRows; ++m)
    for (unsigned t = 0; t < S.tileColumns; ++t, ++k) {
      const unsigned cols[2] = {t * kTileColumns,
                                std::min(Frame.width - 1, (t + 1) * kTileColumns)};
      const unsigned rowEnds[2] = {First + m * kTileRows,
                                   std::min(last, First + (m + 1) * kTileRows)};
      double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
      bool first = true;
      for (unsigned j : rowEnds)
        for (unsigned i : cols) {
          const double v = Frame.v[j];
          for (int a = 0; a < 3; ++a) {
            const double c = (Frame.ur[a][i] + v * Frame.r[1][a]) + Wr[a];
            lo[a] = first ? c : std::min(lo[a], c);
            hi[a] = first ? c : std::max(hi[a], c);
          }
          first = false;
        }
      for (int a = 0; a < 3; ++a) {
        S.tileBox[2 * a][k] = lo[a];
        S.tileBox[2 * a + 1][k] = hi[a];
      }
    }
  if (!Sampler.BoxSigns(S.tileBox[0].data(), S.tileBox[1].data(), S.tileBox[2].data(),
                        S.tileBox[3].data(), S.tileBox[4].data(), S.tileBox[5].data(), tiles,
                        S.tileSign.data()))
    return;
  for (signed char sign : S.tileSign) S.pruned = S.pruned || sign != 0;
}

// The proven sign of every tile column for row j (RowProven): that of every tile holding
// the row's points of the column, 0 when one of those is not proven or none holds them.
// Tile row m holds rows First + 16 m .. First + 16 m + 16, so a row lies in tile row
// r / 16 and, on a boundary, in the one before.
void BandTracer::ProveRow(unsigned j) {
  RowProven.assign(S.tileColumns, 0);
  const unsigned r = j - First;
  unsigned rows[2], count = 0;
  if (r / kTileRows < S.tileRows) rows[count++] = r / kTileRows;
  if (r % kTileRows == 0 && r >= kTileRows && r / kTileRows - 1 < S.tileRows)
    rows[count++] = r / kTileRows - 1;
  if (count == 0) return;
  for (unsigned c = 0; c < S.tileColumns; ++c) {
    signed char sign = 0;
    for (unsigned k = 0; k < count; ++k) {
      const signed char s = S.tileSign[std::size_t{rows[k]} * S.tileColumns + c];
      if (s == 0) {
        sign = 0;
        break;
      }
      sign = s;
    }
    RowProven[c] = sign;
  }
}

// The proven sign of the grid points of the row ProveRow was given and columns 64 t ..
// 64 t + 63 but the first (first false): tile column t's; or of column 64 t alone (first
// true): that of tile columns t and t - 1 where they exist, 0 when one is not proven.
signed char BandTracer::ProvenSign(unsigned t, bool first) const {
  const signed char own = t < S.tileColumns ? RowProven[t] : 0;
  if (!first) return own;
  const bool hasOwn = t < S.tileColumns, hasBefore = t >= 1 && t - 1 < S.tileColumns;
  if ((hasOwn && own == 0) || (hasBefore && RowProven[t - 1] == 0) || (!hasOwn && !hasBefore))
    return 0;
  return hasBefore ? RowProven[t - 1] : own;
}

// Which of columns start .. start + n - 1 of the row ProveRow was given need values of F,
// and the proven values of the others (plan.fill, written by SampleRow). The runs start and end on
// multiples of four columns from the chunk's start (a multiple of 64), so every value comes from
// the same lanes of the same vectors as when the chunk is sampled whole: the same bits.
void BandTracer::PlanChunk(unsigned start, unsigned n, ChunkPlan& plan) const {
  static_assert(kTileColumns == 64, "a block of a chunk is one word of signs");
  plan.runCount = 0;
  auto sample = [&](unsigned from, unsigned to) {
    if (plan.runCount > 0 && from <= plan.runs[plan.runCount - 1][1]) {
      plan.runs[plan.runCount - 1][1] = std::max(plan.runs[plan.runCount - 1][1], to);
      return;
    }
    plan.runs[plan.runCount][0] = from;
    plan.runs[plan.runCount][1] = to;
    ++plan.runCount;
  };
  for (unsigned o = 0, b = 0; o < n; o += kTileColumns, ++b) {
    const unsigned t = (start + o) / kTileColumns;
    const unsigned end = std::min(n, o + kTileColumns);
    // Columns but the first: the tile t alone; beyond the last tile, none but the first.
    const signed char body = end - o > 1 ? ProvenSign(t, false) : ProvenSign(t, true);
    plan.fill[b] = body;
    plan.whole[b] = false;
    if (body == 0) {
      sample(o, end);
      continue;
    }
    if (ProvenSign(t, true) == 0)
      sample(o, std::min(end, o + 4));
    else
      plan.whole[b] = true;
  }
}

// Grid sights: the word of the band's rows of signs (Scratch::positive) that holds
// column start (a multiple of 64) of grid row j.
std::size_t BandTracer::RowWord(unsigned j, unsigned start) const {
  return (j - First) * S.bits[0].size() + start / 64;
}

// The columns of a word of signs that lie in the row: all but column 0 of the first
// word (there is no cell 0, nor an edge left of it) and those beyond the last column.
std::uint64_t BandTracer::InRow(unsigned word, unsigned words, bool fromOne) const {
  std::uint64_t m = ~std::uint64_t{0};
  if (fromOne && word == 0) m &= ~std::uint64_t{1};
  if (word == words - 1 && (Frame.width & 63) != 0)
    m &= (std::uint64_t{1} << (Frame.width & 63)) - 1;
  return m;
}

// The cells between row j - 1 (buffers p) and row j (buffers c). A cell draws nothing
// when its four signs agree; those are skipped 64 at a time.
void BandTracer::ScanCells(unsigned j, int p, int c) {
  if (Frame.contours) MakeUpward(j, p, c);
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
      const unsigned cellCase =
          8 * Bit(cb, i - 1) + 4 * Bit(cb, i) + 2 * Bit(pb, i - 1) + Bit(pb, i);
      if (Frame.contours)
        AddContourCell(i, cellCase, p, c);
      else
        AddCell(i, j, cellCase, p, c);
    }
  }
}

void BandTracer::AddCell(unsigned i, unsigned j, unsigned cellCase, int p, int c) {
  const CellSegment& seg = CellSegmentTable[cellCase];
  // Corner n (1 A, 2 B, 3 C, 4 D): column i - 1 + Dx, row j - 1 + Dy.
  const unsigned pc = i - 1 + static_cast<unsigned>(seg.First.Dx);
  const int pk = seg.First.Dy ? c : p;
  const unsigned qc = i - 1 + static_cast<unsigned>(seg.Second.Dx);
  const int qk = seg.Second.Dy ? c : p;
  if (Frame.clip.shape != ClipShape::None) {
    // The clip function is pure (SurfaceSampler's contract), so the second region test
    // may be left out when the first fails.
    double x, y, z;
    WorldOfGridPoint(pc, j - 1 + static_cast<unsigned>(seg.First.Dy), x, y, z);
    if (!InRegion(Frame, Sampler, x, y, z)) return;
    WorldOfGridPoint(qc, j - 1 + static_cast<unsigned>(seg.Second.Dy), x, y, z);
    if (!InRegion(Frame, Sampler, x, y, z)) return;
  }
  Cell cell{i, j, cellCase, -1, -1};
  if (Frame.removeHidden) {
    cell.first = Sights.TestOfGridPoint(pc, j - 1 + static_cast<unsigned>(seg.First.Dy), pk);
    cell.second = Sights.TestOfGridPoint(qc, j - 1 + static_cast<unsigned>(seg.Second.Dy), qk);
  }
  S.cells.push_back(cell);
}

// The world point of grid point (col, row) of the plane, as the grid sample has it.
void BandTracer::WorldOfGridPoint(unsigned col, unsigned row, double& x, double& y,
                                  double& z) const {
  const double v = Frame.v[row];
  x = (Frame.ur[0][col] + v * Frame.r[1][0]) + Wr[0];
  y = (Frame.ur[1][col] + v * Frame.r[1][1]) + Wr[1];
  z = (Frame.ur[2][col] + v * Frame.r[1][2]) + Wr[2];
}

void BandTracer::Emit(std::vector<TracedSegment>& out) {
  out.clear();
  for (const Cell& cell : S.cells) {
    if (!Sights.Visible(cell.first) || !Sights.Visible(cell.second)) continue;
    const CellSegment& seg = CellSegmentTable[cell.cellCase];
    // PreparePlot has checked that every grid column and row is a device coordinate.
    const int x0 = static_cast<int>(static_cast<std::int64_t>(Frame.devX0) + cell.col - 1);
    const int y0 = static_cast<int>(static_cast<std::int64_t>(Frame.devY0) + cell.row - 1);
    TracedSegment t;
    t.X1 = x0 + seg.First.Dx;
    t.Y1 = y0 + seg.First.Dy;
    t.X2 = x0 + seg.Second.Dx;
    t.Y2 = y0 + seg.Second.Dy;
    // The world point of the first end, where the device is asked for its colour.
    WorldOfGridPoint(cell.col - 1 + static_cast<unsigned>(seg.First.Dx),
                     cell.row - 1 + static_cast<unsigned>(seg.First.Dy), t.X, t.Y, t.Z);
    t.Color = Frame.colors ? Sampler.ColorValue(t.X, t.Y, t.Z) : 0;
    out.push_back(t);
  }
}

// The crossings on the edges of row j (buffer k) whose signs change, one per edge, in
// column order: across[k][col] for the edge left of column col. The cells above and below
// the row share them; the sign of every grid point being known, they are made here once
// rather than looked up cell by cell.
void BandTracer::MakeAcross(unsigned j, int k) {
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
      S.across[k][col] = NewCrossing(EdgeNumber(col, j, Frame.width, false), col - 1, j, false,
                                     S.vals[k][col - 1], S.vals[k][col]);
    }
  }
}

// The crossings on the edges of the columns between row j - 1 (buffer p) and row j
// (buffer c) whose signs change: upward[col].
void BandTracer::MakeUpward(unsigned j, int p, int c) {
  const std::uint64_t* pb = S.bits[p].data();
  const std::uint64_t* cb = S.bits[c].data();
  const auto words = static_cast<unsigned>(S.bits[p].size());
  for (unsigned word = 0; word < words; ++word) {
    for (std::uint64_t m = (pb[word] ^ cb[word]) & InRow(word, words, false); m != 0; m &= m - 1) {
      const unsigned col = word * 64 + static_cast<unsigned>(__builtin_ctzll(m));
      S.upward[col] = NewCrossing(EdgeNumber(col, j, Frame.width, true), col, j - 1, true,
                                  S.vals[p][col], S.vals[c][col]);
    }
  }
}

std::int32_t BandTracer::NewCrossing(std::uint64_t edge, unsigned col, unsigned row, bool vertical,
                                     double f0, double f1) {
  const auto id = static_cast<std::int32_t>(S.crossings.size());
  S.needed.push_back(0);
  Crossing& x = S.crossings.emplace_back();
  x.edge = edge;
  x.col = col;
  x.row = row;
  x.vertical = vertical;
  if (Frame.refine) {
    EdgeBracket& bracket = S.brackets.emplace_back();
    bracket.Start(f0, f1);
    if (bracket.state == EdgeBracket::kPending) S.pending.push_back(static_cast<std::uint32_t>(id));
  } else {
    x.t = InterpolatedCrossing(f0, f1);
    x.zero = true;
  }
  return id;
}

// The cell's pieces, between the crossings of its edges: bottom (A-B), left (A-C),
// right (B-D), top (C-D).
void BandTracer::AddContourCell(unsigned i, unsigned cellCase, int p, int c) {
  const bool a = (cellCase & 2) != 0, b = (cellCase & 1) != 0, cc = (cellCase & 8) != 0,
             d = (cellCase & 4) != 0;
  if (cellCase == 6 || cellCase == 9) {
    // Four crossings. The centre, the mean of the corner values, decides whether the
    // corners of F >= 0 are joined through the cell (then the other two corners are cut
    // off) or cut off themselves; a centre that is not a number cuts off the corners of
    // F >= 0.
    const std::int32_t bottom = S.across[p][i], left = S.upward[i - 1];
    const std::int32_t right = S.upward[i], top = S.across[c][i];
    const double centre =
        ((S.vals[p][i - 1] + S.vals[p][i]) + (S.vals[c][i - 1] + S.vals[c][i])) * 0.25;
    const bool joined = centre >= 0;
    if ((cellCase == 6) != joined) {
      S.pieces.push_back(Piece{bottom, left});  // around A
      S.pieces.push_back(Piece{right, top});    // around D
    } else {
      S.pieces.push_back(Piece{bottom, right});  // around B
      S.pieces.push_back(Piece{left, top});      // around C
    }
    return;
  }
  // Two crossings.
  std::int32_t ends[2] = {-1, -1};  // a cell of two crossings sets both
  int k = 0;
  if (a != b) ends[k++] = S.across[p][i];
  if (a != cc) ends[k++] = S.upward[i - 1];
  if (b != d) ends[k++] = S.upward[i];
  if (cc != d) ends[k++] = S.across[c][i];
  S.pieces.push_back(Piece{ends[0], ends[1]});
}

void BandTracer::WorldAt(double u, double v, double& x, double& y, double& z) const {
  x = (u * Frame.r[0][0] + v * Frame.r[1][0]) + Wr[0];
  y = (u * Frame.r[0][1] + v * Frame.r[1][1]) + Wr[1];
  z = (u * Frame.r[0][2] + v * Frame.r[1][2]) + Wr[2];
}

// Refines the needed crossings, one probe each per round, all probes of a round
// evaluated together; then places every zero and tests it against the region.
void BandTracer::FinishCrossings() {
  if (Frame.refine) {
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
          CrossingPoint(Frame, S.crossings[k], t, u, v);
          WorldAt(u, v, S.bx[q], S.by[q], S.bz[q]);
        }
        Sampler.Values(S.bx.data(), S.by.data(), S.bz.data(), S.probeF.data(), n);
        for (std::size_t q = 0; q < n; ++q)
          S.brackets[S.pending[start + q]].Take(S.bf[q], S.probeF[q]);
        S.refineValues += n;
      }
      std::size_t kept = 0;
      for (std::uint32_t k : S.pending)
        if (S.brackets[k].state == EdgeBracket::kPending) S.pending[kept++] = k;
      S.pending.resize(kept);
    }
  }
  S.drawable.resize(S.crossings.size());
  for (std::size_t k = 0; k < S.crossings.size(); ++k) {
    Crossing& x = S.crossings[k];
    S.drawable[k] = 0;
    if (!S.needed[k]) continue;
    if (Frame.refine) {
      ++S.refined;
      const EdgeBracket& bracket = S.brackets[k];
      x.zero = bracket.state == EdgeBracket::kZero;
      if (x.zero)
        x.t = bracket.t;
      else
        ++S.dropped;
    }
    if (!x.zero) continue;
    double u, v;
    CrossingPoint(Frame, x, x.t, u, v);
    WorldAt(u, v, x.x, x.y, x.z);
    S.drawable[k] =
        Frame.clip.shape == ClipShape::None || InRegion(Frame, Sampler, x.x, x.y, x.z) ? 1 : 0;
  }
}

// Keeps the pieces, in cell order, whose two crossings are zeros inside the region.
void BandTracer::KeepDrawablePieces() {
  std::size_t kept = 0;
  for (const Piece& piece : S.pieces)
    if (S.drawable[piece.a] & S.drawable[piece.b]) S.pieces[kept++] = piece;
  S.pieces.resize(kept);
}

// The device point of a crossing. PreparePlot has checked that every grid column and
// row is a device coordinate.
void BandTracer::DevicePoint(const Crossing& x, double& dx, double& dy) const {
  const auto dx0 = static_cast<double>(static_cast<std::int64_t>(Frame.devX0) + x.col);
  const auto dy0 = static_cast<double>(static_cast<std::int64_t>(Frame.devY0) + x.row);
  dx = x.vertical ? dx0 : dx0 + x.t;
  dy = x.vertical ? dy0 + x.t : dy0;
}

void BandTracer::EmitPieces(std::vector<ContourSegment>& out) {
  for (const Piece& piece : S.pieces) {
    const Crossing& a = S.crossings[piece.a];
    const Crossing& b = S.crossings[piece.b];
    if (Frame.removeHidden && (a.state != kVisible || b.state != kVisible)) continue;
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
}  // namespace orvane::plot::fast
