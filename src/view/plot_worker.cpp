// How a plot on a worker thread and its window share the picture
// ================================================================
//
// A window's Draw Plot hands a set-up CViewPlot to a PlotWorker, which runs Plot() on
// a thread of its own. From then on:
//
// 1. The plotter, with the CEquation it owns, belongs to the worker thread alone. The
//    window's thread never calls it, reads its fields or destroys it; the worker destroys
//    it when Plot() has returned. (The engine makes its device calls and asks PollAbort
//    on the thread that runs Plot, whatever threads it may use inside; the hooks below
//    rely on that.)
//
// 2. The picture being drawn (SharedPictureTarget::Drawing) and its painter belong to the
//    worker thread alone, from Begin to End. The window never paints from it.
//
// 3. The one thing shared is the published picture, SharedPictureTarget::Front, behind
//    FrontMutex. The worker makes a deep copy of its picture outside the lock and swaps
//    it in under the lock (the old one is freed by the worker, after the swap). The
//    window's thread, when the publish count has moved, makes a deep copy of Front under
//    the lock and paints from that copy of its own until the next one. So every image's
//    data is referenced by one thread only, no reference count is shared between the
//    threads, and neither side ever sees a picture half drawn. The lock is held only for
//    a swap or a copy, never while drawing or painting.
//    The worker publishes before each plane (at most every kPublishInterval) and when
//    it hands its painter back at the end.
//
// 4. Everything else that crosses is an atomic: the stop request (set by the window,
//    read by the engine's PollAbort before each plane), the planes done and in all, the
//    publish count, and Done. Results written by the worker (Plot's result, the refusal
//    status, the replay of the finished metafile) are written before Done is stored with
//    release order and read by the window only after Join, which orders them too.
//
// 5. The worker never calls into the window: no callbacks, no posted events. The window
//    polls (a timer on its own thread) and repaints when the publish count has moved.
//    So a window can go away at any moment without a message reaching a dead object.
//
// 6. The metafile is written by the worker alone between Begin and End. After a plot that
//    ran to its end the window keeps the picture of the file: the picture drawn, which is
//    what a replay of the file draws (CPlotRecorder draws each record as it reads back),
//    or, when the file was not written whole, a replay of what it holds. The window reads
//    the file only when no worker of its own runs.
//
// 7. A window that goes away while its worker runs does not wait for it: it asks for the
//    stop, hands the worker to Abandon and removes its metafile. ReapAbandoned, on the
//    window's thread, joins workers that have ended and then removes the metafile once
//    more (a plot that had not yet begun may have created it after the window went).
//    The program reaps with wait before it ends, so no thread outlives the application
//    object and no metafile is left behind.
//
// Debug builds assert rule 1 (every hook of the plotter runs on the worker thread, and
// the plotter is gone when the thread has ended) and rule 4's order (results are read
// only after Join).
#include "view/plot_worker.h"

#include <cassert>
#include <chrono>
#include <new>
#include <system_error>
#include <vector>

#include "view/view_plot.h"

namespace {

constexpr auto kPublishInterval = std::chrono::milliseconds(15);
constexpr char kOutOfMemory[] = "There is not enough memory for this plot";

struct AbandonedWorker {
  std::unique_ptr<PlotWorker> Worker;
  std::function<void()> Afterwards;
};

std::vector<AbandonedWorker>& Abandoned() {
  static std::vector<AbandonedWorker> workers;
  return workers;
}

}  // namespace

PlotWorker::PlotWorker(std::unique_ptr<CViewPlot> plot, QSize deviceSize, std::string metaFile)
    : Plot(std::move(plot)), Target(deviceSize), MetaFileName(std::move(metaFile)) {}

PlotWorker::~PlotWorker() {
  RequestStop();
  Join();
}

bool PlotWorker::Start() {
  if (Thread.joinable() || !Plot) return false;
  try {
    Thread = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void PlotWorker::Join() {
  if (Thread.joinable()) {
    Thread.join();
    // Rule 1: the worker destroyed the plotter before it ended.
    assert(!Plot);
  }
  Joined = true;
}

void PlotWorker::Run() {
  [[maybe_unused]] const std::thread::id self = std::this_thread::get_id();
  try {
    Plot->AttachView(&Target);
    auto lastPublish = std::chrono::steady_clock::now() - kPublishInterval;
    Plot->StopRequested = [this, &lastPublish, self] {
      assert(std::this_thread::get_id() == self);
      // Asked before each plane, when the engine knows its number of planes.
      Total.store(Plot->GridPlanes, std::memory_order_relaxed);
      const auto now = std::chrono::steady_clock::now();
      if (now - lastPublish >= kPublishInterval) {
        Plot->SyncDrawing();  // the recorder draws on a thread of its own
        Target.Publish();
        lastPublish = now;
      }
      return StopFlag.load(std::memory_order_relaxed);
    };
    Plot->PlaneDone = [this, self](unsigned done, unsigned total) {
      assert(std::this_thread::get_id() == self);
      Planes.store(done, std::memory_order_relaxed);
      Total.store(total, std::memory_order_relaxed);
    };
    PlotResult = Plot->Plot();
    PlotStatus = Plot->PlotStatus != nullptr ? Plot->PlotStatus : "";
    const bool recorded = !MetaFileName.empty() && Plot->MetaFileError == 0;
    Plot.reset();  // hands the painter back (publishing the whole picture), closes the file
    if (PlotResult == 0 && !StopRequested()) {
      // The recorder draws each record as a replay of it draws it: a file written whole
      // replays into the picture drawn, which needs no second pass over the file.
      if (recorded) {
        ReplayedFileStamp = FileStamp::Of(MetaFileName);
        ReplayedPicture = Target.Published();
      } else {
        ReplayedPicture =
            ReplayCache::Replay(MetaFileName, Target.ClientSize(), &ReplayedFileStamp);
      }
    }
  } catch (const std::bad_alloc&) {
    Plot.reset();
    PlotResult = 1;
    PlotStatus = kOutOfMemory;
    ReplayedPicture = QImage();
  }
  Done.store(true, std::memory_order_release);
}

void PlotWorker::Abandon(std::unique_ptr<PlotWorker> worker, std::function<void()> afterwards) {
  if (!worker) {
    if (afterwards) afterwards();
    return;
  }
  worker->RequestStop();
  Abandoned().push_back({std::move(worker), std::move(afterwards)});
  ReapAbandoned(false);
}

void PlotWorker::ReapAbandoned(bool wait) {
  auto& workers = Abandoned();
  for (size_t i = 0; i < workers.size();) {
    if (!wait && !workers[i].Worker->Finished()) {
      ++i;
      continue;
    }
    AbandonedWorker done = std::move(workers[i]);
    workers.erase(workers.begin() + static_cast<std::ptrdiff_t>(i));
    done.Worker.reset();  // joins
    if (done.Afterwards) done.Afterwards();
  }
}

size_t PlotWorker::AbandonedCount() { return Abandoned().size(); }
