"""Orvane for Python: implicit surfaces F(x, y, z) = 0 drawn as stacks of cross sections.

A thin layer over the libraries of the programs orvane and orvane-render: the same
equation language, the same plot engine, the same meshes and the same settings store.

    import orvane
    torus = orvane.Surface.from_library("Torus")
    picture = orvane.render(torus, size=(480, 360))    # numpy array, height x width x 3
    picture                                            # a notebook shows it
    vertices, faces = orvane.mesh(torus, cells=128)
    values = orvane.evaluate("x^2+y^2+z^2-C1", x, y, z, constants={"C1": 4})

Long calls (evaluate, render, mesh, sections) run without the GIL, take a progress
callback progress(done, total), and stop on Ctrl+C (KeyboardInterrupt).
"""

from __future__ import annotations

import os as _os
from typing import Callable, Mapping, Optional, Sequence, Tuple, Union

import numpy as _np

from . import _orvane
from ._orvane import Surface, library

__all__ = [
    "Surface", "Picture", "EquationError", "EquationWarning",
    "library", "evaluate", "render", "mesh", "sections",
]

# The shipped library that seeds a new store: beside the package in the build tree, else in
# the data folder of the prefix the package is installed under (found from the package's
# own folder, so any prefix works).
def _seed_folder() -> str:
    here = _os.path.dirname(_os.path.abspath(__file__))
    if _os.path.isfile(_os.path.join(here, "orvane.reg")):
        return here
    try:
        from ._data_folder import DATA_FOLDER_FROM_PACKAGE
    except ImportError:
        return here
    return _os.path.normpath(_os.path.join(here, DATA_FOLDER_FROM_PACKAGE))


_orvane._set_seed_folder(_seed_folder())

Progress = Optional[Callable[[int, int], object]]


class EquationError(ValueError):
    """An equation or constant that does not compile.

    str(error) is the compiler's status text, e.g. "[F @ Col:3] Missing closing
    parenthesis"; column is the 1-based column of the error in the text it names.
    """

    def __init__(self, message: str, column: int) -> None:
        super().__init__(message)
        self.column = column


class EquationWarning(UserWarning):
    """A text that compiles but is very likely a mistake, e.g. "[F @ Col:1] '2x' is
    read as the number 2 and the rest of it is ignored (write '*' for a product)"."""


class Picture(_np.ndarray):
    """A picture: a numpy array of height x width x 3 bytes (RGB), as render() gives it.

    png() gives its PNG file, byte for byte what orvane-render --png writes for the same
    pixels; a notebook shows the picture through _repr_png_.
    """

    def png(self) -> bytes:
        """The picture as the bytes of a PNG file."""
        return _orvane._encode_png(_np.ascontiguousarray(self, dtype=_np.uint8))

    def save(self, path: Union[str, "_os.PathLike[str]"]) -> None:
        """Writes the PNG file to path."""
        with open(path, "wb") as f:
            f.write(self.png())

    def _repr_png_(self) -> Optional[bytes]:
        if self.ndim != 3 or self.shape[2] != 3:
            return None
        return self.png()


def _number_text(value: float) -> str:
    """A constant's number as the equation language reads it: every digit, no exponent
    (the language reads "1e-5" as the constant e minus 5)."""
    if not _np.isfinite(value):
        raise ValueError(f"a constant must be a finite number, not {value!r}")
    text = _np.format_float_positional(float(value), unique=True, trim="-")
    return text


def _constant_texts(constants: Union[None, Mapping[str, object], Sequence[object]]) -> list:
    texts = ["1"] * 8
    if constants is None:
        return texts
    if isinstance(constants, Mapping):
        items = []
        for key, value in constants.items():
            name = str(key)
            if len(name) != 2 or name[0] not in "Cc" or name[1] not in "12345678":
                raise KeyError(f"expected a constant C1 to C8, got {key!r}")
            items.append((int(name[1]) - 1, value))
    else:
        if len(constants) > 8:
            raise ValueError("at most eight constants, C1 to C8")
        items = list(enumerate(constants))
    for index, value in items:
        texts[index] = value if isinstance(value, str) else _number_text(value)
    return texts


def evaluate(equation: str, x, y, z, constants=None, math: str = "exact",
             threads: int = 0, progress: Progress = None) -> _np.ndarray:
    """F(x, y, z) at every point of the arrays x, y and z (broadcast together), as float64.

    equation: F in the programs' language, e.g. "x^2+y^2+z^2-C1".
    constants: C1..C8 as {"C1": 4, "C2": "C1*2"} or a sequence; numbers or texts (a
        text may be an expression); those not given are 1, as in orvane-eval.
    math: "exact" gives every value with the bits of orvane-eval (point-by-point
        evaluation); "fast" the bits of the fast engine (vectorised functions within
        about 2 ulp).
    threads: 0 (one per core) or how many; the values do not depend on it.
    progress: called as progress(done, total) in points while it runs.

    Raises EquationError for an equation that does not compile; warns with
    EquationWarning for one that compiles but is very likely a mistake.
    """
    xs, ys, zs = _np.broadcast_arrays(_np.asarray(x, dtype=_np.float64),
                                      _np.asarray(y, dtype=_np.float64),
                                      _np.asarray(z, dtype=_np.float64))
    xs, ys, zs = (_np.ascontiguousarray(a) for a in (xs, ys, zs))
    return _orvane._evaluate(equation, xs, ys, zs, _constant_texts(constants), math, threads,
                             progress)


def _surface(surface: Union[Surface, str]) -> Surface:
    if isinstance(surface, str):
        return Surface.from_library(surface)
    if not isinstance(surface, Surface):
        raise TypeError("expected an orvane.Surface or the name of one in the library")
    return surface


def render(surface: Union[Surface, str], size: Tuple[int, int] = (640, 480), *,
           threads: int = 0, math: str = "fast", engine: str = "fast",
           crossings: Optional[str] = None, lines: Optional[str] = None,
           progress: Progress = None) -> Picture:
    """The picture of surface (a Surface, or a name in the library) at size (width,
    height): a Picture, numpy array of height x width x 3 bytes, equal to the pixels of
    orvane-render --png with the same surface, --size and engine options.

    The keywords are orvane-render's engine options: threads (0: one per core),
    math ("fast" or "exact"), engine ("fast" or "reference"), crossings ("refined" or
    "sign") and lines ("smooth" or "pixel"); crossings and lines default to the
    surface's style. progress(done, total) is called in planes.
    """
    pixels = _orvane._render(_surface(surface), tuple(size), threads, math, engine, crossings,
                             lines, progress)
    return pixels.view(Picture)


def mesh(surface: Union[Surface, str], cells: int = 128, solid: str = "negative",
         thickness: Optional[float] = None, *, math: str = "fast", threads: int = 0,
         progress: Progress = None) -> Tuple[_np.ndarray, _np.ndarray]:
    """The closed triangle mesh of the solid of surface: (vertices, faces), float64 of
    shape (n, 3) and uint32 of shape (m, 3), each face counter-clockwise seen from
    outside. The same mesh as orvane-render --stl with --mesh-cells cells,
    --mesh-solid solid and --mesh-thickness thickness.

    cells: along the region's longest side, 2 to 1024. solid: "negative" (F < 0) or
    "positive" (F >= 0). thickness: instead, a shell of this thickness about F = 0.
    progress(done, total) is called in slabs of the grid. Raises RuntimeError with the
    mesher's message, e.g. "Nothing in the region is solid".
    """
    return _orvane._mesh(_surface(surface), cells, solid, thickness, math, threads, progress)


def sections(surface: Union[Surface, str], cells: int = 128, solid: str = "negative",
             thickness: Optional[float] = None, *, math: str = "fast", threads: int = 0,
             progress: Progress = None) -> list:
    """Every cross section of the plot of surface, as orvane-render --sections-svg cuts
    them: a list with one dict per plane, {"plane": n (from 1), "depth": w, "loops":
    [array of shape (k, 2), ...]}, each loop closed (its last point joins its first), in
    the plane's own coordinates (u across, v up, as the picture shows them), the solid
    on its left.
    """
    return _orvane._sections(_surface(surface), cells, solid, thickness, math, threads,
                             progress)
