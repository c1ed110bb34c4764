/*
 * Draws anti-aliased polylines into raw 32-bit pixels in two passes. Stroke narrows the requested
 * rows to those of the picture and the polyline, then hands them to StrokeRows in bands.
 * StrokeRows first gathers the largest cover of each pixel over all segments in a scratch, and
 * then blends the colour into the pixels it touched. The scratch belongs to the object and changes
 * with each stroke, so threads drawing at once need a stroker each, while they can share a Picture
 * if their rows differ.
 */
#include "view/smooth_stroker.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// v rounded down (floor) or up, as an index within [lo, hi]; lo when v is not a number.
int Index(double v, int lo, int hi) {
  // The negated comparisons also catch NaN, and both limits are tested before the cast, because
  // casting a double outside the range of int is undefined.
  if (!(v >= lo)) return lo;
  if (!(v <= hi)) return hi;
  return static_cast<int>(v);
}

}  // namespace

bool SmoothStroker::Serves(QPainter& painter) {
  QPaintDevice* device = painter.device();
  if (device == nullptr || device->devType() != QInternal::Image) return false;
  const QImage& image = *static_cast<const QImage*>(device);
  const QImage::Format format = image.format();
  return (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied ||
          format == QImage::Format_ARGB32) &&
         image.devicePixelRatio() == 1.0 && painter.worldTransform().isIdentity() &&
         !painter.hasClipping() && image.width() > 0 && image.height() > 0;
}

SmoothStroker::Picture SmoothStroker::Of(QImage& image) {
  Picture p;
  p.bits = image.bits();
  p.stride = image.bytesPerLine();
  p.width = image.width();
  p.height = image.height();
  return p;
}

void SmoothStroker::Stroke(const Picture& picture, const QPointF* points, std::size_t count,
                           QRgb rgb, int row0, int row1) {
  if (count < 2 || picture.bits == nullptr || picture.width <= 0) return;
  row0 = std::max(row0, 0);
  row1 = std::min(row1, picture.height);
  if (row0 >= row1) return;
  // The rows the polyline can touch: within one pixel of its points.
  double top = points[0].y(), bottom = top;
  for (std::size_t k = 1; k < count; ++k) {
    top = std::min(top, points[k].y());
    bottom = std::max(bottom, points[k].y());
  }
  if (!(top <= bottom)) return;  // a point that is not a number
  // The margin of two is wider than the one-pixel reach of a line: for y from 10 to 12, rows 8 to
  // 13 are kept.
  row0 = std::max(row0, Index(std::floor(top - 2), row0, row1));
  row1 = std::min(row1, Index(std::ceil(bottom + 2), row0, row1));
  for (int r = row0; r < row1; r += kRows)
    StrokeRows(picture, points, count, rgb, r, std::min(row1, r + kRows));
}

void SmoothStroker::StrokeRows(const Picture& picture, const QPointF* points, std::size_t count,
                               QRgb rgb, int row0, int row1) {
  const int width = picture.width;
  if (Width != width) {
    // Width last: should an assign fail, the next call sizes the rows again rather than
    // writing past them.
    Width = -1;
    Stamp.assign(static_cast<std::size_t>(width) * kRows, 0);
    Cover.assign(Stamp.size(), 0);
    Width = width;
    Current = 0;
  }
  // A new stroke number makes all older stamps stale at once, so the scratch needs no clearing per
  // call. When the counter wraps to 0 the stamps are wiped and it restarts at 1, as 0 marks a
  // pixel not yet touched.
  if (++Current == 0) {
    std::fill(Stamp.begin(), Stamp.end(), 0);
    Current = 1;
  }
  Touched.clear();
  for (std::size_t k = 0; k + 1 < count; ++k) {
    const double ax = points[k].x(), ay = points[k].y();
    const double bx = points[k + 1].x(), by = points[k + 1].y();
    if (!std::isfinite(ax) || !std::isfinite(ay) || !std::isfinite(bx) || !std::isfinite(by))
      continue;
    const double dx = bx - ax, dy = by - ay;
    const double length2 = dx * dx + dy * dy;
    // Row j has its centre at j + 0.5, which must lie within one pixel of the segment, hence the
    // uneven -1.5 and +0.5.
    const double lo = std::min(ay, by) - 1.5, hi = std::max(ay, by) + 0.5;
    const int j0 = Index(std::ceil(lo), row0, row1);
    // The lower limit is row0 - 1, so that a segment above the band gives an empty loop instead of
    // its first row.
    const int j1 = Index(std::floor(hi), row0 - 1, row1 - 1);
    for (int j = j0; j <= j1; ++j) {
      const double py = j + 0.5;
      // The columns within one pixel of the segment on this row: those of its part
      // between py - 1 and py + 1, one more each way.
      double x0 = std::min(ax, bx), x1 = std::max(ax, bx);
      if (dy != 0) {
        // The part of the segment near this row, as fractions of its length. From (0, 0) to (10,
        // 10) on row 4, py is 4.5, t runs from 0.35 to 0.55 and x from 3.5 to 5.5, so columns 2 to
        // 6 are tested.
        const double t0 = std::clamp((py - 1 - ay) / dy, 0.0, 1.0);
        const double t1 = std::clamp((py + 1 - ay) / dy, 0.0, 1.0);
        const double u0 = ax + t0 * dx, u1 = ax + t1 * dx;
        x0 = std::min(u0, u1);
        x1 = std::max(u0, u1);
      }
      const int i0 = Index(std::ceil(x0 - 1.5), 0, width);
      const int i1 = Index(std::floor(x1 + 0.5), -1, width - 1);
      for (int i = i0; i <= i1; ++i) {
        const double px = i + 0.5;
        // t is the nearest place on the segment; two equal points have no direction, so t stays 0
        // and the segment becomes a round dot.
        double t = length2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / length2 : 0;
        t = std::clamp(t, 0.0, 1.0);
        const double ex = px - (ax + t * dx), ey = py - (ay + t * dy);
        const double d2 = ex * ex + ey * ey;
        if (!(d2 < 1)) continue;
        // Rounded to the nearest step: a distance of 0 gives 255, 0.5 gives 128.
        const int cover = static_cast<int>((1 - std::sqrt(d2)) * 255 + 0.5);
        if (cover <= 0) continue;
        const std::size_t at =
            static_cast<std::size_t>(j - row0) * static_cast<std::size_t>(width) +
            static_cast<std::size_t>(i);
        if (Stamp[at] != Current) {
          Stamp[at] = Current;
          Cover[at] = static_cast<std::uint8_t>(cover);
          Touched.push_back({static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(j - row0),
                             static_cast<std::uint32_t>(i)});
          // The pixel is laid over once the whole polyline is covered: fetched meanwhile.
          __builtin_prefetch(picture.bits + static_cast<long long>(j) * picture.stride +
                                 static_cast<long long>(i) * 4,
                             1);
        } else if (Cover[at] < cover) {
          Cover[at] = static_cast<std::uint8_t>(cover);
        }
      }
    }
  }
  const unsigned cr = qRed(rgb), cg = qGreen(rgb), cb = qBlue(rgb);
  for (const Pixel& p : Touched) {
    const unsigned a = Cover[p.at];
    const int j = row0 + static_cast<int>(p.row);
    const int i = static_cast<int>(p.column);
    QRgb* line = reinterpret_cast<QRgb*>(picture.bits + static_cast<long long>(j) * picture.stride);
    const QRgb old = line[i];
    const unsigned b = 255 - a;
    // Adding 127 rounds the division to nearest. Black at cover 128 over white gives (255 * 127 +
    // 127) / 255 = 127; a cover of 255 replaces the pixel. Alpha moves towards 255 by the same
    // rule.
    line[i] = qRgba(static_cast<int>((cr * a + qRed(old) * b + 127) / 255),
                    static_cast<int>((cg * a + qGreen(old) * b + 127) / 255),
                    static_cast<int>((cb * a + qBlue(old) * b + 127) / 255),
                    static_cast<int>((255 * a + qAlpha(old) * b + 127) / 255));
  }
}
