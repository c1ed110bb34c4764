#pragma once

#include <QPointF>
#include <QRgb>

#include <cstdint>
#include <vector>

class QImage;
class QPainter;

// Anti-aliased one-pixel lines of the program's own, drawn straight into a 32-bit raster
// picture: the smooth lines of PlotCanvas and BandedLines, so that the window, the PNG,
// the clipboard and every replay get the same pixels, whichever rows are drawn together.
//
// A pixel's cover by a polyline is 1 - d, d the distance of the pixel's centre from the
// nearest of its segments (a capsule one pixel wide: round caps and joins), nothing at
// d >= 1; it is taken in 256ths and the colour is laid over the pixel by that much. Each
// pixel depends on the points alone, never on the rows drawn with it, so a picture drawn
// in bands is the picture drawn whole, on any number of threads. The arithmetic is the
// same operations in the same order everywhere.
//
// Coordinates are the painter's: pixel (i, j) covers [i, i + 1] x [j, j + 1].
class SmoothStroker {
 public:
  // Rows of the scratch cover at a time.
  static constexpr int kRows = 48;

  // True when lines can be drawn this way on what the painter paints: a plain 32-bit
  // image in the painter's own coordinates, without clipping.
  static bool Serves(QPainter& painter);

  // The pixels of a picture. Taken once, on the thread that owns the image: drawing on
  // it from several threads must not make it copy its pixels.
  struct Picture {
    unsigned char* bits = nullptr;
    long long stride = 0;  // bytes per row
    int width = 0, height = 0;
  };
  static Picture Of(QImage& image);

  // Draws the polyline of count >= 2 points in colour rgb (its alpha ignored) on rows
  // [row0, row1) of the picture alone.
  void Stroke(const Picture& picture, const QPointF* points, std::size_t count, QRgb rgb, int row0,
              int row1);

 private:
  // Rows [row0, row1), at most kRows of them.
  void StrokeRows(const Picture& picture, const QPointF* points, std::size_t count, QRgb rgb,
                  int row0, int row1);

  // A pixel the stroke touches: its place in the scratch, its row (from the first of the
  // scratch) and its column.
  struct Pixel {
    std::uint32_t at, row, column;
  };
  std::vector<std::uint32_t> Stamp;  // per pixel of the scratch rows: the stroke it was
  std::vector<std::uint8_t> Cover;   // last touched by, and its cover then
  std::vector<Pixel> Touched;
  std::uint32_t Current = 0;
  int Width = -1;
};
