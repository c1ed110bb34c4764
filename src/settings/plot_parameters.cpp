#include "settings/plot_parameters.h"

void SetDefaults(PlotParameters& p) { p = PlotParameters(); }

namespace {

constexpr PlotField Text(const char* name, std::string PlotParameters::*m) {
  return PlotField{name, FieldKind::Text, m, nullptr, nullptr};
}
constexpr PlotField Real(const char* name, double PlotParameters::*m) {
  return PlotField{name, FieldKind::Real, nullptr, m, nullptr};
}
constexpr PlotField Dword(const char* name, std::uint32_t PlotParameters::*m) {
  return PlotField{name, FieldKind::Dword, nullptr, nullptr, m};
}

}  // namespace

const PlotField kPlotFields[kPlotFieldCount] = {
    Text("PlotEquation", &PlotParameters::PlotEquation),
    Text("C1", &PlotParameters::C1),
    Text("C2", &PlotParameters::C2),
    Text("C3", &PlotParameters::C3),
    Text("C4", &PlotParameters::C4),
    Text("C5", &PlotParameters::C5),
    Text("C6", &PlotParameters::C6),
    Text("C7", &PlotParameters::C7),
    Text("C8", &PlotParameters::C8),
    Real("ZRotate", &PlotParameters::ZRotate),
    Real("XYTilt", &PlotParameters::XYTilt),
    Dword("LineColor", &PlotParameters::LineColor),
    Dword("BackgroundColor", &PlotParameters::BackgroundColor),
    Dword("ShowColor", &PlotParameters::ShowColor),
    Dword("RemoveHidden", &PlotParameters::RemoveHidden),
    Real("PlotScale", &PlotParameters::PlotScale),
    Dword("ShowAxis", &PlotParameters::ShowAxis),
    Real("XMin", &PlotParameters::XMin),
    Real("XMax", &PlotParameters::XMax),
    Real("YMin", &PlotParameters::YMin),
    Real("YMax", &PlotParameters::YMax),
    Real("ZMin", &PlotParameters::ZMin),
    Real("ZMax", &PlotParameters::ZMax),
    Dword("nZPlanes", &PlotParameters::nZPlanes),
    Dword("UseSpherical", &PlotParameters::UseSpherical),
    Real("SphereXCenter", &PlotParameters::SphereXCenter),
    Real("SphereYCenter", &PlotParameters::SphereYCenter),
    Real("SphereZCenter", &PlotParameters::SphereZCenter),
    Real("SphereRadius", &PlotParameters::SphereRadius),
    Dword("PlotMode", &PlotParameters::PlotMode),
    Dword("ClipMode", &PlotParameters::ClipMode),
    Dword("InvertClip", &PlotParameters::InvertClip),
};
