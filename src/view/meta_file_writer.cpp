#include "view/meta_file_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

namespace {

// Buffer of the file: a plot writes hundreds of thousands of short records.
constexpr size_t kFileBuffer = 1 << 16;

// A writer's file is used by one thread at a time (the one that plots), so the short
// records skip the stream's lock, which took a third of their time.
size_t WriteBytes(const char* bytes, size_t n, std::FILE* file) {
#if defined(__GLIBC__)
  return fwrite_unlocked(bytes, 1, n, file);
#else
  return std::fwrite(bytes, 1, n, file);
#endif
}

// Appends value as printf's "%<width>d" (right-aligned in spaces) or, with left,
// "%-<width>d" would; a longer number is written whole. The move, draw and colour
// records are formatted here rather than by fprintf, which took half the time of a
// large picture.
char* PutInt(char* out, int value, int width, bool left) {
  char digits[16];
  const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  const int n = static_cast<int>(end - digits);
  if (!left)
    for (int i = n; i < width; ++i) *out++ = ' ';
  std::memcpy(out, digits, static_cast<size_t>(n));
  out += n;
  if (left)
    for (int i = n; i < width; ++i) *out++ = ' ';
  return out;
}

// "K=%6d,%6d\n" for a move or draw record of kind K. Returns -1 when the write failed,
// as fprintf would.
int PutPoint(std::FILE* file, char kind, int x, int y) {
  char line[40];
  char* p = line;
  *p++ = kind;
  *p++ = '=';
  p = PutInt(p, x, 6, false);
  *p++ = ',';
  p = PutInt(p, y, 6, false);
  *p++ = '\n';
  const size_t n = static_cast<size_t>(p - line);
  return WriteBytes(line, n, file) == n ? static_cast<int>(n) : -1;
}

// Appends hundredths as a decimal with exactly two places: -1205 gives "-12.05".
char* PutHundredths(char* out, long long value) {
  const unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                                 : static_cast<unsigned long long>(value);
  if (value < 0) *out++ = '-';
  out = std::to_chars(out, out + 24, magnitude / 100).ptr;
  const unsigned fraction = static_cast<unsigned>(magnitude % 100);
  *out++ = '.';
  *out++ = static_cast<char>('0' + fraction / 10);
  *out++ = static_cast<char>('0' + fraction % 10);
  return out;
}

int PutPointHundredths(std::FILE* file, char kind, long long x, long long y) {
  char line[64];
  char* p = line;
  *p++ = kind;
  *p++ = '=';
  p = PutHundredths(p, x);
  *p++ = ',';
  p = PutHundredths(p, y);
  *p++ = '\n';
  const size_t n = static_cast<size_t>(p - line);
  return WriteBytes(line, n, file) == n ? static_cast<int>(n) : -1;
}

}  // namespace

MetaFileWriter::~MetaFileWriter() { Close(); }

int MetaFileWriter::Open(const std::string& path) {
  Close();
  FirstError = 0;
  // open + fdopen instead of fopen(path, "w+"): the same truncating read-write open,
  // but O_NOFOLLOW makes a link planted at the path fail the open instead of
  // redirecting our output into the file it points to.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    FirstError = errno;
    return 1;
  }
  File = ::fdopen(fd, "w+");
  if (File == nullptr) {
    FirstError = errno;
    ::close(fd);
    return 1;
  }
  std::setvbuf(File, nullptr, _IOFBF, kFileBuffer);
  return 0;
}

int MetaFileWriter::Close() {
  if (File == nullptr) {
    if (FirstError == 0) FirstError = EBADF;
    return 1;
  }
  // fflush first: fclose gives up its buffer even when writing it fails, and the errno
  // of that write is the reason to report.
  if (std::fflush(File) != 0 && FirstError == 0) FirstError = errno != 0 ? errno : EIO;
  if (std::ferror(File) != 0 && FirstError == 0) FirstError = EIO;
  if (std::fclose(File) != 0 && FirstError == 0) FirstError = errno != 0 ? errno : EIO;
  File = nullptr;
  return FirstError == 0 ? 0 : 1;
}

void MetaFileWriter::Check(int written) {
  if (written < 0 && FirstError == 0) FirstError = errno != 0 ? errno : EIO;
}

void MetaFileWriter::WriteHeader(bool colorPicture) {
  if (File != nullptr)
    Check(std::fprintf(File, "%s %s\n", "Vantrel Capture", colorPicture ? "Color" : "Mono"));
}

void MetaFileWriter::WriteSetup(long backColor, long drawColor) {
  if (File != nullptr) Check(std::fprintf(File, "S=%ld,%ld\n", backColor, drawColor));
}

void MetaFileWriter::WriteMove(int x, int y) {
  if (File != nullptr) Check(PutPoint(File, 'M', x, y));
}

void MetaFileWriter::WriteDraw(int x, int y) {
  if (File != nullptr) Check(PutPoint(File, 'D', x, y));
}

void MetaFileWriter::WriteColor(int color) {
  if (File == nullptr) return;
  char line[32] = {'C', '='};
  char* p = PutInt(line + 2, color, 12, true);
  *p++ = '\n';
  const size_t n = static_cast<size_t>(p - line);
  Check(WriteBytes(line, n, File) == n ? static_cast<int>(n) : -1);
}

void MetaFileWriter::WriteText(int x, int y, long height, long width, long escapement,
                               const std::string& face, const std::string& text) {
  if (File != nullptr)
    Check(std::fprintf(File, "T=%6d,%6d,%ld,%ld,%ld,%s %s\n", x, y, height, width, escapement,
                       face.c_str(), text.c_str()));
}

void MetaFileWriter::WriteVersion(int version) {
  if (File != nullptr) Check(std::fprintf(File, "V=%d\n", version));
}

void MetaFileWriter::WriteMoveHundredths(long long x, long long y) {
  if (File != nullptr) Check(PutPointHundredths(File, 'm', x, y));
}

void MetaFileWriter::WriteDrawHundredths(long long x, long long y) {
  if (File != nullptr) Check(PutPointHundredths(File, 'd', x, y));
}
