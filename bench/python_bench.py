"""The Python module against numpy and scikit-image, as a notebook user runs them.

    PYTHONPATH=build/bench/python /usr/bin/python3 bench/python_bench.py

evaluate: the Gyroid's and the Barth Sextic's equations on 10 million points, orvane on
one thread and on all, beside numpy evaluating the same expressions itself (numpy's
element-wise arithmetic runs on one thread). mesh: 256 cells on the Gyroid, beside
numpy sampling the same 257^3 grid and scikit-image's marching_cubes (python3-skimage),
when it is installed. Each time is the best of a few runs; the core count and the load
are printed with them."""

import math
import os
import time

import numpy as np

import orvane

N = 10_000_000
PHI = (1 + math.sqrt(5)) / 2


def gyroid_numpy(x, y, z):
    return np.sin(x) * np.cos(y) + np.sin(y) * np.cos(z) + np.sin(z) * np.cos(x)


def barth_numpy(x, y, z, c2=PHI**2, c3=1 + 2 * PHI):
    x2, y2, z2 = x * x, y * y, z * z
    return (4 * (c2 * x2 - y2) * (c2 * y2 - z2) * (c2 * z2 - x2)
            - c3 * (x2 + y2 + z2 - 1) ** 2)


def best(f, runs=3):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        f()
        times.append(time.perf_counter() - start)
    return min(times)


def main():
    cores = os.cpu_count()
    print(f"cores: {cores}, load: {os.getloadavg()[0]:.1f}, numpy {np.__version__}")
    rng = np.random.default_rng(1)
    x, y, z = (rng.uniform(-4, 4, N) for _ in range(3))
    cases = [("Gyroid", gyroid_numpy), ("Barth Sextic", barth_numpy)]
    print(f"\nevaluate, {N:,} points (seconds, best of 3)")
    print(f"{'surface':14} {'numpy':>8} {'exact 1':>8} {'exact all':>10} {'fast 1':>8} "
          f"{'fast all':>9}   numpy / orvane: exact 1, all; fast 1, all")
    for name, numpy_f in cases:
        s = orvane.Surface.from_library(name)
        constants = [getattr(s, f"C{i}") for i in range(1, 9)]
        mine = numpy_f(x, y, z)
        t_np = best(lambda: numpy_f(x, y, z))
        row = [t_np]
        for math_mode in ("exact", "fast"):
            for threads in (1, 0):
                values = orvane.evaluate(s.PlotEquation, x, y, z, constants=constants,
                                         math=math_mode, threads=threads)
                assert np.allclose(values, mine, rtol=1e-9, atol=1e-9)
                row.append(best(lambda: orvane.evaluate(s.PlotEquation, x, y, z,
                                                        constants=constants, math=math_mode,
                                                        threads=threads)))
        ratios = ", ".join(f"{t_np / t:.1f}x" for t in row[1:])
        print(f"{name:14} {row[0]:8.3f} {row[1]:8.3f} {row[2]:10.3f} {row[3]:8.3f} "
              f"{row[4]:9.3f}   {ratios}")

    print("\nmesh of the Gyroid, 256 cells (seconds, best of 3)")
    gyroid = orvane.Surface.from_library("Gyroid")
    t_mesh = {}
    for threads in (1, 0):
        t_mesh[threads] = best(lambda: orvane.mesh(gyroid, cells=256, threads=threads))
    vertices, faces = orvane.mesh(gyroid, cells=256)
    print(f"orvane.mesh: {t_mesh[1]:.3f} on 1 thread, {t_mesh[0]:.3f} on all; "
          f"{len(faces):,} triangles")
    try:
        from skimage.measure import marching_cubes
    except ImportError:
        print("scikit-image is not installed (apt-get install python3-skimage): no comparison")
        return
    axis = np.linspace(-4, 4, 257)

    def skimage_mesh():
        gx, gy, gz = np.meshgrid(axis, axis, axis, indexing="ij")
        volume = gyroid_numpy(gx, gy, gz)
        return marching_cubes(volume, 0.0, spacing=(axis[1] - axis[0],) * 3)

    t_sk = best(skimage_mesh)
    verts, tris, _, _ = skimage_mesh()
    print(f"numpy sampling + skimage marching_cubes: {t_sk:.3f}; {len(tris):,} triangles")
    print(f"skimage / orvane: {t_sk / t_mesh[1]:.1f}x on 1 thread, {t_sk / t_mesh[0]:.1f}x on all")


if __name__ == "__main__":
    main()
