#include "app/main_frame.h"

#include <QAction>
#include <QCloseEvent>
#include <QDockWidget>
#include <QKeySequence>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <algorithm>

#include "app/child_frame.h"
#include "app/constants_panel.h"
#include "app/gallery_wnd.h"
#include "dialogs/message_box.h"
#include "settings/surface_library.h"
#include "app/live_view_controller.h"
#include "app/orvane_app.h"
#include "app/orvane_doc.h"
#include "app/orvane_view.h"
#include "app/plot_progress.h"
#include "app/resource_icon.h"
#include "resources/accelerator_table.h"
#include "resources/menu_template.h"
#include "resources/resource.h"
#include "resources/string_table.h"
#include "settings/constant_limits.h"

namespace {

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
    case AccelKey::F6:
      key = Qt::Key_F6;
      break;
    default:
      break;
  }
  Qt::KeyboardModifiers modifiers;
  if (accel.modifiers & AccelModifier::Control) modifiers |= Qt::ControlModifier;
  if (accel.modifiers & AccelModifier::Shift) modifiers |= Qt::ShiftModifier;
  if (accel.modifiers & AccelModifier::Alt) modifiers |= Qt::AltModifier;
  return QKeySequence(QKeyCombination(modifiers, static_cast<Qt::Key>(key)));
}

// The live exploration of a frame's view: the controller the view owns as a child.
LiveViewController* LiveOf(const CChildFrame* frame) {
  if (frame == nullptr) return nullptr;
  return frame->View().findChild<LiveViewController*>(QString(), Qt::FindDirectChildrenOnly);
}

}  // namespace

CMainFrame::CMainFrame(COrvaneApp& app)
    : app_(app),
      mdiArea_(new QMdiArea(this)),
      constantsDock_(new QDockWidget(QStringLiteral("Constants"), this)),
      constantsPanel_(new ConstantsPanel(constantsDock_)) {
  setCentralWidget(mdiArea_);
  mdiArea_->setActivationOrder(QMdiArea::ActivationHistoryOrder);
  connect(mdiArea_, &QMdiArea::subWindowActivated, this, [this] {
    UpdateFrameTitleLater();
    FollowActiveView();
  });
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
    if (followed_ && followed_->Exploration().Started())
      WriteConstantLimits(followed_->Exploration().SurfaceName(), index, min, max);
  };
  // A frame made larger than the area (Resize Window) can still be seen whole.
  mdiArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  mdiArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  statusBar()->setSizeGripEnabled(false);
  statusBar()->hide();
  connect(mdiArea_, &QMdiArea::subWindowActivated, this, [this] { UpdateFrameTitleLater(); });
}

CMainFrame::~CMainFrame() {
  // Frames closing now must not call back into a half-destroyed main frame.
  // Nor may the MDI area's signals, sent while Qt takes the children down.
  disconnect(mdiArea_, nullptr, this, nullptr);
  if (followed_) followed_->ConstantsChanged = nullptr;
  constantsPanel_->TextsChanged = nullptr;
  constantsPanel_->SlidingFinished = nullptr;
  constantsPanel_->LimitsChanged = nullptr;
  for (CChildFrame* frame : children_) {
    frame->SetClosedHandler(nullptr);
    disconnect(frame, nullptr, this, nullptr);
  }
  for (CPlotProgress* progress : progresses_) disconnect(progress, nullptr, this, nullptr);
}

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
  BuildMenu(*mainMenu);
  BuildMenu(*viewMenu);
  ShowMenu(resourceId);
  for (const Accelerator& accel : accelerators) {
    auto* shortcut = new QShortcut(KeyOf(accel), this);
    shortcut->setContext(Qt::WindowShortcut);
    const int command = accel.command;
    connect(shortcut, &QShortcut::activated, this, [this, command] { OnCommand(command); });
  }
  return true;
}

void CMainFrame::BuildMenu(const MenuTemplate& menu) {
  auto& popups = menus_[menu.id];
  for (const PopupTemplate& popup : menu.popups) {
    auto* qmenu = new QMenu(QString::fromUtf8(popup.text), this);
    for (const MenuItemTemplate& item : popup.items) {
      QAction* action = qmenu->addAction(QString::fromUtf8(item.text));
      action->setData(item.command);
      // The accelerator table carries the keys; the item only shows them.
      action->setShortcutContext(Qt::WidgetShortcut);
      const int command = item.command;
      connect(action, &QAction::triggered, this, [this, command] { OnCommand(command); });
    }
    connect(qmenu, &QMenu::aboutToShow, this, [this, qmenu] { EnableItems(qmenu); });
    popups.push_back(qmenu);
  }
}

void CMainFrame::ShowMenu(int id) {
  if (currentMenu_ == id) return;
  currentMenu_ = id;
  menuBar()->clear();
  for (QMenu* popup : menus_[id]) {
    EnableItems(popup);
    menuBar()->addMenu(popup);
  }
}

void CMainFrame::EnableItems(QMenu* popup) {
  for (QAction* action : popup->actions()) action->setEnabled(HasHandler(action->data().toInt()));
}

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

void CMainFrame::AddChild(CChildFrame* frame) {
  children_.push_back(frame);
  frame->View().SetProgressHost([this](CPlotProgress* progress) { ShowPlotProgress(progress); });
  frame->SetClosedHandler([this](CChildFrame* closed) { ChildClosed(closed); });
  mdiArea_->addSubWindow(frame);
  frame->show();
  mdiArea_->setActiveSubWindow(frame);
  connect(frame, &QMdiSubWindow::windowStateChanged, this, [this] { UpdateFrameTitleLater(); });
  ShowMenu(IDR_ORVANETYPE);
  UpdateFrameTitle();
}

void CMainFrame::ShowPlotProgress(CPlotProgress* progress) {
  progresses_.push_back(progress);
  statusBar()->addWidget(progress);
  progress->show();
  statusBar()->show();
  connect(progress, &QObject::destroyed, this, [this, progress] {
    progresses_.erase(std::remove(progresses_.begin(), progresses_.end(), progress),
                      progresses_.end());
    if (progresses_.empty()) statusBar()->hide();
  });
}

void CMainFrame::ChildClosed(CChildFrame* frame) {
  children_.erase(std::remove(children_.begin(), children_.end(), frame), children_.end());
  if (children_.empty()) ShowMenu(IDR_MAINFRAME);
  UpdateFrameTitle();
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

void CMainFrame::FollowActiveView() {
  LiveViewController* live = LiveOf(ActiveChild());
  if (live != followed_) {
    // What plays belongs to the view being left: it settles there.
    constantsPanel_->StopPlaying();
    if (followed_) followed_->ConstantsChanged = nullptr;
    followed_ = live;
    if (live != nullptr) live->ConstantsChanged = [this] { ShowFollowedConstants(); };
  }
  ShowFollowedConstants();
}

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
  return child->isMaximized() ? caption_ + " - [" + title + "]" : caption_ + " - " + title;
}

void CMainFrame::UpdateFrameTitle() { setWindowTitle(FrameTitle()); }

// The MDI area writes its own caption when a view is maximized or restored; ours is
// put back once it has done so.
void CMainFrame::UpdateFrameTitleLater() {
  if (titleUpdatePending_) return;
  titleUpdatePending_ = true;
  QTimer::singleShot(0, this, [this] {
    titleUpdatePending_ = false;
    UpdateFrameTitle();
  });
}

CChildFrame* CMainFrame::ActiveChild() const {
  // The current window stays current while a dialog has the focus, as it should for
  // commands given from the dialog's owner.
  auto* current = dynamic_cast<CChildFrame*>(mdiArea_->currentSubWindow());
  if (current != nullptr &&
      std::find(children_.begin(), children_.end(), current) != children_.end()) {
    return current;
  }
  return children_.empty() ? nullptr : children_.back();
}

bool CMainFrame::Route(int command, bool execute) const {
  if (CChildFrame* child = ActiveChild()) {
    if (child->View().OnCmdMsg(command, execute)) return true;
    if (child->Document().OnCmdMsg(command, execute)) return true;
  }
  return app_.OnCmdMsg(command, execute);
}

CGalleryWnd* CMainFrame::Gallery() const { return gallery_; }

CGalleryWnd* CMainFrame::ShowGallery() {
  if (!gallery_) {
    gallery_ = new CGalleryWnd(this);
    gallery_->OpenSurface = [this](const std::string& name) {
      if (!app_.OnFileNew() || ActiveChild() == nullptr) return;
      const std::string problem = ActiveChild()->View().OpenSurface(name);
      if (!problem.empty()) AppMessageBox(problem, MB_ICONEXCLAMATION);
    };
    gallery_->EditSurface = [this](const std::string& name) {
      std::string current;
      SetCurrentSurface(current, name);
      if (!app_.OnFileNew() || ActiveChild() == nullptr) return;
      QPointer<CChildFrame> frame = ActiveChild();
      frame->View().OnOptionsDrawPlot();
      if (frame && !frame->View().IsPlotting() && frame->View().PictureReady == 0) frame->close();
      if (gallery_) gallery_->Refresh();  // the dialog may have changed the library
    };
  }
  gallery_->show();
  gallery_->raise();
  gallery_->activateWindow();
  return gallery_;
}

bool CMainFrame::OnCommand(int command) {
  if (command == ID_OPTIONS_CONSTANTS) {
    ToggleConstants();
    return true;
  }
  if (command == ID_FILE_GALLERY) {
    ShowGallery();
    return true;
  }
  return Route(command, true);
}

bool CMainFrame::HasHandler(int command) const {
  return command == ID_OPTIONS_CONSTANTS || command == ID_FILE_GALLERY || Route(command, false);
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  // None of the views asks to save, so every frame closes.
  const std::vector<CChildFrame*> frames = children_;
  for (CChildFrame* frame : frames) frame->close();
  if (!children_.empty()) {
    event->ignore();
    return;
  }
  QMainWindow::closeEvent(event);
}
