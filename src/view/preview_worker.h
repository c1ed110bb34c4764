#pragma once

#include <QImage>
#include <QSize>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "settings/plot_parameters.h"
#include "view/preview_pacer.h"
#include "view/preview_render.h"

// Draws previews on a thread of its own, latest wins: while one preview is drawn, a
// newer request replaces any request still waiting, so a preview that cannot keep up
// drops the frames in between instead of queueing them. The level of each preview is
// chosen by a PreviewPacer from the times of those before at the same size and look.
//
// A shaded preview drawn coarser than the full resolution is refined while nothing newer
// is asked for: the same request once more at each finer level down to level 0, so that
// a view held still sharpens. A new request or Cancel stops a refinement at once (the
// ray tracer asks between tiles) and takes its place.
//
// Every request carries the generation of the moment it was made. Cancel starts a new
// generation: the waiting request is dropped, the one being drawn is stopped before its
// next plane, and nothing of an older generation is delivered afterwards. The owner
// cancels before it draws the full picture, so no preview can follow it onto the screen.
//
// Delivered is called on the worker thread, with the worker's lock held, with the
// generation of the request and a picture that ran to its end; stopped and refused
// previews are not delivered. It must be quick and must not call back into this object:
// it posts the picture to the owner's thread, where a picture posted before the last
// Cancel is recognised by its Generation being below Generation() and dropped.
class PreviewWorker {
 public:
  struct Delivery {
    QImage Image;
    std::uint64_t Generation = 0;
    int Level = 0;
    double Milliseconds = 0;
  };

  explicit PreviewWorker(std::function<void(const Delivery&)> delivered);
  // Cancels and waits for the thread.
  ~PreviewWorker();
  PreviewWorker(const PreviewWorker&) = delete;
  PreviewWorker& operator=(const PreviewWorker&) = delete;

  // A preview of p for a client area of size, in look (the sections or a shaded style),
  // replacing any request still waiting. Returns the request's generation.
  std::uint64_t Request(const PlotParameters& p, QSize size, const PreviewLook& look = {});
  // Drops the waiting request and stops the running one; returns the new generation.
  std::uint64_t Cancel();
  std::uint64_t Generation() const;

  // Forgets the measured times (another surface, another window size).
  void ResetPace();
  // Called on each preview's plotter after the shared set-up, on the worker thread, for
  // the requests made from now on (it is copied into each).
  void SetPlotSetUp(PreviewSetUp setUp);

  // Requests that were replaced before they were drawn, since construction.
  std::uint64_t Dropped() const;

 private:
  struct Job {
    PlotParameters Parameters;
    QSize Size;
    PreviewLook Look;
    std::uint64_t Generation = 0;
    PreviewSetUp SetUp;
    int Level = -1;  // -1: as the pacer chooses; else a refinement at this level
  };

  void Run();

  std::function<void(const Delivery&)> Delivered;
  mutable std::mutex Mutex;
  std::condition_variable Wake;
  std::optional<Job> Pending;
  std::optional<Job> Refinement;  // the last shaded preview at its next finer level
  std::uint64_t CurrentGeneration = 0;
  std::uint64_t DroppedCount = 0;
  bool Quit = false;
  bool PaceReset = false;
  PreviewSetUp SetUp;
  PreviewPacer Pacer;  // used by the worker thread only
  std::thread Thread;  // last: started once everything above is built
};
