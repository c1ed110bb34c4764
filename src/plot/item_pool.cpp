// The item pool of the fast engine (item_pool.h).
//
// 5. Memory: every thread keeps the signs of two rows, one chunk of samples and the cells
//    of one band; the plotting thread keeps the results of at most kItemsAheadPerThread
//    items per thread that are ready but not drawn yet (and, for contours, the plan of
//    the plane being drawn). Workers wait rather than run further ahead. No volume of
//    samples is ever kept; grid sights keep one plane of what they need (BandHistory).
//    A waiting worker is woken for the first free slot; each worker
//    that takes one wakes the next while there is more, so the wake-ups are paid by the
//    workers rather than by the plotting thread.
// 6. A stop request is polled before each plane, as in the reference (fast_engine.cpp);
//    the workers then finish the item in hand and end.
#include "plot/item_pool.h"

#include <algorithm>
#include <exception>

#include "plot/band_tracer.h"

namespace orvane::plot::fast {

ItemPool::ItemPool(const EngineFrame& frame, std::vector<std::unique_ptr<SurfaceSampler>>& samplers)
    : Frame(frame),
      Samplers(samplers),
      Total(static_cast<std::uint64_t>(frame.planes) * frame.bands),
      Ring(std::max<std::size_t>(4, kItemsAheadPerThread * samplers.size())),
      Slots(Ring),
      Scratches(samplers.size()),
      Histories(frame.gridSights ? frame.bands : 0),
      BandPlanes(frame.gridSights ? frame.bands : 0, 0),
      BandDone(frame.gridSights ? frame.bands : 0) {}

ItemPool::~ItemPool() { Stop(); }

// Starts the threads; returns how many started (at least one, or 0 when none could).
unsigned ItemPool::Start() {
  for (auto& s : Scratches) s.Size(Frame.width, Frame.contours);
  // Parked threads: a plot wakes them rather than starting threads of its own.
  return Team.Start(static_cast<unsigned>(Samplers.size()), [this](unsigned t) { Work(t); });
}

ItemResult* ItemPool::Wait(std::uint64_t k) {
  std::unique_lock<std::mutex> lock(Mutex);
  Slot& slot = Slots[k % Ring];
  if (!slot.done) {
    Awaited = k;
    Ready.wait(lock, [&] { return slot.done; });
    Awaited = kNone;
  }
  return &slot.result;
}

// Item k has been drawn: its slot takes a later item.
void ItemPool::Release(std::uint64_t k) {
  bool wake;
  {
    std::lock_guard<std::mutex> lock(Mutex);
    Slot& slot = Slots[k % Ring];
    slot.done = false;
    // A thread is woken only for the first free slot: the thread that takes a slot wakes
    // the next one while slots are left, so the plotting thread seldom pays for a wake-up.
    wake = Waiting > 0 && Next >= Drawn + Ring && Next < Total;
    Drawn = k + 1;
  }
  if (wake) Free.notify_one();
}

void ItemPool::PlaneDone(unsigned plane, unsigned band) {
  {
    std::lock_guard<std::mutex> lock(Mutex);
    BandPlanes[band] = std::max(BandPlanes[band], plane + 1);
  }
  BandDone[band].notify_all();
}

bool ItemPool::AwaitPlaneBefore(unsigned plane, unsigned band) {
  // The band's plane before is taken by a thread already (items go out in order).
  std::unique_lock<std::mutex> lock(Mutex);
  BandDone[band].wait(lock,
                      [&] { return Stopping || Failure != nullptr || BandPlanes[band] == plane; });
  return !Stopping && Failure == nullptr;
}

void ItemPool::Stop() {
  {
    std::lock_guard<std::mutex> lock(Mutex);
    Stopping = true;
  }
  Free.notify_all();
  for (auto& band : BandDone) band.notify_all();
  try {
    Team.Join();
  } catch (const std::exception&) {
    // Work reports an item's failure in its slot; nothing else of it throws.
  }
}

std::uint64_t ItemPool::GridValues() const {
  std::uint64_t n = 0;
  for (const auto& s : Scratches) n += s.gridValues;
  return n;
}

std::uint64_t ItemPool::SightValues() const {
  std::uint64_t n = 0;
  for (const auto& s : Scratches) n += s.sightValues;
  return n;
}

void ItemPool::AddRefineStats(PlotEngineStats& stats) const {
  for (const auto& s : Scratches) s.AddRefineStats(stats);
}

void ItemPool::Work(std::size_t t) {
  BandTracer tracer(Frame, Scratches[t], *Samplers[t], &Histories, this);
  ItemResult result;
  for (;;) {
    std::uint64_t k = 0;
    bool wake;
    {
      std::unique_lock<std::mutex> lock(Mutex);
      if (!Stopping && !Takeable() && Next < Total) {
        ++Waiting;
        Free.wait(lock, [&] { return Stopping || Next >= Total || Takeable(); });
        --Waiting;
      }
      if (Stopping || Next >= Total) return;
      k = Next++;
      // Pass the wake-up on while there is more to take.
      wake = Waiting > 0 && Takeable();
    }
    if (wake) Free.notify_one();
    const auto p = static_cast<unsigned>(k / Frame.bands),
               b = static_cast<unsigned>(k % Frame.bands);
    const char* failure = FailureOf([&] { tracer.Run(p, b, result); });
    bool awaited, failed = false;
    {
      std::lock_guard<std::mutex> lock(Mutex);
      Slot& slot = Slots[k % Ring];
      slot.result.swap(result);
      if (failure != nullptr && Failure == nullptr) {
        Failure = failure;
        failed = true;
      }
      slot.result.failure = Failure;
      slot.done = true;
      awaited = Awaited == k;
      // The item may have told PlaneDone already, and the band's next plane have gone on.
      if (Frame.gridSights) BandPlanes[b] = std::max(BandPlanes[b], p + 1);
    }
    if (awaited) Ready.notify_one();
    if (failed)
      for (auto& band : BandDone) band.notify_all();
    else if (Frame.gridSights)
      BandDone[b].notify_all();
  }
}
}  // namespace orvane::plot::fast
