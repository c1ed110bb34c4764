#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "plot/plot_engine.h"
#include "plot/region_math.h"

class CSurfacePlot;

// The solid that the mesher and the section sheets cut out of space: the points where F
// is on the solid side, inside the plot's region, and passing the plot's clipping test.
// Both read it through the same functions, so a printed mesh and a stack of cut sheets
// of one surface agree.

// Which side of F = 0 is solid. The plot counts a value as "F >= 0" exactly when it
// compares so (not a number counts as F < 0); the two sides here are that test and its
// negation, so together they fill the region and share their boundary with the sections.
enum class MeshSolid { Negative, Positive };

// The plot's region and clipping, as the plotter holds them.
struct MeshRegion {
  double xMin = -1, xMax = 1, yMin = -1, yMax = 1, zMin = -1, zMax = 1;  // the range box
  bool sphere = false;                        // the region is the ball of the sphere, not the box
  double cx = 0, cy = 0, cz = 0, radius = 1;  // the sphere
  int clipMode = 0;  // 0 none, 1 clip function, 2 the box, 3 the sphere; others as 0
  bool invertClip = false;
};

// The region of a plotter: its box, UseSpherical and sphere, ClipMode and InvertClip.
MeshRegion RegionOfPlot(const CSurfacePlot& plot);

// What is solid.
struct SolidShape {
  MeshSolid side = MeshSolid::Negative;
  // Above 0: instead of one side, the shell of points whose estimated distance to
  // F = 0, |F| / |grad F|, is below thickness / 2, in world units. The gradient is taken
  // by central differences over the grid step of the mesh or sheet.
  double thickness = 0;
};

// The numbers a user gives for a mesh or the sheets and their limits, written here
// only: the mesher and the sheets refuse others (kMeshStatusBadOptions,
// kSectionStatusBadOptions), and orvane-render's option rows and the Export dialog's
// fields take their ranges and defaults from these (the sheet scale is in
// section_sheets.h).
// Cells along the region's longest side (mesh) or along the longer side of a plane
// (sheets).
inline constexpr unsigned kDefaultMeshCells = 128;
inline constexpr unsigned kMinMeshCells = 2;
inline constexpr unsigned kMaxMeshCells = 1024;
// Largest shell thickness, in world units: a million, with the four decimals the Export
// dialog shows still exact in a double; a shell that thick fills any region meshed at a
// sensible scale, and thickness / 2 * |grad F| stays finite.
inline constexpr double kMaxMeshThickness = 1e6;

// Creates the sampler of one thread, or null (see SurfaceSampler).
using SamplerFactory = std::function<std::unique_ptr<SurfaceSampler>()>;

// The values whose sign decides the solid side, for one thread: F itself, its negation
// for MeshSolid::Positive, or the shell function |F| - thickness/2 * |grad F|. In every
// case a point is on the solid side exactly when !(value >= 0), so the crossing
// refinement looks for one kind of sign change only.
class SolidField {
 public:
  // sampler is borrowed. step: the grid step along x, y and z, for the shell's gradient.
  SolidField(SurfaceSampler& sampler, const SolidShape& shape, const double step[3]);

  // out[i] = the solid-side value at (x[i], y[i], z[i]); out never aliases the inputs.
  void Values(const double* x, const double* y, const double* z, double* out, std::size_t n);
  SurfaceSampler& Sampler() { return *sampler_; }

  // The solid side proven over boxes (see SurfaceSampler::BoxSigns): sign[i] = -1 when
  // every point of box i is solid, 1 when none is, else 0; each such sign is also a value
  // Values could give there, as far as Solid() tells. Returns false, writing nothing,
  // where nothing can be proven: a sampler without bounds, or a shell.
  bool BoxSigns(const double* xLo, const double* xHi, const double* yLo, const double* yHi,
                const double* zLo, const double* zHi, std::size_t n, signed char* sign);

  // True when value is on the solid side.
  static bool Solid(double value) { return !(value >= 0); }

 private:
  SurfaceSampler* sampler_;
  SolidShape shape_;
  double step_[3];
  std::vector<double> px_, py_, pz_, pf_;  // the shell's seven points per point
};

// The region and clipping test of one thread: the box or the ball of the region, then
// the clip mode with its inversion, with the formulas of the plot (region_math.h); mode
// 1 asks the sampler's ClipValue, or passes every point when the sampler has none (as
// the plotter's default clip function does).
class RegionTest {
 public:
  RegionTest(const MeshRegion& region, SurfaceSampler& sampler);
  bool Inside(double x, double y, double z);
  // The point of the segment from a (inside) to b (outside) where the test changes,
  // as the fraction of the way from a, found by bisection; in (0, 1].
  double Crossing(const double a[3], const double b[3]);

 private:
  MeshRegion region_;
  orvane::plot::ClipRegion clip_;  // the clip mode of region_, as the plot tests it
  SurfaceSampler* sampler_;
  bool clipFunction_;
};
