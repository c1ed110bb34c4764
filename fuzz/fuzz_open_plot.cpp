// The whole path by which a window opens a saved plot: any bytes, as a file the user
// picked, are copied as the view's own metafile (or refused with a message), the frame's
// size is taken from the picture's extent, and the picture is replayed as a repaint draws
// it. None of it may crash or hang; an accepted file is copied byte for byte, and its
// extent lies within what a window can be.

#include <QGuiApplication>
#include <QImage>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "view/meta_file_reader.h"
#include "view/meta_file_replay.h"
#include "view/replay_cache.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QGuiApplication app(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string picked = fuzz::ScratchDir() + "/picked.orvplot";
  static const std::string own = fuzz::ScratchDir() + "/qvt1.tmp";
  if (!fuzz::WriteWhole(picked, data, size)) return 0;
  std::remove(own.c_str());
  const std::string problem = CopyPlotFile(picked, own);
  MetaFileReader reader;
  const bool header = reader.Open(picked, kMaxPlotFileBytes) == 0;
  reader.Close();
  // Copied exactly when the reader takes the header, and then whole.
  if (problem.empty() != header) __builtin_trap();
  if (!problem.empty()) return 0;
  std::FILE* copy = std::fopen(own.c_str(), "rb");
  if (copy == nullptr) __builtin_trap();
  std::string bytes(size + 1, '\0');
  const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), copy);
  std::fclose(copy);
  if (got != size || bytes.compare(0, size, reinterpret_cast<const char*>(data), size) != 0)
    __builtin_trap();

  const QRect extent = MetaFileExtent(own);
  if (!extent.isEmpty() && (extent.left() < 0 || extent.top() < 0 || extent.right() > kMaxExtent ||
                            extent.bottom() > kMaxExtent))
    __builtin_trap();
  ReplayCache cache;
  const QImage picture = cache.Picture(own, QSize(48, 36));
  if (picture.size() != QSize(48, 36)) __builtin_trap();
  return 0;
}
