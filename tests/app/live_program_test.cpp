// Live exploration on the real program: a drag on a view, the wheel and the Constants
// panel, each settling on the picture and metafile Draw Plot gives for the same values,
// previews never left on the screen, the panel following the active view, and the
// library untouched until the user saves.
#include <QDockWidget>
#include <QFile>
#include <QMdiArea>
#include <QMenu>
#include <QSlider>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <optional>

#include "app/child_frame.h"
#include "app/view_test_support.h"
#include "app/constants_panel.h"
#include "app/live_view_controller.h"
#include "app/main_frame.h"
#include "app/orvane_app.h"
#include "app/orvane_view.h"
#include "dialogs/gui_test_support.h"
#include "expression/equation.h"
#include "resources/resource.h"
#include "settings/plot_parameters.h"
#include "settings/registry.h"
#include "settings/surface_library.h"
#include "view/plot_worker.h"
#include "view/preview_render.h"
#include "view/shaded_render.h"
#include "view/view_plot.h"

namespace {

// C2 is given as an expression of C1, 6 / 2.4 = 2.5 here, so the tests can see that it follows C1
// and that its text survives a save.
PlotParameters Torus() {
  PlotParameters p;
  p.PlotEquation = "(sqrt(x^2+y^2)-C1)^2+z^2-C2^2";
  p.C1 = "6";
  p.C2 = "C1/2.4";
  p.nZPlanes = 12;
  return p;
}

// A file that cannot be opened reads as empty, so comparing two reads proves something only when
// the content is known to be there.
QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void Mouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButton button,
           Qt::MouseButtons held) {
  QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)), button, held,
                    Qt::NoModifier);
  // sendEvent delivers the event before it returns, so the view's handlers have already run when
  // the caller checks the state.
  QApplication::sendEvent(widget, &event);
}

// A drag with the left button from one point to another in steps, let go at the end.
void Drag(QWidget* widget, QPoint from, QPoint to, int steps) {
  Mouse(widget, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  // Each position is worked out from the start point, so rounding to whole pixels does not add up
  // and the last step lands exactly on the end point.
  for (int k = 1; k <= steps; ++k)
    Mouse(widget, QEvent::MouseMove, from + (to - from) * k / steps, Qt::NoButton, Qt::LeftButton);
  Mouse(widget, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

// Whether a picture shows anything on its background (the top left pixel's colour).
bool ShowsSomething(const QImage& image) {
  if (image.isNull()) return false;
  const QRgb background = image.pixel(0, 0);
  int inked = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != background && ++inked > 100) return true;
  return false;
}

// The shaded picture of p at rest in a view of size: 2 x 2 rays a pixel, and the style's
// lines over it as the view draws them.
QImage ShadedAtRest(const PlotParameters& p, QSize size, PictureStyle style,
                    const PlotEngineOptions& engine) {
  ShadedRenderOptions o;
  o.engine = engine;
  o.raysPerSide = 2;
  QImage shading;
  std::string status;
  if (RenderShaded(p, size.width(), size.height(), o, shading, status) != 0) return QImage();
  const PreviewPicture sections =
      RenderPreview(p, size, 0, {}, [engine](CViewPlot& plot) { plot.EngineOptions = engine; });
  return ComposeStyle(p, style, engine, shading, sections.Image, {});
}

}  // namespace

class LiveProgramTest : public QObject, public ProgramFixture {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void dragSettlesOnTheDrawPlotPicture();
  void previewsNeverOutliveTheRelease();
  void sliderSettlesOnThePictureOfItsConstants();
  void panelFollowsTheActiveView();
  void libraryUntouchedUntilSaved();
  void drawPlotAfterwardsAsksAsBefore();
  void anOpenedPictureEndsTheExploration();
  void shadedViewTurnsShaded();

 private:
  void Plot(COrvaneView& view, const PlotParameters& p);
  void WaitForPicture(COrvaneView& view);
};

void LiveProgramTest::init() { SetUpProgram(); }

void LiveProgramTest::cleanup() {
  app_.reset();
  // The messages are read after the program is gone, so those shown while closing count too, and
  // before the fixture is torn down. The check itself comes last because a failing QVERIFY2
  // returns at once and would skip the teardown.
  const bool noMessage = messages_->messages.empty();
  TearDownProgram();
  QVERIFY2(noMessage, "the program showed a message");
}

void LiveProgramTest::WaitForPicture(COrvaneView& view) {
  // Both conditions are needed: after a wheel step or a slider move the view is not plotting yet
  // while the settle is still pending. A timeout marks the test as failed but returns only from
  // this helper, so the caller carries on.
  QTRY_VERIFY_WITH_TIMEOUT(!view.IsPlotting() && !view.Live().Settling(), kPlotTimeout);
}

void LiveProgramTest::Plot(COrvaneView& view, const PlotParameters& p) {
  parameters_->answer = p;
  QVERIFY(view.OnCmdMsg(ID_OPTIONS_DRAW_PLOT, true));
  WaitForPicture(view);
  QCOMPARE(view.PictureReady, 1);
}

void LiveProgramTest::dragSettlesOnTheDrawPlotPicture() {
  Start();
  COrvaneView& view = ActiveView();
  Plot(view, Torus());
  const QImage first = Shown(view);
  const int width = view.width();
  Drag(&view, QPoint(20, 30), QPoint(20 + width / 4, 30 + width / 8), 5);
  WaitForPicture(view);
  QVERIFY(!view.Live().ShowsPreview());
  const QImage live = Shown(view);
  const QByteArray liveFile = ReadFile(QString::fromStdString(view.MetaFilePath));

  // The angles of the drag, added up move by move.
  const PlotParameters turned = view.Live().Exploration().Current();
  // The angle is a sum of five rounded additions, one for each move, while TurnedAngle computes it
  // in one go; hence a tolerance and not equality.
  QVERIFY(qAbs(turned.ZRotate - LiveExploration::TurnedAngle(70, width / 4, width, 0)) < 1e-9);
  QVERIFY(qAbs(turned.XYTilt - LiveExploration::TurnedAngle(60, width / 8, width, -180)) < 1e-9);
  PlotParameters others = turned;
  // Putting the original live fields back must give the original set again, which proves that the
  // drag touched nothing but live fields.
  CopyLiveFields(Torus(), others);
  QCOMPARE(others, Torus());
  QVERIFY(live != first);
  // Draw Plot with the same angles: the same pixels and the same metafile.
  Plot(view, turned);
  QCOMPARE(Shown(view), live);
  QCOMPARE(ReadFile(QString::fromStdString(view.MetaFilePath)), liveFile);
  // The header check also rules out that the two metafiles matched because both reads came back
  // empty.
  QVERIFY(liveFile.startsWith("Vantrel Capture Mono\n"));
}

void LiveProgramTest::previewsNeverOutliveTheRelease() {
  Start();
  COrvaneView& view = ActiveView();
  Plot(view, Torus());
  Mouse(&view, QEvent::MouseButtonPress, QPoint(5, 40), Qt::LeftButton, Qt::LeftButton);
  for (int x = 6; x < view.width() - 5; ++x)
    Mouse(&view, QEvent::MouseMove, QPoint(x, 40 + x / 10), Qt::NoButton, Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(view.Live().ShowsPreview(), kPlotTimeout);
  QVERIFY(!view.IsPlotting());  // nothing full is drawn while the button is held
  const QPoint end(view.width() - 5, 40 + (view.width() - 5) / 10);
  Mouse(&view, QEvent::MouseMove, end, Qt::NoButton, Qt::LeftButton);
  Mouse(&view, QEvent::MouseButtonRelease, end, Qt::LeftButton, Qt::NoButton);
  QVERIFY(view.IsPlotting());
  WaitForPicture(view);
  QVERIFY(!view.Live().ShowsPreview());
  const QImage settled = Shown(view);
  // Previews handed over before the release arrive now and are dropped; the worker starts
  // no delivery of theirs after it.
  QCoreApplication::sendPostedEvents();
  QVERIFY(!view.Live().ShowsPreview());
  QCOMPARE(Shown(view), settled);
  const PlotParameters final = view.Live().Exploration().Current();
  Plot(view, final);
  QCOMPARE(Shown(view), settled);
}

void LiveProgramTest::sliderSettlesOnThePictureOfItsConstants() {
  Start();
  COrvaneView& view = ActiveView();
  Plot(view, Torus());
  QVERIFY(!Frame().ConstantsDock()->isVisible());
  QVERIFY(Frame().OnCommand(ID_OPTIONS_CONSTANTS));
  QVERIFY(Frame().ConstantsDock()->isVisible());
  ConstantsPanel* panel = Frame().Constants();
  QCOMPARE(panel->CurrentTexts(), view.Live().Exploration().Constants());
  QVERIFY(panel->Slider(0) != nullptr);
  // A constant gets a slider when its text is a plain number; an expression has none and moves
  // with the constants it uses.
  QVERIFY(panel->Slider(1) == nullptr);  // C2 = C1/2.4 follows C1

  // With C1 drawn as 6 one slider unit is worth 0.002: 3600 gives 7.2 here, and 2500 gives 5 in
  // libraryUntouchedUntilSaved.
  panel->Slider(0)->setValue(3600);  // 7.2, in steps of 0.02
  QCOMPARE(view.Live().Exploration().Current().C1, std::string("7.2"));
  // Waiting for work to begin first keeps WaitForPicture from passing on a view that is still
  // idle.
  QTRY_VERIFY_WITH_TIMEOUT(view.IsPlotting() || view.Live().ShowsPreview(), kPlotTimeout);
  WaitForPicture(view);
  const QImage live = Shown(view);
  PlotParameters slid = Torus();
  slid.C1 = "7.2";
  // The live view still holds the text C1/2.4. Equal pixels with a literal 3 show that C2 was
  // computed again from the new C1, 7.2 / 2.4.
  slid.C2 = "3";  // what C1/2.4 gives
  Plot(view, slid);
  QCOMPARE(Shown(view), live);
}

void LiveProgramTest::panelFollowsTheActiveView() {
  Start();
  COrvaneView& first = ActiveView();
  Plot(first, Torus());
  ConstantsPanel* panel = Frame().Constants();
  QCOMPARE(panel->CurrentTexts()[0], std::string("6"));
  QVERIFY(Frame().OnCommand(ID_FILE_NEW));
  COrvaneView& second = ActiveView();
  QVERIFY(&second != &first);
  QVERIFY(!panel->HasTexts());  // no picture in the new view yet
  PlotParameters other = Torus();
  other.C1 = "4";
  Plot(second, other);
  QCOMPARE(panel->CurrentTexts()[0], std::string("4"));
  // Sliding changes the active view only.
  panel->Slider(0)->setValue(panel->Slider(0)->value() + 100);
  // Here 100 units add 0.1, so the slider's unit depends on the drawn constant. That is why the
  // test moves it relative to its present value and not to a fixed position.
  QCOMPARE(second.Live().Exploration().Current().C1, std::string("4.1"));  // steps of 0.01
  QCOMPARE(first.Live().Exploration().Current().C1, std::string("6"));
  WaitForPicture(second);
  Frame().MdiArea()->activatePreviousSubWindow();
  QCOMPARE(&ActiveView(), &first);
  QCOMPARE(panel->CurrentTexts()[0], std::string("6"));
  Frame().MdiArea()->activateNextSubWindow();
  QCOMPARE(panel->CurrentTexts()[0], std::string("4.1"));
  // Reset view gives the panel the drawn constants again.
  second.Live().ResetView();
  // The panel has to show the drawn text at once, before the picture has been drawn again.
  QCOMPARE(panel->CurrentTexts()[0], std::string("4"));
  WaitForPicture(second);
  Frame().ActiveChild()->close();
  QCOMPARE(panel->CurrentTexts()[0], std::string("6"));
}

void LiveProgramTest::libraryUntouchedUntilSaved() {
  Start();
  COrvaneView& view = ActiveView();
  PlotParameters stored = Torus();
  stored.LineColor = 0x00800000;
  std::string name = "Ring";
  SaveSurface(name, stored);  // the dialog's OK stores the surface and makes it current
  Plot(view, stored);
  QCOMPARE(view.Live().Exploration().SurfaceName(), std::string("Ring"));
  // Read after Plot, so that anything drawing itself may write is already in the bytes compared
  // later.
  const QByteArray before = ReadFile(dir_->filePath("registry.sqlite"));

  Drag(&view, QPoint(20, 20), QPoint(50, 35), 3);
  WaitForPicture(view);
  QWheelEvent wheel(QPointF(30, 30), view.mapToGlobal(QPointF(30, 30)), QPoint(), QPoint(0, -120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&view, &wheel);
  QTRY_VERIFY_WITH_TIMEOUT(!view.Live().Settling() && !view.IsPlotting(), kPlotTimeout);
  Frame().Constants()->Slider(0)->setValue(2500);  // 5
  WaitForPicture(view);
  // Comparing the raw file catches any write at all, even one that leaves the surface's values as
  // they were.
  QCOMPARE(ReadFile(dir_->filePath("registry.sqlite")), before);
  PlotParameters read;
  QCOMPARE(ReadSurface("Ring", read), 0);
  QCOMPARE(read, stored);

  // Save these values to the surface: the angles, the scale and the constants only.
  QMenu menu;
  view.Live().AddMenuItems(menu);
  menu.actions()[0]->trigger();
  QCOMPARE(ReadSurface("Ring", read), 0);
  PlotParameters expected = stored;
  const int width = view.width();
  expected.ZRotate = LiveExploration::TurnedAngle(70, 30, width, 0);
  expected.XYTilt = LiveExploration::TurnedAngle(60, 15, width, -180);
  expected.PlotScale = 1 / 1.1;
  expected.C1 = "5";
  QCOMPARE(read.C1, expected.C1);
  QCOMPARE(read.C2, expected.C2);
  // Reals are stored with five decimals, which can shift them by up to 0.000005; the limit of
  // 0.00001 leaves room for that.
  QVERIFY(qAbs(read.ZRotate - expected.ZRotate) < 1e-5);
  QVERIFY(qAbs(read.XYTilt - expected.XYTilt) < 1e-5);
  QVERIFY(qAbs(read.PlotScale - expected.PlotScale) < 1e-5);
  QCOMPARE(read.LineColor, stored.LineColor);
  QCOMPARE(read.nZPlanes, stored.nZPlanes);
}

void LiveProgramTest::drawPlotAfterwardsAsksAsBefore() {
  Start();
  COrvaneView& view = ActiveView();
  Plot(view, Torus());
  Drag(&view, QPoint(20, 20), QPoint(60, 20), 2);
  WaitForPicture(view);
  // The count stays at the one question from Plot: settling after a drag draws a full picture
  // without asking for parameters.
  QCOMPARE(parameters_->asked, 1);
  PlotParameters next = Torus();
  next.C1 = "5";
  Plot(view, next);
  QCOMPARE(parameters_->asked, 2);
  QCOMPARE(view.Live().Exploration().Drawn(), next);
  // A new Draw Plot starts the exploration over, so the angle from the drag must not carry into
  // the new picture.
  QCOMPARE(view.Live().Exploration().Current(), next);
  QCOMPARE(Frame().Constants()->CurrentTexts()[0], std::string("5"));
}

void LiveProgramTest::anOpenedPictureEndsTheExploration() {
  Start();
  COrvaneView& view = ActiveView();
  Plot(view, Torus());
  QVERIFY(view.Live().Exploration().Started());
  const QString saved = dir_->filePath("saved.orvplot");
  QVERIFY(QFile::copy(QString::fromStdString(view.MetaFilePath), saved));
  QCOMPARE(view.LoadMetaFile(saved.toStdString()), std::string());
  QVERIFY(!view.Live().Exploration().Started());
  QVERIFY(!Frame().Constants()->HasTexts());
  const QImage opened = Shown(view);
  Drag(&view, QPoint(20, 20), QPoint(80, 40), 3);
  QCoreApplication::sendPostedEvents();
  QVERIFY(!view.Live().Settling());  // nothing is due to be drawn later
  QVERIFY(!view.IsPlotting());
  QVERIFY(!view.Live().ShowsPreview());
  QCOMPARE(Shown(view), opened);
}

// A drag in a shaded view shows shaded previews (one ray a pixel, at the level the pacer
// chose), never the sections and never an empty window, and settles on the shaded
// picture of the new angles with 2 x 2 rays, the last preview staying until it is done.
void LiveProgramTest::shadedViewTurnsShaded() {
  Start();
  COrvaneView& view = ActiveView();
  PlotParameters torus = Torus();
  torus.ShowAxis = 1;
  torus.ShowColor = 1;
  Plot(view, torus);
  for (const PictureStyle style : {PictureStyle::Shaded, PictureStyle::Both}) {
    const QByteArray word = PictureStyleWord(style);
    view.SetStyle(style);
    QTRY_VERIFY_WITH_TIMEOUT(!view.IsShading(), kPlotTimeout);
    const QSize size = view.DeviceClientSize();
    const auto atRest = [&] {
      return ShadedAtRest(view.Live().Exploration().Current(), size, style, view.EngineOptions);
    };
    QCOMPARE(Shown(view), atRest());

    // Held after one move: the previews are of the new angles.
    Mouse(&view, QEvent::MouseButtonPress, QPoint(20, 30), Qt::LeftButton, Qt::LeftButton);
    QVERIFY(ShowsSomething(Shown(view)));
    Mouse(&view, QEvent::MouseMove, QPoint(20 + view.width() / 5, 40), Qt::NoButton,
          Qt::LeftButton);
    QDeadlineTimer deadline(kPlotTimeout);
    while (!view.Live().ShowsPreview() && !deadline.hasExpired()) {
      QVERIFY2(ShowsSomething(Shown(view)), word);
      QTest::qWait(10);
    }
    QVERIFY2(view.Live().ShowsPreview(), word);
    const PlotParameters turned = view.Live().Exploration().Current();
    const int level = view.Live().PreviewLevel();
    const PlotEngineOptions engine = view.EngineOptions;
    const PreviewSetUp setUp = [engine](CViewPlot& plot) { plot.EngineOptions = engine; };
    const PreviewPicture expected =
        RenderPreview(turned, size, level, {}, setUp, PreviewLook{style, false});
    QCOMPARE(expected.Result, 0);
    QCOMPARE(view.Live().Preview(), expected.Image);
    QVERIFY2(view.Live().Preview() != RenderPreview(turned, size, level, {}, setUp).Image, word);
    QCOMPARE(Shown(view), expected.Image);

    // Let go: the preview, then the shaded picture at rest; never the sections between.
    Mouse(&view, QEvent::MouseButtonRelease, QPoint(20 + view.width() / 5, 40), Qt::LeftButton,
          Qt::NoButton);
    const QImage sections = RenderPreview(turned, size, 0, {}, setUp).Image;
    deadline = QDeadlineTimer(kPlotTimeout);
    while ((view.IsPlotting() || view.IsShading() || view.Live().Settling()) &&
           !deadline.hasExpired()) {
      const QImage shown = Shown(view);
      QVERIFY2(ShowsSomething(shown), word);
      QVERIFY2(shown != sections, word);
      QTest::qWait(10);
    }
    QVERIFY2(!view.IsPlotting() && !view.IsShading() && !view.Live().Settling(), word);
    QVERIFY(!view.Live().ShowsPreview());
    QCOMPARE(Shown(view), atRest());
  }
}

QTEST_MAIN(LiveProgramTest)
#include "live_program_test.moc"
