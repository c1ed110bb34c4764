#include "view/shaded_render.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "expression/equation.h"
#include "plot/shaded_picture.h"
#include "settings/plot_parameters.h"
#include "view/image_plot_target.h"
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
  plot.EngineOptions = o.engine;
  if (o.setUp) o.setUp(plot);
  orvane::plot::ShadeOptions shade;
  shade.surfaceColor = static_cast<int>(p.LineColor);
  shade.backgroundColor = static_cast<int>(p.BackgroundColor);
  shade.stripes = p.ShowColor != 0;
  shade.cutFaces = o.cutFaces;
  shade.raysPerSide = o.raysPerSide;
  shade.math = plot.EngineOptions.math;
  shade.threads = plot.EngineOptions.threads;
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

namespace {

struct Rgb {
  int r, g, b;
};

Rgb RgbOf(std::uint32_t pixel) {
  return {static_cast<int>((pixel >> 16) & 0xFF), static_cast<int>((pixel >> 8) & 0xFF),
          static_cast<int>(pixel & 0xFF)};
}

// A colour 0x00BBGGRR as the plot stores it.
Rgb RgbOfStored(std::uint32_t c) {
  return {static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
          static_cast<int>((c >> 16) & 0xFF)};
}

std::uint32_t PixelOf(double r, double g, double b) {
  const auto channel = [](double c) {
    return static_cast<std::uint32_t>(std::clamp(static_cast<int>(std::lround(c)), 0, 255));
  };
  return 0xFF000000u | channel(r) << 16 | channel(g) << 8 | channel(b);
}

// Lightness of a colour, 0 to 255 (the weights of Rec. 601 luma).
double Lightness(double r, double g, double b) { return 0.299 * r + 0.587 * g + 0.114 * b; }

// The second background the lines are drawn on: black, or white behind a dark background,
// so that every pixel's coverage can be told from the two (Compose).
std::uint32_t OtherBackground(std::uint32_t background) {
  const Rgb c = RgbOfStored(background);
  return std::max({c.r, c.g, c.b}) >= 128 ? 0x000000u : 0xFFFFFFu;
}

// Lines nearer in lightness to the shading under them than this (out of 255) are redrawn
// in a colour of their own (contrast).
constexpr double kLeastContrast = 80;
// How far such a line goes from the shading: toward black on light shading, toward white
// on dark shading, as a fraction of the way.
constexpr double kDarker = 0.6, kLighter = 0.6;
// Below this coverage a pixel's line colour cannot be told apart from rounding.
constexpr double kLeastCoverage = 1.0 / 16;

// The drawing of onBackground and onOther (the same lines on background and on other)
// over shaded; see ComposeSectionsOverShading.
QImage Compose(const QImage& shaded, const QImage& onBackground, const QImage& onOther,
               std::uint32_t background, std::uint32_t other, bool contrast) {
  if (shaded.size() != onBackground.size() || shaded.size() != onOther.size()) return shaded;
  const QImage h = shaded.convertToFormat(QImage::Format_RGB32);
  const QImage w = onBackground.convertToFormat(QImage::Format_RGB32);
  const QImage k = onOther.convertToFormat(QImage::Format_RGB32);
  QImage out(h.size(), QImage::Format_RGB32);
  if (out.isNull()) return shaded;
  const Rgb bg = RgbOfStored(background), ot = RgbOfStored(other);
  // The channel in which the two backgrounds lie farthest apart tells the coverage.
  const int spans[3] = {bg.r - ot.r, bg.g - ot.g, bg.b - ot.b};
  int widest = 0;
  for (int c = 1; c < 3; ++c)
    if (std::abs(spans[c]) > std::abs(spans[widest])) widest = c;
  const double span = spans[widest];
  const std::uint32_t backgroundPixel = PixelOf(bg.r, bg.g, bg.b);
  const std::uint32_t otherPixel = PixelOf(ot.r, ot.g, ot.b);
  const auto channel = [](const Rgb& c, int i) { return i == 0 ? c.r : i == 1 ? c.g : c.b; };
  for (int y = 0; y < h.height(); ++y) {
    const auto* hs = reinterpret_cast<const std::uint32_t*>(h.constScanLine(y));
    const auto* ws = reinterpret_cast<const std::uint32_t*>(w.constScanLine(y));
    const auto* ks = reinterpret_cast<const std::uint32_t*>(k.constScanLine(y));
    auto* os = reinterpret_cast<std::uint32_t*>(out.scanLine(y));
    for (int x = 0; x < h.width(); ++x) {
      // Most pixels have no line: the shading, as the sums below would give it.
      if (ws[x] == backgroundPixel && ks[x] == otherPixel) {
        os[x] = hs[x] | 0xFF000000u;
        continue;
      }
      const Rgb s = RgbOf(hs[x]), on = RgbOf(ws[x]), off = RgbOf(ks[x]);
      // open: the part of the pixel the lines leave to the background.
      const double open =
          span == 0 ? 1 : std::clamp((channel(on, widest) - channel(off, widest)) / span, 0.0, 1.0);
      const double a = 1 - open;
      // The lines' own share of the pixel, a * line, is what they leave on the background.
      double lr = on.r - open * bg.r, lg = on.g - open * bg.g, lb = on.b - open * bg.b;
      if (contrast && a >= kLeastCoverage) {
        const double line = Lightness(lr, lg, lb) / a;
        const double under = Lightness(s.r, s.g, s.b);
        if (std::abs(line - under) < kLeastContrast) {
          const bool darker = under >= 128;
          const auto shift = [&](int c) {
            return darker ? c * (1 - kDarker) : c + (255 - c) * kLighter;
          };
          lr = a * shift(s.r);
          lg = a * shift(s.g);
          lb = a * shift(s.b);
        }
      }
      os[x] = PixelOf(lr + open * s.r, lg + open * s.g, lb + open * s.b);
    }
  }
  return out;
}

// The picture of the lines of p (its sections, or with axesOnly its axes alone) at size
// on background (0x00BBGGRR). Null when stopped or refused.
QImage LinesOn(const PlotParameters& p, QSize size, std::uint32_t background, bool axesOnly,
               const PlotEngineOptions& engine, const std::function<bool()>& stop,
               const std::function<void(CViewPlot&)>& setUp = {}) {
  PlotParameters q = p;
  q.BackgroundColor = background;
  std::unique_ptr<CEquation> equation;
  if (axesOnly) {
    q.nZPlanes = 2;  // the axes do not depend on the planes; no surface is drawn
  } else {
    equation = std::make_unique<CEquation>();
    if (q.Compile(*equation) != 0) return {};
  }
  ImagePlotTarget target(size);
  if (target.Image().isNull()) return {};
  int drawn;
  {
    CViewPlot plot(equation.release());
    SetUpViewPlot(plot, q, size.width(), size.height(), "");
    plot.EngineOptions = engine;
    if (setUp) setUp(plot);
    plot.AttachView(&target);
    plot.StopRequested = stop;
    drawn = plot.Plot();
  }
  return drawn == 0 ? target.Image() : QImage();
}

}  // namespace

QImage ComposeSectionsOverShading(const QImage& shaded, const QImage& onWhite,
                                  const QImage& onBlack, bool contrast) {
  return Compose(shaded, onWhite, onBlack, 0xFFFFFF, 0x000000, contrast);
}

QImage AxesPicture(const PlotParameters& p, QSize size, bool onBlack,
                   const std::function<bool()>& stop) {
  return LinesOn(p, size, onBlack ? 0 : p.BackgroundColor, true, {}, stop);
}

bool DrawStyleLines(const PlotParameters& p, PictureStyle style, QSize size,
                    const PlotEngineOptions& engine, QImage sections,
                    const std::function<bool()>& stop, const std::function<void(CViewPlot&)>& setUp,
                    StyleLines& lines) {
  lines = StyleLines();
  const bool axesOnly = style == PictureStyle::Shaded;
  if (!Shades(style) || (axesOnly && p.ShowAxis == 0)) return true;
  lines.Background = p.BackgroundColor & 0xFFFFFFu;
  lines.Other = OtherBackground(lines.Background);
  lines.Contrast = !axesOnly && p.ShowColor != 0;
  if (axesOnly || sections.size() != size)
    sections = LinesOn(p, size, lines.Background, axesOnly, engine, stop, setUp);
  const QImage onOther =
      sections.isNull() ? QImage() : LinesOn(p, size, lines.Other, axesOnly, engine, stop, setUp);
  if (onOther.isNull() || (stop && stop())) return false;
  lines.OnBackground = std::move(sections);
  lines.OnOther = onOther;
  return true;
}

QImage ComposeStyleLines(const QImage& shading, const StyleLines& lines) {
  if (lines.OnBackground.isNull()) return shading;
  return Compose(shading, lines.OnBackground, lines.OnOther, lines.Background, lines.Other,
                 lines.Contrast);
}

QImage ComposeStyle(const PlotParameters& p, PictureStyle style, const PlotEngineOptions& engine,
                    const QImage& shading, QImage sections, const std::function<bool()>& stop,
                    const std::function<void(CViewPlot&)>& setUp) {
  StyleLines lines;
  if (!DrawStyleLines(p, style, shading.size(), engine, std::move(sections), stop, setUp, lines))
    return {};
  return ComposeStyleLines(shading, lines);
}
