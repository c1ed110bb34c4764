#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "plot/plot_engine.h"

class CSurfacePlot;

namespace orvane::plot {

// The shaded picture of a surface: the solid lit as it would be under two lights, seen
// through the same parallel projection as the cross sections of the same plotter, so that
// the two pictures of one record lie on top of each other pixel for pixel.
//
// How it works:
//  1. The ray of a pixel is the line of sight of the grid point the section picture draws
//     at that pixel: pixel column c is grid column c (u = UMin + c UStep), pixel row r is
//     device row height - r (v = VMin + (height - r) VStep), as the canvas maps device
//     points to pixel centres. It runs in depth from WMin (nearest the eye) to WMax.
//  2. Along the ray F is sampled at depths WMin + k dw, k = 0..Steps, the steps about a
//     pixel each; the region test of the plot (InRegion, the same cube and
//     sphere tests) is asked at every sample. A surface crossing lies between two
//     neighbouring samples, both in the region, whose signs differ (F >= 0 against F < 0
//     or not a number, the signs of the section grid).
//  3. Each such bracket is refined by the crossing refinement of the contours
//     (EdgeBracket): where |F| does not shrink toward the sign change (a pole or a jump)
//     it is no surface and the ray goes on behind it; otherwise the bracket is narrowed by
//     bisection to kShadeDepthTolerance of the region's depth and the hit is its false
//     position.
//  4. The normal is the gradient of F by central differences with a step of
//     kShadeGradientStep of the region's size, turned to face the eye. The side the eye
//     sees (F >= 0 or F < 0 in front of the surface) picks one of two colours; with
//     stripes the sampler's colour function bands both.
//  5. Where a ray enters the region (the front of the depth range, or a clipping shape)
//     with F < 0, the solid is cut there: with cut faces on, that sample is the hit, drawn
//     flat in a colour of its own.
//  6. The picture is lit with ambient light and two lights (Blinn-Phong), each pixel the
//     mean of raysPerSide x raysPerSide rays spread evenly over the pixel.
//
// Every ray is a function of its own (u, v) alone, whatever tile, batch or thread it is
// traced on: the picture is the same at any thread count.

// Refinement of a hit to this fraction of the region's depth.
inline constexpr double kShadeDepthTolerance = 1e-8;
// The central-difference step of the normal, as a fraction of the region's size.
inline constexpr double kShadeGradientStep = 1e-6;
// Samples along a ray per pixel of the region's depth, and the fewest samples.
inline constexpr double kShadeSamplesPerPixel = 1.0;
inline constexpr unsigned kShadeMinSteps = 64;
// The most samples along one ray, whatever the window and region.
inline constexpr unsigned kShadeMaxSteps = 1u << 14;

// What a ray found.
struct ShadeHit {
  enum Kind : std::uint8_t { kNone, kSurface, kCut };
  Kind kind = kNone;
  bool positiveSide = true;  // F >= 0 lies between the eye and the hit
  double w = 0;              // its depth
  double x = 0, y = 0, z = 0;
  double nu = 0, nv = 0, nw = -1;  // unit normal in view coordinates, toward the eye
};

struct ShadeOptions {
  int surfaceColor = 0;            // the tint, 0x00BBGGRR (LineColor)
  int backgroundColor = 0xFFFFFF;  // 0x00BBGGRR
  bool stripes = false;            // band the surface by the sampler's colour function
  bool cutFaces = false;           // draw where the region cuts the solid
  unsigned raysPerSide = 1;        // 1: one ray a pixel; 2: the mean of 2 x 2
  PlotMath math = PlotMath::Exact;
  unsigned threads = 0;  // 0: one per core
  // Asked between tiles on every thread; true stops the picture (ShadeSurface returns 1).
  std::function<bool()> stop;
  // tiles done, tiles in all; from the thread that called ShadeSurface, at least once a
  // tile finishes and once at the end with done == total when the picture completes.
  std::function<void(unsigned, unsigned)> progress;
};

struct ShadeStats {
  unsigned threads = 1;
  std::uint64_t rays = 0;
  std::uint64_t values = 0;  // values of F asked for
  std::uint64_t hits = 0;
};

// An RGB picture, top row first, each pixel 0xFFRRGGBB.
struct ShadedImage {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
};

// Draws the shaded picture of plot (set up as for Plot: ranges, angles, window, scale,
// planes, region and clipping) into image, sized to the plot's window. Prepares the plot
// (PreparePlot) and samples F through its samplers (CreateSampler), one per thread.
// Returns 0 when the picture is complete; 1 when it was stopped (the image is then
// incomplete), or refused: PlotStatus says why (a kPlotStatus text, or
// kShadeStatusNoSampler when the plotter gives no sampler, as for a program that draws
// random numbers).
int ShadeSurface(CSurfacePlot& plot, const ShadeOptions& options, ShadedImage& image,
                 ShadeStats* stats = nullptr);

// Example: a plot equation that uses rand(), whose values depend on the order of
// evaluation.
inline constexpr char kShadeStatusNoSampler[] =
    "The shaded picture needs an equation whose values do not depend on their order";

// The hits of the rays through device points (du[i], dv[i]) (device units of the plot's
// window, fractions allowed) of a prepared plot, on the calling thread with one sampler.
// For tests and the reference comparison.
void TraceShadeRays(CSurfacePlot& plot, SurfaceSampler& sampler, const double* du, const double* dv,
                    std::size_t count, std::vector<ShadeHit>& hits, bool cutFaces = true);

}  // namespace orvane::plot
