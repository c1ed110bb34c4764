/*
 * Encodes small drawn images with EncodePng and decodes them again with Qt, comparing the colour
 * of each pixel. LineArt uses few colours and Gradient many, so they lead the encoder to its
 * palette and its RGB output, which ColorType reads from the encoded bytes. Further tests compare
 * the bytes across thread counts and pass a null image.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>
#include <QPainter>

#include <string>

#include "view/png_encoder.h"

namespace {

// Line art: white, black lines, a few stripe colours.
QImage LineArt(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  // With k stepping by 7, k % 3 is zero at 0, 21, 42 and so on, so every third line is orange.
  for (int k = 0; k < w + h; k += 7) {
    p.setPen(k % 3 == 0 ? QColor(255, 128, 0) : Qt::black);
    p.drawLine(k, 0, 0, k);
  }
  p.setPen(QColor(0, 160, 0));
  p.drawEllipse(QRectF(w * 0.2, h * 0.2, w * 0.5, h * 0.5));
  return image;
}

// Every pixel a colour of its own.
QImage Gradient(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.setPixel(x, y, qRgb(x * 7 % 256, y * 5 % 256, (x + y) % 256));
  return image;
}

// 3 for a palette, 2 for RGB: the colour type byte of the header chunk.
int ColorType(const std::string& png) { return png.size() > 25 ? png[25] : -1; }

void ExpectSamePixels(const QImage& original, const std::string& png, const char* what) {
  QImage decoded;
  ASSERT_TRUE(
      decoded.loadFromData(QByteArray(png.data(), static_cast<qsizetype>(png.size())), "PNG"))
      << what;
  // Both sides become RGB32 so that sources in other formats, such as premultiplied or 16-bit, are
  // compared by colour and not by memory layout.
  const QImage a = original.convertToFormat(QImage::Format_RGB32);
  const QImage b = decoded.convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(a.size(), b.size()) << what;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      ASSERT_EQ(a.pixel(x, y) & 0xFFFFFFu, b.pixel(x, y) & 0xFFFFFFu)
          << what << " at " << x << "," << y;
}

TEST(PngEncoder, DecodesToTheSamePixels) {
  QImage white(1, 1, QImage::Format_RGB32);
  white.fill(Qt::white);
  // The heights 3 * kPngStripRows + 5 and kPngStripRows + 1 run past a multiple of the strip
  // height, so rows on both sides of a strip boundary are compared.
  const struct {
    const char* what;
    QImage image;
    int colorType;
  } cases[] = {
      {"one pixel", white, 3},
      {"one row", LineArt(300, 1), 3},
      {"line art across strips", LineArt(257, 3 * kPngStripRows + 5), 3},
      {"many colours", Gradient(300, kPngStripRows + 1), 2},
      {"premultiplied alpha", LineArt(64, 40).convertToFormat(QImage::Format_ARGB32_Premultiplied),
       3},
      {"16-bit format", Gradient(90, 70).convertToFormat(QImage::Format_RGB16), 2},
  };
  for (const auto& c : cases) {
    const std::string png = EncodePng(c.image, 3);
    ASSERT_FALSE(png.empty()) << c.what;
    EXPECT_EQ(ColorType(png), c.colorType) << c.what;
    ExpectSamePixels(c.image, png, c.what);
  }
}

TEST(PngEncoder, SameBytesForEveryThreadCount) {
  for (const QImage& image : {LineArt(640, 481), Gradient(200, 130)}) {
    const std::string one = EncodePng(image, 1);
    for (unsigned threads : {2u, 3u, 16u, 0u}) EXPECT_EQ(EncodePng(image, threads), one) << threads;
  }
}

TEST(PngEncoder, NullImageGivesNothing) { EXPECT_TRUE(EncodePng(QImage(), 2).empty()); }

}  // namespace
