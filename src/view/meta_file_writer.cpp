#include "view/meta_file_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cstring>

namespace {

// Buffer of the file: a plot writes hundreds of thousands of short records.
constexpr size_t kFileBuffer = 1 << 16;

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

// "K=%6d,%6d\n" for a move or draw record of kind K.
void PutPoint(std::FILE* file, char kind, int x, int y) {
  char line[40];
  char* p = line;
  *p++ = kind;
  *p++ = '=';
  p = PutInt(p, x, 6, false);
  *p++ = ',';
  p = PutInt(p, y, 6, false);
  *p++ = '\n';
  std::fwrite(line, 1, static_cast<size_t>(p - line), file);
}

}  // namespace

MetaFileWriter::~MetaFileWriter() { Close(); }

int MetaFileWriter::Open(const std::string& path) {
  Close();
  // open + fdopen instead of fopen(path, "w+"): the same truncating read-write open,
  // but O_NOFOLLOW makes a link planted at the path fail the open instead of
  // redirecting our output into the file it points to.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return 1;
  File = ::fdopen(fd, "w+");
  if (File == nullptr) {
    ::close(fd);
    return 1;
  }
  std::setvbuf(File, nullptr, _IOFBF, kFileBuffer);
  return 0;
}

void MetaFileWriter::Close() {
  if (File != nullptr) std::fclose(File);
  File = nullptr;
}

void MetaFileWriter::WriteHeader(bool colorPicture) {
  if (File != nullptr)
    std::fprintf(File, "%s %s\n", "Vantrel Capture", colorPicture ? "Color" : "Mono");
}

void MetaFileWriter::WriteSetup(long backColor, long drawColor) {
  if (File != nullptr) std::fprintf(File, "S=%ld,%ld\n", backColor, drawColor);
}

void MetaFileWriter::WriteMove(int x, int y) {
  if (File != nullptr) PutPoint(File, 'M', x, y);
}

void MetaFileWriter::WriteDraw(int x, int y) {
  if (File != nullptr) PutPoint(File, 'D', x, y);
}

void MetaFileWriter::WriteColor(int color) {
  if (File == nullptr) return;
  char line[32] = {'C', '='};
  char* p = PutInt(line + 2, color, 12, true);
  *p++ = '\n';
  std::fwrite(line, 1, static_cast<size_t>(p - line), File);
}

void MetaFileWriter::WriteText(int x, int y, long height, long width, long escapement,
                               const std::string& face, const std::string& text) {
  if (File != nullptr)
    std::fprintf(File, "T=%6d,%6d,%ld,%ld,%ld,%s %s\n", x, y, height, width, escapement,
                 face.c_str(), text.c_str());
}
