#pragma once

#include <QPaintDevice>
#include <QSize>

#include <memory>

class OutputFile;
class SvgStreamEngine;

// A paint device that writes SVG as it is painted on, straight into an OutputFile: the
// drawing is never held in memory, however many lines the picture has (a generator that
// builds the whole document first needs gigabytes for a large plot).
//
// It understands what a plot picture is made of: filled rectangles, polylines and
// polygons in a solid pen, and texts in a font, each under the painter's transform.
// Paths are written as paths; images and pixmaps are not written. One <g> carries the
// pen, brush, transform and font of the primitives inside it; a new one starts when
// they change. Lengths are CSS pixels (96 per inch), so viewers show the picture at its
// pixel size. Write errors are kept by the OutputFile and reported by its Commit.
class SvgStreamDevice : public QPaintDevice {
 public:
  // Writes the header at once; the title goes in <title>.
  SvgStreamDevice(OutputFile& out, QSize size, const QString& title);
  ~SvgStreamDevice() override;
  SvgStreamDevice(const SvgStreamDevice&) = delete;
  SvgStreamDevice& operator=(const SvgStreamDevice&) = delete;

  QPaintEngine* paintEngine() const override;
  // Writes the end of the document; call once painting has ended.
  void Finish();

 protected:
  int metric(PaintDeviceMetric metric) const override;

 private:
  QSize Size;
  OutputFile* OutFile;
  std::unique_ptr<SvgStreamEngine> Engine;
};
