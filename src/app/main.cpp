// The Orvane program: a multiple-document window in which implicit surfaces are plotted.
// Besides --help and --version it takes no command-line options of its own; Qt's
// standard options (-platform, -style, ...) are Qt's.
#include <QApplication>

#include <cstdio>
#include <cstring>

#include "app/orvane_app.h"
#include "common/version.h"

namespace {

// Kept in step with the manual page docs/man/orvane.1 (a test compares the two).
const char* const kUsage =
    "Usage: orvane [Qt options]\n"
    "\n"
    "Draws implicit surfaces F(x,y,z)=0 as stacks of cross sections with hidden lines\n"
    "removed. Everything is chosen in the program's windows; the settings and the library\n"
    "of named surfaces are kept in ~/.config/orvane/registry.sqlite (ORVANE_REGISTRY names\n"
    "another file).\n"
    "\n"
    "Options:\n"
    "  --help, -h   show this help and exit\n"
    "  --version    show the version and exit\n"
    "Qt's standard options are understood too, e.g. -platform NAME, -style NAME.\n";

}  // namespace

int main(int argc, char** argv) {
  // Answered before Qt starts, so that neither needs a display.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("orvane %s\n", ORVANE_VERSION_STRING);
      return 0;
    }
  }
  QApplication application(argc, argv);
  COrvaneApp app;
  if (!app.InitInstance(QCoreApplication::applicationDirPath().toStdString())) return 1;
  return QApplication::exec();
}
