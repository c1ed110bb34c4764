/*
 * Gives Python a Surface class over the plot record and lets it read and save surfaces in the
 * settings store. BindSurface walks kPlotFields and makes one property for each row, and the
 * getters and setters go through FieldValue and SetFieldValue, so type and limit checks sit in one
 * place, for keyword arguments too. Calls that touch the library go through UseStore first, which
 * picks the file, seeds it and raises its problems. The seed folder and the file in use are shared
 * by the whole process, so SetSeedFolder has to run before the first store call that should seed
 * from that folder.
 */
#include "surface_binding.h"

#include <pybind11/stl.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <vector>

#include "options/engine_options.h"
#include "settings/first_run.h"
#include "settings/registry.h"
#include "settings/surface_library.h"
#include "store/reg_store.h"

namespace py = pybind11;

namespace {

// UseStore reads this afresh at each call, so a new folder counts from the next store call on.
std::string gSeedFolder;
std::string gStoreInUse;  // the file named to the store last, "" before the first call

// These words are also looked up as attributes of Python's builtins module for Surface.FIELDS, so
// they must stay exact Python type names.
const char* TypeName(const PlotField& f) {
  switch (f.kind) {
    case FieldKind::Text:
      return "str";
    case FieldKind::Real:
      return "float";
    case FieldKind::Dword:
      return "int";
  }
  return "";
}

const char* OutsideName(OutOfRange outside) {
  switch (outside) {
    case OutOfRange::None:
      return "none";
    case OutOfRange::Refuse:
      return "refuse";
    case OutOfRange::Reset:
      return "reset";
  }
  return "";
}

// The row holds pointers to members of PlotParameters, and kind says which of them to follow. A
// new FieldKind needs a case here, in SetFieldValue, in TypeName and in the write loop of Save.
py::object FieldValue(const PlotField& f, const PlotParameters& p) {
  switch (f.kind) {
    case FieldKind::Text:
      return py::str(p.*f.text);
    case FieldKind::Real:
      return py::float_(p.*f.real);
    case FieldKind::Dword:
      return py::int_(p.*f.dword);
  }
  return py::none();
}

// A value for field f from Python, checked as the dialog and orvane-render check it:
// outside limits that refuse (or that a read from the store would reset) is a
// ValueError with the programs' message.
void SetFieldValue(const PlotField& f, PlotParameters& p, const py::handle& value) {
  const std::string name = f.name;
  switch (f.kind) {
    case FieldKind::Text:
      // Tested before the cast so that a wrong type raises a TypeError that names the field.
      if (!py::isinstance<py::str>(value)) throw py::type_error(name + " takes a str");
      p.*f.text = value.cast<std::string>();
      return;
    case FieldKind::Real: {
      // A Python int is welcome for a real field: XYTilt=60 is stored as 60.0. A bool passes too,
      // since Python's bool is a kind of int.
      if (!py::isinstance<py::float_>(value) && !py::isinstance<py::int_>(value))
        throw py::type_error(name + " takes a float");
      const double v = value.cast<double>();
      // Comes before the limits because comparisons with NaN are false, and because fields without
      // enforced limits have no later test.
      if (!std::isfinite(v)) throw py::value_error(name + " must be a finite number");
      if (f.outside != OutOfRange::None && f.Outside(v)) {
        std::ostringstream message;
        message << f.what << " must be from " << LimitsText(f) << ", not "
                << py::repr(value).cast<std::string>();
        throw py::value_error(message.str());
      }
      p.*f.real = v;
      return;
    }
    case FieldKind::Dword: {
      if (!py::isinstance<py::int_>(value)) throw py::type_error(name + " takes an int");
      // Read into 64 bits so that values outside 32 bits are still visible: 4294967296 cast
      // straight to uint32 would become 0.
      const long long v = value.cast<long long>();
      if (v < 0 || v > static_cast<long long>(std::numeric_limits<std::uint32_t>::max()))
        throw py::value_error(name + " must be from 0 to 4294967295, not " + std::to_string(v));
      // A double holds each 32-bit integer exactly, so the conversion cannot move a value across a
      // limit.
      if (f.outside != OutOfRange::None && f.Outside(static_cast<double>(v))) {
        throw py::value_error(std::string(f.what) + " must be from " + LimitsText(f) + ", not " +
                              std::to_string(v));
      }
      // Assigned only after the checks, so a refused value leaves the field as it was.
      p.*f.dword = static_cast<std::uint32_t>(v);
      return;
    }
  }
}

int ConstantIndex(const std::string& name) {
  // Takes either case and gives an index from 0: "c3" is '3' - '1' = 2. "C0", "C9" and "C10" end
  // in the KeyError below.
  if (name.size() == 2 && (name[0] == 'C' || name[0] == 'c') && name[1] >= '1' && name[1] <= '8')
    return name[1] - '1';
  throw py::key_error("expected a constant C1 to C8, got " + name);
}

py::dict RangesOf(const PySurface& s) {
  // A new dict at each read. Changing an entry of it in Python does not reach the surface; the
  // whole dict has to be assigned back.
  py::dict ranges;
  for (int i = 0; i < 8; ++i)
    if (s.ranges.Stored[static_cast<size_t>(i)])
      ranges[py::str("C" + std::to_string(i + 1))] = py::make_tuple(
          s.ranges.Min[static_cast<size_t>(i)], s.ranges.Max[static_cast<size_t>(i)]);
  return ranges;
}

void SetRanges(PySurface& s, const py::dict& ranges) {
  // Filled aside and assigned at the end, so a bad entry leaves the old ranges untouched. It
  // replaces them all: a constant not in the dict loses its range.
  ConstantLimits limits;
  for (const auto& [key, value] : ranges) {
    // "C1" and "c1" are two keys of the dict but one index, so the later one wins.
    const int i = ConstantIndex(py::str(key).cast<std::string>());
    const auto range = value.cast<std::pair<double, double>>();
    // Written as a negated "less than" so that NaN is refused along with equal or swapped ends.
    // The finite tests are for infinity: (-inf, 1) would pass the comparison.
    if (!(range.first < range.second) || !std::isfinite(range.first) ||
        !std::isfinite(range.second))
      throw py::value_error("the range of C" + std::to_string(i + 1) +
                            " needs a minimum below its maximum, both finite");
    limits.Min[static_cast<size_t>(i)] = range.first;
    limits.Max[static_cast<size_t>(i)] = range.second;
    limits.Stored[static_cast<size_t>(i)] = true;
  }
  s.ranges = limits;
}

std::string StyleWord(const PySurface& s, bool lines) {
  if (lines) return s.lines == PlotLines::Smooth ? "smooth" : "pixel";
  return s.crossings == PlotCrossings::Refined ? "refined" : "sign";
}

void SetStyleWord(PySurface& s, bool lines, const std::string& word) {
  // Borrows the command-line parser, so Python takes the same words and gives the same errors.
  // Both current styles go in and both come back, which leaves the one not named by the option
  // unchanged.
  PlotEngineOptions o;
  o.crossings = s.crossings;
  o.lines = s.lines;
  const EngineOptionResult r = ParseEngineOption(lines ? "--lines" : "--crossings", word, o);
  if (r.Bad()) throw py::value_error(r.error);
  s.crossings = o.crossings;
  s.lines = o.lines;
}

PySurface FromLibrary(const std::string& name, const std::optional<std::string>& store) {
  UseStore(store);
  PySurface s;
  if (ReadSurface(name, s.fields) != 0)
    throw py::key_error("no surface named \"" + name + "\" in the library");
  ReadConstantLimits(name, s.ranges);
  // The name as the library spells it.
  std::vector<std::string> names;
  ListSurfaces(names);
  const int at = FindSurface(names, name);
  // Keeps the caller's spelling if the list does not hold the name.
  s.name = at >= 0 ? names[static_cast<size_t>(at)] : name;
  return s;
}

// Writes the 32 values and the constants' ranges of s as surface name, in one
// transaction; the current surface of the programs stays as it is.
void Save(PySurface& s, const std::optional<std::string>& name,
          const std::optional<std::string>& store) {
  // An explicit name wins over the one the surface carries, and becomes its name once the save
  // succeeds.
  std::string target = name.value_or(s.name);
  if (target.empty()) throw py::value_error("give the surface a name to save it as");
  // A backslash separates the levels of a registry key path, and the name becomes part of one in
  // SurfaceKeyPath.
  if (target.find('\\') != std::string::npos)
    throw py::value_error("A surface name cannot contain a backslash (\\).");
  if (target.size() > static_cast<size_t>(kMaxSurfaceNameLength))
    throw py::value_error("A surface name can have at most " +
                          std::to_string(kMaxSurfaceNameLength) + " characters.");
  // The check and the writes use a copy, which goes back into s only after the commit, so a failed
  // save leaves s as it was.
  PlotParameters checked = s.fields;
  if (std::string problem = CheckFieldLimits(checked); !problem.empty())
    throw py::value_error(problem);
  UseStore(store);
  std::string problem;
  {
    // Until the end of this block no Python object may be touched. An error leaves it as text in
    // problem and is thrown once the lock is held again.
    py::gil_scoped_release release;  // a busy store may take two seconds
    store::RegTransaction t;
    RegKey key;
    // OpenRegKey is tried only if the transaction began.
    bool ok = t.ok() && OpenRegKey(SurfaceKeyPath(target), 1, key) == 0;
    for (const PlotField& f : kPlotFields) {
      if (!ok) break;
      switch (f.kind) {
        case FieldKind::Text:
          ok = SetRegString(key, f.name, checked.*f.text) == 0;
          break;
        case FieldKind::Real:
          ok = SetRegDouble(key, f.name, checked.*f.real) == 0;
          break;
        case FieldKind::Dword:
          ok = SetRegDword(key, f.name, checked.*f.dword) == 0;
          break;
      }
    }
    for (int i = 0; ok && i < 8; ++i) {
      const auto k = static_cast<size_t>(i);
      if (s.ranges.Stored[k]) {
        ok = SetRegDouble(key, ConstantMinName(i), s.ranges.Min[k]) == 0 &&
             SetRegDouble(key, ConstantMaxName(i), s.ranges.Max[k]) == 0;
      } else {
        // A surface being replaced may have limits stored for a constant that has none in s; they
        // must go, or the next load would bring them back. The results do not count towards ok, as
        // there may be nothing to delete.
        DeleteRegValue(key, ConstantMinName(i));
        DeleteRegValue(key, ConstantMaxName(i));
      }
    }
    if (ok) CloseRegKey(key);
    // After a failed write Commit is not called at all; the first half of the test already settles
    // it.
    if (!ok || !t.Commit()) problem = t.Problem();
  }
  if (!problem.empty()) throw std::runtime_error(problem);
  s.fields = checked;
  s.name = target;
}

std::string Repr(const PySurface& s) {
  std::string text = "orvane.Surface(";
  // Python's own repr does the quoting, so quotes and control characters in a name come out
  // escaped.
  if (!s.name.empty()) text += "name=" + py::repr(py::str(s.name)).cast<std::string>() + ", ";
  text += "PlotEquation=" + py::repr(py::str(s.fields.PlotEquation)).cast<std::string>() + ", ...)";
  return text;
}

}  // namespace

void SetSeedFolder(const std::string& folder) { gSeedFolder = folder; }

void UseStore(const std::optional<std::string>& store) {
  const std::string path = store.value_or(SettingsFileFromEnvironment());
  if (path.empty())
    throw std::runtime_error(
        "no settings store: set ORVANE_REGISTRY or HOME, or name a store file with store=");
  // Repeated calls for the same file do not name it to the store again.
  if (path != gStoreInUse) {
    UseSettingsFile(path);
    gStoreInUse = path;
  }
  // Must follow the switch above, so that the seed goes to the file just chosen. The problem is
  // asked for last and so covers both steps.
  SeedSettingsIfMissing(gSeedFolder);
  if (std::string problem = StoreProblem(); !problem.empty()) throw std::runtime_error(problem);
}

void BindSurface(py::module_& m) {
  py::class_<PySurface> surface(
      m, "Surface", R"(One surface: the 32 values of a plot, as the Edit Plot Parameters dialog and
orvane-render --show-surface name them (PlotEquation, C1..C8, XYTilt, ZRotate, XMin ... ZMax,
nZPlanes, ...), the ranges kept for its constants, and the picture style.

Surface() and Surface.defaults() give the default record; Surface(**fields) the default
record with those fields changed, e.g. Surface(PlotEquation="x^2+y^2+z^2-C1", C1="4").
A value outside a field's limits is refused with the programs' message (ValueError).
Surface.FIELDS lists every field with its
type and limits.)");
  surface
      .def(py::init([](const py::kwargs& fields) {
        PySurface s;
        for (const auto& [key, value] : fields) {
          const std::string name = py::str(key).cast<std::string>();
          // Wraps the local s without owning it, so setting an attribute runs the property's
          // checks and writes into s itself. The wrapper ends with each turn of the loop, before s
          // is returned.
          py::object self = py::cast(&s, py::return_value_policy::reference);
          if (name == "name" || name == "ranges" || name == "lines" || name == "crossings" ||
              FindField(name) != nullptr)
            self.attr(name.c_str()) = value;
          else
            throw py::type_error("Surface has no field " + name);
        }
        return s;
      }))
      .def_static(
          "defaults", [] { return PySurface(); }, "The default record (no name).")
      .def_static("from_library", &FromLibrary, py::arg("name"), py::arg("store") = py::none(),
                  R"(The surface name of the library (found without regard to case), with the ranges
kept for its constants. store: a settings file; by default the programs' own store
(ORVANE_REGISTRY, else ~/.config/orvane/registry.sqlite), seeded with the shipped
library on first use. Raises KeyError when there is no such surface.)")
      .def("save", &Save, py::arg("name") = py::none(), py::arg("store") = py::none(),
           R"(Stores the surface in the library as name (by default the name it has), replacing
a surface of that name, in one transaction; the programs' current surface stays. Raises
ValueError for a bad name or value and RuntimeError when the store cannot be written
(e.g. busy for more than 2 seconds).)")
      .def(
          "copy", [](const PySurface& s) { return s; }, "An independent copy.")
      .def("__copy__", [](const PySurface& s) { return s; })
      .def("__deepcopy__", [](const PySurface& s, const py::dict&) { return s; })
      .def("__eq__",
           [](const PySurface& a, const PySurface& b) {
             // The name is left out: two surfaces that draw alike are equal whatever they are
             // called.
             return a.fields == b.fields && a.ranges == b.ranges && a.crossings == b.crossings &&
                    a.lines == b.lines;
           })
      .def("__repr__", &Repr)
      .def(
          "as_dict",
          [](const PySurface& s) {
            py::dict d;
            for (const PlotField& f : kPlotFields) d[f.name] = FieldValue(f, s.fields);
            return d;
          },
          "The 32 fields by their stored names, in the order of the store.")
      .def_readwrite("name", &PySurface::name, "The library name, \"\" for a new surface.")
      .def_property("ranges", &RangesOf, &SetRanges,
                    "The ranges kept for constants, {\"C1\": (min, max), ...}: where the Constants "
                    "panel's sliders go and what orvane-render --animate C1 runs through.")
      .def_property(
          "lines", [](const PySurface& s) { return StyleWord(s, true); },
          [](PySurface& s, const std::string& w) { SetStyleWord(s, true, w); },
          "\"smooth\" (anti-aliased sub-pixel lines, the default) or \"pixel\".")
      .def_property(
          "crossings", [](const PySurface& s) { return StyleWord(s, false); },
          [](PySurface& s, const std::string& w) { SetStyleWord(s, false, w); },
          "\"refined\" (each sign change followed to its zero, the default) or \"sign\".");
  py::list table;
  for (const PlotField& f : kPlotFields) {
    // The lambdas below outlive the loop, so they capture a pointer to the table's row by value.
    const PlotField* row = &f;
    std::string doc = std::string(TypeName(f)) + ": " + (f.what[0] != '\0' ? f.what : f.name);
    if (f.outside != OutOfRange::None) doc += ", " + LimitsText(f);
    surface.def_property(
        f.name, [row](const PySurface& s) { return FieldValue(*row, s.fields); },
        [row](PySurface& s, const py::object& v) { SetFieldValue(*row, s.fields, v); },
        doc.c_str());
    py::dict entry;
    entry["name"] = f.name;
    entry["type"] = py::module_::import("builtins").attr(TypeName(f));
    // Both branches are made py::object because the conditional operator needs one common type.
    entry["limits"] = f.outside == OutOfRange::None ? py::object(py::none())
                                                    : py::object(py::make_tuple(f.min, f.max));
    entry["outside"] = OutsideName(f.outside);
    entry["option"] = f.option;
    entry["what"] = f.what;
    table.append(entry);
  }
  surface.attr("FIELDS") = table;

  m.def(
      "library",
      [](const std::optional<std::string>& store) {
        UseStore(store);
        std::vector<std::string> names;
        // A list that cannot be read gives an empty result, not an exception; problems the store
        // reports have been raised by UseStore above.
        if (ListSurfaces(names) != 0) names.clear();
        return names;
      },
      py::arg("store") = py::none(),
      R"(The names of the surfaces in the library, in the store's order (alphabetical without
regard to case). store: a settings file; by default the programs' own.)");
  m.def("_set_seed_folder", &SetSeedFolder);
}
