#include "view/banded_lines.h"

#include <QImage>
#include <QLineF>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>

#include "common/parallel.h"
#include "view/plot_canvas.h"
#include "view/smooth_stroker.h"

namespace {

// Rows beyond its own within which a band still strokes a run: a one-pixel line touches
// the pixel rows its points round to, and no more.
constexpr double kReach = 2;
// A run taller than this many rows is stroked on the whole picture, in its turn: the
// painter starts a long slanted line that it clips where the clipped piece begins, which
// may move its pixels by one against the whole line. The cross sections' runs lie within
// one row of cells (two pixel rows); the axes are the tall ones.
constexpr double kTallRun = 2;
// The most threads that stroke. The painter's work does not grow evenly with more of them
// (measured, 1920x1080 default surface without hidden lines on 15 cores: 1 thread
// 690 ms for the whole plot, 4 threads 460 ms, 15 threads 790 ms, beside the plot's own
// 15), and every batch waits for the slowest thread.
constexpr unsigned kMaxDrawThreads = 4;
// Smooth lines are our own stroker's, which keeps to its band's rows and grows evenly
// with the threads until the plotting thread is the slower (measured the same way, whole
// process: 3 threads 284 ms, 4 threads 245 ms, 6 threads 222 ms, 8 threads 228 ms, 15
// threads 230 ms).
constexpr unsigned kMaxSmoothThreads = 6;

}  // namespace

// A band of rows: its own image on the picture's memory and its own painter, moved so
// that picture rows land on the band's rows.
struct BandedLines::Band {
  Band(QImage& image, int top, int rows)
      : Top(top),
        Rows(rows),
        Picture(SmoothStroker::Of(image)),
        View(image.bits() + static_cast<qsizetype>(top) * image.bytesPerLine(), image.width(), rows,
             image.bytesPerLine(), image.format()),
        Painter(&View) {
    Painter.setRenderHint(QPainter::Antialiasing, false);
    Painter.setBackgroundMode(Qt::TransparentMode);
    Painter.translate(0, -top);
    Painter.setBrush(Qt::NoBrush);
  }

  // Smooth lines go through the stroker of the thread that draws.
  void Stroke(const std::vector<QPointF>& points, const Run& r, bool smooth,
              SmoothStroker& stroker) {
    if (smooth) {
      stroker.Stroke(Picture, points.data() + r.first, r.count, PlotCanvas::ToQColor(r.color).rgb(),
                     Top, Top + Rows);
      return;
    }
    if (!PenSet || PenColor != r.color) {
      Painter.setPen(PlotCanvas::LinePen(r.color));
      PenSet = true;
      PenColor = r.color;
    }
    // As PlotCanvas::Flush: a run of two points is a line.
    if (r.count == 2)
      Painter.drawLine(QLineF(points[static_cast<std::size_t>(r.first)],
                              points[static_cast<std::size_t>(r.first) + 1]));
    else
      Painter.drawPolyline(points.data() + r.first, r.count);
  }

  int Top, Rows;
  SmoothStroker::Picture Picture;
  QImage View;
  QPainter Painter;
  bool PenSet = false;
  int PenColor = 0;
};

// The threads that stroke the batches: thread t strokes the bands t, t + n, t + 2n, ...
// of every batch, the batches in the order they were published.
class BandedLines::Pool {
 public:
  Pool(BandedLines& lines, unsigned threads) : Lines(lines) {
    // The shares were made for `threads`: with fewer started, those started do it all.
    // Serve reads Count only once a batch is published, under the mutex.
    Count = Team.Start(threads, [this](unsigned t) { Serve(t); });
  }
  ~Pool() {
    {
      std::lock_guard<std::mutex> lock(Mutex);
      Stopping = true;
    }
    Work.notify_all();
    Team.Join();
  }
  std::size_t Size() const { return Count; }

  // The threads may stroke batch b (the next in the ring) from now on.
  void Publish(Batch& b) {
    {
      std::lock_guard<std::mutex> lock(Mutex);
      b.pending = static_cast<unsigned>(Count);
      ++Published;
    }
    Work.notify_all();
  }
  // Waits until every thread is done with batch b.
  void WaitFor(const Batch& b) {
    std::unique_lock<std::mutex> lock(Mutex);
    Done.wait(lock, [&] { return b.pending == 0; });
  }
  // Waits until every batch published is stroked.
  void WaitAll() {
    std::unique_lock<std::mutex> lock(Mutex);
    Done.wait(lock, [&] { return Completed == Published; });
  }

 private:
  void Serve(std::size_t t) {
    std::size_t seq = 0;  // the next batch of this thread, counted from the first
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(Mutex);
        Work.wait(lock, [&] { return Stopping || Published > seq; });
        if (Published <= seq) return;  // stopping, and all done
      }
      Batch& b = Lines.Batches[seq % kBatches];
      try {
        Lines.StrokeShare(b, t, Count);
      } catch (const std::exception&) {
        // Out of memory in the painter: these bands miss the batch, the others go on.
      }
      bool finished;
      {
        std::lock_guard<std::mutex> lock(Mutex);
        finished = --b.pending == 0;
        // Every thread goes through the batches in order: the last to finish one
        // finishes them in order too.
        if (finished) ++Completed;
      }
      if (finished) Done.notify_all();
      ++seq;
    }
  }

  BandedLines& Lines;
  orvane::ThreadTeam Team;
  std::size_t Count = 0;
  std::mutex Mutex;
  std::condition_variable Work, Done;
  std::size_t Published = 0;  // guarded by Mutex
  std::size_t Completed = 0;  // guarded by Mutex
  bool Stopping = false;      // guarded by Mutex
};

std::unique_ptr<BandedLines> BandedLines::Create(QPainter& painter, QSize client, unsigned threads,
                                                 bool smooth) {
  QPaintDevice* device = painter.device();
  if (device == nullptr || device->devType() != QInternal::Image) return nullptr;
  QImage& image = *static_cast<QImage*>(device);
  const QImage::Format format = image.format();
  if ((format != QImage::Format_RGB32 && format != QImage::Format_ARGB32_Premultiplied &&
       format != QImage::Format_ARGB32) ||
      image.devicePixelRatio() != 1.0 || !painter.worldTransform().isIdentity() ||
      painter.hasClipping() || image.height() < 1)
    return nullptr;
  threads = std::min(orvane::ThreadCount(threads), smooth ? kMaxSmoothThreads : kMaxDrawThreads);
  try {
    return std::unique_ptr<BandedLines>(new BandedLines(image, client, threads, smooth));
  } catch (const std::exception&) {
    return nullptr;
  }
}

BandedLines::BandedLines(QImage& image, QSize client, unsigned threads, bool smooth)
    : Client(client), Smooth(smooth) {
  Whole = std::make_unique<Band>(image, 0, image.height());
  for (int top = 0; top < image.height(); top += kDrawBandRows)
    Bands.push_back(
        std::make_unique<Band>(image, top, std::min(kDrawBandRows, image.height() - top)));
  // One thread alone draws on the caller's; more draw beside it.
  const unsigned helpers =
      threads <= 1 ? 0 : static_cast<unsigned>(std::min<std::size_t>(threads, Bands.size()));
  // A stroker per thread, not per band: its scratch stays in the thread's cache.
  for (unsigned t = 0; t < std::max(1u, helpers); ++t)
    Strokers.push_back(std::make_unique<SmoothStroker>());
  Threads = std::make_unique<Pool>(*this, helpers);
}

BandedLines::~BandedLines() {
  Threads.reset();  // strokes what is published, then ends
  Bands.clear();
  Whole.reset();
}

QPointF BandedLines::Pixel(double x, double y) const {
  // As PlotCanvas::Pixel.
  const double h = static_cast<double>(Client.height());
  if (Smooth) return QPointF(x + 0.5, h - y + 0.5);
  return QPointF(x, h - y);
}

void BandedLines::Close() {
  if (!Open) return;
  Open = false;
  Batch& b = Batches[Filling];
  const auto count = static_cast<std::uint32_t>(b.points.size()) - OpenFirst;
  if (count < 2) {
    b.points.resize(OpenFirst);
    return;
  }
  double top = b.points[OpenFirst].y(), bottom = top;
  for (std::size_t k = OpenFirst + 1; k < b.points.size(); ++k) {
    top = std::min(top, b.points[k].y());
    bottom = std::max(bottom, b.points[k].y());
  }
  // The bands whose rows, widened by kReach, the run comes into.
  const double rows = static_cast<double>(Bands.size()) * kDrawBandRows;
  const double lo = std::max(0.0, top - kReach), hi = std::min(rows - 1, bottom + kReach);
  std::uint16_t firstBand = 1, lastBand = 0;
  if (lo <= hi) {
    firstBand = static_cast<std::uint16_t>(static_cast<int>(lo) / kDrawBandRows);
    lastBand = static_cast<std::uint16_t>(static_cast<int>(hi) / kDrawBandRows);
  }
  if (Smooth || !(bottom - top > kTallRun)) {
    // Filled in place: a run built aside and copied in stalled on its own bytes.
    Run& r = b.runs.emplace_back();
    r.first = OpenFirst;
    r.count = count;
    r.color = OpenColor;
    r.firstBand = firstBand;
    r.lastBand = lastBand;
    r.tall = false;
    return;
  }
  const Run r{OpenFirst, count, OpenColor, firstBand, lastBand, true};
  // Everything before it is stroked first, then the tall run alone, on the whole
  // picture. Tall runs one after another (the polylines of pixel contours) are stroked
  // here without waking the threads: they have nothing to do in between.
  if (!b.runs.empty() || Busy) {
    // The batch keeps its points until it comes round again.
    Publish();
    Wait();
    Whole->Stroke(b.points, r, false, *Strokers[0]);
    return;
  }
  Whole->Stroke(b.points, r, false, *Strokers[0]);
  b.points.resize(OpenFirst);
}

void BandedLines::MoveToF(double x, double y) {
  Close();
  CurX = x;
  CurY = y;
}

void BandedLines::LineToF(double x, double y, int penColor) {
  // As PlotCanvas::LineToF: a new run at a colour change and after the longest polyline.
  if (Open &&
      (penColor != OpenColor || Batches[Filling].points.size() - OpenFirst >=
                                    static_cast<std::size_t>(PlotCanvas::kMaxPolylinePoints)))
    Close();
  std::vector<QPointF>& points = Batches[Filling].points;
  if (!Open) {
    Open = true;
    OpenColor = penColor;
    OpenFirst = static_cast<std::uint32_t>(points.size());
    points.push_back(Pixel(CurX, CurY));
  }
  points.push_back(Pixel(x, y));
  CurX = x;
  CurY = y;
}

void BandedLines::StrokeShare(const Batch& b, std::size_t t, std::size_t threads) {
  for (std::size_t band = t; band < Bands.size(); band += threads) {
    Band& painter = *Bands[band];
    for (const Run& r : b.runs)
      if (!r.tall && band >= r.firstBand && band <= r.lastBand)
        painter.Stroke(b.points, r, Smooth, *Strokers[t]);
  }
}

void BandedLines::Publish() {
  Batch& full = Batches[Filling];
  if (Threads->Size() == 0) {
    StrokeShare(full, 0, 1);
  } else {
    Threads->Publish(full);
    Busy = true;
  }
  Filling = (Filling + 1) % kBatches;
  Batch& next = Batches[Filling];
  Threads->WaitFor(next);  // the threads are done with the batch kBatches before
  next.points.clear();
  next.runs.clear();
  if (Open) {
    next.points.assign(full.points.begin() + OpenFirst, full.points.end());
    OpenFirst = 0;
  }
}

void BandedLines::Draw() {
  if (!Batches[Filling].runs.empty()) Publish();
}

void BandedLines::Wait() {
  Threads->WaitAll();
  Busy = false;
}

void BandedLines::Flush() {
  Close();
  Draw();
  Wait();
}
