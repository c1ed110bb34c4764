// The states of a plot view
// =========================
//
// A view is always in one of these states, told apart by worker_, plotIsLive_,
// PictureReady, stopped_ and opener_ (CheckState asserts the table in debug builds;
// opener_ is null in every state but OPENING):
//
//   state      worker_  plotIsLive_  PictureReady  stopped_  the window shows
//   EMPTY      null     false        0             none      nothing (the erased window)
//   OPENING    null     false        0             none      nothing: a saved metafile is
//                                                            copied, scanned and replayed
//   READY      null     false        1             none      the metafile, replayed
//   STOPPED    null     false        0             set       the metafile of a stopped
//                                                            plot: its planes so far
//   PLOTTING   set      false        0             none      pictureInProgress_, a Draw Plot
//   LIVE       set      true         0             none      pictureInProgress_, a settled
//                                                            live change or a new size
//
// Two things can wait for the running plot of PLOTTING or LIVE to stop, never both and
// only once its worker has been asked to stop (Supersede): pendingLive_, a settled live
// change that becomes the next LIVE plot, and restartPlot_ (PLOTTING only), the same
// Draw Plot again at the window's new size. The user's stop (StopPlot) drops both.
//
// Transitions, with the function that makes each:
//
//   EMPTY, READY, STOPPED -> PLOTTING  OnOptionsDrawPlot, on the dialog's OK (StartPlot).
//                                       The live exploration ends (PictureReplaced).
//   READY, STOPPED -> LIVE             DrawPictureWith, from the live exploration: a
//                                       settled drag, wheel or slide, or FollowSize when
//                                       the window's size has held at another size.
//   PLOTTING, LIVE -> READY            FinishPlot: the plot ran to its end. After a Draw
//                                       Plot the live exploration starts (PictureDrawn).
//   PLOTTING, LIVE -> STOPPED          FinishPlot: stopped by StopPlot (Esc, Cancel).
//   PLOTTING, LIVE -> EMPTY            FinishPlot: refused (with its message); StartPlot:
//                                       no thread could be started.
//   PLOTTING -> PLOTTING               FinishPlot with restartPlot_ (FollowSize asked).
//   PLOTTING, LIVE -> LIVE             FinishPlot with pendingLive_ (DrawPictureWith
//                                       asked while the plot ran).
//   EMPTY, READY, STOPPED -> READY     LoadMetaFile, RestorePicture.
//   EMPTY -> OPENING                   StartLoadMetaFile (the file passed the checks
//                                       that need no reading).
//   OPENING -> READY                   PollOpen: copied, scanned, replayed (FinishOpen).
//   OPENING -> EMPTY                   PollOpen: the copy failed, or StopOpen (Esc,
//                                       Cancel) stopped it (FinishOpen).
//   RestorePicture -> STOPPED          a stopped plot kept from an earlier run.
//   any -> gone                        ~COrvaneView: a running worker is abandoned
//                                       (plot_worker.cpp, rule 7).
//
// While opener_ runs a step the view neither reads nor writes its metafile (the opener
// renames the copy over it), so Draw Plot and Resize Window wait, as while it plots.
//
// Every state keeps the rules of plot_worker.cpp: while worker_ is set the view never
// reads the metafile and never touches the plotter (rule 1: the worker owns it, and
// PlotWorker asserts so in debug builds); pictureInProgress_ is a copy of the worker's
// published picture, null while no worker runs.
#include "app/orvane_view.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QSaveFile>
#include <QScreen>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdio>

#include "app/export_dlg.h"
#include "app/file_dialogs.h"
#include "app/getting_started_dlg.h"
#include "app/hidden_line_dlg.h"
#include "app/introduction_dlg.h"
#include "app/orvane_app.h"
#include "app/orvane_doc.h"
#include "app/plot_parameters_help_dlg.h"
#include "app/plot_progress.h"
#include "app/resize_dlg.h"
#include "app/source_code_dlg.h"
#include "app/tips_dlg.h"
#include "common/temp_name.h"
#include "dialogs/message_box.h"
#include "expression/equation.h"
#include "resources/resource.h"
#include "settings/plot_parameters.h"
#include "settings/registry.h"
#include "settings/surface_library.h"
#include "settings_dialogs/plot_parameters_dlg.h"
#include "view/meta_file_reader.h"
#include "view/meta_file_replay.h"
#include "view/meta_file_svg.h"
#include "view/plot_canvas.h"
#include "view/plot_file_opener.h"
#include "view/plot_setup.h"
#include "view/plot_worker.h"
#include "view/png_encoder.h"
#include "view/view_plot.h"

namespace {

// Messages, each with what causes it.
// Copy while the clipboard cannot take an image (or of a view with no client area).
constexpr char kMsgClipboardUnavailable[] = "Clipboard unavailable";
// Ctrl+S in a view that shows no finished plot (a new view, or one whose plot runs).
constexpr char kMsgNothingToSave[] = "This view has no finished plot to save.";
// Save to a folder that cannot be written: "Cannot write /root/x.png: Permission denied".
constexpr char kMsgCannotWrite[] = "Cannot write %1: %2";
// Open of a text file that is no plot metafile, or of a file that cannot be read.
constexpr char kMsgNoMetaFile[] = "%1 cannot be read or is no plot metafile.";
// The status of a view whose plot was stopped (Esc or Cancel) after 3 of its 50 planes.
constexpr char kMsgStoppedAt[] = "Stopped at plane %1 of %2";

// Draw Plot when the system can start no further thread (out of threads or memory).
constexpr char kMsgCannotStart[] = "The plot cannot be started: the system has no thread to spare.";

// How often a plotting view looks at its worker: progress, a new picture, the end.
constexpr int kPollMilliseconds = 30;

// Resize Window never makes a frame larger than twice the screen, but always allows the
// dialog's largest size.
constexpr QSize kLargestChoice(1280, 1024);
constexpr int kScreenMultiple = 2;

enum class SaveKind { Png, Svg, MetaFile };
struct SaveFormat {
  const char* filter;
  const char* suffix;
  SaveKind kind;
};
const SaveFormat kSaveFormats[] = {
    {"PNG image (*.png)", "png", SaveKind::Png},
    {"SVG drawing (*.svg)", "svg", SaveKind::Svg},
    {kMetaFileFilter, kMetaFileSuffix, SaveKind::MetaFile},
};

// Each page lives on the stack for one command; its result means nothing.
template <class Page>
void RunPage(QWidget* owner) {
  Page page(owner);
  page.DoModal();
}

bool RunParametersDialog(PlotParameters& p, CEquation& equation) {
  CPlotParametersDlg dialog;  // without a parent window
  dialog.SetEquation(equation);
  if (dialog.DoModal() != IDOK) return false;
  p = static_cast<const PlotParameters&>(dialog);
  return true;
}

bool PutOnClipboard(const QImage& image) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard == nullptr) return false;
  clipboard->setImage(image);
  const QMimeData* data = clipboard->mimeData();
  return data != nullptr && data->hasImage();
}

// Finishes the plots of closed views once they have stopped, looking again until none
// is left (the application reaps the rest with wait when it ends).
void ReapLater() {
  QTimer::singleShot(kPollMilliseconds, QCoreApplication::instance(), [] {
    PlotWorker::ReapAbandoned(false);
    if (PlotWorker::AbandonedCount() > 0) ReapLater();
  });
}

COrvaneView::ParametersStep& ParametersStepHook() {
  static COrvaneView::ParametersStep step;
  return step;
}

COrvaneView::ClipboardSink& ClipboardSinkHook() {
  static COrvaneView::ClipboardSink sink;
  return sink;
}

QString Fill(const char* pattern, const QString& first) {
  return QString::fromUtf8(pattern).arg(first);
}

QString Fill(const char* pattern, const QString& first, const QString& second) {
  return QString::fromUtf8(pattern).arg(first, second);
}

}  // namespace

COrvaneView::ParametersStep COrvaneView::SetParametersStep(ParametersStep step) {
  return std::exchange(ParametersStepHook(), std::move(step));
}

COrvaneView::ClipboardSink COrvaneView::SetClipboardSink(ClipboardSink sink) {
  return std::exchange(ClipboardSinkHook(), std::move(sink));
}

COrvaneView::COrvaneView(COrvaneDoc& document, QWidget* parent)
    : QWidget(parent),
      MetaFilePath(TempName("qvt", ".tmp")),
      document_(document),
      live_(new LiveViewController(*this)) {
  live_->MoreMenuItems = [this](QMenu& menu) { AddHistoryMenuItems(menu); };
  // The view paints on the window colour of the platform's views: white.
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, Qt::white);
  setPalette(palette);
  setAutoFillBackground(true);
  setFocusPolicy(Qt::StrongFocus);
  pollTimer_.setInterval(kPollMilliseconds);
  QObject::connect(&pollTimer_, &QTimer::timeout, this, [this] { PollPlot(); });
  openTimer_.setInterval(kPollMilliseconds);
  QObject::connect(&openTimer_, &QTimer::timeout, this, [this] { PollOpen(); });
  followSizeTimer_.setSingleShot(true);
  followSizeTimer_.setInterval(kFollowSizeMs);
  QObject::connect(&followSizeTimer_, &QTimer::timeout, this, [this] { FollowSize(); });
}

COrvaneView::~COrvaneView() {
  delete live_;  // its previews first: they watch this widget
  live_ = nullptr;
  pollTimer_.stop();
  delete progress_.data();
  openTimer_.stop();
  delete openProgress_.data();
  opener_.reset();  // stops its step and waits for it: a piece or a few thousand records
  if (worker_) {
    // The plot may still be writing the file: it is removed once the worker has ended.
    const std::string path = MetaFilePath;
    PlotWorker::Abandon(std::move(worker_), [path] { std::remove(path.c_str()); });
    if (QCoreApplication::instance() != nullptr) ReapLater();
  }
  std::remove(MetaFilePath.c_str());
}

void COrvaneView::OnInitialUpdate() {
  QWidget* frame = parentWidget();
  if (frame == nullptr) return;
  frame->move(0, 0);
  frame->resize(kInitialFrameSize, kInitialFrameSize);
  frame->update();
}

QSize COrvaneView::DeviceClientSize() const { return size() * devicePixelRatioF(); }

unsigned COrvaneView::PlanesDone() const { return worker_ ? worker_->PlanesDone() : 0; }

unsigned COrvaneView::PlanesTotal() const { return worker_ ? worker_->PlanesTotal() : 0; }

// ---- Draw Plot ----

void COrvaneView::OnOptionsDrawPlot() {
  if (IsPlotting() || IsOpening()) return;
  // The plotter and its equation live for this command; the worker takes them over.
  auto plot = std::make_unique<CViewPlot>(nullptr);
  plot->Equation = std::make_unique<CEquation>();
  plot->Equation->StatusText[0] = '\0';

  PlotParameters p;
  QPointer<COrvaneView> self(this);
  const ParametersStep& step = ParametersStepHook();
  const bool confirmed = step ? step(p, *plot->Equation) : RunParametersDialog(p, *plot->Equation);
  if (!confirmed || self.isNull()) return;  // cancelled: window, file and PictureReady as before
  // OK stored the surface and made it the current one: the picture comes from it.
  live_->PictureReplaced();
  plotSurface_ = GetCurrentSurface();
  RecordPicture(p, plotSurface_);
  pictureName_ = plotSurface_;
  StartPlot(std::move(plot), p, false);
}

void COrvaneView::DrawPictureWith(const PlotParameters& p) {
  if (IsOpening()) return;  // an opened file has no values to draw from
  if (!replaying_) RecordPicture(p, live_->Exploration().SurfaceName());
  if (IsPlotting()) {
    // Latest wins: a change still waiting is replaced, the running plot is stopped.
    if (pendingLive_) live_->SettledPictureDrawn();
    pendingLive_ = p;
    restartPlot_ = false;
    Supersede();
    CheckState();
    return;
  }
  StartPlotOf(p, true);
}

void COrvaneView::StartPlotOf(const PlotParameters& p, bool live) {
  // The nine texts compiled as the dialog compiles them on OK: the same program.
  auto plot = std::make_unique<CViewPlot>(nullptr);
  plot->Equation = std::make_unique<CEquation>();
  plot->Equation->StatusText[0] = '\0';
  if (p.Compile(*plot->Equation) != 0) {
    if (live) live_->SettledPictureDrawn();
    AppMessageBox(plot->Equation->StatusText, MB_ICONEXCLAMATION);
    return;
  }
  StartPlot(std::move(plot), p, live);
}

void COrvaneView::StartPlot(std::unique_ptr<CViewPlot> plot, const PlotParameters& p, bool live) {
  assert(!worker_);
  plotIsLive_ = live;
  plotParameters_ = p;
  const QSize device = DeviceClientSize();
  PlotRect = QRect(0, 0, device.width(), device.height());
  SetUpViewPlot(*plot, p, PlotRect.width(), PlotRect.height(), MetaFilePath);
  plot->EngineOptions = EngineOptions;
  PictureReady = 0;
  stopped_.reset();
  cache_.Clear();
  plotBackColor_ = plot->BackColor;
  pictureInProgress_ = QImage();
  pictureGeneration_ = 0;
  StatusMayHaveChanged();

  worker_ = std::make_unique<PlotWorker>(std::move(plot), device, MetaFilePath);
  if (!worker_->Start()) {
    worker_.reset();  // as a plot refused before its first plane
    plotIsLive_ = false;
    if (live) live_->SettledPictureDrawn();
    update();
    CheckState();
    AppMessageBox(kMsgCannotStart, MB_ICONEXCLAMATION);
    return;
  }
  setCursor(Qt::BusyCursor);
  pollTimer_.start();
  if (progressHost_) {
    progress_ =
        new CPlotProgress(QString::fromStdString(document_.GetTitle()), [this] { StopPlot(); });
    progressHost_(progress_);
  }
  update();
  CheckState();
}

void COrvaneView::StopPlot() {
  if (!worker_) return;
  // The user's stop: nothing that was to follow the plot is drawn either.
  if (pendingLive_) {
    pendingLive_.reset();
    live_->SettledPictureDrawn();
  }
  restartPlot_ = false;
  Supersede();
  CheckState();
}

void COrvaneView::Supersede() {
  if (!worker_ || worker_->StopRequested()) return;
  worker_->RequestStop();
  if (progress_) progress_->SetStopping();
}

std::string COrvaneView::StatusText() const {
  if (worker_ || !stopped_) return "";
  return QString::fromUtf8(kMsgStoppedAt)
      .arg(stopped_->Done)
      .arg(stopped_->Total)
      .toStdString();
}

void COrvaneView::StatusMayHaveChanged() {
  if (statusChanged_) statusChanged_();
}

const PlotParameters* COrvaneView::PictureValues() const {
  if (worker_) return pendingLive_ ? &*pendingLive_ : &plotParameters_;
  if (live_->Exploration().Started()) return &live_->Exploration().Current();
  if (stopped_) return &plotParameters_;
  return nullptr;
}

const std::string& COrvaneView::PictureSurface() const {
  if (!worker_ && live_->Exploration().Started()) return live_->Exploration().SurfaceName();
  return plotSurface_;
}

void COrvaneView::PollPlot() {
  PlotWorker::ReapAbandoned(false);
  if (!worker_) {
    pollTimer_.stop();
    return;
  }
  if (worker_->Finished()) {
    FinishPlot();
    return;
  }
  if (worker_->Generation() != pictureGeneration_) {
    pictureGeneration_ = worker_->Generation();
    pictureInProgress_ = worker_->Picture();
    update();
  }
  if (progress_) progress_->SetProgress(worker_->PlanesDone(), worker_->PlanesTotal());
}

void COrvaneView::FinishPlot() {
  pollTimer_.stop();
  worker_->Join();
  std::string refused;
  if (worker_->Result() == 0) {
    PictureReady = 1;
    if (!worker_->Replayed().isNull())
      cache_.Put(worker_->Replayed(), MetaFilePath, worker_->ReplayedStamp());
  } else {
    PictureReady = 0;
    refused = worker_->Status();
    // Stopped: the metafile holds the planes drawn so far, and repaints replay them.
    // Refused: nothing was drawn, and repaints draw nothing.
    if (refused.empty()) {
      const unsigned total = worker_->PlanesTotal();
      stopped_ = StopPoint{worker_->PlanesDone(), total != 0 ? total : plotParameters_.nZPlanes};
    }
  }
  worker_.reset();
  pictureInProgress_ = QImage();
  delete progress_.data();
  unsetCursor();
  update();
  const bool wasLive = std::exchange(plotIsLive_, false);
  if (wasLive)
    live_->SettledPictureDrawn();
  else if (PictureReady != 0 && !pendingLive_) {  // an undo waiting has moved on already
    // Previews computed as this view's pictures are.
    live_->SetPreviewSetUp(
        [options = EngineOptions](CViewPlot& plot) { plot.EngineOptions = options; });
    live_->PictureDrawn(plotParameters_, plotSurface_);
  }
  if (pendingLive_) {
    const PlotParameters next = *pendingLive_;
    pendingLive_.reset();
    StartPlotOf(next, true);
  } else if (std::exchange(restartPlot_, false)) {
    StartPlotOf(plotParameters_, false);
  }
  CheckState();
  StatusMayHaveChanged();
  // The size may have changed while the plot ran.
  if (!worker_) followSizeTimer_.start();
  if (!refused.empty()) AppMessageBox(refused, MB_ICONEXCLAMATION);
}

void COrvaneView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (live_ == nullptr) return;  // going away
  const bool explored = live_->Exploration().Started() &&
                        (worker_ ? plotIsLive_ && !worker_->StopRequested() : PictureReady != 0);
  if (explored && DeviceClientSize() != PlotRect.size()) live_->PreviewAtNewSize();
  followSizeTimer_.start();
}

void COrvaneView::FollowSize() {
  const QSize device = DeviceClientSize();
  if (device.isEmpty() || live_ == nullptr || opener_) return;
  if (worker_) {
    // A plot already asked to stop is followed by the picture at the size of then.
    if (worker_->StopRequested() || worker_->DeviceSize() == device) return;
    if (plotIsLive_) {
      live_->Settle();  // DrawPictureWith: the same values, at this size
    } else {
      restartPlot_ = true;
      Supersede();
    }
    CheckState();
    return;
  }
  // Only a finished picture with values behind it is drawn again: an opened metafile
  // has none, and a stopped plot is not started again behind the user's back.
  if (PictureReady == 0 || !live_->Exploration().Started()) return;
  if (PlotRect.size() == device)
    live_->DropPreview();
  else
    live_->Settle();
}

void COrvaneView::CheckState() const {
#ifndef NDEBUG
  assert(PictureReady == 0 || PictureReady == 1);
  if (opener_) assert(!worker_ && PictureReady == 0 && !stopped_ && openTimer_.isActive());
  if (worker_) {
    assert(PictureReady == 0 && !stopped_);
    assert(!pendingLive_ || worker_->StopRequested());
    assert(!restartPlot_ || (worker_->StopRequested() && !plotIsLive_));
    assert(!(pendingLive_ && restartPlot_));
  } else {
    assert(!plotIsLive_ && !pendingLive_ && !restartPlot_);
    assert(pictureInProgress_.isNull());
    assert(!(PictureReady != 0 && stopped_));
    assert(!pollTimer_.isActive());
  }
#endif
}

// ---- Repaint ----

void COrvaneView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (worker_) {
    PaintPlotInProgress(painter);
    return;
  }
  OnDraw(painter);
}

void COrvaneView::PaintPlotInProgress(QPainter& painter) {
  const QImage& picture = pictureInProgress_;
  if (picture.isNull()) return;  // the plot has not begun: the erased window
  const qreal ratio = devicePixelRatioF();
  const QSize device = DeviceClientSize();
  // A window resized during the plot shows the picture as a replay will: at the bottom
  // left, on the plot's background.
  if (device != picture.size()) painter.fillRect(rect(), PlotCanvas::ToQColor(plotBackColor_));
  const QPointF topLeft(0, (device.height() - picture.height()) / ratio);
  painter.drawImage(QRectF(topLeft, QSizeF(picture.size()) / ratio), picture);
}

void COrvaneView::OnDraw(QPainter& painter) {
  if (PictureReady == 0 && !stopped_) return;
  // The replay is made in device pixels and drawn one to one, so a scaled screen shows
  // lines one device pixel wide.
  // A large picture takes a while to replay; a stop signal ends it (the exit follows).
  const QImage picture = cache_.Picture(MetaFilePath, DeviceClientSize(), StopSignalReceived);
  if (picture.isNull()) return;
  painter.drawImage(QRectF(QPointF(0, 0), QSizeF(picture.size()) / devicePixelRatioF()), picture);
}

void COrvaneView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier &&
      (worker_ || opener_)) {
    StopPlot();
    StopOpen();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

// ---- Resize Window ----

QSize COrvaneView::MinimumFrameSize() const {
  const QWidget* frame = parentWidget();
  if (frame == nullptr) return QSize(1, 1);
  return frame->minimumSizeHint().expandedTo(frame->minimumSize()).expandedTo(QSize(1, 1));
}

QSize COrvaneView::MaximumFrameSize() const {
  const QScreen* shown = screen();
  const QSize screenSize = shown != nullptr ? shown->availableSize() : kLargestChoice;
  QSize largest = (screenSize * kScreenMultiple).expandedTo(kLargestChoice);
  if (const QWidget* frame = parentWidget()) largest = largest.boundedTo(frame->maximumSize());
  return largest;
}

void COrvaneView::OnOptionsResizeWindow() {
  if (IsPlotting() || IsOpening()) return;
  CResizeDlg dialog(window());
  QPointer<COrvaneView> self(this);
  if (dialog.DoModal() != IDOK || self.isNull()) return;
  QWidget* frame = parentWidget();
  if (frame == nullptr) return;
  if (frame->isMaximized() || frame->isMinimized()) frame->showNormal();
  // The dialog passes typed numbers on unchecked; the frame takes what it can.
  const QSize outer = QSize(dialog.FrameWidth, dialog.FrameHeight)
                          .expandedTo(MinimumFrameSize())
                          .boundedTo(MaximumFrameSize());
  frame->move(0, 0);
  frame->resize(outer);
  frame->update();
}

// ---- Copy and Save ----

QImage COrvaneView::ShownPicture() {
  QImage image = grab().toImage();
  image.setDevicePixelRatio(1);
  return image;
}

void COrvaneView::OnEditCopy() {
  const QImage image = ShownPicture();
  const ClipboardSink& sink = ClipboardSinkHook();
  const bool copied = !image.isNull() && (sink ? sink(image) : PutOnClipboard(image));
  if (!copied) AppMessageBox(kMsgClipboardUnavailable, MB_OK);
}

void COrvaneView::OnFileSave() {
  if ((PictureReady == 0 && !stopped_) || IsPlotting()) {
    AppMessageBox(kMsgNothingToSave, MB_OK);
    return;
  }
  QStringList filters;
  for (const SaveFormat& format : kSaveFormats) filters << QString::fromUtf8(format.filter);
  FileDialogRequest request;
  request.Save = true;
  request.Caption = QStringLiteral("Save Plot");
  request.Filters = filters.join(QStringLiteral(";;"));
  request.FileName = QString::fromStdString(SuggestedFileName()) + QStringLiteral(".") +
                     QString::fromUtf8(kSaveFormats[0].suffix);
  QString chosenFilter;
  QPointer<COrvaneView> self(this);
  QString name = AskFileName(window(), request, &chosenFilter);
  if (name.isEmpty() || self.isNull()) return;

  const SaveFormat* format = &kSaveFormats[0];
  for (const SaveFormat& f : kSaveFormats)
    if (chosenFilter == QString::fromUtf8(f.filter)) format = &f;
  // A name typed with the suffix of another format ("plot.svg") is saved in that one.
  for (const SaveFormat& f : kSaveFormats)
    if (QFileInfo(name).suffix().compare(QString::fromUtf8(f.suffix), Qt::CaseInsensitive) == 0)
      format = &f;
  if (QFileInfo(name).suffix().compare(QString::fromUtf8(format->suffix), Qt::CaseInsensitive) != 0)
    name += QStringLiteral(".") + QString::fromUtf8(format->suffix);

  const QString problem = SavePictureTo(static_cast<int>(format->kind), name);
  if (!problem.isEmpty()) {
    AppMessageBox(Fill(kMsgCannotWrite, name, problem).toStdString(), MB_ICONEXCLAMATION);
    return;
  }
  if (format->kind == SaveKind::MetaFile && fileSaved_) fileSaved_(QFile::encodeName(name).toStdString());
}

QString COrvaneView::SavePictureTo(int kind, const QString& name) {
  // Never over the settings store (the library would be lost) nor the view's own metafile.
  const std::string path = QFile::encodeName(name).toStdString();
  std::string clash = SettingsFileClash(path);
  if (clash.empty() && !MetaFilePath.empty() && SameFile(path, MetaFilePath))
    clash = "it is this view's own plot metafile";
  if (!clash.empty()) return QString::fromStdString(clash);
  QString problem;
  switch (static_cast<SaveKind>(kind)) {
    case SaveKind::Png: {
      const std::string png = EncodePng(ShownPicture());
      QSaveFile file(name);
      if (png.empty())
        problem = QStringLiteral("the picture could not be encoded (not enough memory?)");
      else if (!file.open(QIODevice::WriteOnly) ||
               file.write(png.data(), static_cast<qint64>(png.size())) !=
                   static_cast<qint64>(png.size()) ||
               !file.commit())
        problem = file.errorString();
      break;
    }
    case SaveKind::Svg: {
      // Streamed into the file as the metafile replays: a large plot's drawing runs to
      // hundreds of megabytes. A failed write is kept by the file and fails its commit.
      QSaveFile file(name);
      if (!file.open(QIODevice::WriteOnly)) {
        problem = file.errorString();
        break;
      }
      const int rc =
          WriteMetaFileSvg(MetaFilePath, DeviceClientSize(), [&file](std::string_view text) {
            file.write(text.data(), static_cast<qint64>(text.size()));
          });
      if (rc != 0) {
        file.cancelWriting();
        problem = QStringLiteral("the plot metafile cannot be read");
      } else if (!file.commit()) {
        problem = file.errorString();
      }
      break;
    }
    case SaveKind::MetaFile: {
      // Copied in pieces: a large plot's metafile runs to gigabytes.
      QFile source(QFile::decodeName(MetaFilePath.c_str()));
      QSaveFile file(name);
      if (!source.open(QIODevice::ReadOnly)) {
        problem = QStringLiteral("the plot metafile cannot be read");
        break;
      }
      if (!file.open(QIODevice::WriteOnly)) {
        problem = file.errorString();
        break;
      }
      constexpr qint64 kPiece = 1 << 20;
      while (!source.atEnd()) {
        const QByteArray piece = source.read(kPiece);
        if (piece.isEmpty() && source.error() != QFileDevice::NoError) {
          problem = QStringLiteral("the plot metafile cannot be read");
          break;
        }
        if (file.write(piece) != piece.size()) break;
      }
      if (problem.isEmpty() && !file.commit()) problem = file.errorString();
      break;
    }
  }
  return problem;
}

void COrvaneView::OnFileExport() {
  if ((PictureReady == 0 && !stopped_) || IsPlotting()) {
    AppMessageBox(kMsgNothingToSave, MB_OK);
    return;
  }
  QPointer<COrvaneView> self(this);
  CExportDlg dialog(window(), plotParameters_, [self](CExportDlg::Kind kind, const QString& name) {
    if (self.isNull() || self->IsPlotting() || self->IsOpening()) return QStringLiteral("the view has no picture");
    const SaveKind save = kind == CExportDlg::Kind::Png   ? SaveKind::Png
                          : kind == CExportDlg::Kind::Svg ? SaveKind::Svg
                                                          : SaveKind::MetaFile;
    const QString problem = self->SavePictureTo(static_cast<int>(save), name);
    if (problem.isEmpty() && save == SaveKind::MetaFile && self->fileSaved_)
      self->fileSaved_(QFile::encodeName(name).toStdString());
    return problem;
  });
  dialog.SuggestFileName(QString::fromStdString(SuggestedFileName()));
  dialog.exec();
}

std::string COrvaneView::LoadMetaFile(const std::string& path,
                                      const std::function<bool()>& stopRequested) {
  if (IsPlotting() || IsOpening())
    return Fill(kMsgNoMetaFile, QString::fromStdString(path)).toStdString();
  // The view replays its own copy: the user's file may change or go while it is shown.
  if (path != MetaFilePath) {
    const std::string problem = CopyPlotFile(path, MetaFilePath, stopRequested);
    if (!problem.empty()) return problem;
  } else if (MetaFileReader probe; probe.Open(path) != 0) {
    return probe.Problem();
  }
  // A recorded picture has no surface behind it: nothing to turn until the next Draw Plot.
  live_->PictureReplaced();
  history_.Clear();
  shown_.reset();
  PictureReady = 1;
  stopped_.reset();
  cache_.Clear();
  pictureName_ = QFileInfo(QFile::decodeName(path.c_str())).completeBaseName().toStdString();
  update();
  CheckState();
  StatusMayHaveChanged();
  return "";
}

std::string COrvaneView::StartLoadMetaFile(const std::string& path,
                                           std::function<void(const std::string&)> finished) {
  if (IsPlotting() || IsOpening())
    return Fill(kMsgNoMetaFile, QString::fromStdString(path)).toStdString();
  // What needs no more than the first line is refused at once, with the messages of the
  // copy: a special file, a file above the limit, one that cannot be opened, no header.
  if (MetaFileReader probe; probe.Open(path, kMaxPlotFileBytes) != 0) return probe.Problem();
  auto opener = std::make_unique<PlotFileOpener>(path, MetaFilePath);
  if (!opener->Start()) return kMsgCannotStart;
  live_->PictureReplaced();
  history_.Clear();
  shown_.reset();
  PictureReady = 0;
  stopped_.reset();
  cache_.Clear();
  opener_ = std::move(opener);
  openPath_ = path;
  openFinished_ = std::move(finished);
  openTimer_.start();
  if (progressHost_) {
    openProgress_ =
        new CPlotProgress(QString::fromStdString(document_.GetTitle()), [this] { StopOpen(); });
    openProgress_->SetFormat(QStringLiteral("opening, %p%"));
    progressHost_(openProgress_);
  }
  setCursor(Qt::BusyCursor);
  update();
  CheckState();
  return "";
}

void COrvaneView::StopOpen() {
  if (!opener_ || opener_->StopRequested()) return;
  opener_->RequestStop();
  if (openProgress_) openProgress_->SetStopping();
}

void COrvaneView::PollOpen() {
  if (!opener_) {
    openTimer_.stop();
    return;
  }
  if (openProgress_ && opener_->Total() > 0) {
    constexpr long long kSteps = 1000;
    openProgress_->SetProgress(static_cast<unsigned>(opener_->Done() * kSteps / opener_->Total()),
                               static_cast<unsigned>(kSteps));
  }
  if (!opener_->StepFinished()) return;
  opener_->Join();
  if (opener_->StopRequested()) return FinishOpen(kPlotFileCopyStopped);
  if (opener_->ReplayedSize().isEmpty()) {
    // The copy and the scan: the frame takes the picture's size (once the main window is
    // shown, for the MDI area's size), then the replay at it begins.
    if (!opener_->Problem().empty()) return FinishOpen(opener_->Problem());
    if (window()->isVisible()) FitFrameTo(opener_->Extent());
  } else if (opener_->ReplayedSize() == DeviceClientSize() || DeviceClientSize().isEmpty()) {
    // The first replay, at the window's size: kept for the first repaint.
    cache_.Put(opener_->Replayed(), MetaFilePath, opener_->ReplayedStamp());
    return FinishOpen("");
  }
  // The first replay, or again when the window's size changed while it ran.
  if (DeviceClientSize().isEmpty()) return FinishOpen("");
  if (!opener_->ReplayAt(DeviceClientSize())) return FinishOpen("");
}

void COrvaneView::FinishOpen(const std::string& problem) {
  openTimer_.stop();
  opener_.reset();
  delete openProgress_.data();
  unsetCursor();
  if (problem.empty()) {
    PictureReady = 1;
    pictureName_ = QFileInfo(QFile::decodeName(openPath_.c_str())).completeBaseName().toStdString();
  } else {
    cache_.Clear();
  }
  update();
  CheckState();
  StatusMayHaveChanged();
  // Called last: it may close this view's frame.
  if (auto finished = std::exchange(openFinished_, {})) finished(problem);
}

std::string COrvaneView::RestorePicture(const std::string& metaFile, QSize drawnSize,
                                        const PlotParameters* values, const std::string& surface,
                                        std::optional<StopPoint> stoppedAt) {
  if (IsPlotting() || IsOpening())
    return Fill(kMsgNoMetaFile, QString::fromStdString(metaFile)).toStdString();
  const std::string problem = metaFile.empty() ? "-" : LoadMetaFile(metaFile);
  if (values != nullptr) {
    plotParameters_ = *values;
    plotSurface_ = surface;
    pictureName_ = surface;
    shown_ = ViewHistory::Picture{*values, surface};  // what later changes are undone to
  } else {
    // An opened file: its view is titled with the file's name.
    pictureName_ =
        QFileInfo(QString::fromStdString(document_.GetTitle())).completeBaseName().toStdString();
  }
  if (!problem.empty()) {
    // No picture to show: one with values behind it is drawn again.
    if (values != nullptr) StartPlotOf(*values, false);
    return metaFile.empty() ? "" : problem;
  }
  if (!drawnSize.isEmpty()) PlotRect = QRect(QPoint(0, 0), drawnSize);
  if (stoppedAt) {
    PictureReady = 0;
    stopped_ = stoppedAt;
  } else if (values != nullptr) {
    live_->SetPreviewSetUp(
        [options = EngineOptions](CViewPlot& plot) { plot.EngineOptions = options; });
    live_->PictureDrawn(*values, surface);
  }
  CheckState();
  StatusMayHaveChanged();
  // The window may have another size now than the picture was drawn at.
  followSizeTimer_.start();
  return "";
}

std::string COrvaneView::SuggestedFileName() const {
  QString name = QString::fromStdString(pictureName_);
  if (name.trimmed().isEmpty()) name = QString::fromStdString(document_.GetTitle());
  for (QChar& c : name)
    if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
      c = QLatin1Char('_');
  // No hidden file, and no name the file system takes for a folder.
  while (name.startsWith(QLatin1Char('.'))) name.remove(0, 1);
  name = name.trimmed();
  if (name.isEmpty()) name = QStringLiteral("plot");
  return name.toStdString();
}

void COrvaneView::FitFrameToPicture(const std::function<bool()>& stopRequested) {
  if (IsPlotting() || IsOpening()) return;
  FitFrameTo(MetaFileExtent(MetaFilePath, stopRequested));
}

void COrvaneView::FitFrameTo(const QRect& extent) {
  QWidget* frame = parentWidget();
  if (frame == nullptr || extent.isEmpty()) return;
  const qreal ratio = devicePixelRatioF();
  // As far right and up as the picture goes, with the margin it keeps at the left and
  // the bottom.
  const QSize device(extent.right() + 1 + extent.left(), extent.bottom() + 1 + extent.top());
  QSize outer = (QSizeF(device) / ratio).toSize() + (frame->size() - size());
  outer = outer.expandedTo(QSize(kInitialFrameSize, kInitialFrameSize));
  const QWidget* area = frame->parentWidget();
  if (area != nullptr) outer = outer.boundedTo(area->size());
  outer = outer.expandedTo(MinimumFrameSize());
  // A frame cascaded from others moves back as far as it must to show it whole.
  if (area != nullptr) {
    const QPoint at(std::max(0, std::min(frame->x(), area->width() - outer.width())),
                    std::max(0, std::min(frame->y(), area->height() - outer.height())));
    frame->move(at);
  }
  frame->resize(outer);
}

// ---- Commands ----

bool COrvaneView::OnCmdMsg(int command, bool execute) {
  void (*page)(QWidget*) = nullptr;
  switch (command) {
    case ID_OPTIONS_DRAW_PLOT:
      if (IsPlotting() || IsOpening()) return false;  // disabled while this view plots
      if (execute) OnOptionsDrawPlot();
      return true;
    case ID_OPTIONS_RESIZE_WINDOW:
      if (IsPlotting() || IsOpening()) return false;
      if (execute) OnOptionsResizeWindow();
      return true;
    case ID_EDIT_COPY:
      if (execute) OnEditCopy();
      return true;
    case ID_FILE_SAVE:
      if (execute) OnFileSave();
      return true;
    case ID_FILE_EXPORT:
      if (IsPlotting()) return false;
      if (execute) OnFileExport();
      return true;
    case ID_EDIT_UNDO:
      if (!history_.CanUndo()) return false;
      if (execute) OnEditUndo();
      return true;
    case ID_EDIT_REDO:
      if (!history_.CanRedo()) return false;
      if (execute) OnEditRedo();
      return true;
    case ID_EDIT_RESTORE_BUILTIN:
      if (!CanRestoreBuiltIn()) return false;
      if (execute) OnEditRestoreBuiltIn();
      return true;
    case ID_HELP_INTRODUCTION:
      page = &RunPage<CIntroductionDlg>;
      break;
    case ID_HELP_GETTING_STARTED:
      page = &RunPage<CGettingStartedDlg>;
      break;
    case ID_HELP_TIPS:
      page = &RunPage<CTipsDlg>;
      break;
    case ID_HELP_HIDDEN_LINE:
      page = &RunPage<CHiddenLineDlg>;
      break;
    case ID_HELP_PLOT_PARAMETERS:
      page = &RunPage<CPlotParametersHelpDlg>;
      break;
    case ID_HELP_SOURCE_CODE:
      page = &RunPage<CSourceCodeDlg>;
      break;
    default:
      return false;
  }
  if (execute) page(window());
  return true;
}
