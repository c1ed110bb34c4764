/*
 * Registers the drawing and PNG encoding functions with the extension module.
 */
#pragma once

#include <pybind11/pybind11.h>

void BindPicture(pybind11::module_& m);
