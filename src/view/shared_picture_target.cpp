#include "view/shared_picture_target.h"

#include <QPainter>

SharedPictureTarget::SharedPictureTarget(QSize size) : Size(size) {
  if (!size.isEmpty()) {
    Drawing = QImage(size, QImage::Format_RGB32);
    if (!Drawing.isNull()) Drawing.fill(Qt::white);
  }
}

SharedPictureTarget::~SharedPictureTarget() = default;

QPainter* SharedPictureTarget::AcquirePainter() {
  if (Painter || Drawing.isNull()) return nullptr;
  Painter = std::make_unique<QPainter>(&Drawing);
  return Painter.get();
}

void SharedPictureTarget::ReleasePainter(QPainter* painter) {
  if (painter == nullptr || painter != Painter.get()) return;
  Painter->end();
  Painter.reset();
  Publish();
}

void SharedPictureTarget::Publish() {
  if (Drawing.isNull()) return;
  // The copy is made outside the lock, so the window's thread never waits for it.
  QImage copy = Drawing.copy();
  {
    std::lock_guard<std::mutex> lock(FrontMutex);
    Front.swap(copy);
  }
  PublishCount.fetch_add(1, std::memory_order_release);
}

QImage SharedPictureTarget::Published() const {
  // A deep copy, not a shared handle: each image's data is then referenced by one thread
  // only, and all the two threads share is Front under the lock.
  std::lock_guard<std::mutex> lock(FrontMutex);
  return Front.copy();
}
