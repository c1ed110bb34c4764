#pragma once

#include <functional>
#include <string>
#include <vector>

#include "mesh/mesh_files.h"
#include "mesh/section_sheets.h"
#include "mesh/solid_mesher.h"
#include "options/engine_options.h"
#include "options/number_text.h"
#include "options/option_text.h"
#include "settings/picture_style.h"
#include "settings/plot_parameters.h"
#include "video/video_writer.h"

// The command line of orvane-render.
struct RenderOptions {
  enum class Action {
    Render,
    Replay,
    Help,
    Version,
    ImportReg,
    ExportReg,
    ListSurfaces,
    ShowSurface,
    RestoreSurface
  };
  Action action = Action::Render;
  std::string actionArgument;  // the FILE or NAME of a store command, the METAFILE of --replay

  // Where the surface comes from: the named one, or the current one; or, with
  // useDefaults, the default record without opening the store.
  std::string surface;
  bool useDefaults = false;
  // Field changes given on the command line, applied in order over that record.
  std::vector<std::function<void(PlotParameters&)>> changes;

  // How the plot is computed: the programs' default unless an engine option says otherwise.
  PlotEngineOptions engine = kProgramEngineOptions;

  int width = 640;
  int height = 480;
  // The picture's style: the surface's own unless --style was given; --cut-faces.
  bool styleGiven = false;
  PictureStyle style = PictureStyle::Sections;
  bool cutFaces = false;
  std::string pngFile, svgFile, metaFile;

  // The solid as a mesh (any of the three files, one mesh) and the cross sections as
  // sheets; with or without a picture.
  std::string stlFile, objFile, plyFile, threeMfFile, sectionsSvgFile, sectionsDxfFile;
  unsigned meshCells = kDefaultMeshCells;  // also the sheets' cells along a plane
  MeshSolid meshSolid = MeshSolid::Negative;
  double meshThickness = 0;                // 0: one side; above 0: a shell of this thickness
  double meshScale = kDefaultMeshScale;    // millimetres per world unit in the mesh files
  double sheetScale = kDefaultSheetScale;  // millimetres per world unit
  SheetAxis sectionsAxis = SheetAxis::View;

  bool WantsPicture() const { return !pngFile.empty() || !svgFile.empty() || !metaFile.empty(); }
  bool WantsMesh() const {
    return !stlFile.empty() || !objFile.empty() || !plyFile.empty() || !threeMfFile.empty();
  }
  bool WantsSheets() const { return !sectionsSvgFile.empty() || !sectionsDxfFile.empty(); }

  // A turntable (--png-pattern): frames pictures, frame k (0 to frames - 1) drawn with
  // ZRotate + k * turnDegrees / frames and written as PNG to FrameFileName(framePattern,
  // k). A full turn of 360 degrees thus ends one step before the first frame again.
  std::string framePattern;
  unsigned frames = 0;  // 0 when --frames was not given
  double turnDegrees = 360;
  bool turnGiven = false;
  // An animated constant (--animate Ck=A..B): frame k draws constant animateIndex (0 for
  // C1) with the value AnimatedValue(k), with --turn too when given. Without A..B the
  // range is the one kept with the surface (C1Min, C1Max), looked up when drawing.
  int animateIndex = -1;
  bool animateStoredRange = false;
  double animateFrom = 0, animateTo = 0;
  // A and B as given (or as stored), for the exact steps between them.
  std::string animateFromText, animateToText;

  // The frames as one video file instead of PNG files (--video FILE; the format from its
  // suffix), at videoFps frames a second and the codec's videoQuality (-1: its default).
  std::string videoFile;
  unsigned videoFps = 30;
  int videoQuality = -1;
  // --verbose: each frame's name and values on standard error as it is done.
  bool verbose = false;

  // Frame k of frames: the double nearest to animateFrom + k * (animateTo - animateFrom) /
  // (frames - 1), computed from the decimal texts (DecimalStep), and animateFrom for a
  // single frame: --animate C1=0.2..0.8 --frames 4 gives frame 2 the 0.6 of --c1 0.6.
  double AnimatedValue(unsigned k) const;
};

// Most frames of one turntable: an hour at 25 frames a second would be 90000; a turn in
// steps of a tenth of a degree is 3600.
inline constexpr unsigned kMaxFrames = 3600;

// Limits of --size: one sample row per pixel column, and an image that a PNG viewer can
// open; 8192 x 8192 takes 256 MiB as an image.
inline constexpr int kMaxImageSide = 8192;

// Parses the arguments (without the program name). Returns 0, or 2 with a message in
// error, e.g. "--size: expected WxH with W and H from 1 to 8192, got \"0x5\"".
// Only the form of each value is checked here; the record as a whole is checked by
// CheckPlotParameters once the surface is known.
int ParseRenderOptions(const std::vector<std::string>& args, RenderOptions& options,
                       std::string& error);

// Checks the record against the limits of its fields (CheckFieldLimits): what the Edit
// Plot Parameters dialog refuses to plot, e.g. a PlotScale outside 0.01 to 1, is refused.
// Returns "" or the message.
std::string CheckPlotParameters(const PlotParameters& p);

// Checks a --png-pattern: exactly one %d-style number (%d, %i, %5d, %03d: a zero flag
// and a width of at most two digits) and otherwise only %% for a percent sign. Returns
// "" or the message, e.g. for "out.png": "expected exactly one %d-style number (e.g.
// out-%03d.png), got none in \"out.png\"".
std::string CheckFramePattern(const std::string& pattern);

// The file name of frame number of a pattern that CheckFramePattern accepts: the number
// in the place and form of its conversion, every %% as %. FrameFileName("out-%03d.png",
// 7) is "out-007.png". The pattern is never used as a printf format.
std::string FrameFileName(const std::string& pattern, unsigned number);

// The options of orvane-render by section, from the rows of its own options
// (render_option_rows.h), the fields' and the engine's: --help and the manual page's
// OPTIONS are made from these.
std::vector<OptionSection> RenderOptionSections();

// The text of --help.
// The video the options ask for: format by the file's suffix, size, rate and quality
// (built with video only).
VideoSettings VideoSettingsOf(const RenderOptions& options);

std::string RenderUsage();
