#pragma once

#include <QMainWindow>
#include <QPointer>
#include <map>
#include <vector>

class CChildFrame;
class CGalleryWnd;
class COrvaneApp;
class COrvaneView;
class CPlotProgress;
class CPlotProgressList;
class ConstantsPanel;
class LiveViewController;
class QAction;
class QDockWidget;
class QLabel;
class QMdiArea;
class QMenu;
struct MenuTemplate;

// The main window: an MDI area with one child frame per view and no toolbar. Its status
// bar shows the progress of each running plot and the active view's status. It shows menu 128 while
// no view is open and menu 129 while there is one, and routes menu commands and the accelerators of
// table 128 to the active view, then the view's document, then the application.
class CMainFrame : public QMainWindow {
 public:
  explicit CMainFrame(COrvaneApp& app);
  ~CMainFrame() override;

  // Takes menu, icon, accelerators and caption from resource 128. Returns false when
  // the resources are missing; the program then ends.
  bool LoadFrame(int resourceId);

  QMdiArea* MdiArea() const { return mdiArea_; }

  // Puts the frame into the MDI area at the place and size it has, shows it and makes it
  // the active one. While the active frame is maximized the new one is shown maximized
  // too (its place and size are kept for when it is restored).
  void AddChild(CChildFrame* frame);
  // The frames still open, oldest first, and the active one: the MDI area's current
  // frame, or while another window has the focus (the gallery, a dialog) the last one
  // that was active; nullptr when none is open.
  const std::vector<CChildFrame*>& Children() const { return children_; }
  CChildFrame* ActiveChild() const;
  // Window / Cascade: the frames that are not minimized restored and laid out by
  // CascadeLayout, the active one last and on top; each then draws its picture again
  // at its new size.
  void CascadeChildren();

  // Routes the command; false when no target handles it (then nothing happens).
  bool OnCommand(int command);
  bool HasHandler(int command) const;

  // The caption with the active view's title: "Orvane - Orvane1", or with the view
  // maximized "Orvane - [Orvane1]"; "Orvane" alone while no view is open.
  QString FrameTitle() const;

  // Shows a view's plot progress in the status bar until the widget is deleted: its own
  // row while the rows fit, else a compact row for all plots (CPlotProgressList).
  void ShowPlotProgress(CPlotProgress* progress);
  CPlotProgressList* PlotProgressList() const { return progressList_; }
  // The active view's status ("Stopped at plane 3 of 50") as the status bar shows it, or
  // "" when it shows none.
  QString StatusBarText() const;
  // Whether the status bar shows the progress of a plot.
  bool ShowsProgress() const { return !progresses_.empty(); }

  // Where a new frame of that size goes, cascading from previous (a frame still open).
  QPoint CascadePosition(const CChildFrame& previous, QSize size) const;

  // 128 or 129: the menu the menu bar shows now.
  int CurrentMenuId() const { return currentMenu_; }
  // The menu item of that command in the menu bar shown now, or nullptr.
  QAction* FindMenuAction(int command) const;

  // The Constants panel beside the views (hidden until asked for with
  // ID_OPTIONS_CONSTANTS); it shows the constants of the active view.
  QDockWidget* ConstantsDock() const { return constantsDock_; }
  ConstantsPanel* Constants() const { return constantsPanel_; }

  // The Gallery window (ID_FILE_GALLERY, Ctrl+G): made when first asked for, shown and
  // raised. A click in it opens the surface in a new view; its Edit opens the Edit Plot
  // Parameters dialog on the surface in a new view (closed again when it is cancelled).
  CGalleryWnd* ShowGallery();
  CGalleryWnd* Gallery() const;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  bool Route(int command, bool execute) const;
  // The commands of the frame itself: Constants, Gallery, Export Animation, Tile, Cascade
  // and the views' list.
  bool OnFrameCommand(int command, bool execute);
  // File / Export Animation... on view's surface, style and size (a modal dialog).
  void ExportAnimation(COrvaneView& view);
  void BuildMenu(const MenuTemplate& menu);
  struct WindowList {
    QMenu* popup;
    int firstCommand;
    std::vector<QAction*> actions;  // the separator and the entries shown now
  };
  void FillRecentFiles(QMenu* recent);
  void FillWindowList(WindowList& list);
  void UpdateStatusBar();
  void ShowMenu(int id);
  void ChildClosed(CChildFrame* frame);
  void EnableItems(QMenu* popup);
  // The menu items' enabled and checked states brought up to date soon (coalesced): they
  // are read by screen readers while no menu is open, not only when one opens.
  void UpdateMenuItemsLater();
  // The gallery has closed: back to the main window and its last active frame.
  void GalleryClosed();
  void UpdateFrameTitle();
  void UpdateFrameTitleLater();
  void ToggleConstants();
  // Points the Constants panel at the active view's live exploration.
  void FollowActiveView();
  void ShowFollowedConstants();

  COrvaneApp& app_;
  QMdiArea* mdiArea_;
  std::map<int, std::vector<QMenu*>> menus_;  // popups of each menu resource
  std::vector<QMenu*> recentMenus_;           // the Recent Files submenus of the popups
  std::vector<WindowList> windowLists_;
  QLabel* statusLabel_ = nullptr;
  bool closing_ = false;
  std::vector<CChildFrame*> children_;
  int currentMenu_ = 0;
  QString caption_;
  bool titleUpdatePending_ = false;
  bool itemsUpdatePending_ = false;
  QPointer<CChildFrame> lastActive_;
  std::vector<CPlotProgress*> progresses_;  // in the status bar now
  CPlotProgressList* progressList_ = nullptr;
  QDockWidget* constantsDock_;
  ConstantsPanel* constantsPanel_;
  QPointer<LiveViewController> followed_;
  QPointer<CGalleryWnd> gallery_;
};
