#pragma once

#include <QDialog>
#include <QSize>
#include <QString>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "plot/plot_engine.h"
#include "settings/constant_limits.h"
#include "settings/picture_style.h"
#include "settings/plot_parameters.h"

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTimer;
class QWidget;
struct AnimationJob;

// File / Export Animation...: the active view's surface as a video file (MP4, WebM or
// GIF), or as a series of PNG files, turned about the z axis or with one constant running
// through a range. Each frame is the picture the view draws for its record, in the chosen
// picture style (the view's own at first), made as orvane-render makes a turntable's
// frames (RenderFramePicture), and a constant's values are the decimals a user would type
// (FrameConstantText).
//
// States: idle (choose and Export), working (the frames drawn and encoded on a worker
// thread: the bar counts the frames and the work within each, Cancel stops the worker at
// its next plane or tile, nothing else can be changed), idle again with the outcome in
// the status line. Every file is written to a new file beside its name and put in place
// only when all is whole and not cancelled, on this thread: a cancel or a failure leaves
// the files of those names as they were. Escape or closing the window while it works is
// Cancel; the dialog's end stops the work and waits for it.
class CExportAnimationDlg : public QDialog {
 public:
  enum class Motion { Turn, Constant };
  enum class Kind { Mp4, Webm, Gif, PngFrames };

  // ranges: the constants' slider ranges kept with the surface, the first choice of a
  // constant's range; size: the view's client size, the first choice of the frames'.
  CExportAnimationDlg(QWidget* parent, const PlotParameters& parameters,
                      const ConstantLimits& ranges, QSize size, PictureStyle style, bool cutFaces,
                      const PlotEngineOptions& engine);
  ~CExportAnimationDlg() override;

  // The controls, for tests and for the look.
  QComboBox* MotionChoice() const { return motion_; }
  QDoubleSpinBox* TurnDegrees() const { return turn_; }
  QComboBox* ConstantChoice() const { return constant_; }
  QLineEdit* From() const { return from_; }
  QLineEdit* To() const { return to_; }
  QSpinBox* Frames() const { return frames_; }
  QSpinBox* Fps() const { return fps_; }
  QSpinBox* FrameWidth() const { return width_; }
  QSpinBox* FrameHeight() const { return height_; }
  QComboBox* StyleChoice() const { return style_; }
  QComboBox* Format() const { return format_; }
  QLineEdit* FileName() const { return file_; }
  QProgressBar* Progress() const { return progress_; }
  QPushButton* ExportButton() const { return export_; }
  QPushButton* CancelButton() const { return cancel_; }
  QLabel* Status() const { return status_; }
  bool Working() const { return worker_.joinable(); }
  Kind CurrentKind() const;

  // Fills an empty file name with base and the suffix of the chosen format.
  void SuggestFileName(const QString& base);
  // The name of frame k of the PNG frames of name ("Torus.png": "Torus-0000.png").
  static QString FrameName(const QString& name, unsigned k);

 protected:
  void reject() override;

 private:
  void OnMotionChanged();
  void OnConstantChanged();
  void OnFormatChanged();
  void OnBrowse();
  void OnExport();
  // The job of the dialog's choices, or false with the refusal in the status line.
  bool MakeJob(AnimationJob& job, QString& name);
  void OnTick();
  void Finish();
  void SetWorking(bool working);

  PlotParameters parameters_;
  ConstantLimits ranges_;
  PlotEngineOptions engine_;
  bool cutFaces_;
  QComboBox* motion_;
  QDoubleSpinBox* turn_;
  QComboBox* constant_;
  QLineEdit* from_;
  QLineEdit* to_;
  QWidget* turnRow_;
  QWidget* constantRow_;
  QSpinBox* frames_;
  QSpinBox* fps_;
  QSpinBox* width_;
  QSpinBox* height_;
  QComboBox* style_;
  QComboBox* format_;
  QLineEdit* file_;
  QPushButton* browse_;
  QProgressBar* progress_;
  QLabel* status_;
  QPushButton* export_;
  QPushButton* cancel_;
  QTimer* timer_;

  // Shared with the worker: it writes progress (thousandths of the whole) and the
  // outcome, the dialog reads them on its timer; stop goes the other way.
  std::thread worker_;
  std::atomic<bool> stop_{false};
  std::atomic<unsigned> permille_{0};
  std::atomic<bool> finished_{false};
  std::string problem_;  // written by the worker before finished_, read after
  QString name_;         // the file or the first frame, for the outcome
  // The files being written: opened by OnExport, written by the worker, committed or
  // dropped by Finish.
  std::unique_ptr<AnimationJob> job_;
};
