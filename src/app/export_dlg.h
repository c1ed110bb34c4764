#pragma once

#include <QDialog>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "settings/plot_parameters.h"

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSaveFile;
class QSpinBox;
class QTimer;
class QWidget;

// File / Export...: the active view's picture as PNG, SVG or the plot metafile, or its
// surface as a mesh (STL, OBJ, PLY) or as section sheets (SVG in millimetres).
//
// States: idle (choose and Export), working (a mesh or sheets being made on a worker
// thread: the progress bar moves, Cancel stops it, nothing else can be changed), idle
// again with the outcome in the status line. A picture is written at once by the
// view's own save (SavePicture). Closing the dialog while it works stops the work and
// waits for the worker; nothing half made is written, and a file that was there stays.
class CExportDlg : public QDialog {
 public:
  enum class Kind { Png, Svg, MetaFile, Stl, Obj, Ply, Sheets, ThreeMf, SheetsDxf };
  // Writes the view's picture of kind Png, Svg or MetaFile to the file; returns "" or the
  // problem.
  using SavePicture = std::function<QString(Kind kind, const QString& file)>;

  CExportDlg(QWidget* parent, const PlotParameters& parameters, SavePicture savePicture);
  ~CExportDlg() override;

  // The controls, for tests and for the look.
  QComboBox* Format() const { return format_; }
  QLineEdit* FileName() const { return file_; }
  QSpinBox* Cells() const { return cells_; }
  QComboBox* Solid() const { return solid_; }
  QDoubleSpinBox* Thickness() const { return thickness_; }
  QDoubleSpinBox* SheetScale() const { return scale_; }
  QDoubleSpinBox* MeshScale() const { return meshScale_; }
  QComboBox* SheetAxisBox() const { return axis_; }
  QProgressBar* Progress() const { return progress_; }
  QPushButton* ExportButton() const { return export_; }
  QPushButton* CancelButton() const { return cancel_; }
  QLabel* Status() const { return status_; }
  bool Working() const { return worker_.joinable(); }

  Kind CurrentKind() const;
  // Fills an empty file name with base and the suffix of the chosen format, as the Save
  // dialog suggests the surface's name; a later change of format keeps the base.
  void SuggestFileName(const QString& base);

 protected:
  void reject() override;

 private:
  void OnFormatChanged();
  void OnBrowse();
  void OnExport();
  void OnTick();
  void Finish();
  // The worker's part of a mesh or sheets export: builds it, writes it into file, and
  // returns the outcome line.
  struct SolidJob;
  QString RunSolidJob(const SolidJob& job, QSaveFile& file);

  PlotParameters parameters_;
  SavePicture savePicture_;
  QComboBox* format_;
  QLineEdit* file_;
  QPushButton* browse_;
  QSpinBox* cells_;
  QComboBox* solid_;
  QDoubleSpinBox* thickness_;
  QDoubleSpinBox* scale_;
  QDoubleSpinBox* meshScale_;
  QComboBox* axis_;
  QWidget* solidOptions_;
  QProgressBar* progress_;
  QLabel* status_;
  QPushButton* export_;
  QPushButton* cancel_;
  QTimer* timer_;

  // Shared with the worker: it writes progress and the outcome, the dialog reads them on
  // its timer; stop goes the other way.
  std::thread worker_;
  std::atomic<bool> stop_{false};
  std::atomic<unsigned> done_{0}, total_{0};
  std::atomic<bool> finished_{false};
  QString outcome_;  // written by the worker before finished_, read after
  // The file being written: made by OnExport, written by the worker, and committed or
  // dropped by Finish.
  std::unique_ptr<QSaveFile> saving_;
};
