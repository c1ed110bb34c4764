#pragma once

#include <QImage>

#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "view/meta_file_reader.h"

// A file under the test's temporary folder, removed with the object.
class ScratchFile {
 public:
  explicit ScratchFile(const std::string& name) {
    char pattern[] = "/tmp/orvane-view-test-XXXXXX";
    Folder = mkdtemp(pattern);
    Path = Folder + "/" + name;
  }
  ~ScratchFile() {
    unlink(Path.c_str());
    rmdir(Folder.c_str());
  }
  const std::string& path() const { return Path; }
  void Write(const std::string& contents) const {
    FILE* f = std::fopen(Path.c_str(), "w");
    std::fwrite(contents.data(), 1, contents.size(), f);
    std::fclose(f);
  }
  std::string Read() const {
    std::string out;
    FILE* f = std::fopen(Path.c_str(), "r");
    if (f == nullptr) return out;
    for (int c; (c = std::fgetc(f)) != EOF;) out.push_back(static_cast<char>(c));
    std::fclose(f);
    return out;
  }

 private:
  std::string Folder, Path;
};

// Every record of a metafile, or none when its header is refused.
inline std::vector<MetaRecord> ReadAll(const std::string& path, bool* color = nullptr) {
  std::vector<MetaRecord> records;
  MetaFileReader reader;
  if (reader.Open(path) != 0) return records;
  if (color != nullptr) *color = reader.ColorPicture();
  for (MetaRecord r; reader.Next(r);) records.push_back(r);
  return records;
}

// The pixel of device point (x, y) in the plot mapping of an image.
inline QRgb DevicePixel(const QImage& image, int x, int y) {
  return image.pixel(x, image.height() - y);
}
