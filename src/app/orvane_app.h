#pragma once

#include <memory>
#include <string>

#include "app/command_target.h"
#include "plot/plot_engine.h"
#include "resources/string_table.h"

class CMainFrame;

// The application: starts up, owns the main frame, and handles New View, About and Exit.
// Exactly one exists while the program runs (tests make one per case).
class COrvaneApp : public CCmdTarget {
 public:
  COrvaneApp();
  ~COrvaneApp() override;

  COrvaneApp(const COrvaneApp&) = delete;
  COrvaneApp& operator=(const COrvaneApp&) = delete;

  // Start-up, in this order: seed the settings from the program's folder when the
  // settings key is missing (telling the user once when the settings file cannot be
  // used), the document template, the main frame from resource 128, one new view, and
  // the main frame shown. Returns false when the program must end (the main frame's
  // resources are missing or the first view cannot be made).
  bool InitInstance(const std::string& programDir);

  // nullptr before InitInstance.
  CMainFrame* MainFrame() const { return mainFrame_.get(); }

  // A part of the document template string (string 129).
  std::string DocString(DocStringIndex index) const;

  // New View: a new document with its frame and view, titled 'Orvane1', 'Orvane2', ...
  // Returns false when it could not be made.
  bool OnFileNew();
  void OnAppAbout();
  // Closes every view and the main frame, which ends the program.
  void OnAppExit();

  bool OnCmdMsg(int command, bool execute) override;

  // How the plots of the views are computed: the program's --threads, --math and --engine
  // options; by default the fast engine with fast arithmetic on every core.
  PlotEngineOptions EngineOptions{PlotEngine::Fast, PlotMath::Fast, 0};

 private:
  std::unique_ptr<CMainFrame> mainFrame_;
  std::string docTemplate_;
  int untitledCount_ = 0;  // grows with every new view, so titles are never reused
};
