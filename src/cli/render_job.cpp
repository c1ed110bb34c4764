#include "cli/render_job.h"

#include <QPainter>

#include <new>
#include <ostream>

#include "cli/render_frames.h"
#include "cli/render_outputs.h"
#include "cli/render_picture.h"
#include "cli/stop_signals.h"
#include "cli/store_commands.h"
#include "common/exit_codes.h"
#include "view/image_plot_target.h"
#include "view/meta_file_reader.h"
#include "view/meta_file_replay.h"

namespace {

using namespace render_job;

int Replay(const RenderOptions& options, std::ostream& err) {
  StopSignals stopSignals;
  // Looked at first: anything but a regular plot file of a size we open is refused
  // before an output is touched (a FIFO would otherwise hold the run in open()).
  {
    MetaFileReader probe;
    if (probe.Open(options.actionArgument, kMaxPlotFileBytes) != 0) {
      err << "orvane-render: " << probe.Problem() << "\n";
      return kExitError;
    }
  }
  if (int rc = CheckOutputsApart(OutputNames(options), options.actionArgument, err); rc != kExitOk)
    return rc;
  Outputs outputs;
  if (int rc = OpenOutputs(options, outputs, err); rc != kExitOk) return rc;
  const QSize size(options.width, options.height);
  ImagePlotTarget target(size);  // white, as an erased window
  if (!ImageReady(target, options, err)) return kExitError;
  QPainter* painter = target.AcquirePainter();
  const int rc =
      ReplayMetaFile(options.actionArgument, *painter, size, [] { return gStopSignal != 0; });
  target.ReleasePainter(painter);
  if (gStopSignal != 0) {
    err << "orvane-render: stopped; nothing was written\n";
    return kExitInterrupted;
  }
  if (rc != 0) {
    err << "orvane-render: " << options.actionArgument
        << " cannot be read or is no plot metafile\n";
    return kExitError;
  }
  return WriteOutputs(options, outputs, target.Image(), options.actionArgument, false, false, err);
}

}  // namespace

namespace {

int RunAction(const RenderOptions& options, const std::string& programDir, bool progress,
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
    case Action::RestoreSurface:
      return RestoreSurfaceCommand(options.actionArgument, out, err);
    case Action::Replay:
      return Replay(options, err);
    case Action::Render:
      if (!options.framePattern.empty() || !options.videoFile.empty())
        return RenderFrames(options, programDir, progress, err);
      return Render(options, programDir, progress, err);
    case Action::Help:
    case Action::Version:
      break;
  }
  return kExitOk;
}

}  // namespace

int RunRender(const RenderOptions& options, const std::string& programDir, bool progress,
              std::ostream& out, std::ostream& err) {
  // The large blocks are asked for first and refused with their own messages; this is
  // for whatever fails after them. The outputs not yet committed are removed on the way.
  try {
    return RunAction(options, programDir, progress, out, err);
  } catch (const std::bad_alloc&) {
    if (progress) err << '\n';
    err << "orvane-render: not enough memory to finish; nothing was written\n";
    return kExitError;
  }
}
