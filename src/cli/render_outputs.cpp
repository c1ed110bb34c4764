/*
 * Carries the files of a run from their names to their finished contents. The names are gathered
 * and checked against each other, the files are opened before the plot, and afterwards the image
 * is encoded as PNG and the recorded metafile is copied or replayed as SVG. Each of these writers
 * fills an OutputFile and, when nothing went wrong, ends in Committed. Results are exit codes with
 * a message on err, and gStopSignal is looked at between the steps so that a half-written file is
 * given up.
 */
#include "cli/render_outputs.h"

#include <QPainter>
#include <fontconfig/fontconfig.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string_view>

#include "cli/stop_signals.h"
#include "common/exit_codes.h"
#include "settings/registry.h"
#include "view/meta_file_replay.h"
#include "view/png_encoder.h"
#include "view/svg_stream.h"

namespace render_job {

constexpr int kProgressWidth = 40;  // characters of the bar

// The folder as a message names it: "a.qvt" gives "the current directory", "/a.qvt" gives "/" and
// "/tmp/x/a.qvt" gives "/tmp/x".
std::string FolderOf(const std::string& file) {
  const size_t slash = file.rfind('/');
  return slash == std::string::npos ? "the current directory"
         : slash == 0               ? "/"
                                    : file.substr(0, slash);
}

// The order of the table is the order in which CheckOutputsApart compares, so of two options
// naming one file the lower one is blamed. The names are copied, so the result does not depend on
// options staying alive.
std::vector<std::pair<const char*, std::string>> OutputNames(const RenderOptions& options) {
  const std::pair<const char*, const std::string*> all[] = {
      {"--png", &options.pngFile},
      {"--svg", &options.svgFile},
      {"--metafile", &options.metaFile},
      {"--stl", &options.stlFile},
      {"--obj", &options.objFile},
      {"--ply", &options.plyFile},
      {"--3mf", &options.threeMfFile},
      {"--sections-svg", &options.sectionsSvgFile},
      {"--sections-dxf", &options.sectionsDxfFile}};
  std::vector<std::pair<const char*, std::string>> names;
  for (const auto& [option, name] : all)
    if (!name->empty()) names.emplace_back(option, *name);
  return names;
}

int CheckOutputsApart(const std::vector<std::pair<const char*, std::string>>& outputs,
                      const std::string& input, std::ostream& err) {
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const auto& [option, name] = outputs[i];
    // Empty means no clash. The later tests run only while it is still empty, so the message gives
    // the first reason found.
    std::string clash = SettingsFileClash(name);
    // An empty input stands for a run that replays no file, as Render passes it.
    if (clash.empty() && !input.empty() && SameFile(name, input))
      clash = "it is the plot file being replayed";
    // Looking back only to j < i meets each pair once. With --png a --svg a the clash is found at
    // i = 1, j = 0, and the message for --svg names --png a.
    for (std::size_t j = 0; clash.empty() && j < i; ++j)
      if (IsReplaceableFile(name) && SameFile(name, outputs[j].second))
        clash = "it is the same file as " + std::string(outputs[j].first) + " " +
                outputs[j].second + ", another output of this run";
    if (!clash.empty()) {
      err << "orvane-render: " << option << " " << name << ": " << clash
          << "; nothing was written\n";
      return kExitError;
    }
  }
  return kExitOk;
}

// The table points at the caller's own names and files, so each file is opened in place. The first
// failure ends the loop, and the files opened before it stay in outputs.
int OpenOutputs(const RenderOptions& options, Outputs& outputs, std::ostream& err) {
  const std::pair<const std::string*, OutputFile*> files[] = {
      {&options.pngFile, &outputs.png},
      {&options.svgFile, &outputs.svg},
      {&options.metaFile, &outputs.meta},
      {&options.stlFile, &outputs.stl},
      {&options.objFile, &outputs.obj},
      {&options.plyFile, &outputs.ply},
      {&options.threeMfFile, &outputs.threeMf},
      {&options.sectionsSvgFile, &outputs.sections},
      {&options.sectionsDxfFile, &outputs.sectionsDxf}};
  for (const auto& [name, file] : files) {
    if (name->empty()) continue;
    const std::string problem = file->Open(*name);
    if (!problem.empty()) {
      err << "orvane-render: cannot write " << *name << ": " << problem << "\n";
      return kExitError;
    }
  }
  return kExitOk;
}

// The last step of a written file. The stop signal is tested before anything else, because the
// contents may have been cut short and must not replace a complete file.
int Committed(OutputFile& file, const std::string& name, std::ostream& err, bool finishOnly) {
  const bool replacing = file.ReplacesFile();
  if (gStopSignal != 0) {
    // Stopped while it was written (a write blocked on a pipe ends with the signal).
    file.Abandon();
    err << "orvane-render: stopped; " << name << " was not written\n";
    return kExitInterrupted;
  }
  const std::string problem = finishOnly ? file.Finish() : file.Commit();
  if (problem.empty()) return kExitOk;
  err << "orvane-render: cannot write " << name << ": " << problem
      << (replacing ? "; the file was left as it was\n" : "\n");
  return kExitError;
}

bool ImageReady(const ImagePlotTarget& target, const RenderOptions& options, std::ostream& err) {
  if (!target.Image().isNull()) return true;
  // Four bytes a pixel, rounded up to whole MiB: 640x480 is 1228800 bytes and gives 2, 8192x8192
  // gives exactly 256. 4LL keeps the product in 64 bits.
  const long long mib = (4LL * options.width * options.height + (1 << 20) - 1) >> 20;
  err << "orvane-render: not enough memory for an image of " << options.width << "x"
      << options.height << " pixels (" << mib << " MiB); give a smaller --size\n";
  return false;
}

// Memory that must be left once the image is there, for the fonts of the labels (their
// configuration and caches, some megabytes) and the plot's own buffers. Fontconfig does
// not survive an allocation that fails while it reads its configuration, so it is loaded
// only when a picture shows text, and only after this much was found free.
constexpr std::size_t kFontHeadroom = 64u << 20;

// Call it after ImageReady: what counts is the memory left once the image has been allocated.
bool FontsReady(const RenderOptions& options, std::ostream& err) {
  // A trial allocation. The block is not written to, so this asks only whether malloc grants that
  // much, for instance under an address-space limit.
  void* room = std::malloc(kFontHeadroom);
  if (room == nullptr) {
    err << "orvane-render: not enough memory left beside the image of " << options.width << "x"
        << options.height << " pixels for the labels of the axes; give a smaller --size or "
        << "draw without --axes\n";
    return false;
  }
  // Given back before FcInit, so that loading the fonts can use the room just tested.
  std::free(room);
  FcInit();
  return true;
}

// The whole PNG is built in memory first, so a failed encoding, seen as an empty result, has put
// no bytes into the file.
int WritePng(OutputFile& file, const QImage& image, unsigned threads, const std::string& name,
             std::ostream& err, bool finishOnly) {
  const std::string bytes = EncodePng(image, threads);
  if (bytes.empty()) {
    err << "orvane-render: cannot write " << name
        << ": the PNG could not be encoded (not enough memory?)\n";
    return kExitError;
  }
  file.Write(bytes.data(), bytes.size());
  return Committed(file, name, err, finishOnly);
}

int WriteSvg(OutputFile& file, const std::string& metaFile, QSize size, const std::string& name,
             std::ostream& err, const QImage* underlay, bool lines) {
  SvgStreamDevice device([&file](std::string_view text) { file.Write(text.data(), text.size()); },
                         size, "Orvane plot");
  // Handed over before the painter starts, since it lies beneath whatever is then drawn.
  if (underlay != nullptr) device.SetUnderlay(*underlay);
  QPainter painter;
  if (!painter.begin(&device)) {
    err << "orvane-render: cannot write " << name << ": the drawing could not start\n";
    return kExitError;
  }
  // Without lines the metafile is not opened at all and the step counts as done; the drawing then
  // holds the underlay alone.
  const int rc =
      lines ? ReplayMetaFile(metaFile, painter, size, [] { return gStopSignal != 0; }) : 0;
  // The painter has to let go of the device before Finish, and both come before Committed, so that
  // no text arrives after the file is complete.
  painter.end();
  device.Finish();
  // Tested before rc: a replay broken off by the signal must not be reported as an unreadable
  // metafile. The message is left to WriteOutputs.
  if (gStopSignal != 0) {
    file.Abandon();
    return kExitInterrupted;
  }
  if (rc != 0) {
    err << "orvane-render: cannot write " << name << ": the plot metafile " << metaFile
        << " cannot be read back\n";
    return kExitError;
  }
  return Committed(file, name, err);
}

int CopyMetaFile(OutputFile& file, const std::string& from, const std::string& name,
                 std::ostream& err) {
  std::FILE* f = std::fopen(from.c_str(), "rb");
  if (f == nullptr) {
    err << "orvane-render: cannot read back the plot metafile " << from << ": "
        << std::strerror(errno) << "\n";
    return kExitError;
  }
  char buffer[65536];
  size_t n = 0;
  // Ends at the end of the input, on a read error, on a stop signal or on a refused Write. The
  // first three are told apart below; after a refused Write the function goes on to Committed.
  while (gStopSignal == 0 && (n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
    if (!file.Write(buffer, n)) break;
  if (gStopSignal != 0) {
    std::fclose(f);
    file.Abandon();
    return kExitInterrupted;
  }
  // fread returns 0 for the end and for an error alike, so ferror decides, and it must be asked
  // while the stream is still open.
  const bool readFailed = std::ferror(f) != 0;
  std::fclose(f);
  if (readFailed) {
    err << "orvane-render: cannot read back the plot metafile " << from << "\n";
    return kExitError;
  }
  return Committed(file, name, err);
}

// The metafile goes first because its commit can rename the recording that the SVG is replayed
// from. The first failure returns, leaving outputs already put in place as they are.
int WriteOutputs(const RenderOptions& options, Outputs& outputs, const QImage& image,
                 const std::string& metaFile, bool recorded, bool recordedInOutput,
                 std::ostream& err, const QImage* shading, bool lines) {
  const QSize size(options.width, options.height);
  // Counts the outputs done before a stop, for the wording of the message: a stop after the
  // metafile but before the PNG finds 1.
  int written = 0;
  auto stopped = [&] {
    err << "orvane-render: stopped; "
        << (written == 0 ? "nothing was written"
                         : "the outputs not yet written were left as they were")
        << "\n";
    return kExitInterrupted;
  };
  std::string recording = metaFile;
  if (recorded && !options.metaFile.empty()) {
    if (gStopSignal != 0) return stopped();
    const int rc = recordedInOutput
                       ? Committed(outputs.meta, options.metaFile, err, outputs.finishOnly)
                       : CopyMetaFile(outputs.meta, metaFile, options.metaFile, err);
    if (rc != kExitOk) return gStopSignal != 0 ? stopped() : rc;
    // Recorded into the output, the recording now has the output's name.
    if (recordedInOutput) recording = outputs.meta.TargetFile();
    ++written;
  }
  if (!options.pngFile.empty()) {
    if (gStopSignal != 0) return stopped();
    if (int rc = WritePng(outputs.png, image, options.engine.threads, options.pngFile, err,
                          outputs.finishOnly);
        rc != kExitOk)
      return rc;
    ++written;
  }
  if (!options.svgFile.empty()) {
    if (gStopSignal != 0) return stopped();
    if (int rc = WriteSvg(outputs.svg, recording, size, options.svgFile, err, shading, lines);
        rc != kExitOk)
      return gStopSignal != 0 ? stopped() : rc;
  }
  return kExitOk;
}

// The carriage return makes each call overwrite the line before it. No newline is written, so the
// caller has to end the line. done must not exceed total, or the number of dots would fall below
// zero.
void ShowCount(std::ostream& err, unsigned done, unsigned total, const char* unit) {
  // Rounded down: 12 of 50 is 480 / 50, so 9 marks and 31 dots. The product is taken in 64 bits so
  // that a large count does not wrap, and a total of 0 shows a full bar instead of dividing by it.
  const int filled =
      total == 0 ? kProgressWidth
                 : static_cast<int>(static_cast<unsigned long long>(done) * kProgressWidth / total);
  err << "\r[" << std::string(static_cast<size_t>(filled), '#')
      << std::string(static_cast<size_t>(kProgressWidth - filled), '.') << "] " << done << "/"
      << total << " " << unit << std::flush;
}

}  // namespace render_job
