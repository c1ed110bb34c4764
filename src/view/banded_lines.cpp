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
#include <thread>

#include "view/plot_canvas.h"

namespace {

// Rows beyond its own within which a band still strokes a run: a one-pixel line touches
// the pixel rows its points round to, and no more.
constexpr double kReach = 2;
// A run taller than this many rows is stroked on the whole picture, in its turn: the
// painter starts a long slanted line that it clips where the clipped piece begins, which
// may move its pixels by one against the whole line. The cross sections' runs lie within
// one row of cells (two pixel rows); the axes are the tall ones.
constexpr double kTallRun = 2;

}  // namespace

// A band of rows: its own image on the picture's memory and its own painter, moved so
// that picture rows land on the band's rows.
struct BandedLines::Band {
  Band(QImage& image, int top, int rows)
      : View(image.bits() + static_cast<qsizetype>(top) * image.bytesPerLine(), image.width(),
             rows, image.bytesPerLine(), image.format()),
        Painter(&View) {
    Painter.setRenderHint(QPainter::Antialiasing, false);
    Painter.setBackgroundMode(Qt::TransparentMode);
    Painter.translate(0, -top);
    Painter.setBrush(Qt::NoBrush);
  }

  // Strokes the runs [from, to) of the batch that come near band `index`, tall ones aside.
  void Stroke(const Batch& batch, std::size_t from, std::size_t to, std::size_t index) {
    for (std::size_t k = from; k < to; ++k) {
      const Run& r = batch.runs[k];
      if (!r.tall && index >= r.firstBand && index <= r.lastBand) Stroke(batch.points, r);
    }
  }
  void Stroke(const std::vector<QPointF>& points, const Run& r) {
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

  QImage View;
  QPainter Painter;
  bool PenSet = false;
  int PenColor = 0;
};

// Threads that run one job over the bands at a time, while the caller goes on.
class BandedLines::Pool {
 public:
  explicit Pool(unsigned helpers) {
    for (unsigned t = 0; t < helpers; ++t) {
      try {
        Helpers.emplace_back([this] { Serve(); });
      } catch (const std::exception&) {
        break;  // fewer helpers
      }
    }
  }
  ~Pool() {
    Wait();
    {
      std::lock_guard<std::mutex> lock(Mutex);
      Stopping = true;
    }
    Start.notify_all();
    for (auto& t : Helpers) t.join();
  }

  // Starts job(k) for every k < count on the helpers and returns; without helpers runs
  // them here first. The job must stay valid until Wait.
  void Launch(std::size_t count, std::function<void(std::size_t)> job) {
    Wait();
    if (Helpers.empty()) {
      for (std::size_t k = 0; k < count; ++k) Guarded(job, k);
      return;
    }
    {
      std::lock_guard<std::mutex> lock(Mutex);
      Job = std::move(job);
      Count = count;
      Next = 0;
      Active = static_cast<unsigned>(Helpers.size());
      ++Generation;
    }
    Start.notify_all();
  }

  // Returns when the last job launched has run to its end.
  void Wait() {
    std::unique_lock<std::mutex> lock(Mutex);
    Done.wait(lock, [this] { return Active == 0; });
  }

 private:
  static void Guarded(const std::function<void(std::size_t)>& job, std::size_t k) {
    try {
      job(k);
    } catch (const std::exception&) {
      // Out of memory in the painter: that band misses the lines, the others go on.
    }
  }
  void Serve() {
    unsigned long seen = 0;
    for (;;) {
      std::size_t count;
      {
        std::unique_lock<std::mutex> lock(Mutex);
        Start.wait(lock, [&] { return Stopping || Generation != seen; });
        if (Stopping) return;
        seen = Generation;
        count = Count;
      }
      // Job is not written again before Active has come back to 0.
      for (std::size_t k = Next.fetch_add(1); k < count; k = Next.fetch_add(1)) Guarded(Job, k);
      bool last;
      {
        std::lock_guard<std::mutex> lock(Mutex);
        last = --Active == 0;
      }
      if (last) Done.notify_all();
    }
  }

  std::vector<std::thread> Helpers;
  std::mutex Mutex;
  std::condition_variable Start, Done;
  std::function<void(std::size_t)> Job;  // written under Mutex while Active is 0
  std::size_t Count = 0;                 // guarded by Mutex
  unsigned Active = 0;                   // guarded by Mutex
  unsigned long Generation = 0;          // guarded by Mutex
  bool Stopping = false;                 // guarded by Mutex
  std::atomic<std::size_t> Next{0};
};

std::unique_ptr<BandedLines> BandedLines::Create(QPainter& painter, QSize client,
                                                 unsigned threads) {
  QPaintDevice* device = painter.device();
  if (device == nullptr || device->devType() != QInternal::Image) return nullptr;
  QImage& image = *static_cast<QImage*>(device);
  const QImage::Format format = image.format();
  if ((format != QImage::Format_RGB32 && format != QImage::Format_ARGB32_Premultiplied &&
       format != QImage::Format_ARGB32) ||
      image.devicePixelRatio() != 1.0 || !painter.worldTransform().isIdentity() ||
      painter.hasClipping() || image.height() < 1)
    return nullptr;
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  try {
    return std::unique_ptr<BandedLines>(new BandedLines(image, client, threads));
  } catch (const std::exception&) {
    return nullptr;
  }
}

BandedLines::BandedLines(QImage& image, QSize client, unsigned threads) : Client(client) {
  Whole = std::make_unique<Band>(image, 0, image.height());
  for (int top = 0; top < image.height(); top += kDrawBandRows)
    Bands.push_back(std::make_unique<Band>(image, top, std::min(kDrawBandRows, image.height() - top)));
  // One thread alone draws on the caller's; more draw beside it.
  const unsigned helpers =
      threads <= 1 ? 0 : static_cast<unsigned>(std::min<std::size_t>(threads, Bands.size()));
  Threads = std::make_unique<Pool>(helpers);
}

BandedLines::~BandedLines() {
  Wait();
  Threads.reset();
  Bands.clear();
  Whole.reset();
}

QPointF BandedLines::Pixel(int x, int y) const {
  // As PlotCanvas::Pixel.
  return QPointF(static_cast<double>(x),
                 static_cast<double>(Client.height()) - static_cast<double>(y));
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
  Run r{OpenFirst, count, OpenColor, 1, 0, bottom - top > kTallRun};
  // The bands whose rows, widened by kReach, the run comes into.
  const double rows = static_cast<double>(Bands.size()) * kDrawBandRows;
  const double lo = std::max(0.0, top - kReach), hi = std::min(rows - 1, bottom + kReach);
  if (lo <= hi) {
    r.firstBand = static_cast<std::uint16_t>(static_cast<int>(lo) / kDrawBandRows);
    r.lastBand = static_cast<std::uint16_t>(static_cast<int>(hi) / kDrawBandRows);
  }
  b.hasTall = b.hasTall || r.tall;
  b.runs.push_back(r);
}

void BandedLines::MoveTo(int x, int y) {
  Close();
  CurX = x;
  CurY = y;
}

void BandedLines::LineTo(int x, int y, int penColor) {
  if (Open && penColor != OpenColor) Close();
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

void BandedLines::StrokeBands(const Batch& b, std::size_t from, std::size_t to, bool wait) {
  Threads->Launch(Bands.size(),
                  [this, &b, from, to](std::size_t band) { Bands[band]->Stroke(b, from, to, band); });
  if (wait) Threads->Wait();
}

void BandedLines::Draw() {
  Threads->Wait();  // the other batch is drawn: it takes the moves and lines from now on
  Batch& full = Batches[Filling];
  Batch& next = Batches[1 - Filling];
  next.points.clear();
  next.runs.clear();
  next.hasTall = false;
  if (Open) {
    next.points.assign(full.points.begin() + OpenFirst, full.points.end());
    full.points.resize(OpenFirst);
    OpenFirst = 0;
  }
  Filling = 1 - Filling;
  if (full.runs.empty()) return;
  if (!full.hasTall) {
    StrokeBands(full, 0, full.runs.size(), false);
    return;
  }
  // The low runs band by band, each tall one on the whole picture between them.
  for (std::size_t first = 0; first < full.runs.size();) {
    std::size_t end = first;
    while (end < full.runs.size() && !full.runs[end].tall) ++end;
    if (end > first) StrokeBands(full, first, end, true);
    if (end < full.runs.size()) {
      Whole->Stroke(full.points, full.runs[end]);
      ++end;
    }
    first = end;
  }
}

void BandedLines::Wait() { Threads->Wait(); }

void BandedLines::Flush() {
  Close();
  Draw();
  Wait();
}
