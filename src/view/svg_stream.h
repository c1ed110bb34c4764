#pragma once

#include <QImage>
#include <QPaintDevice>
#include <QSize>

#include <functional>
#include <memory>
#include <string_view>

class SvgStreamEngine;

// A paint device that writes SVG as it is painted on, straight into its sink (a file, a
// buffer): the drawing is never held in memory, however many lines the picture has (a
// generator that builds the whole document first needs gigabytes for a large plot).
//
// It understands what a plot picture is made of: filled rectangles, polylines and
// polygons in a solid pen, and texts in a font, each under the painter's transform.
// A polyline (a piece of a contour) is one <path>, its points to a hundredth of a unit,
// repeats after rounding left out. Paths are written as paths; images and pixmaps are
// not written. One <g> carries the pen, brush, transform and font of the primitives
// inside it; a new one starts when they change. Lengths are CSS pixels (96 per inch), so
// viewers show the picture at its pixel size.
class SvgStreamDevice : public QPaintDevice {
 public:
  // Where the text goes, in pieces, in order. Write errors are the sink's to keep.
  using Sink = std::function<void(std::string_view)>;

  // Writes the header at once; the title goes in <title>.
  SvgStreamDevice(Sink out, QSize size, const QString& title);
  ~SvgStreamDevice() override;
  SvgStreamDevice(const SvgStreamDevice&) = delete;
  SvgStreamDevice& operator=(const SvgStreamDevice&) = delete;

  QPaintEngine* paintEngine() const override;
  // Writes the end of the document; call once painting has ended.
  void Finish();
  // A picture under the drawing (a shaded view under its section lines): written as an
  // <image> holding it as PNG, at (0, 0) in its own size, right after the first rectangle
  // that fills the whole picture (the erased background), or before the first other
  // primitive, or at Finish when nothing was drawn. Set it before painting starts.
  void SetUnderlay(const QImage& image);

 protected:
  int metric(PaintDeviceMetric metric) const override;

 private:
  QSize Size;
  Sink Out;
  std::unique_ptr<SvgStreamEngine> Engine;
};
