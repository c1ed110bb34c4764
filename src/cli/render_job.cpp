#include "cli/render_job.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <ostream>

#include <csignal>

#include <sys/stat.h>
#include <unistd.h>

#include "cli/store_commands.h"
#include "expression/equation.h"
#include "common/temp_name.h"
#include "settings/first_run.h"
#include "common/exit_codes.h"
#include "settings/registry.h"
#include "settings/surface_library.h"
#include "view/image_plot_target.h"
#include "view/meta_file_replay.h"
#include "view/plot_setup.h"
#include "view/view_plot.h"

namespace {

constexpr int kProgressWidth = 40;  // characters of the bar

// Set by SIGINT and SIGTERM while a plot runs: the plot stops before its next plane, and
// the run cleans up (its temporary metafile and folder) instead of dying half-way.
volatile std::sig_atomic_t gStopSignal = 0;

void OnStopSignal(int signal) { gStopSignal = signal; }

// Catches the two signals for one plot and restores what was there before.
class StopSignals {
 public:
  StopSignals() {
    gStopSignal = 0;
    PreviousInt = std::signal(SIGINT, OnStopSignal);
    PreviousTerm = std::signal(SIGTERM, OnStopSignal);
  }
  ~StopSignals() {
    std::signal(SIGINT, PreviousInt);
    std::signal(SIGTERM, PreviousTerm);
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  void (*PreviousInt)(int);
  void (*PreviousTerm)(int);
};

// The private metafile of one run, deleted with the object.
class TempMetaFile {
 public:
  TempMetaFile() : Path(TempName("qvt", ".tmp")) {}
  ~TempMetaFile() { std::remove(Path.c_str()); }
  const std::string& path() const { return Path; }

 private:
  std::string Path;
};

// Why a file cannot be written there, or "" when it looks writable. Checked before a
// plot, which may take long, so that a typo in a path fails at once.
std::string OutputProblem(const std::string& file) {
  struct stat st {};
  if (stat(file.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return "is a directory";
    if (access(file.c_str(), W_OK) != 0) return std::strerror(errno);
    return "";
  }
  const size_t slash = file.rfind('/');
  const std::string dir = slash == std::string::npos ? "."
                          : slash == 0               ? "/"
                                                     : file.substr(0, slash);
  if (stat(dir.c_str(), &st) != 0) return "folder " + dir + ": " + std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return dir + " is not a folder";
  if (access(dir.c_str(), W_OK | X_OK) != 0) return "folder " + dir + ": " + std::strerror(errno);
  return "";
}

// Writes the bytes to file; "" or the problem.
std::string WriteBytes(const std::string& file, const QByteArray& bytes) {
  std::FILE* f = std::fopen(file.c_str(), "wb");
  if (f == nullptr) return std::strerror(errno);
  const size_t written = std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), f);
  const int flushed = std::fflush(f);
  const int error = errno;
  const int closed = std::fclose(f);
  if (written != static_cast<size_t>(bytes.size()) || flushed != 0 || closed != 0)
    return std::strerror(error != 0 ? error : EIO);
  return "";
}

bool ReadBytes(const std::string& file, QByteArray& bytes) {
  std::FILE* f = std::fopen(file.c_str(), "rb");
  if (f == nullptr) return false;
  char buffer[65536];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
    bytes.append(buffer, static_cast<qsizetype>(n));
  const bool ok = std::ferror(f) == 0;
  std::fclose(f);
  return ok;
}

QByteArray PngBytes(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// The metafile's picture through Qt's SVG generator, for a view box of the given size.
QByteArray SvgBytes(const std::string& metaFile, QSize size) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QSvgGenerator generator;
  generator.setOutputDevice(&buffer);
  generator.setSize(size);
  generator.setViewBox(QRect(QPoint(0, 0), size));
  // At 96 dots per inch (CSS pixels) viewers show the picture at its pixel size.
  generator.setResolution(96);
  generator.setTitle("Orvane plot");
  QPainter painter(&generator);
  ReplayMetaFile(metaFile, painter, size);
  painter.end();
  return bytes;
}

// The outputs other than the metafile itself; the picture is image (a PNG) and the
// recorded metafile (an SVG).
int WritePictures(const RenderOptions& options, const QImage& image, const std::string& metaFile,
                  std::ostream& err) {
  const QSize size(options.width, options.height);
  if (!options.pngFile.empty()) {
    std::string problem = WriteBytes(options.pngFile, PngBytes(image));
    if (!problem.empty()) {
      err << "orvane-render: cannot write " << options.pngFile << ": " << problem << "\n";
      return kExitError;
    }
  }
  if (!options.svgFile.empty()) {
    std::string problem = WriteBytes(options.svgFile, SvgBytes(metaFile, size));
    if (!problem.empty()) {
      err << "orvane-render: cannot write " << options.svgFile << ": " << problem << "\n";
      return kExitError;
    }
  }
  return kExitOk;
}

int CheckOutputs(const RenderOptions& options, std::ostream& err) {
  for (const std::string* file : {&options.pngFile, &options.svgFile, &options.metaFile}) {
    if (file->empty()) continue;
    std::string problem = OutputProblem(*file);
    if (!problem.empty()) {
      err << "orvane-render: cannot write " << *file << ": " << problem << "\n";
      return kExitError;
    }
  }
  return kExitOk;
}

// "[#####.....]  12/50 planes" on one line of a terminal.
void ShowProgress(std::ostream& err, unsigned done, unsigned total) {
  const int filled =
      total == 0 ? kProgressWidth
                 : static_cast<int>(static_cast<unsigned long long>(done) * kProgressWidth / total);
  err << "\r[" << std::string(static_cast<size_t>(filled), '#')
      << std::string(static_cast<size_t>(kProgressWidth - filled), '.') << "] " << done << "/"
      << total << " planes" << std::flush;
}

// The record to draw: the store's surface (or the defaults) with the command line's
// changes. Returns 0, or 2 with a message on err.
int GatherParameters(const RenderOptions& options, const std::string& programDir, PlotParameters& p,
                     std::ostream& err) {
  p = PlotParameters{};
  if (!options.useDefaults) {
    SeedSettingsIfMissing(programDir);
    const std::string problem = StoreProblem();
    if (!problem.empty()) {
      err << "orvane-render: " << problem << "\n"
          << "orvane-render: use --defaults to draw without the settings store\n";
      return kExitError;
    }
    if (!options.surface.empty()) {
      if (ReadSurface(options.surface, p) != 0) {
        err << "orvane-render: no surface named \"" << options.surface
            << "\" in the library (see --list-surfaces)\n";
        return kExitError;
      }
    } else {
      // The current surface as the dialog opens on it: a name the library lacks shows
      // the defaults.
      ReadSurface(GetCurrentSurface(), p);
    }
  }
  for (const auto& change : options.changes) change(p);
  const std::string problem = CheckPlotParameters(p);
  if (!problem.empty()) {
    err << "orvane-render: " << problem << "\n";
    return kExitError;
  }
  return kExitOk;
}

int Render(const RenderOptions& options, const std::string& programDir, bool progress,
           std::ostream& err) {
  PlotParameters p;
  if (int rc = GatherParameters(options, programDir, p, err); rc != kExitOk) return rc;

  auto equation = std::make_unique<CEquation>();
  equation->StatusText[0] = '\0';
  if (equation->LoadProgram(p.PlotEquation.c_str(), p.C1.c_str(), p.C2.c_str(), p.C3.c_str(),
                            p.C4.c_str(), p.C5.c_str(), p.C6.c_str(), p.C7.c_str(),
                            p.C8.c_str()) != 0) {
    err << "orvane-render: " << equation->StatusText << "\n";
    return kExitError;
  }
  if (int rc = CheckOutputs(options, err); rc != kExitOk) return rc;
  if (p.XMin > p.XMax || p.YMin > p.YMax || p.ZMin > p.ZMax)
    err << "orvane-render: warning: a minimum of the box is above its maximum; the box -1 to 1 is "
           "drawn\n";

  TempMetaFile metaFile;
  ImagePlotTarget target(QSize(options.width, options.height));
  int plotResult = 0;
  const char* status = "";
  {
    CViewPlot plot(equation.release());
    SetUpViewPlot(plot, p, options.width, options.height, metaFile.path());
    plot.EngineOptions = options.engine;
    plot.AttachView(&target);
    if (progress)
      plot.PlaneDone = [&err](unsigned done, unsigned total) { ShowProgress(err, done, total); };
    plot.StopRequested = [] { return gStopSignal != 0; };
    StopSignals stopSignals;
    plotResult = plot.Plot();
    status = plot.PlotStatus != nullptr ? plot.PlotStatus : "";
    if (progress && plot.GridPlanes > 0 && (plotResult == 0 || gStopSignal != 0)) err << "\n";
  }
  if (plotResult != 0) {
    if (status[0] != '\0') {
      err << "orvane-render: " << status << "\n";
      return kExitError;
    }
    err << "orvane-render: stopped; nothing was written\n";
    return kExitInterrupted;
  }
  if (!options.metaFile.empty()) {
    QByteArray bytes;
    if (!ReadBytes(metaFile.path(), bytes)) {
      err << "orvane-render: the plot metafile could not be made in " << PrivateTempFolder()
          << "\n";
      return kExitError;
    }
    std::string problem = WriteBytes(options.metaFile, bytes);
    if (!problem.empty()) {
      err << "orvane-render: cannot write " << options.metaFile << ": " << problem << "\n";
      return kExitError;
    }
  }
  return WritePictures(options, target.Image(), metaFile.path(), err);
}

// The turntable: one ordinary render per frame, each with its own ZRotate and PNG
// file, so that every frame is exactly the picture a single render with that angle
// gives. Stops at the first frame that fails or is stopped; the frames written before
// it stay.
int RenderFrames(const RenderOptions& options, const std::string& programDir, bool progress,
                 std::ostream& err) {
  for (unsigned k = 0; k < options.frames; ++k) {
    RenderOptions frame = options;
    frame.framePattern.clear();
    frame.pngFile = FrameFileName(options.framePattern, k);
    // From the angle of the record, not by repeated addition: frame k is the same
    // whatever the number of frames before it.
    const double turn = options.turnDegrees * k / options.frames;
    frame.changes.push_back([turn](PlotParameters& p) { p.ZRotate = p.ZRotate + turn; });
    const int rc = Render(frame, programDir, progress, err);
    if (rc != kExitOk) {
      if (k > 0) err << "orvane-render: " << k << " of " << options.frames << " frames written\n";
      return rc;
    }
    if (progress)
      err << "frame " << k + 1 << "/" << options.frames << ": " << frame.pngFile << "\n";
  }
  return kExitOk;
}

int Replay(const RenderOptions& options, std::ostream& err) {
  if (int rc = CheckOutputs(options, err); rc != kExitOk) return rc;
  const QSize size(options.width, options.height);
  ImagePlotTarget target(size);  // white, as an erased window
  QPainter* painter = target.AcquirePainter();
  const int rc = ReplayMetaFile(options.actionArgument, *painter, size);
  target.ReleasePainter(painter);
  if (rc != 0) {
    err << "orvane-render: " << options.actionArgument
        << " cannot be read or is no plot metafile\n";
    return kExitError;
  }
  return WritePictures(options, target.Image(), options.actionArgument, err);
}

}  // namespace

int RunRender(const RenderOptions& options, const std::string& programDir, bool progress,
              std::ostream& out, std::ostream& err) {
  using Action = RenderOptions::Action;
  switch (options.action) {
    case Action::ImportReg:
      return ImportRegCommand(options.actionArgument, out, err);
    case Action::ExportReg:
      return ExportRegCommand(options.actionArgument, out, err);
    case Action::ListSurfaces:
      return ListSurfacesCommand(out, err);
    case Action::ShowSurface:
      return ShowSurfaceCommand(options.actionArgument, out, err);
    case Action::Replay:
      return Replay(options, err);
    case Action::Render:
      if (!options.framePattern.empty()) return RenderFrames(options, programDir, progress, err);
      return Render(options, programDir, progress, err);
    case Action::Help:
    case Action::Version:
      break;
  }
  return kExitOk;
}
