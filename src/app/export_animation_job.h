#pragma once

#include <QSize>

#include <atomic>
#include <string>
#include <vector>

#include "app/export_animation_dlg.h"
#include "common/temp_name.h"
#include "settings/plot_parameters.h"
#include "view/animation_frames.h"
#if ORVANE_WITH_VIDEO
#include "video/video_writer.h"
#endif

// What Export Animation's worker makes: the frames of a record in a motion and a style,
// into one video or one PNG file a frame. Everything is copied in before the worker
// starts; the names are checked by the dialog, the files written beside them by the
// worker, and put in place or dropped by the dialog once the worker is done.
struct AnimationJob {
  PlotParameters parameters;
  AnimationMotion motion;
  FramePictureOptions picture;
  QSize size;
  CExportAnimationDlg::Kind kind = CExportAnimationDlg::Kind::PngFrames;
#if ORVANE_WITH_VIDEO
  VideoSettings video;
#endif
  // The video, opened by the dialog; or the frames in order, each opened by the worker
  // just before it is written (and closed when whole), so that a thousand frames never
  // hold a thousand open files.
  std::vector<OutputFile> files;
  std::vector<std::string> paths;  // the names of files

  // Puts every file in place together (all or none); "" or the problem.
  std::string Commit();
  // Removes the new files; the old files of those names stay as they were.
  void Abandon();
};

// The outcome of a stopped job.
inline constexpr char kAnimationStopped[] = "stopped";

// Draws and writes every frame of job; "" when every file is whole beside its name, else
// what went wrong (kAnimationStopped when stop was set). permille counts the work done,
// in thousandths: the frames, and the planes and tiles within the frame being drawn.
std::string WriteAnimation(AnimationJob& job, const std::atomic<bool>& stop,
                           std::atomic<unsigned>& permille);
