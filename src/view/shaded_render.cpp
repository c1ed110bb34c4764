#include "view/shaded_render.h"

#include <algorithm>
#include <memory>

#include "expression/equation.h"
#include "plot/shaded_picture.h"
#include "settings/plot_parameters.h"
#include "view/plot_setup.h"
#include "view/view_plot.h"

int RenderShaded(const PlotParameters& p, int width, int height, const ShadedRenderOptions& o,
                 QImage& image, std::string& status) {
  image = QImage();
  status.clear();
  auto equation = std::make_unique<CEquation>();
  if (p.Compile(*equation) != 0) {
    status = equation->StatusText;
    return 1;
  }
  CViewPlot plot(equation.release());
  SetUpViewPlot(plot, p, width, height, "");
  orvane::plot::ShadeOptions shade;
  shade.surfaceColor = static_cast<int>(p.LineColor);
  shade.backgroundColor = static_cast<int>(p.BackgroundColor);
  shade.stripes = p.ShowColor != 0;
  shade.cutFaces = o.cutFaces;
  shade.raysPerSide = o.raysPerSide;
  shade.math = o.engine.math;
  shade.threads = o.engine.threads;
  shade.stop = o.stop;
  shade.progress = o.progress;
  orvane::plot::ShadedImage shaded;
  if (orvane::plot::ShadeSurface(plot, shade, shaded) != 0) {
    status = plot.PlotStatus != nullptr ? plot.PlotStatus : "";
    return 1;
  }
  QImage out(shaded.width, shaded.height, QImage::Format_RGB32);
  if (out.isNull()) {
    status = "not enough memory for the shaded picture";
    return 1;
  }
  for (int r = 0; r < shaded.height; ++r)
    std::copy_n(shaded.pixels.data() + static_cast<std::size_t>(r) * shaded.width, shaded.width,
                reinterpret_cast<std::uint32_t*>(out.scanLine(r)));
  image = std::move(out);
  return 0;
}

QImage ComposeSectionsOverShading(const QImage& shaded, const QImage& onWhite,
                                  const QImage& onBlack) {
  if (shaded.size() != onWhite.size() || shaded.size() != onBlack.size()) return shaded;
  const QImage h = shaded.convertToFormat(QImage::Format_RGB32);
  const QImage w = onWhite.convertToFormat(QImage::Format_RGB32);
  const QImage b = onBlack.convertToFormat(QImage::Format_RGB32);
  QImage out(h.size(), QImage::Format_RGB32);
  for (int y = 0; y < h.height(); ++y) {
    const auto* hs = reinterpret_cast<const std::uint32_t*>(h.constScanLine(y));
    const auto* ws = reinterpret_cast<const std::uint32_t*>(w.constScanLine(y));
    const auto* bs = reinterpret_cast<const std::uint32_t*>(b.constScanLine(y));
    auto* os = reinterpret_cast<std::uint32_t*>(out.scanLine(y));
    for (int x = 0; x < h.width(); ++x) {
      std::uint32_t pixel = 0xFF000000u;
      for (int shift = 0; shift <= 16; shift += 8) {
        const int hc = static_cast<int>((hs[x] >> shift) & 0xFF);
        const int wc = static_cast<int>((ws[x] >> shift) & 0xFF);
        const int bc = static_cast<int>((bs[x] >> shift) & 0xFF);
        // white - black is the part of the pixel the lines leave open, out of 255.
        const int open = std::clamp(wc - bc, 0, 255);
        const int c = std::clamp(bc + (open * hc + 127) / 255, 0, 255);
        pixel |= static_cast<std::uint32_t>(c) << shift;
      }
      os[x] = pixel;
    }
  }
  return out;
}
