// File / Export Animation on its own: a video and PNG frames made on its worker, each
// frame the picture of its record in the chosen style, a cancel that writes nothing and
// keeps the old file, and input it refuses with a message.
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <sys/resource.h>
#include <unistd.h>

#include "app/export_animation_dlg.h"
#include "options/engine_options.h"
#include "view/animation_frames.h"

#ifndef ORVANE_FFPROBE
#define ORVANE_FFPROBE ""
#endif

namespace {

// A torus with centre radius 1, where C1 is 1 minus the square of the tube radius. At 0.5 the tube
// radius is about 0.71, so the surface ends near 1.71, inside the box of +-2. At 0.2, the lowest
// value the tests play, it ends near 1.89 and still fits.
PlotParameters Torus() {
  PlotParameters p;
  p.PlotEquation = "(x^2+y^2+z^2+C1)^2-4*(x^2+y^2)";
  for (std::string* c : {&p.C1, &p.C2, &p.C3, &p.C4, &p.C5, &p.C6, &p.C7, &p.C8}) c->assign(1, '1');
  p.C1 = "0.5";
  p.XMin = p.YMin = p.ZMin = -2;
  p.XMax = p.YMax = p.ZMax = 2;
  p.UseSpherical = 0;
  p.ClipMode = 0;
  p.nZPlanes = 8;
  return p;
}

// Both sides are even, as the MP4 export demands; the test of refused input sets the width to 63
// to break that.
constexpr QSize kSize(64, 48);

// A dialog on the torus at kSize, few frames.
std::unique_ptr<CExportAnimationDlg> Dialog(PictureStyle style = PictureStyle::Sections) {
  auto dlg = std::make_unique<CExportAnimationDlg>(nullptr, Torus(), ConstantLimits{}, kSize, style,
                                                   false, kProgramEngineOptions);
  // Tests that need another number of frames set it again on the dialog they get back.
  dlg->Frames()->setValue(4);
  return dlg;
}

// Searches by kind and not by a fixed index, since the formats on offer can differ between builds.
// Each try really selects the entry, so the dialog reacts as it would to a user. QFAIL leaves only
// this function: the test is marked as failed, but its caller goes on.
void Choose(CExportAnimationDlg& dlg, CExportAnimationDlg::Kind kind) {
  for (int i = 0; i < dlg.Format()->count(); ++i) {
    dlg.Format()->setCurrentIndex(i);
    if (dlg.CurrentKind() == kind) return;
  }
  QFAIL("no such format");
}

// Hidden files are listed too, so a temporary file left under a dotted name would show up. Sorting
// by name lets the result be compared with a plain list.
QStringList FilesIn(const QTemporaryDir& dir) {
  return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// A file that cannot be opened reads as no bytes, so comparing with the old contents also fails
// when the file is gone.
QByteArray Contents(const QString& name) {
  QFile file(name);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The file is closed, and its bytes flushed, when the QFile goes out of scope, so the contents are
// on disk before an export starts.
void Write(const QString& name, const QByteArray& bytes) {
  QFile file(name);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

}  // namespace

// Each test declares its temporary folder before its dialog. Locals are destroyed in reverse
// order, so the dialog and its worker end before the folder is removed; keep that order in new
// tests.
class ExportAnimationDlgTest : public QObject {
  Q_OBJECT

 private slots:
  void videoIsWrittenOnTheWorker();
  void framesAreThePicturesOfTheirRecords();
  void cancelKeepsTheOldFile();
  void badInputIsRefused();
  void manyFramesHoldFewFiles();
  void aFileThatCannotBeReplacedKeepsEveryOldFile();
};

void ExportAnimationDlgTest::videoIsWrittenOnTheWorker() {
#if !ORVANE_WITH_VIDEO
  QSKIP("built without video");
#endif
  QTemporaryDir dir;
  auto dlg = Dialog(PictureStyle::Shaded);
  dlg->show();
  QCOMPARE(dlg->StyleChoice()->currentText(), QStringLiteral("Shaded"));
  Choose(*dlg, CExportAnimationDlg::Kind::Mp4);
  // The name is given without an extension and takes the one of the format chosen just above.
  dlg->SuggestFileName(dir.filePath("Torus"));
  QCOMPARE(dlg->FileName()->text(), dir.filePath("Torus.mp4"));
  dlg->Fps()->setValue(12);
  QTest::mouseClick(dlg->ExportButton(), Qt::LeftButton);
  // The click returns while the export is still going on, so the busy state of the buttons can be
  // checked here.
  QVERIFY(dlg->Working());
  QVERIFY(!dlg->ExportButton()->isEnabled());
  QCOMPARE(dlg->CancelButton()->text(), QStringLiteral("Cancel"));
  // The waiting macro keeps the event loop running, which lets the worker's end reach the dialog;
  // a plain sleep would block it.
  QTRY_VERIFY_WITH_TIMEOUT(!dlg->Working(), 120000);
  QCOMPARE(dlg->Status()->text(),
           QStringLiteral("Written: %1 (4 frames).").arg(dir.filePath("Torus.mp4")));
  QCOMPARE(dlg->Progress()->value(), dlg->Progress()->maximum());
  QCOMPARE(FilesIn(dir), QStringList{"Torus.mp4"});  // nothing left beside it
  // Reading the video back is optional: without a path to ffprobe the test ends here, having
  // checked the dialog and the name of the file.
  if (QByteArray(ORVANE_FFPROBE).isEmpty()) return;
  QProcess probe;
  probe.start(QStringLiteral(ORVANE_FFPROBE),
              {"-v", "error", "-count_frames", "-show_entries",
               "stream=codec_name,width,height,r_frame_rate,nb_read_frames", "-of",
               "default=noprint_wrappers=1", dir.filePath("Torus.mp4")});
  QVERIFY(probe.waitForFinished(60000));
  const QString facts = QString::fromUtf8(probe.readAllStandardOutput());
  for (const char* fact :
       {"codec_name=h264", "width=64", "height=48", "r_frame_rate=12/1", "nb_read_frames=4"})
    QVERIFY2(facts.contains(QLatin1String(fact)), qPrintable(facts));
}

// PNG frames of a constant's range in each style: frame k is RenderFramePicture of its
// record, and the record holds the decimal a user would type (0.6, not 0.6000000000000001).
void ExportAnimationDlgTest::framesAreThePicturesOfTheirRecords() {
  const struct {
    PictureStyle style;
    const char* label;
  } styles[] = {{PictureStyle::Sections, "Sections"},
                {PictureStyle::Shaded, "Shaded"},
                {PictureStyle::Both, "Shaded with Sections"}};
  for (const auto& s : styles) {
    QTemporaryDir dir;
    auto dlg = Dialog();
    dlg->StyleChoice()->setCurrentText(QString::fromUtf8(s.label));
    // Entry 1 plays a constant instead of turning the surface, which matches motion.turning =
    // false below.
    dlg->MotionChoice()->setCurrentIndex(1);
    dlg->ConstantChoice()->setCurrentIndex(0);
    dlg->From()->setText("0.2");
    dlg->To()->setText("0.8");
    Choose(*dlg, CExportAnimationDlg::Kind::PngFrames);
    // The typed name is a pattern: a four-digit frame number goes in before the extension, so
    // ring.png itself is never written.
    dlg->FileName()->setText(dir.filePath("ring.png"));
    QTest::mouseClick(dlg->ExportButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!dlg->Working(), 120000);
    QCOMPARE(dlg->Status()->text(),
             QStringLiteral("Written: 4 frames, ring-0000.png to ring-0003.png."));
    QCOMPARE(FilesIn(dir),
             (QStringList{"ring-0000.png", "ring-0001.png", "ring-0002.png", "ring-0003.png"}));
    // The same motion as set in the dialog, built by hand, so that the expected pictures do not
    // depend on how the dialog reads its boxes.
    AnimationMotion motion;
    motion.frames = 4;
    motion.turning = false;
    motion.constant = 0;
    motion.fromText = "0.2";
    motion.toText = "0.8";
    // Both ends of the range are frames, so four frames have three gaps: (0.8 - 0.2) / 3 = 0.2.
    const char* values[] = {"0.2", "0.4", "0.6", "0.8"};
    for (unsigned k = 0; k < 4; ++k) {
      PlotParameters p;
      QCOMPARE(FrameRecord(Torus(), motion, k, p), std::string());
      QCOMPARE(p.C1, std::string(values[k]));
      FramePictureOptions options;
      options.style = s.style;
      options.shading.engine = kProgramEngineOptions;
      QImage expected;
      std::string status;
      QCOMPARE(RenderFramePicture(p, kSize, options, expected, status), 0);
      const QImage frame(dir.filePath(CExportAnimationDlg::FrameName("ring.png", k)));
      QCOMPARE(frame.size(), kSize);
      // The PNG may load in another pixel format than the one the renderer uses, and images of
      // different formats do not compare equal, so both are converted first.
      QVERIFY2(frame.convertToFormat(QImage::Format_RGB32) ==
                   expected.convertToFormat(QImage::Format_RGB32),
               s.label);
    }
  }
}

// Cancel (the button, or the dialog's end while it works) writes nothing and keeps the
// old file, whether the worker is still drawing or has already finished.
void ExportAnimationDlgTest::cancelKeepsTheOldFile() {
  const CExportAnimationDlg::Kind kinds[] = {
#if ORVANE_WITH_VIDEO
    CExportAnimationDlg::Kind::Mp4,
    CExportAnimationDlg::Kind::Gif,
#endif
    CExportAnimationDlg::Kind::PngFrames
  };
  for (const CExportAnimationDlg::Kind kind : kinds) {
    for (const bool closing : {false, true}) {
      QTemporaryDir dir;
      auto dlg = Dialog(PictureStyle::Both);
      // Enough frames that the worker is normally still busy when the cancel comes.
      dlg->Frames()->setValue(200);
      Choose(*dlg, kind);
      dlg->SuggestFileName(dir.filePath("old"));
      // For PNG frames only the file of frame 0 exists beforehand. The list of files below then
      // also shows that none of the other 199 was left behind.
      const QString name = kind == CExportAnimationDlg::Kind::PngFrames
                               ? CExportAnimationDlg::FrameName(dlg->FileName()->text(), 0)
                               : dlg->FileName()->text();
      Write(name, "the old file");
      QTest::mouseClick(dlg->ExportButton(), Qt::LeftButton);
      QVERIFY(dlg->Working());
      if (closing) {
        // Destroying the dialog has to end the work before it returns: the checks below run at
        // once, with no waiting.
        dlg.reset();
      } else {
        QTest::mouseClick(dlg->CancelButton(), Qt::LeftButton);
        // The button only asks for the end; the dialog stays at work until the worker has stopped,
        // so this has to wait.
        QTRY_VERIFY_WITH_TIMEOUT(!dlg->Working(), 60000);
        QCOMPARE(dlg->Status()->text(), QStringLiteral("Cancelled; nothing was written."));
        QVERIFY(dlg->ExportButton()->isEnabled());
        QCOMPARE(dlg->CancelButton()->text(), QStringLiteral("Close"));
      }
      QCOMPARE(Contents(name), QByteArray("the old file"));
      QCOMPARE(FilesIn(dir), QStringList{QFileInfo(name).fileName()});
    }
  }
}

void ExportAnimationDlgTest::badInputIsRefused() {
  QTemporaryDir dir;
  const struct {
    const char* file;  // in dir, or "" for none
    int motion;
    const char* from;
    const char* to;
    int width;
    const char* message;
  } cases[] = {
    {"", 0, "0", "1", 64, "Give a file name to export to."},
    {"a.png", 1, "a", "2", 64, "The range of C1 needs two numbers, such as 0.5 and 2."},
    {"a.png", 1, "1", "", 64, "The range of C1 needs two numbers, such as 0.5 and 2."},
    {"no/such/folder/a.png", 0, "0", "1", 64, "Cannot write "},
#if ORVANE_WITH_VIDEO
    {"a.mp4", 0, "0", "1", 63,
     "an MP4 video needs an even width and height (its colours are kept for 2x2 pixels), not "
     "63x48."},
#endif
  };
  for (const auto& c : cases) {
    auto dlg = Dialog();
    Choose(*dlg, QByteArray(c.file).endsWith(".mp4") ? CExportAnimationDlg::Kind::Mp4
                                                     : CExportAnimationDlg::Kind::PngFrames);
    dlg->FileName()->setText(*c.file == '\0' ? QString() : dir.filePath(c.file));
    dlg->MotionChoice()->setCurrentIndex(c.motion);
    dlg->From()->setText(c.from);
    dlg->To()->setText(c.to);
    dlg->FrameWidth()->setValue(c.width);
    QTest::mouseClick(dlg->ExportButton(), Qt::LeftButton);
    // Checked right after the click, without waiting: bad input is refused before a worker starts.
    QVERIFY(!dlg->Working());
    // Only the start is compared, because "Cannot write " is followed by a path in the temporary
    // folder, which differs from run to run.
    QVERIFY2(dlg->Status()->text().startsWith(QString::fromUtf8(c.message)),
             qPrintable(dlg->Status()->text()));
    QVERIFY(dlg->ExportButton()->isEnabled());
    QCOMPARE(FilesIn(dir), QStringList{});
  }
}

// The frames' files are opened one at a time, as each is written: the dialog's most
// frames would otherwise pass a desktop's usual limit of 1024 open files.
void ExportAnimationDlgTest::manyFramesHoldFewFiles() {
  QTemporaryDir dir;
  rlimit before{};
  QCOMPARE(getrlimit(RLIMIT_NOFILE, &before), 0);
  const int open =
      static_cast<int>(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files).size());
  rlimit fewer = before;
  // Room for 64 more descriptors against 200 frames: holding all the frame files open at once
  // would run out. Only the soft limit is lowered, so it can be raised again without special
  // rights.
  fewer.rlim_cur = static_cast<rlim_t>(open + 64);
  QCOMPARE(setrlimit(RLIMIT_NOFILE, &fewer), 0);
  auto dlg = Dialog();
  dlg->FrameWidth()->setValue(8);
  dlg->FrameHeight()->setValue(6);
  dlg->Frames()->setValue(200);
  Choose(*dlg, CExportAnimationDlg::Kind::PngFrames);
  dlg->FileName()->setText(dir.filePath("f.png"));
  QTest::mouseClick(dlg->ExportButton(), Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(!dlg->Working(), 120000);
  // Put back before the checks, since a failed check returns at once and would leave the low limit
  // to the tests after it.
  setrlimit(RLIMIT_NOFILE, &before);
  QVERIFY2(dlg->Status()->text().startsWith(QStringLiteral("Written: 200 frames")),
           qPrintable(dlg->Status()->text()));
  QCOMPARE(FilesIn(dir).size(), 200);
}

// The last step, putting the files in place, fails on an immutable old file: every old
// file stays, nothing is left beside them, and the message names the file once.
void ExportAnimationDlgTest::aFileThatCannotBeReplacedKeepsEveryOldFile() {
  if (geteuid() != 0) QSKIP("needs chattr +i, as root");
  const CExportAnimationDlg::Kind kinds[] = {
#if ORVANE_WITH_VIDEO
    CExportAnimationDlg::Kind::Mp4,
#endif
    CExportAnimationDlg::Kind::PngFrames
  };
  for (const CExportAnimationDlg::Kind kind : kinds) {
    QTemporaryDir dir;
    auto dlg = Dialog();
    dlg->Frames()->setValue(3);
    Choose(*dlg, kind);
    dlg->SuggestFileName(dir.filePath("old"));
    const bool frames = kind == CExportAnimationDlg::Kind::PngFrames;
    QStringList names;
    for (unsigned k = 0; k < (frames ? 3u : 1u); ++k)
      names << (frames ? CExportAnimationDlg::FrameName(dlg->FileName()->text(), k)
                       : dlg->FileName()->text());
    for (const QString& name : names) Write(name, "the old file");
    // The last file is the locked one, so the first two frames could already have been replaced
    // when the failure comes. Their old contents must be there all the same.
    const QByteArray locked = QFile::encodeName(names.back());
    if (std::system(("chattr +i '" + locked + "' 2>/dev/null").constData()) != 0)
      QSKIP("this file system keeps no immutable flag");
    QTest::mouseClick(dlg->ExportButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!dlg->Working(), 120000);
    // Unlocked before the checks: a failed check returns at once, and the temporary folder could
    // not remove an immutable file.
    std::system(("chattr -i '" + locked + "'").constData());
    QVERIFY2(dlg->Status()->text().startsWith(QStringLiteral("Cannot write ") + names.back() +
                                              QStringLiteral(": the old file cannot be kept")),
             qPrintable(dlg->Status()->text()));
    QVERIFY(dlg->Status()->text().endsWith(QStringLiteral("; nothing was written.")));
    for (const QString& name : names) QCOMPARE(Contents(name), QByteArray("the old file"));
    // The expected list is in frame order, which is also the name order FilesIn gives, because the
    // frame numbers are padded with zeros.
    QStringList left;
    for (const QString& name : names) left << QFileInfo(name).fileName();
    QCOMPARE(FilesIn(dir), left);
  }
}

QTEST_MAIN(ExportAnimationDlgTest)
#include "export_animation_dlg_test.moc"
