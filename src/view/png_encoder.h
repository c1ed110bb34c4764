#pragma once

#include <string>

class QImage;

// A PNG encoder made for plot pictures: large areas of one colour, thin lines, few
// colours. Lossless: the file decodes to exactly the pixels of the image (alpha is
// dropped; a plot picture is opaque).
//
// - A picture of at most 256 colours is written with a palette (colour type 3, the
//   colours in the order they first appear, rows top to bottom), any other as 8-bit RGB
//   (colour type 2) with the Up filter.
// - The rows are deflated in strips of kPngStripRows, each strip by one thread with
//   zlib's run-length strategy, ended by a sync flush, and the strips joined in order into
//   one zlib stream (one IDAT chunk per strip; the Adler-32 of the stream combined from
//   the strips'). The strips are the same whatever the threads, so the bytes of the file
//   are the same for every thread count.
//
// threads: 0 one per core. Returns the bytes of the file, or "" when the image is null or
// memory runs out.
std::string EncodePng(const QImage& image, unsigned threads = 0);

// Rows per strip: small enough for every core to have strips of a 1080-row picture, large
// enough that a strip's sync flush (a few bytes) and chunk header cost nothing.
inline constexpr int kPngStripRows = 32;
