#include "view/preview_render.h"

#include <algorithm>

#include "expression/equation.h"
#include "settings/plot_parameters.h"
#include "view/image_plot_target.h"
#include "view/plot_setup.h"
#include "view/view_plot.h"

unsigned PreviewPlanes(unsigned nZPlanes, int level) {
  const PreviewQuality& q = kPreviewLevels[std::clamp(level, 0, kPreviewLevelCount - 1)];
  if (q.PlaneDivisor <= 1) return nZPlanes;
  return std::max(std::min(nZPlanes, kMinPreviewPlanes), nZPlanes / q.PlaneDivisor);
}

PreviewPicture RenderPreview(const PlotParameters& p, std::unique_ptr<CEquation> equation,
                             QSize size, int level, const std::function<bool()>& stop,
                             const PreviewSetUp& setUp) {
  PreviewPicture picture;
  if (size.width() <= 0 || size.height() <= 0) return picture;
  level = std::clamp(level, 0, kPreviewLevelCount - 1);
  const int divisor = kPreviewLevels[level].PixelDivisor;
  // Rounded up, so that the scaled picture covers the whole client area.
  const QSize small((size.width() + divisor - 1) / divisor,
                    (size.height() + divisor - 1) / divisor);

  PlotParameters q = p;
  q.nZPlanes = PreviewPlanes(p.nZPlanes, level);
  ImagePlotTarget target(small);
  CViewPlot plot(equation.release());
  // No metafile name: the recorder then opens no file and records nothing.
  SetUpViewPlot(plot, q, small.width(), small.height(), std::string());
  if (setUp) setUp(plot);
  plot.AttachView(&target);
  if (stop) plot.StopRequested = stop;
  picture.Result = plot.Plot();
  if (picture.Result != 0) {
    if (plot.PlotStatus != nullptr) picture.Status = plot.PlotStatus;
    return picture;
  }
  if (divisor == 1) {
    picture.Image = target.Image();
    return picture;
  }
  // The plot is centred in its window, so the scaled picture is cut to size about its
  // middle: the centres then lie at most half a coarse pixel apart.
  const QSize scaled = small * divisor;
  picture.Image = target.Image()
                      .scaled(scaled, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                      .copy((scaled.width() - size.width()) / 2,
                            (scaled.height() - size.height()) / 2, size.width(), size.height());
  return picture;
}

PreviewPicture RenderPreview(const PlotParameters& p, QSize size, int level,
                             const std::function<bool()>& stop, const PreviewSetUp& setUp) {
  auto equation = std::make_unique<CEquation>();
  equation->StatusText[0] = '\0';
  if (p.Compile(*equation) != 0) {
    PreviewPicture picture;
    picture.Status = equation->StatusText;
    return picture;
  }
  return RenderPreview(p, std::move(equation), size, level, stop, setUp);
}
