// The plot engine on random parameter sets: ranges inverted, empty, huge, not a number;
// any angles; 2 to 40 planes; every clip mode, region, colour mode and axes. A plot ends
// (with 0, or 1 and a status text), and the picture replayed from its metafile is the
// picture it drew.

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "expression/equation.h"
#include "fuzz_support.h"
#include "settings/plot_parameters.h"
#include "view/image_plot_target.h"
#include "view/meta_file_replay.h"
#include "view/plot_setup.h"
#include "view/view_plot.h"

namespace {

// Each text must compile, since the harness traps when LoadProgram fails. The input picks an entry
// by index within the list's length, so adding, removing or reordering entries changes what a
// saved input means.
const char* const kEquations[] = {
    "x^2+y^2+z^2-25",
    "2*sin(x*y/4)",
    "z-x*y",
    "x",
    "1",
    "0",
    "x/0",
    "sqrt(x)-z",
    "c1*(x^2+y^2)-z^2",
    "rand()-16000",
    "atan2(y,x)-z",
    "hypot(x,y)-c2",
};

// The parameter set of a finding, to turn it into a test case.
void Describe(const PlotParameters& p, int width, int height) {
  // The arguments must follow the format's order exactly. %.17g prints enough digits to recover
  // each double bit for bit; C3 to C8 are left out because the harness never changes them.
  std::fprintf(stderr,
               "F=%s C1=%s C2=%s size %dx%d planes %u hidden %u color %u axes %u sphere %u "
               "clip %u invert %u line %06x back %06x scale %.17g\n"
               "x %.17g..%.17g y %.17g..%.17g z %.17g..%.17g tilt %.17g rotate %.17g\n"
               "centre %.17g,%.17g,%.17g radius %.17g\n",
               p.PlotEquation.c_str(), p.C1.c_str(), p.C2.c_str(), width, height, p.nZPlanes,
               p.RemoveHidden, p.ShowColor, p.ShowAxis, p.UseSpherical, p.ClipMode, p.InvertClip,
               p.LineColor, p.BackgroundColor, p.PlotScale, p.XMin, p.XMax, p.YMin, p.YMax, p.ZMin,
               p.ZMax, p.XYTilt, p.ZRotate, p.SphereXCenter, p.SphereYCenter, p.SphereZCenter,
               p.SphereRadius);
}

}  // namespace

// libFuzzer calls this once before the first input. The platform must be set before the
// application object is built, because Qt reads it in the constructor; the object is static so
// that it outlives this call.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QGuiApplication app(*argc, *argv);
  return 0;
}

// The order of the Consume calls is the input format, so moving one changes what saved inputs
// mean. When the bytes run out each call yields its lower bound: an empty input gives the first
// equation, C1 = -3, C2 = 0, scale 0.01, 2 planes and a 1x1 picture.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  PlotParameters p;
  p.PlotEquation = kEquations[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kEquations) - 1)];
  p.C1 = std::to_string(in.ConsumeIntegralInRange<int>(-3, 3));
  p.C2 = std::to_string(in.ConsumeIntegralInRange<int>(0, 9));
  double* reals[] = {&p.XMin,          &p.XMax,          &p.YMin,          &p.YMax,
                     &p.ZMin,          &p.ZMax,          &p.XYTilt,        &p.ZRotate,
                     &p.SphereXCenter, &p.SphereYCenter, &p.SphereZCenter, &p.SphereRadius};
  // Each value is kept at its default or replaced on its own, and nothing orders a minimum against
  // its maximum, which is how inverted and empty ranges arise.
  for (double* r : reals)
    if (in.ConsumeBool()) *r = fuzz::PickDouble(in);
  p.PlotScale = in.ConsumeBool() ? 1.0 : in.ConsumeFloatingPointInRange<double>(0.01, 1.0);
  p.nZPlanes = in.ConsumeIntegralInRange<std::uint32_t>(2, 40);
  p.RemoveHidden = in.ConsumeIntegralInRange<std::uint32_t>(0, 1);
  p.ShowColor = in.ConsumeIntegralInRange<std::uint32_t>(0, 1);
  p.ShowAxis = in.ConsumeIntegralInRange<std::uint32_t>(0, 1);
  p.UseSpherical = in.ConsumeIntegralInRange<std::uint32_t>(0, 1);
  p.ClipMode = in.ConsumeIntegralInRange<std::uint32_t>(0, 4);
  p.InvertClip = in.ConsumeIntegralInRange<std::uint32_t>(0, 1);
  // Keeps the low 24 bits, so 0xFF123456 becomes 0x123456, which fits the six hex digits Describe
  // prints.
  p.LineColor = in.ConsumeIntegral<std::uint32_t>() & 0xFFFFFF;
  p.BackgroundColor = in.ConsumeIntegral<std::uint32_t>() & 0xFFFFFF;
  const int width = in.ConsumeIntegralInRange<int>(1, 64);
  const int height = in.ConsumeIntegralInRange<int>(1, 48);

  // Static, so one path serves each input of the process.
  static const std::string metaFile = fuzz::ScratchDir() + "/qvt-engine.tmp";
  auto equation = std::make_unique<CEquation>();
  if (equation->LoadProgram(p.PlotEquation.c_str(), p.C1.c_str(), p.C2.c_str(), p.C3.c_str(),
                            p.C4.c_str(), p.C5.c_str(), p.C6.c_str(), p.C7.c_str(),
                            p.C8.c_str()) != 0)
    __builtin_trap();
  ImagePlotTarget drawn(QSize(width, height));
  int rc = 0;
  {
    // The unique_ptr gives up the equation here, and this function doesn't touch it again. The
    // block ends the plot's life before its metafile is replayed, while drawn, declared outside,
    // survives for the comparison.
    CViewPlot plot(equation.release());
    SetUpViewPlot(plot, p, width, height, metaFile);
    plot.AttachView(&drawn);
    rc = plot.Plot();
    // Checked inside the block, while the plot that holds the status text still exists.
    if (rc != 0 && (plot.PlotStatus == nullptr || plot.PlotStatus[0] == '\0')) __builtin_trap();
  }
  // A refused plot with a status text is a valid outcome, and there is no finished picture to
  // compare.
  if (rc != 0) return 0;
  // Same size as the first target, because the image comparison covers dimensions as well as
  // pixels.
  ImagePlotTarget replayed(QSize(width, height));
  QPainter* painter = replayed.AcquirePainter();
  if (ReplayMetaFile(metaFile, *painter, QSize(width, height)) != 0) __builtin_trap();
  // The painter is given back before the image is read below.
  replayed.ReleasePainter(painter);
  if (drawn.Image() != replayed.Image()) {
    std::fprintf(stderr, "the replayed picture differs from the plotted one\n");
    Describe(p, width, height);
    // Both pictures are saved before the trap, which ends the process; a later finding in the same
    // scratch directory overwrites them.
    drawn.Image().save(QString::fromStdString(fuzz::ScratchDir() + "/drawn.png"));
    replayed.Image().save(QString::fromStdString(fuzz::ScratchDir() + "/replayed.png"));
    __builtin_trap();
  }
  return 0;
}
