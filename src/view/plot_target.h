#pragma once

#include <QSize>

class QPainter;

// What a view plotter draws into: the client area of a plot window, or an offscreen
// image. The picture is drawn in the plot's mapping (see PlotCanvas): device point
// (x, y) is pixel column x and pixel row height - y, so the origin is the bottom-left
// corner of the client area and y grows upward.
class PlotTarget {
 public:
  virtual ~PlotTarget() = default;

  // The client area's size in pixels, read at the start of every plot and repaint.
  virtual QSize ClientSize() const = 0;

  // Lends a painter on the client area for one plot (its device context), or returns
  // null when none can be had; the plot then only records. (A window, which can only be
  // painted in its paint handler, lends a painter on an image of its client area and
  // shows that image.) The painter stays valid
  // until it is handed back with ReleasePainter, which is called exactly once for
  // every painter this returned.
  virtual QPainter* AcquirePainter() = 0;
  virtual void ReleasePainter(QPainter* painter) = 0;
};
