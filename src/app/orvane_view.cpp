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
//   READY      null     false        1             none      the metafile, replayed (a
//                                                            saved picture larger than
//                                                            the window scaled to fit)
//   STOPPED    null     false        0             set       the metafile of a stopped
//                                                            plot: its planes so far,
//                                                            scaled to fit the window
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

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <cassert>
#include <cstdio>

#include "app/getting_started_dlg.h"
#include "app/hidden_line_dlg.h"
#include "app/introduction_dlg.h"
#include "app/orvane_app.h"
#include "app/orvane_doc.h"
#include "app/plot_parameters_help_dlg.h"
#include "app/plot_progress.h"
#include "app/source_code_dlg.h"
#include "app/tips_dlg.h"
#include "common/temp_name.h"
#include "dialogs/message_box.h"
#include "expression/equation.h"
#include "resources/resource.h"
#include "settings/plot_parameters.h"
#include "settings/picture_style.h"
#include "settings/surface_library.h"
#include "settings_dialogs/plot_parameters_dlg.h"
#include "view/plot_canvas.h"
#include "view/plot_file_opener.h"
#include "view/plot_setup.h"
#include "view/plot_worker.h"
#include "view/shaded_worker.h"
#include "view/view_plot.h"

namespace {

// Messages, each with what causes it.
// The status of a view whose plot was stopped (Esc or Cancel) after 3 of its 50 planes.
constexpr char kMsgStoppedAt[] = "Stopped at plane %1 of %2";
// A saved metafile opened in a view, 793 x 910 device pixels; %3 is one of the two below.
constexpr char kMsgSavedPicture[] = "Saved picture %1 x %2, %3";
// A saved picture that fits the window, or a stopped plot at the size it was drawn at.
constexpr char kMsgOwnSize[] = "shown at its own size";
// A stopped plot or saved picture shown scaled, here to 62% of its size.
constexpr char kMsgScaled[] = "shown at %1% to fit the window";
// Draw Plot when the system can start no further thread (out of threads or memory).
constexpr char kMsgCannotStart[] = "The plot cannot be started: the system has no thread to spare.";

// How often a plotting view looks at its worker: progress, a new picture, the end.
constexpr int kPollMilliseconds = 30;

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

}  // namespace

COrvaneView::ParametersStep COrvaneView::SetParametersStep(ParametersStep step) {
  return std::exchange(ParametersStepHook(), std::move(step));
}

COrvaneView::COrvaneView(COrvaneDoc& document, QWidget* parent)
    : QWidget(parent),
      MetaFilePath(TempName("qvt", ".tmp")),
      document_(document),
      live_(new LiveViewController(*this)) {
  live_->MoreMenuItems = [this](QMenu& menu) {
    AddStyleMenuItems(menu);
    AddHistoryMenuItems(menu);
  };
  // The view paints on the window colour of the platform's views: white.
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, Qt::white);
  setPalette(palette);
  setAutoFillBackground(true);
  setFocusPolicy(Qt::StrongFocus);
  pollTimer_.setInterval(kPollMilliseconds);
  QObject::connect(&pollTimer_, &QTimer::timeout, this, [this] { PollPlot(); });
  shadeTimer_.setInterval(kPollMilliseconds);
  QObject::connect(&shadeTimer_, &QTimer::timeout, this, [this] { PollShading(); });
  openTimer_.setInterval(kPollMilliseconds);
  QObject::connect(&openTimer_, &QTimer::timeout, this, [this] { PollOpen(); });
  followSizeTimer_.setSingleShot(true);
  followSizeTimer_.setInterval(kFollowSizeMs);
  QObject::connect(&followSizeTimer_, &QTimer::timeout, this, [this] { FollowSize(); });
}

COrvaneView::~COrvaneView() {
  shadeTimer_.stop();
  shader_.reset();
  stoppingShaders_.clear();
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

  // The dialog opens on this view's surface: the library's current surface follows the
  // view, whichever view drew last.
  if (const std::string own = PictureSurface(); !own.empty() && SurfaceExists(own)) {
    std::string current;
    SetCurrentSurface(current, own);
  }
  // What the dialog writes to the library (OK stores the surface, Save, New and Delete
  // write too) is undone with the picture.
  const std::vector<SurfaceSnapshot> library = LibrarySnapshots();
  PlotParameters p;
  QPointer<COrvaneView> self(this);
  const ParametersStep& step = ParametersStepHook();
  const bool confirmed = step ? step(p, *plot->Equation) : RunParametersDialog(p, *plot->Equation);
  if (!confirmed || self.isNull()) return;  // cancelled: window, file and PictureReady as before
  // OK stored the surface and made it the current one: the picture comes from it.
  live_->PictureReplaced();
  plotSurface_ = GetCurrentSurface();
  style_ = ReadPictureStyle(plotSurface_);
  std::vector<SurfaceSnapshot> storedBefore, storedAfter;
  LibraryChanges(library, storedBefore, storedAfter);
  RecordPicture(p, plotSurface_, std::move(storedBefore), std::move(storedAfter));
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
  StopShading();
  shaded_ = QImage();
  shading_ = QImage();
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
  if (worker_ || opener_ || !FixedSizePicture()) return "";
  const double scale = ShownScale();
  const QString shown = scale == 1 ? QString::fromUtf8(kMsgOwnSize)
                                   : QString::fromUtf8(kMsgScaled).arg(qRound(scale * 100));
  if (stopped_) {
    const QString text = QString::fromUtf8(kMsgStoppedAt).arg(stopped_->Done).arg(stopped_->Total);
    return (scale == 1 ? text : text + QStringLiteral(", ") + shown).toStdString();
  }
  return QString::fromUtf8(kMsgSavedPicture)
      .arg(PlotRect.width())
      .arg(PlotRect.height())
      .arg(shown)
      .toStdString();
}

bool COrvaneView::FixedSizePicture() const {
  if (worker_ || PlotRect.isEmpty()) return false;
  if (stopped_) return true;
  // A saved picture: no values behind it to draw it again from.
  return (PictureReady != 0 || opener_) && !live_->Exploration().Started();
}

double COrvaneView::ShownScale() const {
  const QSize client = DeviceClientSize();
  if (!FixedSizePicture() || client.isEmpty() || client == PlotRect.size()) return 1;
  const double scale = std::min(static_cast<double>(client.width()) / PlotRect.width(),
                                static_cast<double>(client.height()) / PlotRect.height());
  return stopped_ ? scale : std::min(1.0, scale);
}

QSize COrvaneView::ReplaySize() const {
  return ShownScale() == 1 ? DeviceClientSize() : PlotRect.size();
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
  // A settled live picture of a shaded style is done once its shading is.
  const bool settleAfterShading = wasLive && PictureReady != 0 && Shades(style_) && !pendingLive_;
  if (wasLive) {
    if (!settleAfterShading) live_->SettledPictureDrawn();
  } else if (PictureReady != 0 && !pendingLive_) {  // an undo waiting has moved on already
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
  if (!worker_ && PictureReady != 0) StartShading();
  if (settleAfterShading) {
    ++shadeSettles_;
    if (!shader_) ReportShadeSettles();
  }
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
  // A stopped plot or saved picture is scaled anew, and the status bar says how.
  if (FixedSizePicture()) StatusMayHaveChanged();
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
  if (PlotRect.size() == device) {
    live_->DropPreview();
    // The shading stopped when the size began to change is made again.
    if (Shades(style_) && !shader_ && ShadedPictureToShow() == nullptr && !live_->ShowsPreview())
      StartShading();
  } else {
    live_->Settle();
  }
}

void COrvaneView::SetPlotLines(PlotLines lines) {
  if (EngineOptions.lines == lines) return;
  EngineOptions.lines = lines;
  live_->SetPreviewSetUp(
      [options = EngineOptions](CViewPlot& plot) { plot.EngineOptions = options; });
  if (worker_) {
    // The same picture again, as after a new size.
    if (worker_->StopRequested()) return;
    if (plotIsLive_) {
      live_->Settle();
    } else {
      restartPlot_ = true;
      Supersede();
    }
    CheckState();
    return;
  }
  if (PictureReady != 0 && live_->Exploration().Started()) live_->Settle();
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
  if (const QImage* shaded = ShadedPictureToShow()) {
    painter.drawImage(QRectF(QPointF(0, 0), QSizeF(shaded->size()) / devicePixelRatioF()), *shaded);
    return;
  }
  // The replay is made in device pixels and drawn one to one, so a scaled screen shows
  // lines one device pixel wide.
  // A large picture takes a while to replay; a stop signal ends it (the exit follows).
  const qreal ratio = devicePixelRatioF();
  const QImage picture = cache_.Picture(MetaFilePath, ReplaySize(), StopSignalReceived);
  if (picture.isNull()) return;
  const double scale = ShownScale();
  if (scale == 1) {
    painter.drawImage(QRectF(QPointF(0, 0), QSizeF(picture.size()) / ratio), picture);
    return;
  }
  // Scaled once for each size, whole and centred on the picture's own background.
  const QSize client = DeviceClientSize();
  const QSize target =
      (QSizeF(picture.size()) * scale).toSize().boundedTo(client).expandedTo({1, 1});
  if (scaled_.size() != target || scaledFrom_ != picture.cacheKey()) {
    scaled_ = picture.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    scaledFrom_ = picture.cacheKey();
  }
  painter.fillRect(rect(), QColor(picture.pixel(0, 0)));
  const QPointF at((client.width() - target.width()) / 2 / ratio,
                   (client.height() - target.height()) / 2 / ratio);
  painter.drawImage(QRectF(at, QSizeF(target) / ratio), scaled_);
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
    case ID_OPTIONS_STYLE_SECTIONS:
    case ID_OPTIONS_STYLE_SHADED:
    case ID_OPTIONS_STYLE_BOTH:
      if (execute)
        SetStyle(command == ID_OPTIONS_STYLE_SHADED ? PictureStyle::Shaded
                 : command == ID_OPTIONS_STYLE_BOTH ? PictureStyle::Both
                                                    : PictureStyle::Sections);
      return true;
    case ID_OPTIONS_CUT_FACES:
      if (execute) SetCutFaces(!cutFaces_);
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
