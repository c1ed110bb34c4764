#pragma once

#include <cstdint>
#include <string>

// The 32 values of one surface plot. The field names are the registry value names of a
// surface key (Software\Quenby\Vantrel\Surfaces\<name>); the member initialisers are the
// defaults. A default-constructed record, or one after SetDefaults(), is the default
// record. Ranges are not enforced here: the Edit Plot Parameters dialog validates
// PlotScale (0.01..1) and nZPlanes (2..1000); LoadSurface only resets PlotMode to 0 and
// a ClipMode outside 0..3 to 0.
struct PlotParameters {
  std::string PlotEquation = "2*sin(x*y/4)";
  std::string C1 = "1";
  std::string C2 = "1";
  std::string C3 = "1";
  std::string C4 = "1";
  std::string C5 = "1";
  std::string C6 = "1";
  std::string C7 = "1";
  std::string C8 = "1";
  double ZRotate = 70;                       // degrees, rotation of the view about the z axis
  double XYTilt = 60;                        // degrees; 0 looks straight down on the x-y plane
  std::uint32_t LineColor = 0x000000;        // 0x00BBGGRR
  std::uint32_t BackgroundColor = 0xFFFFFF;  // 0x00BBGGRR
  std::uint32_t ShowColor = 0;               // flag
  std::uint32_t RemoveHidden = 1;            // flag
  double PlotScale = 1.0;
  std::uint32_t ShowAxis = 0;  // flag
  double XMin = -10;
  double XMax = 10;
  double YMin = -10;
  double YMax = 10;
  double ZMin = -10;
  double ZMax = 10;
  std::uint32_t nZPlanes = 50;
  std::uint32_t UseSpherical = 0;  // 0 the box, 1 the sphere
  double SphereXCenter = 0;
  double SphereYCenter = 0;
  double SphereZCenter = 0;
  double SphereRadius = 12;
  std::uint32_t PlotMode = 0;    // always 0 after a load
  std::uint32_t ClipMode = 0;    // 0 none, 1 the plotter's ClipFunction, 2 box, 3 sphere
  std::uint32_t InvertClip = 0;  // flag

  bool operator==(const PlotParameters&) const = default;
};

// Puts the default into every field.
void SetDefaults(PlotParameters& p);

// The stored form of one field, for code that walks all 32 values (save, show, tests).
enum class FieldKind { Text, Real, Dword };

// One field: its value name, its stored form and where it lives in the record. Exactly
// one of the three member pointers is set, the one of its kind.
struct PlotField {
  const char* name;
  FieldKind kind;
  std::string PlotParameters::*text;
  double PlotParameters::*real;
  std::uint32_t PlotParameters::*dword;
};

// The 32 fields in the order in which a surface is written (PlotEquation first,
// InvertClip last).
inline constexpr int kPlotFieldCount = 32;
extern const PlotField kPlotFields[kPlotFieldCount];
