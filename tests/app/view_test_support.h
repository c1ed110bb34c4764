#pragma once

// Helpers of the tests that drive plot views of the real program.

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <optional>
#include <string>

#include "app/child_frame.h"
#include "app/main_frame.h"
#include "app/orvane_app.h"
#include "app/orvane_view.h"
#include "dialogs/gui_test_support.h"
#include "expression/equation.h"
#include "settings/plot_parameters.h"
#include "settings/registry.h"
#include "view/plot_worker.h"

inline constexpr int kPlotTimeout = 120000;  // ms; a sanitizer build is slow

// What the window shows, in device pixels.
inline QImage Shown(COrvaneView& view) {
  QImage image = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
  image.setDevicePixelRatio(1);
  return image;
}

// Answers the parameters step of every Draw Plot while it lives: OK with answer (the
// equation compiled as the dialog compiles it), or Cancel when answer is empty. Counts
// the questions.
class ParametersAnswer {
 public:
  ParametersAnswer() {
    previous_ = COrvaneView::SetParametersStep([this](PlotParameters& out, CEquation& equation) {
      ++asked;
      if (!answer) return false;
      out = *answer;
      return equation.LoadProgram(out.PlotEquation.c_str(), out.C1.c_str(), out.C2.c_str(),
                                  out.C3.c_str(), out.C4.c_str(), out.C5.c_str(), out.C6.c_str(),
                                  out.C7.c_str(), out.C8.c_str()) == 0;
    });
  }
  ~ParametersAnswer() { COrvaneView::SetParametersStep(previous_); }
  ParametersAnswer(const ParametersAnswer&) = delete;
  ParametersAnswer& operator=(const ParametersAnswer&) = delete;

  std::optional<PlotParameters> answer;
  int asked = 0;

 private:
  COrvaneView::ParametersStep previous_;
};

// The real program of a test case: a folder of its own for the settings file and the
// program's folder, the message box recorded and the parameters step answered. The test
// class derives from it, calls SetUpProgram() in init() and TearDownProgram() in cleanup().
class ProgramFixture {
 protected:
  void SetUpProgram() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    UseSettingsFile(dir_->filePath("registry.sqlite").toStdString());
    QVERIFY(QDir(dir_->path()).mkpath("bin"));
    messages_ = std::make_unique<guitest::MessageRecorder>();
    parameters_ = std::make_unique<ParametersAnswer>();
  }
  // Ends the program, which must leave no plot behind, and everything of the case.
  void TearDownProgram() {
    app_.reset();
    QCOMPARE(PlotWorker::AbandonedCount(), size_t{0});
    parameters_.reset();
    messages_.reset();
    UseSettingsFile("");
    dir_.reset();
    stateFolder_.clear();
    restoreDesktop_ = true;
  }

  // Starts the program from the case's folder, as "orvane openFile" when one is given.
  void Start(const std::string& openFile = "") {
    app_ = std::make_unique<COrvaneApp>();
    app_->StateFolder = stateFolder_;
    app_->RestoreDesktop = restoreDesktop_;
    QVERIFY(app_->InitInstance(dir_->filePath("bin").toStdString(), openFile));
    QVERIFY(QTest::qWaitForWindowExposed(app_->MainFrame()));
  }
  CMainFrame& Frame() { return *app_->MainFrame(); }
  COrvaneView& ActiveView() { return Frame().ActiveChild()->View(); }
  // Waits until no view is opening a saved plot any more (opens run on threads).
  bool OpensFinished() {
    for (CChildFrame* frame : Frame().Children())
      if (frame->View().IsOpening()) return false;
    return true;
  }
  void WaitForOpens() { QTRY_VERIFY_WITH_TIMEOUT(OpensFinished(), kPlotTimeout); }

  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<guitest::MessageRecorder> messages_;
  std::unique_ptr<ParametersAnswer> parameters_;
  std::unique_ptr<COrvaneApp> app_;
  // The application's StateFolder and RestoreDesktop at the next Start: by default
  // nothing of the desktop is kept.
  std::string stateFolder_;
  bool restoreDesktop_ = true;
};
