// The export dialog on its own: a mesh and sheets made on its worker with progress, a
// cancel that writes nothing, and pictures handed to the view's own save.
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

#include "app/export_dlg.h"
#include "mesh/section_sheets.h"
#include "mesh/solid_region.h"

namespace {

// The unit sphere lies wholly inside a box of 1.2 on each side of the origin, so its surface
// closes without being cut. The constants are the text "0", and the eight planes are what the
// sheets test counts on.
PlotParameters Sphere() {
  PlotParameters p;
  p.PlotEquation = "x^2+y^2+z^2-1";
  for (std::string* c : {&p.C1, &p.C2, &p.C3, &p.C4, &p.C5, &p.C6, &p.C7, &p.C8}) c->assign(1, '0');
  p.XMin = p.YMin = p.ZMin = -1.2;
  p.XMax = p.YMax = p.ZMax = 1.2;
  p.UseSpherical = 0;
  p.ClipMode = 0;
  p.nZPlanes = 8;
  return p;
}

// Tries the entries in turn until the dialog reports the wanted kind, so the tests do not depend
// on their order. The dialog reacts to the entries passed on the way too. QFAIL returns from this
// helper alone; the calling test goes on.
void Choose(CExportDlg& dlg, CExportDlg::Kind kind) {
  for (int i = 0; i < dlg.Format()->count(); ++i) {
    dlg.Format()->setCurrentIndex(i);
    if (dlg.CurrentKind() == kind) return;
  }
  QFAIL("no such format");
}

}  // namespace

class ExportDlgTest : public QObject {
  Q_OBJECT

 private slots:
  void meshIsWrittenOnTheWorker();
  void sheetsAreWrittenInMillimetres();
  void makerFilesTakeTheirScaleAndPlanes();
  void cancelWritesNothing();
  void fieldsReachTheLimitsTheSheetsAccept();
  void picturesGoToTheViewsSave();
};

void ExportDlgTest::meshIsWrittenOnTheWorker() {
  QTemporaryDir dir;
  CExportDlg dlg(nullptr, Sphere(), {});
  dlg.show();
  Choose(dlg, CExportDlg::Kind::Stl);
  QVERIFY(dlg.Cells()->isVisible());
  QCOMPARE(dlg.Cells()->value(), 128);
  dlg.Cells()->setValue(40);
  const QString name = dir.filePath("ball.stl");
  dlg.FileName()->setText(name);
  QTest::mouseClick(dlg.ExportButton(), Qt::LeftButton);
  QVERIFY(dlg.Working() || dlg.Status()->text().startsWith("Written"));
  QTRY_VERIFY_WITH_TIMEOUT(!dlg.Working(), 60000);
  QTRY_VERIFY_WITH_TIMEOUT(dlg.Status()->text().startsWith("Written: " + name), 30000);
  QCOMPARE(dlg.Progress()->value(), dlg.Progress()->maximum());
  QVERIFY(dlg.ExportButton()->isEnabled());
  QFile file(name);
  QVERIFY(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  QVERIFY(bytes.startsWith("Orvane mesh F = x^2+y^2+z^2-1"));
  quint32 triangles = 0;
  std::memcpy(&triangles, bytes.constData() + 80, 4);
  QCOMPARE(qint64(bytes.size()), qint64(84) + 50 * qint64(triangles));
  // Another format keeps the name with its own suffix.
  Choose(dlg, CExportDlg::Kind::Obj);
  QCOMPARE(dlg.FileName()->text(), dir.filePath("ball.obj"));
}

void ExportDlgTest::sheetsAreWrittenInMillimetres() {
  QTemporaryDir dir;
  CExportDlg dlg(nullptr, Sphere(), {});
  Choose(dlg, CExportDlg::Kind::Sheets);
  QVERIFY(dlg.SheetScale()->isEnabled());
  dlg.SheetScale()->setValue(20);
  dlg.Cells()->setValue(48);
  dlg.FileName()->setText(dir.filePath("ball.svg"));
  QTest::mouseClick(dlg.ExportButton(), Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(!dlg.Working(), 60000);
  QFile file(dir.filePath("ball.svg"));
  QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(dlg.Status()->text()));
  const QByteArray svg = file.readAll();
  QVERIFY(svg.contains("mm\" viewBox="));
  QVERIFY(svg.contains("<g id=\"section-4\""));
  // The first and last planes, at the far corners of the turned box, miss the ball and
  // take no room.
  QVERIFY(!svg.contains("<g id=\"section-1\""));
  QVERIFY(!svg.contains("<g id=\"section-8\""));
}

// 3MF takes the mesh scale, DXF the sheet scale and the planes; each scale is enabled
// only for its own files.
void ExportDlgTest::makerFilesTakeTheirScaleAndPlanes() {
  QTemporaryDir dir;
  CExportDlg dlg(nullptr, Sphere(), {});
  Choose(dlg, CExportDlg::Kind::ThreeMf);
  QVERIFY(dlg.MeshScale()->isEnabled());
  QVERIFY(!dlg.SheetScale()->isEnabled());
  QVERIFY(!dlg.SheetAxisBox()->isEnabled());
  QCOMPARE(dlg.MeshScale()->minimum(), kMinMeshScale);
  QCOMPARE(dlg.MeshScale()->maximum(), kMaxMeshScale);
  QCOMPARE(dlg.MeshScale()->value(), kDefaultMeshScale);
  dlg.MeshScale()->setValue(10);
  dlg.Cells()->setValue(24);
  dlg.FileName()->setText(dir.filePath("ball.3mf"));
  QTest::mouseClick(dlg.ExportButton(), Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(!dlg.Working(), 60000);
  QVERIFY2(dlg.Status()->text().startsWith("Written"), qPrintable(dlg.Status()->text()));
  QFile model(dir.filePath("ball.3mf"));
  QVERIFY(model.open(QIODevice::ReadOnly));
  const QByteArray zip = model.readAll();
  QVERIFY(zip.startsWith("PK\x03\x04"));
  QVERIFY(zip.contains("3D/3dmodel.model"));
  QVERIFY(!dlg.Status()->text().contains("Warning"));
  // A shell a tenth of a cell thick is written, with a warning.
  dlg.Thickness()->setValue(0.01);
  QTest::mouseClick(dlg.ExportButton(), Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(!dlg.Working(), 60000);
  QVERIFY2(dlg.Status()->text().contains("Warning: parts of the solid are thinner than two cells"),
           qPrintable(dlg.Status()->text()));
  dlg.Thickness()->setValue(0);

  Choose(dlg, CExportDlg::Kind::SheetsDxf);
  QVERIFY(!dlg.MeshScale()->isEnabled());
  QVERIFY(dlg.SheetScale()->isEnabled());
  QVERIFY(dlg.SheetAxisBox()->isEnabled());
  QCOMPARE(dlg.FileName()->text(), dir.filePath("ball.dxf"));
  dlg.SheetAxisBox()->setCurrentIndex(3);  // horizontal slices
  QTest::mouseClick(dlg.ExportButton(), Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(!dlg.Working(), 60000);
  QFile file(dir.filePath("ball.dxf"));
  QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(dlg.Status()->text()));
  const QByteArray dxf = file.readAll();
  QVERIFY(dxf.contains("$INSUNITS\n 70\n4\n"));
  QVERIFY(dxf.contains("LWPOLYLINE\n  5\n"));
  QVERIFY(dxf.contains("  8\nCUT\n"));
  QVERIFY(dxf.contains("  8\nENGRAVE\n"));
}

// The fields' ranges are the limits orvane-render's options check (mesh/solid_region.h,
// mesh/section_sheets.h), and the sheets accept the values at their ends.
void ExportDlgTest::fieldsReachTheLimitsTheSheetsAccept() {
  QTemporaryDir dir;
  CExportDlg dlg(nullptr, Sphere(), {});
  Choose(dlg, CExportDlg::Kind::Sheets);
  QCOMPARE(dlg.Cells()->minimum(), int(kMinMeshCells));
  QCOMPARE(dlg.Cells()->maximum(), int(kMaxMeshCells));
  QCOMPARE(dlg.Thickness()->maximum(), kMaxMeshThickness);
  QCOMPARE(dlg.SheetScale()->minimum(), kMinSheetScale);
  QCOMPARE(dlg.SheetScale()->maximum(), kMaxSheetScale);
  dlg.Cells()->setValue(dlg.Cells()->minimum());
  dlg.Thickness()->setValue(dlg.Thickness()->maximum());
  dlg.SheetScale()->setValue(dlg.SheetScale()->minimum());
  QCOMPARE(dlg.SheetScale()->value(), kMinSheetScale);
  const QString name = dir.filePath("thick.svg");
  dlg.FileName()->setText(name);
  // A shell that thick fills every plane, so each sheet is the plane's section of the
  // region; the options are taken (not refused as out of range).
  QTest::mouseClick(dlg.ExportButton(), Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(!dlg.Working(), 60000);
  QCOMPARE(dlg.Status()->text(), "Written: " + name);
  dlg.Thickness()->setValue(0);
  dlg.Cells()->setValue(16);
  QTest::mouseClick(dlg.ExportButton(), Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(!dlg.Working(), 60000);
  QCOMPARE(dlg.Status()->text(), "Written: " + name);
}

void ExportDlgTest::cancelWritesNothing() {
  // A long mesh stopped on the way, and a tiny one whose worker may well have ended
  // before the Cancel: pressed while the dialog works, Cancel writes nothing either way.
  PlotParameters gyroid = Sphere();
  gyroid.PlotEquation = "sin(x)*cos(y)+sin(y)*cos(z)+sin(z)*cos(x)";
  gyroid.XMin = gyroid.YMin = gyroid.ZMin = -30;
  gyroid.XMax = gyroid.YMax = gyroid.ZMax = 30;
  const struct {
    PlotParameters p;
    int cells;
  } cases[] = {{gyroid, 1024}, {Sphere(), 8}};
  for (const auto& c : cases) {
    QTemporaryDir dir;
    CExportDlg dlg(nullptr, c.p, {});
    dlg.show();
    Choose(dlg, CExportDlg::Kind::Ply);
    dlg.Cells()->setValue(c.cells);
    const QString name = dir.filePath("solid.ply");
    QFile old(name);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old\n");
    old.close();
    dlg.FileName()->setText(name);
    QTest::mouseClick(dlg.ExportButton(), Qt::LeftButton);
    QVERIFY(dlg.Working());
    QVERIFY(!dlg.ExportButton()->isEnabled());
    QCOMPARE(dlg.CancelButton()->text(), QString("Cancel"));
    QTest::mouseClick(dlg.CancelButton(), Qt::LeftButton);
    QVERIFY(dlg.isVisible());  // the first press cancels the work, not the dialog
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.Working(), 60000);
    QCOMPARE(dlg.Status()->text(), QString("Cancelled; nothing was written."));
    QFile kept(name);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("old\n"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"solid.ply"});
  }
}

void ExportDlgTest::picturesGoToTheViewsSave() {
  QList<QPair<int, QString>> calls;
  CExportDlg dlg(nullptr, Sphere(), [&](CExportDlg::Kind kind, const QString& name) {
    calls.append({static_cast<int>(kind), name});
    // An empty string means the picture was saved; any other text is the reason it was not, and
    // the dialog puts it in its status.
    return name.endsWith(".svg") ? QString("disk full") : QString();
  });
  Choose(dlg, CExportDlg::Kind::Png);
  QVERIFY(!dlg.Cells()->isVisibleTo(&dlg));
  dlg.SuggestFileName("Sphere");
  QCOMPARE(dlg.FileName()->text(), QString("Sphere.png"));
  Choose(dlg, CExportDlg::Kind::Stl);
  QCOMPARE(dlg.FileName()->text(), QString("Sphere.stl"));
  dlg.SuggestFileName("Other");
  QCOMPARE(dlg.FileName()->text(), QString("Sphere.stl"));  // a name already there stays
  Choose(dlg, CExportDlg::Kind::Png);
  dlg.FileName()->setText("/tmp/x.png");
  QTest::mouseClick(dlg.ExportButton(), Qt::LeftButton);
  // No waiting is needed, unlike with meshes: the save runs inside the click, and its result is in
  // the status at once.
  QCOMPARE(dlg.Status()->text(), QString("Written: /tmp/x.png"));
  Choose(dlg, CExportDlg::Kind::Svg);
  QCOMPARE(dlg.FileName()->text(), QString("/tmp/x.svg"));
  QTest::mouseClick(dlg.ExportButton(), Qt::LeftButton);
  QCOMPARE(dlg.Status()->text(), QString("Cannot write /tmp/x.svg: disk full"));
  // The failed save counts as a call too, while passing through the STL format made none.
  QCOMPARE(calls.size(), 2);
  QCOMPARE(calls[0].first, static_cast<int>(CExportDlg::Kind::Png));
}

QTEST_MAIN(ExportDlgTest)
#include "export_dlg_test.moc"
