#pragma once

#include <QPointF>
#include <QSize>

#include <cstdint>
#include <memory>
#include <vector>

class QImage;
class QPainter;
class SmoothStroker;

// The lines of a plot drawn into a raster picture in horizontal bands of kDrawBandRows
// pixel rows, the bands on several threads at once: the view plotter's drawing while the
// plot runs.
//
// Smooth lines are drawn by SmoothStroker, whose pixels do not depend on the rows drawn
// together (the painter's anti-aliased lines take other pixels where it clips them); each
// band strokes the runs near it on its own rows, and no run is tall.
//
// What is drawn is what PlotCanvas draws for the same moves and lines: consecutive lines
// of one colour are joined into one polyline (a run), cut at a move or a colour change,
// and each run is stroked with PlotCanvas::LinePen. Every band strokes, in the order of
// the runs, each run that comes near its rows, with a painter clipped to those rows; a run
// that comes nowhere near them would draw nothing there. A run taller than two rows (an
// axis, a contour in pixel lines) is stroked on the whole picture in its turn, between the
// bands' work before and after it; tall runs that follow each other are stroked without
// waking the threads in between. The bands are a function of the picture's height alone, so the
// picture is the same for every number of threads, and it is the picture PlotCanvas draws.
//
// The runs are gathered in batches, kept in a ring of kBatches: the caller's moves and
// lines fill one while the threads stroke those before it. Each thread has bands of its
// own and goes through the batches in order at its own pace, so a thread the system
// holds back delays only its bands; the caller waits only for a free batch, and for all
// of them at Wait, before a tall run and at Flush.
//
// Use from one thread at a time (the recorder's drawing thread, and the plotting thread
// after it has waited for that one).
class BandedLines {
 public:
  static constexpr int kDrawBandRows = 48;

  // Banded lines on the picture the painter paints, with the canvas mapping of client;
  // null where the painter's device is not a plain raster image in the painter's own
  // coordinates (then a PlotCanvas draws, on one thread). threads: as for
  // orvane::ThreadCount (0 one per core), then at most four (six for smooth lines), the
  // most that measured faster beside the plot's own threads.
  static std::unique_ptr<BandedLines> Create(QPainter& painter, QSize client, unsigned threads,
                                             bool smooth = false);
  // Waits for the bands; the open run is not drawn (call Flush first).
  ~BandedLines();
  BandedLines(const BandedLines&) = delete;
  BandedLines& operator=(const BandedLines&) = delete;

  // As PlotCanvas::MoveTo and PlotCanvas::LineTo, and their forms for sub-pixel points.
  // The runs they close wait for Draw.
  void MoveTo(int x, int y) { MoveToF(x, y); }
  void LineTo(int x, int y, int penColor) { LineToF(x, y, penColor); }
  void MoveToF(double x, double y);
  void LineToF(double x, double y, int penColor);
  // Hands the runs closed so far to the bands (the open one waits for more lines) and
  // returns, usually before they are drawn.
  void Draw();
  // Waits until the bands have drawn everything handed to them.
  void Wait();
  // Closes the open run, draws and waits: as PlotCanvas::Flush.
  void Flush();

 private:
  static constexpr std::size_t kBatches = 8;
  struct Run {
    std::uint32_t first, count;  // points of the batch
    int color;
    std::uint16_t firstBand, lastBand;  // the bands it comes near; firstBand > lastBand: none
    bool tall;                          // stroked on the whole picture
  };
  struct Batch {
    std::vector<QPointF> points;
    std::vector<Run> runs;
    unsigned pending = 0;  // threads still to stroke it (guarded by the pool's lock)
  };
  struct Band;
  class Pool;
  BandedLines(QImage& image, QSize client, unsigned threads, bool smooth);
  void Close();
  QPointF Pixel(double x, double y) const;
  // Hands the filling batch to the threads (or strokes it here without them) and moves on
  // to the next batch, once it is free, with the open run's points.
  void Publish();
  // Strokes the low runs of the batch that come near the bands of thread t of threads.
  void StrokeShare(const Batch& b, std::size_t t, std::size_t threads);

  QSize Client;
  bool Smooth;
  double CurX = 0, CurY = 0;
  bool Open = false;  // the last run takes more lines
  int OpenColor = 0;
  std::uint32_t OpenFirst = 0;  // the open run's first point in the filling batch
  Batch Batches[kBatches];
  std::size_t Filling = 0;  // the batch that moves and lines go to
  bool Busy = false;        // batches were published since the last Wait
  std::vector<std::unique_ptr<Band>> Bands;
  std::unique_ptr<Band> Whole;                           // the whole picture, for the tall runs
  std::vector<std::unique_ptr<SmoothStroker>> Strokers;  // one per thread that strokes
  std::unique_ptr<Pool> Threads;
};
