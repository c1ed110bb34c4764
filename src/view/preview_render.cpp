#include "view/preview_render.h"

#include <algorithm>

#include "expression/equation.h"
#include "settings/plot_parameters.h"
#include "view/image_plot_target.h"
#include "view/plot_setup.h"
#include "view/shaded_render.h"
#include "view/view_plot.h"

namespace {

// Rounded up, so that the scaled picture covers the whole client area.
QSize Reduced(QSize size, int divisor) {
  return QSize((size.width() + divisor - 1) / divisor, (size.height() + divisor - 1) / divisor);
}

// The picture of a reduced client area scaled up to size. The plot is centred in its
// window, so the scaled picture is cut to size about its middle: the centres then lie at
// most half a coarse pixel apart.
QImage ScaledUp(const QImage& small, QSize size, int divisor) {
  if (divisor == 1 || small.isNull()) return small;
  const QSize scaled = small.size() * divisor;
  return small.scaled(scaled, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
      .copy((scaled.width() - size.width()) / 2, (scaled.height() - size.height()) / 2,
            size.width(), size.height());
}

PreviewPicture RenderShadedPreview(const PlotParameters& p, QSize size, int level,
                                   const std::function<bool()>& stop, const PreviewSetUp& setUp,
                                   const PreviewLook& look) {
  PreviewPicture picture;
  const int divisor = kShadedPreviewLevels[level].PixelDivisor;
  const QSize small = Reduced(size, divisor);
  ShadedRenderOptions o;
  o.raysPerSide = 1;
  o.cutFaces = look.CutFaces;
  o.stop = stop;
  o.setUp = setUp;
  QImage shading;
  if (RenderShaded(p, small.width(), small.height(), o, shading, picture.Status) != 0)
    return picture;
  // The lines as the sections' preview of the level draws them (the axes alone at the
  // full size: their labels are not blown up), scaled up as the shading is.
  PlotParameters thinned = p;
  thinned.nZPlanes = PreviewPlanes(p.nZPlanes, level);
  const int linesDivisor =
      look.Style == PictureStyle::Shaded ? 1 : kPreviewLevels[level].PixelDivisor;
  StyleLines lines;
  if (!DrawStyleLines(thinned, look.Style, Reduced(size, linesDivisor), {}, QImage(), stop, setUp,
                      lines))
    return picture;
  lines.OnBackground = ScaledUp(lines.OnBackground, size, linesDivisor);
  lines.OnOther = ScaledUp(lines.OnOther, size, linesDivisor);
  picture.Image = ComposeStyleLines(ScaledUp(shading, size, divisor), lines);
  picture.Result = picture.Image.isNull() ? 1 : 0;
  return picture;
}

}  // namespace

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
  const QSize small = Reduced(size, divisor);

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
  picture.Image = ScaledUp(target.Image(), size, divisor);
  return picture;
}

PreviewPicture RenderPreview(const PlotParameters& p, QSize size, int level,
                             const std::function<bool()>& stop, const PreviewSetUp& setUp,
                             const PreviewLook& look) {
  if (Shades(look.Style) && size.width() > 0 && size.height() > 0) {
    PreviewPicture shaded = RenderShadedPreview(
        p, size, std::clamp(level, 0, kPreviewLevelCount - 1), stop, setUp, look);
    // A surface that cannot be shaded (its values depend on their order) is shown in
    // sections, as the view shows it at rest.
    if (shaded.Result == 0 || shaded.Status.empty()) return shaded;
  }
  auto equation = std::make_unique<CEquation>();
  equation->StatusText[0] = '\0';
  if (p.Compile(*equation) != 0) {
    PreviewPicture picture;
    picture.Status = equation->StatusText;
    return picture;
  }
  return RenderPreview(p, std::move(equation), size, level, stop, setUp);
}
