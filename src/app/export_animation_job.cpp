/*
 * Runs on the dialog's worker thread and turns a job into files: each pass of the loop derives one
 * frame's record, draws it and hands the picture to a writer that hides whether a video or a PNG
 * series is being made. The stop flag and the progress count are all it shares with the dialog
 * while it runs. Its files are left beside their final names, and the job's own two methods later
 * put them in place or drop them, once the worker is done.
 */
#include "app/export_animation_job.h"

#include <QImage>

#include <algorithm>
#include <cstdint>

#include "view/png_encoder.h"

std::string AnimationJob::Commit() {
  std::vector<OutputFile*> all;
  for (OutputFile& file : files) all.push_back(&file);
  return OutputFile::CommitAll(all);
}

void AnimationJob::Abandon() {
  for (OutputFile& file : files) file.Abandon();
}

namespace {

// Writes one frame's picture: the next frame of the video, or frame k's PNG file.
class FrameWriter {
 public:
  // Only a reference is kept, so the job must outlive the writer.
  explicit FrameWriter(AnimationJob& job) : job_(job) {}

  std::string Open() {
#if ORVANE_WITH_VIDEO
    // A video job has its one file at the front of files, and it must be open by now; PNG files
    // are opened one by one in Add.
    if (job_.kind != CExportAnimationDlg::Kind::PngFrames)
      return video_.Open(job_.files.front().WorkFile(), job_.video);
#endif
    return "";
  }
  std::string Add(const QImage& picture, unsigned k) {
#if ORVANE_WITH_VIDEO
    if (job_.kind != CExportAnimationDlg::Kind::PngFrames) {
      // The encoder is handed 32-bit pixels, so another format is converted first. A picture
      // already in RGB32 is only shared by QImage, not copied, and the row length goes along as
      // the stride.
      const QImage pixels = picture.format() == QImage::Format_RGB32
                                ? picture
                                : picture.convertToFormat(QImage::Format_RGB32);
      return video_.AddFrame(reinterpret_cast<const std::uint32_t*>(pixels.constBits()),
                             static_cast<std::size_t>(pixels.bytesPerLine()));
    }
#endif
    const std::string bytes = EncodePng(picture, job_.picture.shading.engine.threads);
    if (bytes.empty()) return "the PNG could not be encoded (not enough memory?)";
    // k indexes files and paths alike, so both need an entry for each frame of the motion.
    OutputFile& file = job_.files[k];
    if (std::string problem = file.Open(job_.paths[k]); !problem.empty())
      return job_.paths[k] + ": " + problem;
    file.Write(bytes.data(), bytes.size());
    if (std::string problem = file.Finish(); !problem.empty())
      return job_.paths[k] + ": " + problem;
    return "";
  }
  std::string Finish() {
#if ORVANE_WITH_VIDEO
    if (job_.kind != CExportAnimationDlg::Kind::PngFrames) return video_.Finish();
#endif
    return "";
  }

 private:
  AnimationJob& job_;
#if ORVANE_WITH_VIDEO
  VideoWriter video_;
#endif
};

}  // namespace

std::string WriteAnimation(AnimationJob& job, const std::atomic<bool>& stop,
                           std::atomic<unsigned>& permille) {
  FrameWriter writer(job);
  if (std::string problem = writer.Open(); !problem.empty()) return problem;
  const unsigned frames = job.motion.frames;
  const bool shades = Shades(job.picture.style);
  for (unsigned k = 0; k < frames; ++k) {
    if (stop) return kAnimationStopped;
    PlotParameters p;
    if (std::string problem = FrameRecord(job.parameters, job.motion, k, p); !problem.empty())
      return "frame " + std::to_string(k) + ": " + problem;
    // The sections are the first half of a shaded frame's work, the shading the second.
    auto report = [&permille, frames, k](double part) {
      // With 4 frames, half of frame 1 gives (1 + 0.5) / 4 = 0.375, stored as 375.
      const double whole = (k + std::clamp(part, 0.0, 1.0)) / frames;
      permille = static_cast<unsigned>(whole * 1000);
    };
    FramePictureOptions options = job.picture;
    options.shading.stop = [&stop] { return stop.load(); };
    options.planeDone = [&report, shades](unsigned done, unsigned total) {
      // The factor comes first, which keeps the division in doubles: plane 3 of 4 reports 0.375 of
      // a shaded frame, 0.75 of an unshaded one.
      if (total > 0) report((shades ? 0.5 : 1.0) * done / total);
    };
    options.shading.progress = [&report](unsigned done, unsigned total) {
      if (total > 0) report(0.5 + 0.5 * done / total);
    };
    QImage picture;
    std::string status;
    if (RenderFramePicture(p, job.size, options, picture, status) != 0) {
      // A stopped drawing also comes back as a failure, so stop is looked at first, or a cancel
      // would read as a broken frame.
      if (stop) return kAnimationStopped;
      return "frame " + std::to_string(k) + ": " +
             (status.empty() ? std::string("the picture could not be drawn") : status);
    }
    if (std::string problem = writer.Add(picture, k); !problem.empty()) return problem;
    report(1);
  }
  // Catches a stop set during the last frame, before the video is finished.
  if (stop) return kAnimationStopped;
  return writer.Finish();
}
