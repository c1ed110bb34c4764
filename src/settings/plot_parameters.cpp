/*
 * Holds the table that describes each field of a plot record, and the functions that look up,
 * print, check and reset fields by walking it. A row carries a member pointer, so the same loop
 * can reach a text, a real or a DWORD in whichever record it is given. Limits live in the row too:
 * CheckFieldLimits reports a value that is refused, ResetOutOfRangeFields replaces one that is not
 * kept. Compile stands apart from the table: it loads the equation and then probes the plot region
 * for a picture that would be blank.
 */
#include "settings/plot_parameters.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

#include "common/text.h"
#include "expression/equation.h"
#include "plot/plot.h"

void SetDefaults(PlotParameters& p) { p = PlotParameters(); }

namespace {

// Points along each axis of the lattice NowhereANumber tries (the ends included, and the
// middle: 9 x 9 x 9 points).
constexpr int kProbePoints = 9;

// True when F is not a number at any point of a lattice across the plot region (the box,
// or the cube around the sphere): the plot would be blank without a word. A lattice, so
// a region where F is a number only between its points is missed (then no warning).
bool NowhereANumber(const PlotParameters& p, CEquation& equation) {
  // Bounds are put in ascending order whatever the record holds: XMin 10 with XMax -10 still gives
  // -10 to 10, and a radius of -12 about centre 0 gives -12 to 12.
  const bool sphere = p.UseSpherical != 0;
  const double r = std::fabs(p.SphereRadius);
  const double lo[3] = {sphere ? p.SphereXCenter - r : std::min(p.XMin, p.XMax),
                        sphere ? p.SphereYCenter - r : std::min(p.YMin, p.YMax),
                        sphere ? p.SphereZCenter - r : std::min(p.ZMin, p.ZMax)};
  const double hi[3] = {sphere ? p.SphereXCenter + r : std::max(p.XMin, p.XMax),
                        sphere ? p.SphereYCenter + r : std::max(p.YMin, p.YMax),
                        sphere ? p.SphereZCenter + r : std::max(p.ZMin, p.ZMax)};
  // The width is tested as well as the ends, because two finite bounds can lie too far apart:
  // -1e308 and 1e308 differ by more than a double holds. Such a region is not probed and gives no
  // warning.
  for (int a = 0; a < 3; ++a)
    if (!std::isfinite(lo[a]) || !std::isfinite(hi[a]) || !std::isfinite(hi[a] - lo[a]))
      return false;
  // Nine points make eight steps, so over -10 to 10 index 0 gives -10, index 4 gives 0 and index 8
  // gives 10.
  auto at = [&](int axis, int i) {
    return lo[axis] + (hi[axis] - lo[axis]) * i / (kProbePoints - 1);
  };
  for (int i = 0; i < kProbePoints; ++i)
    for (int j = 0; j < kProbePoints; ++j)
      for (int k = 0; k < kProbePoints; ++k)
        if (!std::isnan(equation.Evaluate(at(0, i), at(1, j), at(2, k)))) return false;
  return true;
}

}  // namespace

int PlotParameters::Compile(CEquation& equation) const {
  // The order of the tests below matters. The probe evaluates the loaded program, so it needs rc 0
  // first, and the room check precedes the write into Warnings, whose next free slot is
  // WarningCount. With no slot free the probe is skipped. The warning leaves rc at 0.
  const int rc = equation.LoadProgram(PlotEquation.c_str(), C1.c_str(), C2.c_str(), C3.c_str(),
                                      C4.c_str(), C5.c_str(), C6.c_str(), C7.c_str(), C8.c_str());
  // Said as the compiler's warnings are (on standard error, in the dialog). Not tried
  // for "rand": its sequence is shared, and the plot must see the values it always saw.
  if (rc == 0 && !equation.UsesRandom() && equation.WarningCount < CEquation::kMaxWarnings &&
      NowhereANumber(*this, equation))
    std::snprintf(equation.Warnings[equation.WarningCount++], CEquation::kWarningSize, "%s",
                  kNowhereANumberWarning);
  return rc;
}

namespace {

using P = PlotParameters;

// A row under construction: Text, Real or Dword gives the stored form, then Limits and
// Option add what the field has of them.
struct Row {
  PlotField f;

  // Works on a copy and returns it, which lets calls be chained in a constant expression. Limits
  // and Option set different members, so neither undoes the other.
  constexpr Row Limits(double min, double max, OutOfRange outside, const char* what) const {
    Row r = *this;
    r.f.min = min;
    r.f.max = max;
    r.f.outside = outside;
    r.f.what = what;
    return r;
  }
  constexpr Row Option(OptionForm form, const char* option, const char* argument, const char* help,
                       const char* manual = "") const {
    Row r = *this;
    r.f.form = form;
    r.f.option = option;
    r.f.argument = argument;
    r.f.help = help;
    r.f.manual = manual;
    return r;
  }
  // Implicit on purpose: it turns the end of a chain into the PlotField that the table stores.
  constexpr operator PlotField() const { return f; }
};

// Members not named here keep the defaults of PlotField, so a row without Limits or Option has no
// range and no option of its own. The two pointers of the other kinds stay null, which Find relies
// on.
constexpr Row Text(const char* name, std::string P::*m) {
  return Row{PlotField{.name = name, .kind = FieldKind::Text, .text = m}};
}
constexpr Row Real(const char* name, double P::*m) {
  return Row{PlotField{.name = name, .kind = FieldKind::Real, .real = m}};
}
constexpr Row Dword(const char* name, std::uint32_t P::*m) {
  return Row{PlotField{.name = name, .kind = FieldKind::Dword, .dword = m}};
}

constexpr OptionForm kText = OptionForm::Text, kReal = OptionForm::Real, kCount = OptionForm::Count,
                     kFlag = OptionForm::Flag, kColor = OptionForm::Color,
                     kChoice = OptionForm::Choice;

}  // namespace

// To add a field: a member of PlotParameters with its default, and a row here in the
// place where it is written. The store, --show-surface, --set, the option, --help and
// the manual page, the limits of the dialog and of orvane-render follow from the row.
const PlotField kPlotFields[kPlotFieldCount] = {
    Text("PlotEquation", &P::PlotEquation)
        .Option(kText, "--equation", "F", "the plot equation, e.g. \"x^2+y^2+z^2-25\""),
    Text("C1", &P::C1)
        .Option(kText, "--c1", "TEXT", "the user constants C1 to C8 (each may be an expression)",
                "The user constants C1 to C8 (each may be an expression that uses "
                "the constants before it)."),
    Text("C2", &P::C2).Option(kText, "--c2", "TEXT", ""),
    Text("C3", &P::C3).Option(kText, "--c3", "TEXT", ""),
    Text("C4", &P::C4).Option(kText, "--c4", "TEXT", ""),
    Text("C5", &P::C5).Option(kText, "--c5", "TEXT", ""),
    Text("C6", &P::C6).Option(kText, "--c6", "TEXT", ""),
    Text("C7", &P::C7).Option(kText, "--c7", "TEXT", ""),
    Text("C8", &P::C8).Option(kText, "--c8", "TEXT", ""),
    Real("ZRotate", &P::ZRotate)
        .Option(kReal, "--z-rotate", "DEG", "rotation about the z axis, in degrees"),
    Real("XYTilt", &P::XYTilt)
        .Option(kReal, "--xy-tilt", "DEG", "tilt of the view, in degrees",
                "Tilt of the view: the angle between the x-y plane and the picture plane, in "
                "degrees."),
    Dword("LineColor", &P::LineColor)
        .Option(kColor, "--line-color", "C", "colours, 0x00BBGGRR (as stored) or #RRGGBB"),
    Dword("BackgroundColor", &P::BackgroundColor).Option(kColor, "--background-color", "C", ""),
    Dword("ShowColor", &P::ShowColor)
        .Option(kFlag, "--color", "", "colour stripes instead of the line colour, or not"),
    Dword("RemoveHidden", &P::RemoveHidden)
        .Option(kFlag, "--hidden", "", "hidden-line removal on or off"),
    Real("PlotScale", &P::PlotScale)
        .Limits(CPlot::kMinPlotScale, CPlot::kMaxPlotScale, OutOfRange::Refuse, "the plot scale")
        .Option(kReal, "--scale", "S", "plot scale"),
    Dword("ShowAxis", &P::ShowAxis).Option(kFlag, "--axes", "", "coordinate axes on or off"),
    Real("XMin", &P::XMin).Option(kReal, "--x-min", "N", "the box of space that is shown"),
    Real("XMax", &P::XMax).Option(kReal, "--x-max", "N", ""),
    Real("YMin", &P::YMin).Option(kReal, "--y-min", "N", ""),
    Real("YMax", &P::YMax).Option(kReal, "--y-max", "N", ""),
    Real("ZMin", &P::ZMin).Option(kReal, "--z-min", "N", ""),
    Real("ZMax", &P::ZMax).Option(kReal, "--z-max", "N", ""),
    Dword("nZPlanes", &P::nZPlanes)
        .Limits(CPlot::kMinPlanes, CPlot::kMaxPlanes, OutOfRange::Refuse, "the number of planes")
        .Option(kCount, "--planes", "N", "cross sections", "The number of cross sections."),
    Dword("UseSpherical", &P::UseSpherical)
        .Option(kChoice, "--region", "box|sphere", "which region the plot covers"),
    Real("SphereXCenter", &P::SphereXCenter),
    Real("SphereYCenter", &P::SphereYCenter),
    Real("SphereZCenter", &P::SphereZCenter),
    Real("SphereRadius", &P::SphereRadius)
        .Option(kReal, "--sphere-radius", "R", "the radius of the sphere"),
    Dword("PlotMode", &P::PlotMode)
        .Limits(0, 0, OutOfRange::Reset, "the plot mode")
        .Option(kCount, "--plot-mode", "N", "stored with a surface, not used by the plot"),
    Dword("ClipMode", &P::ClipMode)
        .Limits(0, 3, OutOfRange::Reset, "the clip mode")
        .Option(kChoice, "--clip", "none|function|box|sphere", "the clipping shape"),
    Dword("InvertClip", &P::InvertClip)
        .Option(kFlag, "--invert-clip", "",
                "show what lies outside the clipping shape, or inside it"),
};

namespace {

template <typename T>
const PlotField& Find(T P::*member, T P::*PlotField::*slot) {
  // A row of another kind holds null in this slot and cannot match a real member. For the same
  // reason member must not be null: it would match the first row of a different kind.
  for (const PlotField& f : kPlotFields)
    if (f.*slot == member) return f;
  // Every member of the record has its row; a test walks them all.
  std::abort();
}

// For numeric rows only: a Text row has neither pointer set, so callers test the kind before
// calling. Each 32-bit value converts to double exactly.
double ValueOf(const PlotField& f, const PlotParameters& p) {
  return f.kind == FieldKind::Real ? p.*f.real : static_cast<double>(p.*f.dword);
}

}  // namespace

bool PlotField::Outside(double value) const {
  // Written as a negated in-range test so that NaN, which fails both comparisons, counts as
  // outside. The ends belong to the range: with limits 0 to 3, 3 is inside and 4 is outside.
  return outside != OutOfRange::None && !(value >= min && value <= max);
}

const PlotField& FieldOf(std::string P::*member) { return Find(member, &PlotField::text); }
const PlotField& FieldOf(double P::*member) { return Find(member, &PlotField::real); }
const PlotField& FieldOf(std::uint32_t P::*member) { return Find(member, &PlotField::dword); }

const PlotField* FindField(const std::string& name) {
  for (const PlotField& f : kPlotFields)
    if (strcasecmp(f.name, name.c_str()) == 0) return &f;
  // A match points into the static table, so the caller never frees it; an unknown name gives null
  // and must be tested for.
  return nullptr;
}

std::string FieldText(const PlotField& field, const PlotParameters& p) {
  switch (field.kind) {
    case FieldKind::Text:
      return p.*field.text;
    case FieldKind::Real:
      return ShortestRealText(p.*field.real);
    case FieldKind::Dword:
      // Only the option form tells a colour from other DWORDs. Padding to eight digits prints
      // 0xFFFFFF as 0x00FFFFFF, ten characters that fit the buffer with their terminator.
      if (field.form == OptionForm::Color) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(p.*field.dword));
        return buf;
      }
      return std::to_string(p.*field.dword);
  }
  return "";
}

std::string LimitsText(const PlotField& field) {
  if (field.outside == OutOfRange::None) return "";
  char buf[64];
  // %g drops trailing zeros, so 0.01 and 1 read "0.01 to 1"; it also rounds to six significant
  // digits, which a new limit should fit.
  std::snprintf(buf, sizeof buf, "%g to %g", field.min, field.max);
  return buf;
}

std::string CheckFieldLimits(const PlotParameters& p, std::span<const PlotField> fields) {
  for (const PlotField& f : fields) {
    // The kind is tested before ValueOf, which cannot read a Text row. Fields marked Reset are
    // passed over here, so a bad clip mode produces no message.
    if (f.kind == FieldKind::Text || f.outside != OutOfRange::Refuse || !f.Outside(ValueOf(f, p)))
      continue;
    char message[200];
    if (f.kind == FieldKind::Real)
      std::snprintf(message, sizeof message, "%s must be from %s, not %g", f.what,
                    LimitsText(f).c_str(), p.*f.real);
    else
      std::snprintf(message, sizeof message, "%s must be from %s, not %u", f.what,
                    LimitsText(f).c_str(), static_cast<unsigned>(p.*f.dword));
    return message;
  }
  return "";
}

void ResetOutOfRangeFields(PlotParameters& p, std::span<const PlotField> fields) {
  // Taken from the member initialisers, so a changed default in the struct is followed here
  // without a second list.
  static const PlotParameters defaults;
  for (const PlotField& f : fields) {
    // A ClipMode of 4 lies outside 0 to 3 and becomes 0, while 3 is kept. Fields marked Refuse are
    // left as they are for CheckFieldLimits to report. A default must itself lie within its row's
    // limits, or the reset would leave the field out of range.
    if (f.outside != OutOfRange::Reset || f.kind == FieldKind::Text || !f.Outside(ValueOf(f, p)))
      continue;
    if (f.kind == FieldKind::Real)
      p.*f.real = defaults.*f.real;
    else
      p.*f.dword = defaults.*f.dword;
  }
}
