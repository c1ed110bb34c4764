// _orvane: the compiled part of the Python package orvane (orvane/__init__.py gives it
// its documented face). Every function works through the project's libraries, the same
// code the programs run: there is no second engine here.
#include <pybind11/pybind11.h>

#include "compute_binding.h"
#include "picture_binding.h"
#include "surface_binding.h"

PYBIND11_MODULE(_orvane, m) {
  m.doc() = "The compiled part of orvane; use the package orvane.";
  BindSurface(m);
  BindCompute(m);
  BindPicture(m);
}
