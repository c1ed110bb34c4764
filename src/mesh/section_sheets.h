#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "mesh/mesh_files.h"
#include "mesh/solid_region.h"

class CSurfacePlot;

// The plot's cross sections as sheets to cut: on every plane of the plot, the outline of
// the solid (solid_region.h) as closed loops in the plane's own coordinates (u across,
// v up, as the picture shows them), without hidden lines.

// Where the planes lie: the view rotation (rows u, v, w), the rectangle of u and v that
// the region covers, and the depth of each plane.
struct SheetGeometry {
  double rotation[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  double uMin = -1, uMax = 1, vMin = -1, vMax = 1;
  std::vector<double> depths;
};

// Which way the planes of the sheets face: as the plot's view (the planes the picture
// draws), or across one axis (x: u = y, v = z; y: u = x, v = z, from +y to -y; z: u = x,
// v = y, horizontal slices from the bottom up).
enum class SheetAxis { View, X, Y, Z };

// The planes of a plot as CSurfacePlot::Plot sweeps them: the rotation of its angles (or
// of the axis), the box's (or with UseSpherical the sphere's) extent, PlaneCount planes
// (at least 2) from WMin to WMax by repeated addition of the step. Updates the plotter's
// rotation and corners as PreparePlot does; nothing else of it changes.
SheetGeometry SheetGeometryOfPlot(CSurfacePlot& plot, SheetAxis axis = SheetAxis::View);

// Where a sheet's number goes on one piece of it: the point of the piece farthest from
// its outline, and that distance (in world units); and the rectangle the piece covers.
struct SheetLabel {
  double u = 0, v = 0, room = 0;
  double uMin = 0, uMax = 0, vMin = 0, vMax = 0;
};

// One sheet: plane (numbered from 1) at depth, its loops as u0, v0, u1, v1, ... (each
// closed: the last point joins the first), the solid on the left of each loop (outer
// loops counter-clockwise, holes clockwise), and a label for every piece (every
// connected part of the solid in the plane), so that no piece comes off unnumbered.
struct SectionSheet {
  unsigned plane = 0;
  double depth = 0;
  std::vector<std::vector<double>> loops;
  std::vector<SheetLabel> labels;
};

struct SectionOptions {
  unsigned cells = kDefaultMeshCells;  // along the longer side of each plane, as the mesh's
  SolidShape shape;
  unsigned threads = 0;  // 0: one per core
};

struct SectionControl {
  // Called on the calling thread whenever more planes are done.
  std::function<void(unsigned done, unsigned total)> progress;
  const std::atomic<bool>* stop = nullptr;
};

// Example: a box of 1 to 1 on x seen along the x axis, a sphere region of radius 0.
inline constexpr char kSectionStatusBadGeometry[] = "The planes of the plot have no extent";
// Example: x^2+y^2+z^2-1 in the box 2..3.
inline constexpr char kSectionStatusNoSurface[] = "No cross section of the plot meets the solid";
inline constexpr char kSectionStatusNoSampler[] =
    "An equation that draws random numbers (rand) cannot be cut into sheets";
inline constexpr char kSectionStatusBadOptions[] = "The sheet options are out of range";
inline constexpr char kSectionStatusNoMemory[] = "There is not enough memory for the sheets";
inline constexpr char kSectionStatusStopped[] = "The sheets were stopped";

// Outlines every plane of geometry, planes shared out among threads; the sheets come
// back in plane order whatever the threads. Each plane is sampled at cell centres with a
// padding of outside points (so loops close along the region's bounds), and each vertex
// is placed as in the mesh: by RefineCrossings on F = 0, or by bisection on the region's
// bounds. Returns "" with one sheet per plane (an empty one for a plane that misses the
// solid), or a kSectionStatus text with sheets emptied.
const char* BuildSectionSheets(const SheetGeometry& geometry, const MeshRegion& region,
                               const SectionOptions& options, const SamplerFactory& samplers,
                               std::vector<SectionSheet>& sheets,
                               const SectionControl& control = {});

// Default and limits of the sheet scale, millimetres per world unit (see kMaxMeshThickness
// for who reads them). The smallest, a thousandth of a millimetre, is the last decimal
// the Export dialog shows; a region 100000 units wide still makes a sheet of 100 mm.
inline constexpr double kDefaultSheetScale = 10;
inline constexpr double kMinSheetScale = 0.001;
inline constexpr double kMaxSheetScale = 1e6;

// Where the sheets go in a file, in millimetres from the top left: a grid of the planes
// rectangles with kSheetMarginMm between them, of the sheets that have an outline only
// (an empty plane takes no room).
inline constexpr double kSheetMarginMm = 5;
struct SheetPlace {
  std::size_t sheet;  // index in the sheets
  double x, y;        // the top left corner of its rectangle
};
struct SheetLayout {
  double width = 0, height = 0;  // of the whole, margins included
  double sheetWidth = 0, sheetHeight = 0;
  std::vector<SheetPlace> places;
};
SheetLayout LayOutSheets(const std::vector<SectionSheet>& sheets, const SheetGeometry& geometry,
                         double mmPerUnit);

// Where a piece's number goes and how large: a box of aspect (width per height) times
// height millimetres, centred at (u, v) in the plane. On the piece as large as its room
// allows without touching the outline, up to kMaxNumberMm; where even kMinNumberMm does not
// fit, kMinNumberMm high beside the piece: right, left, above or below it, nearest first,
// at the first place where the box meets no outline of the sheet and stays on the plane.
// The number never covers its own piece's outline.
inline constexpr double kMaxNumberMm = 4, kMinNumberMm = 1;
struct NumberPlace {
  double u = 0, v = 0, heightMm = 0;
  bool beside = false;
};
NumberPlace PlaceNumber(const SectionSheet& sheet, const SheetLabel& label, double aspect,
                        const SheetGeometry& geometry, double mmPerUnit);

// Writes the sheets as one SVG in millimetres, laid out in a grid, each sheet a <g> with
// id "section-N", data-plane N and data-depth (the world depth of its plane), its loops
// as one path of closed subpaths (cut: red hairlines) and its number on every piece as
// text (engrave: blue, placed by PlaceNumber), so that the sheets stack in order; empty
// planes are left out. mmPerUnit scales world units to millimetres. Returns "" or "the
// file could not be written".
std::string WriteSectionsSvg(const std::vector<SectionSheet>& sheets, const SheetGeometry& geometry,
                             double mmPerUnit, const std::string& title, const ByteSink& sink);

// The same sheets as a DXF (AutoCAD 2000) drawing for laser cutters, $INSUNITS
// millimetres, laid out as the SVG: each loop a closed LWPOLYLINE on the layer "CUT"
// (red), each piece's number as single-stroke lines (open LWPOLYLINEs) on the layer
// "ENGRAVE" (blue), so that no font is needed. Returns "" or "the file could not be
// written".
std::string WriteSectionsDxf(const std::vector<SectionSheet>& sheets, const SheetGeometry& geometry,
                             double mmPerUnit, const std::string& title, const ByteSink& sink);
