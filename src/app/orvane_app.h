#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/command_target.h"
#include "options/engine_options.h"
#include "resources/string_table.h"

class CChildFrame;
class CMainFrame;

// A stop signal (SIGINT, SIGTERM) came: set from the signal handler, which also wakes
// the event loop to exit. Long work of the user-interface thread that runs before the
// loop gets there (opening a large plot file) asks StopSignalReceived and ends early.
void NoteStopSignal();
bool StopSignalReceived();

// The application: starts up, owns the main frame, and handles New View, About and Exit.
// Exactly one exists while the program runs (tests make one per case).
class COrvaneApp : public CCmdTarget {
 public:
  COrvaneApp();
  // Closes the main frame and waits for plots of closed views that are still stopping,
  // so that no plot thread outlives the application and no metafile is left behind.
  ~COrvaneApp() override;

  COrvaneApp(const COrvaneApp&) = delete;
  COrvaneApp& operator=(const COrvaneApp&) = delete;

  // Start-up, in this order: seed the settings from the program's folder when the
  // settings key is missing (telling the user once when the settings file cannot be
  // used), the document template, the main frame from resource 128, one new view, and
  // the main frame shown. Returns false when the program must end (the main frame's
  // resources are missing or the first view cannot be made). With openFile, the first
  // view shows that saved plot metafile (or, when it cannot be opened, is an empty view
  // and the user is told why).
  bool InitInstance(const std::string& programDir, const std::string& openFile = "");

  // The folder that keeps the views' pictures between runs ($XDG_STATE_HOME/orvane, set
  // by the program from its environment). While it is empty nothing of the desktop is
  // kept or restored: the views at exit, the main window's place. RestoreDesktop false
  // (orvane --new) starts with one new view but keeps the desktop at exit as usual.
  std::string StateFolder;
  bool RestoreDesktop = true;
  // Set by InitInstance when this program keeps the desktop: it has a StateFolder and no
  // other program keeps the desktop of that folder now (the first one started does; a
  // later one starts with one new view where a first start puts it and keeps nothing at
  // its exit). --new restores the main window's place but none of the views.
  bool KeepsDesktop = false;

  // Keeps the main window's place, and each open view's frame, record and picture, for
  // the next start (the pictures as files in StateFolder, the rest in the settings
  // store). Called by the main frame as it closes; nothing without a StateFolder
  // or while another program keeps the desktop (KeepsDesktop).
  void SaveDesktopState();

  // The recent files, newest first (the settings store is their only copy).
  std::vector<std::string> RecentFiles() const;
  // Opens the recent file at index. A file that is gone, or can no longer be opened,
  // is taken off the list, with a message.
  void OpenRecentFile(int index);

  // nullptr before InitInstance.
  CMainFrame* MainFrame() const { return mainFrame_.get(); }

  // A part of the document template string (string 129).
  std::string DocString(DocStringIndex index) const;

  // New View: a new document with its frame and view, titled 'Orvane1', 'Orvane2', ...
  // Returns false when it could not be made.
  bool OnFileNew();
  // Open (Ctrl+O): asks for a saved plot metafile and opens it in a new view.
  void OnFileOpen();
  // A new view, titled with the file's name, that opens the saved plot metafile at path
  // (its name's bytes, UTF-8 or not) without holding the window (COrvaneView::
  // StartLoadMetaFile); once open, the file goes first in the recent files. Returns
  // false, having told the user why and made no view, when it is refused at once; true
  // when the open has begun. An open that fails later closes its view and tells the
  // user why; failed is called then too, and on a refusal (not for a stop).
  bool OpenMetaFile(const std::string& path, std::function<void()> failed = {});
  void OnAppAbout();
  // Closes every view and the main frame, which ends the program.
  void OnAppExit();

  bool OnCmdMsg(int command, bool execute) override;

  // How the plots of the views are computed: the program's --threads, --math and --engine
  // options over kProgramEngineOptions.
  PlotEngineOptions EngineOptions = kProgramEngineOptions;
  // Set when --lines was given: the run keeps it, whatever "Smooth lines" remembers,
  // until the menu item is chosen.
  bool LinesGiven = false;

  // "Smooth lines": whether the views' next plots draw smooth lines.
  bool SmoothLines() const { return EngineOptions.lines == PlotLines::Smooth; }
  // The menu item: turns smooth lines on or off for every view, each drawing its picture
  // again with them (COrvaneView::SetPlotLines), and remembers the choice in the store
  // for the next start.
  void OnOptionsSmoothLines();

 private:
  // A document with its frame and view in the main frame, titled title; cascading from
  // the newest frame still open.
  CChildFrame* AddView(const std::string& title);
  // The main window's place and, with views, the views of the last exit, as
  // SaveDesktopState kept them. True when a view was opened.
  bool RestoreDesktopState(bool views);
  // Takes the lock on the state folder's desktop, held until the program ends; false
  // when another program holds it or the folder cannot be made.
  bool TakeDesktopLock();
  int desktopLock_ = -1;

  std::unique_ptr<CMainFrame> mainFrame_;
  std::string docTemplate_;
  int untitledCount_ = 0;  // grows with every new view, so titles are never reused
};
