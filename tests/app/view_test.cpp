// The plot view driven as a user drives it, on the real program: Draw Plot (answered by
// a replaced parameters step that compiles the equation as the dialog does), repaints,
// Resize Window, Copy, Save and Open, plots stopped, closed and exited while they run,
// and the window's pixels against orvane-render's picture.
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLineEdit>
#include <QDockWidget>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QWheelEvent>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QLabel>
#include <QToolButton>
#include <QtTest>
#include <memory>
#include <optional>

#include "app/child_frame.h"
#include "app/view_test_support.h"
#include "app/file_dialogs.h"
#include "app/main_frame.h"
#include "settings/desktop_state.h"
#include "view/meta_file_svg.h"
#include "app/orvane_app.h"
#include "app/orvane_doc.h"
#include "app/orvane_view.h"
#include "app/plot_progress.h"
#include "app/plot_progress_list.h"
#include "dialogs/gui_test_support.h"
#include "expression/equation.h"
#include "resources/resource.h"
#include "settings/plot_parameters.h"
#include "settings/registry.h"
#include "settings/surface_library.h"
#include "view/meta_file_reader.h"
#include "view/plot_worker.h"
#include "view/replay_cache.h"

#include <fcntl.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unistd.h>

#include <ctime>

#include <csignal>

#ifndef ORVANE_PROGRAM_PATH
#error "ORVANE_PROGRAM_PATH must name the orvane binary"
#endif
#ifndef ORVANE_RENDER_PATH
#error "ORVANE_RENDER_PATH must name the orvane-render binary"
#endif

using guitest::ControlById;
using guitest::RunWithModal;

namespace {

// A plot that finishes quickly.
PlotParameters Quick() {
  PlotParameters p;
  p.nZPlanes = 8;
  return p;
}

// A plot that runs long enough to be stopped, closed or exited while it runs.
PlotParameters Slow() {
  PlotParameters p;
  p.nZPlanes = 1000;
  p.PlotEquation = "sin(x)*cos(y)+sin(y)*cos(z)+sin(z)*cos(x)";
  return p;
}

QByteArray ReadFile(const std::string& path) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

bool FileExists(const std::string& path) { return QFile::exists(QString::fromStdString(path)); }

bool AllOneColour(const QImage& image, QRgb colour) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != colour) return false;
  return true;
}

// The --set arguments of orvane-render that give it the record p.
QStringList RenderArguments(const PlotParameters& p) {
  QStringList args{"--defaults"};
  for (const PlotField& field : kPlotFields) {
    QString value;
    switch (field.kind) {
      case FieldKind::Text:
        value = QString::fromStdString(p.*field.text);
        break;
      case FieldKind::Real:
        value = QString::number(p.*field.real, 'g', 17);
        break;
      case FieldKind::Dword:
        value = QString::number(p.*field.dword);
        break;
    }
    args << "--set" << QString::fromUtf8(field.name) + "=" + value;
  }
  return args;
}

}  // namespace

class ViewTest : public QObject, public ProgramFixture {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void newViewPaintsNothing();
  void cancelledDrawPlotChangesNothing();
  void drawPlotRunsTheParametersDialog();
  void refusedBoxPlotsTheUnitBox();
  void negativeRadiusPlotsAsItsAbsoluteValue_data();
  void negativeRadiusPlotsAsItsAbsoluteValue();
  void windowShowsWhatTheRendererDraws_data();
  void windowShowsWhatTheRendererDraws();
  void shadedStylesShowWhatTheRendererDraws();
  void shadedViewKeepsItsOwnStyle();
  void repaintsAfterCoveringEnlargingAndShrinking();
  void resizedViewDrawsAgainAtItsNewSize();
  void resizeDuringADrawPlotStartsItAgain();
  void deletedMetaFileLeavesTheViewEmpty();
  void twoViewsPlotAtTheSameTime();
  void closingAViewRemovesItsMetaFile();
  void progressAndStop_data();
  void progressAndStop();
  void manyPlotsStayCancellable();
  void saveDialogInTheStoresFolderLosesNoChange();
  void closingAViewWhileItPlots();
  void exitingWhileViewsPlot();
  void resizeWindowChoices_data();
  void resizeWindowChoices();
  void resizeWindowRefusesALetter();
  void copyGivesTheClientAreasPixels();
  void copyWithoutAClipboard();
  void saveAndOpenRoundTrip();
  void openRefusesWhatIsNoMetaFile();
  void commandLineFileOpensInTheFirstView();
  void fileNameThatIsNotUtf8Opens();
  void openShowsProgressAndCanBeCancelled_data();
  void openShowsProgressAndCanBeCancelled();
  void recentFiles();
  void desktopKeptAcrossARestart();
  void keptViewsAreCleanedAndNeverThroughALink();
  void stopSignalEndsTheProgramAsExitDoes();

 private:
  // A view is done when it plots no more and no live change or new size waits.
  static bool Settled(COrvaneView& view) {
    return !view.IsPlotting() && !view.Live().Settling() && !view.Live().ShowsPreview() &&
           view.PictureDrawnSize() == view.DeviceClientSize();
  }
  // Draw Plot in that view with p; waits for the end when wait is set.
  void Plot(COrvaneView& view, const PlotParameters& p, bool wait = true);
  void WaitForPlot(COrvaneView& view);
  // Starts a plot that runs long enough to be stopped, closed or exited while it runs,
  // on one thread, so that even a fast machine takes seconds.
  void PlotSlowly(COrvaneView& view);
  // orvane-render's PNG of p at size.
  QImage Render(const PlotParameters& p, QSize size, const QStringList& more = {});
};

void ViewTest::init() { SetUpProgram(); }

void ViewTest::cleanup() {
  TearDownProgram();
  SetFileDialogHandler(nullptr);
  COrvaneView::SetClipboardSink(nullptr);
}

void ViewTest::WaitForPlot(COrvaneView& view) {
  QTRY_VERIFY_WITH_TIMEOUT(!view.IsPlotting(), kPlotTimeout);
}

void ViewTest::Plot(COrvaneView& view, const PlotParameters& p, bool wait) {
  parameters_->answer = p;
  QVERIFY(view.OnCmdMsg(ID_OPTIONS_DRAW_PLOT, true));
  if (wait) WaitForPlot(view);
}

void ViewTest::PlotSlowly(COrvaneView& view) {
  view.EngineOptions.threads = 1;
  Plot(view, Slow(), false);
}

QImage ViewTest::Render(const PlotParameters& p, QSize size, const QStringList& more) {
  const QString png = dir_->filePath("render.png");
  QFile::remove(png);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("ORVANE_REGISTRY", dir_->filePath("registry.sqlite"));
  QProcess render;
  render.setProcessEnvironment(env);
  render.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  render.start(QStringLiteral(ORVANE_RENDER_PATH),
               RenderArguments(p) << more << "--size"
                                  << QString("%1x%2").arg(size.width()).arg(size.height())
                                  << "--png" << png);
  if (!render.waitForFinished(kPlotTimeout) || render.exitCode() != 0) return {};
  return QImage(png).convertToFormat(QImage::Format_RGB32);
}

void ViewTest::newViewPaintsNothing() {
  Start();
  COrvaneView& view = ActiveView();
  QCOMPARE(view.PictureReady, 0);
  QVERIFY(!view.MetaFilePath.empty());
  QVERIFY2(!FileExists(view.MetaFilePath), "the file is made by the first plot");
  QVERIFY(AllOneColour(Shown(view), qRgb(255, 255, 255)));
  QVERIFY(!view.IsPlotting());
}

void ViewTest::cancelledDrawPlotChangesNothing() {
  Start();
  COrvaneView& view = ActiveView();
  // A new view: still nothing.
  parameters_->answer.reset();
  QVERIFY(view.OnCmdMsg(ID_OPTIONS_DRAW_PLOT, true));
  QCOMPARE(parameters_->asked, 1);
  QVERIFY(!view.IsPlotting());
  QCOMPARE(view.PictureReady, 0);
  QVERIFY(!FileExists(view.MetaFilePath));

  // After a plot: the picture, its file and PictureReady stay.
  PlotParameters p = Quick();
  p.BackgroundColor = 0x00C0E0FF;
  Plot(view, p);
  QCOMPARE(view.PictureReady, 1);
  const QImage before = Shown(view);
  const QByteArray file = ReadFile(view.MetaFilePath);
  QVERIFY(file.startsWith("Vantrel Capture Mono\nV=2\nS=12640511,0\n"));
  parameters_->answer.reset();
  QVERIFY(view.OnCmdMsg(ID_OPTIONS_DRAW_PLOT, true));
  QVERIFY(!view.IsPlotting());
  QCOMPARE(view.PictureReady, 1);
  QCOMPARE(ReadFile(view.MetaFilePath), file);
  QCOMPARE(Shown(view), before);
  QVERIFY(messages_->messages.empty());
}

void ViewTest::drawPlotRunsTheParametersDialog() {
  Start();
  COrvaneView& view = ActiveView();
  parameters_.reset();  // the real dialog
  // Cancel: nothing.
  QVERIFY(RunWithModal(
      [&] { Frame().OnCommand(ID_OPTIONS_DRAW_PLOT); },
      [](QDialog& dialog) { QCOMPARE(dialog.windowTitle(), QString("Edit Plot Parameters")); },
      IDCANCEL));
  QVERIFY(!view.IsPlotting());
  QCOMPARE(view.PictureReady, 0);
  QVERIFY(!FileExists(view.MetaFilePath));
  // OK: the defaults (the store has no surfaces), compiled by the dialog, are plotted.
  QVERIFY(RunWithModal([&] { Frame().OnCommand(ID_OPTIONS_DRAW_PLOT); }, {}, IDOK));
  QVERIFY(view.IsPlotting());
  WaitForPlot(view);
  QCOMPARE(view.PictureReady, 1);
  const QByteArray fromDialog = ReadFile(view.MetaFilePath);
  parameters_ = std::make_unique<ParametersAnswer>();
  Plot(view, PlotParameters{});
  QCOMPARE(fromDialog, ReadFile(view.MetaFilePath));
  QVERIFY(messages_->messages.empty());
}

void ViewTest::refusedBoxPlotsTheUnitBox() {
  Start();
  COrvaneView& view = ActiveView();
  PlotParameters reversed = Quick();
  reversed.PlotEquation = "x^2+y^2+z^2-0.5";
  reversed.XMin = 5;
  reversed.XMax = -5;
  Plot(view, reversed);
  const QByteArray refused = ReadFile(view.MetaFilePath);

  PlotParameters unit = reversed;
  unit.XMin = unit.YMin = unit.ZMin = -1;
  unit.XMax = unit.YMax = unit.ZMax = 1;
  Plot(view, unit);
  QVERIFY(refused.count('\n') > 10);
  QCOMPARE(refused, ReadFile(view.MetaFilePath));
  QVERIFY2(messages_->messages.empty(), "the box is refused without a message");
}

void ViewTest::negativeRadiusPlotsAsItsAbsoluteValue_data() {
  QTest::addColumn<int>("useSpherical");
  QTest::addColumn<int>("clipMode");
  QTest::newRow("sphere region, stripes") << 1 << 0;
  QTest::newRow("clip function") << 0 << 1;
  QTest::newRow("sphere clip") << 0 << 3;
}

void ViewTest::negativeRadiusPlotsAsItsAbsoluteValue() {
  QFETCH(int, useSpherical);
  QFETCH(int, clipMode);
  Start();
  COrvaneView& view = ActiveView();
  PlotParameters p = Quick();
  p.ShowColor = 1;
  p.UseSpherical = static_cast<unsigned>(useSpherical);
  p.ClipMode = static_cast<unsigned>(clipMode);
  p.SphereRadius = -7;
  Plot(view, p);
  const QByteArray negative = ReadFile(view.MetaFilePath);
  p.SphereRadius = 7;
  Plot(view, p);
  QVERIFY(negative.count('\n') > 10);
  QCOMPARE(negative, ReadFile(view.MetaFilePath));
}

void ViewTest::windowShowsWhatTheRendererDraws_data() {
  QTest::addColumn<bool>("color");
  QTest::addColumn<bool>("axes");
  QTest::newRow("single colour") << false << false;
  QTest::newRow("colour, axes") << true << true;
}

void ViewTest::windowShowsWhatTheRendererDraws() {
  QFETCH(bool, color);
  QFETCH(bool, axes);
  Start();
  COrvaneView& view = ActiveView();
  PlotParameters p = Quick();
  p.ShowColor = color;
  p.ShowAxis = axes;
  p.PlotScale = 0.8;
  p.LineColor = 0x00602000;
  p.BackgroundColor = 0x00F0FFFF;
  Plot(view, p);
  const QSize size = view.DeviceClientSize();
  // On a scaled screen the plot has the device pixels: one line is one device pixel.
  QCOMPARE(view.devicePixelRatioF(), qEnvironmentVariable("QT_SCALE_FACTOR", "1").toDouble());
  QCOMPARE(size, view.size() * view.devicePixelRatioF());
  QCOMPARE(view.PlotRect, QRect(QPoint(0, 0), size));
  const QImage rendered = Render(p, size);
  QVERIFY(!rendered.isNull());
  const QImage shown = Shown(view);
  QCOMPARE(shown.size(), size);
  QVERIFY(shown == rendered);
  // And after the picture was covered and uncovered: the same pixels from the file.
  view.repaint();
  QVERIFY(Shown(view) == rendered);
  QVERIFY(ReplayCache::Replay(view.MetaFilePath, size) == rendered);
}

void ViewTest::shadedStylesShowWhatTheRendererDraws() {
  Start();
  COrvaneView& view = ActiveView();
  PlotParameters p = Quick();
  p.ShowColor = 1;
  Plot(view, p);
  const QSize size = view.DeviceClientSize();
  const QImage sections = Shown(view);
  const struct {
    int command;
    const char* style;
  } styles[] = {{ID_OPTIONS_STYLE_SHADED, "shaded"}, {ID_OPTIONS_STYLE_BOTH, "both"}};
  for (const auto& s : styles) {
    QVERIFY(view.OnCmdMsg(s.command, true));
    QVERIFY(StyleCommandChecked(view, s.command));
    QTRY_VERIFY_WITH_TIMEOUT(!view.IsShading(), kPlotTimeout);
    const QImage rendered = Render(p, size, {"--style", s.style});
    QVERIFY(!rendered.isNull());
    QVERIFY2(Shown(view) == rendered, s.style);
  }
  // A style change is one step of the history; the picture itself is not drawn again.
  QVERIFY(view.OnCmdMsg(ID_EDIT_UNDO, true));
  QTRY_VERIFY_WITH_TIMEOUT(!view.IsShading() && !view.IsPlotting(), kPlotTimeout);
  QCOMPARE(view.Style(), PictureStyle::Shaded);
  QVERIFY(view.OnCmdMsg(ID_EDIT_UNDO, true));
  QTRY_VERIFY_WITH_TIMEOUT(!view.IsShading() && !view.IsPlotting(), kPlotTimeout);
  QCOMPARE(view.Style(), PictureStyle::Sections);
  QVERIFY(Shown(view) == sections);
}

// A shaded view keeps its sections in its metafile (saved and opened again, they show),
// repaints from its shaded picture, and comes back after a restart in its own style,
// not its surface's.
void ViewTest::shadedViewKeepsItsOwnStyle() {
  stateFolder_ = dir_->filePath("state/orvane").toStdString();
  Start();
  COrvaneView& view = ActiveView();
  PlotParameters p = Quick();
  p.ShowColor = 1;
  p.ClipMode = 2;
  p.XMin = 0;  // a cut toward the eye, for the cut faces
  Plot(view, p);
  const std::string surface = view.PictureSurface();
  QCOMPARE(ReadPictureStyle(surface), PictureStyle::Sections);
  const QImage sections = Shown(view);
  QVERIFY(view.OnCmdMsg(ID_OPTIONS_STYLE_BOTH, true));
  QVERIFY(view.OnCmdMsg(ID_OPTIONS_CUT_FACES, true));
  QTRY_VERIFY_WITH_TIMEOUT(!view.IsShading(), kPlotTimeout);
  const QImage shaded = Shown(view);
  QVERIFY(shaded != sections);
  QVERIFY(shaded == Render(p, view.DeviceClientSize(), {"--style", "both", "--cut-faces"}));

  // The metafile holds the sections: saved and opened again, they show.
  const QByteArray kept = ReadFile(view.MetaFilePath);
  const QString saved = dir_->filePath("shaded.orvplot");
  QCOMPARE(view.SavePictureTo(2, saved), QString());
  QVERIFY(ReadFile(QFile::encodeName(saved).toStdString()) == kept);
  const QSize frameSize = Frame().ActiveChild()->size();
  QVERIFY(app_->OpenMetaFile(QFile::encodeName(saved).toStdString()));
  WaitForOpens();
  COrvaneView& opened = ActiveView();
  QVERIFY(&opened != &view);
  Frame().ActiveChild()->resize(frameSize);
  QTRY_COMPARE_WITH_TIMEOUT(opened.DeviceClientSize(), view.DeviceClientSize(), 30000);
  QVERIFY(Shown(opened) == sections);
  Frame().ActiveChild()->close();
  QTRY_COMPARE_WITH_TIMEOUT(Frame().Children().size(), size_t{1}, 30000);

  // After a restart: the view's own style and cut faces, shaded again.
  Frame().OnCommand(ID_APP_EXIT);
  app_.reset();
  Start();
  QCOMPARE(Frame().Children().size(), size_t{1});
  COrvaneView& restored = ActiveView();
  QCOMPARE(restored.Style(), PictureStyle::Both);
  QVERIFY(restored.CutFaces());
  QCOMPARE(ReadPictureStyle(surface), PictureStyle::Sections);
  QCoreApplication::processEvents();  // the resize events still queued
  QTRY_VERIFY_WITH_TIMEOUT(!restored.FollowsSizeSoon() && !restored.IsPlotting() &&
                               !restored.IsShading() && !restored.Live().Settling(),
                           kPlotTimeout);
  QVERIFY(Shown(restored) == shaded);
  QVERIFY(StyleCommandChecked(restored, ID_OPTIONS_STYLE_BOTH));
  QVERIFY(StyleCommandChecked(restored, ID_OPTIONS_CUT_FACES));

  // The shaded picture repaints from itself: a metafile gone bad does not touch it.
  {
    QFile file(QString::fromStdString(restored.MetaFilePath));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("not a metafile\n");
  }
  restored.update();
  QVERIFY(Shown(restored) == shaded);
  QVERIFY(messages_->messages.empty());
}

void ViewTest::repaintsAfterCoveringEnlargingAndShrinking() {
  Start();
  COrvaneView& view = ActiveView();
  // Whole-pixel lines: an anti-aliased line at the old edge would reach one pixel beyond
  // the old area in the larger window.
  view.EngineOptions.lines = PlotLines::Pixel;
  CChildFrame* frame = Frame().ActiveChild();
  PlotParameters p = Quick();
  p.BackgroundColor = 0x0080FF80;
  Plot(view, p);
  // An opened metafile has no record to draw from: it is replayed as it was recorded.
  const QString copy = dir_->filePath("pinned.orvplot");
  QVERIFY(QFile::copy(QString::fromStdString(view.MetaFilePath), copy));
  QCOMPARE(view.LoadMetaFile(copy.toStdString()), std::string());
  const QImage original = Shown(view);
  const QSize d1 = original.size();
  const QRgb background = qRgb(0x80, 0xFF, 0x80);

  frame->resize(frame->size() + QSize(60, 40));
  QTRY_VERIFY_WITH_TIMEOUT(view.DeviceClientSize() != d1, 30000);
  const QImage larger = Shown(view);
  const QSize d2 = larger.size();
  QVERIFY(d2.width() > d1.width() && d2.height() > d1.height());
  QCOMPARE(larger, ReplayCache::Replay(view.MetaFilePath, d2));
  const int down = d2.height() - d1.height();
  for (int y = 0; y < d2.height(); ++y)
    for (int x = 0; x < d2.width(); ++x) {
      const bool inOld = x < d1.width() && y >= down;
      const QRgb expected = inOld ? original.pixel(x, y - down) : background;
      if (larger.pixel(x, y) != expected)
        QFAIL(qPrintable(QString("enlarged: pixel %1,%2 differs").arg(x).arg(y)));
    }

  frame->resize(frame->size() - QSize(140, 120));
  QTRY_VERIFY_WITH_TIMEOUT(view.DeviceClientSize().width() < d1.width(), 30000);
  const QImage smaller = Shown(view);
  const QSize d3 = smaller.size();
  const int up = d1.height() - d3.height();
  QVERIFY(up > 0);
  QCOMPARE(smaller, original.copy(0, up, d3.width(), d3.height()));
  QCOMPARE(smaller, ReplayCache::Replay(view.MetaFilePath, d3));
  QCoreApplication::processEvents();                         // the resize events still queued
  QTRY_VERIFY_WITH_TIMEOUT(!view.FollowsSizeSoon(), 30000);  // the size was followed
  QVERIFY2(!view.IsPlotting(), "an opened picture is not drawn again");
}

void ViewTest::resizedViewDrawsAgainAtItsNewSize() {
  Start();
  COrvaneView& view = ActiveView();
  CChildFrame* frame = Frame().ActiveChild();
  PlotParameters p = Quick();
  p.ShowColor = 1;
  p.ShowAxis = 1;
  p.PlotScale = 0.8;
  Plot(view, p);
  const QSize before = view.DeviceClientSize();

  // Resized by hand (several steps, as a drag gives them), then maximized, then the exact
  // size of Resize Window: each time the picture is that of a Draw Plot at the new size.
  const auto redrawnIsDrawPlot = [&](const char* how) {
    QTRY_VERIFY_WITH_TIMEOUT(Settled(view), kPlotTimeout);
    const QSize size = view.DeviceClientSize();
    QCOMPARE(view.PictureReady, 1);
    QCOMPARE(view.PlotRect, QRect(QPoint(0, 0), size));
    const QByteArray redrawn = ReadFile(view.MetaFilePath);
    const QImage shown = Shown(view);
    Plot(view, p);
    QVERIFY2(ReadFile(view.MetaFilePath) == redrawn, how);
    QVERIFY2(Shown(view) == shown, how);
  };
  for (int step = 1; step <= 4; ++step) {
    frame->resize(frame->size() + QSize(40, 30));
    QTest::qWait(20);
  }
  redrawnIsDrawPlot("resized");
  QVERIFY(view.DeviceClientSize() != before);
  QVERIFY(Render(p, view.DeviceClientSize()) == Shown(view));

  frame->showMaximized();
  redrawnIsDrawPlot("maximized");
  QCOMPARE(frame->size(), Frame().MdiArea()->viewport()->size());

  QVERIFY(RunWithModal([&] { Frame().OnCommand(ID_OPTIONS_RESIZE_WINDOW); }, {}, IDOK));
  QCOMPARE(frame->geometry(), QRect(0, 0, 640, 480));
  redrawnIsDrawPlot("Resize Window");

  // Copy gives the picture at the window's size.
  QImage copied;
  COrvaneView::SetClipboardSink([&](const QImage& image) {
    copied = image;
    return true;
  });
  Frame().OnCommand(ID_EDIT_COPY);
  QCOMPARE(copied.size(), view.DeviceClientSize());
  QVERIFY(messages_->messages.empty());

  // A stopped picture is not started again behind the user's back.
  PlotSlowly(view);
  QTRY_VERIFY_WITH_TIMEOUT(view.PlanesDone() >= 1, kPlotTimeout);
  view.StopPlot();
  WaitForPlot(view);
  QVERIFY(view.IsStopped());
  frame->resize(frame->size() - QSize(50, 50));
  QCoreApplication::processEvents();                         // the resize events still queued
  QTRY_VERIFY_WITH_TIMEOUT(!view.FollowsSizeSoon(), 30000);  // the size was followed
  QVERIFY(!view.IsPlotting());
  QVERIFY(view.IsStopped());
}

void ViewTest::resizeDuringADrawPlotStartsItAgain() {
  Start();
  COrvaneView& view = ActiveView();
  CChildFrame* frame = Frame().ActiveChild();
  PlotSlowly(view);
  QTRY_VERIFY_WITH_TIMEOUT(view.PlanesDone() >= 1, kPlotTimeout);
  frame->resize(frame->size() + QSize(80, 60));
  // The plot stops and starts again at the new size, still a Draw Plot.
  QTRY_VERIFY_WITH_TIMEOUT(view.IsPlotting() && view.PlotRect.size() == view.DeviceClientSize(),
                           kPlotTimeout);
  QVERIFY(!view.IsStopped());
  view.StopPlot();
  WaitForPlot(view);
  QVERIFY(view.IsStopped());
  QVERIFY(messages_->messages.empty());
}

void ViewTest::deletedMetaFileLeavesTheViewEmpty() {
  Start();
  COrvaneView& view = ActiveView();
  PlotParameters p = Quick();
  p.BackgroundColor = 0x00FF0000;
  Plot(view, p);
  QVERIFY(!AllOneColour(Shown(view), qRgb(255, 255, 255)));
  QVERIFY(QFile::remove(QString::fromStdString(view.MetaFilePath)));
  QVERIFY2(AllOneColour(Shown(view), qRgb(255, 255, 255)), "a kept picture is not shown");
  QCOMPARE(view.PictureReady, 1);
}

void ViewTest::twoViewsPlotAtTheSameTime() {
  Start();
  COrvaneView& first = ActiveView();
  Frame().OnCommand(ID_FILE_NEW);
  COrvaneView& second = ActiveView();
  QVERIFY(&first != &second);
  QVERIFY(first.MetaFilePath != second.MetaFilePath);

  PlotParameters a = Quick();
  a.nZPlanes = 20;
  PlotParameters b = a;
  b.PlotEquation = "x^2+y^2+z^2-60";
  b.ShowColor = 1;
  Plot(first, a, false);
  Plot(second, b, false);
  QVERIFY2(first.IsPlotting() && second.IsPlotting(), "both plots run at once");
  // Draw Plot and Resize Window of a plotting view are disabled; Copy is not.
  QVERIFY(!Frame().HasHandler(ID_OPTIONS_DRAW_PLOT));
  QVERIFY(!Frame().HasHandler(ID_OPTIONS_RESIZE_WINDOW));
  QVERIFY(Frame().HasHandler(ID_EDIT_COPY));
  WaitForPlot(first);
  WaitForPlot(second);
  QVERIFY(Frame().HasHandler(ID_OPTIONS_DRAW_PLOT));

  const QSize size = first.DeviceClientSize();
  QCOMPARE(second.DeviceClientSize(), size);
  const QImage shownFirst = Shown(first);
  const QImage shownSecond = Shown(second);
  QVERIFY(shownFirst != shownSecond);
  QCOMPARE(shownFirst, ReplayCache::Replay(first.MetaFilePath, size));
  QCOMPARE(shownSecond, ReplayCache::Replay(second.MetaFilePath, size));
  QVERIFY(ReadFile(first.MetaFilePath).startsWith("Vantrel Capture Mono\n"));
  QVERIFY(ReadFile(second.MetaFilePath).startsWith("Vantrel Capture Color\n"));
}

void ViewTest::closingAViewRemovesItsMetaFile() {
  Start();
  COrvaneView& view = ActiveView();
  Plot(view, Quick());
  const std::string path = view.MetaFilePath;
  QVERIFY(FileExists(path));
  QPointer<CChildFrame> frame = Frame().ActiveChild();
  Frame().OnCommand(ID_FILE_CLOSE);
  QTRY_VERIFY_WITH_TIMEOUT(frame.isNull(), 30000);
  QVERIFY(!FileExists(path));
}

// The Save dialog, opened in the folder of the settings file, reads the files there (to
// know their types), and so opens and closes the store's file in this process. Another
// process that then uses the store must still see every later change of the program.
void ViewTest::saveDialogInTheStoresFolderLosesNoChange() {
  Start();
  Plot(ActiveView(), Quick());
  std::string name = "Kept";
  PlotParameters p;
  p.XYTilt = 11;
  QVERIFY(SaveSurface(name, p).Ok());
  const QString before = QDir::currentPath();
  QVERIFY(QDir::setCurrent(dir_->path()));
  SetFileDialogHandler(nullptr);  // the real dialog, in the current folder
  QTimer::singleShot(1500, [] {
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
  });
  Frame().OnCommand(ID_FILE_SAVE);
  QDir::setCurrent(before);
  const auto shownElsewhere = [&] {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ORVANE_REGISTRY", dir_->filePath("registry.sqlite"));
    QProcess show;
    show.setProcessEnvironment(env);
    show.start(QStringLiteral(ORVANE_RENDER_PATH), {"--show-surface", "Kept"});
    show.waitForFinished(kPlotTimeout);
    const QString out = QString::fromUtf8(show.readAllStandardOutput());
    const qsizetype at = out.indexOf("XYTilt = ");
    return at < 0 ? QString() : out.mid(at, out.indexOf('\n', at) - at);
  };
  QCOMPARE(shownElsewhere(), QString("XYTilt = 11"));  // that process read and closed it
  p.XYTilt = 22;
  QVERIFY(SaveSurface(name, p).Ok());
  QCOMPARE(shownElsewhere(), QString("XYTilt = 22"));
  QVERIFY(messages_->messages.empty());
}

// With more plots than rows fit in the status bar, one compact row stands for them all,
// nothing in it squeezed: each plot can be stopped from its menu, and all at once.
void ViewTest::manyPlotsStayCancellable() {
  Start();
  constexpr int kPlots = 20;
  std::vector<COrvaneView*> views = {&ActiveView()};
  while (views.size() < kPlots) {
    Frame().OnCommand(ID_FILE_NEW);
    views.push_back(&ActiveView());
  }
  for (COrvaneView* view : views) PlotSlowly(*view);
  CPlotProgressList* list = Frame().PlotProgressList();
  QVERIFY(list != nullptr);
  QCOMPARE(list->Count(), kPlots);
  QTRY_VERIFY_WITH_TIMEOUT(list->Compact(), 30000);
  for (QWidget* w : {static_cast<QWidget*>(list->CancelAllButton()),
                     static_cast<QWidget*>(list->ListButton())}) {
    QVERIFY(w->isVisible());
    QVERIFY2(w->width() >= w->sizeHint().width(), "squeezed in the status bar");
  }
  QCOMPARE(list->Summary()->text(), QString("20 plots running"));
  list->FillMenu();
  QList<QAction*> entries = list->ListButton()->menu()->actions();
  QCOMPARE(entries.size(), kPlots);
  QVERIFY(
      entries[3]->text().startsWith(QString::fromStdString(views[3]->GetDocument().GetTitle())));
  entries[3]->trigger();  // stops that plot alone
  WaitForPlot(*views[3]);
  QCOMPARE(list->Count(), kPlots - 1);
  QVERIFY(views[4]->IsPlotting());
  list->CancelAllButton()->click();
  for (COrvaneView* view : views) WaitForPlot(*view);
  QCOMPARE(list->Count(), 0);
  QVERIFY(!Frame().ShowsProgress());
  QVERIFY(messages_->messages.empty());
}

void ViewTest::progressAndStop_data() {
  QTest::addColumn<bool>("byButton");
  QTest::newRow("Esc in the view") << false;
  QTest::newRow("Cancel beside the progress") << true;
}

void ViewTest::progressAndStop() {
  QFETCH(bool, byButton);
  Start();
  COrvaneView& view = ActiveView();
  Plot(view, Quick());
  QCOMPARE(view.PictureReady, 1);
  QVERIFY(!Frame().ShowsProgress());

  const QSize area = Frame().MdiArea()->size();
  PlotSlowly(view);
  QVERIFY(view.IsPlotting());
  QCOMPARE(view.PictureReady, 0);
  QTRY_VERIFY_WITH_TIMEOUT(view.PlanesDone() >= 2, kPlotTimeout);
  QCOMPARE(view.PlanesTotal(), 1000u);
  CPlotProgress* progress = view.Progress();
  QVERIFY(progress != nullptr);
  QVERIFY(Frame().ShowsProgress() && progress->isVisible());
  // The progress takes no room from the views (a maximized one would draw again).
  QCOMPARE(Frame().MdiArea()->size(), area);
  QTRY_VERIFY_WITH_TIMEOUT(progress->Bar()->value() >= 2, 30000);
  QCOMPARE(progress->Bar()->maximum(), 1000);
  // The window keeps repainting, and shows the picture so far: the drawing is published
  // every few milliseconds, so planes may be done before their lines are shown.
  QTRY_VERIFY_WITH_TIMEOUT((view.repaint(), !AllOneColour(Shown(view), qRgb(255, 255, 255))),
                           30000);

  if (byButton) {
    progress->CancelButton()->click();
  } else {
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_Escape);
  }
  WaitForPlot(view);
  QVERIFY(view.PlanesDone() == 0 && view.Progress() == nullptr);
  QCOMPARE(view.PictureReady, 0);
  // The planes drawn so far stay, from the metafile, and the status bar says how far.
  QVERIFY(view.IsStopped());
  const unsigned done = view.StoppedAt()->Done;
  QVERIFY(done >= 2 && done < 1000);
  QCOMPARE(view.StoppedAt()->Total, 1000u);
  const QString status = QString("Stopped at plane %1 of 1000").arg(done);
  QCOMPARE(QString::fromStdString(view.StatusText()), status);
  QVERIFY(Frame().statusBar()->isVisible());
  QCOMPARE(Frame().StatusBarText(), status);
  const QImage stopped = Shown(view);
  QVERIFY2(!AllOneColour(stopped, qRgb(255, 255, 255)), "a stopped plot keeps its planes");
  QVERIFY(stopped == ReplayCache::Replay(view.MetaFilePath, view.DeviceClientSize()));
  QVERIFY(messages_->messages.empty());
  QVERIFY(Frame().HasHandler(ID_OPTIONS_DRAW_PLOT));

  // Copy and Save take that picture.
  QImage copied;
  COrvaneView::SetClipboardSink([&](const QImage& image) {
    copied = image;
    return true;
  });
  Frame().OnCommand(ID_EDIT_COPY);
  QVERIFY(copied.convertToFormat(QImage::Format_RGB32) == stopped);
  SetFileDialogHandler([&](const FileDialogRequest&, QString* filter) {
    *filter = "PNG image (*.png)";
    return dir_->filePath("stopped.png");
  });
  Frame().OnCommand(ID_FILE_SAVE);
  QVERIFY(messages_->messages.empty());
  QVERIFY(QImage(dir_->filePath("stopped.png")).convertToFormat(QImage::Format_RGB32) == stopped);

  // The next plot to its end: the status goes.
  Plot(view, Quick());
  QVERIFY(!view.IsStopped());
  QCOMPARE(view.StatusText(), std::string());
  QVERIFY(!Frame().ShowsProgress());
}

void ViewTest::closingAViewWhileItPlots() {
  Start();
  COrvaneView& view = ActiveView();
  const std::string path = view.MetaFilePath;
  PlotSlowly(view);
  QTRY_VERIFY_WITH_TIMEOUT(view.PlanesDone() >= 1, kPlotTimeout);
  QPointer<CChildFrame> frame = Frame().ActiveChild();
  Frame().OnCommand(ID_FILE_CLOSE);
  QTRY_VERIFY_WITH_TIMEOUT(frame.isNull(), 30000);
  QVERIFY(!FileExists(path));
  QTRY_COMPARE_WITH_TIMEOUT(PlotWorker::AbandonedCount(), size_t{0}, kPlotTimeout);
  QVERIFY(!FileExists(path));
  QVERIFY(!Frame().ShowsProgress());
  QVERIFY(messages_->messages.empty());
}

void ViewTest::exitingWhileViewsPlot() {
  Start();
  COrvaneView& first = ActiveView();
  Frame().OnCommand(ID_FILE_NEW);
  COrvaneView& second = ActiveView();
  const std::string paths[] = {first.MetaFilePath, second.MetaFilePath};
  PlotSlowly(first);
  PlotSlowly(second);
  QTRY_VERIFY_WITH_TIMEOUT(first.PlanesDone() >= 1 && second.PlanesDone() >= 1, kPlotTimeout);
  Frame().OnCommand(ID_APP_EXIT);
  QVERIFY(!Frame().isVisible());
  app_.reset();  // the program ends: every plot stopped and waited for
  QCOMPARE(PlotWorker::AbandonedCount(), size_t{0});
  for (const std::string& path : paths) QVERIFY(!FileExists(path));
}

void ViewTest::resizeWindowChoices_data() {
  QTest::addColumn<QList<int>>("clicks");
  QTest::addColumn<QString>("width");
  QTest::addColumn<QString>("height");
  QTest::addColumn<QSize>("frame");  // (-1, -1): the smallest frame; (0, 0): the largest

  QTest::newRow("OK alone") << QList<int>{} << "640"
                            << "480" << QSize(640, 480);
  QTest::newRow("1024 x 768") << QList<int>{IDC_SIZE_1024} << "640"
                              << "480" << QSize(1024, 768);
  QTest::newRow("Custom 500 x 400") << QList<int>{IDC_SIZE_CUSTOM} << "500"
                                    << "400" << QSize(500, 400);
  QTest::newRow("800 x 600, then Custom") << QList<int>{IDC_SIZE_800, IDC_SIZE_CUSTOM} << "500"
                                          << "400" << QSize(500, 400);
  QTest::newRow("typed without Custom") << QList<int>{} << "500"
                                        << "400" << QSize(640, 480);
  QTest::newRow("Custom then 800 x 600") << QList<int>{IDC_SIZE_CUSTOM, IDC_SIZE_800} << "500"
                                         << "400" << QSize(800, 600);
  QTest::newRow("Custom 0 x 0") << QList<int>{IDC_SIZE_CUSTOM} << "0"
                                << "0" << QSize(-1, -1);
  QTest::newRow("Custom negative") << QList<int>{IDC_SIZE_CUSTOM} << "-300"
                                   << "-2147483648" << QSize(-1, -1);
  QTest::newRow("Custom beyond the screen") << QList<int>{IDC_SIZE_CUSTOM} << "2147483647"
                                            << "99999" << QSize(0, 0);
}

void ViewTest::resizeWindowChoices() {
  QFETCH(QList<int>, clicks);
  QFETCH(QString, width);
  QFETCH(QString, height);
  QFETCH(QSize, frame);
  Start();
  COrvaneView& view = ActiveView();
  CChildFrame* child = Frame().ActiveChild();
  child->move(30, 20);
  // A size the frame cannot have is clamped, and the user told so.
  const bool clamped = frame == QSize(-1, -1) || frame == QSize(0, 0);
  if (frame == QSize(-1, -1)) frame = view.MinimumFrameSize();
  if (frame == QSize(0, 0)) frame = view.MaximumFrameSize();

  const bool shown = RunWithModal([&] { Frame().OnCommand(ID_OPTIONS_RESIZE_WINDOW); },
                                  [&](QDialog& dialog) {
                                    QCOMPARE(dialog.windowTitle(), QString("Resize Window"));
                                    for (QRadioButton* radio : dialog.findChildren<QRadioButton*>())
                                      QVERIFY2(!radio->isChecked(), "no size is checked at first");
                                    auto* w = ControlById<QLineEdit>(dialog, IDC_CUSTOM_WIDTH);
                                    auto* h = ControlById<QLineEdit>(dialog, IDC_CUSTOM_HEIGHT);
                                    QCOMPARE(w->text(), QString("640"));
                                    QCOMPARE(h->text(), QString("480"));
                                    for (int id : clicks)
                                      ControlById<QRadioButton>(dialog, id)->click();
                                    w->setText(width);
                                    h->setText(height);
                                  },
                                  IDOK);
  QVERIFY(shown);
  QCOMPARE(child->geometry(), QRect(QPoint(0, 0), frame));
  if (clamped)
    QCOMPARE(
        messages_->messages,
        std::vector<std::string>{
            QString("The window was made %1 x %2, the size nearest to %3 x %4 that it can have.")
                .arg(frame.width())
                .arg(frame.height())
                .arg(width, height)
                .toStdString()});
  else
    QVERIFY(messages_->messages.empty());
}

void ViewTest::resizeWindowRefusesALetter() {
  Start();
  CChildFrame* child = Frame().ActiveChild();
  const QRect before = child->geometry();
  bool stayedOpen = false;
  QVERIFY(RunWithModal([&] { Frame().OnCommand(ID_OPTIONS_RESIZE_WINDOW); },
                       [&](QDialog& dialog) {
                         ControlById<QRadioButton>(dialog, IDC_SIZE_CUSTOM)->click();
                         ControlById<QLineEdit>(dialog, IDC_CUSTOM_WIDTH)->setText("5x0");
                         ControlById<QPushButton>(dialog, IDOK)->click();
                         stayedOpen = dialog.isVisible();
                       },
                       IDCANCEL));
  QVERIFY(stayedOpen);
  QCOMPARE(messages_->messages, std::vector<std::string>{"Please enter an integer."});
  QCOMPARE(child->geometry(), before);
}

void ViewTest::copyGivesTheClientAreasPixels() {
  Start();
  COrvaneView& view = ActiveView();
  PlotParameters p = Quick();
  p.ShowColor = 1;
  Plot(view, p);
  const QImage shown = Shown(view);
  QCOMPARE(shown.size(), view.DeviceClientSize());

  QImage copied;
  COrvaneView::SetClipboardSink([&](const QImage& image) {
    copied = image;
    return true;
  });
  Frame().OnCommand(ID_EDIT_COPY);
  QCOMPARE(copied.size(), view.DeviceClientSize());
  QVERIFY(copied.convertToFormat(QImage::Format_RGB32) == shown);

  // The platform's clipboard gets the same image.
  COrvaneView::SetClipboardSink(nullptr);
  QTest::keyClick(&Frame(), Qt::Key_C, Qt::ControlModifier);
  const QImage pasted = QGuiApplication::clipboard()->image();
  QVERIFY(pasted.convertToFormat(QImage::Format_RGB32) == shown);
  QVERIFY(messages_->messages.empty());
}

void ViewTest::copyWithoutAClipboard() {
  Start();
  COrvaneView::SetClipboardSink([](const QImage&) { return false; });
  Frame().OnCommand(ID_EDIT_COPY);
  QCOMPARE(messages_->messages, std::vector<std::string>{"Clipboard unavailable"});
}

void ViewTest::saveAndOpenRoundTrip() {
  Start();
  COrvaneView& view = ActiveView();
  // Nothing to save yet.
  Frame().OnCommand(ID_FILE_SAVE);
  QCOMPARE(messages_->messages,
           std::vector<std::string>{"This view has no finished plot to save."});
  messages_->messages.clear();

  PlotParameters p = Quick();
  p.ShowColor = 1;
  Plot(view, p);
  const QImage shown = Shown(view);

  struct Case {
    QString name, filter, written;
  };
  const Case cases[] = {
      {"plot", kMetaFileFilter, "plot.orvplot"},
      {"picture.png", "PNG image (*.png)", "picture.png"},
      {"drawing", "SVG drawing (*.svg)", "drawing.svg"},
      {"typed.orvplot", "PNG image (*.png)", "typed.orvplot"},  // the typed suffix wins
  };
  for (const Case& c : cases) {
    SetFileDialogHandler([&](const FileDialogRequest& request, QString* filter) {
      [&] {
        QVERIFY(request.Save);
        QCOMPARE(request.FileName, QString("Torus.png"));  // the surface's name
      }();
      *filter = c.filter;
      return dir_->filePath(c.name);
    });
    QTest::keyClick(&Frame(), Qt::Key_S, Qt::ControlModifier);
    QVERIFY2(QFile::exists(dir_->filePath(c.written)), qPrintable(c.written));
  }
  QVERIFY(messages_->messages.empty());
  // Never over the settings store (a PNG would replace the library) nor the view's own
  // metafile: refused with the reason, the file as it was.
  const QString store = dir_->filePath("registry.sqlite");
  const QByteArray storeBytes = ReadFile(store.toStdString());
  QVERIFY(!storeBytes.isEmpty());
  const QString metaFile = QString::fromStdString(view.MetaFilePath);
  const QByteArray metaBytes = ReadFile(view.MetaFilePath);
  // The names are links (Save As adds the format's suffix to any other name).
  const QString storeLink = dir_->filePath("library.png"), metaLink = dir_->filePath("own.orvplot");
  QVERIFY(QFile::link(store, storeLink) && QFile::link(metaFile, metaLink));
  for (const QString& target : {store, metaFile}) {
    SetFileDialogHandler([&](const FileDialogRequest&, QString* filter) {
      *filter = target == store ? "PNG image (*.png)" : kMetaFileFilter;
      return target == store ? storeLink : metaLink;
    });
    messages_->messages.clear();
    Frame().OnCommand(ID_FILE_SAVE);
    QCOMPARE(messages_->messages.size(), size_t{1});
    const std::string said = messages_->messages[0];
    QVERIFY2(said.find(target == store ? "it is the settings file " + store.toStdString()
                                       : std::string("it is this view's own plot metafile")) !=
                 std::string::npos,
             said.c_str());
  }
  QCOMPARE(ReadFile(store.toStdString()), storeBytes);
  QCOMPARE(ReadFile(view.MetaFilePath), metaBytes);
  messages_->messages.clear();
  QCOMPARE(ReadFile(dir_->filePath("plot.orvplot").toStdString()), ReadFile(view.MetaFilePath));
  QCOMPARE(ReadFile(dir_->filePath("typed.orvplot").toStdString()), ReadFile(view.MetaFilePath));
  QVERIFY(QImage(dir_->filePath("picture.png")).convertToFormat(QImage::Format_RGB32) == shown);
  const QByteArray svg = ReadFile(dir_->filePath("drawing.svg").toStdString());
  QVERIFY(svg.contains("<svg") && svg.contains("<path d=\"M"));
  // Streamed into the file, it is the drawing made whole in memory.
  QCOMPARE(svg, MetaFileSvg(view.MetaFilePath, view.DeviceClientSize()));

  // Open: a new view titled with the file's name, repainting the picture from its copy.
  const QSize frameSize = Frame().ActiveChild()->size();
  SetFileDialogHandler([&](const FileDialogRequest& request, QString*) {
    [&] { QVERIFY(!request.Save); }();
    return dir_->filePath("plot.orvplot");
  });
  QTest::keyClick(&Frame(), Qt::Key_O, Qt::ControlModifier);
  QCOMPARE(Frame().Children().size(), size_t{2});
  WaitForOpens();
  COrvaneView& opened = ActiveView();
  QVERIFY(&opened != &view);
  QCOMPARE(Frame().ActiveChild()->windowTitle(), QString("plot.orvplot"));
  QCOMPARE(opened.PictureReady, 1);
  QCOMPARE(opened.SuggestedFileName(), std::string("plot"));
  QVERIFY(opened.MetaFilePath != dir_->filePath("plot.orvplot").toStdString());
  Frame().ActiveChild()->resize(frameSize);
  QTRY_COMPARE_WITH_TIMEOUT(opened.DeviceClientSize(), view.DeviceClientSize(), 30000);
  QVERIFY(Shown(opened) == shown);
  QVERIFY(messages_->messages.empty());

  // A larger picture opens in a frame that shows it whole, with its margins.
  QFile wide(dir_->filePath("wide.orvplot"));
  QVERIFY(wide.open(QIODevice::WriteOnly));
  wide.write("Vantrel Capture Mono\nS=16777215,0\nM=    20,    30\nD=   520,   430\n");
  wide.close();
  SetFileDialogHandler([&](const FileDialogRequest&, QString*) { return wide.fileName(); });
  Frame().OnCommand(ID_FILE_OPEN);
  QCOMPARE(Frame().Children().size(), size_t{3});
  WaitForOpens();
  QCOMPARE(ActiveView().DeviceClientSize(), QSize(541, 461));
  const QRect area(QPoint(0, 0), Frame().MdiArea()->viewport()->size());
  QVERIFY(area.contains(Frame().ActiveChild()->geometry()));
}

void ViewTest::openRefusesWhatIsNoMetaFile() {
  Start();
  QFile text(dir_->filePath("notes.orvplot"));
  QVERIFY(text.open(QIODevice::WriteOnly));
  text.write("Vantrel capture Color\nS=0,0\n");  // the header is case-sensitive
  text.close();
  // Special files are refused at once (a FIFO without a writer would hold open() for
  // ever), and so is a file above the size limit.
  QVERIFY(mkfifo(QFile::encodeName(dir_->filePath("pipe.orvplot")).constData(), 0600) == 0);
  QVERIFY(QDir(dir_->path()).mkdir("folder.orvplot"));
  QFile big(dir_->filePath("big.orvplot"));
  QVERIFY(big.open(QIODevice::WriteOnly));
  big.write("Vantrel Capture Mono\n");
  QVERIFY(big.resize(kMaxPlotFileBytes + 1));  // sparse: no disk used
  big.close();
  const std::pair<QString, const char*> refused[] = {
      {"notes.orvplot", "notes.orvplot cannot be read or is no plot metafile."},
      {"missing.orvplot", "missing.orvplot cannot be opened: No such file or directory."},
      {"pipe.orvplot", "pipe.orvplot is a FIFO (named pipe), not a plot file."},
      {"folder.orvplot", "folder.orvplot is a folder, not a plot file."},
      {"big.orvplot", "big.orvplot is larger than 256 MiB, the largest plot file Orvane opens."},
  };
  for (const auto& [name, message] : refused) {
    messages_->messages.clear();
    SetFileDialogHandler([&](const FileDialogRequest&, QString*) { return dir_->filePath(name); });
    Frame().OnCommand(ID_FILE_OPEN);
    QCOMPARE(messages_->messages.size(), size_t{1});
    QVERIFY2(messages_->messages[0].find(message) != std::string::npos,
             messages_->messages[0].c_str());
    QTRY_COMPARE_WITH_TIMEOUT(Frame().Children().size(), size_t{1}, 30000);
  }
  // Cancelling the dialog opens nothing.
  messages_->messages.clear();
  SetFileDialogHandler([](const FileDialogRequest&, QString*) { return QString(); });
  Frame().OnCommand(ID_FILE_OPEN);
  QCOMPARE(Frame().Children().size(), size_t{1});
  QVERIFY(messages_->messages.empty());
}

// A name in another encoding (here Latin-1 "plot-ü.orvplot") is opened by its bytes; only
// the title shows a replacement character.
void ViewTest::fileNameThatIsNotUtf8Opens() {
  const std::string path = QFile::encodeName(dir_->path()).toStdString() + "/plot-\xfc.orvplot";
  // Qt cannot name this file to remove it with the folder: it goes by its bytes.
  const std::unique_ptr<const char, void (*)(const char*)> removed(
      path.c_str(), [](const char* name) { std::remove(name); });
  FILE* f = std::fopen(path.c_str(), "w");
  QVERIFY(f != nullptr);
  std::fputs("Vantrel Capture Mono\nS=255,16777215\nM=    10,    10\nD=    60,    10\n", f);
  std::fclose(f);
  Start(path);
  QCOMPARE(Frame().Children().size(), size_t{1});
  WaitForOpens();
  QCOMPARE(ActiveView().PictureReady, 1);
  QVERIFY(messages_->messages.empty());
  QVERIFY(Frame().ActiveChild()->windowTitle().startsWith("plot-"));
  // Recent Files keeps the name's bytes: the entry opens the file again.
  QCOMPARE(app_->RecentFiles(), std::vector<std::string>{path});
  Frame().OnCommand(ID_FILE_MRU_FILE1);
  QCOMPARE(Frame().Children().size(), size_t{2});
  WaitForOpens();
  QCOMPARE(ActiveView().PictureReady, 1);
  QVERIFY(messages_->messages.empty());
  QCOMPARE(app_->RecentFiles(), std::vector<std::string>{path});
}

// Opening runs off the window's thread, with its progress in the status bar, and Esc or
// the progress's Cancel ends it: the view goes, nothing is said, the file is not added
// to the recent files. The stop is asked before the event loop runs again, so even a
// small file cannot have been shown.
void ViewTest::openShowsProgressAndCanBeCancelled_data() {
  QTest::addColumn<bool>("byButton");
  QTest::newRow("Esc") << false;
  QTest::newRow("Cancel") << true;
}

void ViewTest::openShowsProgressAndCanBeCancelled() {
  QFETCH(bool, byButton);
  const QString path = dir_->filePath("large.orvplot");
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write("Vantrel Capture Mono\nS=16777215,0\n");
  for (int i = 0; i < 20000; ++i) file.write("M=    10,    10\nD=   400,   300\n");
  file.close();
  Start();
  SetFileDialogHandler([&](const FileDialogRequest&, QString*) { return path; });
  Frame().OnCommand(ID_FILE_OPEN);
  QCOMPARE(Frame().Children().size(), size_t{2});
  COrvaneView& view = ActiveView();
  QVERIFY(view.IsOpening());
  QCOMPARE(view.PictureReady, 0);
  // Neither Draw Plot nor Resize Window while the file is read into the view.
  QVERIFY(!view.OnCmdMsg(ID_OPTIONS_DRAW_PLOT, false));
  QVERIFY(!view.OnCmdMsg(ID_OPTIONS_RESIZE_WINDOW, false));
  CPlotProgress* progress = view.OpenProgress();
  QVERIFY(progress != nullptr);
  QCOMPARE(progress->Title(), QString("large.orvplot"));
  QVERIFY(Frame().ShowsProgress() && progress->isVisible());
  QCOMPARE(progress->Bar()->format(), QString("opening, %p%"));
  if (byButton) {
    progress->CancelButton()->click();
  } else {
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_Escape);
  }
  QTRY_COMPARE_WITH_TIMEOUT(Frame().Children().size(), size_t{1}, kPlotTimeout);
  QVERIFY(!Frame().ShowsProgress());
  QVERIFY(messages_->messages.empty());
  QVERIFY(app_->RecentFiles().empty());

  // Left to run, the same file opens, and the window kept repainting meanwhile.
  Frame().OnCommand(ID_FILE_OPEN);
  COrvaneView& opened = ActiveView();
  QVERIFY(opened.IsOpening());
  opened.repaint();
  Frame().menuBar()->actions().front()->menu()->popup(QPoint(0, 0));
  Frame().menuBar()->actions().front()->menu()->close();
  WaitForOpens();
  QCOMPARE(opened.PictureReady, 1);
  QVERIFY(opened.OpenProgress() == nullptr && !Frame().ShowsProgress());
  QVERIFY(!AllOneColour(Shown(opened), qRgb(255, 255, 255)));
  QCOMPARE(app_->RecentFiles(), std::vector<std::string>{path.toStdString()});
  QVERIFY(messages_->messages.empty());

  // A window closed while it opens takes its copy along.
  const size_t views = Frame().Children().size();
  Frame().OnCommand(ID_FILE_OPEN);
  QVERIFY(ActiveView().IsOpening());
  const std::string copy = ActiveView().MetaFilePath;
  Frame().ActiveChild()->close();
  QTRY_COMPARE_WITH_TIMEOUT(Frame().Children().size(), views, 30000);
  QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(QString::fromStdString(copy)), 30000);
  QVERIFY(messages_->messages.empty());
}

void ViewTest::commandLineFileOpensInTheFirstView() {
  const QString path = dir_->filePath("saved.orvplot");
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(
      "Vantrel Capture Mono\nS=255,16777215\nM=    10,    10\nD=    60,    10\nD=  400,  300\n");
  file.close();
  Start(path.toStdString());
  QCOMPARE(Frame().Children().size(), size_t{1});
  WaitForOpens();
  QCOMPARE(Frame().ActiveChild()->windowTitle(), QString("saved.orvplot"));
  COrvaneView& view = ActiveView();
  QCOMPARE(view.PictureReady, 1);
  // The frame shows the whole picture, with its margins.
  QVERIFY(view.DeviceClientSize().width() >= 411 && view.DeviceClientSize().height() >= 311);
  QCOMPARE(Frame().ActiveChild()->pos(), QPoint(0, 0));
  const QImage shown = Shown(view);
  QCOMPARE(shown.pixel(30, shown.height() - 10), qRgb(255, 255, 255));  // the white pen
  QCOMPARE(shown.pixel(5, 5), qRgb(255, 0, 0));                         // the red ground
  QVERIFY(messages_->messages.empty());

  // A file that cannot be opened: the user is told, and the first view is empty.
  app_.reset();
  Start(dir_->filePath("missing.orvplot").toStdString());
  QCOMPARE(messages_->messages.size(), size_t{1});
  QTRY_COMPARE_WITH_TIMEOUT(Frame().Children().size(), size_t{1}, 30000);
  QCOMPARE(Frame().ActiveChild()->windowTitle(), QString("Orvane1"));
  QCOMPARE(ActiveView().PictureReady, 0);
}

void ViewTest::recentFiles() {
  Start();
  COrvaneView& view = ActiveView();
  Plot(view, Quick());
  // Saved and opened plot metafiles go first in the list; pictures do not.
  const QString saved = dir_->filePath("saved.orvplot");
  const QString other = dir_->filePath("other.orvplot");
  const auto saveAs = [&](const QString& name, const char* filter) {
    SetFileDialogHandler([&](const FileDialogRequest&, QString* chosen) {
      *chosen = filter;
      return name;
    });
    Frame().OnCommand(ID_FILE_SAVE);
  };
  saveAs(saved, kMetaFileFilter);
  saveAs(other, kMetaFileFilter);
  saveAs(dir_->filePath("picture.png"), "PNG image (*.png)");
  QCOMPARE(app_->RecentFiles(),
           (std::vector<std::string>{other.toStdString(), saved.toStdString()}));
  SetFileDialogHandler([&](const FileDialogRequest&, QString*) { return saved; });
  Frame().OnCommand(ID_FILE_OPEN);
  WaitForOpens();
  QCOMPARE(app_->RecentFiles(),
           (std::vector<std::string>{saved.toStdString(), other.toStdString()}));

  // The menu lists them, numbered, and each opens its file in a new view.
  QAction* recent = Frame().FindMenuAction(ID_FILE_MRU_FILE1);
  QVERIFY(recent != nullptr && recent->menu() != nullptr);
  for (QAction* popup : Frame().menuBar()->actions()) emit popup->menu()->aboutToShow();
  QVERIFY(recent->isEnabled());
  QStringList entries;
  for (QAction* entry : recent->menu()->actions()) entries << entry->text();
  QCOMPARE(entries.size(), 2);
  QVERIFY(entries[0].startsWith("&1 ") && entries[0].endsWith("saved.orvplot"));
  QVERIFY(entries[1].startsWith("&2 ") && entries[1].endsWith("other.orvplot"));
  const size_t views = Frame().Children().size();
  recent->menu()->actions()[1]->trigger();
  QCOMPARE(Frame().Children().size(), views + 1);
  WaitForOpens();
  QCOMPARE(Frame().ActiveChild()->windowTitle(), QString("other.orvplot"));
  QCOMPARE(app_->RecentFiles().front(), other.toStdString());
  QVERIFY(messages_->messages.empty());

  // A file that has gone is dropped when chosen, with a message, and opens nothing.
  QVERIFY(QFile::remove(saved));
  Frame().OnCommand(ID_FILE_MRU_FILE1 + 1);
  QCOMPARE(messages_->messages.size(), size_t{1});
  QCOMPARE(messages_->messages[0],
           saved.toStdString() + " is no longer there. It has been taken off the recent files.");
  QCOMPARE(app_->RecentFiles(), std::vector<std::string>{other.toStdString()});
  QCOMPARE(Frame().Children().size(), views + 1);
  QVERIFY(!Frame().HasHandler(ID_FILE_MRU_FILE1 + 1));
}

void ViewTest::desktopKeptAcrossARestart() {
  stateFolder_ = dir_->filePath("state/orvane").toStdString();
  Start();
  Frame().setGeometry(60, 50, 1000, 720);
  CChildFrame* first = Frame().ActiveChild();
  first->setGeometry(10, 20, 420, 330);
  PlotParameters p = Quick();
  p.ShowColor = 1;
  Plot(first->View(), p);
  // Turned by the wheel, as the user explores: the turned values are kept, exactly.
  QWheelEvent wheel(QPointF(50, 50), first->View().mapToGlobal(QPointF(50, 50)), QPoint(),
                    QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&first->View(), &wheel);
  QTRY_VERIFY_WITH_TIMEOUT(first->View().Live().Settling(), kPlotTimeout);
  QTRY_VERIFY_WITH_TIMEOUT(Settled(first->View()), kPlotTimeout);
  const PlotParameters turned = first->View().Live().Exploration().Current();
  QVERIFY(turned.PlotScale < 1 && turned.PlotScale != 0.90909);
  const QImage firstPicture = Shown(first->View());

  Frame().OnCommand(ID_FILE_NEW);
  CChildFrame* second = Frame().ActiveChild();
  second->setGeometry(200, 100, 360, 300);
  PlotSlowly(second->View());
  QTRY_VERIFY_WITH_TIMEOUT(second->View().PlanesDone() >= 1, kPlotTimeout);
  second->View().StopPlot();
  WaitForPlot(second->View());
  const QImage secondPicture = Shown(second->View());
  const std::string secondStatus = second->View().StatusText();

  Frame().OnCommand(ID_OPTIONS_CONSTANTS);  // the panel is kept shown too
  Frame().OnCommand(ID_FILE_NEW);           // an empty view, maximized, and active
  Frame().ActiveChild()->showMaximized();
  QTRY_VERIFY_WITH_TIMEOUT(Frame().ActiveChild()->isMaximized(), 30000);
  const QRect mainGeometry = Frame().geometry();
  Frame().OnCommand(ID_APP_EXIT);
  app_.reset();
  QVERIFY(QDir(dir_->filePath("state/orvane/views")).entryList(QDir::Files).size() == 2);

  Start();
  QCOMPARE(Frame().geometry(), mainGeometry);
  QVERIFY(Frame().ConstantsDock()->isVisible());
  QCOMPARE(Frame().Children().size(), size_t{3});
  const auto& views = Frame().Children();
  QCOMPARE(views[0]->windowTitle(), QString("Orvane1"));
  QCOMPARE(views[1]->windowTitle(), QString("Orvane2"));
  QCOMPARE(views[2]->windowTitle(), QString("Orvane3"));
  QCOMPARE(Frame().ActiveChild(), views[2]);
  QVERIFY(views[2]->isMaximized());
  QCOMPARE(views[0]->NormalGeometry(), QRect(10, 20, 420, 330));
  QCOMPARE(views[1]->NormalGeometry(), QRect(200, 100, 360, 300));
  // The turned picture, with its values: it can be explored on, and draws the same.
  COrvaneView& one = views[0]->View();
  QCOMPARE(one.PictureReady, 1);
  QVERIFY(one.Live().Exploration().Started());
  QCOMPARE(one.Live().Exploration().Current(), turned);
  QCoreApplication::processEvents();                        // the resize events still queued
  QTRY_VERIFY_WITH_TIMEOUT(!one.FollowsSizeSoon(), 30000);  // the size was followed
  QVERIFY2(!one.IsPlotting(), "the kept picture has the window's size");
  QVERIFY(Shown(one) == firstPicture);
  // The stopped one, stopped still.
  COrvaneView& two = views[1]->View();
  QVERIFY(two.IsStopped());
  QCOMPARE(two.StatusText(), secondStatus);
  QVERIFY(Shown(two) == secondPicture);
  QCOMPARE(views[2]->View().PictureReady, 0);
  // New views count on from the kept ones.
  Frame().OnCommand(ID_FILE_NEW);
  QCOMPARE(Frame().ActiveChild()->windowTitle(), QString("Orvane4"));
  QVERIFY(messages_->messages.empty());

  // --new: one new view in the main window's kept place; the kept desktop is replaced
  // at the next exit.
  Frame().OnCommand(ID_APP_EXIT);
  app_.reset();
  restoreDesktop_ = false;
  Start();
  QCOMPARE(Frame().geometry(), mainGeometry);
  QCOMPARE(Frame().Children().size(), size_t{1});
  QCOMPARE(Frame().ActiveChild()->windowTitle(), QString("Orvane1"));
  QCOMPARE(ActiveView().PictureReady, 0);
  Frame().OnCommand(ID_FILE_NEW);
  Frame().OnCommand(ID_APP_EXIT);
  app_.reset();
  QVERIFY(QDir(dir_->filePath("state/orvane/views")).entryList(QDir::Files).isEmpty());
  restoreDesktop_ = true;

  // Started while another program keeps the desktop (it holds the lock): one new view,
  // and the other's desktop is left as it was at this one's exit.
  const int other = ::open(dir_->filePath("state/orvane/desktop.lock").toLocal8Bit().constData(),
                           O_RDWR | O_CLOEXEC);
  QVERIFY(other >= 0);
  QCOMPARE(::flock(other, LOCK_EX | LOCK_NB), 0);
  Start();
  QVERIFY(!app_->KeepsDesktop);
  QCOMPARE(Frame().Children().size(), size_t{1});
  Frame().OnCommand(ID_FILE_NEW);
  Frame().OnCommand(ID_FILE_NEW);
  Frame().OnCommand(ID_APP_EXIT);
  app_.reset();
  ::close(other);
  Start();
  QVERIFY(app_->KeepsDesktop);
  QCOMPARE(Frame().Children().size(), size_t{2});
}

// Kept pictures that no stored view names are removed once they are a minute old (they
// used to stay for ever); and a views folder that is a link is neither read, written nor
// cleaned (closing the window used to delete the files the store named in the link's
// target).
void ViewTest::keptViewsAreCleanedAndNeverThroughALink() {
  stateFolder_ = dir_->filePath("state/orvane").toStdString();
  const QString views = dir_->filePath("state/orvane/views");
  auto exitProgram = [&] {
    Frame().OnCommand(ID_APP_EXIT);
    app_.reset();
  };
  Start();
  Plot(ActiveView(), Quick());
  exitProgram();
  QCOMPARE(QDir(views).entryList(QDir::Files).size(), 1);

  // Left by a run that was killed: an old one and one just written by another instance.
  for (const char* name : {"view-1-1-1.orvplot", "view-2-2-1.orvplot"}) {
    QVERIFY(QFile::copy(QDir(views).filePath(QDir(views).entryList(QDir::Files).first()),
                        QDir(views).filePath(name)));
  }
  const std::string old = QDir(views).filePath("view-1-1-1.orvplot").toStdString();
  const struct timespec times[2] = {{::time(nullptr) - 120, 0}, {::time(nullptr) - 120, 0}};
  QCOMPARE(::utimensat(AT_FDCWD, old.c_str(), times, 0), 0);
  Start();
  QCOMPARE(ActiveView().PictureReady, 1);
  exitProgram();
  QStringList kept = QDir(views).entryList(QDir::Files);
  QCOMPARE(kept.size(), 2);
  QVERIFY(!kept.contains("view-1-1-1.orvplot"));
  QVERIFY(kept.contains("view-2-2-1.orvplot"));

  // The folder replaced by a link to another one holding the same names.
  const QString elsewhere = dir_->filePath("elsewhere");
  QVERIFY(QDir().rename(views, elsewhere));
  QVERIFY(QFile::link(elsewhere, views));
  QFile old2(QDir(elsewhere).filePath("view-2-2-1.orvplot"));
  QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(old2.fileName()).constData(), times, 0), 0);
  Start();
  exitProgram();
  QCOMPARE(QDir(elsewhere).entryList(QDir::Files), kept);
  QVERIFY(QFileInfo(views).isSymLink());
}

void ViewTest::stopSignalEndsTheProgramAsExitDoes() {
  // The program itself, showing a saved plot (so its private folder holds a metafile).
  const QString saved = dir_->filePath("saved.orvplot");
  QFile file(saved);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write("Vantrel Capture Mono\nS=255,0\nM=    10,    10\nD=    60,    10\n");
  file.close();
  QTemporaryDir tmp;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("TMPDIR", tmp.path());
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("ORVANE_REGISTRY", dir_->filePath("registry.sqlite"));
  env.insert("XDG_STATE_HOME", dir_->filePath("state"));
  QProcess orvane;
  orvane.setProcessEnvironment(env);
  orvane.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  orvane.start(QStringLiteral(ORVANE_PROGRAM_PATH), {saved});
  QVERIFY(orvane.waitForStarted());
  const auto metaFiles = [&] {
    QStringList found;
    for (const QString& folder : QDir(tmp.path()).entryList({"orvane-*"}, QDir::Dirs))
      for (const QString& name : QDir(tmp.filePath(folder)).entryList(QDir::Files))
        found << folder + "/" + name;
    return found;
  };
  QTRY_COMPARE_WITH_TIMEOUT(metaFiles().size(), 1, kPlotTimeout);
  // The open has ended once the file is among the recent files.
  QTRY_COMPARE_WITH_TIMEOUT(ReadRecentFiles().size(), size_t{1}, kPlotTimeout);
  QVERIFY(::kill(static_cast<pid_t>(orvane.processId()), SIGTERM) == 0);
  QVERIFY(orvane.waitForFinished(kPlotTimeout));
  QCOMPARE(orvane.exitStatus(), QProcess::NormalExit);
  QCOMPARE(orvane.exitCode(), 0);
  QCOMPARE(QDir(tmp.path()).entryList({"orvane-*"}, QDir::AllEntries), QStringList{});
  // The window is kept, under the state folder the environment names.
  QCOMPARE(QDir(dir_->filePath("state/orvane/views")).entryList(QDir::Files).size(), 1);
}

QTEST_MAIN(ViewTest)
#include "view_test.moc"
