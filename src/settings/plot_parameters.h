#pragma once

#include <cstdint>
#include <span>
#include <string>

class CEquation;

// The 32 values of one surface plot. The field names are the registry value names of a
// surface key (Software\Quenby\Vantrel\Surfaces\<name>); the member initialisers are the
// defaults. A default-constructed record, or one after SetDefaults(), is the default
// record. Ranges are not enforced here: each field's limits, and what is done with a value
// outside them, are in its row of kPlotFields.
// The warning of an equation that is not a number anywhere in the plot region.
inline constexpr char kNowhereANumberWarning[] =
    "F is not a number at any of 729 points across the plot region: the picture will be blank";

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

  // Compiles PlotEquation with C1..C8 into equation (CEquation::LoadProgram) and returns
  // its result: 0, or 1 with the compiler's message in equation.StatusText. When F is not
  // a number at any of 9 x 9 x 9 points across the region (the box, or the cube around
  // the sphere), the warning kNowhereANumberWarning is added to the compiler's (not for
  // an equation that uses rand).
  int Compile(CEquation& equation) const;

  bool operator==(const PlotParameters&) const = default;
};

// Puts the default into every field.
void SetDefaults(PlotParameters& p);

// The stored form of one field, for code that walks all 32 values (save, show, tests).
enum class FieldKind { Text, Real, Dword };

// What is done with a value outside a field's limits.
enum class OutOfRange {
  None,    // the field has no limits
  Refuse,  // the dialog's check and orvane-render refuse to plot with it
  Reset,   // a value read from the store becomes the field's default
};

// How a command line sets a field (orvane-render's options). Each form but None reads
// one value after the option, except Flag.
enum class OptionForm {
  None,    // only by --set NAME=VALUE
  Text,    // --equation F: the text as given
  Real,    // --scale S: a finite decimal number; the limits are checked with the record
  Count,   // --planes N: a decimal whole number, refused at once outside the limits
  Flag,    // --axes stores 1, and the same name with "no-" after the dashes 0
  Color,   // --line-color C: 0x00BBGGRR as stored, decimal, or #RRGGBB
  Choice,  // --clip none|function|box|sphere: the value is the position of the word
};

// One field: its value name, its stored form and where it lives in the record (exactly
// one of the three member pointers is set, the one of its kind); its limits; and the
// command-line option that sets it, with its text in --help and the manual page.
struct PlotField {
  const char* name;
  FieldKind kind;
  std::string PlotParameters::*text = nullptr;
  double PlotParameters::*real = nullptr;
  std::uint32_t PlotParameters::*dword = nullptr;

  // The limits, inclusive; only meaningful when outside is not None.
  double min = 0;
  double max = 0;
  OutOfRange outside = OutOfRange::None;
  // The field in a message, e.g. "the number of planes" in "the number of planes must
  // be from 2 to 1000, not 5000".
  const char* what = "";

  OptionForm form = OptionForm::None;
  const char* option = "";    // "--planes"
  const char* argument = "";  // "N"; for Choice the words, "box|sphere"
  // The option's line in --help, without the limits (they are added, "2 to 1000"). An
  // empty help puts the option on the line of the field before it (--c2 after --c1).
  const char* help = "";
  // The text of the manual page, a sentence without the limits; "" takes the help.
  const char* manual = "";

  // Whether value lies outside the limits of a field that has them.
  bool Outside(double value) const;
};

// The 32 fields in the order in which a surface is written (PlotEquation first,
// InvertClip last).
inline constexpr int kPlotFieldCount = 32;
extern const PlotField kPlotFields[kPlotFieldCount];

// The row of a field by its member, or by its stored name without regard to case (null
// when there is none).
const PlotField& FieldOf(std::string PlotParameters::*member);
const PlotField& FieldOf(double PlotParameters::*member);
const PlotField& FieldOf(std::uint32_t PlotParameters::*member);
const PlotField* FindField(const std::string& name);

// A field's value as --show-surface prints it: texts as stored, reals in their shortest
// form ("70", "0.01"), colours as 0x00BBGGRR ("0x00FFFFFF"), other numbers in decimal.
std::string FieldText(const PlotField& field, const PlotParameters& p);

// The limits of a field as the messages write them: "0.01 to 1", "2 to 1000"; "" when it
// has none.
std::string LimitsText(const PlotField& field);

// The first field of p, in table order, whose value is outside limits it refuses, and the
// message, e.g. "the plot scale must be from 0.01 to 1, not 2"; "" when there is none.
std::string CheckFieldLimits(const PlotParameters& p,
                             std::span<const PlotField> fields = kPlotFields);

// After a read from the store: every field whose outside is Reset and whose value lies
// outside its limits gets its default (PlotMode always 0, a ClipMode outside 0 to 3 0).
void ResetOutOfRangeFields(PlotParameters& p, std::span<const PlotField> fields = kPlotFields);
