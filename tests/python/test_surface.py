"""orvane.Surface and the library: the fields of the field table, the store the programs
use, and the module's own help."""

import ast
import os
import pathlib
import subprocess
import sys

import pytest

import orvane
from conftest import run


def test_fields_come_from_the_field_table():
    fields = orvane.Surface.FIELDS
    assert len(fields) == 32
    assert fields[0]["name"] == "PlotEquation" and fields[-1]["name"] == "InvertClip"
    surface = orvane.Surface.defaults()
    for field in fields:
        assert isinstance(getattr(surface, field["name"]), field["type"]), field["name"]
    planes = next(f for f in fields if f["name"] == "nZPlanes")
    assert planes["limits"] == (2.0, 1000.0) and planes["outside"] == "refuse"
    assert surface.as_dict()["PlotEquation"] == "2*sin(x*y/4)"


def test_values_are_checked_as_the_programs_check_them():
    surface = orvane.Surface()
    with pytest.raises(ValueError, match="^the plot scale must be from 0.01 to 1, not 2$"):
        surface.PlotScale = 2
    with pytest.raises(TypeError):
        surface.nZPlanes = "80"
    with pytest.raises(TypeError):
        orvane.Surface(Colour=3)
    surface.nZPlanes = 80
    assert surface.nZPlanes == 80
    with pytest.raises(ValueError):
        surface.lines = "wavy"


def test_library_save_and_read_back(store):
    names = orvane.library()
    assert "Torus" in names and names == sorted(names, key=str.lower)
    torus = orvane.Surface.from_library("torus")
    assert torus.name == "Torus" and torus.ranges["C1"] == (3.0, 9.0)
    torus.C1 = "4.5"
    torus.ranges = {"C1": (1.0, 8.0)}
    torus.save("My Torus")
    assert "My Torus" in orvane.library()
    again = orvane.Surface.from_library("My Torus")
    assert again == torus and again.ranges == {"C1": (1.0, 8.0)}
    # The programs read the same store; saving changed no current surface of theirs.
    shown = run("ORVANE_RENDER", "--show-surface", "My Torus")
    assert "C1 = 4.5" in shown or "C1: 4.5" in shown or "4.5" in shown
    assert orvane.render("My Torus", size=(40, 30)).shape == (30, 40, 3)
    with pytest.raises(KeyError):
        orvane.Surface.from_library("No Such Surface")
    with pytest.raises(ValueError, match="backslash"):
        torus.save("a\\b")


def test_a_store_named_by_the_caller(folder):
    other = os.path.join(folder, "other.sqlite")
    surface = orvane.Surface(PlotEquation="x^2+y^2+z^2-1")
    surface.save("Ball", store=other)
    assert "Ball" in orvane.library(store=other)
    assert orvane.Surface.from_library("Ball", store=other).PlotEquation == "x^2+y^2+z^2-1"


def test_help_and_type_stubs_cover_the_module():
    for function in (orvane.evaluate, orvane.render, orvane.mesh, orvane.sections,
                     orvane.library, orvane.Surface.from_library):
        assert function.__doc__ and len(function.__doc__) > 80, function
    stub = pathlib.Path(orvane.__file__).with_name("__init__.pyi")
    tree = ast.parse(stub.read_text())
    declared = {node.name for node in tree.body
                if isinstance(node, (ast.FunctionDef, ast.ClassDef))}
    assert set(orvane.__all__) <= declared
    surface = next(n for n in tree.body if isinstance(n, ast.ClassDef) and n.name == "Surface")
    attributes = {n.target.id for n in surface.body if isinstance(n, ast.AnnAssign)}
    assert {f["name"] for f in orvane.Surface.FIELDS} <= attributes
    assert pathlib.Path(orvane.__file__).with_name("py.typed").exists()


def test_an_installed_package_seeds_a_new_store_from_its_prefix(folder):
    """Installed under any prefix (cmake --install --prefix), the package finds the shipped
    library in that prefix's share/orvane, as the programs do, and seeds a new store."""
    build, cmake = os.environ.get("ORVANE_BUILD_DIR"), os.environ.get("ORVANE_CMAKE")
    if not build or not cmake:
        pytest.skip("ORVANE_BUILD_DIR and ORVANE_CMAKE name the build and cmake")
    prefix = pathlib.Path(folder) / "prefix"
    done = subprocess.run([cmake, "--install", build, "--prefix", str(prefix)],
                          capture_output=True, timeout=600)
    assert done.returncode == 0, done.stderr.decode()
    packages = list(prefix.glob("lib/python3*/*-packages/orvane/__init__.py"))
    assert len(packages) == 1, packages
    env = dict(os.environ, PYTHONPATH=str(packages[0].parent.parent),
               ORVANE_REGISTRY=os.path.join(folder, "new.sqlite"))
    done = subprocess.run(
        [sys.executable, "-c",
         "import orvane; print(orvane.__file__); print('\\n'.join(orvane.library()))"],
        env=env, capture_output=True, timeout=600)
    assert done.returncode == 0, done.stderr.decode()
    lines = done.stdout.decode().splitlines()
    assert lines[0] == str(packages[0])
    assert "Torus" in lines[1:]
