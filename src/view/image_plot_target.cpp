#include "view/image_plot_target.h"

#include <QPainter>

#include <algorithm>
#include <cstring>

#include "common/parallel.h"

namespace {

// A new picture's memory is touched for the first time by the fill, page by page, which
// costs more than the writing itself (about 5 ms for 1920x1080). A large one is filled
// by a few threads, a share of its bytes each; white in RGB32 is all bits set. Four
// threads fill at the memory's speed.
void FillWhite(QImage& image) {
  constexpr qsizetype kBytesPerThread = qsizetype{2} << 20;
  constexpr unsigned kMostThreads = 4;
  const qsizetype bytes = image.sizeInBytes();
  const qsizetype most = std::min(kMostThreads, orvane::ThreadCount(0));
  const auto threads =
      static_cast<unsigned>(std::clamp<qsizetype>(bytes / kBytesPerThread, 1, most));
  if (threads == 1) {
    image.fill(Qt::white);
    return;
  }
  uchar* bits = image.bits();
  orvane::ParallelFor(threads, threads, [bits, bytes, threads](std::size_t k, unsigned) {
    const qsizetype from = bytes * static_cast<qsizetype>(k) / threads;
    const qsizetype to = bytes * static_cast<qsizetype>(k + 1) / threads;
    std::memset(bits + from, 0xFF, static_cast<std::size_t>(to - from));
  });
}

}  // namespace

ImagePlotTarget::ImagePlotTarget(QSize size) : Picture(size, QImage::Format_RGB32) {
  if (!Picture.isNull()) FillWhite(Picture);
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
