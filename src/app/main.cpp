// The Orvane program: a multiple-document window in which implicit surfaces are plotted.
// It takes no command-line options of its own.
#include <QApplication>

#include "app/orvane_app.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  COrvaneApp app;
  if (!app.InitInstance(QCoreApplication::applicationDirPath().toStdString())) return 1;
  return QApplication::exec();
}
