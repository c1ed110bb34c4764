/*
 * Renders a plot metafile as SVG by replaying it through a painter on a streaming device; the
 * QByteArray form just collects the streamed pieces.
 */
#include "view/meta_file_svg.h"

#include <QPainter>

#include "view/meta_file_reader.h"
#include "view/meta_file_replay.h"

QByteArray MetaFileSvg(const std::string& path, QSize size) {
  QByteArray bytes;
  WriteMetaFileSvg(path, size, [&bytes](std::string_view text) {
    bytes.append(text.data(), static_cast<qsizetype>(text.size()));
  });
  return bytes;
}

int WriteMetaFileSvg(const std::string& path, QSize size, const SvgStreamDevice::Sink& out,
                     const QImage* underlay, bool lines) {
  {
    // Checks the header before the device gets the sink, so a refused file writes nothing and
    // MetaFileSvg returns an empty array.
    MetaFileReader probe;
    if (probe.Open(path) != 0) return 1;
  }
  SvgStreamDevice device(out, size, QStringLiteral("Orvane plot"));
  if (underlay != nullptr) device.SetUnderlay(*underlay);
  QPainter painter(&device);
  // The erased window under the picture, as the window shows it.
  painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
  if (lines) ReplayMetaFile(path, painter, size);
  // The painter must let go of the device before Finish completes the drawing.
  painter.end();
  device.Finish();
  return 0;
}
