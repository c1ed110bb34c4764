#pragma once

#include <QPointF>
#include <QSize>

#include <cstdint>
#include <memory>
#include <vector>

class QImage;
class QPainter;

// The lines of a plot drawn into a raster picture in horizontal bands of kDrawBandRows
// pixel rows, the bands on several threads at once: the view plotter's drawing while the
// plot runs.
//
// What is drawn is what PlotCanvas draws for the same moves and lines: consecutive lines
// of one colour are joined into one polyline (a run), cut at a move or a colour change,
// and each run is stroked with PlotCanvas::LinePen. Every band strokes, in the order of
// the runs, each run that comes near its rows, with a painter clipped to those rows; a run
// that comes nowhere near them would draw nothing there. A run taller than two rows (an
// axis) is stroked on the whole picture in its turn, between the bands' work before and
// after it. The bands are a function of the picture's height alone, so the picture is the
// same for every number of threads, and it is the picture PlotCanvas draws.
//
// The runs are gathered in batches: while the bands stroke one batch, the caller's moves
// and lines fill the next.
//
// Use from one thread at a time (the recorder's drawing thread, and the plotting thread
// after it has waited for that one).
class BandedLines {
 public:
  static constexpr int kDrawBandRows = 48;

  // Banded lines on the picture the painter paints, with the canvas mapping of client;
  // null where the painter's device is not a plain raster image in the painter's own
  // coordinates (then a PlotCanvas draws, on one thread). threads: 0 one per core.
  static std::unique_ptr<BandedLines> Create(QPainter& painter, QSize client, unsigned threads);
  // Waits for the bands; the open run is not drawn (call Flush first).
  ~BandedLines();
  BandedLines(const BandedLines&) = delete;
  BandedLines& operator=(const BandedLines&) = delete;

  // As PlotCanvas::MoveTo and PlotCanvas::LineTo. The runs they close wait for Draw.
  void MoveTo(int x, int y);
  void LineTo(int x, int y, int penColor);
  // Hands the runs closed so far to the bands (the open one waits for more lines) and
  // returns, usually before they are drawn.
  void Draw();
  // Waits until the bands have drawn everything handed to them.
  void Wait();
  // Closes the open run, draws and waits: as PlotCanvas::Flush.
  void Flush();

 private:
  struct Run {
    std::uint32_t first, count;  // points of the batch
    int color;
    std::uint16_t firstBand, lastBand;  // the bands it comes near; firstBand > lastBand: none
    bool tall;                          // stroked on the whole picture
  };
  struct Batch {
    std::vector<QPointF> points;
    std::vector<Run> runs;
    bool hasTall = false;
  };
  struct Band;
  class Pool;
  BandedLines(QImage& image, QSize client, unsigned threads);
  void Close();
  QPointF Pixel(int x, int y) const;
  // Strokes runs [from, to) of batch b, every band on the pool; waits.
  void StrokeBands(const Batch& b, std::size_t from, std::size_t to, bool wait);

  QSize Client;
  int CurX = 0, CurY = 0;
  bool Open = false;  // the last run takes more lines
  int OpenColor = 0;
  std::uint32_t OpenFirst = 0;  // the open run's first point in Filling
  Batch Batches[2];
  int Filling = 0;             // the batch that moves and lines go to; the other is drawn
  std::vector<std::unique_ptr<Band>> Bands;
  std::unique_ptr<Band> Whole;  // the whole picture, for the tall runs
  std::unique_ptr<Pool> Threads;
};
