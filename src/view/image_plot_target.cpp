#include "view/image_plot_target.h"

#include <QPainter>

#include <algorithm>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// A new picture's memory is touched for the first time by the fill, page by page, which
// costs more than the writing itself (about 5 ms for 1920x1080). A large one is filled
// by a few threads, a share of its bytes each; white in RGB32 is all bits set.
void FillWhite(QImage& image) {
  constexpr qsizetype kBytesPerThread = qsizetype{2} << 20;
  constexpr unsigned kMostThreads = 4;
  const qsizetype bytes = image.sizeInBytes();
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const qsizetype most = std::min(kMostThreads, cores);
  const auto threads =
      static_cast<unsigned>(std::clamp<qsizetype>(bytes / kBytesPerThread, 1, most));
  if (threads == 1) {
    image.fill(Qt::white);
    return;
  }
  uchar* bits = image.bits();
  const auto share = [bits, bytes, threads](unsigned k) {
    const qsizetype from = bytes * k / threads, to = bytes * (k + 1) / threads;
    std::memset(bits + from, 0xFF, static_cast<std::size_t>(to - from));
  };
  std::vector<std::thread> helpers;
  unsigned k = 1;
  try {
    for (; k < threads; ++k) helpers.emplace_back(share, k);
  } catch (const std::system_error&) {
    // Fewer threads: this one fills what they would have.
  }
  share(0);
  for (unsigned rest = k; rest < threads; ++rest) share(rest);
  for (std::thread& t : helpers) t.join();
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
