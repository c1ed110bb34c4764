// The Orvane program: a multiple-document window in which implicit surfaces are plotted.
// Besides --help and --version its only options are those of the plot engine, as
// orvane-render has them (--threads N, --math exact|fast, --engine fast|reference, ...), and
// one optional argument, a saved plot metafile to show in a view of its own
// (`orvane picture.orvplot`, as a file manager starts it), and --new, which starts
// without the views of the last run; Qt's standard options (-platform, -style, ...) are
// Qt's. The environment is read here only: the folder that keeps the views between runs
// ($XDG_STATE_HOME/orvane) is handed to the application.
#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "app/orvane_app.h"
#include "common/exit_codes.h"
#include "common/version.h"
#include "options/engine_options.h"
#include "settings/registry.h"

namespace {

// The engine options' lines come from their table, as the manual page's do.
const std::string kUsage =
    "Usage: orvane [--threads N] [--math exact|fast] [--engine fast|reference]\n"
    "              [--crossings refined|sign] [--lines smooth|pixel]\n"
    "              [--sights walk|grid|auto] [--new] [Qt options] [FILE]\n"
    "\n"
    "Draws implicit surfaces F(x,y,z)=0 as stacks of cross sections with hidden lines\n"
    "removed. Everything is chosen in the program's windows; the settings and the library\n"
    "of named surfaces are kept in ~/.config/orvane/registry.sqlite (ORVANE_REGISTRY names\n"
    "another file). FILE is a saved plot (Ctrl+S in a window), shown in a window. The\n"
    "windows of the last run open as they were, their pictures kept in\n"
    "~/.local/state/orvane (or under XDG_STATE_HOME).\n"
    "\n"
    "Options:\n"
    "  --help, -h   show this help and exit\n"
    "  --version    show the version and exit\n"
    "  --new        start with one new window, not those of the last run\n"
    "How plots are computed:\n" +
    UsageText({{"", "", "", EngineOptionEntries()}}) +
    "Qt's standard options are understood too, e.g. -platform NAME, -style NAME.\n";

// Reads the engine options, --new and the FILE from the arguments Qt left (linesGiven:
// --lines was among them); false with a message when a value is bad, e.g. "--threads:
// expected a number from 0 to 256, got \"x\"", or when more than one FILE is given.
bool ReadArguments(const std::vector<std::string>& args, PlotEngineOptions& options,
                   bool& linesGiven, std::string& file, bool& startNew, std::string& error) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    std::string name = args[i];
    if (name == "--new") {
      startNew = true;
      continue;
    }
    if (name.rfind("-", 0) != 0) {
      if (!file.empty()) {
        error = "one FILE at most, got \"" + file + "\" and \"" + name + "\"";
        return false;
      }
      file = name;
      continue;
    }
    std::string value;
    const size_t eq = name.find('=');
    const bool inlineValue = name.rfind("--", 0) == 0 && eq != std::string::npos;
    if (inlineValue) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    if (FindEngineOption(name) == nullptr) continue;
    if (!inlineValue) {
      if (i + 1 >= args.size()) {
        error = name + ": needs a value";
        return false;
      }
      value = args[++i];
    }
    if (name == "--lines") linesGiven = true;
    if (EngineOptionResult r = ParseEngineOption(name, value, options); r.Bad()) {
      error = r.error;
      return false;
    }
  }
  return true;
}

// SIGINT (Ctrl+C in a terminal) and SIGTERM end the program as Exit does: open dialogs
// are cancelled, running plots stopped and waited for, and no metafile is left behind.
// The handler only writes a byte to a pipe; the user-interface thread does the rest.
int gStopPipe[2] = {-1, -1};

void OnStopSignal(int) {
  NoteStopSignal();
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = write(gStopPipe[1], &byte, 1);
}

void ExitOnStopSignals(COrvaneApp& app) {
  if (pipe2(gStopPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  auto* notifier = new QSocketNotifier(gStopPipe[0], QSocketNotifier::Read, qApp);
  QObject::connect(notifier, &QSocketNotifier::activated, qApp, [&app] {
    char bytes[16];
    while (read(gStopPipe[0], bytes, sizeof bytes) > 0) {
    }
    // Each modal dialog runs a loop of its own; the exit waits until they have ended.
    while (QWidget* modal = QApplication::activeModalWidget()) {
      if (!modal->close()) break;
    }
    QTimer::singleShot(0, qApp, [&app] { app.OnAppExit(); });
  });
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

// $XDG_STATE_HOME/orvane, or ~/.local/state/orvane; "" when neither can be made (a
// relative XDG_STATE_HOME is ignored, as the base directory rules say).
std::string StateFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') return std::string(state) + "/orvane";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/state/orvane";
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  // Answered before Qt starts, so that neither needs a display.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage.c_str(), stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("orvane %s\n", ORVANE_VERSION_STRING);
      return 0;
    }
  }
  UseSettingsFile(SettingsFileFromEnvironment());
  QApplication application(argc, argv);
  COrvaneApp app;
  std::string openFile;
  std::string error;
  bool startNew = false;
  // The arguments Qt left in argv, as bytes: a file name need not be UTF-8, and a
  // round trip through QString would lose it.
  const std::vector<std::string> args(argv, argv + argc);
  if (!ReadArguments(args, app.EngineOptions, app.LinesGiven, openFile, startNew, error)) {
    std::fprintf(stderr, "orvane: %s\n", error.c_str());
    return kExitError;
  }
  app.StateFolder = StateFolder();
  app.RestoreDesktop = !startNew;
  ExitOnStopSignals(app);
  if (!app.InitInstance(QCoreApplication::applicationDirPath().toStdString(), openFile)) return 1;
  return QApplication::exec();
}
