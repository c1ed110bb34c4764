#include "view/plot_canvas.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr long kDefaultFontHeight = 12;
constexpr long kMaxFontSize = 1000;

// |value| limited to kMaxFontSize; any long, LONG_MIN included.
long FontMagnitude(long value) { return std::labs(std::clamp(value, -kMaxFontSize, kMaxFontSize)); }

}  // namespace

PlotCanvas::PlotCanvas(QPainter& painter, QSize client) : Painter(painter), Client(client) {
  Painter.save();
  Painter.setRenderHint(QPainter::Antialiasing, false);
  Painter.setBackgroundMode(Qt::TransparentMode);
  OwnSmooth = SmoothStroker::Serves(Painter);
  if (OwnSmooth) Raster = SmoothStroker::Of(*static_cast<QImage*>(Painter.device()));
}

PlotCanvas::~PlotCanvas() {
  Flush();
  Painter.restore();
}

QColor PlotCanvas::ToQColor(int colorRef) {
  const unsigned c = static_cast<unsigned>(colorRef);
  return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                static_cast<int>((c >> 16) & 0xFF));
}

QPen PlotCanvas::LinePen(int colorRef, bool smooth) {
  QPen pen(ToQColor(colorRef));
  pen.setWidth(1);
  pen.setCosmetic(true);
  // Flat caps and miter joins: a line ends where its last point is, as a line of a
  // device context does, with no rounded blob at the joints. A smooth line turns round,
  // so that a contour's many small turns show no spikes.
  pen.setCapStyle(smooth ? Qt::RoundCap : Qt::FlatCap);
  pen.setJoinStyle(smooth ? Qt::RoundJoin : Qt::MiterJoin);
  return pen;
}

QPointF PlotCanvas::Pixel(double x, double y) const {
  // In double: h - y must not overflow for any recorded value. Anti-aliased lines pass
  // through pixel centres; aliased ones are drawn from the pixel's corner, as Qt fills
  // the pixel to the right and below an aliased point.
  const double h = static_cast<double>(Client.height());
  if (SmoothLines) return QPointF(x + 0.5, h - y + 0.5);
  return QPointF(x, h - y);
}

void PlotCanvas::SetSmooth(bool smooth) {
  if (smooth == SmoothLines) return;
  Flush();
  SmoothLines = smooth;
  Painter.setRenderHint(QPainter::Antialiasing, smooth);
  PenSet = false;
}

void PlotCanvas::MoveToF(double x, double y) {
  Flush();
  CurX = x;
  CurY = y;
}

void PlotCanvas::LineToF(double x, double y, int penColor) {
  if (!Pending.isEmpty() && (penColor != PendingColor || Pending.size() >= kMaxPolylinePoints))
    Flush();
  if (Pending.isEmpty()) {
    PendingColor = penColor;
    Pending << Pixel(CurX, CurY);
  }
  Pending << Pixel(x, y);
  CurX = x;
  CurY = y;
}

void PlotCanvas::Fill(int backColor) {
  Flush();
  BackColor = backColor;
  Painter.fillRect(QRect(QPoint(0, 0), Client), ToQColor(backColor));
}

void PlotCanvas::MoveTo(int x, int y) { MoveToF(x, y); }

void PlotCanvas::LineTo(int x, int y, int penColor) { LineToF(x, y, penColor); }

void PlotCanvas::Flush() {
  if (Pending.size() >= 2 && SmoothLines && OwnSmooth) {
    Stroker.Stroke(Raster, Pending.constData(), static_cast<std::size_t>(Pending.size()),
                   ToQColor(PendingColor).rgb(), 0, Raster.height);
  } else if (Pending.size() >= 2) {
    if (!PenSet || PenColor != PendingColor) {
      Painter.setPen(LinePen(PendingColor, SmoothLines));
      Painter.setBrush(Qt::NoBrush);
      PenSet = true;
      PenColor = PendingColor;
    }
    // Most records of a plot are single segments; a line of two points is drawn as a
    // line, which the raster engine draws without building a path.
    if (Pending.size() == 2)
      Painter.drawLine(QLineF(Pending[0], Pending[1]));
    else
      Painter.drawPolyline(Pending);
  }
  Pending.clear();
}

QFont PlotCanvas::MakeFont(const std::string& face, long height, long width) {
  QFont font(QString::fromUtf8(face.c_str()));
  font.setStyleHint(QFont::SansSerif);
  long cell = height == 0 ? kDefaultFontHeight : FontMagnitude(height);
  int pixelSize = static_cast<int>(cell);
  font.setPixelSize(pixelSize);
  if (height > 0) {
    // A description's positive height is the whole cell (ascent + descent); Qt's pixel
    // size is the em, a little smaller. Scale once so the cell comes out as asked.
    const int got = QFontMetrics(font).height();
    if (got > 0 && got != cell)
      font.setPixelSize(
          std::max(1, static_cast<int>(std::lround(static_cast<double>(pixelSize) * cell / got))));
  }
  if (width != 0) {
    const long wanted = FontMagnitude(width);
    const int average = QFontMetrics(font).averageCharWidth();
    if (average > 0)
      font.setStretch(std::clamp(static_cast<int>(std::lround(100.0 * wanted / average)), 1, 4000));
  }
  return font;
}

QSize PlotCanvas::TextExtent(const std::string& face, long height, long width,
                             const std::string& text) const {
  const QFontMetrics metrics(MakeFont(face, height, width));
  return QSize(metrics.horizontalAdvance(QString::fromUtf8(text.c_str())), metrics.height());
}

void PlotCanvas::Text(int x, int y, long height, long width, long escapement,
                      const std::string& face, const std::string& text) {
  Flush();
  const QFont font = MakeFont(face, height, width);
  const QFontMetrics metrics(font);
  const QString string = QString::fromUtf8(text.c_str());
  Painter.save();
  // Texts keep their place in a smooth picture: the corner of the pixel, as ever.
  Painter.translate(QPointF(static_cast<double>(x),
                            static_cast<double>(Client.height()) - static_cast<double>(y)));
  // Escapement counts counter-clockwise on the screen; Qt turns clockwise in its
  // y-down coordinates. The remainder keeps huge values from losing all precision.
  Painter.rotate(-std::fmod(static_cast<double>(escapement), 3600.0) / 10.0);
  Painter.fillRect(QRect(0, 0, metrics.horizontalAdvance(string), metrics.height()),
                   ToQColor(BackColor));
  Painter.setFont(font);
  Painter.setPen(Qt::black);
  Painter.drawText(QPointF(0, metrics.ascent()), string);
  Painter.restore();
  PenSet = false;
}
