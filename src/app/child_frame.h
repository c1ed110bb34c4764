#pragma once

#include <QMdiSubWindow>
#include <functional>
#include <memory>

class COrvaneDoc;
class COrvaneView;

// The frame of each view in the main frame's MDI area, with icon 129 and the
// document's title. It owns its document and its view; closing it destroys both.
class CChildFrame : public QMdiSubWindow {
 public:
  explicit CChildFrame(std::unique_ptr<COrvaneDoc> document);
  ~CChildFrame() override;

  COrvaneDoc& Document() const { return *document_; }
  COrvaneView& View() const { return *view_; }

  // The frame's place and size in the MDI area as it is when neither maximized nor
  // minimized (while it is, as it was last).
  QRect NormalGeometry() const;

  // Called once when the frame has accepted its close, before it goes away.
  void SetClosedHandler(std::function<void(CChildFrame*)> handler) {
    closedHandler_ = std::move(handler);
  }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void KeepNormalGeometry();

  std::unique_ptr<COrvaneDoc> document_;
  COrvaneView* view_;
  std::function<void(CChildFrame*)> closedHandler_;
  QRect normalGeometry_;
};
