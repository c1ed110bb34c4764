#include <cstdint>

#include "plot/cell_segment_table.h"
#include "plot/surface_plot.h"

void CSurfacePlot::TraceCellRow(unsigned j) { TraceCells(PrevRow.get(), CurRow.get(), j); }

void CSurfacePlot::TraceCells(const GridPoint* prev, const GridPoint* cur, unsigned j) {
  TracedSegment segment;
  for (unsigned i = 1; i < GridWidth; ++i) {
    if (TraceCell(prev, cur, i, j, segment)) DrawCellSegment(segment);
  }
}

bool CSurfacePlot::TraceCell(const GridPoint* prev, const GridPoint* cur, unsigned i, unsigned j,
                             TracedSegment& segment) {
  const GridPoint* corners[4] = {&prev[i - 1], &prev[i], &cur[i - 1], &cur[i]};
  const int c = (corners[2]->Sign ? 8 : 0) + (corners[3]->Sign ? 4 : 0) +
                (corners[0]->Sign ? 2 : 0) + (corners[1]->Sign ? 1 : 0);
  const CellSegment& seg = CellSegmentTable[c];
  if (seg.First.Corner == 0) return false;
  const GridPoint& p = *corners[seg.First.Corner - 1];
  const GridPoint& q = *corners[seg.Second.Corner - 1];
  // Both region tests run, even when the first already fails: a clip function may be a
  // device's own and sees every end point.
  const bool pIn = InRegion(p.X, p.Y, p.Z);
  const bool qIn = InRegion(q.X, q.Y, q.Z);
  if (!pIn || !qIn) return false;
  if (!IsPointVisible(p.U, p.V, p.W)) return false;
  if (!IsPointVisible(q.U, q.V, q.W)) return false;
  // Lower-left device point of the cell. PreparePlot has checked that every grid column
  // and row is a 32-bit device coordinate, so these fit an int.
  const int x0 = static_cast<int>(static_cast<std::int64_t>(DevX0) + i - 1);
  const int y0 = static_cast<int>(static_cast<std::int64_t>(DevY0) + j - 1);
  segment.X1 = x0 + seg.First.Dx;
  segment.Y1 = y0 + seg.First.Dy;
  segment.X2 = x0 + seg.Second.Dx;
  segment.Y2 = y0 + seg.Second.Dy;
  segment.X = p.X;
  segment.Y = p.Y;
  segment.Z = p.Z;
  return true;
}

void CSurfacePlot::DrawCellSegment(const TracedSegment& segment) {
  // A segment that starts where the previous one ended costs no move: the pen tracking
  // merges neighbouring segments into one line on the device.
  PenMoveTo(segment.X1, segment.Y1);
  PenColor(ColorAt(segment.X, segment.Y, segment.Z));
  PenLineTo(segment.X2, segment.Y2);
}

void CSurfacePlot::DrawColoredSegment(const TracedSegment& segment) {
  PenMoveTo(segment.X1, segment.Y1);
  PenColor(segment.Color);
  PenLineTo(segment.X2, segment.Y2);
}
