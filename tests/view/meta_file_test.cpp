#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "view/meta_file_reader.h"
#include "view/meta_file_writer.h"
#include "view_test_support.h"

namespace {

std::string Describe(const MetaRecord& r) {
  char out[300];
  if (r.Kind == 'm' || r.Kind == 'd') {
    std::snprintf(out, sizeof out, "%c %lld,%lld", r.Kind, r.XH, r.YH);
    return out;
  }
  if (r.Kind == 'V') {
    std::snprintf(out, sizeof out, "V %d", r.Version);
    return out;
  }
  std::snprintf(out, sizeof out,
                "%c x=%d y=%d back=%ld draw=%ld color=%d h=%ld w=%ld esc=%ld face=[%s] text=[%s]",
                r.Kind, r.X, r.Y, r.BackColor, r.DrawColor, r.Color, r.Height, r.Width,
                r.Escapement, r.Face.c_str(), r.Text.c_str());
  return out;
}

// The records of a file made of a header and the given lines.
std::vector<std::string> RecordsOf(const std::string& lines, bool* color = nullptr) {
  ScratchFile file("qvt1.tmp");
  file.Write(lines);
  std::vector<std::string> out;
  for (const MetaRecord& r : ReadAll(file.path(), color)) out.push_back(Describe(r));
  return out;
}

}  // namespace

TEST(MetaFile, WritesTheExactLineFormats) {
  ScratchFile file("qvt1.tmp");
  MetaFileWriter writer;
  ASSERT_EQ(writer.Open(file.path()), 0);
  writer.WriteHeader(true);
  writer.WriteSetup(16777215, 255);
  writer.WriteMove(12, -5);
  writer.WriteDraw(999999, -99999);
  writer.WriteColor(33023);
  writer.WriteColor(-1);
  writer.WriteText(100, 7, 12, 7, 3600, "Arial", "y=2.5000  ");
  writer.Close();
  EXPECT_EQ(file.Read(),
            "Vantrel Capture Color\n"
            "S=16777215,255\n"
            "M=    12,    -5\n"
            "D=999999,-99999\n"
            "C=33023       \n"
            "C=-1          \n"
            "T=   100,     7,12,7,3600,Arial y=2.5000  \n");
  ASSERT_EQ(writer.Open(file.path()), 0);  // a second plot truncates
  writer.WriteHeader(false);
  writer.Close();
  EXPECT_EQ(file.Read(), "Vantrel Capture Mono\n");
}

TEST(MetaFile, TheExtensionForSmoothLines) {
  ScratchFile file("qvt1.tmp");
  MetaFileWriter writer;
  ASSERT_EQ(writer.Open(file.path()), 0);
  writer.WriteHeader(false);
  writer.WriteVersion(MetaFileWriter::kSmoothVersion);
  writer.WriteMoveHundredths(1205, -7);
  writer.WriteDrawHundredths(-100, 0);
  writer.WriteDrawHundredths(1000000000000LL, -1000000000000LL);
  writer.Close();
  EXPECT_EQ(file.Read(),
            "Vantrel Capture Mono\nV=2\nm=12.05,-0.07\nd=-1.00,0.00\n"
            "d=10000000000.00,-10000000000.00\n");
  const std::vector<std::string> want = {"V 2", "m 1205,-7", "d -100,0",
                                         "d 1000000000000,-1000000000000"};
  EXPECT_EQ(RecordsOf(file.Read()), want) << "read back as written";
}

TEST(MetaFile, NumbersAsPrintfFormatsThem) {
  // The writer formats move, draw and colour records itself: every width and sign as
  // "%6d" and "%-12d" give them.
  const int kValues[] = {0,         1,         -1,         9,       -9,      12345,      -12345,
                         99999,     -99999,    100000,     999999,  -100000, 1000000,    -1000000,
                         123456789, -12345678, 2000000000, INT_MAX, INT_MIN, INT_MIN + 1};
  ScratchFile file("qvt1.tmp");
  MetaFileWriter writer;
  ASSERT_EQ(writer.Open(file.path()), 0);
  std::string expected;
  char line[64];
  for (int x : kValues) {
    for (int y : {0, -7, x}) {
      writer.WriteMove(x, y);
      writer.WriteDraw(y, x);
      std::snprintf(line, sizeof line, "M=%6d,%6d\nD=%6d,%6d\n", x, y, y, x);
      expected += line;
    }
    writer.WriteColor(x);
    std::snprintf(line, sizeof line, "C=%-12d\n", x);
    expected += line;
  }
  writer.Close();
  EXPECT_EQ(file.Read(), expected);
}

TEST(MetaFile, RoundTripOfEveryRecordKind) {
  ScratchFile file("qvt1.tmp");
  MetaFileWriter writer;
  ASSERT_EQ(writer.Open(file.path()), 0);
  writer.WriteHeader(false);
  writer.WriteSetup(0x00FFFFFF, 0x00C80000);
  writer.WriteMove(-99999, 0);
  writer.WriteDraw(999999, 480);
  writer.WriteColor(0x0000A000);
  writer.WriteColor(INT_MIN);
  writer.WriteText(-3, 640, 12, 7, -450, "Arial", "x=-10.0000");
  writer.Close();
  bool color = true;
  std::vector<std::string> got;
  for (const MetaRecord& r : ReadAll(file.path(), &color)) got.push_back(Describe(r));
  EXPECT_FALSE(color);
  const std::vector<std::string> want = {
      "S x=0 y=0 back=16777215 draw=13107200 color=0 h=0 w=0 esc=0 face=[] text=[]",
      "M x=-99999 y=0 back=0 draw=0 color=0 h=0 w=0 esc=0 face=[] text=[]",
      "D x=999999 y=480 back=0 draw=0 color=0 h=0 w=0 esc=0 face=[] text=[]",
      "C x=0 y=0 back=0 draw=0 color=40960 h=0 w=0 esc=0 face=[] text=[]",
      "C x=0 y=0 back=0 draw=0 color=-2147483648 h=0 w=0 esc=0 face=[] text=[]",
      "T x=-3 y=640 back=0 draw=0 color=0 h=12 w=7 esc=-450 face=[Arial] text=[x=-10.0000]",
  };
  EXPECT_EQ(got, want);
}

TEST(MetaFile, UnopenablePathsWriteNothing) {
  ScratchFile target("real.tmp");
  target.Write("keep me\n");
  ScratchFile link("qvt1.tmp");
  ASSERT_EQ(symlink(target.path().c_str(), link.path().c_str()), 0);
  MetaFileWriter writer;
  EXPECT_EQ(writer.Open(link.path()), 1) << "a planted link must not be followed";
  EXPECT_EQ(writer.Open("/nonexistent/folder/qvt1.tmp"), 1);
  EXPECT_FALSE(writer.IsOpen());
  writer.WriteHeader(true);  // harmless when not open
  EXPECT_EQ(target.Read(), "keep me\n");
}

struct HeaderCase {
  const char* line;
  bool accepted;
  bool color;
};
const HeaderCase kHeaders[] = {
    {"Vantrel Capture Color\n", true, true},
    {"Vantrel Capture Mono\n", true, false},
    {"Vantrel Capture Colorful\n", true, true},  // five characters are compared
    {"Vantrel Capture Colo\n", true, false},
    {"Vantrel Capture\n", true, false},
    {"Vantrel CaptureXColor\n", true, true},  // the sixteenth character is not examined
    {"Vantrel Capture color\n", true, false},
    {"Vantrel capture Color\n", false, false},  // case-sensitive
    {"Vantrel Captur\n", false, false},
    {" Vantrel Capture Color\n", false, false},
    {"", false, false},
};

TEST(MetaFile, HeaderRules) {
  for (const HeaderCase& c : kHeaders) {
    bool color = false;
    EXPECT_EQ(MetaFileReader::IsHeader(c.line, &color), c.accepted) << c.line;
    if (c.accepted) {
      EXPECT_EQ(color, c.color) << c.line;
    }
    ScratchFile file("qvt1.tmp");
    file.Write(std::string(c.line) + "S=1,2\n");
    EXPECT_EQ(ReadAll(file.path()).size(), c.accepted ? 1u : 0u) << "file with header " << c.line;
  }
  EXPECT_TRUE(ReadAll("/nonexistent/qvt1.tmp").empty());
}

struct LineCase {
  const char* line;
  const char* record;  // nullptr: the line is skipped
};
const LineCase kLines[] = {
    {"M=    12,    34\n", "M x=12 y=34 back=0 draw=0 color=0 h=0 w=0 esc=0 face=[] text=[]"},
    {"Dx5,6\n",
     "D x=5 y=6 back=0 draw=0 color=0 h=0 w=0 esc=0 face=[] text=[]"},  // '=' not examined
    {"M=-99999,999999\n",
     "M x=-99999 y=999999 back=0 draw=0 color=0 h=0 w=0 esc=0 face=[] text=[]"},
    {"M=1234567,     5\n", nullptr},  // six columns: the scan stops inside the number
    {"D=-123456,     5\n", nullptr},
    {"M=    12, 34\n", "M x=12 y=34 back=0 draw=0 color=0 h=0 w=0 esc=0 face=[] text=[]"},
    {"M=    12 ,34\n", nullptr},  // a blank before the comma does not match it
    {"M=    12\n", nullptr},      // only some fields: skipped
    {"M=\n", nullptr},            // the scan reaches the end before its first field
    {"M\n", nullptr},
    {"\n", nullptr},
    {"s=1,2\n", nullptr},  // kinds are upper case, but for the extension's m and d
    {" M=1,2\n", nullptr},
    {"X=1,2\n", nullptr},
    // The extension for smooth lines: hundredths, at most two places.
    {"V=2\n", "V 2"},
    {"m=12.05,-3.5\n", "m 1205,-350"},
    {"d=-0.07,480\n", "d -7,48000"},
    {"d= 1.5, 2.25\r\n", "d 150,225"},
    {"m=99999999999999999,-1e5\n", nullptr},             // no exponents
    {"m=99999999999999999,1\n", "m 1000000000000,100"},  // held at 10^12 hundredths
    {"m=1.234,2\n", nullptr},                            // three places
    {"m=1,2,3\n", nullptr},
    {"m=,2\n", nullptr},
    {"d=1;2\n", nullptr},
    {"C=33023       \n", "C x=0 y=0 back=0 draw=0 color=33023 h=0 w=0 esc=0 face=[] text=[]"},
    {"C=+7\n", "C x=0 y=0 back=0 draw=0 color=7 h=0 w=0 esc=0 face=[] text=[]"},
    {"C=abc\n", nullptr},
    {"C=-\n", nullptr},
    {"C=4294967297\n",
     "C x=0 y=0 back=0 draw=0 color=1 h=0 w=0 esc=0 face=[] text=[]"},  // as the C library stores
                                                                        // it
    {"S=99999999999999999999999,-99999999999999999999999\n",
     "S x=0 y=0 back=9223372036854775807 draw=-9223372036854775808 color=0 h=0 w=0 esc=0 face=[] "
     "text=[]"},
    {"S=16777215\n", nullptr},
    {"T=   100,     7,12,7,0,Arial y=2.5000  \n",
     "T x=100 y=7 back=0 draw=0 color=0 h=12 w=7 esc=0 face=[Arial] text=[y=2.5000]"},  // trailing
                                                                                        // blanks go
    {"T=     1,     2,12,7,0,Arial two words\n",
     "T x=1 y=2 back=0 draw=0 color=0 h=12 w=7 esc=0 face=[Arial] text=[two]"},
    {"T=     1,     2,12,7,0,Times New Roman x=1\n",  // a face with blanks breaks the text's scan
     "T x=1 y=2 back=0 draw=0 color=0 h=12 w=7 esc=0 face=[Times] text=[New]"},
    {"T=     1,     2,12,7,0,Arial \n", nullptr},  // no text: not every field converts
    {"T=     1,     2,12,7,0,Arial\n", nullptr},
};

TEST(MetaFile, ReadingRulesForOneLine) {
  for (const LineCase& c : kLines) {
    auto got = RecordsOf(std::string("Vantrel Capture Color\n") + c.line);
    if (c.record == nullptr) {
      EXPECT_TRUE(got.empty()) << c.line;
    } else {
      ASSERT_EQ(got.size(), 1u) << c.line;
      EXPECT_EQ(got[0], c.record) << c.line;
    }
  }
}

TEST(MetaFile, LongLinesAreReadInPiecesOf98) {
  // 98 characters with the newline fit one read; at 99 the newline is a piece of its own.
  std::string fits = "T=     1,     2,12,7,0,Arial ";
  fits += std::string(97 - fits.size(), 'a');
  ASSERT_EQ(fits.size() + 1, 98u);
  auto got = RecordsOf("Vantrel Capture Mono\n" + fits + "\n");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].substr(got[0].find("text=[") + 6).size(), fits.size() - 29 + 1);

  // The 99th character starts a piece that is read as a record of its own kind.
  std::string longer = "T=     1,     2,12,7,0,Arial ";
  longer += std::string(98 - longer.size(), 'b');
  longer += "D=    5,    6";
  got = RecordsOf("Vantrel Capture Mono\n" + longer + "\nM=3,4\n");
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].substr(0, 1), "T");
  EXPECT_NE(got[0].find("text=[" + std::string(98 - 29, 'b') + "]"), std::string::npos) << got[0];
  EXPECT_EQ(got[1], "D x=5 y=6 back=0 draw=0 color=0 h=0 w=0 esc=0 face=[] text=[]");
  EXPECT_EQ(got[2], "M x=3 y=4 back=0 draw=0 color=0 h=0 w=0 esc=0 face=[] text=[]");

  // A long header line: its rest is a line of its own, and a skipped one here.
  got = RecordsOf("Vantrel Capture Color" + std::string(200, ' ') + "\nC=5\n");
  EXPECT_EQ(got.size(), 1u);
}

TEST(MetaFile, ZeroBytesAndCarriageReturnsDoNotBreakReading) {
  std::string lines = "Vantrel Capture Color\r\nM=1,2\r\n";
  lines += std::string("D=3,4\0garbage\n", 14);
  lines += "C=9\n";
  auto got = RecordsOf(lines);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[1], "D x=3 y=4 back=0 draw=0 color=0 h=0 w=0 esc=0 face=[] text=[]");
}

namespace {

// A private folder for the special files of one test, removed with everything in it.
class ScratchFolder {
 public:
  ScratchFolder() {
    char pattern[] = "/tmp/orvane-view-test-XXXXXX";
    Folder = mkdtemp(pattern);
  }
  ~ScratchFolder() { std::filesystem::remove_all(Folder); }
  std::string operator/(const std::string& name) const { return Folder + "/" + name; }

 private:
  std::string Folder;
};

void WriteBytes(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// What is not a regular plot file is refused at once, without blocking in open() (a FIFO
// with no writer) and without reading it; a file above the size limit is refused with
// the limit named. The program's own metafiles (no limit) open whatever their size.
TEST(MetaFile, OnlyRegularFilesOfBoundedSizeOpen) {
  ScratchFolder dir;
  const std::string fifo = dir / "pipe.orvplot";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string socketPath = dir / "socket.orvplot";
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
  ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  const std::string big = dir / "big.orvplot";
  WriteBytes(big, "Vantrel Capture Mono\n");
  ASSERT_EQ(::truncate(big.c_str(), kMaxPlotFileBytes + 1), 0);  // sparse: no disk used
  const std::string fits = dir / "fits.orvplot";
  WriteBytes(fits, "Vantrel Capture Mono\n");
  ASSERT_EQ(::truncate(fits.c_str(), kMaxPlotFileBytes), 0);

  struct Case {
    std::string path;
    std::string problem;  // "" when it opens
  };
  const Case cases[] = {
      {fifo, fifo + " is a FIFO (named pipe), not a plot file."},
      {socketPath, socketPath + " is a socket, not a plot file."},
      {"/dev/null", "/dev/null is a device, not a plot file."},
      {dir / "", dir / "" + " is a folder, not a plot file."},
      {dir / "none", dir / "none" + " cannot be opened: No such file or directory."},
      {big, big + " is larger than 256 MiB, the largest plot file Orvane opens."},
      {fits, ""},
  };
  for (const Case& c : cases) {
    MetaFileReader reader;
    EXPECT_EQ(reader.Open(c.path, kMaxPlotFileBytes), c.problem.empty() ? 0 : 1) << c.path;
    EXPECT_EQ(reader.Problem(), c.problem);
    if (!c.problem.empty()) {
      EXPECT_EQ(CopyPlotFile(c.path, dir / "copy"), c.problem) << c.path;
    }
  }
  MetaFileReader own;
  EXPECT_EQ(own.Open(big), 0) << "no limit for the program's own files";
  // A FIFO with a writer is refused as well, and the writer is never read from.
  const int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::write(writer, "Vantrel Capture Mono\n", 21), 21);
  MetaFileReader reader;
  EXPECT_EQ(reader.Open(fifo), 1);
  ::close(writer);
  ::close(sock);
}

// The copy a view replays: whole, piece by piece, under any file name (UTF-8 or not);
// refused unless it starts with a header; stopped on request; and on any failure the
// copy's target keeps what it held.
TEST(MetaFile, CopyPlotFileIsWholeOrNothing) {
  ScratchFolder dir;
  std::string plot = "Vantrel Capture Color\nS=16777215,0\n";
  while (plot.size() < 3u << 20) plot += "M=    10,    10\nD=   200,   100\n";  // several pieces
  const std::string name = dir / "plot-\xff\xfe.orvplot";  // Latin-1, not UTF-8
  WriteBytes(name, plot);
  const std::string target = dir / "qvt1.tmp";
  WriteBytes(target, "before");
  EXPECT_EQ(CopyPlotFile(name, target), "");
  EXPECT_EQ(ReadBytes(target), plot);

  WriteBytes(target, "before");
  const std::string text = dir / "notes.txt";
  WriteBytes(text, "my notes\n");
  EXPECT_EQ(CopyPlotFile(text, target), text + " cannot be read or is no plot metafile.");
  EXPECT_EQ(ReadBytes(target), "before");
  int asked = 0;
  EXPECT_EQ(CopyPlotFile(name, target, [&] { return ++asked == 2; }), kPlotFileCopyStopped);
  EXPECT_EQ(ReadBytes(target), "before");
  // Nothing of the refused and stopped copies is left beside the target.
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir / ""))
    left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"notes.txt", "plot-\xff\xfe.orvplot", "qvt1.tmp"}));
}
