#pragma once

#include <QImage>
#include <QSize>

#include <atomic>
#include <string>
#include <thread>

#include "settings/picture_style.h"
#include "settings/plot_parameters.h"
#include "view/shaded_render.h"

// The shaded picture of a window, made on a thread of its own so that the window stays
// usable while it is computed; the window shows its section picture meanwhile.
//
// The worker owns copies of everything it reads (the record, the options, the section
// picture); the window polls Finished() from its own thread and reads the results only
// after Join(), as with PlotWorker. The destructor stops the work and waits for it: a
// stop is seen between tiles, within a few milliseconds.
class ShadedWorker {
 public:
  // style Shaded or Both; sections: the window's section picture at size, drawn over the
  // shading for Both (unused for Shaded, which draws the axes alone over it).
  ShadedWorker(const PlotParameters& p, QSize size, PictureStyle style, ShadedRenderOptions options,
               QImage sections);
  ~ShadedWorker();
  ShadedWorker(const ShadedWorker&) = delete;
  ShadedWorker& operator=(const ShadedWorker&) = delete;

  // Starts the thread; false when none can be started.
  bool Start();
  void RequestStop() { stop_.store(true, std::memory_order_relaxed); }
  bool Finished() const { return done_.load(std::memory_order_acquire); }
  void Join();
  QSize Size() const { return size_; }
  PictureStyle Style() const { return style_; }

  // After Join: 0 with the picture of the style and the shading under the section lines
  // (for Shaded the picture itself, axes and all); 1 when stopped (status "") or refused
  // (status says why).
  int Result() const { return result_; }
  const std::string& Status() const { return status_; }
  const QImage& Picture() const { return picture_; }
  const QImage& Shading() const { return shading_; }

 private:
  void Run();

  const PlotParameters parameters_;
  const QSize size_;
  const PictureStyle style_;
  ShadedRenderOptions options_;
  QImage sections_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> done_{false};
  bool joined_ = false;
  int result_ = 1;
  std::string status_;
  QImage picture_, shading_;
};
