#include "cli/render_job.h"

#include <QImage>
#include <QPainter>
#include <fontconfig/fontconfig.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string_view>
#include <vector>

#include <csignal>

#include "cli/refusal_text.h"
#include "cli/stop_signals.h"
#include "cli/store_commands.h"
#include "common/exit_codes.h"
#include "common/temp_name.h"
#include "common/text.h"
#include "expression/equation.h"
#include "mesh/mesh_check.h"
#include "mesh/mesh_files.h"
#include "mesh/section_sheets.h"
#include "mesh/solid_mesher.h"
#include "options/decimal_step.h"
#include "plot/surface_plot.h"
#include "settings/constant_limits.h"
#include "settings/first_run.h"
#include "settings/registry.h"
#include "settings/surface_library.h"
#include "view/image_plot_target.h"
#include "view/meta_file_reader.h"
#include "view/meta_file_replay.h"
#include "view/plot_setup.h"
#include "view/png_encoder.h"
#include "view/svg_stream.h"
#include "view/shaded_render.h"
#include "view/view_plot.h"
#if ORVANE_WITH_VIDEO
#include "video/video_writer.h"
#endif

namespace {

constexpr int kProgressWidth = 40;  // characters of the bar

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

std::string FolderOf(const std::string& file) {
  const size_t slash = file.rfind('/');
  return slash == std::string::npos ? "the current directory"
         : slash == 0               ? "/"
                                    : file.substr(0, slash);
}

// The files a run promised, each opened before the plot (a typo in a path fails at
// once, before a plot that may take long) and replaced whole at the end, or not at all.
// With finishOnly (a frame of a turntable) the files are made whole but left beside
// their names, for the turntable to put all frames in place together.
struct Outputs {
  OutputFile png, svg, meta, stl, obj, ply, threeMf, sections, sectionsDxf;
  bool finishOnly = false;
};

// The files a run writes, with their options: the outputs of one picture, or the frames.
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

// Refuses, before anything is written, an output that would destroy what the run reads
// or another of its outputs: the settings store (or its -wal, -shm), the plot file being
// replayed, or the same file as an earlier output. Compared by device and inode, so a
// link or another spelling of the name is caught too. Pipes and devices (/dev/null,
// /dev/stdout) may be named more than once.
int CheckOutputsApart(const std::vector<std::pair<const char*, std::string>>& outputs,
                      const std::string& input, std::ostream& err) {
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const auto& [option, name] = outputs[i];
    std::string clash = SettingsFileClash(name);
    if (clash.empty() && !input.empty() && SameFile(name, input))
      clash = "it is the plot file being replayed";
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

int Committed(OutputFile& file, const std::string& name, std::ostream& err,
              bool finishOnly = false) {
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

// An image of the size asked for, or a message: a large --size may not fit in memory
// (or under an address-space limit), and QImage then quietly gives a null image.
bool ImageReady(const ImagePlotTarget& target, const RenderOptions& options, std::ostream& err) {
  if (!target.Image().isNull()) return true;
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

// Loads the fonts of the axes' labels, on this thread, before the plot starts; false with
// a message when too little memory is left for them. Nothing else runs meanwhile, so no
// start-up work races the refusal of an image that does not fit.
bool FontsReady(const RenderOptions& options, std::ostream& err) {
  void* room = std::malloc(kFontHeadroom);
  if (room == nullptr) {
    err << "orvane-render: not enough memory left beside the image of " << options.width << "x"
        << options.height << " pixels for the labels of the axes; give a smaller --size or "
        << "draw without --axes\n";
    return false;
  }
  std::free(room);
  FcInit();
  return true;
}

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

// The metafile's picture as SVG, streamed to the file while it is replayed. A shaded
// picture goes under it as an embedded PNG (underlay); lines false leaves the section lines
// out (the shaded style alone).
int WriteSvg(OutputFile& file, const std::string& metaFile, QSize size, const std::string& name,
             std::ostream& err, const QImage* underlay = nullptr, bool lines = true) {
  SvgStreamDevice device([&file](std::string_view text) { file.Write(text.data(), text.size()); },
                         size, "Orvane plot");
  if (underlay != nullptr) device.SetUnderlay(*underlay);
  QPainter painter;
  if (!painter.begin(&device)) {
    err << "orvane-render: cannot write " << name << ": the drawing could not start\n";
    return kExitError;
  }
  const int rc =
      lines ? ReplayMetaFile(metaFile, painter, size, [] { return gStopSignal != 0; }) : 0;
  painter.end();
  device.Finish();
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
  while (gStopSignal == 0 && (n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
    if (!file.Write(buffer, n)) break;
  if (gStopSignal != 0) {
    std::fclose(f);
    file.Abandon();
    return kExitInterrupted;
  }
  const bool readFailed = std::ferror(f) != 0;
  std::fclose(f);
  if (readFailed) {
    err << "orvane-render: cannot read back the plot metafile " << from << "\n";
    return kExitError;
  }
  return Committed(file, name, err);
}

// Writes every output asked for: the picture is image (a PNG) and the recorded
// metafile (an SVG, and the metafile itself when recorded is set).
// A stop signal that came while the outputs were written: the ones not written yet stay
// as they were.
int WriteOutputs(const RenderOptions& options, Outputs& outputs, const QImage& image,
                 const std::string& metaFile, bool recorded, bool recordedInOutput,
                 std::ostream& err, const QImage* shading = nullptr, bool lines = true) {
  const QSize size(options.width, options.height);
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

// "[#####.....]  12/50 planes" on one line of a terminal; "layers" for the mesh, "sheets"
// for the sheets.
void ShowCount(std::ostream& err, unsigned done, unsigned total, const char* unit) {
  const int filled =
      total == 0 ? kProgressWidth
                 : static_cast<int>(static_cast<unsigned long long>(done) * kProgressWidth / total);
  err << "\r[" << std::string(static_cast<size_t>(filled), '#')
      << std::string(static_cast<size_t>(kProgressWidth - filled), '.') << "] " << done << "/"
      << total << " " << unit << std::flush;
}

// The mesh and the sheets of a run, computed before anything is written.
struct SolidOutputs {
  SolidMesh mesh;
  SheetGeometry geometry;
  std::vector<SectionSheet> sheets;
};

// Computes the mesh and the sheets asked for, with the plotter of the picture set up for
// the same surface (its region, clipping and samplers). Returns 0, 2 with a message, or
// 130 when stopped.
int ComputeSolid(const RenderOptions& options, const PlotParameters& p, const CEquation& equation,
                 bool progress, SolidOutputs& solid, std::ostream& err) {
  CViewPlot plot(new CEquation(equation));
  SetUpViewPlot(plot, p, options.width, options.height, "");
  const MeshRegion region = RegionOfPlot(plot);
  const PlotMath math = options.engine.math;
  const SamplerFactory samplers = [&plot, math] { return plot.CreateSampler(math); };
  SolidShape shape;
  shape.side = options.meshSolid;
  shape.thickness = options.meshThickness;
  auto refused = [&](const char* status, const char* advice) {
    if (progress) err << "\n";
    if (status == kMeshStatusStopped || status == kSectionStatusStopped) {
      err << "orvane-render: stopped; nothing was written\n";
      return kExitInterrupted;
    }
    err << "orvane-render: " << status << advice << "; nothing was written\n";
    return kExitError;
  };
  if (options.WantsMesh()) {
    MeshOptions mo;
    mo.cells = options.meshCells;
    mo.shape = shape;
    mo.threads = options.engine.threads;
    mo.prune = options.engine.prune;
    MeshControl control;
    control.stop = &gStopFlag;
    if (progress)
      control.progress = [&err](unsigned done, unsigned total) {
        ShowCount(err, done, total, "layers");
      };
    const char* status = BuildSolidMesh(region, mo, samplers, solid.mesh, control);
    if (status[0] != '\0')
      return refused(status, status == kMeshStatusTooManyTriangles ? " (give fewer --mesh-cells)"
                             : status == kMeshStatusNoSurface
                                 ? " (check the region, --mesh-solid and --mesh-thickness)"
                                 : "");
    if (const std::string thin = ThinPartsWarning(solid.mesh, mo.cells); !thin.empty()) {
      if (progress) err << "\n";
      err << "orvane-render: warning: " << thin << "\n";
    }
    if (progress) {
      const MeshFacts facts = CheckMesh(solid.mesh);
      err << "\nmesh: " << facts.triangles << " triangles, " << facts.vertices << " vertices, "
          << (facts.closed ? "closed" : "NOT closed") << ", Euler characteristic " << facts.euler
          << ", volume " << ShortNumber(facts.volume) << "\n";
    }
  }
  if (options.WantsSheets()) {
    solid.geometry = SheetGeometryOfPlot(plot, options.sectionsAxis);
    SectionOptions so;
    so.cells = options.meshCells;
    so.shape = shape;
    so.threads = options.engine.threads;
    SectionControl control;
    control.stop = &gStopFlag;
    if (progress)
      control.progress = [&err](unsigned done, unsigned total) {
        ShowCount(err, done, total, "sheets");
      };
    const char* status =
        BuildSectionSheets(solid.geometry, region, so, samplers, solid.sheets, control);
    if (status[0] != '\0') return refused(status, "");
    if (progress) err << "\n";
  }
  return kExitOk;
}

// Writes the mesh files and the sheets of solid.
int WriteSolid(const RenderOptions& options, Outputs& outputs, const SolidOutputs& solid,
               const std::string& title, std::ostream& err) {
  const struct {
    const std::string* name;
    OutputFile* file;
    MeshFormat format;
  } meshes[] = {{&options.stlFile, &outputs.stl, MeshFormat::Stl},
                {&options.objFile, &outputs.obj, MeshFormat::Obj},
                {&options.plyFile, &outputs.ply, MeshFormat::Ply},
                {&options.threeMfFile, &outputs.threeMf, MeshFormat::ThreeMf}};
  auto stopped = [&] {
    err << "orvane-render: stopped; the outputs not yet written were left as they were\n";
    return kExitInterrupted;
  };
  for (const auto& m : meshes) {
    if (m.name->empty()) continue;
    if (gStopSignal != 0) return stopped();
    OutputFile* file = m.file;
    const std::string problem = WriteMesh(
        solid.mesh, m.format, title,
        [file](const void* d, std::size_t n) { return gStopSignal == 0 && file->Write(d, n); },
        options.meshScale);
    if (gStopSignal != 0) {
      file->Abandon();
      return stopped();
    }
    if (problem == kMeshFileFloatCollapse || problem == kMeshFileTooLarge) {
      file->Abandon();
      err << "orvane-render: cannot write " << *m.name << ": " << problem << "\n";
      return kExitError;
    }
    // A failed write: the file keeps the reason and Commit reports it.
    if (int rc = Committed(*file, *m.name, err); rc != kExitOk) return rc;
  }
  if (!options.sectionsSvgFile.empty()) {
    OutputFile* file = &outputs.sections;
    WriteSectionsSvg(solid.sheets, solid.geometry, options.sheetScale, title,
                     [file](const void* d, std::size_t n) { return file->Write(d, n); });
    if (int rc = Committed(*file, options.sectionsSvgFile, err); rc != kExitOk) return rc;
  }
  if (!options.sectionsDxfFile.empty()) {
    OutputFile* file = &outputs.sectionsDxf;
    WriteSectionsDxf(solid.sheets, solid.geometry, options.sheetScale, title,
                     [file](const void* d, std::size_t n) { return file->Write(d, n); });
    if (int rc = Committed(*file, options.sectionsDxfFile, err); rc != kExitOk) return rc;
  }
  return kExitOk;
}

// The record to draw: the store's surface (or the defaults) with the command line's
// changes. Returns 0, or 2 with a message on err.
int GatherParameters(const RenderOptions& options, const std::string& programDir, PlotParameters& p,
                     std::ostream& err) {
  p = PlotParameters{};
  if (!options.useDefaults) {
    SeedSettingsIfMissing(programDir);
    const std::string problem = StoreProblem();
    if (!problem.empty()) {
      err << "orvane-render: " << problem << "\n"
          << "orvane-render: use --defaults to draw without the settings store\n";
      return kExitError;
    }
    if (!options.surface.empty()) {
      if (ReadSurface(options.surface, p) != 0) {
        err << "orvane-render: no surface named \"" << options.surface
            << "\" in the library (see --list-surfaces)\n";
        return kExitError;
      }
    } else {
      // The current surface as the dialog opens on it: a name the library lacks shows
      // the defaults.
      ReadSurface(GetCurrentSurface(), p);
    }
  }
  for (const auto& change : options.changes) change(p);
  const std::string problem = CheckPlotParameters(p);
  if (!problem.empty()) {
    err << "orvane-render: " << problem << "\n";
    return kExitError;
  }
  return kExitOk;
}

// Where a frame of a video goes: "" when taken, else the problem.
using FrameSink = std::function<std::string(const QImage&)>;

// The style of the picture: --style, or the surface's own; the default record's is
// Sections.
PictureStyle StyleOf(const RenderOptions& options) {
  if (options.styleGiven) return options.style;
  if (options.useDefaults) return PictureStyle::Sections;
  return ReadPictureStyle(options.surface.empty() ? GetCurrentSurface() : options.surface);
}

// The shaded picture of p over the sections already drawn in picture: shading gets the
// shading alone (the SVG's underlay), picture the finished picture of the style.
int Shade(const RenderOptions& options, const PlotParameters& p, PictureStyle style, bool progress,
          QImage& picture, QImage& shading, std::ostream& err) {
  ShadedRenderOptions o;
  o.engine = options.engine;
  o.raysPerSide = 2;
  o.cutFaces = options.cutFaces;
  o.stop = [] { return gStopSignal != 0; };
  if (progress)
    o.progress = [&err](unsigned done, unsigned total) { ShowCount(err, done, total, "tiles"); };
  std::string status;
  const int rc = RenderShaded(p, options.width, options.height, o, shading, status);
  if (progress && (rc == 0 || gStopSignal != 0)) err << "\n";
  if (rc != 0) {
    if (!status.empty()) {
      err << "orvane-render: " << status << "\n";
      return kExitError;
    }
    err << "orvane-render: stopped; nothing was written\n";
    return kExitInterrupted;
  }
  // Shaded: the axes over the shading; both: the section lines, drawn once more on a second
  // background to take them off the first.
  QImage composed =
      ComposeStyle(p, style, options.engine, shading, picture, [] { return gStopSignal != 0; });
  if (composed.isNull()) {
    if (gStopSignal != 0) {
      err << "orvane-render: stopped; nothing was written\n";
      return kExitInterrupted;
    }
    err << "orvane-render: the lines cannot be drawn over the shading (not enough memory?)\n";
    return kExitError;
  }
  picture = std::move(composed);
  // The shaded style's SVG has no lines: its underlay is the whole picture, axes and all.
  if (style == PictureStyle::Shaded) shading = picture;
  return kExitOk;
}

// One picture. frame, when given, is the PNG of a turntable frame, opened by the caller
// and left finished beside its name; sink, when given, takes the picture of a video frame
// instead. warn: whether to print the compiler's warnings (once for a series of frames).
int Render(const RenderOptions& options, const std::string& programDir, bool progress,
           std::ostream& err, OutputFile* frame = nullptr, bool warn = true,
           const FrameSink* sink = nullptr) {
  PlotParameters p;
  if (int rc = GatherParameters(options, programDir, p, err); rc != kExitOk) return rc;

  auto equation = std::make_unique<CEquation>();
  equation->StatusText[0] = '\0';
  if (p.Compile(*equation) != 0) {
    err << "orvane-render: " << equation->StatusText << "\n";
    return kExitError;
  }
  // What compiles but is very likely a mistake: said, and drawn as compiled.
  for (int i = 0; warn && i < equation->WarningCount; ++i)
    err << "orvane-render: warning: " << equation->Warnings[i] << "\n";
  // From here to the end a stop signal cleans up: declared first, so restored last.
  StopSignals stopSignals;
  Outputs outputs;
  if (frame == nullptr && sink == nullptr) {
    if (int rc = CheckOutputsApart(OutputNames(options), "", err); rc != kExitOk) return rc;
    if (int rc = OpenOutputs(options, outputs, err); rc != kExitOk) return rc;
  }
  if (p.XMin > p.XMax || p.YMin > p.YMax || p.ZMin > p.ZMax)
    err << "orvane-render: warning: a minimum of the box is above its maximum; the box -1 to 1 is "
           "drawn\n";

  SolidOutputs solid;
  const bool wantsSolid = options.WantsMesh() || options.WantsSheets();
  if (wantsSolid) {
    if (int rc = ComputeSolid(options, p, *equation, progress, solid, err); rc != kExitOk)
      return rc;
  }
  const std::string title =
      (options.surface.empty() ? std::string() : options.surface + ": ") + "F = " + p.PlotEquation;
  if (!options.WantsPicture() && sink == nullptr)
    return WriteSolid(options, outputs, solid, title, err);

  ImagePlotTarget target(QSize(options.width, options.height));
  if (!ImageReady(target, options, err)) return kExitError;
  if (p.ShowAxis != 0 && !FontsReady(options, err)) return kExitError;
  Recording recording;
  recording.wanted = !options.metaFile.empty() || !options.svgFile.empty();
  recording.direct = !options.metaFile.empty() && !outputs.meta.WorkFile().empty();
  if (recording.direct) {
    recording.path = outputs.meta.WorkFile();
  } else if (recording.wanted) {
    recording.temp = std::make_unique<TempMetaFile>(true);
    recording.path = recording.temp->path();
  }
  if (recording.wanted && recording.path.empty()) {
    err << "orvane-render: no temporary file for the plot metafile can be made (tried "
        << TempFoldersTried() << "); set TMPDIR to a folder you can write\n";
    return kExitError;
  }
  int plotResult = 0;
  int metaError = 0;
  const char* status = "";
  {
    CViewPlot plot(equation.release());
    SetUpViewPlot(plot, p, options.width, options.height, recording.path);
    plot.EngineOptions = options.engine;
    plot.AttachView(&target);
    if (progress)
      plot.PlaneDone = [&err](unsigned done, unsigned total) {
        ShowCount(err, done, total, "planes");
      };
    plot.StopRequested = [] { return gStopSignal != 0; };
    plotResult = plot.Plot();
    status = plot.PlotStatus != nullptr ? plot.PlotStatus : "";
    metaError = plot.MetaFileError;
    if (progress && plot.GridPlanes > 0 && (plotResult == 0 || gStopSignal != 0)) err << "\n";
  }
  if (plotResult != 0) {
    if (status[0] != '\0') {
      err << "orvane-render: " << status << "\n";
      const std::string why = ExplainRefusal(p, status);
      if (!why.empty()) err << "orvane-render: " << why << "\n";
      return kExitError;
    }
    err << "orvane-render: stopped; nothing was written\n";
    return kExitInterrupted;
  }
  if (recording.wanted && metaError != 0) {
    if (recording.direct) {
      err << "orvane-render: cannot write " << options.metaFile << ": " << std::strerror(metaError)
          << "\n";
      return kExitError;
    }
    err << "orvane-render: the plot metafile " << recording.path << " could not be written ("
        << std::strerror(metaError) << "); free space in " << FolderOf(recording.path)
        << " or set TMPDIR to another folder\n";
    return kExitError;
  }
  const PictureStyle style = StyleOf(options);
  QImage shading, picture = target.Image();
  if (Shades(style)) {
    if (int rc = Shade(options, p, style, progress, picture, shading, err); rc != kExitOk)
      return rc;
  }
  if (frame != nullptr) {
    if (gStopSignal != 0) return kExitInterrupted;
    return WritePng(*frame, picture, options.engine.threads, options.pngFile, err, true);
  }
  if (sink != nullptr) {
    if (gStopSignal != 0) return kExitInterrupted;
    if (const std::string problem = (*sink)(picture); !problem.empty()) {
      err << "orvane-render: cannot write " << options.videoFile << ": " << problem << "\n";
      return kExitError;
    }
    return kExitOk;
  }
  if (int rc = WriteOutputs(options, outputs, picture, recording.path, recording.wanted,
                            recording.direct, err, Shades(style) ? &shading : nullptr,
                            style != PictureStyle::Shaded);
      rc != kExitOk || !wantsSolid)
    return rc;
  return WriteSolid(options, outputs, solid, title, err);
}

// The turntable: one ordinary render per frame, each with its own ZRotate and PNG
// file, so that every frame is exactly the picture a single render with that angle
// gives. All frames or none, as for the other outputs: every frame's name, angle and
// constant are checked before the first is drawn, each frame is made whole beside its
// name, and only when the last is done are they all put in place. A failure or a stop on
// the way leaves every file of those names as it was. An animated constant (--animate)
// gives each frame its value, as its text: the frame is the picture of a single render
// with --cK and that text.
int RenderFrames(const RenderOptions& given, const std::string& programDir, bool progress,
                 std::ostream& err) {
  StopSignals stopSignals;
  RenderOptions options = given;
  PlotParameters p;
  if (int rc = GatherParameters(options, programDir, p, err); rc != kExitOk) return rc;
  char constant[16] = "";
  std::string PlotParameters::*constantField = nullptr;
  if (options.animateIndex >= 0) {
    std::snprintf(constant, sizeof constant, "C%d", options.animateIndex + 1);
    constantField = FindField(constant)->text;
  }
  if (options.animateIndex >= 0 && options.animateStoredRange) {
    // The range the Constants panel keeps with the surface.
    if (options.useDefaults) {
      err << "orvane-render: --animate " << constant
          << " takes its range from a surface of the library; with --defaults give " << constant
          << "=A..B\n";
      return kExitError;
    }
    const std::string surface = options.surface.empty() ? GetCurrentSurface() : options.surface;
    ConstantLimits limits;
    ReadConstantLimits(surface, limits);
    const auto index = static_cast<size_t>(options.animateIndex);
    if (!limits.Stored[index]) {
      err << "orvane-render: the surface " << surface << " keeps no range for " << constant
          << "; give --animate " << constant << "=A..B\n";
      return kExitError;
    }
    options.animateFrom = limits.Min[index];
    options.animateTo = limits.Max[index];
    // The stored numbers as the decimals they were typed as, for the steps between them.
    options.animateFromText = ShortestRealText(limits.Min[index]);
    options.animateToText = ShortestRealText(limits.Max[index]);
  }
  // An animation turns only when asked to; a turntable always does.
  const bool turning = options.turnGiven || options.animateIndex < 0;
  std::vector<std::string> names(options.frames);
  std::vector<double> turns(options.frames);
  std::vector<std::string> values(options.frames);
  // The frames go into PNG files, or into one video.
  const bool video = !options.videoFile.empty();
  std::vector<std::pair<const char*, std::string>> frameNames;
  if (video) frameNames.emplace_back("--video", options.videoFile);
  for (unsigned k = 0; k < options.frames && !video; ++k)
    frameNames.emplace_back("--png-pattern", FrameFileName(options.framePattern, k));
  if (int rc = CheckOutputsApart(frameNames, "", err); rc != kExitOk) return rc;
  for (unsigned k = 0; k < options.frames; ++k) {
    names[k] = video ? options.videoFile : FrameFileName(options.framePattern, k);
    // From the angle of the record, not by repeated addition: frame k is the same
    // whatever the number of frames before it.
    turns[k] = turning ? options.turnDegrees * k / options.frames : 0;
    PlotParameters turned = p;
    turned.ZRotate = p.ZRotate + turns[k];
    if (!(std::fabs(turned.ZRotate) <= kMaxAngle)) {
      err << "orvane-render: frame " << k << " (" << names[k] << "): " << ExplainRefusal(turned, "")
          << "; no frame was written\n";
      return kExitError;
    }
    if (constantField != nullptr) {
      values[k] = ConstantText(options.AnimatedValue(k));
      if (values[k].empty()) {
        err << "orvane-render: --animate: the value " << options.AnimatedValue(k) << " of frame "
            << k << " needs more digits than a number of an equation may have; no frame was "
            << "written\n";
        return kExitError;
      }
    }
    OutputFile probe;
    if (const std::string problem = video ? std::string() : probe.Open(names[k]);
        !problem.empty()) {
      err << "orvane-render: cannot write frame " << k << ", " << names[k] << ": " << problem
          << "; no frame was written\n";
      return kExitError;
    }
  }
#if ORVANE_WITH_VIDEO
  // The video is written to a new file beside its name by the writer, which encodes the
  // frames as they come, and put in place by Commit only when it is whole.
  OutputFile videoFile;
  VideoWriter writer;  // after videoFile: closed before the new file goes
  FrameSink sink = [&writer](const QImage& image) {
    const QImage pixels = image.format() == QImage::Format_RGB32
                              ? image
                              : image.convertToFormat(QImage::Format_RGB32);
    return writer.AddFrame(reinterpret_cast<const std::uint32_t*>(pixels.constBits()),
                           static_cast<std::size_t>(pixels.bytesPerLine()));
  };
  if (video) {
    std::string problem = videoFile.Open(options.videoFile);
    if (problem.empty() && !videoFile.ReplacesFile())
      problem = "a video is written to a file, not to a pipe or a device";
    VideoSettings settings;
    VideoFormatOfName(options.videoFile, settings.format);
    settings.width = options.width;
    settings.height = options.height;
    settings.fps = options.videoFps;
    settings.quality = options.videoQuality;
    if (problem.empty()) problem = writer.Open(videoFile.WorkFile(), settings);
    if (!problem.empty()) {
      err << "orvane-render: --video " << options.videoFile << ": " << problem
          << "; nothing was written\n";
      return kExitError;
    }
  }
#else
  const FrameSink sink;
#endif
  std::vector<OutputFile> files(video ? 0 : options.frames);
  for (unsigned k = 0; k < options.frames; ++k) {
    RenderOptions frame = options;
    frame.framePattern.clear();
    frame.videoFile.clear();
    frame.pngFile = video ? std::string() : names[k];
    if (turning)
      frame.changes.push_back(
          [turn = turns[k]](PlotParameters& q) { q.ZRotate = q.ZRotate + turn; });
    if (constantField != nullptr)
      frame.changes.push_back(
          [constantField, text = values[k]](PlotParameters& q) { q.*constantField = text; });
    int rc = kExitOk;
    if (video) {
      frame.videoFile = options.videoFile;  // for the messages
      rc = Render(frame, programDir, progress, err, nullptr, k == 0, &sink);
    } else if (const std::string problem = files[k].Open(names[k]); !problem.empty()) {
      err << "orvane-render: cannot write " << names[k] << ": " << problem << "\n";
      rc = kExitError;
    } else {
      rc = Render(frame, programDir, progress, err, &files[k], k == 0);
    }
    if (rc == kExitOk && gStopSignal != 0) rc = kExitInterrupted;
    if (rc != kExitOk) {
      if (rc == kExitInterrupted)
        err << "orvane-render: stopped; ";
      else
        err << "orvane-render: ";
      if (video)
        err << "nothing was written (" << k << " of " << options.frames
            << " frames were drawn; the video is discarded, a file of its name was left as it "
               "was)\n";
      else
        err << "no frame was written (" << k << " of " << options.frames
            << " were drawn; they are discarded)\n";
      return rc;  // the files made so far are removed with files
    }
    if (options.verbose) {
      // What the frame was drawn with, in the texts a user would give as options.
      err << "frame " << k << ": " << names[k];
      if (turning) err << ", Z Rotate " << ShortestRealText(p.ZRotate + turns[k]);
      if (constantField != nullptr) err << ", " << constant << " = " << values[k];
      err << "\n";
    } else if (progress) {
      err << "frame " << k + 1 << "/" << options.frames << ": " << names[k] << "\n";
    }
  }
  // A stop that came with the last frame's report still counts: nothing is put in place.
  if (gStopSignal != 0) {
    err << "orvane-render: stopped; no frame was written (" << options.frames << " of "
        << options.frames << " were drawn; they are discarded)\n";
    return kExitInterrupted;
  }
#if ORVANE_WITH_VIDEO
  if (video) {
    std::string problem = writer.Finish();
    if (problem.empty()) problem = videoFile.Commit();
    if (!problem.empty()) {
      err << "orvane-render: cannot write " << options.videoFile << ": " << problem
          << "; a file of that name was left as it was\n";
      return kExitError;
    }
    return kExitOk;
  }
#endif
  // All together: a frame that cannot be put in place gives every name its old file back.
  std::vector<OutputFile*> all;
  for (OutputFile& file : files) all.push_back(&file);
  if (const std::string problem = OutputFile::CommitAll(all); !problem.empty()) {
    err << "orvane-render: cannot write " << problem
        << "; no frame was written, the files of those names were left as they were\n";
    return kExitError;
  }
  return kExitOk;
}

int Replay(const RenderOptions& options, std::ostream& err) {
  StopSignals stopSignals;
  // Looked at first: anything but a regular plot file of a size we open is refused
  // before an output is touched (a FIFO would otherwise hold the run in open()).
  {
    MetaFileReader probe;
    if (probe.Open(options.actionArgument, kMaxPlotFileBytes) != 0) {
      err << "orvane-render: " << probe.Problem() << "\n";
      return kExitError;
    }
  }
  if (int rc = CheckOutputsApart(OutputNames(options), options.actionArgument, err); rc != kExitOk)
    return rc;
  Outputs outputs;
  if (int rc = OpenOutputs(options, outputs, err); rc != kExitOk) return rc;
  const QSize size(options.width, options.height);
  ImagePlotTarget target(size);  // white, as an erased window
  if (!ImageReady(target, options, err)) return kExitError;
  QPainter* painter = target.AcquirePainter();
  const int rc =
      ReplayMetaFile(options.actionArgument, *painter, size, [] { return gStopSignal != 0; });
  target.ReleasePainter(painter);
  if (gStopSignal != 0) {
    err << "orvane-render: stopped; nothing was written\n";
    return kExitInterrupted;
  }
  if (rc != 0) {
    err << "orvane-render: " << options.actionArgument
        << " cannot be read or is no plot metafile\n";
    return kExitError;
  }
  return WriteOutputs(options, outputs, target.Image(), options.actionArgument, false, false, err);
}

}  // namespace

int RunRender(const RenderOptions& options, const std::string& programDir, bool progress,
              std::ostream& out, std::ostream& err) {
  using Action = RenderOptions::Action;
  switch (options.action) {
    case Action::ImportReg:
      return ImportRegCommand(options.actionArgument, out, err);
    case Action::ExportReg:
      return ExportRegCommand(options.actionArgument, out, err);
    case Action::ListSurfaces:
      return ListSurfacesCommand(out, err);
    case Action::ShowSurface:
      return ShowSurfaceCommand(options.actionArgument, out, err);
    case Action::RestoreSurface:
      return RestoreSurfaceCommand(options.actionArgument, out, err);
    case Action::Replay:
      return Replay(options, err);
    case Action::Render:
      if (!options.framePattern.empty() || !options.videoFile.empty())
        return RenderFrames(options, programDir, progress, err);
      return Render(options, programDir, progress, err);
    case Action::Help:
    case Action::Version:
      break;
  }
  return kExitOk;
}
