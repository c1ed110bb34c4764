// Takes the README's pictures of the program at work: the real program, started with a
// private settings store seeded from the seed library, its Draw Plot answered with
// surfaces of that library, and the main window grabbed as the screen shows it.
//
//   orvane_app_screenshots two-views OUT.png [SURFACE SURFACE]
//   orvane_app_screenshots in-progress OUT.png [SURFACE]
//   orvane_app_screenshots parameters-dialog OUT.png
//   orvane_app_screenshots constants OUT.png [SURFACE]
//   orvane_app_screenshots gallery OUT.png
//   orvane_app_screenshots warnings OUT.png
//   orvane_app_screenshots tiled OUT.png [SURFACE SURFACE SURFACE]
//   orvane_app_screenshots stopped OUT.png [SURFACE]
//   orvane_app_screenshots cascade OUT.png          three views, Tile, then Cascade
//   orvane_app_screenshots maximised-new OUT.png    a view drawn in a new view while
//                                                   another is maximised
//   orvane_app_screenshots opened OUT.png [W H]     a saved W x H plot opened again
//   orvane_app_screenshots stopped-tiled OUT.png    a stopped plot, then Tile
//
// Run it under a display (Xvfb) or with QT_QPA_PLATFORM=offscreen.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <string>
#include <vector>

#include <QMdiArea>
#include <QMouseEvent>
#include <QLineEdit>
#include <QSlider>

#include "app/child_frame.h"
#include "app/constants_panel.h"
#include "app/gallery_wnd.h"
#include "app/live_view_controller.h"
#include "app/main_frame.h"
#include "app/orvane_app.h"
#include "app/orvane_view.h"
#include "app/plot_progress.h"
#include "expression/equation.h"
#include "resources/resource.h"
#include "settings_dialogs/plot_parameters_dlg.h"
#include "settings/plot_parameters.h"
#include "settings/registry.h"
#include "settings/surface_library.h"

namespace {

std::string gSurface;  // what the next Draw Plot draws

bool AnswerWithSurface(PlotParameters& p, CEquation& equation) {
  if (ReadSurface(gSurface, p) != 0) {
    std::fprintf(stderr, "no surface named \"%s\" in the seed library\n", gSurface.c_str());
    return false;
  }
  return p.Compile(equation) == 0;
}

void Draw(COrvaneView& view, const std::string& surface) {
  gSurface = surface;
  view.OnCmdMsg(ID_OPTIONS_DRAW_PLOT, true);
}

bool WaitUntil(const std::function<bool()>& done, int milliseconds) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > milliseconds) return false;
    QTest::qWait(20);
  }
  return true;
}

// Every view has ended its plot and its settling; a view with values behind its picture
// shows it at its window's size.
bool AllSettled(const CMainFrame& frame) {
  for (CChildFrame* child : frame.Children()) {
    COrvaneView& view = child->View();
    if (view.IsPlotting() || view.IsOpening() || view.Live().Settling() ||
        view.Live().ShowsPreview())
      return false;
    if (view.PictureValues() != nullptr && !view.IsStopped() &&
        view.PictureDrawnSize() != view.DeviceClientSize())
      return false;
  }
  return true;
}

bool WaitSettled(const CMainFrame& frame) {
  QTest::qWait(COrvaneView::kFollowSizeMs * 2);
  return WaitUntil([&] { return AllSettled(frame); }, 600000);
}

// Views drawn one after another in new views (each cascades from the last).
bool DrawViews(CMainFrame& frame, const std::vector<std::string>& surfaces) {
  for (size_t i = 0; i < surfaces.size(); ++i) {
    if (i > 0) frame.OnCommand(ID_FILE_NEW);
    COrvaneView& view = frame.ActiveChild()->View();
    Draw(view, surfaces[i]);
    if (!WaitUntil([&] { return !view.IsPlotting(); }, 600000)) return false;
  }
  return true;
}

// Draws surface at a low engine speed and stops it once two fifths of it are drawn.
bool DrawAndStop(COrvaneView& view, const std::string& surface) {
  view.EngineOptions.engine = PlotEngine::Reference;
  view.EngineOptions.threads = 1;
  Draw(view, surface);
  if (!WaitUntil(
          [&] { return view.PlanesTotal() > 0 && view.PlanesDone() * 5 >= view.PlanesTotal() * 2; },
          600000))
    return false;
  view.StopPlot();
  return WaitUntil([&] { return !view.IsPlotting(); }, 600000);
}

// The modes that show how the views follow the window commands; false when a step failed.
bool ArrangeViews(COrvaneApp& app, CMainFrame& frame, const QString& mode,
                  const QStringList& args) {
  frame.resize(1200, 800);
  QTest::qWait(100);
  if (mode == "cascade") {
    if (!DrawViews(frame, {"Torus", "Heart", "Tanglecube"})) return false;
    frame.OnCommand(ID_WINDOW_TILE_HORZ);
    if (!WaitSettled(frame)) return false;
    frame.OnCommand(ID_WINDOW_CASCADE);
  } else if (mode == "maximised-new") {
    if (!DrawViews(frame, {"Torus"})) return false;
    frame.ActiveChild()->showMaximized();
    if (!WaitSettled(frame)) return false;
    frame.OnCommand(ID_FILE_NEW);
    COrvaneView& view = frame.ActiveChild()->View();
    Draw(view, "Heart");
  } else if (mode == "opened") {
    const QSize size(args.size() > 3 ? args[3].toInt() : 793,
                     args.size() > 4 ? args[4].toInt() : 910);
    CChildFrame* child = frame.Children()[0];
    child->resize(size + (child->size() - child->View().size()));
    Draw(child->View(), "Torus");
    if (!WaitUntil([&] { return !child->View().IsPlotting(); }, 600000)) return false;
    QTemporaryDir files;
    const QString saved = files.filePath("Torus.orvplot");
    if (!child->View().SavePictureTo(2, saved).isEmpty()) return false;
    child->close();
    if (!app.OpenMetaFile(QFile::encodeName(saved).toStdString())) return false;
    if (!WaitUntil(
            [&] { return !frame.Children().empty() && !frame.ActiveChild()->View().IsOpening(); },
            600000))
      return false;
  } else if (mode == "stopped-tiled") {
    if (!DrawAndStop(frame.ActiveChild()->View(), "Kummer")) return false;
    CChildFrame* stopped = frame.ActiveChild();
    frame.OnCommand(ID_FILE_NEW);
    if (!DrawViews(frame, {"Heart", "Tanglecube"})) return false;
    frame.OnCommand(ID_WINDOW_TILE_HORZ);
    frame.MdiArea()->setActiveSubWindow(stopped);  // its status in the status bar
  } else {
    return false;
  }
  return WaitSettled(frame);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  if (args.size() < 3) {
    std::fprintf(
        stderr,
        "usage: %s two-views|in-progress|parameters-dialog|constants|tiled|stopped|gallery|"
        "warnings OUT.png "
        "[SURFACE...]\n",
        argv[0]);
    return 2;
  }
  const QString mode = args[1];
  const QString out = args[2];
  QTemporaryDir store;
  UseSettingsFile(store.filePath("registry.sqlite").toStdString());
  COrvaneView::SetParametersStep(AnswerWithSurface);

  COrvaneApp app;
  if (!app.InitInstance(QCoreApplication::applicationDirPath().toStdString())) return 1;
  CMainFrame& frame = *app.MainFrame();
  frame.resize(1180, 560);
  if (!QTest::qWaitForWindowExposed(&frame)) return 1;

  if (mode == "cascade" || mode == "maximised-new" || mode == "opened" || mode == "stopped-tiled") {
    const bool arranged = ArrangeViews(app, frame, mode, args);
    if (!arranged) std::fprintf(stderr, "%s: a step did not end as it should\n", qPrintable(mode));
    QTest::qWait(200);
    std::printf("status bar: %s\n", qPrintable(frame.StatusBarText()));
    for (CChildFrame* child : frame.Children())
      std::printf("%s: frame %d,%d %dx%d%s, client %dx%d, picture %dx%d\n",
                  qPrintable(child->windowTitle()), child->x(), child->y(), child->width(),
                  child->height(), child->isMaximized() ? " maximised" : "", child->View().width(),
                  child->View().height(), child->View().PictureDrawnSize().width(),
                  child->View().PictureDrawnSize().height());
    const bool saved = frame.grab().toImage().save(out);
    frame.close();
    return arranged && saved ? 0 : 1;
  }
  if (mode == "gallery") {
    // The first start shows the gallery of the seed library; grabbed once all is drawn.
    CGalleryWnd* gallery = frame.ShowGallery();
    gallery->resize(800, 600);
    if (!WaitUntil([&] { return gallery->AllDrawn(); }, 600000)) return 1;
    QTest::qWait(200);
    const bool saved = gallery->grab().toImage().save(out);
    frame.close();
    return saved ? 0 : 1;
  }
  if (mode == "warnings") {
    // A trailing operator: Status says "Ok", the line under it says what is read.
    CEquation equation;
    CPlotParametersDlg dialog;
    dialog.SetEquation(equation);
    bool saved = false;
    QTimer::singleShot(300, &dialog, [&] {
      if (auto* f = dialog.DlgItem<QLineEdit>(IDC_PLOT_EQUATION)) f->setText("x^2+y^2+z^2-C1^2-");
      dialog.TestEquation();
      QTimer::singleShot(100, &dialog, [&] {
        saved = dialog.grab().toImage().save(out);
        dialog.EndDialog(IDCANCEL);
      });
    });
    dialog.DoModal();
    frame.close();
    return saved ? 0 : 1;
  }
  if (mode == "parameters-dialog") {
    // The dialog as Draw Plot opens it on the seed library, grabbed once it is shown.
    CEquation equation;
    CPlotParametersDlg dialog;
    dialog.SetEquation(equation);
    bool saved = false;
    QTimer::singleShot(300, &dialog, [&] {
      saved = dialog.grab().toImage().save(out);
      dialog.EndDialog(IDCANCEL);
    });
    dialog.DoModal();
    frame.close();
    return saved ? 0 : 1;
  }
  if (mode == "two-views") {
    const std::string first = args.size() > 3 ? args[3].toStdString() : "Torus";
    const std::string second = args.size() > 4 ? args[4].toStdString() : "Dupin Cyclide";
    frame.OnCommand(ID_FILE_NEW);
    CChildFrame* left = frame.Children()[0];
    CChildFrame* right = frame.Children()[1];
    left->setGeometry(0, 0, 580, 500);
    right->setGeometry(590, 0, 580, 500);
    QTest::qWait(100);
    Draw(left->View(), first);
    Draw(right->View(), second);
    if (!WaitUntil([&] { return !left->View().IsPlotting() && !right->View().IsPlotting(); },
                   600000))
      return 1;
  } else if (mode == "in-progress") {
    const std::string surface = args.size() > 3 ? args[3].toStdString() : "Kummer";
    CChildFrame* child = frame.Children()[0];
    child->setGeometry(0, 0, 760, 500);
    QTest::qWait(100);
    COrvaneView& view = child->View();
    // Slow enough to be caught half-way.
    view.EngineOptions.engine = PlotEngine::Reference;
    view.EngineOptions.threads = 1;
    Draw(view, surface);
    if (!WaitUntil(
            [&] {
              return view.PlanesTotal() > 0 && view.PlanesDone() * 5 >= view.PlanesTotal() * 2;
            },
            600000))
      return 1;
  } else if (mode == "constants") {
    // The Constants panel beside a view whose surface was turned and its C1 slid.
    const std::string surface = args.size() > 3 ? args[3].toStdString() : "Torus";
    CChildFrame* child = frame.Children()[0];
    child->setGeometry(0, 0, 700, 500);
    frame.OnCommand(ID_OPTIONS_CONSTANTS);
    QTest::qWait(100);
    COrvaneView& view = child->View();
    const auto settled = [&] { return !view.IsPlotting() && !view.Live().Settling(); };
    Draw(view, surface);
    if (!WaitUntil(settled, 600000)) return 1;
    if (QSlider* c1 = frame.Constants()->Slider(0)) c1->setValue(c1->value() + 400);
    if (!WaitUntil([&] { return view.Live().Settling(); }, 1000) || !WaitUntil(settled, 600000))
      return 1;
    const auto mouse = [&](QEvent::Type type, QPoint at, Qt::MouseButton button,
                           Qt::MouseButtons held) {
      QMouseEvent event(type, QPointF(at), view.mapToGlobal(QPointF(at)), button, held,
                        Qt::NoModifier);
      QApplication::sendEvent(&view, &event);
    };
    mouse(QEvent::MouseButtonPress, QPoint(100, 100), Qt::LeftButton, Qt::LeftButton);
    for (int k = 1; k <= 10; ++k) {
      mouse(QEvent::MouseMove, QPoint(100 + 4 * k, 100 + 2 * k), Qt::NoButton, Qt::LeftButton);
      QTest::qWait(20);
    }
    mouse(QEvent::MouseButtonRelease, QPoint(140, 120), Qt::LeftButton, Qt::NoButton);
    if (!WaitUntil(settled, 600000)) return 1;
  } else if (mode == "tiled") {
    // Three views drawn one after another (each new one cascades from the last), then
    // Window / Tile: each draws its picture again at its tile's size.
    frame.resize(900, 680);
    QTest::qWait(100);
    const std::string surfaces[] = {args.size() > 3 ? args[3].toStdString() : "Torus",
                                    args.size() > 4 ? args[4].toStdString() : "Heart",
                                    args.size() > 5 ? args[5].toStdString() : "Tanglecube"};
    for (int i = 0; i < 3; ++i) {
      if (i > 0) frame.OnCommand(ID_FILE_NEW);
      COrvaneView& view = frame.ActiveChild()->View();
      Draw(view, surfaces[i]);
      if (!WaitUntil([&] { return !view.IsPlotting(); }, 600000)) return 1;
    }
    frame.OnCommand(ID_WINDOW_TILE_HORZ);
    const auto settled = [&] {
      for (CChildFrame* child : frame.Children()) {
        COrvaneView& view = child->View();
        if (view.IsPlotting() || view.Live().Settling() || view.Live().ShowsPreview() ||
            view.PictureDrawnSize() != view.DeviceClientSize())
          return false;
      }
      return true;
    };
    QTest::qWait(COrvaneView::kFollowSizeMs * 2);
    if (!WaitUntil(settled, 600000)) return 1;
  } else if (mode == "stopped") {
    // A plot stopped half-way: the planes so far stay, the status bar says how far.
    const std::string surface = args.size() > 3 ? args[3].toStdString() : "Kummer";
    CChildFrame* child = frame.Children()[0];
    child->setGeometry(0, 0, 760, 500);
    QTest::qWait(100);
    COrvaneView& view = child->View();
    view.EngineOptions.engine = PlotEngine::Reference;
    view.EngineOptions.threads = 1;
    Draw(view, surface);
    if (!WaitUntil(
            [&] {
              return view.PlanesTotal() > 0 && view.PlanesDone() * 5 >= view.PlanesTotal() * 2;
            },
            600000))
      return 1;
    view.StopPlot();
    if (!WaitUntil([&] { return !view.IsPlotting(); }, 600000)) return 1;
  } else {
    std::fprintf(stderr, "unknown mode %s\n", qPrintable(mode));
    return 2;
  }
  QTest::qWait(mode == "in-progress" ? 0 : 200);
  const bool saved = frame.grab().toImage().save(out);
  frame.close();
  return saved ? 0 : 1;
}
