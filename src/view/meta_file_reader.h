#pragma once

#include <cstdio>
#include <string>

// One record of the plot metafile, as MetaFileReader scanned it.
struct MetaRecord {
  // 'S' setup, 'M' move, 'D' draw, 'C' colour, 'T' text; of the extension for smooth
  // lines 'V' version, 'm' sub-pixel move, 'd' sub-pixel draw.
  char Kind = 0;
  int X = 0, Y = 0;                            // M, D, T
  long long XH = 0, YH = 0;                    // m, d: hundredths of a device unit
  int Version = 0;                             // V
  long BackColor = 0, DrawColor = 0;           // S
  int Color = 0;                               // C
  long Height = 0, Width = 0, Escapement = 0;  // T: font height and width, tenths of a degree
  std::string Face, Text;                      // T: one word each
};

// Reads a plot metafile (see MetaFileWriter for the formats) with the reading rules
// that every reader of the format follows, so that old files replay the same way:
//  - lines go into a 100-character buffer cleared before each read; one read takes at
//    most 98 characters, the newline included, so a longer line is read in pieces and
//    each further piece counts as a line of its own;
//  - the first line is a header when its first 15 characters are exactly
//    "Vantrel Capture"; the picture is a colour picture when the five characters after
//    the sixteenth are "Color" (so "Colorful" counts), otherwise single-colour;
//  - the first character alone picks the record kind (the '=' is not examined) and the
//    fields are scanned from the third character with "%ld,%ld" (S), "%6d,%6d" (M, D),
//    "%d" (C) and "%6d,%6d,%ld,%ld,%ld,%s %s" (T), with the C library's scanf rules
//    (blanks before a number are skipped and do not count toward its width);
//  - the extension for smooth lines (see MetaFileWriter): "V=%d", and "m=" and "d="
//    each with two decimals of at most two places, separated by a comma (a coordinate
//    beyond +-10^12 hundredths is held there);
//  - a line with another first character, an empty line, and a line whose scan does
//    not convert every field of its kind are skipped. ("M=1234567,5" thus is skipped:
//    the six-column scan stops inside the number and the comma does not match.)
class MetaFileReader {
 public:
  static constexpr int kBufferSize = 100;  // the line buffer
  static constexpr int kReadLimit = 98;    // characters one read takes, newline included
  static constexpr long long kMaxHundredths = 1000000000000LL;  // +-10^10 device units

  MetaFileReader() = default;
  MetaFileReader(const MetaFileReader&) = delete;
  MetaFileReader& operator=(const MetaFileReader&) = delete;
  ~MetaFileReader();

  // Opens the file in text mode and reads its header line. Returns 0 when the header
  // is accepted; 1 (with the file closed) when the file cannot be opened or its first
  // line is not a header. Then every record is to be ignored.
  int Open(const std::string& path);
  void Close();
  bool ColorPicture() const { return Color; }

  // Reads up to the next record that scans, skipping the lines that do not. Returns
  // false at the end of the file (or when not open).
  bool Next(MetaRecord& record);

  // The rules for one line (the contents of the buffer, zero-terminated), for tests
  // and for readers of other sources. IsHeader sets *colorPicture when it accepts.
  static bool IsHeader(const char* line, bool* colorPicture);
  static bool ParseLine(const char* line, MetaRecord& record);

 private:
  // Reads one piece into Buffer; false at end of file.
  bool ReadPiece();

  std::FILE* File = nullptr;
  bool Color = false;
  char Buffer[kBufferSize] = {};
};
