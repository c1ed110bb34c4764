#include "cli/render_frames.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <vector>

#include "cli/refusal_text.h"
#include "cli/render_outputs.h"
#include "cli/render_picture.h"
#include "cli/stop_signals.h"
#include "common/exit_codes.h"
#include "common/text.h"
#include "settings/constant_limits.h"
#include "settings/registry.h"
#include "settings/surface_library.h"
#include "view/animation_frames.h"
#if ORVANE_WITH_VIDEO
#include "video/video_writer.h"
#endif

namespace render_job {

namespace {

// --animate Ck alone: the range the Constants panel keeps with the surface.
int TakeStoredRange(RenderOptions& options, const char* constant, std::ostream& err) {
  if (options.useDefaults) {
    err << "orvane-render: --animate " << constant
        << " takes its range from a surface of the library; with --defaults give " << constant
        << "=A..B\n";
    return kExitError;
  }
  const std::string surface = options.surface.empty() ? GetCurrentSurface() : options.surface;
  ConstantLimits limits;
  ReadConstantLimits(surface, limits);
  const auto index = static_cast<size_t>(options.animateIndex);
  if (!limits.Stored[index]) {
    err << "orvane-render: the surface " << surface << " keeps no range for " << constant
        << "; give --animate " << constant << "=A..B\n";
    return kExitError;
  }
  options.animateFrom = limits.Min[index];
  options.animateTo = limits.Max[index];
  // The stored numbers as the decimals they were typed as, for the steps between them.
  options.animateFromText = ShortestRealText(limits.Min[index]);
  options.animateToText = ShortestRealText(limits.Max[index]);
  return kExitOk;
}

// Each frame's name, turn and constant text, checked before the first is drawn.
int CheckFrames(const RenderOptions& options, const PlotParameters& p,
                const AnimationMotion& motion, std::string PlotParameters::*constantField,
                std::vector<std::string>& names, std::vector<double>& turns,
                std::vector<std::string>& values, std::ostream& err) {
  const bool video = !options.videoFile.empty();
  for (unsigned k = 0; k < options.frames; ++k) {
    names[k] = video ? options.videoFile : FrameFileName(options.framePattern, k);
    turns[k] = FrameTurn(motion, k);
    PlotParameters turned = p;
    turned.ZRotate = p.ZRotate + turns[k];
    if (!(std::fabs(turned.ZRotate) <= kMaxAngle)) {
      err << "orvane-render: frame " << k << " (" << names[k] << "): " << ExplainRefusal(turned, "")
          << "; no frame was written\n";
      return kExitError;
    }
    if (constantField != nullptr) {
      values[k] = FrameConstantText(motion, k);
      if (values[k].empty()) {
        err << "orvane-render: --animate: the value " << options.AnimatedValue(k) << " of frame "
            << k << " needs more digits than a number of an equation may have; no frame was "
            << "written\n";
        return kExitError;
      }
    }
    OutputFile probe;
    if (const std::string problem = video ? std::string() : probe.Open(names[k]);
        !problem.empty()) {
      err << "orvane-render: cannot write frame " << k << ", " << names[k] << ": " << problem
          << "; no frame was written\n";
      return kExitError;
    }
  }
  return kExitOk;
}

// Why no frame (or no video) was written, after k of frames were drawn.
void ReportDiscarded(int rc, bool video, unsigned k, unsigned frames, std::ostream& err) {
  if (rc == kExitInterrupted)
    err << "orvane-render: stopped; ";
  else
    err << "orvane-render: ";
  if (video)
    err << "nothing was written (" << k << " of " << frames
        << " frames were drawn; the video is discarded, a file of its name was left as it "
           "was)\n";
  else
    err << "no frame was written (" << k << " of " << frames
        << " were drawn; they are discarded)\n";
}

#if ORVANE_WITH_VIDEO
// Opens the new file beside the video's name and the encoder on it; "" or the problem.
std::string OpenVideo(const RenderOptions& options, OutputFile& videoFile, VideoWriter& writer) {
  std::string problem = videoFile.Open(options.videoFile);
  if (problem.empty() && !videoFile.ReplacesFile())
    problem = "a video is written to a file, not to a pipe or a device";
  if (problem.empty()) problem = writer.Open(videoFile.WorkFile(), VideoSettingsOf(options));
  return problem;
}

// Ends the stream and puts the video in place, once every frame is in.
int FinishVideo(const RenderOptions& options, OutputFile& videoFile, VideoWriter& writer,
                std::ostream& err) {
  // The encoder's last frames can take seconds: a stop on the way discards the video.
  std::string problem = writer.Finish([] { return gStopSignal != 0; });
  if (problem == kVideoStopped || gStopSignal != 0) {
    err << "orvane-render: stopped; nothing was written (" << options.frames << " of "
        << options.frames << " frames were drawn; the video is discarded, a file of its "
        << "name was left as it was)\n";
    return kExitInterrupted;
  }
  if (problem.empty()) problem = videoFile.Commit();
  if (!problem.empty()) {
    err << "orvane-render: cannot write " << options.videoFile << ": " << problem
        << "; a file of that name was left as it was\n";
    return kExitError;
  }
  return kExitOk;
}
#endif

}  // namespace

int RenderFrames(const RenderOptions& given, const std::string& programDir, bool progress,
                 std::ostream& err) {
  StopSignals stopSignals;
  RenderOptions options = given;
  PlotParameters p;
  if (int rc = GatherParameters(options, programDir, p, err); rc != kExitOk) return rc;
  char constant[16] = "";
  std::string PlotParameters::*constantField = nullptr;
  if (options.animateIndex >= 0) {
    std::snprintf(constant, sizeof constant, "C%d", options.animateIndex + 1);
    constantField = ConstantField(options.animateIndex);
  }
  if (options.animateIndex >= 0 && options.animateStoredRange)
    if (int rc = TakeStoredRange(options, constant, err); rc != kExitOk) return rc;
  // An animation turns only when asked to; a turntable always does.
  const bool turning = options.turnGiven || options.animateIndex < 0;
  AnimationMotion motion;
  motion.frames = options.frames;
  motion.turning = turning;
  motion.turnDegrees = options.turnDegrees;
  motion.constant = options.animateIndex;
  motion.fromText = options.animateFromText;
  motion.toText = options.animateToText;
  std::vector<std::string> names(options.frames);
  std::vector<double> turns(options.frames);
  std::vector<std::string> values(options.frames);
  // The frames go into PNG files, or into one video.
  const bool video = !options.videoFile.empty();
  std::vector<std::pair<const char*, std::string>> frameNames;
  if (video) frameNames.emplace_back("--video", options.videoFile);
  for (unsigned k = 0; k < options.frames && !video; ++k)
    frameNames.emplace_back("--png-pattern", FrameFileName(options.framePattern, k));
  if (int rc = CheckOutputsApart(frameNames, "", err); rc != kExitOk) return rc;
  if (int rc = CheckFrames(options, p, motion, constantField, names, turns, values, err);
      rc != kExitOk)
    return rc;
#if ORVANE_WITH_VIDEO
  // The video is written to a new file beside its name by the writer, which encodes the
  // frames as they come, and put in place by Commit only when it is whole.
  OutputFile videoFile;
  VideoWriter writer;  // after videoFile: closed before the new file goes
  FrameSink sink = [&writer](const QImage& image) {
    const QImage pixels = image.format() == QImage::Format_RGB32
                              ? image
                              : image.convertToFormat(QImage::Format_RGB32);
    return writer.AddFrame(reinterpret_cast<const std::uint32_t*>(pixels.constBits()),
                           static_cast<std::size_t>(pixels.bytesPerLine()));
  };
  if (video)
    if (const std::string problem = OpenVideo(options, videoFile, writer); !problem.empty()) {
      err << "orvane-render: --video " << options.videoFile << ": " << problem
          << "; nothing was written\n";
      return kExitError;
    }
#else
  const FrameSink sink;
#endif
  std::vector<OutputFile> files(video ? 0 : options.frames);
  for (unsigned k = 0; k < options.frames; ++k) {
    RenderOptions frame = options;
    frame.framePattern.clear();
    frame.videoFile.clear();
    frame.pngFile = video ? std::string() : names[k];
    if (turning)
      frame.changes.push_back(
          [turn = turns[k]](PlotParameters& q) { q.ZRotate = q.ZRotate + turn; });
    if (constantField != nullptr)
      frame.changes.push_back(
          [constantField, text = values[k]](PlotParameters& q) { q.*constantField = text; });
    int rc = kExitOk;
    if (video) {
      frame.videoFile = options.videoFile;  // for the messages
      rc = Render(frame, programDir, progress, err, nullptr, k == 0, &sink);
    } else if (const std::string problem = files[k].Open(names[k]); !problem.empty()) {
      err << "orvane-render: cannot write " << names[k] << ": " << problem << "\n";
      rc = kExitError;
    } else {
      rc = Render(frame, programDir, progress, err, &files[k], k == 0);
    }
    if (rc == kExitOk && gStopSignal != 0) rc = kExitInterrupted;
    if (rc != kExitOk) {
      ReportDiscarded(rc, video, k, options.frames, err);
      return rc;  // the files made so far are removed with files
    }
    if (options.verbose) {
      // What the frame was drawn with, in the texts a user would give as options.
      err << "frame " << k << ": " << names[k];
      if (turning) err << ", Z Rotate " << ShortestRealText(p.ZRotate + turns[k]);
      if (constantField != nullptr) err << ", " << constant << " = " << values[k];
      err << "\n";
    } else if (progress) {
      err << "frame " << k + 1 << "/" << options.frames << ": " << names[k] << "\n";
    }
  }
  // A stop that came with the last frame's report still counts: nothing is put in place.
  if (gStopSignal != 0) {
    err << "orvane-render: stopped; no frame was written (" << options.frames << " of "
        << options.frames << " were drawn; they are discarded)\n";
    return kExitInterrupted;
  }
#if ORVANE_WITH_VIDEO
  if (video) return FinishVideo(options, videoFile, writer, err);
#endif
  // All together: a frame that cannot be put in place gives every name its old file back.
  std::vector<OutputFile*> all;
  for (OutputFile& file : files) all.push_back(&file);
  if (const std::string problem = OutputFile::CommitAll(all); !problem.empty()) {
    err << "orvane-render: cannot write " << problem
        << "; no frame was written, the files of those names were left as they were\n";
    return kExitError;
  }
  return kExitOk;
}

}  // namespace render_job
