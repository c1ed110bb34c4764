#include "app/orvane_app.h"

#include <QApplication>
#include <QFontInfo>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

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
#include "settings/first_run.h"
#include "settings/registry.h"
#include "settings/seed_library.h"
#include "view/plot_worker.h"

COrvaneApp::COrvaneApp() { InstallDialogResources(); }

COrvaneApp::~COrvaneApp() {
  mainFrame_.reset();
  PlotWorker::ReapAbandoned(true);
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

  const bool opened = !openFile.empty() && OpenMetaFile(openFile);
  if (!opened && !OnFileNew()) return false;
  mainFrame_->show();
  // The MDI area has its size only now.
  if (opened) mainFrame_->Children().front()->View().FitFrameToPicture();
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
  auto* frame = new CChildFrame(std::move(document));
  frame->View().EngineOptions = EngineOptions;
  mainFrame_->AddChild(frame);
  frame->View().OnInitialUpdate();
  return frame;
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
  if (!name.isEmpty()) OpenMetaFile(name.toStdString());
}

bool COrvaneApp::OpenMetaFile(const std::string& path) {
  if (!mainFrame_) return false;
  const QString title = QFileInfo(QString::fromStdString(path)).fileName();
  CChildFrame* frame = AddView(title.toStdString());
  if (frame == nullptr) return false;
  const std::string problem = frame->View().LoadMetaFile(path);
  if (problem.empty()) {
    if (mainFrame_->isVisible()) frame->View().FitFrameToPicture();
    return true;
  }
  frame->close();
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
    default:
      return false;
  }
}
