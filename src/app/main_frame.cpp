/*
 * Builds the main window around an MDI area and decides which view, menu, title and constants
 * panel go together at any moment. Menu items, shortcuts and the window list carry command numbers
 * that meet in OnCommand: the frame tries them first, then the active view, its document and the
 * application. The same path with execute false tells EnableItems what to grey out. ActiveChild
 * answers from children_, the list of open frames that AddChild and ChildClosed keep, so that list
 * has to be right before anything else is refreshed. LoadFrame must have built the menus before
 * the first AddChild can show those of a view.
 */
#include "app/main_frame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QKeySequence>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QStatusBar>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QStyle>
#include <QTimer>
#include <algorithm>

#include "app/cascade_layout.h"
#include "app/child_frame.h"
#include "app/constants_panel.h"
#include "app/export_animation_dlg.h"
#include "app/gallery_wnd.h"
#include "dialogs/message_box.h"
#include "settings/surface_library.h"
#include "app/live_view_controller.h"
#include "app/orvane_app.h"
#include "app/orvane_doc.h"
#include "app/orvane_view.h"
#include "app/plot_progress.h"
#include "app/plot_progress_list.h"
#include "app/resource_icon.h"
#include "resources/accelerator_table.h"
#include "resources/menu_template.h"
#include "resources/resource.h"
#include "resources/string_table.h"
#include "settings/constant_limits.h"

namespace {

// How far each frame of a cascade lies below and right of the one before: a title bar.
int CascadeStep(const QWidget& frame) {
  return frame.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &frame) +
         frame.style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, &frame);
}

QKeySequence KeyOf(const Accelerator& accel) {
  int key = accel.key;  // letters are their own Qt key codes
  switch (accel.key) {
    case AccelKey::Backspace:
      key = Qt::Key_Backspace;
      break;
    case AccelKey::Insert:
      key = Qt::Key_Insert;
      break;
    case AccelKey::Delete:
      key = Qt::Key_Delete;
      break;
    default:
      // Counts on the function keys having consecutive codes in AccelKey, as they have in Qt: F5
      // is four after F1 and becomes Qt::Key_F1 + 4.
      if (accel.key >= AccelKey::F1 && accel.key <= AccelKey::F12)
        key = Qt::Key_F1 + (accel.key - AccelKey::F1);
      break;
  }
  Qt::KeyboardModifiers modifiers;
  if (accel.modifiers & AccelModifier::Control) modifiers |= Qt::ControlModifier;
  if (accel.modifiers & AccelModifier::Shift) modifiers |= Qt::ShiftModifier;
  if (accel.modifiers & AccelModifier::Alt) modifiers |= Qt::AltModifier;
  return QKeySequence(QKeyCombination(modifiers, static_cast<Qt::Key>(key)));
}

// A path as the menu shows it: the home folder as "~".
QString ShownPath(const std::string& path) {
  const QString full = QString::fromStdString(path);
  const QString home = QDir::homePath();
  // The slash is part of the test, so with the home /home/u the path /home/u/a.orvplot becomes
  // ~/a.orvplot, while /home/user2/a.orvplot stays whole. A home of "/" would match nearly every
  // path and is left out.
  if (!home.isEmpty() && home != QStringLiteral("/") && full.startsWith(home + QLatin1Char('/')))
    return QStringLiteral("~") + full.mid(home.size());
  return full;
}

// "&1 text" for the first nine entries of a numbered list, "10 text" after them. The
// text's own "&" are doubled so that they show.
QString Numbered(int index, QString text) {
  // Doubled before the number is put in front, whose own "&" must stay single to mark the key:
  // index 0 with "A&B" gives "&1 A&&B", index 9 gives "10 A&&B".
  text.replace(QLatin1Char('&'), QStringLiteral("&&"));
  const int n = index + 1;
  return (n < 10 ? QStringLiteral("&%1 ").arg(n) : QStringLiteral("%1 ").arg(n)) + text;
}

// The live exploration of a frame's view: the controller the view owns as a child.
LiveViewController* LiveOf(const CChildFrame* frame) {
  // ActiveChild gives null when no view is open, and callers pass that straight on; null comes
  // back too for a view that has no controller.
  if (frame == nullptr) return nullptr;
  return frame->View().findChild<LiveViewController*>(QString(), Qt::FindDirectChildrenOnly);
}

}  // namespace

// Sets up the widgets and the callbacks between them; the menus, caption and keys come later with
// LoadFrame. The panel's callbacks look followed_ up when they run, so they stay as they are when
// another view becomes active.
CMainFrame::CMainFrame(COrvaneApp& app)
    : app_(app),
      mdiArea_(new QMdiArea(this)),
      constantsDock_(new QDockWidget(QStringLiteral("Constants"), this)),
      constantsPanel_(new ConstantsPanel(constantsDock_)) {
  setCentralWidget(mdiArea_);
  mdiArea_->setActivationOrder(QMdiArea::ActivationHistoryOrder);
  // The area also reports null, when no window is active, and lastActive_ then keeps its frame for
  // ActiveChild to fall back on. A frame that is not in children_, such as one already reported
  // closed, is not remembered.
  connect(mdiArea_, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* window) {
    auto* frame = dynamic_cast<CChildFrame*>(window);
    if (frame != nullptr && std::find(children_.begin(), children_.end(), frame) != children_.end())
      lastActive_ = frame;
    UpdateFrameTitleLater();
    FollowActiveView();
    UpdateMenuItemsLater();
  });
  // Focus moving between the main window, the gallery and dialogs changes what the
  // commands reach.
  connect(qApp, &QApplication::focusChanged, this, [this] { UpdateMenuItemsLater(); });
  constantsDock_->setObjectName(QStringLiteral("ConstantsDock"));
  constantsDock_->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
  constantsDock_->setWidget(constantsPanel_);
  addDockWidget(Qt::RightDockWidgetArea, constantsDock_);
  constantsDock_->hide();
  constantsPanel_->TextsChanged = [this](const ConstantsPanel::Texts& texts) {
    if (followed_) followed_->SetConstants(texts, constantsPanel_->IsSliding());
  };
  constantsPanel_->SlidingFinished = [this] {
    if (followed_) followed_->Settle();
  };
  // A typed range is kept with the surface the picture came from.
  constantsPanel_->LimitsChanged = [this](int index, double min, double max) {
    // Ranges are stored under the surface's name, the same key ShowFollowedConstants reads them
    // by, so nothing is written before an exploration has started.
    if (followed_ && followed_->Exploration().Started())
      WriteConstantLimits(followed_->Exploration().SurfaceName(), index, min, max);
  };
  // A frame made larger than the area (Resize Window) can still be seen whole.
  mdiArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  mdiArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  statusBar()->setSizeGripEnabled(false);
  statusLabel_ = new QLabel(statusBar());
  statusLabel_->setObjectName(QStringLiteral("ViewStatus"));
  statusBar()->addWidget(statusLabel_);
  statusLabel_->hide();
  {
    // As tall from the start as with a plot's progress in it.
    CPlotProgress sample(QStringLiteral("Orvane"), [] {});
    // The sample only lends its height and is gone at the end of this block. A hint of 20 with a
    // top margin of 3 gives 20 + 2 * 3 + 2 = 28 pixels.
    statusBar()->setMinimumHeight(sample.sizeHint().height() +
                                  2 * statusBar()->layout()->contentsMargins().top() + 2);
  }
  // Always shown: a status bar that came and went with each plot would change the size
  // of the MDI area, and with it that of a maximized view, which then draws again.
  connect(mdiArea_, &QMdiArea::subWindowActivated, this, [this] { UpdateFrameTitleLater(); });
}

// The child widgets outlive this body: QWidget's destructor deletes them when members such as
// children_ and progresses_ no longer exist.
CMainFrame::~CMainFrame() {
  // Frames closing now must not call back into a half-destroyed main frame.
  // Nor may the MDI area's signals, sent while Qt takes the children down.
  disconnect(mdiArea_, nullptr, this, nullptr);
  disconnect(qApp, nullptr, this, nullptr);
  // The controller belongs to its view, and its callback holds a pointer to this frame.
  if (followed_) followed_->ConstantsChanged = nullptr;
  constantsPanel_->TextsChanged = nullptr;
  constantsPanel_->SlidingFinished = nullptr;
  constantsPanel_->LimitsChanged = nullptr;
  for (CChildFrame* frame : children_) {
    // ChildClosed would erase from children_, the very list this loop walks.
    frame->SetClosedHandler(nullptr);
    disconnect(frame, nullptr, this, nullptr);
  }
  // The handler of destroyed erases from progresses_, which is gone by the time the status bar
  // deletes its widgets.
  for (CPlotProgress* progress : progresses_) disconnect(progress, nullptr, this, nullptr);
}

// Looks up all it needs before it builds anything, so a false return leaves the window without
// menus or shortcuts. The one id names the menu, caption, icon and keys alike; the views' menu has
// its own.
bool CMainFrame::LoadFrame(int resourceId) {
  const MenuTemplate* mainMenu = FindMenuTemplate(resourceId);
  const MenuTemplate* viewMenu = FindMenuTemplate(IDR_ORVANETYPE);
  const char* caption = LoadResourceString(resourceId);
  const auto accelerators = FindAcceleratorTable(resourceId);
  if (mainMenu == nullptr || viewMenu == nullptr || caption == nullptr || accelerators.empty()) {
    return false;
  }
  caption_ = QString::fromUtf8(caption);
  setWindowTitle(caption_);
  setWindowIcon(ResourceIcon(resourceId));
  // Both menus are built before the shortcuts, because the loop below writes the key texts into
  // the items of both.
  BuildMenu(*mainMenu);
  BuildMenu(*viewMenu);
  ShowMenu(resourceId);
  // Every entry gets a shortcut, so a command with two keys answers to either. An item whose text
  // already holds a tab is passed over, which leaves the first key in the table as the one shown.
  for (const Accelerator& accel : accelerators) {
    auto* shortcut = new QShortcut(KeyOf(accel), this);
    shortcut->setContext(Qt::WindowShortcut);
    const int command = accel.command;
    connect(shortcut, &QShortcut::activated, this, [this, command] { OnCommand(command); });
    // The menu items show their keys (the first of each command's) in their text: a
    // shortcut of the action itself would compete with this one whenever the menu bar
    // has the focus, and then neither would act.
    for (auto& [id, popups] : menus_)
      for (QMenu* popup : popups)
        for (QAction* action : popup->actions())
          if (action->data().toInt() == command && !action->isSeparator() && !action->menu() &&
              !action->text().contains(QLatin1Char('\t')))
            action->setText(action->text() + QLatin1Char('\t') +
                            KeyOf(accel).toString(QKeySequence::NativeText));
  }
  // F10 opens the first menu, as the desktop's other programs do.
  auto* menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
  menuKey->setContext(Qt::WindowShortcut);
  connect(menuKey, &QShortcut::activated, this, [this] {
    const QList<QAction*> popups = menuBar()->actions();
    if (!popups.isEmpty()) menuBar()->setActiveAction(popups.front());
  });
  return true;
}

// Makes the popups of one menu without putting them in the menu bar, which ShowMenu does. Each
// item keeps its command number as the action's data, and LoadFrame, EnableItems and
// FindMenuAction recognize it by that.
void CMainFrame::BuildMenu(const MenuTemplate& menu) {
  auto& popups = menus_[menu.id];
  for (const PopupTemplate& popup : menu.popups) {
    auto* qmenu = new QMenu(QString::fromUtf8(popup.text), this);
    for (const MenuItemTemplate& item : popup.items) {
      // The kinds that need no plain item go on to the next one with continue; Command alone
      // breaks out to the code below the switch.
      switch (item.kind) {
        case MenuItemKind::Separator:
          qmenu->addSeparator();
          continue;
        case MenuItemKind::RecentFiles: {
          QMenu* recent = qmenu->addMenu(QString::fromUtf8(item.text));
          recent->menuAction()->setData(item.command);
          // Remembered so that EnableItems can tell this submenu from others; its entries are made
          // there, not here.
          recentMenus_.push_back(recent);
          continue;
        }
        case MenuItemKind::WindowList:
          // Filled as the popup opens, after a separator of its own.
          windowLists_.push_back({qmenu, item.command, {}});
          continue;
        case MenuItemKind::Command:
          break;
      }
      QAction* action = qmenu->addAction(QString::fromUtf8(item.text));
      action->setData(item.command);
      if (item.command == ID_OPTIONS_SMOOTH_LINES || IsStyleCommand(item.command))
        action->setCheckable(true);
      // The accelerator table carries the keys; the item only shows them.
      action->setShortcutContext(Qt::WidgetShortcut);
      const int command = item.command;
      connect(action, &QAction::triggered, this, [this, command] { OnCommand(command); });
    }
    // Brings the items up to date at the moment of opening, even when an update asked for by
    // UpdateMenuItemsLater has not run yet.
    connect(qmenu, &QMenu::aboutToShow, this, [this, qmenu] { EnableItems(qmenu); });
    popups.push_back(qmenu);
  }
}

void CMainFrame::FillRecentFiles(QMenu* recent) {
  recent->clear();
  const std::vector<std::string> files = app_.RecentFiles();
  // The entries take consecutive commands, the third file ID_FILE_MRU_FILE1 + 2; the limit keeps
  // them inside the block of numbers set aside for a list.
  for (size_t i = 0; i < files.size() && i < static_cast<size_t>(kMenuListCommands); ++i) {
    QAction* action = recent->addAction(Numbered(static_cast<int>(i), ShownPath(files[i])));
    const int command = ID_FILE_MRU_FILE1 + static_cast<int>(i);
    action->setData(command);
    action->setStatusTip(QString::fromStdString(files[i]));
    connect(action, &QAction::triggered, this, [this, command] { OnCommand(command); });
  }
  recent->menuAction()->setEnabled(!files.empty());
}

void CMainFrame::FillWindowList(WindowList& list) {
  for (QAction* action : list.actions) {
    list.popup->removeAction(action);
    action->deleteLater();
  }
  list.actions.clear();
  if (children_.empty()) return;
  // The separator is recorded with the entries and goes with them at the next fill; with no window
  // open there is none.
  list.actions.push_back(list.popup->addSeparator());
  const CChildFrame* active = ActiveChild();
  for (size_t i = 0; i < children_.size() && i < static_cast<size_t>(kMenuListCommands); ++i) {
    QAction* action =
        list.popup->addAction(Numbered(static_cast<int>(i), children_[i]->windowTitle()));
    // OnFrameCommand turns the number back into an index by subtracting ID_WINDOW_FIRST_VIEW, so
    // the template has to give the list that command. The second window then has the first command
    // plus 1.
    const int command = list.firstCommand + static_cast<int>(i);
    action->setData(command);
    action->setCheckable(true);
    action->setChecked(children_[i] == active);
    connect(action, &QAction::triggered, this, [this, command] { OnCommand(command); });
    list.actions.push_back(action);
  }
}

// Swaps the popups in the menu bar. They are children of the main frame, so clearing the bar does
// not delete them and they can be shown again. When the menu is already up, as when a second view
// opens, nothing is rebuilt.
void CMainFrame::ShowMenu(int id) {
  if (currentMenu_ == id) return;
  currentMenu_ = id;
  menuBar()->clear();
  for (QMenu* popup : menus_[id]) {
    EnableItems(popup);
    menuBar()->addMenu(popup);
  }
}

// Window lists are filled first, so that their new entries are among the actions the loop below
// enables. It runs both when a popup opens and from the delayed update, and must therefore give
// the same result when repeated.
void CMainFrame::EnableItems(QMenu* popup) {
  for (WindowList& list : windowLists_)
    if (list.popup == popup) FillWindowList(list);
  for (QAction* action : popup->actions()) {
    if (action->isSeparator()) continue;
    if (QMenu* recent = action->menu()) {
      if (std::find(recentMenus_.begin(), recentMenus_.end(), recent) != recentMenus_.end())
        FillRecentFiles(recent);
      continue;
    }
    // Asks the same chain that would carry the command out, so an item is enabled just when a
    // click would find a taker.
    action->setEnabled(HasHandler(action->data().toInt()));
    if (action->data().toInt() == ID_OPTIONS_SMOOTH_LINES) action->setChecked(app_.SmoothLines());
    if (IsStyleCommand(action->data().toInt()))
      action->setChecked(ActiveChild() != nullptr &&
                         StyleCommandChecked(ActiveChild()->View(), action->data().toInt()));
  }
}

// Searches the menu now in the bar, one level deep: the entries inside a submenu are not looked
// at. Null before LoadFrame and for a command the current menu lacks.
QAction* CMainFrame::FindMenuAction(int command) const {
  const auto it = menus_.find(currentMenu_);
  if (it == menus_.end()) return nullptr;
  for (QMenu* popup : it->second) {
    for (QAction* action : popup->actions()) {
      if (action->data().toInt() == command) return action;
    }
  }
  return nullptr;
}

QPoint CMainFrame::CascadePosition(const CChildFrame& previous, QSize size) const {
  // One title bar down and right of the previous frame; back to the top left when the
  // new frame would reach past the area's bottom or right edge.
  const int step = CascadeStep(previous);
  // With a step of 28 and a frame of 300 by 200 in an area of 500 by 400, a previous frame at (28,
  // 28) puts the new one at (56, 56). After one at (180, 180) the right edge would be 208 + 300 =
  // 508, past 500, so it starts again at (0, 0).
  const QPoint next = previous.NormalGeometry().topLeft() + QPoint(step, step);
  const QSize area = mdiArea_->viewport()->size();
  if (next.x() + size.width() > area.width() || next.y() + size.height() > area.height())
    return QPoint(0, 0);
  return next;
}

// Lays the open frames out in the order of children_, with the active one last so that it ends on
// top. Minimized frames keep their place and are not counted.
void CMainFrame::CascadeChildren() {
  CChildFrame* active = ActiveChild();
  std::vector<CChildFrame*> frames;
  for (CChildFrame* frame : children_)
    if (frame != active && !frame->isMinimized()) frames.push_back(frame);
  if (active != nullptr && !active->isMinimized()) frames.push_back(active);
  if (frames.empty()) return;
  // Restored before the places are set, since a maximized frame fills the area whatever geometry
  // it is given.
  for (CChildFrame* frame : frames)
    if (frame->isMaximized()) frame->showNormal();
  const QSize smallest(COrvaneView::kInitialFrameSize, COrvaneView::kInitialFrameSize);
  const std::vector<QRect> places =
      CascadeLayout(mdiArea_->viewport()->size(), static_cast<int>(frames.size()),
                    CascadeStep(*frames.front()), smallest);
  for (size_t i = 0; i < frames.size() && i < places.size(); ++i) {
    frames[i]->setGeometry(places[i]);
    // Raising them in turn makes each lie over the one before, as the offsets need for the title
    // bars to show.
    frames[i]->raise();
  }
  if (active != nullptr) mdiArea_->setActiveSubWindow(active);
}

// Takes in a frame that already has its place and size, wires its callbacks and makes it the
// active one. It opens maximized if the view active until now is.
void CMainFrame::AddChild(CChildFrame* frame) {
  const CChildFrame* active = ActiveChild();
  const bool maximized = active != nullptr && active->isMaximized();
  // Must come before addSubWindow and the activation: the handler of subWindowActivated and
  // ActiveChild accept only frames found in this list.
  children_.push_back(frame);
  frame->View().SetProgressHost([this](CPlotProgress* progress) { ShowPlotProgress(progress); });
  frame->View().SetStatusChanged([this] {
    UpdateStatusBar();
    UpdateMenuItemsLater();
  });
  frame->SetClosedHandler([this](CChildFrame* closed) { ChildClosed(closed); });
  // The area would place the frame by its own rule: the place it has is kept.
  const QRect normal = frame->geometry();
  mdiArea_->addSubWindow(frame);
  frame->setGeometry(normal);
  if (maximized)
    frame->showMaximized();
  else
    frame->show();
  mdiArea_->setActiveSubWindow(frame);
  // Set here as well as in the activation handler, so that ActiveChild finds the new frame even if
  // the area has not reported it active.
  lastActive_ = frame;
  connect(frame, &QMdiSubWindow::windowStateChanged, this, [this] { UpdateFrameTitleLater(); });
  ShowMenu(IDR_ORVANETYPE);
  UpdateFrameTitle();
}

void CMainFrame::ShowPlotProgress(CPlotProgress* progress) {
  // The list is made with the first plot and then kept for later ones.
  if (progressList_ == nullptr) {
    progressList_ = new CPlotProgressList(statusBar());
    statusBar()->addWidget(progressList_, 1);
  }
  progresses_.push_back(progress);
  progressList_->Add(progress);
  UpdateStatusBar();
  // By the time destroyed is sent the object is no longer a CPlotProgress, so the pointer is only
  // compared and erased, not used.
  connect(progress, &QObject::destroyed, this, [this, progress] {
    progresses_.erase(std::remove(progresses_.begin(), progresses_.end(), progress),
                      progresses_.end());
    UpdateStatusBar();
  });
}

QString CMainFrame::StatusBarText() const {
  // isVisible is false for a shown label in a hidden window too, so the text is empty until the
  // main window is on the screen.
  return statusLabel_->isVisible() ? statusLabel_->text() : QString();
}

void CMainFrame::UpdateStatusBar() {
  const CChildFrame* active = ActiveChild();
  const QString text =
      active != nullptr ? QString::fromStdString(active->View().StatusText()) : QString();
  statusLabel_->setText(text);
  statusLabel_->setVisible(!text.isEmpty());
}

// The frame leaves children_ first, because the calls that follow ask ActiveChild, which must no
// longer find it. The last frame to go brings the main menu back.
void CMainFrame::ChildClosed(CChildFrame* frame) {
  children_.erase(std::remove(children_.begin(), children_.end(), frame), children_.end());
  if (children_.empty()) ShowMenu(IDR_MAINFRAME);
  UpdateFrameTitle();
  UpdateStatusBar();
  UpdateMenuItemsLater();
  // Let go of before FollowActiveView, so that whatever the panel reports while it stops playing
  // finds no followed view and does not reach the one being closed.
  if (LiveOf(frame) == followed_) {
    if (followed_) followed_->ConstantsChanged = nullptr;
    followed_ = nullptr;
  }
  FollowActiveView();
}

void CMainFrame::ToggleConstants() {
  constantsDock_->setVisible(!constantsDock_->isVisible());
  if (constantsDock_->isVisible()) constantsDock_->raise();
}

// Ties the constants panel to the active view's controller. When that has not changed, only the
// texts and the status bar are refreshed and a playing constant goes on.
void CMainFrame::FollowActiveView() {
  LiveViewController* live = LiveOf(ActiveChild());
  if (live != followed_) {
    // What plays belongs to the view being left: it settles there.
    constantsPanel_->StopPlaying();
    // The old controller loses its callback before the new one gets it, so a view in the
    // background cannot overwrite what the panel shows.
    if (followed_) followed_->ConstantsChanged = nullptr;
    followed_ = live;
    if (live != nullptr) live->ConstantsChanged = [this] { ShowFollowedConstants(); };
  }
  ShowFollowedConstants();
  UpdateStatusBar();
}

// Shows the constants with the ranges stored for their surface. A view without a started
// exploration, or no view at all, leaves the panel empty.
void CMainFrame::ShowFollowedConstants() {
  if (followed_ && followed_->Exploration().Started()) {
    ConstantLimits limits;
    ReadConstantLimits(followed_->Exploration().SurfaceName(), limits);
    constantsPanel_->SetTexts(followed_->Exploration().Constants(),
                              followed_->Exploration().Current().PlotEquation, limits);
  } else
    constantsPanel_->Clear();
}

QString CMainFrame::FrameTitle() const {
  const CChildFrame* child = ActiveChild();
  if (child == nullptr) return caption_;
  const QString title = child->windowTitle();
  // With the caption "Orvane" and a view titled "Torus" this is "Orvane - [Torus]" when maximized
  // and "Orvane - Torus" otherwise.
  return child->isMaximized() ? caption_ + " - [" + title + "]" : caption_ + " - " + title;
}

void CMainFrame::UpdateFrameTitle() { setWindowTitle(FrameTitle()); }

// The MDI area writes its own caption when a view is maximized or restored; ours is
// put back once it has done so.
void CMainFrame::UpdateFrameTitleLater() {
  // Several requests in one turn of the event loop, such as the two handlers of subWindowActivated
  // make, end in a single update.
  if (titleUpdatePending_) return;
  titleUpdatePending_ = true;
  QTimer::singleShot(0, this, [this] {
    titleUpdatePending_ = false;
    UpdateFrameTitle();
  });
}

// Tries the area's current window, then the one last activated, then the newest. Each candidate
// must be in children_, since a closing frame can still be the area's current one; null therefore
// means that no view is open.
CChildFrame* CMainFrame::ActiveChild() const {
  // The current window stays current while a dialog or the gallery has the focus, as it
  // should for commands given from the menus meanwhile.
  const auto open = [this](CChildFrame* frame) {
    return frame != nullptr &&
           std::find(children_.begin(), children_.end(), frame) != children_.end();
  };
  if (auto* current = dynamic_cast<CChildFrame*>(mdiArea_->currentSubWindow()); open(current))
    return current;
  if (open(lastActive_.data())) return lastActive_.data();
  return children_.empty() ? nullptr : children_.back();
}

void CMainFrame::UpdateMenuItemsLater() {
  // While the window closes, each frame that goes would ask for an update of menus about to
  // vanish; closeEvent clears closing_ again if the closing is called off.
  if (itemsUpdatePending_ || closing_) return;
  itemsUpdatePending_ = true;
  QTimer::singleShot(0, this, [this] {
    itemsUpdatePending_ = false;
    // The menu is looked up when the timer fires, so a change of menu in the meantime updates the
    // one now shown.
    for (QMenu* popup : menus_[currentMenu_]) EnableItems(popup);
  });
}

void CMainFrame::GalleryClosed() {
  activateWindow();
  raise();
  if (CChildFrame* frame = ActiveChild()) {
    mdiArea_->setActiveSubWindow(frame);
    frame->View().setFocus();
  }
  UpdateMenuItemsLater();
}

// Offers a command to the active view, its document and the application, and stops at the first
// that takes it. With execute false they are only asked whether they would.
bool CMainFrame::Route(int command, bool execute) const {
  if (CChildFrame* child = ActiveChild()) {
    if (child->View().OnCmdMsg(command, execute)) return true;
    if (child->Document().OnCmdMsg(command, execute)) return true;
  }
  return app_.OnCmdMsg(command, execute);
}

CGalleryWnd* CMainFrame::Gallery() const { return gallery_; }

// Makes the gallery at the first call and brings the same one forward after that.
CGalleryWnd* CMainFrame::ShowGallery() {
  if (!gallery_) {
    gallery_ = new CGalleryWnd(this);
    // Counts on OnFileNew leaving its new frame as the active child, as AddChild does, so the
    // surface opens in that frame and not over an older picture.
    gallery_->OpenSurface = [this](const std::string& name) {
      if (!app_.OnFileNew() || ActiveChild() == nullptr) return;
      const std::string problem = ActiveChild()->View().OpenSurface(name);
      if (!problem.empty()) AppMessageBox(problem, MB_ICONEXCLAMATION);
    };
    gallery_->EditSurface = [this](const std::string& name) {
      std::string current;
      SetCurrentSurface(current, name);
      if (!app_.OnFileNew() || ActiveChild() == nullptr) return;
      // The dialog runs an event loop in which the frame can be closed, so it is held by a
      // QPointer and tested before it is used again.
      QPointer<CChildFrame> frame = ActiveChild();
      frame->View().OnOptionsDrawPlot();
      // A dialog left without a plot leaves a view with neither picture nor running plot; that
      // empty frame is taken away again.
      if (frame && !frame->View().IsPlotting() && frame->View().PictureReady == 0) frame->close();
      if (gallery_) gallery_->Refresh();  // the dialog may have changed the library
    };
    gallery_->Closed = [this] { GalleryClosed(); };
  }
  // Handed over at each showing, so a gallery made earlier gets the options as they are now.
  gallery_->EngineOptions = app_.EngineOptions;
  gallery_->show();
  gallery_->raise();
  gallery_->activateWindow();
  return gallery_;
}

// Carries out the frame's own commands, or with execute false only tells whether it could.
// HasHandler relies on the second form changing nothing, so whatever acts has to stay behind a
// test of execute.
bool CMainFrame::OnFrameCommand(int command, bool execute) {
  const int view = command - ID_WINDOW_FIRST_VIEW;
  if (view >= 0 && view < kMenuListCommands) {
    // Numbers of the list beyond the open windows have no taker: with two views, index 1 is the
    // second and index 2 is refused.
    if (static_cast<size_t>(view) >= children_.size()) return false;
    if (execute) {
      CChildFrame* frame = children_[static_cast<size_t>(view)];
      if (frame->isMinimized()) frame->showNormal();
      mdiArea_->setActiveSubWindow(frame);
      frame->View().setFocus();
    }
    return true;
  }
  switch (command) {
    case ID_OPTIONS_CONSTANTS:
      if (execute) ToggleConstants();
      return true;
    case ID_FILE_GALLERY:
      if (execute) ShowGallery();
      return true;
    case ID_FILE_EXPORT_ANIMATION: {
      // A view with a surface behind its picture (not an opened metafile), not plotting.
      CChildFrame* child = ActiveChild();
      if (child == nullptr || child->View().PictureValues() == nullptr ||
          child->View().IsPlotting())
        return false;
      if (execute) ExportAnimation(child->View());
      return true;
    }
    case ID_WINDOW_TILE_HORZ:
    case ID_WINDOW_CASCADE:
      if (children_.empty()) return false;
      if (execute) {
        if (command == ID_WINDOW_TILE_HORZ)
          mdiArea_->tileSubWindows();
        else
          CascadeChildren();
      }
      return true;
    default:
      return false;
  }
}

// The view must have PictureValues, which are dereferenced here; OnFrameCommand refuses the
// command without them. The ranges are those typed in the constants panel for the same surface, if
// any were stored.
void CMainFrame::ExportAnimation(COrvaneView& view) {
  ConstantLimits ranges;
  ReadConstantLimits(view.PictureSurface(), ranges);
  CExportAnimationDlg dialog(this, *view.PictureValues(), ranges, view.DeviceClientSize(),
                             view.Style(), view.CutFaces(), view.EngineOptions);
  dialog.SuggestFileName(QString::fromStdString(view.SuggestedFileName()));
  dialog.exec();
}

// The frame comes before the view, document and application. False means that nobody took the
// command.
bool CMainFrame::OnCommand(int command) {
  UpdateMenuItemsLater();  // whatever the command changes
  if (OnFrameCommand(command, true)) return true;
  return Route(command, true);
}

bool CMainFrame::HasHandler(int command) const {
  // The cast is sound because with execute false OnFrameCommand only looks at the state and leaves
  // it as it is.
  return const_cast<CMainFrame*>(this)->OnFrameCommand(command, false) || Route(command, false);
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  // What is open now is what the next start shows.
  if (!closing_) {
    // Saved once and before any frame closes, since afterwards children_ would be empty and the
    // next start would have nothing to show.
    closing_ = true;
    app_.SaveDesktopState();
  }
  // None of the views asks to save, so every frame closes.
  const std::vector<CChildFrame*> frames = children_;
  // Walks a copy, because each closing frame calls ChildClosed, which erases it from children_.
  for (CChildFrame* frame : frames) frame->close();
  if (!children_.empty()) {
    // A frame that stayed open keeps the window open. The flag is reset so that menu updates
    // resume and the next attempt saves the views afresh.
    closing_ = false;
    event->ignore();
    return;
  }
  QMainWindow::closeEvent(event);
}
