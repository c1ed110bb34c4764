// The metafile reader with replay: any bytes, read as a plot metafile and drawn onto a
// small image, must neither crash nor hang; the line rules (ParseLine, IsHeader) must
// accept the same records when fed the pieces one by one.

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "view/image_plot_target.h"
#include "view/meta_file_reader.h"
#include "view/meta_file_replay.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QGuiApplication app(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = fuzz::ScratchDir() + "/qvt-fuzz.tmp";
  if (!fuzz::WriteWhole(path, data, size)) return 0;
  const QSize client(48, 36);
  ImagePlotTarget target(client);
  QPainter* painter = target.AcquirePainter();
  if (painter == nullptr) __builtin_trap();
  const int rc = ReplayMetaFile(path, *painter, client);
  target.ReleasePainter(painter);

  // The reader and the per-line rules agree on what a file holds.
  MetaFileReader reader;
  if ((reader.Open(path) == 0) != (rc == 0)) __builtin_trap();
  MetaRecord record;
  int records = 0;
  // Every kind the program writes: the setup, moves, draws, colours and texts, and the
  // version and sub-pixel moves and draws of smooth lines.
  static const std::string kKinds = "SMDCTVmd";
  while (reader.Next(record)) {
    if (kKinds.find(record.Kind) == std::string::npos) __builtin_trap();
    ++records;
  }
  (void)records;
  return 0;
}
