#pragma once

#include <QImage>
#include <QRect>
#include <QSize>

#include <atomic>
#include <cassert>
#include <string>
#include <thread>

#include "view/replay_cache.h"

// Opens a saved plot file for a window without holding the window's thread, in two
// steps, each on a thread of its own:
//  1. Start: the file is copied as the window's metafile (CopyPlotFile, with its limits
//     and messages) and the extent of its points is read from the copy
//     (MetaFileExtent), so that the window can take the size that shows it whole;
//  2. ReplayAt: the copy is replayed at the window's size (ReplayCache::Replay), the
//     picture of its first repaint.
//
// As with PlotWorker, the window polls (StepFinished, Done, Total) and never gets a call
// from the thread, so it may go away at any moment; the destructor stops the step that
// runs and waits for it (a piece of 1 MiB or a few thousand records). What a step writes
// (Problem, Extent, Replayed) is read only after Join. While a step runs the window
// neither reads nor writes the metafile.
class PlotFileOpener {
 public:
  // from: the user's file (its name's bytes); to: the window's metafile.
  PlotFileOpener(std::string from, std::string to);
  ~PlotFileOpener();
  PlotFileOpener(const PlotFileOpener&) = delete;
  PlotFileOpener& operator=(const PlotFileOpener&) = delete;

  // Starts step 1 (once). False when no thread can be started; nothing was done then.
  bool Start();
  // Starts step 2 at a client size of size device pixels, after step 1 has been joined
  // without a problem; again after it has been joined, for another size. False when no
  // thread can be started.
  bool ReplayAt(QSize size);

  // Any thread: ends the running step at its next piece or few thousand records; every
  // later step is then stopped at once.
  void RequestStop() { StopFlag.store(true, std::memory_order_relaxed); }
  bool StopRequested() const { return StopFlag.load(std::memory_order_relaxed); }
  bool StepFinished() const { return StepDone.load(std::memory_order_acquire); }
  // Progress over both steps, in bytes: the file's size is read three times (copy,
  // extent, replay). Total is 0 before Start. Done is Total once both steps have ended
  // unstopped; read after StepFinished answers true, it is the step's last count.
  long long Done() const { return DoneBytes.load(std::memory_order_relaxed); }
  long long Total() const { return TotalBytes.load(std::memory_order_relaxed); }

  // Waits for the running step to end (at once when none runs).
  void Join();

  // After Join of step 1: "" when copied, else the message for the user (CopyPlotFile's;
  // kPlotFileCopyStopped when stopped), and the extent of the picture's points (empty
  // when it has none).
  const std::string& Problem() const {
    assert(!Running);
    return CopyProblem;
  }
  QRect Extent() const {
    assert(!Running);
    return PictureExtent;
  }
  // After Join of step 2: the replay (null when stopped or when no image of the size can
  // be made), its size, and the metafile's stamp taken before it was read.
  const QImage& Replayed() const {
    assert(!Running);
    return ReplayedPicture;
  }
  QSize ReplayedSize() const {
    assert(!Running);
    return ReplaySize;
  }
  const FileStamp& ReplayedStamp() const {
    assert(!Running);
    return ReplayedFileStamp;
  }

 private:
  bool Launch(void (PlotFileOpener::*step)());
  void CopyAndScan();
  void Replay();

  const std::string From;
  const std::string To;
  std::thread Thread;
  bool Running = false;  // a thread was started and not yet joined (window's thread only)
  std::atomic<bool> StopFlag{false};
  std::atomic<bool> StepDone{false};
  std::atomic<long long> DoneBytes{0};
  std::atomic<long long> TotalBytes{0};
  long long FileBytes = 0;
  std::string CopyProblem;
  QRect PictureExtent;
  QSize ReplaySize;
  QImage ReplayedPicture;
  FileStamp ReplayedFileStamp;
};
