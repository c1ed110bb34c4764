#pragma once

#include <QImage>

#include <memory>

#include "view/plot_target.h"

// An offscreen plot target: an RGB image of a fixed size, white until something is
// drawn (as a freshly erased window). Used by the command-line renderer and the tests.
class ImagePlotTarget : public PlotTarget {
 public:
  explicit ImagePlotTarget(QSize size);
  ~ImagePlotTarget() override;

  QSize ClientSize() const override { return Picture.size(); }
  // Returns null while a painter is already lent out (an image has one painter at a time).
  QPainter* AcquirePainter() override;
  void ReleasePainter(QPainter* painter) override;

  // The picture; complete once the painter has been handed back.
  const QImage& Image() const { return Picture; }

 private:
  QImage Picture;
  std::unique_ptr<QPainter> Painter;
};
