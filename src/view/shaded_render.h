#pragma once

#include <QImage>

#include <functional>
#include <string>

#include "plot/plot_engine.h"
#include "settings/picture_style.h"

struct PlotParameters;

// The shaded picture of a surface record for a client area of width x height, set up
// exactly as the section picture of the same record (SetUpViewPlot), so that the two lie
// on top of each other pixel for pixel. Shared by the program's views and the renderer.
struct ShadedRenderOptions {
  PlotEngineOptions engine;  // math and threads are used
  unsigned raysPerSide = 2;  // 2: smooth edges (at rest); 1: one ray a pixel (while turning)
  bool cutFaces = false;     // draw where the region cuts the solid (F < 0) in a flat colour
  std::function<bool()> stop;
  std::function<void(unsigned, unsigned)> progress;  // tiles done, tiles in all
};

// Returns 0 with the picture in image (RGB32); 1 when stopped (status "") or refused
// (status says why, e.g. "The plot region is empty"), image then null.
int RenderShaded(const PlotParameters& p, int width, int height, const ShadedRenderOptions& o,
                 QImage& image, std::string& status);

// The section lines over the shading, exactly as they would be drawn over it: the lines
// drawn once on white (onWhite) and once on black (onBlack), with everything else the
// same, tell each pixel's coverage a = 1 - (white - black) and colour a * line = black,
// so the result is onBlack + (1 - a) * shaded, channel by channel. All three images are
// of one size; returns shaded itself when they are not.
QImage ComposeSectionsOverShading(const QImage& shaded, const QImage& onWhite,
                                  const QImage& onBlack);
