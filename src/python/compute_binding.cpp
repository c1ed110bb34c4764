/*
 * Evaluates an equation over arrays of points, and builds meshes and plane sections of solids, for
 * callers in Python. Each of the three calls checks its arguments and compiles the equation while
 * holding the GIL, passes the long computation to RunWithoutGil, and makes Python objects from the
 * plain C++ results only after that returns. Mesh and Sections share one set-up, which hands the
 * compiled equation to a CViewPlot, and the builders get their samplers from that plot.
 * CompileOrRaise also serves the rendering of pictures.
 */
#include "compute_binding.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

#include "mesh/section_sheets.h"
#include "mesh/solid_mesher.h"
#include "python_call.h"
#include "settings/plot_parameters.h"
#include "surface_binding.h"
#include "view/plot_setup.h"
#include "view/view_plot.h"

namespace py = pybind11;

namespace {

// The picture size the mesh and the sheets are set up with: orvane-render's default,
// so that the planes of sections() are those of --sections-svg.
constexpr int kSetUpWidth = 640, kSetUpHeight = 480;
// Points per piece of work: a stop is seen and progress counted after each.
constexpr std::size_t kEvaluatePiece = std::size_t{1} << 16;

// hardware_concurrency() may return 0 when the number of cores is unknown, hence the lower bound
// of 1. A count given by the caller is capped at kMaxPlotThreads instead of being refused.
unsigned ThreadsOf(int threads) {
  if (threads < 0) throw py::value_error("threads must be 0 (one per core) or more");
  if (threads == 0) return std::max(1u, std::thread::hardware_concurrency());
  return std::min(static_cast<unsigned>(threads), kMaxPlotThreads);
}

// The attribute is looked up at each call and not when the extension loads, as the package may
// still be initialising at that point.
py::object ModuleAttr(const char* name) { return py::module_::import("orvane").attr(name); }

using DoubleArray = py::array_t<double, py::array::c_style | py::array::forcecast>;

// F at every point, pieces of the arrays shared out among threads, each with a copy of
// the compiled equation; a program that draws random numbers runs on one thread, in
// the order of the points, as point-by-point evaluation would.
py::array_t<double> Evaluate(const std::string& equation, const DoubleArray& x,
                             const DoubleArray& y, const DoubleArray& z,
                             const std::vector<std::string>& constants, const std::string& math,
                             int threads, const py::object& progress) {
  if (constants.size() != 8) throw py::value_error("expected the texts of C1 to C8");
  // The dimensions are compared first because std::equal reads x.ndim() entries from the other two
  // shapes.
  if (x.ndim() != y.ndim() || x.ndim() != z.ndim() ||
      !std::equal(x.shape(), x.shape() + x.ndim(), y.shape()) ||
      !std::equal(x.shape(), x.shape() + x.ndim(), z.shape()))
    throw py::value_error("x, y and z must have the same shape");
  PlotParameters p;
  p.PlotEquation = equation;
  // The order of this table ties constants[0] to C1 and constants[7] to C8.
  std::string* texts[] = {&p.C1, &p.C2, &p.C3, &p.C4, &p.C5, &p.C6, &p.C7, &p.C8};
  for (size_t i = 0; i < 8; ++i) *texts[i] = constants[i];
  std::unique_ptr<CEquation> compiled = CompileOrRaise(p, false);
  BatchOptions options;
  options.math = MathOf(math) == PlotMath::Exact ? MathMode::Exact : MathMode::Fast;
  compiled->SetBatchOptions(options);
  const auto n = static_cast<std::size_t>(x.size());
  // The result takes the shape of x. DoubleArray forces C order without gaps, so one flat index
  // names the same point in all four buffers.
  py::array_t<double> out(std::vector<py::ssize_t>(x.shape(), x.shape() + x.ndim()));
  const double* xs = x.data();
  const double* ys = y.data();
  const double* zs = z.data();
  double* result = out.mutable_data();
  // More threads than pieces would leave some idle, so the number of pieces, rounded up, is a
  // limit too: 200000 points make 4 pieces, and 16 threads become 4. No points make 0 pieces,
  // which the outer max turns into 1.
  const unsigned count =
      compiled->UsesRandom()
          ? 1
          : std::max(1u, std::min<unsigned>(
                             ThreadsOf(threads),
                             static_cast<unsigned>((n + kEvaluatePiece - 1) / kEvaluatePiece)));
  const CEquation& source = *compiled;
  RunWithoutGil(
      [&](WorkControl& control) {
        control.total = n;
        auto share = [&](unsigned t, CEquation& eq) {
          // Neighbouring shares meet without gap or overlap, so the threads write to result
          // without a lock. With n = 10 and count = 3 they are 0 to 3, 3 to 6 and 6 to 10, the end
          // excluded.
          const std::size_t from = n * t / count, to = n * (t + 1) / count;
          // A stop leaves the rest of result unwritten. That array never reaches the caller,
          // because RunWithoutGil raises after setting stop.
          for (std::size_t i = from; i < to && !control.stop; i += kEvaluatePiece) {
            const std::size_t m = std::min(kEvaluatePiece, to - i);
            eq.EvaluateBatch(xs + i, ys + i, zs + i, result + i, m);
            control.done += m;
          }
        };
        // All copies exist before the first thread starts and the vector does not grow afterwards,
        // so the references given to the threads stay valid.
        std::vector<CEquation> copies(count, source);
        std::vector<std::thread> pool;
        for (unsigned t = 1; t < count; ++t) pool.emplace_back(share, t, std::ref(copies[t]));
        // The work's own thread takes share 0, so count shares need only count - 1 further
        // threads.
        share(0, copies[0]);
        for (std::thread& t : pool) t.join();
      },
      progress);
  return out;
}

// What Mesh and Sections need before the long part begins. It must outlive the work, which reaches
// the plot through a plain pointer.
struct SolidSetUp {
  PlotParameters p;
  std::unique_ptr<CViewPlot> plot;
  SolidShape shape;
  PlotMath math = PlotMath::Fast;
};

// Checks the field limits before compiling, then the solid's own arguments, so a bad equation is
// reported ahead of a bad solid or thickness. Must be called with the GIL held, since it may raise
// and give warnings.
SolidSetUp SetUpSolid(const PySurface& s, const std::string& solid, const py::object& thickness,
                      const std::string& math) {
  SolidSetUp set;
  set.p = s.fields;
  if (std::string problem = CheckFieldLimits(set.p); !problem.empty())
    throw py::value_error(problem);
  std::unique_ptr<CEquation> eq = CompileOrRaise(set.p);
  if (solid != "negative" && solid != "positive")
    throw py::value_error("solid: expected negative or positive, got \"" + solid + "\"");
  set.shape.side = solid == "negative" ? MeshSolid::Negative : MeshSolid::Positive;
  if (!thickness.is_none()) {
    const double t = thickness.cast<double>();
    // Written as a negated range so that NaN, for which both comparisons are false, is refused as
    // well.
    if (!(t > 0 && t <= kMaxMeshThickness))
      throw py::value_error("thickness: expected a thickness above 0 in world units, or None");
    set.shape.thickness = t;
  }
  set.math = MathOf(math);
  // After release() eq is empty; the compiled equation is reached through the plot from here on.
  set.plot = std::make_unique<CViewPlot>(eq.release());
  SetUpViewPlot(*set.plot, set.p, kSetUpWidth, kSetUpHeight, "");
  return set;
}

// Both limits are themselves allowed.
void CheckCells(unsigned cells) {
  if (cells < kMinMeshCells || cells > kMaxMeshCells)
    throw py::value_error("cells: expected a whole number from " + std::to_string(kMinMeshCells) +
                          " to " + std::to_string(kMaxMeshCells) + ", got " +
                          std::to_string(cells));
}

// A status of the mesher or the sheets as an exception: stopped is KeyboardInterrupt's
// business (already raised), the others a RuntimeError with the text.
void RaiseStatus(const char* status) {
  // An empty text means success.
  if (status[0] != '\0') throw std::runtime_error(status);
}

// Hands a vector to numpy without copying its elements: the vector moves to the heap and the
// capsule, as the array's base, deletes it when the last array using it is gone. The product of
// shape must equal the number of values, as nothing here checks it.
template <typename T>
py::array_t<T> Owned(std::vector<T>&& values, std::vector<py::ssize_t> shape) {
  auto* held = new std::vector<T>(std::move(values));
  py::capsule owner(held, [](void* v) { delete static_cast<std::vector<T>*>(v); });
  return py::array_t<T>(shape, held->data(), owner);
}

py::tuple Mesh(const PySurface& s, unsigned cells, const std::string& solid,
               const py::object& thickness, const std::string& math, int threads,
               const py::object& progress) {
  CheckCells(cells);
  SolidSetUp set = SetUpSolid(s, solid, thickness, math);
  MeshOptions options;
  options.cells = cells;
  options.shape = set.shape;
  options.threads = ThreadsOf(threads);
  const MeshRegion region = RegionOfPlot(*set.plot);
  // The sampler factory captures this plain pointer. It stays valid because set lives until the
  // function ends and RunWithoutGil joins the work before it returns or raises.
  CViewPlot* plot = set.plot.get();
  const PlotMath pm = set.math;
  SolidMesh mesh;
  // Written by the work's thread and read only after the join, so it needs no lock.
  const char* status = "";
  RunWithoutGil(
      [&](WorkControl& control) {
        MeshControl mc;
        mc.stop = &control.stop;
        // Total stays 0 until the mesher first calls this, and RunWithoutGil reports no progress
        // while it is 0.
        mc.progress = [&control](unsigned done, unsigned total) {
          control.total = total;
          control.done = done;
        };
        status = BuildSolidMesh(
            region, options, [plot, pm] { return plot->CreateSampler(pm); }, mesh, mc);
      },
      progress);
  RaiseStatus(status);
  // The counts are taken before the vectors are moved out below; each row holds three values.
  const auto vertices = static_cast<py::ssize_t>(mesh.VertexCount());
  const auto faces = static_cast<py::ssize_t>(mesh.TriangleCount());
  return py::make_tuple(Owned(std::move(mesh.vertices), {vertices, 3}),
                        Owned(std::move(mesh.triangles), {faces, 3}));
}

// Follows the same path as Mesh, but also takes the planes' geometry from the plot. The result is
// a list with one dict per sheet, its loops being separate arrays because their lengths differ.
py::list Sections(const PySurface& s, unsigned cells, const std::string& solid,
                  const py::object& thickness, const std::string& math, int threads,
                  const py::object& progress) {
  CheckCells(cells);
  SolidSetUp set = SetUpSolid(s, solid, thickness, math);
  SectionOptions options;
  options.cells = cells;
  options.shape = set.shape;
  options.threads = ThreadsOf(threads);
  const MeshRegion region = RegionOfPlot(*set.plot);
  const SheetGeometry geometry = SheetGeometryOfPlot(*set.plot);
  CViewPlot* plot = set.plot.get();
  const PlotMath pm = set.math;
  std::vector<SectionSheet> sheets;
  const char* status = "";
  RunWithoutGil(
      [&](WorkControl& control) {
        SectionControl sc;
        sc.stop = &control.stop;
        sc.progress = [&control](unsigned done, unsigned total) {
          control.total = total;
          control.done = done;
        };
        status = BuildSectionSheets(
            geometry, region, options, [plot, pm] { return plot->CreateSampler(pm); }, sheets, sc);
      },
      progress);
  RaiseStatus(status);
  py::list planes;
  for (SectionSheet& sheet : sheets) {
    py::list loops;
    for (std::vector<double>& loop : sheet.loops) {
      // A loop is a flat run of coordinate pairs, so 8 values become an array of 4 rows and 2
      // columns.
      const auto points = static_cast<py::ssize_t>(loop.size() / 2);
      loops.append(Owned(std::move(loop), {points, 2}));
    }
    py::dict plane;
    plane["plane"] = sheet.plane;
    plane["depth"] = sheet.depth;
    plane["loops"] = loops;
    planes.append(plane);
  }
  return planes;
}

}  // namespace

// The match is exact and has no default: "Exact" or an empty word raises ValueError.
PlotMath MathOf(const std::string& word) {
  PlotEngineOptions o;
  if (word == "exact") return PlotMath::Exact;
  if (word == "fast") return PlotMath::Fast;
  throw py::value_error("math: expected exact or fast, got \"" + word + "\"");
  return o.math;
}

std::unique_ptr<CEquation> CompileOrRaise(const PlotParameters& p, bool region) {
  auto equation = std::make_unique<CEquation>();
  equation->StatusText[0] = '\0';
  const int column = p.Compile(*equation);
  // Column 0 stands for success; any other value goes into the exception with the text.
  if (column != 0) {
    py::object error = ModuleAttr("EquationError")(py::str(equation->StatusText), column);
    PyErr_SetObject(error.get_type().ptr(), error.ptr());
    throw py::error_already_set();
  }
  py::object warning = ModuleAttr("EquationWarning");
  for (int i = 0; i < equation->WarningCount; ++i) {
    // Compares the characters, not the pointers, so the filter depends on the wording of the
    // constant alone.
    if (!region && std::strcmp(equation->Warnings[i], kNowhereANumberWarning) == 0) continue;
    // A non-zero result means that the user's warning filters turned the warning into an
    // exception, which is then already pending. Stack level 2 attributes the warning to the caller
    // of the Python function that called in here.
    if (PyErr_WarnEx(warning.ptr(), equation->Warnings[i], 2) != 0) throw py::error_already_set();
  }
  return equation;
}

// No argument has a default, so a caller must supply all of them, with None for an absent
// thickness or progress.
void BindCompute(py::module_& m) {
  m.def("_evaluate", &Evaluate, py::arg("equation"), py::arg("x"), py::arg("y"), py::arg("z"),
        py::arg("constants"), py::arg("math"), py::arg("threads"), py::arg("progress"));
  m.def("_mesh", &Mesh, py::arg("surface"), py::arg("cells"), py::arg("solid"),
        py::arg("thickness"), py::arg("math"), py::arg("threads"), py::arg("progress"));
  m.def("_sections", &Sections, py::arg("surface"), py::arg("cells"), py::arg("solid"),
        py::arg("thickness"), py::arg("math"), py::arg("threads"), py::arg("progress"));
}
