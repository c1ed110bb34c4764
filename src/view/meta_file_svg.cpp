#include "view/meta_file_svg.h"

#include <QPainter>

#include "view/meta_file_reader.h"
#include "view/meta_file_replay.h"
#include "view/svg_stream.h"

QByteArray MetaFileSvg(const std::string& path, QSize size) {
  {
    MetaFileReader probe;
    if (probe.Open(path) != 0) return {};
  }
  QByteArray bytes;
  SvgStreamDevice device(
      [&bytes](std::string_view text) {
        bytes.append(text.data(), static_cast<qsizetype>(text.size()));
      },
      size, QStringLiteral("Orvane plot"));
  QPainter painter(&device);
  // The erased window under the picture, as the window shows it.
  painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
  ReplayMetaFile(path, painter, size);
  painter.end();
  device.Finish();
  return bytes;
}
