#include "view/meta_file_svg.h"

#include <QBuffer>
#include <QPainter>
#include <QSvgGenerator>

#include "view/meta_file_reader.h"
#include "view/meta_file_replay.h"

QByteArray MetaFileSvg(const std::string& path, QSize size) {
  {
    MetaFileReader probe;
    if (probe.Open(path) != 0) return {};
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QSvgGenerator generator;
  generator.setOutputDevice(&buffer);
  generator.setSize(size);
  generator.setViewBox(QRect(QPoint(0, 0), size));
  generator.setResolution(96);
  generator.setTitle(QStringLiteral("Orvane plot"));
  QPainter painter(&generator);
  // The erased window under the picture, as the window shows it.
  painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
  ReplayMetaFile(path, painter, size);
  painter.end();
  return bytes;
}
