"""Long calls: progress reaches its end, an exception of the callback stops the call,
and Ctrl+C (SIGINT) stops it with KeyboardInterrupt. Nothing here depends on how fast the
work runs: each stop is asked from inside the callback."""

import signal

import numpy as np
import pytest

import orvane

# Long enough that it cannot end before the first look of the waiting thread: a stop
# that did not work makes the test take long, not pass.
BIG = dict(size=(4000, 3000))


def big_surface():
    return orvane.Surface(PlotEquation="sin(x)+sin(y)+sin(z)", nZPlanes=1000)


def test_progress_ends_with_done_equal_to_total():
    seen = []
    orvane.evaluate("x*y", np.zeros(200_000), 1, 1, progress=lambda d, t: seen.append((d, t)))
    assert seen[-1] == (200_000, 200_000)
    seen.clear()
    orvane.mesh(orvane.Surface.defaults(), cells=24, progress=lambda d, t: seen.append((d, t)))
    assert seen and seen[-1][0] == seen[-1][1]
    assert all(0 <= d <= t for d, t in seen)


class Enough(Exception):
    pass


def test_an_exception_of_the_callback_stops_the_call():
    seen = []

    def progress(done, total):
        seen.append((done, total))
        raise Enough

    with pytest.raises(Enough):
        orvane.render(big_surface(), engine="reference", progress=progress, **BIG)
    assert len(seen) == 1 and seen[0][0] < seen[0][1]


@pytest.mark.parametrize("call", ["render", "mesh", "evaluate"])
def test_ctrl_c_stops_the_call(call):
    seen = []

    def progress(done, total):
        seen.append((done, total))
        if len(seen) == 1:
            signal.raise_signal(signal.SIGINT)

    with pytest.raises(KeyboardInterrupt):
        if call == "render":
            orvane.render(big_surface(), engine="reference", progress=progress, **BIG)
        elif call == "mesh":
            orvane.mesh(big_surface(), cells=512, threads=1, progress=progress)
        else:
            n = 20_000_000
            orvane.evaluate("sin(x)^2+cos(x)^2", np.zeros(n), 0, 0, math="exact", threads=1,
                            progress=progress)
    assert seen[-1][0] < seen[-1][1]
