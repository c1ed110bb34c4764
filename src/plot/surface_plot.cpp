#include "plot/surface_plot.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <new>

#include "plot/region_math.h"

CSurfacePlot::CSurfacePlot() {
  SetPlanes(50, 1);
  ClipMode = 0;
  InvertClip = 0;
  // Set by the caller before a plot; zero here only so that nothing is indeterminate.
  UseSpherical = 0;
  SphereRadius = 0.0;
  SphereXCenter = SphereYCenter = SphereZCenter = 0.0;
  UStep = VStep = WStep = 0.0;
  AxisX0 = AxisX1 = AxisY0 = AxisY1 = AxisZ0 = AxisZ1 = 0.0;
  GridWidth = GridHeight = GridPlanes = RowLength = 0;
  PlotStatus = "";
}

CSurfacePlot::~CSurfacePlot() { FreeRows(); }

void CSurfacePlot::BeginPlane(double) {}
void CSurfacePlot::EndPlane(double) {}
std::unique_ptr<SurfaceSampler> CSurfacePlot::CreateSampler(PlotMath) { return nullptr; }

int CSurfacePlot::SetPlanes(unsigned count, int removeHidden) {
  PlaneCount = count >= kMinPlanes ? count : kMinPlanes;
  RemoveHidden = removeHidden;
  return 0;
}

namespace {

// The test of a window against the 32-bit limits: the width and height must fit a signed
// int (device differences are ints), and the last grid column and row (DevX0 + GridWidth
// - 1, DevY0 + GridHeight - 1) must be device coordinates too. The second part only
// matters when DevX1 <= DevX0 was stored directly, since FitGrid then raises the size to 2.
bool WindowFits(int dev0, int dev1, unsigned gridSize) {
  const std::int64_t size = static_cast<std::int64_t>(dev1) - dev0;
  if (size > INT_MAX) return false;
  return static_cast<std::int64_t>(dev0) + gridSize - 1 <= INT_MAX;
}

bool Finite(double d) { return std::isfinite(d); }

}  // namespace

int CSurfacePlot::PreparePlot() {
  PlotStatus = "";
  UpdateRotation();
  ProjectBox();
  FitGrid();
  if (!WindowFits(DevX0, DevX1, GridWidth) || !WindowFits(DevY0, DevY1, GridHeight)) {
    PlotStatus = kPlotStatusWindowTooLarge;
    return 1;
  }
  if (UMax - UMin == 0.0 && VMax - VMin == 0.0) {
    PlotStatus = kPlotStatusEmptyRegion;
    return 1;
  }
  // Positive u step and scale, a depth step that is not negative, finite ends: anything
  // else comes from an infinite or not-a-number box, sphere or angle, or a negative
  // sphere radius, and would sample nonsense or never leave the hidden-line search.
  const bool usable = Finite(UMin) && Finite(UMax) && Finite(VMin) && Finite(VMax) &&
                      Finite(WMin) && Finite(WMax) && Finite(UStep) && UStep > 0.0 &&
                      Finite(WStep) && WStep >= 0.0 && Finite(PixelsPerUnit) && PixelsPerUnit > 0.0;
  if (!usable) {
    PlotStatus = kPlotStatusNotFinite;
    return 1;
  }
  if (AllocateRows() != 0) {
    PlotStatus = kPlotStatusNoRows;
    return 1;
  }
  return 0;
}

void CSurfacePlot::FitGrid() {
  if (PlaneCount < kMinPlanes) PlaneCount = kMinPlanes;
  // In 64 bits: DevX1 - DevX0 overflows int for windows wider than 2^31 - 1.
  std::int64_t w = static_cast<std::int64_t>(DevX1) - DevX0;
  std::int64_t h = static_cast<std::int64_t>(DevY1) - DevY0;
  if (w < 2) w = 2;
  if (h < 2) h = 2;
  GridWidth = static_cast<unsigned>(w);  // at most 2^32 - 1: two int32 ends
  GridHeight = static_cast<unsigned>(h);
  GridPlanes = PlaneCount;
  RowLength = GridWidth;

  if (UseSpherical) {
    const double(&r)[3][3] = Rotation;
    const double cx = SphereXCenter, cy = SphereYCenter, cz = SphereZCenter;
    UMid = r[0][0] * cx + r[0][1] * cy + r[0][2] * cz;
    VMid = r[1][0] * cx + r[1][1] * cy + r[1][2] * cz;
    const double c = r[2][0] * cx + r[2][1] * cy + r[2][2] * cz;
    UMin = UMid - SphereRadius;
    UMax = UMid + SphereRadius;
    VMin = VMid - SphereRadius;
    VMax = VMid + SphereRadius;
    WMin = c - SphereRadius;
    WMax = c + SphereRadius;
  }

  const double W = static_cast<double>(w), H = static_cast<double>(h);
  const double du = UMax - UMin;
  const double dv = VMax - VMin;
  if (dv * W < du * H) {
    const double half = du * H / (2 * W);
    VMin = VMid - half;
    VMax = VMid + half;
  } else {
    const double half = dv * W / (2 * H);
    UMin = UMid - half;
    UMax = UMid + half;
  }

  const double halfU = (UMax - UMin) / (2 * PlotScale);
  UMin = UMid - halfU;
  UMax = UMid + halfU;
  const double halfV = (VMax - VMin) / (2 * PlotScale);
  VMin = VMid - halfV;
  VMax = VMid + halfV;

  UStep = (UMax - UMin) / (GridWidth - 1);
  VStep = UStep;
  WStep = (WMax - WMin) / (GridPlanes - 1);
  PixelsPerUnit = static_cast<double>(static_cast<std::int64_t>(DevX1) - DevX0) / (UMax - UMin);

  if (CornerW[1] >= CornerW[0]) {
    AxisX0 = XMax;
    AxisX1 = XMin;
  } else {
    AxisX0 = XMin;
    AxisX1 = XMax;
  }
  if (CornerW[2] > CornerW[0]) {
    AxisY0 = YMax;
    AxisY1 = YMin;
  } else {
    AxisY0 = YMin;
    AxisY1 = YMax;
  }
  if (CornerV[0] < CornerV[4]) {
    AxisZ0 = ZMin;
    AxisZ1 = ZMax;
  } else {
    AxisZ0 = ZMax;
    AxisZ1 = ZMin;
  }
}

int CSurfacePlot::AllocateRows() {
  const unsigned length = RowLength;
  PrevRow.reset();
  CurRow.reset();
  if (length > kMaxRowLength) {
    FreeRows();
    return 1;
  }
  // Default-initialised on purpose: the driver fills every point before it is read.
  PrevRow.reset(new (std::nothrow) GridPoint[length]);
  CurRow.reset(new (std::nothrow) GridPoint[length]);
  if (!PrevRow || !CurRow) {
    FreeRows();
    return 1;
  }
  RowLength = length;
  return 0;
}

void CSurfacePlot::FreeRows() {
  PrevRow.reset();
  CurRow.reset();
  GridWidth = GridHeight = GridPlanes = RowLength = 0;
}

orvane::plot::ClipRegion CSurfacePlot::ClipRegionOf() const {
  orvane::plot::ClipRegion c;
  c.shape = orvane::plot::ClipShapeOf(ClipMode);
  c.invert = InvertClip != 0;
  c.xMin = XMin;
  c.xMax = XMax;
  c.yMin = YMin;
  c.yMax = YMax;
  c.zMin = ZMin;
  c.zMax = ZMax;
  c.cx = SphereXCenter;
  c.cy = SphereYCenter;
  c.cz = SphereZCenter;
  c.radius = SphereRadius;
  return c;
}

int CSurfacePlot::ClipFunction(double x, double y, double z) {
  // The shapes of modes 2 and 3 serve as the default clip function too.
  const orvane::plot::ClipRegion c = ClipRegionOf();
  if (c.shape != orvane::plot::ClipShape::Box && c.shape != orvane::plot::ClipShape::Sphere)
    return 1;
  return orvane::plot::InsideClip(c, x, y, z, [](double, double, double) { return true; }) ? 1 : 0;
}

bool CSurfacePlot::InRegion(double x, double y, double z) {
  return orvane::plot::InsideClip(ClipRegionOf(), x, y, z, [this](double cx, double cy, double cz) {
    return ClipFunction(cx, cy, cz) != 0;
  });
}
