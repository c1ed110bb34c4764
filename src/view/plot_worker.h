#pragma once

#include <QImage>
#include <QSize>

#include <atomic>
#include <cassert>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "view/replay_cache.h"
#include "view/shared_picture_target.h"

class CViewPlot;

// Runs one plot of a window on a thread of its own, so that the window stays usable,
// shows the picture growing and can stop the plot. How the two threads share the
// picture is written at the top of plot_worker.cpp.
//
// Life: construct with a plotter that is set up but not yet attached to a target,
// Start, poll from the window's thread (progress, Generation/Picture, Finished), Join,
// then read the results. The destructor stops the plot and waits for the thread.
class PlotWorker {
 public:
  // plot: set up from the fields (SetUpViewPlot), metafile named; the worker attaches
  // its own target of deviceSize. metaFile: the file the plot writes, replayed once the
  // plot has run to its end.
  PlotWorker(std::unique_ptr<CViewPlot> plot, QSize deviceSize, std::string metaFile);
  ~PlotWorker();
  PlotWorker(const PlotWorker&) = delete;
  PlotWorker& operator=(const PlotWorker&) = delete;

  // Starts the thread; once only. Returns false when no thread can be started (the
  // system is out of threads or memory); the plot then never runs.
  bool Start();
  // Asks the plot to stop before its next plane (the engine's PollAbort). Any thread.
  void RequestStop() { StopFlag.store(true, std::memory_order_relaxed); }
  bool StopRequested() const { return StopFlag.load(std::memory_order_relaxed); }

  // Any thread, while it runs.
  bool Finished() const { return Done.load(std::memory_order_acquire); }
  unsigned PlanesDone() const { return Planes.load(std::memory_order_relaxed); }
  // 0 until the plot knows its number of planes.
  unsigned PlanesTotal() const { return Total.load(std::memory_order_relaxed); }
  unsigned long Generation() const { return Target.Generation(); }
  // A copy of the picture drawn so far, device pixels (null until the plot has begun).
  QImage Picture() const { return Target.Published(); }
  QSize DeviceSize() const { return Target.ClientSize(); }
  const std::string& MetaFile() const { return MetaFileName; }

  // Waits for the thread to end (at once when it has ended or never started).
  void Join();

  // After Join: Plot's result (0 ran to its end, 1 stopped or refused), why a plot was
  // refused ("" when it was not), and, after a result of 0, the metafile replayed at the
  // plot's size with the stamp the file had before it was read.
  int Result() const {
    assert(Joined);
    return PlotResult;
  }
  const std::string& Status() const {
    assert(Joined);
    return PlotStatus;
  }
  const QImage& Replayed() const {
    assert(Joined);
    return ReplayedPicture;
  }
  const FileStamp& ReplayedStamp() const {
    assert(Joined);
    return ReplayedFileStamp;
  }

  // A worker whose window is going away while it still runs: it is stopped, and
  // finished off later by ReapAbandoned, which joins it and then calls afterwards (which
  // removes the window's metafile: the plot may still have been writing it).
  static void Abandon(std::unique_ptr<PlotWorker> worker, std::function<void()> afterwards);
  // Finishes the abandoned workers that have ended, or all of them when wait is set
  // (the program calls this with wait before it ends). Window thread only.
  static void ReapAbandoned(bool wait);
  static size_t AbandonedCount();

 private:
  void Run();

  std::unique_ptr<CViewPlot> Plot;  // worker thread only, from Start to the thread's end
  SharedPictureTarget Target;
  const std::string MetaFileName;
  std::thread Thread;
  std::atomic<bool> StopFlag{false};
  std::atomic<bool> Done{false};
  std::atomic<unsigned> Planes{0};
  std::atomic<unsigned> Total{0};
  bool Joined = false;  // window thread only
  // Written by the worker before Done is set, read after Join.
  int PlotResult = 1;
  std::string PlotStatus;
  QImage ReplayedPicture;
  FileStamp ReplayedFileStamp;
};
