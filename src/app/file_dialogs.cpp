#include "app/file_dialogs.h"

#include <QFileDialog>

namespace {

FileDialogHandler& Handler() {
  static FileDialogHandler handler;
  return handler;
}

}  // namespace

QString AskFileName(QWidget* owner, const FileDialogRequest& request, QString* filter) {
  if (Handler()) return Handler()(request, filter);
  QString chosen;
  const QString name = request.Save
                           ? QFileDialog::getSaveFileName(owner, request.Caption, request.Directory,
                                                          request.Filters, &chosen)
                           : QFileDialog::getOpenFileName(owner, request.Caption, request.Directory,
                                                          request.Filters, &chosen);
  if (filter != nullptr) *filter = chosen;
  return name;
}

FileDialogHandler SetFileDialogHandler(FileDialogHandler handler) {
  return std::exchange(Handler(), std::move(handler));
}
