#pragma once

#include <QImage>

#include <functional>
#include <string>

#include <sys/types.h>

// What identifies the contents of a file without reading it: device, inode, size and
// modification time. Two stamps of the same file compare equal only while the file is
// neither replaced, rewritten nor deleted (as far as the file system's clock tells).
struct FileStamp {
  bool Exists = false;
  dev_t Device = 0;
  ino_t Inode = 0;
  off_t Size = 0;
  long long ModifiedSeconds = 0;
  long ModifiedNanoseconds = 0;

  static FileStamp Of(const std::string& path);
  bool operator==(const FileStamp&) const = default;
};

// A plot metafile replayed into an image of a client area's size, kept so that a
// repaint of a large picture needs no replay when nothing changed. The image is exactly
// what ReplayMetaFile draws on a freshly erased (white) client area of that size, so
// drawing it is the same as replaying: the cache is used only while the size and the
// file's stamp are those it was made with.
class ReplayCache {
 public:
  // The picture of the file at path for a client area of size (device pixels): the
  // kept one when it matches, else a new replay, which is then kept. A null image for
  // an empty size or when no image of that size can be allocated.
  // stopRequested ends a long replay early; that picture is not kept.
  QImage Picture(const std::string& path, QSize size,
                 const std::function<bool()>& stopRequested = {});

  // Keeps a picture replayed elsewhere (by a plot's worker), with the stamp the file
  // had before it was read.
  void Put(QImage picture, const std::string& path, const FileStamp& stamp);
  void Clear();

  // Replays the file onto a white image of that size; stamp receives the file's stamp
  // taken before reading. A null image for an empty or unallocatable size. stopRequested
  // and bytesRead as for ReplayMetaFile.
  static QImage Replay(const std::string& path, QSize size, FileStamp* stamp = nullptr,
                       const std::function<bool()>& stopRequested = {},
                       const std::function<void(long long)>& bytesRead = {});

 private:
  QImage Kept;
  std::string KeptPath;
  FileStamp KeptStamp;
};
