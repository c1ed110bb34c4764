/*
 * Runs copy-and-scan, then replay, each on its own thread begun by Launch; the caller must Join
 * between them. Replay reads the copy, not the user's file. Both steps share the stop flag, which
 * is never cleared, and the byte counter, while their plain result members are handed over by
 * Join.
 */
#include "view/plot_file_opener.h"

#include <algorithm>
#include <new>
#include <system_error>
#include <utility>

#include "view/meta_file_reader.h"
#include "view/meta_file_replay.h"

PlotFileOpener::PlotFileOpener(std::string from, std::string to)
    : From(std::move(from)), To(std::move(to)) {}

PlotFileOpener::~PlotFileOpener() {
  // Stopping first keeps the wait short; destroying a thread still joinable would end the program.
  RequestStop();
  Join();
}

bool PlotFileOpener::Launch(void (PlotFileOpener::*step)()) {
  assert(!Running);
  StepDone.store(false, std::memory_order_relaxed);
  try {
    Thread = std::thread([this, step] {
      (this->*step)();
      // Release pairs with the acquire in StepFinished, so whoever sees true also sees the step's
      // last DoneBytes.
      StepDone.store(true, std::memory_order_release);
    });
  } catch (const std::system_error&) {
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
  Running = true;
  return true;
}

bool PlotFileOpener::Start() {
  // The size as it is now, for the progress only: the copy holds the file to its limit.
  FileBytes = std::max<long long>(FileStamp::Of(From).Size, 1);
  // A 100-byte file gives 300: copying ends at 100, the extent scan at 200, the replay at 300.
  TotalBytes.store(3 * FileBytes, std::memory_order_relaxed);
  return Launch(&PlotFileOpener::CopyAndScan);
}

bool PlotFileOpener::ReplayAt(QSize size) {
  ReplaySize = size;
  return Launch(&PlotFileOpener::Replay);
}

void PlotFileOpener::Join() {
  if (Thread.joinable()) Thread.join();
  Running = false;
}

void PlotFileOpener::CopyAndScan() {
  const auto stop = [this] { return StopRequested(); };
  CopyProblem = CopyPlotFile(From, To, stop, [this](long long copied) {
    // The file may have grown since Start measured it; the cap keeps this share within its third.
    DoneBytes.store(std::min(copied, FileBytes), std::memory_order_relaxed);
  });
  if (!CopyProblem.empty()) return;
  DoneBytes.store(FileBytes, std::memory_order_relaxed);
  PictureExtent = MetaFileExtent(To, stop, [this](long long read) {
    DoneBytes.store(FileBytes + std::min(read, FileBytes), std::memory_order_relaxed);
  });
  // A stopped scan may have covered only part of the points, so its extent must not pass as a
  // success.
  if (StopRequested()) {
    CopyProblem = kPlotFileCopyStopped;
    return;
  }
  DoneBytes.store(2 * FileBytes, std::memory_order_relaxed);
}

void PlotFileOpener::Replay() {
  const auto stop = [this] { return StopRequested(); };
  ReplayedPicture =
      ReplayCache::Replay(To, ReplaySize, &ReplayedFileStamp, stop, [this](long long read) {
        DoneBytes.store(2 * FileBytes + std::min(read, FileBytes), std::memory_order_relaxed);
      });
  if (StopRequested()) {
    ReplayedPicture = QImage();
    return;
  }
  DoneBytes.store(3 * FileBytes, std::memory_order_relaxed);
}
