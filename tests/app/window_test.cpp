// The views under the window commands, on the real program: Cascade and Tile, a view
// opened while another is maximized, a saved picture opened again and a stopped plot
// in a window of another size (both shown whole, scaled, and the status bar says so),
// the views drawn again when Smooth lines changes, and a file dialog with room for its
// columns.
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QTreeView>
#include <QMdiArea>
#include <QtTest>
#include <memory>
#include <vector>

#include "app/cascade_layout.h"
#include "app/child_frame.h"
#include "app/file_dialogs.h"
#include "app/main_frame.h"
#include "app/orvane_app.h"
#include "app/orvane_view.h"
#include "app/view_test_support.h"
#include "resources/resource.h"
#include "settings/plot_parameters.h"

namespace {

// A ball that finishes quickly, well inside the window.
PlotParameters Quick() {
  PlotParameters p;
  p.nZPlanes = 8;
  p.PlotEquation = "x^2+y^2+z^2-36";
  return p;
}

// The smallest rectangle of the image's pixels that are not the background (the colour
// of its top left pixel); empty when there are none.
QRect Drawn(const QImage& image) {
  const QRgb ground = image.pixel(0, 0);
  QRect box;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != ground) box |= QRect(x, y, 1, 1);
  return box;
}

QByteArray ReadFile(const std::string& path) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

}  // namespace

class WindowTest : public QObject, public ProgramFixture {
  Q_OBJECT

 private slots:
  void init() { SetUpProgram(); }
  void cleanup() { TearDownProgram(); }

  void cascadeLayout_data();
  void cascadeLayout();
  void cascadeLeavesEveryViewAUsableSizeAndDrawsItAgain();
  void newViewFollowsTheMaximizedState();
  void openedPictureIsShownWhole_data();
  void openedPictureIsShownWhole();
  void stoppedPlotIsShownWholeAfterTile();
  void smoothLinesDrawTheViewsAgain();
  void saveDialogShowsSizesAndDates();

 private:
  static bool Settled(COrvaneView& view) {
    return !view.IsPlotting() && !view.Live().Settling() && !view.Live().ShowsPreview() &&
           view.PictureDrawnSize() == view.DeviceClientSize();
  }
  void Plot(COrvaneView& view, const PlotParameters& p) {
    parameters_->answer = p;
    QVERIFY(view.OnCmdMsg(ID_OPTIONS_DRAW_PLOT, true));
    QTRY_VERIFY_WITH_TIMEOUT(!view.IsPlotting(), kPlotTimeout);
  }
  // A frame whose client area is client (device pixels on an unscaled screen).
  static void ResizeClient(CChildFrame& frame, QSize client) {
    frame.resize(client + (frame.size() - frame.View().size()));
  }
  // Three views drawn one after another, each cascading from the one before.
  void ThreeViews() {
    Plot(ActiveView(), Quick());
    for (int i = 0; i < 2; ++i) {
      QVERIFY(Frame().OnCommand(ID_FILE_NEW));
      Plot(ActiveView(), Quick());
    }
  }
};

void WindowTest::cascadeLayout_data() {
  QTest::addColumn<QSize>("area");
  QTest::addColumn<int>("count");
  QTest::addColumn<std::vector<QRect>>("places");
  QTest::newRow("three in a large area")
      << QSize(1200, 757) << 3
      << std::vector<QRect>{{0, 0, 1144, 701}, {28, 28, 1144, 701}, {56, 56, 1144, 701}};
  // Never under the smallest size: the cascade starts again at the top left.
  // Half of 1000 x 700 leaves room for 350 / 28 = 12 steps: 13 frames to a run.
  std::vector<QRect> runs;
  for (int i = 0; i < 15; ++i) runs.emplace_back((i % 13) * 28, (i % 13) * 28, 664, 364);
  QTest::newRow("more than the area holds") << QSize(1000, 700) << 15 << runs;
  // Still one step, so that every title bar can be seen.
  QTest::newRow("an area smaller than the smallest frame")
      << QSize(200, 100) << 3
      << std::vector<QRect>{{0, 0, 172, 72}, {28, 28, 172, 72}, {0, 0, 172, 72}};
  QTest::newRow("none") << QSize(800, 600) << 0 << std::vector<QRect>{};
  QTest::newRow("no area") << QSize(0, 600) << 2 << std::vector<QRect>{};
}

void WindowTest::cascadeLayout() {
  QFETCH(QSize, area);
  QFETCH(int, count);
  QFETCH(std::vector<QRect>, places);
  const std::vector<QRect> laid = CascadeLayout(area, count, 28, QSize(300, 300));
  QCOMPARE(laid, places);
  for (const QRect& place : laid) QVERIFY(QRect(QPoint(0, 0), area).contains(place));
}

void WindowTest::cascadeLeavesEveryViewAUsableSizeAndDrawsItAgain() {
  Start();
  ThreeViews();
  CChildFrame* active = Frame().ActiveChild();
  Frame().OnCommand(ID_WINDOW_TILE_HORZ);
  QVERIFY(Frame().OnCommand(ID_WINDOW_CASCADE));
  const QSize area = Frame().MdiArea()->viewport()->size();
  std::vector<int> tops;
  for (CChildFrame* frame : Frame().Children()) {
    QVERIFY(!frame->isMaximized());
    QVERIFY2(frame->width() >= area.width() / 2 && frame->height() >= area.height() / 2,
             qPrintable(frame->windowTitle()));
    QVERIFY(QRect(QPoint(0, 0), area).contains(frame->geometry()));
    tops.push_back(frame->y());
  }
  std::sort(tops.begin(), tops.end());
  QVERIFY(std::adjacent_find(tops.begin(), tops.end()) == tops.end());
  // The active view stays active, last and on top.
  QCOMPARE(Frame().ActiveChild(), active);
  QCOMPARE(active->y(), tops.back());
  // Each draws its picture again at its new size, as after Tile.
  for (CChildFrame* frame : Frame().Children()) {
    COrvaneView& view = frame->View();
    QTRY_VERIFY_WITH_TIMEOUT(Settled(view), kPlotTimeout);
    QVERIFY(!Drawn(Shown(view)).isEmpty());
  }
  // A maximized view is restored by Cascade.
  active->showMaximized();
  QVERIFY(Frame().OnCommand(ID_WINDOW_CASCADE));
  QVERIFY(!active->isMaximized());
  QVERIFY(active->width() >= area.width() / 2);
}

// Ctrl+N, a click in the gallery and Enter in it all make the new view through New View:
// here the two ways the menu and the gallery reach it.
void WindowTest::newViewFollowsTheMaximizedState() {
  Start();
  Plot(ActiveView(), Quick());
  Frame().ActiveChild()->showMaximized();
  QTRY_COMPARE(Frame().windowTitle(), QString("Orvane - [Orvane1]"));
  const QSize area = Frame().MdiArea()->viewport()->size();
  for (int i = 0; i < 2; ++i) {
    if (i == 0)
      QVERIFY(Frame().OnCommand(ID_FILE_NEW));
    else
      QVERIFY(app_->OnFileNew());
    CChildFrame* frame = Frame().ActiveChild();
    const QString title = QStringLiteral("Orvane%1").arg(i + 2);
    QCOMPARE(frame->windowTitle(), title);
    QVERIFY(frame->isMaximized());
    QCOMPARE(frame->geometry(), QRect(QPoint(0, 0), area));
    QTRY_COMPARE(Frame().windowTitle(), QStringLiteral("Orvane - [%1]").arg(title));
    // Its picture is drawn for the whole area.
    Plot(frame->View(), Quick());
    QTRY_VERIFY_WITH_TIMEOUT(Settled(frame->View()), kPlotTimeout);
    QCOMPARE(frame->View().PictureDrawnSize(), frame->View().DeviceClientSize());
    QVERIFY(!Drawn(Shown(frame->View())).isEmpty());
  }
  // Restored, the new view has the place and size a new view gets: cascaded, 300 x 300.
  CChildFrame* last = Frame().ActiveChild();
  last->showNormal();
  QCOMPARE(last->size(), QSize(COrvaneView::kInitialFrameSize, COrvaneView::kInitialFrameSize));
  QVERIFY(last->pos().x() > 0 && last->pos().x() == last->pos().y());
}

void WindowTest::openedPictureIsShownWhole_data() {
  QTest::addColumn<QSize>("drawn");
  QTest::addColumn<bool>("smooth");
  QTest::addColumn<bool>("fits");
  QTest::newRow("small, pixel lines") << QSize(420, 330) << false << true;
  QTest::newRow("small, smooth lines") << QSize(420, 330) << true << true;
  QTest::newRow("larger than the area, smooth lines") << QSize(793, 910) << true << false;
}

void WindowTest::openedPictureIsShownWhole() {
  QFETCH(QSize, drawn);
  QFETCH(bool, smooth);
  QFETCH(bool, fits);
  Start();
  CChildFrame& first = *Frame().ActiveChild();
  ResizeClient(first, drawn);
  COrvaneView& view = first.View();
  view.EngineOptions.lines = smooth ? PlotLines::Smooth : PlotLines::Pixel;
  PlotParameters p = Quick();
  p.PlotScale = 0.95;
  Plot(view, p);
  QCOMPARE(view.PictureDrawnSize(), drawn);
  const QRect drawnBox = Drawn(Shown(view));
  const QString saved = dir_->filePath("saved.orvplot");
  QCOMPARE(view.SavePictureTo(2, saved), QString());
  first.close();

  QVERIFY(app_->OpenMetaFile(QFile::encodeName(saved).toStdString()));
  WaitForOpens();
  CChildFrame& frame = *Frame().ActiveChild();
  COrvaneView& opened = frame.View();
  QCOMPARE(opened.PictureReady, 1);
  const QSize area = Frame().MdiArea()->viewport()->size();
  QVERIFY(QRect(QPoint(0, 0), area).contains(frame.geometry()));
  const QImage shown = Shown(opened);
  const QRect box = Drawn(shown);
  // Whole: nothing of the picture touches the window's edges.
  QVERIFY(!box.isEmpty());
  QVERIFY(QRect(QPoint(1, 1), shown.size() - QSize(2, 2)).contains(box));
  if (fits) {
    // The window takes the picture's size, and the picture is as it was drawn.
    QCOMPARE(opened.ShownScale(), 1.0);
    QCOMPARE(opened.DeviceClientSize().expandedTo(opened.PictureDrawnSize()),
             opened.DeviceClientSize());
    QVERIFY(qAbs(box.width() - drawnBox.width()) <= 1 &&
            qAbs(box.height() - drawnBox.height()) <= 1);
    QCOMPARE(QString::fromStdString(opened.StatusText()),
             QStringLiteral("Saved picture %1 x %2, shown at its own size")
                 .arg(opened.PictureDrawnSize().width())
                 .arg(opened.PictureDrawnSize().height()));
    // Made smaller than the picture (as Tile does), it is scaled to stay whole.
    ResizeClient(frame, drawn / 2);
    QVERIFY(opened.ShownScale() < 1);
    const QRect halved = Drawn(Shown(opened));
    QVERIFY(QRect(QPoint(1, 1), opened.DeviceClientSize() - QSize(2, 2)).contains(halved));
  } else {
    // The largest window of the picture's proportions that the area holds.
    QVERIFY(opened.ShownScale() < 1);
    QVERIFY(frame.height() == area.height() || frame.width() == area.width());
    const double scale = opened.ShownScale();
    QVERIFY(qAbs(box.height() - drawnBox.height() * scale) <= 3);
  }
  const int percent = qRound(opened.ShownScale() * 100);
  if (opened.ShownScale() < 1)
    QCOMPARE(QString::fromStdString(opened.StatusText()),
             QStringLiteral("Saved picture %1 x %2, shown at %3% to fit the window")
                 .arg(opened.PictureDrawnSize().width())
                 .arg(opened.PictureDrawnSize().height())
                 .arg(percent));
  QCOMPARE(Frame().StatusBarText(), QString::fromStdString(opened.StatusText()));
  QVERIFY(messages_->messages.empty());
}

void WindowTest::stoppedPlotIsShownWholeAfterTile() {
  Start();
  CChildFrame& frame = *Frame().ActiveChild();
  ResizeClient(frame, QSize(600, 500));
  COrvaneView& view = frame.View();
  view.EngineOptions.threads = 1;
  PlotParameters slow;
  slow.nZPlanes = 1000;
  slow.PlotEquation = "sin(x)*cos(y)+sin(y)*cos(z)+sin(z)*cos(x)";
  parameters_->answer = slow;
  QVERIFY(view.OnCmdMsg(ID_OPTIONS_DRAW_PLOT, true));
  QTRY_VERIFY_WITH_TIMEOUT(view.PlanesDone() >= 3, kPlotTimeout);
  view.StopPlot();
  QTRY_VERIFY_WITH_TIMEOUT(!view.IsPlotting(), kPlotTimeout);
  QVERIFY(view.IsStopped());
  const QString stopped = QString::fromStdString(view.StatusText());
  QVERIFY(stopped.startsWith("Stopped at plane "));
  QCOMPARE(view.ShownScale(), 1.0);
  const QRect full = Drawn(Shown(view));
  QVERIFY(!full.isEmpty());

  // Tile with a second view: narrower than the plot was drawn, it is shown scaled.
  QVERIFY(Frame().OnCommand(ID_FILE_NEW));
  Frame().OnCommand(ID_WINDOW_TILE_HORZ);
  Frame().MdiArea()->setActiveSubWindow(&frame);
  QVERIFY(view.DeviceClientSize() != QSize(600, 500));
  const double scale = view.ShownScale();
  QVERIFY(scale < 1);
  QVERIFY(!view.IsPlotting());  // a stopped plot is not started again
  // Whole: as wide and as tall as the plot, scaled (cut off, it would be less).
  const QRect box = Drawn(Shown(view));
  QVERIFY(qAbs(box.width() - full.width() * scale) <= 3);
  QVERIFY(qAbs(box.height() - full.height() * scale) <= 3);
  const QString text =
      stopped + QStringLiteral(", shown at %1% to fit the window").arg(qRound(scale * 100));
  QCOMPARE(QString::fromStdString(view.StatusText()), text);
  QTRY_COMPARE(Frame().StatusBarText(), text);

  // Back at its size, as drawn.
  frame.showNormal();
  ResizeClient(frame, QSize(600, 500));
  QCOMPARE(view.ShownScale(), 1.0);
  QCOMPARE(QString::fromStdString(view.StatusText()), stopped);
  QCOMPARE(Drawn(Shown(view)), full);
}

void WindowTest::smoothLinesDrawTheViewsAgain() {
  Start();
  COrvaneView& drawn = ActiveView();
  drawn.EngineOptions.lines = PlotLines::Pixel;
  app_->EngineOptions.lines = PlotLines::Pixel;
  Plot(drawn, Quick());
  QTRY_VERIFY_WITH_TIMEOUT(Settled(drawn), kPlotTimeout);
  QVERIFY(!ReadFile(drawn.MetaFilePath).contains("\nV="));
  // A view with a saved picture has nothing to draw it again from.
  const QString saved = dir_->filePath("saved.orvplot");
  QCOMPARE(drawn.SavePictureTo(2, saved), QString());
  QVERIFY(app_->OpenMetaFile(QFile::encodeName(saved).toStdString()));
  WaitForOpens();
  COrvaneView& opened = ActiveView();
  const QByteArray openedBytes = ReadFile(opened.MetaFilePath);

  QVERIFY(Frame().OnCommand(ID_OPTIONS_SMOOTH_LINES));
  QVERIFY(app_->SmoothLines());
  QTRY_VERIFY_WITH_TIMEOUT(ReadFile(drawn.MetaFilePath).contains("\nV=2"), kPlotTimeout);
  QTRY_VERIFY_WITH_TIMEOUT(Settled(drawn), kPlotTimeout);
  QCOMPARE(drawn.PictureReady, 1);
  QVERIFY(!opened.IsPlotting());
  QCOMPARE(ReadFile(opened.MetaFilePath), openedBytes);
  // And back: pixel lines again.
  QVERIFY(Frame().OnCommand(ID_OPTIONS_SMOOTH_LINES));
  QTRY_VERIFY_WITH_TIMEOUT(!ReadFile(drawn.MetaFilePath).contains("\nV="), kPlotTimeout);
  QTRY_VERIFY_WITH_TIMEOUT(Settled(drawn), kPlotTimeout);
  // Undo has nothing new: the values are those of the picture before.
  QVERIFY(!drawn.OnCmdMsg(ID_EDIT_UNDO, false));
}

void WindowTest::saveDialogShowsSizesAndDates() {
  Start();
  QFile file(dir_->filePath("a file with a long name to show.orvplot"));
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.close();
  FileDialogRequest request;
  request.Save = true;
  request.Caption = "Save Plot";
  request.Directory = dir_->path();
  request.FileName = "Torus.png";
  request.Filters = "PNG image (*.png);;All files (*)";
  QString chosen;
  const bool shown = guitest::RunWithModal(
      [&] { AskFileName(&Frame(), request, &chosen); },
      [&](QDialog& dialog) {
        auto* files = qobject_cast<QFileDialog*>(&dialog);
        QVERIFY(files != nullptr);
        QCOMPARE(files->viewMode(), QFileDialog::Detail);
        QTRY_VERIFY(!dialog.findChildren<QTreeView*>().isEmpty());
        for (QTreeView* tree : dialog.findChildren<QTreeView*>()) {
          if (!tree->isVisible()) continue;
          // Name, size, type and date, each whole inside the list.
          QHeaderView* header = tree->header();
          QVERIFY(header->count() >= 4);
          for (int i = 0; i < header->count(); ++i) {
            if (header->isSectionHidden(i)) continue;
            QVERIFY2(header->sectionViewportPosition(i) + header->sectionSize(i) <=
                         tree->viewport()->width(),
                     qPrintable(header->model()->headerData(i, Qt::Horizontal).toString()));
          }
        }
      },
      -1);
  QVERIFY(shown);
}

QTEST_MAIN(WindowTest)
#include "window_test.moc"
