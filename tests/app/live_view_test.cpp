// Live exploration of a view, driven with real mouse and wheel events on a stand-in
// view that draws its full pictures as Draw Plot does: the picture after a drag is the
// Draw Plot picture of the new angles, previews never outlive the settle, and nothing
// reaches the library unless the user saves.
#include <QMenu>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <vector>

#include "app/live_view_controller.h"
#include "expression/equation.h"
#include "settings/registry.h"
#include "settings/surface_library.h"
#include "view/image_plot_target.h"
#include "view/plot_setup.h"
#include "view/view_plot.h"

namespace {

// At 240 pixels wide, one pixel of dragging is 360 / 240 = 1.5 degrees. Expected pictures are
// drawn at this same size, which the pixel comparisons depend on.
const QSize kViewSize(240, 180);

// The Draw Plot picture of p for a client area of size, with its metafile.
QImage DrawPlotPicture(const PlotParameters& p, QSize size, const QString& metaFile) {
  auto equation = std::make_unique<CEquation>();
  // A failed compile returns while the unique_ptr still owns the equation; release() hands it to
  // the plot only after success. The null image returned on failure cannot equal a real picture.
  if (p.Compile(*equation) != 0) return QImage();
  // Declared before the plot, so it is destroyed after the plot that holds its address.
  ImagePlotTarget target(size);
  CViewPlot plot(equation.release());
  SetUpViewPlot(plot, p, size.width(), size.height(), metaFile.toStdString());
  plot.AttachView(&target);
  if (plot.Plot() != 0) return QImage();
  return target.Image();
}

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A view that shows its last full picture; it draws one at once, or, when deferred,
// when the test says so.
class StandInView : public QWidget, public LiveViewHost {
 public:
  explicit StandInView(const QString& metaFile) : metaFile_(metaFile) { resize(kViewSize); }

  QWidget* HostWidget() override { return this; }
  void DrawPictureWith(const PlotParameters& p) override {
    // The request is recorded even when deferred, so the size of asked is the number of full
    // pictures the controller wanted.
    asked.push_back(p);
    if (deferred) return;
    Draw(p);
    // Reported only once the new picture is in place, since the controller may then drop its
    // preview and uncover this picture.
    controller->SettledPictureDrawn();
  }
  // The deferred pictures, all at once (the last one wins; each is reported).
  void FinishDeferred() {
    // Requests that have not been reported yet. Only the newest is drawn, but each gets its own
    // SettledPictureDrawn, so a controller that counts them comes out even. At least one request
    // must exist, because asked.back() is read.
    const size_t count = asked.size() - finished_;
    Draw(asked.back());
    finished_ = asked.size();
    for (size_t i = 0; i < count; ++i) controller->SettledPictureDrawn();
  }
  void Draw(const PlotParameters& p) {
    picture = DrawPlotPicture(p, size(), metaFile_);
    update();
  }

  // Not owned, and set after construction because the controller's constructor needs the view
  // first. It must be set before DrawPictureWith is called.
  LiveViewController* controller = nullptr;
  bool deferred = false;
  std::vector<PlotParameters> asked;
  QImage picture;

 protected:
  // Paints the full picture alone. What a test sees of a preview is therefore laid over it from
  // outside this class.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (!picture.isNull()) painter.drawImage(0, 0, picture);
  }

 private:
  QString metaFile_;
  size_t finished_ = 0;
};

PlotParameters Torus() {
  PlotParameters p;
  p.PlotEquation = "(sqrt(x^2+y^2)-C1)^2+z^2-C2^2";
  p.C1 = "6";
  p.C2 = "C1/2.4";
  p.nZPlanes = 16;
  return p;
}

void Send(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButton button,
          Qt::MouseButtons held) {
  QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)), button, held,
                    Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

void Wheel(QWidget* widget, int delta) {
  const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
  // The delta goes in as the vertical angle delta, where 120 is one notch of an ordinary wheel;
  // the pixel delta is left empty.
  QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(widget, &event);
}

}  // namespace

// Tests LiveViewController on its own, with StandInView in the place of the program's view. Events
// sent to the widget reach the controller, which shows previews and asks the view for a full
// picture through DrawPictureWith; the view answers with SettledPictureDrawn. Tests count the
// requests in asked and compare pixels with DrawPlotPicture, which draws the same parameters
// without a controller.
class LiveViewTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void dragGivesTheDrawPlotPictureOfItsAngles();
  void dragShowsPreviewsWhileTheButtonIsHeld();
  void droppedFramesNeverOutliveTheRelease();
  void wheelScalesAndSettlesAfterAPause();
  void constantsGiveThePictureOfTheirValues();
  void resetDrawsThePictureAgain();
  void nothingIsStoredUnlessAsked();
  void nothingToTurnWithoutAPicture();

 private:
  // The stand-in view, shown, with a picture of p from surface "Torus".
  void Open(const PlotParameters& p, bool deferred = false);
  // Grabs the widget as painted, with whatever lies over it, and converts to one fixed format so
  // that images from different sources can be compared.
  QImage Shown() { return view_->grab().toImage().convertToFormat(QImage::Format_RGB32); }
  void Drag(QPoint from, QPoint to, int steps);

  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<StandInView> view_;
  // Holds a reference to the view, so it has to go first. Being declared last gives that order on
  // destruction, and cleanup and Open keep to it by hand.
  std::unique_ptr<LiveViewController> controller_;
};

void LiveViewTest::init() {
  dir_ = std::make_unique<QTemporaryDir>();
  QVERIFY(dir_->isValid());
  UseSettingsFile(dir_->filePath("registry.sqlite").toStdString());
}

void LiveViewTest::cleanup() {
  controller_.reset();
  view_.reset();
  UseSettingsFile("");
  dir_.reset();
}

void LiveViewTest::Open(const PlotParameters& p, bool deferred) {
  // Replacing view_ deletes the old view, so a controller left from an earlier Open in the same
  // test must be gone by then.
  controller_.reset();
  view_ = std::make_unique<StandInView>(dir_->filePath("view.tmp"));
  controller_ = std::make_unique<LiveViewController>(*view_);
  view_->controller = controller_.get();
  view_->show();
  QVERIFY(QTest::qWaitForWindowExposed(view_.get()));
  // Draws directly and not through DrawPictureWith, so asked is still empty when the test begins.
  view_->Draw(p);
  controller_->PictureDrawn(p, "Torus");
  view_->deferred = deferred;
}

void LiveViewTest::Drag(QPoint from, QPoint to, int steps) {
  // The button stays down at the end: a test sends the release itself when it wants the picture to
  // settle.
  Send(view_.get(), QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  for (int k = 1; k <= steps; ++k)
    Send(view_.get(), QEvent::MouseMove, from + (to - from) * k / steps, Qt::NoButton,
         Qt::LeftButton);
}

void LiveViewTest::dragGivesTheDrawPlotPictureOfItsAngles() {
  Open(Torus());
  Drag(QPoint(100, 80), QPoint(160, 110), 6);  // a quarter width right, an eighth down
  Send(view_.get(), QEvent::MouseButtonRelease, QPoint(160, 110), Qt::LeftButton, Qt::NoButton);

  QCOMPARE(view_->asked.size(), size_t{1});
  PlotParameters expected = Torus();
  expected.ZRotate = 70 + 90;
  expected.XYTilt = 60 + 45;
  QCOMPARE(view_->asked[0].ZRotate, expected.ZRotate);
  QCOMPARE(view_->asked[0].XYTilt, expected.XYTilt);
  QCOMPARE(view_->asked[0], expected);
  const QImage drawPlot = DrawPlotPicture(expected, kViewSize, dir_->filePath("expected.tmp"));
  QCOMPARE(view_->picture, drawPlot);
  QCOMPARE(ReadAll(dir_->filePath("view.tmp")), ReadAll(dir_->filePath("expected.tmp")));
  QVERIFY(!controller_->ShowsPreview());
  // Previews handed over before the settle arrive now and are dropped; the worker starts
  // no delivery of theirs after it.
  QCoreApplication::sendPostedEvents();
  QVERIFY(!controller_->ShowsPreview());
  QCOMPARE(Shown(), drawPlot);
}

void LiveViewTest::dragShowsPreviewsWhileTheButtonIsHeld() {
  Open(Torus());
  const QImage before = Shown();
  Drag(QPoint(100, 80), QPoint(130, 80), 3);
  QTRY_VERIFY_WITH_TIMEOUT(controller_->ShowsPreview(), 20000);
  QCOMPARE(Shown(), controller_->Preview());
  QVERIFY(Shown() != before);
  QVERIFY(view_->asked.empty());  // held: nothing settled, nothing recorded
  QCOMPARE(ReadAll(dir_->filePath("view.tmp")).isEmpty(), false);
  Send(view_.get(), QEvent::MouseButtonRelease, QPoint(130, 80), Qt::LeftButton, Qt::NoButton);
  QCOMPARE(view_->asked.size(), size_t{1});
}

void LiveViewTest::droppedFramesNeverOutliveTheRelease() {
  Open(Torus(), true);
  // Many moves, far more than previews can follow; let one preview arrive.
  Drag(QPoint(10, 90), QPoint(12, 90), 2);
  QTRY_VERIFY_WITH_TIMEOUT(controller_->ShowsPreview(), 20000);
  for (int x = 12; x < 230; x += 2)
    Send(view_.get(), QEvent::MouseMove, QPoint(x, 90 + x / 8), Qt::NoButton, Qt::LeftButton);
  Send(view_.get(), QEvent::MouseButtonRelease, QPoint(230, 118), Qt::LeftButton, Qt::NoButton);
  QCOMPARE(view_->asked.size(), size_t{1});
  // The full picture is being drawn: whatever previews were in flight are dropped.
  const QImage atRelease = controller_->Preview();
  QCoreApplication::sendPostedEvents();  // the previews handed over before the release
  QCOMPARE(controller_->Preview(), atRelease);
  view_->FinishDeferred();
  QVERIFY(!controller_->ShowsPreview());
  QCoreApplication::sendPostedEvents();
  QVERIFY(!controller_->ShowsPreview());
  QCOMPARE(Shown(), DrawPlotPicture(view_->asked[0], kViewSize, dir_->filePath("e.tmp")));
}

void LiveViewTest::wheelScalesAndSettlesAfterAPause() {
  Open(Torus());
  Wheel(view_.get(), -120);
  Wheel(view_.get(), -120);
  QVERIFY(view_->asked.empty());
  QVERIFY(controller_->Settling());
  QTRY_COMPARE_WITH_TIMEOUT(view_->asked.size(), size_t{1}, 30000);
  PlotParameters expected = Torus();
  expected.PlotScale = 1.0 / 1.1 / 1.1;
  QCOMPARE(view_->asked[0].PlotScale, LiveExploration::ScaledScale(1.0 / 1.1, -120));
  QVERIFY(qAbs(view_->asked[0].PlotScale - expected.PlotScale) < 1e-12);
  QTRY_VERIFY_WITH_TIMEOUT(!controller_->ShowsPreview(), 30000);
  // At the top of the range the wheel changes nothing and draws nothing.
  Open(Torus());
  Wheel(view_.get(), 120);
  QVERIFY(!controller_->Settling());  // no settle is due: nothing is drawn later
  QVERIFY(view_->asked.empty());
}

void LiveViewTest::constantsGiveThePictureOfTheirValues() {
  Open(Torus());
  LiveExploration::Texts texts = controller_->Exploration().Constants();
  texts[0] = "7.2";
  controller_->SetConstants(texts, true);  // a slider held: previews only
  QTRY_VERIFY_WITH_TIMEOUT(controller_->ShowsPreview(), 20000);
  QVERIFY(!controller_->Settling());  // no settle is due: nothing is drawn later
  QVERIFY(view_->asked.empty());
  controller_->Settle();  // let go
  QCOMPARE(view_->asked.size(), size_t{1});
  PlotParameters expected = Torus();
  expected.C1 = "7.2";  // C2 = C1/2.4 follows as 3
  QCOMPARE(view_->asked[0], expected);
  PlotParameters byHand = Torus();
  byHand.C1 = "7.2";
  byHand.C2 = "3";
  QCOMPARE(view_->picture, DrawPlotPicture(byHand, kViewSize, dir_->filePath("e.tmp")));
  QVERIFY(!controller_->ShowsPreview());
}

void LiveViewTest::resetDrawsThePictureAgain() {
  Open(Torus());
  const QImage first = Shown();
  Drag(QPoint(50, 50), QPoint(90, 50), 2);
  Send(view_.get(), QEvent::MouseButtonRelease, QPoint(90, 50), Qt::LeftButton, Qt::NoButton);
  QVERIFY(Shown() != first);
  QMenu menu;
  controller_->AddMenuItems(menu);
  const QList<QAction*> items = menu.actions();
  QCOMPARE(items.size(), 2);
  QCOMPARE(items[0]->text(), QString("Save these values to the surface"));
  QCOMPARE(items[1]->text(), QString("Reset view"));
  QVERIFY(items[1]->isEnabled());
  items[1]->trigger();
  QCOMPARE(view_->asked.size(), size_t{2});
  // Reset asks for the parameters as first drawn, as a second full picture after the one from the
  // drag.
  QCOMPARE(view_->asked[1], Torus());
  QCOMPARE(Shown(), first);
  QVERIFY(!controller_->Exploration().Changed());
  // A new menu is needed because the items get their enabled state when they are added; with
  // nothing changed, "Reset view" must be disabled.
  QMenu again;
  controller_->AddMenuItems(again);
  QVERIFY(!again.actions()[1]->isEnabled());
}

void LiveViewTest::nothingIsStoredUnlessAsked() {
  PlotParameters stored = Torus();
  std::string name = "Torus";
  SaveSurface(name, stored);
  const QByteArray before = ReadAll(dir_->filePath("registry.sqlite"));
  Open(Torus());
  Drag(QPoint(50, 50), QPoint(90, 70), 2);
  Send(view_.get(), QEvent::MouseButtonRelease, QPoint(90, 70), Qt::LeftButton, Qt::NoButton);
  Wheel(view_.get(), -120);
  QTRY_COMPARE_WITH_TIMEOUT(view_->asked.size(), size_t{2}, 30000);
  LiveExploration::Texts texts = controller_->Exploration().Constants();
  texts[0] = "5";
  controller_->SetConstants(texts, false);
  QTRY_COMPARE_WITH_TIMEOUT(view_->asked.size(), size_t{3}, 30000);
  PlotParameters read;
  QCOMPARE(ReadSurface("Torus", read), 0);
  QCOMPARE(read, stored);
  QCOMPARE(ReadAll(dir_->filePath("registry.sqlite")), before);

  QMenu menu;
  controller_->AddMenuItems(menu);
  menu.actions()[0]->trigger();
  QCOMPARE(ReadSurface("Torus", read), 0);
  QCOMPARE(read.ZRotate, 130.0);  // 70 + 40 * 360 / 240
  QCOMPARE(read.XYTilt, 90.0);    // 60 + 20 * 360 / 240
  QCOMPARE(read.PlotScale, 0.90909);
  QCOMPARE(read.C1, std::string("5"));
  QCOMPARE(read.C2, std::string("C1/2.4"));
}

void LiveViewTest::nothingToTurnWithoutAPicture() {
  controller_.reset();
  view_ = std::make_unique<StandInView>(dir_->filePath("view.tmp"));
  controller_ = std::make_unique<LiveViewController>(*view_);
  view_->controller = controller_.get();
  view_->show();
  QVERIFY(QTest::qWaitForWindowExposed(view_.get()));
  Drag(QPoint(50, 50), QPoint(90, 70), 2);
  Send(view_.get(), QEvent::MouseButtonRelease, QPoint(90, 70), Qt::LeftButton, Qt::NoButton);
  Wheel(view_.get(), -120);
  QVERIFY(!controller_->Settling());  // no settle is due: nothing is drawn later
  QVERIFY(view_->asked.empty());
  QVERIFY(!controller_->ShowsPreview());
}

QTEST_MAIN(LiveViewTest)
#include "live_view_test.moc"
