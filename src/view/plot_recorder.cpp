#include "view/plot_recorder.h"

#include <QPainter>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <numbers>

#include "view/banded_lines.h"
#include "view/meta_file_reader.h"
#include "view/plot_canvas.h"
#include "view/plot_target.h"

namespace {

// Truncation toward zero into an integer type, saturating at its ends; not a number
// gives 0 (a label whose angle is not a number then still lands somewhere defined).
template <typename Int>
Int TruncateTo(double value) {
  if (std::isnan(value)) return 0;
  if (value <= static_cast<double>(std::numeric_limits<Int>::min()))
    return std::numeric_limits<Int>::min();
  if (value >= static_cast<double>(std::numeric_limits<Int>::max()))
    return std::numeric_limits<Int>::max();
  return static_cast<Int>(value);
}

// The point of a move or draw record as a repaint reads it back; false when the reader
// skips the record. "%6d" takes six characters: an x of seven or more spoils the comma
// (the record is skipped), a y of seven or more is cut to its first six ("-2147483648"
// reads as -21474). Points that fit, all a window can show, need no scan.
bool AsReadBack(char kind, int& x, int& y) {
  constexpr int kMin = -99999, kMax = 999999;  // the values of at most six characters
  if (x >= kMin && x <= kMax && y >= kMin && y <= kMax) return true;
  char line[MetaFileReader::kBufferSize] = {};
  std::snprintf(line, sizeof line, "%c=%6d,%6d\n", kind, x, y);
  MetaRecord record;
  if (!MetaFileReader::ParseLine(line, record) || record.Kind != kind) return false;
  x = record.X;
  y = record.Y;
  return true;
}

// A sub-pixel coordinate in hundredths, as the metafile holds it; held within the range
// a record can carry (not a number gives 0).
long long ToHundredths(double d) {
  constexpr double kMax = static_cast<double>(MetaFileReader::kMaxHundredths);
  if (std::isnan(d)) return 0;
  const double h = std::round(d * 100);
  if (h >= kMax) return MetaFileReader::kMaxHundredths;
  if (h <= -kMax) return -MetaFileReader::kMaxHundredths;
  return static_cast<long long>(h);
}

}  // namespace

CPlotRecorder::CPlotRecorder() = default;

CPlotRecorder::~CPlotRecorder() {
  // Drawing what is pending allocates; a destructor must not throw, and the picture is
  // being dropped anyway when this fails.
  try {
    End();
  } catch (const std::bad_alloc&) {
  }
  TargetView = nullptr;
}

void CPlotRecorder::AttachView(PlotTarget* view) { TargetView = view; }

void CPlotRecorder::SetMetaFileName(const std::string& path) { MetaFileName = path; }

void CPlotRecorder::Begin() {
  if (TargetView == nullptr) return;
  End();  // a picture still open is finished first
  MetaFileError = 0;
  if (!MetaFileName.empty()) {
    if (MetaFile.Open(MetaFileName) == 0) {
      MetaFile.WriteHeader(ColorMode != 0);
      if (SmoothLines != 0) MetaFile.WriteVersion(MetaFileWriter::kSmoothVersion);
    } else
      MetaFileError = MetaFile.Error();
  }
  const QSize client = TargetView->ClientSize();
  TargetDC = TargetView->AcquirePainter();
  if (TargetDC != nullptr) {
    Canvas = std::make_unique<PlotCanvas>(*TargetDC, client);
    Canvas->SetSmooth(SmoothLines != 0);
    Canvas->Fill(BackColor);
    if (ColorMode == 0) SelectedPen = DrawColor;
    MetaFile.WriteSetup(BackColor, DrawColor);
    Lines = BandedLines::Create(*TargetDC, client, DrawThreads, SmoothLines != 0);
  }
  // Without a thread the queues run on this one: the same calls, only not in parallel.
  if (MetaFile.IsOpen())
    Records.Start([this](const RecordCommand* c, std::size_t n) {
      for (const RecordCommand* end = c + n; c != end; ++c) {
        switch (c->Kind) {
          case 'C':
            MetaFile.WriteColor(static_cast<int>(c->X));
            break;
          case 'M':
            MetaFile.WriteMove(static_cast<int>(c->X), static_cast<int>(c->Y));
            break;
          case 'm':
            MetaFile.WriteMoveHundredths(c->X, c->Y);
            break;
          case 'd':
            MetaFile.WriteDrawHundredths(c->X, c->Y);
            break;
          default:
            MetaFile.WriteDraw(static_cast<int>(c->X), static_cast<int>(c->Y));
            break;
        }
      }
    });
  if (Canvas)
    Draws.Start([this](const DrawCommand* c, std::size_t n) {
      const DrawCommand* end = c + n;
      if (Lines) {
        for (; c != end; ++c) {
          if (c->Line)
            Lines->LineToF(c->X, c->Y, c->Color);
          else
            Lines->MoveToF(c->X, c->Y);
        }
        Lines->Draw();
        return;
      }
      for (; c != end; ++c) {
        if (c->Line)
          Canvas->LineToF(c->X, c->Y, c->Color);
        else
          Canvas->MoveToF(c->X, c->Y);
      }
    });
}

void CPlotRecorder::Drain() {
  Records.Drain();
  Draws.Drain();
  if (Lines) Lines->Flush();  // as the canvas flushes before a text
}

void CPlotRecorder::SyncDrawing() {
  Draws.Drain();
  if (Lines) Lines->Wait();
}

void CPlotRecorder::End() {
  Records.Stop();
  Draws.Stop();
  if (Lines) Lines->Flush();
  Lines.reset();
  if (TargetView != nullptr && TargetDC != nullptr) {
    Canvas.reset();  // draws what is pending and gives the painter its state back
    TargetView->ReleasePainter(TargetDC);
  }
  Canvas.reset();
  TargetDC = nullptr;
  if (MetaFile.IsOpen() && MetaFile.Close() != 0) MetaFileError = MetaFile.Error();
}

// Each point is drawn where a repaint will draw it, so the window shows what every
// repaint shows.
void CPlotRecorder::MoveTo(int x, int y) {
  if (MetaFile.IsOpen()) Records.Push({'M', x, y});
  if (Canvas && AsReadBack('M', x, y))
    Draws.Push({false, 0, static_cast<double>(x), static_cast<double>(y)});
}

void CPlotRecorder::LineTo(int x, int y) {
  if (MetaFile.IsOpen()) Records.Push({'D', x, y});
  if (Canvas && AsReadBack('D', x, y))
    Draws.Push({true, ColorMode != 0 ? DrawColor : SelectedPen, static_cast<double>(x),
                static_cast<double>(y)});
}

void CPlotRecorder::Polyline(const DevicePointF* points, std::size_t count) {
  if (count < 2) return;
  if (SmoothLines == 0) {
    int x = orvane::plot::RoundToDevice(points[0].X), y = orvane::plot::RoundToDevice(points[0].Y);
    MoveTo(x, y);
    for (std::size_t k = 1; k < count; ++k) {
      const int nx = orvane::plot::RoundToDevice(points[k].X);
      const int ny = orvane::plot::RoundToDevice(points[k].Y);
      if (nx == x && ny == y) continue;
      LineTo(nx, ny);
      x = nx;
      y = ny;
    }
    return;
  }
  const int pen = ColorMode != 0 ? DrawColor : SelectedPen;
  const bool recording = MetaFile.IsOpen();
  for (std::size_t k = 0; k < count; ++k) {
    const long long hx = ToHundredths(points[k].X), hy = ToHundredths(points[k].Y);
    if (recording) Records.Push({k == 0 ? 'm' : 'd', hx, hy});
    if (!Canvas) continue;
    // The point as a replay reads it: the same hundredths, divided the same way.
    const double x = static_cast<double>(hx) / 100, y = static_cast<double>(hy) / 100;
    Draws.Push({k != 0, pen, x, y});
  }
}

void CPlotRecorder::SetColor(int color) {
  if (MetaFile.IsOpen()) Records.Push({'C', color, 0});
  DrawColor = color;
}

void CPlotRecorder::DrawLabel(const AxisOptions& options, double angleDegrees, int x, int y,
                              std::string text) {
  if (TargetDC == nullptr || !Canvas) return;
  Drain();
  const double a = angleDegrees * 2 * std::numbers::pi / 360;
  const std::string face(options.FontFace, strnlen(options.FontFace, sizeof options.FontFace));
  const long height = options.FontHeight;
  const long width = options.FontWidth;
  int xd = x;
  int yd = y;
  if (!(std::cos(a) >= 0)) {
    // Upside down: measure the level text and start it from its other end.
    const QSize extent = Canvas->TextExtent(face, height, width, text);
    const double cx = extent.width();
    const double cy = extent.height();
    xd = TruncateTo<int>(x + cx * std::cos(a) - cy * std::sin(a));
    yd = TruncateTo<int>(y - cx * std::sin(a) - cy * std::cos(a));
    angleDegrees = angleDegrees + 180;
    if (angleDegrees > 360) angleDegrees -= 360;
  }
  const long escapement = TruncateTo<long>(angleDegrees * 10);
  MetaFile.WriteText(xd, yd, height, width, escapement, face, text);

  // Draw what a repaint will draw: the record as the reader scans it. A label that
  // would not scan back (an empty text) is not drawn either. The record is built in a
  // buffer of the reader's size, as one read would take it.
  char line[MetaFileReader::kBufferSize] = {};
  std::snprintf(line, MetaFileReader::kReadLimit + 1, "T=%6d,%6d,%ld,%ld,%ld,%s %s\n", xd, yd,
                height, width, escapement, face.c_str(), text.c_str());
  MetaRecord record;
  if (MetaFileReader::ParseLine(line, record) && record.Kind == 'T')
    Canvas->Text(record.X, record.Y, record.Height, record.Width, record.Escapement, record.Face,
                 record.Text);
}
