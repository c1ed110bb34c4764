"""orvane.render, mesh and sections against orvane-render's own files."""

import os
import struct
import subprocess

import numpy as np
import pytest

import orvane
from conftest import run

CASES = [
    ("Torus", (160, 120), {}, []),
    ("Gyroid", (200, 150), {"lines": "pixel", "crossings": "sign", "math": "exact"},
     ["--lines", "pixel", "--crossings", "sign", "--math", "exact"]),
    ("Heart", (123, 77), {"threads": 1}, ["--threads", "1"]),
]


@pytest.mark.parametrize("name,size,keywords,options", CASES)
def test_render_is_orvane_render_png(store, folder, name, size, keywords, options):
    picture = orvane.render(name, size=size, **keywords)
    assert picture.shape == (size[1], size[0], 3) and picture.dtype == np.uint8
    path = os.path.join(folder, "out.png")
    run("ORVANE_RENDER", "--surface", name, "--size", f"{size[0]}x{size[1]}", *options,
        "--png", path)
    with open(path, "rb") as f:
        assert picture.png() == f.read()
    assert picture._repr_png_() == picture.png()


def test_render_with_axes_and_a_changed_field(store, folder):
    surface = orvane.Surface.from_library("Torus")
    surface.ShowAxis = 1
    surface.ZRotate = 33.5
    picture = orvane.render(surface, size=(240, 180))
    path = os.path.join(folder, "out.png")
    run("ORVANE_RENDER", "--surface", "Torus", "--axes", "--z-rotate", "33.5",
        "--size", "240x180", "--png", path)
    with open(path, "rb") as f:
        assert picture.png() == f.read()
    # Something is drawn, in more than the background's colour.
    assert len(np.unique(picture.reshape(-1, 3), axis=0)) > 2


def read_ply(path):
    with open(path, "rb") as f:
        data = f.read()
    header, body = data.split(b"end_header\n", 1)
    words = header.decode().split()
    vertices = int(words[words.index("vertex") + 1])
    faces = int(words[words.index("face") + 1])
    v = np.frombuffer(body, dtype="<f8", count=3 * vertices).reshape(vertices, 3)
    rest = body[24 * vertices:]
    f = np.frombuffer(rest, dtype=np.dtype([("n", "u1"), ("i", "<i4", 3)]), count=faces)
    assert (f["n"] == 3).all()
    return v, f["i"]


@pytest.mark.parametrize("keywords,options", [
    ({"cells": 40}, ["--mesh-cells", "40"]),
    ({"cells": 30, "thickness": 0.3}, ["--mesh-cells", "30", "--mesh-thickness", "0.3"]),
    ({"cells": 24, "solid": "positive"}, ["--mesh-cells", "24", "--mesh-solid", "positive"]),
])
def test_mesh_is_the_mesh_of_orvane_render(store, folder, keywords, options):
    name = "Gyroid" if "thickness" in keywords else "Torus"
    vertices, faces = orvane.mesh(name, **keywords)
    path = os.path.join(folder, "out.ply")
    run("ORVANE_RENDER", "--surface", name, *options, "--ply", path)
    v, f = read_ply(path)
    assert vertices.dtype == np.float64 and faces.dtype == np.uint32
    assert vertices.tobytes() == v.tobytes()
    assert np.array_equal(faces, f)


def test_mesh_refusals_are_the_meshers_messages(store, folder):
    outside = orvane.Surface(PlotEquation="x^2+y^2+z^2-1", XMin=2, XMax=3, YMin=2, YMax=3,
                             ZMin=2, ZMax=3)
    with pytest.raises(RuntimeError) as caught:
        orvane.mesh(outside, cells=8)
    # The text orvane-render gives for the same mesh.
    done = subprocess.run([os.environ["ORVANE_RENDER"], "--defaults", "--equation",
                           "x^2+y^2+z^2-1", "--range", "2,3", "--mesh-cells", "8", "--stl",
                           os.path.join(folder, "out.stl")], capture_output=True, timeout=600)
    assert done.returncode == 2
    assert f"orvane-render: {caught.value}" in done.stderr.decode()
    with pytest.raises(ValueError, match="cells: expected a whole number from 2 to 1024"):
        orvane.mesh(outside, cells=5000)


def test_sections_are_the_planes_of_sections_svg(store, folder):
    planes = orvane.sections("Torus", cells=48)
    path = os.path.join(folder, "out.svg")
    run("ORVANE_RENDER", "--surface", "Torus", "--mesh-cells", "48", "--sections-svg", path)
    with open(path) as f:
        svg = f.read()
    # The file has a sheet for each plane that meets the solid, with its number and depth.
    sheets = {}
    for part in svg.split('data-plane="')[1:]:
        plane = int(part.split('"', 1)[0])
        sheets[plane] = float(part.split('data-depth="', 1)[1].split('"', 1)[0])
    assert [p["plane"] for p in planes] == list(range(1, len(planes) + 1))
    cut = {p["plane"]: p["depth"] for p in planes if p["loops"]}
    assert sorted(cut) == sorted(sheets)
    assert np.allclose([cut[k] for k in sorted(cut)], [sheets[k] for k in sorted(cut)],
                       rtol=0, atol=1e-3)
    loops = [loop for p in planes for loop in p["loops"]]
    assert loops and all(loop.ndim == 2 and loop.shape[1] == 2 for loop in loops)
