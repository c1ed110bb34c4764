// Keeping track on the real program: Undo and Redo through every kind of change of a
// view, Restore Built-in from the view, the gallery opening, restoring and deleting
// surfaces, and the Constants panel's ranges kept with the surface.
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QSlider>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "app/child_frame.h"
#include "app/constants_panel.h"
#include "app/gallery_wnd.h"
#include "app/live_view_controller.h"
#include "app/main_frame.h"
#include "app/orvane_app.h"
#include "app/orvane_view.h"
#include "app/view_test_support.h"
#include "dialogs/gui_test_support.h"
#include "resources/resource.h"
#include "settings/constant_limits.h"
#include "settings/plot_parameters.h"
#include "settings/seed_library.h"
#include "settings/surface_library.h"
#include "settings_dialogs/plot_parameters_dlg.h"
#include "expression/equation.h"
#include <QMdiArea>
#include <QAction>
#include "view/plot_worker.h"

#ifndef ORVANE_SEED_FILE
#error "ORVANE_SEED_FILE must name data/orvane.reg"
#endif

namespace {

PlotParameters Ring() {
  PlotParameters p;
  p.PlotEquation = "(sqrt(x^2+y^2)-C1)^2+z^2-C2^2";
  p.C1 = "6";
  p.C2 = "2";
  p.nZPlanes = 10;
  return p;
}

void Mouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButton button,
           Qt::MouseButtons held) {
  QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)), button, held,
                    Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

void Drag(QWidget* widget, QPoint from, QPoint to) {
  Mouse(widget, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  Mouse(widget, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
  Mouse(widget, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

}  // namespace

class LibraryProgramTest : public QObject, public ProgramFixture {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void undoAndRedoStepThroughEveryKindOfChange();
  void restoreBuiltInFromTheViewIsOneStep();
  void galleryShowsTheLibraryAndOpensASurface();
  void galleryRestoresAndDeletes();
  void drawPlotOpensOnTheViewsSurfaceAndUndoPutsTheLibraryBack();
  void commandsReachTheLastActiveViewWhileTheGalleryHasTheFocus();
  void typedRangesAreKeptWithTheSurface();

 private:
  // withSeed: the program's folder holds the seed library (a first start).
  void StartWith(bool withSeed);
  void Plot(COrvaneView& view, const PlotParameters& p);
  void WaitForPicture(COrvaneView& view);
};

void LibraryProgramTest::init() { SetUpProgram(); }

void LibraryProgramTest::cleanup() {
  TearDownProgram();
  ShippedLibrary().Load("");
}

void LibraryProgramTest::StartWith(bool withSeed) {
  if (withSeed) QVERIFY(QFile::copy(ORVANE_SEED_FILE, dir_->filePath("bin/orvane.reg")));
  Start();
}

void LibraryProgramTest::WaitForPicture(COrvaneView& view) {
  QTRY_VERIFY_WITH_TIMEOUT(!view.IsPlotting() && !view.Live().Settling(), kPlotTimeout);
}

void LibraryProgramTest::Plot(COrvaneView& view, const PlotParameters& p) {
  parameters_->answer = p;
  QVERIFY(view.OnCmdMsg(ID_OPTIONS_DRAW_PLOT, true));
  WaitForPicture(view);
  QCOMPARE(view.PictureReady, 1);
}

void LibraryProgramTest::undoAndRedoStepThroughEveryKindOfChange() {
  StartWith(false);
  PlotParameters stored = Ring();
  std::string name = "Ring";
  SaveSurface(name, stored);  // as the dialog's OK: stored and current
  COrvaneView& view = ActiveView();
  QVERIFY(!view.OnCmdMsg(ID_EDIT_UNDO, false));  // a new view has nothing to undo
  Plot(view, stored);
  QVERIFY(!view.OnCmdMsg(ID_EDIT_UNDO, false));  // nor has its first picture
  const QImage first = Shown(view);

  // Draw Plot's parameters, a turn, the scale, a constant, the store: five steps.
  PlotParameters second = stored;
  second.C1 = "7";
  Plot(view, second);
  Drag(&view, QPoint(20, 20), QPoint(60, 30));
  WaitForPicture(view);
  const PlotParameters turned = view.Live().Exploration().Current();
  QVERIFY(turned.ZRotate != second.ZRotate);
  QWheelEvent wheel(QPointF(30, 30), view.mapToGlobal(QPointF(30, 30)), QPoint(), QPoint(0, -120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&view, &wheel);
  WaitForPicture(view);
  const PlotParameters scaled = view.Live().Exploration().Current();
  QVERIFY(scaled.PlotScale < 1);
  QVERIFY(Frame().OnCommand(ID_OPTIONS_CONSTANTS));
  Frame().Constants()->Slider(0)->setValue(Frame().Constants()->Slider(0)->value() + 500);
  WaitForPicture(view);
  const PlotParameters slid = view.Live().Exploration().Current();
  QCOMPARE(slid.C1, std::string("8"));
  const QImage last = Shown(view);
  QMenu menu;
  view.Live().AddMenuItems(menu);
  menu.actions()[0]->trigger();  // Save these values to the surface
  PlotParameters read;
  ReadSurface("Ring", read);
  QCOMPARE(read.C1, std::string("8"));

  // Back, one step at a time, the store first.
  QVERIFY(Frame().HasHandler(ID_EDIT_UNDO));
  QVERIFY(!Frame().HasHandler(ID_EDIT_REDO));
  QVERIFY(Frame().OnCommand(ID_EDIT_UNDO));
  ReadSurface("Ring", read);
  QCOMPARE(read, stored);
  QCOMPARE(view.Live().Exploration().Current(), slid);  // the picture stays
  const PlotParameters* expected[] = {&scaled, &turned, &second, &stored};
  for (const PlotParameters* p : expected) {
    QVERIFY(Frame().OnCommand(ID_EDIT_UNDO));
    WaitForPicture(view);
    QCOMPARE(view.Live().Exploration().Current(), *p);
    QCOMPARE(Frame().Constants()->CurrentTexts()[0], p->C1);
  }
  QCOMPARE(Shown(view), first);
  QVERIFY(!Frame().HasHandler(ID_EDIT_UNDO));

  // And forward again to the end, the store last.
  for (int k = 0; k < 4; ++k) QVERIFY(Frame().OnCommand(ID_EDIT_REDO));
  WaitForPicture(view);
  QCOMPARE(view.Live().Exploration().Current(), slid);
  QCOMPARE(Shown(view), last);
  QVERIFY(Frame().OnCommand(ID_EDIT_REDO));
  ReadSurface("Ring", read);
  QCOMPARE(read.C1, std::string("8"));
  QVERIFY(!Frame().HasHandler(ID_EDIT_REDO));

  // A new change after an undo drops what was undone.
  QVERIFY(Frame().OnCommand(ID_EDIT_UNDO));
  QVERIFY(Frame().OnCommand(ID_EDIT_UNDO));
  WaitForPicture(view);
  Drag(&view, QPoint(20, 20), QPoint(20, 50));
  WaitForPicture(view);
  QVERIFY(!Frame().HasHandler(ID_EDIT_REDO));
  QVERIFY(messages_->messages.empty());
}

void LibraryProgramTest::restoreBuiltInFromTheViewIsOneStep() {
  StartWith(true);
  if (Frame().Gallery() != nullptr) Frame().Gallery()->close();
  PlotParameters shipped;
  QCOMPARE(ReadSurface("Gyroid", shipped), 0);
  PlotParameters changed = shipped;
  changed.PlotEquation = "sin(x)*cos(y)+sin(y)*cos(z)+sin(z)*cos(x)-0.5";
  changed.nZPlanes = 8;
  std::string name = "Gyroid";
  SaveSurface(name, changed);
  COrvaneView& view = ActiveView();
  QCOMPARE(view.OpenSurface("Gyroid"), std::string());
  WaitForPicture(view);
  QCOMPARE(view.Live().Exploration().Current(), changed);
  QVERIFY(view.OnCmdMsg(ID_EDIT_RESTORE_BUILTIN, false));

  QVERIFY(Frame().OnCommand(ID_EDIT_RESTORE_BUILTIN));
  WaitForPicture(view);
  PlotParameters read;
  ReadSurface("Gyroid", read);
  QCOMPARE(read, shipped);
  QCOMPARE(view.Live().Exploration().Current(), shipped);
  QVERIFY(Frame().OnCommand(ID_EDIT_UNDO));  // one step: the store and the picture
  WaitForPicture(view);
  ReadSurface("Gyroid", read);
  QCOMPARE(read, changed);
  QCOMPARE(view.Live().Exploration().Current(), changed);

  // A surface of one's own is no built-in one.
  PlotParameters mine = Ring();
  name = "Mine";
  SaveSurface(name, mine);
  QCOMPARE(view.OpenSurface("Mine"), std::string());
  WaitForPicture(view);
  QVERIFY(!view.OnCmdMsg(ID_EDIT_RESTORE_BUILTIN, false));
  QCOMPARE(view.OpenSurface("Nobody"),
           std::string("There is no surface named Nobody in the library."));
  QVERIFY(messages_->messages.empty());
}

// With several views, Draw Plot offers the active view's own surface (the current
// surface follows the view), and Undo of its OK puts back what the dialog wrote to the
// library as well as the picture.
void LibraryProgramTest::drawPlotOpensOnTheViewsSurfaceAndUndoPutsTheLibraryBack() {
  StartWith(true);
  CChildFrame* heart = Frame().ActiveChild();
  QCOMPARE(heart->View().OpenSurface("Heart"), std::string());
  WaitForPicture(heart->View());
  const QImage heartPicture = Shown(heart->View());
  PlotParameters original;
  QCOMPARE(ReadSurface("Heart", original), 0);
  QVERIFY(Frame().OnCommand(ID_FILE_NEW));
  CChildFrame* gyroid = Frame().ActiveChild();
  QCOMPARE(gyroid->View().OpenSurface("Gyroid"), std::string());
  WaitForPicture(gyroid->View());
  QCOMPARE(GetCurrentSurface(), std::string("Gyroid"));

  // The dialog's OK, as it is: the edits stored under the surface it shows.
  std::string offered;
  const std::string edited = "(x^2+9/4*y^2+z^2-1)^3-x^2*z^3-9/80*y^2*z^3-0.01";
  COrvaneView::SetParametersStep([&](PlotParameters& p, CEquation& equation) {
    offered = GetCurrentSurface();
    if (ReadSurface(offered, p) != 0) return false;
    p.PlotEquation = edited;
    std::string name = offered;
    SaveSurface(name, p);
    return p.Compile(equation) == 0;
  });
  Frame().MdiArea()->setActiveSubWindow(heart);
  QVERIFY(Frame().OnCommand(ID_OPTIONS_DRAW_PLOT));
  WaitForPicture(heart->View());
  QCOMPARE(offered, std::string("Heart"));
  PlotParameters stored;
  QCOMPARE(ReadSurface("Heart", stored), 0);
  QCOMPARE(stored.PlotEquation, edited);

  QVERIFY(Frame().OnCommand(ID_EDIT_UNDO));
  WaitForPicture(heart->View());
  QCOMPARE(ReadSurface("Heart", stored), 0);
  QCOMPARE(stored, original);
  QVERIFY(Shown(heart->View()) == heartPicture);
  QVERIFY(Frame().OnCommand(ID_EDIT_REDO));
  WaitForPicture(heart->View());
  QCOMPARE(ReadSurface("Heart", stored), 0);
  QCOMPARE(stored.PlotEquation, edited);

  // The real dialog opens on the active view's surface.
  COrvaneView::SetParametersStep(nullptr);
  Frame().MdiArea()->setActiveSubWindow(gyroid);
  std::string shown;
  QVERIFY(guitest::RunWithModal([&] { Frame().OnCommand(ID_OPTIONS_DRAW_PLOT); },
                                [&](QDialog& dialog) {
                                  if (auto* d = dynamic_cast<CPlotParametersDlg*>(&dialog))
                                    shown = d->SurfaceName;
                                },
                                IDCANCEL));
  QCOMPARE(shown, std::string("Gyroid"));
  QVERIFY(messages_->messages.empty());
}

// The menus reach the last active view while the gallery has the focus, their items'
// states are kept up to date without a menu being opened (a screen reader reads them),
// and closing the gallery returns to the view.
void LibraryProgramTest::commandsReachTheLastActiveViewWhileTheGalleryHasTheFocus() {
  StartWith(true);
  CGalleryWnd* gallery = Frame().Gallery();
  QVERIFY(gallery != nullptr);
  CChildFrame* first = Frame().ActiveChild();
  first->resize(420, 330);
  Plot(first->View(), Ring());
  QVERIFY(Frame().OnCommand(ID_FILE_NEW));
  Plot(ActiveView(), Ring());
  Frame().MdiArea()->setActiveSubWindow(first);
  gallery->show();
  gallery->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(gallery));
  QCOMPARE(Frame().ActiveChild(), first);
  QAction* draw = Frame().FindMenuAction(ID_OPTIONS_DRAW_PLOT);
  QVERIFY(draw != nullptr);
  QTRY_VERIFY(draw->isEnabled());
  QImage copied;
  COrvaneView::SetClipboardSink([&](const QImage& image) {
    copied = image;
    return true;
  });
  QVERIFY(Frame().OnCommand(ID_EDIT_COPY));
  COrvaneView::SetClipboardSink(nullptr);
  QCOMPARE(copied.size(), first->View().DeviceClientSize());
  // Greyed while that view plots, and back once it has stopped.
  PlotParameters slow = Ring();
  slow.nZPlanes = 1000;
  first->View().EngineOptions.threads = 1;
  parameters_->answer = slow;
  QVERIFY(Frame().OnCommand(ID_OPTIONS_DRAW_PLOT));
  QTRY_VERIFY(!draw->isEnabled());
  first->View().StopPlot();
  QTRY_VERIFY_WITH_TIMEOUT(!first->View().IsPlotting(), kPlotTimeout);
  QTRY_VERIFY(draw->isEnabled());

  // A click in the gallery opens a view, which the commands then reach; closing the
  // gallery goes back to it.
  QListWidget* list = gallery->List();
  QListWidgetItem* torus = gallery->Item("Torus");
  QVERIFY(torus != nullptr);
  list->scrollToItem(torus);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(torus).center());
  QTRY_COMPARE(Frame().Children().size(), size_t{3});
  CChildFrame* opened = Frame().Children().back();
  QCOMPARE(Frame().ActiveChild(), opened);
  WaitForPicture(opened->View());
  QTRY_VERIFY(draw->isEnabled());
  gallery->close();
  QTRY_VERIFY(Frame().isActiveWindow());
  QCOMPARE(Frame().MdiArea()->activeSubWindow(), opened);
  QCOMPARE(Frame().ActiveChild(), opened);
}

void LibraryProgramTest::galleryShowsTheLibraryAndOpensASurface() {
  StartWith(true);
  // The first start shows the gallery.
  CGalleryWnd* gallery = Frame().Gallery();
  QVERIFY(gallery != nullptr);
  QVERIFY(gallery->isVisible());
  std::vector<std::string> names;
  ListSurfaces(names);
  QCOMPARE(gallery->List()->count(), static_cast<int>(names.size()));
  QTRY_VERIFY_WITH_TIMEOUT(gallery->AllDrawn(), kPlotTimeout);
  // The thumbnails in sight were asked for first.
  QListWidget* list = gallery->List();
  const QRect shown = list->viewport()->rect();
  bool seenHidden = false;
  for (const std::string& n : gallery->DrawOrder()) {
    const bool visible = list->visualItemRect(gallery->Item(n)).intersects(shown);
    QVERIFY2(!(visible && seenHidden), n.c_str());
    seenHidden = seenHidden || !visible;
  }
  const QImage thumbnail = gallery->Item("Torus")->icon().pixmap(list->iconSize()).toImage();
  QVERIFY(!thumbnail.isNull());
  int drawn = 0;  // pixels that are not the white background: the surface's lines
  for (int y = 0; y < thumbnail.height(); ++y)
    for (int x = 0; x < thumbnail.width(); ++x) drawn += thumbnail.pixel(x, y) != 0xFFFFFFFFu;
  QVERIFY(drawn > 100);

  // A click opens the surface in a new view, drawn as Draw Plot draws it.
  QListWidgetItem* heart = gallery->Item("Heart");
  QVERIFY(heart != nullptr);
  list->scrollToItem(heart);
  const size_t before = Frame().Children().size();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(heart).center());
  QCOMPARE(Frame().Children().size(), before + 1);
  COrvaneView& view = ActiveView();
  WaitForPicture(view);
  QCOMPARE(view.PictureReady, 1);
  PlotParameters stored;
  ReadSurface("Heart", stored);
  QCOMPARE(view.Live().Exploration().Current(), stored);
  QCOMPARE(view.Live().Exploration().SurfaceName(), std::string("Heart"));
  QCOMPARE(GetCurrentSurface(), std::string("Heart"));
  // A double click opens one view, not two.
  QListWidgetItem* cone = gallery->Item("Cone");
  list->scrollToItem(cone);
  const size_t views = Frame().Children().size();
  // As a mouse gives it: press, release, the double click's press, release.
  const QPoint at = list->visualItemRect(cone).center();
  Mouse(list->viewport(), QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
  Mouse(list->viewport(), QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
  Mouse(list->viewport(), QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
  Mouse(list->viewport(), QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
  QCOMPARE(Frame().Children().size(), views + 1);
  WaitForPicture(ActiveView());
  // File / Gallery (Ctrl+G) shows the same window again.
  gallery->close();
  QVERIFY(Frame().OnCommand(ID_FILE_GALLERY));
  QCOMPARE(Frame().Gallery(), gallery);
  QVERIFY(gallery->isVisible());
  QVERIFY(messages_->messages.empty());
}

void LibraryProgramTest::galleryRestoresAndDeletes() {
  StartWith(true);
  CGalleryWnd* gallery = Frame().Gallery();
  QVERIFY(gallery != nullptr);
  PlotParameters shipped, changed;
  ReadSurface("Cone", shipped);
  changed = shipped;
  changed.C1 = "9";
  std::string name = "Cone";
  SaveSurface(name, changed);
  name = "Torus";
  SetCurrentSurface(name, "Torus");

  gallery->RestoreItem("Cone");  // the recorder answers OK
  QCOMPARE(messages_->messages.back(),
           std::string("Restore Cone as shipped? Your changes to it are lost."));
  PlotParameters read;
  ReadSurface("Cone", read);
  QCOMPARE(read, shipped);

  // Edit: the dialog on that surface, in a new view; cancelled, the view goes again.
  const size_t views = Frame().Children().size();
  parameters_->answer.reset();
  gallery->EditItem("Cone");
  QCOMPARE(parameters_->asked, 1);
  QCOMPARE(GetCurrentSurface(), std::string("Cone"));  // the dialog opens on it
  QCOMPARE(Frame().Children().size(), views);
  parameters_->answer = shipped;
  gallery->EditItem("Cone");
  QCOMPARE(Frame().Children().size(), views + 1);
  WaitForPicture(ActiveView());
  QCOMPARE(ActiveView().PictureReady, 1);
  name = "Torus";
  SetCurrentSurface(name, "Torus");

  const int count = gallery->List()->count();
  gallery->DeleteItem("Torus");
  QCOMPARE(messages_->messages.back(), std::string("Delete Torus surface?"));
  QVERIFY(!SurfaceExists("Torus"));
  QCOMPARE(gallery->List()->count(), count - 1);
  QVERIFY(gallery->Item("Torus") == nullptr);
  QVERIFY(GetCurrentSurface() != "Torus");  // the next one became current
  // A deleted built-in surface comes back from the shipped library.
  QVERIFY(ShippedLibrary().Has("Torus"));
  gallery->RestoreItem("Torus");
  QVERIFY(SurfaceExists("Torus"));
  QCOMPARE(gallery->List()->count(), count);
}

void LibraryProgramTest::typedRangesAreKeptWithTheSurface() {
  StartWith(false);
  PlotParameters stored = Ring();
  std::string name = "Ring";
  SaveSurface(name, stored);
  COrvaneView& view = ActiveView();
  Plot(view, stored);
  QVERIFY(Frame().OnCommand(ID_OPTIONS_CONSTANTS));
  ConstantsPanel* panel = Frame().Constants();
  QLineEdit* min = panel->MinimumBox(0);
  QLineEdit* max = panel->MaximumBox(0);
  min->setText("3");
  emit min->editingFinished();
  max->setText("9");
  emit max->editingFinished();
  ConstantLimits limits;
  QCOMPARE(ReadConstantLimits("Ring", limits), 0);
  QVERIFY(limits.Stored[0]);
  QCOMPARE(limits.Min[0], 3.0);
  QCOMPARE(limits.Max[0], 9.0);
  // Another view of the same surface gets the range.
  QVERIFY(Frame().OnCommand(ID_FILE_NEW));
  Plot(ActiveView(), stored);
  QCOMPARE(panel->Minimum(0), 3.0);
  QCOMPARE(panel->Maximum(0), 9.0);
  // Play moves the view's constant; a click in the view stops it and the picture settles.
  panel->Play(0);
  for (int k = 0; k < 5; ++k) panel->PlayStep();
  QVERIFY(ActiveView().Live().Exploration().Current().C1 != "6");
  QTest::mouseClick(&ActiveView(), Qt::LeftButton, {}, QPoint(5, 5));
  QCOMPARE(panel->Playing(), -1);
  WaitForPicture(ActiveView());
  QVERIFY(!ActiveView().Live().ShowsPreview());
  QCOMPARE(ActiveView().Live().Exploration().Current().C1, panel->CurrentTexts()[0]);
}

QTEST_MAIN(LibraryProgramTest)
#include "library_program_test.moc"
