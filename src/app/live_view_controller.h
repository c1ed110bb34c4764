#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/live_exploration.h"
#include "settings/plot_parameters.h"
#include "view/preview_render.h"

class CViewPlot;
class PreviewWorker;
class QMenu;
class QWidget;

// What a plot view offers for live exploration.
class LiveViewHost {
 public:
  virtual ~LiveViewHost() = default;
  // The widget that shows the picture and takes the pointer.
  virtual QWidget* HostWidget() = 0;
  // The size of its pictures in device pixels (a preview is drawn at this size and
  // shown one to one). Default: the widget's size.
  virtual QSize PictureSize();
  // What the previews show: the host's own style (sections by default), so that a shaded
  // view turns shaded.
  virtual PreviewLook Look() { return {}; }
  // A change has begun (the first preview since the last settle is asked for): what the
  // host computes for its picture at rest may stop, a new picture follows the change.
  virtual void ChangeBegan() {}
  // Draws the full picture of p as Draw Plot does after its dialog's OK (same pixels,
  // same metafile), superseding a picture still being drawn. The host calls
  // LiveViewController::SettledPictureDrawn once for every call of this, when its
  // picture is done, refused or superseded (may be from within this call).
  virtual void DrawPictureWith(const PlotParameters& p) = 0;
  // Called just before and just after the menu's save writes the values into the stored
  // surface name (for the host's undo).
  virtual void BeforeSurfaceSave(const std::string& name) { (void)name; }
  virtual void AfterSurfaceSave(const std::string& name) { (void)name; }
};

// Live exploration of one view's picture: dragging with the left button turns the
// surface, the wheel scales it, the Constants panel slides its constants. While a change
// is in progress the view shows previews, drawn on a worker thread, latest wins; when
// it settles (the button let go, the slider let go, or a short pause after the wheel
// or the keyboard) the host draws the full picture. What the user changed belongs to the
// view; the context menu offers to save it into the surface and to reset the view.
//
// Invariants:
// - Previews never reach the metafile: they are drawn by PreviewWorker into images
//   and shown by this object's paint filter over the view, never through the host.
// - Settling cancels the worker first: every preview delivered afterwards carries an
//   older generation and is dropped, so after a settle the screen shows a preview only
//   until the full picture is done (SettledPictureDrawn), and never one drawn after.
// - Nothing is written to the surface library except by the menu's save.
class LiveViewController : public QObject {
 public:
  // Watches host's widget (mouse, wheel, context menu and paint events) and is a
  // child of it, where the main frame finds it. Must not outlive the host: a host
  // deletes it first thing in its destructor.
  explicit LiveViewController(LiveViewHost& host);
  ~LiveViewController() override;

  // A picture was drawn from p, which the dialog had as surface surfaceName: the
  // exploration starts on it. Called by the host after every Draw Plot from the dialog.
  void PictureDrawn(const PlotParameters& p, const std::string& surfaceName);
  // The host is about to draw a picture from the dialog: the exploration ends and any
  // preview goes.
  void PictureReplaced();
  // A picture asked for by DrawPictureWith is done, refused or superseded: once none is
  // outstanding and no newer change is in progress, the preview goes and the view shows
  // its own picture again.
  void SettledPictureDrawn();

  const LiveExploration& Exploration() const { return live_; }
  // Whether the view shows a preview now (not its own picture).
  bool ShowsPreview() const { return !preview_.isNull(); }
  const QImage& Preview() const { return preview_; }
  // The quality level the preview shown was drawn at (kPreviewLevels, or
  // kShadedPreviewLevels for a shaded look).
  int PreviewLevel() const { return previewLevel_; }
  // Whether a change waits to be settled or its full picture is being drawn.
  bool Settling() const { return pendingPictures_ > 0 || settleTimer_.isActive(); }

  // New constants from the panel: a preview, and a settle after a short pause unless
  // sliding says the user still holds a slider.
  void SetConstants(const LiveExploration::Texts& texts, bool sliding);
  // The change is complete now: the full picture is drawn.
  void Settle();
  // The exploration goes to p of surface at once, as if it had been drawn from there
  // (Undo and Redo): previews go, and the host draws the full picture of p.
  void GoTo(const PlotParameters& p, const std::string& surface);
  // The host's widget is changing size: a preview at the new size (nothing while no
  // picture is explored). The host settles when the size has held.
  void PreviewAtNewSize();
  // The size came back to the picture's own: previews asked for by PreviewAtNewSize go,
  // unless another change is in progress.
  void DropPreview();
  // The two items of the context menu.
  void SaveToSurface();
  void ResetView();

  // Called on each preview's plotter after the shared set-up, on the preview thread
  // (the program's engine options, say): it must copy what it needs.
  void SetPreviewSetUp(std::function<void(CViewPlot&)> setUp);

  // Fills the view's context menu ("Save these values to the surface", "Reset view"),
  // then lets MoreMenuItems add the host's own.
  void AddMenuItems(QMenu& menu);
  std::function<void(QMenu&)> MoreMenuItems;

  // Called whenever the constants change from this side (a new picture, a reset), for
  // the panel to follow.
  std::function<void()> ConstantsChanged;

  // Pause after the last wheel notch or key before the full picture is drawn.
  static constexpr int kSettleDelayMs = 300;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void RequestPreview();
  void PreviewArrived(QImage image, std::uint64_t generation, int level);

  LiveViewHost& host_;
  QPointer<QWidget> widget_;  // the host's, read once
  LiveExploration live_;
  std::unique_ptr<PreviewWorker> worker_;
  QImage preview_;
  int previewLevel_ = 0;
  // Previews of a generation below this are dropped when they arrive.
  std::uint64_t acceptFrom_ = 0;
  bool dragging_ = false;
  QPoint lastPoint_;
  // A preview was asked for since the last settle.
  bool changedSinceSettle_ = false;
  // Full pictures asked of the host and not yet reported done.
  int pendingPictures_ = 0;
  QTimer settleTimer_;
};
