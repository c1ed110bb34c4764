#include "view/preview_worker.h"

#include <chrono>

#include "view/preview_render.h"

// Invariants:
// - Mutex guards Pending, Refinement, CurrentGeneration, DroppedCount, Quit, PaceReset and SetUp.
// The
//   picture is drawn with the mutex released; the stop test of a running preview takes
//   it for a moment before each plane.
// - A job of an older generation than CurrentGeneration is never delivered: it is
//   dropped while it waits, stopped while it runs, and checked once more at the end,
//   with Delivered called under the mutex. Cancel takes the mutex too, so once Cancel
//   has returned no delivery of an older generation begins or is still running.
// - The pacer belongs to the worker thread; others only ask for its reset.

PreviewWorker::PreviewWorker(std::function<void(const Delivery&)> delivered)
    : Delivered(std::move(delivered)), Thread([this] { Run(); }) {}

PreviewWorker::~PreviewWorker() {
  {
    std::lock_guard lock(Mutex);
    Quit = true;
    ++CurrentGeneration;
    Pending.reset();
  }
  Wake.notify_all();
  Thread.join();
}

std::uint64_t PreviewWorker::Request(const PlotParameters& p, QSize size, const PreviewLook& look) {
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(Mutex);
    if (Pending) ++DroppedCount;
    Pending = Job{p, size, look, CurrentGeneration, SetUp};
    Refinement.reset();
    generation = CurrentGeneration;
  }
  Wake.notify_one();
  return generation;
}

std::uint64_t PreviewWorker::Cancel() {
  std::lock_guard lock(Mutex);
  if (Pending) ++DroppedCount;
  Pending.reset();
  Refinement.reset();
  return ++CurrentGeneration;
}

std::uint64_t PreviewWorker::Generation() const {
  std::lock_guard lock(Mutex);
  return CurrentGeneration;
}

void PreviewWorker::SetPlotSetUp(PreviewSetUp setUp) {
  std::lock_guard lock(Mutex);
  SetUp = std::move(setUp);
}

void PreviewWorker::ResetPace() {
  std::lock_guard lock(Mutex);
  PaceReset = true;
}

std::uint64_t PreviewWorker::Dropped() const {
  std::lock_guard lock(Mutex);
  return DroppedCount;
}

void PreviewWorker::Run() {
  // A window of another size, or another look, costs another time.
  QSize lastSize;
  PreviewLook lastLook;
  for (;;) {
    Job job;
    {
      std::unique_lock lock(Mutex);
      Wake.wait(lock, [this] { return Quit || Pending.has_value() || Refinement.has_value(); });
      if (Quit) return;
      // A new request before any refinement of an older one.
      std::optional<Job>& next = Pending ? Pending : Refinement;
      job = std::move(*next);
      next.reset();
      if (PaceReset) Pacer.Reset();
      PaceReset = false;
    }
    if (job.Size != lastSize || !(job.Look == lastLook)) Pacer.Reset();
    lastSize = job.Size;
    lastLook = job.Look;
    const bool refining = job.Level >= 0;
    const int level = refining ? job.Level : Pacer.NextLevel();
    const auto start = std::chrono::steady_clock::now();
    // A refinement gives way to any new request as well.
    const auto stale = [this, &job, refining] {
      std::lock_guard lock(Mutex);
      return job.Generation != CurrentGeneration || (refining && Pending.has_value());
    };
    PreviewPicture picture =
        RenderPreview(job.Parameters, job.Size, level, stale, job.SetUp, job.Look);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (picture.Result != 0) continue;
    Pacer.Record(level, ms);
    std::unique_lock lock(Mutex);
    if (job.Generation != CurrentGeneration) continue;
    // Delivered under the mutex: Cancel cannot slip in between this check and the
    // delivery, so no picture of an older generation is handed out after Cancel.
    if (Delivered) Delivered(Delivery{std::move(picture.Image), job.Generation, level, ms});
    if (Shades(job.Look.Style) && level > 0 && !Pending) {
      job.Level = level - 1;
      Refinement = std::move(job);
    }
  }
}
