#include "view/meta_file_writer.h"

#include <fcntl.h>
#include <unistd.h>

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
  if (File != nullptr) std::fprintf(File, "M=%6d,%6d\n", x, y);
}

void MetaFileWriter::WriteDraw(int x, int y) {
  if (File != nullptr) std::fprintf(File, "D=%6d,%6d\n", x, y);
}

void MetaFileWriter::WriteColor(int color) {
  if (File != nullptr) std::fprintf(File, "C=%-12d\n", color);
}

void MetaFileWriter::WriteText(int x, int y, long height, long width, long escapement,
                               const std::string& face, const std::string& text) {
  if (File != nullptr)
    std::fprintf(File, "T=%6d,%6d,%ld,%ld,%ld,%s %s\n", x, y, height, width, escapement,
                 face.c_str(), text.c_str());
}
