// What a view shows from and to files and the window's size: Resize Window, Copy, Save,
// Export, the opening of a saved metafile (in one go or on a thread with its progress)
// and the restoring of a picture kept from an earlier run. COrvaneView's plotting,
// painting, states and commands are in orvane_view.cpp.
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QPixmap>
#include <QSaveFile>
#include <QScreen>

#include <algorithm>

#include "app/export_dlg.h"
#include "app/file_dialogs.h"
#include "app/orvane_doc.h"
#include "app/orvane_view.h"
#include "app/plot_progress.h"
#include "app/resize_dlg.h"
#include "common/temp_name.h"
#include "dialogs/message_box.h"
#include "resources/resource.h"
#include "settings/registry.h"
#include "settings/picture_style.h"
#include "view/meta_file_reader.h"
#include "view/meta_file_replay.h"
#include "view/meta_file_svg.h"
#include "view/plot_file_opener.h"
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
// Open when the system can start no further thread (out of threads or memory).
constexpr char kMsgCannotStartOpen[] =
    "The file cannot be opened: the system has no thread to spare.";

// Resize Window to 50 x 50, smaller than a frame can be, or to 5000 x 4000, larger than
// twice the screen.
constexpr char kMsgOtherFrameSize[] =
    "The window was made %1 x %2, the size nearest to %3 x %4 that it can have.";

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

bool PutOnClipboard(const QImage& image) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard == nullptr) return false;
  clipboard->setImage(image);
  const QMimeData* data = clipboard->mimeData();
  return data != nullptr && data->hasImage();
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

COrvaneView::ClipboardSink COrvaneView::SetClipboardSink(ClipboardSink sink) {
  return std::exchange(ClipboardSinkHook(), std::move(sink));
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
  // Told, since the picture is not what was asked for: "The window was made 120 x 50 ..."
  const QSize asked(dialog.FrameWidth, dialog.FrameHeight);
  if (frame->size() != asked)
    AppMessageBox(QString::fromUtf8(kMsgOtherFrameSize)
                      .arg(frame->width())
                      .arg(frame->height())
                      .arg(asked.width())
                      .arg(asked.height())
                      .toStdString(),
                  MB_OK);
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
  if (format->kind == SaveKind::MetaFile && fileSaved_)
    fileSaved_(QFile::encodeName(name).toStdString());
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
      const QImage* shown = ShadedPictureToShow();
      const int rc = WriteMetaFileSvg(
          MetaFilePath, ReplaySize(),
          [&file](std::string_view text) {
            file.write(text.data(), static_cast<qint64>(text.size()));
          },
          shown != nullptr ? &shading_ : nullptr, style_ != PictureStyle::Shaded);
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
    if (self.isNull() || self->IsPlotting() || self->IsOpening())
      return QStringLiteral("the view has no picture");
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
  PlotRect = QRect();  // the picture's size is not known: it replays unscaled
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
  if (!opener->Start()) return kMsgCannotStartOpen;
  live_->PictureReplaced();
  history_.Clear();
  shown_.reset();
  PictureReady = 0;
  stopped_.reset();
  cache_.Clear();
  PlotRect = QRect();  // set from the picture's extent once it has been read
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
  // Whether the step has ended, first: the count read after it is then the step's last.
  const bool stepFinished = opener_->StepFinished();
  if (openProgress_ && opener_->Total() > 0) {
    constexpr long long kSteps = 1000;
    openProgress_->SetProgress(static_cast<unsigned>(opener_->Done() * kSteps / opener_->Total()),
                               static_cast<unsigned>(kSteps));
  }
  if (!stepFinished) return;
  opener_->Join();
  if (opener_->StopRequested()) return FinishOpen(kPlotFileCopyStopped);
  if (opener_->ReplayedSize().isEmpty()) {
    // The copy and the scan: the frame takes the picture's size (once the main window is
    // shown, for the MDI area's size), then the replay at it begins.
    if (!opener_->Problem().empty()) return FinishOpen(opener_->Problem());
    FitFrameTo(opener_->Extent());
  } else if (opener_->ReplayedSize() == ReplaySize() || DeviceClientSize().isEmpty()) {
    // The first replay, at the window's size: kept for the first repaint.
    cache_.Put(opener_->Replayed(), MetaFilePath, opener_->ReplayedStamp());
    return FinishOpen("");
  }
  // The first replay, or again when the window's size changed while it ran.
  if (DeviceClientSize().isEmpty()) return FinishOpen("");
  if (!opener_->ReplayAt(ReplaySize())) return FinishOpen("");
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
                                        std::optional<StopPoint> stoppedAt, PictureStyle style,
                                        bool cutFaces) {
  if (IsPlotting() || IsOpening())
    return Fill(kMsgNoMetaFile, QString::fromStdString(metaFile)).toStdString();
  const std::string problem = metaFile.empty() ? "-" : LoadMetaFile(metaFile);
  // The view's own style: changed in the view, it is not the surface's until saved there.
  style_ = style;
  cutFaces_ = cutFaces;
  if (values != nullptr) {
    plotParameters_ = *values;
    plotSurface_ = surface;
    pictureName_ = surface;
    shown_ = ViewHistory::Picture{*values, surface, style_};  // what later changes are undone to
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
  StartShading();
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
  if (extent.isEmpty()) return;
  // As far right and up as the picture goes, with the margin it keeps at the left and
  // the bottom.
  PlotRect = QRect(0, 0, extent.right() + 1 + extent.left(), extent.bottom() + 1 + extent.top());
  QWidget* frame = parentWidget();
  // A maximized frame keeps its size (the picture is scaled to it); the frame's size is
  // known only once the main window is shown.
  if (frame == nullptr || !window()->isVisible() || frame->isMaximized() || frame->isMinimized())
    return;
  const QSize chrome = frame->size() - size();
  QSize client = (QSizeF(PlotRect.size()) / devicePixelRatioF()).toSize();
  const QWidget* area = frame->parentWidget();
  if (area != nullptr) {
    // Too large for the area: the largest frame of the picture's proportions.
    const QSize room = area->size() - chrome;
    if (room.isValid() && (client.width() > room.width() || client.height() > room.height())) {
      const double scale = std::min(static_cast<double>(room.width()) / client.width(),
                                    static_cast<double>(room.height()) / client.height());
      client = QSize(static_cast<int>(client.width() * scale),
                     static_cast<int>(client.height() * scale));
    }
  }
  QSize outer = (client + chrome).expandedTo(QSize(kInitialFrameSize, kInitialFrameSize));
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
