#include "view/meta_file_replay.h"

#include "view/meta_file_reader.h"
#include "view/meta_file_writer.h"
#include "view/plot_canvas.h"

namespace {

constexpr int kFirstColor = 1;  // the colour of draws before any colour record
constexpr int kDefaultPen = 0;  // black: a device context's own pen

}  // namespace

int ReplayMetaFile(const std::string& path, QPainter& painter, QSize clientSize) {
  MetaFileReader reader;
  if (reader.Open(path) != 0) return 1;
  const bool colorPicture = reader.ColorPicture();
  int currentColor = kFirstColor;
  int selectedPen = kDefaultPen;
  PlotCanvas canvas(painter, clientSize);
  MetaRecord record;
  while (reader.Next(record)) {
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
