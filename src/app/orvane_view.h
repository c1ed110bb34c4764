#pragma once

#include <QImage>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/command_target.h"
#include "app/live_view_controller.h"
#include "app/plot_progress.h"
#include "app/view_history.h"
#include "options/engine_options.h"
#include "settings/picture_style.h"
#include "settings/plot_parameters.h"
#include "view/replay_cache.h"

class CEquation;
class COrvaneDoc;
class CViewPlot;
class PlotFileOpener;
class PlotWorker;
class ShadedWorker;
class QMenu;

// The view of every child window: the area in which one surface is plotted. It owns its
// plot metafile (a private temporary file, deleted with the view), knows whether the
// file holds a finished picture, and carries out Draw Plot, Resize Window, Copy, Save
// (Ctrl+S) and the help pages.
//
// Coordinates: a plot is drawn in device pixels, one unit one pixel of the screen, so a
// screen scaled by 2 gets a plot of twice the size with lines one device pixel wide.
// PlotRect and every size below are in device pixels.
//
// Draw Plot runs the plot on a worker thread (view/plot_worker.cpp says how the two
// share the picture): the window shows the picture growing, repaints and takes input
// while the plot runs, shows its progress in the main window's status bar, and stops
// the plot at the next plane on Esc or the progress's Cancel. A stopped plot keeps the
// planes drawn so far ("Stopped at plane k of N"). While a view plots, its Draw Plot and
// Resize Window are disabled; other views stay usable.
//
// A view with a picture can be explored live (LiveViewController): dragging turns the
// surface, the wheel scales it, the Constants panel slides its constants; when the
// change settles the view draws the full picture of the new values on its worker, as
// Draw Plot does after OK. A newer settled change stops the picture still being drawn
// and takes its place once it has stopped. A change of the window's size is such a
// change too: previews while it changes, the full picture at the new size once the size
// has held for kFollowSizeMs.
//
// The states of a view and what moves it from one to the next are listed at the top of
// orvane_view.cpp, with the plotting and the painting; orvane_view_files.cpp has what
// goes to and comes from files (Copy, Save, Export, Open, a kept picture) and the
// window's size, orvane_view_commands.cpp the history and the library's surfaces.
class COrvaneView : public QWidget, public CCmdTarget, public LiveViewHost {
 public:
  explicit COrvaneView(COrvaneDoc& document, QWidget* parent = nullptr);
  // Stops a running plot (without waiting for it) and deletes the metafile.
  ~COrvaneView() override;

  COrvaneDoc& GetDocument() const { return document_; }

  // ---- Fields ----
  // Nonzero when the metafile holds a finished plot, so that repaints replay it.
  int PictureReady = 0;
  // This view's metafile; no other view of any running program uses the same path.
  std::string MetaFilePath;
  // The client rectangle read at the last Draw Plot.
  QRect PlotRect;
  // How this view's plots are computed (the program's --threads, --math and --engine).
  PlotEngineOptions EngineOptions = kProgramEngineOptions;
  // Smooth lines on or off (Optons / Smooth lines): the picture is drawn again with them
  // when it has values behind it (a running plot starts again); a stopped plot and a
  // saved picture stay as they are.
  void SetPlotLines(PlotLines lines);
  // The picture's style (Optons / Sections, Shaded, Shaded with Sections): the view takes
  // it from the surface it opens, and a change is the view's own, one step of its
  // history, until "Save these values to the surface" stores it with the values. A shaded
  // picture is made on a thread of its own once the sections are drawn, and shown in
  // their place when it is done; it is kept and repainted, not replayed. While the view
  // turns, scales or slides, its previews are shaded too (one ray a pixel, coarser when
  // needed), and after a settle the last preview stays until the shading at rest is done.
  PictureStyle Style() const { return style_; }
  void SetStyle(PictureStyle style);
  bool CutFaces() const { return cutFaces_; }
  void SetCutFaces(bool cut);
  bool IsShading() const { return shader_ != nullptr; }

  // Called once the view's frame is made, before it is shown in the MDI area: puts the
  // frame at (0, 0) of the area with an outer size of 300 x 300 pixels.
  virtual void OnInitialUpdate();

  // The repaint: nothing while PictureReady is 0 and no stopped plot is kept; otherwise
  // the metafile replayed for the present client size, points kept at their distance
  // from the bottom-left corner, or scaled (ShownScale).
  // A replay already made at this size of the file as it is now is drawn again instead.
  void OnDraw(QPainter& painter);

  // Draw Plot: the parameters, then the plot started on its worker. Returns at once; a
  // cancelled dialog changes nothing. The dialog opens on the surface of the view's
  // picture (the library's current surface follows the view); what it wrote to the
  // library before its OK is one step of the history with the picture.
  void OnOptionsDrawPlot();
  // Resize Window with dialog 131: the frame to (0, 0) with the chosen outer size, or the
  // nearest it can have, and then the user is told which.
  void OnOptionsResizeWindow();
  // Copy: the client area's pixels (device pixels) to the clipboard as an image, or
  // "Clipboard unavailable".
  void OnEditCopy();
  // Save (Ctrl+S): the picture (finished or stopped) as PNG, SVG or the metafile itself,
  // by the chosen filter. The dialog suggests a name from the surface ("Torus.png").
  void OnFileSave();
  // File / Export...: the export dialog for this view's picture (finished or stopped) and
  // surface; "nothing to save" while there is no picture or a plot runs.
  void OnFileExport();
  // Writes the shown picture as PNG, SVG or the metafile (a SaveKind of the view) to
  // name, replacing a file only when the new one is whole; "" or the problem.
  QString SavePictureTo(int kind, const QString& name);
  // The name Save suggests, without a suffix: the surface's, the opened file's or the
  // view's title, with characters a file name cannot hold replaced by '_'.
  std::string SuggestedFileName() const;

  // Makes the view show a saved metafile: a copy of it becomes this view's metafile
  // (CopyPlotFile: a regular file of at most 256 MiB whose first line is a header, copied
  // in pieces). path is the file name's bytes, UTF-8 or not. Returns "" or why it cannot
  // (nothing changes then); kPlotFileCopyStopped when stopRequested ended the copy.
  std::string LoadMetaFile(const std::string& path,
                           const std::function<bool()>& stopRequested = {});
  // Opens a saved metafile in this new view without holding the window: the copy, the
  // reading of the picture's extent (the frame then takes the size FitFrameToPicture
  // gives) and the first replay run on a thread (PlotFileOpener), with their progress in
  // the status bar; Esc or the progress's Cancel stops them. Returns "" when the open has
  // begun, else why the file cannot be opened, at once, with LoadMetaFile's messages
  // (nothing changes then). finished is called once, on the window's thread, when the
  // open has ended: with "" when the view shows the picture, kPlotFileCopyStopped when
  // it was stopped, else why it failed (the view is then empty). Not while a plot runs.
  std::string StartLoadMetaFile(const std::string& path,
                                std::function<void(const std::string&)> finished);
  bool IsOpening() const { return opener_ != nullptr; }
  // The user's stop of an open; nothing when none runs.
  void StopOpen();

  // FitFrameTo for the metafile as it is, read on the window's thread (what the open did
  // before it had a thread of its own; the open benchmark compares the two). Nothing when
  // the file has no points or stopRequested ended the reading.
  void FitFrameToPicture(const std::function<bool()>& stopRequested = {});

  bool IsPlotting() const { return worker_ != nullptr; }
  // The user's stop (Esc, Cancel): asks a running plot to stop before its next plane,
  // and drops any picture that was to follow it; nothing when none runs.
  void StopPlot();
  // Whether the view shows the planes of a stopped plot, and how far it had come.
  bool IsStopped() const { return stopped_.has_value(); }
  // What the status bar says of the picture: "Stopped at plane 3 of 50" for a stopped
  // plot, with ", shown at 62% to fit the window" when it is scaled; for a saved picture
  // opened in the view "Saved picture 793 x 910, shown at its own size" or "..., shown at
  // 80% to fit the window"; "" for a picture drawn from values (it is drawn again at the
  // window's size) and while a plot runs.
  std::string StatusText() const;
  // The scale the picture is shown at. A picture drawn from values is 1: it is drawn
  // again at each new size. A picture that cannot be drawn again (a stopped plot, a saved
  // metafile) is replayed at the size it was drawn at and scaled to fit the window whole,
  // keeping its proportions, centred: a stopped plot to fill the window, a saved picture
  // only where it is larger than the window (else it replays unscaled, as drawn).
  double ShownScale() const;
  // Called whenever StatusText may have changed.
  void SetStatusChanged(std::function<void()> changed) { statusChanged_ = std::move(changed); }
  // Called with the path of every plot metafile that Save wrote (for Recent Files).
  void SetFileSaved(std::function<void(const std::string&)> saved) {
    fileSaved_ = std::move(saved);
  }

  // ---- What the view shows, for keeping it across runs ----
  // The record behind the picture (the explored values, or those of a running plot) and
  // its surface; nullptr when the picture has none (a new view, an opened metafile).
  const PlotParameters* PictureValues() const;
  const std::string& PictureSurface() const;
  // The device size the picture was drawn at.
  QSize PictureDrawnSize() const { return PlotRect.size(); }
  // Shows a picture kept from an earlier run: the metafile (copied, as LoadMetaFile
  // does) drawn at drawnSize from values of surface; with stoppedAt, the planes of a
  // stopped plot; in the view's own style and cut faces of then (not its surface's), a
  // shaded style shaded again. With values but no usable file the picture is drawn
  // again. Returns "" or why the file could not be shown.
  struct StopPoint {
    unsigned Done = 0;
    unsigned Total = 0;
  };
  std::string RestorePicture(const std::string& metaFile, QSize drawnSize,
                             const PlotParameters* values, const std::string& surface,
                             std::optional<StopPoint> stoppedAt, PictureStyle style, bool cutFaces);
  std::optional<StopPoint> StoppedAt() const { return stopped_; }
  // Planes done and in all of the running plot (0, 0 when none runs or not yet known).
  unsigned PlanesDone() const;
  unsigned PlanesTotal() const;

  // The client area in device pixels.
  QSize DeviceClientSize() const;
  // Outer frame sizes that Resize Window can give (in the frame's own units): typed sizes
  // outside are clamped into it.
  QSize MinimumFrameSize() const;
  QSize MaximumFrameSize() const;

  // Draw Plot, Resize Window (both only while no plot runs), Copy, Save, Export, help
  // pages, Undo, Redo and Restore Built-in (in orvane_view.cpp; the handlers of Resize
  // Window, Copy, Save and Export are in orvane_view_files.cpp, those of the history in
  // orvane_view_commands.cpp).
  bool OnCmdMsg(int command, bool execute) override;

  // ---- Undo, Redo, the library (orvane_view_commands.cpp) ----
  // Edit / Undo and Redo step through the view's history: each picture drawn from new
  // values (Draw Plot, a settled turn, scale or constants change, Reset view) and each
  // change of the stored surfaces from this view (Save these values to the surface,
  // Restore Built-in, and what Draw Plot's dialog wrote before its OK). Undoing a store
  // change puts the stored values back as they were.
  void OnEditUndo();
  void OnEditRedo();
  // Restore Built-in: the surface of the view's picture back into the library as shipped,
  // and the picture drawn from it; one step of the history. Only for surfaces of the
  // shipped library.
  void OnEditRestoreBuiltIn();
  bool CanRestoreBuiltIn() const;
  // Draws the stored surface name as Draw Plot draws it after OK, without the dialog, and
  // makes it the current surface. Returns "" or why not (no such surface, a plot runs,
  // the equation does not compile).
  std::string OpenSurface(const std::string& name);

  // ---- Live exploration ----
  LiveViewController& Live() const { return *live_; }
  QWidget* HostWidget() override { return this; }
  QSize PictureSize() override { return DeviceClientSize(); }
  // The previews take the view's style: a shaded view turns shaded, one ray a pixel.
  PreviewLook Look() override { return {style_, cutFaces_}; }
  // A turn, a scale or a slide has begun: the shading at rest of the picture before it
  // stops, leaving the cores to the previews (the settle draws a new one).
  void ChangeBegan() override;
  // The full picture of p, as Draw Plot draws it after OK; see the class comment.
  void DrawPictureWith(const PlotParameters& p) override;
  void BeforeSurfaceSave(const std::string& name) override;
  void AfterSurfaceSave(const std::string& name) override;

  // Where the progress of a plot is shown: called with the progress widget when a plot
  // starts; the view deletes the widget when the plot ends.
  void SetProgressHost(std::function<void(CPlotProgress*)> host) {
    progressHost_ = std::move(host);
  }
  CPlotProgress* Progress() const { return progress_; }
  // The progress of an open (StartLoadMetaFile) while it runs, else nullptr.
  CPlotProgress* OpenProgress() const { return openProgress_; }

  // ---- Replaceable steps, for tests ----
  // The parameters step of Draw Plot: asks for the plot parameters and compiles the
  // equation into the given CEquation. True on OK with p filled in. The default runs
  // the Edit Plot Parameters dialog.
  using ParametersStep = std::function<bool(PlotParameters& p, CEquation& equation)>;
  static ParametersStep SetParametersStep(ParametersStep step);
  // Puts an image on the clipboard; false when the clipboard cannot take it.
  using ClipboardSink = std::function<bool(const QImage& image)>;
  static ClipboardSink SetClipboardSink(ClipboardSink sink);

  static constexpr int kInitialFrameSize = 300;
  // How long the size must hold before the picture is drawn again at it.
  static constexpr int kFollowSizeMs = 150;
  // Whether a change of size is still to be followed (its kFollowSizeMs have not passed).
  bool FollowsSizeSoon() const { return followSizeTimer_.isActive(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Starts the worker on a plotter already holding its compiled equation; live tells
  // a settled live change from a Draw Plot.
  void StartPlot(std::unique_ptr<CViewPlot> plot, const PlotParameters& p, bool live);
  // Compiles p's nine texts as the dialog does on OK, then StartPlot.
  void StartPlotOf(const PlotParameters& p, bool live);
  // Stops the running plot for a picture that is to follow it (pendingLive_ or
  // restartPlot_ is set).
  void Supersede();
  void PollPlot();
  void FinishPlot();
  // The size has held: the picture is drawn again when it was drawn at another size.
  void FollowSize();
  void PaintPlotInProgress(QPainter& painter);
  // Gives the frame the size that shows the whole of a saved picture whose points fill
  // extent (device pixels): the points with the margin they keep from the bottom-left
  // corner on the other sides too (a plot is centred in its window), no smaller than the
  // initial frame. A picture larger than the MDI area gets the largest frame of its
  // proportions that the area holds, and is shown scaled. Sets PlotRect to the picture's
  // size; nothing when extent is empty.
  void FitFrameTo(const QRect& extent);
  // A picture replayed at PlotRect's size and scaled (ShownScale), not at the window's.
  bool FixedSizePicture() const;
  // The size the metafile is replayed at for the window now.
  QSize ReplaySize() const;
  // The open's timer: progress, and the next step once one has ended.
  void PollOpen();
  void FinishOpen(const std::string& problem);
  // The picture the window shows now, in device pixels (what Copy and Save take).
  QImage ShownPicture();
  void StatusMayHaveChanged();
  // The shading of a finished picture with values (orvane_view_shading.cpp): started
  // again whenever the picture, its size or the style changes; nothing for Sections.
  void StartShading();
  void StopShading();
  void PollShading();
  void DropStoppedShaders();
  // The kept shaded picture when it is the one to show now at the window's size.
  const QImage* ShadedPictureToShow() const;
  // The settled live pictures whose end the live exploration is told of only once their
  // shading is done (or given up), so that its last preview stays until then instead of
  // the sections: counted in shadeSettles_, reported by ReportShadeSettles.
  void ReportShadeSettles();
  // The table at the top of orvane_view.cpp, asserted in debug builds.
  void CheckState() const;

  COrvaneDoc& document_;
  std::unique_ptr<PlotWorker> worker_;
  int plotBackColor_ = 0x00FFFFFF;
  QImage pictureInProgress_;  // the running plot's picture as last taken from its worker
  unsigned long pictureGeneration_ = 0;
  QTimer pollTimer_;
  QTimer followSizeTimer_;
  ReplayCache cache_;
  // The cached replay scaled for the window (ShownScale), and the replay it came from.
  QImage scaled_;
  qint64 scaledFrom_ = 0;
  QPointer<CPlotProgress> progress_;
  std::function<void(CPlotProgress*)> progressHost_;
  // A child of this widget; deleted first of all in the destructor.
  LiveViewController* live_;
  // The plot running now: drawn for a live change, and its record and surface.
  bool plotIsLive_ = false;
  PlotParameters plotParameters_;
  std::string plotSurface_;
  // A settled live change waiting for the running plot to stop.
  std::optional<PlotParameters> pendingLive_;
  // The running Draw Plot is to start again at the window's new size once stopped.
  bool restartPlot_ = false;
  // The picture is the planes of a stopped plot.
  std::optional<StopPoint> stopped_;
  // The surface or file the picture came from, for Save's suggested name.
  std::string pictureName_;
  std::function<void()> statusChanged_;
  std::function<void(const std::string&)> fileSaved_;
  // A saved metafile being opened (StartLoadMetaFile), with its name and progress.
  std::unique_ptr<PlotFileOpener> opener_;
  std::string openPath_;
  QTimer openTimer_;
  QPointer<CPlotProgress> openProgress_;
  std::function<void(const std::string&)> openFinished_;

  // The history (orvane_view_commands.cpp): what the picture is drawn from now, as far
  // as the view knows (none for a new view or a saved metafile), and whether the history
  // itself is drawing (then nothing is recorded).
  // stored: the surfaces the change wrote to the store, before and after (one step with
  // the picture's change, undone together).
  void RecordPicture(const PlotParameters& p, const std::string& surface,
                     std::vector<SurfaceSnapshot> storedBefore = {},
                     std::vector<SurfaceSnapshot> storedAfter = {});
  void ApplyStep(const std::optional<ViewHistory::Picture>& picture,
                 const std::vector<SurfaceSnapshot>& stored);
  void AddHistoryMenuItems(QMenu& menu);
  void AddStyleMenuItems(QMenu& menu);
  // Every surface of the library as the store holds it now; and, against such a list,
  // the pairs of those changed, made or deleted since.
  static std::vector<SurfaceSnapshot> LibrarySnapshots();
  static void LibraryChanges(const std::vector<SurfaceSnapshot>& before,
                             std::vector<SurfaceSnapshot>& changedBefore,
                             std::vector<SurfaceSnapshot>& changedAfter);
  PictureStyle style_ = PictureStyle::Sections;
  bool cutFaces_ = false;
  std::unique_ptr<ShadedWorker> shader_;
  // Workers asked to stop: each ends at its next tile, and is dropped once it has.
  std::vector<std::unique_ptr<ShadedWorker>> stoppingShaders_;
  int shadeSettles_ = 0;
  QTimer shadeTimer_;
  QImage shaded_;   // the picture of the style, at shadedSize_
  QImage shading_;  // the shading alone (Save as SVG puts it under the lines)
  ViewHistory history_;
  std::optional<ViewHistory::Picture> shown_;
  std::optional<SurfaceSnapshot> savingFrom_;
  bool replaying_ = false;
};

// The style commands (Sections, Shaded, Shaded with Sections, Cut Faces) of the Optons
// menu and of the view's context menu, and whether the view's item is checked.
bool IsStyleCommand(int command);
bool StyleCommandChecked(const COrvaneView& view, int command);
