#pragma once

// The files of one orvane-render run: opened before the plot, checked apart from each other
// and from what the run reads, written whole beside their names and put in place at the
// end, or not at all; and the progress line on a terminal.
#include <QImage>
#include <QSize>

#include <iosfwd>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cli/render_options.h"
#include "common/temp_name.h"
#include "view/image_plot_target.h"

namespace render_job {

// The private metafile of one run, deleted with the object. Made only when an output
// needs the recorded picture and the plot cannot record into the output itself: for --svg
// alone, or a --metafile that is a pipe or a terminal. A PNG alone is taken from the
// image, and a large plot's metafile runs to gigabytes.
class TempMetaFile {
 public:
  explicit TempMetaFile(bool wanted) : Path(wanted ? TempName("qvt", ".tmp") : std::string()) {}
  ~TempMetaFile() {
    if (!Path.empty()) std::remove(Path.c_str());
  }
  TempMetaFile(const TempMetaFile&) = delete;
  TempMetaFile& operator=(const TempMetaFile&) = delete;
  const std::string& path() const { return Path; }

 private:
  std::string Path;
};

// Where the plot records its metafile: straight into the new file of --metafile when
// there is one (written once, renamed into place by its Commit), else a private
// temporary file when --svg needs the recording, else nowhere.
struct Recording {
  bool wanted = false;  // --metafile or --svg
  bool direct = false;  // into the --metafile output itself
  std::unique_ptr<TempMetaFile> temp;
  std::string path;
};

// The files a run promised, each opened before the plot (a typo in a path fails at
// once, before a plot that may take long) and replaced whole at the end, or not at all.
// With finishOnly (a frame of a turntable) the files are made whole but left beside
// their names, for the turntable to put all frames in place together.
struct Outputs {
  OutputFile png, svg, meta, stl, obj, ply, threeMf, sections, sectionsDxf;
  bool finishOnly = false;
};

std::string FolderOf(const std::string& file);

// The files a run writes, with their options: the outputs of one picture, or the frames.
std::vector<std::pair<const char*, std::string>> OutputNames(const RenderOptions& options);

// Refuses, before anything is written, an output that would destroy what the run reads
// or another of its outputs: the settings store (or its -wal, -shm), the plot file being
// replayed, or the same file as an earlier output. Compared by device and inode, so a
// link or another spelling of the name is caught too. Pipes and devices (/dev/null,
// /dev/stdout) may be named more than once.
int CheckOutputsApart(const std::vector<std::pair<const char*, std::string>>& outputs,
                      const std::string& input, std::ostream& err);

int OpenOutputs(const RenderOptions& options, Outputs& outputs, std::ostream& err);

int Committed(OutputFile& file, const std::string& name, std::ostream& err,
              bool finishOnly = false);

// An image of the size asked for, or a message: a large --size may not fit in memory
// (or under an address-space limit), and QImage then quietly gives a null image.
bool ImageReady(const ImagePlotTarget& target, const RenderOptions& options, std::ostream& err);

// Loads the fonts of the axes' labels, on this thread, before the plot starts; false with
// a message when too little memory is left for them. Nothing else runs meanwhile, so no
// start-up work races the refusal of an image that does not fit.
bool FontsReady(const RenderOptions& options, std::ostream& err);

int WritePng(OutputFile& file, const QImage& image, unsigned threads, const std::string& name,
             std::ostream& err, bool finishOnly = false);

// The metafile's picture as SVG, streamed to the file while it is replayed. A shaded
// picture goes under it as an embedded PNG (underlay); lines false leaves the section lines
// out (the shaded style alone).
int WriteSvg(OutputFile& file, const std::string& metaFile, QSize size, const std::string& name,
             std::ostream& err, const QImage* underlay = nullptr, bool lines = true);

int CopyMetaFile(OutputFile& file, const std::string& from, const std::string& name,
                 std::ostream& err);

// Writes every output asked for: the picture is image (a PNG) and the recorded
// metafile (an SVG, and the metafile itself when recorded is set).
// A stop signal that came while the outputs were written: the ones not written yet stay
// as they were.
int WriteOutputs(const RenderOptions& options, Outputs& outputs, const QImage& image,
                 const std::string& metaFile, bool recorded, bool recordedInOutput,
                 std::ostream& err, const QImage* shading = nullptr, bool lines = true);

// "[#####.....]  12/50 planes" on one line of a terminal; "layers" for the mesh, "sheets"
// for the sheets.
void ShowCount(std::ostream& err, unsigned done, unsigned total, const char* unit);

}  // namespace render_job
