/*
 * Runs one plot from the options to its results. The record is gathered and checked, its equation
 * compiled and the outputs opened before the long computations begin. The section plot is then
 * drawn into an image, and recorded as a metafile if an output needs that, and a shaded style is
 * worked in afterwards. Render drives the steps and passes the picture to a single frame file, to
 * a sink or to the run's own outputs, or skips it when only a mesh or sheets are wanted. A step
 * that fails returns its exit code and ends the run.
 */
#include "cli/render_picture.h"

#include <cstring>
#include <memory>
#include <ostream>

#include "cli/refusal_text.h"
#include "cli/render_outputs.h"
#include "cli/render_solid.h"
#include "cli/stop_signals.h"
#include "common/exit_codes.h"
#include "expression/equation.h"
#include "settings/first_run.h"
#include "settings/registry.h"
#include "settings/surface_library.h"
#include "view/animation_frames.h"
#include "view/image_plot_target.h"
#include "view/plot_setup.h"
#include "view/view_plot.h"

namespace render_job {

int GatherParameters(const RenderOptions& options, const std::string& programDir, PlotParameters& p,
                     std::ostream& err) {
  // Nothing of the caller's earlier record survives; with --defaults this is the record that the
  // changes are applied to.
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
      // A surface asked for by name must exist, unlike the current surface below, where the result
      // is ignored.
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
  // Applied before the check, so a change can bring a stored value back within its limits, and of
  // two changes to one field the later wins.
  for (const auto& change : options.changes) change(p);
  const std::string problem = CheckPlotParameters(p);
  if (!problem.empty()) {
    err << "orvane-render: " << problem << "\n";
    return kExitError;
  }
  return kExitOk;
}

// --style comes first, then --defaults, which must answer without opening the store, and last the
// style kept with the surface.
PictureStyle StyleOf(const RenderOptions& options) {
  if (options.styleGiven) return options.style;
  if (options.useDefaults) return PictureStyle::Sections;
  return ReadPictureStyle(options.surface.empty() ? GetCurrentSurface() : options.surface);
}

int Shade(const RenderOptions& options, const PlotParameters& p, PictureStyle style, bool progress,
          QImage& picture, QImage& shading, std::ostream& err) {
  ShadedRenderOptions o;
  o.engine = options.engine;
  o.raysPerSide = 2;
  o.cutFaces = options.cutFaces;
  o.stop = [] { return gStopSignal != 0; };
  if (progress)
    o.progress = [&err](unsigned done, unsigned total) { ShowCount(err, done, total, "tiles"); };
  std::string status;
  // The picture goes in with the section lines and comes back shaded. The shading is also returned
  // by itself, for the SVG, which draws the lines over it.
  const int rc = ShadeOverSections(p, QSize(options.width, options.height), style, o, picture,
                                   picture, shading, status);
  // The tiles' bar ends once the shading is done, whatever follows it.
  if (progress && (rc == 0 || gStopSignal != 0 || status == kLinesNotDrawn)) err << "\n";
  // A failure with a status text is an error; one without is taken as a stop by signal.
  if (rc != 0) {
    if (!status.empty()) {
      err << "orvane-render: " << status << "\n";
      return kExitError;
    }
    err << "orvane-render: stopped; nothing was written\n";
    return kExitInterrupted;
  }
  return kExitOk;
}

// With neither frame nor sink this is a complete run that opens and writes its own files. A frame
// is a file the caller has opened and will put in place; a sink takes the finished picture
// instead.
int Render(const RenderOptions& options, const std::string& programDir, bool progress,
           std::ostream& err, OutputFile* frame, bool warn, const FrameSink* sink) {
  PlotParameters p;
  if (int rc = GatherParameters(options, programDir, p, err); rc != kExitOk) return rc;

  // Held by pointer because the plot takes it over further down.
  auto equation = std::make_unique<CEquation>();
  equation->StatusText[0] = '\0';
  if (p.Compile(*equation) != 0) {
    err << "orvane-render: " << equation->StatusText << "\n";
    return kExitError;
  }
  // What compiles but is very likely a mistake: said, and drawn as compiled.
  for (int i = 0; warn && i < equation->WarningCount; ++i)
    err << "orvane-render: warning: " << equation->Warnings[i] << "\n";
  // From here to the end a stop signal cleans up: declared first, so restored last.
  StopSignals stopSignals;
  // Stays unopened for a frame or a sink, whose destination belongs to the caller.
  Outputs outputs;
  if (frame == nullptr && sink == nullptr) {
    if (int rc = CheckOutputsApart(OutputNames(options), "", err); rc != kExitOk) return rc;
    if (int rc = OpenOutputs(options, outputs, err); rc != kExitOk) return rc;
  }
  // Only a warning: the run goes on. Equal limits do not count as reversed.
  if (p.XMin > p.XMax || p.YMin > p.YMax || p.ZMin > p.ZMax)
    err << "orvane-render: warning: a minimum of the box is above its maximum; the box -1 to 1 is "
           "drawn\n";

  // Computed before the picture but written after it, so a picture that fails or is stopped leaves
  // no mesh or sheet files behind.
  SolidOutputs solid;
  const bool wantsSolid = options.WantsMesh() || options.WantsSheets();
  if (wantsSolid) {
    if (int rc = ComputeSolid(options, p, *equation, progress, solid, err); rc != kExitOk)
      return rc;
  }
  // With --surface Ring the title is "Ring: F = " and the equation; without a name it starts at "F
  // = ".
  const std::string title =
      (options.surface.empty() ? std::string() : options.surface + ": ") + "F = " + p.PlotEquation;
  // The sink is asked about as well, since a picture meant for it need not have a file name in the
  // options.
  if (!options.WantsPicture() && sink == nullptr)
    return WriteSolid(options, outputs, solid, title, err);

  ImagePlotTarget target(QSize(options.width, options.height));
  if (!ImageReady(target, options, err)) return kExitError;
  if (p.ShowAxis != 0 && !FontsReady(options, err)) return kExitError;
  Recording recording;
  // An empty WorkFile means that the output cannot be recorded into directly, so a temporary file
  // takes its place and WriteOutputs copies it over.
  recording.wanted = !options.metaFile.empty() || !options.svgFile.empty();
  recording.direct = !options.metaFile.empty() && !outputs.meta.WorkFile().empty();
  if (recording.direct) {
    recording.path = outputs.meta.WorkFile();
  } else if (recording.wanted) {
    recording.temp = std::make_unique<TempMetaFile>(true);
    recording.path = recording.temp->path();
  }
  if (recording.wanted && recording.path.empty()) {
    err << "orvane-render: no temporary file for the plot metafile can be made (tried "
        << TempFoldersTried() << "); set TMPDIR to a folder you can write\n";
    return kExitError;
  }
  int plotResult = 0;
  int metaError = 0;
  const char* status = "";
  {
    // release leaves equation null, so whatever reads it, such as ComputeSolid, has to come before
    // this line. The block ends the plot's life before its metafile is read back.
    CViewPlot plot(equation.release());
    SetUpViewPlot(plot, p, options.width, options.height, recording.path);
    plot.EngineOptions = options.engine;
    plot.AttachView(&target);
    if (progress)
      plot.PlaneDone = [&err](unsigned done, unsigned total) {
        ShowCount(err, done, total, "planes");
      };
    plot.StopRequested = [] { return gStopSignal != 0; };
    plotResult = plot.Plot();
    status = plot.PlotStatus != nullptr ? plot.PlotStatus : "";
    metaError = plot.MetaFileError;
    // ShowCount leaves the cursor on the bar's line; it is ended here so that later messages start
    // on a line of their own.
    if (progress && plot.GridPlanes > 0 && (plotResult == 0 || gStopSignal != 0)) err << "\n";
  }
  // As in Shade, a status text marks a refusal and an empty one a stop. ExplainRefusal may add a
  // second line that gives the reason.
  if (plotResult != 0) {
    if (status[0] != '\0') {
      err << "orvane-render: " << status << "\n";
      const std::string why = ExplainRefusal(p, status);
      if (!why.empty()) err << "orvane-render: " << why << "\n";
      return kExitError;
    }
    err << "orvane-render: stopped; nothing was written\n";
    return kExitInterrupted;
  }
  // Checked apart from plotResult, as the plot can succeed while its recording fails, for instance
  // on a full disk. Going on would deliver or replay an incomplete metafile.
  if (recording.wanted && metaError != 0) {
    if (recording.direct) {
      err << "orvane-render: cannot write " << options.metaFile << ": " << std::strerror(metaError)
          << "\n";
      return kExitError;
    }
    err << "orvane-render: the plot metafile " << recording.path << " could not be written ("
        << std::strerror(metaError) << "); free space in " << FolderOf(recording.path)
        << " or set TMPDIR to another folder\n";
    return kExitError;
  }
  const PictureStyle style = StyleOf(options);
  // Copies of a QImage share their pixels until one is changed, so this costs little when no
  // shading follows.
  QImage shading, picture = target.Image();
  if (Shades(style)) {
    if (int rc = Shade(options, p, style, progress, picture, shading, err); rc != kExitOk)
      return rc;
  }
  // The file is finished but not put in place. A stop returns without a message here, as it does
  // for the sink.
  if (frame != nullptr) {
    if (gStopSignal != 0) return kExitInterrupted;
    return WritePng(*frame, picture, options.engine.threads, options.pngFile, err, true);
  }
  if (sink != nullptr) {
    if (gStopSignal != 0) return kExitInterrupted;
    if (const std::string problem = (*sink)(picture); !problem.empty()) {
      err << "orvane-render: cannot write " << options.videoFile << ": " << problem << "\n";
      return kExitError;
    }
    return kExitOk;
  }
  // Only a shading style passes an underlay, and only the purely shaded one drops the section
  // lines from the SVG. The mesh and the sheets follow only if all of this succeeded.
  if (int rc = WriteOutputs(options, outputs, picture, recording.path, recording.wanted,
                            recording.direct, err, Shades(style) ? &shading : nullptr,
                            style != PictureStyle::Shaded);
      rc != kExitOk || !wantsSolid)
    return rc;
  return WriteSolid(options, outputs, solid, title, err);
}

}  // namespace render_job
