#pragma once

#include <QImage>

#include <cstdint>
#include <functional>
#include <string>

#include "plot/plot_engine.h"
#include "settings/picture_style.h"

class CViewPlot;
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
  // Called on the plotter after the shared set-up and engine, before the picture (the
  // previews' set-up); the engine options it leaves are the ones used.
  std::function<void(CViewPlot&)> setUp;
};

// Returns 0 with the picture in image (RGB32); 1 when stopped (status "") or refused
// (status says why, e.g. "The plot region is empty"), image then null.
int RenderShaded(const PlotParameters& p, int width, int height, const ShadedRenderOptions& o,
                 QImage& image, std::string& status);

// The section lines over the shading, exactly as they would be drawn over it: the lines
// drawn once on their background (onWhite, white or any other colour) and once on black
// (onBlack), with everything else the same, tell each pixel's coverage a = 1 - (white -
// black) / white and colour a * line = black, so the result is a * line + (1 - a) *
// shaded. All three images are of one size; returns shaded itself when they are not.
//
// With contrast (the striped shading of Show Color, whose stripes have the lines' own
// colours), a line whose colour is too near the shading under it in lightness is drawn
// in that shading made darker (on light shading) or lighter (on dark shading) instead,
// so that it stays readable; lines that stand out already (the axes on the background)
// keep their colour.
QImage ComposeSectionsOverShading(const QImage& shaded, const QImage& onWhite,
                                  const QImage& onBlack, bool contrast = false);

// The axes of p alone (nothing of its surface) at size, on p's background or, with
// onBlack, on black: the layer the shaded style draws over the shading. Null when stopped.
QImage AxesPicture(const PlotParameters& p, QSize size, bool onBlack,
                   const std::function<bool()>& stop = {});

// The lines a shaded style draws over its shading (the sections, or for Shaded the axes
// alone), drawn on p's background and on a second one (black, or white behind a dark
// background), which tell each pixel's coverage; with Contrast for Show Color. None
// (OnBackground null) for Sections and for Shaded without axes.
struct StyleLines {
  QImage OnBackground, OnOther;
  std::uint32_t Background = 0xFFFFFF, Other = 0;  // 0x00BBGGRR
  bool Contrast = false;
};
// Draws them at size; sections, when of that size, is taken as the lines on p's
// background (the picture the view or the renderer drew). False when stopped or when a
// layer cannot be drawn (not enough memory).
bool DrawStyleLines(const PlotParameters& p, PictureStyle style, QSize size,
                    const PlotEngineOptions& engine, QImage sections,
                    const std::function<bool()>& stop, const std::function<void(CViewPlot&)>& setUp,
                    StyleLines& lines);
// The lines over shading, both of one size; shading itself when there are none. Lines
// scaled up (both images alike) compose as the scaled drawing would.
QImage ComposeStyleLines(const QImage& shading, const StyleLines& lines);

// The picture of a shaded style from the shading of p at its size: Shaded, the shading
// with the axes over it when p shows them; Both, the section lines over the shading,
// given the section picture on p's background (sections) as the view or the renderer
// drew it, or drawn here when sections is null. The shading itself for Sections; null
// when stopped or when a layer cannot be drawn (not enough memory).
// setUp, when set, is called on the plotters of the layers after engine is set.
QImage ComposeStyle(const PlotParameters& p, PictureStyle style, const PlotEngineOptions& engine,
                    const QImage& shading, QImage sections, const std::function<bool()>& stop,
                    const std::function<void(CViewPlot&)>& setUp = {});
