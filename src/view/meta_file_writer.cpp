#include "view/meta_file_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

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
  if (File != nullptr) Check(std::fprintf(File, "M=%6d,%6d\n", x, y));
}

void MetaFileWriter::WriteDraw(int x, int y) {
  if (File != nullptr) Check(std::fprintf(File, "D=%6d,%6d\n", x, y));
}

void MetaFileWriter::WriteColor(int color) {
  if (File != nullptr) Check(std::fprintf(File, "C=%-12d\n", color));
}

void MetaFileWriter::WriteText(int x, int y, long height, long width, long escapement,
                               const std::string& face, const std::string& text) {
  if (File != nullptr)
    Check(std::fprintf(File, "T=%6d,%6d,%ld,%ld,%ld,%s %s\n", x, y, height, width, escapement,
                       face.c_str(), text.c_str()));
}
