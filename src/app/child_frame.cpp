/*
 * Ties a document and its view to an MDI subwindow, whose move and resize events keep a copy of
 * the normal rectangle for use while it is maximized or minimized.
 */
#include "app/child_frame.h"

#include <QCloseEvent>

#include "app/orvane_doc.h"
#include "app/orvane_view.h"
#include "app/resource_icon.h"
#include "resources/resource.h"

CChildFrame::CChildFrame(std::unique_ptr<COrvaneDoc> document)
    : document_(std::move(document)), view_(new COrvaneView(*document_)) {
  setAttribute(Qt::WA_DeleteOnClose);
  document_->SetFrame(this);
  setWidget(view_);
  setWindowTitle(QString::fromStdString(document_->GetTitle()));
  setWindowIcon(ResourceIcon(IDR_ORVANETYPE));
}

// Left to the base class, the view would be deleted after document_, since members are destroyed
// before the base destructor runs.
CChildFrame::~CChildFrame() {
  // The view refers to the document, so it goes first.
  delete widget();
}

QRect CChildFrame::NormalGeometry() const {
  if (!isMaximized() && !isMinimized()) return geometry();
  return normalGeometry_.isValid() ? normalGeometry_ : geometry();
}

void CChildFrame::KeepNormalGeometry() {
  if (!isMaximized() && !isMinimized()) normalGeometry_ = geometry();
}

void CChildFrame::moveEvent(QMoveEvent* event) {
  QMdiSubWindow::moveEvent(event);
  KeepNormalGeometry();
}

void CChildFrame::resizeEvent(QResizeEvent* event) {
  QMdiSubWindow::resizeEvent(event);
  KeepNormalGeometry();
}

void CChildFrame::closeEvent(QCloseEvent* event) {
  QMdiSubWindow::closeEvent(event);
  if (!event->isAccepted()) return;
  // The exchange empties closedHandler_ before the call, so a second close finds nothing to run.
  if (auto handler = std::exchange(closedHandler_, nullptr)) handler(this);
}
