#pragma once

#include <cstdio>
#include <string>

// Writes the plot metafile: one header line, then one text line per drawing step.
// The line formats are fixed; MetaFileReader reads them back, and files written by
// earlier runs must stay readable, so change none of them:
//   header  "Vantrel Capture Color" or "Vantrel Capture Mono"
//   setup   "S=%ld,%ld"                      background colour, drawing colour
//   move    "M=%6d,%6d"                      x, y
//   draw    "D=%6d,%6d"                      x, y
//   colour  "C=%-12d"                        colour
//   text    "T=%6d,%6d,%ld,%ld,%ld,%s %s"    x, y, height, width, escapement, face, text
// Colours are 0x00BBGGRR values printed as signed decimals; coordinates are device
// points with y growing upward from the bottom of the client area.
//
// The extension for smooth lines, version 2. Its records have first characters that
// readers of the lines above skip, so such a reader still shows the rest of the picture:
//   version "V=%d"                           2: a picture of smooth lines, drawn
//                                            anti-aliased (written before the setup)
//   move    "m=<x>,<y>"                      sub-pixel point, each coordinate a decimal
//   draw    "d=<x>,<y>"                      with exactly two places ("-12.05")
// A file without a version record is of the lines above alone and is drawn as it was.
//
// Output is buffered. The first failed write (a full disk, a file-size limit) is kept:
// Close() then reports it, so a caller can tell a whole file from one cut short.
class MetaFileWriter {
 public:
  // The version of the extension that a picture of smooth lines is written in; a reader
  // draws smooth lines from this version on.
  static constexpr int kSmoothVersion = 2;

  MetaFileWriter() = default;
  MetaFileWriter(const MetaFileWriter&) = delete;
  MetaFileWriter& operator=(const MetaFileWriter&) = delete;
  ~MetaFileWriter();

  // Creates or truncates the file at path for reading and writing (the "w+" of the
  // C library), with mode 0600 for a new file. Refuses to follow a link at path.
  // Returns 0 when open, 1 when the file cannot be opened (nothing is then written;
  // Error() gives the reason). A file that is already open is closed first.
  int Open(const std::string& path);
  bool IsOpen() const { return File != nullptr; }
  // Flushes and closes. Returns 0 when every record since Open reached the file and it
  // closed cleanly; 1 otherwise (Error() says why), and 1 when the file was never opened.
  int Close();
  // The errno of the first failure since Open (0 when none).
  int Error() const { return FirstError; }

  // Each does nothing when the file is not open.
  void WriteHeader(bool colorPicture);
  void WriteSetup(long backColor, long drawColor);
  void WriteMove(int x, int y);
  void WriteDraw(int x, int y);
  void WriteColor(int color);
  // The extension (see above). Sub-pixel coordinates are given in hundredths of a unit.
  void WriteVersion(int version);
  void WriteMoveHundredths(long long x, long long y);
  void WriteDrawHundredths(long long x, long long y);
  // The face name and the text are written as they are; a reader takes each back as
  // one word, so a blank in either does not survive the round trip.
  void WriteText(int x, int y, long height, long width, long escapement, const std::string& face,
                 const std::string& text);

 private:
  // Keeps the first failure of a write that returned a negative count.
  void Check(int written);

  std::FILE* File = nullptr;
  int FirstError = 0;
};
