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
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "app/file_dialogs.h"
#include "app/getting_started_dlg.h"
#include "app/hidden_line_dlg.h"
#include "app/introduction_dlg.h"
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
#include "settings/surface_library.h"
#include "settings_dialogs/plot_parameters_dlg.h"
#include "view/meta_file_reader.h"
#include "view/meta_file_svg.h"
#include "view/plot_canvas.h"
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

// Writes the bytes to a new file at path (mode 0600, never through a link); "" or why not.
std::string WritePrivateFile(const std::string& path, const QByteArray& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::strerror(errno);
  const char* at = bytes.constData();
  qsizetype left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, at, static_cast<size_t>(left));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = n < 0 ? errno : EIO;
      ::close(fd);
      return std::strerror(error);
    }
    at += n;
    left -= n;
  }
  if (::close(fd) != 0) return std::strerror(errno);
  return "";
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
  // The view paints on the window colour of the platform's views: white.
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, Qt::white);
  setPalette(palette);
  setAutoFillBackground(true);
  setFocusPolicy(Qt::StrongFocus);
  pollTimer_.setInterval(kPollMilliseconds);
  QObject::connect(&pollTimer_, &QTimer::timeout, this, [this] { PollPlot(); });
}

COrvaneView::~COrvaneView() {
  delete live_;  // its previews first: they watch this widget
  live_ = nullptr;
  pollTimer_.stop();
  delete progress_.data();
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
  if (IsPlotting()) return;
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
  StartPlot(std::move(plot), p, false);
}

void COrvaneView::DrawPictureWith(const PlotParameters& p) {
  if (IsPlotting()) {
    // Latest wins: a change still waiting is replaced, the running plot is stopped.
    if (pendingLive_) live_->SettledPictureDrawn();
    pendingLive_ = p;
    StopPlot();
    return;
  }
  StartLivePlot(p);
}

void COrvaneView::StartLivePlot(const PlotParameters& p) {
  // The nine texts compiled as the dialog compiles them on OK: the same program.
  auto plot = std::make_unique<CViewPlot>(nullptr);
  plot->Equation = std::make_unique<CEquation>();
  plot->Equation->StatusText[0] = '\0';
  if (p.Compile(*plot->Equation) != 0) {
    live_->SettledPictureDrawn();
    AppMessageBox(plot->Equation->StatusText, MB_ICONEXCLAMATION);
    return;
  }
  StartPlot(std::move(plot), p, true);
}

void COrvaneView::StartPlot(std::unique_ptr<CViewPlot> plot, const PlotParameters& p, bool live) {
  plotIsLive_ = live;
  plotParameters_ = p;
  const QSize device = DeviceClientSize();
  PlotRect = QRect(0, 0, device.width(), device.height());
  SetUpViewPlot(*plot, p, PlotRect.width(), PlotRect.height(), MetaFilePath);
  plot->EngineOptions = EngineOptions;
  PictureReady = 0;
  cache_.Clear();
  plotBackColor_ = plot->BackColor;
  livePicture_ = QImage();
  liveGeneration_ = 0;

  worker_ = std::make_unique<PlotWorker>(std::move(plot), device, MetaFilePath);
  if (!worker_->Start()) {
    worker_.reset();  // as a plot stopped before its first plane
    update();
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
}

void COrvaneView::StopPlot() {
  if (!worker_ || worker_->StopRequested()) return;
  worker_->RequestStop();
  if (progress_) progress_->SetStopping();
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
  if (worker_->Generation() != liveGeneration_) {
    liveGeneration_ = worker_->Generation();
    livePicture_ = worker_->Picture();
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
    PictureReady = 0;  // stopped or refused: repaints draw nothing
    refused = worker_->Status();
  }
  worker_.reset();
  livePicture_ = QImage();
  delete progress_.data();
  unsetCursor();
  update();
  if (plotIsLive_)
    live_->SettledPictureDrawn();
  else if (PictureReady != 0) {
    // Previews computed as this view's pictures are.
    live_->SetPreviewSetUp(
        [options = EngineOptions](CViewPlot& plot) { plot.EngineOptions = options; });
    live_->PictureDrawn(plotParameters_, plotSurface_);
  }
  plotIsLive_ = false;
  if (pendingLive_) {
    const PlotParameters next = *pendingLive_;
    pendingLive_.reset();
    StartLivePlot(next);
  }
  if (!refused.empty()) AppMessageBox(refused, MB_ICONEXCLAMATION);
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
  const QImage& picture = livePicture_;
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
  if (PictureReady == 0) return;
  // The replay is made in device pixels and drawn one to one, so a scaled screen shows
  // lines one device pixel wide.
  const QImage picture = cache_.Picture(MetaFilePath, DeviceClientSize());
  if (picture.isNull()) return;
  painter.drawImage(QRectF(QPointF(0, 0), QSizeF(picture.size()) / devicePixelRatioF()), picture);
}

void COrvaneView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && worker_) {
    StopPlot();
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
  if (IsPlotting()) return;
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
  if (PictureReady == 0 || IsPlotting()) {
    AppMessageBox(kMsgNothingToSave, MB_OK);
    return;
  }
  QStringList filters;
  for (const SaveFormat& format : kSaveFormats) filters << QString::fromUtf8(format.filter);
  FileDialogRequest request;
  request.Save = true;
  request.Caption = QStringLiteral("Save Plot");
  request.Filters = filters.join(QStringLiteral(";;"));
  QString chosenFilter;
  QPointer<COrvaneView> self(this);
  QString name = AskFileName(window(), request, &chosenFilter);
  if (name.isEmpty() || self.isNull()) return;

  const SaveFormat* format = &kSaveFormats[0];
  for (const SaveFormat& f : kSaveFormats)
    if (chosenFilter == QString::fromUtf8(f.filter)) format = &f;
  if (QFileInfo(name).suffix().compare(QString::fromUtf8(format->suffix), Qt::CaseInsensitive) != 0)
    name += QStringLiteral(".") + QString::fromUtf8(format->suffix);

  QByteArray bytes;
  QString problem;
  switch (format->kind) {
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
    case SaveKind::Svg:
      bytes = MetaFileSvg(MetaFilePath, DeviceClientSize());
      if (bytes.isEmpty()) problem = QStringLiteral("the plot metafile cannot be read");
      break;
    case SaveKind::MetaFile: {
      QFile source(QString::fromStdString(MetaFilePath));
      if (!source.open(QIODevice::ReadOnly))
        problem = QStringLiteral("the plot metafile cannot be read");
      else
        bytes = source.readAll();
      break;
    }
  }
  if (problem.isEmpty() && format->kind != SaveKind::Png) {
    QSaveFile file(name);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
      problem = file.errorString();
  }
  if (!problem.isEmpty())
    AppMessageBox(Fill(kMsgCannotWrite, name, problem).toStdString(), MB_ICONEXCLAMATION);
}

std::string COrvaneView::LoadMetaFile(const std::string& path) {
  const QString shown = QString::fromStdString(path);
  if (IsPlotting()) return Fill(kMsgNoMetaFile, shown).toStdString();
  {
    MetaFileReader probe;
    if (probe.Open(path) != 0) return Fill(kMsgNoMetaFile, shown).toStdString();
  }
  QFile source(shown);
  if (!source.open(QIODevice::ReadOnly)) return Fill(kMsgNoMetaFile, shown).toStdString();
  const QByteArray bytes = source.readAll();
  if (path != MetaFilePath) {
    const std::string problem = WritePrivateFile(MetaFilePath, bytes);
    if (!problem.empty())
      return Fill(kMsgCannotWrite, QString::fromStdString(MetaFilePath),
                  QString::fromStdString(problem))
          .toStdString();
  }
  // A recorded picture has no surface behind it: nothing to turn until the next Draw Plot.
  live_->PictureReplaced();
  PictureReady = 1;
  cache_.Clear();
  update();
  return "";
}

void COrvaneView::FitFrameToPicture() {
  QWidget* frame = parentWidget();
  if (frame == nullptr) return;
  MetaFileReader reader;
  if (reader.Open(MetaFilePath) != 0) return;
  QRect extent;
  for (MetaRecord record; reader.Next(record);)
    if (record.Kind == 'M' || record.Kind == 'D' || record.Kind == 'T')
      extent |= QRect(record.X, record.Y, 1, 1);
  if (extent.isEmpty()) return;
  const qreal ratio = devicePixelRatioF();
  const QSize device(extent.right() + 1 + std::max(0, extent.left()),
                     extent.bottom() + 1 + std::max(0, extent.top()));
  QSize outer = (QSizeF(device) / ratio).toSize() + (frame->size() - size());
  outer = outer.expandedTo(QSize(kInitialFrameSize, kInitialFrameSize));
  if (const QWidget* area = frame->parentWidget()) outer = outer.boundedTo(area->size());
  frame->resize(outer.expandedTo(MinimumFrameSize()));
}

// ---- Commands ----

bool COrvaneView::OnCmdMsg(int command, bool execute) {
  void (*page)(QWidget*) = nullptr;
  switch (command) {
    case ID_OPTIONS_DRAW_PLOT:
      if (IsPlotting()) return false;  // disabled while this view plots
      if (execute) OnOptionsDrawPlot();
      return true;
    case ID_OPTIONS_RESIZE_WINDOW:
      if (IsPlotting()) return false;
      if (execute) OnOptionsResizeWindow();
      return true;
    case ID_EDIT_COPY:
      if (execute) OnEditCopy();
      return true;
    case ID_FILE_SAVE:
      if (execute) OnFileSave();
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
