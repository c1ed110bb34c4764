#pragma once

#include <cstdio>
#include <functional>
#include <string>

// The largest plot file that is opened for the user (Ctrl+O, `orvane FILE`,
// `orvane-render --replay`); the program's own metafiles have no limit.
inline constexpr long long kMaxPlotFileBytes = 256LL << 20;
inline constexpr const char* kMaxPlotFileSize = "256 MiB";

// Opens path for reading without blocking and without touching anything that is not a
// regular file: a FIFO (with or without a writer), a device, a socket or a folder is
// refused before it is opened, and once more by its descriptor should the path have been
// replaced in between. With maxBytes > 0 a larger file is refused too. Returns the
// descriptor (blocking reads, close-on-exec), or -1 with problem set, e.g.
//   "/tmp/p is a FIFO (named pipe), not a plot file."
//   "/tmp/big.orvplot is larger than 256 MiB, the largest plot file Orvane opens."
//   "/tmp/x cannot be opened: Permission denied."
int OpenPlotFile(const std::string& path, long long maxBytes, std::string& problem);

// Copies the plot file at from (opened as OpenPlotFile does, at most kMaxPlotFileBytes,
// and refused unless its first line is a metafile header) to a new private file at to
// (mode 0600, never through a link), piece by piece: memory does not grow with the file.
// The copy is made beside to and renamed over it when whole. Returns "" when copied; else
// the message for the user, and to is as it was.
// stopRequested, asked between pieces, ends the copy with kPlotFileCopyStopped; copied,
// when given, is told the bytes copied so far after each piece.
inline constexpr const char* kPlotFileCopyStopped = "stopped";
std::string CopyPlotFile(const std::string& from, const std::string& to,
                         const std::function<bool()>& stopRequested = {},
                         const std::function<void(long long)>& copied = {});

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

  // Opens the file with OpenPlotFile (maxBytes 0: any size) and reads its header line.
  // Returns 0 when the header is accepted; 1 (with the file closed) when the file cannot
  // be opened or its first line is not a header, and Problem() says which ("/x cannot
  // be read or is no plot metafile." for the header). Then every record is to be ignored.
  int Open(const std::string& path, long long maxBytes = 0);
  void Close();
  const std::string& Problem() const { return OpenProblem; }
  bool ColorPicture() const { return Color; }

  // Reads up to the next record that scans, skipping the lines that do not. Returns
  // false at the end of the file (or when not open).
  bool Next(MetaRecord& record);
  // Bytes of the file read so far (0 when not open), for progress.
  long long Position() const;

  // The rules for one line (the contents of the buffer, zero-terminated), for tests
  // and for readers of other sources. IsHeader sets *colorPicture when it accepts.
  static bool IsHeader(const char* line, bool* colorPicture);
  static bool ParseLine(const char* line, MetaRecord& record);

 private:
  // Reads one piece into Buffer; false at end of file.
  bool ReadPiece();

  std::FILE* File = nullptr;
  bool Color = false;
  std::string OpenProblem;
  char Buffer[kBufferSize] = {};
};
