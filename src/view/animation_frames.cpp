/*
 * Turns a base plot record into the record of one animation frame, and renders a record to an
 * image. FrameRecord copies the base, adds the turn and writes the moving constant's text, while
 * RenderFramePicture compiles a record, plots its sections and, for shading styles, passes them to
 * ShadeOverSections. Failures travel as text: FrameRecord returns it, the renderers return 1 and
 * fill status.
 */
#include "view/animation_frames.h"

#include <memory>
#include <new>
#include <utility>

#include "expression/equation.h"
#include "options/decimal_step.h"
#include "options/number_text.h"
#include "view/image_plot_target.h"
#include "view/plot_setup.h"
#include "view/view_plot.h"

double FrameTurn(const AnimationMotion& motion, unsigned k) {
  if (!motion.turning || motion.frames == 0) return 0;
  // Multiplying first keeps the arithmetic in double: 360 degrees over 8 frames gives 45 for k = 1
  // and 315 for k = 7.
  return motion.turnDegrees * k / motion.frames;
}

std::string FrameConstantText(const AnimationMotion& motion, unsigned k, double* value) {
  double v = 0;
  // A single frame has no step to divide by, so toText is not read then.
  if (motion.frames <= 1 ? !ParseReal(motion.fromText, v)
                         : !DecimalStep(motion.fromText, motion.toText, k, motion.frames, v))
    return "";
  // Left untouched when parsing fails, so callers judge success by the returned text.
  if (value != nullptr) *value = v;
  return ConstantText(v);
}

std::string PlotParameters::*ConstantField(int i) {
  static std::string PlotParameters::*const kFields[] = {
      &PlotParameters::C1, &PlotParameters::C2, &PlotParameters::C3, &PlotParameters::C4,
      &PlotParameters::C5, &PlotParameters::C6, &PlotParameters::C7, &PlotParameters::C8};
  // The default constant, -1, lands on nullptr, which makes FrameRecord skip the constant.
  return i >= 0 && i < 8 ? kFields[i] : nullptr;
}

std::string FrameRecord(const PlotParameters& p, const AnimationMotion& motion, unsigned k,
                        PlotParameters& frame) {
  frame = p;
  frame.ZRotate = p.ZRotate + FrameTurn(motion, k);
  if (std::string PlotParameters::*field = ConstantField(motion.constant); field != nullptr) {
    double value = 0;
    const std::string text = FrameConstantText(motion, k, &value);
    if (text.empty())
      return "the value of C" + std::to_string(motion.constant + 1) + " in frame " +
             std::to_string(k) + " has no text an equation reads";
    frame.*field = text;
  }
  // Checked last, on the changed copy: the angle is not wrapped, so 350 + 45 arrives here as 395.
  return CheckFieldLimits(frame);
}

int ShadeOverSections(const PlotParameters& p, QSize size, PictureStyle style,
                      const ShadedRenderOptions& options, const QImage& sections, QImage& picture,
                      QImage& shading, std::string& status) {
  status.clear();
  if (RenderShaded(p, size.width(), size.height(), options, shading, status) != 0) return 1;
  // Shaded: the axes over the shading; Both: the section lines, drawn once more on a second
  // background to take them off the first.
  QImage composed = ComposeStyle(p, style, options.engine, shading, sections, options.stop);
  if (composed.isNull()) {
    // A null image means stopped or failed; asking stop again tells them apart, and a stop leaves
    // status empty.
    if (!options.stop || !options.stop()) status = kLinesNotDrawn;
    return 1;
  }
  picture = std::move(composed);
  // The shaded style's SVG has no lines: its underlay is the whole picture, axes and all.
  if (style == PictureStyle::Shaded) shading = picture;
  return 0;
}

int RenderFramePicture(const PlotParameters& p, QSize size, const FramePictureOptions& options,
                       QImage& picture, std::string& status) {
  status.clear();
  picture = QImage();
  try {
    auto equation = std::make_unique<CEquation>();
    equation->StatusText[0] = '\0';
    if (p.Compile(*equation) != 0) {
      status = equation->StatusText;
      return 1;
    }
    ImagePlotTarget target(size);
    if (target.Image().isNull()) {
      status = "not enough memory for a picture of this size";
      return 1;
    }
    {
      // The plot takes over the equation, and this scope ends it before the target's image is
      // read.
      CViewPlot plot(equation.release());
      SetUpViewPlot(plot, p, size.width(), size.height(), "");
      plot.EngineOptions = options.shading.engine;
      plot.AttachView(&target);
      plot.StopRequested = options.shading.stop;
      // Assigned only when set, so an empty callback does not replace the plot's own.
      if (options.planeDone) plot.PlaneDone = options.planeDone;
      if (plot.Plot() != 0) {
        if (plot.PlotStatus != nullptr) status = plot.PlotStatus;
        return 1;
      }
    }
    if (!Shades(options.style)) {
      picture = target.Image();
      return 0;
    }
    QImage shading;
    return ShadeOverSections(p, size, options.style, options.shading, target.Image(), picture,
                             shading, status);
  } catch (const std::bad_alloc&) {
    // Drops any partial result, so failure leaves a null picture.
    picture = QImage();
    status = "not enough memory for the picture";
    return 1;
  }
}
