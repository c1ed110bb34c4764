#include "resources/icons.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "resources/resource.h"

namespace {

// The picture inside both icons: a bump seen at an angle, drawn the way the program
// draws a surface, as cross sections from the back to the front, each one hiding what
// lies behind it and coloured by depth like the program's colour stripes.
void DrawSurface(QPainter& p, const QRectF& box, const QBrush& background, double lineWidth,
                 int sections) {
  const int samples = 48;
  const double depthStep = box.height() * 0.62 / (sections - 1);
  const double amplitude = box.height() * 0.40;
  for (int k = 0; k < sections; ++k) {
    const double t = 2.0 * k / (sections - 1) - 1.0;  // -1 at the back, 1 at the front
    const double baseY = box.top() + box.height() * 0.36 + k * depthStep;
    QPainterPath curve;
    for (int i = 0; i <= samples; ++i) {
      const double u = 2.0 * i / samples - 1.0;
      const double r2 = u * u + t * t;
      const double h = std::exp(-3.2 * r2) - 0.18 * std::exp(-1.2 * r2) * std::cos(5.0 * u);
      const QPointF point(box.left() + (u + 1.0) / 2.0 * box.width(), baseY - amplitude * h);
      if (i == 0) {
        curve.moveTo(point);
      } else {
        curve.lineTo(point);
      }
    }
    QPainterPath hide = curve;
    hide.lineTo(box.right(), box.bottom());
    hide.lineTo(box.left(), box.bottom());
    hide.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(background);
    p.drawPath(hide);
    const QColor colour =
        QColor::fromHsvF(std::clamp(0.02 + 0.62 * k / (sections - 1), 0.0, 1.0), 0.85, 0.98);
    p.setPen(QPen(colour, lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(curve);
  }
}

void DrawProgramIcon(QPainter& p, double minLine) {
  QLinearGradient sky(0, 0, 0, 64);
  sky.setColorAt(0.0, QColor(52, 84, 158));
  sky.setColorAt(1.0, QColor(14, 22, 58));
  const QRectF tile(2, 2, 60, 60);
  p.setPen(QPen(QColor(8, 12, 34), 1.0));
  p.setBrush(sky);
  p.drawRoundedRect(tile, 12, 12);
  p.save();
  QPainterPath clip;
  clip.addRoundedRect(tile.adjusted(1, 1, -1, -1), 11, 11);
  p.setClipPath(clip);
  DrawSurface(p, QRectF(7, 7, 50, 52), sky, std::max(2.2, minLine), 7);
  p.restore();
}

void DrawViewIcon(QPainter& p, double minLine) {
  // A sheet with a folded corner holding a small plot.
  QPainterPath sheet;
  sheet.moveTo(10, 3);
  sheet.lineTo(44, 3);
  sheet.lineTo(56, 15);
  sheet.lineTo(56, 61);
  sheet.lineTo(10, 61);
  sheet.closeSubpath();
  p.setPen(QPen(QColor(90, 96, 110), std::max(1.5, minLine * 0.8)));
  p.setBrush(QColor(252, 252, 250));
  p.drawPath(sheet);
  QPainterPath fold;
  fold.moveTo(44, 3);
  fold.lineTo(44, 15);
  fold.lineTo(56, 15);
  fold.closeSubpath();
  p.setBrush(QColor(214, 218, 228));
  p.drawPath(fold);
  p.save();
  p.setClipRect(QRectF(12, 16, 42, 43));
  DrawSurface(p, QRectF(13, 18, 40, 38), QColor(252, 252, 250), std::max(2.0, minLine), 7);
  p.restore();
}

}  // namespace

QImage RenderIcon(int id, int size) {
  if ((id != IDR_MAINFRAME && id != IDR_ORVANETYPE) || size <= 0) return {};
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const double scale = size / 64.0;
  p.scale(scale, scale);
  const double minLine = 1.1 / scale;  // about one device pixel, in the 64-unit drawing
  if (id == IDR_MAINFRAME) {
    DrawProgramIcon(p, minLine);
  } else {
    DrawViewIcon(p, minLine);
  }
  p.end();
  return image;
}
