// Writes the program's icons as PNG files in the freedesktop icon sizes, for the
// install step: orvane-icons <folder> writes <folder>/<N>x<N>/orvane.png (icon 128)
// and <folder>/<N>x<N>/orvane-view.png (icon 129). Exits 2 on a missing argument
// or a file that cannot be written.
#include <QDir>
#include <QString>
#include <cstdio>

#include "resources/icons.h"
#include "resources/resource.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: orvane-icons <folder>\n");
    return 2;
  }
  const QString root = QString::fromLocal8Bit(argv[1]);
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    const QString folder = root + QStringLiteral("/%1x%1").arg(size);
    if (!QDir().mkpath(folder)) {
      std::fprintf(stderr, "orvane-icons: cannot create %s\n", qPrintable(folder));
      return 2;
    }
    const struct {
      int id;
      const char* name;
    } icons[] = {{IDR_MAINFRAME, "orvane.png"}, {IDR_ORVANETYPE, "orvane-view.png"}};
    for (const auto& icon : icons) {
      const QString path = folder + QLatin1Char('/') + QLatin1String(icon.name);
      if (!RenderIcon(icon.id, size).save(path, "PNG")) {
        std::fprintf(stderr, "orvane-icons: cannot write %s\n", qPrintable(path));
        return 2;
      }
    }
  }
  return 0;
}
