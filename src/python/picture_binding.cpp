/*
 * Draws a surface into a numpy array of RGB bytes and encodes such an array as PNG. Render settles
 * everything that can raise a Python error about its input first, then draws on the thread of
 * RunWithoutGil, which leaves its outcome in local variables: an image, a status text or a flag
 * for lack of memory. These become an array or an exception once the GIL is held again. Encoding
 * is a separate call that works on its own copy of the pixels and reports no progress.
 */
#include "picture_binding.h"

#include <pybind11/numpy.h>

#include <QGuiApplication>
#include <QImage>

#include <cstring>
#include <tuple>

#include "compute_binding.h"
#include "options/engine_options.h"
#include "python_call.h"
#include "surface_binding.h"
#include "view/image_plot_target.h"
#include "view/plot_setup.h"
#include "view/png_encoder.h"
#include "view/view_plot.h"

namespace py = pybind11;

namespace {

// The error text in Render spells this number out, so the two must change together.
constexpr int kMaxSide = 8192;  // as orvane-render's --size

// Qt's notes (a missing XDG_RUNTIME_DIR, font substitutions) are not the user's business
// in a notebook; critical ones still reach standard error.
void QuietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtCriticalMsg || type == QtFatalMsg)
    PySys_WriteStderr("orvane: %s\n", message.toUtf8().constData());
}

// The axes' labels need Qt's fonts, which need an application object. One on the
// offscreen platform is made on the first picture and kept for the life of the process;
// a program that has its own (a Qt application of the user's) keeps that one.
void EnsureGuiApplication() {
  // Also ends every later call early, since the object made below is then the instance.
  if (QCoreApplication::instance() != nullptr) return;
  // QGuiApplication keeps references to argc and argv for as long as it lives, so they must be
  // static.
  static int argc = 3;
  static char name[] = "orvane";
  static char option[] = "-platform";
  static char platform[] = "offscreen";
  static char* argv[] = {name, option, platform, nullptr};
  // Installed only when the application is made here, which leaves the handler of a host program
  // alone, and before the constructor so that start-up messages pass through it.
  qInstallMessageHandler(QuietQtMessages);
  new QGuiApplication(argc, argv);  // kept: Qt cannot be started twice in one process
}

// Layers the options: the program's defaults, then the surface's own crossings and lines, then the
// words of this call, each parsed on top of what is already in o.
PlotEngineOptions EngineOf(const PySurface& s, int threads, const std::string& math,
                           const std::string& engine, const py::object& crossings,
                           const py::object& lines) {
  PlotEngineOptions o = kProgramEngineOptions;
  o.crossings = s.crossings;
  o.lines = s.lines;
  if (threads < 0) throw py::value_error("threads must be 0 (one per core) or more");
  const std::tuple<const char*, std::string> words[] = {
      {"--threads", std::to_string(threads)},
      {"--math", math},
      {"--engine", engine},
      {"--crossings", crossings.is_none() ? std::string() : crossings.cast<std::string>()},
      {"--lines", lines.is_none() ? std::string() : lines.cast<std::string>()}};
  for (const auto& [option, word] : words) {
    // None was turned into an empty word above, so skipping it keeps the surface's setting.
    if (word.empty()) continue;
    const EngineOptionResult r = ParseEngineOption(option, word, o);
    if (r.Bad()) throw py::value_error(r.error.substr(2));  // "threads: ..." without "--"
  }
  return o;
}

// Rows are fetched one by one because QImage addresses its pixels by scan line, while the array is
// packed with 3 bytes per pixel. Alpha is dropped.
py::array_t<std::uint8_t> Pixels(const QImage& image) {
  const int w = image.width(), h = image.height();
  py::array_t<std::uint8_t> out({h, w, 3});
  std::uint8_t* to = out.mutable_data();
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < w; ++x) {
      *to++ = static_cast<std::uint8_t>(qRed(row[x]));
      *to++ = static_cast<std::uint8_t>(qGreen(row[x]));
      *to++ = static_cast<std::uint8_t>(qBlue(row[x]));
    }
  }
  return out;
}

// The picture orvane-render --png draws for the same record, size and engine options.
py::array_t<std::uint8_t> Render(const PySurface& s, std::pair<int, int> size, int threads,
                                 const std::string& math, const std::string& engine,
                                 const py::object& crossings, const py::object& lines,
                                 const py::object& progress) {
  const auto [width, height] = size;
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide)
    throw py::value_error("size: expected (width, height) from 1 to 8192 pixels each");
  const PlotEngineOptions options = EngineOf(s, threads, math, engine, crossings, lines);
  // The work reads this copy and not the Python object, whose fields other Python threads could
  // change while the GIL is released.
  PlotParameters p = s.fields;
  if (std::string problem = CheckFieldLimits(p); !problem.empty()) throw py::value_error(problem);
  std::unique_ptr<CEquation> equation = CompileOrRaise(p);
  if (p.XMin > p.XMax || p.YMin > p.YMax || p.ZMin > p.ZMax)
    PyErr_WarnEx(PyExc_UserWarning,
                 "a minimum of the box is above its maximum; the box -1 to 1 is drawn", 1);
  // Must come before the drawing, which needs fonts, and runs here on the calling thread, not on
  // the work's.
  EnsureGuiApplication();
  QImage image;
  std::string status;
  // The work runs without the GIL and cannot set a Python exception, so it leaves a flag that is
  // turned into MemoryError below.
  bool noMemory = false;
  RunWithoutGil(
      [&](WorkControl& control) {
        ImagePlotTarget target(QSize(width, height));
        if (target.Image().isNull()) {
          noMemory = true;
          return;
        }
        // The equation is released only once the image exists; on the early return above, the
        // unique_ptr still frees it.
        CViewPlot plot(equation.release());
        SetUpViewPlot(plot, p, width, height, "");
        plot.EngineOptions = options;
        plot.AttachView(&target);
        plot.PlaneDone = [&control](unsigned done, unsigned total) {
          control.total = total;
          control.done = done;
        };
        // Lets the engine see a Ctrl+C or a failed progress callback, both of which set stop.
        plot.StopRequested = [&control] { return control.stop.load(); };
        // A non-zero result after a stop is no failure of the plot: RunWithoutGil raises the
        // exception that caused the stop. Without a text from the plot a general one is used,
        // since an empty status would count as success below.
        if (plot.Plot() != 0 && !control.stop)
          status = plot.PlotStatus != nullptr && plot.PlotStatus[0] != '\0' ? plot.PlotStatus
                                                                            : "the plot failed";
        plot.AttachView(nullptr);
        image = target.Image();
      },
      progress);
  if (noMemory) {
    const std::string message = "not enough memory for an image of " + std::to_string(width) + "x" +
                                std::to_string(height) + " pixels";
    PyErr_SetString(PyExc_MemoryError, message.c_str());
    throw py::error_already_set();
  }
  if (!status.empty()) throw py::value_error(status);
  return Pixels(image);
}

// The PNG of an array of height x width x 3 bytes, as orvane-render writes it.
py::bytes EncodePngOf(const py::array_t<std::uint8_t, py::array::c_style | py::array::forcecast>& a,
                      int threads) {
  // The number of dimensions is tested first, as shape(2) is valid only for an array that has a
  // third one.
  if (a.ndim() != 3 || a.shape(2) != 3)
    throw py::value_error("expected an array of height x width x 3 bytes");
  const auto h = static_cast<int>(a.shape(0)), w = static_cast<int>(a.shape(1));
  QImage image(w, h, QImage::Format_RGB32);
  if (image.isNull()) throw std::bad_alloc();
  const std::uint8_t* from = a.data();
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    // The array is in C order without gaps, so from simply runs on from one row to the next, while
    // the image's row is fetched afresh each time.
    for (int x = 0; x < w; ++x, from += 3) row[x] = qRgb(from[0], from[1], from[2]);
  }
  std::string bytes;
  {
    // The pixels are already in image, so encoding touches no Python memory and other Python
    // threads can run.
    py::gil_scoped_release release;
    bytes = EncodePng(image, static_cast<unsigned>(threads < 0 ? 0 : threads));
  }
  // An empty result is how a failed encoding shows here; pybind11 raises bad_alloc as MemoryError.
  if (bytes.empty()) throw std::bad_alloc();
  return py::bytes(bytes);
}

}  // namespace

// Only the thread count of _encode_png may be left out.
void BindPicture(py::module_& m) {
  m.def("_render", &Render, py::arg("surface"), py::arg("size"), py::arg("threads"),
        py::arg("math"), py::arg("engine"), py::arg("crossings"), py::arg("lines"),
        py::arg("progress"));
  m.def("_encode_png", &EncodePngOf, py::arg("pixels"), py::arg("threads") = 0);
}
