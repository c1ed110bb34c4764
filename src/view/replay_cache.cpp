/*
 * Turns a plot metafile into an image and holds on to the latest one. Picture compares size, path
 * and a fresh file stamp with the kept ones, and on a mismatch goes through Replay and then Put.
 * The three kept members describe one picture, so Put and Clear change them together.
 */
#include "view/replay_cache.h"

#include <QPainter>

#include <sys/stat.h>

#include "view/meta_file_replay.h"

FileStamp FileStamp::Of(const std::string& path) {
  FileStamp stamp;
  struct stat st {};
  // A path that cannot be examined gives the default stamp. Two of those compare equal, so a
  // picture kept for a missing file matches until the file appears.
  if (::stat(path.c_str(), &st) != 0) return stamp;
  stamp.Exists = true;
  stamp.Device = st.st_dev;
  stamp.Inode = st.st_ino;
  stamp.Size = st.st_size;
  stamp.ModifiedSeconds = static_cast<long long>(st.st_mtim.tv_sec);
  stamp.ModifiedNanoseconds = st.st_mtim.tv_nsec;
  return stamp;
}

QImage ReplayCache::Replay(const std::string& path, QSize size, FileStamp* stamp,
                           const std::function<bool()>& stopRequested,
                           const std::function<void(long long)>& bytesRead) {
  // Taken before reading: a file changed during the replay then differs from its kept stamp and is
  // replayed again.
  if (stamp != nullptr) *stamp = FileStamp::Of(path);
  if (size.isEmpty()) return {};
  QImage image(size, QImage::Format_RGB32);
  if (image.isNull()) return {};
  image.fill(Qt::white);
  QPainter painter(&image);
  ReplayMetaFile(path, painter, size, stopRequested, bytesRead);
  painter.end();
  return image;
}

QImage ReplayCache::Picture(const std::string& path, QSize size,
                            const std::function<bool()>& stopRequested) {
  if (!Kept.isNull() && Kept.size() == size && KeptPath == path && FileStamp::Of(path) == KeptStamp)
    return Kept;
  FileStamp stamp;
  QImage image = Replay(path, size, &stamp, stopRequested);
  if (!(stopRequested && stopRequested())) Put(image, path, stamp);
  return image;
}

void ReplayCache::Put(QImage picture, const std::string& path, const FileStamp& stamp) {
  Kept = std::move(picture);
  KeptPath = path;
  KeptStamp = stamp;
}

void ReplayCache::Clear() {
  Kept = QImage();
  KeptPath.clear();
  KeptStamp = FileStamp();
}
