#pragma once

#include <functional>
#include <string>
#include <vector>

#include "plot/plot_engine.h"
#include "settings/plot_parameters.h"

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
    ShowSurface
  };
  Action action = Action::Render;
  std::string actionArgument;  // the FILE or NAME of a store command, the METAFILE of --replay

  // Where the surface comes from: the named one, or the current one; or, with
  // useDefaults, the default record without opening the store.
  std::string surface;
  bool useDefaults = false;
  // Field changes given on the command line, applied in order over that record.
  std::vector<std::function<void(PlotParameters&)>> changes;

  // How the plot is computed: the fast engine with fast arithmetic on every core unless
  // --engine, --math or --threads say otherwise.
  PlotEngineOptions engine{PlotEngine::Fast, PlotMath::Fast, 0};

  int width = 640;
  int height = 480;
  std::string pngFile, svgFile, metaFile;
};

// Limits of --size: one sample row per pixel column, and an image that a PNG viewer can
// open; 8192 x 8192 takes 256 MiB as an image.
inline constexpr int kMaxImageSide = 8192;

// Parses the arguments (without the program name). Returns 0, or 2 with a message in
// error, e.g. "--size: expected WxH with W and H from 1 to 8192, got \"0x5\"".
// Only the form of each value is checked here; the record as a whole is checked by
// CheckPlotParameters once the surface is known.
int ParseRenderOptions(const std::vector<std::string>& args, RenderOptions& options,
                       std::string& error);

// Checks what the Edit Plot Parameters dialog refuses to plot: PlotScale outside 0.01
// to 1, nZPlanes outside 2 to 1000. Returns "" or the message.
std::string CheckPlotParameters(const PlotParameters& p);

// The text of --help.
std::string RenderUsage();
