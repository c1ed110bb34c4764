#include <cstdint>

#include "plot/cell_segment_table.h"
#include "plot/surface_plot.h"

void CSurfacePlot::TraceCellRow(unsigned j) { TraceCells(PrevRow.get(), CurRow.get(), j); }

void CSurfacePlot::TraceCells(const GridPoint* prev, const GridPoint* cur, unsigned j) {
  // Device row of A and B. PreparePlot has checked that every grid row and column is a
  // 32-bit device coordinate, so the sums below fit an int.
  const int y0 = static_cast<int>(static_cast<std::int64_t>(DevY0) + j - 1);
  for (unsigned i = 1; i < GridWidth; ++i) {
    const GridPoint* corners[4] = {&prev[i - 1], &prev[i], &cur[i - 1], &cur[i]};
    const int c = (corners[2]->Sign ? 8 : 0) + (corners[3]->Sign ? 4 : 0) +
                  (corners[0]->Sign ? 2 : 0) + (corners[1]->Sign ? 1 : 0);
    const CellSegment& seg = CellSegmentTable[c];
    if (seg.First.Corner == 0) continue;
    const GridPoint& p = *corners[seg.First.Corner - 1];
    const GridPoint& q = *corners[seg.Second.Corner - 1];
    // Both region tests run, even when the first already fails: a clip function may be
    // a device's own and sees every end point.
    const bool pIn = InRegion(p.X, p.Y, p.Z);
    const bool qIn = InRegion(q.X, q.Y, q.Z);
    if (!pIn || !qIn) continue;
    if (!IsPointVisible(p.U, p.V, p.W)) continue;
    if (!IsPointVisible(q.U, q.V, q.W)) continue;
    const int x0 = static_cast<int>(static_cast<std::int64_t>(DevX0) + i - 1);
    DrawCellSegment(x0 + seg.First.Dx, y0 + seg.First.Dy, x0 + seg.Second.Dx,
                    y0 + seg.Second.Dy, p);
  }
}

void CSurfacePlot::DrawCellSegment(int x1, int y1, int x2, int y2, const GridPoint& first) {
  // A segment that starts where the previous one ended costs no move: the pen tracking
  // merges neighbouring segments into one line on the device.
  PenMoveTo(x1, y1);
  PenColor(ColorAt(first.X, first.Y, first.Z));
  PenLineTo(x2, y2);
}
