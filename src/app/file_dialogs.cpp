#include "app/file_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

namespace {

// Room for the name, size, type and date columns of the file list.
constexpr QSize kFileDialogSize(860, 520);

FileDialogHandler& Handler() {
  static FileDialogHandler handler;
  return handler;
}

QString& LastFolder() {
  static QString folder;
  return folder;
}

}  // namespace

QString LastFileFolder() { return LastFolder(); }

void SetLastFileFolder(const QString& folder) { LastFolder() = folder; }

QString AskFileName(QWidget* owner, const FileDialogRequest& request, QString* filter) {
  QString name;
  if (Handler()) {
    name = Handler()(request, filter);
  } else {
    QString start = request.Directory.isEmpty() ? LastFolder() : request.Directory;
    if (!request.FileName.isEmpty())
      start = start.isEmpty() ? request.FileName : QDir(start).filePath(request.FileName);
    // A dialog of its own rather than the static helpers, so that it can be given a size
    // at which the file list's sizes and dates are not cut.
    QFileDialog dialog(owner, request.Caption, start, request.Filters);
    dialog.setAcceptMode(request.Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setViewMode(QFileDialog::Detail);
    QSize size = kFileDialogSize;
    if (const QScreen* screen =
            owner != nullptr ? owner->screen() : QGuiApplication::primaryScreen())
      size = size.boundedTo(screen->availableSize() * 9 / 10);
    dialog.resize(size.expandedTo(dialog.sizeHint()));
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
      name = dialog.selectedFiles().front();
      if (filter != nullptr) *filter = dialog.selectedNameFilter();
    }
  }
  if (!name.isEmpty()) LastFolder() = QFileInfo(name).absolutePath();
  return name;
}

FileDialogHandler SetFileDialogHandler(FileDialogHandler handler) {
  return std::exchange(Handler(), std::move(handler));
}
