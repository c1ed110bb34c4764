/*
 * Turns pointer, wheel and panel input into changed plot values, quick previews and, at rest, one
 * full picture from the host. Input reaches the widget through an event filter, changes live_ and
 * goes to RequestPreview; the worker's image comes back through PreviewArrived and is painted over
 * the view. Settle ends a change: it cancels the worker, raises acceptFrom_ and asks the host to
 * draw. changedSinceSettle_ tells whether a change is open and pendingPictures_ how many full
 * pictures are owed; the preview stays up until both are clear and no drag is on.
 */
#include "app/live_view_controller.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <QWidget>

#include "dialogs/message_box.h"
#include "view/preview_worker.h"

namespace {

// The background of a picture of p, for the part of a window a preview does not cover.
QColor BackgroundOf(const PlotParameters& p) {
  const std::uint32_t c = p.BackgroundColor;  // 0x00BBGGRR
  return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                static_cast<int>((c >> 16) & 0xFF));
}

}  // namespace

QSize LiveViewHost::PictureSize() { return HostWidget()->size(); }

LiveViewController::LiveViewController(LiveViewHost& host)
    : QObject(host.HostWidget()), host_(host), widget_(host.HostWidget()) {
  worker_ = std::make_unique<PreviewWorker>([this](const PreviewWorker::Delivery& d) {
    // On the worker thread: hand the picture to this object's thread. The call is
    // dropped by Qt should this object be gone by then.
    QMetaObject::invokeMethod(
        this,
        [this, image = d.Image, generation = d.Generation, level = d.Level] {
          PreviewArrived(image, generation, level);
        },
        Qt::QueuedConnection);
  });
  settleTimer_.setSingleShot(true);
  settleTimer_.setInterval(kSettleDelayMs);
  connect(&settleTimer_, &QTimer::timeout, this, [this] { Settle(); });
  widget_->installEventFilter(this);
}

LiveViewController::~LiveViewController() {
  // The worker first: its thread may be posting a preview to this object.
  worker_.reset();
  // The widget may already be gone, in which case the QPointer is null.
  if (widget_) widget_->removeEventFilter(this);
}

void LiveViewController::PictureDrawn(const PlotParameters& p, const std::string& surfaceName) {
  live_.Start(p, surfaceName);
  worker_->ResetPace();
  if (ConstantsChanged) ConstantsChanged();
}

void LiveViewController::PictureReplaced() {
  // Previews below the returned generation are refused from now on, including those already posted
  // to this thread.
  acceptFrom_ = worker_->Cancel();
  settleTimer_.stop();
  dragging_ = false;
  pendingPictures_ = 0;
  changedSinceSettle_ = false;
  preview_ = QImage();
  live_.Stop();
  widget_->unsetCursor();
  widget_->update();
  if (ConstantsChanged) ConstantsChanged();
}

void LiveViewController::SettledPictureDrawn() {
  // The test for zero matters after PictureReplaced, which clears the count. With two settles
  // outstanding, the first report leaves 1 and the preview stays until the second.
  if (pendingPictures_ > 0) --pendingPictures_;
  // A change begun while the picture was drawn keeps its previews on the screen.
  if (pendingPictures_ > 0 || changedSinceSettle_ || dragging_) return;
  preview_ = QImage();
  widget_->update();
}

void LiveViewController::RequestPreview() {
  // ChangeBegan is called once per change: ten mouse moves in one drag ask for ten previews but
  // report only the first.
  const bool began = !changedSinceSettle_;
  changedSinceSettle_ = true;
  if (began) host_.ChangeBegan();
  worker_->Request(live_.Current(), host_.PictureSize(), host_.Look());
}

void LiveViewController::PreviewArrived(QImage image, std::uint64_t generation, int level) {
  // Drawn before the last settle: the full picture of that settle, or one after it,
  // must not be covered by it.
  if (generation < acceptFrom_ || !changedSinceSettle_) return;
  preview_ = std::move(image);
  previewLevel_ = level;
  widget_->update();
}

void LiveViewController::SetConstants(const LiveExploration::Texts& texts, bool sliding) {
  if (!live_.Started()) return;
  live_.SetConstants(texts);
  RequestPreview();
  // While the slider is held no pause may settle the change, so the caller must end it with Settle
  // or a last call with sliding false. Otherwise each call starts the 300 ms again.
  if (sliding)
    settleTimer_.stop();
  else
    settleTimer_.start();
}

void LiveViewController::Settle() {
  settleTimer_.stop();
  if (!live_.Started()) return;
  // The order matters: the worker is cancelled and the change closed first, and the picture is
  // counted before the host is called, because the host may report it done from within that call.
  acceptFrom_ = worker_->Cancel();
  changedSinceSettle_ = false;
  ++pendingPictures_;
  host_.DrawPictureWith(live_.Current());
}

void LiveViewController::GoTo(const PlotParameters& p, const std::string& surface) {
  settleTimer_.stop();
  acceptFrom_ = worker_->Cancel();
  changedSinceSettle_ = false;
  // The exploration restarts before the host draws, so a report from within DrawPictureWith
  // already finds the new values. As in Settle, the picture is counted first.
  live_.Start(p, surface);
  ++pendingPictures_;
  host_.DrawPictureWith(p);
  if (ConstantsChanged) ConstantsChanged();
}

void LiveViewController::PreviewAtNewSize() {
  if (live_.Started()) RequestPreview();
}

void LiveViewController::DropPreview() {
  // A drag or a running pause means the user has a change of their own in progress, which will
  // settle by itself.
  if (!changedSinceSettle_ || dragging_ || settleTimer_.isActive()) return;
  acceptFrom_ = worker_->Cancel();
  changedSinceSettle_ = false;
  // With a full picture still owed, the preview stays until SettledPictureDrawn removes it.
  if (pendingPictures_ > 0) return;
  preview_ = QImage();
  widget_->update();
}

void LiveViewController::SetPreviewSetUp(std::function<void(CViewPlot&)> setUp) {
  worker_->SetPlotSetUp(std::move(setUp));
}

void LiveViewController::SaveToSurface() {
  if (!live_.Started()) return;
  const std::string name = live_.SurfaceName();
  host_.BeforeSurfaceSave(name);
  const LibraryResult saved = live_.SaveToSurface();
  // Called after a failed save too, so the host gets both calls as a pair; the message comes
  // afterwards.
  host_.AfterSurfaceSave(live_.SurfaceName());
  if (!saved.Ok()) AppMessageBox(saved.Problem, MB_ICONEXCLAMATION);
}

void LiveViewController::ResetView() {
  if (!live_.Started()) return;
  live_.Reset();
  if (ConstantsChanged) ConstantsChanged();
  // Draws at once, without the pause; live_ now holds the values of the last drawn picture again.
  Settle();
}

void LiveViewController::AddMenuItems(QMenu& menu) {
  QAction* save = menu.addAction(QStringLiteral("Save these values to the surface"));
  save->setEnabled(live_.Started());
  connect(save, &QAction::triggered, this, [this] { SaveToSurface(); });
  QAction* reset = menu.addAction(QStringLiteral("Reset view"));
  // Also offered while a preview shows although the values are back where they began, so that the
  // full picture can be brought back.
  reset->setEnabled(live_.Started() && (live_.Changed() || ShowsPreview()));
  connect(reset, &QAction::triggered, this, [this] { ResetView(); });
  if (MoreMenuItems) MoreMenuItems(menu);
}

// Returning true keeps the event from the widget; false lets the widget handle it as usual.
bool LiveViewController::eventFilter(QObject* watched, QEvent* event) {
  QWidget* widget = widget_;
  if (widget == nullptr || watched != widget) return false;
  switch (event->type()) {
    case QEvent::Paint: {
      // Without a preview the widget paints its own picture.
      if (preview_.isNull()) return false;
      QPainter painter(widget);
      painter.fillRect(widget->rect(), BackgroundOf(live_.Current()));
      // At the bottom left, where the plot's device points start: a window resized
      // since the preview was asked for shows it as a replay would.
      const QSizeF shown = QSizeF(preview_.size()) / widget->devicePixelRatioF();
      // At a ratio of 2, an 800 by 600 preview covers 400 by 300 units; in a widget 350 high its
      // top lies at 50, and the background fills the rest.
      painter.drawImage(QRectF(QPointF(0, widget->height() - shown.height()), shown), preview_);
      return true;
    }
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton || !live_.Started()) return false;
      dragging_ = true;
      lastPoint_ = mouse->position().toPoint();
      widget->setCursor(Qt::ClosedHandCursor);
      return true;
    }
    case QEvent::MouseMove: {
      if (!dragging_) return false;
      auto* mouse = static_cast<QMouseEvent*>(event);
      const QPoint point = mouse->position().toPoint();
      const QPoint delta = point - lastPoint_;
      // Each move turns by the distance since the previous one, so this point must advance even
      // when nothing is drawn.
      lastPoint_ = point;
      if (delta.isNull()) return true;
      live_.Turn(delta.x(), delta.y(), widget->width());
      // A wheel notch just before the drag may have left the pause running, which would settle in
      // the middle of the drag.
      settleTimer_.stop();
      RequestPreview();
      return true;
    }
    case QEvent::MouseButtonRelease: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (!dragging_ || mouse->button() != Qt::LeftButton) return false;
      dragging_ = false;
      widget->unsetCursor();
      // A plain click changes nothing and so costs no full picture.
      if (changedSinceSettle_) Settle();
      return true;
    }
    case QEvent::Wheel: {
      if (!live_.Started()) return false;
      auto* wheel = static_cast<QWheelEvent*>(event);
      // At the limits of the scale nothing is drawn, yet the event is still consumed. During a
      // drag the pause is not started, since letting go of the button settles both changes.
      if (live_.Scale(wheel->angleDelta().y())) {
        RequestPreview();
        if (!dragging_) settleTimer_.start();
      }
      return true;
    }
    case QEvent::ContextMenu: {
      if (!live_.Started()) return false;
      auto* context = static_cast<QContextMenuEvent*>(event);
      QMenu menu(widget);
      AddMenuItems(menu);
      menu.exec(context->globalPos());
      return true;
    }
    default:
      return false;
  }
}
