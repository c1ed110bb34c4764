#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <functional>
#include <limits>

#include "view/banded_lines.h"
#include "view/plot_canvas.h"

namespace {

// The same moves and lines through a canvas, or through banded lines on `threads`.
struct Steps {
  std::function<void(double, double)> move;
  std::function<void(double, double, int)> line;
};

// The drawing at whole points, or (smooth) moved by a fraction of a pixel.
void Drawing(const Steps& whole, bool smooth) {
  const double d = smooth ? 0.37 : 0;
  const Steps s{[&](double x, double y) { whole.move(x + d, y - d); },
                [&](double x, double y, int c) { whole.line(x + d, y - d, c); }};
  // A spiral of one colour, longer than the longest polyline, across many bands.
  s.move(100, 100);
  for (int k = 1; k < 9000; ++k) {
    const double a = k * 0.01, r = 2 + k * 0.01;
    s.line(100 + static_cast<int>(std::lround(r * std::cos(a))),
           100 + static_cast<int>(std::lround(r * std::sin(a))), 0x000000FF);
  }
  // Short segments whose colour changes every time, on band edges and between them.
  for (int k = 0; k < 600; ++k) {
    s.move(k % 197, k % 190);
    s.line(k % 197 + 1, k % 190 + (k & 1), k % 3 == 0 ? 0 : 0x0000A000);
  }
  // Polylines taller than a band (pixel contours), one after another, each crossing the
  // one before and now and then short segments between them: drawn in their order.
  for (int k = 0; k < 40; ++k) {
    s.move(10 + k * 4, 5);
    for (int y = 6; y < 180; ++y)
      s.line(10 + k * 4 + (y / 7) % 9, y, k % 2 ? 0x00C80000 : 0x000080FF);
    if (k % 3 == 0) {
      s.move(5 + k * 4, 60 + k);
      s.line(30 + k * 4, 61 + k, 0x0000A000);
    }
  }
  // Long slanted lines, as the axes draw them.
  s.move(3, 2);
  s.line(190, 171, 0);
  s.line(20, 187, 0);
}

QImage ByCanvas(QSize size, bool smooth = false) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  {
    PlotCanvas canvas(painter, size);
    canvas.SetSmooth(smooth);
    Drawing({[&](double x, double y) { canvas.MoveToF(x, y); },
             [&](double x, double y, int c) { canvas.LineToF(x, y, c); }},
            smooth);
  }
  painter.end();
  return image;
}

QImage ByBands(QSize size, unsigned threads, bool smooth = false) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  {
    auto lines = BandedLines::Create(painter, size, threads, smooth);
    EXPECT_NE(lines, nullptr);
    if (!lines) return {};
    int steps = 0;
    Drawing({[&](double x, double y) { lines->MoveToF(x, y); },
             [&](double x, double y, int c) {
               lines->LineToF(x, y, c);
               if (++steps % 1000 == 0) lines->Draw();  // batches as the recorder hands them
             }},
            smooth);
    lines->Flush();
  }
  painter.end();
  return image;
}

TEST(BandedLines, DrawWhatTheCanvasDrawsOnAnyThreadCount) {
  const QSize size(200, 5 * BandedLines::kDrawBandRows - 7);
  for (bool smooth : {false, true}) {
    const QImage canvas = ByCanvas(size, smooth);
    for (unsigned threads : {1u, 3u, 8u})
      EXPECT_TRUE(ByBands(size, threads, smooth) == canvas) << threads << (smooth ? " smooth" : "");
  }
}

TEST(SmoothStroker, AWholePointLineCoversThePixelLinesPixelsAndShadesSubPixelOnes) {
  const QSize size(40, 30);
  const int h = size.height();
  auto draw = [&](const std::function<void(PlotCanvas&)>& lines) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    {
      PlotCanvas canvas(painter, size);
      canvas.SetSmooth(true);
      lines(canvas);
    }
    painter.end();
    return image;
  };
  const QImage whole = draw([](PlotCanvas& c) {
    c.MoveToF(5, 12);
    c.LineToF(30, 12, 0);
  });
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < size.width(); ++i) {
      const bool onLine = j == h - 12 && i >= 5 && i <= 30;
      EXPECT_EQ(whole.pixel(i, j), onLine ? qRgb(0, 0, 0) : qRgb(255, 255, 255)) << i << "," << j;
    }
  // Half a pixel off: the two rows it lies between, half covered each.
  const QImage half = draw([](PlotCanvas& c) {
    c.MoveToF(5, 12.5);
    c.LineToF(30, 12.5, 0);
  });
  EXPECT_EQ(half.pixel(15, h - 12), half.pixel(15, h - 13));
  EXPECT_NEAR(qRed(half.pixel(15, h - 12)), 127, 1);
  EXPECT_EQ(half.pixel(15, h - 11), qRgb(255, 255, 255));
  EXPECT_EQ(half.pixel(15, h - 14), qRgb(255, 255, 255));
  // Points that are not numbers or lie far beyond any picture do no harm.
  draw([](PlotCanvas& c) {
    c.MoveToF(std::nan(""), 3);
    c.LineToF(4, 3, 0);
    c.MoveToF(-1e308, 1e308);
    c.LineToF(1e308, -1e308, 0);
    c.LineToF(1e308, std::numeric_limits<double>::infinity(), 0);
  });
}

TEST(BandedLines, OnlyOnAPlainRasterImage) {
  QImage image(50, 50, QImage::Format_RGB32);
  QPainter painter(&image);
  painter.translate(3, 0);
  EXPECT_EQ(BandedLines::Create(painter, image.size(), 2), nullptr) << "moved coordinates";
}

}  // namespace
