/*
 * Walks the records of a plot metafile one by one, either to draw them through a PlotCanvas or to
 * collect the bounds of their points. Both functions open a reader of their own and, between
 * records, report progress before asking whether to stop. The replay picks each line's colour,
 * while the canvas keeps the position and smoothing.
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

}  // namespace

int ReplayMetaFile(const std::string& path, QPainter& painter, QSize clientSize,
                   const std::function<bool()>& stopRequested,
                   const std::function<void(long long)>& bytesRead) {
  MetaFileReader reader;
  if (reader.Open(path) != 0) return 1;
  const bool colorPicture = reader.ColorPicture();
  int currentColor = kFirstColor;
  int selectedPen = kDefaultPen;
  // Lines wait in the canvas until a flush; its destructor draws the last ones and restores the
  // painter, also after an early stop.
  PlotCanvas canvas(painter, clientSize);
  MetaRecord record;
  for (unsigned count = 1; reader.Next(record); ++count) {
    // Counting starts at 1, so a file of fewer than 4096 records makes neither call.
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
        canvas.LineTo(record.X, record.Y, colorPicture ? currentColor : selectedPen);
        break;
      case 'V':
        // Version 2 and later: a picture of smooth lines.
        if (record.Version >= MetaFileWriter::kSmoothVersion) canvas.SetSmooth(true);
        break;
      case 'm':
        // Dividing as double keeps the fraction: -1205 becomes -12.05, not -12.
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
  // The bounds start inside out so that the first point sets all four; right stays -1 only when no
  // point came, as clamped values are never negative.
  int left = kMaxExtent, bottom = kMaxExtent, right = -1, top = -1;
  MetaRecord record;
  for (unsigned count = 1; reader.Next(record); ++count) {
    if (count % kRecordsBetweenStopChecks == 0) {
      if (bytesRead) bytesRead(reader.Position());
      if (stopRequested && stopRequested()) return {};
    }
    if (record.Kind != 'M' && record.Kind != 'D' && record.Kind != 'T') continue;
    const int x = std::clamp(record.X, 0, kMaxExtent);
    const int y = std::clamp(record.Y, 0, kMaxExtent);
    left = std::min(left, x);
    right = std::max(right, x);
    bottom = std::min(bottom, y);
    top = std::max(top, y);
  }
  if (right < 0) return {};
  // QRect includes both corners, so a single point (10,20) gives a 1 by 1 rectangle, not an empty
  // one.
  return QRect(QPoint(left, bottom), QPoint(right, top));
}
