#include "app/cascade_layout.h"

#include <algorithm>

std::vector<QRect> CascadeLayout(QSize area, int count, int step, QSize minimum) {
  std::vector<QRect> places;
  if (count <= 0 || area.isEmpty()) return places;
  step = std::max(step, 1);
  // The smallest frame the cascade gives: half the area, or minimum where that is more
  // and the area has room for it and one step.
  const QSize smallest = QSize(area.width() / 2, area.height() / 2)
                             .expandedTo(minimum)
                             .boundedTo(area - QSize(step, step))
                             .expandedTo(QSize(1, 1));
  // How many frames one run of the cascade holds before it starts again at the top left.
  const int room = std::min(area.width() - smallest.width(), area.height() - smallest.height());
  const int run = std::clamp(room / step + 1, 1, count);
  const QSize size(area.width() - (run - 1) * step, area.height() - (run - 1) * step);
  places.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const int at = (i % run) * step;
    places.emplace_back(QPoint(at, at), size);
  }
  return places;
}
