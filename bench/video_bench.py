"""A turntable as a video beside its PNG frames, as orvane-render writes them.

    /usr/bin/python3 bench/video_bench.py build/bench/bin/orvane-render [frames] [WxH]

Times `orvane-render --defaults --size 1920x1080 --frames 360` with --png-pattern and with
--video for .mp4 (and .webm and .gif, at the same size), each from the start of the
process to its end, in one run with the core count and the load beside them."""

import os
import shutil
import subprocess
import sys
import tempfile
import time


def timed(args, folder):
    env = dict(os.environ, ORVANE_REGISTRY=os.path.join(folder, "registry.sqlite"))
    start = time.perf_counter()
    subprocess.run(args, check=True, env=env, cwd=folder, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start


def main():
    render = os.path.abspath(sys.argv[1])
    frames = sys.argv[2] if len(sys.argv) > 2 else "360"
    size = sys.argv[3] if len(sys.argv) > 3 else "1920x1080"
    print(f"cores: {os.cpu_count()}, load: {os.getloadavg()[0]:.1f}; {frames} frames of "
          f"{size}, the default surface")
    folder = tempfile.mkdtemp(prefix="orvane-video-bench-")
    try:
        base = [render, "--defaults", "--size", size, "--frames", frames]
        t_png = timed(base + ["--png-pattern", "frame-%03d.png"], folder)
        png_bytes = sum(os.path.getsize(os.path.join(folder, f))
                        for f in os.listdir(folder) if f.endswith(".png"))
        print(f"PNG frames: {t_png:7.2f} s, {png_bytes / 1e6:8.1f} MB")
        for name in ("out.mp4", "out.webm", "out.gif"):
            t = timed(base + ["--video", name], folder)
            size_mb = os.path.getsize(os.path.join(folder, name)) / 1e6
            print(f"{name:10}: {t:7.2f} s, {size_mb:8.1f} MB, {t / t_png:.2f}x the PNG frames' time")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
