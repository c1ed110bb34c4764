// orvane-render: draws a surface with the program's own view plotter into an image and
// writes it as PNG, SVG and/or the plot metafile; also the settings-store commands.
// Runs without a display: always on Qt's offscreen platform.

#include <QGuiApplication>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include <malloc.h>
#include <unistd.h>

#include "cli/render_job.h"
#include "cli/render_options.h"
#include "common/exit_codes.h"
#include "common/version.h"
#include "settings/registry.h"
#include "store/reg_store.h"

namespace {

// Qt's own notes (a missing XDG_RUNTIME_DIR, font substitutions) are not ours to show:
// standard error carries only our messages, so scripts can rely on it. Critical and
// fatal messages still get through.
void QuietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtCriticalMsg || type == QtFatalMsg)
    std::cerr << "orvane-render: " << message.toStdString() << "\n";
}

// A run is short and its threads allocate and free their buffers item by item. Memory
// given back to the system on the way (an arena's top trimmed, a block unmapped) is
// faulted in again at the next item and costs every core an interruption (the TLB
// shootdown), so a run keeps what it freed, up to blocks of 32 MiB, for its own reuse;
// larger ones (a very large image) still come and go whole. The peak use is unchanged.
void KeepFreedMemory() {
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
}

// Ends the process once a run is over and its files are complete: the store closed and
// the exit handlers run (they flush the streams and remove the private temporary
// folder), but no tear-down of Qt and its font database, nor of the heap, which the
// kernel frees at once (some milliseconds of a run of a fraction of a second).
[[noreturn]] void Leave(int code) {
  store::CloseRegStore();
  std::exit(code);
}

}  // namespace

int main(int argc, char** argv) {
  UseSettingsFile(SettingsFileFromEnvironment());
  std::vector<std::string> args(argv + 1, argv + argc);
  RenderOptions options;
  std::string error;
  // Parsed before Qt starts, so Qt's own option handling never sees our arguments.
  if (ParseRenderOptions(args, options, error) != 0) {
    std::cerr << "orvane-render: " << error << "\nTry 'orvane-render --help'.\n";
    return kExitError;
  }
  if (options.action == RenderOptions::Action::Help) {
    std::cout << RenderUsage();
    return kExitOk;
  }
  if (options.action == RenderOptions::Action::Version) {
    std::cout << "orvane-render " << ORVANE_VERSION_STRING << "\n";
    return kExitOk;
  }
  // A run started in the background by a shell inherits SIGINT (and with nohup SIGHUP)
  // ignored; a stop signal must still end it, so SIGINT and SIGTERM are taken back to
  // their defaults here (a run's own handlers then clean up on the way out).
  for (int signal : {SIGINT, SIGTERM}) {
    struct sigaction previous {};
    if (sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
      std::signal(signal, SIG_DFL);
  }
  KeepFreedMemory();
  qInstallMessageHandler(QuietQtMessages);
  // Always the offscreen platform, whatever QT_QPA_PLATFORM says: the renderer draws into
  // images only, and a desktop's setting (xcb, wayland) fails without a display, with
  // Qt's own messages and an abort instead of a picture.
  int qtArgc = 3;
  char platformOption[] = "-platform";
  char platform[] = "offscreen";
  char* qtArgv[] = {argv[0], platformOption, platform, nullptr};
  QGuiApplication app(qtArgc, qtArgv);
  const bool progress = isatty(STDERR_FILENO) != 0;
  Leave(RunRender(options, QCoreApplication::applicationDirPath().toStdString(), progress,
                  std::cout, std::cerr));
}
