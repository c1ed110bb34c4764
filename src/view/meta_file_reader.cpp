#include "view/meta_file_reader.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// A small scanner with the C library's scanf semantics for the few directives the
// record formats use. Written out instead of calling sscanf because a number that
// overflows its type is undefined behaviour there; here it saturates as strtol does
// and, for an int field, wraps as the library's conversion to int does.
class FieldScanner {
 public:
  explicit FieldScanner(const char* text) : At(text) {}

  // Conversions done so far, or -1 when the input ended before the first one (scanf's
  // EOF). Failed is set once a directive did not match.
  int Converted() const { return Count == 0 && InputEnded ? -1 : Count; }
  bool Failed() const { return Stopped; }

  // %d / %ld, at most width characters (0: no limit), not counting the blanks skipped
  // before the number.
  void Number(long& out, int width = 0) {
    if (Stopped) return;
    SkipBlanks();
    if (*At == '\0') return Stop(true);
    const char* p = At;
    int left = width > 0 ? width : INT_MAX;
    bool negative = false;
    if ((*p == '+' || *p == '-') && left > 0) {
      negative = *p == '-';
      ++p;
      --left;
    }
    if (left == 0 || !std::isdigit(static_cast<unsigned char>(*p))) return Stop(*p == '\0');
    unsigned long long magnitude = 0;
    bool overflow = false;
    while (left > 0 && std::isdigit(static_cast<unsigned char>(*p))) {
      if (!overflow) {
        // Checked before the step so the unsigned value itself never wraps.
        if (magnitude > (ULLONG_MAX - 9) / 10) {
          overflow = true;
        } else {
          magnitude = magnitude * 10 + static_cast<unsigned>(*p - '0');
          if (magnitude > static_cast<unsigned long long>(LONG_MAX) + 1) overflow = true;
        }
      }
      ++p;
      --left;
    }
    if (negative)
      out = overflow || magnitude > static_cast<unsigned long long>(LONG_MAX) + 1
                ? LONG_MIN
                : static_cast<long>(0ULL - magnitude);
    else
      out = overflow || magnitude > static_cast<unsigned long long>(LONG_MAX)
                ? LONG_MAX
                : static_cast<long>(magnitude);
    At = p;
    ++Count;
  }
  void Int(int& out, int width = 0) {
    long value = 0;
    int before = Count;
    Number(value, width);
    // Modular, as the library's store of a long into an int.
    if (Count > before) out = static_cast<int>(static_cast<unsigned long>(value));
  }
  // %s: one word, at most kBufferSize - 1 characters (the line buffer is no longer).
  void Word(std::string& out) {
    if (Stopped) return;
    SkipBlanks();
    if (*At == '\0') return Stop(true);
    const char* p = At;
    while (*p != '\0' && !std::isspace(static_cast<unsigned char>(*p))) ++p;
    out.assign(At, p);
    At = p;
    ++Count;
  }
  // A literal character of the format: must be the very next input character.
  void Literal(char c) {
    if (Stopped) return;
    if (*At == c) {
      ++At;
      return;
    }
    Stop(*At == '\0');
  }
  // A blank in the format: any number of blanks, none included.
  void Blanks() {
    if (!Stopped) SkipBlanks();
  }

 private:
  void SkipBlanks() {
    while (*At != '\0' && std::isspace(static_cast<unsigned char>(*At))) ++At;
  }
  void Stop(bool endOfInput) {
    Stopped = true;
    InputEnded = endOfInput;
  }

  const char* At;
  int Count = 0;
  bool Stopped = false;
  bool InputEnded = false;
};

// A decimal of the extension: [blanks][+-]digits[.digits], at most two places, into
// hundredths, held at +-kMaxHundredths. Returns the character after it, or null when
// there is no number there.
const char* Hundredths(const char* p, long long& out) {
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (!std::isdigit(static_cast<unsigned char>(*p))) return nullptr;
  constexpr long long kMax = MetaFileReader::kMaxHundredths;
  long long whole = 0;
  for (; std::isdigit(static_cast<unsigned char>(*p)); ++p)
    if (whole <= kMax) whole = whole * 10 + (*p - '0');
  long long fraction = 0;
  if (*p == '.') {
    ++p;
    int places = 0;
    for (; std::isdigit(static_cast<unsigned char>(*p)); ++p, ++places) {
      if (places >= 2) return nullptr;
      fraction = fraction * 10 + (*p - '0');
    }
    if (places == 1) fraction *= 10;
  }
  long long value = whole > kMax / 100 ? kMax : std::min(kMax, whole * 100 + fraction);
  out = negative ? -value : value;
  return p;
}

}  // namespace

namespace {

const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "is a folder";
  if (S_ISFIFO(mode)) return "is a FIFO (named pipe)";
  if (S_ISSOCK(mode)) return "is a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device";
  return "is not a regular file";
}

// "" when st is a regular file of at most maxBytes (maxBytes > 0), else why not.
std::string Refusal(const std::string& path, const struct stat& st, long long maxBytes) {
  if (!S_ISREG(st.st_mode)) return path + " " + KindOf(st.st_mode) + ", not a plot file.";
  if (maxBytes > 0 && static_cast<long long>(st.st_size) > maxBytes)
    return path + " is larger than " + kMaxPlotFileSize + ", the largest plot file Orvane opens.";
  return "";
}

}  // namespace

int OpenPlotFile(const std::string& path, long long maxBytes, std::string& problem) {
  problem.clear();
  struct stat st {};
  // Looked at before opening: opening a FIFO waits for a writer, and opening a device can
  // do things (rewind a tape, block on a modem line).
  if (::stat(path.c_str(), &st) != 0) {
    problem = path + " cannot be opened: " + std::strerror(errno) + ".";
    return -1;
  }
  if (problem = Refusal(path, st, maxBytes); !problem.empty()) return -1;
  // O_NONBLOCK: should the path be a FIFO by now, the open returns at once; fstat then
  // refuses it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    problem = path + " cannot be opened: " + std::strerror(errno) + ".";
    return -1;
  }
  if (::fstat(fd, &st) != 0 || !(problem = Refusal(path, st, maxBytes)).empty()) {
    if (problem.empty()) problem = path + " cannot be opened: " + std::strerror(errno) + ".";
    ::close(fd);
    return -1;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags != -1) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

std::string CopyPlotFile(const std::string& from, const std::string& to,
                         const std::function<bool()>& stopRequested,
                         const std::function<void(long long)>& copiedSoFar) {
  std::string problem;
  const int in = OpenPlotFile(from, kMaxPlotFileBytes, problem);
  if (in < 0) return problem;
  // Written beside it (a name made exclusively, mode 0600) and renamed over it when
  // whole: a failure leaves to as it was.
  std::string part = to + ".XXXXXX";
  const int out = ::mkostemp(part.data(), O_CLOEXEC);
  if (out < 0) {
    problem = "Cannot write " + to + ": " + std::strerror(errno);
    ::close(in);
    return problem;
  }
  static constexpr std::size_t kPiece = 1 << 20;
  std::vector<char> piece(kPiece);
  long long copied = 0;
  bool first = true;
  while (problem.empty()) {
    if (stopRequested && stopRequested()) {
      problem = kPlotFileCopyStopped;
      break;
    }
    const ssize_t n = ::read(in, piece.data(), piece.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      problem = from + " cannot be read: " + std::strerror(errno) + ".";
      break;
    }
    if (n == 0) break;
    if (first) {
      // The header rule of the reader: the first piece of at most kReadLimit characters.
      char line[MetaFileReader::kBufferSize] = {};
      const auto limit =
          std::min<std::size_t>(static_cast<std::size_t>(n), MetaFileReader::kReadLimit);
      for (std::size_t i = 0; i < limit && (i == 0 || line[i - 1] != '\n'); ++i) line[i] = piece[i];
      if (!MetaFileReader::IsHeader(line, nullptr)) {
        problem = from + " cannot be read or is no plot metafile.";
        break;
      }
      first = false;
    }
    copied += n;
    // A file that grows while it is copied is held to the same limit.
    if (copied > kMaxPlotFileBytes) {
      problem =
          from + " is larger than " + kMaxPlotFileSize + ", the largest plot file Orvane opens.";
      break;
    }
    for (ssize_t done = 0; done < n && problem.empty();) {
      const ssize_t w = ::write(out, piece.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0)
        problem = "Cannot write " + part + ": " + std::strerror(w < 0 ? errno : EIO);
      else
        done += w;
    }
    if (problem.empty() && copiedSoFar) copiedSoFar(copied);
  }
  if (problem.empty() && first) problem = from + " cannot be read or is no plot metafile.";
  ::close(in);
  if (::close(out) != 0 && problem.empty())
    problem = "Cannot write " + part + ": " + std::strerror(errno);
  if (problem.empty() && ::rename(part.c_str(), to.c_str()) != 0)
    problem = "Cannot write " + to + ": " + std::strerror(errno);
  if (!problem.empty()) ::unlink(part.c_str());
  return problem;
}

MetaFileReader::~MetaFileReader() { Close(); }

int MetaFileReader::Open(const std::string& path, long long maxBytes) {
  Close();
  Color = false;
  const int fd = OpenPlotFile(path, maxBytes, OpenProblem);
  if (fd < 0) return 1;
  File = ::fdopen(fd, "r");
  if (File == nullptr) {
    OpenProblem = path + " cannot be opened: " + std::strerror(errno) + ".";
    ::close(fd);
    return 1;
  }
  if (!ReadPiece() || !IsHeader(Buffer, &Color)) {
    Close();
    OpenProblem = path + " cannot be read or is no plot metafile.";
    return 1;
  }
  return 0;
}

void MetaFileReader::Close() {
  if (File != nullptr) std::fclose(File);
  File = nullptr;
}

bool MetaFileReader::ReadPiece() {
  std::memset(Buffer, 0, sizeof Buffer);
  // fgets with a size of kReadLimit + 1 takes at most kReadLimit characters and stops
  // after a newline; the rest of a longer line is left for the next read.
  return std::fgets(Buffer, kReadLimit + 1, File) != nullptr;
}

bool MetaFileReader::Next(MetaRecord& record) {
  if (File == nullptr) return false;
  while (ReadPiece()) {
    if (ParseLine(Buffer, record)) return true;
  }
  return false;
}

long long MetaFileReader::Position() const {
  if (File == nullptr) return 0;
  const off_t at = ::ftello(File);
  return at < 0 ? 0 : static_cast<long long>(at);
}

bool MetaFileReader::IsHeader(const char* line, bool* colorPicture) {
  static constexpr char kHeader[] = "Vantrel Capture";
  const size_t length = std::strlen(line);
  if (length < 15 || std::strncmp(line, kHeader, 15) != 0) return false;
  // The sixteenth character (normally the blank) is not examined.
  bool color = length >= 21 && std::strncmp(line + 16, "Color", 5) == 0;
  if (colorPicture != nullptr) *colorPicture = color;
  return true;
}

bool MetaFileReader::ParseLine(const char* line, MetaRecord& record) {
  if (line[0] == '\0' || line[1] == '\0') return false;
  MetaRecord r;
  r.Kind = line[0];
  FieldScanner scan(line + 2);
  int fields = 0;
  switch (r.Kind) {
    case 'S':
      fields = 2;
      scan.Number(r.BackColor);
      scan.Literal(',');
      scan.Number(r.DrawColor);
      break;
    case 'M':
    case 'D':
      fields = 2;
      scan.Int(r.X, 6);
      scan.Literal(',');
      scan.Int(r.Y, 6);
      break;
    case 'C':
      fields = 1;
      scan.Int(r.Color);
      break;
    case 'T':
      fields = 7;
      scan.Int(r.X, 6);
      scan.Literal(',');
      scan.Int(r.Y, 6);
      scan.Literal(',');
      scan.Number(r.Height);
      scan.Literal(',');
      scan.Number(r.Width);
      scan.Literal(',');
      scan.Number(r.Escapement);
      scan.Literal(',');
      scan.Word(r.Face);
      scan.Blanks();
      scan.Word(r.Text);
      break;
    case 'V':
      fields = 1;
      scan.Int(r.Version);
      break;
    case 'm':
    case 'd': {
      const char* p = Hundredths(line + 2, r.XH);
      if (p == nullptr || *p != ',') return false;
      p = Hundredths(p + 1, r.YH);
      if (p == nullptr) return false;
      while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
      if (*p != '\0') return false;
      record = std::move(r);
      return true;
    }
    default:
      return false;
  }
  // A line that converts only some of its fields is skipped like one that converts
  // none: drawing half a record would put a point or a colour nobody wrote.
  if (scan.Converted() != fields) return false;
  record = std::move(r);
  return true;
}
