/*
 * Renders one icon at seven sizes into a QIcon, skipping those that come back null.
 */
#include "app/resource_icon.h"

#include <QPixmap>

#include "resources/icons.h"

QIcon ResourceIcon(int id) {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 128, 256}) {
    const QImage image = RenderIcon(id, size);
    if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
  }
  return icon;
}
