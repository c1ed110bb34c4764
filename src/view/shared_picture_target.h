#pragma once

#include <QImage>

#include <atomic>
#include <memory>
#include <mutex>

#include "view/plot_target.h"

// The plot target of a plot that runs on a worker thread while a window shows it
// growing (see plot_worker.cpp for how the two threads share it).
//
// The worker draws into a picture of its own (white until drawn, as an erased window)
// through the painter it acquires; nothing else touches that picture while the painter
// is out. Publish, also on the worker, puts a copy of it where the window's thread can
// take it with Published. ReleasePainter publishes the finished picture.
class SharedPictureTarget : public PlotTarget {
 public:
  // size: the client area in device pixels; an empty size gives no painter.
  explicit SharedPictureTarget(QSize size);
  ~SharedPictureTarget() override;

  QSize ClientSize() const override { return Size; }
  // Worker thread. Null when the size is empty or a painter is already out.
  QPainter* AcquirePainter() override;
  void ReleasePainter(QPainter* painter) override;

  // Worker thread: the picture drawn so far becomes the published one. (Lines still
  // pending in the plot's canvas show at the next publish.)
  void Publish();

  // Any thread: a copy of its own of the last published picture (null before the
  // first), made under the lock, and a number that grows with every publish, so a window
  // copies and repaints only when there is something new.
  QImage Published() const;
  unsigned long Generation() const { return PublishCount.load(std::memory_order_acquire); }

 private:
  const QSize Size;
  QImage Drawing;  // worker thread only
  std::unique_ptr<QPainter> Painter;
  mutable std::mutex FrontMutex;  // guards Front
  QImage Front;
  std::atomic<unsigned long> PublishCount{0};
};
