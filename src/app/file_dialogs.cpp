/*
 * Gets a file name from Qt's own dialogs or from an installed handler, and remembers the folder of
 * the answer for the next question. Handler and folder are function statics, shared by the whole
 * program without a lock.
 */
#include "app/file_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace {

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
    // Folder "/a" and name "t.png" start the dialog at "/a/t.png"; an absolute FileName wins over
    // the folder.
    if (!request.FileName.isEmpty())
      start = start.isEmpty() ? request.FileName : QDir(start).filePath(request.FileName);
    QString chosen;
    name = request.Save
               ? QFileDialog::getSaveFileName(owner, request.Caption, start, request.Filters, &chosen)
               : QFileDialog::getOpenFileName(owner, request.Caption, start, request.Filters,
                                              &chosen);
    if (filter != nullptr) *filter = chosen;
  }
  // A handler's answer moves the folder too; a cancelled dialog leaves it.
  if (!name.isEmpty()) LastFolder() = QFileInfo(name).absolutePath();
  return name;
}

FileDialogHandler SetFileDialogHandler(FileDialogHandler handler) {
  return std::exchange(Handler(), std::move(handler));
}
