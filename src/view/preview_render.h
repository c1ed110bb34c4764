#pragma once

#include <QImage>
#include <QSize>

#include <functional>
#include <memory>
#include <string>

#include "settings/picture_style.h"

class CEquation;
class CViewPlot;
struct PlotParameters;

// Pictures of a surface for live exploration (turning, scaling, sliding a constant):
// drawn by the program's own view plotter, set up as Draw Plot sets it up, into an image
// and never into a metafile. A preview may be drawn at a lower quality to keep up with
// the user; the picture of level 0 has the pixels of the Draw Plot picture.

// One quality step: how many of the surface's planes are drawn and how coarse the grid
// is. The plot is drawn into an image PixelDivisor times smaller on each side (one
// sample per pixel of that image, so a grid PixelDivisor times coarser) and scaled up.
struct PreviewQuality {
  unsigned PlaneDivisor;  // draws nZPlanes / PlaneDivisor planes, at least kMinPreviewPlanes
  int PixelDivisor;       // 1: the full grid
};

// The levels, from the full picture (0) to the coarsest. Each costs about
// 1 / (PlaneDivisor * PixelDivisor^2) of level 0.
inline constexpr PreviewQuality kPreviewLevels[] = {{1, 1}, {2, 1}, {2, 2}, {4, 3}};
inline constexpr int kPreviewLevelCount =
    static_cast<int>(sizeof kPreviewLevels / sizeof kPreviewLevels[0]);
// The levels of a shaded preview: one ray a pixel of an image PixelDivisor times smaller
// on each side (half, a quarter, an eighth), scaled up; PlaneDivisor thins the section
// lines of Shaded with Sections as above.
inline constexpr PreviewQuality kShadedPreviewLevels[] = {{1, 1}, {1, 2}, {2, 4}, {4, 8}};
static_assert(sizeof kShadedPreviewLevels == sizeof kPreviewLevels,
              "one pacer measures the levels of either kind");

// What a preview shows: the sections, or a shaded style, as the view's picture does.
struct PreviewLook {
  PictureStyle Style = PictureStyle::Sections;
  bool CutFaces = false;
  bool operator==(const PreviewLook&) const = default;
};

// Fewer planes than this show too little of a surface to judge its shape; a surface
// with fewer planes of its own keeps them all.
inline constexpr unsigned kMinPreviewPlanes = 10;

// The planes a preview of the level draws for a surface of nZPlanes planes.
unsigned PreviewPlanes(unsigned nZPlanes, int level);

struct PreviewPicture {
  // The picture, of the client size asked for; null unless Result is 0.
  QImage Image;
  // 0 the plot ran to its end; 1 it was stopped, or refused (Status says why).
  int Result = 1;
  // Why it was refused: the compiler's status text ("[F @ Col:3] Missing closing
  // parenthesis") or the plotter's PlotStatus ("The plot region is empty"); "" when it
  // was drawn or stopped.
  std::string Status;
};

// Draws p, with F and the constants compiled in equation (owned; null draws no
// surface), for a client area of the given size at the given level (limited to
// 0..kPreviewLevelCount-1). stop, when set, is asked before each plane; answering true
// stops the plot and gives no picture. setUp, when set, is called on the plotter after
// the shared set-up (the program's engine options, say). Never writes a file. A size
// with no width or no height gives Result 1 and no picture.
using PreviewSetUp = std::function<void(CViewPlot&)>;
PreviewPicture RenderPreview(const PlotParameters& p, std::unique_ptr<CEquation> equation,
                             QSize size, int level, const std::function<bool()>& stop = {},
                             const PreviewSetUp& setUp = {});

// The same, compiling the nine texts of p first; texts that do not compile give
// Result 1 with the compiler's status text. A shaded look draws the shaded picture of
// the level (kShadedPreviewLevels) with one ray a pixel, the axes or the section lines
// over it as the style has them; setUp then also gives the engine options of the rays.
// Its level 0 has the pixels of the view's shaded picture drawn with one ray a pixel.
PreviewPicture RenderPreview(const PlotParameters& p, QSize size, int level,
                             const std::function<bool()>& stop = {}, const PreviewSetUp& setUp = {},
                             const PreviewLook& look = {});
