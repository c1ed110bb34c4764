#include "view/animation_frames.h"

#include <memory>
#include <new>

#include "expression/equation.h"
#include "options/decimal_step.h"
#include "options/number_text.h"
#include "view/image_plot_target.h"
#include "view/plot_setup.h"
#include "view/shaded_worker.h"
#include "view/view_plot.h"

double FrameTurn(const AnimationMotion& motion, unsigned k) {
  if (!motion.turning || motion.frames == 0) return 0;
  return motion.turnDegrees * k / motion.frames;
}

std::string FrameConstantText(const AnimationMotion& motion, unsigned k, double* value) {
  double v = 0;
  if (motion.frames <= 1 ? !ParseReal(motion.fromText, v)
                         : !DecimalStep(motion.fromText, motion.toText, k, motion.frames, v))
    return "";
  if (value != nullptr) *value = v;
  return ConstantText(v);
}

std::string PlotParameters::*ConstantField(int i) {
  static std::string PlotParameters::*const kFields[] = {
      &PlotParameters::C1, &PlotParameters::C2, &PlotParameters::C3, &PlotParameters::C4,
      &PlotParameters::C5, &PlotParameters::C6, &PlotParameters::C7, &PlotParameters::C8};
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
  return CheckFieldLimits(frame);
}

int ShadeOverSections(const PlotParameters& p, QSize size, PictureStyle style,
                      const ShadedRenderOptions& options, const QImage& sections, QImage& picture,
                      QImage& shading, std::string& status) {
  status.clear();
  if (RenderShaded(p, size.width(), size.height(), options, shading, status) != 0) return 1;
  if (style != PictureStyle::Both) {
    picture = shading;
    return 0;
  }
  // The sections once more on black, to take their lines off the white.
  const QImage onBlack = SectionsOnBlack(p, size, options.engine, options.stop);
  if (onBlack.isNull() || sections.size() != size) {
    if (options.stop && options.stop()) return 1;
    status = "the section lines cannot be drawn over the shading (not enough memory?)";
    return 1;
  }
  picture = ComposeSectionsOverShading(shading, sections, onBlack);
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
      CViewPlot plot(equation.release());
      SetUpViewPlot(plot, p, size.width(), size.height(), "");
      plot.EngineOptions = options.shading.engine;
      plot.AttachView(&target);
      plot.StopRequested = options.shading.stop;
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
    picture = QImage();
    status = "not enough memory for the picture";
    return 1;
  }
}
