#pragma once

#include <memory>
#include <string>

#include "app/command_target.h"
#include "options/engine_options.h"
#include "resources/string_table.h"

class CChildFrame;
class CMainFrame;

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

  // nullptr before InitInstance.
  CMainFrame* MainFrame() const { return mainFrame_.get(); }

  // A part of the document template string (string 129).
  std::string DocString(DocStringIndex index) const;

  // New View: a new document with its frame and view, titled 'Orvane1', 'Orvane2', ...
  // Returns false when it could not be made.
  bool OnFileNew();
  // Open (Ctrl+O): asks for a saved plot metafile and opens it in a new view.
  void OnFileOpen();
  // A new view, titled with the file's name, showing the saved plot metafile at path.
  // Returns false, having told the user why and made no view, when it cannot.
  bool OpenMetaFile(const std::string& path);
  void OnAppAbout();
  // Closes every view and the main frame, which ends the program.
  void OnAppExit();

  bool OnCmdMsg(int command, bool execute) override;

  // How the plots of the views are computed: the program's --threads, --math and --engine
  // options over kProgramEngineOptions.
  PlotEngineOptions EngineOptions = kProgramEngineOptions;

 private:
  // A document with its frame and view in the main frame, titled title.
  CChildFrame* AddView(const std::string& title);

  std::unique_ptr<CMainFrame> mainFrame_;
  std::string docTemplate_;
  int untitledCount_ = 0;  // grows with every new view, so titles are never reused
};
