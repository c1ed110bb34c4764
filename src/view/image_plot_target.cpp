#include "view/image_plot_target.h"

#include <QPainter>

ImagePlotTarget::ImagePlotTarget(QSize size) : Picture(size, QImage::Format_RGB32) {
  Picture.fill(Qt::white);
}

ImagePlotTarget::~ImagePlotTarget() = default;

QPainter* ImagePlotTarget::AcquirePainter() {
  if (Painter || Picture.isNull()) return nullptr;
  Painter = std::make_unique<QPainter>(&Picture);
  return Painter.get();
}

void ImagePlotTarget::ReleasePainter(QPainter* painter) {
  if (painter != nullptr && painter == Painter.get()) {
    Painter->end();
    Painter.reset();
  }
}
