#include "app/orvane_app.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QGuiApplication>
#include <QMdiArea>
#include <QPointer>
#include <QScreen>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <system_error>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <string>
#include <vector>

#include "app/about_dlg.h"
#include "app/child_frame.h"
#include "app/file_dialogs.h"
#include "app/main_frame.h"
#include "app/orvane_doc.h"
#include "app/orvane_view.h"
#include "app/resource_icon.h"
#include "dialogs/dialog_units.h"
#include "dialogs/message_box.h"
#include "resources/resource.h"
#include "resources/dialog_templates.h"
#include "resources/version_info.h"
#include "settings/desktop_state.h"
#include "settings/first_run.h"
#include "settings/registry.h"
#include "settings/seed_library.h"
#include "settings/surface_library.h"
#include "view/meta_file_reader.h"
#include "view/plot_worker.h"

#include <csignal>

namespace {

volatile std::sig_atomic_t gStopSignal = 0;

// Messages, each with what causes it.
// A recent file chosen from the menu that was deleted or moved since.
constexpr char kMsgRecentFileGone[] =
    "%1 is no longer there. It has been taken off the recent files.";

// Held by the program that keeps the desktop, inside the state folder.
constexpr char kDesktopLock[] = "desktop.lock";

// The views' pictures kept between runs, inside the state folder.
constexpr char kViewsFolder[] = "views";

// Makes folder and the folders above it that are missing, each readable by its owner
// only. False when it cannot be made or is no folder.
bool MakePrivateFolder(const std::string& folder) {
  if (folder.empty()) return false;
  for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string part = folder.substr(0, slash);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) break;
  }
  struct stat info {};
  return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Copies from into a new file name of the folder dir (mode 0600, never through a link,
// never over a file).
bool CopyToNewPrivateFile(const std::string& from, int dir, const std::string& name) {
  QFile source(QString::fromStdString(from));
  if (!source.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = source.readAll();
  const int fd =
      ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const char* at = bytes.constData();
  qsizetype left = bytes.size();
  bool ok = true;
  while (ok && left > 0) {
    const ssize_t n = ::write(fd, at, static_cast<size_t>(left));
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) {
      at += n;
      left -= n;
    }
  }
  ok = ::close(fd) == 0 && ok;
  if (!ok) ::unlinkat(dir, name.c_str(), 0);
  return ok;
}

// The views folder itself, opened without following a link: a folder planted as a link
// to somewhere else is neither written, read nor cleaned (its files are not ours). -1
// when it is a link, missing or no folder.
int OpenViewsFolder(const std::string& folder) {
  return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// How long a kept picture that no saved view names is left alone: another instance of
// the program may have written it and be about to store the view that names it.
constexpr int kUnnamedViewFileSeconds = 60;

// Removes the kept pictures of the folder dir ("view-*.orvplot", regular files) that no
// view of the stored desktop names: those left by a run that crashed or was killed, or by
// another instance whose desktop was replaced.
void RemoveUnnamedViewFiles(int dir, const std::vector<std::string>& named) {
  const int listing = ::dup(dir);
  if (listing < 0) return;
  DIR* entries = ::fdopendir(listing);
  if (entries == nullptr) {
    ::close(listing);
    return;
  }
  const time_t now = ::time(nullptr);
  std::vector<std::string> unnamed;
  while (const dirent* entry = ::readdir(entries)) {
    const std::string name = entry->d_name;
    if (name.rfind("view-", 0) != 0 || name.size() < 13 ||
        name.compare(name.size() - 8, 8, ".orvplot") != 0 ||
        std::find(named.begin(), named.end(), name) != named.end())
      continue;
    struct stat info {};
    if (::fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
        now - info.st_mtime >= kUnnamedViewFileSeconds)
      unnamed.push_back(name);
  }
  ::closedir(entries);
  for (const std::string& name : unnamed) ::unlinkat(dir, name.c_str(), 0);
}

// The absolute name of path, by its bytes (a name that is not UTF-8 stays as it is):
// relative to the current folder, with "." and ".." parts resolved as written.
std::string AbsoluteFileName(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) return path;
  return absolute.lexically_normal().string();
}

// The number of a title the program gave ("Orvane12" -> 12), or 0.
int UntitledNumber(const std::string& title, const std::string& base) {
  if (base.empty() || title.rfind(base, 0) != 0 || title.size() == base.size()) return 0;
  int n = 0;
  for (size_t i = base.size(); i < title.size(); ++i) {
    if (title[i] < '0' || title[i] > '9' || n > 100000000) return 0;
    n = n * 10 + (title[i] - '0');
  }
  return n;
}

}  // namespace

void NoteStopSignal() { gStopSignal = 1; }

bool StopSignalReceived() { return gStopSignal != 0; }

COrvaneApp::COrvaneApp() { InstallDialogResources(); }

COrvaneApp::~COrvaneApp() {
  mainFrame_.reset();
  PlotWorker::ReapAbandoned(true);
  if (desktopLock_ >= 0) ::close(desktopLock_);
}

bool COrvaneApp::InitInstance(const std::string& programDir, const std::string& openFile) {
  if (const char* name = LoadResourceString(IDS_AFX_APP_TITLE)) {
    QCoreApplication::setApplicationName(QString::fromUtf8(name));
  }
  const VersionInfo& version = ProgramVersion();
  QCoreApplication::setApplicationVersion(QStringLiteral("%1.%2.%3.%4")
                                              .arg(version.productVersion[0])
                                              .arg(version.productVersion[1])
                                              .arg(version.productVersion[2])
                                              .arg(version.productVersion[3]));
  QGuiApplication::setDesktopFileName(QStringLiteral("orvane"));
  QApplication::setWindowIcon(ResourceIcon(IDR_MAINFRAME));
  // One family for the whole program: menus, the views' title bars and message boxes
  // take the family the dialogs are drawn in, at the desktop's own size.
  if (const DialogTemplate* about = FindDialogTemplate(IDD_ABOUTBOX)) {
    QFont font = QApplication::font();
    font.setFamily(QFontInfo(DialogFont(*about)).family());
    QApplication::setFont(font);
  }

  // First run: seed the surface library when the settings key is missing. A settings
  // file that is not a store of ours is left alone; the user hears of it once.
  const bool firstStart = SeedSettingsIfMissing(programDir);
  // The library as shipped, for Restore Built-in.
  ShippedLibrary().Load(FindSeedFile(programDir));
  if (const std::string problem = StoreProblem(); !problem.empty()) {
    AppMessageBox(problem, MB_ICONEXCLAMATION);
  }
  if (!LinesGiven) EngineOptions.lines = GetSmoothLines() ? PlotLines::Smooth : PlotLines::Pixel;

  const char* docTemplate = LoadResourceString(IDR_ORVANETYPE);
  if (docTemplate == nullptr) return false;
  docTemplate_ = docTemplate;

  auto frame = std::make_unique<CMainFrame>(*this);
  if (!frame->LoadFrame(IDR_MAINFRAME)) return false;
  mainFrame_ = std::move(frame);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    mainFrame_->resize(std::min(900, area.width() * 9 / 10), std::min(680, area.height() * 9 / 10));
  }

  // One program at a time keeps the desktop: one started while another runs on the same
  // state folder opens one new view and leaves the other's desktop alone at its exit.
  KeepsDesktop = !StateFolder.empty() && TakeDesktopLock();
  const bool restored = KeepsDesktop && RestoreDesktopState(RestoreDesktop);
  const bool opened = !openFile.empty() && OpenMetaFile(openFile);
  if (!opened && !restored && !OnFileNew()) return false;
  // The opened file's frame takes its picture's size once the file has been read, in the
  // event loop: the MDI area has its size then.
  mainFrame_->show();
  // A new user sees what the library holds.
  if (firstStart && !opened) mainFrame_->ShowGallery();
  return true;
}

std::string COrvaneApp::DocString(DocStringIndex index) const {
  size_t start = 0;
  for (int i = 0; i < static_cast<int>(index); ++i) {
    start = docTemplate_.find('\n', start);
    if (start == std::string::npos) return {};
    ++start;
  }
  const size_t end = docTemplate_.find('\n', start);
  return docTemplate_.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

CChildFrame* COrvaneApp::AddView(const std::string& title) {
  if (!mainFrame_) return nullptr;
  auto document = std::make_unique<COrvaneDoc>();
  if (!document->OnNewDocument()) return nullptr;
  document->SetTitle(title);
  const CChildFrame* previous =
      mainFrame_->Children().empty() ? nullptr : mainFrame_->Children().back();
  auto* frame = new CChildFrame(std::move(document));
  frame->View().EngineOptions = EngineOptions;
  frame->View().SetFileSaved([](const std::string& path) { AddRecentFile(path); });
  // Placed before it is shown: a frame that is shown maximized keeps this place for when
  // it is restored.
  frame->View().OnInitialUpdate();
  if (previous != nullptr) frame->move(mainFrame_->CascadePosition(*previous, frame->size()));
  mainFrame_->AddChild(frame);
  return frame;
}

std::vector<std::string> COrvaneApp::RecentFiles() const { return ReadRecentFiles(); }

void COrvaneApp::OpenRecentFile(int index) {
  const std::vector<std::string> files = ReadRecentFiles();
  if (index < 0 || index >= static_cast<int>(files.size())) return;
  const std::string path = files[static_cast<size_t>(index)];
  // By the name's bytes: a name that is not UTF-8 does not survive a QString.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 && errno == ENOENT) {
    RemoveRecentFile(path);
    AppMessageBox(
        QString::fromUtf8(kMsgRecentFileGone).arg(QString::fromStdString(path)).toStdString(),
        MB_ICONEXCLAMATION);
    return;
  }
  // OpenMetaFile says why a file cannot be opened; it is no plot to offer again. One
  // that was stopped stays on the list.
  OpenMetaFile(path, [path] { RemoveRecentFile(path); });
}

bool COrvaneApp::TakeDesktopLock() {
  if (!MakePrivateFolder(StateFolder)) return false;
  const std::string path = StateFolder + "/" + kDesktopLock;
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // Held until the program ends (the system lets go of it then, even after a crash).
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  desktopLock_ = fd;
  return true;
}

void COrvaneApp::SaveDesktopState() {
  if (StateFolder.empty() || !mainFrame_ || !KeepsDesktop) return;
  const std::string folder = StateFolder + "/" + kViewsFolder;
  const int dir = MakePrivateFolder(folder) ? OpenViewsFolder(folder) : -1;
  const bool canKeepPictures = dir >= 0;
  DesktopState state;
  state.MainWindow = mainFrame_->saveGeometry().toBase64().toStdString();
  state.Maximized = mainFrame_->isMaximized();
  state.Panels = mainFrame_->saveState().toBase64().toStdString();
  const std::string stamp =
      std::to_string(QDateTime::currentMSecsSinceEpoch()) + "-" + std::to_string(::getpid());
  std::vector<std::string> written;
  const CChildFrame* active = mainFrame_->ActiveChild();
  for (CChildFrame* frame : mainFrame_->Children()) {
    SavedView saved;
    saved.Title = frame->Document().GetTitle();
    const QRect normal = frame->NormalGeometry();
    saved.Left = normal.x();
    saved.Top = normal.y();
    saved.Width = normal.width();
    saved.Height = normal.height();
    saved.Maximized = frame->isMaximized();
    const COrvaneView& view = frame->View();
    if (canKeepPictures && !view.IsPlotting() && (view.PictureReady != 0 || view.IsStopped())) {
      const std::string name =
          "view-" + stamp + "-" + std::to_string(state.Views.size() + 1) + ".orvplot";
      if (CopyToNewPrivateFile(view.MetaFilePath, dir, name)) {
        written.push_back(name);
        saved.MetaFile = name;
        saved.PictureWidth = view.PictureDrawnSize().width();
        saved.PictureHeight = view.PictureDrawnSize().height();
        if (const auto stopped = view.StoppedAt()) {
          saved.Stopped = true;
          saved.PlanesDone = stopped->Done;
          saved.PlanesTotal = stopped->Total;
        }
      }
    }
    if (const PlotParameters* values = view.PictureValues()) {
      saved.HasValues = true;
      saved.Values = *values;
      saved.Surface = view.PictureSurface();
    }
    saved.Style = view.Style();
    saved.CutFaces = view.CutFaces();
    if (frame == active) state.ActiveView = static_cast<int>(state.Views.size());
    state.Views.push_back(std::move(saved));
  }
  std::vector<std::string> replaced;
  const bool stored = WriteDesktopState(state, &replaced) == 0;
  // The files of the state that was replaced go; so do this one's when it could not be
  // stored. Only plain names are ever taken as files of the folder, and only of the
  // folder itself (never through a link).
  if (dir < 0) return;
  for (const std::string& name : stored ? replaced : written)
    if (IsPlainFileName(name)) ::unlinkat(dir, name.c_str(), 0);
  if (stored) RemoveUnnamedViewFiles(dir, written);
  ::close(dir);
}

bool COrvaneApp::RestoreDesktopState(bool views) {
  if (StateFolder.empty() || !mainFrame_) return false;
  DesktopState state;
  if (ReadDesktopState(state) != 0) return false;
  if (!state.MainWindow.empty())
    mainFrame_->restoreGeometry(
        QByteArray::fromBase64(QByteArray::fromStdString(state.MainWindow)));
  if (state.Maximized) mainFrame_->setWindowState(mainFrame_->windowState() | Qt::WindowMaximized);
  if (!state.Panels.empty())
    mainFrame_->restoreState(QByteArray::fromBase64(QByteArray::fromStdString(state.Panels)));
  if (!views) return false;
  const std::string folder = StateFolder + "/" + kViewsFolder;
  // The kept pictures are read from the folder itself only, never through a link to it.
  const int dir = OpenViewsFolder(folder);
  auto keptPicture = [&](const std::string& name) {
    struct stat info {};
    if (dir < 0 || name.empty() || !IsPlainFileName(name) ||
        ::fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
      return std::string();
    return folder + "/" + name;
  };
  const std::string base = DocString(DocStringIndex::DocName);
  std::vector<CChildFrame*> frames;
  for (const SavedView& saved : state.Views) {
    const std::string title =
        saved.Title.empty() ? base + std::to_string(++untitledCount_) : saved.Title;
    untitledCount_ = std::max(untitledCount_, UntitledNumber(title, base));
    CChildFrame* frame = AddView(title);
    if (frame == nullptr) break;
    frames.push_back(frame);
    if (saved.Width > 0 && saved.Height > 0) {
      const QSize size = QSize(saved.Width, saved.Height)
                             .expandedTo(frame->View().MinimumFrameSize())
                             .boundedTo(frame->View().MaximumFrameSize());
      // The title bar stays where the pointer can take it.
      const QPoint at(std::max(saved.Left, 40 - size.width()), std::max(saved.Top, 0));
      // A frame shown maximized (as the one before it was) gets its place for when it
      // is restored.
      const bool shownMaximized = frame->isMaximized();
      if (shownMaximized) frame->showNormal();
      frame->setGeometry(QRect(at, size));
      if (shownMaximized) frame->showMaximized();
    }
    if (saved.Maximized) frame->showMaximized();
    std::optional<COrvaneView::StopPoint> stopped;
    if (saved.Stopped) stopped = COrvaneView::StopPoint{saved.PlanesDone, saved.PlanesTotal};
    // A picture that cannot be shown leaves the view empty (or drawn again from its
    // values): nothing to tell the user at start-up.
    frame->View().RestorePicture(keptPicture(saved.MetaFile),
                                 QSize(saved.PictureWidth, saved.PictureHeight),
                                 saved.HasValues ? &saved.Values : nullptr, saved.Surface, stopped,
                                 saved.Style, saved.CutFaces);
  }
  if (dir >= 0) ::close(dir);
  if (state.ActiveView >= 0 && state.ActiveView < static_cast<int>(frames.size()))
    mainFrame_->MdiArea()->setActiveSubWindow(frames[static_cast<size_t>(state.ActiveView)]);
  return !frames.empty();
}

bool COrvaneApp::OnFileNew() {
  if (!mainFrame_) return false;
  return AddView(DocString(DocStringIndex::DocName) + std::to_string(++untitledCount_)) != nullptr;
}

void COrvaneApp::OnFileOpen() {
  FileDialogRequest request;
  request.Caption = QStringLiteral("Open Plot");
  request.Filters = QString::fromUtf8(kMetaFileFilter) + QStringLiteral(";;All files (*)");
  const QString name = AskFileName(mainFrame_.get(), request);
  // The file system's bytes, not UTF-8: a name in another encoding must open too.
  if (!name.isEmpty()) OpenMetaFile(QFile::encodeName(name).toStdString());
}

bool COrvaneApp::OpenMetaFile(const std::string& path, std::function<void()> failed) {
  if (!mainFrame_) return false;
  const std::string::size_type slash = path.rfind('/');
  const std::string fileName = slash == std::string::npos ? path : path.substr(slash + 1);
  // Shown as UTF-8 (an undecodable byte as a replacement character); opened by its bytes.
  CChildFrame* frame = AddView(QString::fromLocal8Bit(fileName.c_str()).toStdString());
  if (frame == nullptr) return false;
  QPointer<CChildFrame> opened(frame);
  const std::string problem = frame->View().StartLoadMetaFile(
      path, [this, opened, path, failed = std::move(failed)](const std::string& problem) {
        if (problem.empty()) {
          AddRecentFile(AbsoluteFileName(path));
          return;
        }
        if (!opened.isNull()) opened->close();
        // A stop (the user's, or a signal that ends the program) needs no message.
        if (problem == kPlotFileCopyStopped) return;
        if (failed) failed();
        AppMessageBox(problem, MB_ICONEXCLAMATION);
      });
  if (problem.empty()) return true;
  frame->close();
  if (failed) failed();
  AppMessageBox(problem, MB_ICONEXCLAMATION);
  return false;
}

void COrvaneApp::OnAppAbout() {
  CAboutDlg about(mainFrame_.get());
  about.DoModal();
}

void COrvaneApp::OnAppExit() {
  if (mainFrame_) mainFrame_->close();
}

void COrvaneApp::OnOptionsSmoothLines() {
  const bool smooth = !SmoothLines();
  EngineOptions.lines = smooth ? PlotLines::Smooth : PlotLines::Pixel;
  LinesGiven = false;
  SetSmoothLines(smooth);
  if (mainFrame_)
    for (CChildFrame* frame : mainFrame_->Children())
      frame->View().SetPlotLines(EngineOptions.lines);
}

bool COrvaneApp::OnCmdMsg(int command, bool execute) {
  switch (command) {
    case ID_FILE_NEW:
      if (execute) OnFileNew();
      return true;
    case ID_FILE_OPEN:
      if (execute) OnFileOpen();
      return true;
    case ID_APP_ABOUT:
      if (execute) OnAppAbout();
      return true;
    case ID_APP_EXIT:
      if (execute) OnAppExit();
      return true;
    case ID_OPTIONS_SMOOTH_LINES:
      if (execute) OnOptionsSmoothLines();
      return true;
    default:
      break;
  }
  const int recent = command - ID_FILE_MRU_FILE1;
  if (recent >= 0 && recent < kMenuListCommands) {
    if (recent >= static_cast<int>(ReadRecentFiles().size())) return false;
    if (execute) OpenRecentFile(recent);
    return true;
  }
  return false;
}
