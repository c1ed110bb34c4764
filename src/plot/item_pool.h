#pragma once

// The item pool of the fast engine: worker threads that compute the items of a plot in
// order, and the plotting thread that draws them in the same order (item_pool.cpp).

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "common/parallel.h"
#include "plot/fast_band.h"
#include "plot/fast_frame.h"
#include "plot/sight_tests.h"

namespace orvane::plot::fast {

// Hands items to worker threads in order and keeps their results until the plotting
// thread draws them. Item k is plane k / bands, band k % bands. The order is the point:
// the plotting thread draws item k once it is done, and with grid sights the items of a
// band run in plane order (BandOrder).
class ItemPool final : public BandOrder {
 public:
  // One thread per sampler; the samplers and the frame outlive the pool.
  ItemPool(const EngineFrame& frame, std::vector<std::unique_ptr<SurfaceSampler>>& samplers);
  ~ItemPool();

  // Starts the threads; returns how many started (at least one, or 0 when none could).
  unsigned Start();

  // Waits for item k (the next one in order) and returns its result, whose failure is set
  // when the thread computing it failed. The result stays valid until Release.
  ItemResult* Wait(std::uint64_t k);

  // Item k has been drawn: its slot takes a later item.
  void Release(std::uint64_t k);

  bool AwaitPlaneBefore(unsigned plane, unsigned band) override;
  void PlaneDone(unsigned plane, unsigned band) override;

  // Stops and joins the threads; each finishes the item in hand first.
  void Stop();

  std::uint64_t GridValues() const;
  std::uint64_t SightValues() const;
  void AddRefineStats(PlotEngineStats& stats) const;

 private:
  struct Slot {
    ItemResult result;
    bool done = false;
  };

  // An item for a thread that is woken.
  bool Takeable() const { return Next < Total && Next < Drawn + Ring; }
  void Work(std::size_t t);

  const EngineFrame& Frame;
  std::vector<std::unique_ptr<SurfaceSampler>>& Samplers;
  const std::uint64_t Total;
  const std::size_t Ring;
  std::vector<Slot> Slots;
  std::vector<Scratch> Scratches;
  std::vector<BandHistory> Histories;  // grid sights: one per band
  std::vector<unsigned> BandPlanes;    // grid sights: planes each band has done
  orvane::ThreadTeam Team;
  std::mutex Mutex;
  std::condition_variable Ready;  // a slot is done
  std::condition_variable Free;   // a slot was released, or stopping
  // Per band: it has done a plane, or stopping. One per band, so that a thread waits to
  // be woken by its own band only.
  std::vector<std::condition_variable> BandDone;
  std::uint64_t Next = 0;   // the next item a thread takes
  std::uint64_t Drawn = 0;  // items drawn by the plotting thread
  static constexpr std::uint64_t kNone = ~std::uint64_t{0};
  std::uint64_t Awaited = kNone;  // the item the plotting thread waits for
  unsigned Waiting = 0;           // threads waiting for Free
  bool Stopping = false;
  // The first item's failure. A failed item never keeps its plane, so the band's planes
  // around it could wait for ever: from then on no item waits for a plane, every item
  // done carries that failure, and the plot ends with it.
  const char* Failure = nullptr;
};

}  // namespace orvane::plot::fast
