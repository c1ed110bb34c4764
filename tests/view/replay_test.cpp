#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "view/meta_file_replay.h"
#include "view/meta_file_svg.h"
#include "view/plot_canvas.h"
#include "view_test_support.h"

namespace {

const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kGrey = qRgb(128, 128, 128);  // what the window showed before the repaint

// Replays the lines into a grey image of the given size; result in *rc.
QImage Replay(const std::string& contents, QSize size, int* rc = nullptr) {
  ScratchFile file("qvt1.tmp");
  file.Write(contents);
  QImage image(size, QImage::Format_RGB32);
  // Grey stands for old window contents: a pixel still grey afterwards was neither erased nor
  // drawn on.
  image.fill(kGrey);
  QPainter painter(&image);
  int result = ReplayMetaFile(file.path(), painter, size);
  // Ends painting before the image is handed back to the caller.
  painter.end();
  if (rc != nullptr) *rc = result;
  return image;
}

// The bounding box, in pixels, of the pixels that are neither white nor grey.
QRect InkBox(const QImage& image) {
  // Any other background colour would count as ink, so the tests that measure text use a white
  // one.
  QRect box;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      QRgb p = image.pixel(x, y);
      if (p != kWhite && p != kGrey) box |= QRect(x, y, 1, 1);
    }
  return box;
}

}  // namespace

TEST(Replay, LinesLandWithTheOriginAtTheBottomLeft) {
  QImage image = Replay(
      "Vantrel Capture Mono\nS=16777215,0\nM=    10,    10\nD=    30,    10\nD=    30,    40\n",
      QSize(100, 80));
  EXPECT_EQ(DevicePixel(image, 20, 10), kBlack);  // row 80 - 10
  EXPECT_EQ(DevicePixel(image, 20, 11), kWhite);
  EXPECT_EQ(DevicePixel(image, 20, 9), kWhite);
  EXPECT_EQ(DevicePixel(image, 30, 25), kBlack);  // the second line goes up the picture
  EXPECT_EQ(DevicePixel(image, 31, 25), kWhite);
  EXPECT_EQ(image.pixel(0, 0), kWhite) << "the setup record fills the whole client area";
  // In a window 80 high, y 10 is row 70 and y 40 is row 40. Both corner points belong to the box.
  EXPECT_EQ(InkBox(image), QRect(QPoint(10, 40), QPoint(30, 70)));
}

TEST(Replay, ColoursOfColourAndSingleColourPictures) {
  // Colours are decimal numbers with red in the low byte: 255 is red, 32768 (0x8000) is green at
  // 128 and 16711680 (0xFF0000) is blue.
  const std::string body =
      "S=16777215,16711680\n"               // white background, blue pen
      "M=    10,    10\nD=    50,    10\n"  // before any colour record
      "C=255         \n"
      "M=    10,    20\nD=    50,    20\n"
      "C=32768       \n"
      "D=    50,    30\n";
  QImage color = Replay("Vantrel Capture Color\n" + body, QSize(64, 48));
  EXPECT_EQ(DevicePixel(color, 30, 10), qRgb(1, 0, 0)) << "colour 1 before the first colour record";
  EXPECT_EQ(DevicePixel(color, 30, 20), qRgb(255, 0, 0));
  EXPECT_EQ(DevicePixel(color, 50, 25), qRgb(0, 128, 0));
  QImage mono = Replay("Vantrel Capture Mono\n" + body, QSize(64, 48));
  // The same records under the Mono header: the C records change nothing, and the lines keep the
  // blue pen of the S record.
  for (int y : {10, 20})
    EXPECT_EQ(DevicePixel(mono, 30, y), qRgb(0, 0, 255)) << "every line in the setup pen, y " << y;
  EXPECT_EQ(DevicePixel(mono, 50, 25), qRgb(0, 0, 255));
}

TEST(Replay, SingleColourWithoutSetupUsesTheDefaultPenOnTheOldBackground) {
  QImage image =
      Replay("Vantrel Capture Mono\nC=255\nM=     5,     5\nD=    20,     5\n", QSize(32, 32));
  EXPECT_EQ(DevicePixel(image, 10, 5), kBlack);
  EXPECT_EQ(image.pixel(0, 0), kGrey) << "nothing is erased without a setup record";
}

TEST(Replay, NothingIsDrawnWithoutAHeader) {
  // The header is matched exactly, so a small c in "capture" is enough to refuse the file, just
  // like a missing header or an empty file.
  const char* const kFiles[] = {
      "Vantrel capture Color\nS=255,0\n",
      "S=255,0\nM=1,1\nD=5,5\n",
      "",
  };
  for (const char* contents : kFiles) {
    int rc = 0;
    QImage image = Replay(contents, QSize(16, 16), &rc);
    EXPECT_EQ(rc, 1) << contents;
    // No ink rules out the coloured fill an S record would give, and the grey pixel below rules
    // out a white one.
    EXPECT_EQ(InkBox(image), QRect()) << contents;
    EXPECT_EQ(image.pixel(3, 3), kGrey) << contents;
  }
  QImage image(16, 16, QImage::Format_RGB32);
  image.fill(kGrey);
  QPainter painter(&image);
  // A file that cannot be opened gives the same result as one without a header.
  EXPECT_EQ(ReplayMetaFile("/nonexistent/qvt1.tmp", painter, image.size()), 1);
}

TEST(Replay, HeaderAndSetupOnlyGiveAnEmptyAreaInTheBackground) {
  // Starts at the opposite of the expected value, so the 0 must come from the replay.
  int rc = 1;
  QImage image = Replay("Vantrel Capture Color\nS=65280,0\n", QSize(20, 10), &rc);
  EXPECT_EQ(rc, 0);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) ASSERT_EQ(image.pixel(x, y), qRgb(0, 255, 0)) << x << "," << y;
}

TEST(Replay, TextIsDrawnAtItsPointAndTurnedByItsEscapement) {
  // The fields after T are x, y, height, width, escapement in tenths of a degree, and the face,
  // followed by a blank and the text.
  QImage level =
      Replay("Vantrel Capture Mono\nS=16777215,0\nT=    20,    60,12,7,0,Arial x=1.0000\n",
             QSize(120, 80));
  QRect box = InkBox(level);
  ASSERT_FALSE(box.isEmpty());
  EXPECT_GT(box.width(), box.height());
  EXPECT_GE(box.left(), 20);
  EXPECT_GE(box.top(), 80 - 60) << "the point is the top left of the text";
  // Glyphs need not touch the edges of their cell, so a few pixels of space are allowed at the
  // left and the top.
  EXPECT_LE(box.left(), 22);
  EXPECT_LE(box.top(), 80 - 60 + 4);

  QImage up =
      Replay("Vantrel Capture Mono\nS=16777215,0\nT=    20,    10,12,7,900,Arial x=1.0000\n",
             QSize(120, 80));
  box = InkBox(up);
  ASSERT_FALSE(box.isEmpty());
  EXPECT_GT(box.height(), box.width()) << "900 tenths of a degree read upward";
  // Text turned by 90 degrees starts at its point, row 80 - 10 = 70, and runs up from there, so
  // its ink ends at or just above that row.
  EXPECT_LE(box.bottom(), 80 - 10);
  EXPECT_GE(box.bottom(), 80 - 10 - 3);
  EXPECT_GE(box.left(), 20 - 1);

  // Black text on an opaque box of the background last filled.
  QImage boxed = Replay("Vantrel Capture Mono\nS=255,0\nT=    20,    60,12,7,0,Arial x=1.0000\n",
                        QSize(120, 80));
  EXPECT_EQ(boxed.pixel(5, 5), qRgb(255, 0, 0));
}

TEST(Replay, OutOfRangeValuesAreDrawnUnchangedWithoutHarm) {
  int rc = 1;
  // The line at y 10 starts inside the image and ends far outside, so it must still cross column
  // 20. The escapement of -36000000 tenths is exactly 10000 full turns.
  QImage image = Replay(
      "Vantrel Capture Color\nS=-1,99999999999\nC=2147483647\n"
      "M=-99999,-99999\nD=999999,999999\nM=     0,    10\nD=999999,    10\n"
      "T=999999,999999,99999999,99999999,99999999,Arial far\n"
      "T=    10,    30,-12,0,-36000000,Arial x\nT=    10,    30,0,-7,0,Arial x\n",
      QSize(40, 40), &rc);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(DevicePixel(image, 20, 10), qRgb(255, 255, 255))
      << "colour 0x7FFFFFFF: its low three bytes";
}

TEST(Replay, FontsFollowTheDescription) {
  // A positive height is the cell height; a width sets the average character width.
  for (long height : {12L, 20L, 40L}) {
    QFont font = PlotCanvas::MakeFont("Arial", height, 0);
    EXPECT_NEAR(QFontMetrics(font).height(), height, 1) << height;
  }
  QFont narrow = PlotCanvas::MakeFont("Arial", 12, 4);
  QFont wide = PlotCanvas::MakeFont("Arial", 12, 10);
  EXPECT_LT(QFontMetrics(narrow).horizontalAdvance("x=1.0000"),
            QFontMetrics(wide).horizontalAdvance("x=1.0000"));
  // The sign of the height selects the measure: 20 would be the whole cell as in the loop above,
  // while -20 sets the em to 20 pixels.
  EXPECT_EQ(PlotCanvas::MakeFont("Arial", -20, 0).pixelSize(), 20) << "a negative height is the em";
  // The bytes run blue, green, red from the top: C8 is blue, 00 green and 80 red.
  EXPECT_EQ(PlotCanvas::ToQColor(0x00C80080), QColor(0x80, 0, 0xC8));
}

// Values at the ends of their types: the font of a text record is clamped (LONG_MIN has
// no magnitude as a long), and the extent of the points is kept within what a window can
// be, whatever the coordinates.
TEST(Replay, ExtremeRecordValuesAreClamped) {
  EXPECT_EQ(PlotCanvas::MakeFont("Arial", LONG_MIN, 0).pixelSize(),
            PlotCanvas::MakeFont("Arial", -1000, 0).pixelSize());
  EXPECT_EQ(PlotCanvas::MakeFont("Arial", LONG_MAX, 0).pixelSize(),
            PlotCanvas::MakeFont("Arial", 1000, 0).pixelSize());
  EXPECT_EQ(PlotCanvas::MakeFont("Arial", 12, LONG_MIN).stretch(),
            PlotCanvas::MakeFont("Arial", 12, 1000).stretch());
  int rc = 1;
  Replay(
      "Vantrel Capture Color\n"
      "T=     0,     0,-9223372036854775808,-9223372036854775808,-9223372036854775808,A x\n"
      "T=     0,     0,9223372036854775807,9223372036854775807,9223372036854775807,A x\n",
      QSize(20, 20), &rc);
  EXPECT_EQ(rc, 0);
  ScratchFile file("qvt1.tmp");
  file.Write("Vantrel Capture Mono\nM=-99999,-99999\nD=999999,999999\nC=2147483647\n");
  EXPECT_EQ(MetaFileExtent(file.path()), QRect(QPoint(0, 0), QPoint(kMaxExtent, kMaxExtent)));
  file.Write("Vantrel Capture Mono\nC=5\nS=0,0\n");
  EXPECT_TRUE(MetaFileExtent(file.path()).isEmpty());
  // A picture of smooth lines has only sub-pixel points: rounded outwards.
  file.Write("Vantrel Capture Mono\nV=2\nm=12.05,3.00\nd=40.50,-0.07\nd=7.00,9.99\n");
  EXPECT_EQ(MetaFileExtent(file.path()), QRect(QPoint(7, 0), QPoint(41, 10)));
}

// A pen that never changes (no move, no colour record) gathers no unbounded polyline:
// the lines are drawn in polylines of a bounded length, as the SVG shows.
TEST(Replay, OneEndlessPenIsDrawnInBoundedPieces) {
  std::string plot = "Vantrel Capture Mono\nS=16777215,0\nM=     0,     0\n";
  constexpr int kDraws = 10000;
  // Going back and forth between two points makes each record a real line while the pen stays the
  // same.
  for (int i = 1; i <= kDraws; ++i) plot += i % 2 != 0 ? "D=    10,    10\n" : "D=     0,     0\n";
  ScratchFile file("qvt1.tmp");
  file.Write(plot);
  const QByteArray svg = MetaFileSvg(file.path(), QSize(20, 20));
  int pieces = 0;
  // Stepping one past each match keeps the search from finding the same path again; indexOf gives
  // -1 after the last one, which ends the loop.
  for (qsizetype at = 0; (at = svg.indexOf("<path d=", at)) >= 0; ++at) ++pieces;
  // 10000 / 4096 is 2 in whole numbers, so 2 or 3 pieces pass; a single path holding all the lines
  // would fail here.
  EXPECT_GE(pieces, kDraws / 4096);
  EXPECT_LE(pieces, kDraws / 4096 + 1);
}
