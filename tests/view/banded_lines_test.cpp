#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <functional>

#include "view/banded_lines.h"
#include "view/plot_canvas.h"

namespace {

// The same moves and lines through a canvas, or through banded lines on `threads`.
struct Steps {
  std::function<void(int, int)> move;
  std::function<void(int, int, int)> line;
};

void Drawing(const Steps& s) {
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
  // Long slanted lines, as the axes draw them.
  s.move(3, 2);
  s.line(190, 171, 0);
  s.line(20, 187, 0);
}

QImage ByCanvas(QSize size) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  {
    PlotCanvas canvas(painter, size);
    Drawing({[&](int x, int y) { canvas.MoveTo(x, y); },
             [&](int x, int y, int c) { canvas.LineTo(x, y, c); }});
  }
  painter.end();
  return image;
}

QImage ByBands(QSize size, unsigned threads) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  {
    auto lines = BandedLines::Create(painter, size, threads);
    EXPECT_NE(lines, nullptr);
    if (!lines) return {};
    int steps = 0;
    Drawing({[&](int x, int y) { lines->MoveTo(x, y); },
             [&](int x, int y, int c) {
               lines->LineTo(x, y, c);
               if (++steps % 1000 == 0) lines->Draw();  // batches as the recorder hands them
             }});
    lines->Flush();
  }
  painter.end();
  return image;
}

TEST(BandedLines, DrawWhatTheCanvasDrawsOnAnyThreadCount) {
  const QSize size(200, 5 * BandedLines::kDrawBandRows - 7);
  const QImage canvas = ByCanvas(size);
  for (unsigned threads : {1u, 3u, 8u}) EXPECT_TRUE(ByBands(size, threads) == canvas) << threads;
}

TEST(BandedLines, OnlyOnAPlainRasterImage) {
  QImage image(50, 50, QImage::Format_RGB32);
  QPainter painter(&image);
  painter.translate(3, 0);
  EXPECT_EQ(BandedLines::Create(painter, image.size(), 2), nullptr) << "moved coordinates";
}

}  // namespace
