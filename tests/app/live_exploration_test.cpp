// What a view keeps of the user's turning, scaling and sliding, and what of it reaches
// the surface library: nothing until the user saves, then only the live values.
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "app/live_exploration.h"
#include "settings/registry.h"
#include "settings/surface_library.h"

// Checks LiveExploration without a window, first its static angle and scale arithmetic through
// data tables, then a whole exploration against a real surface library. Start takes the drawn
// parameters and a surface name; Turn, Scale and SetConstants alter Current and leave Drawn alone.
// Reset and SaveToSurface both make the two equal again, one by going back to Drawn, the other by
// moving Drawn forward. Each test works on its own settings file in a temporary directory, so
// stored surfaces cannot leak from one test into the next.
class LiveExplorationTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void turnedAngle_data();
  void turnedAngle();
  void scaledScale_data();
  void scaledScale();
  void changesStayInTheViewUntilSaved();
  void saveKeepsTheOtherStoredValues();
  void saveOfASurfaceNoLongerStored();

 private:
  std::unique_ptr<QTemporaryDir> dir_;
};

void LiveExplorationTest::init() {
  dir_ = std::make_unique<QTemporaryDir>();
  QVERIFY(dir_->isValid());
  UseSettingsFile(dir_->filePath("registry.sqlite").toStdString());
}

void LiveExplorationTest::cleanup() {
  // The settings file is switched before the directory is deleted; in the other order the settings
  // would still name a file that is gone.
  UseSettingsFile("");
  dir_.reset();
}

void LiveExplorationTest::turnedAngle_data() {
  QTest::addColumn<double>("degrees");
  QTest::addColumn<int>("pixels");
  QTest::addColumn<int>("width");
  QTest::addColumn<double>("low");
  QTest::addColumn<double>("expected");
  // The full width stands for 360 degrees and the result is wrapped into the turn that starts at
  // low. So 100 of 400 pixels add 90 and give 160, while 60 + 180 = 240 comes back as -120 when
  // low is -180.
  QTest::newRow("a quarter width") << 70.0 << 100 << 400 << 0.0 << 160.0;
  QTest::newRow("left past zero") << 70.0 << -100 << 400 << 0.0 << 340.0;
  QTest::newRow("a whole width is one turn") << 70.0 << 400 << 400 << 0.0 << 70.0;
  QTest::newRow("three turns back") << 70.0 << -1200 << 400 << 0.0 << 70.0;
  QTest::newRow("tilt down") << 60.0 << 200 << 400 << -180.0 << -120.0;
  QTest::newRow("tilt up past -180") << -170.0 << -40 << 400 << -180.0 << 154.0;
  QTest::newRow("no move keeps the bits") << 60.3 << 0 << 400 << -180.0 << 60.3;
  QTest::newRow("no width") << 70.0 << 100 << 0 << 0.0 << 70.0;
}

void LiveExplorationTest::turnedAngle() {
  QFETCH(double, degrees);
  QFETCH(int, pixels);
  QFETCH(int, width);
  QFETCH(double, low);
  QFETCH(double, expected);
  QCOMPARE(LiveExploration::TurnedAngle(degrees, pixels, width, low), expected);
}

void LiveExplorationTest::scaledScale_data() {
  QTest::addColumn<double>("scale");
  QTest::addColumn<int>("delta");
  QTest::addColumn<double>("expected");
  QTest::newRow("a notch down") << 0.5 << -120 << 0.5 / 1.1;
  QTest::newRow("a notch up") << 0.5 << 120 << 0.5 * 1.1;
  QTest::newRow("up at the top") << 1.0 << 120 << 1.0;
  // Ten notches would give 0.02 / 1.1^10, about 0.0077, so the lower limit of 0.01 takes over.
  QTest::newRow("far down stops at 0.01") << 0.02 << -1200 << 0.01;
  QTest::newRow("a fine wheel") << 0.5 << 12 << 0.5 * std::pow(1.1, 0.1);
}

void LiveExplorationTest::scaledScale() {
  QFETCH(double, scale);
  QFETCH(int, delta);
  QFETCH(double, expected);
  QCOMPARE(LiveExploration::ScaledScale(scale, delta), expected);
}

void LiveExplorationTest::changesStayInTheViewUntilSaved() {
  LiveExploration live;
  live.Turn(10, 10, 100);
  QVERIFY(!live.Scale(-120));
  QVERIFY2(!live.Changed(), "nothing to turn before a picture");

  PlotParameters drawn;
  drawn.C1 = "6";
  live.Start(drawn, "Ring");
  live.Turn(100, 0, 400);
  QVERIFY(live.Scale(-120));
  // Two notches up from 1 / 1.1 would reach 1.1 and are cut to 1. Scale returns true because the
  // value still moved; the next notch starts at the limit and returns false.
  QVERIFY(live.Scale(240));
  QCOMPARE(live.Current().PlotScale, 1.0);
  QVERIFY(!live.Scale(120));
  LiveExploration::Texts texts = live.Constants();
  texts[0] = "7.5";
  live.SetConstants(texts);
  QCOMPARE(live.Current().ZRotate, 160.0);
  QCOMPARE(live.Current().XYTilt, 60.0);
  QCOMPARE(live.Current().C1, std::string("7.5"));
  QVERIFY(live.Changed());
  QCOMPARE(live.Drawn(), drawn);
  QVERIFY2(!SurfaceExists("Ring"), "nothing stored behind the user's back");

  live.Reset();
  QCOMPARE(live.Current(), drawn);
  QVERIFY(!live.Changed());
  QVERIFY(!SurfaceExists("Ring"));
}

void LiveExplorationTest::saveKeepsTheOtherStoredValues() {
  PlotParameters stored;
  stored.PlotEquation = "(sqrt(x^2+y^2)-C1)^2+z^2-C2^2";
  stored.C1 = "6";
  stored.C2 = "2.5";
  stored.LineColor = 0x0000FF;
  std::string name = "Torus";
  SaveSurface(name, stored);
  std::string other = "Other";
  // Another surface is made current so that the check after the save can tell that saving made
  // "Torus" current.
  SetCurrentSurface(other, "Other");

  // The view was drawn from the torus, then the stored line colour changed elsewhere.
  PlotParameters drawn = stored;
  drawn.LineColor = 0;
  LiveExploration live;
  live.Start(drawn, "Torus");
  live.Turn(-40, 20, 400);
  live.Scale(-120);
  LiveExploration::Texts texts = live.Constants();
  texts[1] = "3";
  live.SetConstants(texts);
  live.SaveToSurface();

  PlotParameters read;
  QCOMPARE(ReadSurface("Torus", read), 0);
  PlotParameters expected = stored;
  expected.ZRotate = 34;  // 70 - 36
  expected.XYTilt = 78;   // 60 + 18
  // Stored with five decimals, as every real of the library.
  expected.PlotScale = 0.90909;
  expected.C2 = "3";
  // The line colour tells a merge from an overwrite: the save must keep the stored 0x0000FF, not
  // write the 0 the view was drawn with.
  QCOMPARE(read, expected);
  QCOMPARE(GetCurrentSurface(), std::string("Torus"));
  QVERIFY(!live.Changed());
  QCOMPARE(live.Drawn(), live.Current());
}

void LiveExplorationTest::saveOfASurfaceNoLongerStored() {
  PlotParameters drawn;
  drawn.PlotEquation = "x^2+y^2+z^2-C1";
  drawn.C1 = "25";
  LiveExploration live;
  live.Start(drawn, "Gone");
  live.Turn(0, 40, 400);
  // With no stored entry to merge into, the save has to write the whole drawn set, here with the
  // tilt at 60 + 36 = 96.
  live.SaveToSurface();
  PlotParameters read;
  QCOMPARE(ReadSurface("Gone", read), 0);
  PlotParameters expected = drawn;
  expected.XYTilt = 96;
  QCOMPARE(read, expected);
}

QTEST_GUILESS_MAIN(LiveExplorationTest)
#include "live_exploration_test.moc"
