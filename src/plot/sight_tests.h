#pragma once

// The hidden-line rule of the fast engine: the tests of the end points of one item, by
// walked sights or by grid sights (PlotSights), behind one call (SightTests::TestItem).
// The rule and its reasons are at the top of sight_tests.cpp.

#include <cstdint>
#include <functional>
#include <vector>

#include "plot/fast_band.h"
#include "plot/fast_frame.h"

namespace orvane::plot::fast {

// What a band knows of the planes before the current one, with grid sights: per grid
// point of its rows (the row it shares with the band before included), one bit each in
// rows of words: on the plane before, F > 0 (positive), F < 0 (negative); and whether the
// point's samples crossed, inside the region, between some plane q and plane q - 1 with
// q >= 1 (crossedOnce) or q >= 2 (crossedTwice). A point of plane p is hidden when such
// a q lies within the walk of IsPointVisible, which compares the planes p - 1 down to
// p - n with n its samples: q >= p + 1 - n (EngineFrame::hideFrom). n is p, or one less
// where the repeated subtraction falls just below WMin, so the two bits answer; a walk cut
// shorter still (the subtraction no longer lowering the depth) needs the last such q of
// the point (crossedLast, kept only then). Handed from thread to thread with the band.
struct BandHistory {
  std::vector<std::uint64_t> positive, negative;
  std::vector<std::uint64_t> crossedOnce, crossedTwice;
  std::vector<std::uint16_t> crossedLast;  // per point: the last q with a crossing, 0 for none
};

// With grid sights, an item needs the BandHistory of its band as the plane before left it.
// Its rows, crossings and pieces do not: a thread waits for the plane before only once it
// comes to the hidden-line test, so that the order of the planes costs little more than
// the tests themselves.
class BandOrder {
 public:
  // Waits until the band has done the planes before plane; false when the plot stops.
  virtual bool AwaitPlaneBefore(unsigned plane, unsigned band) = 0;
  // The band's BandHistory holds plane: the band's next plane may go on, while this one
  // finishes its pieces.
  virtual void PlaneDone(unsigned plane, unsigned band) = 0;

 protected:
  ~BandOrder() = default;
};

// The hidden-line tests of one thread's items. The tracer registers the end points of the
// cells as it finds them (TestOfGridPoint); TestItem then answers every end of the item,
// and Visible tells a cell's end, Crossing::state a piece's.
class SightTests {
 public:
  // histories: one per band, for grid sights (may be null without them); order: who runs
  // the items of a band in plane order, null when they run so anyway.
  SightTests(const EngineFrame& frame, Scratch& s, SurfaceSampler& sampler,
             std::vector<BandHistory>* histories, BandOrder* order)
      : Frame(frame), S(s), Sampler(sampler), Histories(histories), Order(order) {}

  // A new item: plane, and the first row the band samples.
  void Begin(unsigned plane, unsigned firstRow);

  // Row buffer k takes a new row: its columns have no test yet.
  void ClearRow(int k) {
    for (std::uint32_t col : S.testedColumns[k]) S.testOfColumn[k][col] = -1;
    S.testedColumns[k].clear();
  }

  // The test of grid point (col, row), whose row is in buffer k: one per point of the band.
  std::int32_t TestOfGridPoint(unsigned col, unsigned row, int k) {
    std::int32_t& t = S.testOfColumn[k][col];
    if (t < 0) {
      t = static_cast<std::int32_t>(S.endTests.size());
      const double v = Frame.v[row];
      S.endTests.push_back(EndTest{Frame.ur[0][col] + v * Frame.r[1][0],
                                   Frame.ur[1][col] + v * Frame.r[1][1],
                                   Frame.ur[2][col] + v * Frame.r[1][2], kUntested, col, row});
      S.testedColumns[k].push_back(col);
    }
    return t;
  }

  // Tests every end of the item (band, of rows rows from the first): the ends of its cells,
  // or of its contour pieces. refine places the needed crossings (contours; it may be
  // empty for cells); it runs once, after the grid sights have told which crossings are
  // needed and before any walk, which starts from the placed crossing. False when the plot
  // stops while the item waits for its band's plane before.
  bool TestItem(unsigned band, unsigned rows, const std::function<void()>& refine);

  // A cell's end is drawn: no test (no hidden lines), or found visible.
  bool Visible(std::int32_t t) const { return t < 0 || S.endTests[t].state == kVisible; }

 private:
  bool HiddenOnGrid(const BandHistory& history, unsigned col, unsigned row) const;
  void TestPieceEndsOnGrid(const BandHistory& history);
  void SettleDisputedEnds();
  int ClassOf(unsigned col, unsigned row) const;
  void KeepPlane(BandHistory& history, unsigned rows);
  void WorldAt(const double wr[3], unsigned col, unsigned row, double& x, double& y,
               double& z) const;

  void WalkPieceEnds();
  std::int32_t TestOfCrossing(std::int32_t crossing);
  template <class Pairs, class FirstOf, class SecondOf>
  void WalkPairs(const Pairs& pairs, FirstOf first, SecondOf second);
  void Queue(std::int32_t t);
  void Search();
  void SearchGroup(const std::int32_t* tests, std::size_t count);

  const EngineFrame& Frame;
  Scratch& S;
  SurfaceSampler& Sampler;
  std::vector<BandHistory>* Histories;
  BandOrder* Order;
  unsigned Plane = 0;
  unsigned First = 0;  // the band's first row
  double Wr[3] = {};   // w of the plane times the w row of the rotation
};

}  // namespace orvane::plot::fast
