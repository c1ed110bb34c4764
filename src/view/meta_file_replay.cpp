/*
 * Replays a plot metafile in one pass over its records. ReplayMetaFile turns each record into a
 * PlotCanvas call, carrying the current colour and pen from record to record, while MetaFileExtent
 * draws nothing and only widens a bounding box. Both take records from a MetaFileReader and pause
 * at the same interval to report progress and ask whether to stop.
 */
#include "view/meta_file_replay.h"

#include <algorithm>

#include "view/meta_file_reader.h"
#include "view/meta_file_writer.h"
#include "view/plot_canvas.h"

namespace {

constexpr int kFirstColor = 1;  // the colour of draws before any colour record
constexpr int kDefaultPen = 0;  // black: a device context's own pen
constexpr unsigned kRecordsBetweenStopChecks = 4096;

// Hundredths of a device unit rounded down and up to whole units, within 0..kMaxExtent
// (division truncates towards zero, hence the two signs).
int FloorUnit(long long h) {
  // Clamped before the cast, as a coordinate can reach 10^10 units, too many for an int. 1205
  // gives 12 here and 13 from CeilUnit; 1200 gives 12 from both.
  return static_cast<int>(std::clamp<long long>(h >= 0 ? h / 100 : (h - 99) / 100, 0, kMaxExtent));
}
int CeilUnit(long long h) {
  return static_cast<int>(std::clamp<long long>(h >= 0 ? (h + 99) / 100 : h / 100, 0, kMaxExtent));
}

}  // namespace

int ReplayMetaFile(const std::string& path, QPainter& painter, QSize clientSize,
                   const std::function<bool()>& stopRequested,
                   const std::function<void(long long)>& bytesRead) {
  MetaFileReader reader;
  if (reader.Open(path) != 0) return 1;
  const bool colorPicture = reader.ColorPicture();
  int currentColor = kFirstColor;
  int selectedPen = kDefaultPen;
  PlotCanvas canvas(painter, clientSize);
  MetaRecord record;
  for (unsigned count = 1; reader.Next(record); ++count) {
    // Counting starts at 1, so the first check comes at record 4096. A stop there leaves that
    // record undrawn but keeps what is already painted.
    if (count % kRecordsBetweenStopChecks == 0) {
      if (bytesRead) bytesRead(reader.Position());
      if (stopRequested && stopRequested()) break;
    }
    switch (record.Kind) {
      case 'S':
        canvas.Fill(static_cast<int>(record.BackColor));
        selectedPen = static_cast<int>(record.DrawColor);
        break;
      case 'C':
        currentColor = record.Color;
        break;
      case 'M':
        canvas.MoveTo(record.X, record.Y);
        break;
      case 'D':
        // The pen is chosen per line: after C=5 a colour picture draws in 5, while a single-colour
        // one stays with the last setup pen.
        canvas.LineTo(record.X, record.Y, colorPicture ? currentColor : selectedPen);
        break;
      case 'V':
        // Version 2 and later: a picture of smooth lines.
        if (record.Version >= MetaFileWriter::kSmoothVersion) canvas.SetSmooth(true);
        break;
      case 'm':
        canvas.MoveToF(static_cast<double>(record.XH) / 100, static_cast<double>(record.YH) / 100);
        break;
      case 'd':
        canvas.LineToF(static_cast<double>(record.XH) / 100, static_cast<double>(record.YH) / 100,
                       colorPicture ? currentColor : selectedPen);
        break;
      case 'T':
        canvas.Text(record.X, record.Y, record.Height, record.Width, record.Escapement, record.Face,
                    record.Text);
        break;
      default:
        break;
    }
  }
  return 0;
}

QRect MetaFileExtent(const std::string& path, const std::function<bool()>& stopRequested,
                     const std::function<void(long long)>& bytesRead) {
  MetaFileReader reader;
  if (reader.Open(path) != 0) return {};
  // Starts inside out, so the first point sets all four sides. Clamped coordinates are never
  // negative, hence right stays -1 until a point is counted.
  int left = kMaxExtent, bottom = kMaxExtent, right = -1, top = -1;
  MetaRecord record;
  for (unsigned count = 1; reader.Next(record); ++count) {
    if (count % kRecordsBetweenStopChecks == 0) {
      if (bytesRead) bytesRead(reader.Position());
      // A box from part of the file would be too small, so a stopped scan gives none.
      if (stopRequested && stopRequested()) return {};
    }
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    if (record.Kind == 'M' || record.Kind == 'D' || record.Kind == 'T') {
      x0 = x1 = std::clamp(record.X, 0, kMaxExtent);
      y0 = y1 = std::clamp(record.Y, 0, kMaxExtent);
    } else if (record.Kind == 'm' || record.Kind == 'd') {
      // The sub-pixel points of smooth lines: the device pixels they lie between.
      x0 = FloorUnit(record.XH);
      x1 = CeilUnit(record.XH);
      y0 = FloorUnit(record.YH);
      y1 = CeilUnit(record.YH);
    } else {
      continue;
    }
    left = std::min(left, x0);
    right = std::max(right, x1);
    bottom = std::min(bottom, y0);
    top = std::max(top, y1);
  }
  if (right < 0) return {};
  // Both corners are inclusive: a single point gives a 1 by 1 rectangle. The smaller y goes first
  // to keep the height positive.
  return QRect(QPoint(left, bottom), QPoint(right, top));
}
