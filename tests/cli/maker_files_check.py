"""Reads orvane-render's 3MF and DXF files back with readers of their own: Python's
zipfile and XML parser for the 3MF package, ezdxf (Debian's python3-ezdxf) for the
DXF sheets. Usage: maker_files_check.py ORVANE_RENDER"""
import math
import os
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET
import zipfile

import ezdxf

RENDER = sys.argv.pop(1)
CORE = "{http://schemas.microsoft.com/3dmanufacturing/core/2015/02}"


def render(*args):
    run = subprocess.run([RENDER, "--defaults", *args], capture_output=True, text=True,
                         timeout=600)
    if run.returncode != 0:
        raise AssertionError("orvane-render %s: %s" % (" ".join(args), run.stderr))
    return run


def crosses(p, q, r, s):
    """True when the segments pq and rs meet."""
    def side(a, b, c):
        return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])
    d1, d2 = side(r, s, p), side(r, s, q)
    d3, d4 = side(p, q, r), side(p, q, s)
    return d1 * d2 <= 0 and d3 * d4 <= 0 and not (d1 == d2 == 0)


class MakerFiles(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def test_3mf_is_a_closed_mesh_in_millimetres_scaled_as_stl(self):
        render("--equation", "x^2+y^2+z^2-1", "--range", "-1.2,1.2", "--region", "box",
               "--clip", "none", "--mesh-cells", "40", "--mesh-scale", "25",
               "--3mf", self.path("ball.3mf"), "--stl", self.path("ball.stl"))
        with zipfile.ZipFile(self.path("ball.3mf")) as package:
            self.assertIsNone(package.testzip())
            self.assertIn("[Content_Types].xml", package.namelist())
            rels = ET.fromstring(package.read("_rels/.rels"))
            self.assertEqual(rels[0].get("Target"), "/3D/3dmodel.model")
            model = ET.fromstring(package.read("3D/3dmodel.model"))
        self.assertEqual(model.get("unit"), "millimeter")
        vertices = [(float(v.get("x")), float(v.get("y")), float(v.get("z")))
                    for v in model.iter(CORE + "vertex")]
        triangles = [(int(t.get("v1")), int(t.get("v2")), int(t.get("v3")))
                     for t in model.iter(CORE + "triangle")]
        self.assertGreater(len(triangles), 1000)
        # The unit ball at 25 mm per unit: 50 mm across.
        for axis in range(3):
            extent = max(v[axis] for v in vertices) - min(v[axis] for v in vertices)
            self.assertAlmostEqual(extent, 50, delta=0.5)
        edges = {}
        for t in triangles:
            for k in range(3):
                a, b = t[k], t[(k + 1) % 3]
                edges[(a, b)] = edges.get((a, b), 0) + 1
        for (a, b), uses in edges.items():
            self.assertEqual(uses, 1)
            self.assertEqual(edges.get((b, a)), 1)
        # The STL of the same run carries the same scale.
        with open(self.path("ball.stl"), "rb") as stl:
            data = stl.read()
        count = struct.unpack_from("<I", data, 80)[0]
        self.assertEqual(count, len(triangles))
        xs = [struct.unpack_from("<f", data, 84 + 50 * t + 12 + 12 * k)[0]
              for t in range(count) for k in range(3)]
        self.assertAlmostEqual(max(xs) - min(xs), 50, delta=0.5)

    def test_solid_everywhere_is_the_region_and_thin_parts_are_told(self):
        run = render("--equation", "-1", "--range", "-1,1", "--region", "box", "--clip", "none",
                     "--mesh-cells", "16", "--mesh-scale", "10", "--3mf", self.path("box.3mf"),
                     "--planes", "4", "--sections-axis", "z",
                     "--sections-dxf", self.path("box.dxf"))
        self.assertNotIn("warning", run.stderr)
        with zipfile.ZipFile(self.path("box.3mf")) as package:
            model = ET.fromstring(package.read("3D/3dmodel.model"))
        xs = [float(v.get("x")) for v in model.iter(CORE + "vertex")]
        self.assertAlmostEqual(max(xs) - min(xs), 20, delta=1e-6)
        cuts, _ = self.check_dxf("box.dxf")
        self.assertEqual(len(cuts), 4)  # every plane's square
        run = render("--equation", "abs(sqrt(x^2+y^2+z^2)-0.7)-0.004", "--range", "-1,1",
                     "--region", "box", "--clip", "none", "--stl", self.path("thin.stl"))
        self.assertIn("orvane-render: warning: parts of the solid are thinner than two cells",
                      run.stderr)

    def check_dxf(self, name):
        doc = ezdxf.readfile(self.path(name))
        audit = doc.audit()
        self.assertEqual(len(audit.errors), 0, [str(e) for e in audit.errors])
        self.assertEqual(doc.header.get("$INSUNITS"), 4)
        self.assertIn("CUT", doc.layers)
        self.assertIn("ENGRAVE", doc.layers)
        cuts, strokes = [], []
        for e in doc.modelspace():
            self.assertEqual(e.dxftype(), "LWPOLYLINE")
            points = [tuple(p) for p in e.get_points("xy")]
            if e.dxf.layer == "CUT":
                self.assertTrue(e.closed)
                cuts.append(points + points[:1])
            else:
                self.assertEqual(e.dxf.layer, "ENGRAVE")
                strokes.append(points)
        # No stroke of a number meets an outline.
        for stroke in strokes:
            lo = [min(p[a] for p in stroke) for a in range(2)]
            hi = [max(p[a] for p in stroke) for a in range(2)]
            for cut in cuts:
                for p, q in zip(cut, cut[1:]):
                    if max(p[0], q[0]) < lo[0] or min(p[0], q[0]) > hi[0] or \
                       max(p[1], q[1]) < lo[1] or min(p[1], q[1]) > hi[1]:
                        continue
                    for r, s in zip(stroke, stroke[1:]):
                        self.assertFalse(crosses(p, q, r, s), "a number covers an outline")
        return cuts, strokes

    def test_dxf_sheets_of_horizontal_slices(self):
        # A torus of radii 1 and 0.4 cut by 21 planes of z from -1.5 to 1.5: the five
        # within |z| < 0.4 meet it; the others take no room.
        render("--equation", "(sqrt(x^2+y^2)-1)^2+z^2-0.16", "--range", "-1.5,1.5",
               "--region", "box", "--clip", "none", "--planes", "21", "--sections-axis", "z",
               "--sheet-scale", "10", "--sections-dxf", self.path("torus.dxf"))
        cuts, strokes = self.check_dxf("torus.dxf")
        self.assertEqual(len(cuts), 2 * 5)  # an outer and an inner circle on each
        self.assertGreater(len(strokes), 5)
        widths = sorted(max(p[0] for p in c) - min(p[0] for p in c) for c in cuts)
        # The middle plane: outer circle 28 mm across (radius 1.4 at 10 mm per unit).
        self.assertAlmostEqual(widths[-1], 28, delta=0.3)
        doc = ezdxf.readfile(self.path("torus.dxf"))
        xs = [p[0] for e in doc.modelspace() for p in e.get_points("xy")]
        # Three columns of 30 mm sheets: five sheets, not twenty-one.
        self.assertLess(max(xs), 3 * 35 + 5)

    def test_numbers_beside_thin_pieces(self):
        # A shell 0.02 thick: every section a thin ring, too narrow for a number.
        render("--equation", "x^2+y^2+z^2-1", "--range", "-1.1,1.1", "--region", "box",
               "--clip", "none", "--planes", "6", "--mesh-thickness", "0.02",
               "--sections-axis", "x", "--sections-dxf", self.path("shell.dxf"),
               "--sections-svg", self.path("shell.svg"))
        cuts, strokes = self.check_dxf("shell.dxf")
        self.assertGreater(len(strokes), 0)


if __name__ == "__main__":
    unittest.main()
