#pragma once

// The band tracer of the fast engine: one item, one band of rows of one plane, from its
// samples to its segments or contour pieces in drawing order (band_tracer.cpp).

#include <cstdint>
#include <functional>
#include <vector>

#include "plot/fast_band.h"
#include "plot/fast_frame.h"
#include "plot/sight_tests.h"

namespace orvane::plot::fast {

class BandTracer {
 public:
  // histories: one per band, for grid sights (may be null without them); order: who runs
  // the items of a band in plane order, null when they run so anyway.
  BandTracer(const EngineFrame& frame, Scratch& s, SurfaceSampler& sampler,
             std::vector<BandHistory>* histories, BandOrder* order = nullptr);

  // Computes item (plane, band) into out, in drawing order; out is left empty when the
  // plot stops first. Throws what the sampler throws, and std::bad_alloc.
  void Run(unsigned plane, unsigned band, ItemResult& out);

 private:
  // What pruning leaves to sample of a chunk of a row: runs of columns (from the chunk's
  // start), and for each block of 64 columns the proven sign its values take (0: none)
  // and whether that sign holds for the whole block, which then needs no value at all.
  struct ChunkPlan {
    unsigned runs[2 * kRowChunk / kTileColumns][2];
    unsigned runCount = 0;
    signed char fill[kRowChunk / kTileColumns];
    bool whole[kRowChunk / kTileColumns];
  };

  void SampleRow(unsigned j, int k);
  void ProveTiles(unsigned rows);
  void ProveRow(unsigned j);
  signed char ProvenSign(unsigned t, bool first) const;
  void PlanChunk(unsigned start, unsigned n, ChunkPlan& plan) const;
  void PackChunk(const double* f, unsigned j, unsigned start, unsigned n, int k,
                 const ChunkPlan* plan);
  std::size_t RowWord(unsigned j, unsigned start) const;
  std::uint64_t InRow(unsigned word, unsigned words, bool fromOne) const;
  void ScanCells(unsigned j, int p, int c);
  void AddCell(unsigned i, unsigned j, unsigned cellCase, int p, int c);
  void WorldOfGridPoint(unsigned col, unsigned row, double& x, double& y, double& z) const;
  void Emit(std::vector<TracedSegment>& out);

  // Contours.
  void MakeAcross(unsigned j, int k);
  void MakeUpward(unsigned j, int p, int c);
  std::int32_t NewCrossing(std::uint64_t edge, unsigned col, unsigned row, bool vertical, double f0,
                           double f1);
  void AddContourCell(unsigned i, unsigned cellCase, int p, int c);
  void WorldAt(double u, double v, double& x, double& y, double& z) const;
  void FinishCrossings();
  void KeepDrawablePieces();
  void DevicePoint(const Crossing& x, double& dx, double& dy) const;
  void EmitPieces(std::vector<ContourSegment>& out);

  const EngineFrame& Frame;
  Scratch& S;
  SurfaceSampler& Sampler;
  SightTests Sights;
  // What the sight tests run between their grid part and their walks: the placing of the
  // needed crossings (contours).
  const std::function<void()> PlaceCrossings;
  unsigned Plane = 0;
  unsigned First = 0;                  // the band's first row
  double Wr[3] = {};                   // w of the plane times the w row of the rotation
  std::vector<signed char> RowProven;  // pruning: the sign of each tile column for a row
};

}  // namespace orvane::plot::fast
